// velmara render: the map over the unit square, through Update and the shading entry points.
#include <unistd.h>

#include <cstdio>
#include <new>
#include <thread>
#include <vector>

#include "png_writer.h"
#include "tools/velmara/commands.h"
#include "tools/velmara/map_shader.h"
#include "tools/velmara/module_host.h"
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

// Shared by render and scene: the map of the scene, or a new one, with the command line's
// changes applied.
MapHolder OpenMap(VelmaraModule& m, const std::string& scene, const std::vector<std::string>& sets,
                  const std::string& gradient, TimeValue t) {
  MapHolder map = scene.empty() ? CreateMap(m) : LoadSceneMap(m, scene);
  IParamBlock2* pb = MapParams(map.get());
  for (const std::string& s : sets) AssignParam(pb, t, s);
  if (!gradient.empty()) ApplyGradientFile(m, map.get(), gradient);
  return map;
}

int RunRender(const GlobalOptions& g, const RenderOptions& o) {
  MapChannel channel = o.channel == "mono" ? MapChannel::mono : o.channel == "bump" ? MapChannel::bump : MapChannel::color;
  int channels = channel == MapChannel::color ? 4 : channel == MapChannel::mono ? 1 : 3;
  CheckWritable(o.out);
  VelmaraModule& m = LoadVelmaraModule(g);
  MapHolder map = OpenMap(m, o.scene, o.sets, o.gradient, o.time);

  Interval valid = FOREVER;
  map->Update(o.time, valid);

  std::vector<uint8_t> image;
  try {
    image.resize(size_t(o.width) * size_t(o.height) * size_t(channels));
  } catch (const std::bad_alloc&) {
    Fail(o.out + ": not enough memory for a " + std::to_string(o.width) + " by " + std::to_string(o.height) + " image");
  }
  RenderJob job;
  job.width = o.width;
  job.height = o.height;
  job.channels = channels;
  job.threads = o.threads > 0 ? o.threads : CoreCount();
  job.progress = !g.quiet && isatty(STDERR_FILENO);
  RenderImage(job, [&](int) { return MakeShader(map.get(), channel, o); }, image.data());

  std::string error;
  if (!WritePng(o.out, o.width, o.height, channels, image.data(), error)) Fail(error);
  if (!g.quiet) std::printf("wrote %s (%d by %d, %s)\n", o.out.c_str(), o.width, o.height, o.channel.c_str());
  return 0;
}
