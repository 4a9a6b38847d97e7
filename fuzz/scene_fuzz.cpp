// Loads arbitrary bytes as a scene file; whatever loads is then used as the host would.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_module.h"
#include "host/texmap.h"
#include "platform/sdk/scene_file.h"
#include "platform/sdk/shade_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Initialised on the first input only, so the module starts once per process however many inputs
  // follow.
  static bool started = (StartModule(), true);
  (void)started;
  std::vector<ReferenceTarget*> roots;
  if (LoadSceneBytes(data, size, roots) != IO_OK) return 0;
  for (ReferenceTarget* t : roots) {
    if (t->ClassID() == VELMARA_CLASS_ID) {
      // The ClassID check above is what makes this downcast valid.
      auto* map = static_cast<VelmaraTexmap*>(static_cast<Texmap*>(t));
      Interval valid = FOREVER;
      map->Update(0, valid);
      PointShadeContext sc(0.3f, 0.7f);
      map->EvalColor(sc);
      map->EvalMono(sc);
      map->EvalNormalPerturb(sc);
      PixelTexHandleMaker maker(4);
      map->GetActiveTexHandle(0, maker);
      std::vector<uint8_t> again;
      // The bytes are not compared with the input; saving only has to run to its end.
      SaveSceneBytes({map}, again);
      RefTargetHandle copy = CloneRefHierarchy(map);
      if (copy) copy->DeleteThis();
    }
    // Each loaded root is released here, whether or not it is of this class.
    t->DeleteThis();
  }
  return 0;
}
