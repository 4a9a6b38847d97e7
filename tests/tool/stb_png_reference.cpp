// The PNG writer as it was before the streaming encoder: stb_image_write over the whole
// image, its zlib stream deflated in pieces on every core. The streaming encoder must keep
// its bytes.
#include "tests/tool/stb_png_reference.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/replace_file.h"

namespace {


// One piece of a deflate stream, raw (no zlib header), into a buffer from malloc. A piece
// that is not the last ends on a byte boundary (sync flush), so pieces compressed apart
// join into one valid stream.
struct Piece {
  unsigned char* bytes = nullptr;
  size_t size = 0;
  bool ok = false;
};

void DeflatePiece(const unsigned char* data, size_t length, int level, bool last, Piece& piece) {
  z_stream z = {};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  size_t capacity = length / 8 + 4096;
  piece.bytes = static_cast<unsigned char*>(std::malloc(capacity));
  z.next_in = const_cast<unsigned char*>(data);
  z.avail_in = uInt(length);
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  while (piece.bytes) {
    if (piece.size == capacity) {
      capacity *= 2;
      auto* bigger = static_cast<unsigned char*>(std::realloc(piece.bytes, capacity));
      if (!bigger) std::free(piece.bytes);
      piece.bytes = bigger;
      if (!bigger) break;
    }
    z.next_out = piece.bytes + piece.size;
    z.avail_out = uInt(capacity - piece.size);
    int status = deflate(&z, flush);
    piece.size = capacity - z.avail_out;
    if (status == Z_STREAM_END || (!last && status == Z_OK && z.avail_in == 0 && z.avail_out > 0)) {
      piece.ok = true;
      break;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) break;
  }
  deflateEnd(&z);
}

// stb hands us its filtered image and expects a zlib stream in a buffer from its own
// allocator. Large images are compressed in pieces on several threads: deflate would
// otherwise be most of a render's wall time.
unsigned char* ZlibCompress(unsigned char* data, int length, int* outLength, int quality) {
  const int level = quality < 1 ? 1 : (quality > 9 ? 9 : quality);
  const size_t total = size_t(length < 0 ? 0 : length);
  const size_t minPiece = size_t(1) << 18;
  size_t cores = std::thread::hardware_concurrency();
  size_t count = total / minPiece;
  if (count > cores) count = cores;
  if (count < 1) count = 1;
  std::vector<Piece> pieces(count);
  size_t step = total / count;
  auto run = [&](size_t i) {
    size_t begin = i * step, end = i + 1 == count ? total : begin + step;
    DeflatePiece(data + begin, end - begin, level, i + 1 == count, pieces[i]);
  };
  std::vector<std::thread> workers;
  for (size_t i = 1; i < count; i++) workers.emplace_back(run, i);
  run(0);
  for (auto& w : workers) w.join();

  bool ok = true;
  size_t size = 2 + 4;
  for (const Piece& p : pieces) ok = ok && p.ok, size += p.size;
  auto* out = ok ? static_cast<unsigned char*>(std::malloc(size)) : nullptr;
  if (out) {
    out[0] = 0x78;  // deflate, 32K window
    out[1] = 0x01;  // no preset dictionary, check bits
    size_t at = 2;
    for (const Piece& p : pieces) std::memcpy(out + at, p.bytes, p.size), at += p.size;
    uLong check = adler32(0L, Z_NULL, 0);
    for (size_t i = 0; i < count; i++) {
      size_t begin = i * step, end = i + 1 == count ? total : begin + step;
      check = adler32_combine(check, adler32(1L, data + begin, uInt(end - begin)), z_off_t(end - begin));
    }
    for (int k = 0; k < 4; k++) out[at + size_t(k)] = (unsigned char)(check >> (24 - 8 * k));
    *outLength = int(size);
  }
  for (Piece& p : pieces) std::free(p.bytes);
  return out;
}

}  // namespace

#define STBIW_ZLIB_COMPRESS ZlibCompress
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

void ToFile(void* context, void* data, int size) {
  auto* f = static_cast<std::FILE*>(context);
  if (std::fwrite(data, 1, size_t(size), f) != size_t(size)) std::clearerr(f), std::fputc(0, f);
}

}  // namespace

bool WriteStbPng(const std::string& path, int width, int height, int channels,
              const uint8_t* pixels, std::string& error) {
  FileReplacer out;
  if (!out.Begin(path, &error)) return false;
  std::FILE* f = out.stream();
  // Chosen by measurement: at 1024 by 1024, level 1 with the Up filter writes in a fifth of
  // the time of level 6 with per-row filter choice, for a file about a third larger.
  stbi_write_png_compression_level = 1;
  stbi_write_force_png_filter = 2;
  int ok = stbi_write_png_to_func(ToFile, f, width, height, channels, pixels, width * channels);
  if (!ok) {
    error = path + ": could not compress the image";
    return false;
  }
  return out.Commit(&error);
}
