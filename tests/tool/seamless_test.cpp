// velmara render --tile and vary --tile: pictures that repeat without a seam, from the
// pattern's value, in every channel.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tool/png_decode.h"
#include "tests/tool/tool_harness.h"

namespace {

using Seamless = ToolTest;

// The worst, over components and both axes, of the mean step across the wrap-around seam
// over the mean step of the 8 neighbouring pairs on either side of it.
double SeamRatio(const DecodedPng& p) {
  auto at = [&](int x, int y, int k) { return double(p.At(x, y, k)); };
  double worst = 0;
  for (int k = 0; k < p.channels; k++) {
    double edgeU = 0, nearU = 0, edgeV = 0, nearV = 0;
    for (int y = 0; y < p.height; y++) {
      edgeU += std::fabs(at(0, y, k) - at(p.width - 1, y, k));
      for (int d = 1; d <= 8; d++)
        nearU += std::fabs(at(d, y, k) - at(d - 1, y, k)) + std::fabs(at(p.width - d, y, k) - at(p.width - d - 1, y, k));
    }
    for (int x = 0; x < p.width; x++) {
      edgeV += std::fabs(at(x, 0, k) - at(x, p.height - 1, k));
      for (int d = 1; d <= 8; d++)
        nearV += std::fabs(at(x, d, k) - at(x, d - 1, k)) + std::fabs(at(x, p.height - d, k) - at(x, p.height - d - 1, k));
    }
    worst = std::max({worst, edgeU * 16 / (nearU + 1e-9), edgeV * 16 / (nearV + 1e-9)});
  }
  return worst;
}

// Mean absolute difference of the first component between the picture and itself moved by
// (dx, dy) (wrapping), or mirrored left to right when mirror.
double Difference(const DecodedPng& p, int dx, int dy, bool mirror) {
  double sum = 0;
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++) {
      int ox = mirror ? p.width - 1 - x : (x + dx) % p.width, oy = (y + dy) % p.height;
      sum += std::fabs(double(p.At(x, y, 0)) - double(p.At(ox, oy, 0)));
    }
  return sum / (double(p.width) * p.height);
}

// Each case in every channel: the tiled picture's seam is no step above its neighbours',
// where the same picture without --tile has a plain seam.
TEST_F(Seamless, EveryChannelRepeatsWithoutASeam) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool plainSeam;  // false where the UV generator's own tiling already meets at the edges
  };
  const Case cases[] = {
      {"default, square", {"--size", "200"}, true},
      {"double curvy, wide", {"--width", "320", "--height", "180", "layer1type=curvy", "layer2type=simple", "uscale=6"}, true},
      {"single simple, tall, 3 by 3 samples",
       {"--width", "150", "--height", "260", "--samples", "3", "layercount=single", "layer1type=simple", "vscale=20"}, true},
      {"stretched, shifted", {"--width", "240", "--height", "160", "--stretch", "layercount=single", "ushift=3", "vshift=1.5"}, true},
      {"UV tiling 2", {"--size", "160", "utiling=2", "vtiling=2", "uscale=4"}, false},
  };
  for (const Case& c : cases)
    for (const char* channel : {"color", "mono", "value", "bump"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + channel);
      std::vector<std::string> args = {"render", "-q", "--depth", "16", "--channel", channel, "-o", "plain.png"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      RunOk(args);
      args[7] = "tiled.png";
      args.push_back("--tile");
      RunOk(args);
      DecodedPng plain = DecodePng(ReadBytes("plain.png")), tiled = DecodePng(ReadBytes("tiled.png"));
      ASSERT_TRUE(plain.ok && tiled.ok);
      // Bump follows the mono value's 8-bit steps, whose slope is spiky: its steps vary more.
      EXPECT_LT(SeamRatio(tiled), std::string(channel) == "bump" ? 2.0 : 1.6) << "plain " << SeamRatio(plain);
      if (c.plainSeam) {
        EXPECT_GT(SeamRatio(plain), 2.5);
      }
    }
}

// One tile of the whole picture: not its own mirror image, not a smaller tile repeated.
TEST_F(Seamless, TheTileIsNeitherMirroredNorASmallerTileRepeated) {
  RunOk({"render", "-q", "--depth", "16", "--channel", "value", "--width", "256", "--height", "192", "--tile", "-o", "t.png"});
  DecodedPng t = DecodePng(ReadBytes("t.png"));
  ASSERT_TRUE(t.ok);
  EXPECT_GT(Difference(t, 0, 0, true), 2000.0);
  for (int dx : {0, 64, 128, 192})
    for (int dy : {0, 48, 96, 144})
      if (dx || dy) {
        EXPECT_GT(Difference(t, dx, dy, false), 2000.0) << dx << ", " << dy;
      }
}

// Colours come from the tiled value through the gradient, never from blending colours: with
// black to red to blue, every pixel lies on one of the two segments (blue 0, or red and blue
// adding up to 255), which a blend of a red and a blue pixel would leave.
TEST_F(Seamless, ColoursAreTheGradientsOwn) {
  RunOk({"render", "-q", "--size", "200", "--tile", "--key", "0:#000000", "--key", "150:#ff0000", "--key",
         "300:#0000ff", "layer1type=simple", "-o", "c.png"});
  DecodedPng c = DecodePng(ReadBytes("c.png"));
  ASSERT_TRUE(c.ok);
  int off = 0, blue = 0;
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++) {
      int r = c.At(x, y, 0), g = c.At(x, y, 1), b = c.At(x, y, 2);
      off += g != 0 || (b != 0 && std::abs(r + b - 255) > 1);
      blue += b > 0;
    }
  EXPECT_EQ(off, 0);
  EXPECT_GT(blue, 1000);  // the second segment is reached
}

TEST_F(Seamless, VaryTilesEachVariation) {
  // Large enough that one column of wrapped steps is a fair sample of the steps nearby.
  RunOk({"vary", "-q", "--count", "2", "--seed", "5", "--size", "360", "--tile", "-o", "v%d.png"});
  RunOk({"vary", "-q", "--count", "2", "--seed", "5", "--size", "360", "-o", "p%d.png"});
  for (const char* name : {"v1.png", "v2.png"}) {
    DecodedPng v = DecodePng(ReadBytes(name));
    ASSERT_TRUE(v.ok);
    EXPECT_LT(SeamRatio(v), 1.6) << name;
  }
  EXPECT_GT(SeamRatio(DecodePng(ReadBytes("p1.png"))), 4.0);
}

}  // namespace
