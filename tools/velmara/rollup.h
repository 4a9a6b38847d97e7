// The map's rollup as the material editor shows it, driven through its window messages.
#pragma once

#include <string>
#include <vector>

#include "tools/velmara/module_host.h"

// The gradient editor's "Load Gradient" with the file dialog answered by path.
void ApplyGradientFile(VelmaraModule& m, Texmap* map, const std::string& path);
// The gradient editor's "Save Gradient" into path (replaced only once fully written).
void ExportGradientFile(VelmaraModule& m, Texmap* map, const std::string& path);
// The gradient editor's own operations as the mouse does them, on the key strip (row 40).
// A left click at x: inserts a key there unless a marker is hit.
void EditorLeftClick(Texmap* map, int x);
// Drags the marker under fromX to toX a pixel at a time, as a hand does.
void EditorDrag(Texmap* map, int fromX, int toX);
// A right click at x choosing command from the key menu, with the colour picker answered by
// color (0x00BBGGRR) when one is given; false when the menu or the item was not available.
bool EditorKeyMenu(Texmap* map, int x, UINT command, const DWORD* color = nullptr);
// Runs the actions of velmara edit in order on the map's rollup.
void RunEditActions(VelmaraModule& m, Texmap* map, const std::vector<std::string>& actions);
// The rollup drawn into an 8-bit RGBA image.
void DrawRollup(VelmaraModule& m, Texmap* map, int& width, int& height, std::vector<uint8_t>& rgba);
