// The gradient key table: integer keys on a 0..300 scale and the lookup that every
// evaluation uses. What a lookup gives is defined plainly in gradient_reference.h; the
// lookups here give its bits, faster (gradient_kernel.h).
#pragma once

#include <cstdint>

#include "engine/host_services.h"

constexpr int kGradientWidth = 300;
// Keys the table holds: slots 1..499.
constexpr int kMaxKeys = 499;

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

// Keys a reader may touch: keyCount clamped to the table's capacity.
inline int UsableKeyCount(const GradientTable& g) {
  return g.keyCount < 0 ? 0 : (g.keyCount > kMaxKeys ? kMaxKeys : g.keyCount);
}

// A table's segments worked out once for many lookups (GradientLookup): plain data, which
// the kernels read.
struct GradientSegments {
  // Tables of up to this many keys get every segment worked out; longer ones, which only
  // files bring, are looked up one sample at a time.
  static constexpr int kMostKeys = 32;
  // A segment's slope and its first key's channel, red, green, blue and a fourth lane of 0,
  // so that a vector computes all of them at once (aligned, so that neither straddles two
  // cache lines). Segments 0 and 1 are the last and the first key's own colours: a slope
  // of 0 from the key's channel.
  struct alignas(32) Segment {
    double slope[4];
    double channel[4];
  };
  const GradientTable* g;
  int n;               // UsableKeyCount
  bool table;  // n <= kMostKeys: p and segment hold every segment
  double p[kMostKeys + 1];  // key i's position in [0, 1]
  Segment segment[kMostKeys + 1];
};

// Many lookups in one table, such as a row of samples: LookupGradient's results.
class GradientLookup {
 public:
  explicit GradientLookup(const GradientTable& g);
  // out[i] = LookupGradient(g, t[i]) for i < n.
  void Row(const float* t, int n, AColor* out) const;

 private:
  GradientSegments s_;
};
