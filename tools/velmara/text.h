// Small text functions that the commands share.
#pragma once

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/velmara/tool_error.h"

// ASCII lower case: names and extensions compare without case.
inline std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A file's bytes, at most limit + 1 of them: more than limit says that the file is larger
// than what it should hold can be. Fails with the system's reason when it cannot be read.
inline std::string ReadWhole(const std::string& path, size_t limit) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) Fail(path + ": " + std::strerror(errno));
  std::string bytes;
  char buf[8192];
  for (size_t n; bytes.size() <= limit && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  const bool failed = std::ferror(f);
  const int e = errno;
  std::fclose(f);
  if (failed) Fail(path + ": " + std::strerror(e));
  if (bytes.size() > limit + 1) bytes.resize(limit + 1);
  return bytes;
}
