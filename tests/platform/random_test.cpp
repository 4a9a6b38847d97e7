// The host's random-number generator: unrelated sequences for neighbouring seeds (the
// dialog seeds from the clock's second) and the headless host's reproducible mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/random_service.h"
#include "platform/sdk/random.h"

namespace {

std::vector<int> Draws(unsigned seed, int n) {
  Random r;
  r.srand(seed);
  std::vector<int> d;
  for (int i = 0; i < n; i++) d.push_back(r.rand());
  return d;
}

}  // namespace

TEST(RandomSeeds, NeighbouringSecondsGiveUnrelatedDraws) {
  // Coverage is draw / 32768 * 9 + 1: a plain LCG moves it by about 0.001 a second.
  int close = 0;
  const unsigned start = 1766500000u;
  for (unsigned s = start; s < start + 1000; s++)
    close += std::abs(Draws(s, 1)[0] - Draws(s + 1, 1)[0]) < (Random::s_rand_max + 1) / 100;
  EXPECT_LT(close, 60);  // about 20 for unrelated draws
  // One second, one sequence: six presses within it still agree.
  EXPECT_EQ(Draws(start, 5), Draws(start, 5));
  EXPECT_NE(Draws(start, 5), Draws(start + 1, 5));
}

TEST(RandomSeeds, ReproducibleModeSeedsFromSeedAndVariation) {
  host_random::SetReproducible(42, 1);
  std::vector<int> a = Draws(1000, 5), b = Draws(2000, 5);  // the clock no longer counts
  EXPECT_EQ(a, b);
  host_random::SetReproducible(42, 2);
  std::vector<int> c = Draws(1000, 5);
  host_random::SetReproducible(43, 1);
  std::vector<int> d = Draws(1000, 5);
  host_random::SetReproducible(42, 1);
  EXPECT_EQ(Draws(3000, 5), a);
  host_random::SetLive();
  EXPECT_NE(a, c);
  EXPECT_NE(a, d);
  EXPECT_NE(Draws(1000, 5), Draws(2000, 5));
}
