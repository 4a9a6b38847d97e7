/*
 * Turns the bytes of a PNG into samples in two passes. The first walks the chunks, takes size and
 * channels from IHDR and joins the IDAT data; the second inflates that and rebuilds row after row
 * from the bytes to the left and above. Each check that fails leaves through Fail, so a caller
 * looks at ok before it uses the samples.
 */
#include "tests/tool/png_decode.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

DecodedPng Fail(DecodedPng png, const std::string& why) {
  png.ok = false;
  png.error = why;
  return png;
}

// Ties go to the left byte, then to the one above: a = 8, b = 11, c = 10 give p = 9 and distances
// 1, 2, 1, so 8.
int Paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

DecodedPng DecodePng(const std::vector<uint8_t>& f) {
  DecodedPng png;
  static const uint8_t kSig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (f.size() < 8 || std::memcmp(f.data(), kSig, 8) != 0) return Fail(png, "no PNG signature");
  std::vector<uint8_t> zdata;
  size_t at = 8;
  bool ended = false, header = false;
  while (!ended) {
    // The 12 bytes are length, type and CRC. With that many known to be left, the subtraction
    // below cannot wrap.
    if (at + 12 > f.size()) return Fail(png, "truncated chunk");
    uint32_t length = Be32(&f[at]);
    if (length > f.size() - at - 12) return Fail(png, "chunk longer than the file");
    const uint8_t* type = &f[at + 4];
    const uint8_t* data = type + 4;
    // The CRC covers type and data but not the length.
    if (crc32(0L, type, 4 + length) != Be32(data + length)) return Fail(png, "bad chunk CRC");
    std::string t(reinterpret_cast<const char*>(type), 4);
    if (t == "IHDR") {
      if (length != 13) return Fail(png, "bad IHDR");
      png.width = int(Be32(data)), png.height = int(Be32(data + 4)), png.depth = data[8];
      // Indexed by colour type; 0 marks those turned down, among them 3, palette images.
      static const int kChannels[7] = {1, 0, 3, 0, 2, 0, 4};
      if (data[9] > 6 || !kChannels[data[9]] || data[10] || data[11] || data[12]) return Fail(png, "unsupported IHDR");
      png.channels = kChannels[data[9]];
      header = true;
    } else if (t == "IDAT") {
      zdata.insert(zdata.end(), data, data + length);
      png.idatChunks++;
    } else if (t == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  if (!header || (png.depth != 8 && png.depth != 16)) return Fail(png, "no usable IHDR");
  // Filters reach back one whole pixel: 8 bytes for four channels at 16 bits.
  const size_t bpp = size_t(png.channels) * size_t(png.depth / 8);
  const size_t rowBytes = size_t(png.width) * bpp;
  std::vector<uint8_t> raw(size_t(png.height) * (rowBytes + 1));
  uLongf rawLength = uLongf(raw.size());
  if (uncompress(raw.data(), &rawLength, zdata.data(), uLong(zdata.size())) != Z_OK || rawLength != raw.size())
    return Fail(png, "image data does not inflate to its size");
  // The row above the first counts as zeros.
  std::vector<uint8_t> prev(rowBytes, 0), cur(rowBytes);
  png.samples.resize(size_t(png.width) * size_t(png.height) * size_t(png.channels));
  for (int y = 0; y < png.height; y++) {
    const uint8_t* line = &raw[size_t(y) * (rowBytes + 1)];
    int filter = line[0];
    for (size_t i = 0; i < rowBytes; i++) {
      int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      int predictor = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : Paeth(a, b, c);
      if (filter > 4) return Fail(png, "unknown filter");
      // Sums wrap at 256: 200 + 100 is stored as 44.
      cur[i] = uint8_t(line[1 + i] + predictor);
    }
    size_t n = size_t(png.width) * size_t(png.channels);
    for (size_t i = 0; i < n; i++)
      png.samples[size_t(y) * n + i] = png.depth == 8 ? cur[i] : uint16_t(cur[2 * i] << 8 | cur[2 * i + 1]);
    prev.swap(cur);
  }
  png.ok = true;
  return png;
}
