/*
 * Checks the tiled renderer with shaders whose output can be worked out by hand: full renders on
 * several thread counts, the sample grid's coordinates, the combining of a pixel's samples, the
 * conversion to 16 bits and the progress line. Render and RenderedProgress pass RenderImage a
 * factory that makes a PlaceShader per call, and those shaders add to one shared atomic count.
 * OnePixel goes below the tiles and drives a PixelShader over a CellShader, so that each sample's
 * value is known. Expected floats are compared exactly, so a change in rounding shows up as a
 * failure.
 */
#include "tools/velmara/tile_render.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Writes values derived from the point's place, and counts the points it shaded.
class PlaceShader : public PointShader {
 public:
  explicit PlaceShader(std::atomic<int64_t>& shaded) : shaded_(shaded) {}
  void Shade(const float* u, const float* v, int count, float* out) override {
    for (int i = 0; i < count; i++) {
      // The coordinates are cut to steps of 1/4096. The largest side tested is 1000, about 4 steps
      // a pixel, so neighbouring pixels hash differently and a misplaced pixel changes the image.
      uint32_t h = uint32_t(u[i] * 4096.0f) * 2654435761u ^ uint32_t(v[i] * 4096.0f) * 40503u;
      // A byte over 255 is a level that 8-bit storage holds exactly, so no rounding blurs the
      // comparison.
      out[2 * i] = float(h & 255) / 255.0f, out[2 * i + 1] = float((h >> 8) & 255) / 255.0f;
    }
    shaded_ += count;
  }

 private:
  // A reference, since the shaders of one render add to the same total from several threads; the
  // counter must outlive them.
  std::atomic<int64_t>& shaded_;
};

// Two values a point, to match what PlaceShader writes and the two bytes a pixel that the callers
// allocate.
RenderJob Job(int w, int h, int threads) {
  RenderJob job;
  job.grid.width = w, job.grid.height = h, job.values = 2, job.threads = threads;
  return job;
}

// Returns the image, and through the references the number of points shaded and the thread count
// that RenderImage reports. The counter is read only after RenderImage has returned.
std::vector<uint8_t> Render(int w, int h, int threads, int64_t& shaded, int& used) {
  std::vector<uint8_t> image(size_t(w) * size_t(h) * 2, 0);
  std::atomic<int64_t> count{0};
  used = RenderImage(Job(w, h, threads), [&](int) { return std::make_unique<PlaceShader>(count); }, image.data());
  shaded = count;
  return image;
}

}  // namespace

// The sizes sit on the tile edges: a single pixel, exactly one tile, one column over a tile's
// width with the last row of tiles one short, and long thin shapes. The point count catches a
// pixel shaded twice, which the image alone would not show.
TEST(TileRenderThreads, EveryPixelOnceAndTheSameImageOnAnyThreadCount) {
  struct Case {
    int w, h;
  } cases[] = {{1, 1}, {kTileWidth, kTileHeight}, {kTileWidth + 1, kTileHeight * 3 - 1}, {517, 333}, {3, 1000}};
  for (const Case& c : cases) {
    int64_t shaded1;
    int used;
    std::vector<uint8_t> one = Render(c.w, c.h, 1, shaded1, used);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(shaded1, int64_t(c.w) * c.h);
    for (int threads : {2, 7, 64}) {
      int64_t shaded;
      std::vector<uint8_t> many = Render(c.w, c.h, threads, shaded, used);
      EXPECT_EQ(shaded, int64_t(c.w) * c.h) << c.w << "x" << c.h << " on " << threads;
      EXPECT_EQ(many, one) << c.w << "x" << c.h << " on " << threads;
      EXPECT_LE(used, threads);
    }
    // The same image built a pixel at a time with no tiles, so that an error shared by all the
    // thread counts is still found.
    std::vector<uint8_t> expected(one.size());
    std::atomic<int64_t> unused{0};
    SampleGrid grid = Job(c.w, c.h, 1).grid;
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        float u = grid.U(x, 0), v = grid.V(y, 0), values[2];
        PlaceShader(unused).Shade(&u, &v, 1, values);
        StoreChannels(Combine::plain, 8, values, 2, &expected[(size_t(y) * size_t(c.w) + size_t(x)) * 2]);
      }
    EXPECT_EQ(one, expected) << c.w << "x" << c.h;
  }
}

// Asking for 32 threads gives one for a single tile and four for two by two tiles.
TEST(TileRenderThreads, NoMoreThreadsThanTiles) {
  int64_t shaded;
  int used;
  Render(10, kTileHeight, 32, shaded, used);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(shaded, 10 * kTileHeight);
  Render(kTileWidth * 2, kTileHeight * 2, 32, shaded, used);
  EXPECT_EQ(used, 4);
}

// A gradient channel's k / 255 is exactly k * 257 in 16 bits; samples are big-endian, and
// normals are stored from -1..1.
TEST(ChannelTo16, RoundsToNearestAndKeepsTheEightBitLevels) {
  // Halves round up: 0.5 * 65535 is 32767.5 and gives 32768, while 0.49999 gives 32766.84 and so
  // 32767. NaN and values below 0 become 0, and values above 1 become 65535.
  struct Case {
    float in;
    int out;
  } cases[] = {{0.0f, 0}, {NAN, 0}, {-0.5f, 0}, {1.0f, 65535}, {1.5f, 65535}, {0.5f, 32768},
               {0.49999f, 32767}, {1.0f / 65535.0f, 1}, {0.4f / 65535.0f, 0}};
  for (const Case& c : cases) EXPECT_EQ(ChannelTo16(c.in), c.out) << c.in;
  for (int k = 0; k <= 255; k++) EXPECT_EQ(ChannelTo16(float(k) / 255.0f), k * 257) << k;
  // A normal's component n is stored as (n + 1) / 2. For 1/255 that is 128/255, which is 128 * 257
  // = 0x8080.
  const float values[3] = {-1.0f, 0.0f, 1.0f / 255.0f};
  uint8_t out[6];
  StoreChannels(Combine::normal, 16, values, 3, out);
  const uint8_t expected[6] = {0, 0, 0x80, 0x00, 0x80, 0x80};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(expected, expected + 6));
}

// Square pixels: a non-square image is the bottom-left part of the square one of side
// max(W, H), sample for sample; stretch spreads both sides over 0..1.
TEST(SampleGrid, NonSquareImagesAreTheMatchingPartOfTheSquareOne) {
  for (int samples : {1, 3}) {
    SampleGrid square{300, 300, samples, false};
    SampleGrid wide{300, 75, samples, false}, tall{40, 300, samples, false};
    for (int s = 0; s < samples; s++) {
      for (int x : {0, 17, 39, 299}) EXPECT_EQ(wide.U(x, s), square.U(x, s));
      // Row 0 is the top and v grows upwards, so the wide image's row 0 is the square's row 300 -
      // 75 = 225.
      for (int y : {0, 33, 74}) EXPECT_EQ(wide.V(y, s), square.V(y + 225, s));
      for (int y : {0, 150, 299}) EXPECT_EQ(tall.V(y, s), square.V(y, s));
      EXPECT_EQ(tall.U(39, s), square.U(39, s));
    }
    EXPECT_EQ(wide.Du(), square.Du());
    EXPECT_EQ(wide.Dv(), square.Dv());
  }
  // Pixel centres: column 0 of 4 is at 0.5 / 4 = 0.125, and row 0 of 2 is at 1 - 0.5 / 2 = 0.75.
  SampleGrid stretched{4, 2, 1, true};
  EXPECT_EQ(stretched.U(0, 0), 0.125f);
  EXPECT_EQ(stretched.V(0, 0), 0.75f);
  EXPECT_EQ(stretched.V(1, 0), 0.25f);
  // Samples are centred in their own cells, 0.5 / 4 and 3.5 / 4 for the first and last, and Du is
  // the step between samples, not pixels.
  SampleGrid fine{1, 1, 4, false};
  EXPECT_EQ(fine.U(0, 0), 0.125f);
  EXPECT_EQ(fine.U(0, 3), 0.875f);
  EXPECT_EQ(fine.V(0, 0), 0.875f);
  EXPECT_EQ(fine.Du(), 0.25f);
}

namespace {

// Gives each sample of a pixel a value from a table, by its place in the 2 by 2 cells.
class CellShader : public PointShader {
 public:
  CellShader(std::vector<std::vector<float>> cells, int values) : cells_(std::move(cells)), values_(values) {}
  void Shade(const float* u, const float* v, int count, float* out) override {
    for (int i = 0; i < count; i++) {
      // The table's order is top left, top right, bottom left, bottom right. A lone sample falls
      // at exactly 0.5, 0.5, where neither test holds, so it reads the first cell and the others
      // may be empty.
      int cell = (u[i] > 0.5f ? 1 : 0) + (v[i] < 0.5f ? 2 : 0);
      for (int k = 0; k < values_; k++) *out++ = cells_[size_t(cell)][size_t(k)];
    }
  }

 private:
  std::vector<std::vector<float>> cells_;
  int values_;
};

// Here samples counts along one side of the pixel, so 2 reads all four cells.
std::vector<float> OnePixel(Combine combine, int values, std::vector<std::vector<float>> cells, int samples) {
  PixelShader shader(SampleGrid{1, 1, samples, false}, values, combine,
                     std::make_unique<CellShader>(std::move(cells), values));
  std::vector<float> out(static_cast<size_t>(values));
  shader.Row(0, 0, 1, out.data());
  return out;
}

}  // namespace

TEST(PixelShader, AveragesColourByAlphaValuesPlainlyAndNormalisesNormalsOnce) {
  // Colour: premultiplied average, divided again; a transparent sample adds no colour.
  std::vector<float> c = OnePixel(Combine::alpha, 4, {{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 1}, {1, 1, 1, 0}}, 2);
  // The alphas sum to 2 and the premultiplied colours to (1, 0, 1), giving 0.5, 0, 0.5; the alpha
  // is 2 / 4.
  EXPECT_EQ(c, (std::vector<float>{0.5f, 0.0f, 0.5f, 0.5f}));
  // All transparent: the plain average colour.
  c = OnePixel(Combine::alpha, 4, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 1, 1, 0}}, 2);
  // With no alpha to divide by, red is (1 + 0 + 0 + 1) / 4 = 0.5.
  EXPECT_EQ(c, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.0f}));
  EXPECT_EQ(OnePixel(Combine::plain, 1, {{0.25f}, {0.5f}, {0.75f}, {1.0f}}, 2), (std::vector<float>{0.625f}));
  // Normals: (-3, 0, 1) and (3, 0, 1) cancel to straight up; not an average of unit vectors.
  std::vector<float> n = OnePixel(Combine::normal, 3, {{-3, 0, 1}, {3, 0, 1}, {0, 4, 1}, {0, -4, 1}}, 2);
  EXPECT_EQ(n, (std::vector<float>{0.0f, 0.0f, 1.0f}));
  n = OnePixel(Combine::normal, 3, {{3, 4, 0}, {3, 4, 0}, {3, 4, 0}, {3, 4, 0}}, 1);
  EXPECT_EQ(n, (std::vector<float>{0.6f, 0.8f, 0.0f}));
  n = OnePixel(Combine::normal, 3, {{NAN, 0, 1}, {NAN, 0, 1}, {NAN, 0, 1}, {NAN, 0, 1}}, 1);
  // A normal that is not a number falls back to straight up.
  EXPECT_EQ(n, (std::vector<float>{0.0f, 0.0f, 1.0f}));
  // One sample is the value as the shader gave it, straight colour included.
  EXPECT_EQ(OnePixel(Combine::alpha, 4, {{0.3f, 0.7f, 0.1f, 0.2f}, {}, {}, {}}, 1),
            (std::vector<float>{0.3f, 0.7f, 0.1f, 0.2f}));
}

namespace {

// What the render wrote on stderr.
std::string RenderedProgress(bool progress, double after) {
  // Points descriptor 2 at a temporary file for the length of one render. Flushing first keeps
  // earlier text out of the file, and flushing again before descriptor 2 is restored keeps the
  // render's own text in it.
  std::fflush(stderr);
  char path[] = "/tmp/velmara_progress_XXXXXX";
  int fd = mkstemp(path);
  int saved = dup(2);
  dup2(fd, 2);
  std::atomic<int64_t> count{0};
  std::vector<uint8_t> image(size_t(700) * 90 * 2);
  RenderJob job = Job(700, 90, 3);
  job.progress = progress, job.progressAfter = after;
  RenderImage(job, [&](int) { return std::make_unique<PlaceShader>(count); }, image.data());
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  char buf[4096];
  // The duplicate shares its file offset with fd, which now stands at the end of what was written.
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(fd);
  unlink(path);
  return text;
}

}  // namespace

// Updates begin with a carriage return to overwrite each other on one line, so the only newline is
// the one after 100%. A delay of 60 seconds is far longer than this small render takes.
TEST(TileRenderThreads, ProgressLineOnlyWhenAskedAndOnlyAfterItsDelay) {
  std::string shown = RenderedProgress(true, 0.0);
  EXPECT_NE(shown.find("\rvelmara: rendering"), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.size() - std::string("rendering 100%\n").size()), "rendering 100%\n");
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1);
  EXPECT_EQ(RenderedProgress(true, 60.0), "");
  EXPECT_EQ(RenderedProgress(false, 0.0), "");
}
