// The gradient lookup's table of entry points, one per lane type of the kernel
// (gradient_lanes.h), and the dispatcher that picks one for the process. Each entry gives
// LookupGradientReference's bits (gradient_reference.h).
#pragma once

#include "engine/gradient.h"
#include "platform/sdk/cpu_paths.h"

// A colour as the kernels make it: red, green, blue and alpha, AColor's layout in one
// register. They hand it back as an AColor's bits, without calling AColor's functions,
// which a file built for AVX2 must not emit.
typedef float Rgba __attribute__((vector_size(16)));

struct GradientKernels {
  // LookupGradient(g, t).
  AColor (*point)(const GradientTable& g, float t);
  // out[i] = LookupGradient(*s.g, t[i]) for i < n, written as bytes (an AColor's are an
  // Rgba's).
  void (*row)(const GradientSegments& s, const float* t, int n, AColor* out);
};

// Works out a table's segments for the kernels' rows; the table must outlive them.
void PrepareSegments(const GradientTable& g, GradientSegments& s);

// In doubles one at a time, two at a time in SSE2 and four in AVX2 (where the compiler
// targets x86).
extern const GradientKernels kGradientScalar;
extern const GradientKernels kGradientSse2;
extern const GradientKernels kGradientAvx2;

// SSE2 is portable wherever the compiler targets x86-64.
extern CpuDispatch<GradientKernels> gradientKernels;
