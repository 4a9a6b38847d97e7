// velmara vary: one seed, one set of variations; another seed, another set.
#include <string>
#include <vector>

#include "tests/tool/tool_harness.h"

namespace {

using VelmaraVary = ToolTest;

// Returns the name together with its value, as in "Coverage = 5", or an empty string when the name
// is absent. On a last line without a newline, find gives npos and substr stops at the end of the
// text.
std::string Field(const std::string& shown, const std::string& name) {
  size_t at = shown.find(name + " = ");
  return at == std::string::npos ? "" : shown.substr(at, shown.find('\n', at) - at);
}

}  // namespace

TEST_F(VelmaraVary, OneSeedRepeatsTheSetAndAnotherSeedChangesIt) {
  RunOk({"scene", "new", "s.vms"});
  RunOk({"vary", "s.vms", "--count", "3", "--seed", "7", "--size", "16", "-o", "a-%02d.png", "--scenes", "a-%02d.vms"});
  // The same seed with other file names: the pattern may change only what the files are called,
  // not what is in them.
  RunOk({"vary", "s.vms", "--count", "3", "--seed", "7", "--size", "16", "-o", "b-%d.png", "--scenes", "b-%d.vms"});
  RunOk({"vary", "s.vms", "--count", "3", "--seed", "8", "--size", "16", "-o", "c-%d.png"});
  // Numbering starts at 1, so %02d gives a-01 where %d gives b-1. The fixed "a-0" prefix holds for
  // counts below ten.
  for (int i = 1; i <= 3; i++) {
    std::string n = std::to_string(i);
    EXPECT_EQ(ReadBytes("a-0" + n + ".png"), ReadBytes("b-" + n + ".png")) << i;
    EXPECT_EQ(ReadBytes("a-0" + n + ".vms"), ReadBytes("b-" + n + ".vms")) << i;
    EXPECT_NE(ReadBytes("a-0" + n + ".png"), ReadBytes("c-" + n + ".png")) << i;
  }
  // Neighbouring variations differ, and both buttons changed their settings.
  std::string one = RunOk({"scene", "show", "a-01.vms"}).out, two = RunOk({"scene", "show", "a-02.vms"}).out;
  EXPECT_NE(Field(one, "Seed 1"), Field(two, "Seed 1"));
  EXPECT_NE(Field(one, "Coverage"), Field(two, "Coverage"));
  // The scene was made with the defaults, whose coverage is 5.
  EXPECT_NE(Field(one, "Coverage"), "Coverage = 5");
}

TEST_F(VelmaraVary, MutateLayersAloneAndAPrintedSeed) {
  RunOk({"scene", "new", "s.vms", "coverage=3"});
  RunResult r = RunOk({"vary", "s.vms", "--count", "2", "--mutate", "layers", "--size", "8", "-o", "v%d.png",
                       "--scenes", "v%d.vms"});
  // rfind with position 0 tests whether the text begins with "seed ".
  ASSERT_EQ(r.err.rfind("seed ", 0), 0u) << r.err;
  // Takes the word after the five characters of "seed ": in "seed 123 x" the next space is at 8,
  // so three characters are cut out.
  std::string seed = r.err.substr(5, r.err.find(' ', 5) - 5);
  std::string shown = RunOk({"scene", "show", "v1.vms"}).out;
  // Coverage was set to 3, away from the default 5, so this also shows that the value came from
  // the scene.
  EXPECT_EQ(Field(shown, "Coverage"), "Coverage = 3");  // Mutate Space was not pressed
  EXPECT_EQ(Field(shown, "U Scale"), "U Scale = 10");
  RunOk({"vary", "s.vms", "--count", "2", "--mutate", "layers", "--size", "8", "--seed", seed, "-o", "w%d.png"});
  // The second picture is compared, so the printed seed must replay the run beyond its first
  // variation.
  EXPECT_EQ(ReadBytes("v2.png"), ReadBytes("w2.png"));
}

TEST_F(VelmaraVary, NamePatternsHoldExactlyOneNumber) {
  for (const char* bad : {"v.png", "v%d%d.png", "v%s.png", "v%x.png", "v%010d.png", "v%%%d.png", "v%"})
    RunFails({"vary", "--count", "1", "--seed", "1", "-o", bad}, 2, {bad});
  // The picture pattern is good here, so the refusal must come from checking --scenes by the same
  // rule.
  RunFails({"vary", "--count", "1", "--seed", "1", "-o", "v%d.png", "--scenes", "s.vms"}, 2, {"--scenes"});
  RunFails({"vary", "--count", "0", "-o", "v%d.png"}, 2, {"--count"});
  RunFails({"vary", "--count", "1", "--seed", "-3", "-o", "v%d.png"}, 2, {"--seed"});
  // Every refusal has to come before the first picture is written.
  EXPECT_EQ(Listing(), std::vector<std::string>{});
}
