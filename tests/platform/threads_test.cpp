// The one way to run work on threads, and the thread count that work takes by default.
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>

namespace {

// Every index once, work(0) on the calling thread and the others each on a thread of its own;
// no count below one.
TEST(RunOnThreads, EveryIndexOnceEachOnItsOwnThread) {
  for (int count : {-3, 0, 1, 2, 7}) {
    const int expected = count < 1 ? 1 : count;
    std::vector<std::thread::id> ran(static_cast<size_t>(expected));
    std::atomic<int> calls{0};
    int used = RunOnThreads(count, [&](int i) {
      ran[size_t(i)] = std::this_thread::get_id();
      calls++;
    });
    EXPECT_EQ(used, expected) << count;
    EXPECT_EQ(calls.load(), expected) << count;
    EXPECT_EQ(ran[0], std::this_thread::get_id()) << count;
    // The threads are joined only at the end, so ids are not reused while they run.
    EXPECT_EQ(std::set<std::thread::id>(ran.begin(), ran.end()).size(), size_t(expected)) << count;
  }
}

// A failure on the calling thread comes out once the other threads have finished their work.
TEST(RunOnThreads, WorkThatThrowsOnTheCallingThreadStillWaitsForTheOthers) {
  std::atomic<int> finished{0};
  EXPECT_THROW(RunOnThreads(4,
                            [&](int i) {
                              if (i == 0) throw std::runtime_error("stop");
                              std::this_thread::sleep_for(std::chrono::milliseconds(20));
                              finished++;
                            }),
               std::runtime_error);
  EXPECT_EQ(finished.load(), 3);
}

#ifdef __linux__
// Restricted to two processors (one, where the process may use only one), the default is
// that many, whatever the machine has: taskset counts.
TEST(DefaultThreadCount, FollowsTheAffinity) {
  cpu_set_t allowed, two;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  CPU_ZERO(&two);
  for (int c = 0; c < CPU_SETSIZE && CPU_COUNT(&two) < 2; c++)
    if (CPU_ISSET(c, &allowed)) CPU_SET(c, &two);
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  int count = DefaultThreadCount();
  ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(count, CPU_COUNT(&two));
  EXPECT_EQ(DefaultThreadCount(), CPU_COUNT(&allowed));
}
#elif defined(_WIN32)
TEST(DefaultThreadCount, FollowsTheAffinity) {
  DWORD_PTR allowed = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system));
  DWORD_PTR two = 0;
  for (int c = 0; c < 64 && std::popcount(uint64_t(two)) < 2; c++)
    if (allowed & (DWORD_PTR(1) << c)) two |= DWORD_PTR(1) << c;
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), two));
  int count = DefaultThreadCount();
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), allowed));
  EXPECT_EQ(count, std::popcount(uint64_t(two)));
  EXPECT_EQ(DefaultThreadCount(), std::popcount(uint64_t(allowed)));
}
#endif

}  // namespace
