// Moves a finished temporary file over its target, for writers that must never leave a
// half-written file: rename does not replace an existing file on Windows.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

// 0 on success; otherwise -1 with errno set.
inline int ReplaceFileWith(const std::string& from, const std::string& to) {
#ifdef _WIN32
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  errno = EACCES;
  return -1;
#else
  return std::rename(from.c_str(), to.c_str());
#endif
}
