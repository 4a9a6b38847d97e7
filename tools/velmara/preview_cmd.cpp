// velmara preview: the viewport texture that the map hands the host, as a PNG.
#include <cstdio>
#include <vector>

#include "platform/sdk/bitmap.h"
#include "tools/png/png_writer.h"
#include "tools/velmara/command_registry.h"
#include "tools/velmara/module_host.h"
#include "tools/velmara/params.h"
#include "tools/velmara/output_format.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/tile_render.h"
#include "tools/velmara/tool_error.h"

namespace {

// Filled by the parser and then by SplitSceneWords, which sets scene and appends the trailing
// NAME=VALUE words to sets after the values of --set.
struct PreviewOptions {
  std::string scene;
  std::string out;
  std::string format;
  int size = 256;
  std::vector<std::string> sets;  // NAME=VALUE
  std::string gradient;
  std::vector<std::string> keys;  // POSITION:COLOUR
};

// Plays the host's part: it gives the map a handle maker, lets the map build its viewport texture
// through it, and reads the pixels back out of the handle. The output name is checked first, so a
// bad one fails before the module is loaded.
int RunPreview(const GlobalOptions& g, const PreviewOptions& o) {
  CheckWritable(o.out);
  ChooseImageFormat(o.out, o.format);
  VelmaraModule& m = LoadVelmaraModule(g);
  MapHolder map = OpenMap(m, o.scene, o.sets, o.gradient, 0, o.keys);
  if (!map->SupportTexDisplay()) Fail(m.path + ": the map offers no viewport texture");
  PixelTexHandleMaker maker(o.size);
  map->ActivateTexDisplay(TRUE);
  map->GetActiveTexHandle(0, maker);
  // The map may have made no handle, or one of another size. Both are refused here, because the
  // loop below reads exactly size by size pixels.
  PixelTexHandle* handle = maker.Last();
  if (!handle || handle->Width() != o.size || handle->Height() != o.size)
    Fail("the map made no viewport texture of " + std::to_string(o.size) + " pixels");
  // Four bytes a pixel, rows packed without padding: 256 by 256 takes 262144 bytes, and the
  // largest size, 16384, takes 1073741824.
  std::vector<uint8_t> rgba(size_t(o.size) * size_t(o.size) * 4);
  uint8_t* p = rgba.data();
  for (int y = 0; y < o.size; y++)
    for (int x = 0; x < o.size; x++, p += 4) {
      // Channels are 16-bit, so dividing by 65535 maps them to 0..1, the full value 65535 giving
      // exactly 1.0, before ChannelTo8 makes the byte.
      const BMM_Color_64& c = handle->Pixel(x, y);
      p[0] = ChannelTo8(float(c.r) / 65535.0f), p[1] = ChannelTo8(float(c.g) / 65535.0f);
      p[2] = ChannelTo8(float(c.b) / 65535.0f), p[3] = ChannelTo8(float(c.a) / 65535.0f);
    }
  // Ends the display begun above, and only after the pixels are copied, so nothing reads the
  // handle past this point.
  map->ActivateTexDisplay(FALSE);
  std::string error;
  if (!WritePng(o.out, o.size, o.size, 4, rgba.data(), error)) Fail(error);
  if (!g.quiet) std::fprintf(stderr, "wrote %s (%d by %d viewport texture)\n", o.out.c_str(), o.size, o.size);
  return 0;
}

const CommandRegistration kPreview(20, [](CommandLine& cl) {
  auto o = std::make_shared<PreviewOptions>();
  auto words = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = cl.app.add_subcommand("preview", "the viewport texture of the map, as a PNG");
  cmd->add_option("SCENE", *words, "scene file (optional), then NAME=VALUE words");
  cmd->add_option("-o,--output", o->out, "image file to write (- for standard output)")->required()->check(NonEmpty());
  cmd->add_option("--format", o->format, "image format: png (default: from the output name's extension)");
  cmd->add_option("--size", o->size, "edge of the square texture, 1 to 16384")
      ->check(SizeRange())
      ->capture_default_str();
  // One value for each --set: in "--set coverage=2 s.vms" the second word is left for SCENE
  // instead of being taken as another assignment.
  cmd->add_option("--set", o->sets, "set a parameter first: NAME=VALUE")->allow_extra_args(false);
  cmd->add_option("--gradient", o->gradient, "apply a gradient first: a .OG or .ggr file, or a preset");
  cmd->add_option("--key", o->keys, "the gradient as keys POSITION:COLOUR, repeated")->allow_extra_args(false);
  cmd->footer("Parameter names (short, internal or rollup label): velmara params. Gradient presets: velmara gradient list.\nExample: velmara preview s.vms --size 128 -o viewport.png coverage=2");
  cl.Handle(cmd, [o, words](const GlobalOptions& g) {
    SplitSceneWords(*words, false, o->scene, o->sets);
    return RunPreview(g, *o);
  });
});

}  // namespace
