// The one place where the system's code gets the host's and the platform's services.
#pragma once

#include <windows.h>

#include "host/host_core.h"
#include "sdk/hsv_dlg.h"

#include <commctrl.h>

#include "sdk/bitmap.h"
#include "sdk/class_desc.h"
#include "sdk/custom_controls.h"
#include "sdk/chunk_io.h"
#include "sdk/mtl_base.h"
#include "sdk/param_block2.h"
#include "sdk/param_map.h"
#include "sdk/random.h"
#include "sdk/ref.h"

// The module's exports: unmangled, and the only symbols it shows.
#ifdef _WIN32
#define VELMARA_EXPORT extern "C" __declspec(dllexport)
#else
#define VELMARA_EXPORT extern "C" __attribute__((visibility("default")))
#endif
