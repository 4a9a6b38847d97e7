// Writes a file so that it is either complete or untouched: the data goes into a private
// temporary file beside the target, is flushed to the disk, and then replaces the target.
// Header-only, compiled into each binary that writes files.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

#include <random>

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
    Discard();
    target_ = target;
    if (target.empty()) return Fail(error, "no file name given");
    if (target == "-") {
      stream_ = stdout;
      direct_ = true;
      borrowed_ = true;
      return true;
    }
#ifndef _WIN32
    std::string resolved = target;
    char buf[PATH_MAX];
    if (realpath(target.c_str(), buf)) resolved = buf;  // a link is replaced where it points
    struct stat st {};
    bool exists = stat(resolved.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
      // Devices, FIFOs and terminals are written straight into.
      stream_ = std::fopen(resolved.c_str(), "wb");
      if (!stream_) return Fail(error, "cannot write " + target + ": " + std::strerror(errno));
      direct_ = true;
      return true;
    }
    final_ = resolved;
    std::string dir = ".";
    size_t slash = resolved.find_last_of('/');
    if (slash != std::string::npos) dir = slash == 0 ? "/" : resolved.substr(0, slash);
    std::random_device rd;
    int fd = -1;
    int lastErrno = 0;
    for (int attempt = 0; attempt < 16 && fd < 0; attempt++) {
      char name[32];
      std::snprintf(name, sizeof name, ".%08x%08x.tmp", rd(), rd());
      temp_ = (slash == std::string::npos ? std::string() : resolved.substr(0, slash + 1)) + name;
      mode_t mode = exists ? (st.st_mode & 07777) : 0666;
      fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd < 0) lastErrno = errno;
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      temp_.clear();
      if (fallback == Fallback::kInPlace && (!exists || access(resolved.c_str(), W_OK) == 0)) {
        stream_ = std::fopen(resolved.c_str(), "wb");
        if (stream_) {
          direct_ = true;
          return true;
        }
      }
      return Fail(error, "cannot create a temporary file in " + dir + ": " + std::strerror(lastErrno) + "; " +
                             target + " is unchanged");
    }
    if (exists) {
      fchmod(fd, st.st_mode & 07777);  // the umask must not narrow the kept mode
      if (fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Keeping the owner needs privileges; the file then belongs to the writer.
      }
    }
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
      int e = errno;
      close(fd);
      unlink(temp_.c_str());
      temp_.clear();
      return Fail(error, "cannot write " + target + ": " + std::strerror(e));
    }
    return true;
#else
    (void)fallback;
    final_ = target;
    std::random_device rd;
    std::string dir = ".";
    size_t slash = target.find_last_of("/\\");
    if (slash != std::string::npos) dir = target.substr(0, slash);
    for (int attempt = 0; attempt < 16 && !stream_; attempt++) {
      char name[32];
      std::snprintf(name, sizeof name, ".%08x%08x.tmp", rd(), rd());
      temp_ = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + name;
      stream_ = std::fopen(temp_.c_str(), "wbx");
    }
    if (!stream_) {
      temp_.clear();
      return Fail(error, "cannot create a temporary file in " + dir + ": " + std::strerror(errno) + "; " + target +
                             " is unchanged");
    }
    return true;
#endif
  }

  std::FILE* stream() const { return stream_; }

  // Flushes the data to the disk and puts it in place. False, with the reason, when the
  // data did not all reach the target; a replaced target is then unchanged.
  bool Commit(std::string* error) {
    if (!stream_) return Fail(error, "nothing to write to " + target_);
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int e = ok ? 0 : errno;
#ifndef _WIN32
    if (ok && !temp_.empty() && fsync(fileno(stream_)) != 0) ok = false, e = errno;
#endif
    if (borrowed_) {
      stream_ = nullptr;
      return ok || Fail(error, "cannot write " + target_ + ": " + std::strerror(e ? e : EIO));
    }
    if (std::fclose(stream_) != 0 && ok) ok = false, e = errno;
    stream_ = nullptr;
    if (direct_) return ok || Fail(error, "cannot write " + target_ + ": " + std::strerror(e ? e : EIO));
    if (ok) {
#ifdef _WIN32
      if (!MoveFileExA(temp_.c_str(), final_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ok = false, e = EACCES;
#else
      if (std::rename(temp_.c_str(), final_.c_str()) != 0) {
        ok = false, e = errno;
      } else {
        SyncFolder();
        temp_.clear();
        return true;
      }
#endif
    }
    if (!ok) {
      std::remove(temp_.c_str());
      temp_.clear();
      return Fail(error, "cannot write " + target_ + ": " + std::strerror(e ? e : EIO) + "; it is unchanged");
    }
    temp_.clear();
    return true;
  }

  // Drops a write that was begun and not committed.
  void Discard() {
    if (stream_ && !borrowed_) std::fclose(stream_);
    stream_ = nullptr;
    if (!temp_.empty()) std::remove(temp_.c_str());
    temp_.clear();
    direct_ = borrowed_ = false;
  }

 private:
  static bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
  }
#ifndef _WIN32
  void SyncFolder() const {
    size_t slash = final_.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : final_.substr(0, slash);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
  }
#endif

  std::string target_, final_, temp_;
  std::FILE* stream_ = nullptr;
  bool direct_ = false;    // writing the target itself (special file or in-place fallback)
  bool borrowed_ = false;  // standard output: flushed, never closed
};

// Moves a finished temporary file over its target (rename does not replace on Windows).
// 0 on success; otherwise -1 with errno set. Kept for writers not yet on FileReplacer.
inline int ReplaceFileWith(const std::string& from, const std::string& to) {
#ifdef _WIN32
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  errno = EACCES;
  return -1;
#else
  return std::rename(from.c_str(), to.c_str());
#endif
}
