// A raw deflate encoder made for Paeth-filtered image rows, one band at a time: literals and
// runs of one byte alone (matches at distance 1), each block's codes from its own counts.
// Its output is a function of each band's bytes alone (and of the bits left over from the
// band before in the same stream): nothing else is looked at, so the same image makes the
// same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tools/png/png_deflate.h"

// The buffers are left unset, each written before it is read: a page never written (most
// blocks fill little of runs) is never faulted in.
struct BandDeflater {
  std::unique_ptr<uint32_t[]> runs;  // a block's runs: start and length
  std::unique_ptr<uint8_t[]> out;    // a block's bytes, handed on before the next block
  size_t outSize = 0;
  uint64_t bits = 0;  // bits not yet a whole byte, low first
  int bitCount = 0;
};

// Starts a stream. Allocates the state the first time (throws std::bad_alloc).
void BandDeflateBegin(BandDeflater& d);

// Deflates n bytes, handing emit the complete bytes of each block as it is made (from
// d.out). DeflateEnd says how the band ends, as in PieceDeflater.
void BandDeflate(BandDeflater& d, const uint8_t* in, size_t n, DeflateEnd end,
                 void (*emit)(void* context, const uint8_t* data, size_t n), void* context);

// Length-limited Huffman code lengths for n symbols (0 where freq is 0; a lone symbol gets
// length 1). The lengths are optimal when no code exceeds limit, near it otherwise.
void HuffmanLengths(const uint32_t* freq, int n, int limit, uint8_t* lengths);
