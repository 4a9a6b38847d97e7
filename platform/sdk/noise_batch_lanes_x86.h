// The eight- and four-lane vectors of the AVX2 and AVX-512 noise files. Included only there,
// after the kernel header, so each file builds them with its own instruction set.
#pragma once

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

}  // namespace
