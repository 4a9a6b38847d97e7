// Looks: whole scenes shipped beside velmara, rendered by name.
#include <filesystem>

#include "tests/tool/tool_harness.h"

using VelmaraLook = ToolTest;

TEST_F(VelmaraLook, EveryShippedLookRendersAsItsSceneAndWordsChangeIt) {
  std::string listed = RunOk({"look", "list"}).out;
  EXPECT_EQ(listed, "clouds\nlava\nmarble\nrock\nwater\nwood\n");
  RunOk({"render", "-q", "--size", "48", "-o", "default.png"});
  std::vector<std::vector<uint8_t>> seen{ReadBytes("default.png")};
  std::string folder = std::string(VELMARA_SOURCE_DIR) + "/looks/";
  for (const char* look : {"clouds", "lava", "marble", "rock", "water", "wood"}) {
    RunOk({"render", "-q", "--size", "48", "--look", look, "-o", "look.png"});
    // The shipped scene copied in, by a relative name (a leading / is an option on Windows).
    std::filesystem::copy_file(folder + look + ".vms", Path(std::string(look) + ".vms"),
                               std::filesystem::copy_options::overwrite_existing);
    RunOk({"render", "-q", "--size", "48", std::string(look) + ".vms", "-o", "scene.png"});
    EXPECT_EQ(ReadBytes("look.png"), ReadBytes("scene.png")) << look;
    for (const auto& other : seen) EXPECT_NE(ReadBytes("look.png"), other) << look << " looks like another";
    seen.push_back(ReadBytes("look.png"));
  }
  // Case is ignored, and words change the look as they change a scene.
  RunOk({"render", "-q", "--size", "48", "--look", "Marble", "uscale=4", "-o", "a.png"});
  RunOk({"render", "-q", "--size", "48", "marble.vms", "uscale=4", "-o", "b.png"});
  EXPECT_EQ(ReadBytes("a.png"), ReadBytes("b.png"));
}

TEST_F(VelmaraLook, UnknownLooksAndALookWithASceneAreRefused) {
  RunOk({"scene", "new", "s.vms"});
  RunFails({"render", "--look", "marbel", "-o", "x.png"}, 2, {"marbel", "did you mean marble?", "clouds, lava"});
  RunFails({"render", "--look", "granite", "-o", "x.png"}, 2, {"granite", "no such look"});
  RunFails({"render", "s.vms", "--look", "rock", "-o", "x.png"}, 2, {"s.vms", "not both"});
  EXPECT_EQ(Listing(), (std::vector<std::string>{"s.vms", "s.vms.lock"}));
}
