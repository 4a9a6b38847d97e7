/*
 * Renders a map to a PNG or EXR file row by row, without holding the whole picture here.
 * WriteMapPicture picks the format; either writer then builds one shader and one float row buffer
 * per thread and hands the encoder a callback that shades rows as they are asked for. The worker
 * index passed to that callback selects the shader and buffer, so workers share only the map, the
 * progress line and an atomic row count. Failures leave through Fail, before the progress line is
 * finished.
 */
#include "tools/velmara/map_picture.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "tools/exr/exr_writer.h"
#include "host/row_eval.h"
#include "tools/png/png_writer.h"
#include "tools/velmara/seamless.h"
#include "tools/velmara/tool_error.h"

MapShaderSetup MapSetup(Texmap* map, const MapPicture& p, TimeValue t) {
  MapShaderSetup setup;
  setup.map = map;
  setup.channel = p.channel;
  setup.time = t;
  setup.du = p.grid.Du();
  setup.dv = p.grid.Dv();
  setup.bumpScale = p.bumpScale;
  if (p.tile) {
    auto* rows = static_cast<VelmaraRowEval*>(map->GetInterface(I_VELMARA_ROW_EVAL));
    if (!rows) Fail("the map cannot be tiled (it has no row interface)");
    // The repeat period is the picture's own extent, so opposite edges meet. The mean is taken
    // over that same period, so the periods have to be set first.
    setup.periodU = p.grid.ExtentU(), setup.periodV = p.grid.ExtentV();
    setup.tileMean = TiledValueMean(rows, setup.periodU, setup.periodV);
  }
  return setup;
}

// Turns interleaved pixels into one run of width floats per channel: value c of pixel x lands at c
// * width + x, so in a row 4 wide the green of pixel 1 goes to out[5]. flipGreen is ignored for
// colour and needs a channel with a second value per pixel, as bump has.
void StoreExrRow(MapChannel channel, bool flipGreen, const float* row, int width, float* out) {
  const int values = ChannelValues(channel);
  for (int x = 0; x < width; x++) {
    const float* px = &row[size_t(x) * size_t(values)];
    if (channel == MapChannel::color) {
      // EXR colour is scene-linear (the gradient's colours are sRGB-encoded) and premultiplied
      // by its alpha.
      for (int c = 0; c < 3; c++) out[size_t(c) * size_t(width) + size_t(x)] = SrgbToLinear(px[c]) * px[3];
      out[3 * size_t(width) + size_t(x)] = px[3];
    } else {
      for (int c = 0; c < values; c++) out[size_t(c) * size_t(width) + size_t(x)] = px[c];
      if (flipGreen) out[size_t(width) + size_t(x)] = -px[1];
    }
  }
}

float SrgbToLinear(float c) {
  // Written as a negated test so that NaN takes the linear branch too and stays NaN. Negative
  // values also go this way, since pow of a negative base would give NaN. Above the threshold, 0.5
  // becomes about 0.214.
  if (!(c > 0.04045f)) return c / 12.92f;
  return float(std::pow((double(c) + 0.055) / 1.055, 2.4));
}

// Works on stored RGB bytes, so it must run after the floats have been converted. Mirroring about
// the full range turns 128 into 127 at 8 bits, and a second call restores the row.
void FlipGreen(uint8_t* out, int width, int depth) {
  for (int x = 0; x < width; x++) {
    if (depth == 8) {
      out[3 * x + 1] = uint8_t(255 - out[3 * x + 1]);
    } else {
      // Six bytes a pixel, green at bytes 2 and 3 with the high byte first: 80 00 (32768) becomes
      // 7F FF (32767).
      uint8_t* g = out + 6 * x + 2;
      int w = 65535 - (g[0] << 8 | g[1]);
      g[0] = uint8_t(w >> 8), g[1] = uint8_t(w);
    }
  }
}

namespace {

// One PixelShader per thread, all on the same map.
std::vector<std::unique_ptr<PixelShader>> MakeShaders(Texmap* map, const MapPicture& p, TimeValue t) {
  // Made once, outside the loop, so a tiled map's mean is computed a single time and every thread
  // shades with the same one.
  MapShaderSetup setup = MapSetup(map, p, t);
  std::vector<std::unique_ptr<PixelShader>> shaders;
  for (int i = 0; i < p.threads; i++) {
    std::unique_ptr<PointShader> shader = MakeMapShader(setup);
    if (!shader) Fail("the map offers no value channel (it has no row interface)");
    shaders.push_back(
        std::make_unique<PixelShader>(p.grid, ChannelValues(p.channel), ChannelCombine(p.channel), std::move(shader)));
  }
  return shaders;
}

void WritePngPicture(Texmap* map, const MapPicture& p, TimeValue t, const std::string& path) {
  const int values = ChannelValues(p.channel);
  const Combine combine = ChannelCombine(p.channel);
  const int width = p.grid.width;
  std::vector<std::unique_ptr<PixelShader>> shaders = MakeShaders(map, p, t);
  // One buffer per worker, indexed like the shaders, so no locking is needed while rows are
  // shaded.
  std::vector<std::vector<float>> rows(size_t(p.threads), std::vector<float>(size_t(width) * size_t(values)));
  // Bytes of one stored row, by which the output pointer advances: 1024 pixels of 16-bit RGB take
  // 1024 * 3 * 2 = 6144.
  const size_t rowBytes = size_t(width) * size_t(values) * size_t(p.depth / 8);
  RenderProgress progress(p.progress, 1.0);
  std::atomic<int64_t> done{0};
  PngRowSource source = [&](int worker, int y, int count, uint8_t* out) {
    std::vector<float>& row = rows[size_t(worker)];
    for (int r = 0; r < count; r++, out += rowBytes) {
      shaders[size_t(worker)]->Row(y + r, 0, width, row.data());
      StoreChannels(combine, p.depth, row.data(), row.size(), out);
      if (p.flipGreen) FlipGreen(out, width, p.depth);
    }
    // A row at a seam of the encoder's pieces may be made twice; the line stops at 100.
    int64_t n = done.fetch_add(count) + count;
    // Every worker adds to the count, but only worker 0 prints, so the line is not written from
    // several threads at once.
    if (worker == 0) progress.Report(n < p.grid.height ? n : p.grid.height, p.grid.height);
    return true;
  };
  PngFormat format;
  format.width = width, format.height = p.grid.height, format.channels = values, format.depth = p.depth;
  // Only colour is marked sRGB; the other channels are data that a viewer should not decode.
  format.srgb = p.channel == MapChannel::color;
  std::string error;
  if (!WritePngFile(path, format, p.threads, source, error)) Fail(error);
  progress.Finish(p.grid.height);
}

void WriteExrPicture(Texmap* map, const MapPicture& p, TimeValue t, const std::string& path) {
  const int values = ChannelValues(p.channel);
  const int width = p.grid.width;
  std::vector<std::unique_ptr<PixelShader>> shaders = MakeShaders(map, p, t);
  std::vector<std::vector<float>> rows(size_t(p.threads), std::vector<float>(size_t(width) * size_t(values)));
  RenderProgress progress(p.progress, 1.0);
  std::atomic<int64_t> done{0};
  // Each row as the file's channels, one after the other.
  ExrRowSource source = [&](int worker, int y, float* out) {
    std::vector<float>& row = rows[size_t(worker)];
    shaders[size_t(worker)]->Row(y, 0, width, row.data());
    StoreExrRow(p.channel, p.flipGreen, row.data(), width, out);
    int64_t n = done.fetch_add(1) + 1;
    if (worker == 0) progress.Report(n, p.grid.height);
    return true;
  };
  ExrFormat format;
  format.width = width, format.height = p.grid.height, format.float32 = p.float32;
  // The names must follow the order in which StoreExrRow lays out its runs, as nothing else ties a
  // run to its channel.
  if (values == 1) format.channels = {"Y"};
  else if (values == 3) format.channels = {"R", "G", "B"};
  else format.channels = {"R", "G", "B", "A"};
  std::string error;
  if (!WriteExrFile(path, format, p.threads, source, error)) Fail(error);
  progress.Finish(p.grid.height);
}

}  // namespace

void WriteMapPicture(Texmap* map, const MapPicture& p, TimeValue t, const std::string& path) {
  if (p.exr) WriteExrPicture(map, p, t, path);
  else WritePngPicture(map, p, t, path);
}
