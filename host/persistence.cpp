// A map's own chunks in the scene file (its common material data, the key count, one
// chunk per key) and its cloning.
#include <new>

#include "host/texmap.h"

namespace {

void PutLE(uint8_t* p, int32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

int32_t GetLE(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

IOResult VelmaraTexmap::Save(ISave* isave) {
  ULONG nb;
  isave->BeginChunk(HEADER_CHUNK);
  IOResult r = MtlBase::Save(isave);
  if (r != IO_OK) return r;
  isave->EndChunk();

  uint8_t b[16];
  PutLE(b, gradient.keyCount);
  isave->BeginChunk(KEY_COUNT_CHUNK);
  isave->Write(b, 4, &nb);
  isave->EndChunk();

  for (int i = 1; i <= UsableKeyCount(gradient); i++) {
    const GradientKey& k = gradient.keys[i];
    PutLE(b, k.position);
    PutLE(b + 4, k.red);
    PutLE(b + 8, k.green);
    PutLE(b + 12, k.blue);
    isave->BeginChunk((unsigned short)(KEY_CHUNK_BASE + i));
    isave->Write(b, 16, &nb);
    isave->EndChunk();
  }
  return IO_OK;
}

// Values are taken as stored, except that the table never holds more than its 499 keys,
// and a body shorter than its field leaves the field as it was.
IOResult VelmaraTexmap::Load(ILoad* iload) {
  ULONG nb;
  uint8_t b[16];
  while (iload->OpenChunk() == IO_OK) {
    IOResult r = IO_OK;
    int id = iload->CurChunkID();
    if (id == HEADER_CHUNK) {
      r = MtlBase::Load(iload);
    } else if (id == KEY_COUNT_CHUNK) {
      if (iload->Read(b, 4, &nb) == IO_OK && nb == 4) {
        int32_t count = GetLE(b);
        gradient.keyCount = count > kMaxKeys ? kMaxKeys : count;
      }
    } else if (id > KEY_CHUNK_BASE && id <= KEY_CHUNK_BASE + kMaxKeys) {
      int i = id - KEY_CHUNK_BASE;
      if (i <= gradient.keyCount && iload->Read(b, 16, &nb) == IO_OK && nb == 16)
        gradient.keys[i] = {GetLE(b), GetLE(b + 4), GetLE(b + 8), GetLE(b + 12)};
    }
    iload->CloseChunk();
    if (r != IO_OK) return r;
  }
  return IO_OK;
}

RefTargetHandle VelmaraTexmap::Clone(RemapDir& remap) {
  VelmaraTexmap* m = new (std::nothrow) VelmaraTexmap();
  if (!m) return nullptr;
  *static_cast<MtlBase*>(m) = *static_cast<MtlBase*>(this);
  m->ReplaceReference(0, remap.CloneRef(pblock), TRUE);
  m->ReplaceReference(1, remap.CloneRef(uvGen), TRUE);
  m->gradient.keyCount = gradient.keyCount;
  for (int i = 1; i <= UsableKeyCount(gradient); i++) m->gradient.keys[i] = gradient.keys[i];
  m->ivalid = NEVER;
  return m;
}
