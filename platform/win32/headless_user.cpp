// The headless user on the stand-in: pumping and the delivery of mouse input.
#include "platform/headless_user.h"
#include "platform/platform_internal.h"

#include "platform/win32/win32_internal.h"

namespace headless_user {

using namespace win32;

void PumpMessages() { PumpAll(); }

namespace {

bool Reachable(HWND h) {
  for (Window* w = FromHandle(h); w; w = w->parent)
    if (w->style & WS_DISABLED) return false;
  return FromHandle(h) != nullptr;
}

void Mouse(HWND h, UINT msg, int x, int y, WPARAM keys) {
  // While a window has the capture, the mouse talks to it.
  HWND target = h;
  if (HWND c = GetCapture(); c && c != h) {
    POINT p = {x, y};
    ClientToScreen(h, &p);
    ScreenToClient(c, &p);
    target = c;
    x = p.x;
    y = p.y;
  }
  if (!Reachable(target)) return;
  SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(1, msg));
  PostMessageA(target, msg, keys, MAKELPARAM(x, y));
  PumpAll();
}

}  // namespace

}  // namespace headless_user

namespace platform_internal {

void DeliverMouse(HWND h, UINT msg, int x, int y, WPARAM keys) { headless_user::Mouse(h, msg, x, y, keys); }

}  // namespace platform_internal
