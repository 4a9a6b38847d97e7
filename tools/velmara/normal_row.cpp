#include "tools/velmara/normal_row.h"

#include "tools/velmara/tile_render.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The plain row: a pixel at a time.
void NormalsScalar(const HeightRows& a, int count, float scale, float twoDu, float twoDv, float* out) {
  for (int x = 0; x < count; x++, out += 3) {
    float dx, dy;
    HeightSlope(a, x, dx, dy);
    // 0 + as in a pixel's sum of samples: the same zero's sign.
    out[0] = 0.0f + -scale * (dx / twoDu), out[1] = 0.0f + -scale * (dy / twoDv), out[2] = 1.0f;
    NormaliseNormal(out);
  }
}

#if defined(__SSE2__)
__m128 Where(__m128 m, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }

// Four pixels at a time; the row's tail a pixel at a time.
void NormalsSse2(const HeightRows& a, int count, float scale, float twoDu, float twoDv, float* out) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), inf = _mm_set1_ps(__builtin_inff());
  const __m128 minus = _mm_set1_ps(-scale), du = _mm_set1_ps(twoDu), dv = _mm_set1_ps(twoDv);
  int x = 0;
  for (; x + 4 <= count; x += 4, out += 12) {
    __m128 dx = _mm_sub_ps(_mm_loadu_ps(a.t + x + 1), _mm_loadu_ps(a.t + x - 1));
    __m128 dy = _mm_sub_ps(_mm_loadu_ps(a.above + x), _mm_loadu_ps(a.below + x));
    dx = Where(_mm_cmpeq_ps(dx, zero), _mm_sub_ps(_mm_loadu_ps(a.r + x + 1), _mm_loadu_ps(a.r + x - 1)), dx);
    dy = Where(_mm_cmpeq_ps(dy, zero), _mm_sub_ps(_mm_loadu_ps(a.rAbove + x), _mm_loadu_ps(a.rBelow + x)), dy);
    const __m128 nx = _mm_add_ps(zero, _mm_mul_ps(minus, _mm_div_ps(dx, du)));
    const __m128 ny = _mm_add_ps(zero, _mm_mul_ps(minus, _mm_div_ps(dy, dv)));
    // z is 1: z · z adds exactly 1.
    const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), one));
    // A length that is not positive and finite stands the normal straight up.
    const __m128 ok = _mm_and_ps(_mm_cmpgt_ps(len, zero), _mm_cmplt_ps(len, inf));
    const __m128 px = _mm_and_ps(ok, _mm_div_ps(nx, len)), py = _mm_and_ps(ok, _mm_div_ps(ny, len));
    const __m128 pz = Where(ok, _mm_div_ps(one, len), one);
    // x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3
    const __m128 lo = _mm_unpacklo_ps(px, py), hi = _mm_unpackhi_ps(px, py);  // x0 y0 x1 y1, x2 y2 x3 y3
    const __m128 zx1 = _mm_shuffle_ps(pz, lo, _MM_SHUFFLE(2, 2, 0, 0));      // z0 z0 x1 x1
    const __m128 yz1 = _mm_shuffle_ps(lo, pz, _MM_SHUFFLE(1, 1, 3, 3));      // y1 y1 z1 z1
    const __m128 zx3 = _mm_shuffle_ps(pz, hi, _MM_SHUFFLE(2, 2, 2, 2));      // z2 z2 x3 x3
    const __m128 yz3 = _mm_shuffle_ps(hi, pz, _MM_SHUFFLE(3, 3, 3, 3));      // y3 y3 z3 z3
    _mm_storeu_ps(out, _mm_shuffle_ps(lo, zx1, _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(out + 4, _mm_shuffle_ps(yz1, hi, _MM_SHUFFLE(1, 0, 2, 0)));
    _mm_storeu_ps(out + 8, _mm_shuffle_ps(zx3, yz3, _MM_SHUFFLE(2, 0, 2, 0)));
  }
  HeightRows rest = {a.above + x, a.t + x, a.below + x, a.rAbove + x, a.r + x, a.rBelow + x};
  NormalsScalar(rest, count - x, scale, twoDu, twoDv, out);
}
#endif

}  // namespace

extern const NormalRowKernels kNormalRowScalar = {NormalsScalar};
#if defined(__SSE2__)
extern const NormalRowKernels kNormalRowSse2 = {NormalsSse2};
#if defined(__x86_64__) || defined(__i386__)
constinit CpuDispatch<NormalRowKernels> normalRow(&kNormalRowSse2, &kNormalRowAvx2, &kNormalRowAvx512);
#else
constinit CpuDispatch<NormalRowKernels> normalRow(&kNormalRowSse2, nullptr, nullptr);
#endif
#else
constinit CpuDispatch<NormalRowKernels> normalRow(&kNormalRowScalar, nullptr, nullptr);
#endif

namespace {
const ChooseAtLoad chooseNormalRow(normalRow);
}  // namespace
