// Window classes, windows, the message queue and update regions of the Win32 stand-in.
// Everything runs on one user-interface thread; PostMessage may come from any thread.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "platform/win32/win32_internal.h"

namespace win32 {
namespace {

// A registered class. The name pointer inside wc is cleared on registration, so name holds the
// spelling the caller gave, while the map key is its lower-case form.
struct WindowClass {
  WNDCLASSA wc;
  std::string name;
  bool system = false;
};
// Copied into each class as it is registered; GetClassInfoA shows classes marked this way to every
// module.
bool registeringSystem = false;

std::map<std::string, WindowClass>& Classes() {
  static std::map<std::string, WindowClass> c;
  return c;
}
// Owns every window. The key is the object's address, which is also its handle, so a handle can be
// looked up without reading through it.
std::map<Window*, std::unique_ptr<Window>>& Windows() {
  static std::map<Window*, std::unique_ptr<Window>> w;
  return w;
}
// Top-level windows in creation order, for painting.
std::vector<Window*>& TopLevels() {
  static std::vector<Window*> t;
  return t;
}

// Class names compare without regard to case; a null name becomes the empty key.
std::string Key(LPCSTR name) {
  std::string k = name ? name : "";
  for (char& c : k) c = char(std::tolower(static_cast<unsigned char>(c)));
  return k;
}

// The mutex guards all the fields, since other threads may post. Quitting is a flag and not a
// queued message, which lets the messages already posted come out first.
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

// Plain handles that own nothing: FreeWindow clears them, and the getters check again that the
// window lives.
HWND capture = nullptr;
HWND focus = nullptr;

// A window counts as visible only if all its ancestors are too.
bool Visible(Window* w) {
  for (; w; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

// Marks the part r (client coordinates) of w for repainting, and that of the children it
// covers unless w clips its children.
void Invalidate(Window* w, const RECT* r, bool erase) {
  int wd = w->Width(), ht = w->Height();
  // A null rectangle means the whole client area.
  RECT c = r ? *r : RECT{0, 0, wd, ht};
  c.left = std::max<LONG>(c.left, 0);
  c.top = std::max<LONG>(c.top, 0);
  c.right = std::min<LONG>(c.right, wd);
  c.bottom = std::min<LONG>(c.bottom, ht);
  // Ends the recursion too: a child outside the changed part gets an empty rectangle and is left
  // alone.
  if (c.left >= c.right || c.top >= c.bottom) return;
  // The mask is first allocated here. When it exists it already has this size, because MoveWindow
  // replaces it, so earlier marks are kept.
  w->update.resize(size_t(wd) * size_t(ht), 0);
  for (int y = c.top; y < c.bottom; ++y)
    std::memset(&w->update[size_t(y) * wd + c.left], 1, size_t(c.right - c.left));
  w->updateAny = true;
  if (erase) w->erasePending = true;
  if (w->style & WS_CLIPCHILDREN) return;
  for (Window* ch : w->children) {
    // Moves the part into the child's coordinates, where the call clips it. With {10, 10, 60, 60}
    // and a child at (40, 20) this is {-30, -10, 20, 40}, of which {0, 0, 20, 40} remains in a
    // child large enough.
    RECT cr = {c.left - ch->rect.left, c.top - ch->rect.top, c.right - ch->rect.left,
               c.bottom - ch->rect.top};
    Invalidate(ch, &cr, erase);
  }
}

// A null rectangle clears the whole region together with the pending erase.
void Validate(Window* w, const RECT* r) {
  if (!w->updateAny) return;
  if (!r) {
    std::fill(w->update.begin(), w->update.end(), 0);
    w->updateAny = false;
    w->erasePending = false;
    return;
  }
  int wd = w->Width(), ht = w->Height();
  for (int y = std::max<LONG>(r->top, 0); y < std::min<LONG>(r->bottom, ht); ++y)
    for (int x = std::max<LONG>(r->left, 0); x < std::min<LONG>(r->right, wd); ++x)
      w->update[size_t(y) * wd + x] = 0;
  // Other marks may remain, so the whole mask is searched; the pending erase is dropped only when
  // nothing is left to paint.
  w->updateAny = std::find(w->update.begin(), w->update.end(), 1) != w->update.end();
  if (!w->updateAny) w->erasePending = false;
}

bool UpdateBounds(Window* w, RECT& out) {
  if (!w->updateAny) return false;
  int wd = w->Width(), ht = w->Height();
  // Starts inverted, so the first marked pixel sets all four sides. When nothing is pending, out
  // is not touched.
  RECT b = {wd, ht, 0, 0};
  for (int y = 0; y < ht; ++y)
    for (int x = 0; x < wd; ++x)
      if (w->update[size_t(y) * wd + x]) {
        b.left = std::min<LONG>(b.left, x);
        b.top = std::min<LONG>(b.top, y);
        b.right = std::max<LONG>(b.right, x + 1);
        b.bottom = std::max<LONG>(b.bottom, y + 1);
      }
  out = b;
  return b.left < b.right;
}

// The first visible window, parents before children, that needs painting.
Window* NeedsPaint(Window* w, Window* filter) {
  // A hidden window hides its whole subtree, so the search stops here. Its marks stay and are
  // painted once it is shown.
  if (!(w->style & WS_VISIBLE)) return nullptr;
  // The filter accepts just that window, not its children.
  if (w->updateAny && (!filter || filter == w)) return w;
  for (Window* ch : w->children)
    if (Window* p = NeedsPaint(ch, filter)) return p;
  return nullptr;
}
Window* NextToPaint(Window* filter) {
  for (Window* t : TopLevels())
    if (Window* p = NeedsPaint(t, filter)) return p;
  return nullptr;
}

bool Matches(const MSG& m, HWND filter, UINT lo, UINT hi) {
  if (filter && m.hwnd != filter) return false;
  // Zero for both ends means any message.
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

// Removes every reference to the window before the object goes; w is dangling once this returns.
void FreeWindow(Window* w) {
  if (w->parent) {
    auto& sib = w->parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  } else {
    auto& t = TopLevels();
    t.erase(std::remove(t.begin(), t.end(), w), t.end());
  }
  HWND h = ToHandle(w);
  if (capture == h) capture = nullptr;
  if (focus == h) focus = nullptr;
  {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> g(q.m);
    // Messages still waiting for the window would otherwise be handed out with a dead handle.
    q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(),
                                  [h](const MSG& m) { return m.hwnd == h; }),
                   q.posted.end());
  }
  Windows().erase(w);
}

void Destroy(Window* w) {
  // A WM_DESTROY handler may call DestroyWindow on the same window again; the flag stops the
  // second run.
  if (w->destroying) return;
  w->destroying = true;
  HWND h = ToHandle(w);
  SendMessageA(h, WM_DESTROY, 0, 0);
  // Works on a copy, because each child removes itself from the list when freed. A handler may
  // also destroy siblings, so each child is looked up before its turn.
  std::vector<Window*> kids = w->children;
  for (Window* ch : kids)
    if (FromHandle(ToHandle(ch))) Destroy(ch);
  // Comes after the children are gone, while WM_DESTROY above still finds them alive.
  SendMessageA(h, WM_NCDESTROY, 0, 0);
  FreeWindow(w);
}

// The index is a byte offset, and a whole LONG_PTR must fit behind it: with 16 extra bytes and
// 8-byte pointers, 8 is the last one accepted. The negative GWLP_ indices never reach the extra
// bytes.
LONG_PTR* ExtraSlot(Window* w, int index) {
  if (index < 0 || size_t(index) + sizeof(LONG_PTR) > w->extra.size()) return nullptr;
  return reinterpret_cast<LONG_PTR*>(&w->extra[size_t(index)]);
}

}  // namespace

void BeginSystemClasses(bool on) { registeringSystem = on; }

// The pointer leads into the class table and holds until the class is unregistered. Its
// lpszClassName is null.
const WNDCLASSA* FindClass(const std::string& name) {
  auto it = Classes().find(Key(name.c_str()));
  return it == Classes().end() ? nullptr : &it->second.wc;
}

// Keeps the overlapping top-left part, row by row since the row length changes. New pixels are
// zero, that is black, until something paints them.
void Surface::Resize(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  std::vector<COLORREF> next(size_t(w) * size_t(h), 0);
  for (int y = 0; y < std::min(h, height); ++y)
    for (int x = 0; x < std::min(w, width); ++x) next[size_t(y) * w + x] = pixels[size_t(y) * width + x];
  pixels.swap(next);
  width = w;
  height = h;
}

// Only searches for the pointer value, so a stale or made-up handle gives null and is not read
// through.
Window* FromHandle(HWND h) {
  auto& ws = Windows();
  auto it = ws.find(reinterpret_cast<Window*>(h));
  return it == ws.end() ? nullptr : it->second.get();
}

Window* TopLevel(Window* w) {
  while (w->parent) w = w->parent;
  return w;
}

// The top-level's own rect is left out, as it is a screen position and the surface starts at its
// client corner. A child at (10, 20) inside one at (5, 30) gives (15, 50).
POINT SurfaceOrigin(Window* w) {
  POINT p = {0, 0};
  for (; w->parent; w = w->parent) {
    p.x += w->rect.left;
    p.y += w->rect.top;
  }
  return p;
}

RECT SurfaceClip(Window* w) {
  POINT o = SurfaceOrigin(w);
  RECT c = {o.x, o.y, o.x + w->Width(), o.y + w->Height()};
  for (Window* a = w->parent; a; a = a->parent) {
    POINT ao = SurfaceOrigin(a);
    c.left = std::max<LONG>(c.left, ao.x);
    c.top = std::max<LONG>(c.top, ao.y);
    c.right = std::min<LONG>(c.right, ao.x + a->Width());
    c.bottom = std::min<LONG>(c.bottom, ao.y + a->Height());
  }
  Window* top = TopLevel(w);
  c.left = std::max<LONG>(c.left, 0);
  c.top = std::max<LONG>(c.top, 0);
  // A top level without a surface leaves nothing to draw on.
  c.right = std::min<LONG>(c.right, top->surface ? top->surface->width : 0);
  c.bottom = std::min<LONG>(c.bottom, top->surface ? top->surface->height : 0);
  // A window wholly outside an ancestor would give an inverted rectangle; it is made empty
  // instead.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

// Ends when no message is posted and no visible window needs painting. DispatchMessageA validates
// after WM_PAINT, so a window that ignores it cannot keep the loop going.
void PumpAll() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // PeekMessageA has just cleared the quit flag, so it is set again. Without the break the
      // loop would fetch it over and over.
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

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  RegisterSystemClasses();
  std::string k = Key(wc->lpszClassName);
  if (Classes().count(k)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  WindowClass c;
  c.wc = *wc;
  c.name = wc->lpszClassName;
  c.system = registeringSystem;
  // A program's class without a module belongs to the process image, so that GetClassInfoA finds
  // it under that handle.
  if (!c.wc.hInstance && !c.system) c.wc.hInstance = GetModuleHandleA(nullptr);
  c.wc.lpszClassName = nullptr;  // the copy in name is the one kept
  c.wc.lpszMenuName = nullptr;
  Classes()[k] = c;
  // The atom only tells success by not being zero; it is not stored, and classes are found by
  // name.
  static ATOM next = 0xC000;
  return next++;
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE) {
  std::string k = Key(name);
  for (auto& w : Windows())
    if (Key(w.second->className.c_str()) == k) return FALSE;  // still in use
  return Classes().erase(k) ? TRUE : FALSE;
}

// A class of the given module, a global class, or a system class (the only ones found for
// a null instance), as on Windows.
BOOL WINAPI GetClassInfoA(HINSTANCE inst, LPCSTR name, LPWNDCLASSA out) {
  // The lookup needs the system classes in place, even if the program has registered nothing yet.
  RegisterSystemClasses();
  auto it = Classes().find(Key(name));
  bool visible = it != Classes().end() &&
                 (it->second.system || (it->second.wc.style & CS_GLOBALCLASS) ||
                  (inst && it->second.wc.hInstance == inst));
  if (!visible) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (out) {
    *out = it->second.wc;
    // Points into the class entry, so it holds only while the class stays registered.
    out->lpszClassName = it->second.name.c_str();
  }
  return TRUE;
}

// Builds the window, links it into the tree, then sends WM_NCCREATE and WM_CREATE. Painting is
// only marked, not done, so it happens at the next message loop or UpdateWindow.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parentHandle,
                            HMENU menu, HINSTANCE instance, LPVOID param) {
  RegisterSystemClasses();
  auto it = Classes().find(Key(className));
  if (it == Classes().end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return nullptr;
  }
  Window* parent = nullptr;
  if (parentHandle) {
    parent = FromHandle(parentHandle);
    if (!parent) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  if ((style & WS_CHILD) && !parent) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The default in x also decides y, and the default in width also decides height.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;
  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  w->className = it->second.name;
  w->proc = it->second.wc.lpfnWndProc;
  w->instance = instance;
  w->style = style;
  w->exStyle = exStyle;
  w->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
  w->extra.assign(size_t(std::max(it->second.wc.cbWndExtra, 0)), 0);
  // Only children live inside a parent's surface; an owned popup is a window of its own.
  if (style & WS_CHILD) {
    w->parent = parent;
    // For a child the menu argument carries the control id.
    w->id = int(reinterpret_cast<INT_PTR>(menu));
  }
  // Must be done before the first message, since SendMessageA finds a window only through this
  // table.
  Windows()[w] = std::move(owned);
  if (w->parent) {
    w->parent->children.push_back(w);
  } else {
    w->surface = std::make_unique<Surface>();
    w->surface->Resize(w->Width(), w->Height());
    TopLevels().push_back(w);
  }
  HWND h = ToHandle(w);
  CREATESTRUCTA cs = {param, instance, menu, parentHandle, height, width, y, x,
                      LONG(style), windowName, className, exStyle};
  // Zero from WM_NCCREATE or -1 from WM_CREATE refuses the window. The handler may already have
  // destroyed it, so it is looked up again before Destroy.
  if (!SendMessageA(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (FromHandle(h)) Destroy(w);
    return nullptr;
  }
  // Even after a successful answer the handler may have destroyed the window.
  if (!FromHandle(h)) return nullptr;
  if (style & WS_VISIBLE) Invalidate(w, nullptr, true);
  return h;
}

BOOL WINAPI DestroyWindow(HWND h) {
  Window* w = FromHandle(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Read before Destroy, which frees w. The parent may go as well while the handlers run, so it is
  // checked before its uncovered part is marked.
  Window* parent = w->parent;
  RECT r = w->rect;
  Destroy(w);
  if (parent && FromHandle(ToHandle(parent))) Invalidate(parent, &r, true);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND h) { return FromHandle(h) ? TRUE : FALSE; }

// Every command except SW_HIDE simply shows the window. The result is the previous visibility, not
// success.
BOOL WINAPI ShowWindow(HWND h, int cmd) {
  Window* w = FromHandle(h);
  if (!w) return FALSE;
  BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  bool show = cmd != SW_HIDE;
  if (show == bool(was)) return was;
  // Sent while the style still holds the old state.
  SendMessageA(h, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (show) {
    w->style |= WS_VISIBLE;
    Invalidate(w, nullptr, true);
  } else {
    w->style &= ~DWORD(WS_VISIBLE);
    // The parent has to repaint the place the window leaves.
    if (w->parent) Invalidate(w->parent, &w->rect, true);
  }
  return was;
}

BOOL WINAPI IsWindowVisible(HWND h) {
  Window* w = FromHandle(h);
  return w && Visible(w) ? TRUE : FALSE;
}

BOOL WINAPI EnableWindow(HWND h, BOOL enable) {
  Window* w = FromHandle(h);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  // No change, no WM_ENABLE. The result tells whether the window was disabled before the call.
  if (bool(enable) == !wasDisabled) return wasDisabled;
  if (enable) w->style &= ~DWORD(WS_DISABLED);
  else w->style |= WS_DISABLED;
  // A disabled window must not keep the mouse or the keyboard. The focus is dropped without
  // WM_KILLFOCUS, while ReleaseCapture does notify.
  if (!enable) {
    if (capture == h) ReleaseCapture();
    if (focus == h) focus = nullptr;
  }
  SendMessageA(h, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL WINAPI IsWindowEnabled(HWND h) {
  Window* w = FromHandle(h);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL WINAPI MoveWindow(HWND h, int x, int y, int width, int height, BOOL repaint) {
  Window* w = FromHandle(h);
  if (!w) return FALSE;
  RECT old = w->rect;
  w->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
  // The mask is indexed by the window's width, so a new size needs a new one. Marks still pending
  // are dropped; the repaint below marks everything again.
  w->update.assign(size_t(w->Width()) * size_t(w->Height()), 0);
  w->updateAny = false;
  if (w->surface) w->surface->Resize(w->Width(), w->Height());
  SendMessageA(h, WM_SIZE, 0, MAKELPARAM(w->Width(), w->Height()));
  if (repaint) {
    Invalidate(w, nullptr, true);
    // The parent repaints the old place, which the window may have left.
    if (w->parent) Invalidate(w->parent, &old, true);
  }
  return TRUE;
}

HWND WINAPI GetParent(HWND h) {
  Window* w = FromHandle(h);
  return w && w->parent ? ToHandle(w->parent) : nullptr;
}

HWND WINAPI GetWindow(HWND h, UINT cmd) {
  Window* w = FromHandle(h);
  if (!w) return nullptr;
  // The first child is the one created first, as new ones are added at the end.
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : ToHandle(w->children.front());
  // Owners are not recorded: a popup's parent handle is checked on creation but not kept.
  if (cmd == GW_OWNER) return nullptr;
  // Top-level windows are siblings of one another.
  const std::vector<Window*>& sib = w->parent ? w->parent->children : TopLevels();
  auto it = std::find(sib.begin(), sib.end(), w);
  if (it == sib.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST: return ToHandle(sib.front());
    case GW_HWNDLAST: return ToHandle(sib.back());
    case GW_HWNDNEXT: return it + 1 == sib.end() ? nullptr : ToHandle(*(it + 1));
    case GW_HWNDPREV: return it == sib.begin() ? nullptr : ToHandle(*(it - 1));
    default: return nullptr;
  }
}

int WINAPI GetClassNameA(HWND h, LPSTR out, int n) {
  Window* w = FromHandle(h);
  if (!w || !out || n <= 0) return 0;
  // Leaves room for the terminator; a longer name is cut, and the result counts the characters
  // without the terminator.
  size_t len = std::min(w->className.size(), size_t(n - 1));
  std::memcpy(out, w->className.data(), len);
  out[len] = '\0';
  return int(len);
}

// Searches the direct children only; with a repeated id the first one created wins.
HWND WINAPI GetDlgItem(HWND dlg, int id) {
  Window* w = FromHandle(dlg);
  if (!w) return nullptr;
  for (Window* c : w->children)
    if (c->id == id) return ToHandle(c);
  return nullptr;
}

int WINAPI GetDlgCtrlID(HWND h) {
  Window* w = FromHandle(h);
  return w && w->parent ? w->id : 0;
}

// Goes through a message, so a replaced window procedure sees the change.
BOOL WINAPI SetWindowTextA(HWND h, LPCSTR s) {
  return SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND h, LPSTR s, int n) {
  if (!s || n <= 0) return 0;
  // Cleared first, so that a dead handle or a procedure that ignores the message leaves an empty
  // string.
  s[0] = '\0';
  return int(SendMessageA(h, WM_GETTEXT, WPARAM(n), reinterpret_cast<LPARAM>(s)));
}

int WINAPI GetWindowTextLengthA(HWND h) { return int(SendMessageA(h, WM_GETTEXTLENGTH, 0, 0)); }

BOOL WINAPI SetDlgItemTextA(HWND dlg, int id, LPCSTR s) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SetWindowTextA(c, s) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND dlg, int id, LPSTR s, int n) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) {
    if (s && n > 0) s[0] = '\0';
    return 0;
  }
  return UINT(GetWindowTextA(c, s, n));
}

// Returns the previous value, so 0 can mean either a failure or an old value of zero. A new style
// is only stored; nothing is repainted or sent.
LONG_PTR WINAPI SetWindowLongPtrA(HWND h, int index, LONG_PTR value) {
  Window* w = FromHandle(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    // Replaces the procedure; the caller keeps the old one and passes messages on to it with
    // CallWindowProcA.
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = int(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWL_STYLE:
      old = LONG_PTR(w->style);
      w->style = DWORD(value);
      return old;
    case GWL_EXSTYLE:
      old = LONG_PTR(w->exStyle);
      w->exStyle = DWORD(value);
      return old;
    default:
      if (LONG_PTR* slot = ExtraSlot(w, index)) {
        old = *slot;
        *slot = value;
        return old;
      }
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND h, int index) {
  Window* w = FromHandle(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return w->id;
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    // Can be read but not set: the setter treats this index as unknown, since changing a parent
    // would need both child lists updated.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
    case GWL_STYLE: return LONG_PTR(w->style);
    case GWL_EXSTYLE: return LONG_PTR(w->exStyle);
    default:
      if (LONG_PTR* slot = ExtraSlot(w, index)) return *slot;
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

// The 32-bit forms: on 64-bit Windows they refuse the pointer indices and truncate the rest.
LONG WINAPI SetWindowLongA(HWND h, int index, LONG value) {
  if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return LONG(SetWindowLongPtrA(h, index, value));
}

LONG WINAPI GetWindowLongA(HWND h, int index) {
  if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  return LONG(GetWindowLongPtrA(h, index));
}

BOOL WINAPI GetClientRect(HWND h, LPRECT r) {
  Window* w = FromHandle(h);
  if (!w || !r) return FALSE;
  *r = {0, 0, w->Width(), w->Height()};
  return TRUE;
}

// There is no frame around the client area here, so the size equals that of GetClientRect.
BOOL WINAPI GetWindowRect(HWND h, LPRECT r) {
  Window* w = FromHandle(h);
  if (!w || !r) return FALSE;
  POINT p = {0, 0};
  ClientToScreen(h, &p);
  *r = {p.x, p.y, p.x + w->Width(), p.y + w->Height()};
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND h, LPPOINT p) {
  Window* w = FromHandle(h);
  if (!w || !p) return FALSE;
  // Includes the top-level's rect, unlike SurfaceOrigin, because the result is in screen
  // coordinates.
  for (; w; w = w->parent) {
    p->x += w->rect.left;
    p->y += w->rect.top;
  }
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND h, LPPOINT p) {
  POINT o = {0, 0};
  // Converts the client corner to the screen and subtracts it, which undoes ClientToScreen.
  if (!ClientToScreen(h, &o)) return FALSE;
  p->x -= o.x;
  p->y -= o.y;
  return TRUE;
}

HWND WINAPI SetCapture(HWND h) {
  HWND old = capture;
  // A dead or null handle ends the capture. The old window is not told here, only in
  // ReleaseCapture.
  capture = FromHandle(h) ? h : nullptr;
  return old;
}

BOOL WINAPI ReleaseCapture(void) {
  HWND old = capture;
  // Cleared before the message, so a handler that asks sees no capture.
  capture = nullptr;
  if (old) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND WINAPI GetCapture(void) { return FromHandle(capture) ? capture : nullptr; }

HWND WINAPI SetFocus(HWND h) {
  HWND old = FromHandle(focus) ? focus : nullptr;
  if (h && !FromHandle(h)) return nullptr;
  if (old == h) return old;
  // Set before the two messages, so handlers calling GetFocus see the new window. A null handle
  // just takes the focus away.
  focus = h;
  if (old) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
  if (h) SendMessageA(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND WINAPI GetFocus(void) { return FromHandle(focus) ? focus : nullptr; }

LRESULT WINAPI DefWindowProcA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = FromHandle(h);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      // A small integer in place of the pointer is a resource id and must not be read as text.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      return TRUE;
    }
    // BeginPaint validates the window and erases it if that is pending, so a window without
    // painting of its own shows its class background.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      const WNDCLASSA* wc = FindClass(w->className);
      // Zero says nothing was erased; BeginPaint passes that on as fErase.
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
      // wp is the buffer size including the terminator: with 5, "Diffuse" is copied as "Diff" and
      // 4 is returned.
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

// Calls the procedure directly on the caller's stack and returns its answer; the queue is not
// involved.
LRESULT WINAPI SendMessageA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = FromHandle(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return w->proc ? w->proc(h, msg, wp, lp) : 0;
}

// The handle is not checked here; a message for a dead window is dropped by DispatchMessageA.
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

// Looks in a fixed order: posted messages, oldest first, then the quit flag, then painting. So
// WM_PAINT comes only when no matching message waits.
BOOL WINAPI PeekMessageA(LPMSG out, HWND filter, UINT lo, UINT hi, UINT remove) {
  Queue& q = TheQueue();
  {
    std::lock_guard<std::mutex> g(q.m);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if (!Matches(*it, filter, lo, hi)) continue;
      *out = *it;
      if (remove & PM_REMOVE) q.posted.erase(it);
      return TRUE;
    }
    // Quitting is reported only to a caller that filters nothing.
    if (q.quit && !filter && (lo == 0 && hi == 0)) {
      *out = {nullptr, WM_QUIT, WPARAM(q.quitCode), 0, 0, {0, 0}};
      if (remove & PM_REMOVE) q.quit = false;
      return TRUE;
    }
  }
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
    // The condition is tested under the lock, so a message posted between the look above and this
    // wait is not missed.
    q.cv.wait(g, [&q] { return !q.posted.empty() || q.quit; });
  }
}

LRESULT WINAPI DispatchMessageA(const MSG* m) {
  if (!m || !m->hwnd) return 0;
  Window* w = FromHandle(m->hwnd);
  if (!w) return 0;
  LRESULT r = SendMessageA(m->hwnd, m->message, m->wParam, m->lParam);
  // A window procedure that leaves its update region would be asked again forever.
  if (m->message == WM_PAINT && (w = FromHandle(m->hwnd)) != nullptr && w->updateAny) Validate(w, nullptr);
  return r;
}

BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

// Only delivers messages for the dialog and its descendants; no keys are handled. TRUE means the
// message has been dispatched, and the caller must not do it again.
BOOL WINAPI IsDialogMessageA(HWND dlg, LPMSG m) {
  Window* d = FromHandle(dlg);
  if (!d || !m || !m->hwnd) return FALSE;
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

BOOL WINAPI InvalidateRect(HWND h, const RECT* r, BOOL erase) {
  if (!h) {  // all windows
    // The same rectangle is taken in the client coordinates of each top-level window.
    for (Window* t : TopLevels()) Invalidate(t, r, erase);
    return TRUE;
  }
  Window* w = FromHandle(h);
  if (!w) return FALSE;
  Invalidate(w, r, erase);
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND h, const RECT* r) {
  Window* w = FromHandle(h);
  if (!w) return FALSE;
  Validate(w, r);
  return TRUE;
}

// Only reports the region; the window still needs painting afterwards.
BOOL WINAPI GetUpdateRect(HWND h, LPRECT r, BOOL erase) {
  Window* w = FromHandle(h);
  if (!w) return FALSE;
  RECT b = {0, 0, 0, 0};
  bool any = UpdateBounds(w, b);
  if (r) *r = b;
  if (any && erase && w->erasePending) {
    HDC dc = GetDC(h);
    // The erase stays pending unless the window says it has done it.
    w->erasePending = !SendMessageA(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(h, dc);
  }
  return any ? TRUE : FALSE;
}

// Sends WM_PAINT at once, past the queue, and then goes on to the children. It uses a copy of the
// list because a paint handler may create or destroy windows.
BOOL WINAPI UpdateWindow(HWND h) {
  Window* w = FromHandle(h);
  if (!w) return FALSE;
  if (w->updateAny && Visible(w)) SendMessageA(h, WM_PAINT, 0, 0);
  std::vector<Window*> kids = w->children;
  for (Window* c : kids)
    if (FromHandle(ToHandle(c))) UpdateWindow(ToHandle(c));
  return TRUE;
}

HDC WINAPI BeginPaint(HWND h, LPPAINTSTRUCT ps) {
  Window* w = FromHandle(h);
  if (!w || !ps) return nullptr;
  std::memset(ps, 0, sizeof *ps);
  HDC dc = NewDC(w, true);
  DeviceContext* d = FromDC(dc);
  size_t n = size_t(w->Width()) * size_t(w->Height());
  // The region must be copied before Validate clears it, as it limits what this DC may draw. With
  // nothing pending the mask is all zero.
  d->mask = w->updateAny ? w->update : std::vector<unsigned char>(n, 0);
  d->mask.resize(n, 0);
  UpdateBounds(w, ps->rcPaint);
  // Read now, because Validate resets it.
  bool erase = w->erasePending;
  // Validating before any drawing keeps whatever is invalidated during the paint for the next
  // WM_PAINT.
  Validate(w, nullptr);
  ps->hdc = dc;
  ps->fErase = TRUE;
  // fErase is TRUE only if an erase was due and the window did not do it, leaving it to the
  // caller.
  if (erase) ps->fErase = SendMessageA(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  else ps->fErase = FALSE;
  return dc;
}

// Only frees the DC; the region was already cleared in BeginPaint.
BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (ps && ps->hdc) FreeDC(ps->hdc);
  return TRUE;
}

HDC WINAPI GetDC(HWND h) {
  Window* w = FromHandle(h);
  if (!w) return nullptr;
  return NewDC(w, false);
}

int WINAPI ReleaseDC(HWND, HDC dc) {
  // A DC that is unknown or already released gives 0.
  if (!FromDC(dc)) return 0;
  FreeDC(dc);
  return 1;
}

}  // extern "C"
