// The PNG filters the encoder uses: Up and Sub eight bytes to a word, and Paeth's predictor
// sixteen bytes at a time in SSE2 and 32 in AVX2 beside its plain definition (the
// conformance test holds every path to the same bytes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sdk/cpu_paths.h"

// Up: out = cur - above.
void UpFilter(uint8_t* out, const uint8_t* cur, const uint8_t* above, size_t n);
// Sub: out = cur - the byte a pixel of `pixel` bytes before (none before the first pixel).
void SubFilter(uint8_t* out, const uint8_t* cur, size_t n, size_t pixel);

// Paeth: out = cur - the predictor of the bytes to the left (a pixel of `pixel` bytes
// before), above and above-left, the rows' first pixel with nothing to its left.
void PaethFilterPlain(uint8_t* out, const uint8_t* cur, const uint8_t* above, size_t n, size_t pixel);
// The widest path the processor and VELMARA_CPU allow.
void PaethFilter(uint8_t* out, const uint8_t* cur, const uint8_t* above, size_t n, size_t pixel);

struct PngFilterKernels {
  void (*paeth)(uint8_t* out, const uint8_t* cur, const uint8_t* above, size_t n, size_t pixel);
};
extern CpuDispatch<PngFilterKernels> pngFilterKernels;
