// The 8-bit store's conformance test: each lane type of the kernel must give ChannelTo8's
// byte for every value, in every place of a row of any length.
#include "tools/velmara/channel_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/skip_reasons.h"

namespace {

// Literal inputs pin ChannelTo8 first, and the parameterized suite then uses it as the reference
// for the kernel tables listed in kTested. Each of those tables runs store8 over one shared list
// of values and is compared byte by byte, unless SetUp skips it because this machine lacks the
// path it needs. The dispatch test ties the two ends together: what channelStore.For returns for a
// cap has to be in kTested too.
TEST(ChannelTo8, ClampsScalesAndRoundsToNearest) {
  struct Case {
    float in;
    int out;
  } cases[] = {{0.0f, 0},   {-1.0f, 0},  {NAN, 0},          {1.0f, 255},          {2.0f, 255},
               {INFINITY, 255}, {-INFINITY, 0}, {0.5f, 128},  {127.5f / 255.0f, 128},
               {127.49f / 255.0f, 127}, {1.0f / 255.0f, 1}, {0.4f / 255.0f, 0}, {254.6f / 255.0f, 255}};
  for (const Case& c : cases) EXPECT_EQ(ChannelTo8(c.in), c.out) << c.in;
  for (int k = 0; k <= 255; k++) EXPECT_EQ(ChannelTo8(float(k) / 255.0f), k);
}

struct Path {
  const char* name;
  const ChannelStoreKernels* kernels;
  CpuPath needs;
};
// The AVX tables are built on any x86 target, so needs decides at run time whether they may
// execute. SSE2 counts as Portable because its entry exists only when the compiler already targets
// it.
const Path kTested[] = {
    {"scalar", &kChannelStoreScalar, CpuPath::Portable},
#if defined(__SSE2__)
    {"sse2", &kChannelStoreSse2, CpuPath::Portable},
#endif
#if defined(__x86_64__) || defined(__i386__)
    {"avx2", &kChannelStoreAvx2, CpuPath::Avx2},
    {"avx512", &kChannelStoreAvx512, CpuPath::Avx512},
#endif
};

void PrintTo(const Path& p, std::ostream* os) { *os << p.name; }

class ChannelStoreTest : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (const char* why = skip_reason::MissingPath(GetParam().needs)) VELMARA_SKIP(why);
  }
};

TEST_P(ChannelStoreTest, EveryValueGivesChannelTo8sByte) {
  std::vector<float> values = {NAN, -NAN, INFINITY, -INFINITY, 0.0f, -0.0f, 1.0f, -1.0f,
                               0x1p-149f, 1e-30f, 0.5f, 127.5f / 255.0f, 0.99999994f, 1.0000001f,
                               2147483648.0f, -2147483648.0f, 3e38f, 0.4f / 255.0f};
  // The halfway points are where rounding is decided. The last one, 255.5 / 255, lies above 1 and
  // must clamp to 255.
  for (int k = 0; k <= 255; k++) values.push_back(float(k) / 255.0f), values.push_back((k + 0.5f) / 255.0f);
  uint32_t seed = 7;
  for (int i = 0; i < 4000; i++) {
    seed = seed * 1664525u + 1013904223u;
    float f;
    // Even rounds take at most 2^23 - 1 off the bits of 1.0f, less than one exponent step, so they
    // stay above 0.5.
    uint32_t bits = i % 2 ? seed : 0x3f800000u - (seed >> 9);  // any float, or just below 1
    std::memcpy(&f, &bits, 4);
    values.push_back(f);
  }
  // Starting at 3 shifts the source address by 12 bytes, and the short lengths fall on either side
  // of 16, 32 and 64, so full vectors and leftover tails both occur.
  for (bool normal : {false, true})
    for (size_t start : {size_t(0), size_t(3)})
      for (size_t n : {values.size() - start, size_t(65), size_t(63), size_t(33), size_t(31), size_t(17), size_t(15), size_t(1), size_t(0)}) {
        // The extra byte is a guard that catches a store running past n, even for an empty row.
        std::vector<uint8_t> out(n + 1, 0x5a);
        GetParam().kernels->store8(normal, values.data() + start, n, out.data());
        ASSERT_EQ(out[n], 0x5a) << "past the row of " << n;
        for (size_t i = 0; i < n; i++) {
          float v = values[start + i];
          // A normal's component is first moved from -1..1 to 0..1, so 0 becomes 0.5 and then byte
          // 128.
          ASSERT_EQ(out[i], ChannelTo8(normal ? 0.5f * v + 0.5f : v))
              << "value " << v << " at " << i << " of " << n << (normal ? ", a normal" : "");
        }
      }
}

INSTANTIATE_TEST_SUITE_P(Lanes, ChannelStoreTest, ::testing::ValuesIn(kTested),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever machine runs the tests, every table the dispatcher could pick is one they run.
TEST(ChannelStoreDispatch, EveryPathTheDispatcherCanPickIsTested) {
  for (CpuPath cap : kCpuPaths) {
    const ChannelStoreKernels* k = channelStore.For(cap);
    // Tables are matched by address, so a new one handed out by the dispatcher fails here until it
    // is added to kTested.
    EXPECT_TRUE(std::any_of(std::begin(kTested), std::end(kTested), [&](const Path& p) { return p.kernels == k; }))
        << CpuPathName(cap);
  }
  EXPECT_EQ(&channelStore.Active(), channelStore.For(CpuPathAllowed()));
}

}  // namespace
