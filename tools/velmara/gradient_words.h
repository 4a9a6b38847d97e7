// Gradients in words: keys as "POSITION:COLOUR", colours as #rrggbb, preset names, GIMP
// gradients. Every table reaches the map through the editor's "Load Gradient", as a file.
#pragma once

#include <string>
#include <vector>

#include "tools/ggr/ggr.h"
#include "tools/velmara/module_host.h"

// "#rrggbb", "r,g,b" or "rgb(r,g,b)"; channels 0..255. Throws a usage error naming what.
void ParseColour(const std::string& text, const std::string& what, int rgb[3]);
std::string HexColour(int r, int g, int b);
// "POSITION:COLOUR", POSITION 0..300 or "p%" (round(3p)).
ggr::Key ParseKeyWord(const std::string& text);
// 0..300 or "p%".
int ParsePosition(const std::string& text, const std::string& what);
// Parses 1 to 499 key words and sorts them by position, stably.
std::vector<ggr::Key> ParseKeyWords(const std::vector<std::string>& words);

// The map's keys as it saves them.
std::vector<ggr::Key> CurrentKeys(Texmap* map);
// Hands the table to the editor's "Load Gradient" as a private .OG file.
void LoadKeys(VelmaraModule& m, Texmap* map, const std::vector<ggr::Key>& keys);

// The names of the regular files in folder that end in extension, without it, sorted.
std::vector<std::string> FileStemsIn(const std::string& folder, const std::string& extension);
// The preset gradients installed beside velmara, by name, sorted.
std::vector<std::string> PresetNames();
std::string PresetFolder();
// The file a --gradient value names: an existing file, else a preset's file (a bare name
// with no folder and no extension); an unknown name fails listing the presets.
std::string ResolveGradient(const std::string& value);
// Applies a gradient file (.OG, or .ggr recognised by its first line) or a preset.
void ApplyGradient(VelmaraModule& m, Texmap* map, const std::string& value);
// "Save Gradient", or a .ggr when the name ends so.
void ExportGradient(VelmaraModule& m, Texmap* map, const std::string& path);
