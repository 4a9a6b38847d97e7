/*
 * Builds the map's bitmap and texture handle through a substitute bitmap manager and checks pixel
 * values, caching and release. The fixture installs its manager in the global TheManager before it
 * creates the map, so BuildBitmap gets bitmaps that log their rows and count their deletion.
 * GetActiveTexHandle passes such a bitmap to a handle maker, releases it, and keeps the handle in
 * the map until it is discarded or its interval misses the time asked for.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "host/param_block.h"
#include "tests/host/host_test_util.h"

namespace {

// Bitmaps that record the rows written into them.
class RecordingBitmap : public Bitmap {
 public:
  RecordingBitmap(int w, int h) : Bitmap(w, h) {}
  int PutPixels(int x, int y, int n, BMM_Color_64* p) override {
    calls.push_back({x, y, n});
    return Bitmap::PutPixels(x, y, n, p);
  }
  // The count is a static because it is read after the bitmap is gone. Nothing sets it back
  // between tests, so a test compares it with the value it had at the start.
  void DeleteThis() override {
    deleted++;
    delete this;
  }
  struct Call {
    int x, y, n;
  };
  std::vector<Call> calls;
  static int deleted;
};
int RecordingBitmap::deleted = 0;

class RecordingManager : public BitmapManager {
 public:
  // The request is recorded before the failure check, so a refused one leaves its name and size
  // too. last is not cleared when its bitmap is deleted: read through it only while that bitmap is
  // alive.
  Bitmap* Create(BitmapInfo* bi) override {
    name = bi->Name();
    width = bi->Width(), height = bi->Height(), type = bi->Type();
    if (fail) return nullptr;
    last = new RecordingBitmap(bi->Width(), bi->Height());
    return last;
  }
  bool fail = false;
  TSTR name;
  int width = -1, height = -1, type = -1;
  RecordingBitmap* last = nullptr;
};

// Swaps the host's bitmap manager for the length of a test.
class TexDisplay : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = TheManager;
    TheManager = &manager;
    map = NewMap();
  }
  // The map goes first, as its destructor drops a cached handle; the live count can be zero only
  // after that. A test that leaves a handle behind fails here.
  void TearDown() override {
    map->DeleteThis();
    TheManager = saved_;
    EXPECT_EQ(PixelTexHandle::Live(), 0);
  }
  RecordingManager manager;
  VelmaraTexmap* map = nullptr;

 private:
  BitmapManager* saved_ = nullptr;
};

// Truncates and does not clamp, so it fits only channels in 0 to 1: 0.5 gives 32767.5 and so
// 32767.
WORD Expected16(float c) { return WORD(c * 65535.0f); }

TEST_F(TexDisplay, SizeFourSamplesRowCentresAndColumnEdges) {
  Interval v = FOREVER;
  map->Update(0, v);
  Bitmap* bm = map->BuildBitmap(4);
  ASSERT_EQ(bm, manager.last);
  EXPECT_STREQ(manager.name, "VelmaraTexmap");
  EXPECT_EQ(manager.width, 4);
  EXPECT_EQ(manager.height, 4);
  EXPECT_EQ(manager.type, 6);
  ASSERT_EQ(manager.last->calls.size(), 4u);
  // The step is 1/4. u starts at 0, while v starts half a step below 1, at 1 - 0.125 = 0.875, and
  // falls from row to row. Quarters and eighths are exact in binary, so these literals equal the
  // map's running sums.
  const float us[] = {0.0f, 0.25f, 0.5f, 0.75f};
  const float vs[] = {0.875f, 0.625f, 0.375f, 0.125f};
  int distinct = 0;
  BMM_Color_64 first{};
  for (int y = 0; y < 4; y++) {
    EXPECT_EQ(manager.last->calls[size_t(y)].x, 0);
    EXPECT_EQ(manager.last->calls[size_t(y)].y, y);
    EXPECT_EQ(manager.last->calls[size_t(y)].n, 4);
    BMM_Color_64 row[4];
    bm->GetPixels(0, y, 4, row);
    for (int x = 0; x < 4; x++) {
      AColor c = EvalPattern(map->settings, map->gradient, us[x], vs[y]);
      EXPECT_EQ(row[x].r, Expected16(c.r)) << x << "," << y;
      EXPECT_EQ(row[x].g, Expected16(c.g));
      EXPECT_EQ(row[x].b, Expected16(c.b));
      EXPECT_EQ(row[x].a, 0xFFFF);
      if (x + y == 0) first = row[0];
      else distinct += row[x].r != first.r;
    }
  }
  EXPECT_GT(distinct, 8);  // the positions matter: the pattern varies across them
  bm->DeleteThis();
}

TEST_F(TexDisplay, ChannelConversion) {
  // The result is truncated: 0.5 * 65535 = 32767.5 gives 32767. Values outside 0 to 1 have to be
  // limited before the conversion, because casting a float that does not fit the integer type is
  // undefined in C++.
  const struct {
    float in;
    WORD out;
  } cases[] = {{1.0f, 65535}, {0.5f, 32767}, {0.0f, 0},     {-0.2f, 0},
               {1.5f, 65535}, {300.0f / 255.0f, 65535},     {1e30f, 65535}};
  for (const auto& c : cases) {
    EXPECT_EQ(VelmaraTexmap::ToChannel16(c.in), c.out) << c.in;
  }
  EXPECT_EQ(VelmaraTexmap::ToChannel16(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST_F(TexDisplay, PixelsAreOpaqueWhateverThePatternAlpha) {
  Interval v = FOREVER;
  map->Update(0, v);
  // Used keys start at index 1. With one key the whole gradient has that key's colour, so all nine
  // pixels agree. A component is scaled from 0-255 and limited: 300 gives 65535, -20 gives 0, and
  // 128 gives 128 / 255 * 65535 = 32896.
  struct Case {
    int keys;
    GradientKey key;
    BMM_Color_64 pixel;
  } cases[] = {
      {1, {0, 255, 255, 255}, {65535, 65535, 65535, 65535}},
      {0, {0, 0, 0, 0}, {0, 0, 0, 65535}},           // empty gradient: transparent black
      {1, {0, 300, -20, 128}, {65535, 0, 32896, 65535}},  // keys from files may hold anything
  };
  for (const Case& c : cases) {
    map->gradient.keyCount = c.keys;
    map->gradient.keys[1] = c.key;
    Bitmap* bm = map->BuildBitmap(3);
    ASSERT_NE(bm, nullptr);
    for (int y = 0; y < 3; y++) {
      BMM_Color_64 row[3];
      bm->GetPixels(0, y, 3, row);
      for (const BMM_Color_64& p : row) {
        EXPECT_EQ(p.r, c.pixel.r);
        EXPECT_EQ(p.g, c.pixel.g);
        EXPECT_EQ(p.b, c.pixel.b);
        EXPECT_EQ(p.a, c.pixel.a);
      }
    }
    bm->DeleteThis();
  }
}

// The bitmap's rows go through the pattern many points at a time; every pixel is still the
// one-point pattern at the u and v that the running additions give.
TEST_F(TexDisplay, RowsAtOnceGiveThePixelsOfOnePointAtATime) {
  // The values pile up, since one map and its block serve the whole loop: after pb_layercount is
  // set to 0, the later settings run with it still 0.
  struct Setting {
    ParamID id;
    int value;
  } settings[] = {{pb_layercount, 1}, {pb_layercount, 0}, {pb_layer1type, 0}, {pb_layer1type, 2},
                  {pb_reverse, 1}};
  for (const Setting& s : settings)
    for (int size : {1, 7, 64, 67, 130}) {
      map->pblock->SetValue(s.id, 0, s.value);
      Interval valid = FOREVER;
      map->Update(0, valid);
      Bitmap* bm = map->BuildBitmap(size);
      ASSERT_NE(bm, nullptr);
      std::vector<BMM_Color_64> row(static_cast<size_t>(size));
      int mismatches = 0;
      // d is added step by step rather than multiplied by x, because the two round differently for
      // sizes such as 7 or 67, where 1 / size is not exact.
      float d = 1.0f / float(size);
      float v = 1.0f - 0.5f * d;
      for (int y = 0; y < size; y++) {
        bm->GetPixels(0, y, size, row.data());
        float u = 0.0f;
        for (int x = 0; x < size; x++) {
          AColor c = map->EvalPattern(u, v);
          const BMM_Color_64& p = row[size_t(x)];
          mismatches += p.r != VelmaraTexmap::ToChannel16(c.r) || p.g != VelmaraTexmap::ToChannel16(c.g) ||
                        p.b != VelmaraTexmap::ToChannel16(c.b) || p.a != 65535;
          u = u + d;
        }
        v = v - d;
      }
      EXPECT_EQ(mismatches, 0) << "parameter " << s.id << " = " << s.value << ", size " << size;
      bm->DeleteThis();
    }
}

TEST_F(TexDisplay, SizeZeroWritesNoRowsAndBadSizesGetNoBitmap) {
  Bitmap* bm = map->BuildBitmap(0);
  ASSERT_NE(bm, nullptr);
  EXPECT_TRUE(manager.last->calls.empty());
  bm->DeleteThis();
  EXPECT_EQ(map->BuildBitmap(-1), nullptr);
  EXPECT_EQ(map->BuildBitmap(70000), nullptr);
  manager.fail = true;
  EXPECT_EQ(map->BuildBitmap(8), nullptr);
}

TEST_F(TexDisplay, HandleIsCachedAcrossTimesUntilDiscarded) {
  PixelTexHandleMaker maker(8);
  int deletedBefore = RecordingBitmap::deleted;
  DWORD h1 = map->GetActiveTexHandle(0, maker);
  EXPECT_NE(h1, 0u);
  EXPECT_EQ(maker.Made(), 1);
  EXPECT_EQ(RecordingBitmap::deleted, deletedBefore + 1);  // the bitmap is released at once
  EXPECT_EQ(maker.Last()->Width(), 8);
  EXPECT_EQ(maker.Last()->SymFlags(), map->uvGen->SymFlags());
  EXPECT_EQ(map->texHandleValid, FOREVER);
  EXPECT_EQ(map->GetActiveTexHandle(4800, maker), h1);
  EXPECT_EQ(map->GetActiveTexHandle(-99, maker), h1);
  EXPECT_EQ(maker.Made(), 1);
  // Parameter edits keep the handle.
  map->pblock->SetValue(pb_seed1, 0, 3.0f);
  EXPECT_EQ(map->GetActiveTexHandle(0, maker), h1);
  map->ActivateTexDisplay(TRUE);
  EXPECT_EQ(map->GetActiveTexHandle(0, maker), h1);
  map->ActivateTexDisplay(FALSE);
  EXPECT_EQ(map->texHandle, nullptr);
  EXPECT_EQ(map->texHandleValid, FOREVER);  // discarding leaves the interval
  map->ActivateTexDisplay(FALSE);          // nothing cached: nothing happens
  DWORD h2 = map->GetActiveTexHandle(0, maker);
  EXPECT_NE(h2, h1);
  EXPECT_EQ(maker.Made(), 2);
  // The rebuild used the parameters at the time asked for.
  EXPECT_EQ(map->settings.seed1, 3.0f);
  // A cached handle whose interval misses the time is rebuilt.
  map->texHandleValid = Interval(0, 10);
  // 5 lies in 0 to 10 and gets the cached handle; 20 does not, so a new one is made and the old
  // one released, which the live count of 1 confirms.
  EXPECT_EQ(map->GetActiveTexHandle(5, maker), h2);
  DWORD h3 = map->GetActiveTexHandle(20, maker);
  EXPECT_NE(h3, h2);
  EXPECT_EQ(PixelTexHandle::Live(), 1);
}

// A maker that makes nothing.
class NoHandles : public TexHandleMaker {
 public:
  int Size() override { return 4; }
  TexHandle* CreateHandle(Bitmap* bm, int, int) override {
    got = bm;
    return nullptr;
  }
  // The map releases the bitmap soon after CreateHandle returns, so the test may compare this
  // pointer with null but not follow it.
  Bitmap* got = nullptr;
};

TEST_F(TexDisplay, NoBitmapOrNoHandleGivesZeroAndKeepsNothing) {
  NoHandles none;
  int deletedBefore = RecordingBitmap::deleted;
  EXPECT_EQ(map->GetActiveTexHandle(0, none), 0u);
  EXPECT_NE(none.got, nullptr);
  EXPECT_EQ(RecordingBitmap::deleted, deletedBefore + 1);
  EXPECT_EQ(map->texHandle, nullptr);
  EXPECT_EQ(map->texHandleValid, NEVER);
  manager.fail = true;
  none.got = nullptr;
  PixelTexHandleMaker maker(4);
  EXPECT_EQ(map->GetActiveTexHandle(0, maker), 0u);
  EXPECT_EQ(maker.Made(), 0);
  EXPECT_EQ(map->texHandle, nullptr);
}

TEST_F(TexDisplay, DestructorDropsTheHandle) {
  PixelTexHandleMaker maker(2);
  VelmaraTexmap* other = NewMap();
  other->GetActiveTexHandle(0, maker);
  EXPECT_EQ(PixelTexHandle::Live(), 1);
  other->DeleteThis();
  EXPECT_EQ(PixelTexHandle::Live(), 0);
}

}  // namespace
