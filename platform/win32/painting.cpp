// Painting in the Win32 stand-in: the surface of each top-level window, the update regions
// that ask for repainting, and the device contexts that paint them.
#include <algorithm>
#include <cstring>

#include "platform/win32/win32_internal.h"

namespace win32 {
namespace {

// Tracks damage as one byte per client pixel in each window's update mask, with updateAny as a
// quick test for whether something is marked. Invalidate sets bytes and passes the area down to
// children, NextToPaint finds the window the message queue should ask to paint, and BeginPaint
// moves the mask into a device context and clears it from the window. Windows have no pixels of
// their own: SurfaceOrigin and SurfaceClip place them on the surface of their top-level window.
bool UpdateBounds(Window* w, RECT& out) {
  if (!w->updateAny) return false;
  int wd = w->Width(), ht = w->Height();
  // The bounds start inside out, so with nothing marked left stays above right and the result is
  // false. Marks at x 3 to 5 in row 2 give left 3, top 2, right 6, bottom 3, the far edges being
  // exclusive.
  RECT b = {wd, ht, 0, 0};
  for (int y = 0; y < ht; ++y)
    for (int x = 0; x < wd; ++x)
      if (w->update[size_t(y) * wd + x]) {
        b.left = std::min<LONG>(b.left, x);
        b.top = std::min<LONG>(b.top, y);
        b.right = std::max<LONG>(b.right, x + 1);
        b.bottom = std::max<LONG>(b.bottom, y + 1);
      }
  out = b;
  return b.left < b.right;
}

// The first visible window, parents before children, that needs painting.
Window* NeedsPaint(Window* w, Window* filter) {
  // A hidden window hides its whole subtree, so marked children wait until it is shown.
  if (!(w->style & WS_VISIBLE)) return nullptr;
  if (w->updateAny && (!filter || filter == w)) return w;
  for (Window* ch : w->children)
    if (Window* p = NeedsPaint(ch, filter)) return p;
  return nullptr;
}

}  // namespace

// Marks the part r (client coordinates) of w for repainting, and that of the children it
// covers unless w clips its children.
void Invalidate(Window* w, const RECT* r, bool erase) {
  int wd = w->Width(), ht = w->Height();
  RECT c = r ? *r : RECT{0, 0, wd, ht};
  c.left = std::max<LONG>(c.left, 0);
  c.top = std::max<LONG>(c.top, 0);
  c.right = std::min<LONG>(c.right, wd);
  c.bottom = std::min<LONG>(c.bottom, ht);
  // An empty area must leave updateAny alone, or the window would be asked to paint with nothing
  // marked.
  if (c.left >= c.right || c.top >= c.bottom) return;
  w->update.resize(size_t(wd) * size_t(ht), 0);
  for (int y = c.top; y < c.bottom; ++y)
    std::memset(&w->update[size_t(y) * wd + c.left], 1, size_t(c.right - c.left));
  w->updateAny = true;
  if (erase) w->erasePending = true;
  if (w->style & WS_CLIPCHILDREN) return;
  for (Window* ch : w->children) {
    // The clipped area is moved into the child's coordinates: 10,10 to 50,50 over a child placed
    // at 30,20 becomes -20,-10 to 20,30, which the recursive call trims to 0,0 to 20,30.
    RECT cr = {c.left - ch->rect.left, c.top - ch->rect.top, c.right - ch->rect.left,
               c.bottom - ch->rect.top};
    Invalidate(ch, &cr, erase);
  }
}

void Validate(Window* w, const RECT* r) {
  if (!w->updateAny) return;
  if (!r) {
    std::fill(w->update.begin(), w->update.end(), 0);
    w->updateAny = false;
    w->erasePending = false;
    return;
  }
  int wd = w->Width(), ht = w->Height();
  for (int y = std::max<LONG>(r->top, 0); y < std::min<LONG>(r->bottom, ht); ++y)
    for (int x = std::max<LONG>(r->left, 0); x < std::min<LONG>(r->right, wd); ++x)
      w->update[size_t(y) * wd + x] = 0;
  // The whole mask is searched because marks may remain outside r; a pending erase is dropped only
  // with the last of them.
  w->updateAny = std::find(w->update.begin(), w->update.end(), 1) != w->update.end();
  if (!w->updateAny) w->erasePending = false;
}

Window* NextToPaint(Window* filter) {
  for (Window* t : TopLevels())
    if (Window* p = NeedsPaint(t, filter)) return p;
  return nullptr;
}

void Surface::Resize(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  // Rows change length with the width, so the overlapping top left part is copied pixel by pixel,
  // reading with the old width and writing with the new one. Newly gained pixels are 0.
  std::vector<COLORREF> next(size_t(w) * size_t(h), 0);
  for (int y = 0; y < std::min(h, height); ++y)
    for (int x = 0; x < std::min(w, width); ++x) next[size_t(y) * w + x] = pixels[size_t(y) * width + x];
  pixels.swap(next);
  width = w;
  height = h;
}

POINT SurfaceOrigin(Window* w) {
  POINT p = {0, 0};
  // The loop stops before adding the top-level window's own position, since the surface starts at
  // that window's corner. A child at 10,20 in a panel at 5,5 has its origin at 15,25.
  for (; w->parent; w = w->parent) {
    p.x += w->rect.left;
    p.y += w->rect.top;
  }
  return p;
}

RECT SurfaceClip(Window* w) {
  POINT o = SurfaceOrigin(w);
  RECT c = {o.x, o.y, o.x + w->Width(), o.y + w->Height()};
  // Each ancestor can cut the area further: a window 100 wide at x 50 in a panel 80 wide at 0
  // keeps only 50 to 80.
  for (Window* a = w->parent; a; a = a->parent) {
    POINT ao = SurfaceOrigin(a);
    c.left = std::max<LONG>(c.left, ao.x);
    c.top = std::max<LONG>(c.top, ao.y);
    c.right = std::min<LONG>(c.right, ao.x + a->Width());
    c.bottom = std::min<LONG>(c.bottom, ao.y + a->Height());
  }
  Window* top = TopLevel(w);
  c.left = std::max<LONG>(c.left, 0);
  c.top = std::max<LONG>(c.top, 0);
  c.right = std::min<LONG>(c.right, top->surface ? top->surface->width : 0);
  c.bottom = std::min<LONG>(c.bottom, top->surface ? top->surface->height : 0);
  // A window wholly outside its ancestors would end with right below left; it is made an empty
  // rectangle so that widths and heights taken from it are not negative.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

}  // namespace win32

using namespace win32;

extern "C" {

BOOL WINAPI InvalidateRect(HWND h, const RECT* r, BOOL erase) {
  if (!h) {  // all windows
    for (Window* t : TopLevels()) Invalidate(t, r, erase);
    return TRUE;
  }
  Window* w = FromHandle(h);
  if (!w) return FALSE;
  Invalidate(w, r, erase);
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND h, const RECT* r) {
  Window* w = FromHandle(h);
  if (!w) return FALSE;
  Validate(w, r);
  return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND h, LPRECT r, BOOL erase) {
  Window* w = FromHandle(h);
  if (!w) return FALSE;
  RECT b = {0, 0, 0, 0};
  bool any = UpdateBounds(w, b);
  if (r) *r = b;
  if (any && erase && w->erasePending) {
    HDC dc = GetDC(h);
    // A nonzero answer means the background is done, so a later BeginPaint does not erase it
    // again. The update region itself stays marked.
    w->erasePending = !SendMessageA(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(h, dc);
  }
  return any ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND h) {
  Window* w = FromHandle(h);
  if (!w) return FALSE;
  if (w->updateAny && Visible(w)) SendMessageA(h, WM_PAINT, 0, 0);
  // A copy is walked because a paint handler may create or destroy children, and the handle check
  // skips those that are gone by their turn.
  std::vector<Window*> kids = w->children;
  for (Window* c : kids)
    if (FromHandle(ToHandle(c))) UpdateWindow(ToHandle(c));
  return TRUE;
}

HDC WINAPI BeginPaint(HWND h, LPPAINTSTRUCT ps) {
  Window* w = FromHandle(h);
  if (!w || !ps) return nullptr;
  std::memset(ps, 0, sizeof *ps);
  HDC dc = NewDC(w, true);
  DeviceContext* d = FromDC(dc);
  size_t n = size_t(w->Width()) * size_t(w->Height());
  // The mask, the bounds and the erase flag are all taken before Validate, which wipes them from
  // the window.
  d->mask = w->updateAny ? w->update : std::vector<unsigned char>(n, 0);
  d->mask.resize(n, 0);
  UpdateBounds(w, ps->rcPaint);
  bool erase = w->erasePending;
  // Validating before the erase message is sent keeps whatever the handlers invalidate from here
  // on for the next WM_PAINT.
  Validate(w, nullptr);
  ps->hdc = dc;
  ps->fErase = TRUE;
  // fErase tells the program whether it still has to erase: TRUE when WM_ERASEBKGND was answered
  // with zero, as for a class without a background brush.
  if (erase) ps->fErase = SendMessageA(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  else ps->fErase = FALSE;
  return dc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (ps && ps->hdc) FreeDC(ps->hdc);
  return TRUE;
}

HDC WINAPI GetDC(HWND h) {
  Window* w = FromHandle(h);
  if (!w) return nullptr;
  return NewDC(w, false);
}

int WINAPI ReleaseDC(HWND, HDC dc) {
  if (!FromDC(dc)) return 0;
  FreeDC(dc);
  return 1;
}

}  // extern "C"
