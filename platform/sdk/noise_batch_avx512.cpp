// The noise in AVX-512 (F, VL, DQ, BW): rows in two vectors of sixteen points side by side
// (with 32 registers the two chains overlap without spilling; in AVX2's 16 they spill, so
// AVX2 keeps one vector); one point's octaves in four or eight lanes. Only intrinsics and the kernel headers (internal linkage, built-ins
// only) are included here.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define VELMARA_NOISE_KERNELS_BODY
#include "platform/sdk/noise_batch_kernels.h"
#include "platform/sdk/noise_batch_lanes_x86.h"

namespace {

// The zero-masked forms with every lane selected are the plain instructions; the plain
// intrinsics start from GCC 12's "undefined" vector, which it then warns of wherever they
// are inlined.
struct Lanes16 : VectorLanes<16> {
  static F Floor(F f) { return F(_mm512_maskz_roundscale_ps(0xFFFF, __m512(f), _MM_FROUND_FLOOR)); }
  static I FloorToI(F f, F) {
    return I(_mm512_maskz_cvt_roundps_epi32(0xFFFF, __m512(f),
                                            _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
  }
  static F ClampUnit(F f) {
    return F(_mm512_maskz_max_ps(0xFFFF, _mm512_set1_ps(-1.0f),
                                 _mm512_maskz_min_ps(0xFFFF, _mm512_set1_ps(1.0f), __m512(f))));
  }
  static bool All(I m) { return _mm512_test_epi32_mask(__m512i(m), __m512i(m)) == 0xFFFF; }
  static bool Any(I m) { return _mm512_test_epi32_mask(__m512i(m), __m512i(m)) != 0; }
};

}  // namespace

extern const NoiseKernels kNoiseKernelsAvx512 =
    MakeNoiseKernels<PairLanes<Lanes16>, Lanes16, Lanes16, Lanes4>("avx512");

#else
#include "platform/sdk/noise_batch_kernels.h"
extern const NoiseKernels kNoiseKernelsAvx512 = {};  // never chosen
#endif
