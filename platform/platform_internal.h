// Inside the platform library: what each platform's side provides to the code that both
// share (the rollup's picture, the headless user, the test hooks).
#pragma once

#include <windows.h>

#include <vector>

namespace platform_internal {

// A window's client area read back as it shows, row by row, as colour words 0x00BBGGRR.
// False for an unknown window.
bool ReadWindowPixels(HWND hwnd, std::vector<COLORREF>& pixels, int& width, int& height);

// One mouse message at a client point as the system would deliver it (to the window with
// the capture, if another; to nothing that is disabled), then every message pumped.
void DeliverMouse(HWND hwnd, UINT msg, int x, int y, WPARAM keys);

}  // namespace platform_internal
