// The gradient lookup written once over lanes of doubles: one sample's channels side by
// side (red, green, blue and a spare lane, W at a time), and a row's samples W at a time
// through the one segment search. Every lane does LookupGradientReference's double steps,
// roundings and truncation (gradient_reference.cpp), without FMA.
//
// Included only by the files that build a table of it (gradient_kernels.cpp for scalar and
// SSE2 lanes, gradient_avx2.cpp for AVX2). Internal linkage and compiler built-ins only: a
// file built for AVX2 must not emit a shared inline function that the linker could then
// hand to callers on other processors.
#pragma once

#include <cstdint>

#include "engine/gradient_kernel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace {

constexpr float kPositionStep = 1.0f / 300.0f;
constexpr float kToUnit = 1.0f / 255.0f;

// The truncation's bounds: beyond them it saturates.
constexpr double kLowest = -2147483648.0, kHighest = 2147483647.0;

// An AColor's bits in its halves, which are the registers it goes back in: bit-cast from
// them in the return statement, GCC moves the upper half alone, where otherwise the whole
// passes through memory.
typedef float HalfColour __attribute__((vector_size(8)));
struct ColourHalves {
  HalfColour low, high;
};
ColourHalves Halves(Rgba c) {
#if defined(__SSE2__)
  __m128 v = __m128(c), high = _mm_movehl_ps(v, v);
  return {HalfColour(_mm_cvtsi128_si64(_mm_castps_si128(v))),
          HalfColour(_mm_cvtsi128_si64(_mm_castps_si128(high)))};
#else
  return {__builtin_shufflevector(c, c, 0, 1), __builtin_shufflevector(c, c, 2, 3)};
#endif
}

int32_t KeyChannel(const GradientKey& k, int c) { return c == 0 ? k.red : c == 1 ? k.green : k.blue; }

// One double.
struct ScalarLanes {
  static constexpr int W = 1;
  using D = double;
  using M = bool;
  using Index = int;
  using Ints = int32_t;
  static D Splat(double v) { return v; }
  static D Load(const double* p) { return *p; }
  // Channel c of a key (red, green, blue), as a double.
  static D Key(const GradientKey& k, int c) { return double(KeyChannel(k, c)); }
  static D ToFloat(D v) {
    float f = float(v);
#if defined(__x86_64__) || defined(__i386__)
    // GCC 12 drops this rounding to float when it puts two neighbouring slopes in one
    // vector (seen with -O2 on Linux and with MinGW-w64): the empty statement keeps it.
    __asm__("" : "+x"(f));
#endif
    return double(f);
  }
  // NaN to 0, then saturation at either end: truncation is then defined for any value.
  static D Guard(D v) {
    if (!(v == v)) return 0.0;
    return v < kLowest ? kLowest : (v > kHighest ? kHighest : v);
  }
  static Ints Trunc(D v) { return int32_t(v); }
  // The truncation before any guard: here an unguarded conversion out of range would be
  // undefined, so the guarded one, which needs no second look.
  static Ints RawTrunc(D v) { return Trunc(Guard(v)); }
  static bool AnyNegative(Ints) { return false; }
  static Rgba Colour(const Ints* c) {
    return Rgba{float(c[0]) * kToUnit, float(c[1]) * kToUnit, float(c[2]) * kToUnit, 1.0f};
  }
  // The search: W samples.
  static D Samples(const float* t) { return double(*t); }
  static M Lt(D a, D b) { return a < b; }
  static M Ge(D a, D b) { return a >= b; }
  static M AndNot(M a, M b) { return !a && b; }  // b where not a
  static M Or(M a, M b) { return a || b; }
  template <class V>
  static V Sel(M m, V a, V b) { return m ? a : b; }
  static bool All(M m) { return m; }
  static Index IndexOf(int k) { return k; }
  static M AtLeast2(Index d) { return d >= 2; }
  static void Put(int32_t* d, double* x, Index di, D xi) { *d = di, *x = xi; }
};

#if defined(__SSE2__)
// Two doubles: red and green, then blue and a spare lane.
struct Sse2Lanes {
  static constexpr int W = 2;
  using D = __m128d;
  using M = __m128d;
  using Index = __m128d;
  using Ints = __m128i;
  static D Splat(double v) { return _mm_set1_pd(v); }
  static D Load(const double* p) { return _mm_load_pd(p); }
  // Channels c and c + 1 of a key: its last three fields, (red, green, blue, 0) once shifted.
  static D Key(const GradientKey& k, int c) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&k));
    return _mm_cvtepi32_pd(c == 0 ? _mm_srli_si128(v, 4) : _mm_srli_si128(v, 12));
  }
  static D ToFloat(D v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
  static D Guard(D v) {
    v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
    return _mm_min_pd(_mm_max_pd(v, _mm_set1_pd(kLowest)), _mm_set1_pd(kHighest));
  }
  static Ints Trunc(D v) { return _mm_cvttpd_epi32(v); }
  static Ints RawTrunc(D v) { return _mm_cvttpd_epi32(v); }
  static bool AnyNegative(Ints c) { return _mm_movemask_ps(_mm_castsi128_ps(c)) != 0; }
  // The spare lane's 0 times 0 gives +0, and alpha's bits then make it 1.
  static Rgba Colour(const Ints* c) {
    __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi64(c[0], c[1])),
                          _mm_setr_ps(kToUnit, kToUnit, kToUnit, 0.0f));
    return Rgba(_mm_or_ps(f, _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f)));
  }
  static D Samples(const float* t) {
    __m128 two;
    __builtin_memcpy(&two, t, 8);
    return _mm_cvtps_pd(two);
  }
  static M Lt(D a, D b) { return _mm_cmplt_pd(a, b); }
  static M Ge(D a, D b) { return _mm_cmpge_pd(a, b); }
  static M AndNot(M a, M b) { return _mm_andnot_pd(a, b); }
  static M Or(M a, M b) { return _mm_or_pd(a, b); }
  static D Sel(M m, D a, D b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); }
  static bool All(M m) { return _mm_movemask_pd(m) == 3; }
  static Index IndexOf(int k) { return _mm_set1_pd(double(k)); }
  static M AtLeast2(Index d) { return _mm_cmpge_pd(d, _mm_set1_pd(2.0)); }
  static void Put(int32_t* d, double* x, Index di, D xi) {
    __m128i i = _mm_cvttpd_epi32(di);
    __builtin_memcpy(d, &i, 8);
    _mm_storeu_pd(x, xi);
  }
};
#endif

#if defined(__AVX2__)
// Four doubles: red, green, blue and a spare lane.
struct Avx2Lanes {
  static constexpr int W = 4;
  using D = __m256d;
  using M = __m256d;
  using Index = __m256d;
  using Ints = __m128i;
  static D Splat(double v) { return _mm256_set1_pd(v); }
  static D Load(const double* p) { return _mm256_loadu_pd(p); }
  static D Key(const GradientKey& k, int) {
    return _mm256_cvtepi32_pd(_mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&k)), 4));
  }
  static D ToFloat(D v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
  static D Guard(D v) {
    v = _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q));
    return _mm256_min_pd(_mm256_max_pd(v, _mm256_set1_pd(kLowest)), _mm256_set1_pd(kHighest));
  }
  static Ints Trunc(D v) { return _mm256_cvttpd_epi32(v); }
  static Ints RawTrunc(D v) { return _mm256_cvttpd_epi32(v); }
  static bool AnyNegative(Ints c) { return _mm_movemask_ps(_mm_castsi128_ps(c)) != 0; }
  static Rgba Colour(const Ints* c) {
    __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(c[0]), _mm_setr_ps(kToUnit, kToUnit, kToUnit, 0.0f));
    return Rgba(_mm_or_ps(f, _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f)));
  }
  static D Samples(const float* t) { return _mm256_cvtps_pd(_mm_loadu_ps(t)); }
  static M Lt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static M Ge(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
  static M AndNot(M a, M b) { return _mm256_andnot_pd(a, b); }
  static M Or(M a, M b) { return _mm256_or_pd(a, b); }
  static D Sel(M m, D a, D b) { return _mm256_blendv_pd(b, a, m); }
  static bool All(M m) { return _mm256_movemask_pd(m) == 15; }
  static Index IndexOf(int k) { return _mm256_set1_pd(double(k)); }
  static M AtLeast2(Index d) { return _mm256_cmp_pd(d, _mm256_set1_pd(2.0), _CMP_GE_OQ); }
  static void Put(int32_t* d, double* x, Index di, D xi) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_cvttpd_epi32(di));
    _mm256_storeu_pd(x, xi);
  }
};
#endif

template <class L>
struct GradientKernel {
  using D = typename L::D;
  static constexpr int kParts = (3 + L::W - 1) / L::W;  // vectors a colour takes

  // Where W samples t fall among the n keys, P(i) being key i's position: the first key at
  // or beyond t, which ends t's segment (from 2 on, its start is the key before, at
  // `start`); 1 for a t at or before the first key, and for NaN, which finds none; 0 past
  // the last key. One lane's steps are the search of LookupGradientReference.
  struct Where {
    typename L::Index d;
    D start;
  };
  template <class Position>
  static Where Search(int n, Position P, D t) {
    typename L::M found = L::Lt(L::Splat(P(n)), t);
    Where w{L::Sel(found, L::IndexOf(0), L::IndexOf(1)), L::Splat(0.0)};
    D before = L::Splat(P(1));
    found = L::Or(found, L::Ge(before, t));
    for (int k = 2; k <= n && !L::All(found); k++) {
      D at = L::Splat(P(k));
      typename L::M hit = L::AndNot(found, L::Ge(at, t));
      w.d = L::Sel(hit, L::IndexOf(k), w.d);
      w.start = L::Sel(hit, before, w.start);
      found = L::Or(found, hit);
      before = at;
    }
    return w;
  }

  // trunc(x * slope + channel) / 255 for red, green and blue. The guard only where the
  // processor's truncation gives INT_MIN (NaN, out of range, or INT_MIN itself), found
  // among the negative results, which only a file's channels give: a colour then waits on
  // a test that is predicted, not on the guard's four steps.
  template <class Slope, class Channel>
  static Rgba Channels(double x, Slope slope, Channel channel) {
    D v[kParts];
    typename L::Ints c[kParts];
    bool negative = false;
    for (int p = 0; p < kParts; p++) {
      v[p] = L::Splat(x) * slope(p) + channel(p);
      c[p] = L::RawTrunc(v[p]);
      negative |= L::AnyNegative(c[p]);
    }
    if (__builtin_expect(negative, 0))
      for (int p = 0; p < kParts; p++) c[p] = L::Trunc(L::Guard(v[p]));
    return L::Colour(c);
  }

  // One sample; the channels in L's lanes. A key's own colour (before the first key, past
  // the last) is the segment from the key to itself: a slope of 0 from its channel.
  static AColor Point(const GradientTable& g, float t) {
    // UsableKeyCount, which this file may not call; a count out of 1..kMaxKeys aside first.
    int n = g.keyCount;
    if (__builtin_expect(uint32_t(n) - 1u >= uint32_t(kMaxKeys), 0)) {
      if (n < 1) return Transparent();
      n = kMaxKeys;
    }
    auto P = [](const GradientKey* k) { return double(k->position) * double(kPositionStep); };
    // Search's steps for one sample, walking the keys themselves: the segment's keys and
    // positions come out of the walk as they are found.
    const double at = double(t);
    const GradientKey* const last = &g.keys[n];
    const GradientKey* a = last;
    const GradientKey* b = last;
    double x = 0.0, span = 1.0;
    if (!(P(last) < at)) {
      a = b = &g.keys[1];
      double before = P(a);
      if (!(before >= at)) {
        for (const GradientKey* k = a + 1; k <= last; k++) {
          double p = P(k);
          if (p >= at) {
            a = k - 1, b = k;
            x = at - before;
            span = p - before;
            break;
          }
          before = p;
        }
      }
    }
    Rgba c = Channels(
        x, [&](int p) { return L::ToFloat((L::Key(*b, p * L::W) - L::Key(*a, p * L::W)) / L::Splat(span)); },
        [&](int p) { return L::Key(*a, p * L::W); });
    return __builtin_bit_cast(AColor, Halves(c));
  }
  // An empty table's: out of line, so that the usual return alone gives the colour back.
  __attribute__((noinline, cold)) static AColor Transparent() {
    return __builtin_bit_cast(AColor, Halves(Rgba{0, 0, 0, 0}));
  }

  // A row: its samples' segments and offsets W at a time, then each sample's channels
  // from the segments worked out beforehand, a block at a time, each pass a plain loop.
  static void Row(const GradientSegments& s, const float* t, int n, AColor* out) {
    static_assert(sizeof(Rgba) == sizeof(AColor));
    if (!s.table) {
      for (int i = 0; i < n; i++) out[i] = Point(*s.g, t[i]);
      return;
    }
    constexpr int kBlock = 64;
    int32_t seg[kBlock + L::W];
    double xs[kBlock + L::W];
    for (int i0 = 0; i0 < n; i0 += kBlock) {
      int m = n - i0 < kBlock ? n - i0 : kBlock;
      const float* tb = t + i0;
      for (int i = 0; i < m; i += L::W) {
        D ts;
        if (i + L::W <= m) {
          ts = L::Samples(tb + i);
        } else {
          // A short last group repeats its last sample.
          float ti[L::W];
          for (int j = 0; j < L::W; j++) ti[j] = tb[i + j < m ? i + j : m - 1];
          ts = L::Samples(ti);
        }
        Where w = Search(s.n, [&](int k) { return s.p[k]; }, ts);
        L::Put(seg + i, xs + i, w.d, L::Sel(L::AtLeast2(w.d), ts - w.start, L::Splat(0.0)));
      }
      for (int i = 0; i < m; i++) {
        const GradientSegments::Segment& g = s.segment[seg[i]];
        Rgba c = Channels(xs[i], [&](int p) { return L::Load(g.slope + p * L::W); },
                          [&](int p) { return L::Load(g.channel + p * L::W); });
        __builtin_memcpy(static_cast<void*>(out + i0 + i), &c, sizeof c);
      }
    }
  }
};

template <class L>
constexpr GradientKernels MakeGradientKernels() {
  return {GradientKernel<L>::Point, GradientKernel<L>::Row};
}

}  // namespace
