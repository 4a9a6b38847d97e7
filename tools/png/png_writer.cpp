#include "png_writer.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Moves from over to: rename does not replace an existing file on Windows.
int ReplaceWith(const std::string& from, const std::string& to) {
#ifdef _WIN32
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  errno = EACCES;
  return -1;
#else
  return std::rename(from.c_str(), to.c_str());
#endif
}

// stb hands us its filtered image and expects a buffer from its own allocator. The output
// grows as deflate fills it, so no worst-case-sized buffer beside the image is needed.
unsigned char* ZlibCompress(unsigned char* data, int length, int* outLength, int quality) {
  z_stream z = {};
  int level = quality < 1 ? 1 : (quality > 9 ? 9 : quality);
  if (deflateInit(&z, level) != Z_OK) return nullptr;
  size_t capacity = size_t(length) / 8 + 4096, used = 0;
  auto* out = static_cast<unsigned char*>(std::malloc(capacity));
  z.next_in = data;
  z.avail_in = uInt(length);
  int status = Z_OK;
  while (out && status == Z_OK) {
    if (used == capacity) {
      capacity *= 2;
      auto* bigger = static_cast<unsigned char*>(std::realloc(out, capacity));
      if (!bigger) std::free(out);
      out = bigger;
      if (!out) break;
    }
    z.next_out = out + used;
    z.avail_out = uInt(capacity - used);
    status = deflate(&z, Z_FINISH);
    used = capacity - z.avail_out;
  }
  deflateEnd(&z);
  if (!out || status != Z_STREAM_END) {
    std::free(out);
    return nullptr;
  }
  *outLength = int(used);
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

bool WritePng(const std::string& path, int width, int height, int channels,
              const uint8_t* pixels, std::string& error) {
  std::string temp = path + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // Chosen by measurement: at 1024 by 1024, level 1 with the Up filter writes in a fifth of
  // the time of level 6 with per-row filter choice, for a file about a third larger.
  stbi_write_png_compression_level = 1;
  stbi_write_force_png_filter = 2;
  int ok = stbi_write_png_to_func(ToFile, f, width, height, channels, pixels, width * channels);
  bool wrote = ok && !std::ferror(f);
  if (std::fclose(f) != 0) wrote = false;
  if (!wrote || ReplaceWith(temp, path) != 0) {
    error = path + ": " + (wrote ? std::strerror(errno) : "could not write the image");
    std::remove(temp.c_str());
    return false;
  }
  return true;
}
