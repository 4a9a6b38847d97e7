// The host's core services that the pattern engine needs: geometry and colour types, the
// sampler callback, and the noise functions (one point at a time, and the batched table
// that a host may offer). host/host_api.h includes it; engine/ includes nothing more.
#pragma once

#include "platform/sdk/map_sampler.h"
#include "platform/sdk/max_types.h"
#include "platform/sdk/noise.h"
#include "platform/sdk/noise_batch.h"
