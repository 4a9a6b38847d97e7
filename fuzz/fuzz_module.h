// What the host does once before loading scenes: start the module's code (statically linked
// here) and make its class known.
#pragma once

#include <windows.h>

#include "host/plugin.h"

inline void StartModule() {
  DllMain(GetModuleHandle(nullptr), DLL_PROCESS_ATTACH, nullptr);
  RegisterClassDesc(&velmaraClassDesc);
}
