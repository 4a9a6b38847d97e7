#include "platform/sdk/noise.h"
#include "platform/sdk/noise/octave_turn.h"
#include "platform/sdk/noise/reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <array>
#include <limits>
#include <random>
#include <vector>

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

Point3 RandomPoint(std::mt19937& rng, float spread) {
  std::uniform_real_distribution<float> d(-spread, spread);
  return Point3(d(rng), d(rng), d(rng));
}

TEST(Noise, DeterministicAndWithinStatedRanges) {
  std::mt19937 rng(7);
  float lo = 0, hi = 0;
  for (int i = 0; i < 200000; i++) {
    Point3 p = RandomPoint(rng, 300.0f);
    float n = noise3(p);
    ASSERT_EQ(n, noise3(p));
    ASSERT_TRUE(n >= -1.0f && n <= 1.0f);
    lo = std::min(lo, n), hi = std::max(hi, n);
    float n4 = noise4(p, p.x * 0.3f);
    ASSERT_TRUE(n4 > -0.75f && n4 < 0.75f);
    if (i % 16 == 0) {
      float t = turbulence(p, 40.0f);
      ASSERT_TRUE(t >= 0.0f && t < 2.0f);
      float f = fBm1(p, 1.0f, 2.0f, 8.5f);
      ASSERT_TRUE(f > -2.0f && f < 2.0f);
    }
  }
  EXPECT_LT(lo, -0.3f) << "the noise uses a real part of its range";
  EXPECT_GT(hi, 0.3f);
  EXPECT_GT(lo, -0.75f) << "beyond the range the header states for practice";
  EXPECT_LT(hi, 0.75f);
}

TEST(Noise, ContinuousAndZeroOnTheTurnedLattice) {
  // 37 times a whole vector lands on the turned lattice, near enough for float rounding.
  for (int i = -3; i <= 3; i++) EXPECT_NEAR(noise3(Point3(37.0f * i, 74.0f * i, 37.0f)), 0.0f, 1e-4f);
  EXPECT_NEAR(noise4(Point3(5.0f, -10.0f, 0.0f), 15.0f), 0.0f, 1e-4f);
  // Gradient noise with a quintic fade has a bounded slope: a tiny step moves it a little.
  std::mt19937 rng(3);
  for (int i = 0; i < 20000; i++) {
    Point3 p = RandomPoint(rng, 50.0f);
    Point3 q = p + Point3(1e-3f, -1e-3f, 1e-3f);
    ASSERT_LT(std::fabs(noise3(p) - noise3(q)), 0.02f) << p.x << " " << p.y << " " << p.z;
    ASSERT_LT(std::fabs(noise4(p, 1.5f) - noise4(q, 1.501f)), 0.03f);
  }
}

// The fault that the turned lattice mends: on planes of whole or half z (the default seeds,
// and turbulence's octaves of them) the noise was exactly zero along whole lattice segments,
// which turbulence turned into straight creases. No such segment may be zero now.
TEST(Noise, NoLatticeSegmentIsZeroOnWholeAndHalfPlanes) {
  for (float z : {0.0f, 1.0f, 20.0f, 21.0f, 40.0f, 80.0f, 20.5f, 9000.0f}) {
    int flat = 0;
    for (int i = -30; i < 30; i++) {
      for (int j = -30; j < 30; j++) {
        for (int axis = 0; axis < 2; axis++) {
          float most = 0.0f;
          for (int k = 1; k < 8; k++) {
            float a = float(i) + (axis == 0 ? k / 8.0f : 0.0f);
            float b = float(j) + (axis == 1 ? k / 8.0f : 0.0f);
            most = std::max(most, std::fabs(noise3(Point3(a, b, z))));
          }
          if (most < 1e-3f) flat++;
        }
      }
    }
    EXPECT_EQ(flat, 0) << "z = " << z;
  }
}

TEST(Noise, RepeatsAfterAWholePeriod) {
  std::mt19937 rng(11);
  for (int i = 0; i < 1000; i++) {
    Point3 p = RandomPoint(rng, 10.0f);
    // Near 2 * 9472 a float keeps a step of 1/512, which moves the noise that little.
    EXPECT_NEAR(noise3(p), noise3(p + Point3(9472.0f, -9472.0f, 2 * 9472.0f)), 5e-3f);
    EXPECT_NEAR(noise4(p, 0.5f), noise4(p + Point3(1280.0f, 0.0f, -1280.0f), 1280.5f), 1e-3f);
  }
  // Whole periods away, a coordinate that is exact reduces exactly.
  EXPECT_EQ(noise3(Point3(9472003.0f, 0.3f, 20.0f)), noise3(Point3(3.0f, 0.3f, 20.0f)));
  EXPECT_EQ(noise3(Point3(0.3f, -9472.0f * 9.0f - 2.5f, 20.0f)), noise3(Point3(0.3f, -2.5f, 20.0f)));
  EXPECT_EQ(noise4(Point3(0.3f, 0.6f, 20.0f), 1280.0f * 77 + 1.25f), noise4(Point3(0.3f, 0.6f, 20.0f), 1.25f));
  // So does every octave under its own turn: 40 octaves of weight 1 go through every row of
  // the turns, p * 2^i staying exact, reduced far away and taken as it is near.
  EXPECT_EQ(fBm1(Point3(9472003.0f, 0.3f, 20.0f), 0.0f, 2.0f, 40.0f), fBm1(Point3(3.0f, 0.3f, 20.0f), 0.0f, 2.0f, 40.0f));
  EXPECT_EQ(fBm1(Point3(0.25f, 1.5f, 9472.0f * 3 + 20.0f), 0.0f, 2.0f, 40.0f), fBm1(Point3(0.25f, 1.5f, 20.0f), 0.0f, 2.0f, 40.0f));
  Point3 far(9472003.0f, 0.3f, 20.0f), near(3.0f, 0.3f, 20.0f);
  EXPECT_EQ(turbulence(far, 1e9f), turbulence(near, 1e9f));
}

// Each octave's turn is a rotation with entries j / 37 (so that it keeps the period), and no
// two share their lattice's planes: a plane's normal is a row of the rotation, up to sign.
TEST(Noise, EachOctaveHasALatticeOfItsOwn) {
  using Planes = std::array<std::array<int, 3>, 3>;
  std::vector<Planes> seen;
  for (int k = 0; k < kOctaveTurns; k++) {
    int m[3][3];
    for (int i = 0; i < 9; i++) {
      float v = kOctaveTurn[k][i] * 37.0f;
      m[i / 3][i % 3] = int(std::lround(v));
      ASSERT_NEAR(v, m[i / 3][i % 3], 1e-4f) << k;
      EXPECT_NE(m[i / 3][i % 3], 0) << k;
    }
    for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++) {
        int dot = m[a][0] * m[b][0] + m[a][1] * m[b][1] + m[a][2] * m[b][2];
        ASSERT_EQ(dot, a == b ? 37 * 37 : 0) << "row " << k << " is no rotation";
      }
    int det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
              m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    EXPECT_EQ(det, 37 * 37 * 37) << k;
    Planes planes;
    for (int a = 0; a < 3; a++) {
      std::array<int, 3> r = {m[a][0], m[a][1], m[a][2]}, minus = {-m[a][0], -m[a][1], -m[a][2]};
      planes[a] = std::max(r, minus);
    }
    std::sort(planes.begin(), planes.end());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), planes), 0) << "row " << k << " repeats a lattice";
    seen.push_back(planes);
    for (float s : kOctaveShift[k]) EXPECT_LT(std::fabs(s), 1.0f);
  }
  for (float s : kOctaveShift[0]) EXPECT_EQ(s, 0.0f) << "octave 0 is noise3 itself";
}

TEST(Noise, NonFiniteAndHugeCoordinatesAreDefined) {
  Point3 p(0.3f, 0.6f, 0.9f);
  // NaN and infinite coordinates act as 0 in that axis.
  for (float bad : {kNaN, kInf, -kInf}) {
    EXPECT_EQ(noise3(Point3(bad, p.y, p.z)), noise3(Point3(0.0f, p.y, p.z)));
    EXPECT_EQ(noise4(p, bad), noise4(p, 0.0f));
    Point3 q(p.x, bad, p.z);
    EXPECT_TRUE(std::isfinite(turbulence(q, 9.0f)));
    EXPECT_TRUE(std::isfinite(fBm1(q, 1.0f, 2.0f, 6.0f)));
  }
  // Huge values reduce by the exact remainder, so they keep their place in the period.
  for (float big : {3e9f, -3e9f, 1e30f, -3.4e38f, 16777215.0f})
    EXPECT_EQ(noise3(Point3(big, p.y, p.z)), noise3(Point3(std::fmod(big, 9472.0f), p.y, p.z))) << big;
  for (float big : {1e6f, -7.5e7f, 16777215.5f, 3e38f}) {
    EXPECT_TRUE(std::isfinite(noise3(Point3(big, big, big))));
    EXPECT_TRUE(std::isfinite(noise4(Point3(big, big, big), big)));
  }
  Point3 q = p;
  EXPECT_TRUE(std::isfinite(turbulence(q, kInf)));
  EXPECT_EQ(fBm1(p, 1.0f, 2.0f, kNaN), 0.0f);
  EXPECT_EQ(fBm1(p, 1.0f, 2.0f, kInf), fBm1(p, 1.0f, 2.0f, 1024.0f));
  EXPECT_TRUE(std::isfinite(fBm1(p, 1.0f, kInf, 5.0f)));
}

TEST(Noise, TurbulenceOctaves) {
  Point3 p(1.37f, -2.11f, 20.0f);
  for (float freq : {1.0f, 0.5f, 0.0f, -3.0f, kNaN}) EXPECT_EQ(turbulence(p, freq), 0.0f) << freq;
  // The first octave is noise3 at p, weighted by how far freq reaches past 1.
  float first = std::fabs(noise3(p));
  EXPECT_EQ(turbulence(p, 1.25f), first * 0.25f);
  EXPECT_EQ(turbulence(p, 1.5f), first * 0.5f);
  EXPECT_EQ(turbulence(p, 2.0f), first);
  EXPECT_GT(turbulence(p, 2.5f), first);
  Point3 before = p;
  turbulence(p, 9.0f);
  EXPECT_EQ(p, before) << "the point is passed by reference but left alone";
}

// The sum grows with freq and has no step anywhere, at powers of two least of all, where an
// octave comes in.
TEST(Noise, TurbulenceIsContinuousInItsFrequency) {
  std::mt19937 rng(9);
  for (int i = 0; i < 50; i++) {
    Point3 p = RandomPoint(rng, 50.0f);
    float last = 0.0f;
    for (float freq = 1.0f; freq < 40.0f; freq += 0.03125f) {
      float v = turbulence(p, freq);
      ASSERT_GE(v, last) << freq;
      ASSERT_LT(v - last, 0.02f) << freq;
      last = v;
    }
    for (float edge : {2.0f, 4.0f, 8.0f, 16.0f, 1024.0f}) {
      float at = turbulence(p, edge);
      EXPECT_NEAR(turbulence(p, std::nextafter(edge, 0.0f)), at, 1e-6f) << edge;
      EXPECT_NEAR(turbulence(p, std::nextafter(edge, 1e9f)), at, 1e-6f) << edge;
    }
  }
}

// The plain definition has no early stop: stopping changes nothing.
TEST(Noise, EarlyStopGivesTheSameSums) {
  std::mt19937 rng(5);
  for (int i = 0; i < 300; i++) {
    Point3 p = RandomPoint(rng, 100.0f);
    for (float freq : {5.0f, 100.0f, 1001.0f, 1e12f})
      ASSERT_EQ(turbulence(p, freq), noise_reference::turbulence(p, freq)) << freq;
    for (float oct : {5.0f, 40.5f, 1000.0f}) ASSERT_EQ(fBm1(p, 1.0f, 2.0f, oct), noise_reference::fBm1(p, 1.0f, 2.0f, oct));
    ASSERT_EQ(fBm1(p, 1.0f, -2.0f, 90.0f), noise_reference::fBm1(p, 1.0f, -2.0f, 90.0f));
    ASSERT_EQ(fBm1(p, 0.5f, 2.5f, 77.25f), noise_reference::fBm1(p, 0.5f, 2.5f, 77.25f));
    ASSERT_EQ(fBm1(p, 1.0f, 0.5f, 30.0f), noise_reference::fBm1(p, 1.0f, 0.5f, 30.0f));
  }
}

TEST(Noise, FractionalOctaveBlendsIn) {
  Point3 p(0.7f, 0.2f, 20.0f);
  float three = fBm1(p, 1.0f, 2.0f, 3.0f), four = fBm1(p, 1.0f, 2.0f, 4.0f);
  float half = fBm1(p, 1.0f, 2.0f, 3.5f);
  EXPECT_NEAR(half, three + 0.5f * (four - three), 1e-6f);
  EXPECT_EQ(fBm1(p, 1.0f, 2.0f, 1.0f), noise3(p));
  EXPECT_EQ(fBm1(p, 1.0f, 2.0f, 0.0f), 0.0f);
}

}  // namespace
