// OpenEXR files streamed in scanline blocks (16 rows each, zlib-compressed: ZIP), the header
// and each block made by tinyexr's own routines, written through FileReplacer.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ExrFormat {
  int width = 0, height = 0;
  std::vector<std::string> channels;  // "R", "G", "B", "A", "Y": in the order the rows give them
  bool float32 = false;               // 32-bit floats instead of half
};

// Fills row y: each channel's width floats, one channel after the other in the order of
// ExrFormat::channels. Called on the writer's threads, worker being 0 .. threads - 1, each
// worker one call at a time. False stops the write.
using ExrRowSource = std::function<bool(int worker, int y, float* out)>;

// Writes the image without holding it: blocks are made on up to threads threads and written
// in order as they are ready (the file lists its channels sorted by name, as readers expect;
// the bytes do not depend on the thread count). False, with the reason in error; the target
// is then unchanged.
bool WriteExrFile(const std::string& path, const ExrFormat& format, int threads, const ExrRowSource& rows,
                  std::string& error);

struct ExrPlane {
  std::string name;     // "R", "G", "B", "A", "Y"
  const float* values;  // width * height, rows top to bottom
};

// An image held in memory, plane by plane, in any order.
bool WriteExr(const std::string& path, int width, int height, const std::vector<ExrPlane>& planes,
              bool float32, std::string& error);
