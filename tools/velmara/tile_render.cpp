#include "tools/velmara/tile_render.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct TileQueue {
  int width, height, tilesAcross, tileCount;
  std::atomic<int> next{0};
  std::atomic<int> done{0};

  TileQueue(int w, int h)
      : width(w), height(h), tilesAcross((w + kTileWidth - 1) / kTileWidth),
        tileCount(tilesAcross * ((h + kTileHeight - 1) / kTileHeight)) {}
};

class Progress {
 public:
  Progress(bool on, double after)
      : on_(on), after_(std::chrono::duration<double>(after)), start_(std::chrono::steady_clock::now()) {}
  bool On() const { return on_; }
  void Report(int done, int total) {
    if (!on_) return;
    if (!shown_ && std::chrono::steady_clock::now() - start_ < after_) return;
    int percent = int(int64_t(done) * 100 / total);
    if (shown_ && percent == last_) return;
    shown_ = true;
    last_ = percent;
    std::fprintf(stderr, "\rvelmara: rendering %3d%%", percent);
    std::fflush(stderr);
  }
  // Ends the line once everything is done.
  void Finish(int total) {
    Report(total, total);
    if (shown_) std::fprintf(stderr, "\n");
  }

 private:
  bool on_;
  std::chrono::duration<double> after_;
  bool shown_ = false;
  int last_ = -1;
  std::chrono::steady_clock::time_point start_;
};

void Work(TileQueue& q, RowShader& shader, int channels, uint8_t* image, Progress* progress) {
  for (;;) {
    int tile = q.next.fetch_add(1, std::memory_order_relaxed);
    if (tile >= q.tileCount) return;
    int x0 = (tile % q.tilesAcross) * kTileWidth;
    int y0 = (tile / q.tilesAcross) * kTileHeight;
    int w = q.width - x0 < kTileWidth ? q.width - x0 : kTileWidth;
    int h = q.height - y0 < kTileHeight ? q.height - y0 : kTileHeight;
    for (int y = y0; y < y0 + h; y++)
      shader.ShadeRow(y, x0, w, image + (size_t(y) * size_t(q.width) + size_t(x0)) * size_t(channels));
    int finished = q.done.fetch_add(1, std::memory_order_relaxed) + 1;
    if (progress) progress->Report(finished, q.tileCount);
  }
}

}  // namespace

int RenderImage(const RenderJob& job, const ShaderFactory& makeShader, uint8_t* image) {
  if (job.width <= 0 || job.height <= 0) return 0;
  TileQueue queue(job.width, job.height);
  int threads = job.threads < 1 ? 1 : job.threads;
  if (threads > queue.tileCount) threads = queue.tileCount;

  std::vector<std::unique_ptr<RowShader>> shaders;
  shaders.reserve(size_t(threads));
  for (int i = 0; i < threads; i++) shaders.push_back(makeShader(i));

  Progress progress(job.progress, job.progressAfter);
  std::vector<std::thread> workers;
  workers.reserve(size_t(threads - 1));
  for (int i = 1; i < threads; i++) {
    try {
      workers.emplace_back(Work, std::ref(queue), std::ref(*shaders[size_t(i)]), job.channels,
                           image, nullptr);
    } catch (const std::system_error&) {
      break;  // fewer threads than asked for; the others take up the tiles
    }
  }
  // The calling thread works too, and is the one that reports progress.
  Work(queue, *shaders[0], job.channels, image, &progress);
  // The other threads may still be at their last tiles.
  while (progress.On() && queue.done.load(std::memory_order_relaxed) < queue.tileCount) {
    progress.Report(queue.done.load(std::memory_order_relaxed), queue.tileCount);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (auto& t : workers) t.join();
  progress.Finish(queue.tileCount);
  return int(workers.size()) + 1;
}
