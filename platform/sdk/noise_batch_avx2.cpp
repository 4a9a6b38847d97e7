// The eight-lane noise in AVX2. Built with -mavx2 and without FMA: every step is the same
// single-precision operation, in the same order, as the one-point code in noise.cpp, so
// each lane rounds exactly as it does. Nothing but intrinsics is included here, so that
// no shared inline function is compiled for AVX2 and then picked by the linker for
// callers on other processors.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstdint>

#include "sdk/noise_batch_kernels.h"

namespace {

using V = __m256;
using VI = __m256i;

constexpr float kPeriod = 256.0f;
constexpr float kInvPeriod = 1.0f / 256.0f;
constexpr float kAmplitude = 0.5f;
constexpr float kIntegralLimit = 2147483648.0f;

inline V Set(float f) { return _mm256_set1_ps(f); }
inline VI SetI(uint32_t i) { return _mm256_set1_epi32(int32_t(i)); }
inline V Mask(VI m) { return _mm256_castsi256_ps(m); }
inline V Add(V a, V b) { return _mm256_add_ps(a, b); }
inline V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
inline V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
// b where the mask is set, else a.
inline V Select(V a, V b, V mask) { return _mm256_blendv_ps(a, b, mask); }

inline V Reduce(V c) {
  V r = Sub(c, Mul(_mm256_floor_ps(Mul(c, Set(kInvPeriod))), Set(kPeriod)));
  r = Select(r, Sub(r, Set(kPeriod)), _mm256_cmp_ps(r, Set(kPeriod), _CMP_GE_OQ));
  return _mm256_and_ps(r, _mm256_cmp_ps(r, _mm256_setzero_ps(), _CMP_GE_OQ));
}

inline VI Hash(VI h) {
  h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 16));
  h = _mm256_mullo_epi32(h, SetI(0x7feb352dU));
  h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 15));
  h = _mm256_mullo_epi32(h, SetI(0x846ca68bU));
  return _mm256_xor_si256(h, _mm256_srli_epi32(h, 16));
}

inline VI Xor(VI a, VI b) { return _mm256_xor_si256(a, b); }

// Hash bit `bit` moved to the sign bit, the only bit that blendv reads; alone there, it is
// also the sign flip that the one-point code applies for that bit.
template <int bit>
inline V BitToSign(VI h) {
  if constexpr (bit == 0) return Mask(_mm256_slli_epi32(h, 31));
  else return Mask(_mm256_slli_epi32(_mm256_srli_epi32(h, bit), 31));
}
// Only the sign bit of the result is meaningful: set where the hash has bit `bit`.
template <int bit>
inline V BitMask(VI h) { return Mask(_mm256_slli_epi32(h, 31 - bit)); }

// u: x for h&15 < 8, else y. v: y below 4; x for 12 and 14; z otherwise.
inline V Grad3(VI h, V x, V y, V z) {
  V b3 = BitMask<3>(h), b2 = BitMask<2>(h);
  V s0 = BitToSign<0>(h);
  V u = Select(x, y, b3);
  V v = Select(y, z, _mm256_or_ps(b3, b2));
  v = Select(v, x, _mm256_andnot_ps(s0, _mm256_and_ps(b3, b2)));
  return Add(_mm256_xor_ps(u, s0), _mm256_xor_ps(v, BitToSign<1>(h)));
}

// a: x for h&31 < 24, else y. b: y below 16, else z. c: z below 8, else w.
inline V Grad4(VI h, V x, V y, V z, V w) {
  V b4 = BitMask<4>(h), b3 = BitMask<3>(h);
  V a = Select(x, y, _mm256_and_ps(b4, b3));
  V b = Select(y, z, b4);
  V c = Select(z, w, _mm256_or_ps(b4, b3));
  return Add(Add(_mm256_xor_ps(a, BitToSign<0>(h)), _mm256_xor_ps(b, BitToSign<1>(h))),
             _mm256_xor_ps(c, BitToSign<2>(h)));
}

inline V Fade(V t) {
  return Mul(Mul(Mul(t, t), t), Add(Mul(t, Sub(Mul(t, Set(6.0f)), Set(15.0f))), Set(10.0f)));
}
inline V Lerp(V t, V a, V b) { return Add(a, Mul(t, Sub(b, a))); }

inline V Finish(V n) {
  n = Mul(n, Set(kAmplitude));
  n = Select(n, Set(1.0f), _mm256_cmp_ps(n, Set(1.0f), _CMP_GT_OQ));
  return Select(n, Set(-1.0f), _mm256_cmp_ps(n, Set(-1.0f), _CMP_LT_OQ));
}

struct Cell {
  VI i0, i1;
  V f0, f1;
};

inline Cell Split(V c) {
  V r = Reduce(c);
  V fl = _mm256_floor_ps(r);
  VI i = _mm256_cvttps_epi32(fl);  // fl is in [0, 255]
  V f0 = Sub(r, fl);
  return {i, _mm256_and_si256(_mm256_add_epi32(i, SetI(1)), SetI(255)), f0, Sub(f0, Set(1.0f))};
}

inline VI MulC(VI i, uint32_t c) { return _mm256_mullo_epi32(i, SetI(c)); }

V Noise3(V px, V py, V pz) {
  Cell X = Split(px), Y = Split(py), Z = Split(pz);
  V u = Fade(X.f0), v = Fade(Y.f0), w = Fade(Z.f0);
  VI x0 = MulC(X.i0, 0x8da6b343U), x1 = MulC(X.i1, 0x8da6b343U);
  VI y0 = MulC(Y.i0, 0xd8163841U), y1 = MulC(Y.i1, 0xd8163841U);
  VI z0 = MulC(Z.i0, 0xcb1ab31fU), z1 = MulC(Z.i1, 0xcb1ab31fU);
  // The hash's input is an exclusive or, so the (y, z) parts are combined once for both x.
  VI yz00 = Xor(y0, z0), yz10 = Xor(y1, z0), yz01 = Xor(y0, z1), yz11 = Xor(y1, z1);
  auto H = [](VI x, VI yz) { return Hash(Xor(x, yz)); };
  V x00 = Lerp(u, Grad3(H(x0, yz00), X.f0, Y.f0, Z.f0), Grad3(H(x1, yz00), X.f1, Y.f0, Z.f0));
  V x10 = Lerp(u, Grad3(H(x0, yz10), X.f0, Y.f1, Z.f0), Grad3(H(x1, yz10), X.f1, Y.f1, Z.f0));
  V x01 = Lerp(u, Grad3(H(x0, yz01), X.f0, Y.f0, Z.f1), Grad3(H(x1, yz01), X.f1, Y.f0, Z.f1));
  V x11 = Lerp(u, Grad3(H(x0, yz11), X.f0, Y.f1, Z.f1), Grad3(H(x1, yz11), X.f1, Y.f1, Z.f1));
  return Finish(Lerp(w, Lerp(v, x00, x10), Lerp(v, x01, x11)));
}

V Noise4(V px, V py, V pz, V pw) {
  Cell X = Split(px), Y = Split(py), Z = Split(pz), W = Split(pw);
  V u = Fade(X.f0), v = Fade(Y.f0), s = Fade(Z.f0), t = Fade(W.f0);
  VI x0 = MulC(X.i0, 0x8da6b343U), x1 = MulC(X.i1, 0x8da6b343U);
  VI y0 = MulC(Y.i0, 0xd8163841U), y1 = MulC(Y.i1, 0xd8163841U);
  VI z0 = MulC(Z.i0, 0xcb1ab31fU), z1 = MulC(Z.i1, 0xcb1ab31fU);
  VI w0 = MulC(W.i0, 0x9e3779b1U), w1 = MulC(W.i1, 0x9e3779b1U);
  V zw[4];
  for (int k = 0; k < 4; k++) {
    VI zw_hash = Xor((k & 1) ? z1 : z0, (k & 2) ? w1 : w0);
    V fz = (k & 1) ? Z.f1 : Z.f0, fw = (k & 2) ? W.f1 : W.f0;
    auto H = [&](VI a, VI b) { return Hash(Xor(Xor(a, b), zw_hash)); };
    V a0 = Lerp(u, Grad4(H(x0, y0), X.f0, Y.f0, fz, fw), Grad4(H(x1, y0), X.f1, Y.f0, fz, fw));
    V a1 = Lerp(u, Grad4(H(x0, y1), X.f0, Y.f1, fz, fw), Grad4(H(x1, y1), X.f1, Y.f1, fz, fw));
    zw[k] = Lerp(v, a0, a1);
  }
  return Finish(Lerp(t, Lerp(s, zw[0], zw[1]), Lerp(s, zw[2], zw[3])));
}

inline V Abs(V a) { return _mm256_andnot_ps(Set(-0.0f), a); }

// Lanes where the coordinate can still give a non-zero noise value.
inline V Live(V c) {
  return _mm256_and_ps(_mm256_cmp_ps(c, _mm256_setzero_ps(), _CMP_NEQ_UQ),
                       _mm256_cmp_ps(Abs(c), Set(kIntegralLimit), _CMP_LT_OQ));
}
inline V Live(V x, V y, V z) { return _mm256_or_ps(_mm256_or_ps(Live(x), Live(y)), Live(z)); }
inline bool None(V mask) { return _mm256_movemask_ps(mask) == 0; }

void Noise3x8(const float* x, const float* y, const float* z, float* out) {
  _mm256_storeu_ps(out, Noise3(_mm256_loadu_ps(x), _mm256_loadu_ps(y), _mm256_loadu_ps(z)));
}

void Noise4x8(const float* x, const float* y, const float* z, const float* w, float* out) {
  _mm256_storeu_ps(out, Noise4(_mm256_loadu_ps(x), _mm256_loadu_ps(y), _mm256_loadu_ps(z),
                               _mm256_loadu_ps(w)));
}

// Each lane leaves the octave loop where its one-point loop would: when f reaches its
// frequency, or when its scaled point has settled on the lattice. The first octave's point
// is p * 1, which is p exactly, so a given noise3(p) serves for it.
void Turbulence8(const float* x, const float* y, const float* z, const float* freq,
                 const float* first, float* out) {
  V px = _mm256_loadu_ps(x), py = _mm256_loadu_ps(y), pz = _mm256_loadu_ps(z);
  V fr = _mm256_loadu_ps(freq);
  V sum = _mm256_setzero_ps();
  V active = Mask(_mm256_set1_epi32(-1));
  for (float f = 1.0f;; f *= 2.0f) {
    V fv = Set(f);
    active = _mm256_and_ps(active, _mm256_cmp_ps(fv, fr, _CMP_LT_OQ));
    if (None(active)) break;
    V qx = Mul(px, fv), qy = Mul(py, fv), qz = Mul(pz, fv);
    active = _mm256_and_ps(active, Live(qx, qy, qz));
    if (None(active)) break;
    V n = (f == 1.0f && first) ? _mm256_loadu_ps(first) : Noise3(qx, qy, qz);
    V term = _mm256_div_ps(Abs(n), fv);
    sum = Select(sum, Add(sum, term), active);
  }
  _mm256_storeu_ps(out, sum);
}

// A lane that the one-point loop would have returned from is frozen in `done`.
bool FBm1x8(const float* x, const float* y, const float* z, int32_t whole, float frac,
            float ratio, float lacunarity, bool canSettle, float* out, float* first) {
  V px = _mm256_loadu_ps(x), py = _mm256_loadu_ps(y), pz = _mm256_loadu_ps(z);
  V lac = Set(lacunarity);
  V value = _mm256_setzero_ps();
  V done = _mm256_setzero_ps();
  V all = Mask(_mm256_set1_epi32(-1));
  float weight = 1.0f;
  bool gotFirst = false;
  // The first octave's point is p itself: its noise is handed back when asked for.
  auto octave = [&](int32_t i) {
    V n = Noise3(px, py, pz);
    if (i == 0 && first) {
      _mm256_storeu_ps(first, n);
      gotFirst = true;
    }
    return n;
  };
  auto settle = [&] {
    if (canSettle && __builtin_isfinite(weight))
      done = _mm256_or_ps(done, _mm256_andnot_ps(Live(px, py, pz), all));
  };
  for (int32_t i = 0; i < whole; i++) {
    settle();
    if (_mm256_movemask_ps(done) == 0xFF) break;
    value = Select(Add(value, Mul(octave(i), Set(weight))), value, done);
    weight *= ratio;
    px = Mul(px, lac);
    py = Mul(py, lac);
    pz = Mul(pz, lac);
  }
  if (frac > 0.0f) {
    settle();
    if (_mm256_movemask_ps(done) != 0xFF)
      value = Select(Add(value, Mul(Mul(Set(frac), octave(whole)), Set(weight))), value, done);
  }
  _mm256_storeu_ps(out, value);
  return gotFirst;
}

// One point, its eight corners in the eight lanes (lane k: x from bit 0, y from bit 1, z
// from bit 2), then the interpolations in the one-point code's order.
float Noise3One(float x, float y, float z) {
  Cell c = Split(_mm256_setr_ps(x, y, z, 0, 0, 0, 0, 0));
  // [x0, y0, z0, -, x1, y1, z1, -] with their hash multipliers applied.
  VI m = _mm256_mullo_epi32(_mm256_permute2x128_si256(c.i0, c.i1, 0x20),
                            _mm256_setr_epi32(int32_t(0x8da6b343U), int32_t(0xd8163841U),
                                              int32_t(0xcb1ab31fU), 0, int32_t(0x8da6b343U),
                                              int32_t(0xd8163841U), int32_t(0xcb1ab31fU), 0));
  V f = _mm256_permute2f128_ps(c.f0, c.f1, 0x20);
  const VI ix = _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4);
  const VI iy = _mm256_setr_epi32(1, 1, 5, 5, 1, 1, 5, 5);
  const VI iz = _mm256_setr_epi32(2, 2, 2, 2, 6, 6, 6, 6);
  VI h = Hash(Xor(Xor(_mm256_permutevar8x32_epi32(m, ix), _mm256_permutevar8x32_epi32(m, iy)),
                  _mm256_permutevar8x32_epi32(m, iz)));
  V g = Grad3(h, _mm256_permutevar8x32_ps(f, ix), _mm256_permutevar8x32_ps(f, iy),
              _mm256_permutevar8x32_ps(f, iz));
  V fade = Fade(c.f0);
  V u = _mm256_permutevar8x32_ps(fade, _mm256_set1_epi32(0));
  V v = _mm256_permutevar8x32_ps(fade, _mm256_set1_epi32(1));
  // Along x: lanes 0, 1 | 4, 5 hold x00, x10 | x01, x11.
  V a = _mm256_shuffle_ps(g, g, 0x88), b = _mm256_shuffle_ps(g, g, 0xDD);
  V xs = Lerp(u, a, b);
  // Along y: lane 0 | lane 4 hold the z0 and z1 values.
  V ys = Lerp(v, _mm256_shuffle_ps(xs, xs, 0x00), _mm256_shuffle_ps(xs, xs, 0x55));
  __m128 lo = _mm256_castps256_ps128(ys), hi = _mm256_extractf128_ps(ys, 1);
  __m128 w = _mm256_castps256_ps128(_mm256_permutevar8x32_ps(fade, _mm256_set1_epi32(2)));
  __m128 n = _mm_add_ss(lo, _mm_mul_ss(w, _mm_sub_ss(hi, lo)));
  return _mm_cvtss_f32(_mm256_castps256_ps128(Finish(_mm256_castps128_ps256(n))));
}

// One point in four dimensions: sixteen corners in two vectors, the first with the lower w
// corner, each laid out as in Noise3One.
float Noise4One(float x, float y, float z, float wc) {
  Cell c = Split(_mm256_setr_ps(x, y, z, wc, 0, 0, 0, 0));
  // [x0, y0, z0, w0, x1, y1, z1, w1] with their hash multipliers applied.
  VI m = _mm256_mullo_epi32(_mm256_permute2x128_si256(c.i0, c.i1, 0x20),
                            _mm256_setr_epi32(int32_t(0x8da6b343U), int32_t(0xd8163841U),
                                              int32_t(0xcb1ab31fU), int32_t(0x9e3779b1U),
                                              int32_t(0x8da6b343U), int32_t(0xd8163841U),
                                              int32_t(0xcb1ab31fU), int32_t(0x9e3779b1U)));
  V f = _mm256_permute2f128_ps(c.f0, c.f1, 0x20);
  const VI ix = _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4);
  const VI iy = _mm256_setr_epi32(1, 1, 5, 5, 1, 1, 5, 5);
  const VI iz = _mm256_setr_epi32(2, 2, 2, 2, 6, 6, 6, 6);
  VI xyz = Xor(Xor(_mm256_permutevar8x32_epi32(m, ix), _mm256_permutevar8x32_epi32(m, iy)),
               _mm256_permutevar8x32_epi32(m, iz));
  V fx = _mm256_permutevar8x32_ps(f, ix), fy = _mm256_permutevar8x32_ps(f, iy);
  V fz = _mm256_permutevar8x32_ps(f, iz);
  V fade = Fade(c.f0);
  V u = _mm256_permutevar8x32_ps(fade, _mm256_set1_epi32(0));
  V v = _mm256_permutevar8x32_ps(fade, _mm256_set1_epi32(1));
  // Lane 0 | lane 4 of the result: the corners' value for z0 | z1 at one w corner.
  auto half = [&](int wLane) {
    VI iw = _mm256_set1_epi32(wLane);
    V g = Grad4(Hash(Xor(xyz, _mm256_permutevar8x32_epi32(m, iw))), fx, fy, fz,
                _mm256_permutevar8x32_ps(f, iw));
    V xs = Lerp(u, _mm256_shuffle_ps(g, g, 0x88), _mm256_shuffle_ps(g, g, 0xDD));
    return Lerp(v, _mm256_shuffle_ps(xs, xs, 0x00), _mm256_shuffle_ps(xs, xs, 0x55));
  };
  V w0 = half(3), w1 = half(7);
  __m128 sv = _mm256_castps256_ps128(_mm256_permutevar8x32_ps(fade, _mm256_set1_epi32(2)));
  __m128 tv = _mm256_castps256_ps128(_mm256_permutevar8x32_ps(fade, _mm256_set1_epi32(3)));
  auto lerp1 = [](__m128 t, __m128 a, __m128 b) { return _mm_add_ss(a, _mm_mul_ss(t, _mm_sub_ss(b, a))); };
  __m128 a = lerp1(sv, _mm256_castps256_ps128(w0), _mm256_extractf128_ps(w0, 1));
  __m128 b = lerp1(sv, _mm256_castps256_ps128(w1), _mm256_extractf128_ps(w1, 1));
  __m128 n = lerp1(tv, a, b);
  return _mm_cvtss_f32(_mm256_castps256_ps128(Finish(_mm256_castps128_ps256(n))));
}

}  // namespace

extern const NoiseBatchKernels kNoiseBatchAvx2 = {Noise3x8, Noise4x8, Turbulence8, FBm1x8,
                                                  Noise3One, Noise4One};

#endif
