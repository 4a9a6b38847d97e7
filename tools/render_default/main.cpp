// Renders the default map over the unit square through the engine, until the host that
// people run exists.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/channels.h"
#include "png_writer.h"

namespace {

uint8_t To8(float c) {
  if (!(c > 0.0f)) return 0;
  if (c >= 1.0f) return 255;
  return uint8_t(std::lround(c * 255.0f));
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = argc > 1 ? argv[1] : "velmara.png";
  // atoi gives 0 for text that is no number, and the range check below refuses it.
  const int size = argc > 2 ? std::atoi(argv[2]) : 512;
  if (size < 1 || size > 16384) {
    std::fprintf(stderr, "render_default: size must be 1 to 16384\n");
    return 2;
  }
  PatternSettings settings;
  GradientTable gradient;
  ResetGradient(gradient);
  std::vector<uint8_t> pixels(size_t(size) * size * 4);
  int histogram[10] = {};
  for (int y = 0; y < size; y++) {
    // Samples are taken at pixel centres, and v is flipped because row 0 is the top of the image.
    float v = 1.0f - (float(y) + 0.5f) / float(size);
    for (int x = 0; x < size; x++) {
      float u = (float(x) + 0.5f) / float(size);
      AColor c = EvalColorUV(settings, gradient, u, v);
      uint8_t* p = &pixels[(size_t(y) * size + x) * 4];
      p[0] = To8(c.r), p[1] = To8(c.g), p[2] = To8(c.b), p[3] = To8(c.a);
      float t;
      // A t of 1 would index bin 10, past the end, so it joins bin 9; 0.37 falls in bin 3.
      if (PatternPosition(settings, u, v, t)) histogram[t >= 1.0f ? 9 : int(t * 10.0f)]++;
    }
  }
  std::string error;
  if (!WritePng(out, size, size, 4, pixels.data(), error)) {
    std::fprintf(stderr, "render_default: %s\n", error.c_str());
    return 1;
  }
  std::printf("wrote %s (%d by %d)\nt histogram:", out.c_str(), size, size);
  for (int b = 0; b < 10; b++) std::printf(" %d", histogram[b]);
  std::printf("\n");
  return 0;
}
