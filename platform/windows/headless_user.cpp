// The headless user on real Windows (and Wine): the user's part is played through window
// hooks and posted input, so that the real menus and dialogs answer. The same import
// wrappers count pens and brushes for the test hooks, which end this file.
#include <windows.h>

#include <commdlg.h>

#include <deque>
#include <set>
#include <optional>

#include "platform/headless_user.h"
#include "platform/test_hooks.h"
#include "platform/platform_internal.h"

namespace headless_user {
namespace {

const int kFileNameCombo = 0x47C;  // cmb13, the explorer dialog's file name
const int kFileNameEdit = 0x480;   // edt1, the old-style dialog's file name
const int kFileTypeCombo = 0x470;  // cmb1

// Both hooks are set for the thread that first calls EnsureHooks, so only menus and dialogs
// running on that thread are answered.
HHOOK callHook = nullptr, cbtHook = nullptr;

// What the caller asked of TrackPopupMenu and the file dialogs, seen by wrapping their
// imports in the program and the module (the real dialogs do not tell).
decltype(&TrackPopupMenu) realTrackPopupMenu = nullptr;
decltype(&GetOpenFileNameA) realGetOpenFileName = nullptr;
decltype(&GetSaveFileNameA) realGetSaveFileName = nullptr;
// Pens and brushes made through the program's and the module's imports and not yet deleted
// (Wine's GetGuiResources counts nothing).
decltype(&CreatePen) realCreatePen = nullptr;
decltype(&CreateSolidBrush) realCreateSolidBrush = nullptr;
decltype(&DeleteObject) realDeleteObject = nullptr;
// Keyed by handle. Objects made before PatchImports first ran are not in here, so the size is a
// count since then.
std::set<HGDIOBJ> liveObjects;
// Carries a call's arguments from the import wrappers to the hooks, which run while the real call
// is still in progress. The field valid marks a file record not yet claimed by a dialog; CbtHook
// clears it, so a later dialog cannot inherit it.
struct CallerView {
  bool valid = false;
  FileDialogRecord file;
  UINT flags = 0;
  int x = 0, y = 0;
} caller;

// Good for one menu: ActOnMenu takes it and sets it back to 0, and 0 means dismiss.
UINT nextChoice = 0;
bool popupOpen = false;
PopupRecord lastPopup;

// One entry is used up per file dialog, oldest first. No value, an empty string and an empty queue
// all lead to Cancel.
std::deque<std::optional<std::string>> answers;
FileDialogRecord lastDialog;
// Keeps the last dialog's handle even after it closes; CbtHook compares against it so that
// activating the same dialog again does not start a second answer.
HWND fileDialog = nullptr;
bool fileAnswered = false;

// File dialogs and message boxes share one window class, so the file name field is what tells them
// apart.
bool IsFileDialog(HWND h) {
  return GetDlgItem(h, kFileNameCombo) || GetDlgItem(h, kFileNameEdit);
}

void Snapshot(HMENU m, std::vector<PopupItem>& out) {
  out.clear();
  int n = GetMenuItemCount(m);
  for (int i = 0; i < n; ++i) {
    PopupItem p;
    p.id = GetMenuItemID(m, i);
    p.flags = GetMenuState(m, UINT(i), MF_BYPOSITION) & 0xFF;
    char buf[256] = "";
    GetMenuStringA(m, UINT(i), buf, sizeof buf, MF_BYPOSITION);
    p.text = buf;
    out.push_back(p);
  }
}

// The menu is up and idle: the user chooses an item that can be chosen, or dismisses it.
void ActOnMenu(HWND menuWindow) {
  // Taken and cleared first, so the choice cannot leak into the next menu whichever way this one
  // ends.
  UINT choice = nextChoice;
  nextChoice = 0;
  (void)menuWindow;
  const std::vector<PopupItem>& items = lastPopup.items;
  int target = -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (choice && items[i].id == choice && !(items[i].flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)))
      target = int(i);
  if (target < 0) {
    lastPopup.chosen = 0;
    EndMenu();
    return;
  }
  // Keyboard input proved unreliable in the menu loop: close the menu and post the
  // command, which is what TrackPopupMenu does with a choice.
  lastPopup.chosen = choice;
  // Ending the menu this way makes the real TrackPopupMenu report no choice. With TPM_RETURNCMD
  // the wrapper therefore returns lastPopup.chosen instead, and with TPM_NONOTIFY the owner is
  // sent nothing. Otherwise a choice of 40 reaches the owner as WM_COMMAND with 40 in the low word
  // and 0, the mark of a menu, in the high word.
  EndMenu();
  if (!(caller.flags & (TPM_RETURNCMD | TPM_NONOTIFY)))
    PostMessageA(lastPopup.owner, WM_COMMAND, MAKEWPARAM(choice, 0), 0);
}

LRESULT CALLBACK CallWndHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION) {
    const CWPSTRUCT* c = reinterpret_cast<const CWPSTRUCT*>(lp);
    // A nonzero high word marks the window's own system menu, which is left alone.
    if (c->message == WM_INITMENUPOPUP && !HIWORD(c->lParam)) {
      PopupRecord rec;
      rec.shown = lastPopup.shown + 1;
      rec.menu = reinterpret_cast<HMENU>(c->wParam);
      rec.owner = c->hwnd;
      rec.flags = caller.flags;
      rec.x = caller.x;
      rec.y = caller.y;
      Snapshot(rec.menu, rec.items);
      lastPopup = rec;
      popupOpen = true;
    } else if (c->message == WM_ENTERIDLE && c->wParam == MSGF_MENU && popupOpen) {
      // WM_ENTERIDLE can come many times while a menu waits. Clearing the flag before acting makes
      // sure each recorded menu is answered once.
      popupOpen = false;
      ActOnMenu(reinterpret_cast<HWND>(c->lParam));
    }
  }
  return CallNextHookEx(callHook, code, wp, lp);
}

// Runs from the timer that CbtHook starts, because at activation the dialog may not have filled
// its controls yet. The timer would repeat, so it is killed first.
void CALLBACK AnswerFileDialogNow(HWND dlg, UINT, UINT_PTR id, DWORD) {
  KillTimer(dlg, id);
  // The dialog as the user sees it: its file types, the one selected, the name offered.
  HWND types = GetDlgItem(dlg, kFileTypeCombo);
  int n = types ? int(SendMessageA(types, CB_GETCOUNT, 0, 0)) : 0;
  char buf[512];
  bool known = !lastDialog.filters.empty();  // from the caller's OPENFILENAME
  for (int i = 0; i < n && !known; ++i) {
    buf[0] = '\0';
    // CB_GETLBTEXT takes no buffer size, so the length is asked for first. At most 511 characters
    // fit beside the terminator; a longer entry is recorded as an empty label.
    if (SendMessageA(types, CB_GETLBTEXTLEN, WPARAM(i), 0) < LRESULT(sizeof buf))
      SendMessageA(types, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
    lastDialog.filters.emplace_back(buf, "");
  }
  // The combo box counts from 0 and OPENFILENAME from 1: the first type gives 1, and no selection
  // (-1) gives 0.
  if (types && !known) lastDialog.filterIndex = DWORD(SendMessageA(types, CB_GETCURSEL, 0, 0) + 1);
  HWND name = GetDlgItem(dlg, kFileNameCombo);
  if (!name) name = GetDlgItem(dlg, kFileNameEdit);
  buf[0] = '\0';
  GetWindowTextA(name, buf, sizeof buf);
  if (!known) lastDialog.initialFile = buf;
  std::optional<std::string> answer;
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  }
  // Set before OK is posted, since CbtHook uses it to recognise a message box that the typed name
  // brings up.
  fileAnswered = true;
  if (!answer || answer->empty()) {
    PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  SetWindowTextA(name, answer->c_str());
  PostMessageA(dlg, WM_COMMAND, IDOK, 0);
}

void CALLBACK CancelFileDialogNow(HWND dlg, UINT, UINT_PTR id, DWORD) {
  KillTimer(dlg, id);
  PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
}

// HCBT_ACTIVATE comes when a window is about to become active. A new file dialog gets a record and
// a timer; another dialog that appears after the answer, while the file dialog still exists, is
// closed and the file dialog cancelled.
LRESULT CALLBACK CbtHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE) {
    HWND h = reinterpret_cast<HWND>(wp);
    char cls[16] = "";
    GetClassNameA(h, cls, sizeof cls);
    if (lstrcmpA(cls, "#32770") == 0) {
      if (IsFileDialog(h) && h != fileDialog) {
        fileDialog = h;
        FileDialogRecord rec;
        if (caller.valid) rec = caller.file;
        caller.valid = false;
        rec.shown = lastDialog.shown + 1;
        if (!rec.owner) rec.owner = GetWindow(h, GW_OWNER);
        char buf[512] = "";
        GetWindowTextA(h, buf, sizeof buf);
        rec.title = buf;
        lastDialog = rec;
        fileAnswered = false;
        SetTimer(h, 1, 10, AnswerFileDialogNow);
      } else if (fileDialog && IsWindow(fileDialog) && fileAnswered && h != fileDialog) {
        // A message box about the typed name: the user closes it and gives up.
        PostMessageA(h, WM_COMMAND, IDOK, 0);
        // The delay lets the message box handle its OK before its owner is told to cancel. Timer 2
        // is separate from timer 1, which gives the answer.
        SetTimer(fileDialog, 2, 10, CancelFileDialogNow);
      }
    }
  }
  return CallNextHookEx(cbtHook, code, wp, lp);
}

void NoteFileDialog(LPOPENFILENAMEA ofn, bool save) {
  caller = CallerView();
  caller.valid = true;
  FileDialogRecord& r = caller.file;
  r.save = save;
  r.owner = ofn->hwndOwner;
  r.instance = ofn->hInstance;
  r.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
  // The filter is a run of label and pattern pairs, each string with its own terminator, ended by
  // an empty string. For "Text\0*.txt\0\0" the label moves f by 5 and the pattern by 6, which
  // leaves it on the empty string and ends the loop.
  for (const char* f = ofn->lpstrFilter; f && *f;) {
    std::string label = f;
    f += label.size() + 1;
    std::string pattern = f;
    f += pattern.size() + 1;
    r.filters.emplace_back(label, pattern);
  }
  r.filterIndex = ofn->nFilterIndex;
  r.defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
  r.initialFile = ofn->lpstrFile ? ofn->lpstrFile : "";
  r.maxFile = ofn->nMaxFile;
  r.flags = ofn->Flags;
}

BOOL WINAPI RecordingGetOpenFileName(LPOPENFILENAMEA ofn) {
  NoteFileDialog(ofn, false);
  // Returns only after the dialog has closed, so by then CbtHook has put this dialog's record in
  // lastDialog and the result can be added to it.
  BOOL ok = realGetOpenFileName(ofn);
  lastDialog.result = ok;
  lastDialog.path = ok && ofn->lpstrFile ? ofn->lpstrFile : "";
  return ok;
}
BOOL WINAPI RecordingGetSaveFileName(LPOPENFILENAMEA ofn) {
  NoteFileDialog(ofn, true);
  BOOL ok = realGetSaveFileName(ofn);
  lastDialog.result = ok;
  lastDialog.path = ok && ofn->lpstrFile ? ofn->lpstrFile : "";
  return ok;
}
BOOL WINAPI RecordingTrackPopupMenu(HMENU m, UINT flags, int x, int y, int r, HWND owner, const RECT* rc) {
  caller.flags = flags;
  caller.x = x;
  caller.y = y;
  BOOL ok = realTrackPopupMenu(m, flags, x, y, r, owner, rc);
  // A menu opened later without TrackPopupMenu must not be recorded or answered under these flags.
  caller.flags = 0;
  if (flags & TPM_RETURNCMD) return BOOL(lastPopup.chosen);  // closed by the hook
  return ok;
}

// Points the module's import of dll!name at replacement; the original goes to *real.
template <typename F>
void PatchImport(HMODULE module, const char* dll, const char* name, F replacement, F* real) {
  if (!module) return;
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!dir.VirtualAddress) return;
  for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + imp->Name), dll) != 0) continue;
    // Once the module is loaded, FirstThunk holds addresses and OriginalFirstThunk still leads to
    // the names, so the two arrays are walked in step.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (imp->OriginalFirstThunk ? imp->OriginalFirstThunk : imp->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (lstrcmpA(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
      // Already patched, so calling again changes nothing. Without this check the wrapper could be
      // saved as the original and call itself for ever.
      if (reinterpret_cast<F>(slots->u1.Function) == replacement) return;
      // The first module patched supplies the original, and the wrappers use that one for both
      // modules.
      if (!*real) *real = reinterpret_cast<F>(slots->u1.Function);
      DWORD old = 0;
      // The import table may be read-only once loaded, so the page is opened for the write and its
      // old protection put back.
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
    }
  }
}

HPEN WINAPI RecordingCreatePen(int style, int width, COLORREF colour) {
  HPEN pen = realCreatePen(style, width, colour);
  if (pen) liveObjects.insert(pen);
  return pen;
}
HBRUSH WINAPI RecordingCreateSolidBrush(COLORREF colour) {
  HBRUSH brush = realCreateSolidBrush(colour);
  if (brush) liveObjects.insert(brush);
  return brush;
}
BOOL WINAPI RecordingDeleteObject(HGDIOBJ object) {
  BOOL ok = realDeleteObject(object);
  // A failed delete leaves the object counted, and a handle that was never recorded is simply not
  // found.
  if (ok) liveObjects.erase(object);
  return ok;
}

void PatchImports() {
  // The module's handle is null until it is loaded, and PatchImport skips null. EnsureHooks
  // repeats this on every call, so a module loaded later is still picked up.
  for (HMODULE m : {GetModuleHandleA(nullptr), GetModuleHandleA("orv_velmara.dlt")}) {
    PatchImport(m, "user32.dll", "TrackPopupMenu", &RecordingTrackPopupMenu, &realTrackPopupMenu);
    PatchImport(m, "comdlg32.dll", "GetOpenFileNameA", &RecordingGetOpenFileName, &realGetOpenFileName);
    PatchImport(m, "comdlg32.dll", "GetSaveFileNameA", &RecordingGetSaveFileName, &realGetSaveFileName);
    PatchImport(m, "gdi32.dll", "CreatePen", &RecordingCreatePen, &realCreatePen);
    PatchImport(m, "gdi32.dll", "CreateSolidBrush", &RecordingCreateSolidBrush, &realCreateSolidBrush);
    PatchImport(m, "gdi32.dll", "DeleteObject", &RecordingDeleteObject, &realDeleteObject);
  }
}

void EnsureHooks() {
  PatchImports();
  if (!callHook) callHook = SetWindowsHookExA(WH_CALLWNDPROC, CallWndHook, nullptr, GetCurrentThreadId());
  if (!cbtHook) cbtHook = SetWindowsHookExA(WH_CBT, CbtHook, nullptr, GetCurrentThreadId());
}

bool Reachable(HWND h) {
  for (HWND w = h; w; w = GetParent(w))
    if (!IsWindowEnabled(w)) return false;
  return IsWindow(h) != FALSE;
}

void Mouse(HWND h, UINT msg, int x, int y, WPARAM keys) {
  EnsureHooks();
  HWND target = h;
  // A window that has captured the mouse gets the input whatever lies under the pointer, in its
  // own coordinates. If h starts at screen x 100 and c at 80, x = 5 becomes 105 on screen and 25
  // in c.
  if (HWND c = GetCapture(); c && c != h) {
    POINT p = {x, y};
    ClientToScreen(h, &p);
    ScreenToClient(c, &p);
    target = c;
    x = p.x;
    y = p.y;
  }
  if (!Reachable(target)) return;
  // The system asks for the cursor before it delivers a mouse message, so handlers that rely on
  // that order see it here too.
  SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, msg));
  PostMessageA(target, msg, keys, MAKELPARAM(x, y));
  PumpMessages();
}

}  // namespace

// Call before the menu opens, as the menu loop holds the thread until the hook ends it. A second
// call replaces the first choice.
void ChoosePopupItem(UINT id) {
  EnsureHooks();
  nextChoice = id;
}
const PopupRecord& LastPopup() { return lastPopup; }

// Call before the dialog opens; a null pointer queues a Cancel.
void AnswerFileDialog(const char* typed) {
  EnsureHooks();
  if (typed) answers.emplace_back(std::string(typed));
  else answers.emplace_back(std::nullopt);
}
void WithdrawFileDialogAnswers() { answers.clear(); }
const FileDialogRecord& LastFileDialog() { return lastDialog; }

void PumpMessages() {
  EnsureHooks();
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // The quit message has been removed from the queue, so it is posted again for the outer
      // message loop. Going on after that would fetch it again without end.
      PostQuitMessage(int(m.wParam));
      break;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

}  // namespace headless_user

namespace platform_internal {

void DeliverMouse(HWND h, UINT msg, int x, int y, WPARAM keys) { headless_user::Mouse(h, msg, x, y, keys); }

}  // namespace platform_internal

namespace test_hooks {

bool ReadPixels(HWND h, std::vector<COLORREF>& pixels, int& width, int& height) {
  return platform_internal::ReadWindowPixels(h, pixels, width, height);
}

COLORREF PixelAt(HWND h, int x, int y) {
  RECT r;
  // Client coordinates start at 0 and the right and bottom edges are outside: a width of 200
  // allows x from 0 to 199.
  if (!GetClientRect(h, &r) || x < 0 || y < 0 || x >= r.right || y >= r.bottom) return CLR_INVALID;
  HDC dc = GetDC(h);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(h, dc);
  return c;
}

int LiveGdiObjects() {
  // The first call may be what starts the counting, so compare a count taken before the work with
  // one taken after it.
  headless_user::EnsureHooks();
  return int(headless_user::liveObjects.size());
}

}  // namespace test_hooks
