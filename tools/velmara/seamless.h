// Seamless tiles: the map's value made to repeat over the image's extent; every channel of a
// tiled render is then taken from it (map_shader.cpp).
#pragma once

#include "host/row_eval.h"

// The mean of the map's value over one period, on a fixed grid of points: the level that
// the tiled value blends about.
float TiledValueMean(VelmaraRowEval* rows, float periodU, float periodV);

// The tiled value at points where the map is sampled (after its UV generator). One per
// thread: it keeps scratch of its own.
class ValueTiler {
 public:
  ValueTiler(VelmaraRowEval* rows, float periodU, float periodV, float mean)
      : rows_(rows), periodU_(periodU), periodV_(periodV), mean_(mean) {}
  // out[i] = the tiled value at (u[i], v[i]), in 0..1. With unclamped, also the same mix of
  // the values before their clamps, left unclamped itself (out is the same either way).
  void Values(const float* u, const float* v, int n, float* out, float* unclamped = nullptr);

 private:
  static constexpr int kChunk = 64;
  void Chunk(const float* u, const float* v, int m, float* out, float* unclamped);

  VelmaraRowEval* rows_;
  float periodU_, periodV_, mean_;
  float cu_[4 * kChunk], cv_[4 * kChunk], f_[4 * kChunk], raw_[4 * kChunk];
};
