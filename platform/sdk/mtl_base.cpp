/*
 * Saves, loads and copies the data common to materials, and renders a texture map into a bitmap.
 * Saving writes one chunk per field, and loading accepts them in any order until the current level
 * ends. Rendering updates the map for the requested time, then evaluates it once per pixel.
 */
#include "platform/sdk/mtl_base.h"

#include <vector>

#include "platform/sdk/bitmap.h"
#include "platform/sdk/chunk_io.h"

namespace {

// Chunks of the common material data.
constexpr unsigned short kNameChunk = 0x1000;
constexpr unsigned short kFlagsChunk = 0x1010;
constexpr unsigned short kGBufChunk = 0x1020;
constexpr unsigned short kSlotChunk = 0x1030;
// Bounds the buffer that Load allocates from a length in the stream.
constexpr ULONG kMaxNameLength = 1024;

IOResult WriteChunk(ISave* isave, unsigned short id, const void* p, ULONG n) {
  ULONG written = 0;
  isave->BeginChunk(id);
  IOResult r = isave->Write(p, n, &written);
  // Ended even after a failed write, so that the chunk nesting stays balanced.
  isave->EndChunk();
  return r == IO_OK && written == n ? IO_OK : IO_ERROR;
}

IOResult WriteU32Chunk(ISave* isave, unsigned short id, uint32_t v) {
  std::vector<uint8_t> b;
  PutU32(b, v);
  return WriteChunk(isave, id, b.data(), 4);
}

}  // namespace

MtlBase& MtlBase::operator=(const MtlBase& m) {
  if (this != &m) {
    name = m.name;
    mtlFlags = m.mtlFlags;
    gbufID = m.gbufID;
    defaultSlotType = m.defaultSlotType;
  }
  return *this;
}

IOResult MtlBase::Save(ISave* isave) {
  IOResult r = WriteChunk(isave, kNameChunk, name.data(), ULONG(name.Length()));
  if (r == IO_OK) r = WriteU32Chunk(isave, kFlagsChunk, uint32_t(mtlFlags));
  if (r == IO_OK) r = WriteU32Chunk(isave, kGBufChunk, uint32_t(gbufID));
  if (r == IO_OK) r = WriteU32Chunk(isave, kSlotChunk, uint32_t(defaultSlotType));
  return r;
}

IOResult MtlBase::Load(ILoad* iload) {
  IOResult r;
  // A field without a chunk keeps its value, a repeated chunk overrides the earlier one, and
  // unknown chunks are skipped by CloseChunk.
  while ((r = iload->OpenChunk()) == IO_OK) {
    unsigned short id = iload->CurChunkID();
    ULONG len = iload->CurChunkLength();
    uint8_t b[4];
    ULONG n = 0;
    IOResult body = IO_OK;
    switch (id) {
      case kNameChunk: {
        if (len > kMaxNameLength) {
          body = IO_ERROR;
          break;
        }
        // The extra zero byte terminates the name, which the stream stores without one.
        std::vector<char> s(len + 1, 0);
        if (len) body = iload->Read(s.data(), len, &n);
        if (body == IO_OK) name = s.data();
        break;
      }
      case kFlagsChunk:
      case kGBufChunk:
      case kSlotChunk:
        if (len != 4) {
          body = IO_ERROR;
          break;
        }
        body = iload->Read(b, 4, &n);
        if (body != IO_OK) break;
        if (id == kFlagsChunk) mtlFlags = GetU32(b);
        else if (id == kGBufChunk) gbufID = GetU32(b);
        else defaultSlotType = int(GetU32(b));
        break;
      default:
        break;
    }
    // Closed before the error is returned, so the caller is back at its own level.
    iload->CloseChunk();
    if (body != IO_OK) return IO_ERROR;
  }
  return r == IO_END ? IO_OK : IO_ERROR;
}

namespace {

class RenderContext : public ShadeContext {
 public:
  Point3 uvw;
  Point3 duvw;
  Point3 UVW(int) override { return uvw; }
  Point3 DUVW(int) override { return duvw; }
  void DPdUVW(Point3 dP[3], int) override { dP[0] = dP[1] = dP[2] = Point3(); }
};

WORD Channel16(float c) {
  float s = c * 65535.0f;
  // Written as a negation so that NaN also gives 0. In-range values are truncated: 0.5 gives
  // 32767.
  if (!(s > 0.0f)) return 0;
  if (s >= 65535.0f) return 65535;
  return WORD(s);
}

}  // namespace

void Texmap::RenderBitmap(TimeValue t, Bitmap* bm, float, BOOL) {
  if (!bm) return;
  Interval valid = FOREVER;
  // Must precede EvalColor so that the map is evaluated for time t.
  Update(t, valid);
  int w = bm->Width(), h = bm->Height();
  std::vector<BMM_Color_64> row(size_t(w > 0 ? w : 0));
  RenderContext sc;
  sc.duvw = Point3(w ? 1.0f / float(w) : 0.0f, h ? 1.0f / float(h) : 0.0f, 0.0f);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      // Samples pixel centres with v running upwards while rows run down. In a 4 by 2 bitmap,
      // pixel (0, 0) gets u = 0.125 and v = 0.75.
      sc.uvw = Point3((float(x) + 0.5f) / float(w), 1.0f - (float(y) + 0.5f) / float(h), 0.0f);
      AColor c = EvalColor(sc);
      row[size_t(x)] = {Channel16(c.r), Channel16(c.g), Channel16(c.b), Channel16(c.a)};
    }
    bm->PutPixels(0, y, w, row.data());
  }
}
