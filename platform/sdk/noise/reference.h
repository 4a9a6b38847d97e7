// The stand-in host's noise, defined plainly: one operation after another, one point at a
// time, without lanes, early stops or skipped reductions. It is what the noise functions
// compute; every faster path (noise.cpp's one-point functions, the batched rows of
// noise_batch.cpp, on every instruction set) gives exactly these bits, and the conformance
// tests hold each of them to it.
#pragma once

#include "platform/sdk/max_types.h"

namespace noise_reference {

// The same contracts as noise3, noise4, turbulence and fBm1 in platform/sdk/noise.h.
float noise3(Point3 p);
float noise4(Point3 p, float w);
float turbulence(Point3 p, float freq);
float fBm1(Point3 p, float H, float lacunarity, float octaves);

}  // namespace noise_reference
