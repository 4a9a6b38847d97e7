// The one place where the system's code gets the host's and the platform's services.
#pragma once

#include <windows.h>

#include "engine/host_services.h"
#include "platform/sdk/hsv_dlg.h"

#include <commctrl.h>

#include "platform/sdk/bitmap.h"
#include "platform/sdk/chunk_io.h"
#include "platform/sdk/class_desc.h"
#include "platform/sdk/custom_controls.h"
#include "platform/sdk/mtl_base.h"
#include "platform/sdk/param_block2.h"
#include "platform/sdk/param_map.h"
#include "platform/sdk/random.h"
#include "platform/sdk/ref.h"

// The module's exports: unmangled, and the only symbols it shows.
#ifdef _WIN32
#define VELMARA_EXPORT extern "C" __declspec(dllexport)
#else
#define VELMARA_EXPORT extern "C" __attribute__((visibility("default")))
#endif
