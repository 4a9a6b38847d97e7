// Painting: update regions, BeginPaint's clip, and GDI's pixel rules on window surfaces.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "platform/test_hooks.h"

namespace {

// Drives window and GDI calls against two nested windows and checks the outcome pixel by pixel.
// Both windows run FillingProc, which fills far past its own edges with paintColor, so the pixels
// that change show what the clip let through. The fixture creates the windows, pumps their first
// paints away in red and zeroes the counters, so its tests begin on a red surface with nothing
// pending. A test then sets paintColor, invalidates, and lets PumpMessages or UpdateWindow deliver
// the paint before it reads pixels.
COLORREF paintColor = RGB(255, 0, 0);
// Parent and child add to the same counters, so a count of 2 can mean one paint of each.
int paints = 0, erases = 0;
// Overwritten by every WM_PAINT, so after several paints it holds the rectangle of the last window
// only.
RECT lastPaintRect;

LRESULT CALLBACK FillingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint sends WM_ERASEBKGND when erasing was asked for, and empties the update region;
      // without it WM_PAINT would keep coming back.
      HDC dc = BeginPaint(h, &ps);
      lastPaintRect = ps.rcPaint;
      ++paints;
      // Paints everything; only the update region may change.
      RECT all = {-1000, -1000, 1000, 1000};
      // The colour is read when the paint runs, not when the window is invalidated, so a test may
      // set it between InvalidateRect and the pump.
      HBRUSH b = CreateSolidBrush(paintColor);
      FillRect(dc, &all, b);
      DeleteObject(b);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      ++erases;
      // Nonzero claims that the background is erased, so an erase is counted but leaves the pixels
      // alone.
      return 1;
    default:
      return DefWindowProcA(h, msg, wp, lp);
  }
}

struct Win32Paint : ::testing::Test {
  void SetUp() override {
    WNDCLASSA wc = {};
    // The class outlives the test that registered it, and registering it a second time would fail
    // the assertion below.
    if (!GetClassInfoA(GetModuleHandleA(nullptr), "FillingWindow", &wc)) {
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpfnWndProc = FillingProc;
      wc.lpszClassName = "FillingWindow";
      ASSERT_NE(RegisterClassA(&wc), 0);
    }
    // Counted before the windows exist, so TearDown also notices objects that creating, painting
    // or destroying them leaves behind.
    gdiBefore = test_hooks::LiveGdiObjects();
    top = CreateWindowExA(0, "FillingWindow", "", WS_POPUP | WS_VISIBLE, 0, 0, 320, 80,
                          nullptr, nullptr, nullptr, nullptr);
    // In the parent the child covers columns 7 to 309 (7 + 303 - 1) and rows 9 to 60 (9 + 52 - 1).
    // For a WS_CHILD window the menu argument carries the control id.
    control = CreateWindowExA(0, "FillingWindow", "", WS_CHILD | WS_VISIBLE, 7, 9, 303, 52, top,
                              reinterpret_cast<HMENU>(1000), nullptr, nullptr);
    ASSERT_TRUE(top && control);
    // An earlier test may have left another colour, so this must come before the pump that does
    // the first paints.
    paintColor = RGB(255, 0, 0);
    test_hooks::PumpMessages();
    paints = erases = 0;
  }
  void TearDown() override {
    // Destroying the parent takes the child with it.
    DestroyWindow(top);
    EXPECT_EQ(test_hooks::LiveGdiObjects(), gdiBefore);
  }
  std::vector<COLORREF> Pixels(HWND h, int& w, int& ht) {
    std::vector<COLORREF> px;
    EXPECT_TRUE(test_hooks::ReadPixels(h, px, w, ht));
    return px;
  }
  HWND top = nullptr, control = nullptr;
  int gdiBefore = 0;
};

TEST_F(Win32Paint, OnlyTheInvalidatedStripRepaints) {
  int w = 0, h = 0;
  for (COLORREF c : Pixels(control, w, h)) ASSERT_EQ(c, RGB(255, 0, 0));
  ASSERT_EQ(w, 303);
  ASSERT_EQ(h, 52);

  RECT strip = {0, 31, 300, 50};  // columns 0 to 299, rows 31 to 49
  InvalidateRect(control, &strip, FALSE);
  paintColor = RGB(0, 0, 255);
  test_hooks::PumpMessages();
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(erases, 0);  // invalidated without erasing
  EXPECT_EQ(lastPaintRect.left, 0);
  EXPECT_EQ(lastPaintRect.top, 31);
  EXPECT_EQ(lastPaintRect.right, 300);
  EXPECT_EQ(lastPaintRect.bottom, 50);
  std::vector<COLORREF> px = Pixels(control, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A RECT excludes its right and bottom, so columns 300 to 302 and rows 50 and 51 must stay
      // red.
      bool inside = x <= 299 && y >= 31 && y <= 49;
      ASSERT_EQ(px[size_t(y) * w + x], inside ? RGB(0, 0, 255) : RGB(255, 0, 0)) << x << "," << y;
    }
  // The parent did not repaint, and nothing is left to paint.
  EXPECT_EQ(test_hooks::PixelAt(top, 0, 0), RGB(255, 0, 0));
  MSG m;
  // A peek would also report a WM_PAINT for a region that is still dirty, so this shows that
  // painting validated it.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(Win32Paint, UpdateRegionIsAUnionAndErasingIsAskedFor) {
  RECT a = {0, 0, 2, 2}, b = {10, 10, 12, 12};
  InvalidateRect(control, &a, FALSE);
  // One request with TRUE is enough to have the combined region erased at the next BeginPaint.
  InvalidateRect(control, &b, TRUE);
  paintColor = RGB(0, 255, 0);
  UpdateWindow(control);  // paints at once, without the queue
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(erases, 1);
  EXPECT_EQ(test_hooks::PixelAt(control, 1, 1), RGB(0, 255, 0));
  EXPECT_EQ(test_hooks::PixelAt(control, 11, 11), RGB(0, 255, 0));
  EXPECT_EQ(test_hooks::PixelAt(control, 5, 5), RGB(255, 0, 0));  // between the two
  // rcPaint is the bounding box of the region, 0 to 12, although the pixel at 5,5 inside that box
  // is clipped away.
  EXPECT_EQ(lastPaintRect.right, 12);
  // Invalidating the parent repaints the child that it covers, parent first.
  paintColor = RGB(1, 1, 1);
  InvalidateRect(top, nullptr, FALSE);
  test_hooks::PumpMessages();
  // One paint from UpdateWindow, then one each for parent and child.
  EXPECT_EQ(paints, 3);
  EXPECT_EQ(test_hooks::PixelAt(control, 5, 5), RGB(1, 1, 1));
}

TEST_F(Win32Paint, ChildDrawingStaysInsideTheChild) {
  HDC dc = GetDC(control);
  RECT all = {-50, -50, 1000, 1000};
  HBRUSH b = CreateSolidBrush(RGB(9, 9, 9));
  FillRect(dc, &all, b);
  DeleteObject(b);
  ReleaseDC(control, dc);
  EXPECT_EQ(test_hooks::PixelAt(top, 6, 9), RGB(255, 0, 0));
  EXPECT_EQ(test_hooks::PixelAt(top, 7, 9), RGB(9, 9, 9));
  EXPECT_EQ(test_hooks::PixelAt(top, 309, 60), RGB(9, 9, 9));
  EXPECT_EQ(test_hooks::PixelAt(top, 310, 60), RGB(255, 0, 0));
  EXPECT_EQ(test_hooks::PixelAt(top, 309, 61), RGB(255, 0, 0));
}

// Rectangle and FillRect leave out the right and bottom edge.
TEST_F(Win32Paint, RectanglesExcludeTheirRightAndBottomEdges) {
  struct Case {
    const char* what;
    bool rectangle, nullPen;
    RECT r;
    RECT outline;  // inclusive pixel ranges drawn in the pen colour (empty: none)
    RECT fill;     // inclusive pixel ranges drawn in the brush colour
  };
  // With a null pen the interior stops one pixel earlier at the right and bottom: {2, 3, 8, 7}
  // fills columns 2 to 6 and rows 3 to 5, where FillRect reaches 7 and 6.
  const Case cases[] = {
      {"Rectangle", true, false, {2, 3, 8, 7}, {2, 3, 7, 6}, {3, 4, 6, 5}},
      {"marker", true, false, {47, 31, 53, 49}, {47, 31, 52, 48}, {48, 32, 51, 47}},
      {"FillRect", false, false, {2, 3, 8, 7}, {0, 0, -1, -1}, {2, 3, 7, 6}},
      {"Rectangle, null pen", true, true, {2, 3, 8, 7}, {0, 0, -1, -1}, {2, 3, 6, 5}},
      {"Rectangle, two wide", true, false, {2, 3, 4, 5}, {2, 3, 3, 4}, {0, 0, -1, -1}},
      {"empty", true, false, {5, 5, 5, 9}, {0, 0, -1, -1}, {0, 0, -1, -1}},
  };
  const COLORREF pen = RGB(1, 2, 3), brush = RGB(4, 5, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HDC dc = GetDC(control);
    RECT all = {0, 0, 303, 52};
    // Wipes what the previous case drew, so that white means untouched.
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HPEN p = c.nullPen ? static_cast<HPEN>(GetStockObject(NULL_PEN)) : CreatePen(PS_SOLID, 1, pen);
    HBRUSH b = CreateSolidBrush(brush);
    HGDIOBJ oldPen = SelectObject(dc, p);
    HGDIOBJ oldBrush = SelectObject(dc, b);
    if (c.rectangle) Rectangle(dc, c.r.left, c.r.top, c.r.right, c.r.bottom);
    else FillRect(dc, &c.r, b);
    // SelectObject hands back the object it replaces; both must be out of the DC before they are
    // deleted.
    EXPECT_EQ(SelectObject(dc, oldPen), p);
    SelectObject(dc, oldBrush);
    DeleteObject(p);
    DeleteObject(b);
    ReleaseDC(control, dc);
    for (int y = 0; y < 52; ++y)
      for (int x = 0; x < 80; ++x) {
        bool inFill = x >= c.fill.left && x <= c.fill.right && y >= c.fill.top && y <= c.fill.bottom;
        bool inBox = x >= c.outline.left && x <= c.outline.right && y >= c.outline.top &&
                     y <= c.outline.bottom;
        // The outline range spans the whole box, interior included, so the fill is tested first:
        // in the first case 4,5 lies in both and is brush, 2,3 only in the box and is pen.
        COLORREF want = inFill ? brush : inBox ? pen : RGB(255, 255, 255);
        ASSERT_EQ(test_hooks::PixelAt(control, x, y), want) << x << "," << y;
      }
  }
}

TEST_F(Win32Paint, ObjectsSelectedWhenDeletedGoWithTheirDC) {
  HDC dc = GetDC(control);
  HPEN p = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, p);
  // The baseline predates the windows, so exactly one more also means that the windows themselves
  // hold no counted object.
  EXPECT_EQ(test_hooks::LiveGdiObjects(), gdiBefore + 1);
  EXPECT_TRUE(DeleteObject(p));
  EXPECT_EQ(SelectObject(dc, old), p);  // still usable until deselected
  EXPECT_EQ(test_hooks::LiveGdiObjects(), gdiBefore);
  ReleaseDC(control, dc);
  EXPECT_FALSE(DeleteObject(nullptr));
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));  // stock objects stay
}

TEST_F(Win32Paint, SystemColoursAndTheirBrushesAgree) {
  for (int i : {COLOR_ACTIVEBORDER, COLOR_BTNFACE, COLOR_WINDOW, COLOR_BTNSHADOW}) {
    HDC dc = GetDC(control);
    RECT r = {0, 0, 1, 1};
    FillRect(dc, &r, GetSysColorBrush(i));
    EXPECT_EQ(test_hooks::PixelAt(control, 0, 0), GetSysColor(i)) << i;
    // A neighbouring pixel, so that a fill that draws nothing cannot pass on the colour of the
    // first one.
    RECT r2 = {1, 0, 2, 1};
    FillRect(dc, &r2, reinterpret_cast<HBRUSH>(INT_PTR(i + 1)));  // colour index + 1
    EXPECT_EQ(test_hooks::PixelAt(control, 1, 0), GetSysColor(i)) << i;
    ReleaseDC(control, dc);
  }
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
}

TEST_F(Win32Paint, HiddenWindowsAreNotPainted) {
  ShowWindow(control, SW_HIDE);
  test_hooks::PumpMessages();
  // Reset after the pump, because hiding the child can make the parent repaint the area it
  // uncovers.
  paints = 0;
  InvalidateRect(control, nullptr, FALSE);
  test_hooks::PumpMessages();
  EXPECT_EQ(paints, 0);
  EXPECT_FALSE(IsWindowVisible(control));
  ShowWindow(control, SW_SHOW);
  test_hooks::PumpMessages();
  EXPECT_EQ(paints, 1);
}

TEST(Win32Cursor, SystemCursorsLoadAndSet) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  ASSERT_NE(arrow, nullptr);
  // System cursors are shared: loading one again gives the same handle, and none has to be
  // destroyed.
  EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
  EXPECT_NE(LoadCursorA(nullptr, IDC_IBEAM), arrow);
  // SetCursor returns the cursor it replaces, which lets the next line both check the arrow and
  // restore the old one.
  HCURSOR before = SetCursor(arrow);
  EXPECT_EQ(SetCursor(before), arrow);
}

}  // namespace
