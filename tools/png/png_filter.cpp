#include "tools/png/png_filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The predictor: whichever of left, above and above-left is nearest to left + above -
// above-left, in that order where they tie.
inline uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

}  // namespace

// A byte at a time, eight bytes to a word (the compiler left the plain loop unvectorized at
// -O2).
void UpFilter(uint8_t* out, const uint8_t* cur, const uint8_t* above, size_t n) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, cur + i, 8);
    std::memcpy(&b, above + i, 8);
    // No borrow crosses a byte: each byte's top bit is set on the left and clear on the right.
    const uint64_t d = ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh);
    std::memcpy(out + i, &d, 8);
  }
  for (; i < n; i++) out[i] = uint8_t(cur[i] - above[i]);
}

// The row less itself a pixel on: Up with the row as its own row above.
void SubFilter(uint8_t* out, const uint8_t* cur, size_t n, size_t pixel) {
  const size_t first = std::min(n, pixel);
  std::memcpy(out, cur, first);
  if (n > first) UpFilter(out + first, cur + first, cur, n - first);
}

void PaethFilterPlain(uint8_t* out, const uint8_t* cur, const uint8_t* above, size_t n, size_t pixel) {
  for (size_t i = 0; i < n; i++) {
    const int a = i >= pixel ? cur[i - pixel] : 0, c = i >= pixel ? above[i - pixel] : 0;
    out[i] = uint8_t(cur[i] - Paeth(a, above[i], c));
  }
}

void PaethFilter(uint8_t* out, const uint8_t* cur, const uint8_t* above, size_t n, size_t pixel) {
#if defined(__SSE2__)
  // The first pixel has nothing to its left: its predictor is the byte above.
  size_t i = 0;
  for (; i < n && i < pixel; i++) out[i] = uint8_t(cur[i] - above[i]);
  const __m128i zero = _mm_setzero_si128();
  // In 16 bits: pa = |b - c|, pb = |a - c|, pc = |(a - c) + (b - c)|.
  auto half = [&](__m128i a, __m128i b, __m128i c) {
    const __m128i db = _mm_sub_epi16(b, c), da = _mm_sub_epi16(a, c);
    const __m128i pa = _mm_max_epi16(db, _mm_sub_epi16(zero, db));
    const __m128i pb = _mm_max_epi16(da, _mm_sub_epi16(zero, da));
    const __m128i s = _mm_add_epi16(da, db);
    const __m128i pc = _mm_max_epi16(s, _mm_sub_epi16(zero, s));
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i notB = _mm_cmpgt_epi16(pb, pc);
    const __m128i bc = _mm_or_si128(_mm_andnot_si128(notB, b), _mm_and_si128(notB, c));
    return _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bc));
  };
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i - pixel));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i - pixel));
    const __m128i lo = half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi8(x, _mm_packus_epi16(lo, hi)));
  }
  for (; i < n; i++) out[i] = uint8_t(cur[i] - Paeth(cur[i - pixel], above[i], above[i - pixel]));
#else
  PaethFilterPlain(out, cur, above, n, pixel);
#endif
}
