// Adler-32 in AVX-512 (F and BW), built for them: 64 bytes a vector, as the AVX2 path's step.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>

#include "tools/png/adler32.h"

using namespace adler32_detail;

namespace {

// Folds the vector in half four times, 16 lanes to 8, 4, 2 and 1, adding modulo 2^32.
uint32_t HorizontalSum(__m512i v) {
  const __m256i h = _mm512_castsi512_si256(_mm512_add_epi32(v, _mm512_shuffle_i64x2(v, v, 0x4e)));
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4e));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xb1));
  return uint32_t(_mm_cvtsi128_si32(s));
}

// The sums as in the AVX2 path, over one vector a step.
uint32_t Adler32Avx512(uint32_t adler, const uint8_t* p, size_t n) {
  uint32_t a = adler & 0xffff, b = adler >> 16;
  const __m512i zero = _mm512_setzero_si512(), ones = _mm512_set1_epi16(1);
  alignas(64) static constexpr uint8_t kWeights[64] = {64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49,
                                                       48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33,
                                                       32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
                                                       16, 15, 14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1};
  const __m512i weights = _mm512_loadu_si512(kWeights);
  while (n >= 64) {
    // Whole vectors only, capped by kMost so the 32-bit sums can wait for one reduction; kMost
    // below 64 would give zero steps and never end the loop.
    const size_t steps = std::min(n, kMost) / 64;
    n -= steps * 64;
    // Each byte adds the incoming a to b once, so this must run before a changes below.
    b += a * uint32_t(steps * 64);
    __m512i va = zero, vps = zero, vb = zero;
    for (size_t s = 0; s < steps; s++, p += 64) {
      const __m512i c = _mm512_loadu_si512(p);
      // Takes va before this vector joins it: each earlier byte counts 64 times more in b, hence
      // the shift by 6 later.
      vps = _mm512_add_epi32(vps, va);
      va = _mm512_add_epi32(va, _mm512_sad_epu8(c, zero));
      // A pair reaches at most 255 * (64 + 63) = 32385, so the signed 16-bit sums don't saturate.
      vb = _mm512_add_epi32(vb, _mm512_madd_epi16(_mm512_maddubs_epi16(c, weights), ones));
    }
    b += (HorizontalSum(vps) << 6) + HorizontalSum(vb);
    a += HorizontalSum(va);
    a %= kBase, b %= kBase;
  }
  // At most 63 bytes remain, too few to overflow before the final reduction.
  for (; n; n--) a += *p++, b += a;
  return (b % kBase) << 16 | a % kBase;
}

}  // namespace

extern const Adler32Kernels kAdler32Avx512 = {Adler32Avx512};

#endif
