#include "engine/pattern.h"

namespace {

// The warp value at P of a given layer type; false for a type outside 0..2.
bool WarpValue(const PatternSettings& s, int32_t type, Point3 P, float& n) {
  switch (type) {
    case 0: n = noise3(P); return true;
    case 1: n = turbulence(P, s.coverage); return true;
    case 2: n = fBm1(P, 1.0f, 2.0f, s.curvyness); return true;
    default: return false;
  }
}

bool LayerValue(const PatternSettings& s, int32_t type, Point3 S, float& w) {
  switch (type) {
    case 0: w = noise4(S, noise3(S) + s.coverage); return true;
    case 1: w = turbulence(S, noise3(S) + s.coverage); return true;
    case 2: w = turbulence(S, fBm1(S, 1.0f, 2.0f, s.curvyness) + s.coverage); return true;
    default: return false;
  }
}

}  // namespace

bool PatternPosition(const PatternSettings& s, float u, float v, float& t) {
  float x = u + s.uShift;
  float y = v + s.vShift;
  Point3 S;
  if (s.layerCount == 1) {
    float n;
    if (!WarpValue(s, s.layer2Type, Point3(x, y, s.seed1), n)) return false;
    S = Point3(x * (n * s.uScale + 1.0f), y * (n * s.vScale + 1.0f), s.seed2);
  } else {
    S = Point3(x * s.uScale, y * s.vScale, s.seed1);
  }
  float w;
  if (!LayerValue(s, s.layer1Type, S, w)) return false;
  float m = 3.0f * w;
  if (m > 1.0f) m = 1.0f;
  if (!(m >= 0.0f)) m = 0.0f;  // negatives and NaN
  t = s.reverse ? 1.0f - m : m;
  return true;
}

AColor EvalPattern(const PatternSettings& s, const GradientTable& g, float u, float v) {
  float t;
  if (g.keyCount < 1 || !PatternPosition(s, u, v, t)) return AColor(0, 0, 0, 0);
  return LookupGradient(g, t);
}
