// The options that every velmara command takes; each command's own are in its *_cmd.cpp.
#pragma once

#include <string>

struct GlobalOptions {
  std::string plugins;  // folder of the module; empty: beside the executable
  bool quiet = false;
};
