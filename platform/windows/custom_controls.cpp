// The host's custom controls on Windows: "CustEdit" is the system's edit field and
// "SpinnerControl" its up-down control, each registered under the host's class name.
#include "platform/sdk/custom_controls.h"

#include <windows.h>
#include <commctrl.h>

namespace {

WNDPROC upDownProc;

// The up-down control keeps the size the dialog gives it (Wine widens a new one to 16).
LRESULT CALLBACK SpinnerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT r = CallWindowProcA(upDownProc, h, msg, wp, lp);
  if (msg == WM_CREATE && r == 0) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
    SetWindowPos(h, nullptr, 0, 0, cs->cx, cs->cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return r;
}

// Registers name as a global class that behaves as the system class base, through proc
// when one is given; returns the base class's procedure.
WNDPROC Superclass(HINSTANCE hInst, const char* base, const char* name, WNDPROC proc) {
  WNDCLASSA wc;
  if (!GetClassInfoA(nullptr, base, &wc)) return nullptr;
  WNDPROC baseProc = wc.lpfnWndProc;
  WNDCLASSA existing;
  if (!GetClassInfoA(hInst, name, &existing)) {
    wc.style |= CS_GLOBALCLASS;
    wc.hInstance = hInst;
    wc.lpszClassName = name;
    if (proc) wc.lpfnWndProc = proc;
    RegisterClassA(&wc);
  }
  return baseProc;
}

}  // namespace

void InitCustomControls(HINSTANCE hInst) {
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&icc);
  Superclass(hInst, "EDIT", "CustEdit", nullptr);
  upDownProc = Superclass(hInst, UPDOWN_CLASSA, "SpinnerControl", SpinnerProc);
}
