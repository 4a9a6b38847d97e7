/*
 * Appends an encoder's bytes to a stdio stream or a string, and writes over earlier ones where the
 * target allows it. error_ is state as well as message: once it is set, Write and Rewrite refuse
 * further bytes, so the first cause survives later calls. After a successful rewrite the next
 * Write still continues at the end.
 */
#include "tools/sink/byte_sink.h"

#ifndef _WIN32
#include <fcntl.h>
#endif

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/replace_file.h"

bool ByteSink::Rewrite(uint64_t, const void*, size_t) { return Failed("the output cannot be written over"); }

bool ByteSink::Failed(const std::string& why) {
  // An empty error_ means no failure, so an empty reason is replaced, or the sink would go on
  // taking bytes.
  if (error_.empty()) error_ = why.empty() ? "could not write the output" : why;
  return false;
}

FileSink::FileSink(std::FILE* f, FileReplacer* replacer) : f_(f), replacer_(replacer) {
  start_ = std::ftell(f_);
  seekable_ = start_ >= 0 && std::fseek(f_, start_, SEEK_SET) == 0;
#ifndef _WIN32
  // A file opened for appending (a shell's >>) writes every byte at its end.
  int flags = fcntl(fileno(f_), F_GETFL);
  if (flags < 0 || (flags & O_APPEND)) seekable_ = false;
#endif
}

bool FileSink::Write(const void* data, size_t n) {
  if (!error_.empty()) return false;
  if (n && std::fwrite(data, 1, n, f_) != n) return Failed(std::strerror(errno));
  if (replacer_) replacer_->Wrote(n);
  return true;
}

bool FileSink::Rewrite(uint64_t offset, const void* data, size_t n) {
  if (!error_.empty()) return false;
  if (!seekable_) return ByteSink::Rewrite(offset, data, n);
  long end = std::ftell(f_);
  // Offsets count from where the stream stood at construction: with start_ 100, offset 8 lands on
  // 108.
  if (end < 0 || std::fseek(f_, start_ + long(offset), SEEK_SET) != 0) return Failed(std::strerror(errno));
  bool ok = Write(data, n);
  if (std::fseek(f_, end, SEEK_SET) != 0) return Failed(std::strerror(errno));
  return ok;
}

bool FileSink::Finish() {
  if (error_.empty() && std::ferror(f_)) Failed("could not write the output");
  return error_.empty();
}

bool MemorySink::Write(const void* data, size_t n) {
  if (!error_.empty()) return false;
  if (!n) return true;
  try {
    bytes.append(static_cast<const char*>(data), n);
  } catch (const std::bad_alloc&) {
    return Failed("not enough memory for the output");
  } catch (const std::length_error&) {
    return Failed("not enough memory for the output");
  }
  return true;
}

bool MemorySink::Rewrite(uint64_t offset, const void* data, size_t n) {
  if (!error_.empty()) return false;
  // Subtracting avoids the wrap that offset + n could have: with 10 bytes held, offset 8 and n 3
  // give 3 > 2 and are refused.
  if (offset > bytes.size() || n > bytes.size() - offset) return Failed("a rewrite past the end of the output");
  std::memcpy(bytes.data() + offset, data, n);
  return true;
}
