#include "tools/png/png_writer.h"

#include <cstring>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "platform/replace_file.h"
#include "platform/threads.h"

namespace {

// Either the whole image goes to path, or nothing does; error names the path.
template <typename Encode>
bool WriteFile(const std::string& path, std::string& error, const Encode& encode) {
  FileReplacer out;
  if (!out.Begin(path, &error)) return false;
#ifdef _WIN32
  if (path == "-") _setmode(_fileno(stdout), _O_BINARY);  // no CR before each LF byte
#endif
  FileSink sink(out.stream(), &out);
  std::string why;
  if (!encode(sink, why)) {
    out.Discard();
    error = path + ": " + why;
    return false;
  }
  return out.Commit(&error);
}

}  // namespace

bool WritePngFile(const std::string& path, const PngFormat& format, int threads,
                  const PngRowSource& rows, std::string& error) {
  return WriteFile(path, error, [&](ByteSink& sink, std::string& why) {
    return EncodePng(sink, format, threads, rows, why);
  });
}

bool EncodePngPixels(ByteSink& sink, int width, int height, int channels, const uint8_t* pixels,
                     std::string& error) {
  PngFormat format;
  format.width = width, format.height = height, format.channels = channels, format.depth = 8;
  const size_t rowBytes = size_t(width) * size_t(channels);
  return EncodePng(sink, format, DefaultThreadCount(),
                   [&](int, int y, int count, uint8_t* out) {
                     std::memcpy(out, pixels + size_t(y) * rowBytes, size_t(count) * rowBytes);
                     return true;
                   },
                   error);
}

bool WritePng(const std::string& path, int width, int height, int channels,
              const uint8_t* pixels, std::string& error) {
  return WriteFile(path, error, [&](ByteSink& sink, std::string& why) {
    return EncodePngPixels(sink, width, height, channels, pixels, why);
  });
}
