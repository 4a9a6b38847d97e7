#include "tools/png/png_writer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/replace_file.h"
#include "platform/threads.h"

namespace {

// Either the whole image goes to path, or nothing does; error names the path.
template <typename Encode>
bool WriteFile(const std::string& path, std::string& error, const Encode& encode) {
  FileReplacer out;
  if (!out.Begin(path, &error)) return false;
#ifdef _WIN32
  if (path == "-") _setmode(_fileno(stdout), _O_BINARY);  // no CR before each LF byte
#endif
  FileSink sink(out.stream(), &out);
  std::string why;
  if (!encode(sink, why)) {
    out.Discard();
    error = path + ": " + why;
    return false;
  }
  return out.Commit(&error);
}

// f(0) .. f(n - 1) on threads side by side, drawn from a counter (fewer threads may run).
template <typename F>
void EachSideBySide(size_t n, const F& f) {
  std::atomic<size_t> next{0};
  RunOnThreads(int(n), [&](int) {
    for (size_t k; (k = next.fetch_add(1)) < n;) f(k);
  });
}

// The targets' files as they are before a set replaces them, held open across the renames:
// each old file then goes at its last close, and letting go of its pages (milliseconds for
// a large file) happens for the whole set side by side rather than in each rename in turn.
// Their cached pages can be let go of sooner, while the new files' flushes wait for the
// disk; the old files stay as they are on the disk.
class OldFiles {
 public:
  explicit OldFiles(const std::vector<std::string>& paths) {
#ifndef _WIN32
    for (const std::string& path : paths) {
      struct stat st;
      const bool regular = path != "-" && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
      fds_.push_back(regular ? open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1);
    }
#else
    (void)paths;
#endif
  }
  ~OldFiles() {
#ifndef _WIN32
    EachSideBySide(fds_.size(), [&](size_t k) {
      if (fds_[k] >= 0) close(fds_[k]);
    });
#endif
  }
  OldFiles(const OldFiles&) = delete;
  OldFiles& operator=(const OldFiles&) = delete;

  // Lets go of old file k's cached pages.
  void DropCache(size_t k) const {
#if !defined(_WIN32) && defined(POSIX_FADV_DONTNEED)
    if (k < fds_.size() && fds_[k] >= 0) posix_fadvise(fds_[k], 0, 0, POSIX_FADV_DONTNEED);
#else
    (void)k;
#endif
  }

 private:
  std::vector<int> fds_;
};

}  // namespace

bool WritePngFile(const std::string& path, const PngFormat& format, int threads,
                  const PngRowSource& rows, std::string& error) {
  return WriteFile(path, error, [&](ByteSink& sink, std::string& why) {
    return EncodePng(sink, format, threads, rows, why);
  });
}

bool WritePngFiles(const std::vector<std::string>& paths, const std::vector<PngFormat>& formats, int threads,
                   const PngSetRowSource& rows, std::string& error) {
  std::vector<FileReplacer> out(paths.size());
  std::vector<std::unique_ptr<FileSink>> sinks;
  std::vector<PngImage> images;
  for (size_t k = 0; k < paths.size(); k++) {
    if (!out[k].Begin(paths[k], &error)) return false;  // the replacers drop what was begun
#ifdef _WIN32
    if (paths[k] == "-") _setmode(_fileno(stdout), _O_BINARY);
#endif
    sinks.push_back(std::make_unique<FileSink>(out[k].stream(), &out[k]));
    images.push_back({sinks.back().get(), formats[k]});
  }
  std::string why;
  if (!EncodePngSet(images, threads, rows, why)) {
    // Name the file whose sink failed, if one did; else the first.
    size_t k = 0;
    while (k + 1 < sinks.size() && sinks[k]->error().empty()) k++;
    if (sinks[k]->error().empty()) k = 0;
    error = paths[k] + ": " + why;
    return false;
  }
  // Flushed side by side, so that the waits for the disk overlap: every file of the set is
  // on the disk before any replaces its target, in about one file's wait.
  const size_t n = paths.size();
  std::vector<std::string> reasons(n);
  std::vector<char> flushed(n, 0);
  OldFiles old(paths);
  EachSideBySide(2 * n, [&](size_t k) {
    if (k < n) flushed[k] = out[k].Flush(&reasons[k]);
    else old.DropCache(k - n);
  });
  for (size_t k = 0; k < n; k++)
    if (!flushed[k]) return error = reasons[k], false;
  // Each put in place without flushing it again, then each folder that took one flushed once.
  std::vector<std::string> folders;
  bool ok = true;
  for (size_t k = 0; k < n && ok; k++) {
    std::string folder;
    ok = out[k].CommitFlushed(&error, &folder);
    if (ok && !folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  for (const std::string& folder : folders) FileReplacer::FlushFolder(folder);
  return ok;
}

bool EncodePngPixels(ByteSink& sink, int width, int height, int channels, const uint8_t* pixels,
                     std::string& error) {
  PngFormat format;
  format.width = width, format.height = height, format.channels = channels, format.depth = 8;
  const size_t rowBytes = size_t(width) * size_t(channels);
  return EncodePng(sink, format, DefaultThreadCount(),
                   [&](int, int y, int count, uint8_t* out) {
                     std::memcpy(out, pixels + size_t(y) * rowBytes, size_t(count) * rowBytes);
                     return true;
                   },
                   error);
}

bool WritePng(const std::string& path, int width, int height, int channels,
              const uint8_t* pixels, std::string& error) {
  return WriteFile(path, error, [&](ByteSink& sink, std::string& why) {
    return EncodePngPixels(sink, width, height, channels, pixels, why);
  });
}
