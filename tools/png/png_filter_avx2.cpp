// Paeth's filter in AVX2, built with -mavx2: 32 bytes a step.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "tools/png/png_filter.h"
#include "tools/png/png_filter_lanes.h"

namespace {

// Supplies the shared Paeth template with 256-bit operations, instantiates it, and exports the
// result in a kernel table that png_filter.cpp gives to its run-time dispatcher.
struct Avx2Lanes {
  using V = __m256i;
  static constexpr size_t kBytes = 32;
  static V Zero() { return _mm256_setzero_si256(); }
  static V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  // With zero as b this widens bytes 0-7 and 16-23, not 0-15; High8 takes 8-15 and 24-31.
  static V Low8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
  static V High8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
  // Saturation never alters a value here: each 16-bit lane holds a chosen a, b or c, 0 to 255.
  static V Pack16(V a, V b) { return _mm256_packus_epi16(a, b); }
  static V Sub8(V a, V b) { return _mm256_sub_epi8(a, b); }
  static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  static V Max16(V a, V b) { return _mm256_max_epi16(a, b); }
  static V Gt16(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  // The complement falls on a, so the mask must come first.
  static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
};

void PaethAvx2(uint8_t* out, const uint8_t* cur, const uint8_t* above, size_t n, size_t pixel) {
  PaethFilterVectors<Avx2Lanes>(out, cur, above, n, pixel);
}

}  // namespace

// Without extern a namespace-scope const has internal linkage, and png_filter.cpp could not link
// to it.
extern const PngFilterKernels kPngFilterAvx2 = {PaethAvx2};

#endif
