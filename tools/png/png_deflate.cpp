#include "tools/png/png_deflate.h"

#include <zlib.h>

#include <algorithm>

#include "tools/png/adler32.h"

#if defined(VELMARA_PNG_OWN)
#include "tools/png/band_deflate.h"
#elif defined(VELMARA_PNG_ISAL)
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

namespace {

// Chosen by measurement. zlib: level 1 with the Up filter wrote in a fifth of the time of
// level 6 with per-row filter choice, for a file about a third larger. igzip: level 1 took
// a quarter of zlib level 1's time on the default 1024 colour image, for files 9 % smaller
// in colour, 6 % in bump and 2 % larger in 16-bit values; level 2 gained 1 % on them for up
// to a tenth more time.
constexpr int kLevel = 1;

}  // namespace

#if defined(VELMARA_PNG_OWN)

struct PieceDeflater::State {
  BandDeflater d;
};

bool PieceDeflater::Begin() {
  if (!state_) state_.reset(new State);
  BandDeflateBegin(state_->d);
  return true;
}

bool PieceDeflater::Add(const uint8_t* in, size_t n, DeflateEnd end, uint8_t*, size_t outSize,
                        const std::function<void(const uint8_t*, size_t)>& emit) {
  struct Context {
    const std::function<void(const uint8_t*, size_t)>& emit;
    size_t most;
  } context{emit, outSize};
  BandDeflate(state_->d, in, n, end, [](void* c, const uint8_t* data, size_t bytes) {
    const Context& to = *static_cast<Context*>(c);
    for (size_t at = 0; at < bytes; at += to.most) to.emit(data + at, std::min(to.most, bytes - at));
  }, &context);
  return true;
}

PieceDeflater::~PieceDeflater() = default;

const char* DeflateName() { return "our own band deflate"; }

#elif defined(VELMARA_PNG_ISAL)

struct PieceDeflater::State {
  isal_zstream z{};
  uint8_t level[ISAL_DEF_LVL1_DEFAULT];  // igzip's own working memory: it needs no zeros
};

bool PieceDeflater::Begin() {
  if (!state_) state_.reset(new State);
  isal_zstream& z = state_->z;
  isal_deflate_init(&z);
  z.level = kLevel;
  z.level_buf = state_->level;
  z.level_buf_size = sizeof state_->level;
  z.gzip_flag = IGZIP_DEFLATE;
  return true;
}

bool PieceDeflater::Add(const uint8_t* in, size_t n, DeflateEnd end, uint8_t* out, size_t outSize,
                        const std::function<void(const uint8_t*, size_t)>& emit) {
  isal_zstream& z = state_->z;
  z.next_in = const_cast<uint8_t*>(in);
  z.avail_in = uint32_t(n);
  z.end_of_stream = end == DeflateEnd::stream;
  z.flush = end == DeflateEnd::piece ? SYNC_FLUSH : NO_FLUSH;
  for (;;) {
    z.next_out = out;
    z.avail_out = uint32_t(outSize);
    const uint32_t before = z.avail_in;
    if (isal_deflate(&z) != COMP_OK) return false;
    const size_t made = outSize - z.avail_out;
    if (made) emit(out, made);
    // Room left in out with all input taken means the flush asked for is done too.
    if (end == DeflateEnd::stream ? z.internal_state.state == ZSTATE_END : z.avail_in == 0 && z.avail_out > 0)
      return true;
    if (!made && z.avail_in == before) return false;  // no progress possible
  }
}

PieceDeflater::~PieceDeflater() = default;

uint32_t DeflateAdler32(uint32_t adler, const uint8_t* data, size_t n) { return isal_adler32(adler, data, n); }
uint32_t DeflateCrc32(uint32_t crc, const uint8_t* data, size_t n) { return n ? crc32_gzip_refl(crc, data, n) : crc; }
const char* DeflateName() { return "ISA-L igzip, level 1"; }

#else

struct PieceDeflater::State {
  z_stream z = {};
};

bool PieceDeflater::Begin() {
  if (state_) return deflateReset(&state_->z) == Z_OK;
  auto state = std::make_unique<State>();
  if (deflateInit2(&state->z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  state_ = std::move(state);
  return true;
}

bool PieceDeflater::Add(const uint8_t* in, size_t n, DeflateEnd end, uint8_t* out, size_t outSize,
                        const std::function<void(const uint8_t*, size_t)>& emit) {
  z_stream& z = state_->z;
  z.next_in = const_cast<uint8_t*>(in);
  z.avail_in = uInt(n);
  const int flush = end == DeflateEnd::more ? Z_NO_FLUSH : end == DeflateEnd::piece ? Z_SYNC_FLUSH : Z_FINISH;
  for (;;) {
    z.next_out = out;
    z.avail_out = uInt(outSize);
    int status = deflate(&z, flush);
    bool stuck = status == Z_BUF_ERROR && z.avail_out > 0;  // no progress possible
    if ((status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) || (stuck && flush == Z_FINISH))
      return false;
    const size_t made = outSize - z.avail_out;
    if (made) emit(out, made);
    if (status == Z_STREAM_END) return true;
    // All taken in, and flushed if asked.
    if (flush != Z_FINISH && z.avail_in == 0 && z.avail_out > 0) return true;
  }
}

PieceDeflater::~PieceDeflater() {
  if (state_) deflateEnd(&state_->z);
}

const char* DeflateName() { return "zlib, level 1"; }

#endif

#ifndef VELMARA_PNG_ISAL
uint32_t DeflateAdler32(uint32_t adler, const uint8_t* data, size_t n) { return Adler32(adler, data, n); }
uint32_t DeflateCrc32(uint32_t crc, const uint8_t* data, size_t n) {
  return n ? uint32_t(crc32(crc, data, uInt(n))) : crc;  // a null buffer would restart the crc
}
#endif

PieceDeflater::PieceDeflater() = default;

// zlib takes the length as a long, 32 bits on Windows: the encoder keeps its pieces below 2 GB.
uint32_t DeflateAdler32Combine(uint32_t a, uint32_t b, uint64_t lengthB) {
  return uint32_t(adler32_combine(a, b, z_off_t(lengthB)));
}
uint32_t DeflateCrc32Combine(uint32_t a, uint32_t b, uint64_t lengthB) {
  return uint32_t(crc32_combine(a, b, z_off_t(lengthB)));
}
