// Batched noise: the host's noise functions for many points at once. Every point gives
// exactly the bits of the one-point function in sdk/noise.h for the same arguments (in our
// stand-in host, those of platform/sdk/noise/reference.cpp).
//
// It is a service of our host only. A module finds it at run time in the module that holds
// noise3, as the entry kNoiseBatchEntry (a NoiseBatchEntry), and builds the same table from
// the four one-point functions when the host has none.
#pragma once

#include <cstdint>

struct NoiseBatch {
  // out[i] = noise3(p[i]) for i < n.
  void (*noise3)(const float* x, const float* y, const float* z, int n, float* out);
  // out[i] = noise4(p[i], w[i]).
  void (*noise4)(const float* x, const float* y, const float* z, const float* w, int n,
                 float* out);
  // out[i] = turbulence(p[i], freq[i]). first, when not null, holds noise3(p[i]), which is
  // the first octave and is not evaluated again.
  void (*turbulence)(const float* x, const float* y, const float* z, const float* freq,
                     const float* first, int n, float* out);
  // out[i] = fBm1(p[i], H, lacunarity, octaves). first, when not null, receives noise3(p[i]).
  void (*fBm1)(const float* x, const float* y, const float* z, float H, float lacunarity,
               float octaves, int n, float* out, float* first);
};

// The host's table for this version of the interface, or null when it has none to offer.
typedef const NoiseBatch* (*NoiseBatchEntry)(uint32_t version);
inline constexpr char kNoiseBatchEntry[] = "VelmaraNoiseBatch";
inline constexpr uint32_t kNoiseBatchVersion = 1;
