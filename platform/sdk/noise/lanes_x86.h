// The stand-in host's noise: lanes of the AVX2 and AVX-512 files, whose instructions give
// the portable lanes' bits with a shorter wait. Included only there, each file building
// them with its own instruction set.
#pragma once

#include <immintrin.h>

#include "platform/sdk/noise/lanes.h"

namespace {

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

#ifdef __AVX512F__
// The zero-masked forms with every lane selected are the plain instructions; the plain
// intrinsics start from GCC 12's "undefined" vector, which it then warns of wherever they
// are inlined.
struct Lanes16 : VectorLanes<16> {
  static F Floor(F f) { return F(_mm512_maskz_roundscale_ps(0xFFFF, __m512(f), _MM_FROUND_FLOOR)); }
  // AVX-512 rounds down as it converts.
  static I FloorToI(F f, F) {
    return I(_mm512_maskz_cvt_roundps_epi32(0xFFFF, __m512(f),
                                            _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
  }
  static F ClampUnit(F f) {
    return F(_mm512_maskz_max_ps(0xFFFF, _mm512_set1_ps(-1.0f),
                                 _mm512_maskz_min_ps(0xFFFF, _mm512_set1_ps(1.0f), __m512(f))));
  }
  static bool All(I m) { return _mm512_test_epi32_mask(__m512i(m), __m512i(m)) == 0xFFFF; }
  static bool Any(I m) { return _mm512_test_epi32_mask(__m512i(m), __m512i(m)) != 0; }
};
#endif

}  // namespace
