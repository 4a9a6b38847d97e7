// A PNG encoder that never holds the image: rows are asked for in bands on the encoder's
// own threads, filtered (Up, and Sub for the first row of each piece), deflated in pieces that
// join into one zlib stream, and written to a byte sink as they are ready. Deflate and the
// checksums come from png_deflate.h; the chunk framing is ours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/sink/byte_sink.h"

struct PngFormat {
  int width = 0, height = 0;
  int channels = 4;  // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
  int depth = 8;     // bits per sample: 8 or 16 (16-bit samples big-endian, as PNG stores them)
  bool srgb = false; // an sRGB chunk: colour that readers show as sRGB (data carries none)
};

// Fills count rows from row y on, each width * channels * depth / 8 bytes, one after the
// other in out. Called on the encoder's threads, worker being 0 .. threads - 1, each worker
// one call at a time; rows of different pieces are asked for at the same time. False stops
// the write (the reason goes into the error of EncodePng's caller).
using PngRowSource = std::function<bool(int worker, int y, int count, uint8_t* out)>;

// What the encoder lets wait in memory: compressed output of pieces that must wait for the
// ones before them, and rendered rows waiting for their piece's deflate. Past either the
// threads turn to the first piece, or wait; the bytes written do not change.
struct PngMemoryBounds {
  size_t held = size_t(64) << 20;
  size_t pending = size_t(32) << 20;
};

// Writes the whole PNG to sink. Where the sink can rewrite, the image data is one IDAT chunk
// whose length is filled in at the end; on a pipe each piece of it is a chunk of its own.
// threads (at least 1) bounds the threads that render and deflate. False, with the reason
// in error, when a row could not be made or the sink not written.
bool EncodePng(ByteSink& sink, const PngFormat& format, int threads, const PngRowSource& rows,
               std::string& error, const PngMemoryBounds& bounds = PngMemoryBounds());

// A set of images of one size, each to its own sink, from one row source: rows [y, y + count)
// of every image at once, out[k] taking image k's as PngRowSource's out does. The rows are
// split into pieces and bands the same way whatever the set holds (by the size and the
// core count alone), so that an image's bytes do not depend on the others beside it.
// Memory bounds are for the set as a whole. False, with the reason in error, when any row
// could not be made or any sink not written; the other images are then incomplete too.
struct PngImage {
  ByteSink* sink = nullptr;
  PngFormat format;
};
using PngSetRowSource = std::function<bool(int worker, int y, int count, uint8_t* const* out)>;
bool EncodePngSet(const std::vector<PngImage>& images, int threads, const PngSetRowSource& rows,
                  std::string& error, const PngMemoryBounds& bounds = PngMemoryBounds());

// The piece layout of the zlib stream over total filtered bytes: pieces of total / count
// bytes (the last takes the rest), count from the size and the machine's core count alone,
// so the bytes written do not depend on the thread count (they do on the core count).
int PngPieceCount(uint64_t total);
