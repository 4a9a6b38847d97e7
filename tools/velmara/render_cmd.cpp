// velmara render: the map over the unit square, through Update and the shading entry points.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <thread>
#include <vector>

#include "png_writer.h"
#include "sdk/shade_context.h"
#include "tools/velmara/commands.h"
#include "tools/velmara/module_host.h"
#include "tools/velmara/params.h"
#include "tools/velmara/rollup.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/tile_render.h"
#include "tools/velmara/tool_error.h"

namespace {

enum class Channel { color, mono, bump };

// One shading point per pixel, at the pixel's centre: u grows to the right, v upwards, so
// row 0 lies near v = 1.
class SampleShader : public RowShader {
 public:
  SampleShader(Texmap* map, Channel channel, int width, int height, TimeValue t, float bumpScale)
      : map_(map), channel_(channel), width_(float(width)), height_(float(height)), bumpScale_(bumpScale) {
    sc_.time = t;
    sc_.duvw = Point3(1.0f / width_, 1.0f / height_, 0.0f);
  }

  void ShadeRow(int y, int x0, int count, uint8_t* out) override {
    float v = 1.0f - (float(y) + 0.5f) / height_;
    for (int i = 0; i < count; i++) {
      sc_.uvw = Point3((float(x0 + i) + 0.5f) / width_, v, 0.0f);
      switch (channel_) {
        case Channel::color: {
          AColor c = map_->EvalColor(sc_);
          out[0] = ChannelTo8(c.r), out[1] = ChannelTo8(c.g), out[2] = ChannelTo8(c.b), out[3] = ChannelTo8(c.a);
          out += 4;
          break;
        }
        case Channel::mono:
          *out++ = ChannelTo8(map_->EvalMono(sc_));
          break;
        case Channel::bump: {
          // On the unit plane the perturbation is (du, dv, 0); the surface normal leans
          // against it.
          Point3 d = map_->EvalNormalPerturb(sc_);
          float nx = -bumpScale_ * d.x, ny = -bumpScale_ * d.y, nz = 1.0f;
          float len = std::sqrt(nx * nx + ny * ny + nz * nz);
          if (!(len > 0.0f) || !std::isfinite(len)) nx = 0, ny = 0, nz = 1, len = 1;
          out[0] = ChannelTo8(0.5f * (nx / len) + 0.5f);
          out[1] = ChannelTo8(0.5f * (ny / len) + 0.5f);
          out[2] = ChannelTo8(0.5f * (nz / len) + 0.5f);
          out += 3;
          break;
        }
      }
    }
  }

 private:
  Texmap* map_;
  Channel channel_;
  float width_, height_, bumpScale_;
  PointShadeContext sc_;
};

// One thread's shader. Every thread shades the same map, as a renderer does; a map that
// offers a row interface would get a shader here that hands it whole rows of (u, v).
std::unique_ptr<RowShader> MakeShader(Texmap* map, Channel channel, const RenderOptions& o) {
  return std::make_unique<SampleShader>(map, channel, o.width, o.height, o.time, o.bumpScale);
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
  Channel channel = o.channel == "mono" ? Channel::mono : o.channel == "bump" ? Channel::bump : Channel::color;
  int channels = channel == Channel::color ? 4 : channel == Channel::mono ? 1 : 3;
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
