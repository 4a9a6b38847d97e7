// The normal row over lanes of 4, 8 or 16 floats, the plain row's steps in the same order
// (NormalsScalar, normal_row.cpp): the slope by central differences (the unclamped rows' where
// the height is flat), the normal's x and y, its length with z · z as exactly 1, and the
// division; a length that is not positive and finite stands the normal straight up.
//
// Included only by the files that build a table of it (normal_row.cpp for SSE2, the AVX2
// and AVX-512 files for theirs). Internal linkage and compiler built-ins only: a file built
// for a wider processor must not emit a shared inline function that the linker could then
// hand to callers on other processors.
#pragma once

#if defined(__AVX2__) || defined(__AVX512F__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tools/velmara/normal_row_kernels.h"

#if defined(__SSE2__)
namespace {

// Four pixels' x, y and z into twelve floats, x0 y0 z0 x1 ...
inline void Interleave4(__m128 px, __m128 py, __m128 pz, float* out) {
  const __m128 lo = _mm_unpacklo_ps(px, py), hi = _mm_unpackhi_ps(px, py);  // x0 y0 x1 y1, x2 y2 x3 y3
  const __m128 zx1 = _mm_shuffle_ps(pz, lo, _MM_SHUFFLE(2, 2, 0, 0));      // z0 z0 x1 x1
  const __m128 yz1 = _mm_shuffle_ps(lo, pz, _MM_SHUFFLE(1, 1, 3, 3));      // y1 y1 z1 z1
  const __m128 zx3 = _mm_shuffle_ps(pz, hi, _MM_SHUFFLE(2, 2, 2, 2));      // z2 z2 x3 x3
  const __m128 yz3 = _mm_shuffle_ps(hi, pz, _MM_SHUFFLE(3, 3, 3, 3));      // y3 y3 z3 z3
  _mm_storeu_ps(out, _mm_shuffle_ps(lo, zx1, _MM_SHUFFLE(2, 0, 1, 0)));
  _mm_storeu_ps(out + 4, _mm_shuffle_ps(yz1, hi, _MM_SHUFFLE(1, 0, 2, 0)));
  _mm_storeu_ps(out + 8, _mm_shuffle_ps(zx3, yz3, _MM_SHUFFLE(2, 0, 2, 0)));
}

struct Sse2Lanes {
  static constexpr int W = 4;
  using F = __m128;
  using M = __m128;
  static F Load(const float* p) { return _mm_loadu_ps(p); }
  static F Splat(float f) { return _mm_set1_ps(f); }
  static F Sub(F a, F b) { return _mm_sub_ps(a, b); }
  static F Add(F a, F b) { return _mm_add_ps(a, b); }
  static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
  static F Div(F a, F b) { return _mm_div_ps(a, b); }
  static F Sqrt(F a) { return _mm_sqrt_ps(a); }
  static M Eq(F a, F b) { return _mm_cmpeq_ps(a, b); }
  static M Gt(F a, F b) { return _mm_cmpgt_ps(a, b); }
  static M Lt(F a, F b) { return _mm_cmplt_ps(a, b); }
  static M And(M a, M b) { return _mm_and_ps(a, b); }
  static F Where(M m, F a, F b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
  static void Store(F px, F py, F pz, float* out) { Interleave4(px, py, pz, out); }
};

#if defined(__AVX512F__)
struct Avx512Lanes {
  static constexpr int W = 16;
  using F = __m512;
  using M = __mmask16;
  static F Load(const float* p) { return _mm512_loadu_ps(p); }
  static F Splat(float f) { return _mm512_set1_ps(f); }
  static F Sub(F a, F b) { return _mm512_sub_ps(a, b); }
  static F Add(F a, F b) { return _mm512_add_ps(a, b); }
  static F Mul(F a, F b) { return _mm512_mul_ps(a, b); }
  static F Div(F a, F b) { return _mm512_div_ps(a, b); }
  static F Sqrt(F a) { return _mm512_sqrt_ps(a); }
  static M Eq(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
  static M Gt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
  static M Lt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
  static M And(M a, M b) { return M(a & b); }
  static F Where(M m, F a, F b) { return _mm512_mask_blend_ps(m, b, a); }
  static void Store(F px, F py, F pz, float* out) {
    Interleave4(_mm512_extractf32x4_ps(px, 0), _mm512_extractf32x4_ps(py, 0), _mm512_extractf32x4_ps(pz, 0), out);
    Interleave4(_mm512_extractf32x4_ps(px, 1), _mm512_extractf32x4_ps(py, 1), _mm512_extractf32x4_ps(pz, 1), out + 12);
    Interleave4(_mm512_extractf32x4_ps(px, 2), _mm512_extractf32x4_ps(py, 2), _mm512_extractf32x4_ps(pz, 2), out + 24);
    Interleave4(_mm512_extractf32x4_ps(px, 3), _mm512_extractf32x4_ps(py, 3), _mm512_extractf32x4_ps(pz, 3), out + 36);
  }
};
#elif defined(__AVX2__)
struct Avx2Lanes {
  static constexpr int W = 8;
  using F = __m256;
  using M = __m256;
  static F Load(const float* p) { return _mm256_loadu_ps(p); }
  static F Splat(float f) { return _mm256_set1_ps(f); }
  static F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
  static F Add(F a, F b) { return _mm256_add_ps(a, b); }
  static F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
  static F Div(F a, F b) { return _mm256_div_ps(a, b); }
  static F Sqrt(F a) { return _mm256_sqrt_ps(a); }
  static M Eq(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
  static M Gt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
  static M Lt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
  static M And(M a, M b) { return _mm256_and_ps(a, b); }
  static F Where(M m, F a, F b) { return _mm256_blendv_ps(b, a, m); }
  static void Store(F px, F py, F pz, float* out) {
    Interleave4(_mm256_castps256_ps128(px), _mm256_castps256_ps128(py), _mm256_castps256_ps128(pz), out);
    Interleave4(_mm256_extractf128_ps(px, 1), _mm256_extractf128_ps(py, 1), _mm256_extractf128_ps(pz, 1), out + 12);
  }
};
#endif

// W pixels from column 0 of a (columns -1 and W read too).
template <class L>
void Block(const HeightRows& a, typename L::F minus, typename L::F du, typename L::F dv, float* out) {
  using F = typename L::F;
  const F zero = L::Splat(0.0f), one = L::Splat(1.0f), inf = L::Splat(__builtin_inff());
  F dx = L::Sub(L::Load(a.t + 1), L::Load(a.t - 1));
  F dy = L::Sub(L::Load(a.above), L::Load(a.below));
  dx = L::Where(L::Eq(dx, zero), L::Sub(L::Load(a.r + 1), L::Load(a.r - 1)), dx);
  dy = L::Where(L::Eq(dy, zero), L::Sub(L::Load(a.rAbove), L::Load(a.rBelow)), dy);
  const F nx = L::Add(zero, L::Mul(minus, L::Div(dx, du)));
  const F ny = L::Add(zero, L::Mul(minus, L::Div(dy, dv)));
  const F len = L::Sqrt(L::Add(L::Add(L::Mul(nx, nx), L::Mul(ny, ny)), one));
  const typename L::M ok = L::And(L::Gt(len, zero), L::Lt(len, inf));
  L::Store(L::Where(ok, L::Div(nx, len), zero), L::Where(ok, L::Div(ny, len), zero), L::Where(ok, L::Div(one, len), one),
           out);
}

// The row W pixels at a time; its tail through one more block over a copy of its columns,
// so that nothing past the rows is read.
template <class L>
void Normals(const HeightRows& a, int count, float scale, float twoDu, float twoDv, float* out) {
  const typename L::F minus = L::Splat(-scale), du = L::Splat(twoDu), dv = L::Splat(twoDv);
  int x = 0;
  for (; x + L::W <= count; x += L::W, out += 3 * L::W) {
    const HeightRows at = {a.above + x, a.t + x, a.below + x, a.rAbove + x, a.r + x, a.rBelow + x};
    Block<L>(at, minus, du, dv, out);
  }
  const int rest = count - x;
  if (rest <= 0) return;
  float t[L::W + 2] = {}, r[L::W + 2] = {}, above[L::W] = {}, below[L::W] = {}, rAbove[L::W] = {}, rBelow[L::W] = {};
  for (int i = 0; i < rest + 2; i++) t[i] = a.t[x - 1 + i], r[i] = a.r[x - 1 + i];
  for (int i = 0; i < rest; i++)
    above[i] = a.above[x + i], below[i] = a.below[x + i], rAbove[i] = a.rAbove[x + i], rBelow[i] = a.rBelow[x + i];
  float block[3 * L::W];
  Block<L>(HeightRows{above, t + 1, below, rAbove, r + 1, rBelow}, minus, du, dv, block);
  for (int i = 0; i < 3 * rest; i++) out[i] = block[i];
}

}  // namespace
#endif
