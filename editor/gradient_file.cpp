#include "editor/gradient_file.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/gradient_key_codec.h"
#include "host/host_api.h"

namespace {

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
  uint8_t bytes[kStoredIntBytes + kStoredKeyBytes * kMaxKeys];
  EncodeStoredInt(count, bytes);
  for (int i = 1; i <= n; i++) EncodeStoredKey(g.keys[i], bytes + kStoredIntBytes + kStoredKeyBytes * (i - 1));
  size_t size = kStoredIntBytes + kStoredKeyBytes * size_t(n);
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
  uint8_t bytes[kStoredKeyBytes * kMaxKeys];
  int32_t count = 0;
  bool ok = std::fread(bytes, 1, kStoredIntBytes, f) == kStoredIntBytes;
  if (ok) {
    count = DecodeStoredInt(bytes);
    ok = count >= 1 && count <= kMaxKeys;
  }
  size_t size = kStoredKeyBytes * size_t(count);
  ok = ok && std::fread(bytes, 1, size, f) == size;
  std::fclose(f);
  if (!ok) return false;
  g.keyCount = count;
  for (int i = 1; i <= count; i++) g.keys[i] = DecodeStoredKey(bytes + kStoredKeyBytes * (i - 1));
  return true;
}
