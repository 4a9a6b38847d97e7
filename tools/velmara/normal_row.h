// A row of the normal map of one sample a pixel: the height's slope by central differences,
// made a unit normal. The plain table defines it (NormaliseNormal's steps a pixel at a time);
// the SSE2 table takes four pixels at a time through the same steps in the same order, and
// the conformance test holds it to the plain one's bits.
#pragma once

#include "platform/sdk/cpu_paths.h"

// Three sample rows of the height around the row made, and the same before the pattern's
// clamp; each pointer is at column 0 and columns -1 and count are read too.
struct HeightRows {
  const float *above, *t, *below;     // above is the larger v
  const float *rAbove, *r, *rBelow;
};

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

struct NormalRowKernels {
  // For x < count, (dx, dy) HeightSlope's: the normal (0 + -scale · (dx / twoDu),
  // 0 + -scale · (dy / twoDv), 1) made unit length as NormaliseNormal does, three floats a
  // pixel into out.
  void (*normals)(const HeightRows& rows, int count, float scale, float twoDu, float twoDv, float* out);
};

extern const NormalRowKernels kNormalRowScalar;
extern const NormalRowKernels kNormalRowSse2;

// SSE2 is portable wherever the compiler targets x86-64.
extern CpuDispatch<NormalRowKernels> normalRow;
