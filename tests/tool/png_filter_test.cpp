// Paeth's filter on every processor path gives its plain definition's bytes: every pixel
// size the encoder writes, rows of any length, and the bytes where the predictor's ties and
// wraps lie.
#include "tools/png/png_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/skip_reasons.h"

namespace {

class PngFilterPath : public ::testing::TestWithParam<CpuPath> {
 protected:
  void SetUp() override {
    if (const char* why = skip_reason::MissingPath(GetParam())) VELMARA_SKIP(why);
    kernels_ = pngFilterKernels.For(GetParam());
  }
  const PngFilterKernels* kernels_ = nullptr;
};

TEST_P(PngFilterPath, PaethMatchesItsDefinition) {
  uint32_t seed = 5;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (size_t pixel : {1u, 2u, 3u, 4u, 6u, 8u})
    for (size_t n : {0u, 1u, 7u, 8u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 1027u}) {
      if (n && n < pixel) continue;
      for (int pattern = 0; pattern < 3; pattern++) {
        std::vector<uint8_t> cur(n), above(n), want(n + 1, 7), got(n + 1, 7);
        for (size_t i = 0; i < n; i++) {
          const uint32_t r = next();
          // Random bytes, only the extremes, and near neighbours (where pa, pb and pc tie).
          if (pattern == 0) cur[i] = uint8_t(r >> 24), above[i] = uint8_t(r >> 16);
          else if (pattern == 1) cur[i] = (r >> 31) ? 255 : 0, above[i] = (r >> 30 & 1) ? 255 : 0;
          else cur[i] = uint8_t(128 + (r >> 30)), above[i] = uint8_t(128 + (r >> 28 & 3));
        }
        PaethFilterPlain(want.data(), cur.data(), above.data(), n, pixel);
        kernels_->paeth(got.data(), cur.data(), above.data(), n, pixel);
        EXPECT_EQ(got, want) << "pixel " << pixel << ", " << n << " bytes, pattern " << pattern;
      }
    }
}

// The definition itself on a few pixels worked by hand: a = 10, b = 20, c = 15 predicts
// p = 15, nearest b (|15 - 20| = 5 against a's 5 and c's 0): c; ties go a, then b.
TEST(PngFilter, PaethPredictsAsTheFormatSays) {
  const uint8_t above[] = {15, 20, 100, 50};
  const uint8_t cur[] = {10, 30, 100, 60};
  uint8_t out[4];
  PaethFilterPlain(out, cur, above, 4, 1);
  // x0: nothing left, predictor above (15): 10 - 15. x1: a = 10, b = 20, c = 15: p = 15,
  // pa = 5, pb = 5, pc = 0: c, 30 - 15. x2: a = 30, b = 100, c = 20: p = 110, pa = 80,
  // pb = 10, pc = 90: b, 0. x3: a = 100, b = 50, c = 100: p = 50, pa = 50, pb = 0: b, 10.
  EXPECT_EQ(out[0], uint8_t(10 - 15));
  EXPECT_EQ(out[1], 15);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 10);
}

INSTANTIATE_TEST_SUITE_P(Paths, PngFilterPath, ::testing::ValuesIn(kCpuPaths),
                         [](const auto& info) { return std::string(CpuPathName(info.param)); });

}  // namespace
