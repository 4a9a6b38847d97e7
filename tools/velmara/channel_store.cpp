/*
 * Builds the scalar or SSE2 tables of the 8-bit store and the dispatcher holding this build's
 * candidates, null for a wider path it lacks.
 */
#include "tools/velmara/channel_store.h"

#include "tools/velmara/channel_store_lanes.h"

extern const ChannelStoreKernels kChannelStoreScalar = {Store8<ScalarLanes>};
#if defined(__SSE2__)
extern const ChannelStoreKernels kChannelStoreSse2 = {Store8<Sse2Lanes>};
#if defined(__x86_64__) || defined(__i386__)
// constinit sets this before any dynamic initialiser runs, so chooseChannelStore below finds it
// ready.
constinit CpuDispatch<ChannelStoreKernels> channelStore(&kChannelStoreSse2, &kChannelStoreAvx2, &kChannelStoreAvx512);
#else
constinit CpuDispatch<ChannelStoreKernels> channelStore(&kChannelStoreSse2, nullptr, nullptr);
#endif
#else
constinit CpuDispatch<ChannelStoreKernels> channelStore(&kChannelStoreScalar, nullptr, nullptr);
#endif

namespace {
const ChooseAtLoad chooseChannelStore(channelStore);
}  // namespace
