// The stand-in host's noise in AVX2, built with -mavx2 and without FMA. Only intrinsics and
// the kernel headers (internal linkage, built-ins only) are included here.
//
// Rows go two vectors side by side, and a row whose z is one number takes it as such (Rows'
// Flat): each pays here (docs/noise.md).
#if defined(__x86_64__) || defined(__i386__)

#include "platform/sdk/noise/kernels.h"
#include "platform/sdk/noise/lanes_x86.h"

extern const NoiseKernels kNoiseKernelsAvx2 =
    MakeNoiseKernels<PairLanes<Lanes8>, Lanes8, Lanes8, Lanes4, Rows<PairLanes<Lanes8>, true>>();

#endif
