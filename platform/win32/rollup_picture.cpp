// The rollup picture: the controls of each page drawn from its template and its windows'
// state, in the classic look; the gradient editor (or any control whose procedure was
// replaced) painted by its own WM_PAINT and copied from the window's pixels.
#include "platform/rollup_picture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/win32/win32_internal.h"
#include "platform/platform_internal.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace {

// The classic palette.
constexpr COLORREF kFace = 0xC0C0C0, kShadow = 0x808080, kHighlight = 0xFFFFFF,
                   kDarkShadow = 0x000000, kLight = 0xDFDFDF, kText = 0x000000,
                   kGreyText = 0x808080, kWindow = 0xFFFFFF;

// Pixels lie row by row from the top as COLORREF words, red in the low byte. The whole buffer
// starts in the face colour, so what nobody draws on looks like empty page.
struct Canvas {
  int w = 0, h = 0;
  std::vector<COLORREF> px;
  // Drawing is clipped to this rectangle (right and bottom excluded).
  RECT clip = {0, 0, 0, 0};

  Canvas(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height), kFace) {
    clip = {0, 0, width, height};
  }
  void Pixel(int x, int y, COLORREF c) {
    if (x < clip.left || y < clip.top || x >= clip.right || y >= clip.bottom) return;
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    px[size_t(y) * size_t(w) + size_t(x)] = c;
  }
  // Mixes each colour byte with what is already there, alpha running from 0 to 255; the 127 rounds
  // to nearest. Black at alpha 128 over 0xC0 gives (0 * 128 + 192 * 127 + 127) / 255 = 96.
  void Blend(int x, int y, COLORREF c, int alpha) {
    if (x < clip.left || y < clip.top || x >= clip.right || y >= clip.bottom) return;
    if (x < 0 || y < 0 || x >= w || y >= h || alpha <= 0) return;
    COLORREF& d = px[size_t(y) * size_t(w) + size_t(x)];
    auto mix = [&](int shift) {
      int a = int((c >> shift) & 0xFF), b = int((d >> shift) & 0xFF);
      return COLORREF((a * alpha + b * (255 - alpha) + 127) / 255) << shift;
    };
    d = mix(0) | mix(8) | mix(16);
  }
  // Right and bottom excluded, as GDI fills.
  void Fill(int x0, int y0, int x1, int y1, COLORREF c) {
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) Pixel(x, y, c);
  }
  void HLine(int x0, int x1, int y, COLORREF c) { Fill(x0, y, x1, y + 1, c); }
  void VLine(int x, int y0, int y1, COLORREF c) { Fill(x, y0, x + 1, y1, c); }
  // A one-pixel edge: top and left in one colour, bottom and right in another.
  void Edge(const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
    // The top and left lines stop one pixel short, so the top-right and bottom-left corners belong
    // to the bottom-right colour.
    HLine(r.left, r.right - 1, r.top, topLeft);
    VLine(r.left, r.top, r.bottom - 1, topLeft);
    HLine(r.left, r.right, r.bottom - 1, bottomRight);
    VLine(r.right - 1, r.top, r.bottom, bottomRight);
  }
};

// A rectangle too small for d comes out inverted; Fill then loops over nothing.
RECT Inset(RECT r, int d) { return {r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// info_ keeps pointing into data_, so the buffer must live as long as the font and must not be
// resized after Load. A copied Font would still read the first one's buffer.
class Font {
 public:
  bool Load(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    data_.resize(size > 0 ? size_t(size) : 0);
    bool ok = size > 0 && std::fread(data_.data(), 1, data_.size(), f) == data_.size();
    std::fclose(f);
    // The stb calls run only when the whole file was read, since they parse the bytes directly.
    if (!ok || !stbtt_InitFont(&info_, data_.data(), stbtt_GetFontOffsetForIndex(data_.data(), 0)))
      return false;
    // About the size of the 8-point dialog font at 96 dots per inch, a little narrowed.
    scaleY_ = stbtt_ScaleForPixelHeight(&info_, 12.0f);
    // Only the horizontal scale is narrowed; advances and kerning use it too, so spacing shrinks
    // along with the glyphs.
    scaleX_ = scaleY_ * 0.86f;
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&info_, &ascent, &descent, &gap);
    ascent_ = int(std::lround(ascent * scaleY_));
    // stb gives descent as a negative number, so the subtraction adds it to the ascent. With the
    // 12-pixel scale above this comes to 12.
    height_ = int(std::lround((ascent - descent) * scaleY_));
    return true;
  }
  int Ascent() const { return ascent_; }
  int Height() const { return height_; }

  // Sums the same advances as Draw, so a text centred or right-aligned by this width ends where
  // its pen ends. Rounding up keeps a fractional last pixel inside.
  int Width(const std::string& s) {
    float x = 0;
    for (size_t i = 0; i < s.size(); i++) x += Advance(s, i);
    return int(std::ceil(x));
  }

  // Each byte is taken as one code point, so a multi-byte sequence would draw as several glyphs.
  // The pen stays fractional: at 10.4 the glyph is rasterised with a shift of 0.4 and placed from
  // column 10, which keeps rounding errors from adding up along the line.
  void Draw(Canvas& c, int x, int baseline, const std::string& s, COLORREF color) {
    float pen = float(x);
    for (size_t i = 0; i < s.size(); i++) {
      int cp = (unsigned char)s[i];
      float shift = pen - std::floor(pen);
      int x0, y0, x1, y1;
      stbtt_GetCodepointBitmapBoxSubpixel(&info_, cp, scaleX_, scaleY_, shift, 0, &x0, &y0, &x1, &y1);
      int gw = x1 - x0, gh = y1 - y0;
      // A space has an empty box: nothing is drawn, but the pen still moves on below.
      if (gw > 0 && gh > 0) {
        glyph_.assign(size_t(gw) * size_t(gh), 0);
        stbtt_MakeCodepointBitmapSubpixel(&info_, glyph_.data(), gw, gh, gw, scaleX_, scaleY_, shift, 0, cp);
        int ox = int(std::floor(pen)) + x0, oy = baseline + y0;
        for (int gy = 0; gy < gh; gy++)
          for (int gx = 0; gx < gw; gx++) c.Blend(ox + gx, oy + gy, color, glyph_[size_t(gy) * size_t(gw) + size_t(gx)]);
      }
      pen += Advance(s, i);
    }
  }

 private:
  float Advance(const std::string& s, size_t i) {
    int cp = (unsigned char)s[i];
    int adv, lsb;
    stbtt_GetCodepointHMetrics(&info_, cp, &adv, &lsb);
    float a = adv * scaleX_;
    // Kerning needs the following character, so the last one gets its plain advance.
    if (i + 1 < s.size()) a += stbtt_GetCodepointKernAdvance(&info_, cp, (unsigned char)s[i + 1]) * scaleX_;
    return a;
  }

  std::vector<unsigned char> data_, glyph_;
  stbtt_fontinfo info_ = {};
  float scaleX_ = 1, scaleY_ = 1;
  int ascent_ = 0, height_ = 0;
};

enum class Align { kLeft, kCenter, kRight };

// Text clipped to r, one line per '\n', vertically centred when it is a single line.
void Text(Canvas& c, Font& f, const RECT& r, const std::string& s, Align align, bool enabled,
          bool centreVertically) {
  // An empty text still gives one empty line, and a trailing '\n' adds one; both count in the
  // centring below.
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = s.find('\n', start);
    lines.push_back(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  const int lineHeight = 13;
  int top = r.top;
  // The whole block of lines is centred: two lines in a rectangle 40 high start (40 - 26) / 2 = 7
  // pixels down.
  if (centreVertically) top = r.top + ((r.bottom - r.top) - lineHeight * int(lines.size())) / 2;
  RECT saved = c.clip;
  // Intersecting with the clip in force means a text can narrow the drawing area but not widen it.
  // The old clip is put back at the end, or later controls would be cut to this rectangle.
  c.clip = {std::max(saved.left, r.left), std::max(saved.top, r.top), std::min(saved.right, r.right),
            std::min(saved.bottom, r.bottom)};
  for (size_t i = 0; i < lines.size(); i++) {
    int w = f.Width(lines[i]);
    int x = align == Align::kLeft ? r.left : align == Align::kRight ? r.right - w : r.left + ((r.right - r.left) - w) / 2;
    int baseline = top + int(i) * lineHeight + 1 + f.Ascent();
    // Disabled text is engraved: a highlight copy one pixel right and down, then the grey text
    // over it. The other order would let the highlight cover the grey.
    if (!enabled) f.Draw(c, x + 1, baseline + 1, lines[i], kHighlight);
    f.Draw(c, x, baseline, lines[i], enabled ? kText : kGreyText);
  }
  c.clip = saved;
}

// Two nested edges leave a 9 by 9 field in the 13-pixel box, which is centred on the height of r.
// The text starts 17 pixels in, four past the box.
void CheckBox(Canvas& c, Font& f, const RECT& r, const std::string& text, bool checked, bool enabled) {
  int top = r.top + ((r.bottom - r.top) - 13) / 2;
  RECT box = {r.left, top, r.left + 13, top + 13};
  c.Edge(box, kShadow, kHighlight);
  c.Edge(Inset(box, 1), kDarkShadow, kLight);
  RECT in = Inset(box, 2);
  c.Fill(in.left, in.top, in.right, in.bottom, enabled ? kWindow : kFace);
  if (checked) {
    COLORREF m = enabled ? kText : kGreyText;
    // The classic tick: seven columns, three pixels tall.
    static const int rise[7] = {2, 3, 4, 3, 2, 1, 0};
    // The columns fall on 1 to 7 of the nine inside, leaving a free one on either side; the
    // strokes span rows 2 to 8.
    for (int i = 0; i < 7; i++)
      for (int k = 0; k < 3; k++) c.Pixel(in.left + 1 + i, in.top + 2 + rise[i] + k, m);
  }
  RECT tr = {r.left + 17, r.top, r.right, r.bottom};
  Text(c, f, tr, text, Align::kLeft, enabled, true);
}

// The circle is made of distance rings around the middle of a 12 by 12 cell: 5 to 6 is the outer
// edge, 4 to 5 the inner edge, and nearer than that the field.
void RadioButton(Canvas& c, Font& f, const RECT& r, const std::string& text, bool checked, bool enabled) {
  int top = r.top + ((r.bottom - r.top) - 12) / 2;
  const float cx = r.left + 5.5f, cy = top + 5.5f;
  for (int y = top; y < top + 12; y++)
    for (int x = r.left; x < r.left + 12; x++) {
      float dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy);
      if (d > 6.0f) continue;
      // The rising diagonal splits light from shade; pixels exactly on it count as lower right.
      bool upperLeft = dx + dy < 0;
      COLORREF col;
      if (d > 5.0f) col = upperLeft ? kShadow : kHighlight;
      else if (d > 4.0f) col = upperLeft ? kDarkShadow : kLight;
      else col = enabled ? kWindow : kFace;
      c.Pixel(x, y, col);
      // Centres lie at offsets of 0.5 and 1.5, so (1.5, 1.5) at 2.12 is left out and the dot is a
      // 4 by 4 square without its corners.
      if (checked && d <= 2.0f) c.Pixel(x, y, enabled ? kText : kGreyText);
    }
  RECT tr = {r.left + 16, r.top, r.right, r.bottom};
  Text(c, f, tr, text, Align::kLeft, enabled, true);
}

void PushButton(Canvas& c, Font& f, const RECT& r, const std::string& text, bool enabled) {
  c.Fill(r.left, r.top, r.right, r.bottom, kFace);
  c.Edge(r, kHighlight, kDarkShadow);
  c.Edge(Inset(r, 1), kLight, kShadow);
  Text(c, f, Inset(r, 2), text, Align::kCenter, enabled, true);
}

void GroupBox(Canvas& c, Font& f, const RECT& r, const std::string& text, bool enabled) {
  // The frame's top line runs through the middle of the 13-pixel caption row.
  int y = r.top + 6;
  // Etched: a highlight frame one pixel down and right of a shadow frame.
  c.Edge({r.left + 1, y + 1, r.right, r.bottom}, kHighlight, kHighlight);
  c.Edge({r.left, y, r.right - 1, r.bottom - 1}, kShadow, kShadow);
  // Without a caption the top line stays unbroken.
  if (text.empty()) return;
  int w = f.Width(text);
  // Blanks the frame behind the caption with two pixels to spare on each side: the text runs from
  // left + 9 to left + 9 + w, the gap from left + 7 to left + 11 + w.
  c.Fill(r.left + 7, r.top, r.left + 11 + w, r.top + 13, kFace);
  Text(c, f, {r.left + 9, r.top - 1, r.left + 10 + w, r.top + 13}, text, Align::kLeft, enabled, false);
}

void EditField(Canvas& c, Font& f, const RECT& r, const std::string& text, bool enabled) {
  c.Edge(r, kShadow, kHighlight);
  RECT in = Inset(r, 1);
  c.Fill(in.left, in.top, in.right, in.bottom, enabled ? kWindow : kFace);
  Text(c, f, {in.left + 2, in.top, in.right - 1, in.bottom}, text, Align::kLeft, enabled, true);
}

// The tip is row 0, and the rows grow away from it 1, 3 and 5 pixels wide, downwards for an up
// arrow and upwards for a down arrow.
void Arrow(Canvas& c, int cx, int tipY, bool up, COLORREF col) {
  for (int row = 0; row < 3; row++) {
    int y = up ? tipY + row : tipY - row;
    c.HLine(cx - row, cx + row + 1, y, col);
  }
}

void Spinner(Canvas& c, const RECT& r, bool enabled) {
  // With an odd height the lower button gets the extra pixel: 13 splits into 6 and 7.
  int mid = r.top + (r.bottom - r.top) / 2;
  RECT upper = {r.left, r.top, r.right, mid}, lower = {r.left, mid, r.right, r.bottom};
  COLORREF col = enabled ? kText : kGreyText;
  for (const RECT& b : {upper, lower}) {
    c.Fill(b.left, b.top, b.right, b.bottom, kFace);
    c.Edge(b, kHighlight, kShadow);
  }
  int cx = r.left + (r.right - r.left) / 2;
  // The tip sits one pixel off the button's middle, above it here and below it for the lower
  // arrow, so that the three rows are centred.
  Arrow(c, cx, upper.top + (upper.bottom - upper.top) / 2 - 1, true, col);
  Arrow(c, cx, lower.top + (lower.bottom - lower.top) / 2 + 1, false, col);
}

// Text beyond 511 characters is cut off; a null window gives an empty string.
std::string WindowText(HWND w) {
  char buf[512] = "";
  if (w) GetWindowTextA(w, buf, int(sizeof buf));
  return buf;
}

// An indeterminate box counts as not checked, and so does an item without a window.
bool Checked(HWND w) { return w && SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// Copies what the window painted itself: false when it shows nothing of its own.
bool CopyOwnPaint(Canvas& c, HWND w, int x, int y) {
  if (!w) return false;
  // Under a control that paints only part of itself the page shows, in the picture's own
  // face colour (the stand-in's COLOR_BTNFACE is another grey).
  RECT rc;
  // The order matters: the face colour goes straight onto the surface, then the window is asked to
  // paint over it, and only then are the pixels read.
  GetClientRect(w, &rc);
  HDC dc = GetDC(w);
  HBRUSH face = CreateSolidBrush(kFace);
  FillRect(dc, &rc, face);
  DeleteObject(face);
  ReleaseDC(w, dc);
  // No erase is requested here, because the class background would cover the face colour just
  // filled in. UpdateWindow then sends WM_PAINT at once instead of waiting for a message loop.
  InvalidateRect(w, nullptr, FALSE);
  UpdateWindow(w);
  std::vector<COLORREF> pixels;
  int pw = 0, ph = 0;
  if (!platform_internal::ReadWindowPixels(w, pixels, pw, ph)) return false;
  // The copy has the window's own size, not that of the template item; the canvas drops what falls
  // outside it.
  for (int j = 0; j < ph; j++)
    for (int i = 0; i < pw; i++) c.Pixel(x + i, y + j, pixels[size_t(j) * size_t(pw) + size_t(i)]);
  return true;
}

// Dialog units of the 8-point dialog font: 4 across and 8 down to its base units of 6 by 13.
RECT DialogRect(int x, int y, int cx, int cy, int ox, int oy) {
  // Both edges are converted, not the size, so controls that touch in dialog units also touch in
  // pixels. An item at (8, 8) of 50 by 16 units covers 12 to 87 across and 13 to 39 down.
  return {ox + MulDiv(x, 6, 4), oy + MulDiv(y, 13, 8), ox + MulDiv(x + cx, 6, 4), oy + MulDiv(y + cy, 13, 8)};
}

// Tells whether the two are equal regardless of case. The length check comes first so that the
// loop cannot run past the end of b.
bool Lower(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
  return true;
}

// Draws one page, title bar first and then the items in template order, so a later item covers an
// earlier one. The state comes from the live windows where they exist, otherwise from the
// template.
void DrawPage(Canvas& c, Font& f, const MaterialEditorStandIn::Page& page, const win32::DialogTemplate& t,
              int pageHeight) {
  const int top = page.top + MaterialEditorStandIn::kTitleHeight;
  // The title bar, as the host's rollups show it.
  RECT bar = MaterialEditorStandIn::TitleBar(page);
  c.Fill(bar.left, bar.top, bar.right, bar.bottom, MaterialEditorStandIn::kTitleColor);
  c.Edge(bar, kHighlight, kShadow);
  Text(c, f, bar, MaterialEditorStandIn::TitleText(page), Align::kCenter, true, true);
  c.Fill(0, top, c.w, top + pageHeight, kFace);

  for (const win32::DialogItemTemplate& item : t.items) {
    RECT r = DialogRect(item.x, item.y, item.cx, item.cy, 0, top);
    // A negative id is not looked up: several items can share it, and GetDlgItem would return the
    // first child for all of them.
    HWND w = item.id >= 0 ? GetDlgItem(page.window, item.id) : nullptr;
    bool enabled = w ? IsWindowEnabled(w) != 0 : !(item.style & WS_DISABLED);
    std::string text = w ? WindowText(w) : item.text;
    const DWORD kind = item.style & 0x1F;
    if (Lower(item.className, "Button")) {
      switch (item.style & BS_TYPEMASK) {
        case BS_GROUPBOX: GroupBox(c, f, r, item.text, enabled); break;
        case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE:
          CheckBox(c, f, r, text, Checked(w), enabled);
          break;
        case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON: RadioButton(c, f, r, text, Checked(w), enabled); break;
        // Any other button type is drawn as a push button, whatever its style.
        default: PushButton(c, f, r, text, enabled); break;
      }
    } else if (Lower(item.className, "CustEdit") || Lower(item.className, "Edit")) {
      EditField(c, f, r, text, enabled);
    } else if (Lower(item.className, "SpinnerControl")) {
      Spinner(c, r, enabled);
    } else if (Lower(item.className, "Static")) {
      if (kind == SS_GRAYRECT || kind == SS_BLACKRECT || kind == SS_WHITERECT) {
        // A control that paints itself (the gradient editor) shows its own pixels.
        if (!CopyOwnPaint(c, w, r.left, r.top))
          c.Fill(r.left, r.top, r.right, r.bottom, kind == SS_GRAYRECT ? kShadow : kind == SS_BLACKRECT ? kText : kWindow);
      } else {
        // The static type is a number in the low five bits, not a set of flags, hence the
        // comparisons; types not named here are aligned left.
        Align a = kind == SS_RIGHT ? Align::kRight : kind == SS_CENTER ? Align::kCenter : Align::kLeft;
        Text(c, f, r, item.text, a, enabled, false);
      }
    } else {
      // An unknown class leaves just an outline where the control stands.
      c.Edge(r, kShadow, kShadow);
    }
  }
}

}  // namespace

const char* RollupPictureFontPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

// Returns false with a message, if error is given, when the font or a page's template is missing.
// The result is written only after all pages are drawn, so a failure leaves out as it was.
bool DrawMaterialEditor(const MaterialEditorStandIn& editor, RollupPicture& out, std::string* error) {
  static Font font;
  // The font is tried once per process; after a failure every later call fails too.
  static bool loaded = font.Load(RollupPictureFontPath());
  if (!loaded) {
    if (error) *error = std::string("cannot read the font ") + RollupPictureFontPath();
    return false;
  }
  // At least one row, so that an editor without content still gives a picture.
  int height = std::max(editor.ContentHeight(), 1);
  Canvas canvas(MaterialEditorStandIn::kWidth, height);
  for (const MaterialEditorStandIn::Page& page : editor.Pages()) {
    const win32::ResourceScript* res = win32::ModuleResources(page.instance);
    const win32::DialogTemplate* t = res ? res->FindDialog(MAKEINTRESOURCE(page.templateId)) : nullptr;
    if (!t) {
      if (error) *error = "no dialog template " + std::to_string(page.templateId) + " for the page \"" + page.title + "\"";
      return false;
    }
    // Stays empty if the window is gone, which makes the page's face area zero pixels high.
    RECT rc = {};
    GetClientRect(page.window, &rc);
    DrawPage(canvas, font, page, *t, rc.bottom - rc.top);
  }
  out.width = canvas.w;
  out.height = canvas.h;
  out.rgba.resize(size_t(canvas.w) * size_t(canvas.h) * 4);
  for (size_t i = 0; i < canvas.px.size(); i++) {
    COLORREF p = canvas.px[i];
    // Red is the low byte of a COLORREF, so 0x00C08040 becomes the bytes 40 80 C0 FF.
    out.rgba[4 * i] = uint8_t(p & 0xFF);
    out.rgba[4 * i + 1] = uint8_t((p >> 8) & 0xFF);
    out.rgba[4 * i + 2] = uint8_t((p >> 16) & 0xFF);
    out.rgba[4 * i + 3] = 255;
  }
  return true;
}
