// A service of our headless host to the tools it runs (velmara vary), not part of the host
// SDK: the random-number generator's reproducible mode. While it is on, every Random::srand
// takes its state from the mode's seed and variation number instead of its argument (the
// dialog seeds from the clock), so one seed gives the same draws again.
#pragma once

#include <cstdint>

namespace host_random {

void SetReproducible(uint64_t seed, uint32_t variation);
// srand takes its argument again.
void SetLive();

}  // namespace host_random
