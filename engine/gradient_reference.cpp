#include "engine/gradient_reference.h"

#include "engine/trunc_to_int.h"

double GradientSlope(int32_t from, int32_t to, double span) {
  float slope = float(double(int64_t(to) - from) / span);
#if defined(__x86_64__) || defined(__i386__)
  // GCC 12 drops this rounding to float when it puts two neighbouring slopes in one vector
  // (seen with -O2 on Linux and with MinGW-w64): the empty statement makes it keep it.
  __asm__("" : "+x"(slope));
#endif
  return double(slope);
}

AColor LookupGradientReference(const GradientTable& g, float t) {
  const int n = UsableKeyCount(g);
  if (n < 1) return AColor(0, 0, 0, 0);
  // Key i's position, 1/300 rounded to a float, the product in double and not rounded.
  auto P = [&](int i) { return double(g.keys[i].position) * double(1.0f / 300.0f); };
  const float unit = 1.0f / 255.0f;
  auto colour = [&](const GradientKey& k) {
    return AColor(float(k.red) * unit, float(k.green) * unit, float(k.blue) * unit, 1.0f);
  };
  if (P(n) < t) return colour(g.keys[n]);
  // The first key at or beyond t; none for NaN, which then takes key 1 as well.
  int d = 1;
  while (d <= n && !(P(d) >= t)) d++;
  if (d == 1 || d > n) return colour(g.keys[1]);
  const GradientKey& a = g.keys[d - 1];
  const GradientKey& b = g.keys[d];
  double span = P(d) - P(d - 1), x = double(t) - P(d - 1);
  // Truncated toward zero; a value that no int32 holds (from a file's channels) saturates,
  // NaN gives 0.
  auto channel = [&](int32_t from, int32_t to) {
    return float(TruncToInt(x * GradientSlope(from, to, span) + double(from))) * unit;
  };
  return AColor(channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue), 1.0f);
}
