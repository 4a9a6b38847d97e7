// Test hook for tests only: what the host's random-number generator is seeded with and
// draws, and draws to hand out in its place.
#pragma once

#include <vector>

namespace test_hooks {

struct RandomEvent {
  bool seeded = false;  // a srand (value is the seed) or a draw (value is what rand gave)
  unsigned value = 0;
};

// Every srand and rand of any Random since the last call, in order (the first 4096).
std::vector<RandomEvent> TakeRandomLog();

// The next draws of any Random, in order, instead of the generator's own; each must lie in
// 0 to Random::s_rand_max. Once they are used up the generators draw their own again.
void ScriptRandomDraws(const std::vector<int>& draws);

}  // namespace test_hooks
