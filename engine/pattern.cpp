/*
 * Turns one (u, v) into a colour: shift, then scale or warp, then layer noise, gradient position
 * and lookup. PointNoise hands the host's one-point functions to the shared layer templates.
 * EvalPattern answers transparent black whenever PatternPosition refuses.
 */
#include "engine/pattern.h"

namespace {

// The host's four one-point functions.
struct PointNoise {
  using Point = Point3;
  using Value = float;
  static float Splat(float f) { return f; }
  static float Plus(float a, float b) { return a + b; }
  float noise3(Point3 p) { return ::noise3(p); }
  float noise4(Point3 p, float w) { return ::noise4(p, w); }
  float turbulence(Point3 p, float freq) { return ::turbulence(p, freq); }
  float fBm1(Point3 p, float H, float lacunarity, float octaves) {
    return ::fBm1(p, H, lacunarity, octaves);
  }
};

}  // namespace

bool PatternPosition(const PatternSettings& s, float u, float v, float& t) {
  bool twoLayers = s.layerCount == 1;
  // layer2Type counts only in Double mode, so an unknown value there passes in Single.
  if (!KnownLayerType(s.layer1Type) || (twoLayers && !KnownLayerType(s.layer2Type)))
    return false;
  float x = u + s.uShift;
  float y = v + s.vShift;
  PointNoise noise;
  Point3 S;
  if (twoLayers) {
    float n = WarpValue(noise, LayerType(s.layer2Type), s, Point3(x, y, s.seed1));
    // With n = 0.2 and uScale = 10 the factor on x is 3; n = 0 leaves x as it was.
    S = Point3(Warped(x, n, s.uScale), Warped(y, n, s.vScale), s.seed2);
  } else {
    S = Point3(x * s.uScale, y * s.vScale, s.seed1);
  }
  t = PositionOf(s, LayerValue(noise, LayerType(s.layer1Type), s, S));
  return true;
}

AColor EvalPattern(const PatternSettings& s, const GradientTable& g, float u, float v) {
  float t;
  if (g.keyCount < 1 || !PatternPosition(s, u, v, t)) return AColor(0, 0, 0, 0);
  return LookupGradient(g, t);
}
