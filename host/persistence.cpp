// A map's own chunks in the scene file (its common material data, the key count, one
// chunk per key) and its cloning.
#include <new>

#include "engine/gradient_key_codec.h"
#include "host/texmap.h"

IOResult VelmaraTexmap::Save(ISave* isave) {
  ULONG nb;
  isave->BeginChunk(HEADER_CHUNK);
  IOResult r = MtlBase::Save(isave);
  if (r != IO_OK) return r;
  isave->EndChunk();

  uint8_t b[kStoredKeyBytes];
  EncodeStoredInt(gradient.keyCount, b);
  isave->BeginChunk(KEY_COUNT_CHUNK);
  isave->Write(b, kStoredIntBytes, &nb);
  isave->EndChunk();

  for (int i = 1; i <= UsableKeyCount(gradient); i++) {
    EncodeStoredKey(gradient.keys[i], b);
    isave->BeginChunk((unsigned short)(KEY_CHUNK_BASE + i));
    isave->Write(b, kStoredKeyBytes, &nb);
    isave->EndChunk();
  }
  return IO_OK;
}

// Values are taken as stored, except that the table never holds more than its 499 keys,
// and a body shorter than its field leaves the field as it was.
IOResult VelmaraTexmap::Load(ILoad* iload) {
  ULONG nb;
  uint8_t b[kStoredKeyBytes];
  while (iload->OpenChunk() == IO_OK) {
    IOResult r = IO_OK;
    int id = iload->CurChunkID();
    if (id == HEADER_CHUNK) {
      r = MtlBase::Load(iload);
    } else if (id == KEY_COUNT_CHUNK) {
      if (iload->Read(b, kStoredIntBytes, &nb) == IO_OK && nb == kStoredIntBytes) {
        int32_t count = DecodeStoredInt(b);
        gradient.keyCount = count > kMaxKeys ? kMaxKeys : count;
      }
    } else if (id > KEY_CHUNK_BASE && id <= KEY_CHUNK_BASE + kMaxKeys) {
      int i = id - KEY_CHUNK_BASE;
      if (i <= gradient.keyCount && iload->Read(b, kStoredKeyBytes, &nb) == IO_OK && nb == kStoredKeyBytes)
        gradient.keys[i] = DecodeStoredKey(b);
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
