/*
 * Settles which image format an output is written in. An explicit format name decides alone;
 * otherwise the path's ending is compared with the given table, and only a path that matches no
 * ending is tested for being a stream. A path that passes none of these ends in UsageFail.
 */
#include "tools/velmara/output_format.h"

#include <sys/stat.h>

#include <cctype>

#include "tools/velmara/tool_error.h"
#include "tools/velmara/text.h"

namespace {

std::string FormatList(const std::vector<ImageFormat>& formats) {
  std::string list;
  for (const ImageFormat& f : formats) list += (list.empty() ? "" : ", ") + std::string(f.name);
  return list;
}

// Not a file of its own: the data goes straight through.
bool IsStream(const std::string& path) {
  if (path == "-") return true;
#ifndef _WIN32
  struct stat st;
  // A path that does not exist yet fails stat, so it counts as an ordinary file.
  return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
#else
  std::string lower = Lower(path);
  return lower == "nul" || lower == "con";
#endif
}

}  // namespace

const std::vector<ImageFormat>& ImageFormats() {
  static const std::vector<ImageFormat> formats = {{"png", ".png"}};
  return formats;
}

const std::vector<ImageFormat>& RenderImageFormats() {
  static const std::vector<ImageFormat> formats = {{"png", ".png"}, {"exr", ".exr"}};
  return formats;
}

std::string ChooseImageFormat(const std::string& path, const std::string& format,
                              const std::vector<ImageFormat>& formats) {
  if (!format.empty()) {
    for (const ImageFormat& f : formats)
      if (Lower(format) == f.name) return f.name;
    UsageFail("--format " + format + ": unknown image format (formats: " + FormatList(formats) + ")");
  }
  std::string lower = Lower(path);
  for (const ImageFormat& f : formats) {
    size_t n = std::string(f.extension).size();
    // The strict > refuses a bare ".png", which has an ending but no name before it.
    if (lower.size() > n && lower.compare(lower.size() - n, n, f.extension) == 0) return f.name;
  }
  // The table's first entry serves as the default.
  if (IsStream(path)) return formats.front().name;
  UsageFail(path + ": no known image format in the name (formats: " + FormatList(formats) +
            "; give --format or end the name so)");
}
