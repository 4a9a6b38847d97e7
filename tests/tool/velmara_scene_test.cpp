// velmara scene, gradient, edit and info through the built module, and their bad inputs.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>

#include "tests/tool/tool_harness.h"

namespace {

using VelmaraScene = ToolTest;

// The whole output of scene show for a new scene, compared byte for byte, so order, spacing and
// the names in brackets all count. A key's line gives its position, then red, green and blue.
const char kDefaultShow[] =
    "Seed 1 = 20\n"
    "U Scale = 10\n"
    "V Scale = 10\n"
    "U Shift = 0\n"
    "V Shift = 0\n"
    "Seed 2 = 20\n"
    "Coverage = 5\n"
    "Layer Count = 1 (Double)\n"
    "Layer 1 Type = 1 (Blotchy)\n"
    "Layer 2 Type = 2 (Curvy)\n"
    "Curvyness = 5\n"
    "Transparency Type = 1 (Transparency is black)\n"
    "Reverse Gradient = false\n"
    "Interpolate Transparency = true\n"
    "No Transparency = true\n"
    "U Offset = 0\n"
    "V Offset = 0\n"
    "U Tiling = 1\n"
    "V Tiling = 1\n"
    "Angle = 0\n"
    "U Wrap = true\n"
    "V Wrap = true\n"
    "U Mirror = false\n"
    "V Mirror = false\n"
    "key 1 = 0 33 0 44\n"
    "key 2 = 300 161 205 255\n";


}  // namespace

TEST_F(VelmaraScene, NewSetShowRoundTrip) {
  RunOk({"scene", "new", "s.vms"});
  EXPECT_EQ(RunOk({"scene", "show", "s.vms"}).out, kDefaultShow);
  // Names match without regard to case or spaces, a short form such as reverse will do, and a pair
  // may stand alone or after --set. The mix here tries each of these.
  RunOk({"scene", "set", "s.vms", "uscale=2.5", "Seed 2=90", "--set", "reverse=true", "--set", "LAYER1TYPE=2"});
  std::string shown = RunOk({"scene", "show", "s.vms"}).out;
  std::string expected = kDefaultShow;
  // Changes the first match only, so the text looked for must be unique in the defaults. If it is
  // absent, find gives npos and replace throws, which fails the test instead of passing over a
  // stale line.
  auto replace = [&](const std::string& a, const std::string& b) { expected.replace(expected.find(a), a.size(), b); };
  replace("U Scale = 10", "U Scale = 2.5");
  replace("Seed 2 = 20", "Seed 2 = 90");
  replace("Reverse Gradient = false", "Reverse Gradient = true");
  replace("Layer 1 Type = 1 (Blotchy)", "Layer 1 Type = 2 (Curvy)");
  EXPECT_EQ(shown, expected);
  std::string json = RunOk({"scene", "show", "s.vms", "--json"}).out;
  EXPECT_NE(json.find("\"U Scale\": 2.5,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"Reverse Gradient\": true,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"Layer 1 Type\": \"Curvy\""), std::string::npos) << json;
  // The colour is the same three numbers in hex: 161 is a1, 205 is cd and 255 is ff.
  EXPECT_NE(json.find("{\"number\": 2, \"position\": 300, \"red\": 161, \"green\": 205, \"blue\": 255, "
                      "\"color\": \"#a1cdff\"}"),
            std::string::npos)
      << json;
  // The scene renders as its settings say, and a new map with the same settings renders alike.
  RunOk({"render", "s.vms", "--size", "24", "-o", "a.png"});
  // reverse=1 here and reverse=true above must mean the same, or the two pictures would differ.
  RunOk({"render", "--size", "24", "--set", "uscale=2.5", "--set", "seed2=90", "--set", "reverse=1", "--set",
         "layer1type=2", "-o", "b.png"});
  EXPECT_EQ(ReadBytes("a.png"), ReadBytes("b.png"));
}

TEST_F(VelmaraScene, InfoNamesTheModuleAndItsClass) {
  std::string out = RunOk({"info"}).out;
  for (const char* needle : {"Velmara Texmap (Orvane)", "0x0BB80700", "LibNumberClasses: 1", "class name: Velmara",
                             "VelmaraTexmap", "(0x2D28238C, 0x50075311)", "super class id: 0xC10"})
    EXPECT_NE(out.find(needle), std::string::npos) << needle << " in\n" << out;
}

TEST_F(VelmaraScene, MissingOrForeignModule) {
  // Exit status 1 is for a file or module that cannot be used, while a mistake in the command line
  // itself gives 2.
  RunFails({"--plugins", Path("nowhere"), "info"}, 1, {"nowhere/orv_velmara.dlt", "not found"});
  ASSERT_TRUE(std::filesystem::create_directory(Path("text")));
  // Plain text under the module's name. Only the path is looked for in the message, not the
  // reason.
  WriteBytes("text/orv_velmara.dlt", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'u', 'l', 'e'});
  RunFails({"--plugins", Path("text"), "render", "-o", "x.png"}, 1, {"text/orv_velmara.dlt"});
  ASSERT_TRUE(std::filesystem::create_directory(Path("foreign")));
  {
    // The inner block closes both streams, so the copy is complete on disk before the command
    // loads it.
    std::ifstream in(FOREIGN_MODULE, std::ios::binary);
    std::ofstream out(Path("foreign/orv_velmara.dlt"), std::ios::binary);
    out << in.rdbuf();
  }
  // This one is a real module that loads, so the refusal has to come from looking at what it
  // offers.
  RunFails({"--plugins", Path("foreign"), "render", "-o", "x.png"}, 1, {"foreign/orv_velmara.dlt", "not a plug-in"});
  // Neither failed render may leave an x.png behind, and the missing plug-in folder must not have
  // been created.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"foreign", "text"}));
}

// A damaged module file is refused in one line naming it and why, never with a signal.
TEST_F(VelmaraScene, DamagedModuleFileIsRefused) {
  std::ifstream in(VELMARA_MODULE, std::ios::binary);
  const std::vector<uint8_t> module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The cases below cut at 8192 bytes, and a shorter module would put that iterator past the end.
  ASSERT_GT(module.size(), 8192u);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* why;
  };
  std::vector<Case> cases = {
      {"short", std::vector<uint8_t>(module.begin(), module.begin() + 8192), "cannot be loaded as a module: "},
      {"header", std::vector<uint8_t>(module.begin(), module.begin() + 64), "cannot be loaded as a module: "},
  };
#ifndef _WIN32
  // The code kept, the section headers gone: the resource script can no longer be found.
  std::vector<uint8_t> noSections = module;
  // The system loader works from the program headers and does without section headers, so the
  // module still loads and the failure comes later, when its resources are looked up.
  for (size_t i : {0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F}) noSections[i] = 0;  // e_shoff
  for (size_t i : {0x3C, 0x3D, 0x3E, 0x3F}) noSections[i] = 0;  // e_shnum, e_shstrndx
  cases.push_back({"nosections", noSections, "resources"});
  // One dialog coordinate changed into a division by zero.
  std::vector<uint8_t> trap = module;
  // The text is 22 characters long and ends in "217,", so the number starts at 22 - 4 = 18.
  // Writing 1/0 over it gives "0, 0, 1/0," with the length unchanged, and nothing after it in the
  // module moves.
  const std::string header = "1043 DIALOG 0, 0, 217,";
  auto at = std::search(trap.begin(), trap.end(), header.begin(), header.end());
  // Has to stop the test here, since the copy below would otherwise write past the end of the
  // vector.
  ASSERT_NE(at, trap.end());
  std::copy_n("1/0", 3, at + long(header.size()) - 4);
  cases.push_back({"trap", trap, "resources"});
#endif
  // The module's file name is fixed, so each damaged copy gets a folder named after its case. Both
  // info and ui must refuse it with the same reason.
  for (const Case& c : cases) {
    ASSERT_TRUE(std::filesystem::create_directory(Path(c.name)));
    WriteBytes(std::string(c.name) + "/orv_velmara.dlt", c.bytes);
    RunFails({"--plugins", Path(c.name), "info"}, 1, {std::string(c.name) + "/orv_velmara.dlt", c.why});
    RunFails({"--plugins", Path(c.name), "ui", "-o", "r.png"}, 1, {std::string(c.name) + "/orv_velmara.dlt", c.why});
  }
}

// Each bad setting goes in through render --set and through scene set, and both must exit with 2
// and name the parameter. Several values lie just outside a bound, such as 9000.01 and -0.001, and
// others are no number, lack the equals sign or fall between two choices.
TEST_F(VelmaraScene, UnknownParameterAndValueOutOfRange) {
  struct Case {
    std::string set;
    std::vector<std::string> needles;
  } cases[] = {
      {"colour=3", {"colour"}},
      {"uscale", {"uscale", "NAME=VALUE"}},
      {"uscale=1001", {"U Scale", "0 to 1000", "1001"}},
      {"U Shift=-1000.5", {"U Shift", "-1000 to 1000", "-1000.5"}},
      {"seed1=9000.01", {"Seed 1", "0 to 9000", "9000.01"}},
      {"vscale=-0.001", {"V Scale", "0 to 1000", "-0.001"}},
      {"coverage=nan", {"Coverage", "nan"}},
      {"curvyness=ten", {"Curvyness", "ten"}},
      {"layercount=2", {"Layer Count", "0 or 1", "2"}},
      {"layer2type=3", {"Layer 2 Type", "0, 1 or 2", "3"}},
      {"layer1type=1.5", {"Layer 1 Type", "1.5"}},
      {"notrans=maybe", {"No Transparency", "maybe"}},
  };
  RunOk({"scene", "new", "s.vms"});
  std::vector<uint8_t> scene = ReadBytes("s.vms");
  for (const Case& c : cases) {
    RunFails({"render", "--set", c.set, "-o", "x.png"}, 2, c.needles);
    RunFails({"scene", "set", "s.vms", c.set}, 2, c.needles);
  }
  // The lock file comes from the scene commands and stays beside the scene. What must not be there
  // is x.png.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"s.vms", "s.vms.lock"}));
  // A refused setting leaves the scene's bytes as they were.
  EXPECT_EQ(ReadBytes("s.vms"), scene);
  // The bounds themselves are in range.
  RunOk({"scene", "set", "s.vms", "uscale=1000", "ushift=-1000", "seed1=0", "layercount=0", "layer2type=0"});
}

TEST_F(VelmaraScene, TruncatedOrHostileScenes) {
  RunOk({"scene", "new", "s.vms"});
  std::vector<uint8_t> good = ReadBytes("s.vms");
  ASSERT_GT(good.size(), 20u);
  // Every short length near the header and the end, and a stride through the rest.
  for (size_t n = 0; n < good.size(); n += (n < 64 || n + 16 >= good.size()) ? 1 : 5) {
    // For a scene of 200 bytes the lengths go 0 to 64 one by one, then 69, 74 and so on to 184,
    // then one by one to 199. The full length is left out, as that scene is good.
    WriteBytes("t.vms", std::vector<uint8_t>(good.begin(), good.begin() + long(n)));
    RunResult r = Run({"scene", "show", "t.vms"});
    EXPECT_EQ(r.status, 1) << "truncated to " << n << " bytes: " << r.err;
    EXPECT_NE(r.err.find("t.vms"), std::string::npos) << r.err;
    // A scene that breaks off part way must not have its first settings printed as if they were
    // the whole.
    EXPECT_EQ(r.out, "");
  }
  std::vector<uint8_t> hostile = good;
  // The first eight bytes stay, and every third byte after them becomes 0xFF, so the damage is
  // spread over the whole scene and not just its start.
  for (size_t i = 8; i < hostile.size(); i += 3) hostile[i] = 0xFF;
  WriteBytes("h.vms", hostile);
  RunFails({"render", "h.vms", "-o", "x.png"}, 1, {"h.vms"});
  RunFails({"scene", "show", "missing.vms"}, 1, {"missing.vms"});
  RunFails({"edit", "missing.vms", "--do", "click:1,40"}, 1, {"missing.vms"});
  EXPECT_FALSE(Exists("x.png"));
}

#ifndef _WIN32
// What is no scene is refused before it is read whole: a huge file after a scene's header
// (sparse, so it costs no disk), one just over the largest a scene may be, a device and a
// FIFO, by every command that reads a scene, serve included; each in little memory.
TEST_F(VelmaraScene, NonScenesAreRefusedBeforeTheyAreRead) {
  RunOk({"scene", "new", "s.vms"});
  std::vector<uint8_t> head = ReadBytes("s.vms");
  head.resize(18);  // the header chunk
  // One file is 1 GiB, the other 8 MiB and a single byte, 8388609, to try the limit from just
  // above.
  for (const auto& [name, size] : {std::pair<std::string, off_t>{"huge.vms", off_t(1) << 30},
                                   std::pair<std::string, off_t>{"over.vms", (off_t(8) << 20) + 1}}) {
    WriteBytes(name, head);
    // truncate makes the file longer here: the bytes added read as zeros and are not written.
    ASSERT_EQ(truncate(Path(name).c_str(), size), 0);
  }
  // Nothing ever writes to this FIFO, so a command that opened it for plain blocking reading would
  // hang the test.
  ASSERT_EQ(mkfifo(Path("fifo.vms").c_str(), 0600), 0);
  // Has to come before the runs whose peakKb is checked below.
  MeasurePeak();
  for (const std::string scene : {"huge.vms", "over.vms", "/dev/zero", "fifo.vms"}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"scene", "show", scene}, std::vector<std::string>{"serve", scene},
          std::vector<std::string>{"render", scene, "-o", "x.png"}}) {
      RunResult r = RunFails(args, 1, {scene});
      // The two regular files have a scene's header and are called unreadable scenes. The device,
      // whose name has no .vms, and the FIFO are no regular files and get the other message.
      EXPECT_NE(r.err.find(scene.find(".vms") == std::string::npos || scene == "fifo.vms" ? "not a scene file"
                                                                                            : "not a readable scene"),
                std::string::npos)
          << r.err;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // their shadow memory counts
      // A peak of 0 would mean that nothing was measured, and the limit below would then pass
      // without proof.
      EXPECT_GT(r.peakKb, 0);
      // 64 MiB is a sixteenth of the huge file, so reading that file whole would show.
      EXPECT_LT(r.peakKb, 64 * 1024) << args[0] << " " << scene;
#endif
    }
  }
  RunFails({"serve", "-"}, 2, {"standard output"});
  // Only the good scene has a lock file: the refused ones get none, and no x.png appears.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"fifo.vms", "huge.vms", "over.vms", "s.vms", "s.vms.lock"}));
}
#endif

TEST_F(VelmaraScene, UnwritableOutputs) {
  RunOk({"scene", "new", "s.vms"});
  WriteBytes("file", {1});
  ASSERT_TRUE(std::filesystem::create_directory(Path("folder")));
  // A folder that does not exist, a plain file used as a folder, and a folder where the output
  // file should go.
  for (const char* out : {"nofolder/x.png", "file/x.png", "folder"}) {
    RunFails({"render", "-o", out, "--size", "4"}, 1, {out});
    RunFails({"preview", "-o", out, "--size", "4"}, 1, {out});
    RunFails({"ui", "-o", out}, 1, {out});
    RunFails({"scene", "new", out}, 1, {out});
  }
  // After all the failures only the test's own files remain, with no partial output or temporary
  // file among them.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"file", "folder", "s.vms", "s.vms.lock"}));
}
