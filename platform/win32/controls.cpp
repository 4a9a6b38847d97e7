// The system control classes of the Win32 stand-in ("Static", "Button", "Edit" and the
// dialog class "#32770"), drawn in a plain classic style without text.
#include <commctrl.h>

#include "platform/win32/win32_internal.h"

namespace win32 {
namespace {

// GetSysColorBrush returns a brush owned by the system, so it is not deleted here.
void Fill(HDC dc, const RECT& r, int sysColor) { FillRect(dc, &r, GetSysColorBrush(sysColor)); }

// The parent handles the message before this returns and may destroy the control while doing so.
// The window procedures therefore call it as their last step and use no window data afterwards.
void Notify(HWND h, WORD code) {
  Window* w = FromHandle(h);
  if (w && w->parent)
    SendMessageA(ToHandle(w->parent), WM_COMMAND, MAKEWPARAM(w->id, code), reinterpret_cast<LPARAM>(h));
}

bool Inside(HWND h, LPARAM lp) {
  RECT r;
  GetClientRect(h, &r);
  // The casts to short keep the sign: with the mouse captured, a point 5 pixels left of the window
  // arrives as 0xFFFB and must read as -5, not 65531.
  int x = short(LOWORD(lp)), y = short(HIWORD(lp));
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Auto radio buttons uncheck the other auto radio buttons of their group: the siblings
// from the previous WS_GROUP control up to the next one.
void CheckInGroup(Window* w) {
  // Without a parent there are no siblings, and the search below relies on finding w in its
  // parent's list.
  if (!w->parent) return;
  auto& sib = w->parent->children;
  size_t at = 0;
  while (sib[at] != w) ++at;
  // The walk back stops on a WS_GROUP control and includes it; the walk forward starts after w, so
  // a WS_GROUP on w itself does not end the group. With siblings A (group), B, C, D (group) and a
  // click on C, at is 2, first is 0 and last is 3, which covers A to C.
  size_t first = at;
  while (first > 0 && !(sib[first]->style & WS_GROUP)) --first;
  size_t last = at + 1;
  while (last < sib.size() && !(sib[last]->style & WS_GROUP)) ++last;
  for (size_t i = first; i < last; ++i) {
    Window* o = sib[i];
    // The class must match too, because the low style bits mean something else in other classes:
    // BS_AUTORADIOBUTTON and SS_WHITEFRAME are both 9.
    if (o != w && (o->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
        o->className == w->className && o->check != BST_UNCHECKED)
      SendMessageA(ToHandle(o), BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

void PaintButton(HWND h, HDC dc, Window* w) {
  RECT r;
  GetClientRect(h, &r);
  DWORD type = w->style & BS_TYPEMASK;
  bool disabled = !IsWindowEnabled(h);
  switch (type) {
    case BS_GROUPBOX: {
      // The frame starts 6 pixels down. The highlight is drawn one pixel right and down, and the
      // shadow over it, which gives an etched line; the reverse order would let the highlight
      // cover the shadow where they cross.
      RECT frame = {r.left, r.top + 6, r.right, r.bottom};
      RECT inner = {frame.left + 1, frame.top + 1, frame.right, frame.bottom};
      FrameRect(dc, &inner, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
      RECT outer = {frame.left, frame.top, frame.right - 1, frame.bottom - 1};
      FrameRect(dc, &outer, GetSysColorBrush(COLOR_BTNSHADOW));
      break;
    }
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
      Fill(dc, r, COLOR_BTNFACE);
      // Centres the 13-pixel box vertically: in a control 20 high, top is 3. The mark inside is 5
      // by 5, and the indeterminate state shows the same mark as the checked one.
      int top = (r.bottom - r.top - 13) / 2;
      RECT box = {r.left, r.top + top, r.left + 13, r.top + top + 13};
      Fill(dc, box, disabled ? COLOR_BTNFACE : COLOR_WINDOW);
      DrawSunkenEdge(dc, box);
      if (w->check != BST_UNCHECKED) {
        RECT mark = {box.left + 4, box.top + 4, box.right - 4, box.bottom - 4};
        Fill(dc, mark, disabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
      }
      break;
    }
    default: {  // push buttons
      Fill(dc, r, COLOR_BTNFACE);
      if (w->pressed) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
      } else {
        DrawRaisedEdge(dc, r);
      }
      break;
    }
  }
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = FromHandle(h);
  if (!w) return 0;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      // The rectangle styles and the default fill the client area; the frame styles draw a border
      // one pixel wide and leave the inside as it is.
      switch (w->style & SS_TYPEMASK) {
        case SS_BLACKRECT: Fill(dc, r, COLOR_3DDKSHADOW); break;
        case SS_GRAYRECT: Fill(dc, r, COLOR_BTNSHADOW); break;
        case SS_WHITERECT: Fill(dc, r, COLOR_BTNHIGHLIGHT); break;
        case SS_BLACKFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_3DDKSHADOW)); break;
        case SS_GRAYFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); break;
        case SS_WHITEFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNHIGHLIGHT)); break;
        default: Fill(dc, r, COLOR_BTNFACE); break;
      }
      EndPaint(h, &ps);
      return 0;
    }
    // Reports the background as erased, which leaves all drawing to WM_PAINT.
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN:
      if (w->style & SS_NOTIFY) Notify(h, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (w->style & SS_NOTIFY) Notify(h, STN_DBLCLK);
      return 0;
    case WM_ENABLE:
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    default:
      return DefWindowProcA(h, msg, wp, lp);
  }
}

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = FromHandle(h);
  if (!w) return 0;
  DWORD type = w->style & BS_TYPEMASK;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      PaintButton(h, dc, w);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN:
      if (type == BS_GROUPBOX) return 0;
      // With the capture held, the button-up arrives here even when the mouse has left the
      // control, so pressed cannot stay set after such a drag.
      SetCapture(h);
      SetFocus(h);
      w->pressed = true;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP: {
      // An up without a matching down is ignored. The flag is cleared before the capture is
      // released, and a release outside the control cancels the click: neither the check state
      // changes nor does the parent hear of it.
      if (!w->pressed) return 0;
      w->pressed = false;
      if (GetCapture() == h) ReleaseCapture();
      InvalidateRect(h, nullptr, FALSE);
      if (!Inside(h, lp)) return 0;
      // Automatic buttons change state before the parent hears of the click.
      if (type == BS_AUTOCHECKBOX) {
        SendMessageA(h, BM_SETCHECK, w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
      } else if (type == BS_AUTO3STATE) {
        // Runs through unchecked, checked and indeterminate and back: 0, 1, 2, 0.
        SendMessageA(h, BM_SETCHECK, (w->check + 1) % 3, 0);
      } else if (type == BS_AUTORADIOBUTTON) {
        // The clicked button is set first and its group cleared afterwards, both before the parent
        // is told, so a BN_CLICKED handler finds the group already settled.
        SendMessageA(h, BM_SETCHECK, BST_CHECKED, 0);
        CheckInGroup(w);
      }
      Notify(h, BN_CLICKED);
      return 0;
    }
    case BM_CLICK:
      // The zero lParam is the point (0, 0), which lies inside any client area that is not empty,
      // so the up counts as a click. A group box ignores the down and therefore also the up.
      SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      SendMessageA(h, WM_LBUTTONUP, 0, 0);
      return 0;
    case BM_GETCHECK:
      return w->check;
    case BM_SETCHECK: {
      bool checkable = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                       type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE;
      if (!checkable) return 0;
      // Indeterminate is kept for the 3-state types only; elsewhere it becomes checked, as do
      // values above it. Setting the state does not notify the parent, which is why the click code
      // sends BN_CLICKED itself.
      UINT v = UINT(wp);
      if (v == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) v = BST_CHECKED;
      if (v > BST_INDETERMINATE) v = BST_CHECKED;
      if (w->check != v) {
        w->check = v;
        InvalidateRect(h, nullptr, FALSE);
      }
      // A checked radio button becomes the group's tab stop, as on Windows.
      if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
        if (v == BST_CHECKED) w->style |= WS_TABSTOP;
        else w->style &= ~DWORD(WS_TABSTOP);
      }
      return 0;
    }
    case BM_GETSTATE:
      return LRESULT(w->check | (w->pressed ? BST_PUSHED : 0) | (GetFocus() == h ? BST_FOCUS : 0));
    case BM_SETSTATE:
      // This is the flag WM_LBUTTONUP tests, so a button-up inside the control after setting it
      // counts as a click.
      w->pressed = wp != 0;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case BM_SETSTYLE:
      // Replaces the low 16 bits, which hold the button styles, and keeps the WS_ bits above them,
      // such as WS_TABSTOP and WS_VISIBLE.
      w->style = (w->style & ~DWORD(0xFFFF)) | DWORD(wp & 0xFFFF);
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_ENABLE:
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    default:
      return DefWindowProcA(h, msg, wp, lp);
  }
}

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      Fill(dc, r, IsWindowEnabled(h) ? COLOR_WINDOW : COLOR_BTNFACE);
      DrawSunkenEdge(dc, r);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN:
      SetFocus(h);
      return 0;
    case WM_ENABLE:
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(h, msg, wp, lp);
      InvalidateRect(h, nullptr, FALSE);
      // Sent once the text has been handed on, so a parent that reads the field in its handler
      // gets the new text. It follows each WM_SETTEXT, even one that repeats the old text.
      Notify(h, EN_CHANGE);
      return r;
    }
    default:
      return DefWindowProcA(h, msg, wp, lp);
  }
}

void RegisterSystemClasses() {
  static bool done = false;  // RegisterClassA comes back here: a plain flag, set first
  if (done) return;
  done = true;
  // The registrations must stay between this call and the one with false at the end.
  BeginSystemClasses(true);
  {
    auto reg = [](const char* name, WNDPROC proc, int extra, HBRUSH bg) {
      WNDCLASSA wc = {};
      wc.style = CS_GLOBALCLASS | CS_PARENTDC;
      wc.lpfnWndProc = proc;
      wc.cbWndExtra = extra;
      wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
      wc.hbrBackground = bg;
      wc.lpszClassName = name;
      RegisterClassA(&wc);
    };
    reg("Static", StaticProc, 0, nullptr);
    reg("Button", ButtonProc, 0, nullptr);
    reg("Edit", EditProc, 0, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    // The extra bytes reach to the end of the DWLP_USER slot; DefDlgProcA keeps the dialog
    // procedure and the message result in the slots of this area. The brush is a colour index plus
    // one, the Win32 convention that keeps index 0 apart from a null brush.
    reg("#32770", DefDlgProcA, DWLP_USER + int(sizeof(LONG_PTR)),
        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  }
  BeginSystemClasses(false);
}

}  // namespace win32

extern "C" {

// The common controls live in the system here; none needs registering.
void WINAPI InitCommonControls(void) { win32::RegisterSystemClasses(); }

}  // extern "C"
