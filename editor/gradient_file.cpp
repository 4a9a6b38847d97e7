/*
 * Saves a key table to a gradient file and loads it back, converting through a byte buffer in both
 * directions. Saving encodes everything before the output is opened and leaves the final verdict
 * to Commit. Loading checks the count and reads all the keys before it touches the table.
 */
#include "editor/gradient_file.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/gradient_key_codec.h"
#include "host/host_api.h"
#include "platform/replace_file.h"

bool SaveGradientFile(const GradientTable& g, const char* path) {
  if (!path || !*path) return false;
  int n = UsableKeyCount(g);
  int32_t count = g.keyCount > kMaxKeys ? kMaxKeys : g.keyCount;
  uint8_t bytes[kStoredIntBytes + kStoredKeyBytes * kMaxKeys];
  EncodeStoredInt(count, bytes);
  // Keys count from 1 but are stored from 0: key 1 starts at byte 4, right after the count, and
  // key 2 at byte 20.
  for (int i = 1; i <= n; i++) EncodeStoredKey(g.keys[i], bytes + kStoredIntBytes + kStoredKeyBytes * (i - 1));
  size_t size = kStoredIntBytes + kStoredKeyBytes * size_t(n);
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
  uint8_t bytes[kStoredKeyBytes * kMaxKeys];
  int32_t count = 0;
  bool ok = std::fread(bytes, 1, kStoredIntBytes, f) == kStoredIntBytes;
  if (ok) {
    count = DecodeStoredInt(bytes);
    // This range also keeps the second read within the buffer.
    ok = count >= 1 && count <= kMaxKeys;
  }
  size_t size = kStoredKeyBytes * size_t(count);
  // A rejected count, perhaps negative, makes size meaningless; testing ok first keeps it from
  // being used.
  ok = ok && std::fread(bytes, 1, size, f) == size;
  std::fclose(f);
  if (!ok) return false;
  g.keyCount = count;
  for (int i = 1; i <= count; i++) g.keys[i] = DecodeStoredKey(bytes + kStoredKeyBytes * (i - 1));
  return true;
}
