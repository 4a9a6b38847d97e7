// What the host does before it works with the module's classes, done for the statically
// linked system's code.
#pragma once

#include <windows.h>

#include "host/plugin.h"
#include "host/texmap.h"

inline void AttachModule() {
  if (!moduleInstance) DllMain(GetModuleHandle(nullptr), DLL_PROCESS_ATTACH, nullptr);
  RegisterClassDesc(&velmaraClassDesc);
}

inline VelmaraTexmap* NewMap() {
  AttachModule();
  return static_cast<VelmaraTexmap*>(static_cast<Texmap*>(velmaraClassDesc.Create(FALSE)));
}
