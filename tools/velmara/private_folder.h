// A folder of our own for files handed to the editor's file dialog, gone with this object:
// the dialog then sees a plain short name with the extension it expects, whatever the
// user's own file is called.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "tools/velmara/tool_error.h"

class PrivateFolder {
 public:
  PrivateFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = ".";
#ifdef _WIN32
    std::random_device rd;
    for (int attempt = 0; attempt < 16 && path_.empty(); attempt++) {
      char name[40];
      std::snprintf(name, sizeof name, "velmara-%08x%08x", rd(), rd());
      fs::path p = base / name;
      if (fs::create_directory(p, ec) && !ec) path_ = p.string();
    }
#else
    // Made private (0700) in the one step: never open to others for a moment.
    std::string pattern = (base / "velmara-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
#endif
    if (path_.empty()) Fail("cannot make a temporary folder in " + base.string());
  }
  ~PrivateFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  std::string File(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

 private:
  std::string path_;
};
