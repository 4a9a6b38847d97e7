// velmara scene, gradient, edit and ui: commands that work on a scene file's map.
#include <cstdio>
#include <string>

#include "png_writer.h"
#include "tools/velmara/commands.h"
#include "tools/velmara/interactive.h"
#include "tools/velmara/module_host.h"
#include "tools/velmara/params.h"
#include "tools/velmara/rollup.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/tool_error.h"

MapHolder OpenMap(VelmaraModule& m, const std::string& scene, const std::vector<std::string>& sets,
                  const std::string& gradient, TimeValue t);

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

void Show(Texmap* map, bool json) {
  IParamBlock2* pb = MapParams(map);
  ParamBlockDesc2* desc = pb->GetDesc();
  std::vector<SavedKey> keys = MapKeys(map);
  if (!json) {
    for (int i = 0; i < desc->Count(); i++) {
      const ParamDef& def = desc->GetParamDef(i);
      std::printf("%s = %s\n", def.int_name, FormatParam(pb, def, 0).c_str());
    }
    for (const SavedKey& k : keys)
      std::printf("key %d = %d %d %d %d\n", k.number, k.position, k.red, k.green, k.blue);
    return;
  }
  std::printf("{\n  \"parameters\": {\n");
  for (int i = 0; i < desc->Count(); i++) {
    const ParamDef& def = desc->GetParamDef(i);
    std::printf("    %s: %s%s\n", JsonString(def.int_name).c_str(), FormatParamJson(pb, def, 0).c_str(),
                i + 1 < desc->Count() ? "," : "");
  }
  std::printf("  },\n  \"keys\": [\n");
  for (size_t i = 0; i < keys.size(); i++) {
    const SavedKey& k = keys[i];
    std::printf("    {\"number\": %d, \"position\": %d, \"red\": %d, \"green\": %d, \"blue\": %d}%s\n", k.number,
                k.position, k.red, k.green, k.blue, i + 1 < keys.size() ? "," : "");
  }
  std::printf("  ]\n}\n");
}

}  // namespace

int RunScene(const GlobalOptions& g, const SceneOptions& o) {
  VelmaraModule& m = LoadVelmaraModule(g);
  if (o.action == "show") {
    MapHolder map = LoadSceneMap(m, o.file);
    Show(map.get(), o.json);
    return 0;
  }
  if (o.action == "set" && o.sets.empty() && o.gradient.empty())
    UsageFail("scene set " + o.file + ": nothing to set (give NAME=VALUE or --gradient FILE)");
  CheckWritable(o.file);
  MapHolder map = OpenMap(m, o.action == "new" ? std::string() : o.file, o.sets, o.gradient, 0);
  SaveSceneMap(map.get(), o.file);
  if (!g.quiet) std::printf("wrote %s\n", o.file.c_str());
  return 0;
}

int RunGradient(const GlobalOptions& g, const GradientOptions& o) {
  VelmaraModule& m = LoadVelmaraModule(g);
  MapHolder map = LoadSceneMap(m, o.scene);
  if (o.action == "export") {
    ExportGradientFile(m, map.get(), o.file);
    if (!g.quiet) std::printf("wrote %s\n", o.file.c_str());
    return 0;
  }
  CheckWritable(o.scene);
  ApplyGradientFile(m, map.get(), o.file);
  SaveSceneMap(map.get(), o.scene);
  if (!g.quiet) std::printf("wrote %s\n", o.scene.c_str());
  return 0;
}

int RunEdit(const GlobalOptions& g, const EditOptions& o) {
  VelmaraModule& m = LoadVelmaraModule(g);
  MapHolder map = LoadSceneMap(m, o.scene);
  CheckWritable(o.scene);
  RunEditActions(m, map.get(), o.actions);
  SaveSceneMap(map.get(), o.scene);
  if (!g.quiet) std::printf("wrote %s\n", o.scene.c_str());
  return 0;
}

int RunUi(const GlobalOptions& g, const UiOptions& o) {
  if (o.interactive) {
    if (!o.out.empty()) UsageFail("ui: --output draws a picture, --interactive opens a window: one or the other");
    VelmaraModule& m = LoadVelmaraModule(g);
    MapHolder map = o.scene.empty() ? CreateMap(m) : LoadSceneMap(m, o.scene);
    return RunInteractive(map.get(), o.scene, o.screenshot);
  }
  if (o.out.empty()) UsageFail("ui: --output is required");
  if (!o.screenshot.empty()) UsageFail("ui: --screenshot goes with --interactive");
  CheckWritable(o.out);
  VelmaraModule& m = LoadVelmaraModule(g);
  MapHolder map = o.scene.empty() ? CreateMap(m) : LoadSceneMap(m, o.scene);
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  DrawRollup(m, map.get(), width, height, rgba);
  std::string error;
  if (!WritePng(o.out, width, height, 4, rgba.data(), error)) Fail(error);
  if (!g.quiet) std::printf("wrote %s (%d by %d)\n", o.out.c_str(), width, height);
  return 0;
}
