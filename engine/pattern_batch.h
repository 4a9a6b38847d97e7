// The layered noise pattern for a row of points, evaluated eight at a time through the
// host's batched noise. Every result is bit for bit the one-point result at the same (u, v).
#pragma once

#include "engine/gradient.h"
#include "engine/pattern.h"

// t[i] = the PatternPosition of (u[i], v[i]) for i < n; false, and t left alone, when a
// layer type that the mode reads lies outside 0..2. Allocates nothing.
bool PatternPositionRow(const PatternSettings& s, const float* u, const float* v, int n, float* t);
// out[i] = EvalPattern(s, g, u[i], v[i]) for i < n. Allocates nothing.
void EvalPatternRow(const PatternSettings& s, const GradientTable& g, const float* u,
                    const float* v, int n, AColor* out);
