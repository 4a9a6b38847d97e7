// The eight-lane noise must give the one-point functions' exact bits in every lane, on the
// AVX2 path and on the portable one, for ordinary, huge, tiny and non-finite inputs.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "sdk/noise.h"
#include "sdk/noise_batch.h"
#include "sdk/noise_batch_hooks.h"

// The one-point noise exactly as it stood when the eight-lane path was written. The
// library's functions may be restructured for speed but must keep giving these bits.
namespace frozen {
namespace {

constexpr float kPeriod = 256.0f;
constexpr float kInvPeriod = 1.0f / 256.0f;
// Scales the raw lattice noise (about [-1, 1]) so that 3 * turbulence spreads over [0, 1]
// for the default map instead of saturating.
constexpr float kAmplitude = 0.5f;
// At or beyond this magnitude a float is a multiple of the period and reduces to 0.
constexpr float kIntegralLimit = 2147483648.0f;

// Reduce into [0, 256). NaN and infinities give 0.
inline float Reduce(float c) {
  float r = c - std::floor(c * kInvPeriod) * kPeriod;
  if (r >= kPeriod) r -= kPeriod;
  if (!(r >= 0.0f)) r = 0.0f;
  return r;
}

inline uint32_t Hash(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352dU;
  h ^= h >> 15;
  h *= 0x846ca68bU;
  h ^= h >> 16;
  return h;
}

inline uint32_t Hash3(uint32_t x, uint32_t y, uint32_t z) {
  return Hash(x * 0x8da6b343U ^ y * 0xd8163841U ^ z * 0xcb1ab31fU);
}

inline uint32_t Hash4(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  return Hash(x * 0x8da6b343U ^ y * 0xd8163841U ^ z * 0xcb1ab31fU ^ w * 0x9e3779b1U);
}

// Twelve edge directions of the cube, four of them repeated to fill sixteen slots.
inline float Grad3(uint32_t h, float x, float y, float z) {
  h &= 15;
  float u = h < 8 ? x : y;
  float v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
  return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
}

// Thirty-two directions: the edges of the 4-D hypercube.
inline float Grad4(uint32_t h, float x, float y, float z, float w) {
  h &= 31;
  float a = h < 24 ? x : y;
  float b = h < 16 ? y : z;
  float c = h < 8 ? z : w;
  return ((h & 1) ? -a : a) + ((h & 2) ? -b : b) + ((h & 4) ? -c : c);
}

inline float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
inline float Lerp(float t, float a, float b) { return a + t * (b - a); }

inline float Finish(float n) {
  n *= kAmplitude;
  if (n > 1.0f) n = 1.0f;
  if (n < -1.0f) n = -1.0f;
  return n;
}

struct Cell {
  uint32_t i0, i1;
  float f0, f1;
};

inline Cell Split(float c) {
  float r = Reduce(c);
  float fl = std::floor(r);
  uint32_t i = uint32_t(int32_t(fl));  // fl is in [0, 255]
  return {i, (i + 1) & 255U, r - fl, r - fl - 1.0f};
}

// True while at least one scaled coordinate can still give a non-zero noise value.
inline bool Live(float c) { return c != 0.0f && std::fabs(c) < kIntegralLimit; }
inline bool Live(const Point3& p) { return Live(p.x) || Live(p.y) || Live(p.z); }

}  // namespace

float noise3(Point3 p) {
  Cell X = Split(p.x), Y = Split(p.y), Z = Split(p.z);
  float u = Fade(X.f0), v = Fade(Y.f0), w = Fade(Z.f0);
  float x00 = Lerp(u, Grad3(Hash3(X.i0, Y.i0, Z.i0), X.f0, Y.f0, Z.f0),
                   Grad3(Hash3(X.i1, Y.i0, Z.i0), X.f1, Y.f0, Z.f0));
  float x10 = Lerp(u, Grad3(Hash3(X.i0, Y.i1, Z.i0), X.f0, Y.f1, Z.f0),
                   Grad3(Hash3(X.i1, Y.i1, Z.i0), X.f1, Y.f1, Z.f0));
  float x01 = Lerp(u, Grad3(Hash3(X.i0, Y.i0, Z.i1), X.f0, Y.f0, Z.f1),
                   Grad3(Hash3(X.i1, Y.i0, Z.i1), X.f1, Y.f0, Z.f1));
  float x11 = Lerp(u, Grad3(Hash3(X.i0, Y.i1, Z.i1), X.f0, Y.f1, Z.f1),
                   Grad3(Hash3(X.i1, Y.i1, Z.i1), X.f1, Y.f1, Z.f1));
  return Finish(Lerp(w, Lerp(v, x00, x10), Lerp(v, x01, x11)));
}

float noise4(Point3 p, float wc) {
  Cell X = Split(p.x), Y = Split(p.y), Z = Split(p.z), W = Split(wc);
  float u = Fade(X.f0), v = Fade(Y.f0), s = Fade(Z.f0), t = Fade(W.f0);
  float zw[4];
  for (int k = 0; k < 4; k++) {
    uint32_t iz = (k & 1) ? Z.i1 : Z.i0, iw = (k & 2) ? W.i1 : W.i0;
    float fz = (k & 1) ? Z.f1 : Z.f0, fw = (k & 2) ? W.f1 : W.f0;
    float x0 = Lerp(u, Grad4(Hash4(X.i0, Y.i0, iz, iw), X.f0, Y.f0, fz, fw),
                    Grad4(Hash4(X.i1, Y.i0, iz, iw), X.f1, Y.f0, fz, fw));
    float x1 = Lerp(u, Grad4(Hash4(X.i0, Y.i1, iz, iw), X.f0, Y.f1, fz, fw),
                    Grad4(Hash4(X.i1, Y.i1, iz, iw), X.f1, Y.f1, fz, fw));
    zw[k] = Lerp(v, x0, x1);
  }
  return Finish(Lerp(t, Lerp(s, zw[0], zw[1]), Lerp(s, zw[2], zw[3])));
}

float turbulence(Point3& p, float freq) {
  float sum = 0.0f;
  for (float f = 1.0f; f < freq; f *= 2.0f) {
    Point3 q = p * f;
    if (!Live(q)) break;
    sum += std::fabs(frozen::noise3(q)) / f;
  }
  return sum;
}

float fBm1(Point3 p, float H, float lacunarity, float octaves) {
  if (!(octaves > 0.0f)) return 0.0f;
  if (octaves > 1024.0f) octaves = 1024.0f;
  int whole = int(octaves);
  float frac = octaves - float(whole);
  // The scaled point can only settle on the lattice for good when it never shrinks again.
  bool canSettle = lacunarity >= 1.0f;
  float ratio = std::pow(lacunarity, -H);
  float weight = 1.0f, value = 0.0f;
  for (int i = 0; i < whole; i++) {
    if (canSettle && !Live(p) && std::isfinite(weight)) return value;
    value += frozen::noise3(p) * weight;
    weight *= ratio;
    p *= lacunarity;
  }
  if (frac > 0.0f && !(canSettle && !Live(p) && std::isfinite(weight)))
    value += frac * frozen::noise3(p) * weight;
  return value;
}

}  // namespace frozen

void PrintTo(NoiseBatchPath p, std::ostream* os) {
  *os << (p == NoiseBatchPath::Avx2 ? "Avx2" : p == NoiseBatchPath::Portable ? "Portable" : "Automatic");
}

namespace {

// The sanitizer build runs every check, on fewer points.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kScale = 4;
#else
constexpr int kScale = 1;
#endif

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
float FromBits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Coordinates where reduction, the lattice and the octave loops have their edges.
const std::vector<float>& SpecialValues() {
  static const std::vector<float> v = {
      0.0f, -0.0f, kNaN, -kNaN, kInf, -kInf, FLT_MAX, -FLT_MAX, FLT_MIN, -FLT_MIN,
      std::numeric_limits<float>::denorm_min(), 1e-30f, -1e-30f, 0.5f, -0.5f, 1.0f, -1.0f,
      255.0f, 255.99998f, 256.0f, -256.0f, 256.00003f, -0.00001f, 511.5f, 16777216.0f,
      16777218.0f, -16777216.0f, 2147483520.0f, 2147483648.0f, -2147483648.0f, 4294967296.0f,
      1e20f, -1e20f, 3.3f, -7.77f, 20.0f, 1000.0f, -1000.0f, 9000.0f, 123456.7f};
  return v;
}

// Random coordinates in one of several families.
struct Source {
  std::mt19937 rng;
  explicit Source(uint32_t seed) : rng(seed) {}
  float Uniform(float a) { return std::uniform_real_distribution<float>(-a, a)(rng); }
  float Next(int family) {
    switch (family) {
      case 0: return FromBits(uint32_t(rng()));  // every float: NaN, infinities, denormals
      case 1: return Uniform(4.0f);
      case 2: return Uniform(300.0f);
      case 3: return Uniform(1e6f);
      case 4: return Uniform(3e9f);
      case 5: return std::floor(Uniform(600.0f)) * (rng() & 1 ? 0.5f : 1.0f);  // lattice
      default: {
        const auto& s = SpecialValues();
        return s[rng() % s.size()];
      }
    }
  }
  static constexpr int kFamilies = 7;
  Point3x8 Points(int family) {
    Point3x8 p;
    for (int i = 0; i < kNoiseLanes; i++) {
      // Mix families across axes now and then, so lanes differ in how they settle.
      int f = (rng() % 4 == 0) ? int(rng() % kFamilies) : family;
      p.x[i] = Next(f);
      p.y[i] = Next(family);
      p.z[i] = Next(rng() % 3 == 0 ? int(rng() % kFamilies) : family);
    }
    return p;
  }
};

Point3 Lane(const Point3x8& p, int i) { return Point3(p.x[i], p.y[i], p.z[i]); }

::testing::AssertionResult SameBits(const char* what, const Point3x8& p, int i, float extra,
                                    float got, float want) {
  if (Bits(got) == Bits(want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << what << " lane " << i << " at (" << std::hexfloat << p.x[i] << ", " << p.y[i]
         << ", " << p.z[i] << ") extra " << extra << ": batched " << got << " scalar " << want;
}

// Runs the body once on each path that this processor has.
class NoiseBatchTest : public ::testing::TestWithParam<NoiseBatchPath> {
 protected:
  void SetUp() override {
    if (GetParam() == NoiseBatchPath::Avx2 && !NoiseBatchAvx2Available())
      GTEST_SKIP() << "no AVX2 on this processor";
    ASSERT_EQ(SetNoiseBatchPath(GetParam()), GetParam());
  }
  void TearDown() override { SetNoiseBatchPath(NoiseBatchPath::Automatic); }
};

TEST_P(NoiseBatchTest, Noise3MatchesScalar) {
  Source src(1);
  const int blocks = 2000000 / kNoiseLanes / kScale;
  for (int b = 0; b < blocks; b++) {
    Point3x8 p = src.Points(b % Source::kFamilies);
    float out[kNoiseLanes];
    noise3x8(p, out);
    for (int i = 0; i < kNoiseLanes; i++)
      ASSERT_TRUE(SameBits("noise3", p, i, 0, out[i], noise3(Lane(p, i))));
  }
}

TEST_P(NoiseBatchTest, Noise4MatchesScalar) {
  Source src(2);
  const int blocks = 1000000 / kNoiseLanes / kScale;
  for (int b = 0; b < blocks; b++) {
    Point3x8 p = src.Points(b % Source::kFamilies);
    float w[kNoiseLanes], out[kNoiseLanes];
    for (float& x : w) x = src.Next(int(src.rng() % Source::kFamilies));
    noise4x8(p, w, out);
    for (int i = 0; i < kNoiseLanes; i++)
      ASSERT_TRUE(SameBits("noise4", p, i, w[i], out[i], noise4(Lane(p, i), w[i])));
  }
}

TEST_P(NoiseBatchTest, TurbulenceMatchesScalarForEveryFrequency) {
  Source src(3);
  const float freqs[] = {kNaN, -kInf, -1.0f, 0.0f, 1.0f, 1.0000001f, 2.0f, 2.0000002f, 5.0f,
                         5.3f, 1000.0f, 1e30f, kInf};
  const int blocks = 400000 / kNoiseLanes / kScale;
  for (int b = 0; b < blocks; b++) {
    Point3x8 p = src.Points(b % Source::kFamilies);
    float freq[kNoiseLanes], out[kNoiseLanes];
    for (float& f : freq) {
      switch (src.rng() % 3) {
        case 0: f = freqs[src.rng() % std::size(freqs)]; break;
        case 1: f = std::uniform_real_distribution<float>(-1.0f, 40.0f)(src.rng); break;
        default: f = src.Next(int(src.rng() % Source::kFamilies)); break;
      }
    }
    turbulencex8(p, freq, out);
    // And with the first octave's noise handed in.
    float atP[kNoiseLanes], out2[kNoiseLanes];
    noise3x8(p, atP);
    turbulencex8(p, freq, atP, out2);
    for (int i = 0; i < kNoiseLanes; i++) {
      Point3 q = Lane(p, i);
      float want = turbulence(q, freq[i]);
      ASSERT_TRUE(SameBits("turbulence", p, i, freq[i], out[i], want));
      ASSERT_TRUE(SameBits("turbulence given noise3", p, i, freq[i], out2[i], want));
    }
  }
}

TEST_P(NoiseBatchTest, FBm1MatchesScalarForEveryParameterSet) {
  struct Case {
    float H, lacunarity, octaves;
  };
  // The pattern's own (1, 2, curvyness) first, then shrinking, growing and broken ones.
  const Case cases[] = {{1, 2, 5},      {1, 2, 0},        {1, 2, 0.5f},    {1, 2, 5.5f},
                        {1, 2, 37.25f}, {1, 2, 1000},     {1, 2, kInf},    {1, 2, kNaN},
                        {1, 2, -3},     {0, 2, 10},       {-1, 2, 200.5f}, {1, 0.5f, 20},
                        {1, 1, 30.5f},  {2, 3, 7.3f},     {kNaN, 2, 5},    {1, kNaN, 5},
                        {1, kInf, 3.5f}, {1, -2, 6},      {1, 0, 4},       {0.5f, 1.9f, 12}};
  Source src(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "H " << c.H << " lacunarity " << c.lacunarity
                                      << " octaves " << c.octaves);
    float octaves = std::isfinite(c.octaves) && c.octaves > 0 ? c.octaves : 8.0f;
    const int blocks = int(60000 / kNoiseLanes / kScale / std::fmax(1.0f, octaves / 5.0f)) + 4;
    for (int b = 0; b < blocks; b++) {
      Point3x8 p = src.Points(b % Source::kFamilies);
      float out[kNoiseLanes], out2[kNoiseLanes], atP[kNoiseLanes];
      fBm1x8(p, c.H, c.lacunarity, c.octaves, out);
      bool gaveNoise = fBm1x8(p, c.H, c.lacunarity, c.octaves, out2, atP);
      for (int i = 0; i < kNoiseLanes; i++) {
        float want = fBm1(Lane(p, i), c.H, c.lacunarity, c.octaves);
        ASSERT_TRUE(SameBits("fBm1", p, i, c.octaves, out[i], want));
        ASSERT_TRUE(SameBits("fBm1 with noise3", p, i, c.octaves, out2[i], want));
        if (gaveNoise) {
          ASSERT_TRUE(SameBits("fBm1's noise3", p, i, c.octaves, atP[i], noise3(Lane(p, i))));
        }
      }
    }
  }
}

// Lanes that leave the octave loops at different octaves must not disturb each other:
// here one lane settles at once, one after a few octaves, and the rest run the whole loop.
TEST_P(NoiseBatchTest, LanesLeaveTheOctaveLoopsIndependently) {
  Point3x8 p;
  const float xs[kNoiseLanes] = {0.0f, 2147483648.0f, 3.0f, 0.37f, 1e-30f, -5.5f, kNaN, 12.9f};
  for (int i = 0; i < kNoiseLanes; i++) {
    p.x[i] = xs[i];
    p.y[i] = i == 3 ? 0.0f : 0.61f * float(i);
    p.z[i] = i < 2 ? 0.0f : 20.0f;
  }
  float freq[kNoiseLanes] = {100, 100, 3, 1e30f, kInf, 1.5f, 64, 0};
  float out[kNoiseLanes];
  turbulencex8(p, freq, out);
  for (int i = 0; i < kNoiseLanes; i++) {
    Point3 q = Lane(p, i);
    EXPECT_TRUE(SameBits("turbulence", p, i, freq[i], out[i], turbulence(q, freq[i])));
  }
  fBm1x8(p, 1.0f, 2.0f, 40.5f, out);
  for (int i = 0; i < kNoiseLanes; i++)
    EXPECT_TRUE(SameBits("fBm1", p, i, 40.5f, out[i], fBm1(Lane(p, i), 1.0f, 2.0f, 40.5f)));
  EXPECT_EQ(out[0], 0.0f);  // settled before the first octave
  EXPECT_NE(out[3], 0.0f);
  // The AVX2 path hands back the first octave's noise; the portable one has none to give.
  float again[kNoiseLanes], atP[kNoiseLanes];
  EXPECT_EQ(fBm1x8(p, 1.0f, 2.0f, 40.5f, again, atP), GetParam() == NoiseBatchPath::Avx2);
}

TEST(NoiseBatchDispatch, AutomaticTakesAvx2WhereTheProcessorHasIt) {
  NoiseBatchPath want = NoiseBatchAvx2Available() ? NoiseBatchPath::Avx2 : NoiseBatchPath::Portable;
  EXPECT_EQ(SetNoiseBatchPath(NoiseBatchPath::Automatic), want);
  EXPECT_EQ(SetNoiseBatchPath(NoiseBatchPath::Portable), NoiseBatchPath::Portable);
  SetNoiseBatchPath(NoiseBatchPath::Automatic);
}

// The library's one-point functions against the frozen copy, on the same inputs: on the
// AVX2 path they evaluate a point's corners side by side, on the portable one one by one.
TEST_P(NoiseBatchTest, OnePointFunctionsKeepTheBitsOfTheFrozenCopy) {
  Source src(7);
  const float H[] = {1.0f, 0.0f, -1.0f, 0.5f, kNaN};
  const float lac[] = {2.0f, 0.5f, 1.0f, 3.0f, kInf};
  const int blocks = 1000000 / kNoiseLanes / kScale;
  for (int b = 0; b < blocks; b++) {
    Point3x8 p = src.Points(b % Source::kFamilies);
    for (int i = 0; i < kNoiseLanes; i++) {
      Point3 q = Lane(p, i);
      float w = src.Next(int(src.rng() % Source::kFamilies));
      ASSERT_TRUE(SameBits("noise3", p, i, 0, noise3(q), frozen::noise3(q)));
      ASSERT_TRUE(SameBits("noise4", p, i, w, noise4(q, w), frozen::noise4(q, w)));
      if (i == 0) {
        float f = std::uniform_real_distribution<float>(-1.0f, 40.0f)(src.rng);
        Point3 q2 = q;
        ASSERT_TRUE(SameBits("turbulence", p, i, f, turbulence(q, f), frozen::turbulence(q2, f)));
        float oct = std::uniform_real_distribution<float>(-1.0f, 12.0f)(src.rng);
        float h = H[src.rng() % std::size(H)], l = lac[src.rng() % std::size(lac)];
        ASSERT_TRUE(SameBits("fBm1", p, i, oct, fBm1(q, h, l, oct), frozen::fBm1(q, h, l, oct)));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, NoiseBatchTest,
                         ::testing::Values(NoiseBatchPath::Avx2, NoiseBatchPath::Portable),
                         [](const auto& info) {
                           return info.param == NoiseBatchPath::Avx2 ? "Avx2" : "Portable";
                         });

}  // namespace
