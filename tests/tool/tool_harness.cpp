/*
 * Runs the velmara tool as a child process in a temporary directory of the test's own, and gives
 * tests the means to read what it wrote. SetUp makes the directory, Run starts the tool inside it
 * with both output streams sent to files there, and TearDown removes the tree. RunOk and RunFails
 * wrap Run with checks on the exit status and the error text. The file helpers take names relative
 * to that directory, and the PNG readers decode through stb_image, apart from the tool's own code.
 */
#include "tests/tool/tool_harness.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

#ifndef _WIN32
// Handed to posix_spawn so that the child gets this process's environment.
extern char** environ;
#endif

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

#ifdef _WIN32
void RemoveTree(const std::string& path) {
  // The error_code overload reports a failure without throwing, so cleaning up cannot end the test
  // run.
  std::error_code e;
  std::filesystem::remove_all(path, e);
}

// One argument as the program's command line parser reads it back.
std::string Quoted(const std::string& a) {
  // An empty argument still needs its quotes, or it would vanish from the command line.
  if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
  std::string q = "\"";
  // Backslashes are held back until the next character is known, because they are special only
  // before a quote. Before a quote they are doubled and one more escapes the quote, so one
  // backslash and a quote become three and a quote; before anything else they stay as they are.
  size_t slashes = 0;
  for (char c : a) {
    if (c == '\\') {
      slashes++;
      continue;
    }
    q.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
    slashes = 0;
    q += c;
  }
  // Trailing backslashes are doubled, as otherwise the last would escape the closing quote.
  q.append(2 * slashes, '\\');
  return q + "\"";
}
#else
// Empties the directory depth first, since rmdir takes only an empty one. A symbolic link is not
// DT_DIR, so the link itself is unlinked and its target is left alone.
void RemoveTree(const std::string& path) {
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      // Following these entries would recurse without end or climb out of the tree.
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
#endif

}  // namespace

void ToolTest::SetUp() {
#ifdef _WIN32
  char base[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, base), 0u);
  // Tries successive numbers until a directory is made. Only a name already taken moves on to the
  // next; another error fails the test.
  for (unsigned n = GetTickCount() ^ GetCurrentProcessId(); dir.empty(); ++n) {
    std::string candidate = std::string(base) + "velmara_tool_" + std::to_string(n);
    if (CreateDirectoryA(candidate.c_str(), nullptr)) dir = candidate;
    else ASSERT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  }
#else
  // A writable array, because mkdtemp puts the chosen name in place of the X's.
  char pattern[] = "/tmp/velmara_tool_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir = pattern;
#endif
}

void ToolTest::TearDown() { RemoveTree(dir); }

#ifndef _WIN32
namespace {
// The same ids as in the setpriv arguments in Run; the two must agree, or the child would not own
// the tree.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Hands the test's directory and what it holds to the unprivileged user, so the tool can write
// there after dropping root. lchown changes a link itself, not the file it points to.
void GiveTree(const std::string& path) {
  if (lchown(path.c_str(), kNobody, kNoGroup) != 0) return;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      if (e->d_type == DT_DIR) GiveTree(path + "/" + n);
      else lchown((path + "/" + n).c_str(), kNobody, kNoGroup);
    }
    closedir(d);
  }
}
}  // namespace
#endif

// Builds the command from the inside out: launcher, tool, then the wrappers put in front. With
// both wrappers it reads setpriv, time, launcher, tool, arguments, so time already runs
// unprivileged and writes its record into the directory given away. The timeout is in seconds, and
// overrunning it is a test failure.
RunResult ToolTest::Run(const std::vector<std::string>& args, int timeout) {
  std::vector<std::string> all = launcher;
  all.push_back(VELMARA_TOOL);
#ifndef _WIN32
  // A process started from this one carries this one's peak into its own record: GNU time's
  // child starts small.
  if (measurePeak) all.insert(all.begin(), {"/usr/bin/time", "-f", "%M", "-o", dir + "/.peak", "--"});
  if (unprivileged && geteuid() == 0) {
    GiveTree(dir);
    all.insert(all.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  }
#endif
  all.insert(all.end(), args.begin(), args.end());
  // These pointers lead into the strings of all, which must not change from here on.
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
  RunResult r;
#ifdef _WIN32
  // The child can use the two output handles only if they are inheritable and CreateProcessA is
  // told to pass them on.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  std::string line;
  for (auto& a : all) line += (line.empty() ? "" : " ") + Quoted(a);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi = {};
  // Wine now and then fails to start a process when many start at once: try again.
  bool started = false;
  DWORD why = 0;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi);
    if (!started) {
      // Saved at once, since a later call may overwrite the last error.
      why = GetLastError();
      Sleep(200);
    }
  }
  if (started) {
    if (WaitForSingleObject(pi.hProcess, DWORD(timeout) * 1000) == WAIT_TIMEOUT) {
      TerminateProcess(pi.hProcess, 255);
      ADD_FAILURE() << "velmara did not end within " << timeout << " s";
      // Termination is not immediate; waiting again makes sure the exit code read below is the
      // final one.
      WaitForSingleObject(pi.hProcess, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    r.status = int(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // The files were opened without sharing for deletion, so they could not be removed below while
  // these handles are open.
  CloseHandle(out);
  CloseHandle(err);
  if (!started) ADD_FAILURE() << "velmara could not be started: error " << why;
#else
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Relative names in the arguments then land in the test's directory, where Path and Listing
  // look.
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  pid_t pid;
  if (posix_spawn(&pid, all[0].c_str(), &fa, nullptr, argv.data(), environ) == 0) {
    int ws = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    bool killed = false;
    // waitpid gives 0 while the child runs. After a kill the loop goes on until the child is
    // reaped, and the flag keeps the failure from being reported again.
    for (int polls = 0; waitpid(pid, &ws, WNOHANG) == 0; polls++) {
      if (!killed && std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        killed = true;
        ADD_FAILURE() << "velmara did not end within " << timeout << " s";
      }
      usleep(polls < 500 ? 200 : 10000);  // most runs end within a tenth of a second
    }
    // A death by signal becomes 128 plus its number, as in a shell: SIGKILL gives 137.
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }
  if (measurePeak) {
    std::string peak = ReadAll(dir + "/.peak");  // a line on a failed run's status comes first
    while (!peak.empty() && peak.back() == '\n') peak.pop_back();
    // Takes the last line. With a single line find_last_of gives npos, and npos + 1 wraps to 0,
    // the whole string.
    r.peakKb = std::atol(peak.substr(peak.find_last_of('\n') + 1).c_str());
    std::remove((dir + "/.peak").c_str());
  }
  posix_spawn_file_actions_destroy(&fa);
#endif
  r.out = r.rawOut = ReadAll(outPath);
  r.err = ReadAll(errPath);
#ifdef _WIN32
  // Text written to the console streams ends its lines with CR LF there.
  for (std::string* text : {&r.out, &r.err})
    text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
#endif
  // Removed so that Listing shows only what the test and the tool left.
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return r;
}

RunResult ToolTest::RunOk(const std::vector<std::string>& args) {
  RunResult r = Run(args);
  std::string line;
  for (auto& a : args) line += " " + a;
  EXPECT_EQ(r.status, 0) << "velmara" << line << "\n" << r.err;
  return r;
}

// The error text must be exactly one line, whatever its wording, and contain each of the needles.
RunResult ToolTest::RunFails(const std::vector<std::string>& args, int status, const std::vector<std::string>& needles) {
  RunResult r = Run(args);
  std::string line;
  for (auto& a : args) line += " " + a;
  EXPECT_EQ(r.status, status) << "velmara" << line << "\n" << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "velmara" << line << "\n" << r.err;
  for (auto& n : needles) EXPECT_NE(r.err.find(n), std::string::npos) << "velmara" << line << ": no \"" << n << "\" in " << r.err;
  return r;
}

// Follows links, so a link to nothing counts as absent.
bool ToolTest::Exists(const std::string& name) const {
  std::error_code e;
  return std::filesystem::exists(Path(name), e);
}

std::vector<uint8_t> ToolTest::ReadBytes(const std::string& name) const {
  std::string s = ReadAll(Path(name));
  return std::vector<uint8_t>(s.begin(), s.end());
}

void ToolTest::WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream f(Path(name), std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Sorted, because a directory is read in no fixed order and tests compare the whole list.
std::vector<std::string> ToolTest::Listing() const {
  std::vector<std::string> names;
  std::error_code e;
  for (const auto& entry : std::filesystem::directory_iterator(dir, e)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Samples come back as 8 bits, with 16-bit files reduced by stb, and with as many channels as the
// file has. A file that does not decode gives a default Png.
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

StbPng StbDecodePng(const std::vector<uint8_t>& file) {
  StbPng png;
  const auto* bytes = file.data();
  const int size = int(file.size());
  int w, h, n;
  // The depth must be known before loading, since the 8-bit loader would drop the low byte of
  // 16-bit samples.
  png.depth = stbi_is_16_bit_from_memory(bytes, size) ? 16 : 8;
  void* data = png.depth == 16 ? static_cast<void*>(stbi_load_16_from_memory(bytes, size, &w, &h, &n, 0))
                               : static_cast<void*>(stbi_load_from_memory(bytes, size, &w, &h, &n, 0));
  if (!data) return png;
  png.width = w, png.height = h, png.channels = n;
  const size_t count = size_t(w) * size_t(h) * size_t(n);
  // Samples of 8 bits are stored without scaling, so 255 stays 255; read them together with depth.
  if (png.depth == 16) png.samples.assign(static_cast<uint16_t*>(data), static_cast<uint16_t*>(data) + count);
  else png.samples.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + count);
  stbi_image_free(data);
  png.ok = true;
  return png;
}

// Lowest byte first on any machine: 1 gives 1, 0, 0, 0. The cast to unsigned makes -2 come out as
// FE FF FF FF.
std::vector<uint8_t> Le32Bytes(const std::vector<int32_t>& values) {
  std::vector<uint8_t> out;
  for (int32_t v : values)
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  return out;
}
