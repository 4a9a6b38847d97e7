#include "editor/gradient_file.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/host_api.h"
#include "replace_file.h"

namespace {

void PutInt(unsigned char* out, int32_t v) {
  uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; i++) out[i] = (unsigned char)((u >> (8 * i)) & 0xFF);
}

int32_t GetInt(const unsigned char* in) {
  uint32_t u = 0;
  for (int i = 0; i < 4; i++) u |= uint32_t(in[i]) << (8 * i);
  return int32_t(u);
}

}  // namespace

bool SaveGradientFile(const GradientTable& g, const char* path) {
  if (!path || !*path) return false;
  int n = UsableKeyCount(g);
  int32_t count = g.keyCount > kMaxKeys ? kMaxKeys : g.keyCount;
  unsigned char bytes[4 + 16 * kMaxKeys];
  PutInt(bytes, count);
  for (int i = 1; i <= n; i++) {
    const GradientKey& k = g.keys[i];
    unsigned char* at = bytes + 4 + 16 * (i - 1);
    PutInt(at, k.position);
    PutInt(at + 4, k.red);
    PutInt(at + 8, k.green);
    PutInt(at + 12, k.blue);
  }
  size_t size = 4 + 16 * size_t(n);
  // Where no temporary file can be made beside it, a writable file is still written in
  // place, as a plain "wb" save would.
  FileReplacer out;
  if (!out.Begin(path, nullptr, FileReplacer::Fallback::kInPlace)) return false;
  if (std::fwrite(bytes, 1, size, out.stream()) != size) {
    // Commit sees the stream's error.
  }
  return out.Commit(nullptr);
}

bool LoadGradientFile(GradientTable& g, const char* path) {
  if (!path || !*path) return false;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  unsigned char bytes[16 * kMaxKeys];
  int32_t count = 0;
  bool ok = std::fread(bytes, 1, 4, f) == 4;
  if (ok) {
    count = GetInt(bytes);
    ok = count >= 1 && count <= kMaxKeys;
  }
  size_t size = 16 * size_t(count);
  ok = ok && std::fread(bytes, 1, size, f) == size;
  std::fclose(f);
  if (!ok) return false;
  g.keyCount = count;
  for (int i = 1; i <= count; i++) {
    const unsigned char* at = bytes + 16 * (i - 1);
    g.keys[i] = {GetInt(at), GetInt(at + 4), GetInt(at + 8), GetInt(at + 12)};
  }
  return true;
}
