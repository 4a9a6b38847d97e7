#include "tools/png/png_stream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/threads.h"
#include "tools/png/png_deflate.h"

namespace {

constexpr unsigned char kUpFilter = 2;
constexpr size_t kBandBytes = size_t(1) << 17;  // raw rows rendered at a time
constexpr size_t kOutBytes = size_t(1) << 17;   // deflate output handed on at a time

// The Up filter: out = cur - above, a byte at a time, eight bytes to a word (the compiler
// left the plain loop unvectorized at -O2).
void SubtractAbove(uint8_t* out, const uint8_t* cur, const uint8_t* above, size_t n) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, cur + i, 8);
    std::memcpy(&b, above + i, 8);
    // No borrow crosses a byte: each byte's top bit is set on the left and clear on the right.
    const uint64_t d = ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh);
    std::memcpy(out + i, &d, 8);
  }
  for (; i < n; i++) out[i] = uint8_t(cur[i] - above[i]);
}

void Put32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// A piece of the zlib stream: its own deflate stream over a range of the filtered bytes,
// fed its bands in order by whichever thread finds the next one ready.
struct Piece {
  uint64_t begin = 0, end = 0;  // filtered bytes of the whole stream
  int firstRow = 0, endRow = 0, bands = 0;

  std::mutex mutex;                          // guards ready, next and busy
  std::vector<std::vector<uint8_t>> ready;   // rendered bands waiting for deflate, by number
  std::vector<char> isReady;
  std::unique_ptr<std::atomic<bool>[]> claimed;  // bands handed to a thread to render
  std::atomic<int> unclaimed{0};                 // the first band that may be unclaimed
  int next = 0;       // the band deflate takes next
  bool busy = false;  // a thread is deflating this piece

  // Used by the one busy thread.
  std::unique_ptr<PieceDeflater> deflater;  // from the encoder's pool while the piece is open
  std::vector<uint8_t> above;  // the row above the next band, for the Up filter
  bool haveAbove = false;

  std::vector<unsigned char> held;  // output made before this piece was first in line
  uint64_t size = 0;               // compressed bytes
  uint32_t adler = 1, crc = 0;     // of its filtered input, of its compressed output
  bool done = false;               // guarded by the encoder's mutex
};

class Encoder {
 public:
  Encoder(ByteSink& sink, const PngFormat& fmt, const PngRowSource& rows, const PngMemoryBounds& bounds)
      : sink_(sink), rows_(rows), bounds_(bounds), width_(fmt.width), height_(fmt.height),
        rowBytes_(size_t(fmt.width) * size_t(fmt.channels) * size_t(fmt.depth / 8)),
        line_(rowBytes_ + 1), bandRows_(int(std::max<size_t>(1, kBandBytes / rowBytes_))) {}

  bool Run(const PngFormat& fmt, int threads, std::string& error) {
    const uint64_t total = uint64_t(height_) * line_;
    const int count = PngPieceCount(total);
    const uint64_t step = total / uint64_t(count);
    for (int i = 0; i < count; i++) {
      auto p = std::make_unique<Piece>();
      p->begin = uint64_t(i) * step;
      p->end = i + 1 == count ? total : uint64_t(i + 1) * step;
      p->firstRow = int(p->begin / line_);
      p->endRow = int((p->end + line_ - 1) / line_);
      p->bands = (p->endRow - p->firstRow + bandRows_ - 1) / bandRows_;
      p->ready.resize(size_t(p->bands));
      p->isReady.assign(size_t(p->bands), 0);
      p->claimed = std::make_unique<std::atomic<bool>[]>(size_t(p->bands));
      for (int j = 0; j < p->bands; j++) p->claimed[size_t(j)] = false;
      p->above.resize(rowBytes_);
      pieces_.push_back(std::move(p));
    }
    // Bands are rendered a band of each of as many pieces as there are threads at a time, so
    // that those pieces deflate side by side while their output is still in stream order, and
    // no more deflate states are open than the threads can use (one thread takes the pieces
    // one after the other, its output going straight to the sink).
    if (threads < 1) threads = 1;
    for (int first = 0; first < count; first += threads) {
      const int last = std::min(count, first + threads);
      int mostBands = 0;
      for (int i = first; i < last; i++) mostBands = std::max(mostBands, pieces_[size_t(i)]->bands);
      for (int j = 0; j < mostBands; j++)
        for (int i = first; i < last; i++)
          if (j < pieces_[size_t(i)]->bands) tasks_.push_back({i, j});
    }

    // A sink that can rewrite gets one IDAT chunk, as PNG writers usually make, its length
    // written once it is known; a pipe gets a chunk per piece of output.
    seekable_ = sink_.CanRewrite();

    static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    unsigned char ihdr[13];
    Put32(ihdr, uint32_t(width_));
    Put32(ihdr + 4, uint32_t(height_));
    static const unsigned char kColourType[5] = {0, 0, 4, 2, 6};
    ihdr[8] = uint8_t(fmt.depth), ihdr[9] = kColourType[fmt.channels], ihdr[10] = ihdr[11] = ihdr[12] = 0;
    Write(kSignature, 8);
    Chunk("IHDR", ihdr, 13);
    if (fmt.srgb) {
      static const unsigned char kPerceptual = 0;
      Chunk("sRGB", &kPerceptual, 1);
    }
    if (seekable_) {
      idatAt_ = written_;
      unsigned char head[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
      Write(head, 8);
      idatCrc_ = DeflateCrc32(0, head + 4, 4);
    }
    static const unsigned char kZlibHeader[2] = {0x78, 0x01};  // deflate, 32K window; no dictionary
    Emit(kZlibHeader, 2);

    if (size_t(threads) > tasks_.size()) threads = int(tasks_.size());
    // The threads begin together: while some are being started, the others' page faults and
    // allocations would contend with the starting for the address space. Thread 0 lets them
    // go once every other one has been started.
    // (A mutex and condition variable: atomic waits miss wakeups in some C++ libraries
    // without a native wait, MinGW's among them.)
    RunOnThreads(threads, [this](int i) {
      if (i == 0) {
        {
          std::lock_guard<std::mutex> lock(startMutex_);
          started_ = true;
        }
        start_.notify_all();
      } else {
        std::unique_lock<std::mutex> lock(startMutex_);
        start_.wait(lock, [this] { return started_; });
      }
      Work(i);
    });
    if (failed_) return Error(error, failure_.empty() ? SinkError() : failure_.c_str());

    uint32_t adler = 1;
    for (const auto& p : pieces_) adler = DeflateAdler32Combine(adler, p->adler, p->end - p->begin);
    unsigned char trailer[4];
    Put32(trailer, uint32_t(adler));
    Emit(trailer, 4);
    if (seekable_) {
      unsigned char crc[4];
      Put32(crc, uint32_t(idatCrc_));
      Write(crc, 4);
      unsigned char length[4];
      if (idatLength_ > 0x7FFFFFFFu) return Error(error, "the image data is too large for one PNG chunk");
      Put32(length, uint32_t(idatLength_));
      if (!writeFailed_ && !sink_.Rewrite(idatAt_, length, 4)) writeFailed_ = true;
    }
    Chunk("IEND", nullptr, 0);
    if (!sink_.Finish() || writeFailed_) return Error(error, SinkError());
    return true;
  }

 private:
  struct Task {
    int piece, band;
  };

  static bool Error(std::string& error, const char* why) {
    error = why;
    return false;
  }
  const char* SinkError() const { return sink_.error().empty() ? "could not write the image" : sink_.error().c_str(); }

  void Write(const void* data, size_t n) {
    if (writeFailed_ || !n) return;
    if (sink_.Write(data, n)) {
      written_ += n;
      return;
    }
    // The sink's reason is the write's, whatever the threads it stops report then: set here
    // under mutex_ (or before the workers start), which Fail takes too.
    writeFailed_ = true;
    if (failure_.empty()) failure_ = SinkError();
    failed_ = true;  // the threads stop too
  }

  void Chunk(const char type[4], const unsigned char* data, size_t n) {
    unsigned char head[8];
    Put32(head, uint32_t(n));
    std::memcpy(head + 4, type, 4);
    uint32_t crc = DeflateCrc32(DeflateCrc32(0, head + 4, 4), data, n);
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
    idatCrc_ = DeflateCrc32(idatCrc_, data, n);
    idatLength_ += n;
  }
  // The same, for a piece's output whose crc the worker has already taken.
  void EmitPiece(const unsigned char* data, size_t n, uint32_t crc) {
    if (!n) return;
    if (!seekable_) return Chunk("IDAT", data, n);
    Write(data, n);
    idatCrc_ = DeflateCrc32Combine(idatCrc_, crc, n);
    idatLength_ += n;
  }

  // A piece's output: written at once while the piece is first in line, else kept.
  void Output(size_t index, const unsigned char* data, size_t n) {
    if (!n) return;
    Piece& p = *pieces_[index];
    uint32_t crc = DeflateCrc32(0, data, n);
    p.crc = DeflateCrc32Combine(p.crc, crc, n);
    p.size += n;
    std::lock_guard<std::mutex> lock(mutex_);
    if (index == head_) {
      EmitPiece(data, n, crc);
    } else {
      p.held.insert(p.held.end(), data, data + n);
      held_ += n;
    }
  }

  void Finished(size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    pieces_[index]->done = true;
    while (head_ < pieces_.size() && pieces_[head_]->done) {
      head_++;
      if (head_ < pieces_.size()) {
        Piece& next = *pieces_[head_];
        EmitPiece(next.held.data(), next.held.size(), DeflateCrc32(0, next.held.data(), next.held.size()));
        held_ -= next.held.size();
        std::vector<unsigned char>().swap(next.held);
      }
    }
    caughtUp_.notify_all();
  }

  void Fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_.empty()) failure_ = why;
    failed_ = true;
  }

  bool Rows(int worker, int y, int n, uint8_t* out) {
    if (failed_) return false;  // another band failed: stop early
    if (rows_(worker, y, n, out)) return true;
    Fail("could not render the image");
    return false;
  }

  // An exception must not leave a worker thread: it fails the write instead.
  void Work(int worker) {
    try {
      WorkBands(worker);
    } catch (const std::bad_alloc&) {
      Fail("not enough memory to compress the image");
    } catch (const std::exception& e) {
      Fail(e.what());
    }
  }

  void WorkBands(int worker) {
    std::vector<unsigned char> filtered(size_t(bandRows_) * line_), out(kOutBytes);
    for (Task t; !failed_ && Claim(t);) {
      Piece& p = *pieces_[size_t(t.piece)];
      int y = p.firstRow + t.band * bandRows_;
      int n = std::min(bandRows_, p.endRow - y);
      std::vector<uint8_t> band = TakeBuffer(size_t(n) * rowBytes_);
      if (!Rows(worker, y, n, band.data())) return;
      Deliver(worker, size_t(t.piece), t.band, std::move(band), filtered, out);
    }
  }

  // Band buffers are used again rather than allocated and freed for every band.
  std::vector<uint8_t> TakeBuffer(size_t size) {
    std::vector<uint8_t> b;
    {
      std::lock_guard<std::mutex> lock(poolMutex_);
      if (!pool_.empty()) b = std::move(pool_.back()), pool_.pop_back();
    }
    b.resize(size);
    return b;
  }
  void GiveBuffer(std::vector<uint8_t> b) {
    std::lock_guard<std::mutex> lock(poolMutex_);
    pool_.push_back(std::move(b));
  }
  // Deflate states too: a piece that ends hands its state to the next one to begin.
  std::unique_ptr<PieceDeflater> TakeDeflater() {
    {
      std::lock_guard<std::mutex> lock(poolMutex_);
      if (!deflaters_.empty()) {
        std::unique_ptr<PieceDeflater> d = std::move(deflaters_.back());
        deflaters_.pop_back();
        return d;
      }
    }
    return std::make_unique<PieceDeflater>();
  }
  void GiveDeflater(std::unique_ptr<PieceDeflater> d) {
    std::lock_guard<std::mutex> lock(poolMutex_);
    deflaters_.push_back(std::move(d));
  }

  bool ClaimBand(int piece, int band) { return !pieces_[size_t(piece)]->claimed[size_t(band)].exchange(true); }

  // The next band in round-robin order. While too much output waits in memory, a band of the
  // first piece not yet written (whose output goes straight to the file), or, when all of its
  // bands are taken, nothing until it is written. While too many rendered rows wait for
  // deflate, nothing until it catches up. Neither wait can stall: the bands that are waited
  // for are all being rendered, and deflate takes them as they come.
  bool Claim(Task& t) {
    for (;;) {
      if (failed_) return false;
      bool wait = pending_ > bounds_.pending;
      if (!wait && held_ > bounds_.held) {
        size_t head;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          head = head_;
        }
        if (head < pieces_.size()) {
          Piece& p = *pieces_[head];
          for (int j = p.unclaimed; j < p.bands; j++) {
            if (!ClaimBand(int(head), j)) continue;
            p.unclaimed = j + 1;
            t = {int(head), j};
            return true;
          }
          wait = true;
        }
      }
      if (wait) {
        std::unique_lock<std::mutex> lock(waitMutex_);
        caughtUp_.wait_for(lock, std::chrono::milliseconds(5));
        continue;
      }
      for (size_t i; (i = nextTask_.fetch_add(1)) < tasks_.size();)
        if (ClaimBand(tasks_[i].piece, tasks_[i].band)) {
          t = tasks_[i];
          return true;
        }
      return false;
    }
  }

  // Hands a rendered band to its piece, and deflates what is ready in order unless another
  // thread is at it already (that thread then takes this band too).
  void Deliver(int worker, size_t index, int band, std::vector<uint8_t> rows, std::vector<unsigned char>& filtered,
               std::vector<unsigned char>& out) {
    Piece& p = *pieces_[index];
    std::unique_lock<std::mutex> lock(p.mutex);
    pending_ += rows.size();
    p.ready[size_t(band)] = std::move(rows);
    p.isReady[size_t(band)] = 1;
    if (p.busy) return;
    p.busy = true;
    while (p.next < p.bands && p.isReady[size_t(p.next)]) {
      std::vector<uint8_t> data = std::move(p.ready[size_t(p.next)]);
      const int j = p.next;
      lock.unlock();
      bool ok = DeflateBand(worker, index, j, data, filtered, out);
      pending_ -= data.size();
      GiveBuffer(std::move(data));
      caughtUp_.notify_all();
      lock.lock();
      p.next++;
      if (!ok) {
        p.busy = false;
        lock.unlock();
        return Fail("could not compress the image");
      }
    }
    bool finished = p.next == p.bands;
    p.busy = false;
    lock.unlock();
    if (finished) Finished(index);
  }

  bool DeflateBand(int worker, size_t index, int band, const std::vector<uint8_t>& rows,
                   std::vector<unsigned char>& filtered, std::vector<unsigned char>& out) {
    Piece& p = *pieces_[index];
    const bool lastPiece = index + 1 == pieces_.size();
    const bool lastBand = band + 1 == p.bands;
    if (band == 0) {
      p.deflater = TakeDeflater();
      if (!p.deflater->Begin()) return false;
      // The row above the piece belongs to the piece before; made again here.
      if (p.firstRow > 0) {
        if (!Rows(worker, p.firstRow - 1, 1, p.above.data())) return false;
        p.haveAbove = true;
      }
    }
    const int y = p.firstRow + band * bandRows_;
    const int n = int(rows.size() / rowBytes_);
    for (int r = 0; r < n; r++) {
      const uint8_t* cur = rows.data() + size_t(r) * rowBytes_;
      const uint8_t* prev = r > 0 ? cur - rowBytes_ : p.haveAbove ? p.above.data() : nullptr;
      unsigned char* line = filtered.data() + size_t(r) * line_;
      line[0] = kUpFilter;  // the first row is stored as it is, under the same filter byte
      if (prev) SubtractAbove(line + 1, cur, prev, rowBytes_);
      else std::memcpy(line + 1, cur, rowBytes_);
    }
    std::memcpy(p.above.data(), rows.data() + size_t(n - 1) * rowBytes_, rowBytes_);
    p.haveAbove = true;

    // This piece's share of the band's filtered bytes.
    const uint64_t bandBegin = uint64_t(y) * line_, bandEnd = bandBegin + uint64_t(n) * line_;
    const uint64_t from = std::max(bandBegin, p.begin), to = std::min(bandEnd, p.end);
    unsigned char* in = filtered.data() + (from - bandBegin);
    const size_t length = size_t(to - from);
    p.adler = DeflateAdler32(p.adler, in, length);
    const DeflateEnd end = !lastBand ? DeflateEnd::more : lastPiece ? DeflateEnd::stream : DeflateEnd::piece;
    bool ok = p.deflater->Add(in, length, end, out.data(), out.size(),
                              [&](const uint8_t* data, size_t bytes) { Output(index, data, bytes); });
    if (lastBand || !ok) GiveDeflater(std::move(p.deflater));
    return ok;
  }

  ByteSink& sink_;
  const PngRowSource& rows_;
  const PngMemoryBounds bounds_;
  const int width_, height_;
  const size_t rowBytes_, line_;
  const int bandRows_;
  std::vector<std::unique_ptr<Piece>> pieces_;
  std::vector<Task> tasks_;
  std::atomic<size_t> nextTask_{0};
  std::mutex mutex_;  // guards the sink, head_, the pieces' held output and done flags
  size_t head_ = 0;   // the first piece not yet written whole
  std::atomic<size_t> held_{0};     // bytes of output kept for pieces after the first
  std::atomic<size_t> pending_{0};  // bytes of rendered rows waiting for deflate
  std::mutex waitMutex_;
  std::mutex poolMutex_;
  std::vector<std::vector<uint8_t>> pool_;
  std::vector<std::unique_ptr<PieceDeflater>> deflaters_;
  std::mutex startMutex_;
  std::condition_variable start_;
  bool started_ = false;  // guarded by startMutex_
  std::condition_variable caughtUp_;
  bool seekable_ = false, writeFailed_ = false;
  uint64_t written_ = 0;  // bytes handed to the sink
  uint64_t idatAt_ = 0;
  uint32_t idatCrc_ = 0;
  uint64_t idatLength_ = 0;
  std::atomic<bool> failed_{false};
  std::string failure_;
};

}  // namespace

int PngPieceCount(uint64_t total) {
  // Pieces of at least 256 KiB, one per core at most.
  uint64_t cores = uint64_t(DefaultThreadCount());
  uint64_t count = total >> 18;
  if (count > cores) count = cores;
  if (count < 1) count = 1;
  // zlib's checksum combination takes lengths as a long, 32 bits on Windows.
  while (total / count > uint64_t(INT_MAX)) count++;
  return int(count);
}

bool EncodePng(ByteSink& sink, const PngFormat& format, int threads, const PngRowSource& rows,
               std::string& error, const PngMemoryBounds& bounds) {
  if (format.width < 1 || format.height < 1 || format.channels < 1 || format.channels > 4 ||
      (format.depth != 8 && format.depth != 16)) {
    error = "unsupported image format";
    return false;
  }
  Encoder encoder(sink, format, rows, bounds);
  return encoder.Run(format, threads, error);
}
