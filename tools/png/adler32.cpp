/*
 * Computes Adler-32 through a table of kernels: Adler32 calls whichever one the dispatcher holds
 * active, while the reference stands apart as the plain definition. Both carry two 16-bit sums
 * packed in one word, b above a.
 */
#include "tools/png/adler32.h"

#include <algorithm>

using namespace adler32_detail;

uint32_t Adler32Reference(uint32_t adler, const uint8_t* data, size_t n) {
  uint32_t a = adler & 0xffff, b = adler >> 16;
  for (size_t i = 0; i < n; i++) {
    a = (a + data[i]) % kBase;
    b = (b + a) % kBase;
  }
  return b << 16 | a;
}

namespace {

// The sums reduced once every kMost bytes, eight bytes a step.
uint32_t Adler32Portable(uint32_t adler, const uint8_t* p, size_t n) {
  uint32_t a = adler & 0xffff, b = adler >> 16;
  while (n) {
    // Reducing only after each run of at most kMost bytes is enough, because neither 32-bit sum
    // can wrap before then.
    size_t k = std::min(n, kMost);
    n -= k;
    for (; k >= 8; k -= 8, p += 8) {
      a += p[0], b += a;
      a += p[1], b += a;
      a += p[2], b += a;
      a += p[3], b += a;
      a += p[4], b += a;
      a += p[5], b += a;
      a += p[6], b += a;
      a += p[7], b += a;
    }
    for (; k; k--) a += *p++, b += a;
    a %= kBase, b %= kBase;
  }
  return b << 16 | a;
}

}  // namespace

// A const object at namespace scope is private to its file by default; extern lets others link to
// it.
extern const Adler32Kernels kAdler32Portable = {Adler32Portable};
#if defined(__x86_64__) || defined(__i386__)
extern const Adler32Kernels kAdler32Avx2, kAdler32Avx512;
constinit CpuDispatch<Adler32Kernels> adler32Kernels(&kAdler32Portable, &kAdler32Avx2, &kAdler32Avx512);
#else
constinit CpuDispatch<Adler32Kernels> adler32Kernels(&kAdler32Portable, nullptr, nullptr);
#endif

namespace {
const ChooseAtLoad chooseAdler32(adler32Kernels);
}  // namespace

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t n) {
  return adler32Kernels.Active().update(adler, data, n);
}
