// The map's rollup as the material editor shows it, driven through its window messages.
#pragma once

#include <string>
#include <vector>

#include "platform/sdk/material_editor.h"
#include "tools/velmara/module_host.h"
#include "tools/velmara/scene_store.h"

// The material editor showing the map's rollups, as long as it lives.
class OpenRollup {
 public:
  explicit OpenRollup(Texmap* map);
  ~OpenRollup();
  OpenRollup(const OpenRollup&) = delete;
  OpenRollup& operator=(const OpenRollup&) = delete;

  HWND Rollup() const { return rollup_; }
  HWND Gradient() const { return gradient_; }
  MaterialEditorStandIn& Editor() { return editor_; }
  // Shows another map of the class in the same rollup, as the material editor does.
  void SetThing(Texmap* map);

  // The gradient menu's command, chosen from a right click on the middle of the bar.
  bool BarMenuCommand(UINT command);
  // Right click at (x, y) of the gradient editor choosing command; false when no menu
  // opened there or the item could not be chosen.
  bool MenuCommand(int x, int y, UINT command);

 private:
  [[noreturn]] void Abandon(const std::string& why);

  MaterialEditorStandIn editor_;
  ParamDlg* dlg_ = nullptr;
  HWND rollup_ = nullptr;
  HWND gradient_ = nullptr;
};

// The keys of a gradient file's bytes; refuses what the map's "Load Gradient" would not
// take, so the user hears why (path names the file in the message).
std::vector<SavedKey> GradientFileKeys(const std::string& path, const std::vector<uint8_t>& bytes);

// The gradient editor's "Load Gradient" with the file dialog answered by path.
void ApplyGradientFile(VelmaraModule& m, Texmap* map, const std::string& path);
// The gradient editor's "Save Gradient" into path (replaced only once fully written).
void ExportGradientFile(VelmaraModule& m, Texmap* map, const std::string& path);
// The gradient editor's own operations as the mouse does them, on the key strip (row 40).
// A left click at x: inserts a key there unless a marker is hit.
void EditorLeftClick(Texmap* map, int x);
// Drags the marker under fromX to toX a pixel at a time, as a hand does.
void EditorDrag(Texmap* map, int fromX, int toX);
// A right click at x choosing command from the key menu, with the colour picker answered by
// color (0x00BBGGRR) when one is given; false when the menu or the item was not available.
bool EditorKeyMenu(Texmap* map, int x, UINT command, const DWORD* color = nullptr);
// A control of the map's parameter rollup as the user sees it.
struct RollupControl {
  int id = 0;
  std::string className, text;
  RECT rect{};  // on the screen
  LONG style = 0;
  std::string group;  // the text of the smallest group box around it
};
// Every control of the parameter rollup, in template order.
std::vector<RollupControl> RollupControls(Texmap* map);
// The names velmara edit takes for numbers: menu commands (verb rclick) from the module's
// menus, and the rollup's buttons, check boxes and radio buttons ("layers-single").
struct EditName {
  std::string verb, name;
  int id;
  std::string text;  // as the user sees it
};
std::vector<EditName> EditNames(VelmaraModule& m, Texmap* map);
// Runs the actions of velmara edit in order on the map's rollup.
void RunEditActions(VelmaraModule& m, Texmap* map, const std::vector<std::string>& actions);
// The rollup drawn into an 8-bit RGBA image.
void DrawRollup(VelmaraModule& m, Texmap* map, int& width, int& height, std::vector<uint8_t>& rgba);
