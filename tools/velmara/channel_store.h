// Channel values as image files store them. ChannelTo8 and ChannelTo16 define the stored
// values plainly; a row of 8-bit channels goes through a kernel written once over lanes
// (channel_store_lanes.h: one float at a time, or 16, 32 or 64 in SSE2, AVX2, AVX-512), which
// gives ChannelTo8's bytes and is held to them by the conformance test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sdk/cpu_paths.h"
#include "tools/velmara/channel_store_kernels.h"

// 8 bits: clamped to [0, 1], times 255, rounded to nearest; 16 bits: times 65535, rounded to
// nearest. NaN counts as 0.
inline uint8_t ChannelTo8(float c) {
  if (!(c > 0.0f)) return 0;
  if (c >= 1.0f) return 255;
  float s = c * 255.0f;
  int i = int(s);
  return uint8_t(s - float(i) >= 0.5f ? i + 1 : i);
}
inline uint16_t ChannelTo16(float c) {
  if (!(c > 0.0f)) return 0;
  if (c >= 1.0f) return 65535;
  return uint16_t(double(c) * 65535.0 + 0.5);
}

// One float at a time, sixteen at a time in SSE2 where the compiler targets it, and on x86
// thirty-two in AVX2 and sixty-four in AVX-512 (chosen at run time).
extern const ChannelStoreKernels kChannelStoreScalar;
extern const ChannelStoreKernels kChannelStoreSse2;
extern const ChannelStoreKernels kChannelStoreAvx2;
extern const ChannelStoreKernels kChannelStoreAvx512;

// SSE2 is portable wherever the compiler targets x86-64; the wider where the processor has them.
extern CpuDispatch<ChannelStoreKernels> channelStore;
