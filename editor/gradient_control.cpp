/*
 * Draws the gradient control with GDI and turns its window messages into edits of the owner's key
 * table. HandleGradientControlMessage is the entry point: it paints, drags and inserts keys
 * directly, while a right click on a key only records it as the context key and opens a menu,
 * whose choice comes back as WM_COMMAND and runs in Command. The table and the edit state are
 * fetched from the owner for each message. Key indices start at 1 and 0 means none; a stored index
 * can outlive its key, so KeyInUse checks it before it is used on the table.
 */
#include "editor/gradient_control.h"

#include <cstdint>
#include <cstdio>

#include "editor/gradient_file.h"
#include "engine/channels.h"
#include "engine/trunc_to_int.h"

namespace {

constexpr int kHitReach = 3;
constexpr COLORREF kSelectedOutline = 0xFFFFFF, kKeyOutline = 0xD2D2D2, kBetweenKeys = 0xAAAAAA;

// Columns that can show, as 64-bit bounds so that keys anywhere stay defined.
constexpr int64_t kClipLeft = -1, kClipRight = kLastColumn + 1;

// Clamping both ends of a range keeps its visible part. A range wholly off one side collapses to
// column -1 or 303, just outside the frame, so nothing shows.
int64_t Clip(int64_t c) { return c < kClipLeft ? kClipLeft : (c > kClipRight ? kClipRight : c); }

// Repeats the low byte in all three channels, so 0x21 becomes 0x212121. Higher bits are dropped:
// 256 wraps to 0.
COLORREF Grey(int64_t level) { return COLORREF(uint32_t(level) & 0xFF) * 0x010101u; }

// COLORREF keeps red in the lowest byte. The masks stop an out-of-range channel from spilling into
// its neighbour.
COLORREF Rgb(int32_t r, int32_t g, int32_t b) {
  return (uint32_t(r) & 0xFF) | ((uint32_t(g) & 0xFF) << 8) | ((uint32_t(b) & 0xFF) << 16);
}

// Fills inclusive columns [c0, c1] and rows [r0, r1]; nothing when empty.
void Fill(HDC dc, int64_t c0, int64_t c1, int r0, int r1, COLORREF color) {
  c0 = Clip(c0), c1 = Clip(c1);
  if (c0 > c1 || r0 > r1) return;
  // FillRect leaves out the right and bottom edges, hence the + 1: column 7 alone becomes left 7,
  // right 8.
  RECT rc = {LONG(c0), r0, LONG(c1 + 1), r1 + 1};
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
}

void BarColumn(HDC dc, int64_t column, COLORREF color) { Fill(dc, column, column, kBarTop, kBarBottom, color); }

COLORREF KeyBarColor(const GradientKey& k, bool grey) {
  if (!grey) return Rgb(k.red, k.green, k.blue);
  // Summed in 64 bits so that extreme channels cannot overflow. A key of (33, 0, 44) gives 77 / 3
  // = 25.
  return Grey((int64_t(k.red) + k.green + k.blue) / 3);
}

// The bar outside the keys takes the colour of the nearest end key, and the strip beyond
// the end markers the background colour.
void PaintEnds(HDC dc, const GradientTable& g, int n, bool grey, COLORREF background) {
  const GradientKey& first = g.keys[1];
  const GradientKey& last = g.keys[n];
  if (first.position > 0) {
    COLORREF c = KeyBarColor(first, grey);
    for (int64_t col = kFirstBarColumn; col <= first.position && col <= kClipRight; col++) BarColumn(dc, col, c);
    // Stops just before the first marker: a key at 10 has its marker on columns 7 to 12, so
    // columns 0 to 6 are filled.
    Fill(dc, 0, int64_t(first.position) - kMarkerLeft - 1, kStripTop, kStripBottom, background);
  }
  if (last.position <= kGradientWidth) {
    COLORREF c = KeyBarColor(last, grey);
    for (int64_t col = kLastBarColumn; col >= last.position && col >= kClipLeft; col--) BarColumn(dc, col, c);
    // Starts just after the last marker: a key at 290 fills 293 to 302. A key at 300 gives 303 to
    // 302, which is empty.
    Fill(dc, int64_t(last.position) + kMarkerRight + 1, kLastColumn, kStripTop, kStripBottom, background);
  }
}

// Keys on one column paint only their first column (j = 0); a small width keeps the slopes
// finite there, so that 0 times the slope is 0 and not NaN.
constexpr float kOneColumnWidth = 0.001f;

// The bar between neighbouring keys, one column at a time from the left key's colour.
void PaintSegments(HDC dc, const GradientTable& g, int n, bool grey) {
  for (int i = 1; i < n; i++) {
    const GradientKey& a = g.keys[i];
    const GradientKey& b = g.keys[i + 1];
    // Column 0 belongs to the frame, so a key at 0 starts its segment on column 1 with its own
    // colour. Keys at 0 and 300 then give a width of 299, and j = 299 reaches the right key's
    // colour.
    int64_t s = a.position == 0 ? kFirstBarColumn : a.position;
    int64_t e = b.position;
    // Skips keys that are out of order, and also two keys at 0, where s is 1 and e is 0.
    if (s > e) continue;
    float w = float(e - s);
    if (w == 0.0f) w = kOneColumnWidth;
    float rs = float(int64_t(b.red) - a.red) / w;
    float gs = float(int64_t(b.green) - a.green) / w;
    float bs = float(int64_t(b.blue) - a.blue) / w;
    // j counts from s, not from the edge of the view, so skipping hidden columns does not shift
    // the colours. The two bounds also keep the loop short for keys far outside the control.
    int64_t j0 = s < kClipLeft ? kClipLeft - s : 0;
    int64_t j1 = e < kClipRight ? e - s : kClipRight - s;
    for (int64_t j = j0; j <= j1; j++) {
      float fj = float(j);
      COLORREF c;
      if (grey) {
        // The three channels are added before scaling and truncated once, so their fractions count
        // towards the grey level.
        c = Grey(TruncToInt((fj * rs + fj * gs + fj * bs + float(a.red) + float(a.green) + float(a.blue)) *
                            kOneThird));
      } else {
        c = Rgb(TruncToInt(fj * rs + float(a.red)), TruncToInt(fj * gs + float(a.green)),
                TruncToInt(fj * bs + float(a.blue)));
      }
      BarColumn(dc, s + j, c);
    }
  }
}

// The black frame around the bar.
void PaintFrame(HDC dc) {
  Fill(dc, 0, kLastBarColumn, kFrameTop, kFrameTop, 0);
  Fill(dc, 0, kLastBarColumn, kFrameBottom, kFrameBottom, 0);
  // The side columns are drawn over the full height and close the corners on the right, where the
  // rows above end at column 301.
  Fill(dc, 0, 0, kFrameTop, kFrameBottom, 0);
  Fill(dc, kLastColumn, kLastColumn, kFrameTop, kFrameBottom, 0);
}

// Each key's marker in its colour, outlined white when selected, and grey strip between
// neighbouring markers.
void PaintMarkers(HDC dc, const GradientTable& g, int n, int selectedKey) {
  for (int i = 1; i <= n; i++) {
    int64_t p = g.keys[i].position;
    // Only the marker is skipped when it is out of view; the strip after it is still filled below.
    if (p + kMarkerRight >= kClipLeft && p - kMarkerLeft <= kClipRight) {
      HPEN pen = CreatePen(PS_SOLID, 1, i == selectedKey ? kSelectedOutline : kKeyOutline);
      HBRUSH brush = CreateSolidBrush(GetKeyColor(g, i));
      HGDIOBJ oldPen = SelectObject(dc, pen);
      HGDIOBJ oldBrush = SelectObject(dc, brush);
      // Clipping keeps the visible pixels: an outline pushed off-screen stays off-screen.
      int64_t left = p - kMarkerLeft < kClipLeft - 1 ? kClipLeft - 1 : p - kMarkerLeft;
      int64_t right = p + kMarkerRight + 1 > kClipRight + 1 ? kClipRight + 1 : p + kMarkerRight + 1;
      // Rectangle also leaves out its right and bottom edges, so the marker covers columns p - 3
      // to p + 2 and rows 31 to 48.
      Rectangle(dc, int(left), kStripTop, int(right), kStripBottom + 1);
      // The old pen and brush go back first, because GDI objects must not be deleted while
      // selected into a device context.
      SelectObject(dc, oldPen);
      SelectObject(dc, oldBrush);
      DeleteObject(pen);
      DeleteObject(brush);
    }
    // Keys at 10 and 20 leave columns 13 to 16 between their markers. Keys six columns apart or
    // closer leave none.
    if (i < n)
      Fill(dc, p + kMarkerRight + 1, int64_t(g.keys[i + 1].position) - kMarkerLeft - 1, kStripTop, kStripBottom,
           kBetweenKeys);
  }
}

void Paint(GradientOwner& owner, HWND hWnd) {
  const GradientTable& g = owner.EditedGradient();
  const int n = UsableKeyCount(g);
  const bool grey = owner.MonoPreview();
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hWnd, &ps);
  // Without keys there is no first or last key to read, so only the frame is drawn.
  if (n >= 1) {
    PaintEnds(dc, g, n, grey, GetSysColor(COLOR_ACTIVEBORDER));
    PaintSegments(dc, g, n, grey);
  }
  // Drawn after the bar, since a key outside the usual range can put bar colour on columns 0 or
  // 302.
  PaintFrame(dc);
  PaintMarkers(dc, g, n, owner.EditState().selectedKey);
  EndPaint(hWnd, &ps);
}

// FALSE skips erasing the background, so the old pixels stay until Paint draws over them.
void InvalidateControl(HWND hWnd) { InvalidateRect(hWnd, nullptr, FALSE); }

void InvalidateStrip(HWND hWnd) {
  RECT strip = {0, kStripTop, 300, kKeyZoneBottom};
  InvalidateRect(hWnd, &strip, FALSE);
}

// The last key whose zone holds x, or 0.
int HitKey(const GradientTable& g, int x) {
  int hit = 0;
  for (int i = 1, n = UsableKeyCount(g); i <= n; i++) {
    int64_t p = g.keys[i].position;
    // Where zones overlap the later key wins, which is also the one PaintMarkers draws on top.
    if (p - kHitReach <= x && x <= p + kHitReach) hit = i;
  }
  return hit;
}

bool KeyInUse(const GradientTable& g, int k) { return k >= 1 && k <= UsableKeyCount(g); }

void ShowMenu(HWND hWnd, HMENU menu, POINT screen) {
  // The choice is not returned here but sent to hWnd as WM_COMMAND, so whatever Command needs must
  // be stored before this call.
  TrackPopupMenu(GetSubMenu(menu, 0), TPM_RIGHTBUTTON, screen.x - 2, screen.y - 2, 0, hWnd, nullptr);
}

// Asks for a gradient file; false when the user cancelled.
bool AskPath(GradientOwner& owner, HWND hWnd, bool save, char (&path)[500]) {
  static const char filter[] = "Orvane Gradient Files *.OG\0*.OG\0";
  // The dialog reads this buffer as the initial file name, so it must hold a valid string
  // beforehand.
  path[0] = 0;
  OPENFILENAME ofn = {};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = hWnd;
  ofn.hInstance = owner.ResourceInstance();
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof(path);
  ofn.lpstrTitle = save ? "Save Gradient File.." : "Load Gradient File..";
  // "OG", so that a name typed without an extension is found again under the filter.
  ofn.lpstrDefExt = "OG";
  ofn.Flags = save ? 0 : OFN_FILEMUSTEXIST;
  BOOL ok = save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
  return ok && path[0] != 0;
}

void Command(GradientOwner& owner, HWND hWnd, int command) {
  GradientTable& g = owner.EditedGradient();
  GradientEditState& st = owner.EditState();
  const bool context = KeyInUse(g, st.contextKey);
  switch (command) {
    case ID_KEY_DELETE:
      if (context && DeleteKey(g, st.contextKey)) {
        // Deleting moves the later keys down one index, so an old selection could name a different
        // key.
        st.selectedKey = 0;
        InvalidateControl(hWnd);
        owner.NotifyChanged();
      }
      break;
    case ID_KEY_EDIT:
      if (context) {
        GradientKeyColorCallback callback(hWnd, &owner);
        DWORD word = GetKeyColor(g, st.contextKey);
        static char title[] = "Choose Key Color";
        // While the picker runs it reports through the callback, which recolours the same context
        // key; word is applied once it returns.
        HSVDlg_Do(hWnd, &word, nullptr, &callback, title);
        // The picker may have run other messages; the key may be gone by now.
        if (KeyInUse(g, st.contextKey)) {
          SetKeyColor(g, st.contextKey, word);
          st.selectedKey = st.contextKey;
        }
        InvalidateControl(hWnd);
      }
      break;
    case ID_KEY_COPY:
      // Copying the whole key also replaces the 999 position that marks an empty clipboard, which
      // is what enables Paste.
      if (context) st.clipboardKey = g.keys[st.contextKey];
      break;
    case ID_KEY_PASTE:
      if (context) {
        GradientKey& k = g.keys[st.contextKey];
        // Only the colour is pasted. Taking over the position as well could break the order of the
        // keys.
        k.red = st.clipboardKey.red;
        k.green = st.clipboardKey.green;
        k.blue = st.clipboardKey.blue;
        InvalidateControl(hWnd);
      }
      break;
    case ID_GRADIENT_LOAD: {
      char path[500];
      if (AskPath(owner, hWnd, false, path) && LoadGradientFile(g, path)) {
        InvalidateControl(hWnd);
        owner.NotifyChanged();
      }
      break;
    }
    case ID_GRADIENT_SAVE: {
      char path[500];
      if (AskPath(owner, hWnd, true, path)) SaveGradientFile(g, path);
      break;
    }
    case ID_GRADIENT_RESET:
      ResetGradient(g);
      InvalidateControl(hWnd);
      owner.NotifyChanged();
      break;
    default:
      break;
  }
}

}  // namespace

void GradientKeyColorCallback::ColorChanged(DWORD color, BOOL) {
  GradientTable& g = owner->EditedGradient();
  GradientEditState& st = owner->EditState();
  // Runs from within the picker, by which time the context key may have left the table.
  if (!KeyInUse(g, st.contextKey)) return;
  SetKeyColor(g, st.contextKey, color);
  st.selectedKey = st.contextKey;
  InvalidateControl(controlWindow);
  owner->NotifyChanged();
}

LRESULT HandleGradientControlMessage(GradientOwner& owner, HWND hWnd, UINT message, WPARAM wParam,
                                     LPARAM lParam) {
  GradientTable& g = owner.EditedGradient();
  GradientEditState& st = owner.EditState();
  const int x = LOWORD(lParam), y = HIWORD(lParam);
  switch (message) {
    case WM_PAINT:
      Paint(owner, hWnd);
      return 1;
    case WM_MOUSEMOVE:
      SetCursor(LoadCursor(nullptr, IDC_ARROW));
      // The test is for equality, so a drag pauses while Shift, Ctrl or another button is held.
      if (wParam == MK_LBUTTON && st.selectedKey != 0 && KeyInUse(g, st.selectedKey)) {
        // A key dragged past its neighbour swaps places with it, so key 2 may come back as key 3.
        // Storing the returned index keeps the drag on the same key.
        st.selectedKey = MoveKey(g, st.selectedKey, x);
        InvalidateControl(hWnd);
      }
      return 1;
    case WM_LBUTTONDOWN: {
      if (y < kKeyZoneTop || y > kKeyZoneBottom) return 0;
      st.selectedKey = HitKey(g, x);
      InvalidateStrip(hWnd);
      if (st.selectedKey == 0) {
        int k = InsertKey(g, x);
        // A press on no key inserts one and selects it, so it can be dragged at once. A full table
        // returns 0 and changes nothing.
        if (k != 0) {
          st.selectedKey = k;
          InvalidateControl(hWnd);
          owner.NotifyChanged();
        }
      }
      return 0;
    }
    case WM_LBUTTONUP:
      st.selectedKey = 0;
      InvalidateStrip(hWnd);
      // Moves during a drag only repaint the control; the owner hears of the result here, once the
      // button is released.
      owner.NotifyChanged();
      return 1;
    case WM_RBUTTONDOWN: {
      POINT screen = {x, y};
      ClientToScreen(hWnd, &screen);
      if (y >= kBarTop && y <= kBarBottom) {
        HMENU menu = LoadMenu(owner.ResourceInstance(), MAKEINTRESOURCE(IDR_GRADE_MENU));
        if (menu) {
          ShowMenu(hWnd, menu, screen);
          DestroyMenu(menu);
        }
      }
      // The bar ends at row 29 and the key zone starts at row 30, so a click that opened the
      // gradient menu leaves here.
      if (y < kKeyZoneTop || y > kKeyZoneBottom) return 1;
      int hit = HitKey(g, x);
      if (hit == 0) return 1;
      // Must be set before the menu opens, because Command reads it when the choice arrives.
      st.contextKey = hit;
      HMENU menu = LoadMenu(owner.ResourceInstance(), MAKEINTRESOURCE(IDR_KEYMENU));
      if (!menu) return 1;
      HMENU items = GetSubMenu(menu, 0);
      char text[64];
      std::snprintf(text, sizeof(text), "Delete Key #%i", hit);
      // Matches DeleteKey, which refuses to go below two keys.
      ModifyMenu(items, ID_KEY_DELETE, MF_BYCOMMAND | MF_STRING | (g.keyCount <= 2 ? MF_GRAYED : MF_ENABLED),
                 ID_KEY_DELETE, text);
      ModifyMenu(items, ID_KEY_PASTE,
                 MF_BYCOMMAND | MF_STRING | (st.clipboardKey.position == kEmptyClipboard ? MF_GRAYED : MF_ENABLED),
                 ID_KEY_PASTE, "Paste");
      ShowMenu(hWnd, menu, screen);
      // Also frees the submenu that was shown. The menu is loaded anew for each click, so the
      // changed items do not carry over.
      DestroyMenu(menu);
      return 1;
    }
    case WM_COMMAND:
      Command(owner, hWnd, LOWORD(wParam));
      return 0;
    default:
      return 1;
  }
}
