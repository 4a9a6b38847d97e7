// 8-bit RGBA or grey PNG files through stb_image_write, compressed with zlib.
#pragma once

#include <cstdint>
#include <string>

// Writes to a temporary file beside path and renames it into place, so a failure never
// leaves a half-written image. Returns false (with errno-style text in error) on failure.
bool WritePng(const std::string& path, int width, int height, int channels,
              const uint8_t* pixels, std::string& error);
