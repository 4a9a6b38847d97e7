// One PNG's chunks, in order, on a byte sink: the signature and header, the zlib stream of
// the image data, and the end. Where the sink can rewrite, the image data is one IDAT chunk
// whose length is filled in at the end, as PNG writers usually make it; on a pipe each piece
// of data handed in is a chunk of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/png/png_stream.h"
#include "tools/sink/byte_sink.h"

class PngChunkWriter {
 public:
  explicit PngChunkWriter(ByteSink& sink) : sink_(sink) {}

  // The signature, IHDR, the sRGB chunk where asked for, and the zlib stream's header.
  void Begin(const PngFormat& format);
  // A piece of the zlib stream, given in one or more parts: Open with its length (and its
  // crc where known), Add the parts, Close.
  void Open(size_t n);
  void Open(size_t n, uint32_t crc);
  void Add(const unsigned char* data, size_t n);
  void Close();
  // A piece in one part whose crc is known (a worker took it outside the lock).
  void Data(const unsigned char* data, size_t n, uint32_t crc);
  // The zlib stream's checksum, the IDAT chunk's length, IEND. False, with the reason in
  // error, when anything could not be written.
  bool End(uint32_t adler, std::string& error);

  // A write failed: nothing more is written, and SinkError says why.
  bool failed() const { return failed_; }
  const char* SinkError() const;

 private:
  void Write(const void* data, size_t n);
  void Chunk(const char type[4], const unsigned char* data, size_t n);

  ByteSink& sink_;
  bool seekable_ = false, failed_ = false;
  uint64_t written_ = 0;  // bytes handed to the sink
  uint64_t idatAt_ = 0, idatLength_ = 0;
  uint32_t idatCrc_ = 0;
  uint32_t chunkCrc_ = 0;  // of the chunk open on a pipe
  bool crcKnown_ = false;  // the open piece's crc was given
};
