// The numbers by which the module, its scenes and its resources are known, shared by the
// module and the hosts that drive it (velmara, the tests).
#pragma once

#include <cstdint>

#include "resources/resource.h"  // dialog 1043, gradient control 1000, menus and their commands

// The texture map's class (SuperClassID TEXMAP_CLASS_ID).
constexpr uint32_t kVelmaraClassIdA = 0x2D28238C;
constexpr uint32_t kVelmaraClassIdB = 0x50075311;
#define VELMARA_CLASS_ID Class_ID(kVelmaraClassIdA, kVelmaraClassIdB)
#define VELMARA_LIB_VERSION ((3000 << 16) + (7 << 8) + 0)

// Chunks of a map's own data in the scene file: key i is chunk KEY_CHUNK_BASE + i.
#define HEADER_CHUNK 0x4000
#define KEY_COUNT_CHUNK 0x5001
#define KEY_CHUNK_BASE 0x5012
