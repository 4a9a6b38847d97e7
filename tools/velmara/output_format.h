// The image formats velmara writes, and how an output names one: --format when given, else
// a known extension of the name (case ignored); standard output ("-"), devices and FIFOs
// take PNG. Any other name is refused with the list of formats.
#pragma once

#include <string>
#include <vector>

struct ImageFormat {
  const char* name;       // as --format takes it
  const char* extension;  // with its dot
};

// Every format, the default first.
const std::vector<ImageFormat>& ImageFormats();
// What velmara render writes: those and OpenEXR.
const std::vector<ImageFormat>& RenderImageFormats();

// The chosen format's name among formats; a usage error naming the output and the formats
// otherwise.
std::string ChooseImageFormat(const std::string& path, const std::string& format,
                              const std::vector<ImageFormat>& formats = ImageFormats());
