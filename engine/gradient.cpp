#include "engine/gradient.h"

#include <cmath>
#include <cstdint>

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

AColor LookupGradient(const GradientTable& g, float t) {
  int n = UsableKeyCount(g);
  if (n < 1) return AColor(0, 0, 0, 0);
  const float s = 1.0f / 300.0f;
  auto P = [&](int i) { return double(g.keys[i].position) * double(s); };
  const float toUnit = 1.0f / 255.0f;
  auto unit = [&](const GradientKey& k) {
    return AColor(float(k.red) * toUnit, float(k.green) * toUnit, float(k.blue) * toUnit, 1.0f);
  };
  if (P(n) < t) return unit(g.keys[n]);
  int d = 1;
  while (d <= n && !(P(d) >= t)) d++;
  // Only a NaN t finds no key at or beyond it; it reads as the start of the gradient.
  if (d == 1 || d > n) return unit(g.keys[1]);
  const GradientKey& a = g.keys[d - 1];
  const GradientKey& b = g.keys[d];
  double span = P(d) - P(d - 1);
  double x = double(t) - P(d - 1);
  auto channel = [&](int32_t ac, int32_t bc) {
    float slope = float(double(int64_t(bc) - ac) / span);
    return float(TruncToInt(x * double(slope) + double(ac))) * toUnit;
  };
  return AColor(channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue), 1.0f);
}
