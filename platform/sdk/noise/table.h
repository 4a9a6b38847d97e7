// The stand-in host's noise: the table of entry points that each instruction set compiles
// from the kernels (kernels.h), and the dispatcher that picks one table for the process.
// What every entry computes is defined plainly in reference.cpp.
#pragma once

#include <cstdint>

#include "platform/sdk/cpu_paths.h"

struct NoiseKernels {
  // n points, any n >= 0; out may not alias the inputs.
  void (*noise3)(const float* x, const float* y, const float* z, int n, float* out);
  void (*noise4)(const float* x, const float* y, const float* z, const float* w, int n,
                 float* out);
  // first: noise3 at each point, or null.
  void (*turbulence)(const float* x, const float* y, const float* z, const float* freq,
                     const float* first, int n, float* out);
  // The octave loop of fBm1 once its scalar set-up is done: `whole` full octaves, then a
  // fractional one weighted by `frac`. first, when not null, receives noise3 at each point.
  void (*fBm1)(const float* x, const float* y, const float* z, int32_t whole, float frac,
               float ratio, float lacunarity, int n, float* out, float* first);
  // One point, its octaves side by side in lanes. noise3 and fBm1 (with its set-up) leave
  // noise3 at octave k's point (p * 2^k moved by its offset) in kept[k] for k < *count (at
  // most 8, kept holds 8), the octaves of turbulence at p. turbulence goes on from octave
  // f = 2^k (inv = 2^-k) with the sum of the octaves before it.
  float (*noise3One)(float x, float y, float z, float* kept, int* count);
  float (*noise4One)(float x, float y, float z, float w);
  float (*turbulenceOne)(float x, float y, float z, float freq, float sum, float f, float inv);
  float (*fBm1One)(float x, float y, float z, float H, float lacunarity, float octaves,
                   float* kept, int* count);
};

// Each instruction set's table (AVX2 and AVX-512 where the compiler targets x86).
extern const NoiseKernels kNoiseKernelsPortable;
extern const NoiseKernels kNoiseKernelsAvx2;
extern const NoiseKernels kNoiseKernelsAvx512;

// The table in use: noiseKernels.Active().
extern CpuDispatch<NoiseKernels> noiseKernels;

// fBm1's set-up, shared by every path: false when there is no octave at all; otherwise the
// whole and fractional octave counts and the weight ratio lacunarity^-H.
bool FBmSetUp(float H, float lacunarity, float octaves, int32_t& whole, float& frac,
              float& ratio);
