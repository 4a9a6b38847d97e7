// The batched noise for the map's rows: the host's own table when it offers one, otherwise
// one built from its four one-point functions.
#pragma once

#include "host/host_api.h"

const NoiseBatch& HostNoiseBatch();
