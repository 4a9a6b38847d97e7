/*
 * Shades an image on several threads and stores it as bytes. RenderImage builds one PixelShader
 * per thread, then each thread runs Work, which takes tile numbers from a shared atomic counter
 * until they run out. For each row of a tile, PixelShader::Row averages the samples into floats
 * and StoreChannels converts them at the tile's place in the image. Tiles do not overlap, so the
 * pixels need no lock. Progress is reported from thread 0 alone, and Finish follows once the
 * threads' work has returned.
 */
#include "tools/velmara/tile_render.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include "platform/threads.h"

PixelShader::PixelShader(const SampleGrid& grid, int values, Combine combine, std::unique_ptr<PointShader> shader)
    : grid_(grid), values_(values), combine_(combine), shader_(std::move(shader)) {
  // Room for one line of samples across a full batch: with 4 samples a side, 64 * 4 = 256 points.
  size_t points = size_t(kPixels) * size_t(grid.samples);
  u_.resize(points), v_.resize(points), shaded_.resize(points * size_t(values));
  sums_.resize(size_t(kPixels) * size_t(values + 1));
}

namespace {

void Normalise(float* n) { NormaliseNormal(n); }

}  // namespace

void PixelShader::Row(int y, int x0, int count, float* out) {
  const int s = grid_.samples;
  const size_t nv = size_t(values_);
  // Batches of at most 64 pixels keep the points within the buffers: a count of 150 is shaded as
  // 64, 64 and 22.
  for (int c = 0; c < count; c += kPixels) {
    const int m = count - c < kPixels ? count - c : kPixels;
    float* o = out + size_t(c) * nv;
    if (s == 1) {
      // One sample is the pixel as it is.
      float v = grid_.V(y, 0);
      for (int i = 0; i < m; i++) u_[size_t(i)] = grid_.U(x0 + c + i, 0), v_[size_t(i)] = v;
      shader_->Shade(u_.data(), v_.data(), m, o);
      if (combine_ == Combine::normal)
        for (int i = 0; i < m; i++) Normalise(o + size_t(i) * nv);
      continue;
    }
    // Per pixel: the values' sums (colour premultiplied), then for alpha the plain colour sums.
    const size_t stride = nv + (combine_ == Combine::alpha ? 3 : 0);
    sums_.assign(size_t(m) * stride, 0.0f);
    for (int sy = 0; sy < s; sy++) {
      float v = grid_.V(y, sy);
      int n = 0;
      // A pixel's samples lie side by side, so sample sx of pixel i is point i * s + sx, the index
      // that the summing loop reads back.
      for (int i = 0; i < m; i++)
        for (int sx = 0; sx < s; sx++) u_[size_t(n)] = grid_.U(x0 + c + i, sx), v_[size_t(n)] = v, n++;
      shader_->Shade(u_.data(), v_.data(), n, shaded_.data());
      for (int i = 0; i < m; i++) {
        float* sum = &sums_[size_t(i) * stride];
        for (int sx = 0; sx < s; sx++) {
          const float* p = &shaded_[(size_t(i) * size_t(s) + size_t(sx)) * nv];
          if (combine_ == Combine::alpha) {
            float a = p[3];
            // With 2 by 2 samples, one opaque red and three transparent blue, sum[0] and sum[3]
            // are both 1: the pixel becomes pure red with alpha 0.25, where a plain average would
            // be mostly blue. The plain sums start at index 4, so values must be 4 here.
            sum[0] += p[0] * a, sum[1] += p[1] * a, sum[2] += p[2] * a, sum[3] += a;
            sum[4] += p[0], sum[5] += p[1], sum[6] += p[2];
          } else {
            for (size_t k = 0; k < nv; k++) sum[k] += p[k];
          }
        }
      }
    }
    const float n = float(s * s);
    for (int i = 0; i < m; i++) {
      const float* sum = &sums_[size_t(i) * stride];
      float* px = o + size_t(i) * nv;
      if (combine_ == Combine::alpha) {
        // Where every sample is transparent the colour has no weight: its plain average.
        if (sum[3] > 0.0f) px[0] = sum[0] / sum[3], px[1] = sum[1] / sum[3], px[2] = sum[2] / sum[3];
        else px[0] = sum[4] / n, px[1] = sum[5] / n, px[2] = sum[6] / n;
        px[3] = sum[3] / n;
      } else if (combine_ == Combine::normal) {
        // No division by n, since making the sum unit length removes the scale. Normals that
        // cancel to zero become (0, 0, 1).
        px[0] = sum[0], px[1] = sum[1], px[2] = sum[2];
        Normalise(px);
      } else {
        for (size_t k = 0; k < nv; k++) px[k] = sum[k] / n;
      }
    }
  }
}

// count is in values, not pixels; out takes count bytes at depth 8 and twice that otherwise.
void StoreChannels(Combine combine, int depth, const float* values, size_t count, uint8_t* out) {
  if (depth == 8) {
    channelStore.Active().store8(combine == Combine::normal, values, count, out);
    return;
  }
  for (size_t i = 0; i < count; i++) {
    float c = combine == Combine::normal ? 0.5f * values[i] + 0.5f : values[i];
    uint16_t w = ChannelTo16(c);
    out[2 * i] = uint8_t(w >> 8), out[2 * i + 1] = uint8_t(w);
  }
}

RenderProgress::RenderProgress(bool on, double after)
    : on_(on), after_(std::chrono::duration<double>(after)), start_(std::chrono::steady_clock::now()) {}

void RenderProgress::Report(int64_t done, int64_t total) {
  if (!on_ || total <= 0) return;
  // The delay holds back just the first line; after that a change of percent is enough.
  if (!shown_ && std::chrono::steady_clock::now() - start_ < after_) return;
  int percent = int(done * 100 / total);
  if (shown_ && percent == last_) return;
  shown_ = true;
  last_ = percent;
  std::fprintf(stderr, "\rvelmara: rendering %3d%%", percent);
  std::fflush(stderr);
}

// A render shorter than the delay prints nothing here, not even the newline.
void RenderProgress::Finish(int64_t total) {
  Report(total, total);
  if (shown_) std::fprintf(stderr, "\n");
}

namespace {

struct TileQueue {
  int width, height, tilesAcross, tileCount;
  std::atomic<int> next{0};
  std::atomic<int> done{0};

  // Rounds up so that partial tiles count: 300 by 20 pixels gives 3 across and 3 down, 9 tiles.
  TileQueue(int w, int h)
      : width(w), height(h), tilesAcross((w + kTileWidth - 1) / kTileWidth),
        tileCount(tilesAcross * ((h + kTileHeight - 1) / kTileHeight)) {}
};

void Work(TileQueue& q, PixelShader& shader, const RenderJob& job, uint8_t* image, RenderProgress* progress) {
  std::vector<float> row(size_t(kTileWidth) * size_t(job.values));
  for (;;) {
    // Relaxed order is enough: the atomic add alone gives each tile number to one thread.
    int tile = q.next.fetch_add(1, std::memory_order_relaxed);
    if (tile >= q.tileCount) return;
    int x0 = (tile % q.tilesAcross) * kTileWidth;
    int y0 = (tile / q.tilesAcross) * kTileHeight;
    // Tiles at the right and bottom edges are cut: at a width of 300, the tile at x0 256 is 44
    // pixels wide.
    int w = q.width - x0 < kTileWidth ? q.width - x0 : kTileWidth;
    int h = q.height - y0 < kTileHeight ? q.height - y0 : kTileHeight;
    for (int y = y0; y < y0 + h; y++) {
      shader.Row(y, x0, w, row.data());
      StoreChannels(job.combine, 8, row.data(), size_t(w) * size_t(job.values),
                    image + (size_t(y) * size_t(q.width) + size_t(x0)) * size_t(job.values));
    }
    int finished = q.done.fetch_add(1, std::memory_order_relaxed) + 1;
    if (progress) progress->Report(finished, q.tileCount);
  }
}

}  // namespace

int RenderImage(const RenderJob& job, const ShaderFactory& makeShader, uint8_t* image) {
  if (job.grid.width <= 0 || job.grid.height <= 0) return 0;
  TileQueue queue(job.grid.width, job.grid.height);
  int threads = job.threads < 1 ? 1 : job.threads;
  if (threads > queue.tileCount) threads = queue.tileCount;

  std::vector<std::unique_ptr<PixelShader>> shaders;
  shaders.reserve(size_t(threads));
  // Made one after another before the threads start, so the factory needs no locking of its own.
  for (int i = 0; i < threads; i++)
    shaders.push_back(std::make_unique<PixelShader>(job.grid, job.values, job.combine, makeShader(i)));

  RenderProgress progress(job.progress, job.progressAfter);
  int used = RunOnThreads(threads, [&](int i) {
    // The calling thread (0) reports progress, also while the others are at their last tiles.
    Work(queue, *shaders[size_t(i)], job, image, i == 0 ? &progress : nullptr);
    // Waits on done, not next: next runs out while the last tiles are still being shaded.
    while (i == 0 && progress.On() && queue.done.load(std::memory_order_relaxed) < queue.tileCount) {
      progress.Report(queue.done.load(std::memory_order_relaxed), queue.tileCount);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  progress.Finish(queue.tileCount);
  return used;
}
