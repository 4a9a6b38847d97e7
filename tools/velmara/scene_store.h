// Scene files of one Velmara map, through the host's scene file, and the map's keys as the
// map itself saves them.
#pragma once

#include <string>
#include <vector>

#include "tools/velmara/module_host.h"

// The one map of the scene at path; fails naming the file when it cannot be read, is damaged
// or holds no Velmara map.
MapHolder LoadSceneMap(VelmaraModule& m, const std::string& path);
// Writes the scene; an earlier file at path stays intact unless the whole scene was written.
void SaveSceneMap(Texmap* map, const std::string& path);

struct SavedKey {
  int number, position, red, green, blue;
};
// The map's gradient keys from its own Save.
std::vector<SavedKey> MapKeys(Texmap* map);

// Fails unless a file can be created in path's folder (so long work is not wasted).
void CheckWritable(const std::string& path);
