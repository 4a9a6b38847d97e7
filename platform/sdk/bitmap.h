// Bitmaps of 16-bit channels made by the bitmap manager, and texture handles for viewports.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/sdk/max_types.h"

#define BMM_TRUE_32 6
#define BMM_TRUE_64 7

struct BMM_Color_64 {
  WORD r, g, b, a;
};

class BitmapInfo {
 public:
  void SetName(const char* n) { name_ = n; }
  const char* Name() const { return name_; }
  void SetWidth(WORD w) { width_ = w; }
  void SetHeight(WORD h) { height_ = h; }
  void SetType(int t) { type_ = t; }
  WORD Width() const { return width_; }
  WORD Height() const { return height_; }
  int Type() const { return type_; }

 private:
  TSTR name_;
  WORD width_ = 0, height_ = 0;
  int type_ = BMM_TRUE_32;
};

class Bitmap {
 public:
  Bitmap(int width, int height) : w_(width), h_(height), pixels_(size_t(width) * size_t(height)) {}
  virtual ~Bitmap() = default;
  int Width() const { return w_; }
  int Height() const { return h_; }
  // Copies pixels into row y from column x; the part that falls outside is dropped. Answers 1
  // when all of it fitted.
  virtual int PutPixels(int x, int y, int pixels, BMM_Color_64* ptr);
  virtual int GetPixels(int x, int y, int pixels, BMM_Color_64* ptr);
  virtual void DeleteThis() { delete this; }

 private:
  int w_, h_;
  std::vector<BMM_Color_64> pixels_;
};

class BitmapManager {
 public:
  virtual ~BitmapManager() = default;
  // A new bitmap of the described size, or null.
  virtual Bitmap* Create(BitmapInfo* bi);
};

extern BitmapManager* TheManager;

class TexHandle {
 public:
  virtual ~TexHandle() = default;
  virtual DWORD GetHandle() = 0;
  virtual void DeleteThis() = 0;
};

class TexHandleMaker {
 public:
  virtual ~TexHandleMaker() = default;
  // Edge length of the square bitmaps the viewport wants.
  virtual int Size() = 0;
  virtual TexHandle* CreateHandle(Bitmap* bm, int symflags = 0, int extraFlags = 0) = 0;
};

// A viewport texture that keeps a copy of its bitmap's pixels.
class PixelTexHandle : public TexHandle {
 public:
  PixelTexHandle(DWORD handle, Bitmap* bm, int symflags);
  ~PixelTexHandle() override;
  DWORD GetHandle() override { return handle_; }
  void DeleteThis() override { delete this; }

  int Width() const { return w_; }
  int Height() const { return h_; }
  int SymFlags() const { return sym_; }
  const BMM_Color_64& Pixel(int x, int y) const { return pixels_[size_t(y) * size_t(w_) + size_t(x)]; }
  static int Live();  // handles not yet deleted

 private:
  DWORD handle_;
  int w_ = 0, h_ = 0, sym_;
  std::vector<BMM_Color_64> pixels_;
};

// The host's maker of viewport textures: copies each bitmap into a numbered handle.
class PixelTexHandleMaker : public TexHandleMaker {
 public:
  explicit PixelTexHandleMaker(int size) : size_(size) {}
  int Size() override { return size_; }
  TexHandle* CreateHandle(Bitmap* bm, int symflags = 0, int extraFlags = 0) override;
  int Made() const { return made_; }
  PixelTexHandle* Last() const { return last_; }

 private:
  int size_;
  int made_ = 0;
  PixelTexHandle* last_ = nullptr;
};
