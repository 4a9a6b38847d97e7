// Writes the gradient files the gradient-file fuzzer starts from: the default two keys, a
// five-key table, the fullest table, and files that must be refused.
#include <cstdint>
#include <cstdio>
#include <string>

#include "editor/gradient_file.h"
#include "engine/gradient.h"

namespace {

bool WriteRaw(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a failed write, and an error while
  // flushing counts too.
  return std::fclose(f) == 0 && ok;
}

// Lowest byte first, whatever the machine's byte order: 300 becomes 2C 01 00 00.
std::string Ints(std::initializer_list<int32_t> values) {
  std::string s;
  for (int32_t v : values)
    for (int i = 0; i < 4; i++) s.push_back(char((uint32_t(v) >> (8 * i)) & 0xFF));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gradient_seeds DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  GradientTable g;
  ResetGradient(g);
  bool ok = SaveGradientFile(g, (dir + "/default.og").c_str());
  for (int x : {50, 100, 150}) InsertKey(g, x);
  ok = SaveGradientFile(g, (dir + "/five.og").c_str()) && ok;
  ResetGradient(g);
  // The remainder keeps positions within 0..300, so they start again at 0 after 300. The reset
  // table already holds keys, so there are more calls than free slots; InsertKey returns 0 once
  // the table is full.
  for (int i = 0; i < kMaxKeys; i++) InsertKey(g, i % 301);
  ok = SaveGradientFile(g, (dir + "/full.og").c_str()) && ok;
  // Announces three keys but holds one and a quarter: 20 bytes after the count where 48 are
  // needed.
  ok = WriteRaw(dir + "/short.og", Ints({3, 0, 1, 2, 3, 300})) && ok;
  // One whole key, then four bytes that the count doesn't cover.
  ok = WriteRaw(dir + "/trailing.og", Ints({1, 150, 255, 0, 0, 99})) && ok;
  ok = WriteRaw(dir + "/too_many.og", Ints({500, 0, 0, 0, 0})) && ok;
  ok = WriteRaw(dir + "/negative.og", Ints({-1, 0, 0, 0, 0})) && ok;
  if (!ok) std::fprintf(stderr, "gradient_seeds: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
