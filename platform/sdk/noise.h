// The host's noise functions: smooth, deterministic gradient noise, free of lattice-aligned
// structure on the planes the pattern evaluates.
//
// The domain is turned by a fixed rational rotation before an integer-hashed lattice, so no
// plane of constant x, y or z contains a lattice line. Gradients come from hash bits, so
// they point every way rather than along the cube's edges. The rotated lattice repeats
// after a whole period (9472 units per axis in 3-D, 1280 in 4-D): each coordinate is first
// reduced by that period with an exact remainder, which keeps huge coordinates exact and
// changes nothing within one period. NaN and infinite coordinates act as 0.
//
// Octave loops stop once every later term is below a quarter of the sum's last place,
// where it can no longer change the sum, which keeps high octave counts cheap without
// changing any result.
//
// Our stand-in host's implementation is platform/sdk/noise/, defined plainly by its
// reference.cpp; docs/noise.md describes it.
#pragma once

#include "platform/sdk/max_types.h"

// The functions live in the host's library: imported there on Windows, so that their
// address names the module that holds them.
#if defined(_WIN32) && !defined(VELMARA_PLATFORM_BUILD)
#define VELMARA_NOISE_API __declspec(dllimport)
#else
#define VELMARA_NOISE_API
#endif

// Output in [-1, 1] (clamped; in practice within [-0.75, 0.75], 99% within +-0.35); 0 at the
// turned lattice's points.
VELMARA_NOISE_API float noise3(Point3 p);
// Output in [-1, 1] (clamped; in practice within [-0.75, 0.75]); w is the fourth coordinate.
VELMARA_NOISE_API float noise4(Point3 p, float w);
// Output in [0, 2): sum of |noise3|/f over the octaves f = 1, 2, 4, ... while f < freq, each
// at p*f moved by its own offset (none for f = 1), the last weighted by how far freq reaches
// into it (min(freq/f - 1, 1)), so the sum is continuous in freq; 0 for freq <= 1 or NaN.
VELMARA_NOISE_API float turbulence(Point3& p, float freq);
// Output in [-W, W], W the sum of the octave weights lacunarity^(-H*i) (W < 2 for H = 1,
// lacunarity 2); octaves is clamped to [0, 1024] (NaN gives 0), its fraction weights a last octave.
// Each octave past the first is moved by the same offset as turbulence's octave of that number.
VELMARA_NOISE_API float fBm1(Point3 p, float H, float lacunarity, float octaves);
