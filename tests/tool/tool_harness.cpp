#include "tool_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

extern char** environ;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void RemoveTree(const std::string& path) {
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      std::string p = path + "/" + n;
      if (e->d_type == DT_DIR) RemoveTree(p);
      else unlink(p.c_str());
    }
    closedir(d);
  }
  chmod(path.c_str(), 0700);
  rmdir(path.c_str());
}

}  // namespace

void ToolTest::SetUp() {
  char pattern[] = "/tmp/velmara_tool_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir = pattern;
}

void ToolTest::TearDown() { RemoveTree(dir); }

RunResult ToolTest::Run(const std::vector<std::string>& args) {
  std::vector<std::string> all{VELMARA_TOOL};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  RunResult r;
  pid_t pid;
  if (posix_spawn(&pid, all[0].c_str(), &fa, nullptr, argv.data(), environ) == 0) {
    int ws = 0;
    waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = ReadAll(outPath);
  r.err = ReadAll(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return r;
}

RunResult ToolTest::RunOk(const std::vector<std::string>& args) {
  RunResult r = Run(args);
  std::string line;
  for (auto& a : args) line += " " + a;
  EXPECT_EQ(r.status, 0) << "velmara" << line << "\n" << r.err;
  return r;
}

RunResult ToolTest::RunFails(const std::vector<std::string>& args, int status, const std::vector<std::string>& needles) {
  RunResult r = Run(args);
  std::string line;
  for (auto& a : args) line += " " + a;
  EXPECT_EQ(r.status, status) << "velmara" << line << "\n" << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "velmara" << line << "\n" << r.err;
  for (auto& n : needles) EXPECT_NE(r.err.find(n), std::string::npos) << "velmara" << line << ": no \"" << n << "\" in " << r.err;
  return r;
}

bool ToolTest::Exists(const std::string& name) const { return access(Path(name).c_str(), F_OK) == 0; }

std::vector<uint8_t> ToolTest::ReadBytes(const std::string& name) const {
  std::string s = ReadAll(Path(name));
  return std::vector<uint8_t>(s.begin(), s.end());
}

void ToolTest::WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream f(Path(name), std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::string> ToolTest::Listing() const {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

Png ToolTest::ReadPng(const std::string& name) const {
  Png png;
  std::vector<uint8_t> bytes = ReadBytes(name);
  int w, h, n;
  uint8_t* data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 0);
  if (!data) return png;
  png.width = w, png.height = h, png.channels = n;
  png.pixels.assign(data, data + size_t(w) * size_t(h) * size_t(n));
  stbi_image_free(data);
  return png;
}

std::vector<uint8_t> Le32Bytes(const std::vector<int32_t>& values) {
  std::vector<uint8_t> out;
  for (int32_t v : values)
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  return out;
}
