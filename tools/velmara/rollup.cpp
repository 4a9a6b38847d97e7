#include "tools/velmara/rollup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "editor/gradient_control.h"
#include "engine/gradient_key_codec.h"
#include "host/module_ids.h"
#include "platform/headless_user.h"
#include "platform/replace_file.h"
#include "platform/rollup_picture.h"
#include "platform/sdk/material_editor.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/tool_error.h"

namespace {


// The material editor showing the map's rollups, as long as it lives.
class OpenRollup {
 public:
  explicit OpenRollup(Texmap* map) {
    dlg_ = map->CreateParamDlg(editor_.Window(), &editor_);
    for (const auto& page : editor_.Pages())
      if (page.templateId == IDD_VELMARA) rollup_ = page.window;
    if (!dlg_ || !rollup_) Fail("the map shows no parameter rollup");
    gradient_ = GetDlgItem(rollup_, IDC_GRADIENT);
    if (!gradient_) Fail("the map's rollup has no gradient editor");
    headless_user::PumpMessages();
  }
  ~OpenRollup() {
    if (dlg_) dlg_->DeleteThis();
    headless_user::PumpMessages();
  }
  OpenRollup(const OpenRollup&) = delete;
  OpenRollup& operator=(const OpenRollup&) = delete;

  HWND Rollup() const { return rollup_; }
  HWND Gradient() const { return gradient_; }
  MaterialEditorStandIn& Editor() { return editor_; }

  // The gradient menu's command, chosen from a right click on the middle of the bar.
  bool BarMenuCommand(UINT command) {
    return MenuCommand(kLastColumn / 2, (kBarTop + kBarBottom) / 2, command);
  }

  // Right click at (x, y) of the gradient editor choosing command; false when no menu
  // opened there or the item could not be chosen.
  bool MenuCommand(int x, int y, UINT command) {
    int before = headless_user::LastPopup().shown;
    headless_user::ChoosePopupItem(command);
    headless_user::Click(gradient_, x, y, true);
    const headless_user::PopupRecord& p = headless_user::LastPopup();
    bool chosen = p.shown > before && p.chosen == command;
    if (p.shown == before) headless_user::ChoosePopupItem(0);  // leave nothing queued
    return chosen;
  }

 private:
  MaterialEditorStandIn editor_;
  ParamDlg* dlg_ = nullptr;
  HWND rollup_ = nullptr;
  HWND gradient_ = nullptr;
};

// Refuses files that the map's "Load Gradient" would not take, so the user hears why.
int CheckGradientFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) Fail(path + ": " + std::strerror(errno));
  uint8_t head[kStoredIntBytes];
  if (!f.read(reinterpret_cast<char*>(head), kStoredIntBytes))
    Fail(path + ": not a gradient file (shorter than its key count)");
  int32_t count = DecodeStoredInt(head);
  if (count < 1 || count > kMaxKeys)
    Fail(path + ": not a gradient file (key count " + std::to_string(count) + ", must be 1 to 499)");
  f.seekg(0, std::ios::end);
  long long size = f.tellg();
  long long need = kStoredIntBytes + (long long)kStoredKeyBytes * count;
  if (size < need)
    Fail(path + ": truncated gradient file (" + std::to_string(size) + " bytes, " + std::to_string(count) +
         " keys need " + std::to_string(need) + ")");
  return count;
}

std::vector<int> Numbers(const std::string& action, const std::string& text, char sep, size_t count) {
  std::vector<int> out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (true) {
    int v;
    auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc() || v < -32768 || v > 65535) UsageFail("--do " + action + ": bad number in \"" + text + "\"");
    out.push_back(v);
    p = r.ptr;
    if (p == end) break;
    if (*p != sep) UsageFail("--do " + action + ": bad number in \"" + text + "\"");
    p++;
  }
  if (out.size() != count) UsageFail("--do " + action + ": expected " + std::to_string(count) + " numbers in \"" + text + "\"");
  return out;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); i++)
    if (i == s.size() || s[i] == sep) parts.push_back(s.substr(start, i - start)), start = i + 1;
  return parts;
}

}  // namespace

void ApplyGradientFile(VelmaraModule&, Texmap* map, const std::string& path) {
  int count = CheckGradientFile(path);
  OpenRollup rollup(map);
  headless_user::AnswerFileDialog(path.c_str());
  int before = headless_user::LastFileDialog().shown;
  if (!rollup.BarMenuCommand(ID_GRADIENT_LOAD) || headless_user::LastFileDialog().shown == before)
    Fail(path + ": the gradient editor offered no \"Load Gradient\"");
  if (int(MapKeys(map).size()) != count) Fail(path + ": the map did not take the gradient");
}

void ExportGradientFile(VelmaraModule&, Texmap* map, const std::string& path) {
  CheckWritable(path);
  std::string temp = path + ".velmara-" + std::to_string(getpid());
  OpenRollup rollup(map);
  headless_user::AnswerFileDialog(temp.c_str());
  int before = headless_user::LastFileDialog().shown;
  bool ran = rollup.BarMenuCommand(ID_GRADIENT_SAVE) && headless_user::LastFileDialog().shown > before;
  struct stat st;
  long long expected = 4 + 16LL * (long long)MapKeys(map).size();
  if (!ran || stat(temp.c_str(), &st) != 0 || st.st_size != expected) {
    std::remove(temp.c_str());
    Fail(path + ": the gradient editor did not save the gradient");
  }
  if (ReplaceFileWith(temp, path) != 0) {
    int e = errno;
    std::remove(temp.c_str());
    Fail(path + ": " + std::strerror(e));
  }
}

namespace {
constexpr int kStripRow = (kStripTop + kStripBottom) / 2;
}

void EditorLeftClick(Texmap* map, int x) {
  OpenRollup rollup(map);
  headless_user::Click(rollup.Gradient(), x, kStripRow);
}

void EditorDrag(Texmap* map, int fromX, int toX) {
  OpenRollup rollup(map);
  HWND g = rollup.Gradient();
  headless_user::MouseDown(g, fromX, kStripRow);
  int step = toX >= fromX ? 1 : -1;
  for (int x = fromX; x != toX; x += step) headless_user::MouseMove(g, x, kStripRow, MK_LBUTTON);
  // Each step passes one neighbour; resting at the end lets keys sharing a place settle.
  for (int i = 0; i < 8; i++) headless_user::MouseMove(g, toX, kStripRow, MK_LBUTTON);
  headless_user::MouseUp(g, toX, kStripRow);
}

bool EditorKeyMenu(Texmap* map, int x, UINT command, const DWORD* color) {
  OpenRollup rollup(map);
  if (color) headless_user::SetColorPickerColors({*color}, true);
  return rollup.MenuCommand(x, kStripRow, command);
}

void RunEditActions(VelmaraModule&, Texmap* map, const std::vector<std::string>& actions) {
  OpenRollup rollup(map);
  HWND g = rollup.Gradient();
  for (const std::string& action : actions) {
    size_t colon = action.find(':');
    std::string verb = action.substr(0, colon);
    std::string rest = colon == std::string::npos ? std::string() : action.substr(colon + 1);
    if (verb == "click") {
      auto p = Numbers(action, rest, ',', 2);
      headless_user::Click(g, p[0], p[1]);
    } else if (verb == "drag") {
      auto ends = Split(rest, ':');
      if (ends.size() != 2) UsageFail("--do " + action + ": expected drag:X1,Y1:X2,Y2");
      auto a = Numbers(action, ends[0], ',', 2), b = Numbers(action, ends[1], ',', 2);
      headless_user::MouseDown(g, a[0], a[1]);
      // A hand moves through the points between, not in one jump.
      const int steps = 8;
      for (int i = 1; i <= steps; i++)
        headless_user::MouseMove(g, a[0] + (b[0] - a[0]) * i / steps, a[1] + (b[1] - a[1]) * i / steps, MK_LBUTTON);
      headless_user::MouseUp(g, b[0], b[1]);
    } else if (verb == "rclick") {
      auto parts = Split(rest, ':');
      if (parts.size() != 2) UsageFail("--do " + action + ": expected rclick:X,Y:CMD");
      auto p = Numbers(action, parts[0], ',', 2);
      auto cmd = Numbers(action, parts[1], ',', 1);
      if (!rollup.MenuCommand(p[0], p[1], UINT(cmd[0])))
        Fail("--do " + action + ": no menu with an available command " + parts[1] + " at " + parts[0]);
    } else if (verb == "color") {
      auto c = Numbers(action, rest, ',', 3);
      for (int v : c)
        if (v < 0 || v > 255) UsageFail("--do " + action + ": colour channels are 0 to 255");
      headless_user::SetColorPickerColors({DWORD(RGB(c[0], c[1], c[2]))}, true);
    } else if (verb == "file") {
      if (rest.empty()) UsageFail("--do " + action + ": expected file:PATH");
      headless_user::AnswerFileDialog(rest.c_str());
    } else if (verb == "cancel" && rest.empty()) {
      headless_user::AnswerFileDialog(nullptr);
    } else if (verb == "button" || verb == "radio" || verb == "check") {
      auto id = Numbers(action, rest, ',', 1);
      HWND control = GetDlgItem(rollup.Rollup(), id[0]);
      if (!control) UsageFail("--do " + action + ": the rollup has no control " + rest);
      headless_user::ClickControl(control);
    } else {
      UsageFail("--do " + action + ": unknown action (click, drag, rclick, color, file, cancel, button, radio, check)");
    }
  }
}

void DrawRollup(VelmaraModule&, Texmap* map, int& width, int& height, std::vector<uint8_t>& rgba) {
  OpenRollup rollup(map);
  headless_user::PumpMessages();
  RollupPicture picture;
  std::string error;
  if (!DrawMaterialEditor(rollup.Editor(), picture, &error)) Fail("the rollup could not be drawn: " + error);
  width = picture.width, height = picture.height;
  rgba = std::move(picture.rgba);
}
