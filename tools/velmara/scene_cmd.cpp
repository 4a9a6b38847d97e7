// velmara scene, gradient, edit and ui: commands that work on a scene file's map.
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
  std::printf("  ],\n  \"animation\": {");
  for (size_t i = 0; i < animation.size(); i++) {
    std::printf("%s\n    %s: [", i ? "," : "", JsonString(animation[i].name).c_str());
    for (size_t k = 0; k < animation[i].keys.size(); k++) {
      std::string text = FloatText(animation[i].keys[k].second);
      if (text == "nan" || text == "inf" || text == "-inf") text = "null";
      std::printf("%s{\"time\": %d, \"value\": %s}", k ? ", " : "", int(animation[i].keys[k].first), text.c_str());
    }
    std::printf("]");
  }
  std::printf("%s}\n}\n", animation.empty() ? "" : "\n  ");
}

}  // namespace

static bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}


int RunScene(const GlobalOptions& g, const SceneOptions& o) {
  VelmaraModule& m = LoadVelmaraModule(g);
  if (o.action == "show") {
    MapHolder map = LoadSceneMap(m, o.file);
    Show(m, map.get(), o.json);
    return 0;
  }
  if (o.action == "set" && o.sets.empty() && o.gradient.empty())
    UsageFail("scene set " + o.file + ": nothing to set (give NAME=VALUE or --gradient FILE)");
  if (o.action != "new") RequireScene(o.file);
  CheckWritable(o.file);
  SceneLock lock(o.file);
  if (o.action == "new" && !o.force && Exists(o.file))
    Fail(o.file + ": already exists (give --force to replace it)");
  MapHolder map = OpenMap(m, o.action == "new" ? std::string() : o.file, o.sets, o.gradient, 0, o.keys);
  SaveSceneMap(map.get(), o.file);
  if (!g.quiet) std::fprintf(stderr, "wrote %s\n", o.file.c_str());
  return 0;
}

int RunGradient(const GlobalOptions& g, const GradientOptions& o) {
  VelmaraModule& m = LoadVelmaraModule(g);
  if (o.action == "export") {
    MapHolder map = LoadSceneMap(m, o.scene);
    ExportGradient(m, map.get(), o.file);
    if (!g.quiet) std::fprintf(stderr, "wrote %s\n", o.file.c_str());
    return 0;
  }
  RequireScene(o.scene);
  CheckWritable(o.scene);
  SceneLock lock(o.scene);
  MapHolder map = LoadSceneMap(m, o.scene);
  ApplyGradient(m, map.get(), o.file);
  SaveSceneMap(map.get(), o.scene);
  if (!g.quiet) std::fprintf(stderr, "wrote %s\n", o.scene.c_str());
  return 0;
}

int RunEdit(const GlobalOptions& g, const EditOptions& o) {
  VelmaraModule& m = LoadVelmaraModule(g);
  RequireScene(o.scene);
  CheckWritable(o.scene);
  SceneLock lock(o.scene);
  MapHolder map = LoadSceneMap(m, o.scene);
  RunEditActions(m, map.get(), o.actions);
  SaveSceneMap(map.get(), o.scene);
  if (!g.quiet) std::fprintf(stderr, "wrote %s\n", o.scene.c_str());
  return 0;
}

int RunUi(const GlobalOptions& g, const UiOptions& o) {
  if (o.interactive) {
    if (!o.out.empty()) UsageFail("ui: --output draws a picture, --interactive opens a window: one or the other");
    VelmaraModule& m = LoadVelmaraModule(g);
    if (o.scene.empty()) {
      MapHolder map = CreateMap(m);
      return RunInteractive(map.get(), o.scene, o.screenshot);
    }
    // The bytes the map was read from, so that "Save Scene" can tell when the file changed.
    std::vector<uint8_t> bytes;
    MapHolder map;
    {
      RequireScene(o.scene);
      SceneLock lock(o.scene);
      bytes = ReadSceneBytes(o.scene);
      map = LoadSceneMap(m, o.scene);
    }
    return RunInteractive(map.get(), o.scene, o.screenshot, bytes);
  }
  if (o.out.empty()) UsageFail("ui: --output is required");
  if (!o.screenshot.empty()) UsageFail("ui: --screenshot goes with --interactive");
  CheckWritable(o.out);
  ChooseImageFormat(o.out, o.format);
  VelmaraModule& m = LoadVelmaraModule(g);
  MapHolder map = o.scene.empty() ? CreateMap(m) : LoadSceneMap(m, o.scene);
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  DrawRollup(m, map.get(), width, height, rgba);
  std::string error;
  if (!WritePng(o.out, width, height, 4, rgba.data(), error)) Fail(error);
  if (!g.quiet) std::fprintf(stderr, "wrote %s (%d by %d)\n", o.out.c_str(), width, height);
  return 0;
}

namespace {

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
      sub->add_option("--set", o->sets, "NAME=VALUE")->allow_extra_args(false);
      sub->add_option("--gradient", o->gradient, "gradient to apply: a .OG or .ggr file, or a preset (velmara gradient list)")
          ->check(NonEmpty());
    }
    if (o->action == "new")
      sub->add_option("--key", o->keys, "the gradient as keys POSITION:COLOUR, repeated (150:#ff8800)")->allow_extra_args(false);
    if (o->action == "show") sub->add_flag("--json", o->json, "print JSON");
    if (o->action == "new") sub->add_flag("--force", o->force, "replace an existing file");
    cl.Handle(sub, [o, words](const GlobalOptions& g) {
      if (o->action != "show") SplitSceneWords(*words, true, o->file, o->sets);
      return RunScene(g, *o);
    });
  }
});

const CommandRegistration kGradient(40, [](CommandLine& cl) {
  CLI::App* cmd = cl.app.add_subcommand("gradient", "show, set, edit, load or save the map's gradient");
  cmd->require_subcommand(1);
  cmd->footer("Keys are POSITION:COLOUR: POSITION 0..300 or p%, COLOUR #rrggbb, r,g,b or rgb(r,g,b).\n"
              "Presets: velmara gradient list. Parameter names: velmara params.\n"
              "Example: velmara gradient set s.vms 0:#000000 50%:#ff8800 300:#ffffff");
  for (const char* action : {"export", "import"}) {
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

const CommandRegistration kEdit(50, [](CommandLine& cl) {
  auto o = std::make_shared<EditOptions>();
  CLI::App* cmd = cl.app.add_subcommand("edit", "drive the rollup's controls, then save the scene");
  AddSceneArgument(cmd, o->scene, true);
  cmd->add_option("--do", o->actions,
                  "click:X,Y drag:X1,Y1:X2,Y2 rclick:X,Y:CMD color:R,G,B file:PATH cancel "
                  "button:ID radio:ID check:ID (CMD and ID as numbers or names)")
      ->required();
  cmd->footer([]() {
    std::string s = "Names in place of numbers:\n";
    try {
      GlobalOptions g;
      VelmaraModule& m = LoadVelmaraModule(g);
      MapHolder map = CreateMap(m);
      std::vector<EditName> names = EditNames(m, map.get());
      for (const char* verb : {"rclick", "button", "radio", "check"}) {
        std::string line = std::string("  ") + verb + (std::string(verb) == "rclick" ? ":X,Y:" : ":");
        line.resize(14, ' ');
        bool first = true;
        for (const EditName& n : names)
          if (n.verb == verb) {
            std::string item = n.name + " (" + std::to_string(n.id) + ")";
            if (!first && line.size() - line.rfind('\n') + item.size() > 98) line += ",\n" + std::string(14, ' ');
            else if (!first) line += ", ";
            line += item;
            first = false;
          }
        s += line + "\n";
      }
    } catch (const std::exception& e) {
      s += std::string("  (the module could not be loaded to list them: ") + e.what() + ")\n";
    }
    return s +
           "The key strip is rows 30 to 50 (y 40), the colour bar rows 1 to 29; a key at position p sits at x = p.\n"
           "Parameters by name are set with velmara scene set (see velmara params).\n"
           "Example: velmara edit s.vms --do click:150,40 --do color:255,136,0 --do rclick:150,40:edit-settings "
           "--do button:mutate-layers";
  });
  cl.Handle(cmd, [o](const GlobalOptions& g) { return RunEdit(g, *o); });
});

const CommandRegistration kUi(60, [](CommandLine& cl) {
  auto o = std::make_shared<UiOptions>();
  CLI::App* cmd = cl.app.add_subcommand("ui", "draw the map's rollup into a PNG");
  AddSceneArgument(cmd, o->scene, false);
  cmd->add_option("-o,--output", o->out, "image file to write, - for standard output (required unless --interactive)")->check(NonEmpty());
  cmd->add_option("--format", o->format, "image format: png (default: from the output name's extension)");
  cmd->add_flag("--interactive", o->interactive,
                "the rollup in a window beside a live preview (Windows, or Wine with a display); "
                "its button saves the map into SCENE");
  cmd->footer("Parameter names: velmara params.\nExample: velmara ui s.vms -o rollup.png");
  cmd->add_option("--screenshot", o->screenshot, "with --interactive: write the windows as a PNG once drawn, then close")
      ->check(NonEmpty());
  cl.Handle(cmd, [o](const GlobalOptions& g) { return RunUi(g, *o); });
});

}  // namespace
