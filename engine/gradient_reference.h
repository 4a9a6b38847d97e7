// The gradient lookup defined plainly, one step after another as the table's definition
// gives them. LookupGradient and GradientLookup (gradient_lanes.h, on every processor path)
// give exactly these bits, and the conformance test holds each path to them.
#pragma once

#include <cstdint>

#include "engine/gradient.h"

AColor LookupGradientReference(const GradientTable& g, float t);

// A channel's slope over a segment: (to - from) / span rounded to a float, held as a double.
double GradientSlope(int32_t from, int32_t to, double span);
