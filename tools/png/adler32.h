// Adler-32, the zlib stream's checksum of its uncompressed bytes. Adler32 runs the widest path
// the processor and VELMARA_CPU allow (platform/sdk/cpu_paths.h); every path gives the
// reference's result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sdk/cpu_paths.h"

struct Adler32Kernels {
  // The checksum of the bytes before (adler; 1 for none) followed by data[0, n).
  uint32_t (*update)(uint32_t adler, const uint8_t* data, size_t n);
};

// The definition, a byte at a time and both sums reduced at every byte.
uint32_t Adler32Reference(uint32_t adler, const uint8_t* data, size_t n);

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t n);

extern CpuDispatch<Adler32Kernels> adler32Kernels;

namespace adler32_detail {
constexpr uint32_t kBase = 65521;
// The most bytes after which neither sum can have passed 2^32 - 1, from sums below kBase
// (255 n (n + 1) / 2 + (n + 1) (kBase - 1) <= 2^32 - 1).
constexpr size_t kMost = 5552;
}  // namespace adler32_detail
