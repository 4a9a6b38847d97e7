// velmara: renders, previews, edits and inspects Velmara maps through the plug-in module.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <string>

#include "tools/velmara/commands.h"
#include "tools/velmara/tool_error.h"

namespace {

const auto kSizeRange = CLI::Range(1, 16384);

void AddSceneArgument(CLI::App* cmd, std::string& scene, bool required) {
  auto* opt = cmd->add_option("SCENE", scene, "scene file");
  if (required) opt->required();
}

// Messages go out as one line whatever they hold.
std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"velmara: Velmara textures from the command line, through orv_velmara.dlt"};
  app.require_subcommand(1);
  app.fallthrough();
  GlobalOptions global;
  app.add_option("--plugins", global.plugins, "folder holding orv_velmara.dlt (default: beside velmara)");
  app.add_flag("-q,--quiet", global.quiet, "no progress line");

  RenderOptions render;
  auto* renderCmd = app.add_subcommand("render", "render the map of a scene (or a new map) to a PNG");
  AddSceneArgument(renderCmd, render.scene, false);
  renderCmd->add_option("-o,--output", render.out, "PNG file to write")->capture_default_str();
  int renderSize = 0;
  auto* sizeOpt = renderCmd->add_option("--size", renderSize, "width and height, 1 to 16384 (default 512)")
                      ->check(kSizeRange);
  renderCmd->add_option("--width", render.width, "image width, 1 to 16384")->check(kSizeRange)->excludes(sizeOpt);
  renderCmd->add_option("--height", render.height, "image height, 1 to 16384")->check(kSizeRange)->excludes(sizeOpt);
  renderCmd->add_option("--threads", render.threads, "threads to render on (default: every core)")
      ->check(CLI::Range(1, 1024));
  renderCmd->add_option("--channel", render.channel, "color (RGBA), mono (grey) or bump (normal map)")
      ->check(CLI::IsMember({"color", "mono", "bump"}))
      ->capture_default_str();
  renderCmd->add_option("--set", render.sets, "set a parameter first: NAME=VALUE (\"U Scale=2\" or uscale=2)")
      ->allow_extra_args(false);
  renderCmd->add_option("--gradient", render.gradient, "apply a gradient file (.OG) first");
  renderCmd->add_option("--time", render.time, "time in ticks")->capture_default_str();
  renderCmd->add_option("--bump-scale", render.bumpScale, "strength of the bump normal map")
      ->check(CLI::Range(-1e6f, 1e6f))
      ->capture_default_str();

  PreviewOptions preview;
  auto* previewCmd = app.add_subcommand("preview", "the viewport texture of the map, as a PNG");
  AddSceneArgument(previewCmd, preview.scene, false);
  previewCmd->add_option("-o,--output", preview.out, "PNG file to write")->required();
  previewCmd->add_option("--size", preview.size, "edge of the square texture, 1 to 16384")
      ->check(kSizeRange)
      ->capture_default_str();

  SceneOptions scene;
  auto* sceneCmd = app.add_subcommand("scene", "make, show or change a scene file with one map");
  sceneCmd->require_subcommand(1);
  auto* sceneNew = sceneCmd->add_subcommand("new", "write a new scene with one map with the defaults");
  auto* sceneShow = sceneCmd->add_subcommand("show", "print the parameters and gradient keys of the map");
  auto* sceneSet = sceneCmd->add_subcommand("set", "set parameters and apply a gradient file");
  for (auto* sub : {sceneNew, sceneShow, sceneSet}) AddSceneArgument(sub, scene.file, true);
  for (auto* sub : {sceneNew, sceneSet}) {
    sub->add_option("--set", scene.sets, "NAME=VALUE")->allow_extra_args(false);
    sub->add_option("--gradient", scene.gradient, "gradient file (.OG) to apply");
  }
  std::vector<std::string> positionalSets;
  sceneSet->add_option("ASSIGNMENT", positionalSets, "NAME=VALUE ...");
  sceneShow->add_flag("--json", scene.json, "print JSON");

  GradientOptions gradient;
  auto* gradientCmd = app.add_subcommand("gradient", "save or load the map's gradient as a .OG file");
  gradientCmd->require_subcommand(1);
  auto* gradientExport = gradientCmd->add_subcommand("export", "the editor's \"Save Gradient\"");
  auto* gradientImport = gradientCmd->add_subcommand("import", "the editor's \"Load Gradient\"");
  for (auto* sub : {gradientExport, gradientImport}) {
    AddSceneArgument(sub, gradient.scene, true);
    sub->add_option("FILE", gradient.file, "gradient file (.OG)")->required();
  }

  EditOptions edit;
  auto* editCmd = app.add_subcommand("edit", "drive the rollup's controls, then save the scene");
  AddSceneArgument(editCmd, edit.scene, true);
  editCmd->add_option("--do", edit.actions,
                      "click:X,Y drag:X1,Y1:X2,Y2 rclick:X,Y:CMD color:R,G,B file:PATH cancel "
                      "button:ID radio:ID check:ID")
      ->required();

  UiOptions ui;
  auto* uiCmd = app.add_subcommand("ui", "draw the map's rollup into a PNG");
  AddSceneArgument(uiCmd, ui.scene, false);
  uiCmd->add_option("-o,--output", ui.out, "PNG file to write (required unless --interactive)");
  uiCmd->add_flag("--interactive", ui.interactive,
                  "the rollup in a window beside a live preview (Windows, or Wine with a display); "
                  "its button saves the map into SCENE");
  uiCmd->add_option("--screenshot", ui.screenshot,
                    "with --interactive: write the windows as a PNG once drawn, then close");

  auto* infoCmd = app.add_subcommand("info", "what the module says about itself");

  // CLI11 would call an unknown command a missing one; name it instead.
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--plugins") {
      i++;
      continue;
    }
    if (a.empty() || a[0] == '-') continue;
    bool known = false;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
      known = known || sub->get_name() == a;
    if (!known) {
      std::fprintf(stderr, "velmara: unknown command \"%s\" (see velmara --help)\n", OneLine(a).c_str());
      return kExitUsage;
    }
    break;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "velmara: %s (see velmara --help)\n", OneLine(e.what()).c_str());
    return kExitUsage;
  }
  if (renderSize > 0) render.width = render.height = renderSize;

  try {
    if (*renderCmd) return RunRender(global, render);
    if (*previewCmd) return RunPreview(global, preview);
    if (*sceneCmd) {
      scene.action = *sceneNew ? "new" : *sceneShow ? "show" : "set";
      scene.sets.insert(scene.sets.begin(), positionalSets.begin(), positionalSets.end());
      return RunScene(global, scene);
    }
    if (*gradientCmd) {
      gradient.action = *gradientExport ? "export" : "import";
      return RunGradient(global, gradient);
    }
    if (*editCmd) return RunEdit(global, edit);
    if (*uiCmd) return RunUi(global, ui);
    if (*infoCmd) return RunInfo(global);
  } catch (const ToolError& e) {
    std::fprintf(stderr, "velmara: %s\n", OneLine(e.what()).c_str());
    return e.status;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "velmara: out of memory\n");
    return kExitFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmara: %s\n", OneLine(e.what()).c_str());
    return kExitFailure;
  }
  return kExitUsage;
}
