// velmara render and preview through the built module.
#include <cmath>
#include <cstdlib>

#include "engine/channels.h"
#include "tests/tool/tool_harness.h"
#include "tools/velmara/tile_render.h"

namespace {

using VelmaraRender = ToolTest;

// Each pixel is held against the one at 0,0, which is enough to show that they are all alike.
bool AllPixelsEqual(const Png& png) {
  for (int y = 0; y < png.height; y++)
    for (int x = 0; x < png.width; x++)
      if (!std::equal(png.At(x, y), png.At(x, y) + png.channels, png.At(0, 0))) return false;
  return true;
}

}  // namespace

TEST_F(VelmaraRender, DefaultMapIsTheEngineAtPixelCentres) {
  RunResult r = RunOk({"render", "--size", "40", "-o", "d.png", "-q"});
  EXPECT_EQ(r.err, "");
  Png png = ReadPng("d.png");
  // The sizes are asserted, not just expected, because the loops below read 40 by 40 pixels of
  // four channels.
  ASSERT_EQ(png.width, 40);
  ASSERT_EQ(png.height, 40);
  ASSERT_EQ(png.channels, 4);
  PatternSettings s;
  GradientTable g;
  ResetGradient(g);
  // Counts pixels, not channels: the chain of || adds 0 or 1 for each, so a broken renderer gives
  // one number and not 1600 messages.
  int differing = 0;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 40; x++) {
      // Row 0 is the top of the picture and has the highest v: y = 0 gives 1 - 0.5/40 = 0.9875, y
      // = 39 gives 0.0125.
      AColor c = EvalColorUV(s, g, (float(x) + 0.5f) / 40.0f, 1.0f - (float(y) + 0.5f) / 40.0f);
      const uint8_t* p = png.At(x, y);
      differing += p[0] != ChannelTo8(c.r) || p[1] != ChannelTo8(c.g) || p[2] != ChannelTo8(c.b) || p[3] != ChannelTo8(c.a);
    }
  EXPECT_EQ(differing, 0);
}

TEST_F(VelmaraRender, WidthAndHeightApartAndDefaults) {
  RunOk({"render", "--width", "7", "--height", "3", "-o", "wh.png"});
  Png png = ReadPng("wh.png");
  EXPECT_EQ(png.width, 7);
  EXPECT_EQ(png.height, 3);
  RunResult r = RunOk({"render"});
  Png def = ReadPng("velmara.png");
  EXPECT_EQ(def.width, 512);
  EXPECT_EQ(def.height, 512);
  // The name of the default output is told on standard error, so a pipe reading standard output
  // gets nothing from a render.
  EXPECT_NE(r.err.find("velmara.png"), std::string::npos);
  EXPECT_EQ(r.out, "") << "standard output carries only data";
}

TEST_F(VelmaraRender, ByteIdenticalOnOneThreadAndOnAllThreads) {
  for (const char* channel : {"color", "mono", "bump"}) {
    RunOk({"render", "--size", "300", "--channel", channel, "--threads", "1", "-o", "one.png"});
    // Without --threads the tool picks the number itself. layercount=1 is what a new map has
    // anyway, so the setting must not change a byte.
    RunOk({"render", "--size", "300", "--channel", channel, "--set", "layercount=1", "-o", "all.png"});
    // 300 rows do not divide evenly by 13 (23 each and one over), which tries uneven shares.
    RunOk({"render", "--size", "300", "--channel", channel, "--threads", "13", "-o", "odd.png"});
    EXPECT_EQ(ReadBytes("one.png"), ReadBytes("all.png")) << channel;
    EXPECT_EQ(ReadBytes("one.png"), ReadBytes("odd.png")) << channel;
    // A picture of one colour would compare equal however the rows were mixed up, so it must have
    // some variety.
    EXPECT_FALSE(AllPixelsEqual(ReadPng("one.png"))) << channel;
  }
}

#ifndef _WIN32
// Where the system starts no more threads (a limit of one process for the user), a render
// asked to take eight runs on the thread it has and writes the same bytes.
TEST_F(VelmaraRender, SameBytesWhenNoMoreThreadsCanStart) {
  // Linux does not hold a privileged process to its process limit, so run as root the case below
  // would prove nothing.
  RunUnprivileged();
  for (const std::string out : {"a.png", "a.exr"}) {
    // The second turn would otherwise still have the first one's limit, and the render to compare
    // with needs its threads.
    launcher = {};
    RunOk({"render", "-q", "--size", "200", "--threads", "8", "-o", "many-" + out});
    launcher = {"/usr/bin/prlimit", "--nproc=1"};
#ifdef __SANITIZE_ADDRESS__
    // The leak check at exit needs a thread of its own.
    const char* options = std::getenv("ASAN_OPTIONS");
    // Goes in front of prlimit, so env starts prlimit, which starts the tool. Options already set
    // are kept, and detect_leaks=0 comes last to override an earlier value.
    launcher.insert(launcher.begin(), {"/usr/bin/env", std::string("ASAN_OPTIONS=") + (options ? options : "") + ":detect_leaks=0"});
#endif
    RunOk({"render", "-q", "--size", "200", "--threads", "8", "-o", "one-" + out});
    EXPECT_EQ(ReadBytes("one-" + out), ReadBytes("many-" + out)) << out;
  }
}
#endif

TEST_F(VelmaraRender, SingleModeWithZeroScalesIsOneColourEverywhere) {
  RunOk({"render", "--size", "64", "--set", "Layer Count=0", "--set", "uscale=0", "--set", "V Scale=0", "-o", "flat.png"});
  Png png = ReadPng("flat.png");
  ASSERT_EQ(png.width, 64);
  EXPECT_TRUE(AllPixelsEqual(png));
  // And flat means no bump: the normal points straight up.
  RunOk({"render", "--size", "16", "--channel", "bump", "--set", "layercount=0", "--set", "uscale=0", "--set",
         "vscale=0", "-o", "n.png"});
  Png n = ReadPng("n.png");
  ASSERT_EQ(n.channels, 3);
  EXPECT_TRUE(AllPixelsEqual(n));
  // A normal's component from -1 to 1 is spread over 0 to 255: 0 lands on 127.5 and rounds to 128,
  // 1 gives 255.
  EXPECT_EQ(n.At(0, 0)[0], 128);
  EXPECT_EQ(n.At(0, 0)[1], 128);
  EXPECT_EQ(n.At(0, 0)[2], 255);
}

TEST_F(VelmaraRender, PreviewIsTheViewportTexture) {
  RunOk({"preview", "-o", "p.png", "--size", "16"});
  Png png = ReadPng("p.png");
  ASSERT_EQ(png.width, 16);
  ASSERT_EQ(png.channels, 4);
  PatternSettings s;
  GradientTable g;
  ResetGradient(g);
  // Rows at their centres in v, columns at their left edges in u, by repeated addition.
  float d = 1.0f / 16.0f, v = 1.0f - 0.5f * d;
  int differing = 0;
  // v runs from 0.96875 down to 0.03125 and u from 0 to 0.9375. The step of 1/16 is exact in a
  // float, so the repeated sums do not drift.
  for (int y = 0; y < 16; y++, v -= d) {
    float u = 0.0f;
    for (int x = 0; x < 16; x++, u += d) {
      AColor c = EvalPattern(s, g, u, v);
      const uint8_t* p = png.At(x, y);
      // The preview passes through 16 bits, cut off and not rounded, before it becomes 8: 0.5
      // gives 32767.5, kept as 32767. Comparing with ChannelTo8 alone could be one step off.
      auto to8 = [](float ch) { return ChannelTo8(float(uint16_t(ch * 65535.0f)) / 65535.0f); };
      // Alpha is expected to be opaque whatever the pattern's own alpha is.
      differing += p[0] != to8(c.r) || p[1] != to8(c.g) || p[2] != to8(c.b) || p[3] != 255;
    }
  }
  EXPECT_EQ(differing, 0);
}
