// A window's pixels read back through GDI, as the system painted them.
#include "platform/platform_internal.h"

namespace platform_internal {

// Returns false only when GetClientRect fails; a client area without pixels gives true and an
// empty vector. Pixel (x, y) lands at pixels[y * width + x], top row first.
bool ReadWindowPixels(HWND h, std::vector<COLORREF>& pixels, int& width, int& height) {
  RECT r;
  if (!GetClientRect(h, &r)) return false;
  width = r.right;
  height = r.bottom;
  pixels.assign(size_t(width) * size_t(height), CLR_INVALID);
  if (width <= 0 || height <= 0) return true;
  HDC src = GetDC(h);
  HDC mem = CreateCompatibleDC(src);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(src, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, width, height, src, 0, 0, SRCCOPY);
  // GDI may batch drawing calls, so the blit has to be flushed before the DIB's memory is read
  // directly.
  GdiFlush();
  const DWORD* p = static_cast<const DWORD*>(bits);
  for (size_t i = 0; i < pixels.size(); ++i) {
    DWORD v = p[i];  // 0x00RRGGBB in a DIB
    pixels[i] = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(h, src);
  return true;
}

}  // namespace platform_internal
