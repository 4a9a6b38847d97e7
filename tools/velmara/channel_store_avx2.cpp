// The 8-bit store in AVX2, built with -mavx2 and without FMA. Only intrinsics and the kernel
// header (internal linkage, built-ins only) are included here.
#if defined(__x86_64__) || defined(__i386__)

#include "tools/velmara/channel_store_lanes.h"

extern const ChannelStoreKernels kChannelStoreAvx2 = {Store8<Avx2Lanes>};

#endif
