// The 8-bit store written once over lanes of floats: every lane does ChannelTo8's steps
// (channel_store.h), without FMA.
//
// Included only by the files that build a table of it (channel_store.cpp for scalar and SSE2
// lanes, channel_store_avx2.cpp and channel_store_avx512.cpp for the wider ones). Internal linkage and compiler built-ins only: a
// file built for AVX2 must not emit a shared inline function that the linker could then hand
// to callers on other processors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/velmara/channel_store_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__) || defined(__AVX512F__)
#include <immintrin.h>
#endif

namespace {

// One float.
struct ScalarLanes {
  static constexpr int W = 1;        // floats a vector
  static constexpr int kVectors = 1;  // vectors a store
  using F = float;
  using I = int32_t;
  static F Load(const float* p) { return *p; }
  static F Splat(float f) { return f; }
  // Toward zero, as the SSE2 instruction does: out of range (and NaN) gives INT32_MIN.
  static I Trunc(F f) { return f > -2147483648.0f && f < 2147483648.0f ? int32_t(f) : INT32_MIN; }
  static F ToF(I i) { return float(i); }
  // i + 1 where m holds.
  static I Up(I i, bool m) { return m ? i + 1 : i; }
  static I Where(bool m, I a, I b) { return m ? a : b; }
  static bool Ge(F a, F b) { return a >= b; }
  static bool Gt(F a, F b) { return a > b; }
  static void Store(uint8_t* out, const I* q) { *out = uint8_t(q[0]); }
};

#if defined(__SSE2__)
// Four floats, sixteen a store.
struct Sse2Lanes {
  static constexpr int W = 4;
  static constexpr int kVectors = 4;
  using F = __m128;
  using I = __m128i;
  using M = __m128;
  static F Load(const float* p) { return _mm_loadu_ps(p); }
  static F Splat(float f) { return _mm_set1_ps(f); }
  static I Trunc(F f) { return _mm_cvttps_epi32(f); }
  static F ToF(I i) { return _mm_cvtepi32_ps(i); }
  static I Up(I i, M m) { return _mm_sub_epi32(i, _mm_castps_si128(m)); }  // a true lane is -1
  static I Where(M m, I a, I b) {
    __m128i k = _mm_castps_si128(m);
    return _mm_or_si128(_mm_and_si128(k, a), _mm_andnot_si128(k, b));
  }
  static M Ge(F a, F b) { return _mm_cmpge_ps(a, b); }
  static M Gt(F a, F b) { return _mm_cmpgt_ps(a, b); }
  static void Store(uint8_t* out, const I* q) {
    __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  }
};
#endif

#if defined(__AVX2__)
// Eight floats, thirty-two a store.
struct Avx2Lanes {
  static constexpr int W = 8;
  static constexpr int kVectors = 4;
  using F = __m256;
  using I = __m256i;
  using M = __m256;
  static F Load(const float* p) { return _mm256_loadu_ps(p); }
  static F Splat(float f) { return _mm256_set1_ps(f); }
  static I Trunc(F f) { return _mm256_cvttps_epi32(f); }
  static F ToF(I i) { return _mm256_cvtepi32_ps(i); }
  static I Up(I i, M m) { return _mm256_sub_epi32(i, _mm256_castps_si256(m)); }
  static I Where(M m, I a, I b) { return _mm256_blendv_epi8(b, a, _mm256_castps_si256(m)); }
  static M Ge(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
  static M Gt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
  static void Store(uint8_t* out, const I* q) {
    // The packs work within each half: the four vectors' dwords come out interleaved by half.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(q[0], q[1]), _mm256_packs_epi32(q[2], q[3]));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permutevar8x32_epi32(bytes, order));
  }
};
#endif

#if defined(__AVX512F__)
// Sixteen floats, sixty-four a store; comparisons give masks.
struct Avx512Lanes {
  static constexpr int W = 16;
  static constexpr int kVectors = 4;
  using F = __m512;
  using I = __m512i;
  using M = __mmask16;
  static F Load(const float* p) { return _mm512_loadu_ps(p); }
  static F Splat(float f) { return _mm512_set1_ps(f); }
  static I Trunc(F f) { return _mm512_cvttps_epi32(f); }
  static F ToF(I i) { return _mm512_cvtepi32_ps(i); }
  static I Up(I i, M m) { return _mm512_mask_add_epi32(i, m, i, _mm512_set1_epi32(1)); }
  static I Where(M m, I a, I b) { return _mm512_mask_blend_epi32(m, b, a); }
  static M Ge(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
  static M Gt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
  // Every lane holds 0 to 255 by now: each dword's low byte is the byte.
  static void Store(uint8_t* out, const I* q) {
    for (int k = 0; k < kVectors; k++)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), _mm512_cvtepi32_epi8(q[k]));
  }
};
#endif

// ChannelTo8's steps lane by lane: scale, truncate, round up from a half, then 0 for NaN and
// below, 255 from 1 up.
template <class L>
typename L::I To8(typename L::F v, bool normal) {
  const typename L::F half = L::Splat(0.5f);
  typename L::F c = normal ? half * v + half : v;
  typename L::F s = c * L::Splat(255.0f);
  typename L::I t = L::Trunc(s);
  t = L::Up(t, L::Ge(s - L::ToF(t), half));
  t = L::Where(L::Gt(c, L::Splat(0.0f)), t, L::Trunc(L::Splat(0.0f)));
  return L::Where(L::Ge(c, L::Splat(1.0f)), L::Trunc(L::Splat(255.0f)), t);
}

// A row, kVectors vectors at a time; its tail a float at a time through the same steps.
template <class L>
void Store8(bool normal, const float* values, size_t count, uint8_t* out) {
  constexpr size_t kStep = size_t(L::W) * L::kVectors;
  size_t i = 0;
  for (; i + kStep <= count; i += kStep) {
    typename L::I q[L::kVectors];
    for (int k = 0; k < L::kVectors; k++) q[k] = To8<L>(L::Load(values + i + size_t(k) * L::W), normal);
    L::Store(out + i, q);
  }
  for (; i < count; i++) {
    const int32_t q = To8<ScalarLanes>(values[i], normal);
    ScalarLanes::Store(out + i, &q);
  }
}

}  // namespace
