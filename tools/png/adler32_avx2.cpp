// Adler-32 in AVX2, built with -mavx2: 64 bytes a step.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>

#include "tools/png/adler32.h"

using namespace adler32_detail;

namespace {

uint32_t HorizontalSum(__m256i v) {
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4e));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xb1));
  return uint32_t(_mm_cvtsi128_si32(s));
}

// Over a step of 64 bytes c[0..63] from sums a and b: a + sum c[j], b + 64 a + sum (64 - j) c[j].
// Within a run of steps, the a before each step is summed in vps (64 times it goes into b),
// each byte's weighted share in vb (the weights fit maddubs: 255 (64 + 63) < 2^15, each half
// widened apart).
uint32_t Adler32Avx2(uint32_t adler, const uint8_t* p, size_t n) {
  uint32_t a = adler & 0xffff, b = adler >> 16;
  const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi16(1);
  const __m256i high = _mm256_setr_epi8(64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46,
                                        45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33);
  const __m256i low = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                                       12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  while (n >= 64) {
    const size_t steps = std::min(n, kMost) / 64;
    n -= steps * 64;
    b += a * uint32_t(steps * 64);
    __m256i va = zero, vps = zero, vb = zero;
    for (size_t s = 0; s < steps; s++, p += 64) {
      const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
      vps = _mm256_add_epi32(vps, va);
      va = _mm256_add_epi32(va, _mm256_add_epi32(_mm256_sad_epu8(c0, zero), _mm256_sad_epu8(c1, zero)));
      vb = _mm256_add_epi32(vb, _mm256_madd_epi16(_mm256_maddubs_epi16(c0, high), ones));
      vb = _mm256_add_epi32(vb, _mm256_madd_epi16(_mm256_maddubs_epi16(c1, low), ones));
    }
    b += (HorizontalSum(vps) << 6) + HorizontalSum(vb);
    a += HorizontalSum(va);
    a %= kBase, b %= kBase;
  }
  for (; n; n--) a += *p++, b += a;
  return (b % kBase) << 16 | a % kBase;
}

}  // namespace

extern const Adler32Kernels kAdler32Avx2 = {Adler32Avx2};

#endif
