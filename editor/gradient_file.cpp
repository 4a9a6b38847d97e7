#include "editor/gradient_file.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/host_api.h"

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

bool ReplaceFile(const std::string& from, const char* to) {
#ifdef _WIN32
  return MoveFileExA(from.c_str(), to, MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(from.c_str(), to) == 0;
#endif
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
  std::string temp = std::string(path) + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes, 1, size, f) == size;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || !ReplaceFile(temp, path)) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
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
