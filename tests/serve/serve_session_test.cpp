// The request handler of velmara serve, called directly: security, the rollup's mouse and
// menus, parameters, undo, saving and the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/inotify.h>
#endif

#include "host/module_ids.h"
#include "tests/temp_dir.h"
#include "tests/tool/png_decode.h"
#include "tools/velmara/map_picture.h"
#include "tools/velmara/private_folder.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/serve_session.h"

namespace http = boost::beast::http;
using nlohmann::json;

namespace {

// Drives the request handler of the serve command in-process: tests describe a request as an Ask,
// the fixture turns it into an HTTP message, and the session answers it with no socket in between.
// State is observed from outside, through the JSON state, the scene file read back from disk, the
// bytes of returned pictures and the contents of the private temporary folder. Many tests find a
// rollup control's corner in the state first and send mouse or menu coordinates relative to it.
// Saving is an explicit request, so edits reach the disk only after one, and the key helpers
// depend on that order.
constexpr int kPort = 18080;
const char kToken[] = "0123456789abcdef0123456789abcdef";

// The plugin folder comes from the VELMARA_BUILD_DIR environment variable; without it the current
// directory is searched, so a run by hand must start in the build folder or set the variable.
VelmaraModule& Module() {
  GlobalOptions g;
  const char* dir = std::getenv("VELMARA_BUILD_DIR");
  g.plugins = dir ? dir : ".";
  return LoadVelmaraModule(g);
}

// A file that cannot be opened gives an empty vector and no error. Tests that compare two reads
// therefore first assert that the save which writes the file succeeded.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. The stream is a temporary that closes at the end of the statement, so
// the bytes are flushed before the function returns and the session can see them at once.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Packs integers as four bytes each, lowest first, independent of the host's byte order: 300
// becomes 2c 01 00 00. The cast to unsigned before the shift keeps a negative number's bit
// pattern.
std::vector<uint8_t> Le32(const std::vector<int32_t>& v) {
  std::vector<uint8_t> out;
  for (int32_t x : v)
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(uint32_t(x) >> (8 * i)));
  return out;
}

const std::string kOurs = "127.0.0.1:" + std::to_string(kPort);

// A request in short form. The defaults matter: an empty pair of braces means an authorised GET of
// /api/state, which is how tests write a plain state query. An empty host leaves the Host header
// out altogether, instead of sending an empty one.
struct Ask {
  Ask(http::verb verb = http::verb::get, std::string target = "/api/state", std::string body = "", bool token = true,
      std::string host = kOurs)
      : verb(verb), target(std::move(target)), body(std::move(body)), token(token), host(std::move(host)) {}
  http::verb verb;
  std::string target, body;
  bool token;
  std::string host;
  std::vector<std::pair<std::string, std::string>> more;  // further headers, as given
};

// Gives each test two fresh folders, one for the scene and one that the session uses for its
// temporary files, plus a session on a scene path where no file exists yet. Tests that need
// another scene path assign it and call Start again.
class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = dir.File("map.max");
    Start();
  }
  // Also serves to restart in the middle of a test. The new session is built before the old one is
  // destroyed, because the assignment happens last; unsaved edits of the old one are lost.
  void Start() {
    ServeConfig c;
    c.scene = scene;
    c.token = kToken;
    c.tempDir = temp.Path().string();
    c.port = kPort;
    session = std::make_unique<ServeSession>(Module(), c);
  }

  static ServeRequest Request(const Ask& a) {
    // The number 11 is Beast's way of writing HTTP/1.1.
    ServeRequest req{a.verb, a.target, 11};
    if (!a.host.empty()) req.set(http::field::host, a.host);
    if (a.token) req.set("X-Velmara-Token", kToken);
    // insert adds a second field of the same name where set would replace the first. The cases
    // with a doubled token, Host or Origin depend on this.
    for (const auto& [name, value] : a.more) req.insert(name, value);
    req.body() = a.body;
    // Sets Content-Length from the body, so it has to come after the body is assigned.
    req.prepare_payload();
    return req;
  }
  ServeResponse Send(const Ask& a) { return session->Handle(Request(a)); }
  ServeResponse Post(const std::string& target, const json& body) {
    // The token and the right Host come from the Ask defaults, so a request made this way is
    // refused only for its target, its content or the state of the session.
    return Send({http::verb::post, target, body.dump()});
  }
  json State() {
    ServeResponse r = Send({});
    EXPECT_EQ(r.result(), http::status::ok);
    return json::parse(r.body());
  }
  // The top-left corner of a rollup control on the picture.
  std::pair<int, int> Control(int id) {
    // The state is held in a named variable because the loop walks a reference into it; looping
    // straight over State()["controls"] would leave that reference pointing into a destroyed
    // temporary.
    json state = State();
    for (const json& c : state["controls"])
      if (c["id"] == id) return {c["x"].get<int>(), c["y"].get<int>()};
    // Records the failure but still returns a corner, since a function with a result cannot use
    // the ASSERT macros. The test goes on with coordinates measured from 0, 0, so later failures
    // may follow from this one.
    ADD_FAILURE() << "no control " << id;
    return {0, 0};
  }
  // Press and release at the same point, in rollup picture coordinates. A failed ASSERT here
  // leaves only this helper, not the test that called it.
  void Click(int x, int y) {
    ASSERT_EQ(Post("/api/mouse", {{"event", "down"}, {"x", x}, {"y", y}}).result(), http::status::ok);
    ASSERT_EQ(Post("/api/mouse", {{"event", "up"}, {"x", x}, {"y", y}}).result(), http::status::ok);
  }
  // Takes coordinates relative to the gradient control. The tests use y = 40 for the strip with
  // the keys, y = 15 for the colour bar and y = 51 for the area below the strip; along x, a click
  // at 150 gives a key at position 150.
  void ClickGradient(int x, int y) {
    auto [gx, gy] = Control(IDC_GRADIENT);
    Click(gx + x, gy + y);
  }
  // The keys of the scene file on disk.
  std::vector<SavedKey> DiskKeys() {
    // Loads the file into a map of its own, apart from the session, so it shows what was really
    // written and not what the session holds in memory.
    MapHolder map = LoadSceneMap(Module(), scene);
    return MapKeys(map.get());
  }
  // Saves first and then reads the file, so calling it writes the scene. Saving adds no undo step,
  // which is why tests can check the undo count after it. Where the save itself is under test, use
  // DiskKeys.
  std::vector<SavedKey> Keys() {
    EXPECT_EQ(Post("/api/save", json::object()).result(), http::status::ok);
    return DiskKeys();
  }
  float Param(const std::string& name) {
    json state = State();
    for (const json& p : state["params"])
      if (p["name"] == name) return p["value"].get<float>();
    ADD_FAILURE() << "no parameter " << name;
    return 0;
  }

  // Members are destroyed in reverse order, so the session goes before the folders it works in.
  // Keep it declared after them.
  TempDir dir{"velmara-serve"}, temp{"velmara-serve-private"};
  std::string scene;
  std::unique_ptr<ServeSession> session;
};

// Works on its own copy of the request and replaces the whole list of extra headers; it does not
// append to one already there.
Ask With(Ask a, std::vector<std::pair<std::string, std::string>> more) {
  a.more = std::move(more);
  return a;
}

TEST_F(ServeTest, RefusesRequestsWithoutTheTokenOrFromForeignNamesAndChangesNothing) {
  struct Case {
    const char* what;
    Ask ask;
    http::status status;
  };
  // A body that the handler accepts, as the request after the table shows. The refusals of the
  // POST cases below can thus come only from the headers.
  std::string click = json{{"event", "down"}, {"x", 50}, {"y", 200}}.dump();
  const std::string cookie = "velmara-" + std::to_string(kPort) + "=" + kToken;
  // Each row differs from an acceptable request in one respect, so its status can be put down to
  // that. The doubled headers repeat the correct value and are still refused. With a good token, a
  // GET on a changing target gives 405, while PUT gives 403.
  const Case cases[] = {
      {"no token", {http::verb::get, "/api/state", "", false}, http::status::forbidden},
      {"the token in a cookie only", With({http::verb::get, "/api/state", "", false}, {{"Cookie", cookie}}),
       http::status::forbidden},
      {"the token in the address only", {http::verb::get, std::string("/api/state?token=") + kToken, "", false},
       http::status::forbidden},
      {"a wrong token", With({http::verb::get, "/api/state", "", false}, {{"X-Velmara-Token", std::string(32, '0')}}),
       http::status::forbidden},
      {"the token twice", With({}, {{"X-Velmara-Token", kToken}}), http::status::forbidden},
      {"foreign Host", {http::verb::get, "/api/state", "", true, "evil.example:" + std::to_string(kPort)},
       http::status::forbidden},
      {"Host on another port", {http::verb::get, "/api/state", "", true, "127.0.0.1:1"}, http::status::forbidden},
      {"no Host", {http::verb::get, "/api/state", "", true, ""}, http::status::forbidden},
      {"two Host headers", With({}, {{"Host", kOurs}}), http::status::forbidden},
      {"the page under a foreign Host", {http::verb::get, "/", "", false, "evil.example:" + std::to_string(kPort)},
       http::status::forbidden},
      {"a foreign Origin", With({http::verb::post, "/api/mouse", click}, {{"Origin", "http://evil.example"}}),
       http::status::forbidden},
      {"two Origin headers",
       With({http::verb::post, "/api/mouse", click}, {{"Origin", "http://" + kOurs}, {"Origin", "http://" + kOurs}}),
       http::status::forbidden},
      {"POST without the token", {http::verb::post, "/api/mouse", click, false}, http::status::forbidden},
      {"POST with the token in a cookie",
       With({http::verb::post, "/api/mouse", click, false}, {{"Cookie", cookie}}), http::status::forbidden},
      {"a change by GET", {http::verb::get, "/api/mouse"}, http::status::method_not_allowed},
      {"another method", {http::verb::put, "/api/mouse", click}, http::status::forbidden},
  };
  // Taken before the first refused request. A refusal that still touched the session would show as
  // an extra count at the comparison after the loop.
  uint64_t version = session->Version();
  for (const Case& c : cases) EXPECT_EQ(Send(c.ask).result(), c.status) << c.what;
  // What every page request looks like.
  EXPECT_EQ(Send(With({http::verb::post, "/api/mouse", click}, {{"Origin", "http://" + kOurs}})).result(),
            http::status::ok);
  // Exactly one more: the single accepted press counted and none of the refused requests did.
  EXPECT_EQ(session->Version(), version + 1);
  EXPECT_FALSE(std::filesystem::exists(scene));
  // Admits asks for the token even for the page itself, although Handle answers GET / without one.
  // The two checks must not be confused when either is changed.
  EXPECT_TRUE(session->Admits(Request({})));
  EXPECT_FALSE(session->Admits(Request({http::verb::get, "/", "", false})));
}

// The page holds no secret and sets no cookie: it takes the token from its address's
// fragment, which the browser sends to no server.
TEST_F(ServeTest, ThePageHoldsNoSecretAndNothingSetsACookie) {
  // The second address carries the token in its query, to show that the page does not echo back
  // what it was asked with.
  for (const std::string& target : {std::string("/"), std::string("/?token=") + kToken}) {
    ServeResponse page = Send({http::verb::get, target, "", false});
    EXPECT_EQ(page.result(), http::status::ok) << target;
    EXPECT_EQ(page.body().find(kToken), std::string::npos) << target;
    // The page must name the header, since its script has to send the token that way; a cookie or
    // an address parameter is refused.
    EXPECT_NE(page.body().find("X-Velmara-Token"), std::string::npos) << target;
    EXPECT_EQ(page.count(http::field::set_cookie), 0u) << target;
  }
  EXPECT_EQ(Send({}).count(http::field::set_cookie), 0u);
  EXPECT_EQ(Post("/api/param", {{"name", "uscale"}, {"value", 2}}).count(http::field::set_cookie), 0u);
}

// These requests carry a good token and Host, so they get past the header checks and are refused
// for their content. The rows take valid coordinates from the gradient control where another part
// of the request is the bad one; for instance, the press left of the rollup has a good y and only
// x = -1 is wrong.
TEST_F(ServeTest, HostileBodiesGetA4xxAndChangeNothing) {
  auto [gx, gy] = Control(IDC_GRADIENT);
  struct Case {
    const char* what;
    std::string target, body;
  };
  const Case cases[] = {
      {"malformed JSON", "/api/mouse", "{\"event\": \"down\", "},
      {"not an object", "/api/mouse", "[1, 2]"},
      {"far outside the rollup", "/api/mouse", json{{"event", "down"}, {"x", 5000}, {"y", 40}}.dump()},
      {"left of the rollup", "/api/mouse", json{{"event", "down"}, {"x", -1}, {"y", gy + 40}}.dump()},
      {"a coordinate as text", "/api/mouse", json{{"event", "down"}, {"x", "150"}, {"y", gy + 40}}.dump()},
      {"a move with no press", "/api/mouse", json{{"event", "move"}, {"x", gx + 10}, {"y", gy + 40}}.dump()},
      {"an unknown event", "/api/mouse", json{{"event", "wheel"}, {"x", gx + 10}, {"y", gy + 40}}.dump()},
      {"an unknown command", "/api/menu", json{{"x", gx + 2}, {"y", gy + 40}, {"command", 40099}}.dump()},
      {"a colour edit without a colour", "/api/menu", json{{"x", gx + 2}, {"y", gy + 40}, {"command", ID_KEY_EDIT}}.dump()},
      {"a bad colour", "/api/menu",
       json{{"x", gx + 2}, {"y", gy + 40}, {"command", ID_KEY_EDIT}, {"color", "#12345z"}}.dump()},
      {"an unknown parameter", "/api/param", json{{"name", "../../etc/passwd"}, {"value", 1}}.dump()},
      {"a parameter out of range", "/api/param", json{{"name", "uscale"}, {"value", 1e9}}.dump()},
      {"a huge body", "/api/param", std::string(kServeBodyLimit + 1, ' ')},
      {"a huge picture", "/api/export", json{{"width", 100000}, {"height", 10}}.dump()},
      {"an unknown format", "/api/export", json{{"width", 10}, {"height", 10}, {"format", "bmp"}}.dump()},
      {"an upload without a kind", "/api/gradient/load?x=" + std::to_string(gx + 150) + "&y=" + std::to_string(gy + 15),
       "abcd"},
      {"an upload of another kind", "/api/gradient/load?x=1&y=1&ext=sh", "abcd"},
      {"an upload named by the page", "/api/gradient/load?x=1&y=1&ext=og&name=..%2Fx", "abcd"},
      {"an unknown request", "/api/format-disk", "{}"},
  };
  std::vector<uint8_t> before;
  ASSERT_EQ(Post("/api/save", json::object()).result(), http::status::ok);
  // The saved bytes are the reference. Saving again after the loop must give the same bytes, which
  // needs a save of an unchanged map to be repeatable.
  before = ReadFile(scene);
  for (const Case& c : cases) {
    ServeResponse r = Send({http::verb::post, c.target, c.body});
    // The range matters more than the exact code: a 5xx would mean that the handler itself failed
    // on the input instead of recognising it as bad.
    EXPECT_GE(r.result_int(), 400) << c.what;
    EXPECT_LT(r.result_int(), 500) << c.what << ": " << r.body();
  }
  EXPECT_EQ(State()["undo"], 0);
  ASSERT_EQ(Post("/api/save", json::object()).result(), http::status::ok);
  EXPECT_EQ(ReadFile(scene), before);
  // Nothing of the page's reached the private folder.
  EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
}

TEST_F(ServeTest, AClickOnTheStripInsertsAKeyThatSaveSceneWritesAndUndoAndRedoStepThroughIt) {
  ClickGradient(150, 40);
  std::vector<SavedKey> keys = Keys();
  // A new map has two keys, at 0 and 300, so one insertion makes three. The saved keys are in
  // order of position, which puts the new one at index 1.
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[1].position, 150);
  EXPECT_EQ(keys[1].red, 97);
  EXPECT_EQ(keys[1].green, 102);
  EXPECT_EQ(keys[1].blue, 149);
  EXPECT_EQ(State()["undo"], 1);

  ASSERT_EQ(Post("/api/undo", json::object()).result(), http::status::ok);
  EXPECT_EQ(Keys().size(), 2u);
  // The history holds one step, already undone, so a second undo is a conflict and not a silent
  // success. Redo behaves the same way at its end.
  EXPECT_EQ(Post("/api/undo", json::object()).result(), http::status::conflict);
  ASSERT_EQ(Post("/api/redo", json::object()).result(), http::status::ok);
  EXPECT_EQ(Keys().size(), 3u);
  EXPECT_EQ(Post("/api/redo", json::object()).result(), http::status::conflict);
  // A click that only selects a key is no step.
  ClickGradient(2, 40);
  EXPECT_EQ(State()["undo"], 1);
}

TEST_F(ServeTest, ADragMovesTheKeyAndIsOneStep) {
  ClickGradient(150, 40);
  auto [gx, gy] = Control(IDC_GRADIENT);
  // The press falls on the key inserted just before, at 150, so it picks that key up and does not
  // add another. The three moves that follow carry it to 210.
  ASSERT_EQ(Post("/api/mouse", {{"event", "down"}, {"x", gx + 150}, {"y", gy + 40}}).result(), http::status::ok);
  for (int x : {170, 190, 210})
    ASSERT_EQ(Post("/api/mouse", {{"event", "move"}, {"x", gx + x}, {"y", gy + 40}}).result(), http::status::ok);
  ASSERT_EQ(Post("/api/mouse", {{"event", "up"}, {"x", gx + 210}, {"y", gy + 40}}).result(), http::status::ok);
  EXPECT_EQ(Keys()[1].position, 210);
  // One step for the insertion and one for the whole drag. If each move counted, the figure would
  // be 4.
  EXPECT_EQ(State()["undo"], 2);
  // With Shift held the key stays.
  ASSERT_EQ(Post("/api/mouse", {{"event", "down"}, {"x", gx + 210}, {"y", gy + 40}}).result(), http::status::ok);
  ASSERT_EQ(Post("/api/mouse", {{"event", "move"}, {"x", gx + 100}, {"y", gy + 40}, {"shift", true}}).result(),
            http::status::ok);
  ASSERT_EQ(Post("/api/mouse", {{"event", "up"}, {"x", gx + 100}, {"y", gy + 40}}).result(), http::status::ok);
  EXPECT_EQ(Keys()[1].position, 210);
}

TEST_F(ServeTest, TheKeyMenuIsLearntAsTheEditorBuildsItAndItsCommandsRun) {
  auto [gx, gy] = Control(IDC_GRADIENT);
  // Without a command the request only returns the menu that the editor would show at that point.
  // With a command, as further down, it runs the item.
  ServeResponse learnt = Post("/api/menu", {{"x", gx + 300}, {"y", gy + 40}});
  ASSERT_EQ(learnt.result(), http::status::ok);
  json items = json::parse(learnt.body())["items"];
  std::map<int, std::pair<std::string, bool>> byCommand;
  // Separators carry no command, so reading one from them would fail on conversion to a number.
  for (const json& i : items)
    if (!i.contains("separator")) byCommand[i["command"]] = {i["text"], i["grayed"]};
  EXPECT_EQ(byCommand[ID_KEY_DELETE], std::make_pair(std::string("Delete Key #2"), true));
  // Paste is greyed until a key has been copied; after the copy below, the same command is
  // accepted.
  EXPECT_EQ(byCommand[ID_KEY_PASTE], std::make_pair(std::string("Paste"), true));
  EXPECT_EQ(byCommand[ID_KEY_EDIT].second, false);
  // Nothing was chosen while learning.
  EXPECT_EQ(Keys()[1].red, 161);

  ASSERT_EQ(Post("/api/menu", {{"x", gx + 300}, {"y", gy + 40}, {"command", ID_KEY_EDIT}, {"color", "#0a80ff"}}).result(),
            http::status::ok);
  std::vector<SavedKey> keys = Keys();
  // #0a80ff splits into 0a, 80 and ff, which are 10, 128 and 255.
  EXPECT_EQ(std::make_tuple(keys[1].red, keys[1].green, keys[1].blue), std::make_tuple(10, 128, 255));
  // Copy key 2, paste onto key 1; a greyed item cannot be chosen.
  EXPECT_EQ(Post("/api/menu", {{"x", gx + 300}, {"y", gy + 40}, {"command", ID_KEY_DELETE}}).result(),
            http::status::conflict);
  ASSERT_EQ(Post("/api/menu", {{"x", gx + 300}, {"y", gy + 40}, {"command", ID_KEY_COPY}}).result(), http::status::ok);
  ASSERT_EQ(Post("/api/menu", {{"x", gx + 1}, {"y", gy + 40}, {"command", ID_KEY_PASTE}}).result(), http::status::ok);
  keys = Keys();
  // Paste takes over the colour only: the first key keeps its position 0 and gets the 10, 128, 255
  // of the second.
  EXPECT_EQ(std::make_tuple(keys[0].position, keys[0].red, keys[0].green, keys[0].blue), std::make_tuple(0, 10, 128, 255));
  // The gradient menu's items, learnt on the bar; no menu below the strip.
  json bar = json::parse(Post("/api/menu", {{"x", gx + 150}, {"y", gy + 15}}).body())["items"];
  ASSERT_FALSE(bar.empty());
  EXPECT_EQ(bar[0]["text"], "Load Gradient");
  EXPECT_TRUE(json::parse(Post("/api/menu", {{"x", gx + 150}, {"y", gy + 51}}).body())["items"].empty());
}

TEST_F(ServeTest, GradientFilesGoUpAndDownThroughTheEditorsOwnCommands) {
  auto [gx, gy] = Control(IDC_GRADIENT);
  std::string at = "x=" + std::to_string(gx + 150) + "&y=" + std::to_string(gy + 15);
  // The file is a row of 32-bit numbers: the count of keys, then position, red, green and blue for
  // each. Here that is red at 0, green at 100 and blue at 300, 13 numbers or 52 bytes.
  std::vector<uint8_t> og = Le32({3, 0, 255, 0, 0, 100, 0, 255, 0, 300, 0, 0, 255});
  // An upload sends the raw file as the body, so the click position and the kind of file travel in
  // the query and not in JSON.
  ServeResponse up = Send({http::verb::post, "/api/gradient/load?" + at + "&ext=og", std::string(og.begin(), og.end())});
  ASSERT_EQ(up.result(), http::status::ok) << up.body();
  std::vector<SavedKey> keys = Keys();
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(std::make_tuple(keys[1].position, keys[1].green), std::make_tuple(100, 255));

  ServeResponse down = Post("/api/gradient/save", {{"x", gx + 150}, {"y", gy + 15}});
  ASSERT_EQ(down.result(), http::status::ok);
  // Load followed by save must return the very bytes that were sent, so the format has to be
  // written exactly as it was read.
  EXPECT_EQ(std::vector<uint8_t>(down.body().begin(), down.body().end()), og);
  // The name is built from the scene's file name without its extension: map.max gives
  // map_gradient.OG.
  EXPECT_EQ(down[http::field::content_disposition], "attachment; filename=\"map_gradient.OG\"");
  // As a GIMP gradient: the same keys come back in through Load Gradient.
  ServeResponse asGgr = Post("/api/gradient/save", {{"x", gx + 150}, {"y", gy + 15}, {"format", "ggr"}});
  ASSERT_EQ(asGgr.result(), http::status::ok);
  // rfind with start 0 can match only at the beginning, so this checks that the body starts with
  // the heading.
  EXPECT_EQ(asGgr.body().rfind("GIMP Gradient\n", 0), 0u) << asGgr.body();
  EXPECT_EQ(asGgr[http::field::content_disposition], "attachment; filename=\"map_gradient.ggr\"");
  ASSERT_EQ(Send({http::verb::post, "/api/gradient/load?" + at + "&ext=ggr", asGgr.body()}).result(), http::status::ok);
  // Saving as OG after loading the GIMP file gives the original bytes again, so the conversion
  // both ways lost neither a position nor a colour.
  EXPECT_EQ(Post("/api/gradient/save", {{"x", gx + 150}, {"y", gy + 15}}).body(), std::string(og.begin(), og.end()));
  EXPECT_EQ(Post("/api/gradient/save", {{"x", gx + 150}, {"y", gy + 15}, {"format", "gpl"}}).result(),
            http::status::bad_request);

  // One byte short: the count promises three keys, but the last blue value is incomplete. The load
  // is refused as a whole, and the three keys already there stay.
  std::vector<uint8_t> truncated(og.begin(), og.end() - 1);
  ServeResponse bad =
      Send({http::verb::post, "/api/gradient/load?" + at + "&ext=og", std::string(truncated.begin(), truncated.end())});
  EXPECT_EQ(bad.result(), http::status::unprocessable_entity);
  EXPECT_EQ(Keys().size(), 3u);

  // A GIMP gradient arrives as the keys that fit it; a damaged one is refused.
  std::string ggr =
      "GIMP Gradient\nName: red to blue\n1\n"
      "0.000000 0.500000 1.000000 1.000000 0.000000 0.000000 1.000000 0.000000 0.000000 1.000000 1.000000 0 0\n";
  ASSERT_EQ(Send({http::verb::post, "/api/gradient/load?" + at + "&ext=ggr", ggr}).result(), http::status::ok);
  keys = Keys();
  ASSERT_EQ(keys.size(), 2u);
  // One segment from 0 to 1 with its middle at 0.5 is a straight blend, so two keys are enough.
  // The GIMP range 0 to 1 maps to positions 0 to 300.
  EXPECT_EQ(std::make_tuple(keys[0].position, keys[0].red, keys[1].position, keys[1].blue), std::make_tuple(0, 255, 300, 255));
  EXPECT_EQ(Send({http::verb::post, "/api/gradient/load?" + at + "&ext=ggr", "GIMP Gradient\n2\n0 1\n"}).result(),
            http::status::unprocessable_entity);
  EXPECT_EQ(Keys().size(), 2u);
  EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
}

// A Load or Save Gradient refused where the editor offers none leaves no answer queued for
// the next file dialog: the next ones take their own files.
TEST_F(ServeTest, ARefusedLoadOrSaveGradientLeavesNothingForTheNextDialog) {
  auto [gx, gy] = Control(IDC_GRADIENT);
  const std::string bar = "x=" + std::to_string(gx + 150) + "&y=" + std::to_string(gy + 15);
  const std::string strip = "x=" + std::to_string(gx + 150) + "&y=" + std::to_string(gy + 40);  // the key menu
  // The refused file has two keys and the accepted one three, so the number of keys at the end
  // tells which file the dialog took.
  std::vector<uint8_t> two = Le32({2, 0, 255, 0, 0, 300, 0, 0, 255});
  std::vector<uint8_t> three = Le32({3, 0, 255, 0, 0, 100, 0, 255, 0, 300, 0, 0, 255});
  // Two rounds, so that several refusals in a row are covered too, with loads and saves
  // alternating.
  for (int round = 0; round < 2; round++) {
    EXPECT_EQ(Send({http::verb::post, "/api/gradient/load?" + strip + "&ext=og", std::string(two.begin(), two.end())}).result(),
              http::status::conflict);
    EXPECT_EQ(Post("/api/gradient/save", {{"x", gx + 150}, {"y", gy + 40}}).result(), http::status::conflict);
  }
  ServeResponse up = Send({http::verb::post, "/api/gradient/load?" + bar + "&ext=og", std::string(three.begin(), three.end())});
  ASSERT_EQ(up.result(), http::status::ok) << up.body();
  EXPECT_EQ(Keys().size(), 3u);
  ServeResponse down = Post("/api/gradient/save", {{"x", gx + 150}, {"y", gy + 15}});
  ASSERT_EQ(down.result(), http::status::ok) << down.body();
  EXPECT_EQ(std::vector<uint8_t>(down.body().begin(), down.body().end()), three);
  EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
}

#ifndef _WIN32
// Another program's lock on the scene holds up no request: Save Scene is asked again later
// while the others are answered, and at last fails naming the holder. Through a link the lock
// is the one beside the linked file.
TEST_F(ServeTest, SaveSceneWaitsForAnotherProgramsLockWithoutHoldingUpTheRest) {
  ASSERT_EQ(Post("/api/save", json::object()).result(), http::status::ok);
  // The link's target is relative, so it is resolved inside the test folder. The first save has
  // already made both the scene and its lock file.
  std::filesystem::create_symlink("map.max", dir.File("link.max"));
  scene = dir.File("link.max");
  Start();
  ClickGradient(150, 40);
  std::vector<uint8_t> before = ReadFile(dir.File("map.max"));
  // Opened without O_CREAT, so this fails unless the earlier save left a lock file beside the real
  // scene.
  int held = open(dir.File("map.max.lock").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  // flock belongs to the open file description and not to the process, so a lock taken here blocks
  // the session although both run in one process. A shared lock is enough to keep out an exclusive
  // one.
  ASSERT_EQ(flock(held, LOCK_SH), 0);
  ServeRequest save = Request({http::verb::post, "/api/save", "{}"});
  bool again = false;
  // The last argument says whether this is the final attempt. With false, a held lock sets the
  // flag and the response is not used; with true, as below, the handler has to give a real answer,
  // here 423.
  session->Handle(save, &again, false);
  EXPECT_TRUE(again);
  EXPECT_EQ(Send({}).result(), http::status::ok);  // the others go on
  again = false;
  ServeResponse last = session->Handle(save, &again, true);
  EXPECT_FALSE(again);
  EXPECT_EQ(last.result(), http::status::locked);
  EXPECT_NE(last.body().find("map.max.lock"), std::string::npos) << last.body();
  // The holder named in the message is this test's own process, because it took the lock itself.
  EXPECT_NE(last.body().find("process " + std::to_string(getpid())), std::string::npos) << last.body();
  EXPECT_EQ(ReadFile(dir.File("map.max")), before);
  // Closing the descriptor releases the lock, and the same request then goes through on an attempt
  // that is not the last.
  close(held);
  again = false;
  EXPECT_EQ(session->Handle(save, &again, false).result(), http::status::ok);
  EXPECT_FALSE(again);
  EXPECT_EQ(DiskKeys().size(), 3u);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.max")));
}
#endif

TEST_F(ServeTest, SaveSceneRefusesWhenTheFileChangedOnDiskSinceItWasRead) {
  ASSERT_EQ(Post("/api/save", json::object()).result(), http::status::ok);
  ClickGradient(150, 40);
  // A second save succeeds, so the session recognises the file it wrote itself and does not take
  // it for someone else's change.
  ASSERT_EQ(Post("/api/save", json::object()).result(), http::status::ok);
  std::vector<uint8_t> other = ReadFile(scene);
  // One extra byte is enough to count as a change. The save must then fail with a conflict and
  // leave that byte in place.
  other.push_back(0);  // another program's write
  WriteFile(scene, other);
  ClickGradient(200, 40);
  ServeResponse r = Post("/api/save", json::object());
  EXPECT_EQ(r.result(), http::status::conflict);
  EXPECT_EQ(ReadFile(scene), other);
}

TEST_F(ServeTest, SaveSceneIntoAFolderGoneSinceFailsWithTheReason) {
  std::filesystem::create_directory(dir.File("sub"));
  scene = dir.File("sub/map.max");
  Start();
  // This removes only an empty folder, which works because starting a session creates nothing
  // beside the scene.
  std::filesystem::remove(dir.File("sub"));
  ServeResponse r = Post("/api/save", json::object());
  EXPECT_EQ(r.result(), http::status::internal_server_error);
  EXPECT_NE(r.body().find("map.max"), std::string::npos) << r.body();
#ifndef _WIN32
  EXPECT_NE(r.body().find(std::strerror(ENOENT)), std::string::npos) << r.body();
#endif
}

TEST_F(ServeTest, SpinnersAreParametersWithTheirRangesAndTheirChangeReachesThePreview) {
  json state = State();
  // Stays null unless the loop finds the parameter, which the assertion after it relies on.
  json uscale;
  for (const json& p : state["params"])
    if (p["name"] == "uscale") uscale = p;
  ASSERT_FALSE(uscale.is_null());
  EXPECT_TRUE(uscale["float"].get<bool>());
  EXPECT_LT(uscale["min"].get<float>(), uscale["max"].get<float>());
  EXPECT_GT(uscale["step"].get<float>(), 0);

  ServeResponse before = Send({http::verb::get, "/api/preview.png?w=64&h=48&channel=color"});
  ASSERT_EQ(before.result(), http::status::ok);
  EXPECT_EQ(before[http::field::content_type], "image/png");
  // A PNG begins with the byte 0x89, and the letters follow from index 1.
  EXPECT_EQ(before.body().substr(1, 3), "PNG");
  ASSERT_EQ(Post("/api/param", {{"name", "uscale"}, {"value", 2.5}}).result(), http::status::ok);
  EXPECT_FLOAT_EQ(Param("uscale"), 2.5f);
  // The map version has to grow with a parameter change, so a client comparing versions can tell
  // that its preview is out of date.
  EXPECT_GT(State()["mapVersion"].get<int>(), state["mapVersion"].get<int>());
  EXPECT_NE(Send({http::verb::get, "/api/preview.png?w=64&h=48&channel=color"}).body(), before.body());
  for (const char* bad : {"w=0&h=10&channel=color", "w=10&h=99999&channel=color", "w=10&h=10&channel=x", "w=-1&h=1&channel=color"})
    EXPECT_EQ(Send({http::verb::get, std::string("/api/preview.png?") + bad}).result(), http::status::bad_request) << bad;
}

TEST_F(ServeTest, AHundredStepsUndoBackToTheStart) {
  float start = Param("uscale");
  // The values run from 0.25 to 30 in quarters, so neighbouring ones differ. All 120 undos must
  // then succeed, which shows that the history is not cut at a hundred.
  for (int i = 1; i <= 120; i++)
    ASSERT_EQ(Post("/api/param", {{"name", "uscale"}, {"value", float(i) / 4}}).result(), http::status::ok);
  for (int i = 0; i < 120; i++) ASSERT_EQ(Post("/api/undo", json::object()).result(), http::status::ok) << i;
  EXPECT_FLOAT_EQ(Param("uscale"), start);
}

TEST_F(ServeTest, TheMutationButtonAndTheRadioButtonsWorkFromThePicture) {
  auto [bx, by] = Control(IDC_MUTATE_LAYERS);
  float seed = Param("seed1");
  // The control's corner is its edge, so the click goes a few pixels inside.
  Click(bx + 5, by + 5);
  EXPECT_NE(Param("seed1"), seed);
  EXPECT_EQ(State()["undo"], 1);
  // "Single" turns the second layer's seed off in the rollup, and its field with it.
  auto [sx, sy] = Control(IDC_SINGLE);
  Click(sx + 3, sy + 3);
  json after = State();
  for (const json& p : after["params"]) {
    if (p["name"] == "seed2") {
      EXPECT_FALSE(p["enabled"].get<bool>());
    }
  }
}

TEST_F(ServeTest, TheRollupPictureAndADownloadArePngs) {
  ServeResponse r = Send({http::verb::get, "/api/rollup.png"});
  ASSERT_EQ(r.result(), http::status::ok);
  EXPECT_EQ(r.body().substr(1, 3), "PNG");
  ServeResponse d = Post("/api/export", {{"width", 40}, {"height", 30}, {"channel", "mono"}, {"format", "png"}});
  ASSERT_EQ(d.result(), http::status::ok);
  EXPECT_EQ(d.body().substr(1, 3), "PNG");
  // IHDR: width and height, big-endian, then the depth and the colour type.
  EXPECT_EQ(uint8_t(d.body()[19]), 40);
  EXPECT_EQ(uint8_t(d.body()[23]), 30);
  EXPECT_EQ(std::make_pair(int(d.body()[24]), int(d.body()[25])), std::make_pair(8, 0));
  // No channel is named here, and the result is a colour picture with alpha.
  ServeResponse deep = Post("/api/export", {{"width", 40}, {"height", 30}, {"format", "png16"}});
  ASSERT_EQ(deep.result(), http::status::ok);
  EXPECT_EQ(std::make_pair(int(deep.body()[24]), int(deep.body()[25])), std::make_pair(16, 6));
  ServeResponse exr = Post("/api/export", {{"width", 40}, {"height", 30}, {"channel", "bump"}, {"format", "exr"}});
  ASSERT_EQ(exr.result(), http::status::ok);
  EXPECT_EQ(exr.body().substr(0, 4), std::string("\x76\x2f\x31\x01"));
  EXPECT_NE(exr.body().find("R\0"), std::string::npos);
  EXPECT_EQ(exr[http::field::content_type], "image/x-exr");
}

TEST_F(ServeTest, TheValuePreviewIsTheContinuousGreyOfTheGradientPositionNotTheMonoPicture) {
  auto preview = [&](const char* channel) {
    ServeResponse r = Send({http::verb::get, std::string("/api/preview.png?w=48&h=32&channel=") + channel});
    // EXPECT and not ASSERT, because the lambda returns a value. The caller asserts that both
    // pictures decoded before it compares them.
    EXPECT_EQ(r.result(), http::status::ok) << channel;
    DecodedPng png = DecodePng(std::vector<uint8_t>(r.body().begin(), r.body().end()));
    EXPECT_TRUE(png.ok) << channel << ": " << png.error;
    return png;
  };
  DecodedPng value = preview("value"), mono = preview("mono");
  ASSERT_TRUE(value.ok && mono.ok);
  EXPECT_EQ(std::make_tuple(value.width, value.height, value.channels, value.depth), std::make_tuple(48, 32, 1, 8));
  EXPECT_NE(value.samples, mono.samples);
  // A height map, not a flat picture.
  std::set<uint16_t> levels(value.samples.begin(), value.samples.end());
  // A picture in a single grey would pass the checks on size and depth, so the number of distinct
  // levels is tested as well.
  EXPECT_GT(levels.size(), 16u);
  // The download offers it too, as velmara render writes it: a 16-bit grey PNG.
  ServeResponse deep = Post("/api/export", {{"width", 48}, {"height", 32}, {"channel", "value"}, {"format", "png16"}});
  ASSERT_EQ(deep.result(), http::status::ok);
  DecodedPng d = DecodePng(std::vector<uint8_t>(deep.body().begin(), deep.body().end()));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(std::make_tuple(d.channels, d.depth), std::make_tuple(1, 16));
  // 65535 / 257 is 255, so dividing brings a 16-bit sample to the 8-bit scale; 32896, for example,
  // becomes 128. Rounding to 8 bits moves a value by at most 0.5, and the tolerance leaves a
  // little over that.
  for (size_t i = 0; i < d.samples.size(); i++) ASSERT_NEAR(d.samples[i] / 257.0, value.samples[i], 0.51) << i;
}

// The surface's maps: each a preview and a download named after the scene and the map; the
// preview is the render command's PNG byte for byte, made in memory.
TEST_F(ServeTest, EveryMapIsAPreviewAndADownloadNamedAfterTheSceneAndTheMap) {
  struct Case {
    const char* map;
    int channels;
  };
  for (const Case& c : {Case{"color", 4}, Case{"normal", 3}, Case{"height", 1}, Case{"mask", 1}}) {
    ServeResponse r = Send({http::verb::get, std::string("/api/preview.png?w=40&h=24&channel=") + c.map});
    ASSERT_EQ(r.result(), http::status::ok) << c.map;
    DecodedPng png = DecodePng(std::vector<uint8_t>(r.body().begin(), r.body().end()));
    ASSERT_TRUE(png.ok) << c.map << ": " << png.error;
    EXPECT_EQ(std::make_tuple(png.width, png.height, png.channels), std::make_tuple(40, 24, c.channels)) << c.map;
    for (const char* format : {"png", "exr"}) {
      ServeResponse d = Post("/api/export", {{"width", 40}, {"height", 24}, {"channel", c.map}, {"format", format}});
      ASSERT_EQ(d.result(), http::status::ok) << c.map << " " << format;
      EXPECT_EQ(d[http::field::content_disposition],
                std::string("attachment; filename=\"map_") + c.map + "." + format + "\"");
      if (std::string(format) == "png") {
        // The export and the preview have to be the same bytes at the same size, so both must go
        // through the same settings for each map.
        EXPECT_EQ(d.body(), r.body()) << c.map;
      }
    }
  }
  // The mask is the colour's alpha as grey: the new map's is opaque.
  ServeResponse mask = Send({http::verb::get, "/api/preview.png?w=8&h=8&channel=mask"});
  DecodedPng m = DecodePng(std::vector<uint8_t>(mask.body().begin(), mask.body().end()));
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(std::set<uint16_t>(m.samples.begin(), m.samples.end()), std::set<uint16_t>{255});

  // The colour preview is what velmara render writes to a file.
  MapHolder map = CreateMap(Module());
  Interval valid = FOREVER;
  // Brings the map up to date for time 0 before it is drawn, the same time that is passed to the
  // writer.
  map->Update(0, valid);
  MapPicture picture;
  picture.grid.width = 40, picture.grid.height = 24;
  picture.threads = 3;
  WriteMapPicture(map.get(), picture, 0, dir.File("render.png"));
  std::vector<uint8_t> file = ReadFile(dir.File("render.png"));
  EXPECT_EQ(Send({http::verb::get, "/api/preview.png?w=40&h=24&channel=color"}).body(),
            std::string(file.begin(), file.end()));
  // The seamless tile is render --tile's, in previews and downloads, and another picture.
  picture.tile = true;
  WriteMapPicture(map.get(), picture, 0, dir.File("tiled.png"));
  std::vector<uint8_t> tiledFile = ReadFile(dir.File("tiled.png"));
  std::string tiled = Send({http::verb::get, "/api/preview.png?w=40&h=24&channel=color&tile=1"}).body();
  EXPECT_EQ(tiled, std::string(tiledFile.begin(), tiledFile.end()));
  // Without this check, a tile setting ignored on both sides would still pass the comparison
  // above.
  EXPECT_NE(tiled, std::string(file.begin(), file.end()));
  EXPECT_EQ(Post("/api/export", {{"width", 40}, {"height", 24}, {"channel", "color"}, {"tile", true}}).body(), tiled);
  // In the address the setting is 1, in JSON it is true. The word yes is refused in both instead
  // of being read as off.
  EXPECT_EQ(Send({http::verb::get, "/api/preview.png?w=40&h=24&channel=color&tile=yes"}).result(),
            http::status::bad_request);
  EXPECT_EQ(Post("/api/export", {{"width", 40}, {"height", 24}, {"tile", "yes"}}).result(), http::status::bad_request);
  // Nothing is left in the private folder.
  EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
}

// Every number field of the page under the one name the rollup shows, the UV generator's
// offset, tiling and angle among them.
TEST_F(ServeTest, NumberFieldsCarryTheRollupsLabelAndTheUvGeneratorsSettings) {
  std::map<std::string, json> byName;
  json state = State();
  for (const json& p : state["params"]) byName[p["name"].get<std::string>()] = p;
  for (const char* uv : {"uoffset", "voffset", "utiling", "vtiling", "angle"}) ASSERT_TRUE(byName.count(uv)) << uv;
  EXPECT_FALSE(byName.count("uwrap"));
  // The label is the text of the rollup, while the name is the key that requests use. They can
  // differ widely: coverage is shown as Regularity and ushift as U Slide.
  EXPECT_EQ(byName["utiling"]["label"], "U Tiling");
  EXPECT_EQ(byName["coverage"]["label"], "Regularity");
  EXPECT_EQ(byName["ushift"]["label"], "U Slide");
  EXPECT_TRUE(byName["uscale"].contains("edit"));
  ASSERT_EQ(Post("/api/param", {{"name", "utiling"}, {"value", 3}}).result(), http::status::ok);
  ASSERT_EQ(Post("/api/param", {{"name", "angle"}, {"value", 30}}).result(), http::status::ok);
  EXPECT_FLOAT_EQ(Param("utiling"), 3.0f);
  EXPECT_NEAR(Param("angle"), 30.0f, 1e-3);
  ASSERT_EQ(Post("/api/undo", json::object()).result(), http::status::ok);
  // The undo takes back the last change only, the angle, which returns to its starting value of 0.
  EXPECT_NEAR(Param("angle"), 0.0f, 1e-3);
  EXPECT_EQ(Post("/api/param", {{"name", "utilng"}, {"value", 3}}).result(), http::status::bad_request);
  // Changing parameters and undoing has not created the scene file; only a save does that.
  EXPECT_FALSE(State()["sceneExists"].get<bool>());
}

TEST(ServeSecrets, TokensAreFreshAndTheFolderIsPrivateAndGoesAway) {
  std::string a = NewAccessToken(), b = NewAccessToken();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  std::string path;
  {
    PrivateFolder f;
    path = std::filesystem::path(f.File("x")).parent_path().string();
    // Leaves a file inside, so the folder's destructor has to remove a folder that is not empty.
    std::ofstream(f.File("x")) << "y";
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

#ifdef __linux__
// Private from the start: made 0700, never opened wider and narrowed after (which others
// could use in between), whatever the umask.
TEST(ServeSecrets, ThePrivateFolderIsNeverOpenToOthers) {
  TempDir base("velmara-tmpdir");
  const char* was = std::getenv("TMPDIR");
  // Copied at once, since the pointer from getenv may no longer be valid after setenv.
  std::string saved = was ? was : "";
  setenv("TMPDIR", base.Path().c_str(), 1);
  // With a umask of 0 the system clears no permission bits, so the mode seen is exactly the one
  // the folder was created with. Under a usual umask, a mode that is too wide could be partly
  // hidden.
  mode_t mask = umask(0);
  // Non-blocking, so that the read below returns with an error instead of hanging if no event
  // arrives.
  int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  // The watch has to be in place before the folder is made. On the parent it reports both the
  // creation and later changes of mode of the entries inside.
  ASSERT_GE(inotify_add_watch(watch, base.Path().c_str(), IN_CREATE | IN_ATTRIB), 0);
  std::string made;
  mode_t mode = 0;
  {
    PrivateFolder f;
    made = std::filesystem::path(f.File("x")).parent_path().filename().string();
    struct stat st;
    ASSERT_EQ(stat(f.File("").c_str(), &st), 0);
    mode = st.st_mode & 0777;
  }
  umask(mask);
  if (was) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_EQ(mode, 0700u);
  // The events are read in place through a cast pointer, so the buffer needs their alignment.
  alignas(inotify_event) char buf[4096];
  ssize_t n = read(watch, buf, sizeof buf);
  close(watch);
  ASSERT_GT(n, 0);
  bool created = false, changed = false;
  for (char* p = buf; p < buf + n;) {
    auto* e = reinterpret_cast<inotify_event*>(p);
    // An event without a name concerns the watched folder itself. The name check leaves out other
    // entries of the same parent.
    if (e->len && made == e->name) {
      created |= (e->mask & IN_CREATE) != 0;
      changed |= (e->mask & IN_ATTRIB) != 0;
    }
    // Records vary in size: len counts the name with its padding, so it has to be added to the
    // fixed part to reach the next one.
    p += sizeof(inotify_event) + e->len;
  }
  // Shows that the watch really saw the folder appear; otherwise the absence of a mode change
  // would prove nothing.
  EXPECT_TRUE(created);
  EXPECT_FALSE(changed) << "the folder's mode was changed after it was made";
}
#endif

}  // namespace
