// The command line itself: usage errors exit 2 with one line naming the option.
#include <algorithm>
#include <cstdlib>

#include "platform/sdk/cpu_paths.h"
#include "tests/tool/tool_harness.h"

using VelmaraUsage = ToolTest;

TEST_F(VelmaraUsage, BadCommandLinesExitTwoNamingTheOption) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> needles;
  } cases[] = {
      {{}, {"subcommand"}},
      {{"paint"}, {"paint"}},
      {{"render", "--size", "0"}, {"--size", "0"}},
      {{"render", "--size", "16385"}, {"--size", "16385"}},
      {{"render", "--width", "0"}, {"--width", "0"}},
      {{"render", "--height", "99999"}, {"--height", "99999"}},
      {{"render", "--size", "abc"}, {"--size", "abc"}},
      {{"render", "--size", "8", "--width", "4"}, {"--size", "--width"}},
      {{"render", "--threads", "0"}, {"--threads", "0"}},
      {{"render", "--channel", "alpha"}, {"--channel", "alpha"}},
      {{"render", "--bogus"}, {"--bogus"}},
      {{"preview"}, {"--output"}},
      {{"preview", "-o", "p.png", "--size", "0"}, {"--size", "0"}},
      {{"scene"}, {"subcommand"}},
      {{"scene", "show"}, {"SCENE"}},
      {{"gradient", "export", "a.vms"}, {"FILE"}},
      {{"edit", "a.vms"}, {"--do"}},
      {{"ui"}, {"--output"}},
      // A misspelt option gets the nearest ones, as a misspelt parameter does.
      {{"render", "--gradeint", "fire"}, {"--gradeint", "did you mean --gradient?"}},
      {{"scene", "new", "--forse", "x.vms"}, {"--forse", "did you mean --force?"}},
      {{"--quite", "info"}, {"--quite", "did you mean --quiet?"}},
  };
  for (const Case& c : cases) RunFails(c.args, 2, c.needles);
  EXPECT_EQ(Listing(), std::vector<std::string>{});
}

TEST_F(VelmaraUsage, HelpOnEveryCommand) {
  const std::vector<std::vector<std::string>> commands = {
      {},          {"render"},          {"preview"},           {"scene"},
      {"scene", "new"}, {"scene", "show"}, {"scene", "set"},  {"gradient"},
      {"gradient", "export"}, {"gradient", "import"}, {"edit"}, {"ui"}, {"info"},
      {"gradient", "list"}, {"gradient", "show"}, {"gradient", "set"}, {"gradient", "add"}, {"gradient", "move"},
      {"gradient", "color"}, {"gradient", "remove"}, {"params"}, {"vary"}};
  // Taken by value because --help is appended to each list.
  for (auto args : commands) {
    // Read before --help is added, since afterwards no list is empty.
    bool top = args.empty();
    args.push_back("--help");
    RunResult r = RunOk(args);
    EXPECT_NE(r.out.find("Usage:"), std::string::npos);
    EXPECT_EQ(r.err, "");
    if (top) continue;
    // Where the names are, and one whole example of the command itself.
    EXPECT_NE(r.out.find("velmara params"), std::string::npos) << args[0];
    // Only the first word is matched, so for gradient list the text sought is "Example: velmara
    // gradient". With --help appended, a list longer than two has a subcommand in args[1], which
    // the failure message adds.
    std::string example = "Example: velmara " + args[0];
    EXPECT_NE(r.out.find(example), std::string::npos) << args[0] << " " << (args.size() > 2 ? args[1] : "");
  }
  // edit --help lists the names it takes in place of numbers.
  std::string edit = RunOk({"edit", "--help"}).out;
  // Three of these names must appear with their number beside them, so changing either one breaks
  // the test.
  for (const char* name : {"save-gradient (40007)", "mutate-layers (1016)", "layers-single (1001)", "reverse-gradient"})
    EXPECT_NE(edit.find(name), std::string::npos) << name << "\n" << edit;
}

namespace {

void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value ? value : "");
#else
  if (value) setenv(name, value, 1);
  else unsetenv(name);
#endif
}

}  // namespace

// VELMARA_CPU caps the path of every dispatcher in the process it reaches, so a velmara that
// a test or a script starts takes the path asked for, and every path draws the same bytes.
TEST_F(VelmaraUsage, TheProcessorSwitchReachesAChildAndEveryPathDrawsTheSameBytes) {
  const char* was = std::getenv("VELMARA_CPU");
  std::string old = was ? was : "";
  struct Case {
    const char* value;
    CpuPath cap;
  } cases[] = {{"portable", CpuPath::Portable}, {"avx2", CpuPath::Avx2}, {"avx512", CpuPath::Avx512},
               {"auto", CpuPath::Avx512}};
  std::vector<uint8_t> first;
  for (const Case& c : cases) {
    SetEnv("VELMARA_CPU", c.value);
    CpuPath want = std::min(c.cap, cpu_paths::ProcessorBest());
    std::string info = RunOk({"info"}).out;
    EXPECT_NE(info.find(std::string("processor path: ") + CpuPathName(want)), std::string::npos)
        << c.value << "\n" << info;
    RunOk({"render", "-q", "--size", "96", "--samples", "2", "-o", "p.png"});
    if (first.empty()) first = ReadBytes("p.png");
    else EXPECT_EQ(ReadBytes("p.png"), first) << c.value;
  }
  SetEnv("VELMARA_CPU", "avx3");
  RunFails({"info"}, 2, {"VELMARA_CPU=avx3", "portable"});
  SetEnv("VELMARA_CPU", was ? old.c_str() : nullptr);
}
