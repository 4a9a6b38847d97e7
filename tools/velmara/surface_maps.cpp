// The maps of one surface in one pass: the pattern's value once per sample, all files
// streamed at the same time.
//
// PNGs go through one encoder for the set (EncodePngSet): each band of rows is made once, on
// whichever thread takes it, and handed to every map's filter and deflate, in pieces on all
// threads as a single image is. EXR files have a writer of their own: each runs on a thread
// of its own and asks for its rows top to bottom, the other threads making bands just ahead
// of the slowest; a band is dropped once every writer has taken all its rows, so what is
// held is a few bands, never a plane. The normal is the value's slope by central
// differences between neighbouring samples, so rows beside those asked for are evaluated
// too.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "host/row_eval.h"
#include "platform/threads.h"
#include "tools/exr/exr_writer.h"
#include "tools/png/png_writer.h"
#include "tools/velmara/map_picture.h"
#include "tools/velmara/normal_row.h"
#include "tools/velmara/seamless.h"
#include "tools/velmara/tool_error.h"

namespace {

constexpr int kBandRows = 16;
constexpr size_t kHeldBytes = size_t(24) << 20;  // bands held at the most, roughly

int MapValues(SurfaceMap m) { return m == SurfaceMap::color ? 4 : m == SurfaceMap::normal ? 3 : 1; }

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// One thread's maker of bands: the pixels of every map over rows [y0, y0 + kBandRows).
class BandMaker {
 public:
  BandMaker(const MapPicture& p, const MapShaderSetup& value, VelmaraRowEval* rows, bool colours)
      : p_(p), rows_(rows), colours_(colours), value_(MakeMapShader(value)) {
    if (!value_) Fail("the map offers no value channel (it has no row interface)");
    const int s = p.grid.samples;
    cols_ = p.grid.width * s + 2;
    u_.resize(size_t(cols_)), v_.resize(size_t(cols_));
    t_.resize(3 * 2 * size_t(cols_));
    r_.resize(3 * size_t(cols_));
    for (int j = 0; j < cols_; j++) {
      int i = j - 1;
      int x = FloorDiv(i, s);
      u_[size_t(j)] = p.grid.U(x, i - x * s);
    }
    colour_.resize(size_t(p.grid.width) * size_t(s));
    sums_.resize(size_t(p.grid.width) * 12);
  }

  // Rows [y0, y1): out[k] gets map k's floats, rows of width * MapValues pixels one after
  // the other.
  void Make(int y0, int y1, const std::vector<SurfaceMap>& maps, std::vector<std::vector<float>>& out) {
    const SampleGrid& g = p_.grid;
    const int s = g.samples, w = g.width;
    out.resize(maps.size());
    for (size_t k = 0; k < maps.size(); k++) out[k].resize(size_t(y1 - y0) * size_t(w) * size_t(MapValues(maps[k])));
    const float du = g.Du(), dv = g.Dv(), scale = p_.bumpScale;
    const float n = float(s * s);
    for (int y = y0; y < y1; y++) {
      if (s == 1) {
        OneSampleRow(y, y - y0, maps, out);
        continue;
      }
      // Per pixel: premultiplied colour and alpha, plain colour, value, normal.
      std::fill(sums_.begin(), sums_.end(), 0.0f);
      for (int sy = 0; sy < s; sy++) {
        const HeightRows a = RowsAround(y * s + sy);  // the sample row, from the top
        const float* t = a.t;
        if (colours_) rows_->ColorAtRow(t, w * s, colour_.data());
        for (int x = 0; x < w; x++) {
          float* sum = &sums_[size_t(x) * 12];
          for (int sx = 0; sx < s; sx++) {
            const int j = x * s + sx;
            if (colours_) {
              const AColor& c = colour_[size_t(j)];
              sum[0] += c.r * c.a, sum[1] += c.g * c.a, sum[2] += c.b * c.a, sum[3] += c.a;
              sum[4] += c.r, sum[5] += c.g, sum[6] += c.b;
            }
            sum[7] += t[j];
            float dx, dy;
            HeightSlope(a, j, dx, dy);
            sum[8] += -scale * (dx / (2.0f * du));
            sum[9] += -scale * (dy / (2.0f * dv));
            sum[10] += 1.0f;
          }
        }
      }
      for (size_t k = 0; k < maps.size(); k++) {
        const int nv = MapValues(maps[k]);
        float* o = &out[k][size_t(y - y0) * size_t(w) * size_t(nv)];
        for (int x = 0; x < w; x++, o += nv) {
          const float* sum = &sums_[size_t(x) * 12];
          switch (maps[k]) {
            case SurfaceMap::color:
              if (s == 1) {
                const AColor& c = colour_[size_t(x)];
                o[0] = c.r, o[1] = c.g, o[2] = c.b, o[3] = c.a;
              } else {
                // As a pixel of the colour channel: where every sample is transparent the
                // colour has no weight, its plain average.
                if (sum[3] > 0.0f) o[0] = sum[0] / sum[3], o[1] = sum[1] / sum[3], o[2] = sum[2] / sum[3];
                else o[0] = sum[4] / n, o[1] = sum[5] / n, o[2] = sum[6] / n;
                o[3] = sum[3] / n;
              }
              break;
            case SurfaceMap::mask: o[0] = s == 1 ? colour_[size_t(x)].a : sum[3] / n; break;
            case SurfaceMap::height: o[0] = s == 1 ? sum[7] : sum[7] / n; break;
            case SurfaceMap::normal:
              o[0] = sum[8], o[1] = sum[9], o[2] = sum[10];
              NormaliseNormal(o);
              break;
          }
        }
      }
    }
  }

 private:
  // Sample row i's values and the rows beside it, from column 0 (HeightRows).
  HeightRows RowsAround(int i) {
    HeightRows a;
    a.above = SampleRow(i - 1) + 1, a.t = SampleRow(i) + 1, a.below = SampleRow(i + 1) + 1;
    a.rAbove = Unclamped(i - 1) + 1, a.r = Unclamped(i) + 1, a.rBelow = Unclamped(i + 1) + 1;
    return a;
  }

  // A row of pixels of one sample each: the sample is the pixel (as the sums below give it).
  void OneSampleRow(int y, int row, const std::vector<SurfaceMap>& maps, std::vector<std::vector<float>>& out) {
    const int w = p_.grid.width;
    const float du = p_.grid.Du(), dv = p_.grid.Dv(), scale = p_.bumpScale;
    const HeightRows a = RowsAround(y);
    const float* t = a.t;
    if (colours_) rows_->ColorAtRow(t, w, colour_.data());
    for (size_t k = 0; k < maps.size(); k++) {
      const int nv = MapValues(maps[k]);
      float* o = &out[k][size_t(row) * size_t(w) * size_t(nv)];
      switch (maps[k]) {
        case SurfaceMap::color:
          for (int x = 0; x < w; x++) {
            const AColor& c = colour_[size_t(x)];
            o[4 * x] = c.r, o[4 * x + 1] = c.g, o[4 * x + 2] = c.b, o[4 * x + 3] = c.a;
          }
          break;
        case SurfaceMap::mask:
          for (int x = 0; x < w; x++) o[x] = colour_[size_t(x)].a;
          break;
        case SurfaceMap::height: std::memcpy(o, t, size_t(w) * sizeof(float)); break;
        case SurfaceMap::normal: normalRow.Active().normals(a, w, scale, 2.0f * du, 2.0f * dv, o); break;
      }
    }
  }

  // The value along sample row i (from the top; -1 and one past the last lie beyond the
  // image), from column -1 on; the last three rows are kept.
  const float* SampleRow(int i) {
    const int slot = ((i % 3) + 3) % 3;
    float* t = &t_[size_t(slot) * 2 * size_t(cols_)];
    float* r = &r_[size_t(slot) * size_t(cols_)];
    if (held_[slot] != i) {
      const int s = p_.grid.samples;
      const int y = FloorDiv(i, s);
      std::fill(v_.begin(), v_.end(), p_.grid.V(y, i - y * s));
      // Value and unclamped value interleaved, then apart: the value first, the other at r.
      value_->Shade(u_.data(), v_.data(), cols_, t);
      for (int j = 0; j < cols_; j++) r[j] = t[2 * j + 1];
      for (int j = 0; j < cols_; j++) t[j] = t[2 * j];
      held_[slot] = i;
    }
    return t;
  }
  // The same row's unclamped value (SampleRow first).
  const float* Unclamped(int i) { return &r_[size_t(((i % 3) + 3) % 3) * size_t(cols_)]; }

  const MapPicture& p_;
  VelmaraRowEval* rows_;
  bool colours_;
  int held_[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
  std::unique_ptr<PointShader> value_;
  int cols_ = 0;
  std::vector<float> u_, v_, t_, r_, sums_;
  std::vector<AColor> colour_;
};

// The bands that the encoders take their rows from.
class BandCache {
 public:
  BandCache(int height, int consumers, int ahead)
      : height_(height), bands_((height + kBandRows - 1) / kBandRows), lastRows_(height - (bands_ - 1) * kBandRows),
        consumers_(consumers), ahead_(ahead), band_(size_t(bands_)) {
    for (Band& b : band_) b.taken.assign(size_t(consumers), 0);
  }

  int Bands() const { return bands_; }

  // An encoder's thread has begun: once all have, none runs further ahead than the makers.
  void Started() {
    std::lock_guard<std::mutex> lock(mutex_);
    started_++;
    changed_.notify_all();
  }

  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }

  // A maker's next band, or -1 when all are made (or the write stopped).
  int NextToMake() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      while (next_ < bands_ && band_[size_t(next_)].state != kNone) next_++;
      if (stop_ || next_ >= bands_) return -1;
      if (next_ < low_ + ahead_) {
        band_[size_t(next_)].state = kMaking;
        return next_++;
      }
      changed_.wait(lock);
    }
  }

  void Made(int b, std::vector<std::vector<float>>&& pixels) {
    std::lock_guard<std::mutex> lock(mutex_);
    band_[size_t(b)].pixels = std::make_shared<std::vector<std::vector<float>>>(std::move(pixels));
    band_[size_t(b)].state = kReady;
    changed_.notify_all();
  }

  // Row y of map k for consumer c into out (count floats); makes the band on this thread
  // when no maker has begun it, or again when it was dropped (a row asked for twice, at the
  // seams of a PNG's pieces). False once the write has stopped.
  bool Row(int c, int k, int y, float* out, size_t count, BandMaker& maker, const std::vector<SurfaceMap>& maps) {
    const int b = y / kBandRows;
    std::shared_ptr<std::vector<std::vector<float>>> pixels;
    bool make = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
        Band& band = band_[size_t(b)];
        if (stop_) return false;
        if (band.state == kReady) {
          pixels = band.pixels;
          break;
        }
        if (band.state == kDropped) {
          make = true;
          break;
        }
        if (band.state == kNone && (b < low_ + ahead_ || started_ < consumers_)) {
          band.state = kMaking;
          make = true;
          break;
        }
        changed_.wait(lock);
      }
    }
    if (make) {
      std::vector<std::vector<float>> mine;
      maker.Make(b * kBandRows, std::min(height_, (b + 1) * kBandRows), maps, mine);
      pixels = std::make_shared<std::vector<std::vector<float>>>(std::move(mine));
      std::lock_guard<std::mutex> lock(mutex_);
      if (band_[size_t(b)].state == kMaking) {
        band_[size_t(b)].pixels = pixels;
        band_[size_t(b)].state = kReady;
        changed_.notify_all();
      }
    }
    std::memcpy(out, &(*pixels)[size_t(k)][size_t(y - b * kBandRows) * count], count * sizeof(float));
    Taken(c, b, y - b * kBandRows);
    return true;
  }

 private:
  enum State { kNone, kMaking, kReady, kDropped };
  struct Band {
    State state = kNone;
    std::shared_ptr<std::vector<std::vector<float>>> pixels;
    std::vector<uint32_t> taken;  // per consumer, a bit a row
  };

  void Taken(int c, int b, int row) {
    std::lock_guard<std::mutex> lock(mutex_);
    Band& band = band_[size_t(b)];
    if (band.state != kReady) return;
    band.taken[size_t(c)] |= uint32_t(1) << row;
    const int rows = b + 1 < bands_ ? kBandRows : lastRows_;
    const uint32_t full = rows == 32 ? ~uint32_t(0) : (uint32_t(1) << rows) - 1;
    for (uint32_t t : band.taken)
      if (t != full) return;
    band.state = kDropped;
    band.pixels.reset();
    while (low_ < bands_ && band_[size_t(low_)].state == kDropped) low_++;
    changed_.notify_all();
  }
  const int height_, bands_, lastRows_, consumers_, ahead_;
  std::vector<Band> band_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int low_ = 0, next_ = 0, started_ = 0;
  bool stop_ = false;
};

// Stores a row of one map as its PNG holds it.
void StoreMapRow(SurfaceMap m, const MapPicture& p, int depth, const float* row, int width, uint8_t* out) {
  const size_t count = size_t(width) * size_t(MapValues(m));
  StoreChannels(m == SurfaceMap::normal ? Combine::normal : Combine::plain, depth, row, count, out);
  if (m == SurfaceMap::normal && p.flipGreen) FlipGreen(out, width, depth);
}

}  // namespace

const char* SurfaceMapName(SurfaceMap m) {
  switch (m) {
    case SurfaceMap::color: return "color";
    case SurfaceMap::normal: return "normal";
    case SurfaceMap::height: return "height";
    case SurfaceMap::mask: return "mask";
  }
  return "color";
}

bool ParseSurfaceMap(const std::string& name, SurfaceMap& m) {
  for (SurfaceMap k : {SurfaceMap::color, SurfaceMap::normal, SurfaceMap::height, SurfaceMap::mask})
    if (name == SurfaceMapName(k)) return m = k, true;
  return false;
}

namespace {

// PNGs: one encoder for the set, each band of rows made once on the encoder's threads and
// handed to every map's filter and deflate.
void WritePngMaps(const MapPicture& p, const std::vector<SurfaceMapTarget>& targets, const std::vector<SurfaceMap>& maps,
                  const MapShaderSetup& value, VelmaraRowEval* rows, bool colours) {
  const int width = p.grid.width, height = p.grid.height;
  const int threads = std::max(1, p.threads);
  std::vector<std::unique_ptr<BandMaker>> makers(static_cast<size_t>(threads));
  std::vector<std::vector<std::vector<float>>> pixels(static_cast<size_t>(threads));
  std::vector<std::string> paths;
  std::vector<PngFormat> formats;
  for (const SurfaceMapTarget& target : targets) {
    PngFormat format;
    format.width = width, format.height = height, format.channels = MapValues(target.map), format.depth = target.depth;
    format.srgb = target.map == SurfaceMap::color;
    paths.push_back(target.path);
    formats.push_back(format);
  }
  std::mutex failMutex;
  std::string failure;
  PngSetRowSource source = [&](int worker, int y, int count, uint8_t* const* out) {
    try {
      std::unique_ptr<BandMaker>& maker = makers[size_t(worker)];
      if (!maker) maker = std::make_unique<BandMaker>(p, value, rows, colours);
      std::vector<std::vector<float>>& band = pixels[size_t(worker)];
      // A row at a time (the maker keeps the sample rows it will use again): little to hold.
      for (int r = 0; r < count; r++) {
        maker->Make(y + r, y + r + 1, maps, band);
        for (size_t k = 0; k < maps.size(); k++) {
          const size_t rowBytes = size_t(width) * size_t(MapValues(maps[k])) * size_t(targets[k].depth / 8);
          StoreMapRow(maps[k], p, targets[k].depth, band[k].data(), width, out[k] + size_t(r) * rowBytes);
        }
      }
      return true;
    } catch (const ToolError& e) {
      std::lock_guard<std::mutex> lock(failMutex);
      if (failure.empty()) failure = e.what();
      return false;
    }
  };
  std::string error;
  if (!WritePngFiles(paths, formats, threads, source, error)) Fail(failure.empty() ? error : failure);
}

}  // namespace

void WriteSurfaceMaps(Texmap* map, const MapPicture& p, const std::vector<SurfaceMapTarget>& targets, TimeValue t) {
  if (targets.empty()) return;
  auto* rows = static_cast<VelmaraRowEval*>(map->GetInterface(I_VELMARA_ROW_EVAL));
  if (!rows) Fail("the map offers no value channel (it has no row interface)");
  MapShaderSetup value = MapSetup(map, p, t);
  value.channel = MapChannel::heights;
  std::vector<SurfaceMap> maps;
  bool colours = false, exr = false;
  for (const SurfaceMapTarget& target : targets) {
    maps.push_back(target.map);
    colours |= target.map == SurfaceMap::color || target.map == SurfaceMap::mask;
    exr |= target.exr;
  }
  if (!exr) return WritePngMaps(p, targets, maps, value, rows, colours);
  // EXR files through their own writer, each on a thread that asks for its rows in order
  // from bands made once for them all.
  const int width = p.grid.width, height = p.grid.height;
  const int consumers = int(targets.size());
  const int makers = std::max(1, p.threads);
  size_t bandBytes = 0;
  for (SurfaceMap m : maps) bandBytes += size_t(kBandRows) * size_t(width) * size_t(MapValues(m)) * sizeof(float);
  const int ahead = int(std::clamp<size_t>(kHeldBytes / std::max<size_t>(bandBytes, 1), 2, size_t(2 * makers)));
  BandCache cache(height, consumers, ahead);

  std::mutex failMutex;
  std::string failure;  // the first, whichever thread it stopped
  // A thread each encoder, the lowest indices (those that surely run); the rest make bands.
  auto work = [&](int i) {
    try {
      BandMaker maker(p, value, rows, colours);
      if (i >= consumers) {
        std::vector<std::vector<float>> pixels;
        for (int b; (b = cache.NextToMake()) >= 0;) {
          maker.Make(b * kBandRows, std::min(height, (b + 1) * kBandRows), maps, pixels);
          cache.Made(b, std::move(pixels));
          pixels.clear();
        }
        return;
      }
      cache.Started();
      const SurfaceMapTarget& target = targets[size_t(i)];
      const SurfaceMap m = target.map;
      const size_t count = size_t(width) * size_t(MapValues(m));
      std::vector<float> row(count);
      std::string error;
      bool ok;
      if (target.exr) {
        ExrFormat format;
        format.width = width, format.height = height, format.float32 = target.float32;
        format.channels = m == SurfaceMap::color    ? std::vector<std::string>{"R", "G", "B", "A"}
                          : m == SurfaceMap::normal ? std::vector<std::string>{"R", "G", "B"}
                                                    : std::vector<std::string>{"Y"};
        ExrRowSource source = [&](int, int y, float* out) {
          if (!cache.Row(i, i, y, row.data(), count, maker, maps)) return false;
          StoreExrRow(m == SurfaceMap::color ? MapChannel::color : m == SurfaceMap::normal ? MapChannel::bump : MapChannel::value,
                      p.flipGreen && m == SurfaceMap::normal, row.data(), width, out);
          return true;
        };
        ok = WriteExrFile(target.path, format, 1, source, error);
      } else {
        PngFormat format;
        format.width = width, format.height = height, format.channels = MapValues(m), format.depth = target.depth;
        format.srgb = m == SurfaceMap::color;
        const size_t rowBytes = count * size_t(target.depth / 8);
        PngRowSource source = [&](int, int y, int n, uint8_t* out) {
          for (int r = 0; r < n; r++, out += rowBytes) {
            if (!cache.Row(i, i, y + r, row.data(), count, maker, maps)) return false;
            StoreMapRow(m, p, target.depth, row.data(), width, out);
          }
          return true;
        };
        ok = WritePngFile(target.path, format, 1, source, error);
      }
      if (!ok) {
        std::lock_guard<std::mutex> lock(failMutex);
        if (failure.empty()) failure = error.empty() ? target.path + ": could not write the image" : error;
        cache.Stop();
      }
    } catch (const ToolError& e) {
      std::lock_guard<std::mutex> lock(failMutex);
      if (failure.empty()) failure = e.what();
      cache.Stop();
    }
  };
  const int ran = RunOnThreads(consumers + makers, work);
  // Encoders whose threads the system refused: one after the other here, the bands being
  // held for them (none is dropped before every encoder has taken it).
  for (int i = ran; i < consumers; i++) work(i);
  if (!failure.empty()) Fail(failure);
}
