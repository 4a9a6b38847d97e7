// The callback through which a UV generator asks a texture for values at (u, v).
#pragma once

#include "platform/sdk/max_types.h"

class ShadeContext;

class MapSampler {
 public:
  virtual ~MapSampler() = default;
  virtual AColor Sample(ShadeContext& sc, float u, float v) = 0;
  virtual AColor SampleFilter(ShadeContext& sc, float u, float v, float du, float dv) = 0;
  virtual void SetTileNumbers(int iu, int iv) { (void)iu; (void)iv; }
  virtual float SampleMono(ShadeContext& sc, float u, float v) {
    AColor c = Sample(sc, u, v);
    return (c.r + c.g + c.b) / 3.0f;
  }
  virtual float SampleMonoFilter(ShadeContext& sc, float u, float v, float du, float dv) {
    AColor c = SampleFilter(sc, u, v, du, dv);
    return (c.r + c.g + c.b) / 3.0f;
  }
};
