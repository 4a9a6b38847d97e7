// velmara render: the map over the unit square, through Update and the shading entry points.
#include <unistd.h>

#include <cstdio>
#include <new>
#include <thread>
#include <vector>

#include "tools/png/png_writer.h"
#include "tools/velmara/command_registry.h"
#include "tools/velmara/map_shader.h"
#include "tools/velmara/module_host.h"
#include "tools/velmara/output_format.h"
#include "tools/velmara/params.h"
#include "tools/velmara/rollup.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/tile_render.h"
#include "tools/velmara/tool_error.h"

namespace {

// One thread's shader. A map that answers the row interface is handed whole rows of (u, v);
// any other is shaded a point at a time.
std::unique_ptr<RowShader> MakeShader(Texmap* map, MapChannel channel, const RenderOptions& o) {
  MapShaderSetup setup;
  setup.map = map;
  setup.channel = channel;
  setup.width = o.width;
  setup.height = o.height;
  setup.time = o.time;
  setup.bumpScale = o.bumpScale;
  return MakeMapShader(setup);
}

int CoreCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : int(n);
}

}  // namespace

int RunRender(const GlobalOptions& g, const RenderOptions& o) {
  CheckWritable(o.out);
  ChooseImageFormat(o.out, o.format);
  VelmaraModule& m = LoadVelmaraModule(g);
  MapHolder map = OpenMap(m, o.scene, o.sets, o.gradient, o.time, o.keys);
  RenderMap(g, map.get(), o);
  return 0;
}

void RenderMap(const GlobalOptions& g, Texmap* map, const RenderOptions& o) {
  MapChannel channel = o.channel == "mono" ? MapChannel::mono : o.channel == "bump" ? MapChannel::bump : MapChannel::color;
  int channels = channel == MapChannel::color ? 4 : channel == MapChannel::mono ? 1 : 3;

  Interval valid = FOREVER;
  map->Update(o.time, valid);

  std::vector<uint8_t> image;
  try {
    image.resize(size_t(o.width) * size_t(o.height) * size_t(channels));
  } catch (const std::bad_alloc&) {
    char size[32];
    std::snprintf(size, sizeof size, "%.1f GiB", double(o.width) * o.height * channels / (1u << 30));
    Fail("out of memory: a " + std::to_string(o.width) + " by " + std::to_string(o.height) + " image needs " + size);
  }
  RenderJob job;
  job.width = o.width;
  job.height = o.height;
  job.channels = channels;
  job.threads = o.threads > 0 ? o.threads : CoreCount();
  job.progress = !g.quiet && isatty(STDERR_FILENO);
  RenderImage(job, [&](int) { return MakeShader(map, channel, o); }, image.data());

  std::string error;
  if (!WritePng(o.out, o.width, o.height, channels, image.data(), error)) Fail(error);
  if (!g.quiet) std::fprintf(stderr, "wrote %s (%d by %d, %s)\n", o.out.c_str(), o.width, o.height, o.channel.c_str());
}

namespace {

const CommandRegistration kRender(10, [](CommandLine& cl) {
  auto o = std::make_shared<RenderOptions>();
  auto size = std::make_shared<int>(0);
  auto words = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = cl.app.add_subcommand("render", "render the map of a scene (or a new map) to a PNG");
  cmd->add_option("SCENE", *words, "scene file (optional), then NAME=VALUE words");
  cmd->add_option("-o,--output", o->out, "image file to write (- for standard output)")->capture_default_str()->check(NonEmpty());
  cmd->add_option("--format", o->format, "image format: png (default: from the output name's extension)");
  auto* sizeOpt = cmd->add_option("--size", *size, "width and height, 1 to 16384 (default 512)")->check(SizeRange());
  cmd->add_option("--width", o->width, "image width, 1 to 16384")->check(SizeRange())->excludes(sizeOpt);
  cmd->add_option("--height", o->height, "image height, 1 to 16384")->check(SizeRange())->excludes(sizeOpt);
  cmd->add_option("--threads", o->threads, "threads to render on (default: every core)")->check(CLI::Range(1, 1024));
  cmd->add_option("--channel", o->channel, "color (RGBA), mono (grey) or bump (normal map)")
      ->check(CLI::IsMember({"color", "mono", "bump"}))
      ->capture_default_str();
  cmd->add_option("--set", o->sets, "set a parameter first: NAME=VALUE (\"U Scale=2\" or uscale=2)")
      ->allow_extra_args(false);
  cmd->add_option("--gradient", o->gradient, "apply a gradient first: a .OG or .ggr file, or a preset (velmara gradient list)")
      ->check(NonEmpty());
  cmd->add_option("--key", o->keys, "the gradient as keys POSITION:COLOUR, repeated (150:#ff8800, 50%:255,136,0)")
      ->allow_extra_args(false);
  cmd->add_option("--time", o->time, "time in ticks")->capture_default_str();
  cmd->add_option("--bump-scale", o->bumpScale, "strength of the bump normal map")
      ->check(Finite())
      ->check(CLI::Range(-1e6f, 1e6f))
      ->capture_default_str();
  cmd->footer("Parameter names (short, internal or rollup label): velmara params. Gradient presets: velmara gradient list.\nExample: velmara render --size 256 --gradient fire -o fire.png layer1type=curvy Regularity=3");
  cl.Handle(cmd, [o, size, words](const GlobalOptions& g) {
    SplitSceneWords(*words, false, o->scene, o->sets);
    if (*size > 0) o->width = o->height = *size;
    return RunRender(g, *o);
  });
});

}  // namespace
