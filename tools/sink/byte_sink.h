// Where an encoder's bytes go: a file (or a pipe) is one sink, memory another, so that the
// same encoder writes images to disk and answers a request from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends n bytes. False when they could not be taken; error() then says why, and the
  // sink takes nothing more.
  virtual bool Write(const void* data, size_t n) = 0;
  // Whether bytes already written can be written over: a file and memory can, a pipe
  // cannot, and an encoder then frames its output so that it never needs to.
  virtual bool CanRewrite() const { return false; }
  // Writes n bytes over those at offset, counted from the first byte this sink took.
  virtual bool Rewrite(uint64_t offset, const void* data, size_t n);
  // After the last write: false when any write failed (a file's buffered bytes included).
  virtual bool Finish() { return error_.empty(); }
  const std::string& error() const { return error_; }

 protected:
  bool Failed(const std::string& why);  // keeps the first reason; returns false
  std::string error_;
};

class FileReplacer;

// A stdio stream from its current position on; it can rewrite where the stream can seek
// and is not opened for appending. The stream stays open. Given the replacer whose stream
// it is, it tells it what it wrote.
class FileSink : public ByteSink {
 public:
  explicit FileSink(std::FILE* f, FileReplacer* replacer = nullptr);
  bool Write(const void* data, size_t n) override;
  bool CanRewrite() const override { return seekable_; }
  bool Rewrite(uint64_t offset, const void* data, size_t n) override;
  bool Finish() override;

 private:
  std::FILE* f_;
  FileReplacer* replacer_;
  long start_ = 0;
  bool seekable_ = false;
};

// The bytes in memory, for the caller to take from bytes.
class MemorySink : public ByteSink {
 public:
  bool Write(const void* data, size_t n) override;
  bool CanRewrite() const override { return true; }
  bool Rewrite(uint64_t offset, const void* data, size_t n) override;

  std::string bytes;
};
