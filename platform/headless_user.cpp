// The headless user's mouse, the same on both platforms over each one's delivery.
#include "platform/headless_user.h"

#include "platform/platform_internal.h"

namespace headless_user {

using platform_internal::DeliverMouse;

// The pressed button's own flag joins keys, so a right press with MK_SHIFT carries MK_RBUTTON |
// MK_SHIFT.
void MouseDown(HWND h, int x, int y, bool right, WPARAM keys) {
  DeliverMouse(h, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, x, y, keys | (right ? MK_RBUTTON : MK_LBUTTON));
}

// keys passes unchanged, since the released button no longer counts as held.
void MouseUp(HWND h, int x, int y, bool right, WPARAM keys) {
  DeliverMouse(h, right ? WM_RBUTTONUP : WM_LBUTTONUP, x, y, keys);
}

void MouseMove(HWND h, int x, int y, WPARAM keys) { DeliverMouse(h, WM_MOUSEMOVE, x, y, keys); }

void Click(HWND h, int x, int y, bool right, WPARAM keys) {
  MouseDown(h, x, y, right, keys);
  MouseUp(h, x, y, right, keys);
}

void ClickControl(HWND h) {
  RECT r;
  if (!GetClientRect(h, &r)) return;
  // Client coordinates start at 0, so half the size is the centre: 75 by 23 gives (37, 11).
  Click(h, (r.right - r.left) / 2, (r.bottom - r.top) / 2);
}

}  // namespace headless_user
