// velmara gradient in words: text keys, the editor's single-key operations, GIMP gradients
// and the presets, through the built module.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/tool/tool_harness.h"
#include "tools/ggr/ggr.h"

namespace {

using VelmaraGradient = ToolTest;

// Cuts the text from each "position" up to the next closing brace and puts it on a line of its
// own, so a test compares positions and colours without depending on the JSON around them. The
// brace itself is left out. With no "position" in the text the result is empty.
std::string Keys(const std::string& shown) {
  std::string r;
  size_t at = 0;
  while ((at = shown.find("\"position\"", at)) != std::string::npos) {
    size_t end = shown.find('}', at);
    r += shown.substr(at, end - at) + "\n";
    at = end;
  }
  return r;
}

// Turns file bytes into a string, so that the start of a text file can be compared with substr.
std::string Text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST_F(VelmaraGradient, TextKeysRoundTripThroughShow) {
  // Out of order, three colour forms, a percentage, and two keys sharing 150 in given order.
  RunOk({"scene", "new", "s.vms", "--key", "300:#FFFFFF", "--key", "150:rgb(0,0,255)", "--key", "0:1,2,3", "--key",
         "50%:#ff8800", "--key", "10%:0,255,0"});
  // Percentages count along the 0 to 300 range: 10% becomes 30 and 50% becomes 150. The keys come
  // out sorted by position, and the two at 150 stay in the order given, blue (typed as rgb) before
  // orange (typed as 50%).
  std::string json = RunOk({"gradient", "show", "s.vms", "--json"}).out;
  EXPECT_EQ(Keys(json),
            "\"position\": 0, \"color\": \"#010203\", \"red\": 1, \"green\": 2, \"blue\": 3\n"
            "\"position\": 30, \"color\": \"#00ff00\", \"red\": 0, \"green\": 255, \"blue\": 0\n"
            "\"position\": 150, \"color\": \"#0000ff\", \"red\": 0, \"green\": 0, \"blue\": 255\n"
            "\"position\": 150, \"color\": \"#ff8800\", \"red\": 255, \"green\": 136, \"blue\": 0\n"
            "\"position\": 300, \"color\": \"#ffffff\", \"red\": 255, \"green\": 255, \"blue\": 255\n");
  // The first line is 30 characters with its newline, so 32 characters also show that the next
  // line begins with "ke".
  EXPECT_EQ(RunOk({"gradient", "show", "s.vms"}).out.substr(0, 32), "key 1 at 0: #010203 (1, 2, 3)\nke");
  // The shown keys set again give the same table.
  EXPECT_NE(RunOk({"gradient", "set", "s.vms", "0:#010203", "30:#00ff00", "150:#0000ff", "150:#ff8800", "300:#ffffff"})
                .err.find("set 5 keys; wrote"),
            std::string::npos);
  // Compares the whole JSON, not just the keys, so a set of the same table may change nothing that
  // show reports.
  EXPECT_EQ(RunOk({"gradient", "show", "s.vms", "--json"}).out, json);
  // One key is one key.
  RunOk({"scene", "new", "one.vms"});
  // Setting a single key is accepted, although removing keys stops at two (see
  // SingleKeysThroughTheEditorsOwnOperations).
  RunOk({"gradient", "set", "one.vms", "150:#00ff00"});
  EXPECT_NE(RunOk({"gradient", "set", "one.vms", "150:#00ff00"}).err.find("set 1 key; wrote"), std::string::npos);
  // Bad words change nothing.
  auto before = ReadBytes("s.vms");
  // The first word is good and the second is one past the end of the range, so a command that
  // applied words as it read them would be caught by the byte comparison below.
  RunFails({"gradient", "set", "s.vms", "0:#00ff00", "301:#000000"}, 2, {"301:#000000", "0 to 300"});
  // Five hex digits here, and 256 in the next call, one above the largest channel value.
  RunFails({"gradient", "set", "s.vms", "0:#00ff0"}, 2, {"not a colour"});
  RunFails({"gradient", "set", "s.vms", "0:256,0,0"}, 2, {"not a colour"});
  RunFails({"gradient", "set", "s.vms", "150"}, 2, {"POSITION:COLOUR"});
  RunFails({"gradient", "set", "s.vms"}, 2, {"--from"});
  EXPECT_EQ(ReadBytes("s.vms"), before);
}

// A gradient file may put keys anywhere in 32 bits: the editor's single-key operations work
// beside keys at both ends without overflowing (the sanitizer build runs this).
TEST_F(VelmaraGradient, KeysAtTheEndsOf32BitsAreWorkedAround) {
  // The table is a key count, then position, red, green and blue for each key, as little-endian
  // 32-bit values: 4 keys make 1 + 4 * 4 = 17 numbers, 68 bytes.
  WriteBytes("far.OG", Le32Bytes({4, INT32_MIN, 10, 20, 30, 0, 0, 0, 0, 300, 255, 255, 255, INT32_MAX, 1, 2, 3}));
  RunOk({"scene", "new", "s.vms"});
  RunOk({"gradient", "set", "s.vms", "--from", "far.OG"});
  // Sorted, 150 falls after the smallest position and 0, so the new key is number 3 and the two
  // after it become 4 and 5.
  EXPECT_NE(RunOk({"gradient", "add", "s.vms", "150"}).err.find("added key 3 at 150"), std::string::npos);
  RunOk({"gradient", "move", "s.vms", "3", "200"});
  RunOk({"gradient", "color", "s.vms", "3", "#102030"});
  // Keys 1 and 5 sit at the two 32-bit ends; they are refused with status 1, as the key exists but
  // cannot be worked on.
  RunFails({"gradient", "move", "s.vms", "1", "100"}, 1, {"key 1", "cannot be reached"});
  RunFails({"gradient", "remove", "s.vms", "5"}, 1, {"key 5", "cannot be reached"});
  // Removes the black key at 0, so the key moved to 200 becomes number 2 in the table below.
  RunOk({"gradient", "remove", "s.vms", "2"});
  EXPECT_EQ(RunOk({"gradient", "show", "s.vms"}).out,
            "key 1 at -2147483648: #0a141e (10, 20, 30)\n"
            "key 2 at 200: #102030 (16, 32, 48)\n"
            "key 3 at 300: #ffffff (255, 255, 255)\n"
            "key 4 at 2147483647: #010203 (1, 2, 3)\n");
}

TEST_F(VelmaraGradient, SingleKeysThroughTheEditorsOwnOperations) {
  RunOk({"scene", "new", "s.vms"});
  // The editor's worked inserts on the default table.
  EXPECT_NE(RunOk({"gradient", "add", "s.vms", "150"}).err.find("added key 2 at 150: #616695"), std::string::npos);
  // The table is now 0, 150, 225, 300, which is why 297 below hits the marker of key 4. Key 2 must
  // keep its number and colour.
  RunOk({"gradient", "add", "s.vms", "225"});
  std::string shown = RunOk({"gradient", "show", "s.vms"}).out;
  EXPECT_NE(shown.find("key 2 at 150: #616695 (97, 102, 149)"), std::string::npos) << shown;
  // A click on a marker selects its key rather than inserting: refused.
  RunFails({"gradient", "add", "s.vms", "2"}, 1, {"key 1's marker"});
  // A marker covers positions beside its key: 297 is 3 short of the key at 300, as 2 is just past
  // the key at 0.
  RunFails({"gradient", "add", "s.vms", "297"}, 1, {"key 4's marker"});
  // With a colour, the new key is recoloured through "Edit Settings...".
  RunOk({"gradient", "add", "s.vms", "60", "#ff0000"});
  // Drag key 2 (at 60) past key 3 (at 150): it swaps as the mouse does.
  EXPECT_NE(RunOk({"gradient", "move", "s.vms", "2", "200"}).err.find("(now key 3)"), std::string::npos);
  RunOk({"gradient", "color", "s.vms", "1", "rgb(1,2,3)"});
  RunOk({"gradient", "remove", "s.vms", "4"});  // the one at 225
  shown = RunOk({"gradient", "show", "s.vms"}).out;
  // Before the move the positions were 0, 60, 150, 225, 300. Moving 60 to 200 gives 0, 150, 200,
  // 225, 300, and removing key 4 takes out 225. The red colour travels with its key to 200.
  EXPECT_EQ(shown,
            "key 1 at 0: #010203 (1, 2, 3)\n"
            "key 2 at 150: #616695 (97, 102, 149)\n"
            "key 3 at 200: #ff0000 (255, 0, 0)\n"
            "key 4 at 300: #a1cdff (161, 205, 255)\n");
  // Four keys are left, so 5 is a number that does not exist: a usage error, status 2, unlike the
  // refusals with status 1.
  RunFails({"gradient", "move", "s.vms", "5", "10"}, 2, {"keys 1 to 4"});
  RunOk({"gradient", "set", "s.vms", "0:#000000", "300:#ffffff"});
  RunFails({"gradient", "remove", "s.vms", "1"}, 1, {"at least two keys"});
}

TEST_F(VelmaraGradient, GimpGradientsImportAsTheReaderFitsThem) {
  // Each segment line holds left, middle and right positions, two RGBA colours, then the blending,
  // colouring and endpoint colour types. The first segment ends at alpha 0.5 and the second ends
  // in the background colour type, the two things the message must name.
  const std::string text =
      "GIMP Gradient\nName: Two\n2\n"
      "0.000000 0.300000 0.500000 1.000000 0.000000 0.000000 1.000000 1.000000 1.000000 0.000000 0.500000 2 0 0 0\n"
      "0.500000 0.750000 1.000000 0.000000 0.000000 1.000000 1.000000 0.000000 1.000000 0.000000 1.000000 0 1 0 3\n";
  WriteBytes("two.ggr", std::vector<uint8_t>(text.begin(), text.end()));
  RunOk({"scene", "new", "s.vms"});
  RunResult r = RunOk({"gradient", "import", "s.vms", "two.ggr"});
  // What the keys cannot hold is named in one line.
  EXPECT_NE(r.err.find("transparency"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("background"), std::string::npos) << r.err;
  // The expected keys come from calling the reader directly on the same text, so this checks that
  // the command stores what the reader fits, not that the fit itself is good.
  ggr::Gradient g;
  std::string error;
  ASSERT_TRUE(ggr::Parse(text, &g, &error));
  std::vector<ggr::Key> keys;
  ASSERT_TRUE(ggr::FitKeys(g, &keys, nullptr, &error));
  std::string want;
  for (const ggr::Key& k : keys) want += std::to_string(k.position) + ":" + std::to_string(k.red) + "," +
                                         std::to_string(k.green) + "," + std::to_string(k.blue) + " ";
  std::string json = RunOk({"gradient", "show", "s.vms", "--json"}).out;
  std::string got;
  // The step of one moves past the match just read, so the next search finds the following key.
  for (size_t at = 0; (at = json.find("\"position\": ", at)) != std::string::npos; at++) {
    int p, red, green, blue;
    char colour[16];
    // The colour is read only to step over it: %7s takes "#" and six digits and stops before the
    // closing quote.
    std::sscanf(json.c_str() + at, "\"position\": %d, \"color\": \"%7s\", \"red\": %d, \"green\": %d, \"blue\": %d", &p,
                colour, &red, &green, &blue);
    got += std::to_string(p) + ":" + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue) + " ";
  }
  EXPECT_EQ(got, want);
  // --gradient and set --from take it alike.
  RunOk({"scene", "new", "t.vms", "--gradient", "two.ggr"});
  EXPECT_EQ(RunOk({"gradient", "show", "t.vms"}).out, RunOk({"gradient", "show", "s.vms"}).out);
  // Loads another table first, so that the comparison below cannot pass just because t.vms already
  // held these keys.
  RunOk({"gradient", "set", "t.vms", "--from", "fire"});
  RunOk({"gradient", "set", "t.vms", "--from", "two.ggr"});
  EXPECT_EQ(RunOk({"gradient", "show", "t.vms"}).out, RunOk({"gradient", "show", "s.vms"}).out);
}

TEST_F(VelmaraGradient, ExportedGgrImportsToTheSameKeysAndDisorderIsRefused) {
  // Two keys share 100, a hard edge, and the outer keys stop short of 0 and 300; both must survive
  // the trip through the segments of a .ggr file.
  RunOk({"scene", "new", "s.vms", "--key", "20:#102030", "--key", "100:#ff0000", "--key", "100:#0000ff", "--key",
         "280:#fafafa"});
  RunOk({"gradient", "export", "s.vms", "out.ggr"});
  // The gradient's name is the file name without its extension; the two lines are 14 + 10 = 24
  // characters.
  EXPECT_EQ(Text(ReadBytes("out.ggr")).substr(0, 24), "GIMP Gradient\nName: out\n");
  RunOk({"scene", "new", "t.vms", "--gradient", "out.ggr"});
  EXPECT_EQ(RunOk({"gradient", "show", "t.vms"}).out, RunOk({"gradient", "show", "s.vms"}).out);
  // A table out of order (as a .OG file may hold one) is refused naming the key.
  WriteBytes("bad.OG", Le32Bytes({3, 0, 1, 2, 3, 200, 1, 2, 3, 100, 1, 2, 3}));
  // Import accepts the positions 0, 200, 100 as they stand; only the export to .ggr refuses them,
  // at key 3, where 100 follows 200.
  RunOk({"gradient", "import", "s.vms", "bad.OG"});
  RunFails({"gradient", "export", "s.vms", "bad.ggr"}, 1, {"key 3", "out of order"});
  EXPECT_FALSE(Exists("bad.ggr"));
}

TEST_F(VelmaraGradient, MalformedGgrIsRefusedWithItsLineAndTheSceneStays) {
  RunOk({"scene", "new", "s.vms"});
  auto before = ReadBytes("s.vms");
  const std::string bad = "GIMP Gradient\nName: x\n2\n0 0.5 1 0 0 0 1 1 1 1 1 0 0 0 0\n";
  WriteBytes("bad.ggr", std::vector<uint8_t>(bad.begin(), bad.end()));
  RunFails({"gradient", "import", "s.vms", "bad.ggr"}, 1, {"bad.ggr", "line 3"});
  // Here the count is right and a word stands where a number belongs, so the error gives the
  // segment's line and quotes the word.
  const std::string worse = "GIMP Gradient\nName: x\n1\n0 0.5 1 0 0 0 1 1 1 one 1 0 0 0 0\n";
  WriteBytes("worse.ggr", std::vector<uint8_t>(worse.begin(), worse.end()));
  RunFails({"scene", "set", "s.vms", "--gradient", "worse.ggr"}, 1, {"line 4", "\"one\""});
  EXPECT_EQ(ReadBytes("s.vms"), before);
}

TEST_F(VelmaraGradient, PresetsLoadAndNamesResolve) {
  std::string list = RunOk({"gradient", "list"}).out;
  for (const char* name : {"fire", "marble", "sky", "earth", "ice", "wood", "neon", "greyscale"}) {
    EXPECT_NE(list.find(std::string(name) + "\n"), std::string::npos) << name;
    RunResult r = RunOk({"scene", "new", std::string(name) + ".vms", "--gradient", name});
    EXPECT_EQ(r.err.find("note"), std::string::npos) << name << ": " << r.err;
    std::string shown = RunOk({"gradient", "show", std::string(name) + ".vms"}).out;
    EXPECT_NE(shown.find("key 2 "), std::string::npos) << name;
  }
  // Guards against different preset names giving one and the same table.
  EXPECT_NE(RunOk({"gradient", "show", "fire.vms"}).out, RunOk({"gradient", "show", "ice.vms"}).out);
  // An existing file wins over the preset of that name.
  WriteBytes("fire", Le32Bytes({2, 0, 9, 9, 9, 300, 8, 8, 8}));
  // The file is written only after the loop above, since it would otherwise stand in for the
  // preset there.
  RunOk({"scene", "new", "f.vms", "--gradient", "fire"});
  EXPECT_EQ(RunOk({"gradient", "show", "f.vms"}).out, "key 1 at 0: #090909 (9, 9, 9)\nkey 2 at 300: #080808 (8, 8, 8)\n");
  // An unknown bare name is answered with the list of presets, while a name ending in .ggr is
  // reported as a missing file.
  RunFails({"render", "--gradient", "lava", "-o", "x.png"}, 1, {"lava", "presets:", "fire", "wood"});
  RunFails({"render", "--gradient", "lava.ggr", "-o", "x.png"}, 1, {"lava.ggr: no such file"});
}
