// Shared internals of the Win32 stand-in (not part of the API).
#pragma once

#include <string>

#include "win32/resource_script.h"
#include "windows.h"

namespace win32 {

// The parsed resources of a module (null: the process image); null for an unknown handle.
const ResourceScript* ModuleResources(HINSTANCE h);

// Parses the module's embedded scripts afresh; false with a message when one fails.
bool ModuleResourceError(HINSTANCE h, std::string* error);

}  // namespace win32
