// The only reasons a test may skip itself. scripts/ctest_tally.py reads this list and fails a
// run that skips for any other reason, so that a skip never hides a failure.
#pragma once

#include <gtest/gtest.h>

#include "platform/sdk/cpu_paths.h"

#define VELMARA_SKIP_REASONS(X)                                              \
  X(kNoAvx512, "the processor has no AVX-512")                               \
  X(kNoAvx2, "the processor has no AVX2")                                    \
  X(kAvx512Hidden, "VELMARA_CPU hides AVX-512")                              \
  X(kAvx2Hidden, "VELMARA_CPU hides AVX2")                                   \
  X(kNeedsSecondUser, "the test needs a second user (run it as the superuser)") \
  X(kNeedsNoSanitizer, "a sanitizer's shadow memory does not fit under the limit")

namespace skip_reason {
#define VELMARA_SKIP_REASON_CONSTANT(name, text) inline constexpr const char* name = text;
VELMARA_SKIP_REASONS(VELMARA_SKIP_REASON_CONSTANT)
#undef VELMARA_SKIP_REASON_CONSTANT

// Why a path cannot run here, or null when it can.
inline const char* MissingPath(CpuPath p) {
  if (int(p) <= int(CpuPathAllowed())) return nullptr;
  if (CpuPathHidden(p)) return p == CpuPath::Avx512 ? kAvx512Hidden : kAvx2Hidden;
  return p == CpuPath::Avx512 ? kNoAvx512 : kNoAvx2;
}
}  // namespace skip_reason

// Skips the current test with one of the reasons above; the marker lets the tally find it.
#define VELMARA_SKIP(reason) GTEST_SKIP() << "velmara-skip: " << (reason)
