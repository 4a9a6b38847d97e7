// Scene data streams: nested chunks, each a 16-bit identifier, a 32-bit body length and the
// body, all little-endian. A body holds raw bytes, further chunks, or both in turn.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sdk/ref.h"

class ISave {
 public:
  virtual ~ISave() = default;
  virtual void BeginChunk(unsigned short id) = 0;
  virtual void EndChunk() = 0;
  virtual IOResult Write(const void* buf, ULONG nbytes, ULONG* nwrit) = 0;
};

class ILoad {
 public:
  virtual ~ILoad() = default;
  // IO_OK with the next chunk of the current level open, IO_END when the level has no more,
  // IO_ERROR when the framing is broken.
  virtual IOResult OpenChunk() = 0;
  virtual unsigned short CurChunkID() = 0;
  virtual ULONG CurChunkLength() = 0;
  // Closes the chunk opened last, skipping what was not read.
  virtual IOResult CloseChunk() = 0;
  // Reads at most what is left of the open chunk's body; IO_ERROR when fewer bytes came.
  virtual IOResult Read(void* buf, ULONG nbytes, ULONG* nread) = 0;
};

// Writes chunks into memory; the scene file writes the bytes out when it is complete.
class ChunkWriter : public ISave {
 public:
  void BeginChunk(unsigned short id) override;
  void EndChunk() override;
  IOResult Write(const void* buf, ULONG nbytes, ULONG* nwrit) override;

  int OpenDepth() const { return int(open_.size()); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<size_t> open_;  // offsets of the open chunks' headers
};

// Reads chunks from a byte range it does not own. Never reads outside it; any header that
// does not fit its parent marks the stream as broken for good.
class ChunkReader : public ILoad {
 public:
  ChunkReader(const uint8_t* data, size_t size);

  IOResult OpenChunk() override;
  unsigned short CurChunkID() override;
  ULONG CurChunkLength() override;
  IOResult CloseChunk() override;
  IOResult Read(void* buf, ULONG nbytes, ULONG* nread) override;

  bool Broken() const { return broken_; }
  int OpenDepth() const { return int(open_.size()); }
  // Bytes of the current level not yet consumed.
  size_t LevelRemaining() const;

 private:
  struct Open {
    unsigned short id;
    size_t bodyStart, bodyEnd;
  };
  size_t LevelEnd() const { return open_.empty() ? size_ : open_.back().bodyEnd; }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool broken_ = false;
  std::vector<Open> open_;
};

// Little-endian helpers for the host's own chunk bodies.
void PutU32(std::vector<uint8_t>& out, uint32_t v);
uint32_t GetU32(const uint8_t* p);
