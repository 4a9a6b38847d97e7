// The layered noise pattern: one noise layer, or one warped by a second, looked up in the
// gradient.
#pragma once

#include <cstdint>

#include "engine/gradient.h"
#include "host/host_api.h"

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
  int32_t layer1Type = 1;       // visible layer: 0 Simple, 1 Blotchy, 2 Curvy
  int32_t layer2Type = 2;       // warp layer in Double mode, same codes
  int32_t transparencyType = 1; // 0 white is transparent, 1 black
  int32_t interpolate = 1;      // boolean: graded transparency
  int32_t reverse = 0;          // boolean: t becomes 1 - t
  int32_t noTransparency = 1;   // boolean: alpha left alone
};

// The gradient position t in [0, 1] at (u, v); false when a layer type that the mode reads
// lies outside 0..2.
bool PatternPosition(const PatternSettings& s, float u, float v, float& t);
// Transparent black for an empty gradient or an unknown layer type.
AColor EvalPattern(const PatternSettings& s, const GradientTable& g, float u, float v);
