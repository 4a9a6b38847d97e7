/*
 * Turns typed keys, colours, positions and preset names into a gradient on the map, and writes the
 * map's gradient out again. Typed words pass through ParseKeyWords into a sorted key table, and
 * LoadKeys encodes that table as a file for the editor's loader. ApplyGradient resolves a name to
 * a file and parses GIMP gradients into the same LoadKeys path, while other files go to the loader
 * byte for byte. Both routes meet in LoadPrivateCopy, and CurrentKeys reads the result back from
 * the map. Bad input ends in Fail or UsageFail, and the code after such a call relies on it not
 * returning.
 */
#include "tools/velmara/gradient_words.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/gradient_key_codec.h"
#include "host/module_ids.h"
#include "platform/replace_file.h"
#include "tools/velmara/private_folder.h"
#include "tools/velmara/rollup.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/tool_error.h"
#include "tools/velmara/text.h"

namespace fs = std::filesystem;

namespace {

// Only s is lowered, so tail must be given in lower case: "MINE.GGR" ends with ".ggr", but nothing
// ends with ".GGR".
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == tail;
}

// Accepts text only if the number uses all of it. std::from_chars takes a minus sign but no plus
// sign or leading space, and reports overflow through ec, so " 5", "+5" and "5x" are refused.
// Range checks are left to the caller.
bool WholeNumber(const std::string& text, int* out) {
  auto r = std::from_chars(text.data(), text.data() + text.size(), *out);
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

void ParseColour(const std::string& text, const std::string& what, int rgb[3]) {
  std::string t = Lower(text);
  auto bad = [&]() {
    UsageFail(what + ": \"" + text + "\" is not a colour (use #rrggbb, r,g,b or rgb(r,g,b), channels 0 to 255)");
  };
  if (t.size() == 7 && t[0] == '#') {
    for (int i = 0; i < 3; i++) {
      // Channel i takes the two characters from 1 + 2 * i: "#ff8800" gives 255, 136 and 0. The end
      // pointer must be reached, or a pair like "fg" would pass as 15.
      auto r = std::from_chars(t.data() + 1 + 2 * i, t.data() + 3 + 2 * i, rgb[i], 16);
      if (r.ec != std::errc() || r.ptr != t.data() + 3 + 2 * i) bad();
    }
    return;
  }
  // Drops the four characters "rgb(" and the closing one: "rgb(1,2,3)" has 10 characters, and the
  // 5 from index 4 are "1,2,3".
  if (t.rfind("rgb(", 0) == 0 && t.back() == ')') t = t.substr(4, t.size() - 5);
  std::vector<std::string> parts;
  size_t start = 0;
  // Runs one step past the end so that the last part is closed just as a comma closes the others.
  // "1,2," thus gives three parts, and the empty third is refused as a number.
  for (size_t i = 0; i <= t.size(); i++)
    if (i == t.size() || t[i] == ',') {
      std::string p = t.substr(start, i - start);
      size_t a = p.find_first_not_of(' '), b = p.find_last_not_of(' ');
      parts.push_back(a == std::string::npos ? "" : p.substr(a, b - a + 1));
      start = i + 1;
    }
  // Must come before the loop, which indexes three parts.
  if (parts.size() != 3) bad();
  for (int i = 0; i < 3; i++)
    if (!WholeNumber(parts[i], &rgb[i]) || rgb[i] < 0 || rgb[i] > 255) bad();
}

std::string HexColour(int r, int g, int b) {
  char buf[16];
  // The masks keep each channel to two digits, so the text is always seven characters.
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r & 0xFF, g & 0xFF, b & 0xFF);
  return buf;
}

int ParsePosition(const std::string& text, const std::string& what) {
  int p = 0;
  if (!text.empty() && text.back() == '%') {
    std::string num = text.substr(0, text.size() - 1);
    char* end = nullptr;
    double d = num.empty() ? NAN : std::strtod(num.c_str(), &end);
    // Written as a negated range so that NaN, which strtod also accepts as text, fails it too.
    if (num.empty() || end != num.c_str() + num.size() || !(d >= 0 && d <= 100))
      UsageFail(what + ": \"" + text + "\" is not a position (0 to 300, or 0% to 100%)");
    // The strip is 300 units long, so one percent is 3: 50% gives 150, and 33.3% gives 99.9,
    // rounded to 100.
    return int(std::lround(3 * d));
  }
  if (!WholeNumber(text, &p) || p < 0 || p > 300)
    UsageFail(what + ": \"" + text + "\" is not a position (0 to 300, or 0% to 100%)");
  return p;
}

ggr::Key ParseKeyWord(const std::string& text) {
  size_t colon = text.find(':');
  if (colon == std::string::npos)
    UsageFail("key \"" + text + "\": expected POSITION:COLOUR (for example 150:#ff8800 or 50%:255,136,0)");
  std::string what = "key \"" + text + "\"";
  ggr::Key k;
  k.position = ParsePosition(text.substr(0, colon), what);
  int rgb[3];
  ParseColour(text.substr(colon + 1), what, rgb);
  k.red = rgb[0], k.green = rgb[1], k.blue = rgb[2];
  return k;
}

std::vector<ggr::Key> ParseKeyWords(const std::vector<std::string>& words) {
  if (words.empty() || words.size() > size_t(kMaxKeys))
    UsageFail("a gradient has 1 to 499 keys, not " + std::to_string(words.size()));
  std::vector<ggr::Key> keys;
  for (const std::string& w : words) keys.push_back(ParseKeyWord(w));
  // Stable, so that two keys typed at the same position keep the order they were typed in.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const ggr::Key& a, const ggr::Key& b) { return a.position < b.position; });
  return keys;
}

std::vector<ggr::Key> CurrentKeys(Texmap* map) {
  std::vector<ggr::Key> keys;
  for (const SavedKey& k : MapKeys(map)) keys.push_back({k.position, k.red, k.green, k.blue});
  return keys;
}

namespace {

// The editor's "Load Gradient" on a private copy, so that the dialog sees a plain short name
// with the extension it expects, whatever the user's file is called.
void LoadPrivateCopy(VelmaraModule& m, Texmap* map, const std::string& bytes, const std::string& what) {
  PrivateFolder folder;
  std::string path = folder.File("gradient.OG");
  {
    // The enclosing block closes the stream before the loader opens the file. The flush brings out
    // a write error here, where it can still be reported.
    std::ofstream f(path, std::ios::binary);
    if (!(f.write(bytes.data(), std::streamsize(bytes.size())) && f.flush()))
      Fail(path + ": cannot write the gradient for the editor");
  }
  try {
    ApplyGradientFile(m, map, path);
  } catch (const ToolError& e) {
    // Name the user's file, not our copy.
    std::string message = e.what();
    if (message.compare(0, path.size(), path) == 0) message = what + message.substr(path.size());
    // Thrown anew with the same status, so only the wording changes for the caller.
    throw ToolError(e.status, message);
  }
}

}  // namespace

void LoadKeys(VelmaraModule& m, Texmap* map, const std::vector<ggr::Key>& keys) {
  // The layout is the key count followed by one fixed-size record per key, so key i starts at
  // kStoredIntBytes + kStoredKeyBytes * i.
  std::string bytes(kStoredIntBytes + kStoredKeyBytes * keys.size(), '\0');
  uint8_t* at = reinterpret_cast<uint8_t*>(bytes.data());
  EncodeStoredInt(int32_t(keys.size()), at);
  for (size_t i = 0; i < keys.size(); i++) {
    const ggr::Key& k = keys[i];
    EncodeStoredKey({k.position, k.red, k.green, k.blue}, at + kStoredIntBytes + kStoredKeyBytes * i);
  }
  LoadPrivateCopy(m, map, bytes, "the keys");
  // Compares positions, colours and order with what the map now holds, so a table that the editor
  // dropped or altered is reported instead of being saved.
  if (CurrentKeys(map) != keys) Fail("the map did not take the keys");
}

std::string PresetFolder() { return (fs::path(ExecutableFolder()) / "gradients").string(); }

std::vector<std::string> FileStemsIn(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms do not throw: a missing folder gives an empty list, and an error on the
  // way ends the loop with the names found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && EndsWith(it->path().filename().string(), extension))
      names.push_back(it->path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> PresetNames() { return FileStemsIn(PresetFolder(), ".ggr"); }

std::string ResolveGradient(const std::string& value) {
  std::error_code ec;
  // An existing path wins over a preset of the same name.
  if (fs::exists(value, ec)) return value;
  // A slash, backslash or dot marks the value as a file name; it is then never looked up among the
  // presets, and the error does not list them.
  bool bare = !value.empty() && value.find_first_of("/\\.") == std::string::npos;
  if (bare) {
    for (const std::string& name : PresetNames())
      if (Lower(name) == Lower(value)) return (fs::path(PresetFolder()) / (name + ".ggr")).string();
  }
  std::string list;
  for (const std::string& name : PresetNames()) list += (list.empty() ? "" : ", ") + name;
  if (!bare) Fail(value + ": no such file");
  Fail(value + ": no such file or preset gradient (presets: " + (list.empty() ? "none installed" : list) + ")");
}

void ApplyGradient(VelmaraModule& m, Texmap* map, const std::string& value) {
  std::string path = ResolveGradient(value);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) Fail(path + ": not a gradient file");
  std::string head;
  {
    std::ifstream f(path, std::ios::binary);
    if (!f) Fail(path + ": " + std::strerror(errno));
    char buf[16] = {};
    f.read(buf, sizeof buf);
    // A file shorter than the buffer sets the stream's fail state, yet gcount still tells how many
    // bytes arrived.
    head.assign(buf, size_t(f.gcount()));
  }
  // Gradients are small; a huge file is not one.
  constexpr size_t kLimit = 16 << 20;
  std::string text = ReadWhole(path, kLimit);
  if (text.size() > kLimit) Fail(path + ": too large for a gradient file");
  if (!ggr::LooksLikeGgr(head)) {
    LoadPrivateCopy(m, map, text, path);
    return;
  }
  ggr::Gradient g;
  std::string error;
  if (!ggr::Parse(text, &g, &error)) Fail(path + ": " + error);
  std::vector<ggr::Key> keys;
  std::vector<std::string> notes;
  if (!ggr::FitKeys(g, &keys, &notes, &error)) Fail(path + ": " + error);
  // Notes are no failure: they tell on stderr what the key table cannot hold, and the load goes
  // on.
  if (!notes.empty()) {
    std::string line;
    for (const std::string& n : notes) line += (line.empty() ? "" : "; ") + n;
    std::fprintf(stderr, "velmara: note: %s: the map's keys leave out %s\n", path.c_str(), line.c_str());
  }
  LoadKeys(m, map, keys);
}

void ExportGradient(VelmaraModule& m, Texmap* map, const std::string& path) {
  if (!EndsWith(path, ".ggr")) {
    ExportGradientFile(m, map, path);
    return;
  }
  std::string text, error;
  std::string name = fs::path(path).stem().string();
  // Builds the whole text before the output is begun, so a gradient that cannot be written leaves
  // the target file alone.
  if (!ggr::Write(CurrentKeys(map), name, &text, &error)) Fail(path + ": " + error);
  FileReplacer out;
  if (!out.Begin(path, &error)) Fail(error);
  if (std::fwrite(text.data(), 1, text.size(), out.stream()) != text.size()) Fail(path + ": " + std::strerror(errno));
  if (!out.Commit(&error)) Fail(error);
}
