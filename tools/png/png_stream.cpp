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
#include "tools/png/png_chunks.h"
#include "tools/png/png_deflate.h"
#include "tools/png/png_filter.h"

namespace {

constexpr unsigned char kSubFilter = 1;
constexpr unsigned char kUpFilter = 2;
constexpr unsigned char kPaethFilter = 4;
constexpr size_t kBandBytes = size_t(1) << 17;  // raw rows rendered at a time
constexpr size_t kOutBytes = size_t(1) << 17;   // deflate output handed on at a time
constexpr size_t kRoundPieceBytes = size_t(1) << 19;  // of a large image's filtered bytes
constexpr int kMaxImages = 8;                  // of a set
constexpr int kSetBandRows = 8;                 // a set's band, at the fewest
constexpr int kBandsAPiece = 8;                 // bands of a small piece, where its rows allow
constexpr size_t kHeldBlock = size_t(1) << 15;  // output kept for later, a block at a time

// A piece of the zlib stream: the rows it covers, shared by every image of the set, and
// their bands, fed to each image's deflate in order by whichever thread finds the next one
// ready.
struct Piece {
  int firstRow = 0, endRow = 0, bands = 0;

  std::mutex mutex;                          // guards ready, left, next and busy
  std::vector<std::vector<uint8_t>> ready;   // rendered bands waiting for deflate, by number
  std::vector<char> isReady;
  std::vector<int> left;                     // per band, the images yet to deflate it
  std::unique_ptr<std::atomic<bool>[]> claimed;  // bands handed to a thread to render
  std::atomic<int> unclaimed{0};                 // the first band that may be unclaimed
  // Per image: the band its deflate takes next, and whether a thread is at it (the images
  // of a piece deflate side by side).
  std::vector<int> next;
  std::vector<char> busy;
};

// Output of a piece made before the piece could go to the sink, in blocks small enough to
// come from the heap rather than mappings of their own (growing one buffer kept the system
// busy), with each output's length and crc, in order.
struct HeldOutput {
  std::vector<std::vector<unsigned char>> blocks;
  std::vector<std::pair<size_t, uint32_t>> outputs;
  size_t size = 0;
  void swap(HeldOutput& o) {
    blocks.swap(o.blocks), outputs.swap(o.outputs);
    std::swap(size, o.size);
  }
};

// One image's deflate stream over a piece: its own range of the filtered bytes.
struct Stream {
  uint64_t begin = 0, end = 0;  // filtered bytes of the whole stream

  // Used by the one busy thread.
  std::unique_ptr<PieceDeflater> deflater;  // from the encoder's pool while the piece is open
  std::vector<uint8_t> above;  // the row above the next band, for the filter
  bool haveAbove = false;
  uint64_t size = 0;               // compressed bytes
  uint32_t adler = 1, crc = 0;     // of its filtered input, of its compressed output

  // Its own lock, so that pieces keeping output do not wait for each other or for the
  // thread that writes: it guards held and direct, set once all held output is written
  // and the piece's output goes straight to the sink.
  std::unique_ptr<std::mutex> heldMutex = std::make_unique<std::mutex>();
  HeldOutput held;
  bool direct = false;
  bool done = false;  // guarded by the image's mutex
};

// A worker's own buffers: a band's filtered rows, and the library deflates' output.
struct Scratch {
  std::unique_ptr<unsigned char[]> filtered, out;
};

// One image of the set and where its bytes go.
struct Image {
  Image(ByteSink& s, const PngFormat& f)
      : out(s), fmt(f), rowBytes(size_t(f.width) * size_t(f.channels) * size_t(f.depth / 8)), line(rowBytes + 1) {}
  // Written by one thread at a time: the first piece's while it is direct, else the thread
  // that moves head on (emitting), handing on through the locks below.
  PngChunkWriter out;
  const PngFormat fmt;
  const size_t rowBytes, line;
  size_t offset = 0;  // of its rows in a band's buffer, per row of the band
  std::vector<Stream> streams;  // one a piece

  std::mutex mutex;  // guards direct writes to out, head, emitting and the streams' done flags
  size_t head = 0;   // the first piece not yet written whole
  bool emitting = false;  // a thread is writing held output and moving head on
};

class Encoder {
 public:
  // byBytes: the pieces split the one image's filtered bytes evenly (EncodePng); else
  // they split the rows, alike for every image of the set whatever the others are.
  Encoder(const std::vector<PngImage>& images, const PngSetRowSource& rows, const PngMemoryBounds& bounds, bool byBytes)
      : rows_(rows), bounds_(bounds), height_(images[0].format.height), byBytes_(byBytes) {
    for (const PngImage& im : images) images_.push_back(std::make_unique<Image>(*im.sink, im.format));
    for (auto& im : images_) im->offset = bandRowBytes_, bandRowBytes_ += im->rowBytes;
    // Rows of the set: as many as RGBA at 8 bits would fill a band, so that an image's
    // bands do not depend on the others beside it; at least a few, as a band's rows may
    // need rows beside them made too.
    const size_t layoutRow = byBytes ? images_[0]->rowBytes : size_t(images[0].format.width) * 4;
    bandRows_ = int(std::max<size_t>(byBytes ? 1 : kSetBandRows, kBandBytes / layoutRow));
  }

  bool Run(int threads, std::string& error) {
    const uint64_t total = uint64_t(height_) * (byBytes_ ? images_[0]->line : uint64_t(images_[0]->fmt.width) * 4 + 1);
    int count = PngPieceCount(total);
    const uint64_t round = kRoundPieceBytes;
    if (total / round > uint64_t(count)) {
      // A large image or set: pieces of about kRoundPieceBytes, in whole rounds of the core
      // count, so that a round's pieces are written while the next round is made, and the
      // output waiting for the pieces before it is a round's, not the image's.
      const uint64_t cores = uint64_t(DefaultThreadCount());
      const uint64_t rounds = (total + cores * round - 1) / (cores * round);
      count = int(cores * rounds);
    }
    if (!byBytes_) count = std::min(count, height_);  // a piece of rows has one at least
    // Pieces of whole rows where every piece gets one, so that no row is made twice; else
    // of the bytes, and a row at a seam is made for both pieces.
    const bool wholeRows = !byBytes_ || height_ >= count;
    const uint64_t step = total / uint64_t(count);
    // Where pieces are few rows, bands of about an eighth of one, so that a thread done with
    // its own piece still finds bands of others to take.
    bandRows_ = std::max(byBytes_ ? 1 : kSetBandRows, std::min(bandRows_, height_ / count / kBandsAPiece));
    for (auto& im : images_) im->streams.resize(size_t(count));
    for (int i = 0; i < count; i++) {
      auto p = std::make_unique<Piece>();
      if (!wholeRows) {
        Image& im = *images_[0];
        Stream& s = im.streams[size_t(i)];
        s.begin = uint64_t(i) * step;
        s.end = i + 1 == count ? total : uint64_t(i + 1) * step;
        p->firstRow = int(s.begin / im.line);
        p->endRow = int((s.end + im.line - 1) / im.line);
      } else {
        p->firstRow = int(uint64_t(i) * uint64_t(height_) / uint64_t(count));
        p->endRow = int(uint64_t(i + 1) * uint64_t(height_) / uint64_t(count));
        for (auto& im : images_) {
          Stream& s = im->streams[size_t(i)];
          s.begin = uint64_t(p->firstRow) * im->line, s.end = uint64_t(p->endRow) * im->line;
        }
      }
      p->bands = (p->endRow - p->firstRow + bandRows_ - 1) / bandRows_;
      p->ready.resize(size_t(p->bands));
      p->isReady.assign(size_t(p->bands), 0);
      p->left.assign(size_t(p->bands), int(images_.size()));
      p->next.assign(images_.size(), 0);
      p->busy.assign(images_.size(), 0);
      p->claimed = std::make_unique<std::atomic<bool>[]>(size_t(p->bands));
      for (int j = 0; j < p->bands; j++) p->claimed[size_t(j)] = false;
      if (i > 0 && (pieceStarts_.empty() || pieceStarts_.back() != p->firstRow)) pieceStarts_.push_back(p->firstRow);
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

    for (auto& im : images_) {
      im->streams[0].direct = true;
      im->out.Begin(im->fmt);
      CheckWrite(*im);
    }

    if (size_t(threads) > tasks_.size()) threads = int(tasks_.size());
    RunOnThreads(threads, [this](int i) { Work(i); });
    if (failed_) return Error(error, failure_.empty() ? "could not write the image" : failure_.c_str());
    for (auto& im : images_) {
      uint32_t adler = 1;
      for (const Stream& s : im->streams) adler = DeflateAdler32Combine(adler, s.adler, s.end - s.begin);
      if (!im->out.End(adler, error)) return false;
    }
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
  // A failed write stops the threads, with the sink's reason, whatever the threads it
  // stops report then.
  void CheckWrite(const Image& im) {
    if (im.out.failed()) Fail(im.out.SinkError());
  }

  // Held output, in stream order: on a pipe a chunk for each output as it was made, as if it
  // had been written then, so that the chunks do not depend on whether a piece had to wait.
  void EmitHeld(Image& im, const HeldOutput& h) {
    size_t block = 0, at = 0;
    for (auto [length, crc] : h.outputs) {
      im.out.Open(length, crc);
      while (length) {
        const std::vector<unsigned char>& b = h.blocks[block];
        const size_t take = std::min(length, b.size() - at);
        im.out.Add(b.data() + at, take);
        length -= take, at += take;
        if (at == b.size()) block++, at = 0;
      }
      im.out.Close();
    }
    CheckWrite(im);
  }

  // A piece's output: written at once while the piece goes straight to the sink, else kept.
  // Only the thread at the piece's deflate calls this for it.
  void Output(Image& im, size_t index, const unsigned char* data, size_t n) {
    if (!n) return;
    Stream& s = im.streams[index];
    uint32_t crc = DeflateCrc32(0, data, n);
    s.crc = DeflateCrc32Combine(s.crc, crc, n);
    s.size += n;
    {
      std::lock_guard<std::mutex> lock(*s.heldMutex);
      if (!s.direct) {
        HeldOutput& h = s.held;
        for (size_t done = 0; done < n;) {
          if (h.blocks.empty() || h.blocks.back().size() == kHeldBlock) h.blocks.emplace_back().reserve(kHeldBlock);
          std::vector<unsigned char>& block = h.blocks.back();
          const size_t take = std::min(n - done, kHeldBlock - block.size());
          block.insert(block.end(), data + done, data + done + take);
          done += take;
        }
        h.size += n;
        h.outputs.emplace_back(n, crc);
        held_ += n;
        return;
      }
    }
    std::lock_guard<std::mutex> lock(im.mutex);
    im.out.Data(data, n, crc);
    CheckWrite(im);
  }

  // A piece is done. One thread at a time moves head on over the pieces that are done and
  // writes each new head's held output outside the image's lock, so that nothing else
  // waits while it writes; output the new head makes meanwhile is held and written too,
  // until none is left and the piece goes straight to the sink.
  void Finished(Image& im, size_t index) {
    {
      std::lock_guard<std::mutex> lock(im.mutex);
      im.streams[index].done = true;
      if (im.emitting) return;  // that thread will find this piece done
      im.emitting = true;
    }
    for (;;) {
      size_t next;
      {
        std::lock_guard<std::mutex> lock(im.mutex);
        next = im.head < im.streams.size() && im.streams[im.head].done ? ++im.head : im.streams.size();
        if (next == im.streams.size()) {
          im.emitting = false;
          break;
        }
      }
      Stream& s = im.streams[next];
      for (;;) {
        HeldOutput h;
        {
          std::lock_guard<std::mutex> lock(*s.heldMutex);
          if (s.held.outputs.empty()) {
            s.direct = true;
            break;
          }
          h.swap(s.held);
        }
        EmitHeld(im, h);
        held_ -= h.size;
        caughtUp_.notify_all();
      }
    }
    caughtUp_.notify_all();
  }

  void Fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(failMutex_);
    if (failure_.empty()) failure_ = why;
    failed_ = true;
  }

  // Rows y .. y + n - 1 of every image into buffer, each image's at its offset times n.
  bool Rows(int worker, int y, int n, uint8_t* buffer) {
    if (failed_) return false;  // another band failed: stop early
    uint8_t* out[kMaxImages];
    for (size_t k = 0; k < images_.size(); k++) out[k] = buffer + images_[k]->offset * size_t(n);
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
    size_t line = 0;
    for (auto& im : images_) line = std::max(line, im->line);
    // Left unset: each is written before it is read, and our own deflate writes no out.
    Scratch scratch{std::unique_ptr<unsigned char[]>(new unsigned char[size_t(bandRows_) * line]),
                    std::unique_ptr<unsigned char[]>(new unsigned char[kOutBytes])};
    for (Task t{-1, 0}; !failed_ && Claim(t);) {
      Piece& p = *pieces_[size_t(t.piece)];
      int y = p.firstRow + t.band * bandRows_;
      int n = std::min(bandRows_, p.endRow - y);
      std::vector<uint8_t> band = TakeBuffer(size_t(n) * bandRowBytes_);
      if (!Rows(worker, y, n, band.data())) return;
      Deliver(size_t(t.piece), t.band, std::move(band), scratch);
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

  // The first piece that some image has not yet written whole.
  size_t Head() {
    size_t head = pieces_.size();
    for (auto& im : images_) {
      std::lock_guard<std::mutex> lock(im->mutex);
      head = std::min(head, im->head);
    }
    return head;
  }

  // The next band: the one after the band t this thread made, while no other thread has
  // it (a source that keeps the rows it made for the next row then uses them), else the next
  // in round-robin order. While too much output waits in memory, a band of the first piece
  // not yet written (whose output goes straight to the file), or, when all of its bands are
  // taken, nothing until it is written. While too many rendered rows wait for deflate,
  // nothing until it catches up. Neither wait can stall: the bands that are waited for are
  // all being rendered, and deflate takes them as they come.
  bool Claim(Task& t) {
    for (;;) {
      if (failed_) return false;
      bool wait = pending_ > bounds_.pending;
      if (!wait && held_ > bounds_.held) {
        size_t head = Head();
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
      if (t.piece >= 0 && t.band + 1 < pieces_[size_t(t.piece)]->bands && ClaimBand(t.piece, t.band + 1)) {
        t.band++;
        return true;
      }
      for (size_t i; (i = nextTask_.fetch_add(1)) < tasks_.size();)
        if (ClaimBand(tasks_[i].piece, tasks_[i].band)) {
          t = tasks_[i];
          return true;
        }
      return false;
    }
  }

  // Hands a rendered band to its piece, and deflates what is ready in order for each image
  // that no other thread is at (that thread then takes this band too). A band's buffer is
  // given back once every image has taken it.
  void Deliver(size_t index, int band, std::vector<uint8_t> rows, Scratch& scratch) {
    Piece& p = *pieces_[index];
    std::unique_lock<std::mutex> lock(p.mutex);
    pending_ += rows.size();
    p.ready[size_t(band)] = std::move(rows);
    p.isReady[size_t(band)] = 1;
    for (size_t k = 0; k < images_.size(); k++) {
      if (p.busy[k]) continue;
      p.busy[k] = 1;
      Image& im = *images_[k];
      Stream& stream = im.streams[index];
      while (p.next[k] < p.bands && p.isReady[size_t(p.next[k])]) {
        const int j = p.next[k];
        const uint8_t* data = p.ready[size_t(j)].data();
        const size_t n = p.ready[size_t(j)].size() / bandRowBytes_;
        lock.unlock();
        if (j == 0) stream.above.resize(im.rowBytes);
        bool ok = DeflateBand(im, index, j, data + im.offset * n, n * im.rowBytes, scratch);
        if (j + 1 == p.bands) std::vector<uint8_t>().swap(stream.above);
        lock.lock();
        p.next[k]++;
        if (--p.left[size_t(j)] == 0) {
          pending_ -= p.ready[size_t(j)].size();
          GiveBuffer(std::move(p.ready[size_t(j)]));
          caughtUp_.notify_all();
        }
        if (!ok) {
          p.busy[k] = 0;
          lock.unlock();
          return Fail("could not compress the image");
        }
      }
      p.busy[k] = 0;
      if (p.next[k] == p.bands) {
        p.next[k]++;  // finished once
        lock.unlock();
        Finished(im, index);
        lock.lock();
      }
    }
  }

  bool DeflateBand(Image& im, size_t index, int band, const uint8_t* rows, size_t size,
                   Scratch& scratch) {
    Stream& p = im.streams[index];
    const size_t rowBytes_ = im.rowBytes, line_ = im.line;
    const bool lastPiece = index + 1 == pieces_.size();
    const bool lastBand = band + 1 == pieces_[index]->bands;
    if (band == 0) {
      p.deflater = TakeDeflater();
      if (!p.deflater->Begin()) return false;
    }
    const int y = pieces_[index]->firstRow + band * bandRows_;
    const int n = int(size / rowBytes_);
    const size_t pixel = size_t(im.fmt.channels) * size_t(im.fmt.depth / 8);
    for (int r = 0; r < n; r++) {
      const uint8_t* cur = rows + size_t(r) * rowBytes_;
      const uint8_t* prev = r > 0 ? cur - rowBytes_ : p.haveAbove ? p.above.data() : nullptr;
      unsigned char* line = scratch.filtered.get() + size_t(r) * line_;
      if (std::binary_search(pieceStarts_.begin(), pieceStarts_.end(), y + r)) {
        // A piece's first row needs nothing of the piece before (whose rows may not be made
        // yet): its pixels less the pixel to the left, compressing nearly as well as Paeth.
        line[0] = kSubFilter;
        SubFilter(line + 1, cur, rowBytes_, pixel);
      } else if (prev) {
        line[0] = kPaethFilter;
        PaethFilter(line + 1, cur, prev, rowBytes_, pixel);
      } else {
        line[0] = kUpFilter;  // the first row is stored as it is, under the same filter byte
        std::memcpy(line + 1, cur, rowBytes_);
      }
    }
    std::memcpy(p.above.data(), rows + size_t(n - 1) * rowBytes_, rowBytes_);
    p.haveAbove = true;

    // This piece's share of the band's filtered bytes.
    const uint64_t bandBegin = uint64_t(y) * line_, bandEnd = bandBegin + uint64_t(n) * line_;
    const uint64_t from = std::max(bandBegin, p.begin), to = std::min(bandEnd, p.end);
    unsigned char* in = scratch.filtered.get() + (from - bandBegin);
    const size_t length = size_t(to - from);
    p.adler = DeflateAdler32(p.adler, in, length);
    const DeflateEnd end = !lastBand ? DeflateEnd::more : lastPiece ? DeflateEnd::stream : DeflateEnd::piece;
    bool ok = p.deflater->Add(in, length, end, scratch.out.get(), kOutBytes,
                              [&](const uint8_t* data, size_t bytes) { Output(im, index, data, bytes); });
    if (lastBand || !ok) GiveDeflater(std::move(p.deflater));
    return ok;
  }

  const PngSetRowSource& rows_;
  const PngMemoryBounds bounds_;
  const int height_;
  const bool byBytes_;
  std::vector<std::unique_ptr<Image>> images_;
  size_t bandRowBytes_ = 0;  // a row of every image
  int bandRows_ = 1;
  std::vector<std::unique_ptr<Piece>> pieces_;
  std::vector<int> pieceStarts_;  // the first rows of the pieces after the first, ascending
  std::vector<Task> tasks_;
  std::atomic<size_t> nextTask_{0};
  std::atomic<size_t> held_{0};     // bytes of output kept for pieces after the first
  std::atomic<size_t> pending_{0};  // bytes of rendered rows waiting for deflate
  std::mutex waitMutex_;
  std::mutex poolMutex_;
  std::vector<std::vector<uint8_t>> pool_;
  std::vector<std::unique_ptr<PieceDeflater>> deflaters_;
  std::condition_variable caughtUp_;
  std::mutex failMutex_;
  std::atomic<bool> failed_{false};
  std::string failure_;
};

bool FormatOk(const PngFormat& format) {
  return format.width >= 1 && format.height >= 1 && format.channels >= 1 && format.channels <= 4 &&
         (format.depth == 8 || format.depth == 16);
}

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
  if (!FormatOk(format)) {
    error = "unsupported image format";
    return false;
  }
  PngSetRowSource source = [&rows](int worker, int y, int count, uint8_t* const* out) {
    return rows(worker, y, count, out[0]);
  };
  Encoder encoder({PngImage{&sink, format}}, source, bounds, true);
  return encoder.Run(threads, error);
}

bool EncodePngSet(const std::vector<PngImage>& images, int threads, const PngSetRowSource& rows,
                  std::string& error, const PngMemoryBounds& bounds) {
  if (images.empty() || images.size() > size_t(kMaxImages)) {
    error = "no images, or too many, for one PNG set";
    return false;
  }
  for (const PngImage& im : images)
    if (!im.sink || !FormatOk(im.format) || im.format.width != images[0].format.width ||
        im.format.height != images[0].format.height) {
      error = "the images of a PNG set need a supported format and one size";
      return false;
    }
  Encoder encoder(images, rows, bounds, false);
  return encoder.Run(threads, error);
}
