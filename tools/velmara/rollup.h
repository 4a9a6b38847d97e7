// The map's rollup as the material editor shows it, driven through its window messages.
#pragma once

#include <string>
#include <vector>

#include "tools/velmara/module_host.h"

// The gradient editor's "Load Gradient" with the file dialog answered by path.
void ApplyGradientFile(VelmaraModule& m, Texmap* map, const std::string& path);
// The gradient editor's "Save Gradient" into path (replaced only once fully written).
void ExportGradientFile(VelmaraModule& m, Texmap* map, const std::string& path);
// Runs the actions of velmara edit in order on the map's rollup.
void RunEditActions(VelmaraModule& m, Texmap* map, const std::vector<std::string>& actions);
// The rollup drawn into an 8-bit RGBA image.
void DrawRollup(VelmaraModule& m, Texmap* map, int& width, int& height, std::vector<uint8_t>& rgba);
