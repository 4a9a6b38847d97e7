// GDI of the Win32 stand-in: pens, brushes and device contexts that draw into the pixel
// surface of a top-level window, clipped to the window (and, while painting, to its
// update region). Rectangles exclude their right and bottom edges, as in GDI.
#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/win32/win32_internal.h"

namespace win32 {

// Drawing calls resolve an HDC through FromDC and then write pixels, by way of FillSurfaceRect or
// Plot, into the surface of the window's top-level window. Handles are plain pointers: Objects()
// and DCs() hold the live ones, while stock objects and system colour brushes sit in static
// arrays. Each DC counts as one selection of its current pen, brush and font. NewDC, SelectObject
// and FreeDC keep those counts balanced, and Release uses them to free an object whose deletion
// had to wait.
struct GdiObject {
  enum Kind { Pen, Brush, Font } kind = Pen;
  int style = 0;
  int width = 1;
  COLORREF color = 0;
  // Set for system colour brushes too; DeleteObject reports success for these without touching
  // them.
  bool stock = false;
  int selected = 0;         // number of DCs it is selected into
  bool deletePending = false;  // deleted while selected: freed when deselected
};

namespace {

// The classic ("Windows Standard") colour scheme.
const COLORREF kSysColors[31] = {
    RGB(212, 208, 200),  // COLOR_SCROLLBAR
    RGB(58, 110, 165),   // COLOR_BACKGROUND
    RGB(10, 36, 106),    // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(212, 208, 200),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
    RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(10, 36, 106),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(212, 208, 200),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(64, 64, 64),     // COLOR_3DDKSHADOW
    RGB(212, 208, 200),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(181, 181, 181),  // 25 (unused)
    RGB(0, 0, 128),      // COLOR_HOTLIGHT
    RGB(166, 202, 240),  // COLOR_GRADIENTACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(10, 36, 106),    // COLOR_MENUHILIGHT
    RGB(212, 208, 200),  // COLOR_MENUBAR
};

std::set<GdiObject*>& Objects() {
  static std::set<GdiObject*> o;
  return o;
}
std::set<DeviceContext*>& DCs() {
  static std::set<DeviceContext*> d;
  return d;
}

// Built on first use in static storage, so the pointers never change and ObjectFrom can compare
// against them. An index outside 0 to 19 gives null.
GdiObject* Stock(int i) {
  static GdiObject stock[20];
  static bool init = false;
  if (!init) {
    init = true;
    for (GdiObject& o : stock) o.stock = true;
    auto brush = [](GdiObject& o, int style, COLORREF c) {
      o.kind = GdiObject::Brush;
      o.style = style;
      o.color = c;
    };
    auto pen = [](GdiObject& o, int style, COLORREF c) {
      o.kind = GdiObject::Pen;
      o.style = style;
      o.color = c;
    };
    brush(stock[WHITE_BRUSH], BS_SOLID, RGB(255, 255, 255));
    brush(stock[LTGRAY_BRUSH], BS_SOLID, RGB(192, 192, 192));
    brush(stock[GRAY_BRUSH], BS_SOLID, RGB(128, 128, 128));
    brush(stock[DKGRAY_BRUSH], BS_SOLID, RGB(64, 64, 64));
    brush(stock[BLACK_BRUSH], BS_SOLID, RGB(0, 0, 0));
    brush(stock[NULL_BRUSH], BS_NULL, 0);
    pen(stock[WHITE_PEN], PS_SOLID, RGB(255, 255, 255));
    pen(stock[BLACK_PEN], PS_SOLID, RGB(0, 0, 0));
    pen(stock[NULL_PEN], PS_NULL, 0);
    for (int f : {10, 11, 12, 13, 14, 16, 17}) stock[f].kind = GdiObject::Font;
    brush(stock[DC_BRUSH], BS_SOLID, RGB(255, 255, 255));
    pen(stock[DC_PEN], PS_SOLID, RGB(0, 0, 0));
  }
  return i >= 0 && i < 20 ? &stock[i] : nullptr;
}

// One static brush for each index from 0 to 30, rewritten with the same values on every call, so
// equal indexes give the same handle.
GdiObject* SysBrush(int index) {
  static GdiObject brushes[31];
  if (index < 0 || index > 30) return nullptr;
  GdiObject& b = brushes[index];
  b.kind = GdiObject::Brush;
  b.style = BS_SOLID;
  b.color = kSysColors[index];
  b.stock = true;
  return &b;
}

// A brush handle, or a system colour index + 1 as FillRect accepts it.
GdiObject* BrushFrom(HBRUSH h) {
  ULONG_PTR v = reinterpret_cast<ULONG_PTR>(h);
  // Small values are colour numbers, not pointers: COLOR_WINDOW is 5, so the handle 6 gives
  // SysBrush(5), which is white.
  if (v >= 1 && v <= 31) return SysBrush(int(v) - 1);
  auto* o = static_cast<GdiObject*>(static_cast<void*>(h));
  if (o && (Objects().count(o) || o->stock) && o->kind == GdiObject::Brush) return o;
  return nullptr;
}

// Created objects are found in the set, stock objects and system brushes by comparing addresses
// with each static slot. The handle itself is not read through, so an unknown one gives null.
GdiObject* ObjectFrom(HGDIOBJ h) {
  auto* o = static_cast<GdiObject*>(h);
  if (!o) return nullptr;
  if (Objects().count(o)) return o;
  for (int i = 0; i < 20; ++i)
    if (Stock(i) == o) return o;
  for (int i = 0; i <= 30; ++i)
    if (SysBrush(i) == o) return o;
  return nullptr;
}

// Ends one selection. Stock objects never have deletePending set, because DeleteObject returns
// before that, so only created objects reach the delete.
void Release(GdiObject* o) {
  if (!o) return;
  --o->selected;
  if (o->selected == 0 && o->deletePending) {
    Objects().erase(o);
    delete o;
  }
}

Surface* SurfaceOf(DeviceContext* dc) {
  Window* top = TopLevel(dc->window);
  return top->surface.get();
}

// One pixel at client coordinates, if the DC may draw there.
inline void Plot(DeviceContext* dc, Surface* s, int x, int y, COLORREF c) {
  int sx = dc->origin.x + x, sy = dc->origin.y + y;
  if (sx < dc->clip.left || sx >= dc->clip.right || sy < dc->clip.top || sy >= dc->clip.bottom) return;
  if (dc->paint) {
    // The update region is a mask with one entry per client pixel, row by row: in a client area
    // 100 wide, (5, 2) is entry 205. The range test must come first, or x 100 in row 0 would read
    // the first entry of row 1.
    int w = dc->window->Width();
    if (x < 0 || y < 0 || x >= w || y >= dc->window->Height() || !dc->mask[size_t(y) * w + x]) return;
  }
  s->pixels[size_t(sy) * s->width + sx] = c & 0x00FFFFFF;
}

}  // namespace

// Takes client coordinates. After the clamp an empty or inverted rectangle runs no loop, so
// callers may pass one. Without a surface nothing is drawn, and FillRect, for one, still returns
// 1.
void FillSurfaceRect(DeviceContext* dc, int l, int t, int r, int b, COLORREF c) {
  Surface* s = SurfaceOf(dc);
  if (!s) return;
  // Clamp to the window's clip first, so huge coordinates cost nothing.
  l = std::max(l, int(dc->clip.left - dc->origin.x));
  t = std::max(t, int(dc->clip.top - dc->origin.y));
  r = std::min(r, int(dc->clip.right - dc->origin.x));
  b = std::min(b, int(dc->clip.bottom - dc->origin.y));
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) Plot(dc, s, x, y, c);
}

// Origin and clip are read from the window once, here. A paint DC also needs dc->mask filled for
// the window's client size before it draws, since Plot indexes it. The three counts raised here
// are given back by FreeDC.
HDC NewDC(Window* w, bool paint) {
  auto* dc = new DeviceContext;
  dc->window = w;
  dc->origin = SurfaceOrigin(w);
  dc->clip = SurfaceClip(w);
  dc->paint = paint;
  dc->pen = Stock(BLACK_PEN);
  dc->brush = Stock(WHITE_BRUSH);
  dc->font = Stock(SYSTEM_FONT);
  ++dc->pen->selected;
  ++dc->brush->selected;
  ++dc->font->selected;
  DCs().insert(dc);
  return reinterpret_cast<HDC>(dc);
}

// The pointer is looked up before it is read, so a null handle or one already freed by FreeDC
// yields null.
DeviceContext* FromDC(HDC h) {
  auto* dc = reinterpret_cast<DeviceContext*>(h);
  return DCs().count(dc) ? dc : nullptr;
}

void FreeDC(HDC h) {
  DeviceContext* dc = FromDC(h);
  if (!dc) return;
  Release(dc->pen);
  Release(dc->brush);
  Release(dc->font);
  DCs().erase(dc);
  delete dc;
}

int LiveGdiObjectCount() { return int(Objects().size()); }

// Dark top and left, light bottom and right. The dark strips stop one pixel short, so the top
// right and bottom left corners are light: with a rectangle of 0, 0, 10, 10 the top strip covers x
// 0 to 8.
void DrawSunkenEdge(HDC h, const RECT& r) {
  DeviceContext* dc = FromDC(h);
  if (!dc) return;
  COLORREF dark = kSysColors[COLOR_BTNSHADOW], light = kSysColors[COLOR_BTNHIGHLIGHT];
  FillSurfaceRect(dc, r.left, r.top, r.right - 1, r.top + 1, dark);
  FillSurfaceRect(dc, r.left, r.top, r.left + 1, r.bottom - 1, dark);
  FillSurfaceRect(dc, r.left, r.bottom - 1, r.right, r.bottom, light);
  FillSurfaceRect(dc, r.right - 1, r.top, r.right, r.bottom, light);
}

void DrawRaisedEdge(HDC h, const RECT& r) {
  DeviceContext* dc = FromDC(h);
  if (!dc) return;
  COLORREF dark = kSysColors[COLOR_3DDKSHADOW], light = kSysColors[COLOR_BTNHIGHLIGHT];
  FillSurfaceRect(dc, r.left, r.top, r.right - 1, r.top + 1, light);
  FillSurfaceRect(dc, r.left, r.top, r.left + 1, r.bottom - 1, light);
  FillSurfaceRect(dc, r.left, r.bottom - 1, r.right, r.bottom, dark);
  FillSurfaceRect(dc, r.right - 1, r.top, r.right, r.bottom, dark);
  FillSurfaceRect(dc, r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1,
                  kSysColors[COLOR_BTNSHADOW]);
  FillSurfaceRect(dc, r.right - 2, r.top + 1, r.right - 1, r.bottom - 1,
                  kSysColors[COLOR_BTNSHADOW]);
}

}  // namespace win32

using namespace win32;

extern "C" {

HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
  auto* o = new GdiObject;
  o->kind = GdiObject::Pen;
  o->style = style;
  o->width = std::max(width, 1);
  o->color = color & 0x00FFFFFF;
  Objects().insert(o);
  return reinterpret_cast<HPEN>(o);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  auto* o = new GdiObject;
  o->kind = GdiObject::Brush;
  o->style = BS_SOLID;
  o->color = color & 0x00FFFFFF;
  Objects().insert(o);
  return reinterpret_cast<HBRUSH>(o);
}

HGDIOBJ WINAPI GetStockObject(int i) { return Stock(i); }

HGDIOBJ WINAPI SelectObject(HDC h, HGDIOBJ obj) {
  DeviceContext* dc = FromDC(h);
  GdiObject* o = ObjectFrom(obj);
  // A deleted object that is still selected somewhere cannot be selected again; the call then
  // leaves the DC as it was.
  if (!dc || !o || o->deletePending) return nullptr;
  GdiObject** slot = o->kind == GdiObject::Pen ? &dc->pen : o->kind == GdiObject::Brush ? &dc->brush : &dc->font;
  GdiObject* old = *slot;
  ++o->selected;
  *slot = o;
  Release(old);
  return old;
}

BOOL WINAPI DeleteObject(HGDIOBJ h) {
  GdiObject* o = ObjectFrom(h);
  if (!o || o->deletePending) return FALSE;
  if (o->stock) return TRUE;  // stock objects are never deleted
  // A DC still points at the object, so it stays alive until Release sees its last selection end.
  // A second DeleteObject in the meantime returns FALSE.
  if (o->selected > 0) {
    o->deletePending = true;
    return TRUE;
  }
  Objects().erase(o);
  delete o;
  return TRUE;
}

BOOL WINAPI Rectangle(HDC h, int l, int t, int r, int b) {
  DeviceContext* dc = FromDC(h);
  if (!dc) return FALSE;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (l == r || t == b) return TRUE;
  GdiObject* pen = dc->pen;
  GdiObject* brush = dc->brush;
  bool outline = pen && pen->style != PS_NULL;
  if (!outline) {
    // Without a pen the filled area is one pixel smaller in width and height.
    if (brush && brush->style != BS_NULL) FillSurfaceRect(dc, l, t, r - 1, b - 1, brush->color);
    return TRUE;
  }
  // Wider pens draw inside the rectangle (as PS_INSIDEFRAME does); only width 1 is used.
  int w = std::min(pen->width, std::min(r - l, b - t));
  if (brush && brush->style != BS_NULL) FillSurfaceRect(dc, l + w, t + w, r - w, b - w, brush->color);
  FillSurfaceRect(dc, l, t, r, t + w, pen->color);
  FillSurfaceRect(dc, l, b - w, r, b, pen->color);
  FillSurfaceRect(dc, l, t, l + w, b, pen->color);
  FillSurfaceRect(dc, r - w, t, r, b, pen->color);
  return TRUE;
}

int WINAPI FillRect(HDC h, const RECT* rc, HBRUSH hbr) {
  DeviceContext* dc = FromDC(h);
  GdiObject* brush = BrushFrom(hbr);
  if (!dc || !rc || !brush) return 0;
  if (brush->style != BS_NULL) FillSurfaceRect(dc, rc->left, rc->top, rc->right, rc->bottom, brush->color);
  return 1;
}

// Draws a frame one pixel thick inside the rectangle, in the brush's colour. An empty rectangle is
// left out first, since right - 1 would then put a strip outside it.
int WINAPI FrameRect(HDC h, const RECT* rc, HBRUSH hbr) {
  DeviceContext* dc = FromDC(h);
  GdiObject* brush = BrushFrom(hbr);
  if (!dc || !rc || !brush) return 0;
  if (rc->right <= rc->left || rc->bottom <= rc->top) return 1;
  COLORREF c = brush->color;
  FillSurfaceRect(dc, rc->left, rc->top, rc->right, rc->top + 1, c);
  FillSurfaceRect(dc, rc->left, rc->bottom - 1, rc->right, rc->bottom, c);
  FillSurfaceRect(dc, rc->left, rc->top, rc->left + 1, rc->bottom, c);
  FillSurfaceRect(dc, rc->right - 1, rc->top, rc->right, rc->bottom, c);
  return 1;
}

BOOL WINAPI MoveToEx(HDC h, int x, int y, LPPOINT old) {
  DeviceContext* dc = FromDC(h);
  if (!dc) return FALSE;
  if (old) *old = dc->current;
  dc->current = {x, y};
  return TRUE;
}

// A line from the current position up to, not including, (x, y).
BOOL WINAPI LineTo(HDC h, int x, int y) {
  DeviceContext* dc = FromDC(h);
  if (!dc) return FALSE;
  Surface* s = SurfaceOf(dc);
  if (s && dc->pen && dc->pen->style != PS_NULL) {
    int x0 = dc->current.x, y0 = dc->current.y;
    int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    // err holds the running balance between the two axes, in integers. From (0, 0) to (3, 1) dx is
    // 3, dy is -1 and err starts at 2; the loop plots (0, 0), (1, 0) and (2, 1), then stops on the
    // end point.
    int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1, err = dx + dy;
    while (x0 != x || y0 != y) {
      Plot(dc, s, x0, y0, dc->pen->color);
      int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }
  // The position moves even when a null pen drew nothing, so a chain of LineTo calls stays joined
  // up.
  dc->current = {x, y};
  return TRUE;
}

COLORREF WINAPI SetPixel(HDC h, int x, int y, COLORREF c) {
  DeviceContext* dc = FromDC(h);
  if (!dc) return CLR_INVALID;
  // A 1 by 1 fill, so clip and update mask apply; the colour is returned even when the pixel was
  // clipped away.
  FillSurfaceRect(dc, x, y, x + 1, y + 1, c);
  return c & 0x00FFFFFF;
}

COLORREF WINAPI GetPixel(HDC h, int x, int y) {
  DeviceContext* dc = FromDC(h);
  if (!dc) return CLR_INVALID;
  Surface* s = SurfaceOf(dc);
  int sx = dc->origin.x + x, sy = dc->origin.y + y;
  // Reading checks the clip alone, not the update mask.
  if (!s || sx < dc->clip.left || sx >= dc->clip.right || sy < dc->clip.top || sy >= dc->clip.bottom)
    return CLR_INVALID;
  return s->pixels[size_t(sy) * s->width + sx];
}

COLORREF WINAPI SetBkColor(HDC h, COLORREF c) {
  DeviceContext* dc = FromDC(h);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->bkColor;
  dc->bkColor = c;
  return old;
}

COLORREF WINAPI SetTextColor(HDC h, COLORREF c) {
  DeviceContext* dc = FromDC(h);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->textColor;
  dc->textColor = c;
  return old;
}

int WINAPI SetBkMode(HDC h, int mode) {
  DeviceContext* dc = FromDC(h);
  if (!dc) return 0;
  int old = dc->bkMode;
  dc->bkMode = mode;
  return old;
}

DWORD WINAPI GetSysColor(int i) { return i >= 0 && i <= 30 ? kSysColors[i] : 0; }

HBRUSH WINAPI GetSysColorBrush(int i) { return reinterpret_cast<HBRUSH>(SysBrush(i)); }

// Cursors: the system's shapes only (the module has no cursor resources).
HCURSOR WINAPI LoadCursorA(HINSTANCE inst, LPCSTR name) {
  // Only the addresses of these slots matter: each known id gets its own, so repeated loads of one
  // shape return the same handle.
  static int shapes[40];
  if (inst || !IS_INTRESOURCE(name)) return nullptr;
  UINT id = UINT(reinterpret_cast<ULONG_PTR>(name));
  static const UINT kIds[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643, 32644, 32645, 32646, 32648, 32649};
  for (size_t i = 0; i < sizeof kIds / sizeof kIds[0]; ++i)
    if (kIds[i] == id) return reinterpret_cast<HCURSOR>(&shapes[i]);
  return nullptr;
}

static HCURSOR currentCursor = nullptr;

HCURSOR WINAPI SetCursor(HCURSOR c) {
  HCURSOR old = currentCursor;
  currentCursor = c;
  return old;
}

HCURSOR WINAPI GetCursor(void) { return currentCursor; }

}  // extern "C"
