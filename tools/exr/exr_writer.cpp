/*
 * Encodes float planes into an OpenEXR file in memory and only then touches the disk. The planes
 * are sorted, described to tinyexr through parallel arrays with one entry per channel, encoded,
 * and passed on as one block of bytes. The target is replaced by the final commit, so a failure
 * before it leaves the old file alone. Defining TINYEXR_IMPLEMENTATION here compiles the library's
 * code into this unit, so no other source of the same program may define it.
 */
#include "tools/exr/exr_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/replace_file.h"

#define TINYEXR_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wclass-memaccess"
#pragma GCC diagnostic ignored "-Wcast-function-type"
#include <tinyexr.h>
#pragma GCC diagnostic pop

// Each plane must point to width * height floats that stay valid during the call; neither is
// checked here.
bool WriteExr(const std::string& path, int width, int height, const std::vector<ExrPlane>& planes,
              bool float32, std::string& error) {
  std::vector<ExrPlane> sorted = planes;
  // Sorts a copy of the list, so the caller's order stays; the pixels are not copied. R, G, B, A
  // becomes A, B, G, R.
  std::sort(sorted.begin(), sorted.end(), [](const ExrPlane& a, const ExrPlane& b) { return a.name < b.name; });
  const int n = int(sorted.size());
  if (n < 1 || width < 1 || height < 1) {
    error = path + ": nothing to write";
    return false;
  }

  EXRHeader header;
  InitEXRHeader(&header);
  EXRImage image;
  InitEXRImage(&image);
  std::vector<EXRChannelInfo> channels(static_cast<size_t>(n));
  // given is the pixel type in memory and stored the type in the file; tinyexr converts between
  // them.
  std::vector<int> given(size_t(n), TINYEXR_PIXELTYPE_FLOAT);
  std::vector<int> stored(size_t(n), float32 ? TINYEXR_PIXELTYPE_FLOAT : TINYEXR_PIXELTYPE_HALF);
  std::vector<unsigned char*> pointers(size_t(n), nullptr);
  for (int i = 0; i < n; i++) {
    std::memset(&channels[size_t(i)], 0, sizeof(EXRChannelInfo));
    // Copying at most 255 characters into the zeroed entry leaves a final zero; a longer name is
    // cut.
    std::strncpy(channels[size_t(i)].name, sorted[size_t(i)].name.c_str(), 255);
    // tinyexr reads but never writes the planes.
    pointers[size_t(i)] = reinterpret_cast<unsigned char*>(const_cast<float*>(sorted[size_t(i)].values));
  }
  header.num_channels = n;
  // The header only borrows the vectors' memory, so they must outlive the encoding, and
  // FreeEXRHeader must not be called on it.
  header.channels = channels.data();
  header.pixel_types = given.data();
  header.requested_pixel_types = stored.data();
  header.compression_type = TINYEXR_COMPRESSIONTYPE_ZIP;
  image.num_channels = n;
  image.images = pointers.data();
  image.width = width;
  image.height = height;

  unsigned char* memory = nullptr;
  const char* why = nullptr;
  size_t size = SaveEXRImageToMemory(&image, &header, &memory, &why);
  if (size == 0) {
    // The reason may be null, and its text is copied before it is freed.
    error = path + ": could not encode the image" + (why ? std::string(": ") + why : std::string());
    if (why) FreeEXRErrorMessage(why);
    return false;
  }
  FileReplacer out;
  bool ok = out.Begin(path, &error);
  if (ok && std::fwrite(memory, 1, size, out.stream()) != size) ok = false, out.Discard(), error = path + ": could not write the image";
  // tinyexr allocates the buffer with malloc. It is freed here whether or not the write worked.
  std::free(memory);
  return ok && out.Commit(&error);
}
