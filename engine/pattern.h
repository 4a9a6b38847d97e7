// The layered noise pattern: one noise layer, or one warped by a second, looked up in the
// gradient.
#pragma once

#include <cstdint>

#include "engine/gradient.h"
#include "engine/host_services.h"

// Snapshot of the fifteen parameter values that evaluation reads.
struct PatternSettings {
  float seed1 = 20.0f;          // z of the first point; 0..9000
  float uScale = 10.0f;         // Single: scales u; Double: warp strength along u; 0..1000
  float vScale = 10.0f;         // as uScale, along v; 0..1000
  float seed2 = 20.0f;          // z of the warped point in Double mode; 0..9000
  float coverage = 5.0f;        // added to the inner noise value of a layer; 0..1000
  float uShift = 0.0f;          // added to u first; -1000..1000
  float vShift = 0.0f;          // added to v first; -1000..1000
  float curvyness = 5.0f;       // fBm octaves of the Curvy type; 0..1000
  int32_t layerCount = 1;       // 1 Double, anything else Single
  int32_t layer1Type = 1;       // visible layer: a LayerType
  int32_t layer2Type = 2;       // warp layer in Double mode: a LayerType
  int32_t transparencyType = 1; // 0 white is transparent, 1 black
  int32_t interpolate = 1;      // boolean: graded transparency
  int32_t reverse = 0;          // boolean: t becomes 1 - t
  int32_t noTransparency = 1;   // boolean: alpha left alone
};

// The codes of layer1Type and layer2Type.
enum class LayerType : int32_t { Simple = 0, Blotchy = 1, Curvy = 2 };

inline bool KnownLayerType(int32_t type) { return type >= 0 && type <= 2; }

// What each layer type computes, stated once for every way of evaluating it: N supplies
// noise3, noise4, turbulence and fBm1 over its points and values (one point, or a block
// of a row), and Plus(value, float).
template <class N>
typename N::Value WarpValue(N& noise, LayerType type, const PatternSettings& s,
                            const typename N::Point& P) {
  switch (type) {
    case LayerType::Simple: return noise.noise3(P);
    case LayerType::Blotchy: return noise.turbulence(P, noise.Splat(s.coverage));
    case LayerType::Curvy: break;
  }
  return noise.fBm1(P, 1.0f, 2.0f, s.curvyness);
}

template <class N>
typename N::Value LayerValue(N& noise, LayerType type, const PatternSettings& s,
                             const typename N::Point& S) {
  // The inner noise first: the point then needs keeping across one call only.
  switch (type) {
    case LayerType::Simple: {
      auto n = noise.noise3(S);
      return noise.noise4(S, noise.Plus(n, s.coverage));
    }
    case LayerType::Blotchy: {
      auto n = noise.noise3(S);
      return noise.turbulence(S, noise.Plus(n, s.coverage));
    }
    case LayerType::Curvy: break;
  }
  auto n = noise.fBm1(S, 1.0f, 2.0f, s.curvyness);
  return noise.turbulence(S, noise.Plus(n, s.coverage));
}

// The warped coordinate of Double mode, and the gradient position of a layer value.
inline float Warped(float c, float n, float scale) { return c * (n * scale + 1.0f); }
// The pattern's clamp into [0, 1]: negatives and NaN give 0.
inline float ClampToUnit(float m) {
  if (m > 1.0f) m = 1.0f;
  if (!(m >= 0.0f)) m = 0.0f;
  return m;
}
// The position before that clamp (after reverse; NaN taken as 0, as the clamp takes it), so
// that ClampToUnit of it is PositionOf: the slope that a plateau of the clamp hides.
inline float UnclampedPositionOf(const PatternSettings& s, float w) {
  float m = 3.0f * w;
  if (m != m) m = 0.0f;
  return s.reverse ? 1.0f - m : m;
}
inline float PositionOf(const PatternSettings& s, float w) {
  float m = ClampToUnit(3.0f * w);
  return s.reverse ? 1.0f - m : m;
}

// The gradient position t in [0, 1] at (u, v); false when a layer type that the mode reads
// lies outside 0..2.
bool PatternPosition(const PatternSettings& s, float u, float v, float& t);
// Transparent black for an empty gradient or an unknown layer type.
AColor EvalPattern(const PatternSettings& s, const GradientTable& g, float u, float v);
