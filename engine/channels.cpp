#include "engine/channels.h"

AColor ApplyTransparency(const PatternSettings& s, AColor c) {
  if (s.noTransparency) return c;
  float mean = (c.r + c.g + c.b) * kOneThird;
  if (!s.interpolate) {
    if (s.transparencyType == 0 && c == opaqueWhite) c.a = 0.0f;
    else if (s.transparencyType == 1 && c == opaqueBlack) c.a = 0.0f;
  } else {
    if (s.transparencyType == 0) c.a = 1.0f - mean;
    else if (s.transparencyType == 1) c.a = mean;
  }
  return c;
}

namespace {

__attribute__((noinline)) AColor WithTransparency(const PatternSettings& s,
                                                  const GradientTable& g, float u, float v) {
  return ApplyTransparency(s, EvalPattern(s, g, u, v));
}

}  // namespace

AColor EvalColorUV(const PatternSettings& s, const GradientTable& g, float u, float v) {
  // The usual case hands the colour straight back, without unpacking and repacking it; with
  // the transparency rule out of line, it needs no frame either.
  if (s.noTransparency) return EvalPattern(s, g, u, v);
  return WithTransparency(s, g, u, v);
}

float EvalMonoUV(const PatternSettings& s, const GradientTable& g, float u, float v) {
  AColor c = EvalPattern(s, g, u, v);
  return (c.r + c.g + c.b) * kOneThird;
}
