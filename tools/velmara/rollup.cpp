#include "tools/velmara/rollup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <strings.h>

#include "host/module_ids.h"
#include "rollup_picture.h"
#include "sdk/material_editor.h"
#include "test_hooks.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/tool_error.h"
#include "replace_file.h"

namespace {


// The material editor showing the map's rollups, as long as it lives.
class OpenRollup {
 public:
  explicit OpenRollup(Texmap* map) {
    dlg_ = map->CreateParamDlg(editor_.Window(), &editor_);
    for (const auto& page : editor_.Pages())
      if (page.templateId == IDD_VELMARA) rollup_ = page.window;
    // A constructor that throws runs no destructor: what it made goes first.
    if (!dlg_ || !rollup_) Abandon("the map shows no parameter rollup");
    gradient_ = GetDlgItem(rollup_, IDC_GRADIENT);
    if (!gradient_) Abandon("the map's rollup has no gradient editor");
    test_hooks::PumpMessages();
  }
  ~OpenRollup() {
    if (dlg_) dlg_->DeleteThis();
    test_hooks::PumpMessages();
  }
  [[noreturn]] void Abandon(const std::string& why) {
    if (dlg_) dlg_->DeleteThis();
    dlg_ = nullptr;
    test_hooks::PumpMessages();
    Fail(why);
  }
  OpenRollup(const OpenRollup&) = delete;
  OpenRollup& operator=(const OpenRollup&) = delete;

  HWND Rollup() const { return rollup_; }
  HWND Gradient() const { return gradient_; }
  MaterialEditorStandIn& Editor() { return editor_; }

  // Right click at (x, y) of the gradient editor choosing command; false when no menu
  // opened there or the item could not be chosen.
  bool MenuCommand(int x, int y, UINT command) {
    int before = test_hooks::LastPopup().shown;
    test_hooks::ChoosePopupItem(command);
    test_hooks::Click(gradient_, x, y, true);
    const test_hooks::PopupRecord& p = test_hooks::LastPopup();
    bool chosen = p.shown > before && p.chosen == command;
    if (p.shown == before) test_hooks::ChoosePopupItem(0);  // leave nothing queued
    return chosen;
  }

 private:
  MaterialEditorStandIn editor_;
  ParamDlg* dlg_ = nullptr;
  HWND rollup_ = nullptr;
  HWND gradient_ = nullptr;
};

// A folder of our own for the file dialog's answer, removed with what it holds: the
// dialog then gets a short name that ends in .OG, so the file the user named is the one
// loaded, whatever its name or length.
class PrivateFolder {
 public:
  PrivateFolder() {
#ifdef _WIN32
    char base[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, base);
    if (n == 0 || n >= MAX_PATH) Fail("cannot find the folder for temporary files");
    std::random_device rd;
    for (int attempt = 0; attempt < 16 && path_.empty(); attempt++) {
      char name[32];
      std::snprintf(name, sizeof name, "velmara-%08x", rd());
      std::string candidate = std::string(base) + name;
      if (CreateDirectoryA(candidate.c_str(), nullptr)) path_ = candidate;
    }
    if (path_.empty()) Fail(std::string("cannot create a temporary folder in ") + base);
#else
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmara-XXXXXX";
    if (!mkdtemp(pattern.data())) Fail("cannot create a temporary folder: " + std::string(std::strerror(errno)));
    path_ = pattern;
#endif
  }
  ~PrivateFolder() {
    std::remove(File().c_str());
#ifdef _WIN32
    RemoveDirectoryA(path_.c_str());
#else
    rmdir(path_.c_str());
#endif
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
#ifdef _WIN32
  std::string File() const { return path_ + "\\gradient.OG"; }
#else
  std::string File() const { return path_ + "/gradient.OG"; }
#endif

 private:
  std::string path_;
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) Fail(path + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    bytes.insert(bytes.end(), buf, buf + n);
    if (bytes.size() > 4 + 16 * size_t(kMaxKeys)) break;  // all a gradient file can hold
  }
  bool failed = std::ferror(f);
  int e = errno;
  std::fclose(f);
  if (failed) Fail(path + ": " + std::strerror(e));
  return bytes;
}

int32_t Le32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The keys of a gradient file's bytes; refuses what the map's "Load Gradient" would not
// take, so the user hears why.
std::vector<SavedKey> GradientFileKeys(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 4) Fail(path + ": not a gradient file (shorter than its key count)");
  int32_t count = Le32(bytes.data());
  if (count < 1 || count > kMaxKeys)
    Fail(path + ": not a gradient file (key count " + std::to_string(count) + ", must be 1 to 499)");
  size_t need = 4 + 16 * size_t(count);
  if (bytes.size() < need)
    Fail(path + ": truncated gradient file (" + std::to_string(bytes.size()) + " bytes, " + std::to_string(count) +
         " keys need " + std::to_string(need) + ")");
  std::vector<SavedKey> keys;
  for (int i = 1; i <= count; i++) {
    const uint8_t* at = bytes.data() + 4 + 16 * size_t(i - 1);
    keys.push_back({i, Le32(at), Le32(at + 4), Le32(at + 8), Le32(at + 12)});
  }
  return keys;
}

bool SameKeys(const std::vector<SavedKey>& a, const std::vector<SavedKey>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].position != b[i].position || a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue)
      return false;
  return true;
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
  if (path.empty()) UsageFail("no gradient file named");
  std::vector<uint8_t> bytes = ReadFile(path);
  std::vector<SavedKey> keys = GradientFileKeys(path, bytes);
  PrivateFolder folder;
  std::FILE* copy = std::fopen(folder.File().c_str(), "wb");
  bool copied = copy && std::fwrite(bytes.data(), 1, bytes.size(), copy) == bytes.size();
  if (copy && std::fclose(copy) != 0) copied = false;
  if (!copied) Fail(path + ": cannot make a private copy: " + std::strerror(errno));
  OpenRollup rollup(map);
  test_hooks::AnswerFileDialog(folder.File().c_str());
  int before = test_hooks::LastFileDialog().shown;
  if (!rollup.MenuCommand(150, 15, ID_GRADIENT_LOAD) || test_hooks::LastFileDialog().shown == before)
    Fail(path + ": the gradient editor offered no \"Load Gradient\"");
  if (!SameKeys(MapKeys(map), keys)) Fail(path + ": the map did not take the gradient");
}

void ExportGradientFile(VelmaraModule&, Texmap* map, const std::string& path) {
  CheckWritable(path);
  PrivateFolder folder;
  OpenRollup rollup(map);
  test_hooks::AnswerFileDialog(folder.File().c_str());
  int before = test_hooks::LastFileDialog().shown;
  bool ran = rollup.MenuCommand(150, 15, ID_GRADIENT_SAVE) && test_hooks::LastFileDialog().shown > before;
  std::vector<SavedKey> keys = MapKeys(map);
  std::vector<uint8_t> bytes;
  if (ran) {
    std::FILE* f = std::fopen(folder.File().c_str(), "rb");
    ran = f != nullptr;
    if (f) std::fclose(f);
  }
  if (ran) bytes = ReadFile(folder.File());
  if (!ran || bytes.size() != 4 + 16 * keys.size() || !SameKeys(GradientFileKeys(path, bytes), keys))
    Fail(path + ": the gradient editor did not save the gradient");
  FileReplacer out;
  std::string error;
  if (!out.Begin(path, &error)) Fail(error);
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size()) {
    // Commit reports the stream's error.
  }
  if (!out.Commit(&error)) Fail(error);
}

void RunEditActions(VelmaraModule&, Texmap* map, const std::vector<std::string>& actions) {
  OpenRollup rollup(map);
  HWND g = rollup.Gradient();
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
  auto checkAnswerTaken = [&] {
    if (!pendingAnswer.empty() && test_hooks::LastFileDialog().shown == pendingShown)
      Fail("--do " + pendingAnswer + ": no file dialog took this answer");
    pendingAnswer.clear();
  };
  for (const std::string& action : actions) {
    size_t colon = action.find(':');
    std::string verb = action.substr(0, colon);
    std::string rest = colon == std::string::npos ? std::string() : action.substr(colon + 1);
    if (verb == "click") {
      auto p = Numbers(action, rest, ',', 2);
      inside(action, p[0], p[1]);
      test_hooks::Click(g, p[0], p[1]);
    } else if (verb == "drag") {
      auto ends = Split(rest, ':');
      if (ends.size() != 2) UsageFail("--do " + action + ": expected drag:X1,Y1:X2,Y2");
      auto a = Numbers(action, ends[0], ',', 2), b = Numbers(action, ends[1], ',', 2);
      inside(action, a[0], a[1]);
      test_hooks::MouseDown(g, a[0], a[1]);
      // A hand moves through the points between, not in one jump.
      const int steps = 8;
      for (int i = 1; i <= steps; i++)
        test_hooks::MouseMove(g, a[0] + (b[0] - a[0]) * i / steps, a[1] + (b[1] - a[1]) * i / steps, MK_LBUTTON);
      test_hooks::MouseUp(g, b[0], b[1]);
    } else if (verb == "rclick") {
      auto parts = Split(rest, ':');
      if (parts.size() != 2) UsageFail("--do " + action + ": expected rclick:X,Y:CMD");
      auto p = Numbers(action, parts[0], ',', 2);
      auto cmd = Numbers(action, parts[1], ',', 1);
      inside(action, p[0], p[1]);
      int shown = test_hooks::LastFileDialog().shown;
      if (!rollup.MenuCommand(p[0], p[1], UINT(cmd[0])))
        Fail("--do " + action + ": no menu with an available command " + parts[1] + " at " + parts[0]);
      const test_hooks::FileDialogRecord& d = test_hooks::LastFileDialog();
      if (cmd[0] == ID_GRADIENT_SAVE && d.shown > shown && d.result) {
        // The editor says nothing when a save fails; the user is told here.
        std::vector<SavedKey> keys = MapKeys(map);
        std::vector<uint8_t> bytes;
        std::FILE* f = std::fopen(d.path.c_str(), "rb");
        if (f) {
          std::fclose(f);
          bytes = ReadFile(d.path);
        }
        if (bytes.size() != 4 + 16 * keys.size() || !SameKeys(GradientFileKeys(d.path, bytes), keys))
          Fail("--do " + action + ": the gradient was not saved to " + d.path);
      }
    } else if (verb == "color") {
      auto c = Numbers(action, rest, ',', 3);
      for (int v : c)
        if (v < 0 || v > 255) UsageFail("--do " + action + ": colour channels are 0 to 255");
      test_hooks::SetColorPickerColors({DWORD(RGB(c[0], c[1], c[2]))}, true);
    } else if (verb == "file" || (verb == "cancel" && rest.empty())) {
      if (verb == "file" && rest.empty()) UsageFail("--do " + action + ": expected file:PATH");
      checkAnswerTaken();
      test_hooks::AnswerFileDialog(verb == "file" ? rest.c_str() : nullptr);
      pendingAnswer = action;
      pendingShown = test_hooks::LastFileDialog().shown;
    } else if (verb == "button" || verb == "radio" || verb == "check") {
      auto id = Numbers(action, rest, ',', 1);
      HWND control = GetDlgItem(rollup.Rollup(), id[0]);
      if (!control) UsageFail("--do " + action + ": the rollup has no control " + rest);
      char cls[64] = "";
      GetClassNameA(control, cls, sizeof cls);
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
      test_hooks::ClickControl(control);
    } else {
      UsageFail("--do " + action + ": unknown action (click, drag, rclick, color, file, cancel, button, radio, check)");
    }
  }
  checkAnswerTaken();
}

void DrawRollup(VelmaraModule&, Texmap* map, int& width, int& height, std::vector<uint8_t>& rgba) {
  OpenRollup rollup(map);
  test_hooks::PumpMessages();
  RollupPicture picture;
  std::string error;
  if (!DrawMaterialEditor(rollup.Editor(), picture, &error)) Fail("the rollup could not be drawn: " + error);
  width = picture.width, height = picture.height;
  rgba = std::move(picture.rgba);
}
