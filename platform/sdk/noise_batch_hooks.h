// Test hook: choose the implementation behind the eight-lane noise functions.
#pragma once

enum class NoiseBatchPath { Automatic, Portable, Avx2 };

// True when this processor can run the AVX2 path.
bool NoiseBatchAvx2Available();
// Selects a path for every later call; Avx2 falls back to Portable without the CPU support.
// Returns the path now in use (Portable or Avx2).
NoiseBatchPath SetNoiseBatchPath(NoiseBatchPath path);
