// The image renderer: pixels as averages of stratified samples, shaded by one PointShader per
// thread; whole images in tiles handed out through one counter, or rows on demand.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/velmara/channel_store.h"

// Shades points. One per thread, so it may keep scratch state of its own; it must not
// allocate per call.
class PointShader {
 public:
  virtual ~PointShader() = default;
  // Fills the channel's values for count points (u[i], v[i]), one point after the other.
  virtual void Shade(const float* u, const float* v, int count, float* out) = 0;
};

// How the samples of a pixel are averaged: plainly; colour weighted by its alpha (the
// average of the premultiplied colour, divided by the average alpha); or normals, summed
// and made unit length once.
enum class Combine { plain, alpha, normal };

// Where the samples of each pixel lie. u grows to the right and v upwards, so row 0 lies
// near the top. Pixels are square: u spans 0..W/max(W, H) and v 0..H/max(W, H), so a
// non-square image is the bottom-left part of the square one; stretch maps both sides to
// 0..1. A pixel has samples by samples stratified points at the centres of its cells.
struct SampleGrid {
  int width = 0, height = 0;
  int samples = 1;
  bool stretch = false;

  float U(int x, int sx) const { return (float(x) + Cell(sx)) / SpanU(); }
  float V(int y, int sy) const { return 1.0f - (float(y + RowOffset()) + Cell(sy)) / SpanV(); }
  // The extent that the image covers in u and in v: a seamless tile's periods.
  float ExtentU() const { return float(width) / SpanU(); }
  float ExtentV() const { return float(height) / SpanV(); }
  // One sample's footprint.
  float Du() const { return 1.0f / (SpanU() * float(samples)); }
  float Dv() const { return 1.0f / (SpanV() * float(samples)); }

 private:
  int Side() const { return width > height ? width : height; }
  float SpanU() const { return float(stretch ? width : Side()); }
  float SpanV() const { return float(stretch ? height : Side()); }
  int RowOffset() const { return stretch ? 0 : Side() - height; }
  float Cell(int s) const { return (float(s) + 0.5f) / float(samples); }
};

// One thread's pixels: the grid's samples through its shader, averaged.
class PixelShader {
 public:
  PixelShader(const SampleGrid& grid, int values, Combine combine, std::unique_ptr<PointShader> shader);
  // values floats a pixel for count pixels of row y from column x0.
  void Row(int y, int x0, int count, float* out);

 private:
  static constexpr int kPixels = 64;  // pixels shaded together
  SampleGrid grid_;
  int values_;
  Combine combine_;
  std::unique_ptr<PointShader> shader_;
  std::vector<float> u_, v_, shaded_, sums_;
};

// Channel values as stored (ChannelTo8, ChannelTo16), 16 bits big-endian. Normals (-1..1)
// are stored as 0.5 · n + 0.5.
// Makes a normal unit length; one that cannot be stands straight up. Inline: a map of
// normals calls it for every pixel.
inline void NormaliseNormal(float* n) {
  float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(len > 0.0f) || !std::isfinite(len)) n[0] = 0, n[1] = 0, n[2] = 1, len = 1;
  n[0] = n[0] / len, n[1] = n[1] / len, n[2] = n[2] / len;
}
void StoreChannels(Combine combine, int depth, const float* values, size_t count, uint8_t* out);

struct RenderJob {
  SampleGrid grid;
  int values = 4;    // floats a pixel from the shader
  Combine combine = Combine::plain;
  int threads = 1;   // at least 1
  bool progress = false;       // a progress line on stderr once the render has taken a while
  double progressAfter = 1.0;  // seconds before the first progress line
};

constexpr int kTileWidth = 128;
constexpr int kTileHeight = 8;

// Called once per thread, on the calling thread, before any pixel is shaded.
using ShaderFactory = std::function<std::unique_ptr<PointShader>(int thread)>;

// Renders an 8-bit image (width * height * values bytes, rows top to bottom). Returns the
// number of threads that took part.
int RenderImage(const RenderJob& job, const ShaderFactory& makeShader, uint8_t* image);

// "velmara: rendering N%" on stderr, once the work has taken a while; from one thread.
class RenderProgress {
 public:
  RenderProgress(bool on, double after);
  bool On() const { return on_; }
  void Report(int64_t done, int64_t total);
  void Finish(int64_t total);  // ends the line once everything is done

 private:
  bool on_;
  std::chrono::duration<double> after_;
  bool shown_ = false;
  int last_ = -1;
  std::chrono::steady_clock::time_point start_;
};
