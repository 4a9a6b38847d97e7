// Window classes of the host's custom edit field and spinner, drawn in the classic style.
#include "platform/sdk/custom_controls.h"

namespace {

// The dark strips stop one pixel short, which leaves the top right and bottom left corners to the
// light ones.
void Sunken(HDC dc, const RECT& r) {
  HBRUSH dark = GetSysColorBrush(COLOR_BTNSHADOW), light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
  RECT top = {r.left, r.top, r.right - 1, r.top + 1}, left = {r.left, r.top, r.left + 1, r.bottom - 1};
  RECT bottom = {r.left, r.bottom - 1, r.right, r.bottom}, right = {r.right - 1, r.top, r.right, r.bottom};
  FillRect(dc, &top, dark);
  FillRect(dc, &left, dark);
  FillRect(dc, &bottom, light);
  FillRect(dc, &right, light);
}

// Sent, not posted: the parent has handled the notification before this returns. The control's
// identifier travels in the low word and the code in the high word.
void Notify(HWND h, WORD code) {
  HWND parent = GetParent(h);
  if (parent)
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), code), reinterpret_cast<LPARAM>(h));
}

LRESULT CALLBACK CustEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      FillRect(dc, &r, GetSysColorBrush(IsWindowEnabled(h) ? COLOR_WINDOW : COLOR_BTNFACE));
      Sunken(dc, r);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // WM_PAINT fills the whole client area, so erasing first would only cause flicker.
      return 1;
    case WM_ENABLE:
      // The fill colour depends on the enabled state, so a change needs a repaint.
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_SETTEXT: {
      // The default procedure stores the text first, so a parent that reads the field on EN_CHANGE
      // gets the new text.
      LRESULT r = DefWindowProcA(h, msg, wp, lp);
      InvalidateRect(h, nullptr, FALSE);
      Notify(h, EN_CHANGE);
      return r;
    }
    default:
      return DefWindowProcA(h, msg, wp, lp);
  }
}

// Two stacked arrow buttons.
LRESULT CALLBACK SpinnerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
      int mid = (r.top + r.bottom) / 2;
      HBRUSH arrow = GetSysColorBrush(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
      int cx = (r.left + r.right) / 2;
      // Each arrow is two rows, one pixel wide at the tip and three at the base. With mid = 10 the
      // up arrow fills rows 7 and 8 and the down arrow rows 12 and 11, clear of the frame lines at
      // rows 9 and 10.
      for (int i = 0; i < 2; ++i) {
        RECT up = {cx - i, mid - 3 + i, cx + i + 1, mid - 2 + i};
        RECT down = {cx - i, mid + 2 - i, cx + i + 1, mid + 3 - i};
        FillRect(dc, &up, arrow);
        FillRect(dc, &down, arrow);
      }
      RECT upper = {r.left, r.top, r.right, mid}, lower = {r.left, mid, r.right, r.bottom};
      FrameRect(dc, &upper, GetSysColorBrush(COLOR_BTNSHADOW));
      FrameRect(dc, &lower, GetSysColorBrush(COLOR_BTNSHADOW));
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_ENABLE:
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    default:
      return DefWindowProcA(h, msg, wp, lp);
  }
}

}  // namespace

void InitCustomControls(HINSTANCE hInst) {
  WNDCLASSA wc = {};
  // CS_GLOBALCLASS lets dialogs of other modules in the process use these classes. They must be
  // registered before a dialog that names them is created.
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
  wc.hInstance = hInst;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  WNDCLASSA existing;
  wc.lpfnWndProc = CustEditProc;
  wc.lpszClassName = "CustEdit";
  // The lookup makes repeated calls harmless, as a class that is already known is not registered
  // again.
  if (!GetClassInfoA(hInst, wc.lpszClassName, &existing)) RegisterClassA(&wc);
  wc.lpfnWndProc = SpinnerProc;
  wc.lpszClassName = "SpinnerControl";
  if (!GetClassInfoA(hInst, wc.lpszClassName, &existing)) RegisterClassA(&wc);
}
