// PNG files, written through FileReplacer: a failure never leaves a half-written image, and
// "-" is standard output. The same encoder writes to any byte sink (memory, for one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/png/png_stream.h"

// Rows asked for from rows as the encoder needs them (png_stream.h); threads bound the
// encoder's threads. False, with the reason in error, on failure; the target is unchanged.
bool WritePngFile(const std::string& path, const PngFormat& format, int threads,
                  const PngRowSource& rows, std::string& error);

// A set of images from one row source (EncodePngSet), image k to paths[k]. Either every
// file is replaced or none is: each is written and flushed to the disk before any takes
// its target's place. False, with the reason in error, on failure.
bool WritePngFiles(const std::vector<std::string>& paths, const std::vector<PngFormat>& formats, int threads,
                   const PngSetRowSource& rows, std::string& error);

// An 8-bit image held in memory: pixels are width * channels bytes a row, top to bottom,
// encoded on every core.
bool EncodePngPixels(ByteSink& sink, int width, int height, int channels, const uint8_t* pixels,
                     std::string& error);
bool WritePng(const std::string& path, int width, int height, int channels,
              const uint8_t* pixels, std::string& error);
