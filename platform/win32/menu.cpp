// Menus of the Win32 stand-in: built from the module's MENU templates, changed by command
// or position, and shown by TrackPopupMenu, whose choice comes from the test hooks and
// reaches the owner window as a posted WM_COMMAND.
#include <algorithm>
#include <cstring>
#include <set>

#include "platform/headless_user.h"
#include "platform/win32/win32_internal.h"

namespace win32 {
namespace {

// An HMENU is a pointer to a Menu that is also listed in Menus(), and FromMenu turns any other
// value into null. A menu owns the submenus its items point to, so freeing it frees the tree
// below. Build creates that tree from a template, and AppendMenuA and ModifyMenuA change it
// through SetItem. TrackPopupMenu takes the choice set by ChoosePopupItem, looks it up with Find
// and leaves a copy of what was shown for LastPopup; the choice must be set before the popup
// opens.
struct Menu;
struct MenuItem {
  UINT flags = 0;  // type and state bits, MF_POPUP for a submenu
  // For a submenu, the value of its Menu pointer rather than a command.
  UINT_PTR id = 0;
  std::string text;
  Menu* sub = nullptr;  // owned
};
struct Menu {
  std::vector<MenuItem> items;
};

std::set<Menu*>& Menus() {
  static std::set<Menu*> m;
  return m;
}

Menu* FromMenu(HMENU h) {
  auto* m = reinterpret_cast<Menu*>(h);
  return Menus().count(m) ? m : nullptr;
}

Menu* NewMenu() {
  auto* m = new Menu;
  Menus().insert(m);
  return m;
}

void Free(Menu* m) {
  for (MenuItem& i : m->items)
    if (i.sub && Menus().count(i.sub)) Free(i.sub);
  Menus().erase(m);
  delete m;
}

Menu* Build(const std::vector<MenuItemTemplate>& items) {
  Menu* m = NewMenu();
  for (const MenuItemTemplate& t : items) {
    MenuItem i;
    i.flags = t.flags;
    i.id = t.id;
    i.text = t.text;
    if (t.flags & MF_POPUP) {
      i.sub = Build(t.children);
      i.id = reinterpret_cast<UINT_PTR>(i.sub);
    }
    m->items.push_back(std::move(i));
  }
  return m;
}

// The item named by command (searching submenus, as Windows does) or by position.
MenuItem* Find(Menu* m, UINT which, UINT flags) {
  // By position only this menu's own items count. By command the search goes depth first, and
  // neither an item that opens a submenu nor a separator can match.
  if (flags & MF_BYPOSITION) return which < m->items.size() ? &m->items[which] : nullptr;
  for (MenuItem& i : m->items) {
    if (i.sub) {
      if (MenuItem* f = Find(i.sub, which, flags)) return f;
    } else if (!(i.flags & MF_SEPARATOR) && i.id == which) {
      return &i;
    }
  }
  return nullptr;
}

const UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;

// Copies the items of this level only, so the record outlives the menu; a submenu shows up with
// the id 0xFFFFFFFF.
void Snapshot(Menu* m, std::vector<headless_user::PopupItem>& out) {
  for (const MenuItem& i : m->items) {
    headless_user::PopupItem p;
    p.id = i.sub ? 0xFFFFFFFF : UINT(i.id);
    p.flags = i.flags;
    p.text = i.text;
    out.push_back(p);
  }
}

headless_user::PopupRecord lastPopup;
// Used up by one popup; 0 means the user picks nothing.
UINT nextChoice = 0;

}  // namespace
}  // namespace win32

namespace headless_user {
void ChoosePopupItem(UINT id) { win32::nextChoice = id; }
const PopupRecord& LastPopup() { return win32::lastPopup; }
}  // namespace headless_user

using namespace win32;

extern "C" {

HMENU WINAPI LoadMenuA(HINSTANCE inst, LPCSTR name) {
  const ResourceScript* res = ModuleResources(inst);
  const MenuTemplate* t = res ? res->FindMenu(name) : nullptr;
  if (!t) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMENU>(Build(t->items));
}

HMENU WINAPI CreatePopupMenu(void) { return reinterpret_cast<HMENU>(NewMenu()); }
HMENU WINAPI CreateMenu(void) { return reinterpret_cast<HMENU>(NewMenu()); }

BOOL WINAPI DestroyMenu(HMENU h) {
  Menu* m = FromMenu(h);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // A submenu destroyed on its own leaves its parent's item without one.
  for (Menu* other : Menus())
    for (MenuItem& i : other->items)
      if (i.sub == m) i.sub = nullptr;
  // The links were cleared first, or GetSubMenu on the parent would hand out a freed menu.
  Free(m);
  return TRUE;
}

HMENU WINAPI GetSubMenu(HMENU h, int pos) {
  Menu* m = FromMenu(h);
  if (!m || pos < 0 || size_t(pos) >= m->items.size()) return nullptr;
  return reinterpret_cast<HMENU>(m->items[size_t(pos)].sub);
}

int WINAPI GetMenuItemCount(HMENU h) {
  Menu* m = FromMenu(h);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return int(m->items.size());
}

UINT WINAPI GetMenuItemID(HMENU h, int pos) {
  Menu* m = FromMenu(h);
  if (!m || pos < 0 || size_t(pos) >= m->items.size()) return 0xFFFFFFFF;
  const MenuItem& i = m->items[size_t(pos)];
  if (i.sub) return 0xFFFFFFFF;
  if (i.flags & MF_SEPARATOR) return 0;
  return UINT(i.id);
}

UINT WINAPI GetMenuState(HMENU h, UINT which, UINT flags) {
  Menu* m = FromMenu(h);
  MenuItem* i = m ? Find(m, which, flags) : nullptr;
  if (!i) return 0xFFFFFFFF;
  UINT state = i->flags & (kStateBits | MF_SEPARATOR | MF_POPUP | MF_MENUBREAK | MF_MENUBARBREAK);
  // For a submenu the bits above the low byte hold its item count: three items and MF_POPUP (0x10)
  // give 0x310.
  if (i->sub) state = (UINT(i->sub->items.size()) << 8) | (state & 0xFF);
  return state;
}

int WINAPI GetMenuStringA(HMENU h, UINT which, LPSTR out, int max, UINT flags) {
  Menu* m = FromMenu(h);
  MenuItem* i = m ? Find(m, which, flags) : nullptr;
  if (!i) return 0;
  // Without a buffer the caller gets the full length, not counting the terminator; with one, the
  // number of characters that fitted.
  if (!out || max <= 0) return int(i->text.size());
  size_t n = std::min(i->text.size(), size_t(max - 1));
  std::memcpy(out, i->text.data(), n);
  out[n] = '\0';
  return int(n);
}

static void SetItem(MenuItem& i, UINT flags, UINT_PTR id, LPCSTR text) {
  // The old submenu is freed unless the same one is being put back, in which case it must survive
  // the change.
  if (i.sub && (!(flags & MF_POPUP) || reinterpret_cast<Menu*>(id) != i.sub) && Menus().count(i.sub))
    Free(i.sub);
  i.sub = nullptr;
  i.flags = flags & ~UINT(MF_BYPOSITION | MF_CHANGE | MF_APPEND | MF_DELETE | MF_REMOVE);
  i.id = id;
  // With MF_POPUP the id is a menu handle, and the item's menu owns that submenu from here on.
  if (flags & MF_POPUP) i.sub = FromMenu(reinterpret_cast<HMENU>(id));
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW))) i.text = text ? text : "";
  else i.text.clear();
}

BOOL WINAPI AppendMenuA(HMENU h, UINT flags, UINT_PTR id, LPCSTR text) {
  Menu* m = FromMenu(h);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  m->items.emplace_back();
  SetItem(m->items.back(), flags, id, text);
  return TRUE;
}

BOOL WINAPI ModifyMenuA(HMENU h, UINT which, UINT flags, UINT_PTR id, LPCSTR text) {
  Menu* m = FromMenu(h);
  MenuItem* i = m ? Find(m, which, flags) : nullptr;
  if (!i) return FALSE;
  SetItem(*i, flags, id, text);
  return TRUE;
}

// The return value is the earlier pair of enable bits, not a success flag: 0 for an item that was
// enabled and -1 for a missing one.
BOOL WINAPI EnableMenuItem(HMENU h, UINT which, UINT flags) {
  Menu* m = FromMenu(h);
  MenuItem* i = m ? Find(m, which, flags) : nullptr;
  if (!i) return -1;
  UINT old = i->flags & (MF_GRAYED | MF_DISABLED);
  i->flags = (i->flags & ~UINT(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return BOOL(old);
}

// Modal on Windows; here the test hooks decide at once which item the user chooses.
BOOL WINAPI TrackPopupMenu(HMENU h, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  Menu* m = FromMenu(h);
  if (!m || !IsWindow(owner)) {
    SetLastError(m ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  bool notify = !(flags & TPM_NONOTIFY);
  if (notify) {
    // Sent, not posted: the owner may change the items in WM_INITMENUPOPUP, and the snapshot and
    // the lookup below must see that.
    SendMessageA(owner, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(h), 0);
  }
  headless_user::PopupRecord rec;
  rec.shown = lastPopup.shown + 1;
  rec.menu = h;
  rec.owner = owner;
  rec.flags = flags;
  rec.x = x;
  rec.y = y;
  Snapshot(m, rec.items);
  UINT choice = nextChoice;
  // Cleared even when it matches nothing, so it cannot carry over into the next popup.
  nextChoice = 0;
  MenuItem* chosen = choice ? Find(m, choice, MF_BYCOMMAND) : nullptr;
  if (chosen && (chosen->flags & (MF_GRAYED | MF_DISABLED))) chosen = nullptr;  // not selectable
  rec.chosen = chosen ? choice : 0;
  lastPopup = rec;
  if (notify) SendMessageA(owner, WM_EXITMENULOOP, TRUE, 0);
  if (flags & TPM_RETURNCMD) return chosen ? BOOL(choice) : 0;
  // Posted after the menu loop has ended, so the owner handles the command when messages are next
  // pumped. With TPM_RETURNCMD the id has already gone back as the result, and with TPM_NONOTIFY
  // nothing is posted.
  if (chosen && notify) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(choice, 0), 0);
  return TRUE;
}

}  // extern "C"
