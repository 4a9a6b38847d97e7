// The one place where the system's code gets the host's and the platform's services.
#pragma once

#include <windows.h>

#include "sdk/map_sampler.h"
#include "sdk/max_types.h"
#include "sdk/noise.h"
#include "sdk/noise_batch.h"
#include "sdk/hsv_dlg.h"
