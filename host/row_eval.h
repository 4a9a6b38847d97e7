// Whole rows of shading points at once, for hosts that shade many points of one map
// together. A host asks the map for it with GetInterface(I_VELMARA_ROW_EVAL) and falls back
// to the per-point entry points when the map does not answer.
//
// The (u, v) handed in are the ones the map's UV generator produced for each point (after
// its transform and tiling), the same values its sampler would be called back with. Each
// result equals the sampler's answer at that (u, v), bit for bit.
#pragma once

#include "host/host_api.h"

// Ours, well above the host's own interface identifiers.
inline constexpr ULONG I_VELMARA_ROW_EVAL = 0x56524F57;  // "VROW"

class VelmaraRowEval {
 public:
  // out[i] = the colour EvalColor's sampler gives at (u[i], v[i]), transparency rule applied.
  // Leaves the map's mono preview as EvalColor does.
  virtual void EvalColorRow(const float* u, const float* v, int n, AColor* out) = 0;
  // out[i] = the mono value at (u[i], v[i]). Leaves the mono preview as EvalMono does.
  virtual void EvalMonoRow(const float* u, const float* v, int n, float* out) = 0;
  // out[i] = the pattern's gradient position t at (u[i], v[i]): after reverse, before the
  // gradient lookup, so continuous where colour and mono step with the gradient's keys; 0
  // for a layer type the map does not know. Leaves the mono preview alone.
  virtual void EvalValueRow(const float* u, const float* v, int n, float* out) = 0;
  // The same position before its clamp to 0..1: ClampToUnit of it is EvalValueRow's, and
  // where the clamp leaves a plateau it still has the pattern's slope. Leaves the mono
  // preview alone.
  virtual void EvalUnclampedValueRow(const float* u, const float* v, int n, float* out) = 0;
  // The channels of given gradient positions t[i] (clamped to 0..1), as the rows above give
  // them wherever the pattern's position is t[i]: colour with the transparency rule applied,
  // and mono. For tools that make the position itself over (seamless tiles). Leave the mono
  // preview alone.
  virtual void ColorAtRow(const float* t, int n, AColor* out) = 0;
  virtual void MonoAtRow(const float* t, int n, float* out) = 0;

 protected:
  ~VelmaraRowEval() = default;
};
