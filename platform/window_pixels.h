// Inside the platform library: a window's client area read back as it shows, for the
// rollup's picture and the test hooks alike.
#pragma once

#include <windows.h>

#include <vector>

namespace platform_internal {

// Row by row, as colour words 0x00BBGGRR. False for an unknown window.
bool ReadWindowPixels(HWND hwnd, std::vector<COLORREF>& pixels, int& width, int& height);

}  // namespace platform_internal
