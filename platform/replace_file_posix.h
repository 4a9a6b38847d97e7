// The POSIX part of FileReplacer (replace_file.h): signal handlers, links resolved, the
// temporary file created beside the file the target resolves to, renamed over it and the
// folder flushed.
#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/random.h>
#endif
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace replace_file_detail {

inline void RemoveAll() {
  if (writesFinish.load()) return;
  for (Slot& s : slots)
    if (s.ready.load()) unlink(s.path);
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
inline struct sigaction previous[3];

inline void OnSignal(int sig) {
  RemoveAll();
  // A handler that was there before (another binary's copy of this one) runs next.
  for (int i = 0; i < 3; i++)
    if (kSignals[i] == sig) sigaction(sig, &previous[i], nullptr);
  raise(sig);
}

// Installs the handlers once, and takes them out again when the binary that holds this copy
// goes (a module may be unloaded while the process keeps running).
struct Handlers {
  bool installed = false;
  void Install() {
    if (installed) return;
    installed = true;
    for (int i = 0; i < 3; i++) {
      sigaction(kSignals[i], nullptr, &previous[i]);
      if (previous[i].sa_handler == SIG_IGN) continue;  // started to ignore it: keeps doing so
      struct sigaction sa {};
      sa.sa_handler = OnSignal;
      sigemptyset(&sa.sa_mask);
      sigaction(kSignals[i], &sa, nullptr);
    }
  }
  ~Handlers() {
    if (!installed) return;
    for (int i = 0; i < 3; i++) {
      struct sigaction now {};
      sigaction(kSignals[i], nullptr, &now);
      if (now.sa_handler == OnSignal) sigaction(kSignals[i], &previous[i], nullptr);
    }
  }
};
inline Handlers handlers;
inline std::atomic<bool> installing{false};

inline void InstallHandlers() {
  if (!installing.exchange(true)) handlers.Install();
}

// One system call: std::random_device's default source asks CPUID and the processor's
// random-number instructions, which took 44 us a draw on a virtual machine.
inline uint64_t RandomBits() {
  uint64_t r = 0;
#ifdef __linux__
  if (getrandom(&r, sizeof r, 0) == ssize_t(sizeof r)) return r;
#endif
  std::random_device rd;
  return uint64_t(rd()) << 32 | rd();
}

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
}  // namespace replace_file_detail

inline std::FILE* FileReplacer::BinaryStdout() { return stdout; }

inline bool FileReplacer::BeginFile(const std::string& target, std::string* error, Fallback fallback) {
  namespace d = replace_file_detail;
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
  int fd = -1, lastErrno = 0;
  // A signal between the file's creation and its registration would leave it behind: the
  // signals wait until it is registered.
  sigset_t held, saved;
  sigemptyset(&held);
  for (int sig : d::kSignals) sigaddset(&held, sig);
  pthread_sigmask(SIG_BLOCK, &held, &saved);
  for (int attempt = 0; attempt < 16 && fd < 0; attempt++) {
    temp_ = d::TemporaryName(prefix);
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
}

inline bool FileReplacer::SyncStream() const { return fsync(fileno(stream_)) == 0; }

// A failed fflush leaves the stream's error set, for Commit to report.
inline void FileReplacer::StartFlush() {
#ifdef __linux__
  if (std::fflush(stream_) == 0) sync_file_range(fileno(stream_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

inline bool FileReplacer::PutInPlace(std::string* error, bool folder) {
  namespace d = replace_file_detail;
  if (std::rename(temp_.c_str(), final_.c_str()) != 0) {
    int e = errno;
    Discard();
    return Fail(error, "cannot write " + target_ + ": " + d::ErrorText(e) + "; it is unchanged");
  }
  // The rename itself reaches the disk with the folder.
  if (folder) FlushFolder(d::Folder(final_));
  return true;
}

inline void FileReplacer::FlushFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}
