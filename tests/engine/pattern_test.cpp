/*
 * Checks one-point pattern evaluation against a second, plainly written formula and against
 * properties that must hold whatever the noise values are. ExpectedT rebuilds the gradient
 * position from the noise primitives, and LookupGradient turns it into the colour that EvalPattern
 * must equal exactly. The remaining tests cover the layer count rule, zero scales, reversal,
 * clamping, rejected input and the spread of the default map. No state passes between tests, as
 * each builds its own settings and gradient.
 */
#include "engine/pattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Key positions run from 0 to 300 while t runs from 0 to 1, so t = 1 lands on the white key and t
// = 0 on the black one.
GradientTable BlackToWhite() {
  GradientTable g;
  g.keyCount = 2;
  g.keys[1] = {0, 0, 0, 0};
  g.keys[2] = {300, 255, 255, 255};
  return g;
}

// A NaN fails both comparisons and comes out as 0, so the order and direction of the tests matter.
float Clamp01(float m) { return m > 1.0f ? 1.0f : (m >= 0.0f ? m : 0.0f); }

// The layer table written out independently: which primitive, which point, which seed.
float ExpectedT(const PatternSettings& s, float u, float v) {
  // The shift is added before scaling, so a shift of 0.25 at a scale of 7 moves the noise point by
  // 1.75.
  float x = u + s.uShift, y = v + s.vShift;
  Point3 S(x * s.uScale, y * s.vScale, s.seed1);
  if (s.layerCount == 1) {
    Point3 P(x, y, s.seed1);
    float n = s.layer2Type == 0   ? noise3(P)
              : s.layer2Type == 1 ? turbulence(P, s.coverage)
                                  : fBm1(P, 1.0f, 2.0f, s.curvyness);
    // Layer 2's value stretches the point on each axis. With n = 0.5 and uScale = 7 the factor for
    // x is 4.5, and with a scale of 0 it is 1. The third coordinate changes from seed1 to seed2,
    // while the warp itself was sampled at seed1.
    S = Point3(x * (n * s.uScale + 1.0f), y * (n * s.vScale + 1.0f), s.seed2);
  }
  // The noise at S is added to the coverage, so the last argument varies from point to point.
  // Types above 1 all fall into the final branch, so callers must pass only 0, 1 or 2.
  float w = s.layer1Type == 0   ? noise4(S, noise3(S) + s.coverage)
            : s.layer1Type == 1 ? turbulence(S, noise3(S) + s.coverage)
                                : turbulence(S, fBm1(S, 1.0f, 2.0f, s.curvyness) + s.coverage);
  // Tripling makes a layer value of 0.2 into 0.6, anything above a third into 1, and negative
  // values into 0.
  float m = Clamp01(3.0f * w);
  return s.reverse ? 1.0f - m : m;
}

TEST(Pattern, EveryModeAndTypeCallsItsPrimitives) {
  GradientTable g;
  ResetGradient(g);
  for (int mode : {0, 1}) {
    for (int t1 = 0; t1 < 3; t1++) {
      for (int t2 = 0; t2 < 3; t2++) {
        PatternSettings s;
        s.layerCount = mode;
        s.layer1Type = t1;
        s.layer2Type = t2;
        // The two seeds, shifts and scales all differ from each other, so exchanging a pair
        // changes the expected colour.
        s.seed2 = 31.5f;
        s.uShift = 0.25f;
        s.vShift = -3.0f;
        s.uScale = 7.0f;
        s.vScale = 4.0f;
        s.coverage = 3.5f;
        s.curvyness = 4.5f;
        for (int i = 0; i < 50; i++) {
          float u = i * 0.037f - 0.3f, v = i * 0.021f + 0.1f;
          AColor want = LookupGradient(g, ExpectedT(s, u, v));
          ASSERT_EQ(EvalPattern(s, g, u, v), want) << mode << t1 << t2 << " i=" << i;
        }
      }
    }
  }
}

TEST(Pattern, OnlyLayerCountOneIsDouble) {
  GradientTable g;
  ResetGradient(g);
  PatternSettings single;
  single.layerCount = 0;
  for (int count : {2, -1, 7}) {
    PatternSettings s = single;
    s.layerCount = count;
    s.layer2Type = 0;
    // Layer 2's type and seed are changed as well, so reading either of them in single mode would
    // show up as a different colour.
    s.seed2 = 999.0f;
    for (int i = 0; i < 20; i++)
      EXPECT_EQ(EvalPattern(s, g, i * 0.05f, 0.3f), EvalPattern(single, g, i * 0.05f, 0.3f)) << count;
  }
  // The default layer count is 1. At least one sample must differ from single mode, otherwise the
  // equalities above would prove nothing.
  PatternSettings dbl;
  int differ = 0;
  for (int i = 0; i < 20; i++) differ += EvalPattern(dbl, g, i * 0.05f, 0.3f) != EvalPattern(single, g, i * 0.05f, 0.3f);
  EXPECT_GT(differ, 0);
}

TEST(Pattern, ZeroScales) {
  GradientTable g;
  ResetGradient(g);
  PatternSettings s;
  s.layerCount = 0;
  s.uScale = s.vScale = 0.0f;
  AColor first = EvalPattern(s, g, 0.0f, 0.0f);
  // Zero scales reduce each point to (0, 0, seed1), so one colour must fill the whole plane.
  for (int i = 0; i < 30; i++) EXPECT_EQ(EvalPattern(s, g, i * 0.7f, -i * 1.3f), first);
  // Double with no warp strength: the visible layer at the shifted point, unscaled, seed 2.
  s.layerCount = 1;
  s.uShift = 0.5f;
  s.vShift = 2.0f;
  for (int i = 0; i < 30; i++) {
    float u = i * 0.07f, v = 1.0f - i * 0.03f;
    // The warp factor is n * 0 + 1 = 1, so only the shift remains. The default layer 1 type is 1,
    // hence the turbulence call below.
    Point3 S(u + 0.5f, v + 2.0f, s.seed2);
    float m = Clamp01(3.0f * turbulence(S, noise3(S) + s.coverage));
    EXPECT_EQ(EvalPattern(s, g, u, v), LookupGradient(g, m)) << i;
  }
}

TEST(Pattern, ReverseMirrorsThePosition) {
  GradientTable g = BlackToWhite();
  PatternSettings s, r;
  r.reverse = 5;  // any non-zero value is true
  int whites = 0;
  for (int i = 0; i < 400; i++) {
    float u = (i % 20) / 20.0f, v = (i / 20) / 20.0f, t, tr;
    ASSERT_TRUE(PatternPosition(s, u, v, t));
    ASSERT_TRUE(PatternPosition(r, u, v, tr));
    // Exact equality holds because reversal is the last step, applied to the clamped value.
    EXPECT_EQ(tr, 1.0f - t);
    if (t == 1.0f) {
      whites++;
      EXPECT_EQ(EvalPattern(s, g, u, v).r, 1.0f);
      EXPECT_EQ(EvalPattern(r, g, u, v).r, 0.0f);
    }
  }
  EXPECT_GT(whites, 0) << "the default map reaches the end of the gradient somewhere";
}

TEST(Pattern, ClampSendsNaNAndNegativesToZero) {
  GradientTable g = BlackToWhite();
  PatternSettings s;
  s.layerCount = 0;
  s.layer1Type = 0;
  // A NaN coverage makes noise4's fourth coordinate NaN; the layer value must still clamp.
  s.coverage = std::numeric_limits<float>::quiet_NaN();
  for (int i = 0; i < 20; i++) {
    float t;
    ASSERT_TRUE(PatternPosition(s, i * 0.1f, 0.5f, t));
    // Both comparisons are false for NaN, so this rejects NaN as well as values out of range.
    EXPECT_TRUE(t >= 0.0f && t <= 1.0f);
  }
  // Simple layers go negative half the time: those land on t = 0 (t = 1 reversed).
  s.coverage = 5.0f;
  // At least one sample must reach zero, or the negative side of the clamp would go untested.
  int zeros = 0;
  for (int i = 0; i < 200; i++) {
    float t;
    PatternPosition(s, i * 0.013f, 0.77f, t);
    zeros += t == 0.0f;
  }
  EXPECT_GT(zeros, 0);
  // NaN settings everywhere still give a colour of the gradient, never NaN.
  PatternSettings nan;
  nan.seed1 = nan.seed2 = nan.uScale = nan.curvyness = std::numeric_limits<float>::quiet_NaN();
  for (int mode : {0, 1}) {
    nan.layerCount = mode;
    AColor c = EvalPattern(nan, g, 0.3f, 0.3f);
    EXPECT_TRUE(c.r >= 0.0f && c.r <= 1.0f);
  }
}

TEST(Pattern, EmptyGradientAndUnknownTypesGiveTransparentBlack) {
  const AColor clear(0, 0, 0, 0);
  GradientTable g;
  ResetGradient(g);
  for (int count : {0, -1}) {
    GradientTable empty = g;
    empty.keyCount = count;
    EXPECT_EQ(EvalPattern(PatternSettings{}, empty, 0.4f, 0.6f), clear);
  }
  PatternSettings s;
  s.layer1Type = 3;
  EXPECT_EQ(EvalPattern(s, g, 0.4f, 0.6f), clear);
  // Layer 1 is valid again, so the clear colour now comes from layer 2's type alone, which the
  // default double mode reads.
  s.layer1Type = 1;
  s.layer2Type = -1;
  EXPECT_EQ(EvalPattern(s, g, 0.4f, 0.6f), clear);
  s.layerCount = 0;  // Single never reads layer 2's type
  EXPECT_NE(EvalPattern(s, g, 0.4f, 0.6f), clear);
}

TEST(Pattern, TransparencySettingsNeverChangeThePattern) {
  GradientTable g;
  ResetGradient(g);
  PatternSettings s, t;
  t.transparencyType = 0;
  t.interpolate = 0;
  t.noTransparency = 0;
  for (int i = 0; i < 50; i++) EXPECT_EQ(EvalPattern(s, g, i * 0.02f, 0.5f), EvalPattern(t, g, i * 0.02f, 0.5f));
}

// The default map must use the whole gradient: every tenth of t is well used (at least one
// sample in 200) and neither end swallows more than a quarter of a 512 by 512 render. The
// tenths hold 1715, 17800, 40602, 62995, 35739, 24238, 23230, 19526, 15733 and 20566
// samples.
TEST(Pattern, DefaultMapSpreadsOverTheGradient) {
  PatternSettings s;
  const int size = 512;
  int bins[10] = {};
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      float t;
      ASSERT_TRUE(PatternPosition(s, (x + 0.5f) / size, 1.0f - (y + 0.5f) / size, t));
      // A t of exactly 1 would give index 10, one past the array, so it is counted in the last
      // bin.
      bins[t >= 1.0f ? 9 : int(t * 10.0f)]++;
    }
  }
  // The floor is 262144 / 200 = 1310 samples, below the smallest recorded bin of 1715. The ceiling
  // for the two ends is 65536.
  for (int b = 0; b < 10; b++) EXPECT_GE(bins[b], size * size / 200) << "bin " << b;
  EXPECT_LE(bins[0], size * size / 4);
  EXPECT_LE(bins[9], size * size / 4);
}

}  // namespace
