// The stand-in host's noise in AVX2, built with -mavx2 and without FMA. Only intrinsics and
// the kernel headers (internal linkage, built-ins only) are included here.
//
// Rows go two vectors side by side, and a row whose z is one number takes it as such
// (Rows' Flat), turbulence with two octaves at a time: in AVX2's sixteen registers each of
// these pays (8, 40 and 10 % of a row of default samples).
#if defined(__x86_64__) || defined(__i386__)

#include "platform/sdk/noise/kernels.h"
#include "platform/sdk/noise/lanes_x86.h"

extern const NoiseKernels kNoiseKernelsAvx2 =
    MakeNoiseKernels<PairLanes<Lanes8>, Lanes8, Lanes8, Lanes4, Rows<PairLanes<Lanes8>, true>,
                     Rows<Lanes8, true, true>>();

#endif
