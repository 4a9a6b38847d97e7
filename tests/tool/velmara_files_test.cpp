// How velmara writes its files: through links and into special files, keeping modes, never
// leaving a half-written or temporary file, and with concurrent changes of one scene locked.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/skip_reasons.h"
#include "tests/tool/tool_harness.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the built tool as a separate process in the fixture's scratch folder and judges it by exit
// status, messages, file bytes, modes and the folder listing. Comparing the whole listing also
// catches leftovers that no check names. The blocking RunOk and RunFails serve most tests; the
// signal and concurrency tests use Spawn and Wait, which let the test act while the child is still
// running. A pid from Spawn must be reaped just once, by Wait or by a waitpid that sees it end.
// The half that needs links, modes, fifos and signals is built only off Windows.
extern char** environ;
#endif

namespace {

using VelmaraFiles = ToolTest;

// The CR LF, 0x1A and LF inside the signature would be altered by a text-mode write, so matching
// all eight bytes also shows that the output stayed binary.
const std::vector<uint8_t> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The size test must come first, because std::equal reads eight bytes from bytes.begin()
// unchecked. A file that holds the signature and nothing more counts as no PNG.
bool StartsWithPng(const std::vector<uint8_t>& bytes) {
  return bytes.size() > 8 && std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
}

}  // namespace

TEST_F(VelmaraFiles, SceneNewRefusesToReplaceUnlessForced) {
  RunOk({"scene", "new", "s.vms"});
  RunOk({"scene", "set", "s.vms", "seed1=7"});
  // Taken after the seed change, so the refused command has to leave the edited scene and not
  // merely a valid one.
  std::vector<uint8_t> changed = ReadBytes("s.vms");
  RunFails({"scene", "new", "s.vms"}, 1, {"s.vms", "--force"});
  EXPECT_EQ(ReadBytes("s.vms"), changed);
  RunOk({"scene", "new", "--force", "s.vms"});
  // The line break in the needle keeps 200 from passing for 20.
  EXPECT_NE(RunOk({"scene", "show", "s.vms"}).out.find("Seed 1 = 20\n"), std::string::npos);
}

TEST_F(VelmaraFiles, StandardOutputCarriesOnlyTheData) {
  // The test reads rawOut because out has CR LF made LF on Windows, which would damage the
  // signature's fifth and sixth bytes.
  RunResult r = RunOk({"render", "--size", "8", "-o", "-"});
  EXPECT_TRUE(StartsWithPng(std::vector<uint8_t>(r.rawOut.begin(), r.rawOut.end())));
  // An empty listing shows that "-" was not taken for a file name.
  EXPECT_EQ(Listing(), std::vector<std::string>{});
  RunOk({"scene", "new", "s.vms"});
  r = RunOk({"gradient", "export", "s.vms", "-"});
  // A .OG table is a count followed by four 32-bit integers a key (position, red, green, blue).
  // The new scene's two keys make 1 + 2 * 4 = 9 integers, or 36 bytes.
  EXPECT_EQ(r.rawOut.size(), 36u);
}

// The format comes from --format, else from a known extension in any case; other names are
// refused with the list, and nothing is written.
TEST_F(VelmaraFiles, TheFormatComesFromTheFlagOrTheName) {
  RunOk({"render", "--size", "4", "-o", "upper.PNG"});
  EXPECT_TRUE(StartsWithPng(ReadBytes("upper.PNG")));
  RunOk({"render", "--size", "4", "-o", "plain", "--format", "png"});
  EXPECT_TRUE(StartsWithPng(ReadBytes("plain")));
  // The bad name stands last in each list, so args[args.size() - 1] can serve as the needle that
  // the message must quote.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"render", "--size", "4", "-o", "x.jpg"},
        std::vector<std::string>{"render", "--size", "4", "-o", "noextension"},
        std::vector<std::string>{"preview", "--size", "4", "-o", "x.tif"},
        std::vector<std::string>{"ui", "-o", "x.bmp"}})
    RunFails(args, 2, {args[args.size() - 1], "png"});
  // The name alone would do here, so this shows that a bad --format is refused and does not fall
  // back to the extension.
  RunFails({"render", "--size", "4", "-o", "x.png", "--format", "gif"}, 2, {"gif", "png"});
  EXPECT_EQ(Listing(), (std::vector<std::string>{"plain", "upper.PNG"}));
}

TEST_F(VelmaraFiles, EmptyNamesAreRefused) {
  RunOk({"scene", "new", "s.vms"});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"render", "--size", "4", "-o", ""},
        std::vector<std::string>{"render", "--size", "4", "--gradient", "", "-o", "x.png"},
        std::vector<std::string>{"scene", "set", "s.vms", "--gradient", ""},
        std::vector<std::string>{"gradient", "import", "s.vms", ""},
        std::vector<std::string>{"gradient", "export", "s.vms", ""},
        std::vector<std::string>{"render", "--size", "4", "--bump-scale", "nan", "-o", "x.png"},
        std::vector<std::string>{"--plugins", "", "info"}}) {
    // Run is used instead of RunFails because the exact status is left open: a nonzero one with
    // some message passes.
    RunResult r = Run(args);
    EXPECT_NE(r.status, 0) << args[0] << " " << args[args.size() - 1];
    EXPECT_FALSE(r.err.empty());
  }
  // The lock file stays beside a scene once it has been written, so listings with a scene expect
  // both names.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"s.vms", "s.vms.lock"}));
}

#ifndef _WIN32

namespace {

// Starts velmara without waiting for it; its output goes to /dev/null.
pid_t Spawn(const std::string& dir, std::vector<std::string> args) {
  // args is taken by value, so the insertion and the writable pointers below touch a copy.
  args.insert(args.begin(), VELMARA_TOOL);
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change until posix_spawn has
  // returned.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // Only the child changes folder, so "s.vms" resolves in the scratch folder while the test
  // process stays where it was. The change comes before the exec, so a relative VELMARA_TOOL would
  // be looked up from there.
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  pid_t pid = -1;
  // posix_spawn returns its error number and may leave pid unspecified on failure; -1 is what the
  // callers' ASSERT_GT(pid, 0) catches.
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Folds both ways of ending into one number, as a shell does: exit status 1 gives 1, and death by
// SIGTERM (15) gives 128 + 15 = 143. It blocks until the child ends.
int Wait(pid_t pid) {
  int ws = 0;
  waitpid(pid, &ws, 0);
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

// Runs velmara through a shell that first sets limits ("ulimit -v 600000"): its status and
// what it wrote on stderr.
std::pair<int, std::string> UnderLimits(const std::string& dir, const std::string& limits, const std::string& args) {
  std::string command = limits + " && exec '" + std::string(VELMARA_TOOL) + "' " + args + " 2>.err";
  std::vector<std::string> words{"/bin/sh", "-c", command};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  pid_t pid = -1;
  int status = posix_spawn(&pid, "/bin/sh", &fa, nullptr, argv.data(), environ) == 0 ? Wait(pid) : -1;
  posix_spawn_file_actions_destroy(&fa);
  std::ifstream f(dir + "/.err", std::ios::binary);
  std::string err((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::filesystem::remove(dir + "/.err");
  return {status, err};
}

// lstat describes the link itself, where stat would follow it and S_ISLNK could not hold. For a
// missing path st stays zeroed, so no S_IS test matches.
mode_t Mode(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode;
}

}  // namespace

// The old fixed temporary name: a link there is never followed, a file there never touched.
TEST_F(VelmaraFiles, LinksAtTemporaryNamesAreNeverFollowed) {
  WriteBytes("victim.txt", {'k', 'e', 'e', 'p'});
  ASSERT_EQ(symlink("victim.txt", Path("out.png.tmp").c_str()), 0);
  WriteBytes("keep.OG.tmp", {'m', 'i', 'n', 'e'});
  RunOk({"render", "--size", "8", "-o", "out.png"});
  RunOk({"scene", "new", "s.vms"});
  RunOk({"gradient", "export", "s.vms", "keep.OG"});
  EXPECT_EQ(ReadBytes("victim.txt"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(ReadBytes("keep.OG.tmp"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
  EXPECT_TRUE(S_ISLNK(Mode(Path("out.png.tmp"))));
  EXPECT_TRUE(StartsWithPng(ReadBytes("out.png")));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"keep.OG", "keep.OG.tmp", "out.png", "out.png.tmp", "s.vms",
                                                 "s.vms.lock", "victim.txt"}));
}

TEST_F(VelmaraFiles, ALinkedTargetIsReplacedWhereItPointsAndStaysALink) {
  WriteBytes("real.png", {1, 2, 3});
  ASSERT_EQ(symlink("real.png", Path("link.png").c_str()), 0);
  // later.png does not exist yet, so the render has to create the file that the link names.
  ASSERT_EQ(symlink("later.png", Path("dangling.png").c_str()), 0);
  RunOk({"render", "--size", "8", "-o", "link.png"});
  RunOk({"render", "--size", "8", "-o", "dangling.png"});
  EXPECT_TRUE(S_ISLNK(Mode(Path("link.png"))));
  EXPECT_TRUE(S_ISLNK(Mode(Path("dangling.png"))));
  EXPECT_TRUE(StartsWithPng(ReadBytes("real.png")));
  EXPECT_TRUE(StartsWithPng(ReadBytes("later.png")));
}

TEST_F(VelmaraFiles, ModesAreKept) {
  RunOk({"scene", "new", "s.vms"});
  // Under the common mask 022 a new file gets 0644, so 0600 here and 0640 below would both expose
  // a replacement made with default permissions.
  ASSERT_EQ(chmod(Path("s.vms").c_str(), 0600), 0);
  RunOk({"scene", "set", "s.vms", "seed1=3"});
  EXPECT_EQ(Mode(Path("s.vms")) & 07777, 0600u);
  WriteBytes("p.png", {0});
  ASSERT_EQ(chmod(Path("p.png").c_str(), 0640), 0);
  RunOk({"render", "--size", "4", "-o", "p.png"});
  EXPECT_EQ(Mode(Path("p.png")) & 07777, 0640u);
  // The mask can only be read by setting it, so it is put back at once. With 022 the new file
  // should have 0666 & ~022 = 0644.
  mode_t mask = umask(0);
  umask(mask);
  RunOk({"render", "--size", "4", "-o", "new.png"});
  EXPECT_EQ(Mode(Path("new.png")) & 07777, 0666u & ~mask);
}

TEST_F(VelmaraFiles, SpecialFilesAreWrittenStraightInto) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::vector<uint8_t> received;
  std::thread reader([&] {
    std::ifstream in(Path("fifo"), std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  RunOk({"render", "--size", "8", "-o", Path("fifo")});
  reader.join();
  EXPECT_TRUE(S_ISFIFO(Mode(Path("fifo"))));
  EXPECT_TRUE(StartsWithPng(received));
  // A scene too, without a lock file beside it: a FIFO is no file that others replace.
  std::thread sceneReader([&] {
    std::ifstream in(Path("fifo"), std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  RunOk({"scene", "new", "--force", "fifo"});
  sceneReader.join();
  ASSERT_GT(received.size(), 14u);
  EXPECT_EQ(std::string(received.begin() + 6, received.begin() + 14), "VELSCENE");

  if (mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    std::printf("skipped the device copy of /dev/null: mknod: %s\n", std::strerror(errno));
  } else {
    RunOk({"render", "--size", "8", "-o", "null"});
    EXPECT_TRUE(S_ISCHR(Mode(Path("null"))));
  }
  EXPECT_EQ(Listing(), (std::vector<std::string>(S_ISCHR(Mode(Path("null"))) ? std::vector<std::string>{"fifo", "null"}
                                                                               : std::vector<std::string>{"fifo"})));
}

TEST_F(VelmaraFiles, AFullDeviceGivesTheSystemsReason) {
  ASSERT_EQ(access("/dev/full", W_OK), 0) << "Linux has a writable /dev/full";
  RunFails({"render", "--size", "64", "-o", "/dev/full"}, 1, {"/dev/full", "No space left on device"});
  RunOk({"scene", "new", "s.vms"});
  RunFails({"gradient", "export", "s.vms", "/dev/full"}, 1, {"/dev/full", "No space left on device"});
  EXPECT_EQ(Listing(), (std::vector<std::string>{"s.vms", "s.vms.lock"}));
}

// Where the folder may not be written but the file may, only the editor's "Save Gradient"
// writes in place; a scene is refused with the reason and left as it was.
TEST_F(VelmaraFiles, AnUnwritableFolder) {
  RunUnprivileged();  // the superuser may write in any folder
  RunOk({"scene", "new", "s.vms"});
  ASSERT_TRUE(std::filesystem::create_directory(Path("ro")));
  WriteBytes("ro/g.OG", {0});
  RunOk({"scene", "new", "ro/s.vms"});
  std::vector<uint8_t> scene = ReadBytes("ro/s.vms");
  ASSERT_EQ(chmod(Path("ro").c_str(), 0555), 0);
  RunOk({"edit", "s.vms", "--do", "file:" + Path("ro/g.OG"), "rclick:150,15:40007"});
  EXPECT_EQ(ReadBytes("ro/g.OG").size(), 36u);
  RunFails({"scene", "set", "ro/s.vms", "seed1=3"}, 1, {"cannot create a temporary file in", "Permission denied",
                                                         "ro/s.vms is unchanged"});
  EXPECT_EQ(ReadBytes("ro/s.vms"), scene);
  RunFails({"edit", "s.vms", "--do", "file:" + Path("ro/new.OG"), "rclick:150,15:40007"}, 1,
           {"40007", "not saved", "ro/new.OG"});
  chmod(Path("ro").c_str(), 0755);
}

// A signal while the image is written removes the temporary file before the process ends.
TEST_F(VelmaraFiles, ASignalLeavesNoTemporaryFile) {
  bool seen = false;
  // A render may end before its temporary file is noticed, so up to five are tried.
  for (int attempt = 0; attempt < 5 && !seen; attempt++) {
    pid_t pid = Spawn(dir, {"render", "--size", "4096", "--threads", "2", "-o", "big.png"});
    ASSERT_GT(pid, 0);
    // Wait for the temporary file to appear, then interrupt.
    for (int i = 0; i < 20000 && !seen; i++) {
      for (const std::string& name : Listing())
        if (name.rfind(".velmara-", 0) == 0) seen = true;
      // 20000 rounds of 500 microseconds give each attempt at least ten seconds.
      if (!seen) usleep(500);
      int ws;
      // WNOHANG returns at once, with pid only if the child has ended. That also reaps it, so pid
      // becomes -1 to keep the code below from signalling a number that may have been reused.
      if (!seen && waitpid(pid, &ws, WNOHANG) == pid) {
        pid = -1;
        break;
      }
    }
    if (pid > 0) {
      kill(pid, SIGTERM);
      // Wait gives the same number whether the signal kills the process or the process exits with
      // 143 itself.
      EXPECT_EQ(Wait(pid), 128 + SIGTERM);
    }
    std::filesystem::remove(Path("big.png"));
  }
  ASSERT_TRUE(seen) << "the temporary file was never seen";
  EXPECT_EQ(Listing(), std::vector<std::string>{});
}

// Two processes changing one scene at once: both changes take effect, both say so, and the
// scene always loads.
TEST_F(VelmaraFiles, ConcurrentChangesOfOneSceneAllTakeEffect) {
  for (int round = 0; round < 40; round++) {
    RunOk({"scene", "new", "--force", "s.vms"});
    // The values change with the round, so one from an earlier round cannot pass for this round's.
    int a = 100 + round, b = 200 + round;
    pid_t first = Spawn(dir, {"scene", "set", "s.vms", "seed1=" + std::to_string(a)});
    pid_t second = Spawn(dir, {"scene", "set", "s.vms", "seed2=" + std::to_string(b)});
    pid_t third = Spawn(dir, {"edit", "s.vms", "--do", "click:150,40"});
    pid_t fourth = Spawn(dir, {"scene", "key", "s.vms", "vscale", "0=3", "1f=5"});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    ASSERT_GT(third, 0);
    ASSERT_GT(fourth, 0);
    // The order of waiting does not matter, as a child that has ended keeps its status until it is
    // reaped.
    EXPECT_EQ(Wait(first), 0) << round;
    EXPECT_EQ(Wait(second), 0) << round;
    EXPECT_EQ(Wait(third), 0) << round;
    EXPECT_EQ(Wait(fourth), 0) << round;
    std::string shown = RunOk({"scene", "show", "s.vms"}).out;
    EXPECT_NE(shown.find("Seed 1 = " + std::to_string(a) + "\n"), std::string::npos) << round << "\n" << shown;
    EXPECT_NE(shown.find("Seed 2 = " + std::to_string(b) + "\n"), std::string::npos) << round << "\n" << shown;
    EXPECT_NE(shown.find("key 2 = 150 "), std::string::npos) << round << "\n" << shown;
    // One frame is 160 ticks, so the key given as 1f=5 is shown as 160:5.
    EXPECT_NE(shown.find("animation V Scale = 0:3 160:5"), std::string::npos) << round << "\n" << shown;
  }
  EXPECT_EQ(Listing(), (std::vector<std::string>{"s.vms", "s.vms.lock"}));
}

// Under a memory limit the pictures are written all the same: a PNG of the largest size
// and an EXR at a size whose planes alone would not fit (both streamed, never held).
TEST_F(VelmaraFiles, PicturesAreWrittenUnderAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  VELMARA_SKIP(skip_reason::kNeedsNoSanitizer);
#endif
  auto limited = [&](const std::string& size, const std::string& out) {
    return UnderLimits(dir, "ulimit -v 600000", "render -q --size " + size + " -o " + out);
  };
  auto png = limited("16384", "big.png");
  EXPECT_EQ(png.first, 0) << png.second;
  EXPECT_TRUE(StartsWithPng(ReadBytes("big.png")));
  std::filesystem::remove(Path("big.png"));
  // 8192 by 8192 RGBA floats are 1 GiB, more than the limit allows.
  auto exr = limited("8192", "big.exr");
  EXPECT_EQ(exr.first, 0) << exr.second;
  std::vector<uint8_t> bytes = ReadBytes("big.exr");
  ASSERT_GT(bytes.size(), 4096u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0x76, 0x2F, 0x31, 0x01}));
  // The block table after the header: 512 blocks of 16 rows, in order, the last one ending the file.
  const std::string end = "screenWindowWidth";
  auto at = std::search(bytes.begin(), bytes.end(), end.begin(), end.end());
  ASSERT_NE(at, bytes.end());
  size_t table = size_t(at - bytes.begin()) + end.size() + 1 + 6 + 4 + 4 + 1;  // name, "float", size, value, end
  auto u64 = [&](size_t i) {
    uint64_t v = 0;
    for (int k = 7; k >= 0; k--) v = v << 8 | bytes[i + size_t(k)];
    return v;
  };
  uint64_t last = 0;
  for (int b = 0; b < 512; b++) {
    uint64_t o = u64(table + 8 * size_t(b));
    ASSERT_GT(o, last) << b;
    ASSERT_LT(o + 8, bytes.size()) << b;
    EXPECT_EQ(bytes[o] | bytes[o + 1] << 8, 16 * b) << b;
    last = o;
  }
  uint32_t size = bytes[last + 4] | bytes[last + 5] << 8 | bytes[last + 6] << 16 | uint32_t(bytes[last + 7]) << 24;
  EXPECT_EQ(last + 8 + size, bytes.size());
  std::filesystem::remove(Path("big.exr"));
  EXPECT_EQ(Listing(), std::vector<std::string>{});
}

// One file has one lock whatever it is called: twelve changes at once through a name, a
// link to it and a link from another folder all take effect.
TEST_F(VelmaraFiles, ConcurrentChangesThroughLinksOfOneSceneAllTakeEffect) {
  RunOk({"scene", "new", "rock.vms"});
  ASSERT_EQ(symlink("rock.vms", Path("link.vms").c_str()), 0);
  ASSERT_TRUE(std::filesystem::create_directory(Path("sub")));
  ASSERT_EQ(symlink("../rock.vms", Path("sub/rock.vms").c_str()), 0);
  const char* names[] = {"rock.vms", "link.vms", "sub/rock.vms"};
  std::vector<pid_t> runs;
  for (int i = 0; i < 12; i++) runs.push_back(Spawn(dir, {"gradient", "add", names[i % 3], std::to_string(10 + 20 * i)}));
  for (pid_t pid : runs) {
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Wait(pid), 0);
  }
  std::string shown = RunOk({"gradient", "show", "rock.vms"}).out;
  for (int i = 0; i < 12; i++)
    EXPECT_NE(shown.find(" at " + std::to_string(10 + 20 * i) + ":"), std::string::npos) << i << "\n" << shown;
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 14) << shown;
  EXPECT_TRUE(S_ISLNK(Mode(Path("link.vms"))));
  EXPECT_TRUE(S_ISLNK(Mode(Path("sub/rock.vms"))));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"link.vms", "rock.vms", "rock.vms.lock", "sub"}));
}

// Another user's program holding the lock (here a shared flock, as flock -s takes it) makes
// a change fail after 5 s, naming the holder, instead of waiting for it for ever.
TEST_F(VelmaraFiles, ALockHeldElsewhereIsRefusedNamingItsHolder) {
  RunOk({"scene", "new", "rock.vms"});
  ASSERT_EQ(symlink("rock.vms", Path("link.vms").c_str()), 0);
  RunUnprivileged();
  std::vector<uint8_t> before = ReadBytes("rock.vms");
  int held = open(Path("rock.vms.lock").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_SH), 0);
  auto start = std::chrono::steady_clock::now();
  RunFails({"gradient", "add", "link.vms", "100"}, 1,
           {"rock.vms.lock", "process " + std::to_string(getpid()), "within 5 s"});
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(held);
  EXPECT_GE(waited, 4.9);
  EXPECT_EQ(ReadBytes("rock.vms"), before);
  RunOk({"gradient", "add", "link.vms", "100"});
}

// A chain of links that never ends is refused; it is not replaced by a file.
TEST_F(VelmaraFiles, ALinkLoopIsRefused) {
  ASSERT_EQ(symlink("loop.png", Path("loop.png").c_str()), 0);
  ASSERT_EQ(symlink("b.vms", Path("a.vms").c_str()), 0);
  ASSERT_EQ(symlink("a.vms", Path("b.vms").c_str()), 0);
  RunFails({"render", "--size", "4", "-o", "loop.png"}, 1, {"loop.png", std::strerror(ELOOP)});
  RunFails({"scene", "new", "a.vms"}, 1, {"a.vms", std::strerror(ELOOP)});
  EXPECT_TRUE(S_ISLNK(Mode(Path("loop.png"))));
  EXPECT_TRUE(S_ISLNK(Mode(Path("a.vms"))));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"a.vms", "b.vms", "loop.png"}));
}

// A scene new that fails leaves nothing behind, lock file included: a usage error fails
// before the lock, a failed write removes the lock file it made.
TEST_F(VelmaraFiles, AFailedSceneNewLeavesNoLockFile) {
  RunFails({"scene", "new", "s.vms", "nosuch=1"}, 2, {"nosuch"});
  RunFails({"scene", "new", "s.vms", "--gradient", "missing.OG"}, 1, {"missing.OG"});
  RunFails({"scene", "new", "s.vms", "--key", "400:#000000"}, 2, {"400"});
  EXPECT_EQ(Listing(), std::vector<std::string>{});
  // No file may grow past 512 bytes: the lock file is made (it is empty) and the message
  // written, the scene (646 bytes) is not.
  auto [status, err] = UnderLimits(dir, "trap '' XFSZ; ulimit -f 1", "scene new s.vms");
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find(std::strerror(EFBIG)), std::string::npos) << err;
  EXPECT_EQ(Listing(), std::vector<std::string>{});
}

#endif  // _WIN32
