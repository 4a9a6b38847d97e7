// The state behind velmara serve's requests: the map, its rollup, undo, the pictures. Its
// parts live in serve_session.cpp (the map, its settings and the scene), serve_input.cpp
// (the mouse and the menus on the rollup) and serve_gradient.cpp (gradient files).
#pragma once

// Boost's socket headers before windows.h.
#include "tools/velmara/serve_request.h"
#include "tools/velmara/serve_session.h"

#include <deque>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/module_ids.h"
#include "tools/velmara/map_shader.h"
#include "tools/velmara/params.h"
#include "tools/velmara/rollup.h"
#include "tools/velmara/serve_maps.h"

namespace serve_detail {

using nlohmann::json;
using Bytes = std::vector<uint8_t>;

constexpr UINT kEditSettings = ID_KEY_EDIT, kLoadGradient = ID_GRADIENT_LOAD, kSaveGradient = ID_GRADIENT_SAVE;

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

Bytes SceneBytes(Texmap* map);
// The map kind a request names, or a refusal that lists them.
const ServeMapKind& MapNamed(const std::string& name);

}  // namespace serve_detail

struct ServeSession::State {
  using json = nlohmann::json;
  using Bytes = serve_detail::Bytes;

  ServeConfig config;
  MapHolder map;
  serve_detail::ChangeWatcher watcher;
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
    const ServeMapKind* kind = nullptr;
    bool tile = false;
    std::string png;
  } preview;

  VelmaraModule& module;
  // The settings' names, learnt from the first map before its rollup opens (a second rollup
  // of the class beside the page's would take over its controls), then pointed at the map
  // of the moment.
  std::unique_ptr<MapSettings> settings;

  State(VelmaraModule& m, const ServeConfig& c) : config(c), module(m) {}

  MapSettings& Settings();

  void Open(MapHolder next);

  void Close();

  uint64_t MapVersion() const { return watcher.changes + restores; }

  // Runs a change of the map; what it changed can be undone.
  template <class F>
  void Change(F&& f) {
    Bytes before = serve_detail::SceneBytes(map.get());
    f();
    Remember(std::move(before));
  }
  void Remember(Bytes before);

  void Restore(const Bytes& bytes);

  HWND EditorWindow() { return rollup->Editor().Window(); }
  int PictureWidth() { return MaterialEditorStandIn::kWidth; }
  int PictureHeight() { return rollup->Editor().ContentHeight(); }

  // The window under a point of the rollup picture, and the point in its client area.
  HWND Target(int x, int y, POINT& client);

  void CheckPoint(int x, int y);

  json Mouse(const json& body);

  // Ends a press the page lost track of, as a release where it began.
  void Up();

  // A right click at (x, y); with command non-zero, that menu item is chosen when the click
  // opens a menu. Returns whether a menu opened and was answered as asked.
  bool RightClick(int x, int y, UINT command);

  json Menu(const json& body);

  json Param(const json& body);

  // The numbers the page offers as fields: the spinners' and the UV generator's offset,
  // tiling and angle, each under the one name the rollup shows.
  json ParamsJson();

  json StateJson();

  std::string TempPath(const char* name) const { return (std::filesystem::path(config.tempDir) / name).string(); }

  void UpdateMap(MapChannel channel);

  // The map's picture as velmara render writes it, after an Update at time 0: PNG at 8 or 16
  // bits, or EXR (half floats).
  std::string Picture(int width, int height, const ServeMapKind& kind, const std::string& format, bool tile);

  const std::string& Preview(int width, int height, const ServeMapKind& kind, bool tile);

  std::string RollupPng();

  // Under the scene's lock from the check to the replacement, as the other commands write.
  // Empty, with nothing done, when the lock is held elsewhere and the caller asks again.
  std::optional<json> SaveScene(bool* again, bool lastTry);

  json LoadGradient(const ServeRequest& req, const std::string& query);

  // The editor's Save Gradient at a point: its .OG file, or (format ggr) the same keys as
  // a GIMP gradient. name gets the download's name.
  std::string SaveGradient(const json& body, std::string& name);

  // The picture at a chosen size: 8-bit or 16-bit PNG, or EXR (half floats). name gets the
  // download's name, after the scene and the map.
  std::string Export(const json& body, std::string& format, std::string& name);
};
