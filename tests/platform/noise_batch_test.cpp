// The noise's conformance test: every path the dispatcher can pick (portable lanes, AVX2,
// AVX-512; rows of points and one point's octaves side by side) must give the exact bits
// of the plain definition in platform/sdk/noise/reference.cpp, for ordinary, huge, tiny and
// non-finite inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "platform/sdk/noise.h"
#include "platform/sdk/noise_batch.h"
#include "platform/sdk/noise/noise_hooks.h"
#include "platform/sdk/noise/reference.h"
#include "tests/skip_reasons.h"

namespace reference = noise_reference;

namespace {

// The sanitizer build runs every check, on fewer points.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kScale = 4;
#else
constexpr int kScale = 1;
#endif

// Points per call: two sixteen-lane vectors and a tail.
constexpr int kN = 37;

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
      255.0f, 256.0f, -256.0f, 1279.9999f, 1280.0f, -1280.0f, 9471.999f, 9472.0f, -9472.0f,
      9472.001f, 18944.0f, 16777216.0f, 16777218.0f, -16777216.0f, 2147483520.0f,
      2147483648.0f, -2147483648.0f, 4294967296.0f, 1e20f, -1e20f, 3.3f, -7.77f, 20.0f,
      1000.0f, -1000.0f, 9000.0f, 123456.7f};
  return v;
}

struct Points {
  float x[kN], y[kN], z[kN];
  Point3 operator[](int i) const { return Point3(x[i], y[i], z[i]); }
};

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
  // Families mixed across axes now and then, so lanes differ in how they reduce and settle;
  // some calls stay within one period, where the reduction is skipped.
  Points Make(int family) {
    Points p;
    for (int i = 0; i < kN; i++) {
      int f = (rng() % 4 == 0) ? int(rng() % kFamilies) : family;
      p.x[i] = Next(f);
      p.y[i] = Next(family);
      p.z[i] = Next(rng() % 3 == 0 ? int(rng() % kFamilies) : family);
    }
    return p;
  }
};

::testing::AssertionResult SameBits(const char* what, Point3 p, float extra, float got,
                                    float want) {
  if (Bits(got) == Bits(want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << what << " at (" << std::hexfloat << p.x << ", " << p.y << ", " << p.z
         << ") extra " << extra << ": got " << got << " plain " << want;
}

const NoiseBatch& Batch() {
  const NoiseBatch* b = VelmaraNoiseBatch(kNoiseBatchVersion);
  EXPECT_NE(b, nullptr);
  return *b;
}

// The paths the tests below run, each through the public functions.
const CpuPath kTested[] = {CpuPath::Avx512, CpuPath::Avx2, CpuPath::Portable};

// Runs the body once on each path; a path this processor lacks reports itself skipped.
class NoiseBatchTest : public ::testing::TestWithParam<CpuPath> {
 protected:
  void SetUp() override {
    if (const char* why = skip_reason::MissingPath(GetParam())) VELMARA_SKIP(why);
    ASSERT_EQ(UseNoisePath(GetParam()), NoisePathBuilt(GetParam()));
  }
  void TearDown() override { UseNoisePath(CpuPath::Avx512); }
};

TEST_P(NoiseBatchTest, Noise3AndNoise4MatchThePlainDefinition) {
  Source src(1);
  const int calls = 1000000 / kN / kScale;
  for (int b = 0; b < calls; b++) {
    Points p = src.Make(b % Source::kFamilies);
    float w[kN], out3[kN], out4[kN];
    for (float& x : w) x = src.Next(int(src.rng() % Source::kFamilies));
    Batch().noise3(p.x, p.y, p.z, kN, out3);
    Batch().noise4(p.x, p.y, p.z, w, kN, out4);
    for (int i = 0; i < kN; i++) {
      float want3 = reference::noise3(p[i]), want4 = reference::noise4(p[i], w[i]);
      ASSERT_TRUE(SameBits("batched noise3", p[i], 0, out3[i], want3));
      ASSERT_TRUE(SameBits("one-point noise3", p[i], 0, noise3(p[i]), want3));
      ASSERT_TRUE(SameBits("batched noise4", p[i], w[i], out4[i], want4));
      ASSERT_TRUE(SameBits("one-point noise4", p[i], w[i], noise4(p[i], w[i]), want4));
    }
  }
}

TEST_P(NoiseBatchTest, TurbulenceMatchesForEveryFrequency) {
  Source src(3);
  const float freqs[] = {kNaN, -kInf, -1.0f, 0.0f, 1.0f, 1.0000001f, 2.0f, 2.0000002f, 5.0f,
                         5.3f, 17.0f, 300.0f, 1000.0f, 1e30f, kInf};
  const int calls = 150000 / kN / kScale;
  for (int b = 0; b < calls; b++) {
    Points p = src.Make(b % Source::kFamilies);
    float freq[kN], out[kN], atP[kN], out2[kN];
    // Every fourth call keeps its points and frequencies small: the path of rows whose every
    // octave lies within one period, z differing from point to point.
    const bool small = b % 4 == 0;
    if (small)
      for (int i = 0; i < kN; i++) p.x[i] = src.Uniform(300.0f), p.y[i] = src.Uniform(4.0f), p.z[i] = src.Uniform(100.0f);
    for (float& f : freq) {
      switch (small ? 1 : src.rng() % 3) {
        case 0: f = freqs[src.rng() % std::size(freqs)]; break;
        case 1: f = std::uniform_real_distribution<float>(-1.0f, 40.0f)(src.rng); break;
        default: f = src.Next(int(src.rng() % Source::kFamilies)); break;
      }
    }
    Batch().turbulence(p.x, p.y, p.z, freq, nullptr, kN, out);
    // And with the first octave's noise handed in.
    Batch().noise3(p.x, p.y, p.z, kN, atP);
    Batch().turbulence(p.x, p.y, p.z, freq, atP, kN, out2);
    for (int i = 0; i < kN; i++) {
      float want = reference::turbulence(p[i], freq[i]);
      Point3 q = p[i];
      ASSERT_TRUE(SameBits("batched turbulence", p[i], freq[i], out[i], want));
      ASSERT_TRUE(SameBits("batched turbulence given noise3", p[i], freq[i], out2[i], want));
      ASSERT_TRUE(SameBits("one-point turbulence", p[i], freq[i], turbulence(q, freq[i]), want));
      // noise3 at the point first hands its spare lanes' octaves on to turbulence.
      noise3(q);
      ASSERT_TRUE(SameBits("one-point turbulence after noise3", p[i], freq[i], turbulence(q, freq[i]), want));
    }
  }
}

TEST_P(NoiseBatchTest, FBm1MatchesForEveryParameterSet) {
  struct Case {
    float H, lacunarity, octaves;
  };
  // The pattern's own (1, 2, curvyness) first, then shrinking, growing and broken ones.
  const Case cases[] = {{1, 2, 5},       {1, 2, 0},      {1, 2, 0.5f},  {1, 2, 5.5f},
                        {1, 2, 37.25f},  {1, 2, 1000},   {1, 2, kInf},  {1, 2, kNaN},
                        {1, 2, -3},      {0, 2, 10},     {-1, 2, 200.5f}, {1, 0.5f, 20},
                        {1, 1, 30.5f},   {2, 3, 7.3f},   {kNaN, 2, 5},  {1, kNaN, 5},
                        {1, kInf, 3.5f}, {1, -2, 6},     {1, 0, 4},     {0.5f, 1.9f, 12},
                        {1, 2, 3},       {1, 2, 4.25f},  {1, 2, 8},     {1, 2, 9},
                        {1, 2, 7.5f},    {0, 2, 6.5f}};
  Source src(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "H " << c.H << " lacunarity " << c.lacunarity
                                      << " octaves " << c.octaves);
    float octaves = std::isfinite(c.octaves) && c.octaves > 0 ? std::fmin(c.octaves, 60.0f) : 8.0f;
    const int calls = int(20000 / kN / kScale / std::fmax(1.0f, octaves / 5.0f)) + 3;
    for (int b = 0; b < calls; b++) {
      Points p = src.Make(b % Source::kFamilies);
      float out[kN], first[kN];
      Batch().fBm1(p.x, p.y, p.z, c.H, c.lacunarity, c.octaves, kN, out, first);
      for (int i = 0; i < kN; i++) {
        float want = reference::fBm1(p[i], c.H, c.lacunarity, c.octaves);
        ASSERT_TRUE(SameBits("batched fBm1", p[i], c.octaves, out[i], want));
        ASSERT_TRUE(SameBits("its noise3", p[i], c.octaves, first[i], reference::noise3(p[i])));
        ASSERT_TRUE(SameBits("one-point fBm1", p[i], c.octaves,
                             fBm1(p[i], c.H, c.lacunarity, c.octaves), want));
        // fBm1 hands its octaves on to turbulence at the same point: 1 to 12 octaves.
        float freq = std::ldexp(1.5f, i % 12);
        Point3 q = p[i];
        ASSERT_TRUE(SameBits("one-point turbulence after fBm1", p[i], freq, turbulence(q, freq),
                             reference::turbulence(p[i], freq)));
      }
    }
  }
}

// Lanes that leave the octave loops at different octaves must not disturb each other: one
// lane has nothing to sum, one settles soon, the rest run long.
TEST_P(NoiseBatchTest, LanesLeaveTheOctaveLoopsIndependently) {
  Points p;
  float freq[kN];
  const float xs[] = {0.0f, 2147483648.0f, 3.0f, 0.37f, 1e-30f, -5.5f, kNaN, 12.9f};
  const float fs[] = {100, 1e30f, 3, 1e30f, kInf, 1.5f, 64, 0};
  for (int i = 0; i < kN; i++) {
    p.x[i] = xs[i % 8];
    p.y[i] = i % 8 == 3 ? 0.0f : 0.61f * float(i);
    p.z[i] = i % 8 < 2 ? 0.0f : 20.0f;
    freq[i] = fs[i % 8];
  }
  float out[kN];
  Batch().turbulence(p.x, p.y, p.z, freq, nullptr, kN, out);
  for (int i = 0; i < kN; i++)
    EXPECT_TRUE(SameBits("turbulence", p[i], freq[i], out[i], reference::turbulence(p[i], freq[i])));
  Batch().fBm1(p.x, p.y, p.z, 1.0f, 2.0f, 40.5f, kN, out, nullptr);
  for (int i = 0; i < kN; i++)
    EXPECT_TRUE(SameBits("fBm1", p[i], 40.5f, out[i], reference::fBm1(p[i], 1.0f, 2.0f, 40.5f)));
  EXPECT_NE(out[0], 0.0f);  // the origin: the octaves past the first are moved off its lattice point
  EXPECT_NE(out[3], 0.0f);
}

// Rows of any length, within one period (where the reduction is skipped) and across it.
TEST_P(NoiseBatchTest, RowsOfEveryLengthLeaveTheRestAlone) {
  Source src(8);
  for (int n : {0, 1, 3, 4, 7, 8, 15, 16, 17, 31, 33, 64, 100}) {
    std::vector<float> x(n), y(n), z(n), out(n + 1, -7.0f);
    for (int i = 0; i < n; i++) {
      x[i] = src.Uniform(n % 2 ? 9000.0f : 20000.0f);
      y[i] = src.Uniform(5.0f);
      z[i] = 20.0f;
    }
    Batch().noise3(x.data(), y.data(), z.data(), n, out.data());
    EXPECT_EQ(out[n], -7.0f) << n;
    for (int i = 0; i < n; i++)
      ASSERT_TRUE(SameBits("noise3", Point3(x[i], y[i], z[i]), float(n), out[i],
                           reference::noise3(Point3(x[i], y[i], z[i]))));
  }
}

// Rows whose z is one number, as the pattern's are: the rows that lie within one period at
// every octave skip the range checks and take z once, the rest (a coordinate or an octave
// beyond the period, a NaN, z differing in one point or only in its sign) do not. Either
// way every point gives the plain bits.
TEST_P(NoiseBatchTest, RowsOfOneZMatchAtTheEdgesOfOnePeriod) {
  Source src(9);
  const float zs[] = {20.0f, -0.0f, 0.0f, 9000.0f, 9471.999f, 9472.0f, -3.25f, 1e-30f, 592.0f, 295.9f};
  const float freqs[] = {5.0f, 4.5f, 1.0f, 0.5f, 3.0f, 17.0f, 64.0f, 1e30f, kInf, kNaN};
  struct FBmCase {
    float lacunarity, octaves;
  };
  const FBmCase fbms[] = {{2, 5}, {2, 5.5f}, {2, 0.5f}, {2, 12}, {0.5f, 6}, {-2, 4}, {1.9f, 7.5f}};
  const int rows = 3000 / kScale;
  for (int r = 0; r < rows; r++) {
    int n = 1 + int(src.rng() % 80);
    float z = zs[src.rng() % std::size(zs)];
    // Spans up to where one period ends after 0 to 13 doublings.
    float span = 9472.0f / float(1 << (src.rng() % 14)) * (src.rng() % 2 ? 1.0f : 1.0001f);
    std::vector<float> x(n), y(n), zr(n, z), freq(n), out(n), first(n), out2(n);
    for (int i = 0; i < n; i++) {
      x[i] = src.Uniform(span);
      y[i] = src.Uniform(span);
      freq[i] = src.rng() % 4 ? freqs[r % std::size(freqs)] : freqs[src.rng() % std::size(freqs)];
    }
    switch (src.rng() % 8) {
      case 0: zr[src.rng() % n] = -z; break;  // one point's z differs, maybe only in sign
      case 1: x[src.rng() % n] = kNaN; break;
      case 2: y[src.rng() % n] = src.rng() % 2 ? kInf : 9472.0f; break;
      default: break;
    }
    SCOPED_TRACE(::testing::Message() << "row " << r << " of " << n << ", z " << z << ", span " << span);
    auto point = [&](int i) { return Point3(x[i], y[i], zr[i]); };
    Batch().noise3(x.data(), y.data(), zr.data(), n, first.data());
    Batch().turbulence(x.data(), y.data(), zr.data(), freq.data(), nullptr, n, out.data());
    Batch().turbulence(x.data(), y.data(), zr.data(), freq.data(), first.data(), n, out2.data());
    for (int i = 0; i < n; i++) {
      ASSERT_TRUE(SameBits("noise3", point(i), 0, first[i], reference::noise3(point(i))));
      float want = reference::turbulence(point(i), freq[i]);
      ASSERT_TRUE(SameBits("turbulence", point(i), freq[i], out[i], want));
      ASSERT_TRUE(SameBits("turbulence given noise3", point(i), freq[i], out2[i], want));
    }
    const FBmCase& c = fbms[r % std::size(fbms)];
    Batch().fBm1(x.data(), y.data(), zr.data(), 1.0f, c.lacunarity, c.octaves, n, out.data(),
                 first.data());
    for (int i = 0; i < n; i++) {
      ASSERT_TRUE(SameBits("fBm1", point(i), c.octaves, out[i],
                           reference::fBm1(point(i), 1.0f, c.lacunarity, c.octaves)));
      ASSERT_TRUE(SameBits("fBm1's noise3", point(i), c.octaves, first[i], reference::noise3(point(i))));
    }
  }
}

// Whatever machine runs the tests, every table the dispatcher could pick is one they run.
TEST(NoiseBatchDispatch, EveryPathTheDispatcherCanPickIsTested) {
  for (CpuPath cap : kCpuPaths)
    EXPECT_NE(std::find(std::begin(kTested), std::end(kTested), NoisePathBuilt(cap)), std::end(kTested))
        << CpuPathName(cap);
}

TEST(NoiseBatchDispatch, TheProcessorsWidestAllowedPathIsChosen) {
  EXPECT_EQ(UseNoisePath(CpuPath::Avx512), NoisePathBuilt(CpuPathAllowed()));
  EXPECT_EQ(NoisePath(), NoisePathBuilt(CpuPathAllowed()));
  EXPECT_EQ(UseNoisePath(CpuPath::Portable), CpuPath::Portable);
  EXPECT_EQ(NoisePath(), CpuPath::Portable);
  UseNoisePath(CpuPath::Avx512);
}

// Our own reading of CPUID and XCR0 names the path that GCC's feature bits give.
TEST(NoiseBatchDispatch, TheProcessorsPathIsTheOneGccsFeatureBitsGive) {
  CpuPath gcc = CpuPath::Portable;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw"))
    gcc = CpuPath::Avx512;
  else if (__builtin_cpu_supports("avx2"))
    gcc = CpuPath::Avx2;
#endif
  EXPECT_EQ(cpu_paths::DetectProcessor(), gcc);
  EXPECT_EQ(cpu_paths::ProcessorBest(), gcc);
}

TEST(NoiseBatchDispatch, TheEntryAnswersOnlyItsVersionAndWhenOffered) {
  EXPECT_NE(VelmaraNoiseBatch(kNoiseBatchVersion), nullptr);
  EXPECT_EQ(VelmaraNoiseBatch(kNoiseBatchVersion + 1), nullptr);
  SetNoiseBatchOffered(false);
  EXPECT_EQ(VelmaraNoiseBatch(kNoiseBatchVersion), nullptr);
  SetNoiseBatchOffered(true);
}

INSTANTIATE_TEST_SUITE_P(Paths, NoiseBatchTest, ::testing::ValuesIn(kTested),
                         [](const auto& info) { return std::string(CpuPathName(info.param)); });

}  // namespace
