// The gradient kernel in AVX2, built with -mavx2 and without FMA. Only intrinsics and the
// kernel header (internal linkage, built-ins only) are included here.
#if defined(__x86_64__) || defined(__i386__)

#include "engine/gradient_lanes.h"

extern const GradientKernels kGradientAvx2 = MakeGradientKernels<Avx2Lanes>();

#endif
