/*
 * Carries out the page's requests on one open map. Handle splits the target, checks that the
 * request is admitted, finds its route and runs the handler on the State, turning exceptions into
 * JSON errors. The State ties together the map, the rollup showing it, its settings and a watcher,
 * which must all move whenever the map is replaced. Undo and redo hold whole saved copies of the
 * map, and version rises as the rollup or map changes, so that the page can tell its picture is
 * old. A save goes through only while the file on disk still matches what was last read or
 * written.
 */
#include "tools/velmara/serve_session.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

#include "platform/headless_user.h"
#include "platform/rollup_picture.h"
#include "platform/sdk/scene_file.h"
#include "tools/png/png_writer.h"
#include "tools/sink/byte_sink.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/serve_page.h"
#include "tools/velmara/serve_state.h"
#include "tools/velmara/tool_error.h"

namespace http = boost::beast::http;
using namespace serve_detail;

namespace {

const char kTokenHeader[] = "X-Velmara-Token";

}  // namespace

// The map's full saved form serves both as an undo step and as the means of telling whether an
// edit changed anything.
Bytes serve_detail::SceneBytes(Texmap* map) {
  Bytes out;
  if (SaveSceneBytes({map}, out) != IO_OK) Fail("the map could not be saved");
  return out;
}

// The reference points into a table that lasts for the whole run, which lets Preview keep its
// address.
const ServeMapKind& serve_detail::MapNamed(const std::string& name) {
  const ServeMapKind* kind = ServeMapNamed(name);
  if (!kind) Refuse(http::status::bad_request, "channel must be " + ServeMapNames());
  return *kind;
}

// Undo and redo replace the map object, so the settings are pointed at the current one on each
// use. Go through this method rather than the settings member.
MapSettings& ServeSession::State::Settings() {
  settings->Rebind(map.get());
  return *settings;
}

// The rollup and the watcher let go of the old map before the assignment gives it up, and take the
// new one only once map holds it.
void ServeSession::State::Open(MapHolder next) {
  rollup.reset();
  watcher.ReplaceReference(0, nullptr, FALSE);
  map = std::move(next);
  watcher.ReplaceReference(0, map.get(), FALSE);
  rollup = std::make_unique<OpenRollup>(map.get());
}

// What refers to the map goes first, the map itself last.
void ServeSession::State::Close() {
  settings.reset();
  rollup.reset();
  watcher.ReplaceReference(0, nullptr, FALSE);
  map.Reset();
}

void ServeSession::State::Remember(Bytes before) {
  // Messages still waiting may carry part of the edit, so they are handled before the map is
  // compared.
  headless_user::PumpMessages();
  // A click that changes nothing leaves no undo step and keeps the redo steps.
  if (SceneBytes(map.get()) != before) {
    undo.push_back(std::move(before));
    // Beyond the limit the oldest step is dropped from the front; the newest is at the back.
    if (undo.size() > kServeUndoSteps) undo.pop_front();
    redo.clear();
  }
  // Raised even when the map is unchanged, because the rollup may look different after the input.
  version++;
}

void ServeSession::State::Restore(const Bytes& bytes) {
  std::vector<ReferenceTarget*> roots;
  if (LoadSceneBytes(bytes.data(), bytes.size(), roots) != IO_OK || roots.empty()) Fail("an undo step could not be read");
  // Only the first root is used. Any others from the load have no owner here and are deleted.
  for (size_t i = 1; i < roots.size(); i++) roots[i]->DeleteThis();
  // A press still in progress belongs to the state being left, so it is dropped without a release
  // or an undo step.
  pressed = nullptr;
  // The rollup moves to the restored map without being built again.
  MapHolder next(static_cast<Texmap*>(roots[0]));
  // The rollup and the watcher move over while map still holds the old object; assigning map first
  // could free it under them.
  rollup->SetThing(next.get());
  watcher.ReplaceReference(0, next.get(), FALSE);
  map = std::move(next);
  restores++;
  version++;
}

json ServeSession::State::Param(const json& body) {
  std::string name = JsonText(body, "name");
  auto v = body.find("value");
  if (v == body.end() || !(v->is_number() || v->is_boolean())) Refuse(http::status::bad_request, "missing or bad value");
  // Settings are assigned as text, so true becomes "1" and a number keeps its JSON form: a short
  // name of angle with the value 0.5 gives "angle=0.5".
  std::string text = v->is_boolean() ? (v->get<bool>() ? "1" : "0") : v->dump();
  try {
    const Setting& setting = Settings().Find(name);
    Change([&] { Settings().Assign(0, setting.shortName + "=" + text); });
  } catch (const ToolError& e) {
    // An unknown name or unusable value is the request's mistake; left to Handle, a ToolError
    // would be answered as an internal error.
    Refuse(http::status::bad_request, e.what());
  }
  return {{"ok", true}};
}

json ServeSession::State::ParamsJson() {
  json params = json::array();
  for (const Setting& s : Settings().All()) {
    const bool uvNumber = s.uvField >= 0 && s.type == "float";
    // Only settings edited as numbers are listed: those with a spinner, and the float fields of
    // the coordinates.
    if (!uvNumber && !(s.def && s.def->ctrl_type == TYPE_SPINNER)) continue;
    // Falls back to the internal name, then trims the colon and spaces a dialog label ends in:
    // "Blur: " becomes "Blur".
    std::string label = s.label.empty() ? s.internalName : s.label;
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
    json p = {{"name", s.shortName},
              {"label", label},
              {"group", uvNumber ? "Coordinates" : s.group},
              {"float", s.type == "float"},
              {"value", json::parse(Settings().FormatJson(s, 0))}};
    if (s.def) {
      const ParamDef& def = *s.def;
      const bool isFloat = def.type == TYPE_FLOAT;
      p["min"] = isFloat ? def.range_low_f : float(def.range_low_i);
      p["max"] = isFloat ? def.range_high_f : float(def.range_high_i);
      // A scale of zero or less gives no usable step, so 0.1 stands in; integers go by 1.
      p["step"] = isFloat ? (def.scale > 0 ? def.scale : 0.1f) : 1.0f;
      // Whether a setting is enabled is read from its live control, so it follows what the rollup
      // has greyed. Without a control it counts as enabled.
      HWND edit = def.ctrl_count > 0 ? GetDlgItem(rollup->Rollup(), def.ctrl_IDs[0]) : nullptr;
      p["enabled"] = edit ? IsWindowEnabled(edit) != 0 : true;
      if (edit) p["edit"] = def.ctrl_IDs[0];
    } else {
      // Settings without a definition reach this point only as coordinate numbers. They get a step
      // but no min or max.
      p["step"] = s.shortName == "angle" ? 1.0 : 0.01;
      p["enabled"] = true;
    }
    params.push_back(p);
  }
  return params;
}

json ServeSession::State::StateJson() {
  json params = ParamsJson();
  // Where the rollup's controls lie on the picture.
  json controls = json::array();
  for (HWND c = GetWindow(rollup->Rollup(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    int id = GetDlgCtrlID(c);
    // Labels commonly share the id -1, seen as 0xFFFF in 16 bits. Such ids cannot tell controls
    // apart, so they are left out.
    if (id <= 0 || id == 0xFFFF) continue;
    RECT r;
    GetWindowRect(c, &r);
    POINT a = {r.left, r.top};
    // These are the same editor client coordinates that Mouse and Menu take, so the page can send
    // a control's position straight back.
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
          {"sceneExists", sceneExisted},
          {"params", params},
          {"controls", controls}};
}

// With again null, the lock is waited for. With again given, a busy lock sets *again and returns
// nullopt at once, so the serving thread is not held up and the caller can retry. On the last try
// a busy lock becomes a refusal.
std::optional<json> ServeSession::State::SaveScene(bool* again, bool lastTry) {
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
  // Checked while the lock is held. It catches a file that has appeared, vanished or changed its
  // bytes since it was last read or written here.
  if (exists != sceneExisted || (exists && ReadSceneBytes(config.scene) != sceneOnDisk))
    Refuse(http::status::conflict, "the scene file changed on disk since it was read; not saved");
  SaveSceneMap(map.get(), config.scene);
  // The comparison for the next save uses what really is on disk, not what was meant to be
  // written.
  sceneOnDisk = ReadSceneBytes(config.scene);
  if (sceneOnDisk.empty()) Fail(config.scene + ": cannot be read back");
  sceneExisted = true;
  return json{{"ok", true}, {"bytes", sceneOnDisk.size()}};
}

void ServeSession::State::UpdateMap(MapChannel channel) {
  Interval valid = FOREVER;
  map->Update(0, valid);
  // A mono render turns the editor's colour bar grey, a colour render back; value and bump
  // leave it as it was.
  bool mono = channel == MapChannel::mono;
  // After a mono render, a value render finds mono false and lastRenderMono true, yet must change
  // nothing; hence the test of the channel as well.
  if (mono != lastRenderMono && (channel == MapChannel::color || channel == MapChannel::mono)) {
    lastRenderMono = mono;
    InvalidateRect(rollup->Gradient(), nullptr, FALSE);
    version++;
  }
}

std::string ServeSession::State::Picture(int width, int height, const ServeMapKind& kind, const std::string& format,
                                         bool tile) {
  UpdateMap(MapChannel(kind.channel));
  return ServeMapPicture(map.get(), kind, width, height, format, config.tempDir, tile);
}

// Keeps one picture, reused only while the map's version and every argument are unchanged. The
// returned reference is good until the next call that renders. If rendering throws, the cached
// picture and its key stay as they were.
const std::string& ServeSession::State::Preview(int width, int height, const ServeMapKind& kind, bool tile) {
  Cached& c = preview;
  if (c.png.empty() || c.mapVersion != MapVersion() || c.width != width || c.height != height || c.kind != &kind ||
      c.tile != tile) {
    c.png = Picture(width, height, kind, "png", tile);
    // The map's version is read after rendering, so a change caused by the Update inside Picture
    // does not make the new picture stale at once.
    c.mapVersion = MapVersion(), c.width = width, c.height = height, c.kind = &kind, c.tile = tile;
  }
  return c.png;
}

std::string ServeSession::State::RollupPng() {
  // Pending messages are handled first, so the drawing shows the controls after the latest input.
  headless_user::PumpMessages();
  RollupPicture picture;
  std::string error;
  if (!DrawMaterialEditor(rollup->Editor(), picture, &error)) Fail("the rollup could not be drawn: " + error);
  MemorySink sink;
  if (!EncodePngPixels(sink, picture.width, picture.height, 4, picture.rgba.data(), error)) Fail(error);
  return std::move(sink.bytes);
}

// format and name are results for the caller's reply headers. Channel defaults to color, format to
// png and tile to false; width and height must be given.
std::string ServeSession::State::Export(const json& body, std::string& format, std::string& name) {
  int width = JsonInt(body, "width", 1, kServeExportMax), height = JsonInt(body, "height", 1, kServeExportMax);
  const ServeMapKind& kind = MapNamed(body.contains("channel") ? JsonText(body, "channel") : "color");
  format = body.contains("format") ? JsonText(body, "format") : "png";
  // ServeMapPicture would turn an unknown format into an 8-bit PNG, so it has to be caught here.
  if (format != "png" && format != "png16" && format != "exr")
    Refuse(http::status::bad_request, "format must be png, png16 or exr");
  name = ServeDownloadName(config.scene, kind.name, format == "exr" ? "exr" : "png");
  if (body.contains("tile") && !body["tile"].is_boolean()) Refuse(http::status::bad_request, "tile must be true or false");
  bool tile = body.contains("tile") && body["tile"].get<bool>();
  return Picture(width, height, kind, format, tile);
}


ServeSession::ServeSession(VelmaraModule& module, const ServeConfig& config)
    : s_(std::make_unique<State>(module, config)) {
  struct stat st;
  s_->sceneExisted = stat(config.scene.c_str(), &st) == 0;
  MapHolder map;
  if (s_->sceneExisted) {
    // The bytes read are kept as the reference for SaveScene's check for changes on disk.
    map = LoadSceneMap(module, config.scene, &s_->sceneOnDisk);
  } else {
    // A new scene has no file to load, so an unwritable path is found at the start and not after
    // the editing is done.
    CheckWritable(config.scene);
    map = CreateMap(module);
  }
  // Must come before Open, which takes the map away from this local holder.
  s_->settings = std::make_unique<MapSettings>(module, map.get());
  s_->Open(std::move(map));
}

// Closing explicitly fixes the order of release, whatever the order of State's members.
ServeSession::~ServeSession() { s_->Close(); }

void ServeSession::SetPort(int port) { s_->config.port = port; }
uint64_t ServeSession::Version() const { return s_->version; }
bool ServeSession::SceneExisted() const { return s_->sceneExisted; }

namespace {

// One request as a route sees it.
struct Call {
  // The references point at Handle's locals, so a Call must not outlive the handler it is passed
  // to.
  const ServeRequest& req;
  const std::string& path;
  const std::string& query;
  const json& body;  // empty unless the route takes JSON
  bool* again;
  bool lastTry;
};

using RouteHandler = ServeResponse (*)(ServeSession::State& s, const Call& c);
struct Route {
  http::verb method;
  const char* path;
  bool jsonBody;
  RouteHandler handle;
};

// Undo and redo are one operation with the two stacks swapped. With undo holding A, B and the map
// at C, an undo takes B, puts C on redo and restores B, leaving A.
ServeResponse Step(ServeSession::State& s, const Call& c) {
  const bool undo = c.path == "/api/undo";
  auto& from = undo ? s.undo : s.redo;
  auto& to = undo ? s.redo : s.undo;
  // Skipping the five characters of "/api/" leaves "undo" or "redo" for the message.
  if (from.empty()) Refuse(http::status::conflict, "nothing to " + c.path.substr(5));
  Bytes step = std::move(from.back());
  from.pop_back();
  to.push_back(SceneBytes(s.map.get()));
  s.Restore(step);
  return ReplyJson(c.req, {{"ok", true}});
}

// Paths are matched whole and each appears once, which lets Handle answer a wrong method as soon
// as the path fits. A route marked true gets a parsed JSON object; gradient/load is false because
// its handler reads the request itself.
const Route kRoutes[] = {
    {http::verb::get, "/api/state", false, [](ServeSession::State& s, const Call& c) { return ReplyJson(c.req, s.StateJson()); }},
    {http::verb::get, "/api/rollup.png", false,
     [](ServeSession::State& s, const Call& c) { return Reply(c.req, http::status::ok, s.RollupPng(), "image/png"); }},
    {http::verb::get, "/api/preview.png", false,
     [](ServeSession::State& s, const Call& c) {
       int w = QueryInt(c.query, "w", 1, kServePreviewMax), h = QueryInt(c.query, "h", 1, kServePreviewMax);
       // A missing channel comes back empty and is refused as an unknown name, so preview, unlike
       // export, has no default.
       const ServeMapKind& kind = MapNamed(QueryValue(c.query, "channel"));
       std::string tile = QueryValue(c.query, "tile");
       if (!tile.empty() && tile != "0" && tile != "1") Refuse(http::status::bad_request, "tile must be 0 or 1");
       return Reply(c.req, http::status::ok, s.Preview(w, h, kind, tile == "1"), "image/png");
     }},
    {http::verb::get, "/api/three.js", false,
     [](ServeSession::State&, const Call& c) {
       if (kServeThreeSize == 0) Refuse(http::status::not_found, "this velmara was built without three.js (libjs-three)");
       std::string script(reinterpret_cast<const char*>(kServeThree), kServeThreeSize);
       return Reply(c.req, http::status::ok, std::move(script), "text/javascript; charset=utf-8");
     }},
    {http::verb::post, "/api/gradient/load", false,
     [](ServeSession::State& s, const Call& c) { return ReplyJson(c.req, s.LoadGradient(c.req, c.query)); }},
    {http::verb::post, "/api/mouse", true, [](ServeSession::State& s, const Call& c) { return ReplyJson(c.req, s.Mouse(c.body)); }},
    {http::verb::post, "/api/menu", true, [](ServeSession::State& s, const Call& c) { return ReplyJson(c.req, s.Menu(c.body)); }},
    {http::verb::post, "/api/param", true, [](ServeSession::State& s, const Call& c) { return ReplyJson(c.req, s.Param(c.body)); }},
    {http::verb::post, "/api/undo", true, Step},
    {http::verb::post, "/api/redo", true, Step},
    {http::verb::post, "/api/save", true,
     [](ServeSession::State& s, const Call& c) {
       std::optional<json> saved = s.SaveScene(c.again, c.lastTry);
       // Without a result, *again has been set and the empty response is only a filler, not an
       // answer to send.
       return saved ? ReplyJson(c.req, *saved) : ServeResponse();
     }},
    {http::verb::post, "/api/gradient/save", true,
     [](ServeSession::State& s, const Call& c) {
       std::string name;
       std::string file = s.SaveGradient(c.body, name);
       return ReplyDownload(c.req, std::move(file), "application/octet-stream", name);
     }},
    {http::verb::post, "/api/export", true,
     [](ServeSession::State& s, const Call& c) {
       std::string format, name;
       std::string picture = s.Export(c.body, format, name);
       return ReplyDownload(c.req, std::move(picture), format == "exr" ? "image/x-exr" : "image/png", name);
     }},
};

}  // namespace

bool ServeSession::Admits(const ServeRequest& req) const {
  std::string token;
  // The address is checked first; the token must then be given exactly once and match in full.
  return NamesUs(req, s_->config.port) && OnlyValue(req, kTokenHeader, token) && SameSecret(token, s_->config.token);
}

ServeResponse ServeSession::Handle(const ServeRequest& req, bool* again, bool lastTry) {
  State& s = *s_;
  try {
    std::string target(req.target());
    size_t q = target.find('?');
    std::string path = target.substr(0, q);
    // "/api/preview.png?w=256&h=256" splits into the path "/api/preview.png" and the query
    // "w=256&h=256".
    std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
    bool get = req.method() == http::verb::get, post = req.method() == http::verb::post;

    // The page holds no secret: it finds the token in its address's fragment, which the
    // browser sends to no server, and sends it with each request in a header. Nothing the
    // browser sends by itself (a cookie, say) grants anything.
    if (get && path == "/") {
      // The page itself is served on the address check alone, since the browser cannot yet send
      // the token when it first loads it.
      if (!NamesUs(req, s.config.port)) Refuse(http::status::forbidden, "forbidden");
      ServeResponse res = Reply(req, http::status::ok, kServePage, "text/html; charset=utf-8");
      res.set("Content-Security-Policy",
              "default-src 'self'; img-src 'self' blob: data:; style-src 'self' 'unsafe-inline'; "
              "script-src 'self' 'unsafe-inline'; frame-ancestors 'none'");
      return res;
    }
    // Comes before the lookup of routes, so a request that is not admitted gets the same answer
    // whether or not its path exists.
    if (!Admits(req)) Refuse(http::status::forbidden, "forbidden");
    if (!get && !post) Refuse(http::status::forbidden, "forbidden");
    if (req.body().size() > kServeBodyLimit) Refuse(http::status::payload_too_large, "the body is too large");

    for (const Route& route : kRoutes) {
      if (path != route.path) continue;
      if (req.method() != route.method) Refuse(http::status::method_not_allowed, "method not allowed");
      json body = route.jsonBody ? ParseBody(req) : json();
      return route.handle(s, Call{req, path, query, body, again, lastTry});
    }
    Refuse(http::status::not_found, "not found");
  } catch (const Refusal& r) {
    // Refusal does not derive from std::exception, so it needs its own handler; it alone carries a
    // status of its own.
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
  // The call returns an NTSTATUS, where 0 is success.
  if (BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    Fail("the system gave no random bytes for the access token");
#else
  size_t got = 0;
  // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop continues
  // from what it has until all 16 are filled.
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("the system gave no random bytes for the access token");
    got += size_t(n);
  }
#endif
  static const char hex[] = "0123456789abcdef";
  std::string out;
  // The high half of each byte goes first: 0xA7 becomes "a7". Sixteen bytes make a token of 32
  // characters, all of them fit for an address or a header.
  for (uint8_t b : bytes) out += hex[b >> 4], out += hex[b & 15];
  return out;
}
