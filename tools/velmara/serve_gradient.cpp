// Gradient files through the editor's own Load Gradient and Save Gradient: .OG as the editor
// reads and writes them, GIMP's .ggr as the keys that fit it.
#include "tools/velmara/serve_state.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "engine/gradient_key_codec.h"
#include "platform/headless_user.h"
#include "tools/ggr/ggr.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/text.h"
#include "tools/velmara/tool_error.h"

namespace http = boost::beast::http;
using namespace serve_detail;

namespace {

// The flush brings write errors to light here, before the file is handed to the editor.
void WriteWhole(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), std::streamsize(data.size()));
  if (!f.flush()) Fail("cannot write a temporary file: " + std::string(std::strerror(errno)));
}

}  // namespace

// Brings either format to .OG bytes, checks them, then has the editor load them from a temporary
// file by a right-click at (x, y) and a file dialog answered in advance.
json ServeSession::State::LoadGradient(const ServeRequest& req, const std::string& query) {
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
    // The layout is the key count followed by the keys at a fixed stride, so the third key starts
    // at kStoredIntBytes + 2 * kStoredKeyBytes.
    og.assign(kStoredIntBytes + kStoredKeyBytes * keys.size(), '\0');
    auto* out = reinterpret_cast<uint8_t*>(og.data());
    EncodeStoredInt(int32_t(keys.size()), out);
    for (size_t i = 0; i < keys.size(); i++)
      EncodeStoredKey({keys[i].position, keys[i].red, keys[i].green, keys[i].blue},
                      out + kStoredIntBytes + kStoredKeyBytes * i);
  }
  try {
    // Called only for its checks; the keys are discarded. A bad upload is refused here, before the
    // editor is touched.
    GradientFileKeys("the upload", Bytes(og.begin(), og.end()));
  } catch (const ToolError& e) {
    Refuse(http::status::unprocessable_entity, e.what());
  }
  std::string path = TempPath("upload.OG");
  WriteWhole(path, og);
  // Removes the upload on each way out, refusals included.
  struct Remove {
    std::string p;
    ~Remove() { std::remove(p.c_str()); }
  } remove{path};
  bool chosen = false;
  // Remembered so that the count can be compared afterwards: if it has not moved, no file dialog
  // came up and nothing was loaded, even if the menu entry was chosen.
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

// Has the editor save to a temporary file, then returns those bytes or the same keys written as
// .ggr. The name is set only once there is data to return.
std::string ServeSession::State::SaveGradient(const json& body, std::string& name) {
  int x = JsonInt(body, "x", 0, 100000), y = JsonInt(body, "y", 0, 100000);
  std::string format = body.contains("format") ? JsonText(body, "format") : "og";
  if (format != "og" && format != "ggr") Refuse(http::status::bad_request, "format must be og or ggr");
  std::string path = TempPath("download.OG");
  // An earlier download must go first, or it could be taken for the editor's output when this
  // click writes nothing.
  std::remove(path.c_str());
  headless_user::AnswerFileDialog(path.c_str());
  bool chosen = RightClick(x, y, kSaveGradient);
  // An answer that no dialog used is taken back, so that it cannot answer a later one.
  headless_user::WithdrawFileDialogAnswers();
  version++;
  if (!chosen) Refuse(http::status::conflict, "no \"Save Gradient\" at that point");
  std::string og;
  try {
    og = ReadWhole(path, kServeBodyLimit);
  } catch (const ToolError&) {
    Fail("the gradient editor wrote no file");
  }
  std::remove(path.c_str());
  // Asked for with an empty extension; the last character is then dropped, and each format adds
  // its own ending.
  std::string stem = ServeDownloadName(config.scene, "gradient", "");
  stem.pop_back();
  if (format == "og") {
    name = stem + ".OG";
    return og;
  }
  std::vector<ggr::Key> keys;
  // The key numbers are dropped, so the order in the list alone carries the sequence into the
  // .ggr.
  for (const SavedKey& k : GradientFileKeys("the saved gradient", Bytes(og.begin(), og.end())))
    keys.push_back({k.position, k.red, k.green, k.blue});
  std::string text, error;
  if (!ggr::Write(keys, stem, &text, &error)) Fail(error);
  name = stem + ".ggr";
  return text;
}
