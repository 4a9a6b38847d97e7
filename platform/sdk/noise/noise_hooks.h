// Test hooks of the stand-in host's noise: choose its processor path, and play a host that
// offers no batched noise. For tests and benchmarks only.
#pragma once

#include <cstdint>

#include "platform/sdk/cpu_paths.h"
#include "platform/sdk/noise_batch.h"

// Uses the widest path built at or below `cap` that the processor and VELMARA_CPU allow, for
// every later call (CpuPath::Avx512: the processor's own choice); returns the path in use.
CpuPath UseNoisePath(CpuPath cap);
CpuPath NoisePath();
// The path a machine capped at `cap` runs: the widest built at or below it.
CpuPath NoisePathBuilt(CpuPath cap);
// With false, the host's batched-noise entry answers null, as a host without it would.
void SetNoiseBatchOffered(bool offered);
// The host's batched-noise entry (found by name as kNoiseBatchEntry), for tests that call
// it directly.
extern "C" const NoiseBatch* VelmaraNoiseBatch(uint32_t version);
