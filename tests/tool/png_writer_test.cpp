// The PNG writer: what it writes decodes to the pixels it was given, whether deflate ran in
// one piece or in several.
#include "png_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <vector>

#include "tool_harness.h"

namespace {

using PngWriter = ToolTest;

TEST_F(PngWriter, DecodesToItsPixelsForSmallAndLargeImages) {
  // 1 by 1 stays in one piece; 900 by 700 RGBA is several pieces of the deflate stream.
  struct Case {
    int w, h, channels;
  } cases[] = {{1, 1, 4}, {3, 5, 1}, {900, 700, 4}, {1500, 401, 1}};
  uint32_t seed = 12345;
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels(size_t(c.w) * size_t(c.h) * size_t(c.channels));
    for (size_t i = 0; i < pixels.size(); i++) {
      seed = seed * 1664525u + 1013904223u;
      // Smooth runs with noise in them, so that deflate has both matches and literals.
      pixels[i] = uint8_t((i / 7) % 251 + ((seed >> 28) & 3));
    }
    std::string error;
    ASSERT_TRUE(WritePng(Path("x.png"), c.w, c.h, c.channels, pixels.data(), error)) << error;
    Png png = ReadPng("x.png");
    EXPECT_EQ(png.pixels, pixels) << c.w << "x" << c.h;
    EXPECT_EQ(png.width, c.w);
    EXPECT_EQ(png.height, c.h);
    EXPECT_EQ(png.channels, c.channels);
  }
}

TEST_F(PngWriter, FailureLeavesNoFile) {
  uint8_t pixel[4] = {1, 2, 3, 4};
  std::string error;
  EXPECT_FALSE(WritePng(Path("missing/x.png"), 1, 1, 4, pixel, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(Listing().empty());
}

}  // namespace
