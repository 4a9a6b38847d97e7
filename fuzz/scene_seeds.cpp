// Writes a few valid scene files into the directory given, for the fuzzer to start from.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_module.h"
#include "host/param_block.h"
#include "host/texmap.h"
#include "platform/sdk/scene_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scene_seeds DIR\n");
    return 2;
  }
  StartModule();
  std::string dir = argv[1];
  auto* plain = static_cast<VelmaraTexmap*>(static_cast<Texmap*>(velmaraClassDesc.Create(FALSE)));
  auto* edited = static_cast<VelmaraTexmap*>(static_cast<Texmap*>(velmaraClassDesc.Create(FALSE)));
  edited->gradient.keyCount = 5;
  // Slots start at 1. Key 1 is {60, 40, 215, 7} and key 5 is {300, 200, 55, 35}, so positions
  // ascend and end at the top of the scale.
  for (int i = 1; i <= 5; i++) edited->gradient.keys[i] = {i * 60, i * 40, 255 - i * 40, i * 7};
  edited->pblock->SetValue(pb_layercount, 0, 0);
  // Animation mode is on around this one call only, so that seed1 gets a value at time 160 while
  // the settings before it stay constant.
  AnimateOn();
  edited->pblock->SetValue(pb_seed1, 160, 44.0f);
  AnimateOff();
  static_cast<StdUVGen*>(edited->uvGen)->SetFlag(U_MIRROR, 1);
  const std::vector<std::vector<ReferenceTarget*>> scenes = {{plain}, {edited}, {plain, edited}};
  int failures = 0;
  for (size_t i = 0; i < scenes.size(); i++) {
    std::string path = dir + "/seed" + std::to_string(i) + ".vsc";
    // A failed save adds 1 and the loop goes on, so one failure doesn't stop the other seeds.
    failures += SaveScene(path.c_str(), scenes[i]) != IO_OK;
  }
  // Both maps appear in two scenes, so they are released only after the last save.
  plain->DeleteThis();
  edited->DeleteThis();
  return failures ? 1 : 0;
}
