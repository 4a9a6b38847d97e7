// The command line itself: usage errors exit 2 with one line naming the option.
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
  };
  for (const Case& c : cases) RunFails(c.args, 2, c.needles);
  EXPECT_EQ(Listing(), std::vector<std::string>{});
}

TEST_F(VelmaraUsage, HelpOnEveryCommand) {
  const std::vector<std::vector<std::string>> commands = {
      {},          {"render"},          {"preview"},           {"scene"},
      {"scene", "new"}, {"scene", "show"}, {"scene", "set"},  {"gradient"},
      {"gradient", "export"}, {"gradient", "import"}, {"edit"}, {"ui"}, {"info"}};
  for (auto args : commands) {
    args.push_back("--help");
    RunResult r = RunOk(args);
    EXPECT_NE(r.out.find("Usage:"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
}
