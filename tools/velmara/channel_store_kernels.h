// The 8-bit store's table of entry points, one per processor path (channel_store.h).
#pragma once

#include <cstddef>
#include <cstdint>

struct ChannelStoreKernels {
  // out[i] = ChannelTo8(v) for i < count, v = values[i], or 0.5 * values[i] + 0.5 for a
  // normal (-1..1).
  void (*store8)(bool normal, const float* values, size_t count, uint8_t* out);
};
