#include "tools/velmara/tile_render.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace {

// Writes a value derived from the pixel's place, and counts the pixels it shaded.
class PlaceShader : public RowShader {
 public:
  explicit PlaceShader(std::atomic<int64_t>& shaded) : shaded_(shaded) {}
  void ShadeRow(int y, int x0, int count, uint8_t* out) override {
    for (int i = 0; i < count; i++) {
      uint32_t h = uint32_t(y) * 2654435761u ^ uint32_t(x0 + i) * 40503u;
      out[2 * i] = uint8_t(h), out[2 * i + 1] = uint8_t((h >> 8) + 1);
    }
    shaded_ += count;
  }

 private:
  std::atomic<int64_t>& shaded_;
};

std::vector<uint8_t> Render(int w, int h, int threads, int64_t& shaded, int& used) {
  std::vector<uint8_t> image(size_t(w) * size_t(h) * 2, 0);
  std::atomic<int64_t> count{0};
  RenderJob job;
  job.width = w, job.height = h, job.channels = 2, job.threads = threads;
  used = RenderImage(job, [&](int) { return std::make_unique<PlaceShader>(count); }, image.data());
  shaded = count;
  return image;
}

}  // namespace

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
    std::vector<uint8_t> expected(one.size());
    for (int y = 0; y < c.h; y++) {
      std::atomic<int64_t> unused{0};
      PlaceShader(unused).ShadeRow(y, 0, c.w, &expected[size_t(y) * size_t(c.w) * 2]);
    }
    EXPECT_EQ(one, expected) << c.w << "x" << c.h;
  }
}

TEST(TileRenderThreads, NoMoreThreadsThanTiles) {
  int64_t shaded;
  int used;
  Render(10, kTileHeight, 32, shaded, used);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(shaded, 10 * kTileHeight);
  Render(kTileWidth * 2, kTileHeight * 2, 32, shaded, used);
  EXPECT_EQ(used, 4);
}

TEST(ChannelTo8, ClampsScalesAndRoundsToNearest) {
  struct Case {
    float in;
    int out;
  } cases[] = {{0.0f, 0},   {-1.0f, 0},  {NAN, 0},          {1.0f, 255},          {2.0f, 255},
               {INFINITY, 255}, {-INFINITY, 0}, {0.5f, 128},  {127.5f / 255.0f, 128},
               {127.49f / 255.0f, 127}, {1.0f / 255.0f, 1}, {0.4f / 255.0f, 0}, {254.6f / 255.0f, 255}};
  for (const Case& c : cases) EXPECT_EQ(ChannelTo8(c.in), c.out) << c.in;
  for (int k = 0; k <= 255; k++) EXPECT_EQ(ChannelTo8(float(k) / 255.0f), k);
}

namespace {

// What the render wrote on stderr.
std::string RenderedProgress(bool progress, double after) {
  std::fflush(stderr);
  char path[] = "/tmp/velmara_progress_XXXXXX";
  int fd = mkstemp(path);
  int saved = dup(2);
  dup2(fd, 2);
  std::atomic<int64_t> count{0};
  std::vector<uint8_t> image(size_t(700) * 90 * 2);
  RenderJob job;
  job.width = 700, job.height = 90, job.channels = 2, job.threads = 3;
  job.progress = progress, job.progressAfter = after;
  RenderImage(job, [&](int) { return std::make_unique<PlaceShader>(count); }, image.data());
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  char buf[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(fd);
  unlink(path);
  return text;
}

}  // namespace

TEST(TileRenderThreads, ProgressLineOnlyWhenAskedAndOnlyAfterItsDelay) {
  std::string shown = RenderedProgress(true, 0.0);
  EXPECT_NE(shown.find("\rvelmara: rendering"), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.size() - std::string("rendering 100%\n").size()), "rendering 100%\n");
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1);
  EXPECT_EQ(RenderedProgress(true, 60.0), "");
  EXPECT_EQ(RenderedProgress(false, 0.0), "");
}
