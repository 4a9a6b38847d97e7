// Dialogs built from the module's templates: dialog units, controls in template order,
// WM_INITDIALOG, and the dialog procedure protocol of DefDlgProc.
#include <cctype>
#include <cstring>

#include "platform/win32/win32_internal.h"

namespace win32 {
namespace {

// Dialog base units of a template font at 96 dots per inch. "MS Sans Serif" 8 gives the
// classic 6 by 13; other sizes scale from it.
void BaseUnits(const DialogTemplate& t, int& bx, int& by) {
  if (!t.hasFont || t.fontSize <= 0) {
    bx = 8;  // the system font
    by = 16;
    return;
  }
  // MulDiv rounds to the nearest integer: size 10 gives 7.5, so 8, by 16.25, so 16.
  bx = MulDiv(6, t.fontSize, 8);
  by = MulDiv(13, t.fontSize, 8);
}

bool IsDialogResultMessage(UINT msg) {
  // Messages whose dialog-procedure result is the message's result itself.
  return msg == WM_INITDIALOG || (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) ||
         msg == WM_GETDLGCODE;
}

// Looks at direct children in their list order and skips hidden and disabled ones; null when none
// qualifies.
HWND FirstTabStop(Window* d) {
  for (Window* c : d->children)
    if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
      return ToHandle(c);
  return nullptr;
}

}  // namespace
}  // namespace win32

using namespace win32;

extern "C" {

HWND WINAPI CreateDialogParamA(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc,
                               LPARAM param) {
  const ResourceScript* res = ModuleResources(inst);
  const DialogTemplate* t = res ? res->FindDialog(name) : nullptr;
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  int bx = 0, by = 0;
  BaseUnits(*t, bx, by);
  // A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height.
  // With 6 by 13, a control of 50 by 14 units measures 75 by 23 pixels.
  auto px = [bx](int v) { return MulDiv(v, bx, 4); };
  auto py = [by](int v) { return MulDiv(v, by, 8); };
  const char* cls = t->className.empty() ? "#32770" : t->className.c_str();
  // Created hidden even if the template says visible, so that the dialog first shows after its
  // controls exist and WM_INITDIALOG has run.
  DWORD style = t->style & ~DWORD(WS_VISIBLE);
  HWND dlg = CreateWindowExA(t->exStyle, cls, t->caption.c_str(), style, px(t->x), py(t->y),
                             px(t->cx), py(t->cy), parent, nullptr, inst, nullptr);
  Window* d = FromHandle(dlg);
  if (!d) return nullptr;
  d->isDialog = true;
  // Kept for MapDialogRect, which must convert with the units the controls were placed with.
  d->baseX = bx;
  d->baseY = by;
  // Set before the controls are created, so the procedure can already receive messages they cause,
  // ahead of WM_INITDIALOG.
  SetWindowLongPtrA(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  for (const DialogItemTemplate& item : t->items) {
    const char* text = item.text.c_str();
    HWND c = CreateWindowExA(item.exStyle, item.className.c_str(), text,
                             item.style | WS_CHILD, px(item.x), py(item.y), px(item.cx),
                             py(item.cy), dlg, reinterpret_cast<HMENU>(INT_PTR(item.id)), inst,
                             nullptr);
    // One failed control undoes the whole dialog unless DS_NOFAILCREATE is set. The error code is
    // stored after DestroyWindow, which might otherwise overwrite it.
    if (!c && !(t->style & DS_NOFAILCREATE)) {
      DestroyWindow(dlg);
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
  }
  SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(FirstTabStop(d)), param);
  // The procedure may have destroyed the dialog during WM_INITDIALOG or while it was shown, so the
  // handle is looked up again each time; the caller then gets null.
  if (FromHandle(dlg) && (t->style & WS_VISIBLE)) ShowWindow(dlg, SW_SHOW);
  return FromHandle(dlg) ? dlg : nullptr;
}

LRESULT WINAPI DefDlgProcA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = FromHandle(h);
  if (!w) return 0;
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(h, DWLP_DLGPROC));
  if (proc) {
    // Cleared for each message so that no old result leaks through. A nested message clears it as
    // well, so a procedure has to set DWLP_MSGRESULT just before it returns.
    SetWindowLongPtrA(h, DWLP_MSGRESULT, 0);
    INT_PTR r = proc(h, msg, wp, lp);
    // The procedure may have destroyed the window, and its slots must not be read after that.
    if (!FromHandle(h)) return 0;
    if (r) return IsDialogResultMessage(msg) ? r : GetWindowLongPtrA(h, DWLP_MSGRESULT);
  }
  switch (msg) {
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(h, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_INITDIALOG:
      return 0;
    case WM_CLOSE:
      // Closing only posts IDCANCEL, as a Cancel button would, and leaves it to the procedure
      // whether the dialog ends.
      PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
      return 0;
    default:
      return DefWindowProcA(h, msg, wp, lp);
  }
}

BOOL WINAPI MapDialogRect(HWND h, LPRECT r) {
  Window* w = FromHandle(h);
  if (!w || !w->isDialog || !r) return FALSE;
  r->left = MulDiv(r->left, w->baseX, 4);
  r->right = MulDiv(r->right, w->baseX, 4);
  r->top = MulDiv(r->top, w->baseY, 8);
  r->bottom = MulDiv(r->bottom, w->baseY, 8);
  return TRUE;
}

// The same 8 by 16 that BaseUnits uses for a template without a font.
LONG WINAPI GetDialogBaseUnits(void) { return MAKELONG(8, 16); }

BOOL WINAPI CheckRadioButton(HWND dlg, int first, int last, int check) {
  Window* d = FromHandle(dlg);
  if (!d) return FALSE;
  // Each child in the id range gets a message, so an id outside the range clears them all.
  for (Window* c : d->children)
    if (c->id >= first && c->id <= last)
      SendMessageA(ToHandle(c), BM_SETCHECK, c->id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

BOOL WINAPI CheckDlgButton(HWND dlg, int id, UINT check) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return FALSE;
  SendMessageA(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  // A missing control reads as 0, the same as an unchecked one.
  return c ? UINT(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

}  // extern "C"
