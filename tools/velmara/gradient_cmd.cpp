// velmara gradient: export and import (the editor's "Save Gradient" and "Load Gradient"), and
// list, show, set, add, move, color and remove: the gradient in words, through the editor's own operations.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host/module_ids.h"
#include "tools/velmara/command_registry.h"
#include "tools/velmara/gradient_words.h"
#include "tools/velmara/rollup.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/tool_error.h"

namespace {

struct GradientOptions {
  std::string action;  // export or import
  std::string scene;
  std::string file;
};

int RunGradient(const GlobalOptions& g, const GradientOptions& o) {
  VelmaraModule& m = LoadVelmaraModule(g);
  if (o.action == "export") {
    MapHolder map = LoadSceneMap(m, o.scene);
    ExportGradient(m, map.get(), o.file);
    if (!g.quiet) std::fprintf(stderr, "wrote %s\n", o.file.c_str());
    return 0;
  }
  ChangeSceneMap(m, o.scene, [&](Texmap* map) { ApplyGradient(m, map, o.file); });
  if (!g.quiet) std::fprintf(stderr, "wrote %s\n", o.scene.c_str());
  return 0;
}

// One struct serves all seven actions: words holds what follows SCENE and its meaning depends on
// the action, from is bound for set alone, and json for show alone.
struct KeyEditOptions {
  std::string action;
  std::string scene;
  std::vector<std::string> words;  // the command's words after SCENE
  std::string from;
  bool json = false;
};

// Turns a typed key number into a checked 1-based number. std::stoi stops at the first character
// it cannot use and throws when there are no digits or the value overflows; both cases become 0,
// which the range test below refuses. So "2x" (one of two characters used), "abc", "0" and count +
// 1 all end in the same usage error.
int KeyNumber(const std::string& text, size_t count) {
  int n = 0;
  try {
    size_t used = 0;
    n = std::stoi(text, &used);
    if (used != text.size()) n = 0;
  } catch (const std::exception&) {
    n = 0;
  }
  if (n < 1 || size_t(n) > count)
    UsageFail("key \"" + text + "\": the gradient has keys 1 to " + std::to_string(count));
  return n;
}

// How far apart two positions are; keys read from a file may lie anywhere in 32 bits.
int64_t Apart(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

// The editor's columns: 0 to its width less one.
int EditorColumns(Texmap* map) {
  OpenRollup rollup(map);
  RECT r = {0, 0, 0, 0};
  GetClientRect(rollup.Gradient(), &r);
  // A client rectangle starts at 0, so right is the width, one past the last column. If the call
  // failed, r keeps its zeros and MarkerColumn finds no column at all.
  return int(r.right);
}

// A column of the editor's where it hits key n (1-based): within 3 of it and clear of every
// key numbered above it, since the last key hit wins.
int MarkerColumn(const std::vector<ggr::Key>& keys, int n, int columns) {
  // Widened to 64 bits so that p + d and the distances below cannot overflow for a position near
  // the ends of the 32-bit range.
  int64_t p = keys[size_t(n - 1)].position;
  // The key's own column comes first, then the nearest ones to either side. With key n at 100 and
  // a later key at 102, columns 100, 101, 99 and 102 all lie within 3 of the later key, so the
  // answer is 98.
  for (int d : {0, 1, -1, 2, -2, 3, -3}) {
    int64_t x = p + d;
    if (x < 0 || x >= columns) continue;
    bool clear = true;
    // n is 1-based, so index n is the key after key n. Lower-numbered keys need no test, as they
    // lose to key n wherever both are hit.
    for (size_t j = size_t(n); j < keys.size() && clear; j++) clear = Apart(keys[j].position, x) > 3;
    if (clear) return int(x);
  }
  // Only a key at most 6 away (3 for each marker) can cover a column of key n's, so the first such
  // key is the one to name. The last Fail is for a key with no later key that close, such as one
  // lying more than 3 columns beyond the strip.
  for (size_t j = size_t(n); j < keys.size(); j++)
    if (Apart(keys[j].position, p) <= 6)
      Fail("key " + std::to_string(n) + "'s marker lies under key " + std::to_string(j + 1) +
           "'s: the editor cannot reach it (use velmara gradient set)");
  Fail("key " + std::to_string(n) + " cannot be reached in the editor");
}

// Numbers the keys from 1, the same numbers that move, color and remove accept. HexColour keeps
// the low 8 bits of a channel while the decimal figures print the value as stored, so a channel
// outside 0..255 would show differently in the two.
void PrintKeys(const std::vector<ggr::Key>& keys, bool json) {
  if (!json) {
    for (size_t i = 0; i < keys.size(); i++) {
      const ggr::Key& k = keys[i];
      std::printf("key %zu at %d: %s (%d, %d, %d)\n", i + 1, k.position, HexColour(k.red, k.green, k.blue).c_str(),
                  k.red, k.green, k.blue);
    }
    return;
  }
  // Written by hand without escaping: the values are numbers and HexColour's hex digits. The comma
  // is left off the last key, and no keys at all still give a valid empty array.
  std::printf("{\n  \"keys\": [\n");
  for (size_t i = 0; i < keys.size(); i++) {
    const ggr::Key& k = keys[i];
    std::printf("    {\"number\": %zu, \"position\": %d, \"color\": \"%s\", \"red\": %d, \"green\": %d, \"blue\": %d}%s\n",
                i + 1, k.position, HexColour(k.red, k.green, k.blue).c_str(), k.red, k.green, k.blue,
                i + 1 < keys.size() ? "," : "");
  }
  std::printf("  ]\n}\n");
}

// Runs each of the word actions. list needs neither module nor scene and show only reads; the
// others edit the loaded map in memory and share the single SaveSceneMap at the end. A failure
// leaves before that call, so a half-done edit is not written to the scene.
int RunKeyEdit(const GlobalOptions& g, const KeyEditOptions& o) {
  if (o.action == "list") {
    std::vector<std::string> names = PresetNames();
    if (names.empty()) Fail("no preset gradients in " + PresetFolder());
    for (const std::string& n : names) std::printf("%s\n", n.c_str());
    return 0;
  }
  VelmaraModule& m = LoadVelmaraModule(g);
  // A change holds the scene's lock from before the read until the new scene is in place.
  std::unique_ptr<SceneLock> lock;
  if (o.action != "show") {
    RequireScene(o.scene);
    CheckWritable(o.scene);
    lock = std::make_unique<SceneLock>(o.scene);
  }
  MapHolder map = LoadSceneMap(m, o.scene);
  // The keys before the edit. The branches below find key N here and compare against this copy to
  // see what the editor did, so it must be taken before any click or drag.
  std::vector<ggr::Key> keys = CurrentKeys(map.get());
  if (o.action == "show") {
    PrintKeys(keys, o.json);
    return 0;
  }
  const std::vector<std::string>& w = o.words;
  const int columns = EditorColumns(map.get());
  std::string said;
  if (o.action == "set") {
    // The two tests are equal when both sources are given and when neither is, and both cases are
    // errors.
    if (w.empty() == o.from.empty()) UsageFail("gradient set: give keys POSITION:COLOUR or --from FILE, one of the two");
    if (!o.from.empty())
      ApplyGradient(m, map.get(), o.from);
    else
      LoadKeys(m, map.get(), ParseKeyWords(w));
    said = "set " + CountOf(CurrentKeys(map.get()).size(), "key");
  } else if (o.action == "add") {
    if (w.empty() || w.size() > 2) UsageFail("gradient add: expected POSITION [COLOUR]");
    int x = ParsePosition(w[0], "gradient add");
    int rgb[3] = {};
    if (w.size() == 2) ParseColour(w[1], "gradient add", rgb);
    // Searched from the highest number down because the last key hit wins: with keys at 100 and
    // 104 and a click at 102, the message names the second, the one the click would select.
    for (size_t j = keys.size(); j-- > 0;)
      if (Apart(keys[j].position, x) <= 3)
        Fail("position " + std::to_string(x) + " lies on key " + std::to_string(j + 1) +
             "'s marker, where the editor selects that key instead of inserting (use velmara gradient set)");
    EditorLeftClick(map.get(), x);
    std::vector<ggr::Key> after = CurrentKeys(map.get());
    // Checked before the search below, which needs exactly one key more than before.
    if (after.size() != keys.size() + 1) Fail("the editor inserted no key (the gradient holds at most 499)");
    // The first place where the two tables differ is the new key. With 0, 300 before and 0, 150,
    // 300 after, n stops at 1, which is key 2. If no old key differs, the new one is last and n
    // equals keys.size(), still a valid index into after.
    size_t n = 0;
    while (n < keys.size() && keys[n] == after[n]) n++;
    if (w.size() == 2) {
      // Red goes in the lowest byte, as in a Windows COLORREF: #ff8800 gives 0x000088FF.
      DWORD word = DWORD(rgb[0] | rgb[1] << 8 | rgb[2] << 16);
      if (!EditorKeyMenu(map.get(), MarkerColumn(after, int(n + 1), columns), ID_KEY_EDIT, &word))
        Fail("the editor offered no \"Edit Settings...\" for the new key");
      // Read again so that the message shows the colour just set, not the one the key was inserted
      // with.
      after = CurrentKeys(map.get());
    }
    const ggr::Key& k = after[n];
    said = "added key " + std::to_string(n + 1) + " at " + std::to_string(k.position) + ": " +
           HexColour(k.red, k.green, k.blue);
  } else if (o.action == "move") {
    if (w.size() != 2) UsageFail("gradient move: expected N POSITION");
    int n = KeyNumber(w[0], keys.size());
    int to = ParsePosition(w[1], "gradient move");
    // Copied before the drag, since the key is recognised afterwards by its colour at the new
    // position.
    ggr::Key moved = keys[size_t(n - 1)];
    EditorDrag(map.get(), MarkerColumn(keys, n, columns), to);
    std::vector<ggr::Key> after = CurrentKeys(map.get());
    moved.position = to;
    // A drag can change the key's number, so it is looked up again. The first exact match counts;
    // without one the message simply leaves the new number out.
    size_t now = 0;
    while (now < after.size() && !(after[now] == moved)) now++;
    said = "moved key " + std::to_string(n) + " to " + std::to_string(to) +
           (now < after.size() ? " (now key " + std::to_string(now + 1) + ")" : std::string());
  } else if (o.action == "color") {
    if (w.size() != 2) UsageFail("gradient color: expected N COLOUR");
    int n = KeyNumber(w[0], keys.size());
    int rgb[3];
    ParseColour(w[1], "gradient color", rgb);
    DWORD word = DWORD(rgb[0] | rgb[1] << 8 | rgb[2] << 16);
    if (!EditorKeyMenu(map.get(), MarkerColumn(keys, n, columns), ID_KEY_EDIT, &word))
      Fail("the editor offered no \"Edit Settings...\" for key " + w[0]);
    said = "key " + std::to_string(n) + " is " + HexColour(rgb[0], rgb[1], rgb[2]);
  } else {
    // The last branch takes every name not tested above. It means remove only because the leaves
    // table below offers no other.
    if (w.size() != 1) UsageFail("gradient remove: expected N");
    int n = KeyNumber(w[0], keys.size());
    // Tested up front, so that two keys give a clear reason instead of the general message below.
    if (keys.size() < 3) Fail("the editor keeps at least two keys: key " + w[0] + " stays");
    // Two ways to fail: the menu did not offer the item, or it did and the map still has as many
    // keys as before.
    if (!EditorKeyMenu(map.get(), MarkerColumn(keys, n, columns), ID_KEY_DELETE) || CurrentKeys(map.get()).size() >= keys.size())
      Fail("the editor did not delete key " + w[0]);
    said = "removed key " + std::to_string(n);
  }
  // The lock declared at the top is still held here, so no other holder of it can write the scene
  // between the read and this save.
  SaveSceneMap(map.get(), o.scene);
  if (!g.quiet) std::fprintf(stderr, "%s; wrote %s\n", said.c_str(), o.scene.c_str());
  return 0;
}

const CommandRegistration kGradient(40, [](CommandLine& cl) {
  CLI::App* cmd = cl.app.add_subcommand("gradient", "show, set, edit, load or save the map's gradient");
  cmd->require_subcommand(1);
  cmd->footer("Keys are POSITION:COLOUR: POSITION 0..300 or p%, COLOUR #rrggbb, r,g,b or rgb(r,g,b).\n"
              "Presets: velmara gradient list. Parameter names: velmara params.\n"
              "Example: velmara gradient set s.vms 0:#000000 50%:#ff8800 300:#ffffff");
  for (const char* action : {"export", "import"}) {
    // The parser fills these fields after this function has returned, and the handler reads them
    // later still. The handler's captured shared_ptr keeps them alive, and a fresh object for each
    // subcommand keeps export and import apart.
    auto o = std::make_shared<GradientOptions>();
    o->action = action;
    CLI::App* sub = cmd->add_subcommand(action, o->action == "export"
                                                    ? "the editor's \"Save Gradient\" (.OG), or a GIMP gradient (.ggr)"
                                                    : "the editor's \"Load Gradient\": a .OG or .ggr file, or a preset");
    AddSceneArgument(sub, o->scene, true);
    sub->add_option("FILE", o->file, "gradient file (.OG or .ggr), or a preset name for import")->required()->check(NonEmpty());
    sub->footer(o->action == "export" ? "Parameter names: velmara params. A name ending in .ggr is written as a GIMP gradient.\nExample: velmara gradient export s.vms mine.ggr"
                                      : "Parameter names: velmara params. GIMP gradients are recognised by their first line; presets: velmara gradient list.\n"
                                        "Example: velmara gradient import s.vms sunset.ggr");
    cl.Handle(sub, [o](const GlobalOptions& g) { return RunGradient(g, *o); });
  }
});

// Adds its leaves to the gradient command that kGradient creates, finding it by name; without that
// command it registers nothing.
const CommandRegistration kGradientWords(41, [](CommandLine& cl) {
  CLI::App* group = cl.Group("gradient");
  if (!group) return;
  struct Leaf {
    const char* name;
    const char* description;
    // Null for a leaf that takes no words after SCENE; the option is then not added.
    const char* words;
    const char* example;
    const char* argName = "WORDS";
  };
  const Leaf leaves[] = {
      {"list", "the preset gradients installed beside velmara", nullptr, "velmara gradient list"},
      {"show", "the keys: number, position 0..300, colour as #rrggbb and as numbers", nullptr,
       "velmara gradient show s.vms --json"},
      {"set", "replace the keys, as the editor's \"Load Gradient\" would", "1 to 499 keys POSITION:COLOUR",
       "velmara gradient set s.vms 0:#000000 50%:#ff8800 300:255,255,255", "KEY"},
      {"add", "insert a key as a click on the key strip does (colour between its neighbours unless given)",
       "POSITION [COLOUR]", "velmara gradient add s.vms 150 #ff8800"},
      {"move", "drag key N to POSITION", "N POSITION", "velmara gradient move s.vms 2 200"},
      {"color", "recolour key N through \"Edit Settings...\"", "N COLOUR", "velmara gradient color s.vms 2 rgb(255,136,0)"},
      {"remove", "\"Delete Key #N\"", "N", "velmara gradient remove s.vms 2"},
  };
  for (const Leaf& leaf : leaves) {
    auto o = std::make_shared<KeyEditOptions>();
    // RunKeyEdit branches on this text. A new leaf therefore needs a branch of its own there, or
    // it would run as remove.
    o->action = leaf.name;
    CLI::App* sub = group->add_subcommand(leaf.name, leaf.description);
    sub->footer(std::string("Keys are POSITION:COLOUR: POSITION 0..300 or p% (round(3p)), COLOUR #rrggbb, r,g,b or "
                            "rgb(r,g,b).\nPresets: velmara gradient list. Parameter names: velmara params.\nExample: ") +
                leaf.example);
    if (o->action != "list") AddSceneArgument(sub, o->scene, true);
    // Not marked as required: set may take --from instead, and RunKeyEdit checks the number of
    // words for each action with its own message.
    if (leaf.words) sub->add_option(leaf.argName, o->words, leaf.words);
    if (o->action == "set") sub->add_option("--from", o->from, "take the keys of a .OG or .ggr file, or a preset");
    if (o->action == "show") sub->add_flag("--json", o->json, "print JSON");
    cl.Handle(sub, [o](const GlobalOptions& g) { return RunKeyEdit(g, *o); });
  }
});

}  // namespace
