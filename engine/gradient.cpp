#include "engine/gradient.h"

#include <cmath>
#include <atomic>
#include <cstdint>

#include "engine/trunc_to_int.h"
#include "platform/sdk/cpu_paths.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

void Swap(GradientKey& a, GradientKey& b) {
  GradientKey t = a;
  a = b;
  b = t;
}

bool ValidKey(int k) { return k >= 1 && k <= kMaxKeys; }

}  // namespace

void ResetGradient(GradientTable& g) {
  g.keyCount = 2;
  g.keys[1] = {0, 33, 0, 44};
  g.keys[2] = {300, 161, 205, 255};
}

int InsertKey(GradientTable& g, int p) {
  int n = g.keyCount;
  if (n >= kMaxKeys) return 0;
  if (n < 1) {
    g.keyCount = 1;
    g.keys[1] = {p, 0, 0, 0};
    return 1;
  }
  int k = n + 1;
  if (!(p > g.keys[n].position)) {
    for (k = 1; k < n && g.keys[k].position < p; k++) {
    }
  }
  g.keyCount = n + 1;
  for (int i = n; i >= k; i--) g.keys[i + 1] = g.keys[i];
  GradientKey& key = g.keys[k];
  key.position = p;
  if (k > 1 && k < n + 1) {
    const GradientKey& a = g.keys[k - 1];
    const GradientKey& b = g.keys[k + 1];
    double span = double(int64_t(b.position) - a.position);
    double x = double(int64_t(p) - a.position);
    auto channel = [&](int32_t ac, int32_t bc) {
      double slope = double(int64_t(bc) - ac) / span;
      return TruncToInt(std::trunc(x * slope + ac));
    };
    key.red = channel(a.red, b.red);
    key.green = channel(a.green, b.green);
    key.blue = channel(a.blue, b.blue);
  } else {
    const GradientKey& from = k == 1 ? g.keys[2] : g.keys[k - 1];
    key.red = from.red;
    key.green = from.green;
    key.blue = from.blue;
  }
  return k;
}

bool DeleteKey(GradientTable& g, int k) {
  if (g.keyCount < 3) return false;
  int n = UsableKeyCount(g);
  if (k < 1 || k > n) return false;
  for (int i = k; i < n; i++) g.keys[i] = g.keys[i + 1];
  g.keys[n] = {};
  g.keyCount = n - 1;
  return true;
}

int MoveKey(GradientTable& g, int k, int x) {
  int n = UsableKeyCount(g);
  if (k < 1 || k > n) return k;
  if (x > kGradientWidth) x = kGradientWidth;
  if (x < 0) x = 0;
  if (k < n && x > g.keys[k + 1].position) {
    Swap(g.keys[k], g.keys[k + 1]);
    k++;
  }
  if (k > 1 && x < g.keys[k - 1].position) {
    Swap(g.keys[k], g.keys[k - 1]);
    k--;
  }
  g.keys[k].position = x;
  return k;
}

void SetKeyColor(GradientTable& g, int k, uint32_t w) {
  if (!ValidKey(k)) return;
  g.keys[k].red = int32_t(w & 0xFF);
  g.keys[k].green = int32_t((w >> 8) & 0xFF);
  g.keys[k].blue = int32_t((w >> 16) & 0xFF);
}

uint32_t GetKeyColor(const GradientTable& g, int k) {
  if (!ValidKey(k)) return 0;
  const GradientKey& key = g.keys[k];
  return ((uint32_t(key.blue) & 0xFF) << 16) | ((uint32_t(key.green) & 0xFF) << 8) |
         (uint32_t(key.red) & 0xFF);
}

namespace {

constexpr float kPositionStep = 1.0f / 300.0f;
constexpr float kToUnit = 1.0f / 255.0f;

AColor Unit(const GradientKey& k) {
  return AColor(float(k.red) * kToUnit, float(k.green) * kToUnit, float(k.blue) * kToUnit, 1.0f);
}

// Where t falls among the n keys (P(i) is key i's position in [0, 1]): d is 0 past the
// last key, 1 at or before the first (and for a NaN t, which finds no key at or beyond it),
// otherwise the first key at or beyond t, which ends t's segment; from 2 on, start and end
// are P(d - 1) and P(d).
struct Found {
  int d;
  double start, end;
};
template <class Position>
Found SegmentOf(int n, Position P, float t) {
  if (P(n) < t) return {0, 0.0, 0.0};
  double end = P(1);
  if (end >= t) return {1, 0.0, 0.0};
  for (int d = 2; d <= n; d++) {
    double start = end;
    end = P(d);
    if (end >= t) return {d, start, end};
  }
  return {1, 0.0, 0.0};
}

// A channel's slope over a segment, a float, held as a double.
double Slope(int32_t ac, int32_t bc, double span) {
  float slope = float(double(int64_t(bc) - ac) / span);
#if defined(__x86_64__) || defined(__i386__)
  // GCC 12 drops this rounding to float when it puts two neighbouring slopes in one vector
  // (seen with -O2 on Linux and with MinGW-w64): the empty statement makes it keep the float.
  __asm__("" : "+x"(slope));
#endif
  return double(slope);
}

float Channel(double x, double slope, int32_t ac) {
  return float(TruncToInt(x * slope + double(ac))) * kToUnit;
}

#if defined(__x86_64__)
// A point's three channels as Slope, Channel and TruncToInt make them, side by side in
// vectors of doubles: the same operations and roundings without the scalar code's chain of
// tests. Each key's channels are its last three fields, (red, green, blue, 0) once shifted
// down. Out of line, and built from its lanes with alpha a constant, the colour goes back
// in registers; inline, GCC passes it through the stack.
__attribute__((noinline)) AColor ChannelsSse2(double x, const GradientKey& a,
                                              const GradientKey& b, double span) {
  __m128i ka = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&a));
  __m128i kb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&b));
  // (red, green) and (blue, 0).
  __m128d a01 = _mm_cvtepi32_pd(_mm_srli_si128(ka, 4)), a2 = _mm_cvtepi32_pd(_mm_srli_si128(ka, 12));
  __m128d b01 = _mm_cvtepi32_pd(_mm_srli_si128(kb, 4)), b2 = _mm_cvtepi32_pd(_mm_srli_si128(kb, 12));
  __m128d sp = _mm_set1_pd(span), xs = _mm_set1_pd(x);
  // The difference of two int32 is exact in double, as Slope's int64 one is.
  __m128d s01 = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_div_pd(_mm_sub_pd(b01, a01), sp)));
  __m128d s2 = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_div_pd(_mm_sub_pd(b2, a2), sp)));
  __m128d v01 = _mm_add_pd(_mm_mul_pd(xs, s01), a01), v2 = _mm_add_pd(_mm_mul_pd(xs, s2), a2);
  // TruncToInt: NaN to 0, then saturation at either end.
  const __m128d lo = _mm_set1_pd(-2147483648.0), hi = _mm_set1_pd(2147483647.0);
  v01 = _mm_min_pd(_mm_max_pd(_mm_and_pd(v01, _mm_cmpord_pd(v01, v01)), lo), hi);
  v2 = _mm_min_pd(_mm_max_pd(_mm_and_pd(v2, _mm_cmpord_pd(v2, v2)), lo), hi);
  __m128i i = _mm_unpacklo_epi64(_mm_cvttpd_epi32(v01), _mm_cvttpd_epi32(v2));
  __m128 c = _mm_mul_ps(_mm_cvtepi32_ps(i), _mm_set1_ps(kToUnit));
  return AColor(c[0], c[1], c[2], 1.0f);
}

// ChannelsSse2 with all three channels in one vector.
__attribute__((noinline, target("avx2"))) AColor ChannelsAvx2(double x, const GradientKey& a,
                                                              const GradientKey& b, double span) {
  __m256d ca = _mm256_cvtepi32_pd(_mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&a)), 4));
  __m256d cb = _mm256_cvtepi32_pd(_mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&b)), 4));
  __m256d s = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_div_pd(_mm256_sub_pd(cb, ca), _mm256_set1_pd(span))));
  __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(x), s), ca);
  v = _mm256_and_pd(v, _mm256_cmp_pd(v, v, _CMP_ORD_Q));
  v = _mm256_min_pd(_mm256_max_pd(v, _mm256_set1_pd(-2147483648.0)), _mm256_set1_pd(2147483647.0));
  __m128 c = _mm_mul_ps(_mm_cvtepi32_ps(_mm256_cvttpd_epi32(v)), _mm_set1_ps(kToUnit));
  return AColor(c[0], c[1], c[2], 1.0f);
}
#endif

// Lookups in AVX2 where the processor has it: -1 until the first lookup asks.
std::atomic<int> avx2Lookups{-1};

bool CpuHasAvx2() { return int(CpuPathAllowed()) >= int(CpuPath::Avx2); }

bool Avx2Lookups() {
  int v = avx2Lookups.load(std::memory_order_relaxed);
  if (v < 0) {
    v = CpuHasAvx2() ? 1 : 0;
    avx2Lookups.store(v, std::memory_order_relaxed);
  }
  return v != 0;
}

#if defined(__x86_64__)
AColor Channels(double x, const GradientKey& a, const GradientKey& b, double span);

// The first lookup chooses, out of line: the usual one then needs no frame, only calls in
// tail position.
__attribute__((noinline, cold)) AColor ChannelsFirst(double x, const GradientKey& a,
                                                     const GradientKey& b, double span) {
  Avx2Lookups();
  return Channels(x, a, b, span);
}

AColor Channels(double x, const GradientKey& a, const GradientKey& b, double span) {
  int v = avx2Lookups.load(std::memory_order_relaxed);
  if (v > 0) return ChannelsAvx2(x, a, b, span);
  if (v == 0) return ChannelsSse2(x, a, b, span);
  return ChannelsFirst(x, a, b, span);
}
#endif

}  // namespace

bool SetGradientVectors(bool on) {
  bool v = on && CpuHasAvx2();
  avx2Lookups.store(v ? 1 : 0, std::memory_order_relaxed);
  return v;
}

AColor LookupGradient(const GradientTable& g, float t) {
  int n = UsableKeyCount(g);
  if (n < 1) return AColor(0, 0, 0, 0);
  auto P = [&](int i) { return double(g.keys[i].position) * double(kPositionStep); };
  Found f = SegmentOf(n, P, t);
  int d = f.d;
  if (d < 2) return Unit(g.keys[d == 0 ? n : 1]);
  const GradientKey& a = g.keys[d - 1];
  const GradientKey& b = g.keys[d];
  double span = f.end - f.start;
  double x = double(t) - f.start;
#if defined(__x86_64__)
  return Channels(x, a, b, span);
#else
  return AColor(Channel(x, Slope(a.red, b.red, span), a.red),
                Channel(x, Slope(a.green, b.green, span), a.green),
                Channel(x, Slope(a.blue, b.blue, span), a.blue), 1.0f);
#endif
}

GradientLookup::GradientLookup(const GradientTable& g) : g_(g), n_(UsableKeyCount(g)) {
  bool ordered = true;
  for (int i = 1; i <= n_; i++) {
    p_[i] = double(g.keys[i].position) * double(kPositionStep);
    if (i > 1 && !(p_[i - 1] <= p_[i])) ordered = false;
  }
  // A short table in order gets every segment worked out now, so that a row needs no
  // branch on where its samples fall. Segments 0 and 1 are the last and the first key's
  // own colours: a slope of 0 from the key's channel at x = 0 gives exactly that colour.
  table_ = ordered && n_ >= 1 && n_ <= kTableKeys;
  if (!table_) return;
  auto small = [](int32_t c) { return c > -(1 << 30) && c < (1 << 30); };
  for (int i = 1; i <= n_; i++) {
    const GradientKey& k = g.keys[i];
    if (!small(k.red) || !small(k.green) || !small(k.blue)) smallChannels_ = false;
  }
  for (int d = 0; d <= n_; d++) {
    const GradientKey& a = g.keys[d < 2 ? (d == 0 ? n_ : 1) : d - 1];
    segments_[d] = {{0, 0, 0, 0}, {double(a.red), double(a.green), double(a.blue), 0},
                    d < 2 ? 0.0 : p_[d - 1]};
    if (d >= 2) {
      const GradientKey& b = g.keys[d];
      double span = p_[d] - p_[d - 1];
      segments_[d].slope[0] = Slope(a.red, b.red, span);
      segments_[d].slope[1] = Slope(a.green, b.green, span);
      segments_[d].slope[2] = Slope(a.blue, b.blue, span);
    }
  }
}

AColor GradientLookup::At(float t) {
  if (n_ < 1) return AColor(0, 0, 0, 0);
  return AtSegment(SegmentOf(n_, [&](int i) { return p_[i]; }, t).d, t);
}

AColor GradientLookup::AtSegment(int d, float t) {
  if (d < 2) return Unit(g_.keys[d == 0 ? n_ : 1]);
  const GradientKey& a = g_.keys[d - 1];
  if (d != segment_) {
    const GradientKey& b = g_.keys[d];
    double span = p_[d] - p_[d - 1];
    slope_[0] = Slope(a.red, b.red, span);
    slope_[1] = Slope(a.green, b.green, span);
    slope_[2] = Slope(a.blue, b.blue, span);
    segment_ = d;
  }
  double x = double(t) - p_[d - 1];
  return AColor(Channel(x, slope_[0], a.red), Channel(x, slope_[1], a.green),
                Channel(x, slope_[2], a.blue), 1.0f);
}

void GradientLookup::Row(const float* t, int n, AColor* out) {
  if (!table_) {
    for (int i = 0; i < n; i++) out[i] = At(t[i]);
    return;
  }
#if defined(__x86_64__) || defined(__i386__)
  if (smallChannels_ && Avx2Lookups()) {
    RowAvx2(t, n, out);
    return;
  }
#endif
  // Keys in order: the first key at or beyond t is one past the count of keys before it
  // (a NaN t counts every key, as the search does). Segments first, then the channels, a
  // block at a time: each pass is a plain loop without branches.
  constexpr int kBlock = 64;
  int32_t seg[kBlock];
  double xs[kBlock];
  const double last = p_[n_];
  for (int i0 = 0; i0 < n; i0 += kBlock) {
    int m = n - i0 < kBlock ? n - i0 : kBlock;
    for (int i = 0; i < m; i++) {
      double ti = double(t[i0 + i]);
      int32_t before = 0;
      for (int k = 1; k <= n_; k++) before += !(p_[k] >= ti);
      int32_t d = before >= n_ ? 1 : before + 1;
      seg[i] = last < ti ? 0 : d;
    }
    for (int i = 0; i < m; i++) {
      const Segment& s = segments_[seg[i]];
      xs[i] = seg[i] >= 2 ? double(t[i0 + i]) - s.start : 0.0;
    }
    // x lies in the segment (or is 0), so each value lies between its two keys' channels:
    // with channels of ordinary size the truncation needs no guard.
    for (int i = 0; i < m; i++) {
      const Segment& s = segments_[seg[i]];
      double x = xs[i];
      if (smallChannels_) {
        auto channel = [&](int c) { return float(int32_t(x * s.slope[c] + s.channel[c])) * kToUnit; };
        out[i0 + i] = AColor(channel(0), channel(1), channel(2), 1.0f);
      } else {
        auto channel = [&](int c) { return float(TruncToInt(x * s.slope[c] + s.channel[c])) * kToUnit; };
        out[i0 + i] = AColor(channel(0), channel(1), channel(2), 1.0f);
      }
    }
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Row's passes in AVX2 vectors of doubles: first the segment of each sample of a block and
// its x, four samples at a time; then each sample's three channels side by side, with the
// alpha of 1 in the fourth lane. Every lane does the scalar code's double operations,
// truncation and scaling (no FMA). In order, the keys before t are the first `before`, so
// the segment's start p(d - 1) is the last of them.
__attribute__((target("avx2"))) void GradientLookup::RowAvx2(const float* t, int n,
                                                             AColor* out) const {
  const int keys = n_;
  const __m256d one = _mm256_set1_pd(1.0), count = _mm256_set1_pd(double(keys));
  const __m256d last = _mm256_set1_pd(p_[keys]);
  const __m128 unit = _mm_setr_ps(kToUnit, kToUnit, kToUnit, 0.0f);
  const __m128 alpha = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
  constexpr int kBlock = 64;
  int32_t seg[kBlock];
  double xs[kBlock];
  for (int i0 = 0; i0 < n; i0 += kBlock) {
    int m = n - i0 < kBlock ? n - i0 : kBlock;
    const float* tb = t + i0;
    for (int i = 0; i < m; i += 4) {
      // A short last group repeats its last sample.
      __m128 t4;
      if (i + 4 <= m) {
        t4 = _mm_loadu_ps(tb + i);
      } else {
        float f[3];
        for (int j = 0; j < 3; j++) f[j] = tb[i + j < m ? i + j : m - 1];
        t4 = _mm_setr_ps(f[0], f[1], f[2], tb[m - 1]);
      }
      __m256d ts = _mm256_cvtps_pd(t4);
      // The keys before t (not at or beyond it, so NaN counts them all), as a double.
      __m256d before = _mm256_setzero_pd(), start = _mm256_setzero_pd();
      for (int k = 1; k <= keys; k++) {
        __m256d p = _mm256_broadcast_sd(&p_[k]), in = _mm256_cmp_pd(p, ts, _CMP_NGE_UQ);
        before = _mm256_add_pd(before, _mm256_and_pd(in, one));
        start = _mm256_blendv_pd(start, p, in);
      }
      // d = 1 when every key is before t, else before + 1; 0 past the last key.
      __m256d all = _mm256_cmp_pd(before, count, _CMP_GE_OQ);
      __m256d past = _mm256_cmp_pd(last, ts, _CMP_LT_OQ);
      __m256d d = _mm256_andnot_pd(past, _mm256_blendv_pd(_mm256_add_pd(before, one), one, all));
      __m128i ds = _mm256_cvttpd_epi32(d);
      // x = t - p(d - 1) from segment 2 on (before >= 1, not all, not past), else 0.
      __m256d keep = _mm256_andnot_pd(_mm256_or_pd(all, past), _mm256_cmp_pd(before, one, _CMP_GE_OQ));
      __m256d x = _mm256_and_pd(_mm256_sub_pd(ts, start), keep);
      if (i + 4 <= m) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(seg + i), ds);
        _mm256_storeu_pd(xs + i, x);
      } else {
        int32_t sd[4];
        double sx[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sd), ds);
        _mm256_storeu_pd(sx, x);
        for (int j = 0; i + j < m; j++) seg[i + j] = sd[j], xs[i + j] = sx[j];
      }
    }
    for (int i = 0; i < m; i++) {
      const Segment& s = segments_[seg[i]];
      __m256d x = _mm256_broadcast_sd(xs + i);
      __m256d c = _mm256_add_pd(_mm256_mul_pd(x, _mm256_loadu_pd(s.slope)), _mm256_loadu_pd(s.channel));
      __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(_mm256_cvttpd_epi32(c)), unit);
      _mm_storeu_ps(&out[i0 + i].r, _mm_or_ps(v, alpha));
    }
  }
}
#endif
