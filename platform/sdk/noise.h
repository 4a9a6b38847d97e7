// The host's noise functions: smooth, deterministic gradient noise over an integer-hashed
// lattice of period 256 in every axis.
//
// Every float input has a defined result. Coordinates are reduced into [0, 256) before the
// lattice lookup, so huge values never reach an integer conversion; NaN and infinite
// coordinates act as 0. Octave and frequency loops stop as soon as the remaining terms are
// exactly zero (every scaled coordinate has become a multiple of the period), which keeps
// high octave counts cheap without changing any result.
#pragma once

#include "sdk/max_types.h"

// Output in [-1, 1] (clamped; in practice within [-0.5, 0.5], 94% within +-0.25); 0 at lattice points.
float noise3(Point3 p);
// Output in [-1, 1] (clamped; in practice within [-0.6, 0.6]); w is the fourth coordinate.
float noise4(Point3 p, float w);
// Output in [0, 2): sum of |noise3(p*f)|/f over f = 1, 2, 4, ... while f < freq; 0 for freq <= 1 or NaN.
float turbulence(Point3& p, float freq);
// Output in [-W, W], W the sum of the octave weights lacunarity^(-H*i) (W < 2 for H = 1,
// lacunarity 2); octaves is clamped to [0, 1024] (NaN gives 0), its fraction weights a last octave.
float fBm1(Point3 p, float H, float lacunarity, float octaves);
