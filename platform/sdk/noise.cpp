#include "platform/sdk/noise.h"

#include <cmath>

#define VELMARA_NOISE_KERNELS_BODY
#include "platform/sdk/noise_batch_kernels.h"

// The portable path: the same arithmetic in eight (and four) lanes of plain vectors.
extern const NoiseKernels kNoiseKernelsPortable =
    MakeNoiseKernels<VectorLanes<8>, VectorLanes<4>, VectorLanes<8>>("portable");

bool FBmSetUp(float H, float lacunarity, float octaves, int32_t& whole, float& frac,
              float& ratio) {
  if (!(octaves > 0.0f)) return false;
  if (octaves > 1024.0f) octaves = 1024.0f;
  whole = int32_t(octaves);
  frac = octaves - float(whole);
  // The pattern always asks for H 1 and lacunarity 2: that ratio needs no pow.
  ratio = (H == 1.0f && lacunarity == 2.0f) ? 0.5f : std::pow(lacunarity, -H);
  return true;
}

// One point in a narrow vector's lanes: no step branches on its data.
float noise3(Point3 p) { return ActiveNoiseKernels().noise3One(p.x, p.y, p.z); }

float noise4(Point3 p, float w) { return ActiveNoiseKernels().noise4One(p.x, p.y, p.z, w); }

float turbulence(Point3& p, float freq) {
  return ActiveNoiseKernels().turbulenceOne(p.x, p.y, p.z, freq);
}

float fBm1(Point3 p, float H, float lacunarity, float octaves) {
  int32_t whole;
  float frac, ratio;
  if (!FBmSetUp(H, lacunarity, octaves, whole, frac, ratio)) return 0.0f;
  return ActiveNoiseKernels().fBm1One(p.x, p.y, p.z, whole, frac, ratio, lacunarity);
}
