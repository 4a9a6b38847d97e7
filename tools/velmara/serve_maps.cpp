/*
 * Renders one map of a surface into the bytes of a PNG or EXR. For PNGs and for the mask's EXR,
 * each encoder thread owns a MapRows, and the encoder calls back with a worker number and a row
 * whenever it wants pixels. The other EXRs go through the render command's own writer. An EXR of
 * either sort is written to a file first and read back, while a PNG stays in memory throughout.
 * Failures leave as exceptions, so a caller gets a whole picture or none.
 */
#include "tools/velmara/serve_maps.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/threads.h"
#include "tools/exr/exr_writer.h"
#include "tools/png/png_stream.h"
#include "tools/velmara/map_picture.h"
#include "tools/velmara/map_shader.h"
#include "tools/velmara/text.h"
#include "tools/velmara/tile_render.h"
#include "tools/velmara/tool_error.h"

namespace {

// Names may share a channel: normal and bump give the same picture, as do height and value.
// Lookups hand out pointers into this table, which stay valid for the whole run, so callers may
// keep them and compare kinds by address.
const ServeMapKind kKinds[] = {
    {"color", int(MapChannel::color), false}, {"normal", int(MapChannel::bump), false},
    {"height", int(MapChannel::value), false}, {"mask", int(MapChannel::color), true},
    {"mono", int(MapChannel::mono), false},    {"value", int(MapChannel::value), false},
    {"bump", int(MapChannel::bump), false},
};

// One thread's rows of the map: the channel's floats a pixel, or the alpha alone for a mask.
class MapRows {
 public:
  MapRows(Texmap* map, const ServeMapKind& kind, const SampleGrid& grid, bool tile)
      : channel_(MapChannel(kind.channel)), alpha_(kind.alpha), width_(grid.width) {
    MapPicture picture;  // the render command's set-up, tiles included
    picture.channel = channel_;
    picture.grid = grid;
    picture.tile = tile;
    std::unique_ptr<PointShader> shader = MakeMapShader(MapSetup(map, picture, 0));
    // Must be tested before the shader is moved into the PixelShader below.
    if (!shader) Fail("the map offers no value channel (it has no row interface)");
    pixels_ = std::make_unique<PixelShader>(grid, ChannelValues(channel_), ChannelCombine(channel_), std::move(shader));
    // Sized once for a full row and reused for each one, so rendering a row allocates nothing
    // here.
    shaded_.resize(size_t(width_) * size_t(ChannelValues(channel_)));
    if (alpha_) mask_.resize(size_t(width_));
  }
  int Values() const { return alpha_ ? 1 : ChannelValues(channel_); }
  Combine Kind() const { return alpha_ ? Combine::plain : ChannelCombine(channel_); }
  // The result refers to this object's own buffer and is overwritten by the next call, so it must
  // be used up before another row is asked for.
  const std::vector<float>& Row(int y) {
    pixels_->Row(y, 0, width_, shaded_.data());
    if (!alpha_) return shaded_;
    // Colour pixels are four floats with alpha last: pixel x = 2 takes shaded_[11]. This is why a
    // mask kind must name the colour channel.
    for (int x = 0; x < width_; x++) mask_[size_t(x)] = shaded_[size_t(x) * 4 + 3];
    return mask_;
  }

 private:
  MapChannel channel_;
  bool alpha_;
  int width_;
  std::unique_ptr<PixelShader> pixels_;
  std::vector<float> shaded_, mask_;
};

// All of them are made on the calling thread before encoding starts, one per thread, so that no
// two threads write to the same buffers. threads must be at least 1, since Png reads workers[0].
std::vector<std::unique_ptr<MapRows>> Workers(Texmap* map, const ServeMapKind& kind, const SampleGrid& grid,
                                              int threads, bool tile) {
  std::vector<std::unique_ptr<MapRows>> rows;
  for (int i = 0; i < threads; i++) rows.push_back(std::make_unique<MapRows>(map, kind, grid, tile));
  return rows;
}

std::string Png(Texmap* map, const ServeMapKind& kind, const SampleGrid& grid, int depth, int threads, bool tile) {
  std::vector<std::unique_ptr<MapRows>> workers = Workers(map, kind, grid, threads, tile);
  const int values = workers[0]->Values();
  const Combine combine = workers[0]->Kind();
  // A colour row 640 pixels wide at 16 bits takes 640 * 4 * 2 = 5120 bytes.
  const size_t rowBytes = size_t(grid.width) * size_t(values) * size_t(depth / 8);
  // Fills count rows starting at y, packed one after another in out. The worker number alone picks
  // the MapRows, so a thread must keep to its own number.
  PngRowSource source = [&](int worker, int y, int count, uint8_t* out) {
    for (int r = 0; r < count; r++, out += rowBytes) {
      const std::vector<float>& row = workers[size_t(worker)]->Row(y + r);
      StoreChannels(combine, depth, row.data(), row.size(), out);
    }
    return true;
  };
  PngFormat format;
  format.width = grid.width, format.height = grid.height, format.channels = values, format.depth = depth;
  // The mask comes from the colour channel too, but its alpha is plain data and is not marked
  // sRGB.
  format.srgb = !kind.alpha && MapChannel(kind.channel) == MapChannel::color;  // as render writes it
  MemorySink sink;
  std::string error;
  if (!EncodePng(sink, format, threads, source, error)) Fail(error);
  return std::move(sink.bytes);
}

// The mask is the one map the render command's EXR writer does not make.
void MaskExr(Texmap* map, const ServeMapKind& kind, const SampleGrid& grid, int threads, bool tile,
             const std::string& path) {
  std::vector<std::unique_ptr<MapRows>> workers = Workers(map, kind, grid, threads, tile);
  // Unlike the PNG source, this one is asked for a single row of floats at a time.
  ExrRowSource source = [&](int worker, int y, float* out) {
    const std::vector<float>& row = workers[size_t(worker)]->Row(y);
    std::copy(row.begin(), row.end(), out);
    return true;
  };
  ExrFormat format;
  // Y is the EXR name for a single luminance channel, which matches the one value per pixel that a
  // mask row holds.
  format.width = grid.width, format.height = grid.height, format.channels = {"Y"};
  std::string error;
  if (!WriteExrFile(path, format, threads, source, error)) Fail(error);
}

}  // namespace

// The match is exact, upper and lower case included.
const ServeMapKind* ServeMapNamed(const std::string& name) {
  for (const ServeMapKind& k : kKinds)
    if (name == k.name) return &k;
  return nullptr;
}

std::string ServeMapNames() {
  std::string out;
  const size_t n = sizeof kKinds / sizeof kKinds[0];
  // The separator goes before each name but the first; with seven kinds, i = 6 is the last and
  // gets " or ".
  for (size_t i = 0; i < n; i++) out += std::string(i == 0 ? "" : i + 1 == n ? " or " : ", ") + kKinds[i].name;
  return out;
}

std::string ServeMapPicture(Texmap* map, const ServeMapKind& kind, int width, int height, const std::string& format,
                            const std::string& tempDir, bool tile) {
  SampleGrid grid;
  grid.width = width, grid.height = height;
  const int threads = DefaultThreadCount();
  // Any format other than exr and png16 ends up as an 8-bit PNG, so callers must check the name
  // beforehand.
  if (format != "exr") return Png(map, kind, grid, format == "png16" ? 16 : 8, threads, tile);
  // The file name is fixed, so calls that share a tempDir must not overlap.
  std::string path = (std::filesystem::path(tempDir) / "picture.exr").string();
  if (kind.alpha) {
    MaskExr(map, kind, grid, threads, tile, path);
  } else {
    MapPicture picture;
    picture.channel = MapChannel(kind.channel);
    picture.grid = grid;
    picture.exr = true;
    picture.threads = threads;
    picture.tile = tile;
    WriteMapPicture(map, picture, 0, path);
  }
  std::string bytes;
  try {
    bytes = ReadWhole(path, size_t(1) << 31);
  } catch (const ToolError&) {
    // The picture is removed on this path as well as the normal one, so a failed read leaves
    // nothing behind in tempDir.
    std::remove(path.c_str());
    throw;
  }
  std::remove(path.c_str());
  return bytes;
}

// "art/red rock.v2.vel" with normal and png gives "red_rock.v2_normal.png": only the last
// extension is cut, and the space becomes _. With no slash, find_last_of returns npos, and npos +
// 1 wraps to 0, which keeps the whole name. A scene called just ".vel" leaves an empty stem, hence
// the fallback.
std::string ServeDownloadName(const std::string& scene, const std::string& map, const std::string& ext) {
  std::string stem = scene.substr(scene.find_last_of("/\\") + 1);
  stem = stem.substr(0, stem.find_last_of('.'));
  for (char& c : stem)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
  if (stem.empty()) stem = "velmara";
  return stem + "_" + map + "." + ext;
}
