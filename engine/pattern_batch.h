// The layered noise pattern for a row of points, through a host's batched noise. Every
// result is bit for bit the one-point result at the same (u, v).
#pragma once

#include "engine/gradient.h"
#include "engine/pattern.h"

// The batched noise built from the host's four one-point functions, for a host that
// offers none of its own.
const NoiseBatch& OnePointNoiseBatch();

// t[i] = the PatternPosition of (u[i], v[i]) for i < n; false, and t left alone, when a
// layer type that the mode reads lies outside 0..2. Allocates nothing.
bool PatternPositionRow(const NoiseBatch& noise, const PatternSettings& s, const float* u,
                        const float* v, int n, float* t);
// The same before the position's clamp to 0..1 (UnclampedPositionOf).
bool PatternUnclampedPositionRow(const NoiseBatch& noise, const PatternSettings& s, const float* u,
                                 const float* v, int n, float* t);
// out[i] = EvalPattern(s, g, u[i], v[i]) for i < n. Allocates nothing.
void EvalPatternRow(const NoiseBatch& noise, const PatternSettings& s, const GradientTable& g,
                    const float* u, const float* v, int n, AColor* out);
// out[i] = the pattern colour wherever the pattern's position is t[i] (clamped to 0..1 here),
// as EvalPatternRow gives it: transparent black for an empty gradient or an unknown layer type.
void PatternColorAtRow(const PatternSettings& s, const GradientTable& g, const float* t, int n, AColor* out);
