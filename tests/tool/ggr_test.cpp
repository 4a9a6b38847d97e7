// GIMP gradients: fitting checked against an evaluation of the format written here, apart
// from the reader's, and the map's own lookup; writing, round trips and refused files.
#include "tools/ggr/ggr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstdio>
#include <numbers>
#include <sstream>

#include "engine/gradient.h"

namespace {

// The format as GIMP evaluates it, from the file's text.
struct RefSegment {
  double l, m, r, c0[4], c1[4];
  int blend, model;
};

std::vector<RefSegment> RefParse(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  if (line.rfind("Name:", 0) == 0) std::getline(in, line);
  int n = std::stoi(line);
  std::vector<RefSegment> s(n);
  for (auto& g : s) {
    in >> g.l >> g.m >> g.r;
    for (double& c : g.c0) in >> c;
    for (double& c : g.c1) in >> c;
    in >> g.blend >> g.model;
    std::getline(in, line);
  }
  return s;
}

double RefLinear(double m, double p) {
  if (p <= m) return m < 1e-10 ? 0 : 0.5 * p / m;
  return (1 - m) < 1e-10 ? 1 : 0.5 + 0.5 * (p - m) / (1 - m);
}

// Hue in turns from RGB, and back through the hexcone's six faces.
void ToHsv(const double* c, double hsv[3]) {
  double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]}), d = mx - mn;
  hsv[2] = mx;
  hsv[1] = d > 0.0001 ? d / mx : 0;
  double h = 0;
  if (d > 0.0001) {
    if (c[0] == mx) h = std::fmod((c[1] - c[2]) / d + 6, 6);
    else if (c[1] == mx) h = (c[2] - c[0]) / d + 2;
    else h = (c[0] - c[1]) / d + 4;
  }
  hsv[0] = h / 6;
}

void FromHsv(double h, double s, double v, double out[3]) {
  auto f = [&](double n) {
    double k = std::fmod(n + (h >= 1 ? 0 : h) * 6, 6);
    return v - v * s * std::max(0.0, std::min({k, 4 - k, 1.0}));
  };
  out[0] = f(5), out[1] = f(3), out[2] = f(1);
}

void RefColor(const std::vector<RefSegment>& segs, double pos, double out[3]) {
  size_t i = 0;
  while (i + 1 < segs.size() && pos >= segs[i].r) i++;
  const RefSegment& g = segs[i];
  double len = g.r - g.l;
  double m = len < 1e-10 ? 0.5 : (g.m - g.l) / len, p = len < 1e-10 ? 0.5 : (pos - g.l) / len;
  double f;
  switch (g.blend) {
    case 1: f = std::pow(p, std::log(0.5) / std::log(std::max(m, 1e-10))); break;
    case 2: f = 0.5 - 0.5 * std::cos(std::numbers::pi * RefLinear(m, p)); break;
    case 3: f = std::sqrt(1 - std::pow(RefLinear(m, p) - 1, 2)); break;
    case 4: f = 1 - std::sqrt(1 - std::pow(RefLinear(m, p), 2)); break;
    case 5: f = p >= m ? 1 : 0; break;
    default: f = RefLinear(m, p);
  }
  if (g.model == 0) {
    for (int c = 0; c < 3; c++) out[c] = g.c0[c] + (g.c1[c] - g.c0[c]) * f;
    return;
  }
  double a[3], b[3];
  ToHsv(g.c0, a), ToHsv(g.c1, b);
  // Counter-clockwise raises the hue, clockwise lowers it, each the way round it goes.
  double dh = b[0] - a[0];
  if (g.model == 1 && dh <= 0) dh += 1;
  if (g.model == 2 && dh >= 0) dh -= 1;
  double h = a[0] + dh * f;
  h -= std::floor(h);
  FromHsv(h, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f, out);
}

// The map seen at whole position x: the float at or just left of the lookup's own place.
AColor MapAt(const GradientTable& t, int x) {
  double p = double(x) * double(1.0f / 300.0f);
  float f = float(p);
  if (double(f) > p) f = std::nextafter(f, -1.0f);
  return LookupGradient(t, f);
}

GradientTable Table(const std::vector<ggr::Key>& keys) {
  GradientTable t;
  t.keyCount = int(keys.size());
  for (size_t i = 0; i < keys.size(); i++) t.keys[i + 1] = {keys[i].position, keys[i].red, keys[i].green, keys[i].blue};
  return t;
}

std::vector<ggr::Key> Fit(const std::string& text, std::vector<std::string>* notes = nullptr) {
  ggr::Gradient g;
  std::string error;
  EXPECT_TRUE(ggr::Parse(text, &g, &error)) << error;
  std::vector<ggr::Key> keys;
  EXPECT_TRUE(ggr::FitKeys(g, &keys, notes, &error)) << error;
  return keys;
}

// Every whole position, except where a hard edge sits exactly (the map keeps the left side
// there, GIMP the right), within tol/255 of the reference.
void ExpectMatches(const std::string& text, const std::vector<ggr::Key>& keys, double tol, const std::vector<int>& edges) {
  std::vector<RefSegment> ref = RefParse(text);
  GradientTable t = Table(keys);
  for (int x = 0; x <= 300; x++) {
    if (std::find(edges.begin(), edges.end(), x) != edges.end()) continue;
    double want[3];
    RefColor(ref, x / 300.0, want);
    AColor got = MapAt(t, x);
    const float have[3] = {got.r, got.g, got.b};
    for (int c = 0; c < 3; c++)
      ASSERT_LE(std::fabs(have[c] * 255.0 - want[c] * 255.0), tol + 1e-3) << "x " << x << " channel " << c;
  }
}

std::string Segment(double l, double m, double r, const double c0[3], const double c1[3], int blend, int model,
                    double a0 = 1, double a1 = 1, int t0 = 0, int t1 = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%f %f %f %f %f %f %f %f %f %f %f %d %d %d %d\n", l, m, r, c0[0], c0[1], c0[2], a0,
                c1[0], c1[1], c1[2], a1, blend, model, t0, t1);
  return buf;
}

const double kRed[3] = {1, 0, 0}, kYellow[3] = {1, 0.9, 0.1}, kBlue[3] = {0.05, 0.1, 0.8}, kWhite[3] = {1, 1, 1};

}  // namespace

class GgrBlendModel : public ::testing::TestWithParam<std::tuple<int, int>> {};

// Each blending function in each colour model, with off-centre midpoints and a colour jump
// between segments at a place that is not whole.
TEST_P(GgrBlendModel, ImportsWithinTwoAtEveryWholePosition) {
  auto [blend, model] = GetParam();
  std::string text = "GIMP Gradient\nName: t\n3\n" + Segment(0, 0.12, 0.4, kRed, kYellow, blend, model) +
                     Segment(0.4, 0.7, 0.8015, kYellow, kBlue, blend, model) +
                     Segment(0.8015, 0.83, 1, kWhite, kRed, blend, model);
  std::vector<ggr::Key> keys = Fit(text);
  ASSERT_GE(keys.size(), 2u);
  EXPECT_LE(keys.size(), 301u);
  for (size_t i = 1; i < keys.size(); i++) ASSERT_LE(keys[i - 1].position, keys[i].position);
  // The jump at 240.45: its two keys share position 240.
  int pairs = 0;
  for (size_t i = 1; i < keys.size(); i++) pairs += keys[i].position == keys[i - 1].position;
  EXPECT_GE(pairs, 1);
  std::vector<int> edges;
  if (blend == ggr::kStep) edges = {36, 210, 249};  // the steps' middles, whole places
  ExpectMatches(text, keys, 2.0, edges);
}

INSTANTIATE_TEST_SUITE_P(All, GgrBlendModel, ::testing::Combine(::testing::Range(0, 6), ::testing::Range(0, 3)));

TEST(Ggr, HardEdgesBecomeTwoKeysAtOnePosition) {
  // A jump between segments exactly at 150, and a step whose middle is at 225.
  std::string text = "GIMP Gradient\nName: e\n2\n" + Segment(0, 0.25, 0.5, kRed, kRed, 0, 0) +
                     Segment(0.5, 0.75, 1, kBlue, kWhite, 5, 0);
  std::vector<ggr::Key> keys = Fit(text);
  std::vector<ggr::Key> want = {{150, 255, 0, 0}, {150, 13, 26, 204}, {225, 13, 26, 204},
                                {225, 255, 255, 255}};
  EXPECT_EQ(keys, want);
  ExpectMatches(text, keys, 2.0, {150, 225});
}

TEST(Ggr, CurvedWithItsMidpointAtTheRightEndHoldsTheLeftColour) {
  // GIMP's exponent divides by log 1 here; the limit of the curve is the sound reading.
  std::string text = "GIMP Gradient\nName: c\n1\n" + Segment(0, 1, 1, kRed, kBlue, 1, 2);
  std::vector<ggr::Key> keys = Fit(text);
  ggr::Gradient g;
  std::string error;
  ASSERT_TRUE(ggr::Parse(text, &g, &error));
  ggr::Rgba mid = ggr::ColorAt(g, 0.5), end = ggr::ColorAt(g, 1.0);
  EXPECT_EQ(mid.r, 1.0);
  EXPECT_EQ(mid.b, 0.0);
  EXPECT_NEAR(end.b, 0.8, 1e-9);
  // Blue (through HSV) is GIMP's at the end point only: the keys hold the red beside it.
  EXPECT_EQ(keys, (std::vector<ggr::Key>{{0, 255, 0, 0}, {300, 255, 0, 0}}));
}

// A midpoint on a segment's end shows that end's colour at the single point only: the keys
// follow the colours on either side and add no edge to the point's colour.
TEST(Ggr, AMidpointOnAnEndFollowsTheColoursBesideIt) {
  struct Case {
    std::string segments;
    int point;          // where GIMP shows the end's colour alone
    int pointColor[3];  // that colour, which no key may hold
  } cases[] = {
      {"1\n" + Segment(0, 0, 1, kRed, kBlue, 0, 0), 0, {255, 0, 0}},
      {"2\n" + Segment(0, 0.25, 0.5, kRed, kYellow, 0, 0) + Segment(0.5, 0.5, 1, kBlue, kWhite, 0, 0), 150,
       {13, 26, 204}},
      {"2\n" + Segment(0, 0.25, 0.5, kRed, kYellow, 2, 0) + Segment(0.5, 0.5, 1, kBlue, kWhite, 3, 0), 150,
       {13, 26, 204}},
      {"1\n" + Segment(0, 1, 1, kRed, kBlue, 5, 0), 300, {13, 26, 204}},
  };
  for (const Case& c : cases) {
    std::string text = "GIMP Gradient\nName: m\n" + c.segments;
    std::vector<ggr::Key> keys = Fit(text);
    for (const ggr::Key& k : keys)
      EXPECT_FALSE(k.red == c.pointColor[0] && k.green == c.pointColor[1] && k.blue == c.pointColor[2])
          << c.segments << "key at " << k.position;
    ExpectMatches(text, keys, 2.0, {c.point});
    // At an end of the gradient the map shows there what GIMP shows just beside it.
    if (c.point == 0 || c.point == 300) {
      double want[3];
      RefColor(RefParse(text), (c.point == 0 ? 0.001 : 299.999) / 300.0, want);
      AColor got = MapAt(Table(keys), c.point);
      const float have[3] = {got.r, got.g, got.b};
      for (int i = 0; i < 3; i++) EXPECT_NEAR(have[i] * 255.0, want[i] * 255.0, 2.0) << c.segments;
    }
  }
}

TEST(Ggr, LinearGradientNeedsOnlyItsEnds) {
  std::string text = "GIMP Gradient\nName: l\n1\n" + Segment(0, 0.5, 1, kRed, kBlue, 0, 0);
  std::vector<ggr::Key> want = {{0, 255, 0, 0}, {300, 13, 26, 204}};
  EXPECT_EQ(Fit(text), want);
}

TEST(Ggr, ExportThenImportGivesTheSameKeysAndGimpShowsTheMap) {
  const std::vector<std::vector<ggr::Key>> tables = {
      {{0, 33, 0, 44}, {300, 161, 205, 255}},
      {{20, 255, 0, 0}, {100, 0, 255, 0}, {100, 0, 0, 255}, {250, 250, 250, 10}},
      {{0, 0, 0, 0}, {1, 255, 255, 255}, {299, 0, 0, 0}, {300, 255, 128, 1}},
  };
  for (const auto& keys : tables) {
    std::string text, error;
    ASSERT_TRUE(ggr::Write(keys, "round", &text, &error)) << error;
    EXPECT_EQ(Fit(text), keys) << text;
    std::vector<int> edges;
    for (size_t i = 1; i < keys.size(); i++)
      if (keys[i].position == keys[i - 1].position) edges.push_back(keys[i].position);
    ExpectMatches(text, keys, 1.0, edges);
  }
}

TEST(Ggr, WriteRefusesATableOutOfOrderNamingTheKey) {
  std::string text, error;
  EXPECT_FALSE(ggr::Write({{0, 1, 2, 3}, {200, 1, 2, 3}, {100, 1, 2, 3}}, "x", &text, &error));
  EXPECT_NE(error.find("key 3"), std::string::npos) << error;
  EXPECT_FALSE(ggr::Write({{0, 1, 2, 3}, {301, 1, 2, 3}}, "x", &text, &error));
  EXPECT_NE(error.find("key 2"), std::string::npos) << error;
  EXPECT_TRUE(text.empty());
}

TEST(Ggr, NotesWhatKeysCannotHold) {
  std::string text = "GIMP Gradient\nName: n\n1\n" + Segment(0, 0.5, 1, kRed, kBlue, 0, 0, 0.5, 1, 1, 0);
  std::vector<std::string> notes;
  Fit(text, &notes);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_NE(notes[0].find("transparency"), std::string::npos);
  EXPECT_NE(notes[1].find("foreground"), std::string::npos);
  // Older files carry 13 numbers a segment and may lack the name line.
  std::vector<std::string> none;
  Fit("GIMP Gradient\n1\n0 0.5 1 1 0 0 1 0 0 1 1 0 0\n", &none);
  EXPECT_TRUE(none.empty());
}

TEST(Ggr, MalformedFilesAreRefusedWithTheirLine) {
  const std::string ok = "0 0.5 1 0 0 0 1 1 1 1 1 0 0 0 0\n";
  const struct {
    std::string text;
    std::string where;
  } cases[] = {
      {"GIMP Palette\nName: x\n1\n" + ok, "line 1:"},
      {"", "line 1:"},
      {"GIMP Gradient\nName: x\n", "line 3:"},
      {"GIMP Gradient\nName: x\ntwo\n" + ok, "line 3:"},
      {"GIMP Gradient\nName: x\n2\n" + ok, "line 3:"},
      {"GIMP Gradient\nName: x\n0\n", "line 3:"},
      {"GIMP Gradient\nName: x\n1\n0 0.5 1 0 0 zero 1 1 1 1 1 0 0 0 0\n", "line 4:"},
      {"GIMP Gradient\nName: x\n1\n0 0.5 1 0 0 0 1 1 1 1 1 0 0 0\n", "line 4:"},
      {"GIMP Gradient\nName: x\n1\n0 0.5 1 0 0 0 1 1.5 1 1 1 0 0 0 0\n", "line 4:"},
      {"GIMP Gradient\nName: x\n1\n0 0.5 1 0 0 0 1 1 1 1 1 6 0 0 0\n", "line 4:"},
      {"GIMP Gradient\nName: x\n1\n0 0.5 1 0 0 0 1 1 1 1 1 0 3 0 0\n", "line 4:"},
      {"GIMP Gradient\nName: x\n1\n0 0.5 1 0 0 0 1 1 1 1 1 0 0 5 0\n", "line 4:"},
      {"GIMP Gradient\nName: x\n1\n0 0.7 0.6 0 0 0 1 1 1 1 1 0 0 0 0\n", "line 4:"},
      {"GIMP Gradient\nName: x\n1\n0 0.5 1 nan 0 0 1 1 1 1 1 0 0 0 0\n", "line 4:"},
      {"GIMP Gradient\nName: x\n1\n0.1 0.5 1 0 0 0 1 1 1 1 1 0 0 0 0\n", "line 4:"},
      {"GIMP Gradient\nName: x\n2\n0 0.2 0.4 0 0 0 1 1 1 1 1 0 0 0 0\n0.5 0.6 1 0 0 0 1 1 1 1 1 0 0 0 0\n",
       "line 5:"},
      {"GIMP Gradient\nName: x\n2\n" + ok + "0 0.5 0.9 0 0 0 1 1 1 1 1 0 0 0 0\n", "line 5:"},
  };
  for (const auto& c : cases) {
    ggr::Gradient g;
    g.name = "untouched";
    std::string error;
    EXPECT_FALSE(ggr::Parse(c.text, &g, &error)) << c.text;
    EXPECT_EQ(error.rfind(c.where, 0), 0u) << c.text << " -> " << error;
    EXPECT_EQ(g.name, "untouched");
  }
}
