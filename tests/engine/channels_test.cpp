/*
 * Checks how a pattern's colour becomes a sample: the transparency settings decide alpha, the mono
 * value averages the channels, and the sampler passes its queries on to its owner. Flat builds a
 * one-key gradient whose colour does not depend on the pattern, so the expected alpha can be
 * worked out by hand. Apart from one tolerance check, floats are compared exactly, so expected
 * values must use the same operations in the same order.
 */
#include "engine/channels.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A gradient of one colour gives that colour everywhere.
GradientTable Flat(int r, int g, int b) {
  GradientTable t;
  t.keyCount = 1;
  t.keys[1] = {0, r, g, b};
  return t;
}

// In the rows tested below, type 0 makes white transparent and type 1 makes black transparent;
// noTransparency overrides both.
PatternSettings Rule(int type, int interpolate, int noTransparency) {
  PatternSettings s;
  s.transparencyType = type;
  s.interpolate = interpolate;
  s.noTransparency = noTransparency;
  return s;
}

TEST(Channels, OneThirdConstantHasItsBits) {
  uint32_t bits;
  // Copying the bytes reads the float's bits without breaking the aliasing rules. The exact bits
  // matter because alpha and mono results are compared without tolerance.
  std::memcpy(&bits, &kOneThird, 4);
  EXPECT_EQ(bits, 0x3EAAAAABu);
  EXPECT_EQ(opaqueWhite, AColor(1, 1, 1, 1));
  EXPECT_EQ(opaqueBlack, AColor(0, 0, 0, 1));
}

TEST(Channels, TransparencyRows) {
  // Multiplied by 1/255 instead of divided by 255, since the two can differ in the last bit and
  // alpha is compared exactly.
  const float grey = 128 * (1.0f / 255.0f);
  struct Case {
    int type, interpolate, noTrans;
    int r, g, b;
    float alpha;
  } cases[] = {
      // No Transparency wins over everything.
      {0, 0, 1, 255, 255, 255, 1.0f},
      {1, 1, 1, 0, 0, 0, 1.0f},
      // Exact white / black only, without interpolation.
      {0, 0, 0, 255, 255, 255, 0.0f},
      {0, 0, 0, 255, 255, 254, 1.0f},
      {0, 0, 0, 0, 0, 0, 1.0f},
      {1, 0, 0, 0, 0, 0, 0.0f},
      {1, 0, 0, 255, 255, 255, 1.0f},
      // Interpolated by brightness or darkness.
      {0, 1, 0, 255, 255, 255, 0.0f},
      {0, 1, 0, 0, 0, 0, 1.0f},
      {0, 1, 0, 128, 128, 128, 1.0f - (grey + grey + grey) * kOneThird},
      {1, 1, 0, 255, 255, 255, 1.0f},
      {1, 1, 0, 0, 0, 0, 0.0f},
      {1, 1, 0, 128, 128, 128, (grey + grey + grey) * kOneThird},
      // An unknown type leaves alpha alone.
      {2, 0, 0, 255, 255, 255, 1.0f},
      {2, 1, 0, 0, 0, 0, 1.0f},
  };
  for (const Case& c : cases) {
    GradientTable g = Flat(c.r, c.g, c.b);
    PatternSettings s = Rule(c.type, c.interpolate, c.noTrans);
    AColor got = EvalColorUV(s, g, 0.3f, 0.7f);
    AColor pattern = EvalPattern(s, g, 0.3f, 0.7f);
    EXPECT_EQ(got.a, c.alpha) << c.type << c.interpolate << c.noTrans << " " << c.r << "," << c.b;
    EXPECT_EQ(got.r, pattern.r) << "colour is never premultiplied";
    EXPECT_EQ(got.b, pattern.b);
  }
  // Three equal channels times a third give one channel back, to within rounding: 1 - 128 / 255 is
  // about 0.498.
  EXPECT_NEAR(EvalColorUV(Rule(0, 1, 0), Flat(128, 128, 128), 0, 0).a, 1.0f - grey, 1e-6f);
}

TEST(Channels, EmptyGradient) {
  GradientTable empty;
  const AColor clear(0, 0, 0, 0);
  // Without keys the colour is black. Type 1 turns black clear, with or without interpolation,
  // while type 0 interpolated gives 1 minus a brightness of 0, so alpha becomes 1.
  EXPECT_EQ(EvalColorUV(Rule(1, 0, 0), empty, 0.5f, 0.5f), clear);
  EXPECT_EQ(EvalColorUV(Rule(0, 1, 0), empty, 0.5f, 0.5f), AColor(0, 0, 0, 1));
  EXPECT_EQ(EvalColorUV(Rule(1, 1, 0), empty, 0.5f, 0.5f), clear);
  EXPECT_EQ(EvalMonoUV(Rule(1, 1, 0), empty, 0.5f, 0.5f), 0.0f);
}

TEST(Channels, MonoIgnoresTransparency) {
  // Pure red averages to (1 + 0 + 0) * kOneThird, and the twelve combinations of settings must not
  // change that.
  GradientTable red = Flat(255, 0, 0);
  for (int type : {0, 1, 2})
    for (int interp : {0, 1})
      for (int none : {0, 1}) EXPECT_EQ(EvalMonoUV(Rule(type, interp, none), red, 0.1f, 0.9f), 0.33333334f);
  GradientTable g;
  ResetGradient(g);
  PatternSettings s;
  for (int i = 0; i < 20; i++) {
    AColor c = EvalPattern(s, g, i * 0.05f, 0.25f);
    EXPECT_EQ(EvalMonoUV(s, g, i * 0.05f, 0.25f), (c.r + c.g + c.b) * kOneThird);
  }
}

struct FakeOwner {
  PatternSettings settings = Rule(0, 1, 0);
  GradientTable gradient;
  FakeOwner() { ResetGradient(gradient); }
  // The leading :: reaches the free functions, which the members of the same name would otherwise
  // hide.
  AColor EvalColorUV(float u, float v) { return ::EvalColorUV(settings, gradient, u, v); }
  float EvalMonoUV(float u, float v) { return ::EvalMonoUV(settings, gradient, u, v); }
};

TEST(Channels, SamplerIgnoresFilterWidths) {
  FakeOwner owner;
  ColorSampler<FakeOwner> sampler;
  sampler.owner = &owner;
  // The calls go through the base class, so the sampler's overrides are what is tested.
  MapSampler& m = sampler;
  // The sampler never reads its shading context; any storage will do.
  alignas(16) static unsigned char storage[1024];
  ShadeContext* noContext = reinterpret_cast<ShadeContext*>(storage);
  for (int i = 0; i < 20; i++) {
    float u = i * 0.05f, v = 0.6f;
    AColor plain = m.Sample(*noContext, u, v);
    EXPECT_EQ(plain, owner.EvalColorUV(u, v));
    EXPECT_EQ(m.SampleFilter(*noContext, u, v, 0.5f, 3.0f), plain);
    EXPECT_EQ(m.SampleMono(*noContext, u, v), owner.EvalMonoUV(u, v));
    EXPECT_EQ(m.SampleMonoFilter(*noContext, u, v, 9.0f, 0.01f), m.SampleMono(*noContext, u, v));
  }
}

}  // namespace
