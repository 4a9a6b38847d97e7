// Fuzzes gradient-file loading: every input either replaces the table with exactly the
// announced keys or leaves it as it was, and whatever loads saves back to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "editor/gradient_file.h"
#include "engine/gradient.h"

namespace {

std::string ScratchPath(const char* what) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/velmara_fuzz_" + std::to_string(getpid()) + what;
}

int32_t GetInt(const uint8_t* in) {
  uint32_t u = 0;
  for (int i = 0; i < 4; i++) u |= uint32_t(in[i]) << (8 * i);
  return int32_t(u);
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "gradient file fuzz: %s\n", what);
    std::abort();
  }
}

// A table that no valid file produces, so an untouched table is recognisable.
GradientTable Sentinel() {
  GradientTable g;
  for (int i = 0; i <= kMaxKeys; i++) g.keys[i] = {-7 - i, 1000 + i, -1, 77};
  g.keyCount = -3;
  return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = ScratchPath(".og");
  static const std::string output = ScratchPath("_out.og");
  static const GradientTable sentinel = Sentinel();

  std::FILE* f = std::fopen(input.c_str(), "wb");
  if (!f) return 0;
  bool written = std::fwrite(data, 1, size, f) == size;
  written = std::fclose(f) == 0 && written;
  if (!written) return 0;

  static GradientTable g;
  g = sentinel;
  bool loaded = LoadGradientFile(g, input.c_str());

  int32_t count = size >= 4 ? GetInt(data) : 0;
  bool wellFormed = size >= 4 && count >= 1 && count <= kMaxKeys && size >= 4 + 16 * size_t(count);
  Check(loaded == wellFormed, "load result disagrees with the file's shape");
  if (!loaded) {
    Check(std::memcmp(&g, &sentinel, sizeof g) == 0, "a refused load changed the table");
    return 0;
  }
  Check(g.keyCount == count, "key count differs from the file's");
  for (int i = 1; i <= count; i++) {
    const uint8_t* at = data + 4 + 16 * size_t(i - 1);
    const GradientKey& k = g.keys[i];
    Check(k.position == GetInt(at) && k.red == GetInt(at + 4) && k.green == GetInt(at + 8) &&
              k.blue == GetInt(at + 12),
          "a key differs from the file's");
  }
  for (int i = count + 1; i <= kMaxKeys; i++)
    Check(std::memcmp(&g.keys[i], &sentinel.keys[i], sizeof g.keys[i]) == 0,
          "a load touched a slot beyond the announced keys");

  // What loaded saves back to the file's bytes without the trailing ones.
  Check(SaveGradientFile(g, output.c_str()), "saving a loaded table failed");
  std::FILE* back = std::fopen(output.c_str(), "rb");
  Check(back != nullptr, "the saved file is missing");
  static uint8_t saved[4 + 16 * kMaxKeys + 1];
  size_t n = std::fread(saved, 1, sizeof saved, back);
  std::fclose(back);
  size_t expected = 4 + 16 * size_t(count);
  Check(n == expected && std::memcmp(saved, data, expected) == 0, "save does not reproduce the load");
  return 0;
}
