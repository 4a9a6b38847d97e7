#include "tools/png/png_filter.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tools/png/png_filter_lanes.h"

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
    out[i] = uint8_t(cur[i] - PaethPredictor(a, above[i], c));
  }
}

namespace {

#if defined(__SSE2__)
struct Sse2Lanes {
  using V = __m128i;
  static constexpr size_t kBytes = 16;
  static V Zero() { return _mm_setzero_si128(); }
  static V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static V Low8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
  static V High8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
  static V Pack16(V a, V b) { return _mm_packus_epi16(a, b); }
  static V Sub8(V a, V b) { return _mm_sub_epi8(a, b); }
  static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
  static V Max16(V a, V b) { return _mm_max_epi16(a, b); }
  static V Gt16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
};
#endif

void PaethPortable(uint8_t* out, const uint8_t* cur, const uint8_t* above, size_t n, size_t pixel) {
#if defined(__SSE2__)
  PaethFilterVectors<Sse2Lanes>(out, cur, above, n, pixel);
#else
  PaethFilterPlain(out, cur, above, n, pixel);
#endif
}

}  // namespace

extern const PngFilterKernels kPngFilterPortable = {PaethPortable};
#if defined(__x86_64__) || defined(__i386__)
extern const PngFilterKernels kPngFilterAvx2;
// AVX-512 gains nothing on rows this short: machines with it take the AVX2 path.
constinit CpuDispatch<PngFilterKernels> pngFilterKernels(&kPngFilterPortable, &kPngFilterAvx2, nullptr);
#else
constinit CpuDispatch<PngFilterKernels> pngFilterKernels(&kPngFilterPortable, nullptr, nullptr);
#endif

namespace {
const ChooseAtLoad choosePngFilter(pngFilterKernels);
}  // namespace

void PaethFilter(uint8_t* out, const uint8_t* cur, const uint8_t* above, size_t n, size_t pixel) {
  pngFilterKernels.Active().paeth(out, cur, above, n, pixel);
}
