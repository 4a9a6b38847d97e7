// Window classes and windows of the Win32 stand-in: creation, relatives, state, text, longs,
// coordinates, capture and focus. Everything runs on one user-interface thread.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "platform/win32/win32_internal.h"

namespace win32 {
namespace {

// A registered class with its own copy of the name. The string pointers in wc are cleared on
// registration, because the caller's buffers need not outlive the call.
struct WindowClass {
  WNDCLASSA wc;
  std::string name;
  bool system = false;
};
// Set through BeginSystemClasses and copied into each class registered while it is on.
bool registeringSystem = false;

// A function-local static is built on first use, so registration works even when it is called from
// another source's static initialisation.
std::map<std::string, WindowClass>& Classes() {
  static std::map<std::string, WindowClass> c;
  return c;
}
// Owns every window and also defines which handles are valid. The key is the window's address, so
// a handle can be looked up without being dereferenced.
std::map<Window*, std::unique_ptr<Window>>& Windows() {
  static std::map<Window*, std::unique_ptr<Window>> w;
  return w;
}

// Makes class names case-insensitive: "Button" and "BUTTON" both give "button". The unsigned char
// cast matters because tolower is undefined for negative values, which a plain char can hold.
std::string Key(LPCSTR name) {
  std::string k = name ? name : "";
  for (char& c : k) c = char(std::tolower(static_cast<unsigned char>(c)));
  return k;
}

// Capture and focus are kept as handles rather than pointers, so their readers can check them with
// FromHandle before use.
HWND capture = nullptr;
HWND focus = nullptr;

// Removes the places in this file that refer to the window, then erases the map entry. The erase
// comes last because it deletes the object w points to.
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
  // Handles are addresses, and a later window may be allocated at the same one. Without this step
  // it could receive messages queued for its predecessor.
  DropPostedMessages(h);
  Windows().erase(w);
}

// The order is WM_DESTROY to the window, then its children's whole destruction, then WM_NCDESTROY
// and the release. A parent can thus still reach its children in WM_DESTROY but not in
// WM_NCDESTROY.
void Destroy(Window* w) {
  // A handler may call DestroyWindow on its own window again. The flag makes that inner call
  // return, so the window is freed once.
  if (w->destroying) return;
  w->destroying = true;
  HWND h = ToHandle(w);
  SendMessageA(h, WM_DESTROY, 0, 0);
  // Works on a copy because each child's FreeWindow erases it from w->children. A child's handler
  // may also destroy a sibling, hence the handle check before each step.
  std::vector<Window*> kids = w->children;
  for (Window* ch : kids)
    if (FromHandle(ToHandle(ch))) Destroy(ch);
  SendMessageA(h, WM_NCDESTROY, 0, 0);
  FreeWindow(w);
}

// The index is a byte offset and the whole LONG_PTR must fit. With 16 extra bytes and an 8-byte
// LONG_PTR, index 8 passes (8 + 8 = 16) and index 9 gives null. Negative indices are rejected
// before the cast to size_t could turn them into huge values.
LONG_PTR* ExtraSlot(Window* w, int index) {
  if (index < 0 || size_t(index) + sizeof(LONG_PTR) > w->extra.size()) return nullptr;
  return reinterpret_cast<LONG_PTR*>(&w->extra[size_t(index)]);
}

}  // namespace

std::vector<Window*>& TopLevels() {
  static std::vector<Window*> t;
  return t;
}

// A window counts as visible only if its ancestors are too. A null window passes the loop and
// gives true, so callers check for null first.
bool Visible(Window* w) {
  for (; w; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

void BeginSystemClasses(bool on) { registeringSystem = on; }

// The pointer leads into the class map and stays good until that class is unregistered. Its
// lpszClassName is null, since the name is stored beside it.
const WNDCLASSA* FindClass(const std::string& name) {
  auto it = Classes().find(Key(name.c_str()));
  return it == Classes().end() ? nullptr : &it->second.wc;
}

Window* FromHandle(HWND h) {
  auto& ws = Windows();
  auto it = ws.find(reinterpret_cast<Window*>(h));
  return it == ws.end() ? nullptr : it->second.get();
}

// Needs a non-null window, and returns w itself when it has no parent.
Window* TopLevel(Window* w) {
  while (w->parent) w = w->parent;
  return w;
}

}  // namespace win32

using namespace win32;

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Done before the duplicate test, so that the test also covers the system class names.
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
  // A null instance is replaced by the running module's, so that GetClassInfoA can match the class
  // by instance later. System classes keep their null.
  if (!c.wc.hInstance && !c.system) c.wc.hInstance = GetModuleHandleA(nullptr);
  c.wc.lpszClassName = nullptr;  // the copy in name is the one kept
  c.wc.lpszMenuName = nullptr;
  Classes()[k] = c;
  static ATOM next = 0xC000;
  return next++;
}

// Refuses while any live window has the class name, and also returns FALSE for an unknown name.
// The instance argument plays no part.
BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE) {
  std::string k = Key(name);
  for (auto& w : Windows())
    if (Key(w.second->className.c_str()) == k) return FALSE;  // still in use
  return Classes().erase(k) ? TRUE : FALSE;
}

// A class of the given module, a global class, or a system class (the only ones found for
// a null instance), as on Windows.
BOOL WINAPI GetClassInfoA(HINSTANCE inst, LPCSTR name, LPWNDCLASSA out) {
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
    // Points at the string in the class map, so the caller may read it until the class is
    // unregistered and must not free it.
    out->lpszClassName = it->second.name.c_str();
  }
  return TRUE;
}

// Validates the class and parent, builds and registers the window, then lets its procedure accept
// or refuse it through WM_NCCREATE and WM_CREATE. The early failures return before a window
// exists, so they have nothing to undo.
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
  // A default x also overrides y, and a default width the height, whatever was passed for them.
  // Otherwise the lowest int would enter the rectangle arithmetic below.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;
  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  w->className = it->second.name;
  w->proc = it->second.wc.lpfnWndProc;
  w->instance = instance;
  w->style = style;
  w->exStyle = exStyle;
  // Relative to the parent for a child and to the screen for a top-level window. Negative sizes
  // become zero, so right and bottom never fall below left and top.
  w->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
  w->extra.assign(size_t(std::max(it->second.wc.cbWndExtra, 0)), 0);
  // Only children live inside a parent's surface; an owned popup is a window of its own.
  if (style & WS_CHILD) {
    w->parent = parent;
    // For a child the menu argument carries the control id, not a menu. The step through INT_PTR
    // matches the pointer's width before narrowing to int.
    w->id = int(reinterpret_cast<INT_PTR>(menu));
  }
  // Must come before the first message: the handlers call functions that resolve the handle
  // through this map.
  Windows()[w] = std::move(owned);
  if (w->parent) {
    w->parent->children.push_back(w);
  } else {
    w->surface = std::make_unique<Surface>();
    w->surface->Resize(w->Width(), w->Height());
    TopLevels().push_back(w);
  }
  HWND h = ToHandle(w);
  // The order follows CREATESTRUCTA, which puts height before width and y before x. The structure
  // is a local, so a handler that wants its contents later has to copy them.
  CREATESTRUCTA cs = {param, instance, menu, parentHandle, height, width, y, x,
                      LONG(style), windowName, className, exStyle};
  if (!SendMessageA(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    // The handler may have destroyed the window itself before refusing, so w is touched only if
    // its handle still resolves.
    if (FromHandle(h)) Destroy(w);
    return nullptr;
  }
  // WM_CREATE can succeed although the handler destroyed the window, in which case the caller gets
  // null instead of a dead handle.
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
  // Parent and rectangle are saved because Destroy frees w. The parent is looked up again
  // afterwards, since a handler may have destroyed it meanwhile.
  Window* parent = w->parent;
  RECT r = w->rect;
  Destroy(w);
  if (parent && FromHandle(ToHandle(parent))) Invalidate(parent, &r, true);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND h) { return FromHandle(h) ? TRUE : FALSE; }

BOOL WINAPI ShowWindow(HWND h, int cmd) {
  Window* w = FromHandle(h);
  if (!w) return FALSE;
  // Reports the window's own style bit, not whether it can be seen: a shown child of a hidden
  // parent gives TRUE here and FALSE from IsWindowVisible.
  BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  bool show = cmd != SW_HIDE;
  if (show == bool(was)) return was;
  SendMessageA(h, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  if (show) {
    w->style |= WS_VISIBLE;
    Invalidate(w, nullptr, true);
  } else {
    w->style &= ~DWORD(WS_VISIBLE);
    // The rectangle is already in the parent's coordinates, so it marks exactly the area the
    // hidden child uncovers.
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
  // Nothing changes and no message is sent if the state already fits. Enabling an enabled window
  // compares true with !FALSE and returns here.
  if (bool(enable) == !wasDisabled) return wasDisabled;
  if (enable) w->style &= ~DWORD(WS_DISABLED);
  else w->style |= WS_DISABLED;
  if (!enable) {
    // A disabled window must not keep the mouse or keyboard. Losing the capture is announced with
    // WM_CAPTURECHANGED, while the focus is cleared without a message.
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
  // One entry per pixel, so a 100 by 20 window gets 2000. Marks made for the old size are dropped,
  // because their positions would be wrong at the new width.
  w->update.assign(size_t(w->Width()) * size_t(w->Height()), 0);
  w->updateAny = false;
  if (w->surface) w->surface->Resize(w->Width(), w->Height());
  SendMessageA(h, WM_SIZE, 0, MAKELPARAM(w->Width(), w->Height()));
  if (repaint) {
    Invalidate(w, nullptr, true);
    // Repaints what the window used to cover. The new area is covered by invalidating the window
    // itself.
    if (w->parent) Invalidate(w->parent, &old, true);
  }
  return TRUE;
}

// Null for a top-level window, including a popup created with an owner, because CreateWindowExA
// stores the parent only for WS_CHILD.
HWND WINAPI GetParent(HWND h) {
  Window* w = FromHandle(h);
  return w && w->parent ? ToHandle(w->parent) : nullptr;
}

HWND WINAPI GetWindow(HWND h, UINT cmd) {
  Window* w = FromHandle(h);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : ToHandle(w->children.front());
  if (cmd == GW_OWNER) return nullptr;
  // Siblings are in creation order, as windows are appended to their list. For a top-level window
  // they are the other top-level windows.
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
  // The buffer size includes the terminator: "Button" with n = 4 gives "But" and returns 3.
  size_t len = std::min(w->className.size(), size_t(n - 1));
  std::memcpy(out, w->className.data(), len);
  out[len] = '\0';
  return int(len);
}

// Searches direct children only. If ids repeat, the one created first is found.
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

// Goes through WM_SETTEXT rather than writing a field, so a window procedure can handle its own
// text.
BOOL WINAPI SetWindowTextA(HWND h, LPCSTR s) {
  return SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND h, LPSTR s, int n) {
  if (!s || n <= 0) return 0;
  // Leaves an empty string in the buffer if the handler writes nothing.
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

// Returns the previous value. Zero is therefore ambiguous: it may be the old value or a failure,
// and the last error is set only on failure and not cleared on success.
LONG_PTR WINAPI SetWindowLongPtrA(HWND h, int index, LONG_PTR value) {
  Window* w = FromHandle(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      // The caller keeps the returned procedure and forwards to it with CallWindowProcA, which is
      // how a control is subclassed.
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
      // Replaces the whole style word without sending a message or repainting, so callers read the
      // old style first and change single bits in it.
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

BOOL WINAPI GetWindowRect(HWND h, LPRECT r) {
  Window* w = FromHandle(h);
  if (!w || !r) return FALSE;
  // The client area starts at the window's own corner and has its full size, so converting (0, 0)
  // gives the window's screen position.
  POINT p = {0, 0};
  ClientToScreen(h, &p);
  *r = {p.x, p.y, p.x + w->Width(), p.y + w->Height()};
  return TRUE;
}

BOOL WINAPI ClientToScreen(HWND h, LPPOINT p) {
  Window* w = FromHandle(h);
  if (!w || !p) return FALSE;
  // Adds the offset of each window up to the top level, whose rectangle is in screen coordinates.
  // Point (1, 2) in a child at (10, 20) of a window at (100, 50) becomes (111, 72).
  for (; w; w = w->parent) {
    p->x += w->rect.left;
    p->y += w->rect.top;
  }
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND h, LPPOINT p) {
  POINT o = {0, 0};
  if (!ClientToScreen(h, &o)) return FALSE;
  p->x -= o.x;
  p->y -= o.y;
  return TRUE;
}

HWND WINAPI SetCapture(HWND h) {
  HWND old = capture;
  // A handle that does not resolve, null included, clears the capture.
  capture = FromHandle(h) ? h : nullptr;
  return old;
}

BOOL WINAPI ReleaseCapture(void) {
  HWND old = capture;
  // Cleared before the message, so a handler sees no capture and may take a new one that is not
  // overwritten on return.
  capture = nullptr;
  if (old) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND WINAPI GetCapture(void) { return FromHandle(capture) ? capture : nullptr; }

// A null handle removes the focus, while an invalid one returns null and leaves it unchanged.
HWND WINAPI SetFocus(HWND h) {
  HWND old = FromHandle(focus) ? focus : nullptr;
  if (h && !FromHandle(h)) return nullptr;
  if (old == h) return old;
  // Stored before either message goes out, so GetFocus already gives the new window inside the
  // WM_KILLFOCUS handler. Each side is told about the other through wParam.
  focus = h;
  if (old) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
  if (h) SendMessageA(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND WINAPI GetFocus(void) { return FromHandle(focus) ? focus : nullptr; }

}  // extern "C"
