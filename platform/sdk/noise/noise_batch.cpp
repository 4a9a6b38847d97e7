// The stand-in host's batched noise (platform/sdk/noise_batch.h), the dispatcher that picks
// its kernels' table, and the test hooks (noise_hooks.h).
#include "platform/sdk/noise_batch.h"

#include <atomic>

#include "platform/sdk/noise/noise_hooks.h"
#include "platform/sdk/noise/table.h"

#if defined(__x86_64__) || defined(__i386__)
// Constant initialization has this dispatcher ready before any dynamic initializer runs, so
// chooseNoiseKernels below, or noise called from another file's initializer, finds it already
// built.
constinit CpuDispatch<NoiseKernels> noiseKernels(&kNoiseKernelsPortable, &kNoiseKernelsAvx2,
                                                 &kNoiseKernelsAvx512);
#else
// The AVX files compile to nothing on other processors, so their tables must not be named here.
constinit CpuDispatch<NoiseKernels> noiseKernels(&kNoiseKernelsPortable, nullptr, nullptr);
#endif

namespace {

const ChooseAtLoad chooseNoiseKernels(noiseKernels);

std::atomic<bool> batchOffered{true};

void BatchNoise3(const float* x, const float* y, const float* z, int n, float* out) {
  noiseKernels.Active().noise3(x, y, z, n, out);
}

void BatchNoise4(const float* x, const float* y, const float* z, const float* w, int n,
                 float* out) {
  noiseKernels.Active().noise4(x, y, z, w, n, out);
}

void BatchTurbulence(const float* x, const float* y, const float* z, const float* freq,
                     const float* first, int n, float* out) {
  noiseKernels.Active().turbulence(x, y, z, freq, first, n, out);
}

void BatchFBm1(const float* x, const float* y, const float* z, float H, float lacunarity,
               float octaves, int n, float* out, float* first) {
  const NoiseKernels& k = noiseKernels.Active();
  int32_t whole;
  float frac, ratio;
  // Set up once for the whole batch, so pow runs at most once, not per point. Octaves 2.5 with H 1
  // and lacunarity 2 gives whole 2, frac 0.5 and ratio 0.5. Zero, negative or NaN octaves fail:
  // the sum is empty and out is zeroed.
  if (!FBmSetUp(H, lacunarity, octaves, whole, frac, ratio)) {
    for (int i = 0; i < n; i++) out[i] = 0.0f;
    // noise3 does not depend on octaves, so a caller that passed first still gets it filled.
    if (first) k.noise3(x, y, z, n, first);
    return;
  }
  k.fBm1(x, y, z, whole, frac, ratio, lacunarity, n, out, first);
}

const NoiseBatch kBatch = {BatchNoise3, BatchNoise4, BatchTurbulence, BatchFBm1};

}  // namespace

// The host's entry for modules, found by name (kNoiseBatchEntry).
extern "C"
#ifdef _WIN32
    __declspec(dllexport)
#else
    __attribute__((visibility("default")))
#endif
    const NoiseBatch* VelmaraNoiseBatch(uint32_t version) {
  // The flag is tested only here: a table handed out earlier keeps working after
  // SetNoiseBatchOffered(false). It guards no other data, so relaxed order is enough.
  if (version != kNoiseBatchVersion || !batchOffered.load(std::memory_order_relaxed))
    return nullptr;
  return &kBatch;
}

CpuPath UseNoisePath(CpuPath cap) { return noiseKernels.Use(cap); }
CpuPath NoisePath() { return noiseKernels.Current(); }
CpuPath NoisePathBuilt(CpuPath cap) { return noiseKernels.Built(cap); }
void SetNoiseBatchOffered(bool offered) { batchOffered.store(offered, std::memory_order_relaxed); }
