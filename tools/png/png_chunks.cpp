/*
 * Frames a zlib stream as PNG chunks, in one of two modes that Begin fixes by asking the sink
 * whether it can rewrite. If it can, one IDAT stays open until End while its CRC and length build
 * up across pieces; if not, each piece carries its own header and CRC. Begin comes first, then
 * pieces through Data or Open, Add and Close, then End. A failed write sets a flag that silences
 * later writes and makes End return false.
 */
#include "tools/png/png_chunks.h"

#include <cstring>

#include "tools/png/png_deflate.h"

namespace {

void Put32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

}  // namespace

const char* PngChunkWriter::SinkError() const {
  return sink_.error().empty() ? "could not write the image" : sink_.error().c_str();
}

void PngChunkWriter::Write(const void* data, size_t n) {
  if (failed_ || !n) return;
  if (sink_.Write(data, n)) written_ += n;
  else failed_ = true;
}

void PngChunkWriter::Chunk(const char type[4], const unsigned char* data, size_t n) {
  unsigned char head[8];
  Put32(head, uint32_t(n));
  std::memcpy(head + 4, type, 4);
  unsigned char tail[4];
  // The CRC covers the type and data but not the length, so it is chained from the type's four
  // bytes.
  Put32(tail, DeflateCrc32(DeflateCrc32(0, head + 4, 4), data, n));
  Write(head, 8);
  Write(data, n);
  Write(tail, 4);
}

void PngChunkWriter::Begin(const PngFormat& fmt) {
  seekable_ = sink_.CanRewrite();
  static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  unsigned char ihdr[13];
  Put32(ihdr, uint32_t(fmt.width));
  Put32(ihdr + 4, uint32_t(fmt.height));
  // Indexed by channel count: 1 grey, 2 grey with alpha, 3 RGB, 4 RGBA; entry 0 is filler.
  static const unsigned char kColourType[5] = {0, 0, 4, 2, 6};
  ihdr[8] = uint8_t(fmt.depth), ihdr[9] = kColourType[fmt.channels], ihdr[10] = ihdr[11] = ihdr[12] = 0;
  Write(kSignature, 8);
  Chunk("IHDR", ihdr, 13);
  if (fmt.srgb) {
    static const unsigned char kPerceptual = 0;
    Chunk("sRGB", &kPerceptual, 1);
  }
  if (seekable_) {
    // Taken before the header goes out, so it points at the zero length that End overwrites.
    idatAt_ = written_;
    unsigned char head[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
    Write(head, 8);
    idatCrc_ = DeflateCrc32(0, head + 4, 4);
  }
  static const unsigned char kZlibHeader[2] = {0x78, 0x01};  // deflate, 32K window; no dictionary
  Open(2);
  Add(kZlibHeader, 2);
  Close();
}

void PngChunkWriter::Open(size_t n) {
  crcKnown_ = false;
  if (seekable_ || !n) return;
  unsigned char head[8];
  Put32(head, uint32_t(n));
  std::memcpy(head + 4, "IDAT", 4);
  Write(head, 8);
  chunkCrc_ = DeflateCrc32(0, head + 4, 4);
}

void PngChunkWriter::Open(size_t n, uint32_t crc) {
  Open(n);
  // Set after Open(n), which clears it; Add then leaves the CRC alone, since the whole piece is
  // combined here. The parts added must total n.
  crcKnown_ = true;
  if (seekable_) idatCrc_ = DeflateCrc32Combine(idatCrc_, crc, n);
  else chunkCrc_ = DeflateCrc32Combine(chunkCrc_, crc, n);
}

void PngChunkWriter::Add(const unsigned char* data, size_t n) {
  Write(data, n);
  if (seekable_) idatLength_ += n;
  if (crcKnown_) return;
  if (seekable_) idatCrc_ = DeflateCrc32(idatCrc_, data, n);
  else chunkCrc_ = DeflateCrc32(chunkCrc_, data, n);
}

void PngChunkWriter::Close() {
  if (seekable_) return;
  unsigned char tail[4];
  Put32(tail, chunkCrc_);
  Write(tail, 4);
}

void PngChunkWriter::Data(const unsigned char* data, size_t n, uint32_t crc) {
  if (!n) return;
  // Chunk computes its own CRC, so crc serves only the single IDAT, sparing a second pass over the
  // data.
  if (!seekable_) return Chunk("IDAT", data, n);
  Write(data, n);
  idatCrc_ = DeflateCrc32Combine(idatCrc_, crc, n);
  idatLength_ += n;
}

bool PngChunkWriter::End(uint32_t adler, std::string& error) {
  unsigned char trailer[4];
  Put32(trailer, adler);
  Open(4);
  Add(trailer, 4);
  Close();
  if (seekable_) {
    unsigned char crc[4];
    Put32(crc, idatCrc_);
    Write(crc, 4);
    if (idatLength_ > 0x7FFFFFFFu) {
      error = "the image data is too large for one PNG chunk";
      return false;
    }
    unsigned char length[4];
    Put32(length, uint32_t(idatLength_));
    // Patching the length leaves the CRC already written valid, as it excludes that field.
    if (!failed_ && !sink_.Rewrite(idatAt_, length, 4)) failed_ = true;
  }
  Chunk("IEND", nullptr, 0);
  // Finish stands first so that it runs even after a failed write.
  if (!sink_.Finish() || failed_) {
    error = SinkError();
    return false;
  }
  return true;
}
