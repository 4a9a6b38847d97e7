// OpenEXR files through tinyexr (zlib-compressed scanlines), written through FileReplacer.
#pragma once

#include <string>
#include <vector>

struct ExrPlane {
  std::string name;    // "R", "G", "B", "A", "Y"
  const float* values; // width * height, rows top to bottom
};

// Half floats unless float32. The planes may come in any order; the file lists its channels
// sorted by name, as readers expect. False, with the reason in error; the target is unchanged.
bool WriteExr(const std::string& path, int width, int height, const std::vector<ExrPlane>& planes,
              bool float32, std::string& error);
