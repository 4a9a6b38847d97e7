// Why the tiles are made this way.
//
// The pattern warps its own domain and clamps, so periodic noise beneath it would not make it
// repeat; and blending colours would invent colours that the gradient does not hold. So the
// tile is made in the pattern's value t (the gradient position), and every channel is then
// taken from that value by the map itself: colour and mono through the row interface's
// lookups of given positions, the normal from the tiled value's slope.
//
// The tile is made where the map is sampled, after its UV generator: the generator folds
// what it hands on into 0..1 when it tiles, so copies of the point made before it would
// fold back onto the point. With the periods P (the image's extent in u and v), u and v
// wrapped into [0, P), the tiled value mixes the value at the point and at its copies one
// period back:
//
//   T = m + sum_k w_k (f_k - m) / sqrt(sum_k w_k^2)
//   f_00 = f(u, v), f_10 = f(u - Pu, v), f_01 = f(u, v - Pv), f_11 = f(u - Pu, v - Pv)
//   w_00 = (1-a)(1-b), w_10 = a(1-b), w_01 = (1-a)b, w_11 = ab,  a = s(u/Pu), b = s(v/Pv)
//
// with s the smootherstep 6x^5 - 15x^4 + 10x^3. At u = 0 all weight is on f(0, v); as u
// nears Pu all of it moves to f(u - Pu, v), which is f(0, v) again: T repeats. As s' and s''
// are 0 at both ends, T's slope and curvature across the seam are f's own: the normal, made
// from T's slope, repeats and bends across the seam as f does (with smoothstep its slope
// would jump there).
//
// A plain mix of two values that do not correlate has less spread than either (a 50/50 mix
// of two has 1/sqrt(2) of it), which would leave a washed-out cross through the tile's
// middle. Dividing the deviations from the mean m by the root of the squared weights keeps
// the spread for such values; m is the value's mean over the period, measured once per
// render, so that flat stretches (the clamp at 0 or 1) stay where they are. Values that do
// correlate (features as large as the tile) come out with a little more contrast instead,
// which the final clamp to 0..1, the pattern's own, bounds. Mirroring or repeating a smaller
// tile would repeat inside the image; this never does.
#include "tools/velmara/seamless.h"

#include <cmath>

#include "engine/pattern.h"

namespace {

constexpr int kMeanGrid = 64;  // the mean's grid, per side

// 6x^5 - 15x^4 + 10x^3: its first and second derivatives are 0 at both ends.
float Smooth(float x) { return x * x * x * (x * (x * 6.0f - 15.0f) + 10.0f); }

// x wrapped into [0, period).
float Wrap(float x, float period) {
  float w = x - period * std::floor(x / period);
  return w >= period || !(w >= 0.0f) ? 0.0f : w;
}

}  // namespace

float TiledValueMean(VelmaraRowEval* rows, float periodU, float periodV) {
  float u[kMeanGrid], v[kMeanGrid], t[kMeanGrid];
  double sum = 0.0;
  for (int y = 0; y < kMeanGrid; y++) {
    for (int x = 0; x < kMeanGrid; x++) {
      u[x] = (float(x) + 0.5f) / float(kMeanGrid) * periodU;
      v[x] = (float(y) + 0.5f) / float(kMeanGrid) * periodV;
    }
    rows->EvalValueRow(u, v, kMeanGrid, t);
    for (float x : t) sum += double(x);
  }
  return float(sum / double(kMeanGrid * kMeanGrid));
}

void ValueTiler::Values(const float* u, const float* v, int n, float* out, float* unclamped) {
  for (int c = 0; c < n; c += kChunk) {
    int m = n - c < kChunk ? n - c : kChunk;
    Chunk(u + c, v + c, m, out + c, unclamped ? unclamped + c : nullptr);
  }
}

void ValueTiler::Chunk(const float* u, const float* v, int m, float* out, float* unclamped) {
  const float pu = periodU_, pv = periodV_;
  for (int i = 0; i < m; i++) {
    float x = Wrap(u[i], pu), y = Wrap(v[i], pv);
    cu_[4 * i] = x, cv_[4 * i] = y;
    cu_[4 * i + 1] = x - pu, cv_[4 * i + 1] = y;
    cu_[4 * i + 2] = x, cv_[4 * i + 2] = y - pv;
    cu_[4 * i + 3] = x - pu, cv_[4 * i + 3] = y - pv;
  }
  if (unclamped) {
    // One evaluation for both: the clamped values are the unclamped ones clamped.
    rows_->EvalUnclampedValueRow(cu_, cv_, 4 * m, raw_);
    for (int i = 0; i < 4 * m; i++) f_[i] = ClampToUnit(raw_[i]);
  } else {
    rows_->EvalValueRow(cu_, cv_, 4 * m, f_);
  }
  const float mean = mean_;
  for (int i = 0; i < m; i++) {
    float a = Smooth(cu_[4 * i] / pu), b = Smooth(cv_[4 * i] / pv);
    float w00 = (1.0f - a) * (1.0f - b), w10 = a * (1.0f - b), w01 = (1.0f - a) * b, w11 = a * b;
    float norm = std::sqrt(((1.0f - a) * (1.0f - a) + a * a) * ((1.0f - b) * (1.0f - b) + b * b));
    const float* f = f_ + 4 * i;
    float d = w00 * (f[0] - mean) + w10 * (f[1] - mean) + w01 * (f[2] - mean) + w11 * (f[3] - mean);
    float t = mean + d / norm;
    out[i] = t >= 1.0f ? 1.0f : t > 0.0f ? t : 0.0f;
    if (unclamped) {
      const float* r = raw_ + 4 * i;
      unclamped[i] = mean + (w00 * (r[0] - mean) + w10 * (r[1] - mean) + w01 * (r[2] - mean) + w11 * (r[3] - mean)) / norm;
    }
  }
}
