// velmara ui: the map's rollup as a picture, or in a window beside a live preview.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/png/png_writer.h"
#include "tools/velmara/command_registry.h"
#include "tools/velmara/interactive.h"
#include "tools/velmara/module_host.h"
#include "tools/velmara/output_format.h"
#include "tools/velmara/rollup.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/tool_error.h"

namespace {

struct UiOptions {
  std::string scene;
  std::string out;
  std::string format;
  bool interactive = false;
  std::string screenshot;
};

// Runs one of two modes and refuses options that belong to the other. Those checks come before the
// module is loaded, so a usage mistake costs no work. In both modes the MapHolder stays in scope
// for as long as its raw pointer is in use.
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
    // Declared outside the block so that the map outlives the lock, which ends with the block: the
    // scene file is locked while it is read, not for as long as the window stays open.
    MapHolder map;
    {
      RequireScene(o.scene);
      SceneLock lock(o.scene);
      map = LoadSceneMap(m, o.scene, &bytes);
    }
    return RunInteractive(map.get(), o.scene, o.screenshot, bytes);
  }
  // Checked here and not marked as required in the parser, because --interactive works without it.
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
  // Goes to stderr because the picture itself may be going to standard output.
  if (!g.quiet) std::fprintf(stderr, "wrote %s (%d by %d)\n", o.out.c_str(), width, height);
  return 0;
}

const CommandRegistration kUi(60, [](CommandLine& cl) {
  // The parser fills these fields after this function has returned, so the options live on the
  // heap and the handler's copy of the pointer keeps them alive until RunUi reads them.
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
