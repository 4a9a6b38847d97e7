#include "platform/sdk/random.h"

#include <cstddef>
#include <deque>
#include <vector>

#include "platform/random_hooks.h"

namespace {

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
  state_ = seed;
  Record(true, seed);
}

int Random::rand() {
  state_ = state_ * 214013u + 2531011u;
  int draw = int((state_ >> 16) & 0x7FFFu);
  if (!Script().empty()) {
    draw = Script().front();
    Script().pop_front();
  }
  Record(false, unsigned(draw));
  return draw;
}

namespace test_hooks {

std::vector<RandomEvent> TakeRandomLog() {
  std::vector<RandomEvent> out;
  out.swap(Log());
  return out;
}

void ScriptRandomDraws(const std::vector<int>& draws) { Script().assign(draws.begin(), draws.end()); }

}  // namespace test_hooks
