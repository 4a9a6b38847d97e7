// The row path of velmara render against the per-point shading entry points: the same bytes
// for every channel, setting and UV transform.
#include "tools/velmara/map_shader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <cmath>

#include "host/param_block.h"
#include "platform/sdk/shade_context.h"
#include "tests/host/host_test_util.h"
#include "tests/tool/png_decode.h"
#include "tests/tool/tool_harness.h"

namespace {

// Renders one map through RenderImage with MapShaderSetup's rows flag off and then on, and
// requires equal bytes over a grid of settings, UV mappings and channels. Other tests check the
// mono preview flag, the row interface lookup, a map without that interface, and the PNGs of the
// built command. VelmaraTexmap objects come from NewMap and go back through DeleteThis by way of
// MapPtr. Tests that shade one call Update before the first sample.
struct MapDeleter {
  void operator()(VelmaraTexmap* m) const { m->DeleteThis(); }
};
using MapPtr = std::unique_ptr<VelmaraTexmap, MapDeleter>;

// Each value is stored as one byte here, so the value count is also the size of a pixel.
int Bytes(MapChannel c) { return ChannelValues(c); }

// The 0xCD fill makes a pixel that only one of the two paths writes show up as a difference,
// unless its byte happens to be 0xCD.
std::vector<uint8_t> Render(Texmap* map, MapChannel channel, int w, int h, bool rows, int threads = 1,
                            bool stretch = false) {
  std::vector<uint8_t> image(size_t(w) * size_t(h) * size_t(Bytes(channel)), 0xCD);
  RenderJob job;
  job.grid.width = w, job.grid.height = h, job.grid.stretch = stretch;
  job.values = Bytes(channel), job.combine = ChannelCombine(channel), job.threads = threads;
  MapShaderSetup s;
  // Du and Dv are read from the grid, so its size and stretch are filled in first. The bump scale
  // of 3 is repeated in the command lines and in the hand-computed normal further down; they have
  // to change together.
  s.map = map, s.channel = channel, s.du = job.grid.Du(), s.dv = job.grid.Dv(), s.bumpScale = 3.0f, s.rows = rows;
  RenderImage(job, [&](int) { return MakeMapShader(s); }, image.data());
  return image;
}

// The first differing pixel, for a readable failure.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int bytes) {
  // Expects b to be at least as long as a. Values are interleaved, so with 4 bytes a pixel and a
  // width of 141, byte 600 belongs to pixel 150, reported as (9, 1).
  for (size_t i = 0; i < a.size(); i++)
    if (a[i] != b[i]) {
      size_t p = i / size_t(bytes);
      return "pixel (" + std::to_string(p % size_t(w)) + ", " + std::to_string(p / size_t(w)) + ")";
    }
  return "none";
}

struct Settings {
  const char* name;
  std::function<void(VelmaraTexmap*)> apply;
};

// Values are set at time 0, the same time the tests pass to Update.
void SetInt(VelmaraTexmap* m, ParamID id, int v) { m->pblock->SetValue(id, 0, v); }
void SetFloat(VelmaraTexmap* m, ParamID id, float v) { m->pblock->SetValue(id, 0, v); }
// The cast is unchecked and holds only while the map's generator is a StdUVGen.
StdUVGen* Gen(VelmaraTexmap* m) { return static_cast<StdUVGen*>(m->GetTheUVGen()); }

// Each entry is applied to a newly made map, so whatever it doesn't touch keeps its default.
const Settings kSettings[] = {
    {"defaults", [](VelmaraTexmap*) {}},
    {"single simple, shifted", [](VelmaraTexmap* m) {
       SetInt(m, pb_layercount, 0), SetInt(m, pb_layer1type, 0);
       SetFloat(m, pb_ushift, -3.5f), SetFloat(m, pb_vshift, 12.25f);
     }},
    {"double curvy over blotchy, reversed", [](VelmaraTexmap* m) {
       SetInt(m, pb_layer1type, 2), SetInt(m, pb_layer2type, 1), SetInt(m, pb_reverse, 1);
       SetFloat(m, pb_curvyness, 3.5f), SetFloat(m, pb_coverage, 0.25f);
     }},
    {"white transparent, interpolated", [](VelmaraTexmap* m) {
       SetInt(m, pb_notrans, 0), SetInt(m, pb_transtype, 0), SetInt(m, pb_interpolate, 1);
     }},
    {"exact white transparent", [](VelmaraTexmap* m) {
       SetInt(m, pb_notrans, 0), SetInt(m, pb_transtype, 0), SetInt(m, pb_interpolate, 0);
       // Gradient keys count from 1, so keyCount is the index of the last key.
       SetKeyColor(m->gradient, m->gradient.keyCount, 0x00FFFFFF);
     }},
    {"empty gradient, black interpolated", [](VelmaraTexmap* m) {
       SetInt(m, pb_notrans, 0), SetInt(m, pb_transtype, 1);
       // The gradient is emptied directly, not through a parameter, so both paths must agree on a
       // lookup that has no keys.
       m->gradient.keyCount = 0;
     }},
    {"unknown layer type", [](VelmaraTexmap* m) { SetInt(m, pb_layer1type, 7); }},
};

struct Mapping {
  const char* name;
  std::function<void(StdUVGen*)> apply;
};

const Mapping kMappings[] = {
    {"default generator", [](StdUVGen*) {}},
    {"offset, tiled 3 by 2, rotated", [](StdUVGen* g) {
       g->SetUOffs(0.125f, 0), g->SetVOffs(-0.3f, 0), g->SetUScl(3.0f, 0), g->SetVScl(2.0f, 0);
       g->SetAng(0.7f, 0);
     }},
    {"mirrored", [](StdUVGen* g) {
       g->SetUScl(2.5f, 0), g->SetVScl(1.5f, 0);
       g->SetFlag(U_MIRROR, 1), g->SetFlag(V_MIRROR, 1);
     }},
    {"no tiling, half outside", [](StdUVGen* g) {
       g->SetUScl(2.0f, 0), g->SetVScl(1.25f, 0);
       g->SetFlag(U_WRAP, 0), g->SetFlag(V_WRAP, 0);
     }},
};

const MapChannel kChannels[] = {MapChannel::color, MapChannel::mono, MapChannel::bump, MapChannel::value};
// These names are also passed to --channel and used as PNG file names, so they must stay words the
// command accepts.
const char* ChannelName(MapChannel c) {
  return c == MapChannel::color ? "color" : c == MapChannel::mono ? "mono" : c == MapChannel::bump ? "bump" : "value";
}

// Wider than a chunk and a tile and not a multiple of eight, so every tail is taken.
constexpr int kW = 141, kH = 19;

TEST(MapShader, RowsGiveTheBytesOfThePerPointPath) {
  AttachModule();
  for (const Settings& set : kSettings)
    for (const Mapping& mapping : kMappings)
      for (MapChannel ch : kChannels) {
        // A new map for each combination keeps one entry's parameters and gradient edits out of
        // the next. Update runs after both apply calls, so it sees all the changes.
        MapPtr map(NewMap());
        set.apply(map.get());
        mapping.apply(Gen(map.get()));
        Interval v = FOREVER;
        map->Update(0, v);
        std::vector<uint8_t> perPoint = Render(map.get(), ch, kW, kH, false);
        std::vector<uint8_t> rows = Render(map.get(), ch, kW, kH, true);
        EXPECT_EQ(perPoint, rows) << set.name << ", " << mapping.name << ", " << ChannelName(ch)
                                  << ": first difference at " << FirstDifference(perPoint, rows, kW, Bytes(ch));
      }
}

TEST(MapShader, RowsOnManyThreadsMatchOnePoint) {
  MapPtr map(NewMap());
  Gen(map.get())->SetAng(0.3f, 0);
  Interval v = FOREVER;
  map->Update(0, v);
  // Path and thread count both differ between the two renders, so a failure here alone, with the
  // single-threaded comparison passing, points at the threading.
  EXPECT_EQ(Render(map.get(), MapChannel::color, 300, 70, false, 1),
            Render(map.get(), MapChannel::color, 300, 70, true, 8));
}

// The flag the gradient editor paints by follows the channel, as with EvalColor and EvalMono;
// bump samples leave it alone.
TEST(MapShader, RowsLeaveTheMonoPreviewAsTheEntryPointsDo) {
  MapPtr map(NewMap());
  Interval v = FOREVER;
  map->Update(0, v);
  Render(map.get(), MapChannel::mono, 16, 4, true);
  EXPECT_TRUE(map->MonoPreview());
  Render(map.get(), MapChannel::bump, 16, 4, true);
  EXPECT_TRUE(map->MonoPreview());
  Render(map.get(), MapChannel::color, 16, 4, true);
  EXPECT_FALSE(map->MonoPreview());
  Gen(map.get())->SetUScl(2.0f, 0);  // through the generator's own mapping
  // The colour render above has just cleared the flag, so finding it set again can only come from
  // this render.
  Render(map.get(), MapChannel::mono, 16, 4, true);
  EXPECT_TRUE(map->MonoPreview());
}

TEST(MapShader, TheMapAnswersItsRowInterfaceAndNothingElse) {
  MapPtr map(NewMap());
  void* rows = map->GetInterface(I_VELMARA_ROW_EVAL);
  ASSERT_NE(rows, nullptr);
  // GetInterface returns a void pointer, which carries no type for a later cast to adjust. It must
  // therefore already be the address of the VelmaraRowEval base, which can differ from that of the
  // map.
  EXPECT_EQ(rows, static_cast<VelmaraRowEval*>(map.get()));
  EXPECT_EQ(map->GetInterface(I_VELMARA_ROW_EVAL + 1), nullptr);
  EXPECT_EQ(map->GetInterface(0), nullptr);
  EXPECT_EQ(map->GetTheUVGen()->GetInterface(I_VELMARA_ROW_EVAL), nullptr);
}

// A map without the interface: every pixel through EvalColor at the pixel's centre (here
// with both sides stretched over 0..1).
class PlaceMap : public Texmap {
 public:
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }
  AColor EvalColor(ShadeContext& sc) override {
    Point3 p = sc.UVW(0);
    return AColor(p.x, p.y, 0.5f, 1.0f);
  }
  Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(0, 0, 0); }
  void Update(TimeValue, Interval&) override {}
  void Reset() override {}
  Interval Validity(TimeValue) override { return FOREVER; }
  ParamDlg* CreateParamDlg(HWND, IMtlParams*) override { return nullptr; }
};

TEST(MapShader, AMapWithoutRowsIsShadedPointByPoint) {
  PlaceMap map;
  std::vector<uint8_t> image = Render(&map, MapChannel::color, 4, 2, true, 1, true);
  // Centres across four pixels are 0.125, 0.375, 0.625 and 0.875, which times 255 round to 32, 96,
  // 159 and 223. The top row has v = 0.75, byte 191, and the bottom one 0.25, byte 64. Rows are
  // requested in the call above, but PlaceMap offers no row interface.
  const uint8_t expected[] = {32, 191, 128, 255, 96, 191, 128, 255, 159, 191, 128, 255, 223, 191, 128, 255,
                              32, 64,  128, 255, 96, 64,  128, 255, 159, 64,  128, 255, 223, 64,  128, 255};
  EXPECT_EQ(image, std::vector<uint8_t>(std::begin(expected), std::end(expected)));
}

// The built command takes the row path; its pictures are the per-point path's.
class VelmaraRows : public ToolTest {};

TEST_F(VelmaraRows, RenderedPngsAreThePerPointPictures) {
  AttachModule();
  MapPtr map(NewMap());
  // Mirrors --set layer1type=0 in the command below; the size and bump scale are repeated in the
  // same way, and a mismatch in any of them would fail the comparison.
  SetInt(map.get(), pb_layer1type, 0);
  Interval v = FOREVER;
  map->Update(0, v);
  for (MapChannel ch : kChannels) {
    std::string name = std::string(ChannelName(ch)) + ".png";
    RunOk({"render", "-q", "--width", "133", "--height", "21", "--set", "layer1type=0", "--bump-scale", "3", "--channel",
           ChannelName(ch), "-o", name});
    Png png = ReadPng(name);
    // Stops before the pixels are compared, since a different channel count would shift every byte
    // after the first pixel.
    ASSERT_EQ(png.channels, Bytes(ch));
    std::vector<uint8_t> perPoint = Render(map.get(), ch, 133, 21, false);
    EXPECT_EQ(png.pixels, perPoint) << ChannelName(ch);
  }
}

// One sample a pixel is the picture of the whole-image renderer that the streaming one
// replaced: a pixel's centre, 8-bit channels, as both decoders read the file.
TEST_F(VelmaraRows, OneSampleIsTheOldRenderersPicture) {
  AttachModule();
  MapPtr map(NewMap());
  Interval valid = FOREVER;
  map->Update(0, valid);
  const int n = 301;  // several pieces of the deflate stream, not on row boundaries
  for (MapChannel ch : {MapChannel::color, MapChannel::mono, MapChannel::bump}) {
    const int bytes = Bytes(ch);
    std::vector<uint8_t> image(size_t(n) * n * size_t(bytes));
    PointShadeContext sc;
    // The sample's footprint is one pixel's step in u and v.
    sc.duvw = Point3(1.0f / float(n), 1.0f / float(n), 0.0f);
    uint8_t* out = image.data();
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++) {
        // v runs upward while rows run down, so for n = 301 pixel (0, 0) samples u = 0.5 / 301,
        // about 0.0017, and v of about 0.9983.
        sc.uvw = Point3((float(x) + 0.5f) / float(n), 1.0f - (float(y) + 0.5f) / float(n), 0.0f);
        if (ch == MapChannel::color) {
          AColor c = map->EvalColor(sc);
          *out++ = ChannelTo8(c.r), *out++ = ChannelTo8(c.g), *out++ = ChannelTo8(c.b), *out++ = ChannelTo8(c.a);
        } else if (ch == MapChannel::mono) {
          *out++ = ChannelTo8(map->EvalMono(sc));
        } else {
          Point3 d = map->EvalNormalPerturb(sc);
          // The perturbation tilts a normal that points along z. With d at zero the result is (0,
          // 0, 1), stored as 128, 128, 255.
          float nx = -3.0f * d.x, ny = -3.0f * d.y, nz = 1.0f;
          float len = std::sqrt(nx * nx + ny * ny + nz * nz);
          *out++ = ChannelTo8(0.5f * (nx / len) + 0.5f);
          *out++ = ChannelTo8(0.5f * (ny / len) + 0.5f);
          *out++ = ChannelTo8(0.5f * (nz / len) + 0.5f);
        }
      }
    RunOk({"render", "-q", "--size", std::to_string(n), "--bump-scale", "3", "--channel", ChannelName(ch), "-o",
           "new.png"});
    const std::vector<uint8_t> file = ReadBytes("new.png");
    DecodedPng ours = DecodePng(file);
    ASSERT_TRUE(ours.ok) << ours.error;
    EXPECT_EQ(std::vector<uint8_t>(ours.samples.begin(), ours.samples.end()), image) << ChannelName(ch);
    // Copying the samples into bytes could hide values wider than 8 bits, so the depth is checked
    // on its own.
    EXPECT_EQ(ours.depth, 8);
    // A second decoder reads the same file, so an error shared by the writer and DecodePng doesn't
    // go unnoticed.
    StbPng stb = StbDecodePng(file);
    ASSERT_TRUE(stb.ok);
    EXPECT_EQ(std::vector<uint8_t>(stb.samples.begin(), stb.samples.end()), image) << ChannelName(ch);
  }
}

}  // namespace
