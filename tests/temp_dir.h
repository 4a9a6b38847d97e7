// A fresh folder for a test's files, removed with everything in it when the test ends.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

// Claims a folder by creating it under the system's temporary directory, and deletes the whole
// tree in the destructor, where errors are dropped. Copying is off because two owners would remove
// the same folder.
class TempDir {
 public:
  explicit TempDir(const char* prefix = "velmara-test") {
    auto base = std::filesystem::temp_directory_path();
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int i = 0;; i++) {
      std::filesystem::path p = base / (std::string(prefix) + "-" + std::to_string(stamp) + "-" + std::to_string(i));
      std::error_code ec;
      // False for a folder that already exists, so a name in use moves on to the next suffix.
      if (std::filesystem::create_directory(p, ec)) {
        path_ = p;
        return;
      }
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};
