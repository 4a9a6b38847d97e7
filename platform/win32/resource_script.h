// The module resources of the Win32 stand-in: on this platform a module carries its
// resource script (preprocessed .rc text) in an ELF section, and the stand-in parses it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <windows.h>

namespace win32 {

// Name of the ELF section that holds a module's resource script(s), each NUL-terminated.
constexpr const char* kResourceSection = ".rsrc_script";

struct MenuItemTemplate {
  std::string text;
  UINT id = 0;
  UINT flags = 0;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED, ...
  std::vector<MenuItemTemplate> children;  // of a popup
};

struct MenuTemplate {
  std::vector<MenuItemTemplate> items;
};

struct DialogItemTemplate {
  std::string className;  // "Button", "Static", "Edit", or a registered class
  std::string text;
  int id = -1;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::string caption;
  std::string className;
  bool hasFont = false;
  int fontSize = 0;
  std::string fontFace;
  std::vector<DialogItemTemplate> items;
};

// A resource name: a number, or a text compared without regard to case.
struct ResourceName {
  bool numeric = true;
  UINT id = 0;
  std::string text;  // upper case
  bool Matches(LPCSTR name) const;
};

struct ResourceScript {
  std::map<UINT, std::string> strings;
  std::vector<std::pair<ResourceName, MenuTemplate>> menus;
  std::vector<std::pair<ResourceName, DialogTemplate>> dialogs;

  const MenuTemplate* FindMenu(LPCSTR name) const;
  const DialogTemplate* FindDialog(LPCSTR name) const;
};

// Adds the resources of one script to out (earlier definitions win). False, with a message
// in error, when the script does not parse.
bool ParseResourceScript(const std::string& text, ResourceScript& out, std::string* error);

}  // namespace win32
