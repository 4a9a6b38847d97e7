// Loads orv_velmara.dlt as the host does and hands out its class descriptor and new maps.
#pragma once

#include <windows.h>

#include <string>

#include "platform/sdk/class_desc.h"
#include "platform/sdk/mtl_base.h"
#include "tools/velmara/commands.h"

struct VelmaraModule {
  std::string path;
  HMODULE handle = nullptr;
  const char* (*LibDescription)() = nullptr;
  int (*LibNumberClasses)() = nullptr;
  ClassDesc* (*LibClassDesc)(int) = nullptr;
  ULONG (*LibVersion)() = nullptr;
  ULONG (*CanAutoDefer)() = nullptr;
  ClassDesc2* classDesc = nullptr;  // the module's texture-map class
};

// The folder of the running velmara, where the module and the preset gradients lie.
std::string ExecutableFolder();

// Loads the module once per run (beside the executable, or from --plugins), checks that it
// is a Velmara module and registers its class with the host. Fails with a message naming the
// module's path.
VelmaraModule& LoadVelmaraModule(const GlobalOptions& g);

// A map as the host owns one: deleted through DeleteThis when the holder goes.
class MapHolder {
 public:
  MapHolder() = default;
  explicit MapHolder(Texmap* map) : map_(map) {}
  MapHolder(MapHolder&& o) noexcept : map_(o.map_) { o.map_ = nullptr; }
  MapHolder& operator=(MapHolder&& o) noexcept {
    if (this != &o) {
      Reset();
      map_ = o.map_;
      o.map_ = nullptr;
    }
    return *this;
  }
  ~MapHolder() { Reset(); }
  void Reset() {
    if (map_) map_->DeleteThis();
    map_ = nullptr;
  }
  Texmap* get() const { return map_; }
  Texmap* operator->() const { return map_; }

 private:
  Texmap* map_ = nullptr;
};

// A new map through the class descriptor's Create.
MapHolder CreateMap(VelmaraModule& m);

// The map's parameter block (block 0).
IParamBlock2* MapParams(Texmap* map);
