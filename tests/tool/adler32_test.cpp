// The zlib stream's Adler-32 on every processor path: the definition's result and zlib's, at
// any length and alignment, across the lengths where the sums must be reduced, and on bytes
// that make the sums largest.
#include "tools/png/adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/skip_reasons.h"

namespace {

class Adler32Path : public ::testing::TestWithParam<CpuPath> {
 protected:
  void SetUp() override {
    if (const char* why = skip_reason::MissingPath(GetParam())) VELMARA_SKIP(why);
    kernels_ = adler32Kernels.For(GetParam());
    ASSERT_EQ(adler32Kernels.Built(GetParam()), GetParam());
  }
  const Adler32Kernels* kernels_ = nullptr;
};

uint32_t Next(uint32_t& seed) { return seed = seed * 1664525u + 1013904223u; }

// Checks the path against the definition and zlib over data[at, at + n), from a given start,
// and split in two calls.
void Check(const Adler32Kernels& k, const std::vector<uint8_t>& data, size_t at, size_t n, uint32_t start, const std::string& what) {
  SCOPED_TRACE(what + ": " + std::to_string(n) + " bytes at offset " + std::to_string(at));
  const uint8_t* p = data.data() + at;
  const uint32_t want = Adler32Reference(start, p, n);
  EXPECT_EQ(want, uint32_t(adler32(start, p, uInt(n))));
  EXPECT_EQ(k.update(start, p, n), want);
  const size_t third = n / 3;
  EXPECT_EQ(k.update(k.update(start, p, third), p + third, n - third), want);
}

TEST_P(Adler32Path, MatchesTheDefinitionAndZlib) {
  uint32_t seed = 11;
  std::vector<uint8_t> random(size_t(3) << 20 | 200), full(random.size(), 0xff);
  for (uint8_t& b : random) b = uint8_t(Next(seed) >> 24);
  // Around the lengths where the sums are reduced (5552) and the vectors' steps (64).
  std::vector<size_t> lengths = {0, 1, 31, 63, 64, 65, 127, 5503, 5504, 5505, 5551, 5552, 5553, 5568,
                                 11103, 11104, 11105, 16656, 16657};
  for (int k = 0; k < 12; k++) lengths.push_back(Next(seed) % 70000);
  for (size_t n : lengths)
    for (size_t at : {size_t(0), size_t(1), size_t(7), size_t(33), size_t(63)}) {
      Check(*kernels_, random, at, n, 1, "random");
      Check(*kernels_, full, at, n, 1, "0xff");
      // From sums near their largest: a = b = 65520.
      Check(*kernels_, full, at, n, 0xfff0fff0u, "0xff after 0xfff0fff0");
    }
  // Long stretches, at odd offsets.
  for (size_t n : {random.size() - 200, size_t(1234567), size_t(2999999)}) {
    Check(*kernels_, random, 5, n, 1, "random");
    Check(*kernels_, full, 3, n, 0xfff0fff0u, "0xff");
  }
}

TEST(Adler32, TheActivePathIsTheDefinition) {
  std::vector<uint8_t> bytes(100003);
  uint32_t seed = 3;
  for (uint8_t& b : bytes) b = uint8_t(Next(seed) >> 27);
  EXPECT_EQ(Adler32(1, bytes.data(), bytes.size()), Adler32Reference(1, bytes.data(), bytes.size()));
  EXPECT_EQ(Adler32(1, nullptr, 0), 1u);
}

INSTANTIATE_TEST_SUITE_P(Paths, Adler32Path, ::testing::ValuesIn(kCpuPaths),
                         [](const auto& info) { return std::string(CpuPathName(info.param)); });

}  // namespace
