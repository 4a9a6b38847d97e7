#include "tools/png/png_stream.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Chosen by measurement: level 1 with the Up filter writes in a fifth of the time of level
// 6 with per-row filter choice, for a file about a third larger.
constexpr int kLevel = 1;
constexpr unsigned char kUpFilter = 2;
constexpr size_t kBandBytes = size_t(1) << 18;  // raw rows asked for at a time, per worker
constexpr size_t kOutBytes = size_t(1) << 17;   // deflate output handed on at a time

void Put32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

struct Piece {
  uint64_t begin = 0, end = 0;  // filtered bytes of the whole stream
  std::vector<unsigned char> held;  // output made before this piece was first in line
  uint64_t size = 0;               // compressed bytes
  uLong adler = 1, crc = 0;        // of its filtered input, of its compressed output
  bool done = false;
};

class Encoder {
 public:
  Encoder(std::FILE* f, const PngFormat& fmt, const PngRowSource& rows)
      : f_(f), rows_(rows), width_(fmt.width), height_(fmt.height),
        rowBytes_(size_t(fmt.width) * size_t(fmt.channels) * size_t(fmt.depth / 8)),
        line_(rowBytes_ + 1) {}

  bool Run(const PngFormat& fmt, int threads, std::string& error) {
    const uint64_t total = uint64_t(height_) * line_;
    int count = PngPieceCount(total);
    pieces_.resize(size_t(count));
    uint64_t step = total / uint64_t(count);
    for (int i = 0; i < count; i++) {
      pieces_[size_t(i)].begin = uint64_t(i) * step;
      pieces_[size_t(i)].end = i + 1 == count ? total : uint64_t(i + 1) * step;
    }

    // A stream that can seek gets one IDAT chunk, as PNG writers usually make, its length
    // written once it is known; a pipe gets a chunk per piece of output.
    long start = std::ftell(f_);
    seekable_ = start >= 0 && std::fseek(f_, start, SEEK_SET) == 0;

    static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    unsigned char ihdr[13];
    Put32(ihdr, uint32_t(width_));
    Put32(ihdr + 4, uint32_t(height_));
    static const unsigned char kColourType[5] = {0, 0, 4, 2, 6};
    ihdr[8] = uint8_t(fmt.depth), ihdr[9] = kColourType[fmt.channels], ihdr[10] = ihdr[11] = ihdr[12] = 0;
    Write(kSignature, 8);
    Chunk("IHDR", ihdr, 13);
    if (seekable_) {
      idatAt_ = std::ftell(f_);
      unsigned char head[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
      Write(head, 8);
      idatCrc_ = crc32(0L, head + 4, 4);
    }
    static const unsigned char kZlibHeader[2] = {0x78, 0x01};  // deflate, 32K window; no dictionary
    Emit(kZlibHeader, 2);

    if (threads < 1) threads = 1;
    if (threads > count) threads = count;
    std::vector<std::thread> workers;
    for (int i = 1; i < threads; i++) {
      try {
        workers.emplace_back([this, i] { Work(i); });
      } catch (const std::system_error&) {
        break;  // fewer threads than asked for; the others take up the pieces
      }
    }
    Work(0);
    for (auto& w : workers) w.join();
    if (failed_) {
      error = failure_;
      return false;
    }

    uLong adler = 1;
    for (const Piece& p : pieces_) adler = adler32_combine(adler, p.adler, z_off_t(p.end - p.begin));
    unsigned char trailer[4];
    Put32(trailer, uint32_t(adler));
    Emit(trailer, 4);
    if (seekable_) {
      unsigned char crc[4];
      Put32(crc, uint32_t(idatCrc_));
      Write(crc, 4);
      long end = std::ftell(f_);
      unsigned char length[4];
      if (idatLength_ > 0x7FFFFFFFu) return Error(error, "the image data is too large for one PNG chunk");
      Put32(length, uint32_t(idatLength_));
      if (std::fseek(f_, idatAt_, SEEK_SET) != 0) writeFailed_ = true;
      Write(length, 4);
      if (std::fseek(f_, end, SEEK_SET) != 0) writeFailed_ = true;
    }
    Chunk("IEND", nullptr, 0);
    if (writeFailed_ || std::ferror(f_))
      return Error(error, writeErrno_ ? std::strerror(writeErrno_) : "could not write the image");
    return true;
  }

 private:
  static bool Error(std::string& error, const char* why) {
    error = why;
    return false;
  }

  void Write(const void* data, size_t n) {
    if (n && std::fwrite(data, 1, n, f_) != n && !writeFailed_) writeFailed_ = true, writeErrno_ = errno;
  }

  void Chunk(const char type[4], const unsigned char* data, size_t n) {
    unsigned char head[8];
    Put32(head, uint32_t(n));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, head + 4, 4);
    if (n) crc = crc32(crc, data, uInt(n));  // a null buffer would restart the crc
    unsigned char tail[4];
    Put32(tail, uint32_t(crc));
    Write(head, 8);
    Write(data, n);
    Write(tail, 4);
  }

  // Bytes of the zlib stream, in stream order; called with mutex_ held or before the workers.
  void Emit(const unsigned char* data, size_t n) {
    if (!n) return;
    if (!seekable_) return Chunk("IDAT", data, n);
    Write(data, n);
    idatCrc_ = crc32(idatCrc_, data, uInt(n));
    idatLength_ += n;
  }
  // The same, for a piece's output whose crc the worker has already taken.
  void EmitPiece(const unsigned char* data, size_t n, uLong crc) {
    if (!n) return;
    if (!seekable_) return Chunk("IDAT", data, n);
    Write(data, n);
    idatCrc_ = crc32_combine(idatCrc_, crc, z_off_t(n));
    idatLength_ += n;
  }

  // A piece's output: written at once while the piece is first in line, else kept.
  void Output(size_t index, const unsigned char* data, size_t n) {
    if (!n) return;
    Piece& p = pieces_[index];
    uLong crc = crc32(0L, data, uInt(n));
    p.crc = crc32_combine(p.crc, crc, z_off_t(n));
    p.size += n;
    std::lock_guard<std::mutex> lock(mutex_);
    if (index == head_) EmitPiece(data, n, crc);
    else p.held.insert(p.held.end(), data, data + n);
  }

  void Finished(size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    pieces_[index].done = true;
    while (head_ < pieces_.size() && pieces_[head_].done) {
      head_++;
      if (head_ < pieces_.size()) {
        Piece& next = pieces_[head_];
        EmitPiece(next.held.data(), next.held.size(), crc32(0L, next.held.data(), uInt(next.held.size())));
        std::vector<unsigned char>().swap(next.held);
      }
    }
  }

  void Fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_.empty()) failure_ = why;
    failed_ = true;
  }

  void Work(int worker) {
    size_t bandRows = std::max<size_t>(1, kBandBytes / std::max<size_t>(rowBytes_, 1));
    std::vector<uint8_t> raw((bandRows + 1) * rowBytes_);
    std::vector<unsigned char> filtered(bandRows * line_), out(kOutBytes);
    for (;;) {
      size_t index = next_.fetch_add(1);
      if (index >= pieces_.size() || failed_) return;
      if (!Deflate(worker, index, bandRows, raw, filtered, out)) {
        Fail("could not compress the image");
        return;
      }
      Finished(index);
    }
  }

  bool Deflate(int worker, size_t index, size_t bandRows, std::vector<uint8_t>& raw,
               std::vector<unsigned char>& filtered, std::vector<unsigned char>& out) {
    Piece& p = pieces_[index];
    const bool last = index + 1 == pieces_.size();
    z_stream z = {};
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    int y = int(p.begin / line_);
    const int yEnd = int((p.end + line_ - 1) / line_);
    // raw holds the row above the band first, for the Up filter.
    uint8_t* above = raw.data();
    bool haveAbove = false;
    if (y > 0) {
      if (!Rows(worker, y - 1, 1, above)) return deflateEnd(&z), false;
      haveAbove = true;
    }
    bool ok = true;
    while (ok && y < yEnd) {
      int n = int(std::min<size_t>(bandRows, size_t(yEnd - y)));
      uint8_t* band = raw.data() + rowBytes_;
      if (!Rows(worker, y, n, band)) {
        ok = false;
        break;
      }
      for (int r = 0; r < n; r++) {
        const uint8_t* cur = band + size_t(r) * rowBytes_;
        const uint8_t* prev = r > 0 ? cur - rowBytes_ : haveAbove ? above : nullptr;
        unsigned char* line = filtered.data() + size_t(r) * line_;
        line[0] = kUpFilter;  // the first row is stored as it is, under the same filter byte
        if (prev) for (size_t i = 0; i < rowBytes_; i++) line[1 + i] = uint8_t(cur[i] - prev[i]);
        else std::memcpy(line + 1, cur, rowBytes_);
      }
      // This piece's share of the band's filtered bytes.
      uint64_t bandBegin = uint64_t(y) * line_, bandEnd = bandBegin + uint64_t(n) * line_;
      uint64_t from = std::max(bandBegin, p.begin), to = std::min(bandEnd, p.end);
      unsigned char* in = filtered.data() + (from - bandBegin);
      size_t length = size_t(to - from);
      p.adler = adler32(p.adler, in, uInt(length));
      y += n;
      const bool end = y >= yEnd;
      z.next_in = in;
      z.avail_in = uInt(length);
      const int flush = !end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
      for (;;) {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        int status = deflate(&z, flush);
        bool stuck = status == Z_BUF_ERROR && z.avail_out > 0;  // no progress possible
        if ((status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) ||
            (stuck && flush == Z_FINISH)) {
          ok = false;
          break;
        }
        Output(index, out.data(), out.size() - z.avail_out);
        if (status == Z_STREAM_END) break;
        // All taken in, and flushed if asked.
        if (flush != Z_FINISH && z.avail_in == 0 && z.avail_out > 0) break;
      }
      // The band's last row is the next band's row above.
      std::memcpy(above, band + size_t(n - 1) * rowBytes_, rowBytes_);
      haveAbove = true;
    }
    deflateEnd(&z);
    return ok;
  }

  bool Rows(int worker, int y, int n, uint8_t* out) {
    if (failed_) return false;  // another piece failed: stop early
    if (rows_(worker, y, n, out)) return true;
    Fail("could not render the image");
    return false;
  }

  std::FILE* f_;
  const PngRowSource& rows_;
  const int width_, height_;
  const size_t rowBytes_, line_;
  std::vector<Piece> pieces_;
  std::atomic<size_t> next_{0};
  std::mutex mutex_;
  size_t head_ = 0;  // the first piece not yet written whole
  bool seekable_ = false, writeFailed_ = false;
  int writeErrno_ = 0;  // why the first write failed: the user is told the system's reason
  long idatAt_ = 0;
  uLong idatCrc_ = 0;
  uint64_t idatLength_ = 0;
  std::atomic<bool> failed_{false};
  std::string failure_;
};

}  // namespace

int PngPieceCount(uint64_t total) {
  // Pieces of at least 256 KiB, one per core at most.
  uint64_t cores = std::thread::hardware_concurrency();
  uint64_t count = total >> 18;
  if (count > cores) count = cores;
  if (count < 1) count = 1;
  // zlib's checksum combination takes lengths as a long, 32 bits on Windows.
  while (total / count > uint64_t(INT_MAX)) count++;
  return int(count);
}

bool EncodePng(std::FILE* f, const PngFormat& format, int threads, const PngRowSource& rows,
               std::string& error) {
  if (format.width < 1 || format.height < 1 || format.channels < 1 || format.channels > 4 ||
      (format.depth != 8 && format.depth != 16)) {
    error = "unsupported image format";
    return false;
  }
  Encoder encoder(f, format, rows);
  return encoder.Run(format, threads, error);
}
