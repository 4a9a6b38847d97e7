// Looks: whole scenes shipped beside velmara, rendered by name.
#include <fstream>
#include <iterator>

#include "tests/tool/tool_harness.h"

namespace {

using VelmaraLook = ToolTest;

// A look's scene file, for velmara to read from the scratch folder: a path of the tree's
// would be a switch to velmara on Windows ("/work/...").
std::vector<uint8_t> LookFile(const std::string& look) {
  std::ifstream f(std::string(VELMARA_SOURCE_DIR) + "/looks/" + look + ".vms", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(VelmaraLook, EveryShippedLookRendersAsItsSceneAndWordsChangeIt) {
  std::string listed = RunOk({"look", "list"}).out;
  EXPECT_EQ(listed, "clouds\nlava\nmarble\nrock\nwater\nwood\n");
  RunOk({"render", "-q", "--size", "48", "-o", "default.png"});
  std::vector<std::vector<uint8_t>> seen{ReadBytes("default.png")};
  for (const char* look : {"clouds", "lava", "marble", "rock", "water", "wood"}) {
    RunOk({"render", "-q", "--size", "48", "--look", look, "-o", "look.png"});
    std::vector<uint8_t> scene = LookFile(look);
    ASSERT_FALSE(scene.empty()) << look;
    WriteBytes("scene.vms", scene);
    RunOk({"render", "-q", "--size", "48", "scene.vms", "-o", "scene.png"});
    EXPECT_EQ(ReadBytes("look.png"), ReadBytes("scene.png")) << look;
    for (const auto& other : seen) EXPECT_NE(ReadBytes("look.png"), other) << look << " looks like another";
    seen.push_back(ReadBytes("look.png"));
  }
  // Case is ignored, and words change the look as they change a scene.
  RunOk({"render", "-q", "--size", "48", "--look", "Marble", "uscale=4", "-o", "a.png"});
  WriteBytes("scene.vms", LookFile("marble"));
  RunOk({"render", "-q", "--size", "48", "scene.vms", "uscale=4", "-o", "b.png"});
  EXPECT_EQ(ReadBytes("a.png"), ReadBytes("b.png"));
}

TEST_F(VelmaraLook, UnknownLooksAndALookWithASceneAreRefused) {
  RunOk({"scene", "new", "s.vms"});
  RunFails({"render", "--look", "marbel", "-o", "x.png"}, 2, {"marbel", "did you mean marble?", "clouds, lava"});
  RunFails({"render", "--look", "granite", "-o", "x.png"}, 2, {"granite", "no such look"});
  RunFails({"render", "s.vms", "--look", "rock", "-o", "x.png"}, 2, {"s.vms", "not both"});
  EXPECT_EQ(Listing(), (std::vector<std::string>{"s.vms", "s.vms.lock"}));
}
