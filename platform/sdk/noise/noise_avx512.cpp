// The stand-in host's noise in AVX-512 (F, VL, DQ, BW): rows of two vectors of sixteen
// points side by side, a row whose z is one number taking it as such (Rows' Flat), one
// point's octaves in four or eight lanes. Only intrinsics and the kernel headers (internal
// linkage, built-ins only) are included here.
#if defined(__x86_64__) || defined(__i386__)

#include "platform/sdk/noise/kernels.h"
#include "platform/sdk/noise/lanes_x86.h"

extern const NoiseKernels kNoiseKernelsAvx512 =
    MakeNoiseKernels<PairLanes<Lanes16>, Lanes16, Lanes16, Lanes4, Rows<PairLanes<Lanes16>, true>>();

#endif
