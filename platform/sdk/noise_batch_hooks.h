// Test hooks: choose the implementation behind the noise functions, and play a host that
// offers no batched noise.
#pragma once

#include <cstdint>

#include "platform/sdk/cpu_paths.h"
#include "platform/sdk/noise_batch.h"

enum class NoiseBatchPath { Automatic, Portable, Avx2, Avx512 };

// True when this processor can run the path (Automatic and Portable always can).
bool NoiseBatchPathAvailable(NoiseBatchPath path);
// Selects a path for every later call; a path the processor lacks falls back to Portable.
// Returns the path now in use (never Automatic).
NoiseBatchPath SetNoiseBatchPath(NoiseBatchPath path);
// The path in use and its name ("portable", "avx2", "avx512").
NoiseBatchPath CurrentNoiseBatchPath();
const char* NoiseBatchPathName(NoiseBatchPath path);
// With false, the host's batched-noise entry answers null, as a host without it would.
void SetNoiseBatchOffered(bool offered);
// The host's batched-noise entry (found by name as kNoiseBatchEntry), for tests that call
// it directly.
extern "C" const NoiseBatch* VelmaraNoiseBatch(uint32_t version);

// The processor path a noise path needs.
inline CpuPath CpuPathOf(NoiseBatchPath path) {
  return path == NoiseBatchPath::Avx512 ? CpuPath::Avx512
         : path == NoiseBatchPath::Avx2 ? CpuPath::Avx2
                                        : CpuPath::Portable;
}
