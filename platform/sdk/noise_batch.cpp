#include "sdk/noise_batch.h"

#include <atomic>
#include <cmath>
#include <cstdint>

#include "sdk/noise.h"
#include "sdk/noise_batch_hooks.h"
#include "sdk/noise_batch_kernels.h"

#if !defined(__x86_64__) && !defined(__i386__)
extern const NoiseBatchKernels kNoiseBatchAvx2 = {};  // never chosen
#endif

namespace {

#if defined(__x86_64__) || defined(__i386__)
bool CpuHasAvx2() {
  __builtin_cpu_init();  // may run before the library's constructors
  return __builtin_cpu_supports("avx2");
}
#else
bool CpuHasAvx2() { return false; }
#endif

// -1 until the first call decides from the processor; then 0 portable, 1 AVX2.
std::atomic<int> chosenPath{-1};

inline bool UseAvx2() {
  int p = chosenPath.load(std::memory_order_relaxed);
  if (p < 0) {
    p = CpuHasAvx2() ? 1 : 0;
    chosenPath.store(p, std::memory_order_relaxed);
  }
  return p == 1;
}

inline Point3 Lane(const Point3x8& p, int i) { return Point3(p.x[i], p.y[i], p.z[i]); }

}  // namespace

const NoiseBatchKernels* ActiveNoiseKernels() { return UseAvx2() ? &kNoiseBatchAvx2 : nullptr; }

bool NoiseBatchAvx2Available() { return CpuHasAvx2(); }

NoiseBatchPath SetNoiseBatchPath(NoiseBatchPath path) {
  bool avx2 = CpuHasAvx2() && path != NoiseBatchPath::Portable;
  chosenPath.store(avx2 ? 1 : 0, std::memory_order_relaxed);
  return avx2 ? NoiseBatchPath::Avx2 : NoiseBatchPath::Portable;
}

void noise3x8(const Point3x8& p, float out[kNoiseLanes]) {
  if (UseAvx2()) return kNoiseBatchAvx2.noise3(p.x, p.y, p.z, out);
  for (int i = 0; i < kNoiseLanes; i++) out[i] = noise3(Lane(p, i));
}

void noise4x8(const Point3x8& p, const float w[kNoiseLanes], float out[kNoiseLanes]) {
  if (UseAvx2()) return kNoiseBatchAvx2.noise4(p.x, p.y, p.z, w, out);
  for (int i = 0; i < kNoiseLanes; i++) out[i] = noise4(Lane(p, i), w[i]);
}

void turbulencex8(const Point3x8& p, const float freq[kNoiseLanes], float out[kNoiseLanes]) {
  if (UseAvx2()) return kNoiseBatchAvx2.turbulence(p.x, p.y, p.z, freq, nullptr, out);
  for (int i = 0; i < kNoiseLanes; i++) {
    Point3 q = Lane(p, i);
    out[i] = turbulence(q, freq[i]);
  }
}

void turbulencex8(const Point3x8& p, const float freq[kNoiseLanes],
                  const float noiseAtP[kNoiseLanes], float out[kNoiseLanes]) {
  if (UseAvx2()) return kNoiseBatchAvx2.turbulence(p.x, p.y, p.z, freq, noiseAtP, out);
  turbulencex8(p, freq, out);
}

bool fBm1x8(const Point3x8& p, float H, float lacunarity, float octaves, float out[kNoiseLanes],
            float noiseAtP[kNoiseLanes]) {
  if (!UseAvx2()) {
    for (int i = 0; i < kNoiseLanes; i++) out[i] = fBm1(Lane(p, i), H, lacunarity, octaves);
    return false;
  }
  // The set-up shared by all lanes, step for step as in fBm1.
  if (!(octaves > 0.0f)) {
    for (int i = 0; i < kNoiseLanes; i++) out[i] = 0.0f;
    return false;
  }
  if (octaves > 1024.0f) octaves = 1024.0f;
  int whole = int(octaves);
  float frac = octaves - float(whole);
  bool canSettle = lacunarity >= 1.0f;
  // The pattern always asks for H 1, lacunarity 2: that ratio is worked out once.
  static const float kPatternRatio = std::pow(2.0f, -1.0f);
  float ratio = (H == 1.0f && lacunarity == 2.0f) ? kPatternRatio : std::pow(lacunarity, -H);
  return kNoiseBatchAvx2.fBm1(p.x, p.y, p.z, whole, frac, ratio, lacunarity, canSettle, out,
                              noiseAtP);
}

void fBm1x8(const Point3x8& p, float H, float lacunarity, float octaves, float out[kNoiseLanes]) {
  fBm1x8(p, H, lacunarity, octaves, out, nullptr);
}
