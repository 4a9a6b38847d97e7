// What the pattern engine is written against: the host SDK's geometry and colour types, the
// sampler that a UV generator calls back, and the host's noise functions (one point at a
// time, and the batched table that a host may offer). engine/ includes nothing else of the
// host's, and nothing from host/, which is built on top of it.
#pragma once

#include "platform/sdk/map_sampler.h"
#include "platform/sdk/max_types.h"
#include "platform/sdk/noise.h"
#include "platform/sdk/noise_batch.h"
