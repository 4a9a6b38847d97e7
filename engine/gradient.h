// The gradient key table: integer keys on a 0..300 scale and the lookup that every
// evaluation uses.
#pragma once

#include <cstdint>

#include "host/host_core.h"
#include "host/module_ids.h"  // kMaxKeys
constexpr int kGradientWidth = 300;

struct GradientKey {
  int32_t position;  // 0 (t = 0) .. 300 (t = 1)
  int32_t red;       // 0..255
  int32_t green;     // 0..255
  int32_t blue;      // 0..255
};

struct GradientTable {
  GradientKey keys[kMaxKeys + 1] = {};  // slots 1..499; slot 0 is never used
  int32_t keyCount = 0;
};

void ResetGradient(GradientTable& g);
// Number of the new key, or 0 when the table is full.
int InsertKey(GradientTable& g, int position);
bool DeleteKey(GradientTable& g, int k);
int MoveKey(GradientTable& g, int k, int x);
void SetKeyColor(GradientTable& g, int k, uint32_t colorWord);
uint32_t GetKeyColor(const GradientTable& g, int k);
AColor LookupGradient(const GradientTable& g, float t);

// Many lookups in one table, such as a row of samples: LookupGradient's results, with the
// key positions converted once and a segment's slopes kept while the samples stay in it.
class GradientLookup {
 public:
  explicit GradientLookup(const GradientTable& g);
  // LookupGradient(g, t).
  AColor At(float t);
  // out[i] = At(t[i]) for i < n.
  void Row(const float* t, int n, AColor* out);

 private:
  AColor AtSegment(int d, float t);
  // Row for a short table in order with small channels, in AVX2 vectors.
  void RowAvx2(const float* t, int n, AColor* out) const;

  static constexpr int kTableKeys = 16;
  // The fourth lane of slope and channel is 0, so that a row computes all four as one
  // vector (aligned, so that neither straddles two cache lines).
  struct alignas(32) Segment {
    double slope[4];
    double channel[4];
    double start;
  };

  const GradientTable& g_;
  int n_;
  int segment_ = -1;
  double slope_[3] = {};
  double p_[kMaxKeys + 1];
  bool table_;  // segments_ holds every segment of a short table in order
  bool smallChannels_ = true;  // every channel within +-2^30
  Segment segments_[kTableKeys + 1];
};

// Keys a reader may touch: keyCount clamped to the table's capacity.
inline int UsableKeyCount(const GradientTable& g) {
  return g.keyCount < 0 ? 0 : (g.keyCount > kMaxKeys ? kMaxKeys : g.keyCount);
}
