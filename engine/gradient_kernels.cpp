// The gradient kernel in one double at a time, and in SSE2 where the compiler targets it.
#include "engine/gradient_lanes.h"

extern const GradientKernels kGradientScalar = MakeGradientKernels<ScalarLanes>();
#if defined(__SSE2__)
extern const GradientKernels kGradientSse2 = MakeGradientKernels<Sse2Lanes>();
#endif
