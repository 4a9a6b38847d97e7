// The PNG encoder's own deflate: what it writes inflates with zlib to what it was given,
// band by band and piece by piece, the same bytes every time; its codes keep deflate's
// length limits; and on rendered images it stays near zlib's level 1 in size.
#include "tools/png/band_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/tool/png_decode.h"
#include "tests/tool/tool_harness.h"

namespace {

struct Case {
  std::string name;
  std::vector<uint8_t> bytes;
};

uint32_t Next(uint32_t& seed) { return seed = seed * 1664525u + 1013904223u; }

// Filtered rows of a smooth picture with a little noise, as a render gives them (Up, whose
// bytes are as small as Paeth's on these).
std::vector<uint8_t> FilteredRows(int width, int height, int channels, uint32_t seed) {
  const size_t row = size_t(width) * size_t(channels);
  std::vector<uint8_t> raw(row * size_t(height)), out;
  for (int y = 0; y < height; y++)
    for (size_t x = 0; x < row; x++)
      raw[size_t(y) * row + x] = uint8_t(x % size_t(channels) == 3 ? 255 : (x / 9 + size_t(y) / 3 + (Next(seed) >> 30)));
  for (int y = 0; y < height; y++) {
    out.push_back(2);
    for (size_t x = 0; x < row; x++)
      out.push_back(uint8_t(raw[size_t(y) * row + x] - (y ? raw[size_t(y - 1) * row + x] : 0)));
  }
  return out;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  uint32_t seed = 7;
  cases.push_back({"empty", {}});
  cases.push_back({"one byte", {42}});
  cases.push_back({"zeros", std::vector<uint8_t>(300000, 0)});
  std::vector<uint8_t> random(200000);
  for (uint8_t& b : random) b = uint8_t(Next(seed) >> 24);
  cases.push_back({"random", random});
  // Runs of lengths about the longest match, with literals between.
  std::vector<uint8_t> runs;
  for (int len : {3, 4, 5, 257, 258, 259, 260, 515, 516, 1000})
    for (int k = 0; k < 5; k++) runs.push_back(uint8_t(Next(seed) >> 24)), runs.insert(runs.end(), size_t(len), uint8_t(k));
  cases.push_back({"runs", runs});
  // Literals so skewed that the rarest codes are 15 bits long (written three to a write,
  // where the rest go four), shuffled so that few runs form.
  std::vector<uint8_t> skewed;
  for (int k = 0; k < 20; k++) skewed.insert(skewed.end(), std::max(size_t(1), size_t(65536) >> k), uint8_t(k));
  for (size_t i = skewed.size() - 1; i > 0; i--) std::swap(skewed[i], skewed[Next(seed) % (i + 1)]);
  cases.push_back({"skewed literals", skewed});
  cases.push_back({"wide rows", FilteredRows(8191, 6, 4, seed)});
  cases.push_back({"colour rows", FilteredRows(300, 200, 4, seed)});
  cases.push_back({"grey rows", FilteredRows(1000, 100, 1, seed)});
  // Runs that cross a block of literals and runs (64 KiB), and runs just long enough.
  std::vector<uint8_t> edges(200000);
  for (uint8_t& b : edges) b = uint8_t(Next(seed) >> 24);
  std::fill(edges.begin() + 65530, edges.begin() + 65560, uint8_t(9));
  for (size_t at : {100000u, 100040u, 100090u}) std::fill(edges.begin() + long(at), edges.begin() + long(at) + 15 + (at % 7), uint8_t(at));
  std::fill(edges.begin() + 131072 - 300, edges.begin() + 131072 + 300, uint8_t(0));
  cases.push_back({"runs at blocks' edges", edges});
  return cases;
}

// Deflates bytes in pieces of piece bytes, each in bands of band bytes, into one raw stream.
std::vector<uint8_t> Deflate(BandDeflater& d, const Case& c, size_t piece, size_t band) {
  std::vector<uint8_t> out;
  auto emit = [](void* to, const uint8_t* data, size_t n) {
    auto& v = *static_cast<std::vector<uint8_t>*>(to);
    v.insert(v.end(), data, data + n);
  };
  const size_t n = c.bytes.size();
  size_t at = 0;
  do {
    BandDeflateBegin(d);
    const size_t pieceEnd = std::min(n, at + piece);
    do {
      const size_t m = std::min(band, pieceEnd - at);
      const DeflateEnd end = at + m < pieceEnd ? DeflateEnd::more : pieceEnd < n ? DeflateEnd::piece : DeflateEnd::stream;
      BandDeflate(d, c.bytes.data() + at, m, end, emit, &out);
      at += m;
    } while (at < pieceEnd);
  } while (at < n);
  return out;
}

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& in, size_t expected, std::string& error) {
  std::vector<uint8_t> out(expected + 1);
  z_stream z = {};
  inflateInit2(&z, -15);
  z.next_in = const_cast<uint8_t*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int status = inflate(&z, Z_FINISH);
  if (status != Z_STREAM_END) error = z.msg ? z.msg : "stream not ended (" + std::to_string(status) + ")";
  else if (z.avail_in) error = std::to_string(z.avail_in) + " bytes after the stream's end";
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

TEST(BandDeflate, InflatesToItsInputInAnyBandsAndPieces) {
  BandDeflater d;  // one state throughout, as the encoder's pool hands them on
  for (const Case& c : Cases()) {
    const size_t n = c.bytes.size();
    std::vector<uint8_t> first;
    for (auto [piece, band] : {std::pair<size_t, size_t>{n + 1, n + 1}, {n + 1, 65536}, {100000, 30000}, {77777, 1}}) {
      if (band == 1 && n > 100000) band = 4099;
      SCOPED_TRACE(c.name + ", pieces of " + std::to_string(piece) + ", bands of " + std::to_string(band));
      std::vector<uint8_t> out = Deflate(d, c, piece, band);
      std::string error;
      EXPECT_EQ(Inflate(out, n, error), c.bytes);
      EXPECT_EQ(error, "");
      // The same again, after other work in the same state: the same bytes.
      if (piece > n && band > n) {
        first = out;
        if (c.name == "random") {
          EXPECT_LE(out.size(), n + n / 1000 + 16);  // stored, not expanded
        }
        if (c.name == "zeros") {
          EXPECT_LT(out.size(), n / 100);
        }
      }
    }
    EXPECT_EQ(Deflate(d, c, n + 1, n + 1), first) << c.name;
  }
}

// Sums 2^-length over the codes: 1 for a complete code.
double Kraft(const uint8_t* lengths, int n) {
  double sum = 0;
  for (int i = 0; i < n; i++)
    if (lengths[i]) sum += std::ldexp(1.0, -lengths[i]);
  return sum;
}

TEST(BandDeflate, CodeLengthsKeepTheirLimitsOnSkewedCounts) {
  struct Histogram {
    const char* name;
    std::vector<uint32_t> freq;
    int limit;
  };
  std::vector<Histogram> cases;
  std::vector<uint32_t> fib(286, 0), fibCl(19, 0), flat(286, 1000), mixed(30, 0), two(30, 0);
  uint32_t a = 1, b = 1;
  for (int i = 0; i < 40; i++) fib[size_t(i * 7)] = a, b = a + b, a = b - a;  // depths far past 15
  a = 1, b = 1;
  for (int i = 0; i < 19; i++) fibCl[size_t(i)] = a, b = a + b, a = b - a;
  for (int i = 0; i < 30; i++) mixed[size_t(i)] = i < 2 ? 1000000 : 1;
  two[3] = 5, two[17] = 1;
  cases.push_back({"fibonacci 15", fib, 15});
  cases.push_back({"fibonacci 7", fibCl, 7});
  cases.push_back({"flat", flat, 15});
  cases.push_back({"two heavy", mixed, 15});
  cases.push_back({"two used", two, 15});
  for (const Histogram& h : cases) {
    SCOPED_TRACE(h.name);
    const int n = int(h.freq.size());
    std::vector<uint8_t> lengths(size_t(n), 99);
    HuffmanLengths(h.freq.data(), n, h.limit, lengths.data());
    int longest = 0;
    for (int i = 0; i < n; i++) {
      EXPECT_EQ(lengths[size_t(i)] == 0, h.freq[size_t(i)] == 0) << i;
      longest = std::max(longest, int(lengths[size_t(i)]));
    }
    EXPECT_LE(longest, h.limit);
    EXPECT_EQ(Kraft(lengths.data(), n), 1.0);
    // The more frequent symbol never gets the longer code.
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++)
        if (h.freq[size_t(i)] > h.freq[size_t(j)] && h.freq[size_t(j)]) {
          EXPECT_LE(lengths[size_t(i)], lengths[size_t(j)]);
        }
  }
  uint32_t lone[30] = {};
  lone[9] = 4;
  uint8_t lengths[30];
  HuffmanLengths(lone, 30, 15, lengths);
  EXPECT_EQ(lengths[9], 1);
  EXPECT_EQ(std::count(lengths, lengths + 30, 0), 29);
}

// The IDAT chunks' zlib stream of a PNG file.
std::vector<uint8_t> ZlibStream(const std::vector<uint8_t>& png) {
  std::vector<uint8_t> z;
  for (size_t at = 8; at + 12 <= png.size();) {
    const size_t n = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
    if (!std::memcmp(&png[at + 4], "IDAT", 4)) z.insert(z.end(), png.begin() + long(at + 8), png.begin() + long(at + 8 + n));
    at += 12 + n;
  }
  return z;
}

using BandDeflateRender = ToolTest;

// Rendered images: the pixels read back by both decoders (the writer's tests check them
// against the rows), and the stream at most 5 % larger than zlib's level 1 over the same
// filtered bytes.
TEST_F(BandDeflateRender, RendersStayNearZlibsSize) {
  const std::vector<std::vector<std::string>> looks = {{}, {"--channel", "bump"}, {"--channel", "value", "--depth", "16"}};
  for (const auto& look : looks) {
    std::vector<std::string> args = {"render", "-q", "--size", "512", "-o", "a.png"};
    args.insert(args.end(), look.begin(), look.end());
    RunOk(args);
    const std::vector<uint8_t> file = ReadBytes("a.png"), stream = ZlibStream(file);
    ASSERT_GT(stream.size(), 6u);
    DecodedPng ours = DecodePng(file);
    ASSERT_TRUE(ours.ok) << ours.error;
    std::vector<uint8_t> filtered(size_t(ours.height) * (size_t(ours.width) * size_t(ours.channels * ours.depth / 8) + 1));
    uLongf size = uLongf(filtered.size());
    ASSERT_EQ(uncompress(filtered.data(), &size, stream.data(), uLong(stream.size())), Z_OK);
    ASSERT_EQ(size, filtered.size());
    std::vector<uint8_t> zlib(compressBound(uLong(filtered.size())));
    uLongf zlibSize = uLongf(zlib.size());
    ASSERT_EQ(compress2(zlib.data(), &zlibSize, filtered.data(), uLong(filtered.size()), 1), Z_OK);
    EXPECT_LE(double(stream.size()), 1.05 * double(zlibSize)) << (look.empty() ? "colour" : look[1]);
  }
}

}  // namespace
