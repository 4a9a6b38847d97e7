// velmara ui --interactive: the rollup in real windows beside a live preview of the map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/velmara/module_host.h"

// Runs until the preview window is closed. Its button saves the scene to savePath (none
// when empty); with a screenshot path, both windows are written there as a PNG once they
// have drawn, and the windows close. savedBytes is the scene file as it was read: the button
// refuses to save over a file that has changed since.
int RunInteractive(Texmap* map, const std::string& savePath, const std::string& screenshot,
                   const std::vector<uint8_t>& savedBytes = {});
