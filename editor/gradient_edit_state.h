// The gradient editor's selection, context key and clipboard, kept in the map it edits so
// that they outlive the rollup.
#pragma once

#include <cstdint>

#include "engine/gradient.h"

// A clipboard position of 999 marks the clipboard as empty.
constexpr int32_t kEmptyClipboard = 999;

struct GradientEditState {
  int32_t selectedKey = 0;  // key being dragged, or last inserted or recoloured; 0 for none
  int32_t contextKey = 0;   // key the key menu acts on
  GradientKey clipboardKey = {kEmptyClipboard, 0, 0, 0};
};
