// Writes a file so that it is either complete or untouched: the data goes into a private
// temporary file beside the target, is flushed to the disk, and then replaces the target.
// Header-only, compiled into each binary that writes files.
//
// A symbolic link is replaced at the file it resolves to and stays a link (a chain of links
// that never ends is refused with ELOOP); a target that exists and is not a regular file (a
// device, FIFO, terminal) is written straight into; "-" is standard output. A target with
// several hard links is replaced under its one name. SIGINT, SIGTERM and SIGHUP (on Windows
// Ctrl-C, Ctrl-Break and closing the console) remove the temporary files of writes still
// open before the process ends.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

namespace replace_file_detail {

// Temporary files of writes in progress, removed by the signal handler. Fixed slots of
// fixed size: the handler may touch nothing that allocates or locks.
constexpr int kSlots = 16;
constexpr size_t kPathMax = 4096;
struct Slot {
  std::atomic<bool> used{false};
  std::atomic<bool> ready{false};
  char path[kPathMax];
};
inline Slot slots[kSlots];
// Set by a process that ends on these signals only once its writes are done.
inline std::atomic<bool> writesFinish{false};

inline void RemoveAll() {
  if (writesFinish.load()) return;
  for (Slot& s : slots)
    if (s.ready.load()) {
#ifdef _WIN32
      DeleteFileA(s.path);
#else
      unlink(s.path);
#endif
    }
}

#ifdef _WIN32
inline BOOL WINAPI OnConsoleEvent(DWORD) {
  RemoveAll();
  return FALSE;  // the next handler, at last the default one, then ends the process
}
#else
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
inline struct sigaction previous[3];

inline void OnSignal(int sig) {
  RemoveAll();
  // A handler that was there before (another binary's copy of this one) runs next.
  for (int i = 0; i < 3; i++)
    if (kSignals[i] == sig) sigaction(sig, &previous[i], nullptr);
  raise(sig);
}
#endif

// Installs the handlers once, and takes them out again when the binary that holds this copy
// goes (a module may be unloaded while the process keeps running).
struct Handlers {
  bool installed = false;
  void Install() {
    if (installed) return;
    installed = true;
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    for (int i = 0; i < 3; i++) {
      sigaction(kSignals[i], nullptr, &previous[i]);
      if (previous[i].sa_handler == SIG_IGN) continue;  // started to ignore it: keeps doing so
      struct sigaction sa {};
      sa.sa_handler = OnSignal;
      sigemptyset(&sa.sa_mask);
      sigaction(kSignals[i], &sa, nullptr);
    }
#endif
  }
  ~Handlers() {
    if (!installed) return;
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
#else
    for (int i = 0; i < 3; i++) {
      struct sigaction now {};
      sigaction(kSignals[i], nullptr, &now);
      if (now.sa_handler == OnSignal) sigaction(kSignals[i], &previous[i], nullptr);
    }
#endif
  }
};
inline Handlers handlers;
inline std::atomic<bool> installing{false};

inline void InstallHandlers() {
  if (!installing.exchange(true)) handlers.Install();
}

// A slot holding path, or -1 when the path is too long or every slot is taken (the write
// still works; only a signal would then leave its temporary file).
inline int Register(const std::string& path) {
  InstallHandlers();
  if (path.size() >= kPathMax) return -1;
  for (int i = 0; i < kSlots; i++) {
    bool expected = false;
    if (!slots[i].used.compare_exchange_strong(expected, true)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].ready.store(true);
    return i;
  }
  return -1;
}

inline void Unregister(int slot) {
  if (slot < 0) return;
  slots[slot].ready.store(false);
  slots[slot].used.store(false);
}

inline std::string ErrorText(int e) { return std::strerror(e ? e : EIO); }

#ifdef _WIN32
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
#else
// The file a chain of symbolic links ends at, also when that file does not exist yet.
// False, with errno's code in *err, for a chain that never ends (ELOOP).
inline bool ResolveLinks(const std::string& target, std::string* resolved, int* err) {
  char buf[PATH_MAX];
  if (realpath(target.c_str(), buf)) {
    *resolved = buf;
    return true;
  }
  if (errno == ELOOP) {
    *err = ELOOP;
    return false;
  }
  std::string at = target;
  for (int depth = 0; depth < 40; depth++) {
    ssize_t n = readlink(at.c_str(), buf, sizeof buf - 1);
    if (n < 0) {
      if (errno == ELOOP) break;
      *resolved = at;  // not a link (or not there): the open that follows says what is wrong
      return true;
    }
    std::string next(buf, size_t(n));
    size_t slash = at.find_last_of('/');
    if (next[0] != '/' && slash != std::string::npos) next = at.substr(0, slash + 1) + next;
    at = next;
  }
  *err = ELOOP;
  return false;
}
#endif

inline std::string Folder(const std::string& path) {
#ifdef _WIN32
  size_t slash = path.find_last_of("/\\");
#else
  size_t slash = path.find_last_of('/');
#endif
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

}  // namespace replace_file_detail

class FileReplacer {
 public:
  enum class Fallback {
    kNone,     // no temporary file: fail, the target unchanged
    kInPlace,  // no temporary file but a writable target: write the target itself
  };

  FileReplacer() = default;
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;
  ~FileReplacer() { Discard(); }

  // Opens the stream for target ("-" is standard output). False, with the reason in
  // *error, when nothing can be written; the target is then unchanged.
  bool Begin(const std::string& target, std::string* error, Fallback fallback = Fallback::kNone) {
    namespace d = replace_file_detail;
    Discard();
    target_ = target;
    if (target.empty()) return Fail(error, "no file name given");
    if (target == "-") {
#ifdef _WIN32
      _setmode(_fileno(stdout), _O_BINARY);
#endif
      stream_ = stdout;
      direct_ = borrowed_ = true;
      return true;
    }
#ifndef _WIN32
    std::string resolved;  // a link is replaced where it points
    int loop = 0;
    if (!d::ResolveLinks(target, &resolved, &loop)) return Fail(error, "cannot write " + target + ": " + d::ErrorText(loop));
    struct stat st {};
    bool exists = stat(resolved.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
      if (S_ISDIR(st.st_mode)) return Fail(error, "cannot write " + target + ": " + d::ErrorText(EISDIR));
      // Devices, FIFOs and terminals are written straight into.
      stream_ = std::fopen(resolved.c_str(), "wb");
      if (!stream_) return Fail(error, "cannot write " + target + ": " + d::ErrorText(errno));
      direct_ = true;
      return true;
    }
    final_ = resolved;
    std::string dir = d::Folder(resolved);
    size_t slash = resolved.find_last_of('/');
    std::string prefix = slash == std::string::npos ? std::string() : resolved.substr(0, slash + 1);
    std::random_device rd;
    int fd = -1, lastErrno = 0;
    // A signal between the file's creation and its registration would leave it behind: the
    // signals wait until it is registered.
    sigset_t held, saved;
    sigemptyset(&held);
    for (int sig : d::kSignals) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &saved);
    for (int attempt = 0; attempt < 16 && fd < 0; attempt++) {
      char name[40];
      std::snprintf(name, sizeof name, ".velmara-%08x%08x.tmp", rd(), rd());
      temp_ = prefix + name;
      fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0 && (lastErrno = errno) != EEXIST) break;
    }
    if (fd >= 0) slot_ = d::Register(temp_);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (fd < 0) {
      temp_.clear();
      if (fallback == Fallback::kInPlace && exists && access(resolved.c_str(), W_OK) == 0) {
        stream_ = std::fopen(resolved.c_str(), "wb");
        if (stream_) {
          direct_ = inPlace_ = true;
          return true;
        }
      }
      return Fail(error, "cannot create a temporary file in " + dir + ": " + d::ErrorText(lastErrno) + "; " + target +
                             " is unchanged");
    }
    if (exists) {
      // The owner first: a change of owner clears the set-id bits that the mode then restores.
      if (fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Keeping another owner needs privileges; the file then belongs to the writer.
      }
      fchmod(fd, st.st_mode & 07777);
    }
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
      int e = errno;
      close(fd);
      Discard();
      return Fail(error, "cannot write " + target + ": " + d::ErrorText(e));
    }
    return true;
#else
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
    std::random_device rd;
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD lastError = 0;
    for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; attempt++) {
      char name[40];
      std::snprintf(name, sizeof name, ".velmara-%08x%08x.tmp", rd(), rd());
      temp_ = prefix + name;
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
#endif
  }

  std::FILE* stream() const { return stream_; }

  // For a process that handles SIGINT, SIGTERM and SIGHUP itself and ends only once the
  // writes in progress are done: a signal then leaves their temporary files to them.
  static void LetWritesFinishOnSignals() { replace_file_detail::writesFinish.store(true); }

  // Flushes the data to the disk and puts it in place. False, with the reason, when the
  // data did not all reach the target; a replaced target is then unchanged.
  bool Commit(std::string* error) {
    namespace d = replace_file_detail;
    if (!stream_) return Fail(error, "nothing to write to " + target_);
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int e = ok ? 0 : errno;
    if (ok && (!temp_.empty() || inPlace_) && !SyncStream()) ok = false, e = errno;
    if (borrowed_) {
      stream_ = nullptr;
      borrowed_ = direct_ = false;
      return ok || Fail(error, "cannot write " + target_ + ": " + d::ErrorText(e));
    }
    if (std::fclose(stream_) != 0 && ok) ok = false, e = errno;
    stream_ = nullptr;
    if (direct_) {
      direct_ = inPlace_ = false;
      return ok || Fail(error, "cannot write " + target_ + ": " + d::ErrorText(e));
    }
    if (!ok) {
      Discard();
      return Fail(error, "cannot write " + target_ + ": " + d::ErrorText(e) + "; it is unchanged");
    }
#ifdef _WIN32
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
#else
    if (std::rename(temp_.c_str(), final_.c_str()) != 0) {
      e = errno;
      Discard();
      return Fail(error, "cannot write " + target_ + ": " + d::ErrorText(e) + "; it is unchanged");
    }
    SyncFolder();
#endif
    d::Unregister(slot_);
    slot_ = -1;
    temp_.clear();
    return true;
  }

  // Drops a write that was begun and not committed.
  void Discard() {
    if (stream_ && !borrowed_) std::fclose(stream_);
    stream_ = nullptr;
    if (!temp_.empty()) std::remove(temp_.c_str());
    replace_file_detail::Unregister(slot_);
    slot_ = -1;
    temp_.clear();
    direct_ = borrowed_ = inPlace_ = false;
  }

  // Where the data goes until Commit (empty when written straight into the target).
  const std::string& temporary_path() const { return temp_; }

 private:
  static bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
  }
  bool SyncStream() const {
#ifdef _WIN32
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_)));
    if (!FlushFileBuffers(h)) {
      errno = EIO;
      return false;
    }
    return true;
#else
    return fsync(fileno(stream_)) == 0;
#endif
  }
#ifndef _WIN32
  void SyncFolder() const {
    int fd = open(replace_file_detail::Folder(final_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
  }
#endif

  std::string target_, final_, temp_;
  std::FILE* stream_ = nullptr;
  int slot_ = -1;          // the temporary file's place among those a signal removes
  bool direct_ = false;    // writing the target itself (special file or in-place fallback)
  bool borrowed_ = false;  // standard output: flushed, never closed
  bool inPlace_ = false;   // the in-place fallback: a regular file, flushed to the disk
};
