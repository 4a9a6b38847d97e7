#include "engine/pattern_batch.h"

#include "engine/trunc_to_int.h"

namespace {

constexpr int L = kNoiseLanes;

bool KnownType(int32_t type) { return type >= 0 && type <= 2; }

bool TypesKnown(const PatternSettings& s) {
  return KnownType(s.layer1Type) && (s.layerCount != 1 || KnownType(s.layer2Type));
}

void Fill(float* a, float f) {
  for (int i = 0; i < L; i++) a[i] = f;
}

// One block of eight lanes; the same steps, in the same order, as PatternPosition.
void PositionBlock(const PatternSettings& s, const float* u, const float* v, float* t) {
  Point3x8 P, S;
  for (int i = 0; i < L; i++) {
    P.x[i] = u[i] + s.uShift;
    P.y[i] = v[i] + s.vShift;
    P.z[i] = s.seed1;
  }
  if (s.layerCount == 1) {
    float n[L];
    switch (s.layer2Type) {
      case 0: noise3x8(P, n); break;
      case 1: {
        float freq[L];
        Fill(freq, s.coverage);
        turbulencex8(P, freq, n);
        break;
      }
      default: fBm1x8(P, 1.0f, 2.0f, s.curvyness, n); break;
    }
    for (int i = 0; i < L; i++) {
      S.x[i] = P.x[i] * (n[i] * s.uScale + 1.0f);
      S.y[i] = P.y[i] * (n[i] * s.vScale + 1.0f);
      S.z[i] = s.seed2;
    }
  } else {
    for (int i = 0; i < L; i++) {
      S.x[i] = P.x[i] * s.uScale;
      S.y[i] = P.y[i] * s.vScale;
      S.z[i] = s.seed1;
    }
  }
  // noise3 at S is turbulence's first octave: the Blotchy inner value is that noise, and
  // the Curvy inner fBm evaluates it as its own first octave.
  float inner[L], atS[L], freq[L], w[L];
  bool haveAtS = true;
  if (s.layer1Type == 2)
    haveAtS = fBm1x8(S, 1.0f, 2.0f, s.curvyness, inner, atS);
  else
    noise3x8(S, inner);
  for (int i = 0; i < L; i++) freq[i] = inner[i] + s.coverage;
  if (s.layer1Type == 0)
    noise4x8(S, freq, w);
  else if (s.layer1Type == 1)
    turbulencex8(S, freq, inner, w);
  else if (haveAtS)
    turbulencex8(S, freq, atS, w);
  else
    turbulencex8(S, freq, w);
  for (int i = 0; i < L; i++) {
    float m = 3.0f * w[i];
    if (m > 1.0f) m = 1.0f;
    if (!(m >= 0.0f)) m = 0.0f;  // negatives and NaN
    t[i] = s.reverse ? 1.0f - m : m;
  }
}

// LookupGradient step for step, with the key positions converted once per row and a
// segment's three slopes (three divisions) kept while the samples stay in that segment.
class RowLookup {
 public:
  explicit RowLookup(const GradientTable& g) : g_(g), n_(UsableKeyCount(g)) {
    for (int i = 1; i <= n_; i++) p_[i] = double(g.keys[i].position) * double(kStep);
  }

  AColor At(float t) {
    if (p_[n_] < t) return Unit(g_.keys[n_]);
    int d = 1;
    while (d <= n_ && !(p_[d] >= t)) d++;
    if (d == 1 || d > n_) return Unit(g_.keys[1]);
    const GradientKey& a = g_.keys[d - 1];
    if (d != segment_) {
      const GradientKey& b = g_.keys[d];
      double span = p_[d] - p_[d - 1];
      slope_[0] = double(float(double(int64_t(b.red) - a.red) / span));
      slope_[1] = double(float(double(int64_t(b.green) - a.green) / span));
      slope_[2] = double(float(double(int64_t(b.blue) - a.blue) / span));
      segment_ = d;
    }
    double x = double(t) - p_[d - 1];
    auto channel = [&](double slope, int32_t ac) {
      return float(TruncToInt(x * slope + double(ac))) * kToUnit;
    };
    return AColor(channel(slope_[0], a.red), channel(slope_[1], a.green),
                  channel(slope_[2], a.blue), 1.0f);
  }

 private:
  static constexpr float kStep = 1.0f / 300.0f;
  static constexpr float kToUnit = 1.0f / 255.0f;
  static AColor Unit(const GradientKey& k) {
    return AColor(float(k.red) * kToUnit, float(k.green) * kToUnit, float(k.blue) * kToUnit, 1.0f);
  }

  const GradientTable& g_;
  int n_;
  int segment_ = -1;
  double slope_[3] = {};  // each the double of LookupGradient's float slope
  double p_[kMaxKeys + 1];
};

}  // namespace

bool PatternPositionRow(const PatternSettings& s, const float* u, const float* v, int n, float* t) {
  if (!TypesKnown(s)) return false;
  int i = 0;
  for (; i + L <= n; i += L) PositionBlock(s, u + i, v + i, t + i);
  if (i < n) {
    // The tail repeats its last point in the spare lanes, which keeps their loops no longer.
    float bu[L], bv[L], bt[L];
    for (int k = 0; k < L; k++) {
      int j = i + k < n ? i + k : n - 1;
      bu[k] = u[j];
      bv[k] = v[j];
    }
    PositionBlock(s, bu, bv, bt);
    for (int k = 0; i + k < n; k++) t[i + k] = bt[k];
  }
  return true;
}

void EvalPatternRow(const PatternSettings& s, const GradientTable& g, const float* u,
                    const float* v, int n, AColor* out) {
  if (g.keyCount < 1 || !TypesKnown(s)) {
    for (int i = 0; i < n; i++) out[i] = AColor(0, 0, 0, 0);
    return;
  }
  constexpr int kChunk = 64;
  float t[kChunk];
  RowLookup lookup(g);
  for (int i = 0; i < n; i += kChunk) {
    int m = n - i < kChunk ? n - i : kChunk;
    PatternPositionRow(s, u + i, v + i, m, t);
    for (int k = 0; k < m; k++) out[i + k] = lookup.At(t[k]);
  }
}
