// Core host value types: times, intervals, points, colours, class identities, text.
#pragma once

#include <cstdint>
#include <string>

typedef int32_t TimeValue;  // host ticks

// The two extreme values stand for unbounded ends, so ordinary times should stay between them.
#define TIME_NegInfinity TimeValue(INT32_MIN)
#define TIME_PosInfinity TimeValue(INT32_MAX)

// A closed range of times: both ends belong to it. The setters do not check the order of the ends,
// and a range whose start lies after its end contains no time.
class Interval {
 public:
  Interval(TimeValue s, TimeValue e) : start(s), end(e) {}
  Interval() : start(TIME_NegInfinity), end(TIME_NegInfinity) {}  // empty

  // NEVER is (min, min): an interval whose start equals the minimum contains nothing
  // unless it reaches further than the minimum itself.
  bool Empty() const { return start == TIME_NegInfinity && end == TIME_NegInfinity; }
  // The empty test comes first because (min, min) would otherwise contain the minimum time.
  int InInterval(TimeValue t) const { return !Empty() && start <= t && t <= end ? 1 : 0; }
  // Only the two ends of i are tested, even when i is empty: [0, 100] does not contain NEVER, but
  // FOREVER does.
  int InInterval(const Interval& i) const { return InInterval(i.start) && InInterval(i.end); }
  TimeValue Start() const { return start; }
  TimeValue End() const { return end; }
  void Set(TimeValue s, TimeValue e) { start = s; end = e; }
  void SetStart(TimeValue s) { start = s; }
  void SetEnd(TimeValue e) { end = e; }
  void SetInfinite() { Set(TIME_NegInfinity, TIME_PosInfinity); }
  void SetEmpty() { Set(TIME_NegInfinity, TIME_NegInfinity); }
  // An instant at TIME_NegInfinity is the same pair as the empty interval.
  void SetInstant(TimeValue t) { Set(t, t); }

  // Gives the times common to both, used to narrow a validity step by step. [0, 100] and [50, 200]
  // give [50, 100], while [0, 10] and [10, 20] still share the instant 10.
  Interval operator&(const Interval& i) const {
    if (Empty() || i.Empty()) return Interval();
    TimeValue s = start > i.start ? start : i.start;
    TimeValue e = end < i.end ? end : i.end;
    // Disjoint ranges become the one standard empty value, so Empty() recognises them: [0, 10] and
    // [20, 30] would otherwise leave [20, 10].
    if (s > e) return Interval();
    return Interval(s, e);
  }
  Interval& operator&=(const Interval& i) { return *this = *this & i; }
  bool operator==(const Interval& i) const { return start == i.start && end == i.end; }
  bool operator!=(const Interval& i) const { return !(*this == i); }

 private:
  TimeValue start, end;
};

#define FOREVER Interval(TIME_NegInfinity, TIME_PosInfinity)
#define NEVER Interval(TIME_NegInfinity, TIME_NegInfinity)

class Point2 {
 public:
  float x = 0, y = 0;
  Point2() = default;
  Point2(float X, float Y) : x(X), y(Y) {}
  Point2 operator+(const Point2& p) const { return Point2(x + p.x, y + p.y); }
  Point2 operator-(const Point2& p) const { return Point2(x - p.x, y - p.y); }
  Point2 operator*(float f) const { return Point2(x * f, y * f); }
  // Exact comparison without a tolerance, so results of different calculations may differ in the
  // last bit.
  bool operator==(const Point2& p) const { return x == p.x && y == p.y; }
};

// An integer point (screen positions).
class IPoint2 {
 public:
  int x = 0, y = 0;
  IPoint2() = default;
  IPoint2(int X, int Y) : x(X), y(Y) {}
  bool operator==(const IPoint2& p) const { return x == p.x && y == p.y; }
};

class Point3 {
 public:
  float x = 0, y = 0, z = 0;
  Point3() = default;
  Point3(float X, float Y, float Z) : x(X), y(Y), z(Z) {}
  // The index is not checked and must be 0, 1 or 2 for x, y or z.
  float& operator[](int i) { return (&x)[i]; }
  const float& operator[](int i) const { return (&x)[i]; }
  Point3 operator+(const Point3& p) const { return Point3(x + p.x, y + p.y, z + p.z); }
  Point3 operator-(const Point3& p) const { return Point3(x - p.x, y - p.y, z - p.z); }
  Point3 operator-() const { return Point3(-x, -y, -z); }
  Point3 operator*(float f) const { return Point3(x * f, y * f, z * f); }
  // A zero divisor is not caught and yields infinities or NaN.
  Point3 operator/(float f) const { return Point3(x / f, y / f, z / f); }
  Point3& operator+=(const Point3& p) { x += p.x; y += p.y; z += p.z; return *this; }
  Point3& operator*=(float f) { x *= f; y *= f; z *= f; return *this; }
  bool operator==(const Point3& p) const { return x == p.x && y == p.y && z == p.z; }
  bool operator!=(const Point3& p) const { return !(*this == p); }
};
// Lets the factor stand on the left as well.
inline Point3 operator*(float f, const Point3& p) { return p * f; }

class AColor {
 public:
  // A default colour has alpha 0, but one built from three components has alpha 1, so AColor() and
  // AColor(0, 0, 0) are not equal.
  float r = 0, g = 0, b = 0, a = 0;
  constexpr AColor() = default;
  constexpr AColor(float R, float G, float B, float A = 1.0f) : r(R), g(G), b(B), a(A) {}
  constexpr bool operator==(const AColor& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
  bool operator!=(const AColor& c) const { return !(*this == c); }
};

class Class_ID {
 public:
  Class_ID() = default;
  Class_ID(uint32_t a, uint32_t b) : a(a), b(b) {}
  uint32_t PartA() const { return a; }
  uint32_t PartB() const { return b; }
  bool operator==(const Class_ID& c) const { return a == c.a && b == c.b; }
  bool operator!=(const Class_ID& c) const { return !(*this == c); }

 private:
  // An identity that was not set has all bits on in both parts, and two such identities compare
  // equal.
  uint32_t a = 0xFFFFFFFF, b = 0xFFFFFFFF;
};

typedef uint32_t SClass_ID;
#define TEXMAP_CLASS_ID 0xC10

// The host's 8-bit text.
class CStr {
 public:
  CStr() = default;
  // Null is taken as empty text, here and in assignment and comparison.
  CStr(const char* s) : s_(s ? s : "") {}
  CStr& operator=(const char* s) { s_ = s ? s : ""; return *this; }
  const char* data() const { return s_.c_str(); }
  // The pointer is valid only until the string changes or is destroyed.
  operator const char*() const { return s_.c_str(); }
  // Counts bytes, which can exceed the number of characters in a multibyte code page.
  int Length() const { return int(s_.size()); }
  // Compares the text; without this overload the conversion above would make == compare addresses.
  bool operator==(const char* s) const { return s_ == (s ? s : ""); }

 private:
  std::string s_;
};
typedef CStr TSTR;
