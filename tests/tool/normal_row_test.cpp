// The normal row's conformance test: each table gives, bit for bit, what HeightSlope and
// NormaliseNormal give a pixel at a time, in every place of a row of any length.
#include "tools/velmara/normal_row.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/skip_reasons.h"
#include "tools/velmara/tile_render.h"

namespace {

struct Path {
  const char* name;
  const NormalRowKernels* kernels;
  CpuPath needs;
};
const Path kTested[] = {
    {"scalar", &kNormalRowScalar, CpuPath::Portable},
#if defined(__SSE2__)
    {"sse2", &kNormalRowSse2, CpuPath::Portable},
#endif
#if defined(__x86_64__) || defined(__i386__)
    {"avx2", &kNormalRowAvx2, CpuPath::Avx2},
    {"avx512", &kNormalRowAvx512, CpuPath::Avx512},
#endif
};

void PrintTo(const Path& p, std::ostream* os) { *os << p.name; }

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

class NormalRowTest : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (const char* why = skip_reason::MissingPath(GetParam().needs)) VELMARA_SKIP(why);
  }
};

TEST_P(NormalRowTest, EveryPixelIsThePlainNormal) {
  // Six rows, two columns wider than the row made. Runs of equal heights (flat, so from the
  // unclamped rows), steps that overflow to an infinite length, NaN, signed zeros, and plain
  // random heights.
  const int kWidth = 203;
  std::vector<std::vector<float>> rows(6, std::vector<float>(kWidth + 2));
  const float odd[] = {0.0f, -0.0f, 1.0f, 1.0f, NAN, 3e38f, -3e38f, INFINITY, 0x1p-149f, 0.5f};
  uint32_t seed = 11;
  for (int k = 0; k < 6; k++)
    for (int j = 0; j < kWidth + 2; j++) {
      seed = seed * 1664525u + 1013904223u;
      float v = float(seed >> 8) / float(1 << 24);
      if (j % 7 == 3) v = odd[(seed >> 4) % std::size(odd)];
      if (k < 3 && j % 5 == 1) v = 0.25f;  // flat across columns of the clamped rows
      rows[size_t(k)][size_t(j)] = v;
    }
  for (int j = 20; j < 40; j++) rows[0][size_t(j)] = rows[2][size_t(j)];  // flat along v
  struct Scale {
    float scale, twoDu, twoDv;
  } scales[] = {{0.05f, 2.0f / 2048, 2.0f / 2048}, {1.0f, 0.01f, 0.003f}, {-7.0f, 1.0f, 1.0f}, {1e6f, 1e-6f, 1e-6f}};
  for (const Scale& sc : scales)
    for (int start : {0, 1, 3})
      for (int n : {kWidth - start, 33, 17, 16, 15, 8, 4, 3, 1, 0}) {
        HeightRows a;
        const float** slots[] = {&a.above, &a.t, &a.below, &a.rAbove, &a.r, &a.rBelow};
        for (int k = 0; k < 6; k++) *slots[k] = rows[size_t(k)].data() + 1 + start;
        std::vector<float> out(3 * size_t(n) + 1, 42.0f);
        GetParam().kernels->normals(a, n, sc.scale, sc.twoDu, sc.twoDv, out.data());
        ASSERT_EQ(out[3 * size_t(n)], 42.0f) << "past the row of " << n;
        for (int x = 0; x < n; x++) {
          float dx, dy, want[3];
          HeightSlope(a, x, dx, dy);
          want[0] = 0.0f + -sc.scale * (dx / sc.twoDu), want[1] = 0.0f + -sc.scale * (dy / sc.twoDv), want[2] = 1.0f;
          NormaliseNormal(want);
          for (int c = 0; c < 3; c++)
            ASSERT_EQ(Bits(out[3 * size_t(x) + size_t(c)]), Bits(want[c]))
                << "component " << c << " at " << x << " of " << n << " from " << start << ", scale " << sc.scale;
        }
      }
}

INSTANTIATE_TEST_SUITE_P(Lanes, NormalRowTest, ::testing::ValuesIn(kTested),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever machine runs the tests, every table the dispatcher could pick is one they run.
TEST(NormalRowDispatch, EveryPathTheDispatcherCanPickIsTested) {
  for (CpuPath cap : kCpuPaths) {
    const NormalRowKernels* k = normalRow.For(cap);
    EXPECT_TRUE(std::any_of(std::begin(kTested), std::end(kTested), [&](const Path& p) { return p.kernels == k; }))
        << CpuPathName(cap);
  }
  EXPECT_EQ(&normalRow.Active(), normalRow.For(CpuPathAllowed()));
}

}  // namespace
