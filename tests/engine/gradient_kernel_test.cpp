// The gradient lookup's conformance test: every lane type of the kernel, one lookup at a
// time and in rows, must give LookupGradientReference's exact bits, on tables of every
// shape (out of order, hard edges, hostile channels, beyond the precomputed segments) and
// on special and random t.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/gradient.h"
#include "engine/gradient_kernel.h"
#include "engine/gradient_reference.h"
#include "tests/skip_reasons.h"

namespace {

struct Path {
  const char* name;
  const GradientKernels* kernels;
  CpuPath needs;
};
// Every table of the kernel, each with the processor path it needs.
const Path kTested[] = {
    {"scalar", &kGradientScalar, CpuPath::Portable},
#if defined(__SSE2__)
    {"sse2", &kGradientSse2, CpuPath::Portable},
#endif
#if defined(__x86_64__) || defined(__i386__)
    {"avx2", &kGradientAvx2, CpuPath::Avx2},
#endif
};

void PrintTo(const Path& p, std::ostream* os) { *os << p.name; }

GradientTable Table(const std::vector<GradientKey>& keys) {
  GradientTable g;
  g.keyCount = int32_t(keys.size());
  for (size_t k = 0; k < keys.size(); k++) g.keys[k + 1] = keys[k];
  return g;
}

::testing::AssertionResult Same(const AColor& got, const AColor& want, float t) {
  if (std::memcmp(&got, &want, sizeof want) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "at t = " << std::hexfloat << t << ": got (" << got.r << ", "
                                       << got.g << ", " << got.b << ", " << got.a << ") want (" << want.r
                                       << ", " << want.g << ", " << want.b << ", " << want.a << ")";
}

class GradientKernelTest : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (const char* why = skip_reason::MissingPath(GetParam().needs)) VELMARA_SKIP(why);
  }
  // Each t looked up alone and in a row (of the length given, from every start), against
  // the reference.
  static void Check(const GradientTable& g, const std::vector<float>& ts, const char* what) {
    const GradientKernels& k = *GetParam().kernels;
    SCOPED_TRACE(what);
    std::vector<AColor> want(ts.size());
    for (size_t i = 0; i < ts.size(); i++) {
      want[i] = LookupGradientReference(g, ts[i]);
      AColor got = k.point(g, ts[i]);
      ASSERT_TRUE(Same(got, want[i], ts[i])) << " (one at a time)";
    }
    // A row, and rows of the lengths around the lanes and blocks, each with a canary past its end.
    GradientSegments s;
    PrepareSegments(g, s);
    for (size_t n : {ts.size(), size_t(1), size_t(3), size_t(5), size_t(63), size_t(65)}) {
      for (size_t start = 0; start + n <= ts.size(); start += n > 7 ? ts.size() : 7) {
        std::vector<AColor> row(n + 1, AColor(-1, -2, -3, -4));
        k.row(s, ts.data() + start, int(n), row.data());
        ASSERT_EQ(row[n], AColor(-1, -2, -3, -4)) << "past the row of " << n;
        for (size_t i = 0; i < n; i++)
          ASSERT_TRUE(Same(row[i], want[start + i], ts[start + i])) << " (row of " << n << " from " << start << ")";
      }
    }
  }
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

std::vector<float> SpecialTs() {
  std::vector<float> ts = {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, 0.5f, 1.0f / 3.0f, 0.0001f, kNaN, -kNaN, kInf, -kInf,
                           1e-30f, -1e-30f, 0x1p-149f, 3e38f, -3e38f, 0.99999994f, 1.0000001f};
  for (int i = 0; i <= 1000; i++) ts.push_back(float(i) / 1000.0f);
  // Every key position of the 0..300 scale as the pattern reaches it, and just beside it.
  for (int p = -20; p <= 320; p++) {
    float t = float(double(p) * double(1.0f / 300.0f));
    ts.push_back(t);
    ts.push_back(std::nextafter(t, 2.0f));
    ts.push_back(std::nextafter(t, -2.0f));
  }
  return ts;
}

TEST_P(GradientKernelTest, TablesOfEveryShape) {
  struct Case {
    const char* what;
    std::vector<GradientKey> keys;
  };
  std::vector<Case> cases = {
      {"default", {{0, 33, 0, 44}, {300, 161, 205, 255}}},
      {"black to white", {{0, 0, 0, 0}, {300, 255, 255, 255}}},
      {"one key", {{120, 10, 200, 30}}},
      {"hard edge", {{0, 0, 0, 0}, {150, 255, 0, 0}, {150, 0, 0, 255}, {300, 255, 255, 255}}},
      {"inset ends", {{40, 9, 8, 7}, {260, 200, 100, 50}}},
      {"hostile channels",
       {{-50, INT_MIN, INT_MAX, 1 << 30}, {10, INT_MAX, INT_MIN, -(1 << 30)}, {400, 0, 255, 7}}},
      {"out of order", {{0, 5, 5, 5}, {260, 90, 40, 10}, {100, 250, 250, 0}}},
      {"all at one position", {{150, 1, 2, 3}, {150, 4, 5, 6}, {150, 7, 8, 9}}},
      {"empty", {}},
  };
  Case many{"the most keys worked out beforehand", {}}, more{"one key more", {}}, full{"499 keys", {}};
  for (int k = 0; k < GradientSegments::kMostKeys; k++) many.keys.push_back({k * 9, k * 7, 255 - k * 7, k});
  more.keys = many.keys;
  more.keys.push_back({299, 1, 2, 3});
  for (int k = 0; k < kMaxKeys; k++) full.keys.push_back({k * 300 / kMaxKeys, k % 256, (k * 7) % 256, 255 - k % 256});
  cases.push_back(many), cases.push_back(more), cases.push_back(full);
  const std::vector<float> ts = SpecialTs();
  for (const Case& c : cases) Check(Table(c.keys), ts, c.what);
  for (int32_t count : {-3, INT_MIN}) {
    GradientTable negative;
    negative.keyCount = count;
    Check(negative, ts, "a negative count");
  }
  GradientTable beyond = Table(full.keys);
  beyond.keyCount = kMaxKeys + 100;
  Check(beyond, ts, "a count beyond the table's capacity");
}

// Random tables, in order or not, with equal positions and channels of any size.
TEST_P(GradientKernelTest, RandomTables) {
  uint32_t seed = 2024;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const float kSpecial[] = {kNaN, kInf, -kInf, -0.0f, 0.0f, 1.0f, 1e-30f};
  for (int table = 0; table < 300; table++) {
    int count = table % 50 == 49 ? kMaxKeys : 1 + int(next() % 40);
    std::vector<int32_t> positions(count);
    for (int32_t& p : positions) p = int32_t(next() % 341) - 20;
    if (table % 5 != 4) std::sort(positions.begin(), positions.end());
    std::vector<GradientKey> keys;
    for (int k = 0; k < count; k++) {
      auto channel = [&] { return table % 7 == 6 ? int32_t(next() << 8) : int32_t(next() % 256); };
      keys.push_back({positions[k], channel(), channel(), channel()});
    }
    std::vector<float> ts(1 + next() % 150);
    for (float& t : ts) {
      uint32_t r = next();
      if (r % 8 == 0)
        t = kSpecial[r / 8 % 7];
      else if (r % 8 == 1)
        t = float(double(positions[r / 8 % count]) * double(1.0f / 300.0f));
      else
        t = float(r % 1400000) / 1000000.0f - 0.2f;
    }
    Check(Table(keys), ts, ("table " + std::to_string(table)).c_str());
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Lanes, GradientKernelTest, ::testing::ValuesIn(kTested),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever machine runs the tests, every table the dispatcher could pick is one they run.
TEST(GradientDispatch, EveryPathTheDispatcherCanPickIsTested) {
  for (CpuPath cap : kCpuPaths) {
    const GradientKernels* k = gradientKernels.For(cap);
    EXPECT_TRUE(std::any_of(std::begin(kTested), std::end(kTested), [&](const Path& p) { return p.kernels == k; }))
        << CpuPathName(cap);
  }
}

TEST(GradientDispatch, TheProcessorsWidestAllowedPathIsChosen) {
  EXPECT_EQ(gradientKernels.Current(), gradientKernels.Built(CpuPathAllowed()));
  EXPECT_EQ(&gradientKernels.Active(), gradientKernels.For(CpuPathAllowed()));
}

}  // namespace
