/*
 * Edits a gradient's key table and serves the colour lookups made from it. Keys are numbered from
 * 1 by position, so an edit that shifts or swaps them renumbers them, and callers go on with the
 * number InsertKey or MoveKey returns. A single lookup goes straight to the active kernel; a row
 * needs its segments worked out by PrepareSegments first.
 */
#include "engine/gradient.h"

#include <cmath>
#include <cstdint>

#include "engine/gradient_kernel.h"
#include "engine/gradient_reference.h"
#include "engine/trunc_to_int.h"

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

// A key at a taken position goes in before the one already there. Between two keys it takes their
// blend, truncated: 150 in the reset table gets green 150 * 205 / 300 = 102.5, stored as 102. At
// either end it copies its neighbour.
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
    // Here a.position < p <= b.position, so span is never 0; 64-bit differences can't overflow on
    // extreme positions.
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
  // At least two keys always remain.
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
  // After the swap above, the key now at k - 1 lies below x, so this test can't undo it.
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
  // The masks stop a channel outside 0..255 spilling into its neighbours: 256 reads as 0.
  return ((uint32_t(key.blue) & 0xFF) << 16) | ((uint32_t(key.green) & 0xFF) << 8) |
         (uint32_t(key.red) & 0xFF);
}

#if defined(__x86_64__) || defined(__i386__)
constinit CpuDispatch<GradientKernels> gradientKernels(&kGradientSse2, &kGradientAvx2, nullptr);
#elif defined(__SSE2__)
constinit CpuDispatch<GradientKernels> gradientKernels(&kGradientSse2, nullptr, nullptr);
#else
constinit CpuDispatch<GradientKernels> gradientKernels(&kGradientScalar, nullptr, nullptr);
#endif

namespace {
const ChooseAtLoad chooseGradientKernels(gradientKernels);
}  // namespace

// The lookups through the processor's path.
AColor LookupGradient(const GradientTable& g, float t) {
  return gradientKernels.Active().point(g, t);
}

// Short tables are looked up from these worked-out segments, so a later key edit needs a new
// GradientLookup.
GradientLookup::GradientLookup(const GradientTable& g) { PrepareSegments(g, s_); }

void PrepareSegments(const GradientTable& g, GradientSegments& s) {
  s.g = &g;
  s.n = UsableKeyCount(g);
  s.table = s.n >= 1 && s.n <= GradientSegments::kMostKeys;
  if (!s.table) return;
  // Rounded to float before widening, as in the kernels' Point; a double 1/300 would shift
  // positions and change result bits.
  const double step = double(1.0f / 300.0f);
  for (int i = 1; i <= s.n; i++) s.p[i] = double(g.keys[i].position) * step;
  for (int d = 0; d <= s.n; d++) {
    const GradientKey& a = g.keys[d < 2 ? (d == 0 ? s.n : 1) : d - 1];
    GradientSegments::Segment& seg = s.segment[d];
    seg = {{0, 0, 0, 0}, {double(a.red), double(a.green), double(a.blue), 0}};
    // A segment that the search never picks (in a table out of order) may get any slope.
    if (d >= 2) {
      const GradientKey& b = g.keys[d];
      // Two keys at one position give a span of 0 and an unusable slope, but the search stops at
      // the first of them and never picks this segment.
      double span = s.p[d] - s.p[d - 1];
      seg.slope[0] = GradientSlope(a.red, b.red, span);
      seg.slope[1] = GradientSlope(a.green, b.green, span);
      seg.slope[2] = GradientSlope(a.blue, b.blue, span);
    }
  }
}

void GradientLookup::Row(const float* t, int n, AColor* out) const {
  gradientKernels.Active().row(s_, t, n, out);
}
