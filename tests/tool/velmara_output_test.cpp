// What velmara render writes for production use, decoded by decoders of the test's own:
// 16-bit PNG through zlib's inflate, OpenEXR through tinyexr's loader (and OpenEXR's
// exrheader once), against the engine's values at the pixels' sample points.
#include <tinyexr.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/channels.h"
#include "engine/pattern.h"
#include "tests/tool/png_decode.h"
#include "tests/tool/tool_harness.h"
#include "tools/velmara/tile_render.h"

namespace {

using VelmaraOutput = ToolTest;

// Holds what ReadExr found in a file. ok stays false until the pixels have loaded, while types is
// filled from the header before that, so a test must check ok before it trusts the size or
// channels. Each channel is one plane of width * height floats stored row after row, so pixel (x,
// y) is at y * width + x.
struct Exr {
  bool ok = false;
  int width = 0, height = 0;
  std::map<std::string, std::vector<float>> channels;
  std::map<std::string, int> types;  // as stored
};

// Reads in the order tinyexr needs: version, then header, then pixels, as each step takes the
// result of the one before. Any failure gives an Exr whose ok is false; nothing is thrown and no
// test fails here, so the caller has to assert ok.
Exr ReadExr(const std::string& path) {
  Exr e;
  EXRVersion version;
  EXRHeader header;
  InitEXRHeader(&header);
  const char* err = nullptr;
  if (ParseEXRVersionFromFile(&version, path.c_str()) != TINYEXR_SUCCESS) return e;
  if (ParseEXRHeaderFromFile(&header, &version, path.c_str(), &err) != TINYEXR_SUCCESS) {
    if (err) FreeEXRErrorMessage(err);
    return e;
  }
  // The type in the file is noted first, then the loader is asked for floats whatever that type
  // is. This has to come between parsing the header and loading the image: the request is read at
  // load time, and it lets half and float files be compared by the same code.
  for (int c = 0; c < header.num_channels; c++) {
    e.types[header.channels[c].name] = header.pixel_types[c];
    header.requested_pixel_types[c] = TINYEXR_PIXELTYPE_FLOAT;
  }
  EXRImage image;
  InitEXRImage(&image);
  if (LoadEXRImageFromFile(&image, &header, path.c_str(), &err) == TINYEXR_SUCCESS) {
    e.ok = true;
    e.width = image.width, e.height = image.height;
    size_t n = size_t(image.width) * size_t(image.height);
    for (int c = 0; c < header.num_channels; c++) {
      // The planes come as untyped bytes. Reading them as float is right only because the loop
      // above requested FLOAT for each channel. The values are copied out, so the image can be
      // freed below.
      const float* p = reinterpret_cast<const float*>(image.images[c]);
      e.channels[header.channels[c].name].assign(p, p + n);
    }
    FreeEXRImage(&image);
  } else if (err) {
    // The message is allocated by tinyexr and has to be given back to it.
    FreeEXRErrorMessage(err);
  }
  FreeEXRHeader(&header);
  return e;
}

// The engine at a pixel's centre of a square image of side n.
struct Engine {
  // Starts as the settings' defaults, which is what a render without a scene is compared with. A
  // test that passes --set to the tool has to make the same change here, or the expected values
  // belong to another picture.
  PatternSettings s;
  GradientTable g;
  int n;
  explicit Engine(int side) : n(side) { ResetGradient(g); }
  // Sampled at the pixel's centre: in a 48 pixel image column 0 is at 0.5 / 48, about 0.0104. The
  // tests compare results for equality, so the order of the float operations matters as well as
  // the formula.
  float U(int x) const { return (float(x) + 0.5f) / float(n); }
  // Image rows run downwards and V runs upwards, so row 0 has the largest V: with n = 48 it is 1 -
  // 0.5 / 48, about 0.9896.
  float V(int y) const { return 1.0f - (float(y) + 0.5f) / float(n); }
  AColor Color(int x, int y) const { return EvalColorUV(s, g, U(x), V(y)); }
  float Mono(int x, int y) const { return EvalMonoUV(s, g, U(x), V(y)); }
  // The position along the gradient before any colour is looked up, handed back through the last
  // argument of PatternPosition.
  float Value(int x, int y) const {
    float t = 0;
    PatternPosition(s, U(x), V(y), t);
    return t;
  }
};

}  // namespace

// Renders one pattern as colour, mono and value at 16 bits and checks each sample against the
// engine, with an 8-bit colour render beside them. Mismatches are counted and checked once at the
// end, so that a broken render gives one number and not thousands of messages.
TEST_F(VelmaraOutput, SixteenBitPngHoldsTheMapsValuesRoundedTo65535) {
  const int n = 48;
  Engine e(n);
  e.s.noTransparency = 0;  // so that alpha is the interpolated transparency, not 1
  RunOk({"render", "-q", "--size", "48", "--depth", "16", "--set", "notrans=false", "-o", "c.png"});
  RunOk({"render", "-q", "--size", "48", "--set", "notrans=false", "-o", "c8.png"});
  // The mono and value renders leave notrans alone although e has noTransparency cleared, so the
  // comparison also relies on these two channels not depending on it.
  RunOk({"render", "-q", "--size", "48", "--depth", "16", "--channel", "mono", "-o", "m.png"});
  RunOk({"render", "-q", "--size", "48", "--depth", "16", "--channel", "value", "-o", "v.png"});
  DecodedPng c = DecodePng(ReadBytes("c.png")), c8 = DecodePng(ReadBytes("c8.png"));
  DecodedPng m = DecodePng(ReadBytes("m.png")), v = DecodePng(ReadBytes("v.png"));
  ASSERT_TRUE(c.ok && c8.ok && m.ok && v.ok) << c.error << m.error << v.error;
  EXPECT_EQ(c.depth, 16);
  EXPECT_EQ(c.channels, 4);
  EXPECT_EQ(m.channels, 1);
  EXPECT_EQ(v.channels, 1);
  // notK257 counts 16-bit samples that are not the widened 8-bit ones. 65535 / 255 is 257, so an
  // 8-bit 128 has to appear as 32896; a plain shift by 8 would give 32768 and be counted.
  int differing = 0, notK257 = 0;
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      AColor col = e.Color(x, y);
      // The four tests are joined by ||, so a pixel adds at most 1 here however many of its
      // channels are off.
      differing += c.At(x, y, 0) != ChannelTo16(col.r) || c.At(x, y, 1) != ChannelTo16(col.g) ||
                   c.At(x, y, 2) != ChannelTo16(col.b) || c.At(x, y, 3) != ChannelTo16(col.a);
      differing += m.At(x, y, 0) != ChannelTo16(e.Mono(x, y));
      differing += v.At(x, y, 0) != ChannelTo16(e.Value(x, y));
      // The gradient's channels are whole 8-bit steps.
      for (int k = 0; k < 3; k++) notK257 += c.At(x, y, k) != c8.At(x, y, k) * 257;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(notK257, 0);
}

// Tells real 16-bit data from widened 8-bit data by counting distinct values over the 65536
// pixels. Eight bits could give no more than 256 of them, so more than 4096 shows that value keeps
// its precision, while red, which comes from 8-bit gradient steps, has to stay within 256.
TEST_F(VelmaraOutput, ValueChannelIsContinuousWhereColourStepsWithTheGradient) {
  RunOk({"render", "-q", "--size", "256", "--depth", "16", "--channel", "value", "-o", "v.png"});
  RunOk({"render", "-q", "--size", "256", "--depth", "16", "-o", "c.png"});
  DecodedPng v = DecodePng(ReadBytes("v.png")), c = DecodePng(ReadBytes("c.png"));
  ASSERT_TRUE(v.ok && c.ok);
  std::set<uint16_t> values, reds;
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++) values.insert(v.At(x, y, 0)), reds.insert(c.At(x, y, 0));
  EXPECT_GT(values.size(), 4096u);
  EXPECT_LE(reds.size(), 256u);
}

// The sRGB curve undone, as the standard defines it.
float Linear(float c) { return c <= 0.04045f ? c / 12.92f : float(std::pow((double(c) + 0.055) / 1.055, 2.4)); }

// Checks the numbers stored in EXR files against the engine for colour, value, mono and bump. The
// --float32 files are compared for equality, as nothing is rounded on the way; the half file gets
// a tolerance.
TEST_F(VelmaraOutput, ExrHoldsLinearValuesWithPremultipliedColour) {
  const int n = 24;
  Engine e(n);
  e.s.noTransparency = 0;
  RunOk({"render", "-q", "--size", "24", "--set", "notrans=false", "--float32", "-o", "c.exr"});
  RunOk({"render", "-q", "--size", "24", "--set", "notrans=false", "-o", "h.exr"});
  RunOk({"render", "-q", "--size", "24", "--channel", "value", "--float32", "-o", "v.exr"});
  RunOk({"render", "-q", "--size", "24", "--channel", "mono", "--float32", "-o", "m.exr"});
  RunOk({"render", "-q", "--size", "24", "--channel", "bump", "--float32", "-o", "b.exr"});
  Exr c = ReadExr(Path("c.exr")), h = ReadExr(Path("h.exr")), v = ReadExr(Path("v.exr"));
  Exr m = ReadExr(Path("m.exr")), b = ReadExr(Path("b.exr"));
  ASSERT_TRUE(c.ok && h.ok && v.ok && m.ok && b.ok);
  EXPECT_EQ(c.width, n);
  EXPECT_EQ(c.height, n);
  EXPECT_EQ(c.types["R"], TINYEXR_PIXELTYPE_FLOAT);
  EXPECT_EQ(h.types["R"], TINYEXR_PIXELTYPE_HALF);
  ASSERT_EQ(c.channels.size(), 4u);
  // Asserted before any pixel is read, because operator[] on the map would add an empty vector for
  // a missing name and the index would then run past its end.
  ASSERT_EQ(v.channels.count("Y"), 1u);
  ASSERT_EQ(m.channels.count("Y"), 1u);
  // A normal has three components and no alpha, so a fourth channel here would be an error.
  ASSERT_EQ(b.channels.size(), 3u);
  int differing = 0, halfOff = 0, notUnit = 0;
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      size_t i = size_t(y) * n + size_t(x);
      AColor col = e.Color(x, y);
      // Colour is made linear first and multiplied by alpha afterwards. For a channel of 0.5 with
      // alpha 0.5 that is about 0.214 * 0.5 = 0.107; multiplying first would give Linear(0.25),
      // about 0.051. Alpha itself is stored as it is, without the curve.
      differing += c.channels["R"][i] != Linear(col.r) * col.a || c.channels["G"][i] != Linear(col.g) * col.a ||
                   c.channels["B"][i] != Linear(col.b) * col.a || c.channels["A"][i] != col.a;
      differing += v.channels["Y"][i] != e.Value(x, y) || m.channels["Y"][i] != e.Mono(x, y);
      // Half floats keep 11 significant bits.
      halfOff += std::fabs(h.channels["A"][i] - col.a) > col.a / 2048.0f;
      float nx = b.channels["R"][i], ny = b.channels["G"][i], nz = b.channels["B"][i];
      // The normal is stored as signed components, not packed into 0..1 as an image would need. A
      // level normal (0, 0, 1) has squared length 1 and passes; packed as (0.5, 0.5, 1) it would
      // have 1.5 and be counted. nz must be above 0, so that the normal points out of the surface.
      notUnit += std::fabs(nx * nx + ny * ny + nz * nz - 1.0f) > 1e-5f || nz <= 0.0f;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(halfOff, 0);
  EXPECT_EQ(notUnit, 0);
}

// The chunk types of a PNG, in order.
std::vector<std::string> ChunkTypes(const std::vector<uint8_t>& png) {
  std::vector<std::string> types;
  // Starts after the 8-byte PNG signature and goes on while a length and a type, 4 bytes each,
  // still fit. Input shorter than that gives an empty list.
  for (size_t at = 8; at + 8 <= png.size();) {
    // The length is big-endian and counts the chunk's data only. Each byte is widened before its
    // shift, so a high first byte does not overflow an int.
    size_t n = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
    types.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
    // 12 is the length, type and checksum fields, 4 bytes each. IHDR has 13 bytes of data, so from
    // 8 the next chunk is at 33.
    at += 12 + n;
  }
  return types;
}

// Colour PNGs say they are sRGB; data (mono, value, bump, and the maps' normal, height and
// mask) say nothing that would make a reader convert them.
TEST_F(VelmaraOutput, ColourPngsAreMarkedSrgbAndDataIsNot) {
  RunOk({"render", "-q", "--size", "8", "-o", "c.png"});
  // One command writes four files, with %m replaced by the map's name, as in m_color.png.
  RunOk({"render", "-q", "--size", "8", "--maps", "color,normal,height,mask", "-o", "m_%m.png"});
  for (const char* ch : {"mono", "value", "bump"})
    RunOk({"render", "-q", "--size", "8", "--channel", ch, "-o", std::string(ch) + ".png"});
  // The lists are compared whole and in order, so an extra chunk of any kind, or pixel data split
  // over two IDATs, fails as well as a wrong sRGB mark.
  const std::vector<std::string> colour = {"IHDR", "sRGB", "IDAT", "IEND"}, data = {"IHDR", "IDAT", "IEND"};
  EXPECT_EQ(ChunkTypes(ReadBytes("c.png")), colour);
  EXPECT_EQ(ChunkTypes(ReadBytes("m_color.png")), colour);
  for (const char* name : {"mono.png", "value.png", "bump.png", "m_normal.png", "m_height.png", "m_mask.png"})
    EXPECT_EQ(ChunkTypes(ReadBytes(name)), data) << name;
}

#ifndef _WIN32
TEST_F(VelmaraOutput, OpenExrsOwnToolReadsTheFile) {
  // A missing tool fails the test and does not skip it, so a machine without exrheader cannot pass
  // unnoticed.
  if (std::system("command -v exrheader >/dev/null 2>&1") != 0) GTEST_FAIL() << "exrheader is not installed";
  RunOk({"render", "-q", "--size", "20", "-o", "c.exr"});
  // Errors go into the same file as the output, so they are shown with the text when a needle is
  // not found.
  std::string cmd = "exrheader '" + Path("c.exr") + "' > '" + Path("header.txt") + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<uint8_t> bytes = ReadBytes("header.txt");
  std::string text(bytes.begin(), bytes.end());
  // Without --float32 the channels are 16-bit halves. The window's corners are inclusive, so 20
  // pixels a side read as (0 0) - (19 19).
  for (const char* needle : {"A, 16-bit floating-point", "B, 16-bit floating-point", "G, 16-bit floating-point",
                             "R, 16-bit floating-point", "zip", "(0 0) - (19 19)"})
    EXPECT_NE(text.find(needle), std::string::npos) << needle << " in\n" << text;
}

// A colour-managed reader takes the EXR's colour for what it is: OpenImageIO's oiiotool,
// converting an opaque render from linear to sRGB, gets the PNG's pixels back within 1/255,
// for the render and for the colour of --maps.
TEST_F(VelmaraOutput, OpenImageIOReadsTheExrsColourAsThePngs) {
  if (std::system("command -v oiiotool >/dev/null 2>&1") != 0) GTEST_FAIL() << "oiiotool is not installed";
  RunOk({"render", "-q", "--size", "64", "--gradient", "earth", "-o", "c.png"});
  RunOk({"render", "-q", "--size", "64", "--gradient", "earth", "-o", "c.exr"});
  RunOk({"render", "-q", "--size", "64", "--gradient", "earth", "--maps", "color", "-o", "m_%m.exr"});
  for (const char* exr : {"c.exr", "m_color.exr"}) {
    SCOPED_TRACE(exr);
    // The result is written as 8 bits so that it can be compared step by step with the PNG. s.png
    // is overwritten in the second round.
    std::string command = "oiiotool '" + Path(exr) + "' --colorconvert linear sRGB -d uint8 -o '" + Path("s.png") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    DecodedPng png = DecodePng(ReadBytes("c.png")), back = DecodePng(ReadBytes("s.png"));
    ASSERT_TRUE(png.ok && back.ok);
    ASSERT_EQ(back.width, 64);
    // Two measures, as neither is enough alone: worst finds a single bad sample, and the sums find
    // a small shift shared by many.
    int worst = 0;
    double sumPng = 0, sumBack = 0;
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++)
        for (int k = 0; k < 3; k++) {
          worst = std::max(worst, std::abs(int(png.At(x, y, k)) - int(back.At(x, y, k))));
          sumPng += png.At(x, y, k), sumBack += back.At(x, y, k);
        }
    EXPECT_LE(worst, 1);
    // Allows an average drift of half a step: 64 * 64 * 3 samples make 12288, so the sums may
    // differ by 6144. If every sample were 1 too high, worst would still pass but the sums would
    // differ by 12288 and fail.
    EXPECT_NEAR(sumPng, sumBack, 64 * 64 * 3 * 0.5);
  }
}
#endif

#ifndef _WIN32
// "-" is standard output, here a file as a shell's > makes it: the same bytes as the file.
// (The harness reads standard output back as text under Windows.)
TEST_F(VelmaraOutput, StandardOutputGetsTheFilesBytes) {
  RunOk({"render", "-q", "--size", "300", "--depth", "16", "-o", "f.png"});
  RunResult r = RunOk({"render", "-q", "--size", "300", "--depth", "16", "-o", "-"});
  std::vector<uint8_t> file = ReadBytes("f.png");
  // The output is held in a string, so it is copied byte by byte through iterators: zero bytes do
  // not end it, and a byte such as the signature's first, 0x89, converts to the same uint8_t even
  // where char is signed.
  EXPECT_EQ(std::vector<uint8_t>(r.out.begin(), r.out.end()), file);
}
#endif

// Renders the normal map with green up and green down and expects red and blue unchanged and green
// mirrored to the last step. At 8 bits an up value of 200 must be 55, and 128 must be 127.
// Negating the normal and rounding again could give 128 for both, which would be counted as wrong.
TEST_F(VelmaraOutput, NormalYDownFlipsGreenExactly) {
  for (const char* depth : {"8", "16"}) {
    RunOk({"render", "-q", "--size", "64", "--channel", "bump", "--depth", depth, "-o", "up.png"});
    RunOk({"render", "-q", "--size", "64", "--channel", "bump", "--depth", depth, "--normal-y", "down", "-o", "down.png"});
    DecodedPng up = DecodePng(ReadBytes("up.png")), down = DecodePng(ReadBytes("down.png"));
    ASSERT_TRUE(up.ok && down.ok);
    // Taken from the decoded file, so it fits the samples whatever depth was asked for.
    const int max = up.depth == 8 ? 255 : 65535;
    // flat counts pixels whose green equals the first pixel's. If that were all 4096 of them, the
    // picture would have no relief in green and the flip would hardly be tested.
    int wrong = 0, flat = 0;
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++) {
        wrong += down.At(x, y, 0) != up.At(x, y, 0) || down.At(x, y, 2) != up.At(x, y, 2) ||
                 down.At(x, y, 1) != max - up.At(x, y, 1);
        flat += up.At(x, y, 1) == up.At(0, 0, 1);
      }
    EXPECT_EQ(wrong, 0) << depth;
    EXPECT_LT(flat, 64 * 64) << depth;
  }
}

// With the default scale the default map's normal map does not saturate: red and green stay
// well inside 0..255.
TEST_F(VelmaraOutput, DefaultBumpScaleLeavesTheNormalMapUnsaturated) {
  RunOk({"render", "-q", "--size", "128", "--channel", "bump", "-o", "n.png"});
  DecodedPng n = DecodePng(ReadBytes("n.png"));
  ASSERT_TRUE(n.ok);
  // Start at the opposite ends, so the first sample replaces both. Red and green share the one
  // pair of limits; blue is left out, as it is near 255 wherever the surface is almost level.
  int lo = 255, hi = 0;
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++)
      for (int c = 0; c < 2; c++) lo = std::min<int>(lo, n.At(x, y, c)), hi = std::max<int>(hi, n.At(x, y, c));
  EXPECT_GT(lo, 0);
  EXPECT_LT(hi, 255);
  // 120 and 136 are 8 steps either side of the middle, 128. Without these two checks a completely
  // level map would pass the test.
  EXPECT_LT(lo, 120);  // but it still shows the relief
  EXPECT_GT(hi, 136);
}

// The longer side spans 0..1 and the shorter one keeps the same pixel spacing, so a 96 by 30 or 20
// by 96 image has to equal a piece of the 96 by 96 one, sample for sample. Both runs use two
// samples, so the extra sample points have to line up too.
TEST_F(VelmaraOutput, NonSquareImagesAreTheMatchingPartOfTheSquareOne) {
  for (const char* channel : {"color", "bump"}) {
    RunOk({"render", "-q", "--size", "96", "--channel", channel, "--samples", "2", "-o", "sq.png"});
    RunOk({"render", "-q", "--width", "96", "--height", "30", "--channel", channel, "--samples", "2", "-o", "wide.png"});
    RunOk({"render", "-q", "--width", "20", "--height", "96", "--channel", channel, "--samples", "2", "-o", "tall.png"});
    DecodedPng sq = DecodePng(ReadBytes("sq.png")), wide = DecodePng(ReadBytes("wide.png"));
    DecodedPng tall = DecodePng(ReadBytes("tall.png"));
    ASSERT_TRUE(sq.ok && wide.ok && tall.ok);
    int wrong = 0;
    // V is counted from the bottom edge, so the wide image is the lowest 30 rows of the square:
    // its row 0 is row 96 - 30 = 66.
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 96; x++)
        for (int c = 0; c < sq.channels; c++) wrong += wide.At(x, y, c) != sq.At(x, y + 66, c);
    // U is counted from the left edge, so the tall image is the first 20 columns and needs no
    // offset.
    for (int y = 0; y < 96; y++)
      for (int x = 0; x < 20; x++)
        for (int c = 0; c < sq.channels; c++) wrong += tall.At(x, y, c) != sq.At(x, y, c);
    EXPECT_EQ(wrong, 0) << channel;
  }
  // --stretch: both sides over 0..1, so the wide image is not a part of the square one.
  RunOk({"render", "-q", "--width", "96", "--height", "30", "--stretch", "-o", "s.png"});
  Png s = ReadPng("s.png");
  // Only U is taken from this engine, as the width is 96. The height is 30, so V of the top row is
  // worked out by hand: 1 - 0.5 / 30, about 0.983. Without --stretch that row would be at 1 - 66.5
  // / 96, about 0.307.
  Engine e(96);
  AColor c = EvalColorUV(e.s, e.g, e.U(5), 1.0f - 0.5f / 30.0f);
  EXPECT_EQ(s.At(5, 0)[0], ChannelTo8(c.r));
}

namespace {

// Mean absolute difference between horizontal neighbours of a grey image.
double Roughness(const DecodedPng& png) {
  double sum = 0;
  for (int y = 0; y < png.height; y++)
    for (int x = 1; x < png.width; x++) sum += std::abs(int(png.At(x, y, 0)) - int(png.At(x - 1, y, 0)));
  // Each row has width - 1 pairs of neighbours, so the image must be at least 2 pixels wide; with
  // 1 this would be 0 / 0. At 96 by 96 the sum is divided by 96 * 95 = 9120.
  return sum / (double(png.height) * (png.width - 1));
}

}  // namespace

TEST_F(VelmaraOutput, SamplesSmoothAliasingAndDoNotDependOnTheNumberOfThreads) {
  // U Scale at the top of its range, and V Scale as high, make detail finer than a pixel, so that
  // with one sample a pixel neighbours have little to do with each other.
  const std::vector<std::string> base = {"render", "-q", "--size", "96", "--channel", "mono", "--set", "uscale=1000",
                                         "--set", "vscale=1000", "--set", "layercount=0"};
  // Works on a copy of base, so the options of one render do not reach the next.
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  RunOk(with({"-o", "one.png"}));
  RunOk(with({"--samples", "4", "--threads", "1", "-o", "four1.png"}));
  RunOk(with({"--samples", "4", "--threads", "7", "-o", "four7.png"}));
  // Equal to the byte, so neither the split of the work nor the order in which threads finish may
  // show in the file. 96 rows do not divide evenly by 7.
  EXPECT_EQ(ReadBytes("four1.png"), ReadBytes("four7.png"));
  double aliased = Roughness(DecodePng(ReadBytes("one.png")));
  double smoothed = Roughness(DecodePng(ReadBytes("four1.png")));
  // Averaging samples brings neighbours closer together. The bound asks for a drop of at least 40
  // percent, so a --samples that was accepted but ignored would fail.
  EXPECT_LT(smoothed, 0.6 * aliased) << aliased << " " << smoothed;
}

TEST_F(VelmaraOutput, BadOutputOptionsChangeNothing) {
  // Each case is a set of words added to a small render, with a piece of text the error has to
  // contain, so a refusal for some other reason does not count. They cover values out of range,
  // options that do not suit the output, and frame patterns with no %d, two, or another
  // conversion.
  struct Case {
    std::vector<std::string> args;
    std::string needle;
  } cases[] = {
      {{"--depth", "12"}, "--depth"},
      {{"--samples", "17"}, "--samples"},
      {{"--samples", "0"}, "--samples"},
      {{"--float32"}, "--float32"},
      {{"--depth", "16", "-o", "x.exr"}, "--depth"},
      {{"--normal-y", "left", "--channel", "bump"}, "--normal-y"},
      {{"--normal-y", "down"}, "--normal-y"},
      {{"--channel", "height"}, "--channel"},
      {{"--frames", "1:3", "-o", "x.png"}, "%d"},
      {{"--frames", "1:3", "-o", "x-%d-%d.png"}, "%d"},
      {{"--frames", "1:3", "-o", "x-%s.png"}, "%d"},
      {{"--frames", "3:1", "-o", "x-%d.png"}, "END"},
      {{"--frames", "1:3:0", "-o", "x-%d.png"}, "STEP"},
      {{"--frames", "1:x", "-o", "x-%d.png"}, "--frames"},
      {{"--frames", "1:3", "--time", "5", "-o", "x-%d.png"}, "--time"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", "--size", "8"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunFails(args, 2, {c.needle});
    // The folder must stay empty, so options have to be checked before any output is opened. A
    // file left by one case would also fail those after it.
    EXPECT_TRUE(Listing().empty()) << c.needle;
  }
}

TEST_F(VelmaraOutput, KeyedParametersAnimateFramesAndUnkeyedOnesHoldStill) {
  RunOk({"scene", "new", "s.vms"});
  // Times can be given in ticks or, with an f, in frames. 2f is shown below as 320, so a frame is
  // 160 ticks.
  RunOk({"scene", "key", "s.vms", "U Scale", "0=10", "2f=40"});
  RunResult shown = RunOk({"scene", "show", "s.vms"});
  EXPECT_NE(shown.out.find("animation U Scale = 0:10 320:40"), std::string::npos) << shown.out;
  // Run without -q, because the summary on standard error is read next.
  RunResult r = RunOk({"render", "s.vms", "--size", "32", "--frames", "0:3", "-o", "f-%03d.png"});
  // 0:3 includes both ends, which makes four frames. Frame 3 has the same settings as frame 2 and
  // is the one counted as unchanged.
  EXPECT_NE(r.err.find("4 frames (3 rendered, 1 unchanged"), std::string::npos) << r.err;
  // Frame 1 lies between the keys (U Scale 25), frame 3 after the last (40, as frame 2).
  EXPECT_NE(ReadBytes("f-000.png"), ReadBytes("f-001.png"));
  EXPECT_NE(ReadBytes("f-001.png"), ReadBytes("f-002.png"));
  EXPECT_EQ(ReadBytes("f-002.png"), ReadBytes("f-003.png"));
  // Frame 1 is at tick 160, halfway from 0 to 320, so U Scale is 10 + (40 - 10) * 160 / 320 = 25.
  // A plain render with that value must give the same bytes.
  RunOk({"render", "--size", "32", "--set", "uscale=25", "-o", "still25.png"});
  EXPECT_EQ(ReadBytes("f-001.png"), ReadBytes("still25.png"));
  RunOk({"render", "s.vms", "--size", "32", "--time", "160", "-o", "t160.png"});
  EXPECT_EQ(ReadBytes("t160.png"), ReadBytes("still25.png"));

  // The keys were set under the name U Scale and are cleared under uscale, so both names have to
  // lead to the same track.
  RunOk({"scene", "key", "s.vms", "uscale", "--clear"});
  shown = RunOk({"scene", "show", "s.vms"});
  EXPECT_EQ(shown.out.find("animation"), std::string::npos) << shown.out;
  // START:END:STEP with END included gives frames 5, 7 and 9. With no keys left they are all
  // alike, so only the first is rendered.
  r = RunOk({"render", "s.vms", "--size", "32", "--frames", "5:9:2", "-o", "g-%d.png"});
  EXPECT_NE(r.err.find("3 frames (1 rendered, 2 unchanged"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes("g-5.png"), ReadBytes("g-7.png"));
  EXPECT_EQ(ReadBytes("g-5.png"), ReadBytes("g-9.png"));
  EXPECT_EQ(ReadBytes("g-5.png"), ReadBytes("f-000.png"));  // the value at time 0 stays
}

#ifndef _WIN32
// A frame that holds still is copied only from a file this command wrote: where the first
// frame went into a device, the next ones are rendered, not read back from it.
TEST_F(VelmaraOutput, FramesAreNeverCopiedFromADevice) {
  for (const char* device : {"/dev/null", "/dev/zero"}) {
    // The link from the round before has to go first, as symlink fails when the name exists.
    // remove takes away the link and not the device.
    std::filesystem::remove(Path("f0.png"));
    ASSERT_EQ(symlink(device, Path("f0.png").c_str()), 0);
    RunResult r = Run({"render", "--size", "16", "--frames", "0:2", "-o", "f%d.png"}, 60);
    EXPECT_EQ(r.status, 0) << r.err;
    // Frame 2 is frame 1's copy: that one is a file of this command's.
    EXPECT_NE(r.err.find("3 frames (2 rendered, 1 unchanged"), std::string::npos) << device << ": " << r.err;
    // A copy read back from /dev/null would be empty and one from /dev/zero nothing but zeros, so
    // neither would decode as a 16 by 16 picture.
    for (const char* frame : {"f1.png", "f2.png"}) {
      Png png = ReadPng(frame);
      EXPECT_EQ(std::make_pair(png.width, png.height), std::make_pair(16, 16)) << device << ", " << frame;
    }
    EXPECT_EQ(ReadBytes("f1.png"), ReadBytes("f2.png"));
  }
}
#endif

TEST_F(VelmaraOutput, BadKeysChangeNothing) {
  RunOk({"scene", "new", "s.vms"});
  std::vector<uint8_t> before = ReadBytes("s.vms");
  // Several cases put a good key, 0=5, before the bad one. Since the file must not change, all the
  // keys have to be checked before any is stored.
  struct Case {
    std::vector<std::string> args;
    std::string needle;
  } cases[] = {
      {{"layercount", "0=1"}, "not animatable"},
      {{"nosuch", "0=1"}, "unknown parameter"},
      {{"uscale", "0=5", "1x=3"}, "ticks"},
      {{"uscale", "0=5", "10=2000"}, "0 to 1000"},
      {{"uscale", "0=5", "10"}, "TIME=VALUE"},
      {{"uscale"}, "--clear"},
      {{"uscale", "0=5", "--clear"}, "--clear"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"scene", "key", "s.vms"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunFails(args, 2, {c.needle});
    EXPECT_EQ(ReadBytes("s.vms"), before) << c.needle;
  }
}

// render writes EXR by its name or --format; the commands that draw pictures of the rollup or
// the viewport texture do not.
TEST_F(VelmaraOutput, ExrIsChosenByNameOrFormatForRenderOnly) {
  // The four bytes every OpenEXR file starts with, so the format is judged by content and not by
  // name.
  const std::vector<uint8_t> magic = {0x76, 0x2F, 0x31, 0x01};
  // The extension counts in capitals too. The next render has no extension at all, so there
  // --format alone decides.
  RunOk({"render", "-q", "--size", "4", "-o", "UPPER.EXR"});
  RunOk({"render", "-q", "--size", "4", "--format", "exr", "-o", "plain"});
  for (const char* name : {"UPPER.EXR", "plain"}) {
    std::vector<uint8_t> bytes = ReadBytes(name);
    // Asserted, as the range of four bytes taken below would run past the end of a shorter file.
    ASSERT_GE(bytes.size(), 4u) << name;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), magic) << name;
  }
  RunFails({"preview", "--size", "4", "-o", "p.exr"}, 2, {"p.exr", "png"});
  RunFails({"render", "--size", "4", "-o", "x.tif"}, 2, {"x.tif", "png, exr"});
  // Only the two good renders left files, so the refused commands made nothing.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"UPPER.EXR", "plain"}));
}
