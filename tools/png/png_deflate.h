// The deflate under the PNG encoder: our own band deflate (tools/png/band_deflate.h) by
// default, zlib's level 1 or ISA-L's igzip where the build asks for them. The Adler-32 is our
// own (tools/png/adler32.h), the CRC-32 zlib's (both ISA-L's in its build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// What follows the bytes handed to a deflater.
enum class DeflateEnd {
  more,    // more of this piece
  piece,   // another piece's stream: this one ends on a byte boundary, its last block not final
  stream,  // nothing: the final block
};

// Raw deflate streams (no zlib header) over pieces of the image data, one at a time.
class PieceDeflater {
 public:
  PieceDeflater();
  ~PieceDeflater();
  // Starts a stream, in the state of the one before if there was one (it holds a few
  // hundred KB). Throws std::bad_alloc when the state cannot be had.
  bool Begin();
  // Compresses n bytes, handing the output to emit as out (outSize bytes) fills. False
  // when the library fails.
  bool Add(const uint8_t* in, size_t n, DeflateEnd end, uint8_t* out, size_t outSize,
           const std::function<void(const uint8_t*, size_t)>& emit);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

uint32_t DeflateAdler32(uint32_t adler, const uint8_t* data, size_t n);
uint32_t DeflateCrc32(uint32_t crc, const uint8_t* data, size_t n);
// The checksum of a followed by b, from theirs and b's length.
uint32_t DeflateAdler32Combine(uint32_t a, uint32_t b, uint64_t lengthB);
uint32_t DeflateCrc32Combine(uint32_t a, uint32_t b, uint64_t lengthB);

// The library and level, for the benchmarks' reports.
const char* DeflateName();
