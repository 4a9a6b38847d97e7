/*
 * Turns GIMP gradient text into colour segments, evaluates them, and converts them to integer keys
 * on 0..300 and keys back to text. Parse builds a Gradient whose segments tile 0 to 1 within a
 * small slack. ColorAt and FitKeys both pick a segment with SegmentAt and evaluate it in
 * SegmentColor, FitKeys by way of ShownColor, which treats midpoints lying on an end. FitKeys
 * samples the gradient at whole positions, puts anchors at its boundaries and fills greedily
 * between them. Write needs only keys. Nothing is kept between calls; on failure the reason goes
 * to *error and the result is left unset.
 */
#include "tools/ggr/ggr.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "engine/gradient.h"  // kMaxKeys

namespace ggr {

namespace {

constexpr double kEpsilon = 1e-10;  // GIMP's threshold for empty segments and midpoints
constexpr double kTile = 1e-6;      // slack for boundaries written with six decimals
// The last key position. Whole positions run from 0 to 300 inclusive, so a table of samples needs
// kWidth + 1 entries.
constexpr int kWidth = 300;
constexpr double kTolerance = 2.0;  // in 1/255

std::string Line(int n, const std::string& why) { return "line " + std::to_string(n) + ": " + why; }

// Blank lines inside the text are kept, so index + 1 stays the line number that Parse reports.
// Empty text gives no lines at all.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // After a closing newline start equals text.size(); substr then yields an empty string, and the
  // loop ends because no further newline is found.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();  // the final newline
  return lines;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> w;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    size_t s = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
    if (i > s) w.push_back(line.substr(s, i - s));
  }
  return w;
}

bool IsBlank(const std::string& s) { return Words(s).empty(); }

// Locale-free: GIMP writes '.' whatever the locale.
bool ParseNumber(const std::string& word, double* out) {
  // The character filter below keeps out "nan", "inf" and hexadecimal forms, which strtod would
  // otherwise accept.
  if (word.empty() || word.size() > 64) return false;
  for (char c : word)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  char* end = nullptr;
  double d = std::strtod(word.c_str(), &end);
  // An early stop catches words such as "1.2.3" or "1-2"; the finite test catches overflow such as
  // "1e999".
  if (end != word.c_str() + word.size() || !std::isfinite(d)) return false;
  *out = d;
  return true;
}

// Up to 18 characters fit a 64-bit long; where long has 32 bits, strtol clamps to its limits
// instead of wrapping. A lone sign is refused, and *out is written only on success.
bool ParseWhole(const std::string& word, long* out) {
  if (word.empty() || word.size() > 18) return false;
  size_t i = word[0] == '-' || word[0] == '+' ? 1 : 0;
  if (i == word.size()) return false;
  for (size_t j = i; j < word.size(); j++)
    if (!std::isdigit(static_cast<unsigned char>(word[j]))) return false;
  *out = std::strtol(word.c_str(), nullptr, 10);
  return true;
}

// GIMP's HSV conversions, hue in [0, 1).
void RgbToHsv(double r, double g, double b, double* h, double* s, double* v) {
  double max = std::max({r, g, b}), min = std::min({r, g, b});
  double delta = max - min;
  *v = max;
  // Near-greys count as grey, with hue and saturation 0, which also keeps the divisions below away
  // from a zero delta.
  if (delta > 0.0001) {
    *s = delta / max;
    double hue;
    if (r == max) {
      hue = (g - b) / delta;
      // Reds leaning to blue come out negative and wrap: (1, 0, 0.5) gives -0.5, then 5.5, so a
      // hue of 5.5 / 6 = 0.917.
      if (hue < 0) hue += 6;
    } else if (g == max) {
      hue = 2 + (b - r) / delta;
    } else {
      hue = 4 + (r - g) / delta;
    }
    *h = hue / 6;
  } else {
    *s = 0;
    *h = 0;
  }
}

void HsvToRgb(double h, double s, double v, double* r, double* g, double* b) {
  if (s == 0) {
    *r = *g = *b = v;
    return;
  }
  // The counterclockwise blend can leave a hue of exactly 1.0, which is the same red as 0.
  double hue = h == 1.0 ? 0.0 : h;
  hue *= 6;
  // The index stays within the six sectors even at a hue of 6. Example: h 0.5, s 1, v 1 gives
  // sector 3 with f 0, so w 0 and q 1, which is cyan (0, 1, 1).
  int i = std::clamp(int(std::clamp(hue, 0.0, 6.0)), 0, 5);
  double f = hue - i;
  double w = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0: *r = v, *g = t, *b = w; break;
    case 1: *r = q, *g = v, *b = w; break;
    case 2: *r = w, *g = v, *b = t; break;
    case 3: *r = w, *g = q, *b = v; break;
    case 4: *r = t, *g = w, *b = v; break;
    default: *r = v, *g = w, *b = q; break;
  }
}

// Two straight runs, 0 to 0.5 up to the midpoint and 0.5 to 1 after it. With middle 0.25, pos
// 0.125 gives 0.25 and pos 0.625 gives 0.5 + 0.5 * 0.375 / 0.75 = 0.75. A side without length
// returns its limit instead of dividing by zero.
double LinearFactor(double middle, double pos) {
  if (pos <= middle) return middle < kEpsilon ? 0.0 : 0.5 * pos / middle;
  pos -= middle;
  middle = 1.0 - middle;
  return middle < kEpsilon ? 1.0 : 0.5 + 0.5 * pos / middle;
}

// The share of the right-hand colour at pos, where middle and pos are both fractions of the
// segment's length, not of the whole gradient.
double Factor(int blend, double middle, double pos) {
  switch (blend) {
    case kCurved:
      // Keeps the logarithm of the midpoint finite.
      if (middle < kEpsilon) middle = kEpsilon;
      // A midpoint at the right end is the limit of the curve: the left colour until the end
      // (GIMP's formula divides by log 1 there).
      if (middle > 1.0 - kEpsilon) return pos >= 1.0 ? 1.0 : 0.0;
      // The exponent is chosen so that the midpoint itself maps to 0.5. With middle 0.25 it is
      // 0.5, a square root, and pos 0.25 gives 0.5.
      return std::pow(pos, std::log(0.5) / std::log(middle));
    case kSine:
      // The linear factor is spread over -90 to 90 degrees of a sine, so the blend is flat at both
      // ends: 0.25 becomes 0.146 and 0.5 stays 0.5.
      return (std::sin(-std::numbers::pi / 2.0 + std::numbers::pi * LinearFactor(middle, pos)) + 1.0) / 2.0;
    case kSphereIncreasing: {
      // A quarter circle that rises fast and then levels off: a linear factor of 0.5 gives p =
      // -0.5 and a result of 0.866. The decreasing case mirrors it, giving 0.134.
      double p = LinearFactor(middle, pos) - 1.0;
      return std::sqrt(1.0 - p * p);
    }
    case kSphereDecreasing: {
      double p = LinearFactor(middle, pos);
      return 1.0 - std::sqrt(1.0 - p * p);
    }
    case kStep:
      return pos >= middle ? 1.0 : 0.0;
    default:
      return LinearFactor(middle, pos);
  }
}

Rgba SegmentColor(const Segment& s, double pos) {
  double len = s.right - s.left;
  double middle, p;
  // A segment without length has no inner position, so the middle of the blend stands for it and
  // the division is avoided.
  if (len < kEpsilon) {
    middle = 0.5;
    p = 0.5;
  } else {
    middle = (s.middle - s.left) / len;
    p = (pos - s.left) / len;
  }
  double f = Factor(s.blend, middle, p);
  if (!std::isfinite(f)) f = f > 0 ? 1.0 : 0.0;  // no colour comes of an infinite blend
  const Rgba& a = s.leftColor;
  const Rgba& b = s.rightColor;
  Rgba c;
  // Alpha blends straight whatever the colour model, since the HSV path below covers only red,
  // green and blue.
  c.a = a.a + (b.a - a.a) * f;
  if (s.model == kRgb) {
    c.r = a.r + (b.r - a.r) * f;
    c.g = a.g + (b.g - a.g) * f;
    c.b = a.b + (b.b - a.b) * f;
    return c;
  }
  double lh, ls, lv, rh, rs, rv;
  RgbToHsv(a.r, a.g, a.b, &lh, &ls, &lv);
  RgbToHsv(b.r, b.g, b.b, &rh, &rs, &rv);
  double sat = ls + (rs - ls) * f, val = lv + (rv - lv) * f, h;
  // Hue rises from left to right, passing through 1 when the right hue is not larger. From 0.9 to
  // 0.1 at f 0.5 it is 0.9 + 0.2 * 0.5 = 1.0. Equal hues make a full turn, which does not show
  // between two greys because their saturation is 0.
  if (s.model == kHsvCcw) {
    if (lh < rh) {
      h = lh + (rh - lh) * f;
    } else {
      h = lh + (1.0 - (lh - rh)) * f;
      if (h > 1.0) h -= 1.0;
    }
  } else {
    // The mirror case, hue falling: from 0.1 to 0.9 at f 0.75 it is 0.1 - 0.2 * 0.75 = -0.05,
    // wrapped to 0.95.
    if (rh < lh) {
      h = lh - (lh - rh) * f;
    } else {
      h = lh - (1.0 - (rh - lh)) * f;
      if (h < 0.0) h += 1.0;
    }
  }
  HsvToRgb(h, sat, val, &c.r, &c.g, &c.b);
  return c;
}

// The segment GIMP evaluates at pos: at a boundary, the one to its right.
size_t SegmentAt(const Gradient& g, double pos) {
  // The last segment is never stepped past, so pos 1 stays inside it. A segment of zero length
  // before the last is skipped, as its right end is already reached. Callers make sure there is at
  // least one segment.
  size_t i = 0;
  while (i + 1 < g.segments.size() && pos >= g.segments[i].right) i++;
  return i;
}

// Clamping comes before rounding, so the result is within 0..255; halves round up, 0.5 giving
// 127.5 and then 128.
int Channel(double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// A colour in units of 1/255, not yet rounded, so that the tolerance is measured against the exact
// value and not against a rounded key.
struct Color3 {
  double c[3];
};

Color3 Scaled(const Rgba& c) { return {{c.r * 255.0, c.g * 255.0, c.b * 255.0}}; }
Key KeyOf(int position, const Color3& c) {
  return {position, Channel(c.c[0] / 255.0), Channel(c.c[1] / 255.0), Channel(c.c[2] / 255.0)};
}
int KeyChannel(const Key& k, int i) { return i == 0 ? k.red : i == 1 ? k.green : k.blue; }

// One anchor of the fit: a key placed at a boundary, and whether it is the right-hand key
// of a hard edge.
struct Anchor {
  Key key;
  bool edgeRight = false;
};

bool SameColor(const Key& a, const Key& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// Whole position of a boundary at e (0..300): the nearest one when e is whole, otherwise
// the last whole position left of it, which GIMP still evaluates on the left side.
int WholeLeftOf(double e, bool* whole) {
  // The slack of 1e-6 becomes 0.0003 on this scale. An end written as 0.333333 lands at 99.9999
  // and counts as 100, while 75.4 is not whole and gives 75.
  double r = std::round(e);
  *whole = std::fabs(e - r) < kTile * kWidth;
  return *whole ? int(r) : int(std::floor(e));
}

// The map's lookup between keys a and b at x (a.position < x <= b.position) cuts toward
// zero; a float step may land on either side of a whole value, so both must hold.
bool WithinTolerance(const Key& a, const Key& b, int x, const Color3& want) {
  // The caller must pass b strictly right of a, or this divides by zero.
  double t = double(x - a.position) / double(b.position - a.position);
  for (int i = 0; i < 3; i++) {
    double ca = KeyChannel(a, i), cb = KeyChannel(b, i);
    // If v is 100, the lookup may give 100 or 99. A wanted 101.5 is then refused, because 99 is
    // 2.5 away although 100 would pass.
    double v = ca + (cb - ca) * t;
    for (double m : {std::floor(v + 1e-7), std::floor(v - 1e-7)})
      if (std::fabs(m - want.c[i]) > kTolerance + 1e-9) return false;
  }
  return true;
}

}  // namespace

bool LooksLikeGgr(const std::string& text) {
  static const char kHeader[] = "GIMP Gradient";
  if (text.compare(0, sizeof kHeader - 1, kHeader) != 0) return false;
  size_t n = sizeof kHeader - 1;
  // The character after the header must end the word, so "GIMP Gradients" is refused. Other words
  // after a blank pass here, though Parse refuses them.
  return text.size() == n || text[n] == '\n' || text[n] == '\r' || text[n] == ' ' || text[n] == '\t';
}

bool Parse(const std::string& text, Gradient* out, std::string* error) {
  std::vector<std::string> lines = SplitLines(text);
  auto fail = [&](int n, const std::string& why) {
    *error = Line(n, why);
    return false;
  };
  if (lines.empty() || Words(lines[0]) != std::vector<std::string>{"GIMP", "Gradient"})
    return fail(1, "not a GIMP gradient (the first line must be \"GIMP Gradient\")");
  // Filled apart and moved to *out only at the end, so a failed parse leaves the caller's gradient
  // as it was.
  Gradient g;
  size_t at = 1;
  // The name line is optional; without it the segment count is expected here. Blanks before the
  // name are dropped, those after it are kept.
  if (at < lines.size() && lines[at].compare(0, 5, "Name:") == 0) {
    std::string name = lines[at].substr(5);
    size_t s = name.find_first_not_of(" \t");
    g.name = s == std::string::npos ? std::string() : name.substr(s);
    at++;
  }
  if (at >= lines.size()) return fail(int(at) + 1, "the segment count is missing");
  std::vector<std::string> countWords = Words(lines[at]);
  long count = 0;
  if (countWords.size() != 1 || !ParseWhole(countWords[0], &count))
    return fail(int(at) + 1, "\"" + lines[at] + "\" is not a segment count");
  if (count < 1) return fail(int(at) + 1, "the segment count must be at least 1, not " + countWords[0]);
  at++;
  // Counting first lets a mismatch be reported at the count's own line, and it guarantees that the
  // loop below, which skips blank lines without a bounds check, finds a line for each segment.
  size_t available = 0;
  for (size_t i = at; i < lines.size(); i++)
    if (!IsBlank(lines[i])) available++;
  if (long(available) != count)
    return fail(int(at) - 1 + 1, "the count says " + std::to_string(count) + " segments, the file holds " +
                                     std::to_string(available));
  for (long s = 0; s < count; s++, at++) {
    while (IsBlank(lines[at])) at++;
    int n = int(at) + 1;
    std::vector<std::string> w = Words(lines[at]);
    // Eleven numbers, the blending function and the colour model make 13; the two end point types
    // are optional and make 15.
    if (w.size() != 13 && w.size() != 15)
      return fail(n, "a segment has 13 or 15 numbers, this line " + std::to_string(w.size()));
    double v[11];
    for (int i = 0; i < 11; i++)
      if (!ParseNumber(w[i], &v[i])) return fail(n, "\"" + w[i] + "\" is not a number");
    // The last two entries keep kFixed when the line has only 13 words.
    long kinds[4] = {0, 0, kFixed, kFixed};
    for (size_t i = 11; i < w.size(); i++)
      if (!ParseWhole(w[i], &kinds[i - 11])) return fail(n, "\"" + w[i] + "\" is not a whole number");
    for (int i = 0; i < 11; i++)
      if (v[i] < 0.0 || v[i] > 1.0) return fail(n, "\"" + w[i] + "\" is outside 0 to 1");
    // Equal values pass, so a segment may have no length and a midpoint may lie on an end; the
    // evaluation code has to cope with both.
    if (!(v[0] <= v[1] && v[1] <= v[2])) return fail(n, "the midpoint must lie between the segment's ends");
    if (kinds[0] < kLinear || kinds[0] > kStep)
      return fail(n, "blending function " + w[11] + " is not 0 to 5");
    if (kinds[1] < kRgb || kinds[1] > kHsvCw) return fail(n, "colour model " + w[12] + " is not 0 to 2");
    for (int i = 2; i < 4; i++)
      if (kinds[i] < kFixed || kinds[i] > kBackgroundTransparent)
        return fail(n, "end point colour type " + w[11 + i] + " is not 0 to 4");
    Segment seg;
    seg.left = v[0], seg.middle = v[1], seg.right = v[2];
    seg.leftColor = {v[3], v[4], v[5], v[6]};
    seg.rightColor = {v[7], v[8], v[9], v[10]};
    seg.blend = int(kinds[0]), seg.model = int(kinds[1]);
    seg.leftType = int(kinds[2]), seg.rightType = int(kinds[3]);
    double expected = g.segments.empty() ? 0.0 : g.segments.back().right;
    // Ends are compared with slack but stored as written, so neighbours may still differ by up to
    // 1e-6.
    if (std::fabs(seg.left - expected) > kTile)
      return fail(n, g.segments.empty() ? "the first segment must start at 0"
                                        : "the segment must start where the one before ends");
    if (s + 1 == count && std::fabs(seg.right - 1.0) > kTile) return fail(n, "the last segment must end at 1");
    g.segments.push_back(seg);
  }
  *out = std::move(g);
  return true;
}

Rgba ColorAt(const Gradient& g, double pos) {
  // Without segments the result is the default Rgba, opaque black.
  if (g.segments.empty()) return {};
  pos = std::clamp(pos, 0.0, 1.0);
  return SegmentColor(g.segments[SegmentAt(g, pos)], pos);
}

namespace {

// True when the segment's midpoint sits on its left end (or its right one).
bool MidpointOnEnd(const Segment& s, bool leftEnd) {
  // A segment without length reports neither end, as its midpoint has no relative place.
  double len = s.right - s.left;
  if (len < kEpsilon) return false;
  double m = (s.middle - s.left) / len;
  return leftEnd ? m < kEpsilon : m > 1.0 - kEpsilon;
}

// The segment's colour as the eye takes it: where the midpoint sits on an end, GIMP shows
// that end's colour at the end itself only, so the colour just inside stands for it there.
Rgba ShownColor(const Segment& s, double pos) {
  // The inset, 1e-9 of the length, is larger than the kEpsilon within which a midpoint counts as
  // lying on the end, so the shifted position falls on its far side. A linear blend with its
  // midpoint on the left end then gives 0.5 instead of 0.
  double inset = (s.right - s.left) * 1e-9;
  if (pos <= s.left && MidpointOnEnd(s, true)) pos = s.left + inset;
  if (pos >= s.right && MidpointOnEnd(s, false)) pos = s.right - inset;
  return SegmentColor(s, pos);
}

Rgba ShownAt(const Gradient& g, double pos) {
  pos = std::clamp(pos, 0.0, 1.0);
  return ShownColor(g.segments[SegmentAt(g, pos)], pos);
}

}  // namespace

bool FitKeys(const Gradient& g, std::vector<Key>* keys, std::vector<std::string>* notes, std::string* error) {
  if (g.segments.empty()) {
    *error = "the gradient has no segments";
    return false;
  }
  // GIMP's colour at every whole position, in 1/255.
  Color3 want[kWidth + 1];
  for (int x = 0; x <= kWidth; x++) want[x] = Scaled(ShownAt(g, double(x) / kWidth));

  // Boundaries where the colour may turn sharply: between segments and at a step's middle.
  struct Boundary {
    double at;  // 0..300
    Rgba left, right;
  };
  std::vector<Boundary> bounds;
  for (size_t i = 0; i < g.segments.size(); i++) {
    const Segment& s = g.segments[i];
    // A step on an end is no edge of its own: the boundary with the neighbour carries it.
    if (s.blend == kStep && s.right - s.left >= kEpsilon && !MidpointOnEnd(s, true) && !MidpointOnEnd(s, false))
      bounds.push_back({s.middle * kWidth, s.leftColor, s.rightColor});
    if (i + 1 < g.segments.size())
      bounds.push_back({s.right * kWidth, ShownColor(s, s.right), ShownColor(g.segments[i + 1], s.right)});
  }
  // Stability matters where boundaries coincide, as around a segment without length: they stay in
  // segment order, so the last one processed holds the colour that continues to the right.
  std::stable_sort(bounds.begin(), bounds.end(), [](const Boundary& a, const Boundary& b) { return a.at < b.at; });

  // The fit starts from position 0, and anchors.back() below can rely on this entry.
  std::vector<Anchor> anchors{{KeyOf(0, want[0]), false}};
  for (const Boundary& b : bounds) {
    bool whole = false;
    int q = WholeLeftOf(b.at, &whole);
    // Keeps want[q] within its array for a Gradient that did not come from Parse.
    if (q < 0 || q > kWidth) continue;
    Color3 l = Scaled(b.left), r = Scaled(b.right);
    bool hard = false;
    // A jump of more than 1/255 in one channel makes the edge hard. Alpha is left out, since keys
    // cannot hold it.
    for (int i = 0; i < 3; i++) hard = hard || std::fabs(l.c[i] - r.c[i]) > 1.0;
    // This refers into the vector, so it must not be used after a push_back, which may move the
    // elements.
    Anchor& last = anchors.back();
    if (!hard) {
      // A soft boundary still gets an anchor, because the slope may change there; one already at q
      // is enough.
      if (last.key.position < q) anchors.push_back({KeyOf(q, want[q]), false});
      continue;
    }
    if (whole && q == 0) continue;  // GIMP shows nothing of the left side there
    // The sample at q came from the right-hand segment. Left as it was, the greedy test would hold
    // the key left of the edge against the colour right of it.
    if (whole) want[q] = l;         // the map shows the left side at the key itself
    if (last.key.position == q && last.edgeRight) {
      last.key = KeyOf(q, r);  // two edges within one whole step: only the last one shows
      continue;
    }
    // An anchor already at q becomes the edge's left key instead of being doubled.
    if (last.key.position == q)
      last.key = KeyOf(q, whole ? l : want[q]);
    else
      anchors.push_back({KeyOf(q, whole ? l : want[q]), false});
    // For an edge at 75.4 both keys sit at 75: position 75 still shows the left colour, while 76
    // is already reckoned from this right-hand key.
    anchors.push_back({KeyOf(q, r), true});
  }
  if (anchors.back().key.position < kWidth) anchors.push_back({KeyOf(kWidth, want[kWidth]), false});

  // Greedy between anchors: from each key, the farthest next key that keeps every whole
  // position in between within the tolerance.
  std::vector<Key> fit{anchors[0].key};
  for (size_t i = 1; i < anchors.size(); i++) {
    const Key end = anchors[i].key;
    // A right-hand edge key shares its position with the key before it, so this loop does not run
    // for it and the line after the loop appends it.
    while (fit.back().position < end.position) {
      const Key from = fit.back();
      // The next whole position is taken without a test, so the loop always advances. Rounding
      // moves its colour by at most 0.5 and the cut by 1 more, which stays within the tolerance of
      // 2.
      Key best = KeyOf(from.position + 1, want[from.position + 1]);
      if (from.position + 1 == end.position) best = end;
      // A candidate that fails does not end the search, as a farther one may fit again; the last
      // that passes wins.
      for (int n = from.position + 2; n <= end.position; n++) {
        Key cand = n == end.position ? end : KeyOf(n, want[n]);
        bool ok = true;
        // The candidate's own position is tested too, since the lookup may cut its colour one
        // lower.
        for (int x = from.position + 1; x <= n && ok; x++) ok = WithinTolerance(from, cand, x, want[x]);
        if (ok) best = cand;
      }
      fit.push_back(best);
    }
    if (anchors[i].edgeRight) fit.push_back(end);
  }
  // Left of the first key and right of the last the map holds their colours anyway.
  if (fit.size() > 2 && SameColor(fit[0], fit[1]) && fit[1].position > fit[0].position) fit.erase(fit.begin());
  size_t n = fit.size();
  if (n > 2 && SameColor(fit[n - 1], fit[n - 2]) && fit[n - 2].position < fit[n - 1].position) fit.pop_back();
  // Trimming can move a flat gradient's keys inward: keys at 0, 150 and 300 become 150 and 300.
  // Such a table is replaced by two keys at the ends.
  bool uniform = true;
  for (const Key& k : fit) uniform = uniform && SameColor(k, fit[0]);
  if (uniform) fit = {{0, fit[0].red, fit[0].green, fit[0].blue}, {kWidth, fit[0].red, fit[0].green, fit[0].blue}};
  if (fit.size() > size_t(kMaxKeys)) {
    *error = "the gradient needs " + std::to_string(fit.size()) + " keys, the map holds at most 499";
    return false;
  }

  if (notes) {
    // Notes are touched only once the fit has succeeded, and old entries are dropped.
    notes->clear();
    bool alpha = false, fg = false, bg = false;
    for (const Segment& s : g.segments) {
      alpha = alpha || s.leftColor.a != 1.0 || s.rightColor.a != 1.0;
      for (int t : {s.leftType, s.rightType}) {
        fg = fg || t == kForeground || t == kForegroundTransparent;
        bg = bg || t == kBackground || t == kBackgroundTransparent;
      }
    }
    if (alpha) notes->push_back("transparency (the keys hold no alpha)");
    if (fg) notes->push_back("foreground-colour end points (their stored colours are used)");
    if (bg) notes->push_back("background-colour end points (their stored colours are used)");
  }
  *keys = std::move(fit);
  return true;
}

bool Write(const std::vector<Key>& keys, const std::string& name, std::string* text, std::string* error) {
  if (keys.empty()) {
    *error = "no keys to write";
    return false;
  }
  for (size_t i = 0; i < keys.size(); i++) {
    const Key& k = keys[i];
    std::string which = "key " + std::to_string(i + 1);
    if (k.position < 0 || k.position > kWidth) {
      *error = which + " is at " + std::to_string(k.position) + ", outside 0 to 300";
      return false;
    }
    for (int c = 0; c < 3; c++)
      if (KeyChannel(k, c) < 0 || KeyChannel(k, c) > 255) {
        *error = which + " has a channel outside 0 to 255";
        return false;
      }
    // Equal positions pass, as two keys at one place form a hard edge; only a step back is
    // refused.
    if (i > 0 && k.position < keys[i - 1].position) {
      *error = which + " at " + std::to_string(k.position) + " lies before key " + std::to_string(i) + " at " +
               std::to_string(keys[i - 1].position) + ": the table is out of order";
      return false;
    }
  }
  // One segment of the output, from and to being key positions on 0..300.
  struct Piece {
    int from, to;
    Key a, b;
  };
  // The pieces cover 0 to 300 without gaps, and there is at least one even for a single key: a key
  // at 150 gives two constant pieces. Of three keys at one place the middle one leaves no trace.
  std::vector<Piece> pieces;
  if (keys.front().position > 0) pieces.push_back({0, keys.front().position, keys.front(), keys.front()});
  for (size_t i = 0; i + 1 < keys.size(); i++)
    if (keys[i].position < keys[i + 1].position)  // keys sharing a place meet in a jump
      pieces.push_back({keys[i].position, keys[i + 1].position, keys[i], keys[i + 1]});
  if (keys.back().position < kWidth) pieces.push_back({keys.back().position, kWidth, keys.back(), keys.back()});

  std::string clean;
  // A line break in the name would push the segment count off the line where Parse looks for it.
  for (char c : name) clean += c == '\n' || c == '\r' ? ' ' : c;
  std::string s = "GIMP Gradient\nName: " + clean + "\n" + std::to_string(pieces.size()) + "\n";
  auto num = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10f", v);
    return std::string(buf);
  };
  for (const Piece& p : pieces) {
    double l = double(p.from) / kWidth, r = double(p.to) / kWidth;
    // The midpoint lies halfway, which makes the linear blend one even slope like the map's
    // between two keys. Neighbouring pieces print a shared end from the same quotient, so the ends
    // match exactly.
    s += num(l) + " " + num((l + r) / 2) + " " + num(r);
    for (const Key* k : {&p.a, &p.b})
      s += " " + num(k->red / 255.0) + " " + num(k->green / 255.0) + " " + num(k->blue / 255.0) + " " + num(1.0);
    // The zeros are kLinear, kRgb and kFixed twice, completing the 15 values of a segment line.
    s += " 0 0 0 0\n";
  }
  *text = std::move(s);
  return true;
}

}  // namespace ggr
