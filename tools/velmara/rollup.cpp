#include "tools/velmara/rollup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <strings.h>

#include "editor/gradient_control.h"
#include "engine/gradient_key_codec.h"
#include "host/module_ids.h"
#include "platform/headless_user.h"
#include "platform/replace_file.h"
#include "platform/rollup_picture.h"
#include "tools/velmara/private_folder.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/tool_error.h"
#include "tools/velmara/text.h"


// CreateParamDlg adds the map's pages to the editor, and the page made from the IDD_VELMARA
// template is kept; if several matched, the last would win. The gradient control is looked up
// inside that page, so rollup_ has to be settled first. Once the constructor returns, dlg_,
// rollup_ and gradient_ are all non-null, and the other methods use them unchecked.
OpenRollup::OpenRollup(Texmap* map) {
  dlg_ = map->CreateParamDlg(editor_.Window(), &editor_);
  for (const auto& page : editor_.Pages())
    if (page.templateId == IDD_VELMARA) rollup_ = page.window;
  // A constructor that throws runs no destructor: what it made goes first.
  if (!dlg_ || !rollup_) Abandon("the map shows no parameter rollup");
  gradient_ = GetDlgItem(rollup_, IDC_GRADIENT);
  if (!gradient_) Abandon("the map's rollup has no gradient editor");
  headless_user::PumpMessages();
}

OpenRollup::~OpenRollup() {
  // Members are destroyed after this body, so editor_ is still alive while the dialog goes and
  // while the messages left over from that are handled.
  if (dlg_) dlg_->DeleteThis();
  headless_user::PumpMessages();
}

// Does the destructor's work for a half-built object and then fails with why. It does not return,
// so the constructor can go on using the handles after its checks.
void OpenRollup::Abandon(const std::string& why) {
  if (dlg_) dlg_->DeleteThis();
  dlg_ = nullptr;
  headless_user::PumpMessages();
  Fail(why);
}

// The window handles are not looked up again, so Rollup() and Gradient() name the same windows
// after the switch.
void OpenRollup::SetThing(Texmap* map) {
  dlg_->SetThing(map);
  headless_user::PumpMessages();
}

bool OpenRollup::BarMenuCommand(UINT command) {
  return MenuCommand(kLastColumn / 2, (kBarTop + kBarBottom) / 2, command);
}

// The popup record outlives the call that made it, so p.chosen alone proves nothing. If shown is 3
// before and after the click, chosen may still hold this command from the last call, and the
// result is false.
bool OpenRollup::MenuCommand(int x, int y, UINT command) {
  int before = headless_user::LastPopup().shown;
  headless_user::ChoosePopupItem(command);
  // Windows' file dialogs move the current folder to the chosen file's (a private folder
  // that is gone afterwards); the user's relative names must keep meaning what they did.
  std::error_code ec;
  // The error_code overloads do not throw. If the current folder cannot be read there is nothing
  // to go back to, and the restore is skipped.
  std::filesystem::path here = std::filesystem::current_path(ec);
  headless_user::Click(gradient_, x, y, true);
  if (!ec) std::filesystem::current_path(here, ec);
  const headless_user::PopupRecord& p = headless_user::LastPopup();
  bool chosen = p.shown > before && p.chosen == command;
  if (p.shown == before) headless_user::ChoosePopupItem(0);  // leave nothing queued
  return chosen;
}

// The layout is a key count, then that many keys of kStoredKeyBytes each. The checks go from the
// count's own bytes to its range to the bytes of the keys, so each decode stays within the buffer.
// Bytes after the last key are accepted here; callers that check a save compare the exact size
// themselves.
std::vector<SavedKey> GradientFileKeys(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (bytes.size() < kStoredIntBytes) Fail(path + ": not a gradient file (shorter than its key count)");
  int32_t count = DecodeStoredInt(bytes.data());
  // The range is tested before the size is computed, since a negative count cast to size_t would
  // become huge.
  if (count < 1 || count > kMaxKeys)
    Fail(path + ": not a gradient file (key count " + std::to_string(count) + ", must be 1 to 499)");
  size_t need = kStoredIntBytes + kStoredKeyBytes * size_t(count);
  if (bytes.size() < need)
    Fail(path + ": truncated gradient file (" + std::to_string(bytes.size()) + " bytes, " + std::to_string(count) +
         " keys need " + std::to_string(need) + ")");
  std::vector<SavedKey> keys;
  for (int i = 1; i <= count; i++) {
    // Keys are numbered from 1 but stored from 0, so key 1 starts right after the count and key 3
    // two key sizes further on.
    GradientKey k = DecodeStoredKey(bytes.data() + kStoredIntBytes + kStoredKeyBytes * size_t(i - 1));
    keys.push_back({i, k.position, k.red, k.green, k.blue});
  }
  return keys;
}


namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::string bytes = ReadWhole(path, kStoredIntBytes + kStoredKeyBytes * size_t(kMaxKeys));  // all a gradient file can hold
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Keys are matched by their place in the list, with position and colour compared; the number field
// is left out. The same keys in another order are a difference.
bool SameKeys(const std::vector<SavedKey>& a, const std::vector<SavedKey>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].position != b[i].position || a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue)
      return false;
  return true;
}

// Takes exactly count integers with nothing else around them: "10,20" gives 10 and 20, while "10,
// 20", "10," and an empty text are bad numbers, as from_chars skips no blanks and needs a digit.
// "10,20,30" parses but fails the count. Callers can therefore index the result up to count - 1
// without a check.
std::vector<int> Numbers(const std::string& action, const std::string& text, char sep, size_t count) {
  std::vector<int> out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (true) {
    int v;
    auto r = std::from_chars(p, end, v);
    // r.ec is tested first because v is still unset when from_chars fails. The range takes in
    // signed and unsigned 16-bit values; a tighter limit, such as 0 to 255 for a colour, is the
    // caller's to check.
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

// Empty parts are kept and there is at least one part: "1,2:3,4" at ':' gives "1,2" and "3,4",
// "a:" gives "a" and an empty part. The loop runs one past the last character so that the end
// closes the last part as a separator would.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); i++)
    if (i == s.size() || s[i] == sep) parts.push_back(s.substr(start, i - start)), start = i + 1;
  return parts;
}

}  // namespace

// The file is read and checked before the rollup opens, so a bad file is refused with its reason
// while the map is untouched.
void ApplyGradientFile(VelmaraModule&, Texmap* map, const std::string& path) {
  if (path.empty()) UsageFail("no gradient file named");
  std::vector<SavedKey> keys = GradientFileKeys(path, ReadFile(path));
  OpenRollup rollup(map);
  headless_user::AnswerFileDialog(path.c_str());
  int before = headless_user::LastFileDialog().shown;
  // A chosen menu item is not enough: the dialog count must rise too, which shows that a file
  // dialog opened for the queued answer.
  bool ran = rollup.BarMenuCommand(ID_GRADIENT_LOAD) && headless_user::LastFileDialog().shown > before;
  // Withdrawn before the failure check, so that an unused answer does not wait for some later
  // dialog.
  headless_user::WithdrawFileDialogAnswers();
  if (!ran) Fail(path + ": the gradient editor offered no \"Load Gradient\"");
  // Success is the map holding the file's keys, not merely as many of them.
  if (!SameKeys(MapKeys(map), keys)) Fail(path + ": the map did not take the gradient");
}

// The editor saves into a private folder, the result is held against the map's keys, and only then
// do the bytes go to path. The folder is declared before the rollup, so it is removed after the
// rollup has closed.
void ExportGradientFile(VelmaraModule&, Texmap* map, const std::string& path) {
  CheckWritable(path);
  PrivateFolder folder;
  OpenRollup rollup(map);
  std::string copy = folder.File("gradient.OG");
  headless_user::AnswerFileDialog(copy.c_str());
  int before = headless_user::LastFileDialog().shown;
  bool ran = rollup.BarMenuCommand(ID_GRADIENT_SAVE) && headless_user::LastFileDialog().shown > before;
  headless_user::WithdrawFileDialogAnswers();
  std::vector<SavedKey> keys = MapKeys(map);
  std::vector<uint8_t> bytes;
  if (ran) {
    // Opened only to see that the editor made the file; a missing one then ends in the message
    // below, which names the user's path and not the private copy.
    std::FILE* f = std::fopen(copy.c_str(), "rb");
    ran = f != nullptr;
    if (f) std::fclose(f);
  }
  if (ran) bytes = ReadFile(copy);
  // The exact size is asked for because GradientFileKeys accepts extra bytes at the end. It is
  // tested first, so a short or empty buffer gets this message instead of the parser's.
  if (!ran || bytes.size() != kStoredIntBytes + kStoredKeyBytes * keys.size() || !SameKeys(GradientFileKeys(path, bytes), keys))
    Fail(path + ": the gradient editor did not save the gradient");
  FileReplacer out;
  std::string error;
  if (!out.Begin(path, &error)) Fail(error);
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size()) {
    // Commit reports the stream's error.
  }
  if (!out.Commit(&error)) Fail(error);
}

namespace {
constexpr int kStripRow = (kStripTop + kStripBottom) / 2;
}

void EditorLeftClick(Texmap* map, int x) {
  OpenRollup rollup(map);
  headless_user::Click(rollup.Gradient(), x, kStripRow);
}

// For 10 to 13 the moves go to 10, 11 and 12, then eight times to 13, where the button is
// released. The loop stops short of toX because the resting moves supply it; with equal ends only
// those are sent.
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

// The colour is queued before the click because the chosen command can open the picker while
// MenuCommand is still running.
bool EditorKeyMenu(Texmap* map, int x, UINT command, const DWORD* color) {
  OpenRollup rollup(map);
  if (color) headless_user::SetColorPickerColors({*color}, true);
  return rollup.MenuCommand(x, kStripRow, command);
}

namespace {

// Only the centre of inner counts, so a control may stick out of its group box: 80 to 110 has its
// centre at 95 and lies in a box from 0 to 100, while 90 to 120 does not. The right and bottom
// edges are outside.
bool Inside(const RECT& outer, const RECT& inner) {
  long cx = (inner.left + inner.right) / 2, cy = (inner.top + inner.bottom) / 2;
  return cx >= outer.left && cx < outer.right && cy >= outer.top && cy < outer.bottom;
}

long Area(const RECT& r) { return long(r.right - r.left) * long(r.bottom - r.top); }

// The low four style bits hold the button type, but other classes use the same bits for other
// things, so the class is checked first. The -1 equals no BS_ type.
int ButtonKind(const RollupControl& c) { return Lower(c.className) == "button" ? int(c.style & 0xF) : -1; }

// Walks the direct children by sibling order. Lengths come from the calls themselves, so a failed
// one gives an empty string, and text beyond the buffer is cut.
std::vector<RollupControl> ListControls(HWND rollup) {
  std::vector<RollupControl> controls;
  for (HWND w = GetWindow(rollup, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    RollupControl c;
    c.id = GetDlgCtrlID(w);
    char buf[256];
    int n = GetClassNameA(w, buf, sizeof buf);
    c.className.assign(buf, size_t(n > 0 ? n : 0));
    n = GetWindowTextA(w, buf, sizeof buf);
    c.text.assign(buf, size_t(n > 0 ? n : 0));
    GetWindowRect(w, &c.rect);
    c.style = LONG(GetWindowLongA(w, GWL_STYLE));
    controls.push_back(c);
  }
  // Each control's smallest enclosing group box.
  for (RollupControl& c : controls) {
    // Pointers into controls stay good because the vector no longer grows here. A group box may
    // itself get an outer box's text, but not its own, and of two boxes of equal area the first is
    // kept.
    const RollupControl* best = nullptr;
    for (const RollupControl& g : controls)
      if (&g != &c && ButtonKind(g) == BS_GROUPBOX && Inside(g.rect, c.rect) && (!best || Area(g.rect) < Area(best->rect)))
        best = &g;
    if (best) c.group = best->text;
  }
  return controls;
}

// "Edit Settings..." reads edit-settings, "Delete Key #%i" delete-key.
std::string Slug(const std::string& text) {
  // Without a '#' the whole text is kept. Hyphens neither lead nor double, so "  U  Tile" gives
  // u-tile; a text with no letter or digit gives an empty slug.
  std::string t = text.substr(0, text.find('#'));
  std::string r;
  for (char c : Lower(t)) {
    if (c == '&') continue;  // a menu's access-key mark
    if (std::isalnum(static_cast<unsigned char>(c)))
      r += c;
    else if (!r.empty() && r.back() != '-')
      r += '-';
  }
  while (!r.empty() && r.back() == '-') r.pop_back();
  return r;
}

// Makes spelling loose when names are compared: "Delete_Key", "delete key" and "delete-key" all
// become deletekey.
std::string Squeezed(const std::string& s) {
  std::string r;
  for (char c : Lower(s))
    if (c != '-' && c != ' ' && c != '_') r += c;
  return r;
}

// Names are not made unique. IdOf takes the first match, so an item of the key menu goes before
// one of the grade menu with the same name, and an earlier control before a later one.
std::vector<EditName> NamesOf(VelmaraModule& m, const std::vector<RollupControl>& controls) {
  std::vector<EditName> names;
  for (int menuId : {IDR_KEYMENU, IDR_GRADE_MENU}) {
    // The loaded menu belongs to this function and is destroyed after its items are read; the
    // submenu goes with it.
    HMENU menu = LoadMenuA(HINSTANCE(m.handle), MAKEINTRESOURCEA(menuId));
    HMENU sub = menu ? GetSubMenu(menu, 0) : nullptr;
    for (int i = 0; sub && i < GetMenuItemCount(sub); i++) {
      UINT id = GetMenuItemID(sub, i);
      char buf[256];
      int n = GetMenuStringA(sub, UINT(i), buf, sizeof buf, MF_BYPOSITION);
      std::string text(buf, size_t(n > 0 ? n : 0));
      // GetMenuItemID gives 0 for a separator and -1 for an item that opens a submenu, and neither
      // can be chosen as a command.
      if (id != 0 && id != UINT(-1) && !Slug(text).empty()) names.push_back({"rclick", Slug(text), int(id), text});
    }
    if (menu) DestroyMenu(menu);
  }
  for (const RollupControl& c : controls) {
    int kind = ButtonKind(c);
    if (c.id <= 0 || c.text.empty()) continue;
    if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON) names.push_back({"button", Slug(c.text), c.id, c.text});
    if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX) names.push_back({"check", Slug(c.text), c.id, c.text});
    // Labels can repeat between radio groups, so the group's text goes in front; without a group
    // box the slug is the label's alone.
    if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON)
      names.push_back({"radio", Slug(c.group + " " + c.text), c.id, c.group + ": " + c.text});
  }
  return names;
}

// A number, or a name of the verb's.
int IdOf(const std::vector<EditName>& names, const std::string& verb, const std::string& action, const std::string& text) {
  int v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // Text counts as an id only if it is a number to its last character; "3d-view" is looked up as a
  // name. The id is not held against names, so callers must cope with one that fits nothing.
  if (!text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size()) return v;
  std::string list;
  for (const EditName& n : names)
    if (n.verb == verb) {
      if (Squeezed(n.name) == Squeezed(text)) return n.id;
      list += (list.empty() ? "" : ", ") + n.name;
    }
  UsageFail("--do " + action + ": no " + verb + " named \"" + text + "\" (" + list + ")");
}

}  // namespace

// The list holds copies and no window handles, so it stays usable after the rollup closes on
// return.
std::vector<RollupControl> RollupControls(Texmap* map) {
  OpenRollup rollup(map);
  return ListControls(rollup.Rollup());
}

std::vector<EditName> EditNames(VelmaraModule& m, Texmap* map) {
  OpenRollup rollup(map);
  return NamesOf(m, ListControls(rollup.Rollup()));
}

// All actions share one open rollup, and each is parsed only when its turn comes, so a bad third
// action fails after the first two have changed the map. Colours and file answers queued by one
// action are taken by a later click.
void RunEditActions(VelmaraModule& m, Texmap* map, const std::vector<std::string>& actions) {
  OpenRollup rollup(map);
  HWND g = rollup.Gradient();
  const std::vector<EditName> names = NamesOf(m, ListControls(rollup.Rollup()));
  RECT client{};
  GetClientRect(g, &client);
  auto inside = [&](const std::string& action, int x, int y) {
    if (x < client.left || x >= client.right || y < client.top || y >= client.bottom)
      Fail("--do " + action + ": outside the gradient editor (" + std::to_string(client.right) + " by " +
           std::to_string(client.bottom) + ")");
  };
  // A file dialog's answer waits for the dialog that takes it; one that none took is an error.
  std::string pendingAnswer;
  int pendingShown = 0;
  // pendingShown is the dialog count from when the answer was queued. If it has not risen by the
  // next file or cancel action, or by the end, the failure names the action that queued the
  // answer.
  auto checkAnswerTaken = [&] {
    if (!pendingAnswer.empty() && headless_user::LastFileDialog().shown == pendingShown)
      Fail("--do " + pendingAnswer + ": no file dialog took this answer");
    pendingAnswer.clear();
  };
  for (const std::string& action : actions) {
    // Only the first colon ends the verb, so a file path may hold colons of its own. Without one
    // the whole action is the verb and rest is empty.
    size_t colon = action.find(':');
    std::string verb = action.substr(0, colon);
    std::string rest = colon == std::string::npos ? std::string() : action.substr(colon + 1);
    if (verb == "click") {
      auto p = Numbers(action, rest, ',', 2);
      inside(action, p[0], p[1]);
      headless_user::Click(g, p[0], p[1]);
    } else if (verb == "drag") {
      auto ends = Split(rest, ':');
      if (ends.size() != 2) UsageFail("--do " + action + ": expected drag:X1,Y1:X2,Y2");
      auto a = Numbers(action, ends[0], ',', 2), b = Numbers(action, ends[1], ',', 2);
      // Only the start has to lie in the control; the end may lie beyond it.
      inside(action, a[0], a[1]);
      headless_user::MouseDown(g, a[0], a[1]);
      // A hand moves through the points between, not in one jump.
      const int steps = 8;
      // Multiplying before dividing spreads the rounding: from 10 to 20 the moves go to 11, 12,
      // 13, 15, 16, 17, 18 and 20, so the last lands exactly on the end.
      for (int i = 1; i <= steps; i++)
        headless_user::MouseMove(g, a[0] + (b[0] - a[0]) * i / steps, a[1] + (b[1] - a[1]) * i / steps, MK_LBUTTON);
      headless_user::MouseUp(g, b[0], b[1]);
    } else if (verb == "rclick") {
      auto parts = Split(rest, ':');
      if (parts.size() != 2) UsageFail("--do " + action + ": expected rclick:X,Y:CMD");
      auto p = Numbers(action, parts[0], ',', 2);
      int cmd = IdOf(names, verb, action, parts[1]);
      inside(action, p[0], p[1]);
      int shown = headless_user::LastFileDialog().shown;
      if (!rollup.MenuCommand(p[0], p[1], UINT(cmd)))
        Fail("--do " + action + ": no menu with an available command " + parts[1] + " at " + parts[0]);
      const headless_user::FileDialogRecord& d = headless_user::LastFileDialog();
      // A name the dialog refused (too long, or no such file to load) loads or saves nothing.
      if (d.shown > shown && !d.result && pendingAnswer.rfind("file:", 0) == 0)
        Fail("--do " + pendingAnswer + ": the file dialog refused this name");
      // A dialog that opened has taken the answer. A cancel leaves no result either, but its
      // action does not begin with file:, so the check above lets it pass.
      if (d.shown > shown) pendingAnswer.clear();
      if (cmd == ID_GRADIENT_SAVE && d.shown > shown && d.result) {
        // The editor says nothing when a save fails; the user is told here.
        std::vector<SavedKey> keys = MapKeys(map);
        // Stays empty when the file cannot be opened, which then fails the size test below.
        std::vector<uint8_t> bytes;
        std::FILE* f = std::fopen(d.path.c_str(), "rb");
        if (f) {
          std::fclose(f);
          bytes = ReadFile(d.path);
        }
        if (bytes.size() != kStoredIntBytes + kStoredKeyBytes * keys.size() || !SameKeys(GradientFileKeys(d.path, bytes), keys))
          Fail("--do " + action + ": the gradient was not saved to " + d.path);
      }
    } else if (verb == "color") {
      auto c = Numbers(action, rest, ',', 3);
      for (int v : c)
        if (v < 0 || v > 255) UsageFail("--do " + action + ": colour channels are 0 to 255");
      // RGB puts red in the lowest byte, so 255,136,0 becomes 0x000088FF.
      headless_user::SetColorPickerColors({DWORD(RGB(c[0], c[1], c[2]))}, true);
    } else if (verb == "file" || (verb == "cancel" && rest.empty())) {
      if (verb == "file" && rest.empty()) UsageFail("--do " + action + ": expected file:PATH");
      // Two answers cannot wait at once: a second file action with no dialog in between fails and
      // names the first.
      checkAnswerTaken();
      headless_user::AnswerFileDialog(verb == "file" ? rest.c_str() : nullptr);
      pendingAnswer = action;
      pendingShown = headless_user::LastFileDialog().shown;
    } else if (verb == "button" || verb == "radio" || verb == "check") {
      HWND control = GetDlgItem(rollup.Rollup(), IdOf(names, verb, action, rest));
      if (!control) UsageFail("--do " + action + ": the rollup has no control " + rest);
      char cls[64] = "";
      GetClassNameA(control, cls, sizeof cls);
      // IdOf lets plain numbers through, so the control may be of another kind than the verb.
      // Three-state boxes pass as check boxes here although NamesOf gives them no name; they are
      // reached by number.
      LONG type = GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK;
      bool fits = false;
      if (strcasecmp(cls, "Button") == 0) {
        bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
        bool check = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
        bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
        fits = verb == "radio" ? radio : verb == "check" ? check : push;
      } else {
        fits = false;
      }
      if (!fits) Fail("--do " + action + ": control " + rest + " is no " + (verb == "radio" ? "radio button" : verb == "check" ? "check box" : "button"));
      headless_user::ClickControl(control);
    } else {
      UsageFail("--do " + action + ": unknown action (click, drag, rclick, color, file, cancel, button, radio, check)");
    }
  }
  // The last action has no later one to check its answer.
  checkAnswerTaken();
}

// The outputs are written only after the drawing succeeded, so a failure leaves the caller's
// values as they were.
void DrawRollup(VelmaraModule&, Texmap* map, int& width, int& height, std::vector<uint8_t>& rgba) {
  OpenRollup rollup(map);
  headless_user::PumpMessages();
  RollupPicture picture;
  std::string error;
  if (!DrawMaterialEditor(rollup.Editor(), picture, &error)) Fail("the rollup could not be drawn: " + error);
  width = picture.width, height = picture.height;
  rgba = std::move(picture.rgba);
}
