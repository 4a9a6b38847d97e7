// GIMP gradients (.ggr): reading, evaluating as GIMP does, fitting to the map's integer
// keys on 0..300, and writing a key table back as segments. Knows nothing of the map.
#pragma once

#include <string>
#include <vector>

namespace ggr {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 1;
};

enum Blend { kLinear = 0, kCurved = 1, kSine = 2, kSphereIncreasing = 3, kSphereDecreasing = 4, kStep = 5 };
enum ColorModel { kRgb = 0, kHsvCcw = 1, kHsvCw = 2 };
// Where an end point's colour comes from; we always use its stored RGB.
enum EndColor { kFixed = 0, kForeground = 1, kForegroundTransparent = 2, kBackground = 3, kBackgroundTransparent = 4 };

struct Segment {
  double left = 0, middle = 0.5, right = 1;
  Rgba leftColor, rightColor;
  int blend = kLinear;
  int model = kRgb;
  int leftType = kFixed, rightType = kFixed;
};

struct Gradient {
  std::string name;
  std::vector<Segment> segments;  // tiling 0..1 in order
};

// A key of the map's table: position 0..300, channels 0..255.
struct Key {
  int position = 0, red = 0, green = 0, blue = 0;
  bool operator==(const Key&) const = default;
};

// True when text starts with the line "GIMP Gradient".
bool LooksLikeGgr(const std::string& text);

// Parses a whole file. False with "line N: why" in *error when it is malformed.
bool Parse(const std::string& text, Gradient* out, std::string* error);

// GIMP's colour at pos (0..1, clamped).
Rgba ColorAt(const Gradient& g, double pos);

// Keys within 2/255 of the gradient at every whole position, chosen greedily between the
// segments' boundaries; a hard edge becomes two keys at one position. False with the
// reason when more than 499 keys would be needed. *notes (may be null) gets what the keys
// cannot hold (alpha, foreground/background end points), one phrase each.
bool FitKeys(const Gradient& g, std::vector<Key>* keys, std::vector<std::string>* notes, std::string* error);

// The file text for keys: one linear RGB segment between neighbouring keys, constant
// segments before a first key above 0 and after a last key below 300. False naming the key
// when the keys are out of order or out of range.
bool Write(const std::vector<Key>& keys, const std::string& name, std::string* text, std::string* error);

}  // namespace ggr
