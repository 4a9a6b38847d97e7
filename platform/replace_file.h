// Writes a file so that it is either complete or untouched: the data goes into a private
// temporary file beside the target, is flushed to the disk, and then replaces the target.
// Header-only, compiled into each binary that writes files; what differs between POSIX and
// Win32 is in replace_file_posix.h and replace_file_win32.h, included at the end.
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
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace replace_file_detail {

// Temporary files of writes in progress, removed by the signal handler. Fixed slots of
// fixed size: the handler may touch nothing that allocates or locks. All zeros, so that
// they start in untouched zero pages rather than being written (16 pages faulted in) by a
// constructor at every load of every binary that holds a copy.
constexpr int kSlots = 16;
constexpr size_t kPathMax = 4096;
struct Slot {
  std::atomic<bool> used{false};
  std::atomic<bool> ready{false};
  char path[kPathMax]{};
};
inline Slot slots[kSlots];
// Set by a process that ends on these signals only once its writes are done.
inline std::atomic<bool> writesFinish{false};

// Each platform's: installs the handlers that remove the registered files, once.
inline void InstallHandlers();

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

inline std::string Folder(const std::string& path) {
#ifdef _WIN32
  size_t slash = path.find_last_of("/\\");
#else
  size_t slash = path.find_last_of('/');
#endif
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Each platform's: 64 bits from the system's entropy for a temporary file's name.
inline uint64_t RandomBits();

// A fresh name for a temporary file beside the target.
inline std::string TemporaryName(const std::string& prefix) {
  uint64_t r = RandomBits();
  char name[40];
  std::snprintf(name, sizeof name, ".velmara-%08x%08x.tmp", unsigned(r >> 32), unsigned(r));
  return prefix + name;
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
    Discard();
    target_ = target;
    if (target.empty()) return Fail(error, "no file name given");
    if (target == "-") {
      stream_ = BinaryStdout();
      direct_ = borrowed_ = true;
      return true;
    }
    return BeginFile(target, error, fallback);
  }

  std::FILE* stream() const { return stream_; }

  // Tells the replacer that n more bytes went to stream(). Every MiB it starts them on
  // their way to the disk without waiting for them, so that Commit's flush, at the end, has
  // less left to wait for.
  void Wrote(size_t n) {
    if ((unflushed_ += n) < kStartFlushBytes) return;
    unflushed_ = 0;
    if (stream_ && (!temp_.empty() || inPlace_)) StartFlush();
  }

  // For a process that handles SIGINT, SIGTERM and SIGHUP itself and ends only once the
  // writes in progress are done: a signal then leaves their temporary files to them.
  static void LetWritesFinishOnSignals() { replace_file_detail::writesFinish.store(true); }

  // Flushes the data to the disk and puts it in place. False, with the reason, when the
  // data did not all reach the target; a replaced target is then unchanged.
  bool Commit(std::string* error) { return Finish(error, true); }

  // For files written together: puts in place a file that Flush put on the disk, with
  // nothing written since, without flushing it again, and leaves the flush of the folder it
  // went into (*folder; empty where nothing was renamed) to FlushFolder once every file of
  // the set is in place (until then each target is whole, the old file or the new).
  bool CommitFlushed(std::string* error, std::string* folder) {
    *folder = temp_.empty() ? std::string() : replace_file_detail::Folder(final_);
    return Finish(error, false);
  }
  // The renames into the folder reach the disk.
  static void FlushFolder(const std::string& folder);

  // Flushes the data to the disk ahead of Commit, so that files written together can all be
  // known complete before any of them replaces its target. False, with the reason, when
  // the data did not all reach the disk; the write is then dropped.
  bool Flush(std::string* error) {
    namespace d = replace_file_detail;
    if (!stream_) return Fail(error, "nothing to write to " + target_);
    int e = 0;
    if (Flushed(e, true)) return true;
    Discard();
    return Fail(error, "cannot write " + target_ + ": " + d::ErrorText(e) + "; it is unchanged");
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
    unflushed_ = 0;
  }

  // Where the data goes until Commit (empty when written straight into the target).
  const std::string& temporary_path() const { return temp_; }

 private:
  // Commit's steps; sync: the file flushed to the disk first, and its folder after.
  bool Finish(std::string* error, bool sync) {
    namespace d = replace_file_detail;
    if (!stream_) return Fail(error, "nothing to write to " + target_);
    int e = 0;
    bool ok = Flushed(e, sync);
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
    if (!PutInPlace(error, sync)) return false;
    d::Unregister(slot_);
    slot_ = -1;
    temp_.clear();
    return true;
  }
  // The stream's data written out, and to the disk where it is a file and sync holds; else
  // the errno in e.
  bool Flushed(int& e, bool sync) const {
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    e = ok ? 0 : errno;
    if (ok && sync && (!temp_.empty() || inPlace_) && !SyncStream()) ok = false, e = errno;
    return ok;
  }
  static bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
  }
  // Each platform's part: standard output in binary mode; the temporary file (or the
  // target itself) opened; the data flushed to the disk; the temporary file renamed over
  // the target, which Discard()s and fails with the reason when it cannot.
  static std::FILE* BinaryStdout();
  bool BeginFile(const std::string& target, std::string* error, Fallback fallback);
  bool SyncStream() const;
  void StartFlush();
  bool PutInPlace(std::string* error, bool folder);

  std::string target_, final_, temp_;
  std::FILE* stream_ = nullptr;
  int slot_ = -1;          // the temporary file's place among those a signal removes
  bool direct_ = false;    // writing the target itself (special file or in-place fallback)
  bool borrowed_ = false;  // standard output: flushed, never closed
  bool inPlace_ = false;   // the in-place fallback: a regular file, flushed to the disk
  // Files of up to this size are flushed at Commit alone.
  static constexpr size_t kStartFlushBytes = size_t(1) << 20;
  size_t unflushed_ = 0;  // bytes written since the last StartFlush
};

#ifdef _WIN32
#include "platform/replace_file_win32.h"
#else
#include "platform/replace_file_posix.h"
#endif
