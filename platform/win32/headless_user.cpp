// The headless user on the stand-in: pumping and mouse input.
#include "platform/headless_user.h"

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

void MouseDown(HWND h, int x, int y, bool right, WPARAM keys) {
  Mouse(h, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, x, y, keys | (right ? MK_RBUTTON : MK_LBUTTON));
}

void MouseUp(HWND h, int x, int y, bool right, WPARAM keys) {
  Mouse(h, right ? WM_RBUTTONUP : WM_LBUTTONUP, x, y, keys);
}

void MouseMove(HWND h, int x, int y, WPARAM keys) { Mouse(h, WM_MOUSEMOVE, x, y, keys); }

void Click(HWND h, int x, int y, bool right, WPARAM keys) {
  MouseDown(h, x, y, right, keys);
  MouseUp(h, x, y, right, keys);
}

void ClickControl(HWND h) {
  RECT r;
  if (!GetClientRect(h, &r)) return;
  Click(h, (r.right - r.left) / 2, (r.bottom - r.top) / 2);
}

}  // namespace headless_user
