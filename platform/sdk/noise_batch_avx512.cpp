// The noise in AVX-512 (F, VL, DQ, BW): rows in two vectors of sixteen points side by side
// (with 32 registers the two chains overlap without spilling; in AVX2's 16 they spill, so
// AVX2 keeps one vector); one point's octaves in four or eight lanes. Only intrinsics and the kernel header (internal linkage, built-ins
// only) are included here.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define VELMARA_NOISE_KERNELS_BODY
#include "platform/sdk/noise_batch_kernels.h"

namespace {

struct Lanes16 : VectorLanes<16> {
  static F Floor(F f) { return F(_mm512_floor_ps(__m512(f))); }
  static F ClampUnit(F f) {
    return F(_mm512_max_ps(_mm512_set1_ps(-1.0f), _mm512_min_ps(_mm512_set1_ps(1.0f), __m512(f))));
  }
  static bool All(I m) { return _mm512_test_epi32_mask(__m512i(m), __m512i(m)) == 0xFFFF; }
  static bool Any(I m) { return _mm512_test_epi32_mask(__m512i(m), __m512i(m)) != 0; }
};
struct Lanes8 : VectorLanes<8> {
  static F Floor(F f) { return F(_mm256_floor_ps(__m256(f))); }
  static F ClampUnit(F f) {
    return F(_mm256_max_ps(_mm256_set1_ps(-1.0f), _mm256_min_ps(_mm256_set1_ps(1.0f), __m256(f))));
  }
  static bool All(I m) { return _mm256_movemask_ps(__m256(m)) == 0xFF; }
  static bool Any(I m) { return _mm256_movemask_ps(__m256(m)) != 0; }
};
struct Lanes4 : VectorLanes<4> {
  static F Floor(F f) { return F(_mm_floor_ps(__m128(f))); }
  static F ClampUnit(F f) {
    return F(_mm_max_ps(_mm_set1_ps(-1.0f), _mm_min_ps(_mm_set1_ps(1.0f), __m128(f))));
  }
  static bool All(I m) { return _mm_movemask_ps(__m128(m)) == 0xF; }
  static bool Any(I m) { return _mm_movemask_ps(__m128(m)) != 0; }
};

}  // namespace

extern const NoiseKernels kNoiseKernelsAvx512 =
    MakeNoiseKernels<PairLanes<Lanes16>, Lanes16, Lanes16, Lanes4>("avx512");

#else
#include "platform/sdk/noise_batch_kernels.h"
extern const NoiseKernels kNoiseKernelsAvx512 = {};  // never chosen
#endif
