// The map's preview bitmap for shaded viewports and the cached texture handle made from it.
#include <memory>
#include <new>

#include "engine/pattern_batch.h"
#include "host/host_noise.h"
#include "host/texmap.h"

// Keys from files may hold any value, so the scaled channel is clamped before it becomes an
// integer (out of range, the conversion would be undefined); truncation toward zero.
WORD VelmaraTexmap::ToChannel16(float c) {
  float s = c * 65535.0f;
  if (!(s > 0.0f)) return 0;
  if (s >= 65535.0f) return 65535;
  return WORD(s);
}

void VelmaraTexmap::DiscardTexHandle() {
  if (texHandle) {
    texHandle->DeleteThis();
    texHandle = nullptr;
  }
}

void VelmaraTexmap::ActivateTexDisplay(BOOL onoff) {
  if (!onoff) DiscardTexHandle();
}

DWORD VelmaraTexmap::GetActiveTexHandle(TimeValue t, TexHandleMaker& thmaker) {
  if (texHandle) {
    if (texHandleValid.InInterval(t)) return texHandle->GetHandle();
    DiscardTexHandle();
  }
  Interval valid = NEVER;
  Update(t, valid);
  int size = thmaker.Size();
  Bitmap* bitmap = BuildBitmap(size);
  if (!bitmap) return 0;
  texHandle = thmaker.CreateHandle(bitmap, uvGen->SymFlags(), 0);
  bitmap->DeleteThis();
  if (!texHandle) return 0;
  texHandleValid = FOREVER;
  return texHandle->GetHandle();
}

Bitmap* VelmaraTexmap::BuildBitmap(int size) {
  // The description holds 16-bit sizes; a size it cannot hold gets no bitmap.
  if (size < 0 || size > 0xFFFF) return nullptr;
  BitmapInfo bi;
  bi.SetName("VelmaraTexmap");
  bi.SetWidth(WORD(size));
  bi.SetHeight(WORD(size));
  bi.SetType(BMM_TRUE_32);
  Bitmap* bm = TheManager->Create(&bi);
  if (!bm) return nullptr;
  std::unique_ptr<BMM_Color_64[]> row(new (std::nothrow) BMM_Color_64[size_t(size)]());
  if (!row) {
    bm->DeleteThis();
    return nullptr;
  }
  float d = size > 0 ? 1.0f / float(size) : 0.0f;
  float v = 1.0f - 0.5f * d;
  // A row goes through the pattern a chunk at a time; u runs on by the same additions of d
  // from chunk to chunk, so every pixel sees the u it would one at a time.
  constexpr int kChunk = 64;
  float us[kChunk], vs[kChunk];
  AColor cs[kChunk];
  for (int y = 0; y < size; y++) {
    float u = 0.0f;
    for (int x0 = 0; x0 < size; x0 += kChunk) {
      int m = size - x0 < kChunk ? size - x0 : kChunk;
      for (int k = 0; k < m; k++) {
        us[k] = u;
        vs[k] = v;
        u = u + d;
      }
      EvalPatternRow(HostNoiseBatch(), settings, gradient, us, vs, m, cs);
      for (int k = 0; k < m; k++)
        row[size_t(x0 + k)] = {ToChannel16(cs[k].r), ToChannel16(cs[k].g), ToChannel16(cs[k].b), 0xFFFF};
    }
    bm->PutPixels(0, y, size, row.get());
    v = v - d;
  }
  return bm;
}
