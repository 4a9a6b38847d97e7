// Test hook for tests and the velmara host: a picture of the material editor stand-in's
// rollup pages in the classic Windows look, with real text, each control in its current
// state (text, check, enable), and owner-painted controls by their own WM_PAINT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sdk/material_editor.h"

struct RollupPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
};

// False, with the reason in error, when the font or a page's template cannot be found.
bool DrawMaterialEditor(const MaterialEditorStandIn& editor, RollupPicture& out, std::string* error);

// The font file the picture's text comes from.
const char* RollupPictureFontPath();
