// The image renderer: tiles handed out to threads through one counter, each row of a tile
// shaded by the calling thread's own shader.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Shades pixels of one image row. One per thread, so it may keep scratch state of its own;
// it must not allocate per call.
class RowShader {
 public:
  virtual ~RowShader() = default;
  // Fills count pixels of row y starting at column x0; out has room for count pixels.
  virtual void ShadeRow(int y, int x0, int count, uint8_t* out) = 0;
};

struct RenderJob {
  int width = 0;
  int height = 0;
  int channels = 4;  // bytes per pixel
  int threads = 1;   // at least 1
  bool progress = false;       // a progress line on stderr once the render has taken a while
  double progressAfter = 1.0;  // seconds before the first progress line
};

constexpr int kTileWidth = 128;
constexpr int kTileHeight = 8;

// Called once per thread, on the calling thread, before any pixel is shaded.
using ShaderFactory = std::function<std::unique_ptr<RowShader>(int thread)>;

// Renders into image (width * height * channels bytes, rows top to bottom). Returns the
// number of threads that took part.
int RenderImage(const RenderJob& job, const ShaderFactory& makeShader, uint8_t* image);

// 8-bit channel: clamped to [0, 1], times 255, rounded to nearest; NaN counts as 0.
inline uint8_t ChannelTo8(float c) {
  if (!(c > 0.0f)) return 0;
  if (c >= 1.0f) return 255;
  float s = c * 255.0f;
  int i = int(s);
  return uint8_t(s - float(i) >= 0.5f ? i + 1 : i);
}
