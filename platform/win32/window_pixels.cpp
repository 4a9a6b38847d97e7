// A window's pixels from its top-level surface, where the stand-in paints.
#include "platform/platform_internal.h"

#include "platform/win32/win32_internal.h"

namespace platform_internal {

using namespace win32;

bool ReadWindowPixels(HWND h, std::vector<COLORREF>& pixels, int& width, int& height) {
  Window* w = FromHandle(h);
  if (!w) return false;
  width = w->Width();
  height = w->Height();
  // Each pixel starts as CLR_INVALID, a value RGB cannot produce, so pixels with no surface behind
  // them stay distinguishable from painted ones.
  pixels.assign(size_t(width) * size_t(height), CLR_INVALID);
  Surface* s = TopLevel(w)->surface.get();
  POINT o = SurfaceOrigin(w);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Window coordinates shift by the origin into the surface: with o.x = 10, column 3 is read
      // from surface column 13.
      int sx = o.x + x, sy = o.y + y;
      if (s && sx >= 0 && sy >= 0 && sx < s->width && sy < s->height)
        pixels[size_t(y) * width + x] = s->pixels[size_t(sy) * s->width + sx];
    }
  return true;
}

}  // namespace platform_internal
