// The window side of the test hooks: pixels and the count of GDI objects.
#include "platform/test_hooks.h"

#include "platform/win32/win32_internal.h"
#include "platform/platform_internal.h"

namespace win32 {
int LiveGdiObjectCount();
}

namespace test_hooks {

using namespace win32;

bool ReadPixels(HWND h, std::vector<COLORREF>& pixels, int& width, int& height) {
  return platform_internal::ReadWindowPixels(h, pixels, width, height);
}

// Reads straight from the surface of the top-level window, without painting first, so pending
// updates do not show. CLR_INVALID stands for a dead handle or a point outside the window or the
// surface.
COLORREF PixelAt(HWND h, int x, int y) {
  Window* w = FromHandle(h);
  if (!w || x < 0 || y < 0 || x >= w->Width() || y >= w->Height()) return CLR_INVALID;
  Surface* s = TopLevel(w)->surface.get();
  // A child has no surface of its own, so its client point is shifted to the top-level's.
  POINT o = SurfaceOrigin(w);
  int sx = o.x + x, sy = o.y + y;
  if (!s || sx < 0 || sy < 0 || sx >= s->width || sy >= s->height) return CLR_INVALID;
  return s->pixels[size_t(sy) * s->width + sx];
}

int LiveGdiObjects() { return LiveGdiObjectCount(); }

}  // namespace test_hooks
