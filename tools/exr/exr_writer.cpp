/*
 * Writes OpenEXR images in ZIP blocks, asking a row source for the pixels so that the whole image
 * need not be in memory. WriteExr turns planes into such a source for WriteExrFile, which runs a
 * Writer on a FileReplacer and commits only if that succeeds. Threads claim blocks in order, fill
 * and compress them on their own, and pass them to Done, which writes them in sequence under the
 * Writer's mutex. The row source is called from several threads at once, and for a pipe twice for
 * each row, so it must give the same values both times.
 */
#include "tools/exr/exr_writer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#endif

#include "platform/replace_file.h"
#include "platform/threads.h"

#define TINYEXR_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wclass-memaccess"
#pragma GCC diagnostic ignored "-Wcast-function-type"
#include <tinyexr.h>
#pragma GCC diagnostic pop

namespace {

// Fixed by the format for ZIP compression. Readers work out the number of blocks from it, so it is
// not free to tune.
constexpr int kBlockRows = 16;  // scanlines in a ZIP block
// What the threads may hold: their own block buffers (three a thread: the block, tinyexr's
// reordered copy, the compressed block) and the blocks made ahead of the one written next.
constexpr size_t kThreadBytes = size_t(96) << 20;
constexpr size_t kAheadBytes = size_t(48) << 20;

// Lowest byte first, as the format wants on any machine: 0x01020304 goes out as 04 03 02 01.
void Put32(std::vector<unsigned char>& v, uint32_t x) {
  for (int i = 0; i < 4; i++) v.push_back(uint8_t(x >> (8 * i)));
}

// The header as tinyexr writes a single-part scanline file, up to its end byte.
std::vector<unsigned char> Header(const ExrFormat& f, const std::vector<int>& order) {
  // The format's magic number, then version 2 with no flags set, which stands for a single-part
  // file of scanlines.
  std::vector<unsigned char> out = {0x76, 0x2f, 0x31, 0x01, 2, 0, 0, 0};
  std::vector<tinyexr::ChannelInfo> channels;
  // The channels are listed in the same order in which Store lays them out. If the two differed,
  // readers would swap channels.
  for (int c : order) {
    tinyexr::ChannelInfo info;
    info.name = f.channels[size_t(c)];
    info.pixel_type = TINYEXR_PIXELTYPE_FLOAT;
    // The requested type is the one that goes into the file.
    info.requested_pixel_type = f.float32 ? TINYEXR_PIXELTYPE_FLOAT : TINYEXR_PIXELTYPE_HALF;
    info.x_sampling = info.y_sampling = 1;
    info.p_linear = 0;
    channels.push_back(info);
  }
  std::vector<unsigned char> list;
  tinyexr::WriteChannelInfo(list, channels);
  tinyexr::WriteAttributeToMemory(&out, "channels", "chlist", list.data(), int(list.size()));
  const unsigned char zip = TINYEXR_COMPRESSIONTYPE_ZIP;
  tinyexr::WriteAttributeToMemory(&out, "compression", "compression", &zip, 1);
  std::vector<unsigned char> box;
  // The box holds its last pixel, not the size: 1920 by 1080 gives 0, 0, 1919, 1079.
  for (uint32_t v : {0u, 0u, uint32_t(f.width - 1), uint32_t(f.height - 1)}) Put32(box, v);
  tinyexr::WriteAttributeToMemory(&out, "dataWindow", "box2i", box.data(), int(box.size()));
  tinyexr::WriteAttributeToMemory(&out, "displayWindow", "box2i", box.data(), int(box.size()));
  const unsigned char increasingY = 0;
  tinyexr::WriteAttributeToMemory(&out, "lineOrder", "lineOrder", &increasingY, 1);
  auto floats = [](std::initializer_list<float> values) {
    std::vector<unsigned char> b;
    for (float v : values) {
      uint32_t u;
      std::memcpy(&u, &v, 4);
      Put32(b, u);
    }
    return b;
  };
  std::vector<unsigned char> one = floats({1.0f}), centre = floats({0.0f, 0.0f});
  tinyexr::WriteAttributeToMemory(&out, "pixelAspectRatio", "float", one.data(), 4);
  tinyexr::WriteAttributeToMemory(&out, "screenWindowCenter", "v2f", centre.data(), 8);
  tinyexr::WriteAttributeToMemory(&out, "screenWindowWidth", "float", one.data(), 4);
  out.push_back(0);
  return out;
}

// Writes one image in one call of Run. It keeps references to the replacer, the format and the row
// source, so these must outlive it.
class Writer {
 public:
  // The block count rounds up: 40 rows give (40 + 15) / 16 = 3 blocks, the last of 8 rows. The
  // sizes build on one another and so rely on the order in which the members are declared. Four
  // half channels at a width of 1920 make 8 bytes a pixel and 245760 bytes a block.
  Writer(FileReplacer& out, const ExrFormat& fmt, const ExrRowSource& rows)
      : out_(out), f_(out.stream()), fmt_(fmt), rows_(rows), blocks_((fmt.height + kBlockRows - 1) / kBlockRows),
        sampleBytes_(fmt.float32 ? 4 : 2), pixelBytes_(sampleBytes_ * fmt.channels.size()),
        blockBytes_(size_t(fmt.width) * size_t(std::min(kBlockRows, fmt.height)) * pixelBytes_) {
    for (size_t c = 0; c < fmt.channels.size(); c++) order_.push_back(int(c));
    // The format wants channels sorted by name. A stable sort keeps the caller's order where two
    // names are the same.
    std::stable_sort(order_.begin(), order_.end(),
                     [&](int a, int b) { return fmt.channels[size_t(a)] < fmt.channels[size_t(b)]; });
  }

  bool Run(int threads, std::string& error) {
    std::vector<unsigned char> header = Header(fmt_, order_);
    // With blocks of 245760 bytes the memory limit allows 136 threads. However large a block is,
    // one thread is left to do the work.
    threads = std::max(1, std::min({threads, blocks_, int(std::max<size_t>(1, kThreadBytes / (3 * blockBytes_)))}));
    // At least one block more than there are threads, even where that exceeds kAheadBytes. Eight
    // threads with the blocks above get min(16, 204) = 16.
    ahead_ = std::max(threads + 1, std::min(2 * threads, int(kAheadBytes / blockBytes_)));
    // The block table comes before the blocks: a file that can seek gets it filled in at the
    // end; a pipe gets the blocks made twice, the first time only to measure them.
    long start = std::ftell(f_);
    // Seeking to the place where the stream already is moves nothing but shows whether seeking
    // works.
    bool seekable = start >= 0 && std::fseek(f_, start, SEEK_SET) == 0;
#ifndef _WIN32
    int flags = fcntl(fileno(f_), F_GETFL);
    // In append mode each write goes to the end of the file wherever the position is, so the table
    // could not be filled in later.
    if (flags < 0 || (flags & O_APPEND)) seekable = false;
#endif
    // Where the first block starts: after the header and 8 bytes of table for each block.
    uint64_t at = header.size() + 8 * uint64_t(blocks_);
    if (!seekable) {
      measuring_ = true;
      if (!Blocks(threads, error)) return false;
      measuring_ = false;
      // Each block starts where the one before ends: from 324, sizes of 100 and 50 give offsets
      // 324 and 424.
      for (uint64_t size : sizes_) offsets_.push_back(at), at += size;
    }
    Write(header.data(), header.size());
    long table = std::ftell(f_);
    // A file that can seek gets zeros of the table's full length for now, which keep its place.
    std::vector<unsigned char> bytes = Table(seekable ? std::vector<uint64_t>(size_t(blocks_), 0) : offsets_);
    Write(bytes.data(), bytes.size());
    // Done collects the offsets again in the pass that writes. sizes_ stays, to be compared with.
    offsets_.clear();
    written_ = header.size() + 8 * uint64_t(blocks_);
    if (!Blocks(threads, error)) return false;
    if (seekable) {
      long end = std::ftell(f_);
      bytes = Table(offsets_);
      if (std::fseek(f_, table, SEEK_SET) != 0) writeFailed_ = true;
      Write(bytes.data(), bytes.size());
      // Leaves the stream after the last block, not in the middle of the file.
      if (std::fseek(f_, end, SEEK_SET) != 0) writeFailed_ = true;
    }
    // Write returns nothing, so a failure at any point since the start is reported here.
    if (writeFailed_ || std::ferror(f_)) {
      error = writeErrno_ ? std::strerror(writeErrno_) : "could not write the image";
      return false;
    }
    return true;
  }

 private:
  static std::vector<unsigned char> Table(const std::vector<uint64_t>& offsets) {
    std::vector<unsigned char> b;
    for (uint64_t o : offsets) Put32(b, uint32_t(o)), Put32(b, uint32_t(o >> 32));
    return b;
  }

  void Write(const void* data, size_t n) {
    // Only the first failure keeps its errno, since later ones may just follow from it.
    if (n && std::fwrite(data, 1, n, f_) != n && !writeFailed_) writeFailed_ = true, writeErrno_ = errno;
    out_.Wrote(n);
  }

  // Makes every block once, on the threads, and hands each on in order.
  bool Blocks(int threads, std::string& error) {
    // Both passes start from block 0. No lock is needed, as the threads are not running yet.
    claimed_ = next_ = 0;
    failed_ = false;
    RunOnThreads(threads, [this](int i) { Work(i); });  // fewer threads take up the blocks too
    if (failed_) error = failure_;
    return !failed_;
  }

  // The first reason wins. Waiting threads must be woken, because a failed block is never written
  // and the room they wait for would not come.
  void Fail(const char* why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_) failed_ = true, failure_ = why;
    wake_.notify_all();
  }

  // The buffers are made once for each thread and used again for every block it claims. Running
  // out of memory is caught here, as an exception that left the thread would end the program. If
  // it comes from within Done, the lock is released before Fail takes it.
  void Work(int worker) {
    try {
      std::vector<float> row(size_t(fmt_.width) * fmt_.channels.size());
      std::vector<unsigned char> raw(blockBytes_);
      std::vector<unsigned char> packed(compressBound(uLong(blockBytes_)));
      for (;;) {
        int b;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          // With ahead_ at 16 and block 3 next to be written, blocks up to 18 may be claimed.
          // Block 3 itself is already claimed by then, so its thread is not among those waiting
          // and the window moves on.
          wake_.wait(lock, [&] { return failed_ || claimed_ >= blocks_ || claimed_ - next_ < ahead_; });
          if (failed_ || claimed_ >= blocks_) return;
          b = claimed_++;
        }
        const int y0 = b * kBlockRows, count = std::min(kBlockRows, fmt_.height - y0);
        const size_t rawBytes = size_t(fmt_.width) * size_t(count) * pixelBytes_;
        for (int r = 0; r < count; r++) {
          // The worker's number goes along, so a source can keep separate state for each thread.
          if (!rows_(worker, y0 + r, row.data())) return Fail("the image could not be made");
          Store(row.data(), raw.data() + size_t(r) * size_t(fmt_.width) * pixelBytes_);
        }
        tinyexr::tinyexr_uint64 size = packed.size();
        tinyexr::CompressZip(packed.data(), size, raw.data(), static_cast<unsigned long>(rawBytes));
        std::vector<unsigned char> record;
        // A block starts with its first row and its packed length, 4 bytes each, hence the 8 added
        // to the size below. When measuring, the packed bytes are dropped and only the size
        // counts.
        Put32(record, uint32_t(y0));
        Put32(record, uint32_t(size));
        if (!measuring_) record.insert(record.end(), packed.begin(), packed.begin() + long(size));
        Done(b, std::move(record), 8 + size);
      }
    } catch (const std::bad_alloc&) {
      Fail("out of memory");
    }
  }

  // Block b is made: it and those after it that wait go out, in order.
  void Done(int b, std::vector<unsigned char> record, uint64_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    ready_[b] = {std::move(record), size};
    // With block 4 next and 5 and 6 waiting, the arrival of 4 sends out all three. Had 7 come
    // first, it would just be kept.
    for (auto it = ready_.find(next_); it != ready_.end(); it = ready_.find(next_)) {
      if (measuring_) {
        sizes_.push_back(it->second.second);
      } else {
        // Made again for a pipe, a block must come out as it was measured.
        if (!sizes_.empty() && sizes_[size_t(next_)] != it->second.second && !failed_)
          failed_ = true, failure_ = "the image changed between its two passes";
        offsets_.push_back(written_);
        Write(it->second.first.data(), it->second.first.size());
        written_ += it->second.second;
      }
      ready_.erase(it);
      next_++;
    }
    // next_ may have moved on, which makes room for threads that wait to claim.
    wake_.notify_all();
  }

  // One row into the block: the channels sorted by name, each a run of little-endian values.
  void Store(const float* row, unsigned char* out) const {
    // The source gives a row channel by channel, width values each. For R, G, B the sorted order
    // is 2, 1, 0, so B is read first, from 2 * width.
    for (int c : order_) {
      const float* in = row + size_t(c) * size_t(fmt_.width);
      for (int x = 0; x < fmt_.width; x++, out += sampleBytes_) {
        tinyexr::FP32 f;
        f.f = in[x];
        uint32_t v = f.u;
        // A half fills the low 16 bits, and the loop below then writes just those two bytes.
        if (!fmt_.float32) v = tinyexr::float_to_half_full(f).u;
        for (size_t i = 0; i < sampleBytes_; i++) out[i] = uint8_t(v >> (8 * i));
      }
    }
  }

  FileReplacer& out_;
  // The stream belongs to out_ and is not closed here.
  std::FILE* f_;
  const ExrFormat& fmt_;
  const ExrRowSource& rows_;
  const int blocks_;
  const size_t sampleBytes_, pixelBytes_, blockBytes_;
  std::vector<int> order_;  // the source's channel for each channel of the file
  int ahead_ = 1;
  bool measuring_ = false;
  // sizes_ is filled only by the measuring pass, so it stays empty for a file that can seek.
  std::vector<uint64_t> sizes_, offsets_;
  uint64_t written_ = 0;

  std::mutex mutex_;  // guards what follows, and the writes
  std::condition_variable wake_;
  // The next block to give to a thread and the next to write. The difference is the number of
  // blocks being made or waiting.
  int claimed_ = 0, next_ = 0;
  // Blocks that are done before their turn, by number. The size is kept apart from the bytes
  // because a measured block has no data.
  std::map<int, std::pair<std::vector<unsigned char>, uint64_t>> ready_;
  bool failed_ = false;
  std::string failure_;
  bool writeFailed_ = false;
  int writeErrno_ = 0;
};

}  // namespace

bool WriteExrFile(const std::string& path, const ExrFormat& format, int threads, const ExrRowSource& rows,
                  std::string& error) {
  // Must come before the Writer is made: a width of 0 or no channels would give blocks of 0 bytes,
  // and Run divides by that size.
  if (format.channels.empty() || format.width < 1 || format.height < 1) {
    error = path + ": nothing to write";
    return false;
  }
  FileReplacer out;
  if (!out.Begin(path, &error)) return false;
  Writer writer(out, format, rows);
  std::string why;
  if (!writer.Run(threads, why)) {
    out.Discard();
    error = path + ": " + why;
    return false;
  }
  return out.Commit(&error);
}

// Each plane holds width * height values, row after row, and must stay valid until the call
// returns.
bool WriteExr(const std::string& path, int width, int height, const std::vector<ExrPlane>& planes, bool float32,
              std::string& error) {
  ExrFormat format;
  format.width = width, format.height = height, format.float32 = float32;
  for (const ExrPlane& p : planes) format.channels.push_back(p.name);
  return WriteExrFile(path, format, 1, [&](int, int y, float* out) {
    // copy_n returns the end of what it wrote, so the next plane's row follows directly, as Store
    // expects.
    for (const ExrPlane& p : planes) out = std::copy_n(p.values + size_t(y) * size_t(width), width, out);
    return true;
  }, error);
}
