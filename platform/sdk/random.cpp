/*
 * Produces 15-bit draws from a 32-bit linear congruential state kept in each generator, with a
 * mode, a script of draws and an event log shared by all of them. srand reads the mode when it is
 * called, so switching it leaves running sequences alone until they are seeded again. Scripted
 * draws take the place of computed ones until the script runs out.
 */
#include "platform/sdk/random.h"

#include <cstddef>
#include <deque>
#include <vector>

#include "platform/random_hooks.h"
#include "platform/random_service.h"

namespace {

struct Reproducible {
  bool on = false;
  uint64_t seed = 0;
  uint32_t variation = 0;
};

Reproducible& Mode() {
  static Reproducible mode;
  return mode;
}

// A 64-bit finaliser (splitmix64's): neighbouring inputs give unrelated outputs, so seeds one
// second apart start unrelated sequences.
uint64_t Mix(uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Bounded, so that a program that never reads it does not grow.
constexpr size_t kMaxLog = 4096;

void Record(bool seeded, unsigned value);

std::vector<test_hooks::RandomEvent>& Log() {
  static std::vector<test_hooks::RandomEvent> log;
  return log;
}

std::deque<int>& Script() {
  static std::deque<int> script;
  return script;
}

void Record(bool seeded, unsigned value) {
  if (Log().size() < kMaxLog) Log().push_back({seeded, value});
}

}  // namespace

void Random::srand(unsigned int seed) {
  const Reproducible& mode = Mode();
  // While reproducible, the caller's seed is ignored and every srand restarts the same sequence.
  // The variation becomes an odd number, 0 giving 1 and 3 giving 7, so different variations stay
  // distinct.
  uint64_t source = mode.on ? Mix(mode.seed) ^ (uint64_t(mode.variation) << 1 | 1) : uint64_t(seed);
  state_ = uint32_t(Mix(source) >> 32);
  Record(true, seed);
}

int Random::rand() {
  // The state advances even when a scripted value replaces the draw, so later draws match an
  // unscripted run. From state 1 it becomes 2745024, whose upper half gives 41.
  state_ = state_ * 214013u + 2531011u;
  int draw = int((state_ >> 16) & 0x7FFFu);
  if (!Script().empty()) {
    draw = Script().front();
    Script().pop_front();
  }
  Record(false, unsigned(draw));
  return draw;
}

namespace host_random {

void SetReproducible(uint64_t seed, uint32_t variation) { Mode() = {true, seed, variation}; }
void SetLive() { Mode() = {}; }

}  // namespace host_random

namespace test_hooks {

std::vector<RandomEvent> TakeRandomLog() {
  std::vector<RandomEvent> out;
  out.swap(Log());
  return out;
}

void ScriptRandomDraws(const std::vector<int>& draws) { Script().assign(draws.begin(), draws.end()); }

}  // namespace test_hooks
