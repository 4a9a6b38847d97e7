// The stand-in host's noise in AVX-512 (F, VL, DQ, BW): rows of sixteen points, one point's
// octaves in four or eight lanes. Rows of two vectors side by side and Rows' Flat gain
// nothing here. Only intrinsics and the kernel headers (internal linkage, built-ins only)
// are included here.
#if defined(__x86_64__) || defined(__i386__)

#include "platform/sdk/noise/kernels.h"
#include "platform/sdk/noise/lanes_x86.h"

extern const NoiseKernels kNoiseKernelsAvx512 =
    MakeNoiseKernels<Lanes16, Lanes16, Lanes16, Lanes4>();

#endif
