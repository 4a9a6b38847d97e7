#include "png_writer.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// stb hands us its buffer and expects one allocated with its own allocator.
unsigned char* ZlibCompress(unsigned char* data, int length, int* outLength, int quality) {
  uLongf bound = compressBound(uLong(length));
  auto* out = static_cast<unsigned char*>(std::malloc(bound));
  if (!out) return nullptr;
  int level = quality < 1 ? 1 : (quality > 9 ? 9 : quality);
  if (compress2(out, &bound, data, uLong(length), level) != Z_OK) {
    std::free(out);
    return nullptr;
  }
  *outLength = int(bound);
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
  stbi_write_png_compression_level = 6;
  int ok = stbi_write_png_to_func(ToFile, f, width, height, channels, pixels, width * channels);
  bool wrote = ok && !std::ferror(f);
  if (std::fclose(f) != 0) wrote = false;
  if (!wrote || std::rename(temp.c_str(), path.c_str()) != 0) {
    error = path + ": " + (wrote ? std::strerror(errno) : "could not write the image");
    std::remove(temp.c_str());
    return false;
  }
  return true;
}
