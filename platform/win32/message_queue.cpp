// The message queue and the message functions of the Win32 stand-in. Everything runs on one
// user-interface thread; PostMessage may come from any thread.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/win32/win32_internal.h"

namespace win32 {
namespace {

// Keeps posted messages in a mutex-guarded deque and a pending quit as a flag beside it, while
// WM_PAINT is made up on demand from the windows' update state. PeekMessageA looks at these three
// sources in that order; GetMessageA and PumpAll are built on it, and DispatchMessageA hands the
// result to SendMessageA, which calls the window procedure directly on the caller's thread.
// DefWindowProcA supplies the answers for what a procedure leaves to the system.
struct Queue {
  std::mutex m;
  std::condition_variable cv;
  std::deque<MSG> posted;
  bool quit = false;
  int quitCode = 0;
};
Queue& TheQueue() {
  static Queue q;
  return q;
}

bool Matches(const MSG& m, HWND filter, UINT lo, UINT hi) {
  if (filter && m.hwnd != filter) return false;
  // Zero at both ends means no range, so every message number passes; otherwise both ends belong
  // to the range.
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

}  // namespace

void DropPostedMessages(HWND h) {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> g(q.m);
  q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(),
                                [h](const MSG& m) { return m.hwnd == h; }),
                 q.posted.end());
}

void PumpAll() {
  MSG m;
  // This ends even though peeking does not remove a WM_PAINT, because DispatchMessageA validates
  // what the window procedure left marked.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(int(m.wParam));  // leave it for the program's own loop
      break;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

}  // namespace win32

using namespace win32;

extern "C" {

LRESULT WINAPI DefWindowProcA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = FromHandle(h);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      // The name may be an integer resource identifier in place of a pointer, and reading that as
      // a string would crash.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_PAINT: {
      // Beginning and ending a paint is enough to erase the background if that is pending and to
      // clear the update region, so the window is not offered for painting again.
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      const WNDCLASSA* wc = FindClass(w->className);
      // Zero reports the background as not erased, which BeginPaint passes on to the program as a
      // set fErase.
      if (!wc || !wc->hbrBackground) return 0;
      RECT r;
      GetClientRect(h, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, wc->hbrBackground);
      return 1;
    }
    case WM_SETTEXT:
      w->text = lp ? reinterpret_cast<LPCSTR>(lp) : "";
      return TRUE;
    case WM_GETTEXT: {
      if (wp == 0 || !lp) return 0;
      auto* out = reinterpret_cast<LPSTR>(lp);
      // One byte is kept for the terminator: with room for 4, Hello is returned as Hel and the
      // result is 3.
      size_t n = std::min(w->text.size(), size_t(wp) - 1);
      std::memcpy(out, w->text.data(), n);
      out[n] = '\0';
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
      return LRESULT(w->text.size());
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_CLOSE:
      DestroyWindow(h);
      return 0;
    case WM_NCHITTEST:
      return 1;  // HTCLIENT
    case WM_SETCURSOR: {
      // In the client area the class cursor shows, unless a parent decides.
      if (w->parent && SendMessageA(ToHandle(w->parent), WM_SETCURSOR, wp, lp)) return TRUE;
      // Reached only when no parent took the message. As a parent's default handling asks its own
      // parent first, the outermost window gets the first say.
      const WNDCLASSA* wc = FindClass(w->className);
      if (LOWORD(lp) == 1 && wc && wc->hCursor) {
        SetCursor(wc->hCursor);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return 0;
  }
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return proc ? proc(h, msg, wp, lp) : 0;
}

LRESULT WINAPI SendMessageA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = FromHandle(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return w->proc ? w->proc(h, msg, wp, lp) : 0;
}

BOOL WINAPI PostMessageA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Queue& q = TheQueue();
  {
    std::lock_guard<std::mutex> g(q.m);
    MSG m = {h, msg, wp, lp, 0, {0, 0}};
    q.posted.push_back(m);
  }
  q.cv.notify_all();
  return TRUE;
}

LRESULT WINAPI SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SendMessageA(c, msg, wp, lp) : 0;
}

BOOL WINAPI PeekMessageA(LPMSG out, HWND filter, UINT lo, UINT hi, UINT remove) {
  Queue& q = TheQueue();
  {
    std::lock_guard<std::mutex> g(q.m);
    // The oldest match is taken, and messages the filter skips keep their place in the queue.
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if (!Matches(*it, filter, lo, hi)) continue;
      *out = *it;
      if (remove & PM_REMOVE) q.posted.erase(it);
      return TRUE;
    }
    // Quit is reported only once no posted message is left, and only to an unfiltered call, so
    // work posted before or after PostQuitMessage is still delivered first.
    if (q.quit && !filter && (lo == 0 && hi == 0)) {
      *out = {nullptr, WM_QUIT, WPARAM(q.quitCode), 0, 0, {0, 0}};
      if (remove & PM_REMOVE) q.quit = false;
      return TRUE;
    }
  }
  // Painting comes last and outside the lock, so several invalidations made while messages are
  // handled merge into one WM_PAINT.
  if ((lo == 0 && hi == 0) || (WM_PAINT >= lo && WM_PAINT <= hi)) {
    if (Window* p = NextToPaint(filter ? FromHandle(filter) : nullptr)) {
      *out = {ToHandle(p), WM_PAINT, 0, 0, 0, {0, 0}};
      return TRUE;  // WM_PAINT stays until the window is validated
    }
  }
  return FALSE;
}

BOOL WINAPI GetMessageA(LPMSG out, HWND filter, UINT lo, UINT hi) {
  for (;;) {
    if (PeekMessageA(out, filter, lo, hi, PM_REMOVE)) return out->message == WM_QUIT ? FALSE : TRUE;
    Queue& q = TheQueue();
    std::unique_lock<std::mutex> g(q.m);
    // The condition is tested under the lock that posting takes, so a message that arrives between
    // the peek and the wait is not missed.
    q.cv.wait(g, [&q] { return !q.posted.empty() || q.quit; });
  }
}

LRESULT WINAPI DispatchMessageA(const MSG* m) {
  if (!m || !m->hwnd) return 0;
  Window* w = FromHandle(m->hwnd);
  if (!w) return 0;
  // The procedure may destroy its own window, which is why the handle is looked up again before
  // the update region is touched.
  LRESULT r = SendMessageA(m->hwnd, m->message, m->wParam, m->lParam);
  // A window procedure that leaves its update region would be asked again forever.
  if (m->message == WM_PAINT && (w = FromHandle(m->hwnd)) != nullptr && w->updateAny) Validate(w, nullptr);
  return r;
}

BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

BOOL WINAPI IsDialogMessageA(HWND dlg, LPMSG m) {
  Window* d = FromHandle(dlg);
  if (!d || !m || !m->hwnd) return FALSE;
  // Messages for the dialog itself or a window at any depth below it are dispatched here; after
  // TRUE the caller must not dispatch the message again.
  for (Window* w = FromHandle(m->hwnd); w; w = w->parent) {
    if (w == d) {
      DispatchMessageA(m);
      return TRUE;
    }
  }
  return FALSE;
}

void WINAPI PostQuitMessage(int code) {
  Queue& q = TheQueue();
  {
    std::lock_guard<std::mutex> g(q.m);
    q.quit = true;
    q.quitCode = code;
  }
  q.cv.notify_all();
}

}  // extern "C"
