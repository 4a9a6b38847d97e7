// Private to the noise: the eight-lane kernels that the dispatcher chooses between.
#pragma once

#include <cstdint>

struct NoiseBatchKernels {
  void (*noise3)(const float* x, const float* y, const float* z, float* out);
  void (*noise4)(const float* x, const float* y, const float* z, const float* w, float* out);
  // first: noise3 at the point itself, or null.
  void (*turbulence)(const float* x, const float* y, const float* z, const float* freq,
                     const float* first, float* out);
  // The octave loop of fBm1 once its scalar set-up is done: `whole` full octaves, then a
  // fractional one weighted by `frac`; weights step by `ratio`, points by `lacunarity`.
  // Returns whether it stored noise3 at the point itself into `first` (when not null).
  bool (*fBm1)(const float* x, const float* y, const float* z, int32_t whole, float frac,
               float ratio, float lacunarity, bool canSettle, float* out, float* first);
  // noise3 of one point, its eight corners side by side.
  float (*noise3One)(float x, float y, float z);
  // noise4 of one point, its sixteen corners in two vectors.
  float (*noise4One)(float x, float y, float z, float w);
};

extern const NoiseBatchKernels kNoiseBatchAvx2;

// The kernels this processor runs (as chosen for the batched functions), or null for the
// portable code.
const NoiseBatchKernels* ActiveNoiseKernels();
