/*
 * Builds and walks nested chunks in memory. The writer appends a header with a zero length and
 * remembers its offset, and ending the chunk fills the length in, so begin and end calls must pair
 * up. The reader keeps a stack of open bodies whose top bounds each read and each nested open.
 */
#include "platform/sdk/chunk_io.h"

#include <cstring>

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void ChunkWriter::BeginChunk(unsigned short id) {
  open_.push_back(bytes_.size());
  bytes_.push_back(uint8_t(id));
  bytes_.push_back(uint8_t(id >> 8));
  PutU32(bytes_, 0);
}

void ChunkWriter::EndChunk() {
  if (open_.empty()) return;
  size_t at = open_.back();
  open_.pop_back();
  // The 6 header bytes are not counted: a header at offset 0 with 4 body bytes gives 10 - 0 - 6 =
  // 4.
  uint32_t len = uint32_t(bytes_.size() - at - 6);
  for (int i = 0; i < 4; i++) bytes_[at + 2 + size_t(i)] = uint8_t(len >> (8 * i));
}

IOResult ChunkWriter::Write(const void* buf, ULONG nbytes, ULONG* nwrit) {
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  bytes_.insert(bytes_.end(), p, p + nbytes);
  if (nwrit) *nwrit = nbytes;
  return IO_OK;
}

ChunkReader::ChunkReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

size_t ChunkReader::LevelRemaining() const { return pos_ <= LevelEnd() ? LevelEnd() - pos_ : 0; }

IOResult ChunkReader::OpenChunk() {
  if (broken_) return IO_ERROR;
  size_t end = LevelEnd();
  if (pos_ >= end) return IO_END;
  if (end - pos_ < 6) {
    broken_ = true;
    return IO_ERROR;
  }
  unsigned short id = (unsigned short)(data_[pos_] | data_[pos_ + 1] << 8);
  uint32_t len = GetU32(data_ + pos_ + 2);
  // Comparing with the space left, rather than adding len to pos_, keeps a huge length from
  // wrapping around.
  if (len > end - pos_ - 6) {
    broken_ = true;
    return IO_ERROR;
  }
  size_t start = pos_ + 6;
  open_.push_back({id, start, start + len});
  pos_ = start;
  return IO_OK;
}

unsigned short ChunkReader::CurChunkID() { return open_.empty() ? 0 : open_.back().id; }

ULONG ChunkReader::CurChunkLength() {
  return open_.empty() ? 0 : ULONG(open_.back().bodyEnd - open_.back().bodyStart);
}

IOResult ChunkReader::CloseChunk() {
  if (open_.empty()) return IO_ERROR;
  // Jumping to the body's end lets callers skip chunks they do not know.
  pos_ = open_.back().bodyEnd;
  open_.pop_back();
  return IO_OK;
}

// A short read still copies and consumes what was there.
IOResult ChunkReader::Read(void* buf, ULONG nbytes, ULONG* nread) {
  size_t n = 0;
  if (!broken_ && !open_.empty()) {
    n = LevelRemaining();
    if (n > nbytes) n = nbytes;
    if (n) std::memcpy(buf, data_ + pos_, n);
    pos_ += n;
  }
  if (nread) *nread = ULONG(n);
  return n == nbytes ? IO_OK : IO_ERROR;
}
