// The window side of the test hooks: pumping, pixels and mouse input.
#include "test_hooks.h"

#include "win32/win32_internal.h"

namespace win32 {
int LiveGdiObjectCount();
}

namespace test_hooks {

using namespace win32;

void PumpMessages() { PumpAll(); }

bool ReadPixels(HWND h, std::vector<COLORREF>& pixels, int& width, int& height) {
  Window* w = FromHandle(h);
  if (!w) return false;
  width = w->Width();
  height = w->Height();
  pixels.assign(size_t(width) * size_t(height), CLR_INVALID);
  Surface* s = TopLevel(w)->surface.get();
  POINT o = SurfaceOrigin(w);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int sx = o.x + x, sy = o.y + y;
      if (s && sx >= 0 && sy >= 0 && sx < s->width && sy < s->height)
        pixels[size_t(y) * width + x] = s->pixels[size_t(sy) * s->width + sx];
    }
  return true;
}

COLORREF PixelAt(HWND h, int x, int y) {
  Window* w = FromHandle(h);
  if (!w || x < 0 || y < 0 || x >= w->Width() || y >= w->Height()) return CLR_INVALID;
  Surface* s = TopLevel(w)->surface.get();
  POINT o = SurfaceOrigin(w);
  int sx = o.x + x, sy = o.y + y;
  if (!s || sx < 0 || sy < 0 || sx >= s->width || sy >= s->height) return CLR_INVALID;
  return s->pixels[size_t(sy) * s->width + sx];
}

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

int LiveGdiObjects() { return LiveGdiObjectCount(); }

}  // namespace test_hooks
