#include "tools/velmara/serve_session.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

#include "engine/gradient_key_codec.h"
#include "host/module_ids.h"
#include "platform/headless_user.h"
#include "platform/rollup_picture.h"
#include "platform/sdk/scene_file.h"
#include "tools/ggr/ggr.h"
#include "tools/png/png_writer.h"
#include "tools/velmara/gradient_words.h"
#include "tools/velmara/map_picture.h"
#include "tools/velmara/map_shader.h"
#include "tools/velmara/params.h"
#include "tools/velmara/rollup.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/serve_page.h"
#include "tools/velmara/tool_error.h"

namespace http = boost::beast::http;
using nlohmann::json;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr UINT kEditSettings = ID_KEY_EDIT, kLoadGradient = ID_GRADIENT_LOAD, kSaveGradient = ID_GRADIENT_SAVE;
const char kTokenHeader[] = "X-Velmara-Token";

// A refusal of the request: its status and the reason the page shows.
struct Refusal {
  http::status status;
  std::string reason;
};
[[noreturn]] void Refuse(http::status status, const std::string& reason) { throw Refusal{status, reason}; }

// Depends on the map as a material does: counts the map's change messages.
class ChangeWatcher : public ReferenceMaker {
 public:
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int) override { return map; }
  void SetReference(int, RefTargetHandle t) override { map = static_cast<Texmap*>(t); }
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage message) override {
    if (message == REFMSG_CHANGE) changes++;
    return REF_SUCCEED;
  }
  Texmap* map = nullptr;
  uint64_t changes = 0;
};

Bytes SceneBytes(Texmap* map) {
  Bytes out;
  if (SaveSceneBytes({map}, out) != IO_OK) Fail("the map could not be saved");
  return out;
}

// The file's bytes; false when there is no such file.
bool ReadWhole(const std::string& path, Bytes& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

void WriteWhole(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), std::streamsize(data.size()));
  if (!f.flush()) Fail("cannot write a temporary file: " + std::string(std::strerror(errno)));
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); i++) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Query values of the target; only plain letters, digits and '-' are kept, which is all the
// page sends.
std::string QueryValue(const std::string& query, const std::string& key) {
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    if (amp == std::string::npos) amp = query.size();
    std::string pair = query.substr(pos, amp - pos);
    size_t eq = pair.find('=');
    if (eq != std::string::npos && pair.substr(0, eq) == key) {
      std::string v = pair.substr(eq + 1);
      for (char c : v)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') Refuse(http::status::bad_request, "bad query value");
      return v;
    }
    pos = amp + 1;
  }
  return {};
}

int QueryInt(const std::string& query, const std::string& key, int low, int high) {
  std::string v = QueryValue(query, key);
  if (v.empty() || v.size() > 9) Refuse(http::status::bad_request, "missing or bad " + key);
  for (char c : v)
    if (c < '0' || c > '9') Refuse(http::status::bad_request, "bad " + key);
  int n = std::stoi(v);
  if (n < low || n > high)
    Refuse(http::status::bad_request, key + " must be " + std::to_string(low) + " to " + std::to_string(high));
  return n;
}

json ParseBody(const ServeRequest& req) {
  json j = json::parse(req.body(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) Refuse(http::status::bad_request, "the body is not a JSON object");
  return j;
}

int JsonInt(const json& j, const char* key, int low, int high) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) Refuse(http::status::bad_request, std::string("missing or bad ") + key);
  long long v = it->get<long long>();
  if (v < low || v > high)
    Refuse(http::status::bad_request, std::string(key) + " must be " + std::to_string(low) + " to " + std::to_string(high));
  return int(v);
}

std::string JsonText(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) Refuse(http::status::bad_request, std::string("missing or bad ") + key);
  return it->get<std::string>();
}

bool JsonFlag(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return false;
  if (!it->is_boolean()) Refuse(http::status::bad_request, std::string("bad ") + key);
  return it->get<bool>();
}

MapChannel ChannelNamed(const std::string& name) {
  if (name == "color") return MapChannel::color;
  if (name == "mono") return MapChannel::mono;
  if (name == "bump") return MapChannel::bump;
  if (name == "value") return MapChannel::value;
  Refuse(http::status::bad_request, "channel must be color, mono, value or bump");
}


// Group boxes and labels let the mouse through to what lies beneath, as on the screen.
bool Transparent(HWND h) {
  char cls[32] = "";
  GetClassNameA(h, cls, sizeof cls);
  LONG_PTR style = GetWindowLongPtrA(h, GWL_STYLE);
  std::string c = Lower(cls);
  if (c == "button") return (style & BS_TYPEMASK) == BS_GROUPBOX;
  if (c == "static") return (style & SS_NOTIFY) == 0;
  return false;
}

// The deepest visible child under a screen point.
HWND WindowAt(HWND parent, POINT screen) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c) || Transparent(c)) continue;
    RECT r;
    GetWindowRect(c, &r);
    if (screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom)
      return WindowAt(c, screen);
  }
  return parent;
}

}  // namespace

struct ServeSession::State {
  ServeConfig config;
  MapHolder map;
  ChangeWatcher watcher;
  std::unique_ptr<OpenRollup> rollup;
  uint64_t version = 1;
  uint64_t restores = 0;  // with the map's change messages, what the preview follows
  bool sceneExisted = false;
  Bytes sceneOnDisk;  // the file as last read or written
  std::deque<Bytes> undo, redo;
  // A press in progress: where it went, where it began, and the map before it.
  HWND pressed = nullptr;
  POINT pressedAt = {0, 0};
  Bytes beforePress;
  bool lastRenderMono = false;
  struct Cached {
    uint64_t mapVersion = 0;
    int width = 0, height = 0;
    MapChannel channel = MapChannel::color;
    std::string png;
  } preview;

  explicit State(const ServeConfig& c) : config(c) {}

  void Open(MapHolder next) {
    rollup.reset();
    watcher.ReplaceReference(0, nullptr, FALSE);
    map = std::move(next);
    watcher.ReplaceReference(0, map.get(), FALSE);
    rollup = std::make_unique<OpenRollup>(map.get());
  }

  void Close() {
    rollup.reset();
    watcher.ReplaceReference(0, nullptr, FALSE);
    map.Reset();
  }

  uint64_t MapVersion() const { return watcher.changes + restores; }

  // Runs a change of the map; what it changed can be undone.
  template <class F>
  void Change(F&& f) {
    Bytes before = SceneBytes(map.get());
    f();
    Remember(std::move(before));
  }
  void Remember(Bytes before) {
    headless_user::PumpMessages();
    if (SceneBytes(map.get()) != before) {
      undo.push_back(std::move(before));
      if (undo.size() > kServeUndoSteps) undo.pop_front();
      redo.clear();
    }
    version++;
  }

  void Restore(const Bytes& bytes) {
    std::vector<ReferenceTarget*> roots;
    if (LoadSceneBytes(bytes.data(), bytes.size(), roots) != IO_OK || roots.empty()) Fail("an undo step could not be read");
    for (size_t i = 1; i < roots.size(); i++) roots[i]->DeleteThis();
    pressed = nullptr;
    // The rollup moves to the restored map without being built again.
    MapHolder next(static_cast<Texmap*>(roots[0]));
    rollup->SetThing(next.get());
    watcher.ReplaceReference(0, next.get(), FALSE);
    map = std::move(next);
    restores++;
    version++;
  }

  HWND EditorWindow() { return rollup->Editor().Window(); }
  int PictureWidth() { return MaterialEditorStandIn::kWidth; }
  int PictureHeight() { return rollup->Editor().ContentHeight(); }

  // The window under a point of the rollup picture, and the point in its client area.
  HWND Target(int x, int y, POINT& client) {
    POINT p = {x, y};
    ClientToScreen(EditorWindow(), &p);
    HWND h = WindowAt(EditorWindow(), p);
    client = p;
    ScreenToClient(h, &client);
    return h;
  }

  void CheckPoint(int x, int y) {
    if (x < 0 || y < 0 || x >= PictureWidth() || y >= PictureHeight())
      Refuse(http::status::bad_request, "the point lies outside the rollup");
  }

  json Mouse(const json& body) {
    std::string event = JsonText(body, "event");
    int x = JsonInt(body, "x", -100000, 100000), y = JsonInt(body, "y", -100000, 100000);
    WPARAM keys = (JsonFlag(body, "shift") ? MK_SHIFT : 0) | (JsonFlag(body, "ctrl") ? MK_CONTROL : 0);
    POINT client;
    if (event == "down") {
      CheckPoint(x, y);
      if (pressed) Up();
      pressed = Target(x, y, client);
      pressedAt = client;
      beforePress = SceneBytes(map.get());
      headless_user::MouseDown(pressed, client.x, client.y, false, keys);
      version++;
    } else if (event == "move" || event == "up") {
      // A press keeps talking to its window, at most to its edges, as a hand on the control.
      if (!pressed) Refuse(http::status::conflict, "no button is pressed");
      POINT p = {x, y};
      ClientToScreen(EditorWindow(), &p);
      ScreenToClient(pressed, &p);
      RECT r;
      GetClientRect(pressed, &r);
      p.x = std::clamp<LONG>(p.x, 0, std::max<LONG>(r.right - 1, 0));
      p.y = std::clamp<LONG>(p.y, 0, std::max<LONG>(r.bottom - 1, 0));
      if (event == "move") {
        headless_user::MouseMove(pressed, p.x, p.y, keys | MK_LBUTTON);
        version++;
      } else {
        headless_user::MouseUp(pressed, p.x, p.y, false, keys);
        pressed = nullptr;
        Remember(std::move(beforePress));
      }
    } else {
      Refuse(http::status::bad_request, "event must be down, move or up");
    }
    return {{"ok", true}};
  }

  // Ends a press the page lost track of, as a release where it began.
  void Up() {
    headless_user::MouseUp(pressed, pressedAt.x, pressedAt.y);
    pressed = nullptr;
    Remember(std::move(beforePress));
  }

  // A right click at (x, y); with command non-zero, that menu item is chosen when the click
  // opens a menu. Returns whether a menu opened and was answered as asked.
  bool RightClick(int x, int y, UINT command) {
    CheckPoint(x, y);
    if (pressed) Up();
    POINT client;
    HWND h = Target(x, y, client);
    int before = headless_user::LastPopup().shown;
    headless_user::ChoosePopupItem(command);
    headless_user::Click(h, client.x, client.y, true);
    const headless_user::PopupRecord& p = headless_user::LastPopup();
    bool shown = p.shown > before;
    if (!shown) headless_user::ChoosePopupItem(0);
    return shown && p.chosen == command;
  }

  json Menu(const json& body) {
    int x = JsonInt(body, "x", -100000, 100000), y = JsonInt(body, "y", -100000, 100000);
    if (!body.contains("command")) {
      // Learn the menu as the editor builds it for this point, choosing nothing.
      json items = json::array();
      Change([&] {
        int before = headless_user::LastPopup().shown;
        RightClick(x, y, 0);
        const headless_user::PopupRecord& p = headless_user::LastPopup();
        if (p.shown == before) return;
        for (const headless_user::PopupItem& item : p.items) {
          if (item.flags & MF_SEPARATOR) {
            items.push_back({{"separator", true}});
            continue;
          }
          items.push_back({{"command", item.id},
                           {"text", item.text},
                           {"grayed", (item.flags & (MF_GRAYED | MF_DISABLED)) != 0}});
        }
      });
      return {{"items", items}};
    }
    int command = JsonInt(body, "command", 1, 0xFFFF);
    if (command == int(kLoadGradient) || command == int(kSaveGradient))
      Refuse(http::status::bad_request, "load and save a gradient through their own requests");
    if (command == int(kEditSettings)) {
      int rgb[3];
      try {
        ParseColour(JsonText(body, "color"), "color", rgb);
      } catch (const ToolError& e) {
        Refuse(http::status::bad_request, e.what());
      }
      headless_user::SetColorPickerColors({DWORD(RGB(rgb[0], rgb[1], rgb[2]))}, true);
    }
    bool chosen = false;
    Change([&] { chosen = RightClick(x, y, UINT(command)); });
    headless_user::SetColorPickerColors({}, false);
    if (!chosen) Refuse(http::status::conflict, "the menu there has no available command " + std::to_string(command));
    return {{"ok", true}};
  }

  json Param(const json& body) {
    std::string name = JsonText(body, "name");
    auto v = body.find("value");
    if (v == body.end() || !(v->is_number() || v->is_boolean())) Refuse(http::status::bad_request, "missing or bad value");
    IParamBlock2* pb = MapParams(map.get());
    const ParamDef* def = FindParam(pb->GetDesc(), name);
    if (!def) Refuse(http::status::bad_request, "unknown parameter");
    std::string text = v->is_boolean() ? (v->get<bool>() ? "1" : "0") : v->dump();
    try {
      Change([&] { AssignParam(pb, 0, std::string(def->int_name) + "=" + text); });
    } catch (const ToolError& e) {
      Refuse(http::status::bad_request, e.what());
    }
    return {{"ok", true}};
  }

  json StateJson() {
    IParamBlock2* pb = MapParams(map.get());
    ParamBlockDesc2* desc = pb->GetDesc();
    json params = json::array();
    for (int i = 0; i < desc->Count(); i++) {
      const ParamDef& def = desc->GetParamDef(i);
      if (def.ctrl_type != TYPE_SPINNER) continue;
      bool isFloat = def.type == TYPE_FLOAT;
      json p = {{"name", def.int_name}, {"id", ParamShortName(def)}, {"float", isFloat}};
      Interval iv = FOREVER;
      if (isFloat) {
        float f = 0;
        pb->GetValue(def.ID, 0, f, iv);
        p["value"] = f;
        p["min"] = def.range_low_f, p["max"] = def.range_high_f;
        p["step"] = def.scale > 0 ? def.scale : 0.1f;
      } else {
        int n = 0;
        pb->GetValue(def.ID, 0, n, iv);
        p["value"] = n;
        p["min"] = def.range_low_i, p["max"] = def.range_high_i;
        p["step"] = 1;
      }
      HWND edit = def.ctrl_count > 0 ? GetDlgItem(rollup->Rollup(), def.ctrl_IDs[0]) : nullptr;
      p["enabled"] = edit ? IsWindowEnabled(edit) != 0 : true;
      params.push_back(p);
    }
    // Where the rollup's controls lie on the picture.
    json controls = json::array();
    for (HWND c = GetWindow(rollup->Rollup(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      int id = GetDlgCtrlID(c);
      if (id <= 0 || id == 0xFFFF) continue;
      RECT r;
      GetWindowRect(c, &r);
      POINT a = {r.left, r.top};
      ScreenToClient(EditorWindow(), &a);
      controls.push_back({{"id", id}, {"x", a.x}, {"y", a.y}, {"w", r.right - r.left}, {"h", r.bottom - r.top}});
    }
    std::string scene = config.scene;
    size_t slash = scene.find_last_of("/\\");
    return {{"version", version},
            {"mapVersion", MapVersion()},
            {"width", PictureWidth()},
            {"height", PictureHeight()},
            {"undo", undo.size()},
            {"redo", redo.size()},
            {"scene", slash == std::string::npos ? scene : scene.substr(slash + 1)},
            {"params", params},
            {"controls", controls}};
  }

  std::string TempPath(const char* name) const { return (std::filesystem::path(config.tempDir) / name).string(); }

  std::string EncodePng(int width, int height, int channels, const uint8_t* pixels) {
    std::string path = TempPath("picture.png"), error;
    if (!WritePng(path, width, height, channels, pixels, error)) Fail(error);
    return TakePicture(path);
  }

  // A picture written to the private folder, read back and removed.
  static std::string TakePicture(const std::string& path) {
    Bytes bytes;
    bool read = ReadWhole(path, bytes);
    std::remove(path.c_str());
    if (!read) Fail("the picture could not be read back");
    return std::string(bytes.begin(), bytes.end());
  }

  void UpdateMap(MapChannel channel) {
    Interval valid = FOREVER;
    map->Update(0, valid);
    // A mono render turns the editor's colour bar grey, a colour render back; value and bump
    // leave it as it was.
    bool mono = channel == MapChannel::mono;
    if (mono != lastRenderMono && (channel == MapChannel::color || channel == MapChannel::mono)) {
      lastRenderMono = mono;
      InvalidateRect(rollup->Gradient(), nullptr, FALSE);
      version++;
    }
  }

  // The map's picture as velmara render writes it, after an Update at time 0: PNG at 8 or 16
  // bits, or EXR (half floats).
  std::string Picture(int width, int height, MapChannel channel, const std::string& format) {
    UpdateMap(channel);
    MapPicture picture;
    picture.channel = channel;
    picture.grid.width = width;
    picture.grid.height = height;
    picture.exr = format == "exr";
    picture.depth = format == "png16" ? 16 : 8;
    unsigned cores = std::thread::hardware_concurrency();
    picture.threads = cores == 0 ? 1 : int(cores);
    std::string path = TempPath(picture.exr ? "picture.exr" : "picture.png");
    WriteMapPicture(map.get(), picture, 0, path);
    return TakePicture(path);
  }

  const std::string& Preview(int width, int height, MapChannel channel) {
    Cached& c = preview;
    if (c.png.empty() || c.mapVersion != MapVersion() || c.width != width || c.height != height || c.channel != channel) {
      c.png = Picture(width, height, channel, "png");
      c.mapVersion = MapVersion(), c.width = width, c.height = height, c.channel = channel;
    }
    return c.png;
  }

  std::string RollupPng() {
    headless_user::PumpMessages();
    RollupPicture picture;
    std::string error;
    if (!DrawMaterialEditor(rollup->Editor(), picture, &error)) Fail("the rollup could not be drawn: " + error);
    return EncodePng(picture.width, picture.height, 4, picture.rgba.data());
  }

  // Under the scene's lock from the check to the replacement, as the other commands write.
  // Empty, with nothing done, when the lock is held elsewhere and the caller asks again.
  std::optional<json> SaveScene(bool* again, bool lastTry) {
    SceneLock lock(config.scene, again ? 0 : kSceneLockWaitMs);
    if (!lock.Held()) {
      if (again && !lastTry) {
        *again = true;
        return std::nullopt;
      }
      Refuse(http::status::locked, lock.Busy() + "; not saved");
    }
    struct stat st;
    bool exists = stat(config.scene.c_str(), &st) == 0;
    if (exists != sceneExisted || (exists && ReadSceneBytes(config.scene) != sceneOnDisk))
      Refuse(http::status::conflict, "the scene file changed on disk since it was read; not saved");
    SaveSceneMap(map.get(), config.scene);
    sceneOnDisk = ReadSceneBytes(config.scene);
    if (sceneOnDisk.empty()) Fail(config.scene + ": cannot be read back");
    sceneExisted = true;
    return json{{"ok", true}, {"bytes", sceneOnDisk.size()}};
  }

  json LoadGradient(const ServeRequest& req, const std::string& query) {
    int x = QueryInt(query, "x", 0, 100000), y = QueryInt(query, "y", 0, 100000);
    std::string ext = Lower(QueryValue(query, "ext"));
    if (ext != "og" && ext != "ggr") Refuse(http::status::bad_request, "a gradient file is .OG or .ggr");
    // The editor reads .OG files only: a GIMP gradient reaches it as the keys that fit it.
    std::string og = req.body();
    if (ext == "ggr") {
      ggr::Gradient gradient;
      std::vector<ggr::Key> keys;
      std::string error;
      if (!ggr::LooksLikeGgr(og) || !ggr::Parse(og, &gradient, &error) || !ggr::FitKeys(gradient, &keys, nullptr, &error))
        Refuse(http::status::unprocessable_entity, "not a GIMP gradient" + (error.empty() ? "" : ": " + error));
      og.assign(kStoredIntBytes + kStoredKeyBytes * keys.size(), '\0');
      auto* out = reinterpret_cast<uint8_t*>(og.data());
      EncodeStoredInt(int32_t(keys.size()), out);
      for (size_t i = 0; i < keys.size(); i++)
        EncodeStoredKey({keys[i].position, keys[i].red, keys[i].green, keys[i].blue},
                        out + kStoredIntBytes + kStoredKeyBytes * i);
    }
    try {
      GradientFileKeys("the upload", Bytes(og.begin(), og.end()));
    } catch (const ToolError& e) {
      Refuse(http::status::unprocessable_entity, e.what());
    }
    std::string path = TempPath("upload.OG");
    WriteWhole(path, og);
    struct Remove {
      std::string p;
      ~Remove() { std::remove(p.c_str()); }
    } remove{path};
    bool chosen = false;
    int dialogs = headless_user::LastFileDialog().shown;
    Change([&] {
      headless_user::AnswerFileDialog(path.c_str());
      chosen = RightClick(x, y, kLoadGradient);
      headless_user::WithdrawFileDialogAnswers();  // left over where no dialog took it
    });
    if (!chosen || headless_user::LastFileDialog().shown == dialogs)
      Refuse(http::status::conflict, "no \"Load Gradient\" at that point");
    return {{"ok", true}};
  }

  std::string SaveGradient(const json& body) {
    int x = JsonInt(body, "x", 0, 100000), y = JsonInt(body, "y", 0, 100000);
    std::string path = TempPath("download.OG");
    std::remove(path.c_str());
    headless_user::AnswerFileDialog(path.c_str());
    bool chosen = RightClick(x, y, kSaveGradient);
    headless_user::WithdrawFileDialogAnswers();
    version++;
    Bytes bytes;
    bool ok = chosen && ReadWhole(path, bytes);
    std::remove(path.c_str());
    if (!chosen) Refuse(http::status::conflict, "no \"Save Gradient\" at that point");
    if (!ok) Fail("the gradient editor wrote no file");
    return std::string(bytes.begin(), bytes.end());
  }

  // The picture at a chosen size: 8-bit or 16-bit PNG, or EXR (half floats).
  std::string Export(const json& body, std::string& format) {
    int width = JsonInt(body, "width", 1, kServeExportMax), height = JsonInt(body, "height", 1, kServeExportMax);
    MapChannel channel = ChannelNamed(body.contains("channel") ? JsonText(body, "channel") : "color");
    format = body.contains("format") ? JsonText(body, "format") : "png";
    if (format != "png" && format != "png16" && format != "exr")
      Refuse(http::status::bad_request, "format must be png, png16 or exr");
    return Picture(width, height, channel, format);
  }
};

ServeSession::ServeSession(VelmaraModule& module, const ServeConfig& config)
    : s_(std::make_unique<State>(config)) {
  struct stat st;
  s_->sceneExisted = stat(config.scene.c_str(), &st) == 0;
  if (s_->sceneExisted) {
    s_->Open(LoadSceneMap(module, config.scene, &s_->sceneOnDisk));
  } else {
    CheckWritable(config.scene);
    s_->Open(CreateMap(module));
  }
}

ServeSession::~ServeSession() { s_->Close(); }

void ServeSession::SetPort(int port) { s_->config.port = port; }
uint64_t ServeSession::Version() const { return s_->version; }

namespace {

ServeResponse Reply(const ServeRequest& req, http::status status, std::string body, const char* type) {
  ServeResponse res{status, req.version()};
  res.set(http::field::content_type, type);
  res.set(http::field::cache_control, "no-store");
  res.set("X-Content-Type-Options", "nosniff");
  res.set("X-Frame-Options", "DENY");
  res.set("Referrer-Policy", "no-referrer");
  res.keep_alive(req.keep_alive());
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

ServeResponse ReplyJson(const ServeRequest& req, const json& j, http::status status = http::status::ok) {
  return Reply(req, status, j.dump(), "application/json");
}

// The one value of a header given once; false when it is missing or given twice.
bool OnlyValue(const ServeRequest& req, const std::string& name, std::string& value) {
  if (req.count(name) != 1) return false;
  value = std::string(req[name]);
  return true;
}

// Whether the request names our own address: other names would let a foreign site's name
// point at us. A header given twice is one that another reader might take differently.
bool NamesUs(const ServeRequest& req, int port) {
  const std::string p = std::to_string(port);
  std::string host, origin;
  if (!OnlyValue(req, "Host", host) || (host != "127.0.0.1:" + p && host != "localhost:" + p)) return false;
  if (req.count("Origin") > 1) return false;
  return !OnlyValue(req, "Origin", origin) || origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
}

}  // namespace

bool ServeSession::Admits(const ServeRequest& req) const {
  std::string token;
  return NamesUs(req, s_->config.port) && OnlyValue(req, kTokenHeader, token) && SameSecret(token, s_->config.token);
}

ServeResponse ServeSession::Handle(const ServeRequest& req, bool* again, bool lastTry) {
  State& s = *s_;
  try {
    std::string target(req.target());
    size_t q = target.find('?');
    std::string path = target.substr(0, q);
    std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
    bool get = req.method() == http::verb::get, post = req.method() == http::verb::post;

    // The page holds no secret: it finds the token in its address's fragment, which the
    // browser sends to no server, and sends it with each request in a header. Nothing the
    // browser sends by itself (a cookie, say) grants anything.
    if (get && path == "/") {
      if (!NamesUs(req, s.config.port)) Refuse(http::status::forbidden, "forbidden");
      ServeResponse res = Reply(req, http::status::ok, kServePage, "text/html; charset=utf-8");
      res.set("Content-Security-Policy",
              "default-src 'self'; img-src 'self' blob: data:; style-src 'self' 'unsafe-inline'; "
              "script-src 'self' 'unsafe-inline'; frame-ancestors 'none'");
      return res;
    }
    if (!Admits(req)) Refuse(http::status::forbidden, "forbidden");
    if (!get && !post) Refuse(http::status::forbidden, "forbidden");
    if (req.body().size() > kServeBodyLimit) Refuse(http::status::payload_too_large, "the body is too large");

    if (get) {
      if (path == "/api/state") return ReplyJson(req, s.StateJson());
      if (path == "/api/rollup.png") return Reply(req, http::status::ok, s.RollupPng(), "image/png");
      if (path == "/api/preview.png") {
        int w = QueryInt(query, "w", 1, kServePreviewMax), h = QueryInt(query, "h", 1, kServePreviewMax);
        MapChannel channel = ChannelNamed(QueryValue(query, "channel"));
        return Reply(req, http::status::ok, s.Preview(w, h, channel), "image/png");
      }
      Refuse(http::status::not_found, "not found");
    }
    if (path == "/api/gradient/load") return ReplyJson(req, s.LoadGradient(req, query));
    json body = ParseBody(req);
    if (path == "/api/mouse") return ReplyJson(req, s.Mouse(body));
    if (path == "/api/menu") return ReplyJson(req, s.Menu(body));
    if (path == "/api/param") return ReplyJson(req, s.Param(body));
    if (path == "/api/undo" || path == "/api/redo") {
      auto& from = path == "/api/undo" ? s.undo : s.redo;
      auto& to = path == "/api/undo" ? s.redo : s.undo;
      if (from.empty()) Refuse(http::status::conflict, "nothing to " + path.substr(5));
      Bytes step = std::move(from.back());
      from.pop_back();
      to.push_back(SceneBytes(s.map.get()));
      s.Restore(step);
      return ReplyJson(req, {{"ok", true}});
    }
    if (path == "/api/save") {
      std::optional<json> saved = s.SaveScene(again, lastTry);
      return saved ? ReplyJson(req, *saved) : ServeResponse();
    }
    if (path == "/api/gradient/save") {
      ServeResponse res = Reply(req, http::status::ok, s.SaveGradient(body), "application/octet-stream");
      res.set(http::field::content_disposition, "attachment; filename=\"gradient.OG\"");
      return res;
    }
    if (path == "/api/export") {
      std::string format;
      std::string picture = s.Export(body, format);
      bool exr = format == "exr";
      ServeResponse res = Reply(req, http::status::ok, std::move(picture), exr ? "image/x-exr" : "image/png");
      res.set(http::field::content_disposition,
              exr ? "attachment; filename=\"velmara.exr\"" : "attachment; filename=\"velmara.png\"");
      return res;
    }
    Refuse(http::status::not_found, "not found");
  } catch (const Refusal& r) {
    return ReplyJson(req, {{"error", r.reason}}, r.status);
  } catch (const ToolError& e) {
    return ReplyJson(req, {{"error", e.what()}}, http::status::internal_server_error);
  } catch (const std::exception& e) {
    return ReplyJson(req, {{"error", e.what()}}, http::status::internal_server_error);
  }
}

std::string NewAccessToken() {
  uint8_t bytes[16];
#ifdef _WIN32
  if (BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    Fail("the system gave no random bytes for the access token");
#else
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("the system gave no random bytes for the access token");
    got += size_t(n);
  }
#endif
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) out += hex[b >> 4], out += hex[b & 15];
  return out;
}
