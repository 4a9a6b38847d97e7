// Fuzzes GIMP gradient reading: any input is either refused with a line number or gives a
// key table the map can hold, sorted, in range, that writes back to a file that reads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/ggr/ggr.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "ggr fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ggr::Gradient g;
  std::string error;
  if (!ggr::Parse(text, &g, &error)) {
    Check(error.rfind("line ", 0) == 0, "a refusal names no line");
    return 0;
  }
  Check(!g.segments.empty(), "a gradient without segments was accepted");
  std::vector<ggr::Key> keys;
  std::vector<std::string> notes;
  if (!ggr::FitKeys(g, &keys, &notes, &error)) return 0;
  Check(keys.size() >= 2 && keys.size() <= 499, "key count outside 2 to 499");
  for (size_t i = 0; i < keys.size(); i++) {
    const ggr::Key& k = keys[i];
    Check(k.position >= 0 && k.position <= 300, "key outside 0 to 300");
    Check(k.red >= 0 && k.red <= 255 && k.green >= 0 && k.green <= 255 && k.blue >= 0 && k.blue <= 255,
          "channel outside 0 to 255");
    Check(i == 0 || keys[i - 1].position <= k.position, "keys out of order");
  }
  std::string written;
  Check(ggr::Write(keys, g.name, &written, &error), "fitted keys do not write");
  ggr::Gradient back;
  Check(ggr::Parse(written, &back, &error), "a written file does not read");
  std::vector<ggr::Key> again;
  Check(ggr::FitKeys(back, &again, nullptr, &error), "a written file does not fit");
  return 0;
}
