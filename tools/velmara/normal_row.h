// A row of the normal map of one sample a pixel: the height's slope by central differences,
// made a unit normal. The plain table defines it (NormaliseNormal's steps a pixel at a time);
// the SSE2, AVX2 and AVX-512 tables take 4, 8 and 16 pixels at a time through the same steps
// in the same order (normal_row_lanes.h), and the conformance test holds them to the plain
// one's bits.
#pragma once

#include "platform/sdk/cpu_paths.h"
#include "tools/velmara/normal_row_kernels.h"


// The height's slope at column x, along u and along v: its central differences, where the
// height is exactly flat across a step those of the unclamped value. The height is flat
// that way only where the pattern's position was clamped at both ends (the clamp is what
// makes a run of equal values): the slope is then that of the surface the clamp cut off,
// rather than none. Elsewhere the two are the same.
inline void HeightSlope(const HeightRows& a, int x, float& dx, float& dy) {
  dx = a.t[x + 1] - a.t[x - 1], dy = a.above[x] - a.below[x];
  if (dx == 0.0f) dx = a.r[x + 1] - a.r[x - 1];
  if (dy == 0.0f) dy = a.rAbove[x] - a.rBelow[x];
}

extern const NormalRowKernels kNormalRowScalar;
extern const NormalRowKernels kNormalRowSse2;
// Eight and sixteen pixels at a time on x86, chosen at run time.
extern const NormalRowKernels kNormalRowAvx2;
extern const NormalRowKernels kNormalRowAvx512;

// SSE2 is portable wherever the compiler targets x86-64; the wider where the processor has them.
extern CpuDispatch<NormalRowKernels> normalRow;
