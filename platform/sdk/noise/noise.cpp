// The stand-in host's noise functions (platform/sdk/noise.h), one point at a time, through
// the table of the processor's path; reference.cpp defines what they compute.
#include "platform/sdk/noise.h"

#include <cmath>

#include "platform/sdk/noise/octaves.h"
#include "platform/sdk/noise/table.h"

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

namespace {

// The octaves of turbulence at the point that noise3 or fBm1 last evaluated on this thread:
// the pattern asks for turbulence at the point whose noise3 or fBm1 it has just taken.
// Only a memo of results, so nothing it holds can change one.
struct OctaveMemo {
  uint32_t bits[3];
  int count;
  float octaves[8];
};
#ifdef _WIN32
thread_local OctaveMemo memo = {{0, 0, 0}, 0, {}};
#else
// The library is loaded with the program, never later: its thread storage can be fixed.
__attribute__((tls_model("initial-exec"))) thread_local OctaveMemo memo = {{0, 0, 0}, 0, {}};
#endif

void Bits(Point3 p, uint32_t out[3]) {
  __builtin_memcpy(out, &p.x, 4);
  __builtin_memcpy(out + 1, &p.y, 4);
  __builtin_memcpy(out + 2, &p.z, 4);
}

}  // namespace

float noise3(Point3 p) {
  OctaveMemo& m = memo;
  Bits(p, m.bits);
  return noiseKernels.Active().noise3One(p.x, p.y, p.z, m.octaves, &m.count);
}

float noise4(Point3 p, float w) { return noiseKernels.Active().noise4One(p.x, p.y, p.z, w); }

float turbulence(Point3& p, float freq) {
  const OctaveMemo& m = memo;
  uint32_t bits[3];
  Bits(p, bits);
  TurbulenceSum<float> s{0.0f, 1.0f, 1.0f};
  if (bits[0] == m.bits[0] && bits[1] == m.bits[1] && bits[2] == m.bits[2] && m.count > 0) {
    // Usually every octave due is one that noise3 or fBm1 has just taken here: the sum is
    // then all there is, without a call.
    KeptOctaves kept{m.octaves, m.count};
    s = TurbulenceOctaves(kept, freq, s);
    if (!TurbulenceGoesOn<OneLane>(s, freq)) return s.sum;
  }
  return noiseKernels.Active().turbulenceOne(p.x, p.y, p.z, freq, s.sum, s.f, s.inv);
}

float fBm1(Point3 p, float H, float lacunarity, float octaves) {
  OctaveMemo& m = memo;
  Bits(p, m.bits);
  return noiseKernels.Active().fBm1One(p.x, p.y, p.z, H, lacunarity, octaves, m.octaves, &m.count);
}
