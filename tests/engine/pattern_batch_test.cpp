// Rows of the pattern must give EvalPattern's and PatternPosition's exact bits at every
// point, for every mode, layer type, gradient shape and row length, on every noise path,
// through the host's batched noise and through the table built from one-point functions.
#include "engine/pattern_batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "host/host_noise.h"
#include "platform/sdk/noise/noise_hooks.h"
#include "tests/skip_reasons.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Divides the amount of work when the address sanitizer slows the run down.
constexpr int kScale = 4;
#else
constexpr int kScale = 1;
#endif

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Comparing bits tells -0 from 0 and lets a NaN match an identical NaN, which == would get wrong
// both ways.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
bool SameBits(const AColor& a, const AColor& b) {
  return Bits(a.r) == Bits(b.r) && Bits(a.g) == Bits(b.g) && Bits(a.b) == Bits(b.b) &&
         Bits(a.a) == Bits(b.a);
}

// The gradient shapes a lookup can meet, empty and over-full tables included.
std::vector<GradientTable> Gradients() {
  std::vector<GradientTable> out;
  GradientTable g;
  ResetGradient(g);
  out.push_back(g);
  GradientTable one;
  one.keyCount = 1;
  one.keys[1] = {120, 10, 200, 30};
  out.push_back(one);
  GradientTable edge;  // hard edge: two keys at one position
  edge.keyCount = 4;
  edge.keys[1] = {0, 0, 0, 0};
  edge.keys[2] = {150, 255, 0, 0};
  edge.keys[3] = {150, 0, 0, 255};
  edge.keys[4] = {300, 255, 255, 255};
  out.push_back(edge);
  GradientTable unordered;  // as a drag past a neighbour leaves it
  unordered.keyCount = 3;
  unordered.keys[1] = {0, 5, 5, 5};
  unordered.keys[2] = {260, 90, 40, 10};
  unordered.keys[3] = {100, 250, 250, 0};
  out.push_back(unordered);
  GradientTable full;
  std::mt19937 rng(9);
  full.keyCount = kMaxKeys;
  // Positions run from 1 * 300 / 499 = 0 up to 300, so with more keys than positions many
  // neighbours share one. The braced list draws red, green and blue in that order, which keeps the
  // table the same for a given seed.
  for (int k = 1; k <= kMaxKeys; k++)
    full.keys[k] = {int32_t(k * 300 / kMaxKeys), int32_t(rng() % 256), int32_t(rng() % 256),
                    int32_t(rng() % 256)};
  out.push_back(full);
  GradientTable over = full;
  over.keyCount = 100000;
  out.push_back(over);
  GradientTable empty;
  out.push_back(empty);
  // The default keys stay in their slots here, so a lookup that ignored the count's sign would
  // still find colours.
  GradientTable negative = g;
  negative.keyCount = -7;
  out.push_back(negative);
  return out;
}

struct Row {
  std::vector<float> u, v;
};

// Points in the unit square, far out, or anywhere a float can be.
Row RandomRow(std::mt19937& rng, int n) {
  Row r;
  // Chosen once per row, so a whole row stays in one kind of coordinate.
  int family = int(rng() % 4);
  for (int i = 0; i < n; i++) {
    float a, b;
    switch (family) {
      case 0:
        a = std::uniform_real_distribution<float>(0, 1)(rng);
        b = std::uniform_real_distribution<float>(0, 1)(rng);
        break;
      case 1:
        a = std::uniform_real_distribution<float>(-3000, 3000)(rng);
        b = std::uniform_real_distribution<float>(-3000, 3000)(rng);
        break;
      case 2: {
        // Random bit patterns reach NaNs, infinities and denormals as well as ordinary numbers.
        uint32_t x = uint32_t(rng()), y = uint32_t(rng());
        std::memcpy(&a, &x, 4);
        std::memcpy(&b, &y, 4);
        break;
      }
      default: {
        const float special[] = {0.0f, -0.0f, kNaN, kInf, -kInf, 1e30f, -1e30f, 0.5f, 1.0f, -1.0f};
        a = special[rng() % std::size(special)];
        b = special[rng() % std::size(special)];
      }
    }
    r.u.push_back(a);
    r.v.push_back(b);
  }
  return r;
}

PatternSettings RandomSettings(std::mt19937& rng) {
  auto pick = [&](std::initializer_list<float> l) { return l.begin()[rng() % l.size()]; };
  PatternSettings s;
  s.seed1 = pick({20, 0, 9000, 3.7f, -5});
  s.seed2 = pick({20, 0, 9000, 41.25f});
  s.uScale = pick({10, 0, 1, 1000, 0.01f, -3});
  s.vScale = pick({10, 0, 2.5f, 1000, kNaN});
  s.coverage = pick({5, 0, 1, 2.5f, 1000, -2, kInf, kNaN});
  s.uShift = pick({0, 0.5f, -1000, 1000});
  s.vShift = pick({0, -0.25f, 1000});
  s.curvyness = pick({5, 0, 0.5f, 2.75f, 1000, kNaN});
  // Repeated entries weight the draw: 1 comes up twice as often as 0, 2 or -1. In the type lists
  // below, two entries of eight are unknown types, so most rows still reach the noise.
  s.layerCount = int32_t(pick({1, 1, 0, 2, -1}));
  s.layer1Type = int32_t(pick({0, 1, 2, 0, 1, 2, 3, -1}));
  s.layer2Type = int32_t(pick({0, 1, 2, 0, 1, 2, 7, -2}));
  s.reverse = int32_t(pick({0, 1, -5}));
  s.transparencyType = int32_t(rng() % 2);
  s.interpolate = int32_t(rng() % 2);
  s.noTransparency = int32_t(rng() % 2);
  return s;
}

struct Setup {
  CpuPath path;
  bool hostBatch;  // the host's table, or the one built from the one-point functions
};
void PrintTo(const Setup& s, std::ostream* os) {
  *os << CpuPathName(s.path) << (s.hostBatch ? ", host's table" : ", one-point functions");
}

class PatternBatchTest : public ::testing::TestWithParam<Setup> {
 protected:
  void SetUp() override {
    if (const char* why = skip_reason::MissingPath(GetParam().path)) VELMARA_SKIP(why);
    // The path actually chosen must be the one expected for this request. Otherwise a fallback
    // could pass under another path's name.
    ASSERT_EQ(UseNoisePath(GetParam().path), NoisePathBuilt(GetParam().path));
  }
  // The choice of path is not tied to the fixture, so it would carry over into later tests. This
  // also runs when SetUp skips.
  void TearDown() override { UseNoisePath(CpuPath::Avx512); }

  static const NoiseBatch& Noise() {
    return GetParam().hostBatch ? HostNoiseBatch() : OnePointNoiseBatch();
  }

  // Compares one row both ways; the canary past the end must survive.
  static void CheckRow(const PatternSettings& s, const GradientTable& g, const Row& r) {
    int n = int(r.u.size());
    // The buffers hold n + 1 elements, so the last one catches a write past the row, and a row of
    // length 0 still has an element to check.
    const AColor canary(-1, -2, -3, -4);
    std::vector<AColor> colors(n + 1, canary);
    EvalPatternRow(Noise(), s, g, r.u.data(), r.v.data(), n, colors.data());
    ASSERT_EQ(colors[n], canary);
    // The fill value serves twice: as the canary at t[n], and as proof that a row with an unknown
    // layer type leaves its output untouched.
    std::vector<float> t(n + 1, -9.0f);
    bool known = PatternPositionRow(Noise(), s, r.u.data(), r.v.data(), n, t.data());
    ASSERT_EQ(t[n], -9.0f);
    for (int i = 0; i < n; i++) {
      float want;
      bool wantKnown = PatternPosition(s, r.u[i], r.v[i], want);
      ASSERT_EQ(known, wantKnown);
      if (known) {
        ASSERT_EQ(Bits(t[i]), Bits(want)) << "t at (" << r.u[i] << ", " << r.v[i] << ") lane " << i;
      } else {
        ASSERT_EQ(t[i], -9.0f) << "t written for an unknown layer type";
      }
      AColor c = EvalPattern(s, g, r.u[i], r.v[i]);
      ASSERT_TRUE(SameBits(colors[i], c))
          << "colour at (" << r.u[i] << ", " << r.v[i] << ") lane " << i << " of " << n;
    }
  }
};

TEST_P(PatternBatchTest, EveryModeAndTypeMatchesOnePointEvaluation) {
  std::mt19937 rng(5);
  GradientTable g;
  ResetGradient(g);
  for (int32_t mode : {0, 1, 2, -1}) {
    for (int32_t t1 = -1; t1 <= 3; t1++) {
      for (int32_t t2 = -1; t2 <= 3; t2++) {
        for (int32_t rev : {0, 1}) {
          PatternSettings s;
          s.layerCount = mode;
          s.layer1Type = t1;
          s.layer2Type = t2;
          s.reverse = rev;
          s.seed2 = 31.5f;  // apart from seed1, so a swapped seed shows
          s.curvyness = 3.5f;
          SCOPED_TRACE(::testing::Message() << "mode " << mode << " types " << t1 << "/" << t2
                                            << " reverse " << rev);
          // 4003 points are 250 groups of sixteen and 3 over, so a long row also ends in a partial
          // group.
          CheckRow(s, g, RandomRow(rng, 4000 / kScale + 3));
        }
      }
    }
  }
}

TEST_P(PatternBatchTest, RandomSettingsGradientsAndRowLengthsMatch) {
  std::mt19937 rng(6);
  const std::vector<GradientTable> gradients = Gradients();
  // The lengths sit just below, at and just above 8, 16 and 64, where a row splits differently
  // into full groups and a remainder.
  const int lengths[] = {0, 1, 5, 7, 8, 9, 15, 16, 17, 63, 64, 65, 129, 300};
  const int rows = 3000 / kScale;
  for (int k = 0; k < rows; k++) {
    PatternSettings s = RandomSettings(rng);
    const GradientTable& g = gradients[rng() % gradients.size()];
    int n = lengths[rng() % std::size(lengths)];
    SCOPED_TRACE(::testing::Message() << "row " << k << " mode " << s.layerCount << " types "
                                      << s.layer1Type << "/" << s.layer2Type << " keys "
                                      << g.keyCount << " n " << n);
    CheckRow(s, g, RandomRow(rng, n));
    // A failed ASSERT inside CheckRow leaves that function but not this loop, so without this
    // check every later row would run and report too.
    if (HasFatalFailure()) return;
  }
}

// A million default samples over the unit square, the map's everyday work.
TEST_P(PatternBatchTest, DefaultMapOverTheUnitSquareMatches) {
  PatternSettings s;
  GradientTable g;
  ResetGradient(g);
  // The full run covers 1024 * 1024 = 1048576 points; the reduced one has a side of 128, which is
  // 64 times fewer.
  const int side = 1024 / (kScale == 1 ? 1 : 8);
  Row r;
  r.u.resize(side);
  r.v.resize(side);
  std::vector<AColor> row(side);
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) {
      r.u[x] = (float(x) + 0.5f) / float(side);
      r.v[x] = (float(y) + 0.5f) / float(side);
    }
    EvalPatternRow(Noise(), s, g, r.u.data(), r.v.data(), side, row.data());
    for (int x = 0; x < side; x++)
      ASSERT_TRUE(SameBits(row[x], EvalPattern(s, g, r.u[x], r.v[x]))) << x << ", " << y;
  }
}

TEST(PatternBatchHost, TheHostsOwnTableIsFound) {
  EXPECT_EQ(&HostNoiseBatch(), VelmaraNoiseBatch(kNoiseBatchVersion));
  // HostNoiseBatch follows this switch from one call to the next. The switch is shared by the
  // whole process, so it must go back to true, and EXPECT rather than ASSERT makes sure that line
  // is reached.
  SetNoiseBatchOffered(false);
  EXPECT_EQ(&HostNoiseBatch(), &OnePointNoiseBatch());
  SetNoiseBatchOffered(true);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PatternBatchTest,
    ::testing::Values(Setup{CpuPath::Avx512, true}, Setup{CpuPath::Avx2, true},
                      Setup{CpuPath::Portable, true}, Setup{CpuPath::Avx512, false},
                      Setup{CpuPath::Portable, false}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so the text from PrintTo, with
      // its comma and spaces, cannot serve here.
      return std::string(CpuPathName(info.param.path)) +
             (info.param.hostBatch ? "_HostBatch" : "_OnePointFunctions");
    });

}  // namespace
