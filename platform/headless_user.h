// The user's part in a headless host: where the real platform would wait for a person
// (a popup menu, a file dialog, the colour picker, the mouse), the host that drives the
// system without one queues the answers and the input here. velmara uses it to drive the
// rollup; the system's code never includes this header.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace headless_user {

// ---- Popup menus ---------------------------------------------------------------------
// The next TrackPopupMenu chooses this command (0: the menu is dismissed). A greyed,
// disabled or missing item cannot be chosen, as on screen.
void ChoosePopupItem(UINT id);

struct PopupItem {
  UINT id = 0;     // 0xFFFFFFFF for a submenu
  UINT flags = 0;  // MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, ...
  std::string text;
};
struct PopupRecord {
  int shown = 0;  // number of popups shown so far
  HMENU menu = nullptr;
  HWND owner = nullptr;
  UINT flags = 0;
  int x = 0, y = 0;
  std::vector<PopupItem> items;  // the menu as it was shown
  UINT chosen = 0;
};
const PopupRecord& LastPopup();

// ---- Common file dialogs -------------------------------------------------------------
// Queues the user's answer to the next file dialog: the name typed (a path), or null for
// Cancel. A dialog without a queued answer is cancelled.
void AnswerFileDialog(const char* typed);
// Withdraws every answer still queued, so that an action which opened no dialog leaves
// nothing for a later one.
void WithdrawFileDialogAnswers();

struct FileDialogRecord {
  int shown = 0;
  bool save = false;
  HWND owner = nullptr;
  HINSTANCE instance = nullptr;
  std::string title;
  std::vector<std::pair<std::string, std::string>> filters;  // label, pattern
  DWORD filterIndex = 0;
  std::string defExt;
  std::string initialFile;  // what lpstrFile held when the dialog opened
  DWORD maxFile = 0;
  DWORD flags = 0;
  BOOL result = FALSE;
  std::string path;  // the name the dialog handed back (empty unless result)
};
const FileDialogRecord& LastFileDialog();

// ---- The host's colour picker --------------------------------------------------------
// The next HSVDlg_Do reports these colour words one after the other to its callback, and
// then closes with OK (the last colour is kept) or Cancel (the start colour is kept).
void SetColorPickerColors(const std::vector<DWORD>& colours, bool accept = true);

struct ColorPickerRecord {
  int shown = 0;
  HWND owner = nullptr;
  DWORD startColor = 0;
  std::string title;
  bool hadStartPosition = false;
  int result = 0;
};
const ColorPickerRecord& LastColorPicker();

// ---- Windows and the mouse -----------------------------------------------------------
// Delivers every posted message and paints every window that needs it.
void PumpMessages();

// Mouse input at a client point, delivered as the system would (nothing reaches a
// disabled window), followed by PumpMessages. keys are the MK_ flags held.
void MouseDown(HWND hwnd, int x, int y, bool right = false, WPARAM keys = 0);
void MouseUp(HWND hwnd, int x, int y, bool right = false, WPARAM keys = 0);
void MouseMove(HWND hwnd, int x, int y, WPARAM keys = 0);
void Click(HWND hwnd, int x, int y, bool right = false, WPARAM keys = 0);
void ClickControl(HWND control);  // a left click at the control's centre

}  // namespace headless_user
