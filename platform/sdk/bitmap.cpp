/*
 * Stores pictures as rows of 16-bit colour pixels and turns them into numbered viewport textures.
 * The manager creates a bitmap, its pixels are written and read as row spans, and a texture handle
 * copies every row when constructed, so it doesn't need the bitmap afterwards. One atomic counter,
 * shared by all handles, tracks how many exist.
 */
#include "platform/sdk/bitmap.h"

#include <atomic>

int Bitmap::PutPixels(int x, int y, int pixels, BMM_Color_64* ptr) {
  if (y < 0 || y >= h_ || pixels < 0) return 0;
  int done = 0;
  for (int i = 0; i < pixels; i++) {
    int cx = x + i;
    // A skipped pixel keeps its place in ptr: x = -2 with 5 pixels puts ptr[2] in column 0, and
    // the call returns 0.
    if (cx < 0 || cx >= w_) continue;
    pixels_[size_t(y) * size_t(w_) + size_t(cx)] = ptr[i];
    done++;
  }
  return done == pixels ? 1 : 0;
}

int Bitmap::GetPixels(int x, int y, int pixels, BMM_Color_64* ptr) {
  if (y < 0 || y >= h_ || pixels < 0) return 0;
  int done = 0;
  for (int i = 0; i < pixels; i++) {
    int cx = x + i;
    // Entries of ptr outside the row keep their old contents.
    if (cx < 0 || cx >= w_) continue;
    ptr[i] = pixels_[size_t(y) * size_t(w_) + size_t(cx)];
    done++;
  }
  return done == pixels ? 1 : 0;
}

Bitmap* BitmapManager::Create(BitmapInfo* bi) {
  if (!bi || (bi->Type() != BMM_TRUE_32 && bi->Type() != BMM_TRUE_64)) return nullptr;
  return new Bitmap(bi->Width(), bi->Height());
}

namespace {
BitmapManager theDefaultManager;
std::atomic<int> liveHandles{0};
}  // namespace

BitmapManager* TheManager = &theDefaultManager;

PixelTexHandle::PixelTexHandle(DWORD handle, Bitmap* bm, int symflags) : handle_(handle), sym_(symflags) {
  liveHandles++;
  // Without a bitmap the handle stays 0 by 0 but is still counted, matching the destructor's
  // decrement.
  if (!bm) return;
  w_ = bm->Width();
  h_ = bm->Height();
  pixels_.resize(size_t(w_) * size_t(h_));
  for (int y = 0; y < h_; y++) bm->GetPixels(0, y, w_, pixels_.data() + size_t(y) * size_t(w_));
}

PixelTexHandle::~PixelTexHandle() { liveHandles--; }

int PixelTexHandle::Live() { return liveHandles; }

TexHandle* PixelTexHandleMaker::CreateHandle(Bitmap* bm, int symflags, int) {
  if (!bm) return nullptr;
  made_++;
  // Numbering is shared by all makers and starts at 1.
  static DWORD next = 1;
  last_ = new PixelTexHandle(next++, bm, symflags);
  return last_;
}
