// The 8-bit store in AVX-512, built with -mavx512f and without FMA. Only intrinsics and the
// kernel header (internal linkage, built-ins only) are included here.
#if defined(__x86_64__) || defined(__i386__)

#include "tools/velmara/channel_store_lanes.h"

extern const ChannelStoreKernels kChannelStoreAvx512 = {Store8<Avx512Lanes>};

#endif
