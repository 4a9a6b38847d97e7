/*
 * Picks one table of noise kernels for the process and offers batched noise to modules on top of
 * it. The choice is held twice, as a path number in chosenPath and as the pointer
 * activeNoiseKernels, and Choose writes both. Until something chooses, the pointer leads to a
 * forwarding table whose entries make the decision and pass the call on. The batch functions fetch
 * the current table on each call, so a later change of path reaches modules that already hold the
 * batch table.
 */
#include "platform/sdk/noise_batch.h"

#include <atomic>

#include "platform/sdk/cpu_paths.h"
#include "platform/sdk/noise.h"
#include "platform/sdk/noise_batch_hooks.h"
#include "platform/sdk/noise_batch_kernels.h"

namespace {

// What the processor and the VELMARA_CPU switch allow.
bool CpuHas(NoiseBatchPath path) {
  switch (path) {
    // Compared by order, so a processor allowed AVX-512 also passes for AVX2; CpuPath's values
    // must keep rising with capability.
    case NoiseBatchPath::Avx2: return int(CpuPathAllowed()) >= int(CpuPath::Avx2);
    case NoiseBatchPath::Avx512: return CpuPathAllowed() == CpuPath::Avx512;
    default: return true;
  }
}

const NoiseKernels& KernelsOf(NoiseBatchPath path) {
  switch (path) {
    case NoiseBatchPath::Avx512: return kNoiseKernelsAvx512;
    case NoiseBatchPath::Avx2: return kNoiseKernelsAvx2;
    default: return kNoiseKernelsPortable;
  }
}

NoiseBatchPath Resolve(NoiseBatchPath path) {
  if (path == NoiseBatchPath::Automatic) {
    // Widest first: where AVX-512 is allowed, the AVX2 test would pass too.
    if (CpuHas(NoiseBatchPath::Avx512)) return NoiseBatchPath::Avx512;
    if (CpuHas(NoiseBatchPath::Avx2)) return NoiseBatchPath::Avx2;
    return NoiseBatchPath::Portable;
  }
  // A path that can't run drops straight to Portable, not to the next best: Avx512 asked for where
  // only AVX2 is allowed gives Portable.
  return CpuHas(path) ? path : NoiseBatchPath::Portable;
}

// -1 until the first call decides from the processor.
std::atomic<int> chosenPath{-1};
std::atomic<bool> batchOffered{true};

// Takes a resolved path, since KernelsOf would turn Automatic into the portable table. The two
// stores are separate and relaxed, so another thread may briefly see one without the other.
void Choose(NoiseBatchPath p) {
  chosenPath.store(int(p), std::memory_order_relaxed);
  __atomic_store_n(&activeNoiseKernels, &KernelsOf(p), __ATOMIC_RELAXED);
}

NoiseBatchPath Current() {
  int p = chosenPath.load(std::memory_order_relaxed);
  if (p < 0) {
    Choose(Resolve(NoiseBatchPath::Automatic));
    p = chosenPath.load(std::memory_order_relaxed);
  }
  return NoiseBatchPath(p);
}

void BatchNoise3(const float* x, const float* y, const float* z, int n, float* out) {
  ActiveNoiseKernels().noise3(x, y, z, n, out);
}

void BatchNoise4(const float* x, const float* y, const float* z, const float* w, int n,
                 float* out) {
  ActiveNoiseKernels().noise4(x, y, z, w, n, out);
}

void BatchTurbulence(const float* x, const float* y, const float* z, const float* freq,
                     const float* first, int n, float* out) {
  ActiveNoiseKernels().turbulence(x, y, z, freq, first, n, out);
}

void BatchFBm1(const float* x, const float* y, const float* z, float H, float lacunarity,
               float octaves, int n, float* out, float* first) {
  const NoiseKernels& k = ActiveNoiseKernels();
  int32_t whole;
  float frac, ratio;
  // The set-up depends only on arguments shared by the whole row, so it runs once. By fBm1's
  // definition, 2.5 octaves with lacunarity 2 and H 1 give whole 2, frac 0.5 and ratio 0.5.
  if (!FBmSetUp(H, lacunarity, octaves, whole, frac, ratio)) {
    for (int i = 0; i < n; i++) out[i] = 0.0f;
    // The caller is promised noise3 in first even when the sum has no octaves, and no fBm1 kernel
    // runs here to fill it.
    if (first) k.noise3(x, y, z, n, first);
    return;
  }
  k.fBm1(x, y, z, whole, frac, ratio, lacunarity, n, out, first);
}

const NoiseBatch kBatch = {BatchNoise3, BatchNoise4, BatchTurbulence, BatchFBm1};

}  // namespace

// Goes by chosenPath, not by the pointer, so it never returns the forwarding table and the entries
// below can't call themselves.
const NoiseKernels& ActiveNoiseKernels() { return KernelsOf(Current()); }

namespace {

// Until the first call has looked at the processor: decide, then forward.
const NoiseKernels kFirstUse = {
    "first use",
    [](const float* x, const float* y, const float* z, int n, float* out) {
      ActiveNoiseKernels().noise3(x, y, z, n, out);
    },
    [](const float* x, const float* y, const float* z, const float* w, int n, float* out) {
      ActiveNoiseKernels().noise4(x, y, z, w, n, out);
    },
    [](const float* x, const float* y, const float* z, const float* freq, const float* first,
       int n, float* out) { ActiveNoiseKernels().turbulence(x, y, z, freq, first, n, out); },
    [](const float* x, const float* y, const float* z, int32_t whole, float frac, float ratio,
       float lacunarity, int n, float* out, float* first) {
      ActiveNoiseKernels().fBm1(x, y, z, whole, frac, ratio, lacunarity, n, out, first);
    },
    [](float x, float y, float z, float* octaves, int* count) {
      return ActiveNoiseKernels().noise3One(x, y, z, octaves, count);
    },
    [](float x, float y, float z, float w) { return ActiveNoiseKernels().noise4One(x, y, z, w); },
    [](float x, float y, float z, float freq, const float* octaves, int known) {
      return ActiveNoiseKernels().turbulenceOne(x, y, z, freq, octaves, known);
    },
    [](float x, float y, float z, float H, float lacunarity, float octaves, float* first,
       int* count) {
      return ActiveNoiseKernels().fBm1One(x, y, z, H, lacunarity, octaves, first, count);
    },
};

}  // namespace

// Starts at a callable table, so readers need no null check.
const NoiseKernels* activeNoiseKernels = &kFirstUse;

// The host's entry for modules, found by name (kNoiseBatchEntry).
extern "C"
#ifdef _WIN32
    __declspec(dllexport)
#else
    __attribute__((visibility("default")))
#endif
    const NoiseBatch* VelmaraNoiseBatch(uint32_t version) {
  if (version != kNoiseBatchVersion || !batchOffered.load(std::memory_order_relaxed))
    return nullptr;
  return &kBatch;
}

bool NoiseBatchPathAvailable(NoiseBatchPath path) { return CpuHas(path); }

// Returns the path really taken, which may differ from the one asked for; Automatic decides
// afresh.
NoiseBatchPath SetNoiseBatchPath(NoiseBatchPath path) {
  NoiseBatchPath p = Resolve(path);
  Choose(p);
  return p;
}

NoiseBatchPath CurrentNoiseBatchPath() { return Current(); }

const char* NoiseBatchPathName(NoiseBatchPath path) {
  switch (path) {
    case NoiseBatchPath::Avx512: return "avx512";
    case NoiseBatchPath::Avx2: return "avx2";
    case NoiseBatchPath::Portable: return "portable";
    default: return "automatic";
  }
}

// Affects later lookups only: a module that already has the table keeps it.
void SetNoiseBatchOffered(bool offered) { batchOffered.store(offered, std::memory_order_relaxed); }
