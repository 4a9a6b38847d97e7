// Hooks into the platform stand-in for tests only: they read what a window shows and count
// what the code made. Tests play the user through the headless host's own service, whose
// names they also find here. Neither the system's code nor velmara includes this header.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/headless_user.h"

namespace test_hooks {

using namespace headless_user;

// The client area of a window as it shows on its top-level surface, row by row, as
// colour words 0x00BBGGRR. False for an unknown window.
bool ReadPixels(HWND hwnd, std::vector<COLORREF>& pixels, int& width, int& height);
COLORREF PixelAt(HWND hwnd, int x, int y);  // CLR_INVALID outside the window

// Pens and brushes created and not yet deleted.
int LiveGdiObjects();

}  // namespace test_hooks
