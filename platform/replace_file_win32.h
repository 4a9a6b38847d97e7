// The Win32 part of FileReplacer (replace_file.h): console handlers, the temporary file
// created beside the target, and ReplaceFileW, which keeps the target's attributes.
#pragma once

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace replace_file_detail {

inline void RemoveAll() {
  if (writesFinish.load()) return;
  for (Slot& s : slots)
    if (s.ready.load()) DeleteFileA(s.path);
}

inline BOOL WINAPI OnConsoleEvent(DWORD) {
  RemoveAll();
  return FALSE;  // the next handler, at last the default one, then ends the process
}

// Installs the handler once, and takes it out again when the binary that holds this copy
// goes (a module may be unloaded while the process keeps running).
struct Handlers {
  bool installed = false;
  void Install() {
    if (installed) return;
    installed = true;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  }
  ~Handlers() {
    if (installed) SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  }
};
inline Handlers handlers;
inline std::atomic<bool> installing{false};

inline void InstallHandlers() {
  if (!installing.exchange(true)) handlers.Install();
}

inline uint64_t RandomBits() {
  std::random_device rd;
  return uint64_t(rd()) << 32 | rd();
}

inline std::string SystemErrorText(DWORD code) {
  char buf[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                           sizeof buf, nullptr);
  std::string text = n ? std::string(buf, n) : "error " + std::to_string(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return text;
}
inline std::wstring Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
  std::wstring w(n > 0 ? size_t(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, w.data(), n);
  w.resize(wcslen(w.c_str()));
  return w;
}
inline std::wstring FullPath(const std::wstring& path) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  return full;
}
}  // namespace replace_file_detail

inline std::FILE* FileReplacer::BinaryStdout() {
  _setmode(_fileno(stdout), _O_BINARY);
  return stdout;
}

inline bool FileReplacer::BeginFile(const std::string& target, std::string* error, Fallback fallback) {
  namespace d = replace_file_detail;
  final_ = target;
  DWORD targetAttrs = GetFileAttributesW(d::Wide(target).c_str());
  if (targetAttrs != INVALID_FILE_ATTRIBUTES && (targetAttrs & FILE_ATTRIBUTE_DIRECTORY))
    return Fail(error, "cannot write " + target + ": " + d::ErrorText(EISDIR));
  if (_stricmp(target.c_str(), "NUL") == 0 || _stricmp(target.c_str(), "CON") == 0) {
    stream_ = std::fopen(target.c_str(), "wb");
    if (!stream_) return Fail(error, "cannot write " + target + ": " + d::ErrorText(errno));
    direct_ = true;
    return true;
  }
  std::string dir = d::Folder(target);
  size_t slash = target.find_last_of("/\\");
  std::string prefix = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD lastError = 0;
  for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; attempt++) {
    temp_ = d::TemporaryName(prefix);
    // Shared for deletion only: the console handler may then remove it while it is open.
    h = CreateFileW(d::Wide(temp_).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      lastError = GetLastError();
      if (lastError != ERROR_FILE_EXISTS && lastError != ERROR_ALREADY_EXISTS) break;
    }
  }
  if (h != INVALID_HANDLE_VALUE) slot_ = d::Register(temp_);
  if (h == INVALID_HANDLE_VALUE) {
    temp_.clear();
    DWORD attrs = GetFileAttributesW(d::Wide(target).c_str());
    bool writable = attrs != INVALID_FILE_ATTRIBUTES && !(attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
    if (fallback == Fallback::kInPlace && writable) {
      stream_ = std::fopen(target.c_str(), "wb");
      if (stream_) {
        direct_ = inPlace_ = true;
        return true;
      }
    }
    return Fail(error, "cannot create a temporary file in " + dir + ": " + d::SystemErrorText(lastError) + "; " +
                           target + " is unchanged");
  }
  int fd = _open_osfhandle(intptr_t(h), _O_WRONLY | _O_BINARY);
  stream_ = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (!stream_) {
    if (fd < 0) CloseHandle(h);
    else _close(fd);
    Discard();
    return Fail(error, "cannot write " + target + ": " + d::ErrorText(EIO));
  }
  return true;
}

// FlushFileBuffers waits for the disk: Commit's flush stays the only one.
inline void FileReplacer::StartFlush() {}

inline bool FileReplacer::SyncStream() const {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_)));
  if (!FlushFileBuffers(h)) {
    errno = EIO;
    return false;
  }
  return true;
}

// MOVEFILE_WRITE_THROUGH and ReplaceFileW leave nothing of the folder to flush.
inline void FileReplacer::FlushFolder(const std::string&) {}

inline bool FileReplacer::PutInPlace(std::string* error, bool) {
  namespace d = replace_file_detail;
  // Whole paths: ReplaceFileW does not take a bare name in the current folder everywhere.
  std::wstring from = d::FullPath(d::Wide(temp_)), to = d::FullPath(d::Wide(final_));
  // ReplaceFileW keeps the target's attributes and access control list.
  BOOL moved = GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES
                   ? ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                   : MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!moved) {
    DWORD code = GetLastError();
    Discard();
    return Fail(error, "cannot write " + target_ + ": " + d::SystemErrorText(code) + "; it is unchanged");
  }
  return true;
}
