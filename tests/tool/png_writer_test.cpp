// The streaming PNG encoder: what it writes decodes (by our own inflate-based decoder) to the
// rows it was given, at 8 and 16 bits, on any thread count, to a file or a pipe; and its
// 8-bit files are byte for byte those of the whole-image writer it replaced.
#include "tools/png/png_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "tests/tool/png_decode.h"
#include "tests/tool/stb_png_reference.h"
#include "tests/tool/tool_harness.h"

namespace {

using PngWriter = ToolTest;

struct Image {
  PngFormat format;
  std::vector<uint8_t> bytes;  // as the encoder is handed them
  size_t RowBytes() const { return size_t(format.width) * size_t(format.channels) * size_t(format.depth / 8); }
  PngRowSource Rows() const {
    return [this](int, int y, int count, uint8_t* out) {
      std::memcpy(out, bytes.data() + size_t(y) * RowBytes(), size_t(count) * RowBytes());
      return true;
    };
  }
  uint16_t Sample(size_t i) const {
    return format.depth == 8 ? bytes[i] : uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  }
};

// Smooth runs with noise in them, so that deflate has both matches and literals.
Image MakeImage(int w, int h, int channels, int depth) {
  Image im;
  im.format.width = w, im.format.height = h, im.format.channels = channels, im.format.depth = depth;
  im.bytes.resize(size_t(h) * im.RowBytes());
  uint32_t seed = 12345;
  for (size_t i = 0; i < im.bytes.size(); i++) {
    seed = seed * 1664525u + 1013904223u;
    im.bytes[i] = uint8_t((i / 7) % 251 + ((seed >> 28) & 3));
  }
  return im;
}

void ExpectDecodesTo(const DecodedPng& png, const Image& im) {
  ASSERT_TRUE(png.ok) << png.error;
  ASSERT_EQ(png.width, im.format.width);
  ASSERT_EQ(png.height, im.format.height);
  ASSERT_EQ(png.channels, im.format.channels);
  ASSERT_EQ(png.depth, im.format.depth);
  for (size_t i = 0; i < png.samples.size(); i++)
    ASSERT_EQ(png.samples[i], im.Sample(i)) << "sample " << i;
}

// 1 by 1 is one piece of the deflate stream; the larger ones are several, with piece
// boundaries inside rows.
const struct Case {
  int w, h, channels, depth;
} kCases[] = {{1, 1, 4, 8}, {3, 5, 1, 8}, {900, 700, 4, 8}, {1500, 401, 1, 8},
              {257, 3, 3, 8}, {1, 1, 1, 16}, {700, 500, 4, 16}, {333, 901, 1, 16}, {640, 480, 3, 16}};

TEST_F(PngWriter, DecodesToItsRowsOnAnyNumberOfThreads) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.channels) + " at " +
                 std::to_string(c.depth));
    Image im = MakeImage(c.w, c.h, c.channels, c.depth);
    std::string error;
    ASSERT_TRUE(WritePngFile(Path("one.png"), im.format, 1, im.Rows(), error)) << error;
    ASSERT_TRUE(WritePngFile(Path("many.png"), im.format, 7, im.Rows(), error)) << error;
    std::vector<uint8_t> one = ReadBytes("one.png");
    DecodedPng png = DecodePng(one);
    ExpectDecodesTo(png, im);
    EXPECT_EQ(png.idatChunks, 1);
    EXPECT_EQ(ReadBytes("many.png"), one);
  }
}

// With no room for waiting output or rows, the threads keep to the first piece and wait for
// deflate: the same bytes, and no stall.
TEST_F(PngWriter, TightMemoryBoundsKeepTheBytesOnManyThreads) {
  Image im = MakeImage(900, 700, 4, 16);
  for (PngMemoryBounds bounds : {PngMemoryBounds{0, size_t(1) << 30}, PngMemoryBounds{size_t(1) << 30, 0},
                                 PngMemoryBounds{0, 0}}) {
    std::string error;
    std::FILE* f = std::fopen(Path("tight.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(EncodePng(f, im.format, 7, im.Rows(), error, bounds)) << error;
    std::fclose(f);
    ASSERT_TRUE(WritePngFile(Path("free.png"), im.format, 7, im.Rows(), error)) << error;
    EXPECT_EQ(ReadBytes("tight.png"), ReadBytes("free.png")) << bounds.held << " " << bounds.pending;
  }
}

TEST_F(PngWriter, EightBitFilesAreTheBytesOfTheWholeImageWriter) {
  for (const Case& c : kCases) {
    if (c.depth != 8) continue;
    Image im = MakeImage(c.w, c.h, c.channels, 8);
    std::string error;
    ASSERT_TRUE(WritePng(Path("new.png"), c.w, c.h, c.channels, im.bytes.data(), error)) << error;
    ASSERT_TRUE(WriteStbPng(Path("old.png"), c.w, c.h, c.channels, im.bytes.data(), error)) << error;
    EXPECT_EQ(ReadBytes("new.png"), ReadBytes("old.png")) << c.w << "x" << c.h;
  }
}

#ifndef _WIN32
TEST_F(PngWriter, APipeGetsTheSamePixelsInSeveralChunksFromFourThreads) {
  Image im = MakeImage(900, 700, 4, 16);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::vector<uint8_t> got;
  std::thread reader([&] {
    uint8_t buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.insert(got.end(), buf, buf + n);
    close(fds[0]);
  });
  std::FILE* f = fdopen(fds[1], "wb");
  std::string error;
  bool ok = EncodePng(f, im.format, 4, im.Rows(), error);
  std::fclose(f);
  reader.join();
  ASSERT_TRUE(ok) << error;
  DecodedPng png = DecodePng(got);
  ExpectDecodesTo(png, im);
  EXPECT_GT(png.idatChunks, 1);
}
#endif

TEST_F(PngWriter, FailureOnOneOfThreeThreadsLeavesNoFile) {
  Image im = MakeImage(600, 600, 4, 8);
  std::string error;
  EXPECT_FALSE(WritePng(Path("missing/x.png"), 1, 1, 4, im.bytes.data(), error));
  EXPECT_FALSE(error.empty());
  // A row that cannot be made, late in the image, while other pieces are being written.
  PngRowSource failing = [&](int, int y, int count, uint8_t* out) {
    if (y + count > 550) return false;
    std::memcpy(out, im.bytes.data() + size_t(y) * im.RowBytes(), size_t(count) * im.RowBytes());
    return true;
  };
  error.clear();
  EXPECT_FALSE(WritePngFile(Path("x.png"), im.format, 3, failing, error));
  EXPECT_NE(error.find("x.png"), std::string::npos) << error;
  EXPECT_TRUE(Listing().empty());
}

}  // namespace
