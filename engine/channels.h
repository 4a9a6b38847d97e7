// The shaded colour with its transparency rule, the mono value, and the sampler that a UV
// generator calls back.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/pattern.h"
#include "engine/host_services.h"

inline constexpr AColor opaqueWhite(1.0f, 1.0f, 1.0f, 1.0f);
inline constexpr AColor opaqueBlack(0.0f, 0.0f, 0.0f, 1.0f);

// The rounded single-precision third, used as a multiplier, never as a division by 3.
inline constexpr float kOneThird = std::bit_cast<float>(uint32_t(0x3EAAAAAB));

AColor EvalColorUV(const PatternSettings& s, const GradientTable& g, float u, float v);
float EvalMonoUV(const PatternSettings& s, const GradientTable& g, float u, float v);
// The transparency rule alone, applied to a pattern colour.
AColor ApplyTransparency(const PatternSettings& s, AColor c);

// Owner is the texture map that embeds the sampler; it answers EvalColorUV and EvalMonoUV.
template <class Owner>
class ColorSampler : public MapSampler {
 public:
  Owner* owner = nullptr;

  AColor Sample(ShadeContext&, float u, float v) override { return owner->EvalColorUV(u, v); }
  AColor SampleFilter(ShadeContext&, float u, float v, float, float) override {
    return owner->EvalColorUV(u, v);
  }
  void SetTileNumbers(int, int) override {}
  float SampleMono(ShadeContext&, float u, float v) override { return owner->EvalMonoUV(u, v); }
  float SampleMonoFilter(ShadeContext&, float u, float v, float, float) override {
    return owner->EvalMonoUV(u, v);
  }
};
