// Which of the processor's vector instruction sets the run-time dispatchers may use.
//
// The processor decides, unless the environment variable VELMARA_CPU caps it for the whole
// process and, since children inherit it, for every velmara process it starts:
//   VELMARA_CPU=avx512    everything the processor has (the same as unset or "auto")
//   VELMARA_CPU=avx2      AVX2 at most: the path of a machine without AVX-512
//   VELMARA_CPU=portable  neither AVX2 nor AVX-512
// Every dispatcher (CpuDispatch below: the host's noise, the module's gradient lookup, the
// tool's 8-bit store) asks here, so that one switch moves them all. Header-only: the module
// and the host library each keep a copy of the same few lines, and neither links the other
// for it.
#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

enum class CpuPath { Portable = 0, Avx2 = 1, Avx512 = 2 };
inline constexpr CpuPath kCpuPaths[] = {CpuPath::Portable, CpuPath::Avx2, CpuPath::Avx512};

namespace cpu_paths {

// The cap that VELMARA_CPU sets; an unknown value caps at Portable, the one that runs
// everywhere (the velmara command refuses it up front, see CpuSwitchValid).
inline CpuPath SwitchCap() {
  const char* v = std::getenv("VELMARA_CPU");
  if (v == nullptr || *v == 0 || std::strcmp(v, "auto") == 0 || std::strcmp(v, "avx512") == 0)
    return CpuPath::Avx512;
  if (std::strcmp(v, "avx2") == 0) return CpuPath::Avx2;
  return CpuPath::Portable;
}

// What the processor and the operating system allow, from CPUID and XCR0 directly: GCC's
// __builtin_cpu_supports would bring in its CPU-indicator constructor, which asks CPUID a
// dozen times at every load of every binary that has it (each one a trap to the hypervisor
// on a virtual machine), where this asks three times, once per binary, and only when asked.
inline CpuPath DetectProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax, ebx, ecx, edx;
  if (__get_cpuid_max(0, nullptr) < 7) return CpuPath::Portable;
  __cpuid(1, eax, ebx, ecx, edx);
  if (!(ecx & bit_OSXSAVE) || !(ecx & bit_AVX)) return CpuPath::Portable;
  unsigned xcr0, xcr0High;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  (void)xcr0High;
  if ((xcr0 & 0x6) != 0x6) return CpuPath::Portable;  // the system saves SSE and AVX state
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  const unsigned avx512 = bit_AVX512F | bit_AVX512DQ | bit_AVX512BW | bit_AVX512VL;
  if ((ebx & avx512) == avx512 && (xcr0 & 0xe0) == 0xe0)  // and the opmask and ZMM state
    return CpuPath::Avx512;
  if (ebx & bit_AVX2) return CpuPath::Avx2;
#endif
  return CpuPath::Portable;
}

// Read once per binary.
inline CpuPath ProcessorBest() {
  static const CpuPath best = DetectProcessor();
  return best;
}

}  // namespace cpu_paths

// The best path that both the processor and the switch allow; read once per process.
inline CpuPath CpuPathAllowed() {
  static const CpuPath allowed = [] {
    CpuPath cap = cpu_paths::SwitchCap(), best = cpu_paths::ProcessorBest();
    return int(cap) < int(best) ? cap : best;
  }();
  return allowed;
}

// True when the processor has the path, whatever the switch says.
inline bool CpuHasPath(CpuPath p) { return int(p) <= int(cpu_paths::ProcessorBest()); }

// True when the path is the processor's but the switch hides it.
inline bool CpuPathHidden(CpuPath p) { return CpuHasPath(p) && int(p) > int(CpuPathAllowed()); }

// False when VELMARA_CPU holds a value that is none of the above.
inline bool CpuSwitchValid() {
  const char* v = std::getenv("VELMARA_CPU");
  if (v == nullptr || *v == 0) return true;
  for (const char* ok : {"auto", "avx512", "avx2", "portable"})
    if (std::strcmp(v, ok) == 0) return true;
  return false;
}

inline const char* CpuPathName(CpuPath p) {
  switch (p) {
    case CpuPath::Avx512: return "avx512";
    case CpuPath::Avx2: return "avx2";
    default: return "portable";
  }
}

// The one way a computation picks its processor path. It has a table of entry points for
// each path it is built for (a plain reference defines what every entry computes, and a
// conformance test holds each table to it); Active() is the one in use. The choice is made
// once, as the program or library loads (a ChooseAtLoad beside the dispatcher): the widest
// path built that the processor and VELMARA_CPU allow. Until then the portable table
// answers, which no caller can tell, since every table gives the same results; a test hook
// may choose another path with Use.
template <class Kernels>
class CpuDispatch {
 public:
  // Null for a path that is not built; the portable table always is.
  constexpr CpuDispatch(const Kernels* portable, const Kernels* avx2, const Kernels* avx512)
      : byPath_{portable, avx2, avx512}, active_(portable) {}

  // A relaxed load: a thread that still sees an earlier choice gets the same results.
  const Kernels& Active() const { return *active_.load(std::memory_order_relaxed); }

  // The table a machine capped at `cap` uses: the widest built at or below it.
  const Kernels* For(CpuPath cap) const { return byPath_[int(Built(cap))]; }
  CpuPath Built(CpuPath cap) const {
    int p = int(cap);
    while (p > 0 && !byPath_[p]) p--;
    return CpuPath(p);
  }

  // Uses the widest path built at or below `cap` that this process allows; returns it.
  CpuPath Use(CpuPath cap) {
    CpuPath p = Built(int(cap) < int(CpuPathAllowed()) ? cap : CpuPathAllowed());
    current_.store(int(p), std::memory_order_relaxed);
    active_.store(byPath_[int(p)], std::memory_order_relaxed);
    return p;
  }
  CpuPath Choose() { return Use(CpuPath::Avx512); }
  CpuPath Current() const { return CpuPath(current_.load(std::memory_order_relaxed)); }

 private:
  const Kernels* byPath_[3];
  std::atomic<const Kernels*> active_;
  std::atomic<int> current_{0};
};

// Beside each dispatcher, a static object that makes its choice as the program loads.
template <class Kernels>
struct ChooseAtLoad {
  explicit ChooseAtLoad(CpuDispatch<Kernels>& d) { d.Choose(); }
};
