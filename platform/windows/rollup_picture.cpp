// The rollup picture on Windows: what the material editor's window shows on screen, read
// back from it, so every control is drawn by the system itself.
#include "platform/rollup_picture.h"

#include <windows.h>

#include "platform/headless_user.h"
#include "platform/platform_internal.h"

const char* RollupPictureFontPath() { return "the system's dialog font"; }

bool DrawMaterialEditor(const MaterialEditorStandIn& editor, RollupPicture& out, std::string* error) {
  HWND window = editor.Window();
  if (!IsWindow(window)) {
    if (error) *error = "the material editor has no window";
    return false;
  }
  // The client area exactly as wide as a page and as tall as the pages, whatever frame the
  // system gives the window, on top of everything else.
  RECT frame = {0, 0, MaterialEditorStandIn::kWidth, editor.ContentHeight()};
  AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrA(window, GWL_STYLE)), FALSE,
                     DWORD(GetWindowLongPtrA(window, GWL_EXSTYLE)));
  SetWindowPos(window, HWND_TOP, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  headless_user::PumpMessages();

  std::vector<COLORREF> pixels;
  int width = 0, height = 0;
  if (!platform_internal::ReadWindowPixels(window, pixels, width, height) || width <= 0 || height <= 0) {
    if (error) *error = "the material editor's window could not be read";
    return false;
  }
  out.width = width;
  out.height = height;
  out.rgba.resize(size_t(width) * size_t(height) * 4);
  for (size_t i = 0; i < pixels.size(); ++i) {
    out.rgba[4 * i] = GetRValue(pixels[i]);
    out.rgba[4 * i + 1] = GetGValue(pixels[i]);
    out.rgba[4 * i + 2] = GetBValue(pixels[i]);
    out.rgba[4 * i + 3] = 255;
  }
  return true;
}
