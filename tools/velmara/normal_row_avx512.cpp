// The normal row in AVX-512, built for it and without FMA. Only intrinsics and the kernel header
// (internal linkage, built-ins only) are included here.
#if defined(__x86_64__) || defined(__i386__)

#include "tools/velmara/normal_row_lanes.h"

extern const NormalRowKernels kNormalRowAvx512 = {Normals<Avx512Lanes>};

#endif
