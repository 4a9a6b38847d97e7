// Parameters in words: rollup labels, named values, suggestions, UV generator settings and
// trailing NAME=VALUE words, through the built module.
#include <string>
#include <vector>

#include "tests/tool/tool_harness.h"

namespace {

using VelmaraParams = ToolTest;

// Gives the whole line that begins with start, without its newline, or an empty string if there is
// none. The search includes the newline before it, so text in the middle of a line does not match;
// for the first line to be found, the caller has to put a newline in front of shown.
std::string Line(const std::string& shown, const std::string& start) {
  size_t at = shown.find("\n" + start);
  if (at == std::string::npos) return "";
  size_t end = shown.find('\n', at + 1);
  // For "\nAngle = 90\n", at is 0 and end is 11, which leaves the 10 characters of "Angle = 90".
  // If the last line has no newline, end is npos and substr stops at the end of the text.
  return shown.substr(at + 1, end - at - 1);
}

}  // namespace

TEST_F(VelmaraParams, LabelsNamedValuesAndInternalNamesReachTheSameParameters) {
  // Each pair is an assignment as typed and the line scene show must print for it. Between them
  // they vary case, spaces, the colon of a rollup label, and choices given by name.
  const struct {
    std::string assignment, shown;
  } cases[] = {
      {"Regularity=3", "Coverage = 3"},
      {"regularity :=3", "Coverage = 3"},
      {"U Slide=0.5", "U Shift = 0.5"},
      {"Layer 1 Seed=7", "Seed 1 = 7"},
      {"layer2seed=8", "Seed 2 = 8"},
      {"layer1type=curvy", "Layer 1 Type = 2 (Curvy)"},
      {"Layer 1=simple", "Layer 1 Type = 0 (Simple)"},
      {"layercount=double", "Layer Count = 1 (Double)"},
      {"Layers=Single", "Layer Count = 0 (Single)"},
      {"transtype=white", "Transparency Type = 0 (Transparency is white)"},
      {"Color Control=transparency is black", "Transparency Type = 1 (Transparency is black)"},
      {"reverse=on", "Reverse Gradient = true"},
      {"Reverse gradient=yes", "Reverse Gradient = true"},
      {"interpolate=off", "Interpolate Transparency = false"},
      {"angle=90", "Angle = 90"},
      {"U Tiling=2", "U Tiling = 2"},
      {"vmirror=on", "V Mirror = true"},
  };
  for (const auto& c : cases) {
    // --force replaces the scene of the case before, so each one starts from the defaults and a
    // setting cannot carry over.
    RunOk({"scene", "new", "s.vms", "--force", c.assignment});
    std::string shown = "\n" + RunOk({"scene", "show", "s.vms"}).out;
    // The search is for the name with " =" after it, so a longer name that starts the same way is
    // not taken by mistake. When the value is wrong, the failure shows the line that was printed.
    std::string name = c.shown.substr(0, c.shown.find(" = "));
    EXPECT_EQ(Line(shown, name + " ="), c.shown) << c.assignment;
  }
}

TEST_F(VelmaraParams, AmbiguousUnknownAndBadValuesAreRefusedNamingWhy) {
  RunOk({"scene", "new", "s.vms"});
  auto before = ReadBytes("s.vms");
  // Both layers have a setting labelled Seed, so the label alone cannot choose; the error has to
  // give the short names that can.
  RunFails({"scene", "set", "s.vms", "Seed :=3"}, 2, {"seed1 (Layer 1 Seed)", "seed2 (Layer 2 Seed)"});
  RunFails({"scene", "set", "s.vms", "regulrity=3"}, 2, {"did you mean coverage (Regularity)?"});
  RunFails({"render", "--set", "uscal=2", "-o", "x.png"}, 2, {"did you mean uscale"});
  RunFails({"scene", "set", "s.vms", "zzzzzzzz=1"}, 2, {"unknown parameter \"zzzzzzzz\"", "velmara params"});
  RunFails({"scene", "set", "s.vms", "layer1type=wavy"}, 2, {"Layer 1 Type", "wavy", "2 Curvy"});
  // "Transparency" is a word of both choices.
  RunFails({"scene", "set", "s.vms", "transtype=transparency"}, 2, {"0 Transparency is white"});
  // The choices are stored as 0 and 1, so 2 is refused even though the name for 1 is Double.
  RunFails({"scene", "set", "s.vms", "layercount=2"}, 2, {"0 or 1", "1 Double"});
  RunFails({"scene", "set", "s.vms", "uwrap=maybe"}, 2, {"U Wrap", "true or false"});
  RunFails({"scene", "set", "s.vms", "angle=north"}, 2, {"Angle", "not a number"});
  // Numbers too large for their type are out of range, not non-numbers.
  RunFails({"scene", "set", "s.vms", "utiling=1e40"}, 2, {"U Tiling", "1e40 is out of range"});
  RunFails({"scene", "set", "s.vms", "uscale=-1e39"}, 2, {"U Scale", "must be 0 to 1000, not -1e39"});
  RunFails({"scene", "set", "s.vms", "seed1=99999999999"}, 2, {"Seed 1", "must be 0 to 9000, not 99999999999"});
  // Checked once after all the refusals, so a change made by any of them is found here.
  EXPECT_EQ(ReadBytes("s.vms"), before);
}

TEST_F(VelmaraParams, TrailingWordsAndSetAgreeEverywhere) {
  // The form that once took seed1=4 for a scene file.
  RunOk({"render", "--size", "16", "--set", "uscale=2", "seed1=4", "-o", "a.png"});
  RunOk({"render", "--size", "16", "--set", "uscale=2", "--set", "seed1=4", "-o", "b.png"});
  RunOk({"render", "--size", "16", "-o", "c.png"});
  // Equality alone would also hold if both forms were ignored; the next check, against the
  // defaults, rules that out.
  EXPECT_EQ(ReadBytes("a.png"), ReadBytes("b.png"));
  EXPECT_NE(ReadBytes("a.png"), ReadBytes("c.png"));
  // The same two settings with the forms swapped, and passed through a saved scene, must still
  // give the picture of a.png.
  RunOk({"scene", "new", "s.vms", "uscale=2", "--set", "seed1=4"});
  RunOk({"render", "s.vms", "--size", "16", "-o", "d.png"});
  EXPECT_EQ(ReadBytes("a.png"), ReadBytes("d.png"));
  RunOk({"preview", "s.vms", "coverage=2", "--size", "8", "-o", "p.png"});
  RunOk({"preview", "s.vms", "--set", "coverage=2", "--size", "8", "-o", "q.png"});
  EXPECT_EQ(ReadBytes("p.png"), ReadBytes("q.png"));
  // The UV generator's tiling reaches the render.
  RunOk({"render", "--size", "16", "-o", "e.png", "utiling=3"});
  EXPECT_NE(ReadBytes("e.png"), ReadBytes("c.png"));
  // Neither word has an equals sign, so both are taken as scene files.
  RunFails({"render", "s.vms", "t.vms", "-o", "x.png"}, 2, {"one scene file only"});
}

TEST_F(VelmaraParams, ParamsListsEverySettingWithItsNames) {
  // The needles include quotes, order and spacing, so a change in how the JSON is laid out fails
  // here as well as a missing setting.
  std::string json = RunOk({"params", "--json"}).out;
  for (const char* needle :
       {"{\"short\": \"coverage\", \"internal\": \"Coverage\", \"label\": \"Regularity :\"",
        "\"short\": \"seed2\", \"internal\": \"Seed 2\", \"label\": \"Seed :\", \"group\": \"Layer 2\", \"type\": \"float\", "
        "\"default\": \"20\", \"range\": \"0 to 9000\", \"animatable\": true",
        "{\"value\": 0, \"name\": \"Single\"}, {\"value\": 1, \"name\": \"Double\"}",
        "\"short\": \"reverse\", \"internal\": \"Reverse Gradient\", \"label\": \"Reverse gradient\"",
        "\"short\": \"angle\", \"internal\": \"Angle\"", "\"short\": \"vmirror\""})
    EXPECT_NE(json.find(needle), std::string::npos) << needle << "\n" << json;
  std::string text = RunOk({"params"}).out;
  // The run of spaces is part of the needle, so it also fixes the width of the first column.
  EXPECT_NE(text.find("ushift       U Shift"), std::string::npos) << text;
  EXPECT_NE(text.find("U Slide :"), std::string::npos) << text;
}
