// The host's noise functions for eight points at once. Every lane gives exactly the bits
// that the one-point function in sdk/noise.h gives for the same arguments, on every CPU:
// AVX2 where the processor has it, a portable path elsewhere.
#pragma once

constexpr int kNoiseLanes = 8;

// Eight points, one coordinate per array.
struct Point3x8 {
  alignas(32) float x[kNoiseLanes];
  alignas(32) float y[kNoiseLanes];
  alignas(32) float z[kNoiseLanes];
};

// out[i] = noise3(p[i]).
void noise3x8(const Point3x8& p, float out[kNoiseLanes]);
// out[i] = noise4(p[i], w[i]).
void noise4x8(const Point3x8& p, const float w[kNoiseLanes], float out[kNoiseLanes]);
// out[i] = turbulence(p[i], freq[i]).
void turbulencex8(const Point3x8& p, const float freq[kNoiseLanes], float out[kNoiseLanes]);
// The same, for a caller that already holds noiseAtP = noise3x8(p): the first octave is
// that value, so it is not evaluated again.
void turbulencex8(const Point3x8& p, const float freq[kNoiseLanes],
                  const float noiseAtP[kNoiseLanes], float out[kNoiseLanes]);
// out[i] = fBm1(p[i], H, lacunarity, octaves).
void fBm1x8(const Point3x8& p, float H, float lacunarity, float octaves, float out[kNoiseLanes]);
// The same; when it returns true, noiseAtP also holds noise3x8(p), which its first octave
// evaluated anyway.
bool fBm1x8(const Point3x8& p, float H, float lacunarity, float octaves, float out[kNoiseLanes],
            float noiseAtP[kNoiseLanes]);
