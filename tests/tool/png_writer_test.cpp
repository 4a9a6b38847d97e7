// The streaming PNG encoder: what it writes decodes, by our own inflate-based decoder and by
// stb_image, to the rows it was given, in every channel layout at 8 and 16 bits, on any
// thread count, to a file, a pipe or memory.
#include "tools/png/png_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "tests/tool/png_decode.h"
#include "tests/tool/tool_harness.h"
#include "tools/sink/byte_sink.h"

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

template <typename Decoded>
void ExpectSamples(const Decoded& png, const Image& im) {
  ASSERT_EQ(png.width, im.format.width);
  ASSERT_EQ(png.height, im.format.height);
  ASSERT_EQ(png.channels, im.format.channels);
  ASSERT_EQ(png.depth, im.format.depth);
  ASSERT_EQ(png.samples.size(), im.bytes.size() / size_t(im.format.depth / 8));
  for (size_t i = 0; i < png.samples.size(); i++)
    ASSERT_EQ(png.samples[i], im.Sample(i)) << "sample " << i;
}

// Both decoders read the rows back: ours checks every chunk's CRC and inflates with zlib,
// stb checks the stream with its own inflate.
void ExpectDecodesTo(const std::vector<uint8_t>& file, const Image& im) {
  DecodedPng png = DecodePng(file);
  ASSERT_TRUE(png.ok) << png.error;
  ExpectSamples(png, im);
  StbPng stb = StbDecodePng(file);
  ASSERT_TRUE(stb.ok);
  ExpectSamples(stb, im);
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// 1 by 1 is one piece of the deflate stream; the larger ones are several, of whole rows, and
// the wide one of three rows has pieces that begin inside its rows where the cores outnumber
// them.
const struct Case {
  int w, h, channels, depth;
} kCases[] = {{1, 1, 4, 8},       {3, 5, 1, 8},      {900, 700, 4, 8},  {1500, 401, 1, 8}, {257, 3, 3, 8},
              {611, 509, 2, 8},   {1, 1, 1, 16},     {700, 500, 4, 16}, {333, 901, 1, 16}, {640, 480, 3, 16},
              {5, 7, 2, 16},      {450, 610, 2, 16}, {150000, 3, 4, 8}};

TEST_F(PngWriter, BothDecodersReadItsRowsOnAnyNumberOfThreads) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.channels) + " at " +
                 std::to_string(c.depth));
    Image im = MakeImage(c.w, c.h, c.channels, c.depth);
    std::string error;
    ASSERT_TRUE(WritePngFile(Path("one.png"), im.format, 1, im.Rows(), error)) << error;
    ASSERT_TRUE(WritePngFile(Path("many.png"), im.format, 7, im.Rows(), error)) << error;
    std::vector<uint8_t> one = ReadBytes("one.png");
    ExpectDecodesTo(one, im);
    EXPECT_EQ(DecodePng(one).idatChunks, 1);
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
    FileSink sink(f);
    ASSERT_TRUE(EncodePng(sink, im.format, 7, im.Rows(), error, bounds)) << error;
    std::fclose(f);
    ASSERT_TRUE(WritePngFile(Path("free.png"), im.format, 7, im.Rows(), error)) << error;
    EXPECT_EQ(ReadBytes("tight.png"), ReadBytes("free.png")) << bounds.held << " " << bounds.pending;
  }
}

// A sink that cannot go back, as a pipe.
class ForwardSink : public MemorySink {
 public:
  bool CanRewrite() const override { return false; }
};

// A set of images of one size from one row source: each decodes to its own rows, and its
// bytes are the same whatever the threads, the memory bounds or the images beside it. The
// large case is split into rounds of smaller pieces (on up to 16 cores).
TEST_F(PngWriter, EachImageOfASetIsItsOwn) {
  const struct {
    int w, h;
    std::vector<std::pair<int, int>> layouts;  // channels, depth
  } sets[] = {{900, 700, {{4, 8}, {1, 16}, {3, 8}, {2, 8}}}, {3, 5, {{1, 8}, {4, 16}}}, {4096, 1100, {{4, 8}, {1, 8}}}};
  for (const auto& set : sets) {
    SCOPED_TRACE(std::to_string(set.w) + "x" + std::to_string(set.h));
    std::vector<Image> images;
    for (auto [channels, depth] : set.layouts) images.push_back(MakeImage(set.w, set.h, channels, depth));
    // The rows of images [from, to), out[0] taking image from's.
    auto source = [&](size_t from, size_t to) {
      return PngSetRowSource([&images, from, to](int, int y, int count, uint8_t* const* out) {
        for (size_t k = from; k < to; k++) {
          const Image& im = images[k];
          std::memcpy(out[k - from], im.bytes.data() + size_t(y) * im.RowBytes(), size_t(count) * im.RowBytes());
        }
        return true;
      });
    };
    // Each alone.
    std::vector<std::string> alone;
    std::string error;
    for (size_t k = 0; k < images.size(); k++) {
      MemorySink memory;
      ASSERT_TRUE(EncodePngSet({{&memory, images[k].format}}, 3, source(k, k + 1), error)) << error;
      ExpectDecodesTo(Bytes(memory.bytes), images[k]);
      alone.push_back(memory.bytes);
    }
    for (int threads : set.w > 1000 ? std::vector<int>{5} : std::vector<int>{1, 4, 9})
      for (PngMemoryBounds bounds : {PngMemoryBounds(), PngMemoryBounds{0, 0}}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, bounds " + std::to_string(bounds.held));
        std::vector<MemorySink> sinks(images.size());
        std::vector<PngImage> members;
        for (size_t k = 0; k < images.size(); k++) members.push_back({&sinks[k], images[k].format});
        ASSERT_TRUE(EncodePngSet(members, threads, source(0, images.size()), error, bounds)) << error;
        for (size_t k = 0; k < images.size(); k++) EXPECT_TRUE(sinks[k].bytes == alone[k]) << "image " << k;
      }
    // To sinks that cannot go back: a chunk a piece of output, the same rows.
    std::vector<ForwardSink> pipes(images.size());
    std::vector<PngImage> members;
    for (size_t k = 0; k < images.size(); k++) members.push_back({&pipes[k], images[k].format});
    ASSERT_TRUE(EncodePngSet(members, 6, source(0, images.size()), error)) << error;
    for (size_t k = 0; k < images.size(); k++) ExpectDecodesTo(Bytes(pipes[k].bytes), images[k]);
  }
  // Images of other sizes do not make a set.
  MemorySink a, b;
  PngFormat small = MakeImage(2, 2, 1, 8).format, other = MakeImage(2, 3, 1, 8).format;
  std::string error;
  EXPECT_FALSE(EncodePngSet({{&a, small}, {&b, other}}, 2, [](int, int, int, uint8_t* const*) { return true; }, error));
  EXPECT_NE(error.find("one size"), std::string::npos) << error;
}

// The bytes are a function of the image and the thread count alone: the same every time,
// whichever thread deflates which band, on one thread or many, to a file or a pipe (whose
// chunks must not follow which pieces had to wait). The largest is made in several rounds of
// pieces, each written while the next is deflated.
TEST_F(PngWriter, TheSameImageGivesTheSameBytesEveryTime) {
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  for (const Case& c : {kCases[7], Case{1200, 900, 4, 8}, Case{2300, 1000, 4, 8}}) {
    Image im = MakeImage(c.w, c.h, c.channels, c.depth);
    for (int threads : {1, int(cores)})
      for (bool pipe : {false, true}) {
        std::vector<uint8_t> first;
        for (int k = 0; k < 12; k++) {
          std::string error;
          MemorySink memory;
          ForwardSink forward;
          MemorySink& sink = pipe ? forward : memory;
          ASSERT_TRUE(EncodePng(sink, im.format, threads, im.Rows(), error)) << error;
          if (k == 0) {
            first = Bytes(sink.bytes);
            ExpectDecodesTo(first, im);
          } else {
            ASSERT_EQ(Bytes(sink.bytes), first)
                << c.w << "x" << c.h << " on " << threads << " threads, " << (pipe ? "pipe" : "memory") << ", run " << k;
          }
        }
      }
  }
}

// Memory is a sink like a file: the same bytes, one IDAT chunk, from the streaming encoder
// and from the writer of images held whole.
TEST_F(PngWriter, AMemorySinkHoldsTheBytesOfTheFile) {
  for (const Case& c : {kCases[2], kCases[7]}) {
    Image im = MakeImage(c.w, c.h, c.channels, c.depth);
    std::string error;
    MemorySink memory;
    ASSERT_TRUE(EncodePng(memory, im.format, 5, im.Rows(), error)) << error;
    ASSERT_TRUE(WritePngFile(Path("file.png"), im.format, 5, im.Rows(), error)) << error;
    EXPECT_EQ(Bytes(memory.bytes), ReadBytes("file.png"));
    EXPECT_EQ(DecodePng(Bytes(memory.bytes)).idatChunks, 1);
  }
  Image im = MakeImage(300, 200, 3, 8);
  std::string error;
  MemorySink memory;
  ASSERT_TRUE(EncodePngPixels(memory, 300, 200, 3, im.bytes.data(), error)) << error;
  ExpectDecodesTo(Bytes(memory.bytes), im);
  ASSERT_TRUE(WritePng(Path("whole.png"), 300, 200, 3, im.bytes.data(), error)) << error;
  EXPECT_EQ(Bytes(memory.bytes), ReadBytes("whole.png"));
}

// A sink that cannot go back gets a chunk per piece; one that fails part way stops the
// encoder on every thread with the sink's reason.
TEST_F(PngWriter, ASinkThatCannotRewriteOrFailsIsHonoured) {
  struct Limited : MemorySink {
    size_t limit = SIZE_MAX;
    bool CanRewrite() const override { return false; }
    bool Write(const void* data, size_t n) override {
      if (bytes.size() + n > limit) return Failed("the sink is full");
      return MemorySink::Write(data, n);
    }
  };
  Image im = MakeImage(900, 700, 4, 16);
  std::string error;
  Limited pipe;
  ASSERT_TRUE(EncodePng(pipe, im.format, 4, im.Rows(), error)) << error;
  ExpectDecodesTo(Bytes(pipe.bytes), im);
  EXPECT_GT(DecodePng(Bytes(pipe.bytes)).idatChunks, 1);

  Limited full;
  full.limit = pipe.bytes.size() / 2;
  EXPECT_FALSE(EncodePng(full, im.format, 4, im.Rows(), error));
  EXPECT_EQ(error, "the sink is full");
}

// Past a few MiB the file is started on its way to the disk as it is written; the IDAT
// length, filled in at the start once known, still lands. Noise, so that the output is as
// large as the rows, and as much as waits for the pieces before it.
TEST_F(PngWriter, AFileOfManyMegabytesGetsItsLengthWrittenBack) {
  Image im = MakeImage(2300, 1200, 4, 8);
  uint32_t seed = 99;
  for (uint8_t& b : im.bytes) seed = seed * 1664525u + 1013904223u, b = uint8_t(seed >> 24);
  for (int threads : {1, 7}) {
    std::string error;
    ASSERT_TRUE(WritePngFile(Path("big.png"), im.format, threads, im.Rows(), error)) << error;
    std::vector<uint8_t> file = ReadBytes("big.png");
    ASSERT_GT(file.size(), size_t(6) << 20);
    ExpectDecodesTo(file, im);
    EXPECT_EQ(DecodePng(file).idatChunks, 1);
  }
}

// A stream is written from where it stands: the IDAT length is filled in after what was
// there, and a stream opened for appending (a shell's >>) is never sought in.
TEST_F(PngWriter, AFileSinkStartsWhereTheStreamIs) {
  Image im = MakeImage(900, 700, 4, 8);
  std::string error;
  MemorySink memory;
  ASSERT_TRUE(EncodePng(memory, im.format, 3, im.Rows(), error)) << error;
  const std::vector<uint8_t> png = Bytes(memory.bytes), prefix = {'h', 'e', 'a', 'd'};
#ifdef _WIN32
  const char* const modes[] = {"wb"};  // the C runtime keeps its append mode to itself
#else
  const char* const modes[] = {"wb", "ab"};
#endif
  for (const char* mode : modes) {
    WriteBytes("at.png", prefix);
    std::FILE* f = std::fopen(Path("at.png").c_str(), mode[0] == 'w' ? "r+b" : mode);
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    FileSink sink(f);
    EXPECT_EQ(sink.CanRewrite(), mode[0] == 'w') << mode;
    ASSERT_TRUE(EncodePng(sink, im.format, 3, im.Rows(), error)) << error;
    std::fclose(f);
    std::vector<uint8_t> file = ReadBytes("at.png");
    ASSERT_GT(file.size(), prefix.size());
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), file.begin())) << mode;
    std::vector<uint8_t> rest(file.begin() + long(prefix.size()), file.end());
    if (mode[0] == 'w') {
      EXPECT_EQ(rest, png);
    }
    ExpectDecodesTo(rest, im);
    EXPECT_EQ(DecodePng(rest).idatChunks > 1, mode[0] == 'a') << mode;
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
  FileSink sink(f);
  EXPECT_FALSE(sink.CanRewrite());
  bool ok = EncodePng(sink, im.format, 4, im.Rows(), error);
  std::fclose(f);
  reader.join();
  ASSERT_TRUE(ok) << error;
  ExpectDecodesTo(got, im);
  EXPECT_GT(DecodePng(got).idatChunks, 1);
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
