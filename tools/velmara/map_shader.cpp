#include "tools/velmara/map_shader.h"

#include "host/row_eval.h"
#include <optional>

#include "engine/pattern.h"
#include "platform/sdk/shade_context.h"
#include "tools/velmara/seamless.h"

namespace {

void PutColor(const AColor& c, float* out) { out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a; }

// On the unit plane the perturbation is (du, dv, 0); the surface normal leans against it.
void PutBump(const Point3& d, float bumpScale, float* out) {
  out[0] = -bumpScale * d.x, out[1] = -bumpScale * d.y, out[2] = 1.0f;
}

// The shading context of a point, shared by both shaders so they see the same (u, v).
class Points {
 public:
  explicit Points(const MapShaderSetup& s) {
    sc.time = s.time;
    sc.duvw = Point3(s.du, s.dv, 0.0f);
  }
  void At(float u, float v) { sc.uvw = Point3(u, v, 0.0f); }

  PointShadeContext sc;
};

// The value channel a point at a time: the map's row interface asked for the one point at
// which its UV generator samples.
class ValueSampler : public MapSampler {
 public:
  explicit ValueSampler(VelmaraRowEval* rows, bool unclamped = false) : rows_(rows), unclamped_(unclamped) {}
  AColor Sample(ShadeContext& sc, float u, float v) override {
    float t = SampleMono(sc, u, v);
    return AColor(t, t, t, 1.0f);
  }
  AColor SampleFilter(ShadeContext& sc, float u, float v, float, float) override { return Sample(sc, u, v); }
  void SetTileNumbers(int, int) override {}
  float SampleMono(ShadeContext&, float u, float v) override {
    float t;
    if (unclamped_) rows_->EvalUnclampedValueRow(&u, &v, 1, &t);
    else rows_->EvalValueRow(&u, &v, 1, &t);
    return t;
  }
  float SampleMonoFilter(ShadeContext& sc, float u, float v, float, float) override { return SampleMono(sc, u, v); }
  VelmaraRowEval* Rows() const { return rows_; }

 private:
  VelmaraRowEval* rows_;
  bool unclamped_;
};

bool Tiled(const MapShaderSetup& s) { return s.periodU > 0.0f && s.periodV > 0.0f; }

std::optional<ValueTiler> TilerFor(const MapShaderSetup& s, VelmaraRowEval* rows) {
  if (!Tiled(s) || !rows) return std::nullopt;
  return ValueTiler(rows, s.periodU, s.periodV, s.tileMean);
}

// A tiled map's sampler: each channel from the tiled value where the generator samples.
class TiledSampler : public MapSampler {
 public:
  TiledSampler(VelmaraRowEval* rows, ValueTiler* tiler, bool value, bool unclamped = false)
      : rows_(rows), tiler_(tiler), value_(value), unclamped_(unclamped) {}
  AColor Sample(ShadeContext&, float u, float v) override {
    AColor c;
    float t = Value(u, v);
    rows_->ColorAtRow(&t, 1, &c);
    return c;
  }
  AColor SampleFilter(ShadeContext& sc, float u, float v, float, float) override { return Sample(sc, u, v); }
  void SetTileNumbers(int, int) override {}
  float SampleMono(ShadeContext&, float u, float v) override {
    float t = Value(u, v), m;
    if (value_) return t;
    rows_->MonoAtRow(&t, 1, &m);
    return m;
  }
  float SampleMonoFilter(ShadeContext& sc, float u, float v, float, float) override { return SampleMono(sc, u, v); }

 private:
  float Value(float u, float v) {
    float t, r;
    tiler_->Values(&u, &v, 1, &t, unclamped_ ? &r : nullptr);
    return unclamped_ ? r : t;
  }
  VelmaraRowEval* rows_;
  ValueTiler* tiler_;
  bool value_, unclamped_;
};

// Every point through the map's own shading entry points (or, tiled, the generator with the
// tiled sampler).
class SampleShader : public PointShader {
 public:
  SampleShader(const MapShaderSetup& s, VelmaraRowEval* rows)
      : s_(s), points_(s), values_(rows), unclamped_(rows, true), tiler_(TilerFor(s, rows)) {}

  void Shade(const float* u, const float* v, int count, float* out) override {
    PointShadeContext& sc = points_.sc;
    if (tiler_) {
      UVGen* gen = s_.map->GetTheUVGen();
      const bool value = s_.channel == MapChannel::value || s_.channel == MapChannel::heights;
      TiledSampler sampler(values_.Rows(), &*tiler_, value), unclamped(values_.Rows(), &*tiler_, true, true);
      for (int i = 0; i < count; i++) {
        points_.At(u[i], v[i]);
        if (s_.channel == MapChannel::color) PutColor(gen->EvalUVMap(sc, &sampler, TRUE), out), out += 4;
        else *out++ = gen->EvalUVMapMono(sc, &sampler, TRUE);
        if (s_.channel == MapChannel::heights) *out++ = gen->EvalUVMapMono(sc, &unclamped, TRUE);
      }
      return;
    }
    for (int i = 0; i < count; i++) {
      points_.At(u[i], v[i]);
      switch (s_.channel) {
        case MapChannel::color: PutColor(s_.map->EvalColor(sc), out), out += 4; break;
        case MapChannel::mono: *out++ = s_.map->EvalMono(sc); break;
        case MapChannel::bump: PutBump(s_.map->EvalNormalPerturb(sc), s_.bumpScale, out), out += 3; break;
        case MapChannel::value: *out++ = s_.map->GetTheUVGen()->EvalUVMapMono(sc, &values_, TRUE); break;
        case MapChannel::heights:
          *out++ = s_.map->GetTheUVGen()->EvalUVMapMono(sc, &values_, TRUE);
          *out++ = s_.map->GetTheUVGen()->EvalUVMapMono(sc, &unclamped_, TRUE);
          break;
      }
    }
  }

 private:
  MapShaderSetup s_;
  Points points_;
  ValueSampler values_, unclamped_;
  std::optional<ValueTiler> tiler_;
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
class RowEvalShader : public PointShader {
 public:
  RowEvalShader(const MapShaderSetup& s, VelmaraRowEval* rows, UVGen* gen, bool direct)
      : s_(s), rows_(rows), gen_(gen), direct_(direct), points_(s), fallback_(s, rows), tiler_(TilerFor(s, rows)) {}

  void Shade(const float* u, const float* v, int count, float* out) override {
    int values = ChannelValues(s_.channel);
    for (int c = 0; c < count; c += kChunk) {
      int m = count - c < kChunk ? count - c : kChunk;
      float* o = out + size_t(c) * size_t(values);
      if (direct_) Direct(u + c, v + c, m, o);
      else if (!Mapped(u + c, v + c, m, o)) fallback_.Shade(u + c, v + c, m, o);
    }
  }

 private:
  void Evaluate(const float* u, const float* v, int n) {
    if (s_.channel == MapChannel::heights) {
      if (tiler_) {
        tiler_->Values(u, v, n, monos_, unclamped_);
      } else {
        rows_->EvalUnclampedValueRow(u, v, n, unclamped_);
        for (int i = 0; i < n; i++) monos_[i] = ClampToUnit(unclamped_[i]);
      }
      return;
    }
    if (tiler_) {
      float* t = s_.channel == MapChannel::color ? tiled_ : monos_;
      tiler_->Values(u, v, n, t);
      if (s_.channel == MapChannel::color) rows_->ColorAtRow(t, n, colors_);
      else if (s_.channel == MapChannel::mono) rows_->MonoAtRow(t, n, monos_);
      return;
    }
    switch (s_.channel) {
      case MapChannel::color: rows_->EvalColorRow(u, v, n, colors_); break;
      case MapChannel::mono: rows_->EvalMonoRow(u, v, n, monos_); break;
      default: rows_->EvalValueRow(u, v, n, monos_); break;
    }
  }

  void Direct(const float* u, const float* v, int m, float* out) {
    Evaluate(u, v, m);
    if (s_.channel == MapChannel::color) {
      for (int i = 0; i < m; i++) PutColor(colors_[i], out + 4 * i);
    } else if (s_.channel == MapChannel::heights) {
      for (int i = 0; i < m; i++) out[2 * i] = monos_[i], out[2 * i + 1] = unclamped_[i];
    } else {
      for (int i = 0; i < m; i++) out[i] = monos_[i];
    }
  }

  // False when the generator's calls did not fit the recording or did not replay alike.
  bool Mapped(const float* u, const float* v, int m, float* out) {
    PointShadeContext& sc = points_.sc;
    const bool color = s_.channel == MapChannel::color;
    recorder_.Start(!color);
    for (int i = 0; i < m; i++) {
      points_.At(u[i], v[i]);
      if (color) gen_->EvalUVMap(sc, &recorder_, TRUE);
      else gen_->EvalUVMapMono(sc, &recorder_, TRUE);
    }
    if (!recorder_.ok) return false;
    int n = recorder_.count;
    Evaluate(recorder_.u, recorder_.v, n);
    // Heights replay the calls twice, the clamped values and then the others.
    const int stride = s_.channel == MapChannel::heights ? 2 : 1;
    replayer_.Start(colors_, monos_, n);
    for (int i = 0; i < m; i++) {
      points_.At(u[i], v[i]);
      if (color) PutColor(gen_->EvalUVMap(sc, &replayer_, TRUE), out + 4 * i);
      else out[stride * i] = gen_->EvalUVMapMono(sc, &replayer_, TRUE);
    }
    if (stride == 1 || !replayer_.Done()) return replayer_.Done();
    replayer_.Start(colors_, unclamped_, n);
    for (int i = 0; i < m; i++) {
      points_.At(u[i], v[i]);
      out[2 * i + 1] = gen_->EvalUVMapMono(sc, &replayer_, TRUE);
    }
    return replayer_.Done();
  }

  MapShaderSetup s_;
  VelmaraRowEval* rows_;
  UVGen* gen_;
  bool direct_;
  Points points_;
  SampleShader fallback_;
  PointRecorder recorder_;
  PointReplayer replayer_;
  std::optional<ValueTiler> tiler_;
  AColor colors_[kCapacity];
  float monos_[kCapacity];
  float unclamped_[kCapacity];
  float tiled_[kCapacity];
};

// A tiled map's normal: the tiled value's slope by central differences a sample's footprint
// apart, (-scale dt/du, -scale dt/dv, 1) as the bump channel gives it.
class TiledBumpShader : public PointShader {
 public:
  TiledBumpShader(const MapShaderSetup& s, std::unique_ptr<PointShader> value) : s_(s), value_(std::move(value)) {}

  void Shade(const float* u, const float* v, int count, float* out) override {
    for (int c = 0; c < count; c += kChunk) {
      int m = count - c < kChunk ? count - c : kChunk;
      for (int k = 0; k < 4; k++)
        for (int i = 0; i < m; i++) {
          pu_[k * m + i] = u[c + i] + (k == 0 ? s_.du : k == 1 ? -s_.du : 0.0f);
          pv_[k * m + i] = v[c + i] + (k == 2 ? s_.dv : k == 3 ? -s_.dv : 0.0f);
        }
      value_->Shade(pu_, pv_, 4 * m, t_);
      for (int i = 0; i < m; i++) {
        float dtdu = (t_[i] - t_[m + i]) / (2.0f * s_.du);
        float dtdv = (t_[2 * m + i] - t_[3 * m + i]) / (2.0f * s_.dv);
        float* o = out + 3 * size_t(c + i);
        o[0] = -s_.bumpScale * dtdu, o[1] = -s_.bumpScale * dtdv, o[2] = 1.0f;
      }
    }
  }

 private:
  MapShaderSetup s_;
  std::unique_ptr<PointShader> value_;
  float pu_[4 * kChunk], pv_[4 * kChunk], t_[4 * kChunk];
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

int ChannelValues(MapChannel c) {
  return c == MapChannel::color ? 4 : c == MapChannel::bump ? 3 : c == MapChannel::heights ? 2 : 1;
}

Combine ChannelCombine(MapChannel c) {
  return c == MapChannel::color ? Combine::alpha : c == MapChannel::bump ? Combine::normal : Combine::plain;
}

std::unique_ptr<PointShader> MakeMapShader(const MapShaderSetup& s) {
  auto* rows = static_cast<VelmaraRowEval*>(s.map->GetInterface(I_VELMARA_ROW_EVAL));
  if (!rows && (s.channel == MapChannel::value || s.channel == MapChannel::heights || Tiled(s))) return nullptr;
  if (Tiled(s) && s.channel == MapChannel::bump) {
    MapShaderSetup value = s;
    value.channel = MapChannel::value;
    return std::make_unique<TiledBumpShader>(s, MakeMapShader(value));
  }
  UVGen* gen = rows && s.rows ? s.map->GetTheUVGen() : nullptr;
  // Bump takes the map's own EvalNormalPerturb, a point at a time: the tool combines nothing.
  if (!gen || s.channel == MapChannel::bump) return std::make_unique<SampleShader>(s, rows);
  return std::make_unique<RowEvalShader>(s, rows, gen, IdentityMapping(gen, s.time));
}
