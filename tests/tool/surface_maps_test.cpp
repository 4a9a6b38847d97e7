// velmara render --maps: every map of one surface from one pass, each the same pixels as the
// channel it stands for, the normal the height's own.
#include <cmath>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "tests/tool/png_decode.h"
#include "tests/tool/tool_harness.h"

namespace {

using SurfaceMaps = ToolTest;

// Pixels equal, component by component (a grey map against one component of another).
int Differing(const DecodedPng& a, int ca, const DecodedPng& b, int cb, int components) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++)
      for (int k = 0; k < components; k++) n += a.At(x, y, ca + k) != b.At(x, y, cb + k);
  return n;
}

// Each map holds the pixels of the channel it stands for, plain and tiled, with one and with
// several samples a pixel, transparency on.
TEST_F(SurfaceMaps, EachMapIsItsChannel) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"one sample", {"--width", "96", "--height", "64"}},
      {"2 by 2 samples, tiled", {"--width", "80", "--height", "72", "--samples", "2", "--tile"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> common = {"notrans=off", "transtype=white", "interpolate=on"};
    common.insert(common.end(), c.args.begin(), c.args.end());
    auto run = [&](std::vector<std::string> args) {
      args.insert(args.begin(), {"render", "-q"});
      args.insert(args.end(), common.begin(), common.end());
      RunOk(args);
    };
    run({"--maps", "color,height,mask", "-o", "m_%m.png"});
    run({"-o", "color.png"});
    run({"--channel", "value", "--depth", "16", "-o", "value.png"});
    DecodedPng colour = DecodePng(ReadBytes("m_color.png")), height = DecodePng(ReadBytes("m_height.png"));
    DecodedPng mask = DecodePng(ReadBytes("m_mask.png"));
    DecodedPng colourCh = DecodePng(ReadBytes("color.png")), value = DecodePng(ReadBytes("value.png"));
    ASSERT_TRUE(colour.ok && height.ok && mask.ok && colourCh.ok && value.ok);
    EXPECT_EQ(colour.channels, 4);
    EXPECT_EQ(height.channels, 1);
    EXPECT_EQ(height.depth, 16);
    EXPECT_EQ(mask.channels, 1);
    EXPECT_EQ(mask.depth, 8);
    EXPECT_EQ(Differing(colour, 0, colourCh, 0, 4), 0);
    EXPECT_EQ(Differing(height, 0, value, 0, 1), 0);
    EXPECT_EQ(Differing(mask, 0, colourCh, 3, 1), 0);
    int see = 0;  // the mask is not all opaque
    for (int y = 0; y < mask.height; y++)
      for (int x = 0; x < mask.width; x++) see += mask.At(x, y, 0) < 250;
    EXPECT_GT(see, 100);
  }
}

// The normal map is the height's: the slope it encodes (x / z) follows the height's slope
// along u (downhill, as a normal leans), and y / z the slope along v, on any gradient; a
// low-contrast gradient gives no flat terraces, which the bump channel (the mono value's
// slope) still has: it is flat only where the height is. (x itself bends away from the slope
// where the normal leans far over.)
TEST_F(SurfaceMaps, TheNormalIsTheHeightsOwn) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"earth", {"--gradient", "earth"}},
      {"fire, single", {"--gradient", "fire", "layercount=single"}},
      {"low contrast", {"--key", "0:#282828", "--key", "300:#3c3c3c", "--bump-scale", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"render", "-q", "--size", "256", "--maps", "normal,height", "-o", "s_%m.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunOk(args);
    DecodedPng n = DecodePng(ReadBytes("s_normal.png")), h = DecodePng(ReadBytes("s_height.png"));
    ASSERT_TRUE(n.ok && h.ok);
    ASSERT_EQ(n.channels, 3);
    // Pearson's r of the normal's x with the height's central slope along u (rightwards),
    // and of y with the slope along v (upwards: towards row 0).
    for (int axis = 0; axis < 2; axis++) {
      double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
      int count = 0;
      for (int y = 1; y + 1 < h.height; y++)
        for (int x = 1; x + 1 < h.width; x++) {
          double slope = axis == 0 ? double(h.At(x + 1, y, 0)) - h.At(x - 1, y, 0)
                                   : double(h.At(x, y - 1, 0)) - h.At(x, y + 1, 0);
          double a = -slope, b = (n.At(x, y, axis) - 127.5) / (n.At(x, y, 2) - 127.5);
          sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b, count++;
        }
      double cov = sab / count - sa / count * sb / count;
      double r = cov / std::sqrt((saa / count - sa * sa / count / count) * (sbb / count - sb * sb / count / count));
      EXPECT_GE(r, 0.95) << "axis " << axis;
    }
    if (std::string(c.name) == "low contrast") {
      // Its plateaus, where the pattern's value is clamped, still lean with the pattern.
      RunOk({"render", "-q", "--key", "0:#282828", "--key", "300:#3c3c3c", "--bump-scale", "1", "--maps", "normal", "-o",
             "d_%m.png"});
      DecodedPng d = DecodePng(ReadBytes("d_normal.png"));
      ASSERT_TRUE(d.ok);
      int flatAtDefault = 0;
      for (int y = 0; y < d.height; y++)
        for (int x = 0; x < d.width; x++) flatAtDefault += d.At(x, y, 0) == 128 && d.At(x, y, 1) == 128;
      EXPECT_LE(flatAtDefault, d.width * d.height / 100);
      args = {"render", "-q", "--size", "256", "--channel", "bump", "-o", "bump.png"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      RunOk(args);
      DecodedPng b = DecodePng(ReadBytes("bump.png"));
      ASSERT_TRUE(b.ok);
      // Hardly ever flat: not on the bump's terraces, nor on the height's plateaus (a few per
      // cent here, where the pattern's value is clamped at a gradient end).
      int flat = 0, flatOnASlope = 0, plateau = 0, bumpFlat = 0;
      for (int y = 1; y + 1 < n.height; y++)
        for (int x = 1; x + 1 < n.width; x++) {
          const int level = h.At(x, y, 0);
          const bool still = h.At(x - 1, y, 0) == level && h.At(x + 1, y, 0) == level && h.At(x, y - 1, 0) == level &&
                             h.At(x, y + 1, 0) == level;
          const bool isFlat = n.At(x, y, 0) == 128 && n.At(x, y, 1) == 128;
          flat += isFlat, plateau += still, flatOnASlope += isFlat && !still;
          bumpFlat += b.At(x, y, 0) == 128 && b.At(x, y, 1) == 128;
        }
      EXPECT_LE(flatOnASlope, n.width * n.height / 1000);
      EXPECT_LE(flat, n.width * n.height / 100);
      EXPECT_GT(plateau, n.width * n.height / 100);  // there are plateaus to lean
      EXPECT_GT(bumpFlat, n.width * n.height / 20);
    }
  }
}

// The maps of one pass are, file by file, the bytes each makes alone, whatever the threads:
// 8 and 16 bits, one and several samples, tiled.
TEST_F(SurfaceMaps, EachFileIsTheBytesOfItsMapAlone) {
  const std::vector<std::string> all = {"color", "normal", "height", "mask"};
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"plain", {"--width", "300", "--height", "700", "--gradient", "earth"}},
      {"2 by 2 samples, tiled, transparent", {"--size", "200", "--samples", "2", "--tile", "notrans=off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint8_t>> alone;
    for (const std::string& m : all) {
      std::vector<std::string> args = {"render", "-q", "--threads", "2", "--maps", m, "-o", "a_%m.png"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      RunOk(args);
      alone.push_back(ReadBytes("a_" + m + ".png"));
    }
    for (const char* threads : {"1", "3", "16"}) {
      SCOPED_TRACE(threads);
      std::vector<std::string> args = {"render", "-q", "--threads", threads, "--maps", "color,normal,height,mask", "-o", "s_%m.png"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      RunOk(args);
      for (size_t k = 0; k < all.size(); k++) EXPECT_TRUE(ReadBytes("s_" + all[k] + ".png") == alone[k]) << all[k];
    }
    // A set of two, in the other order.
    std::vector<std::string> args = {"render", "-q", "--threads", "5", "--maps", "mask,color", "-o", "t_%m.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunOk(args);
    EXPECT_TRUE(ReadBytes("t_color.png") == alone[0]);
    EXPECT_TRUE(ReadBytes("t_mask.png") == alone[3]);
  }
  // The height at 8 bits when asked.
  RunOk({"render", "-q", "--size", "64", "--depth", "8", "--maps", "height", "-o", "h8_%m.png"});
  DecodedPng h8 = DecodePng(ReadBytes("h8_height.png"));
  ASSERT_TRUE(h8.ok);
  EXPECT_EQ(h8.depth, 8);
}

#ifndef _WIN32
// One map's file failing mid-write replaces none of them.
TEST_F(SurfaceMaps, OneFileFailingReplacesNone) {
  ASSERT_EQ(access("/dev/full", W_OK), 0) << "Linux has a writable /dev/full";
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteBytes("x_color.png", old);
  WriteBytes("x_height.png", old);
  ASSERT_EQ(symlink("/dev/full", Path("x_normal.png").c_str()), 0);
  RunFails({"render", "--size", "300", "--maps", "color,normal,height,mask", "-o", "x_%m.png"}, 1,
           {"x_normal.png", "No space left on device"});
  EXPECT_EQ(ReadBytes("x_color.png"), old);
  EXPECT_EQ(ReadBytes("x_height.png"), old);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"x_color.png", "x_height.png", "x_normal.png"}));
}

// A set over files that are there already (one through a link) replaces each with the bytes
// it makes afresh, the link still a link, and leaves nothing else behind.
TEST_F(SurfaceMaps, ReplacesFilesThatAreThere) {
  const std::vector<std::string> args = {"render", "-q", "--size", "96", "--maps", "color,height,mask"};
  auto run = [&](const std::string& out) {
    std::vector<std::string> a = args;
    a.insert(a.end(), {"-o", out});
    RunOk(a);
  };
  run("new_%m.png");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteBytes("x_color.png", old);
  WriteBytes("real_height.png", old);
  ASSERT_EQ(symlink("real_height.png", Path("x_height.png").c_str()), 0);
  run("x_%m.png");
  EXPECT_EQ(ReadBytes("x_color.png"), ReadBytes("new_color.png"));
  EXPECT_EQ(ReadBytes("real_height.png"), ReadBytes("new_height.png"));
  EXPECT_EQ(ReadBytes("x_mask.png"), ReadBytes("new_mask.png"));
  char link[64] = {};
  ASSERT_GT(readlink(Path("x_height.png").c_str(), link, sizeof link - 1), 0);
  EXPECT_STREQ(link, "real_height.png");
  EXPECT_EQ(Listing(), (std::vector<std::string>{"new_color.png", "new_height.png", "new_mask.png", "real_height.png",
                                                 "x_color.png", "x_height.png", "x_mask.png"}));
}
#endif

// %m is replaced before the frame number is formatted and never formatted itself; one map
// needs no %m; EXR maps hold their channels.
TEST_F(SurfaceMaps, NamesFramesAndFormats) {
  RunOk({"render", "-q", "--size", "16", "--maps", "mask,height", "--frames", "0:1", "-o", "f-%m-%%-%02d.png"});
  for (const char* name : {"f-mask-%-00.png", "f-mask-%-01.png", "f-height-%-00.png", "f-height-%-01.png"})
    EXPECT_TRUE(Exists(name)) << name;
  RunOk({"render", "-q", "--size", "16", "--maps", "normal", "-o", "plain%s.png"});
  EXPECT_TRUE(Exists("plain%s.png"));
  RunOk({"render", "-q", "--size", "16", "--maps", "color,normal,height,mask", "-o", "e_%m.exr"});
  for (const char* name : {"e_color.exr", "e_normal.exr", "e_height.exr", "e_mask.exr"}) EXPECT_TRUE(Exists(name)) << name;
}

TEST_F(SurfaceMaps, BadInputWritesNothing) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> needles;
  };
  const Case cases[] = {
      {{"--maps", "color,albedo", "-o", "x_%m.png"}, {"albedo", "is not a map"}},
      {{"--maps", "color,normal", "-o", "x.png"}, {"%m"}},
      {{"--maps", "height,height", "-o", "x_%m.png"}, {"twice"}},
      {{"--maps", "color", "--channel", "mono", "-o", "x_%m.png"}, {"--channel and --maps"}},
      {{"--maps", "", "-o", "x_%m.png"}, {"--maps"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", "--size", "16"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunFails(args, 2, c.needles);
    EXPECT_TRUE(Listing().empty());
  }
}

}  // namespace
