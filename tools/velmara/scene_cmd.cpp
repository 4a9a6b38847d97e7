// velmara scene new, show and set: a scene file with one map.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/png/png_writer.h"
#include "tools/velmara/command_registry.h"
#include "tools/velmara/gradient_words.h"
#include "tools/velmara/interactive.h"
#include "tools/velmara/module_host.h"
#include "tools/velmara/output_format.h"
#include "tools/velmara/params.h"
#include "tools/velmara/rollup.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/tool_error.h"

namespace {

std::string JsonString(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') r += '\\', r += c;
    else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      // The escape is six characters and a closing zero, which fits the eight bytes. c is 0 to 31
      // here, so the cast to unsigned cannot extend a sign.
      std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
      r += buf;
    } else r += c;
  }
  return r + "\"";
}

// The animation keys of the map's float parameters, by internal name.
struct Animated {
  std::string name;
  std::vector<std::pair<TimeValue, float>> keys;
};

// Definitions are walked by index, but the block is asked by def.ID, since a parameter's place and
// its ID need not agree. Parameters for which no key could be read as a float are left out, so a
// map without animation gives an empty list.
std::vector<Animated> MapAnimation(Texmap* map) {
  IParamBlock2* pb = MapParams(map);
  ParamBlockDesc2* desc = pb->GetDesc();
  std::vector<Animated> all;
  for (int i = 0; i < desc->Count(); i++) {
    const ParamDef& def = desc->GetParamDef(i);
    Animated a{def.int_name, {}};
    for (int k = 0; k < pb->GetKeyCount(def.ID); k++) {
      TimeValue t;
      float v;
      if (pb->GetKey(def.ID, k, t, v)) a.keys.push_back({t, v});
    }
    if (!a.keys.empty()) all.push_back(a);
  }
  return all;
}

// Settings, gradient keys and animation are gathered first and then printed as plain lines or as
// one JSON object. The text form returns early, so a new kind of data has to be added to both
// halves.
void Show(VelmaraModule& m, Texmap* map, bool json) {
  MapSettings settings(m, map);
  std::vector<SavedKey> keys = MapKeys(map);
  std::vector<Animated> animation = MapAnimation(map);
  if (!json) {
    for (const Setting& s : settings.All()) {
      std::string name = settings.ValueName(s, 0);
      std::printf("%s = %s%s\n", s.internalName.c_str(), settings.Format(s, 0).c_str(),
                  name.empty() ? "" : (" (" + name + ")").c_str());
    }
    for (const SavedKey& k : keys)
      std::printf("key %d = %d %d %d %d\n", k.number, k.position, k.red, k.green, k.blue);
    for (const Animated& a : animation) {
      std::printf("animation %s =", a.name.c_str());
      for (const auto& [t, v] : a.keys) std::printf(" %d:%s", int(t), FloatText(v).c_str());
      std::printf("\n");
    }
    return;
  }
  // One pass fills two strings because values and names go into separate objects. The separator
  // goes before each entry but the first, as JSON allows no trailing comma. A setting whose value
  // has no name appears only under parameters.
  std::string values, names;
  for (const Setting& s : settings.All()) {
    values += std::string(values.empty() ? "" : ",\n") + "    " + JsonString(s.internalName) + ": " + settings.FormatJson(s, 0);
    std::string name = settings.ValueName(s, 0);
    if (!name.empty())
      names += std::string(names.empty() ? "" : ",\n") + "    " + JsonString(s.internalName) + ": " + JsonString(name);
  }
  std::printf("{\n  \"parameters\": {\n%s\n  },\n  \"names\": {\n%s\n  },\n  \"keys\": [\n", values.c_str(), names.c_str());
  for (size_t i = 0; i < keys.size(); i++) {
    const SavedKey& k = keys[i];
    std::printf("    {\"number\": %d, \"position\": %d, \"red\": %d, \"green\": %d, \"blue\": %d, \"color\": %s}%s\n",
                k.number, k.position, k.red, k.green, k.blue, JsonString(HexColour(k.red, k.green, k.blue)).c_str(),
                i + 1 < keys.size() ? "," : "");
  }
  // The brace stays open on its line so that a map without animation prints {}; with entries, each
  // starts a new line and so does the closing brace.
  std::printf("  ],\n  \"animation\": {");
  for (size_t i = 0; i < animation.size(); i++) {
    std::printf("%s\n    %s: [", i ? "," : "", JsonString(animation[i].name).c_str());
    for (size_t k = 0; k < animation[i].keys.size(); k++) {
      std::string text = FloatText(animation[i].keys[k].second);
      // JSON has no way to write these as numbers, so null stands in and the output still parses.
      if (text == "nan" || text == "inf" || text == "-inf") text = "null";
      std::printf("%s{\"time\": %d, \"value\": %s}", k ? ", " : "", int(animation[i].keys[k].first), text.c_str());
    }
    std::printf("]");
  }
  std::printf("%s}\n}\n", animation.empty() ? "" : "\n  ");
}

// A path that stat cannot reach for whatever reason counts as absent, and so does a link whose
// target is gone.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Shared by the three actions. A field for which an action has no option keeps its default, so
// RunScene can pass gradient and keys on without asking which action runs.
struct SceneOptions {
  std::string action;  // new, show or set
  std::string file;
  std::vector<std::string> sets;
  std::string gradient;
  std::vector<std::string> keys;  // POSITION:COLOUR, for new
  bool json = false;
  bool force = false;  // scene new: replace an existing file
};

// The show action returns before the write check and the lock, since it only reads. The other two
// differ in where the map comes from, an empty path for new and the scene file for set, and share
// the save at the end.
int RunScene(const GlobalOptions& g, const SceneOptions& o) {
  VelmaraModule& m = LoadVelmaraModule(g);
  if (o.action == "show") {
    MapHolder map = LoadSceneMap(m, o.file);
    Show(m, map.get(), o.json);
    return 0;
  }
  // Keys are not asked about because --key is added for new alone.
  if (o.action == "set" && o.sets.empty() && o.gradient.empty())
    UsageFail("scene set " + o.file + ": nothing to set (give NAME=VALUE or --gradient FILE)");
  const bool fresh = o.action == "new";
  if (!fresh) RequireScene(o.file);
  CheckWritable(o.file);
  // A new map is made before the lock, so that a bad word leaves no lock file behind.
  MapHolder map;
  if (fresh) map = OpenMap(m, std::string(), o.sets, o.gradient, 0, o.keys);
  // Held until the function returns. The existence test runs under it, so another run that takes
  // the lock cannot create the file between the test and the save. For set the map is also loaded
  // under it, so changes saved by a run that held the lock before are read and not overwritten.
  SceneLock lock(o.file);
  if (fresh && !o.force && Exists(o.file)) Fail(o.file + ": already exists (give --force to replace it)");
  if (!fresh) map = OpenMap(m, o.file, o.sets, o.gradient, 0, o.keys);
  SaveSceneMap(map.get(), o.file);
  // Goes to stderr, which keeps stdout for what show prints.
  if (!g.quiet) std::fprintf(stderr, "wrote %s\n", o.file.c_str());
  return 0;
}

const CommandRegistration kScene(30, [](CommandLine& cl) {
  CLI::App* cmd = cl.app.add_subcommand("scene", "make, show or change a scene file with one map");
  cmd->require_subcommand(1);
  cmd->footer("Parameter names (short, internal or rollup label): velmara params. Gradient presets: velmara gradient list.\nExample: velmara scene new s.vms --gradient sky uscale=4 transtype=white");
  struct Leaf {
    const char* name;
    const char* description;
    const char* example;
  };
  for (Leaf leaf : {Leaf{"new", "write a new scene with one map with the defaults",
                         "velmara scene new s.vms --gradient sky uscale=4 transtype=white"},
                    Leaf{"show", "print the parameters (with the names of their values) and gradient keys",
                         "velmara scene show s.vms --json"},
                    Leaf{"set", "set parameters and apply a gradient", "velmara scene set s.vms \"U Slide=0.5\" layercount=single"}}) {
    // CLI11 keeps references to these fields and fills them when it parses, after this function
    // has returned. The options therefore live on the heap, and the handler's copies of the
    // pointers keep them alive.
    auto o = std::make_shared<SceneOptions>();
    auto words = std::make_shared<std::vector<std::string>>();
    o->action = leaf.name;
    CLI::App* sub = cmd->add_subcommand(leaf.name, leaf.description);
    sub->footer(std::string("Parameter names (short, internal or rollup label): velmara params. Gradient presets: velmara gradient list.\nExample: ") + leaf.example);
    if (o->action == "show")
      AddSceneArgument(sub, o->file, true);
    else
      sub->add_option("SCENE", *words, "scene file, then NAME=VALUE words")->required();
    if (o->action != "show") {
      // Without this a vector option goes on taking the words after its value, and in "--set a=1
      // s.vms" it would swallow the scene file.
      sub->add_option("--set", o->sets, "NAME=VALUE")->allow_extra_args(false);
      sub->add_option("--gradient", o->gradient, "gradient to apply: a .OG or .ggr file, or a preset (velmara gradient list)")
          ->check(NonEmpty());
    }
    if (o->action == "new")
      sub->add_option("--key", o->keys, "the gradient as keys POSITION:COLOUR, repeated (150:#ff8800)")->allow_extra_args(false);
    if (o->action == "show") sub->add_flag("--json", o->json, "print JSON");
    if (o->action == "new") sub->add_flag("--force", o->force, "replace an existing file");
    // The scene file and the NAME=VALUE words arrive in one positional list, so they can be told
    // apart only here, once parsing is over. For show the file has its own argument and words
    // stays empty.
    cl.Handle(sub, [o, words](const GlobalOptions& g) {
      if (o->action != "show") SplitSceneWords(*words, true, o->file, o->sets);
      return RunScene(g, *o);
    });
  }
});

}  // namespace
