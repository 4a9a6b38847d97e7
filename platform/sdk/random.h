// The host's random-number generator: seedable, integers from 0 to s_rand_max.
#pragma once

#include <cstdint>

class Random {
 public:
  static constexpr int s_rand_max = 0x7FFF;
  Random() = default;
  void srand(unsigned int seed = 1);
  // The next draw, 0 to s_rand_max.
  int rand();

 private:
  uint32_t state_ = 1;
};
