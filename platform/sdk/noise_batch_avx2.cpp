// The noise in AVX2, built with -mavx2 and without FMA. Only intrinsics and the kernel
// headers (internal linkage, built-ins only) are included here.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define VELMARA_NOISE_KERNELS_BODY
#include "platform/sdk/noise_batch_kernels.h"
#include "platform/sdk/noise_batch_lanes_x86.h"

extern const NoiseKernels kNoiseKernelsAvx2 = MakeNoiseKernels<PairLanes<Lanes8>, Lanes8, Lanes8, Lanes4,
                     Rows<PairLanes<Lanes8>, true>, Rows<Lanes8, true, true>>("avx2");

#else
#include "platform/sdk/noise_batch_kernels.h"
extern const NoiseKernels kNoiseKernelsAvx2 = {};  // never chosen
#endif
