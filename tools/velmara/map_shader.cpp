#include "tools/velmara/map_shader.h"

#include <cmath>

#include "host/row_eval.h"
#include "platform/sdk/shade_context.h"

namespace {

int ChannelBytes(MapChannel c) { return c == MapChannel::color ? 4 : c == MapChannel::mono ? 1 : 3; }

void PutColor(const AColor& c, uint8_t* out) {
  out[0] = ChannelTo8(c.r), out[1] = ChannelTo8(c.g), out[2] = ChannelTo8(c.b), out[3] = ChannelTo8(c.a);
}

// On the unit plane the perturbation is (du, dv, 0); the surface normal leans against it.
// The unit normal, as channels in [0, 1].
void BumpNormal(const Point3& d, float bumpScale, float out[3]) {
  float nx = -bumpScale * d.x, ny = -bumpScale * d.y, nz = 1.0f;
  float len = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(len > 0.0f) || !std::isfinite(len)) nx = 0, ny = 0, nz = 1, len = 1;
  out[0] = 0.5f * (nx / len) + 0.5f;
  out[1] = 0.5f * (ny / len) + 0.5f;
  out[2] = 0.5f * (nz / len) + 0.5f;
}

void PutBump(const Point3& d, float bumpScale, uint8_t* out) {
  float n[3];
  BumpNormal(d, bumpScale, n);
  out[0] = ChannelTo8(n[0]), out[1] = ChannelTo8(n[1]), out[2] = ChannelTo8(n[2]);
}

// The shading point of a pixel, shared by both shaders so they see the same (u, v).
class PixelPoints {
 public:
  explicit PixelPoints(const MapShaderSetup& s) : width_(float(s.width)), height_(float(s.height)) {
    sc.time = s.time;
    sc.duvw = Point3(1.0f / width_, 1.0f / height_, 0.0f);
  }
  float V(int y) const { return 1.0f - (float(y) + 0.5f) / height_; }
  float U(int x) const { return (float(x) + 0.5f) / width_; }
  void At(int x, float v) { sc.uvw = Point3(U(x), v, 0.0f); }

  PointShadeContext sc;

 private:
  float width_, height_;
};

// Every pixel through the map's own shading entry points.
class SampleShader : public RowShader {
 public:
  explicit SampleShader(const MapShaderSetup& s) : s_(s), points_(s) {}

  void ShadeRow(int y, int x0, int count, uint8_t* out) override {
    float v = points_.V(y);
    PointShadeContext& sc = points_.sc;
    if (s_.floats) return ShadeFloats(v, count, x0, reinterpret_cast<float*>(out));
    for (int i = 0; i < count; i++) {
      points_.At(x0 + i, v);
      switch (s_.channel) {
        case MapChannel::color: PutColor(s_.map->EvalColor(sc), out), out += 4; break;
        case MapChannel::mono: *out++ = ChannelTo8(s_.map->EvalMono(sc)); break;
        case MapChannel::bump: PutBump(s_.map->EvalNormalPerturb(sc), s_.bumpScale, out), out += 3; break;
      }
    }
  }

 private:
  void ShadeFloats(float v, int count, int x0, float* out) {
    PointShadeContext& sc = points_.sc;
    for (int i = 0; i < count; i++) {
      points_.At(x0 + i, v);
      switch (s_.channel) {
        case MapChannel::color: {
          AColor c = s_.map->EvalColor(sc);
          *out++ = c.r, *out++ = c.g, *out++ = c.b, *out++ = c.a;
          break;
        }
        case MapChannel::mono: *out++ = s_.map->EvalMono(sc); break;
        case MapChannel::bump: BumpNormal(s_.map->EvalNormalPerturb(sc), s_.bumpScale, out), out += 3; break;
      }
    }
  }

  MapShaderSetup s_;
  PixelPoints points_;
};

constexpr int kChunk = 64;                 // pixels shaded together
constexpr int kPointsPerPixel = 4;         // a derivative takes four samples
constexpr int kCapacity = kChunk * kPointsPerPixel;

// Stands in for the map's sampler while the UV generator maps a chunk's points: notes where
// it is called back, in call order, and answers nothing of use.
class PointRecorder : public MapSampler {
 public:
  void Start(bool mono) {
    count = 0;
    mono_ = mono;
    ok = true;
  }
  AColor Sample(ShadeContext&, float u, float v) override { return Add(u, v, false), AColor(0, 0, 0, 0); }
  AColor SampleFilter(ShadeContext&, float u, float v, float, float) override {
    return Add(u, v, false), AColor(0, 0, 0, 0);
  }
  void SetTileNumbers(int, int) override {}  // the map's sampler ignores them too
  float SampleMono(ShadeContext&, float u, float v) override { return Add(u, v, true), 0.0f; }
  float SampleMonoFilter(ShadeContext&, float u, float v, float, float) override {
    return Add(u, v, true), 0.0f;
  }

  float u[kCapacity], v[kCapacity];
  int count = 0;
  bool ok = true;  // every call fitted and asked for the expected kind of value

 private:
  void Add(float uu, float vv, bool mono) {
    if (count == kCapacity || mono != mono_) {
      ok = false;
      return;
    }
    u[count] = uu, v[count] = vv, count++;
  }
  bool mono_ = false;
};

// Then answers the same calls, in the same order, with the values the map gave for them.
class PointReplayer : public MapSampler {
 public:
  void Start(const AColor* colors, const float* monos, int count) {
    colors_ = colors, monos_ = monos, count_ = count, next_ = 0, ok_ = true;
  }
  bool Done() const { return ok_ && next_ == count_; }
  AColor Sample(ShadeContext&, float, float) override { return Color(); }
  AColor SampleFilter(ShadeContext&, float, float, float, float) override { return Color(); }
  void SetTileNumbers(int, int) override {}
  float SampleMono(ShadeContext&, float, float) override { return Mono(); }
  float SampleMonoFilter(ShadeContext&, float, float, float, float) override { return Mono(); }

 private:
  bool Next() {
    if (next_ < count_) return true;
    ok_ = false;
    return false;
  }
  AColor Color() { return Next() && colors_ ? colors_[next_++] : AColor(0, 0, 0, 0); }
  float Mono() { return Next() && monos_ ? monos_[next_++] : 0.0f; }

  const AColor* colors_ = nullptr;
  const float* monos_ = nullptr;
  int count_ = 0, next_ = 0;
  bool ok_ = true;
};

// Whole chunks of a row through the map's row interface. Where the UV generator is the
// standard one with its identity transform, a pixel's (u, v) inside the unit square reach the
// sampler as they are; otherwise the generator maps each point itself, once to learn where
// it samples and once more to combine the values exactly as it would have.
class RowEvalShader : public RowShader {
 public:
  RowEvalShader(const MapShaderSetup& s, VelmaraRowEval* rows, UVGen* gen, bool direct)
      : s_(s), rows_(rows), gen_(gen), direct_(direct),
        points_(s), fallback_(s) {}

  void ShadeRow(int y, int x0, int count, uint8_t* out) override {
    int bytes = ChannelBytes(s_.channel);
    for (int c = 0; c < count; c += kChunk) {
      int m = count - c < kChunk ? count - c : kChunk;
      uint8_t* o = out + size_t(c) * size_t(bytes);
      if (direct_) Direct(y, x0 + c, m, o);
      else if (!Mapped(y, x0 + c, m, o)) fallback_.ShadeRow(y, x0 + c, m, o);
    }
  }

 private:
  void Direct(int y, int x0, int m, uint8_t* out) {
    float v = points_.V(y);
    for (int i = 0; i < m; i++) u_[i] = points_.U(x0 + i), v_[i] = v;
    if (s_.channel == MapChannel::color) {
      rows_->EvalColorRow(u_, v_, m, colors_);
      for (int i = 0; i < m; i++) PutColor(colors_[i], out + 4 * i);
    } else {
      rows_->EvalMonoRow(u_, v_, m, monos_);
      for (int i = 0; i < m; i++) out[i] = ChannelTo8(monos_[i]);
    }
  }

  // False when the generator's calls did not fit the recording or did not replay alike.
  bool Mapped(int y, int x0, int m, uint8_t* out) {
    float v = points_.V(y);
    PointShadeContext& sc = points_.sc;
    MapChannel ch = s_.channel;
    recorder_.Start(ch != MapChannel::color);
    for (int i = 0; i < m; i++) {
      points_.At(x0 + i, v);
      if (ch == MapChannel::color) gen_->EvalUVMap(sc, &recorder_, TRUE);
      else gen_->EvalUVMapMono(sc, &recorder_, TRUE);
    }
    if (!recorder_.ok) return false;
    int n = recorder_.count;
    if (ch == MapChannel::color) rows_->EvalColorRow(recorder_.u, recorder_.v, n, colors_);
    else rows_->EvalMonoRow(recorder_.u, recorder_.v, n, monos_);
    replayer_.Start(colors_, monos_, n);
    for (int i = 0; i < m; i++) {
      points_.At(x0 + i, v);
      if (ch == MapChannel::color) PutColor(gen_->EvalUVMap(sc, &replayer_, TRUE), out + 4 * i);
      else out[i] = ChannelTo8(gen_->EvalUVMapMono(sc, &replayer_, TRUE));
    }
    return replayer_.Done();
  }

  MapShaderSetup s_;
  VelmaraRowEval* rows_;
  UVGen* gen_;
  bool direct_;
  PixelPoints points_;
  SampleShader fallback_;
  PointRecorder recorder_;
  PointReplayer replayer_;
  float u_[kChunk], v_[kChunk];
  AColor colors_[kCapacity];
  float monos_[kCapacity];
};

// The standard generator leaves (u, v) inside the unit square untouched when its offsets
// and angle are 0 and its tiling scales 1.
bool IdentityMapping(UVGen* gen, TimeValue t) {
  if (!(gen->ClassID() == Class_ID(STDUV_CLASS_ID, 0))) return false;
  StdUVGen* g = static_cast<StdUVGen*>(gen);
  return g->GetUOffs(t) == 0.0f && g->GetVOffs(t) == 0.0f && g->GetUScl(t) == 1.0f &&
         g->GetVScl(t) == 1.0f && g->GetAng(t) == 0.0f;
}

}  // namespace

std::unique_ptr<RowShader> MakeMapShader(const MapShaderSetup& s) {
  VelmaraRowEval* rows = s.rows ? static_cast<VelmaraRowEval*>(s.map->GetInterface(I_VELMARA_ROW_EVAL)) : nullptr;
  UVGen* gen = rows ? s.map->GetTheUVGen() : nullptr;
  // Bump takes the map's own EvalNormalPerturb, a point at a time: the tool combines nothing.
  if (!gen || s.channel == MapChannel::bump || s.floats) return std::make_unique<SampleShader>(s);
  return std::make_unique<RowEvalShader>(s, rows, gen, IdentityMapping(gen, s.time));
}
