// The processor's name, as the system reports it, for the benchmarks' output.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

inline std::string CpuName() {
  char name[256] = "unknown processor";
  if (std::FILE* f = std::fopen("/proc/cpuinfo", "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
      const char* colon = std::strchr(line, ':');
      if (std::strncmp(line, "model name", 10) != 0 || !colon) continue;
      std::snprintf(name, sizeof name, "%s", colon + 2);
      name[std::strcspn(name, "\n")] = 0;
      break;
    }
    std::fclose(f);
  }
  return name;
}
