// One way to run work on threads, and the thread count that work takes by default, for the
// tools and benchmarks. Header-only, compiled into each binary that starts threads.
#pragma once

#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif

// The processors this process may run on (its affinity, so that taskset and a container's
// cpuset count), at least 1.
inline int DefaultThreadCount() {
#ifdef _WIN32
  // The mask covers one processor group: with more processors than that it would undercount.
  DWORD_PTR process = 0, system = 0;
  if (std::thread::hardware_concurrency() <= 64 && GetProcessAffinityMask(GetCurrentProcess(), &process, &system) &&
      process != 0)
    return std::popcount(uint64_t(process));
#elif defined(__linux__)
  // The kernel refuses a set smaller than its own: grow it until one fits.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) break;
    const size_t size = CPU_ALLOC_SIZE(cpus);
    const bool got = sched_getaffinity(0, size, set) == 0;
    const bool tooSmall = !got && errno == EINVAL;
    const int count = got ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (count > 0) return count;
    if (!tooSmall) break;
  }
#endif
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : int(n);
}

// Runs work(0) .. work(count - 1) side by side, work(0) on the calling thread and each other
// on a thread of its own, and returns once all have returned (also when work(0) throws).
// When the system refuses a thread, fewer run: the return value says how many did (at least
// one, those with the lowest indices), so work is best shared out through a counter that the
// threads draw from. No work begins before every thread has been started: a thread that
// began at once would often take the starting thread's processor, and the threads still to
// be started waited the milliseconds of its time slice.
template <class Work>
int RunOnThreads(int count, Work&& work) {
  struct Joined {
    std::mutex mutex;
    std::condition_variable started;
    bool go = false;
    std::vector<std::thread> threads;
    void Go() {
      {
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
      }
      started.notify_all();
    }
    ~Joined() {
      Go();
      for (std::thread& t : threads) t.join();
    }
  } joined;
  if (count < 1) count = 1;
  joined.threads.reserve(size_t(count - 1));
  for (int i = 1; i < count; i++) {
    try {
      joined.threads.emplace_back([&work, &joined, i] {
        {
          std::unique_lock<std::mutex> lock(joined.mutex);
          joined.started.wait(lock, [&joined] { return joined.go; });
        }
        work(i);
      });
    } catch (const std::system_error&) {
      break;  // fewer threads than asked for
    }
  }
  joined.Go();
  work(0);
  return int(joined.threads.size()) + 1;
}
