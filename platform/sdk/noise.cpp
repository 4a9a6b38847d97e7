#include "platform/sdk/noise.h"

#include <cmath>

#define VELMARA_NOISE_KERNELS_BODY
#include "platform/sdk/noise_batch_kernels.h"

// The portable path: the same arithmetic in eight (and four) lanes of plain vectors.
extern const NoiseKernels kNoiseKernelsPortable =
    MakeNoiseKernels<VectorLanes<8>, VectorLanes<8>, VectorLanes<8>, VectorLanes<4>>("portable");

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

// The kernels in use, without a call that would push the arguments out of their registers.
const NoiseKernels& Kernels() { return *__atomic_load_n(&activeNoiseKernels, __ATOMIC_RELAXED); }

void Bits(Point3 p, uint32_t out[3]) {
  __builtin_memcpy(out, &p.x, 4);
  __builtin_memcpy(out + 1, &p.y, 4);
  __builtin_memcpy(out + 2, &p.z, 4);
}

}  // namespace

float noise3(Point3 p) {
  OctaveMemo& m = memo;
  Bits(p, m.bits);
  return Kernels().noise3One(p.x, p.y, p.z, m.octaves, &m.count);
}

float noise4(Point3 p, float w) { return Kernels().noise4One(p.x, p.y, p.z, w); }

float turbulence(Point3& p, float freq) {
  const OctaveMemo& m = memo;
  uint32_t bits[3];
  Bits(p, bits);
  bool known = m.count > 0 && bits[0] == m.bits[0] && bits[1] == m.bits[1] && bits[2] == m.bits[2];
  if (known) {
    // Usually every octave due is one that noise3 or fBm1 has just taken here: the sum
    // is then all there is, without a call.
    float f, inv;
    float sum = TurbulenceKnown(freq, m.octaves, m.count, f, inv);
    if (!(f < freq)) return sum;
  }
  return Kernels().turbulenceOne(p.x, p.y, p.z, freq, m.octaves, known ? m.count : 0);
}

float fBm1(Point3 p, float H, float lacunarity, float octaves) {
  OctaveMemo& m = memo;
  Bits(p, m.bits);
  return Kernels().fBm1One(p.x, p.y, p.z, H, lacunarity, octaves, m.octaves, &m.count);
}
