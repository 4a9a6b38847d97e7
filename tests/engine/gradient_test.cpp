/*
 * Checks the gradient table: looking up colours along it and inserting, deleting, moving and
 * recolouring its keys. Keys fill slots 1 to keyCount at positions on a scale of 0 to 300, while a
 * lookup takes t from 0 to 1, so t = 0.5 means position 150. The tests build a table, run an
 * operation on it and compare whole channels through ToChannels or key order through Positions.
 * The tables are local values, so no test depends on another.
 */
#include "engine/gradient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <initializer_list>
#include <vector>

namespace {

struct Channels {
  int r, g, b;
};

Channels ToChannels(const AColor& c) {
  // Lookup results are whole channels times 1/255; recover the integer exactly.
  auto back = [](float f) { return int(f * 255.0f + (f >= 0 ? 0.5f : -0.5f)); };
  return {back(c.r), back(c.g), back(c.b)};
}

// Slots are filled from 1, as slot 0 holds no key. Keys go in as given, unsorted, so a test can
// build an out-of-order table.
GradientTable Table(std::initializer_list<GradientKey> keys) {
  GradientTable g;
  int i = 1;
  for (const GradientKey& k : keys) g.keys[i++] = k;
  g.keyCount = int(keys.size());
  return g;
}

std::vector<int> Positions(const GradientTable& g) {
  std::vector<int> p;
  for (int i = 1; i <= g.keyCount; i++) p.push_back(g.keys[i].position);
  return p;
}

GradientTable Default() {
  GradientTable g;
  ResetGradient(g);
  return g;
}

TEST(Gradient, ResetGivesTheTwoDefaultKeysAndZeroedSlots) {
  GradientTable g;
  g.keys[7] = {1, 2, 3, 4};
  ResetGradient(g);
  EXPECT_EQ(g.keyCount, 2);
  EXPECT_EQ(g.keys[1].position, 0);
  EXPECT_EQ(g.keys[1].red, 33);
  EXPECT_EQ(g.keys[1].green, 0);
  EXPECT_EQ(g.keys[1].blue, 44);
  EXPECT_EQ(g.keys[2].position, 300);
  EXPECT_EQ(g.keys[2].red, 161);
  EXPECT_EQ(g.keys[2].green, 205);
  EXPECT_EQ(g.keys[2].blue, 255);
  EXPECT_EQ(g.keys[7].position, 1) << "reset touches only the two default keys";
  GradientTable fresh;
  for (int i = 0; i <= kMaxKeys; i++) EXPECT_EQ(fresh.keys[i].position | fresh.keys[i].red, 0);
}

TEST(Gradient, WorkedLookupsOnTheDefaultTable) {
  GradientTable g = Default();
  // At position 150 the channels are 33 + 64 = 97, 102.5 cut to 102 and 149.5 cut to 149. Each is
  // then multiplied by 1/255 as a float, which is why 102 gives 0.40000004 and not 0.4.
  AColor half = LookupGradient(g, 0.5f);
  EXPECT_EQ(half.r, 0.38039219f);
  EXPECT_EQ(half.g, 0.40000004f);
  EXPECT_EQ(half.b, 0.58431375f);
  EXPECT_EQ(half.a, 1.0f);
  struct Case {
    float t;
    Channels want;
  } cases[] = {{0.5f, {97, 102, 149}}, {0.1f, {45, 20, 65}},   {1.0f, {161, 205, 255}},
               {1.5f, {161, 205, 255}}, {-0.5f, {33, 0, 44}}, {0.0f, {33, 0, 44}}};
  for (const Case& c : cases) {
    Channels got = ToChannels(LookupGradient(g, c.t));
    EXPECT_EQ(got.r, c.want.r) << "t=" << c.t;
    EXPECT_EQ(got.g, c.want.g) << "t=" << c.t;
    EXPECT_EQ(got.b, c.want.b) << "t=" << c.t;
  }
  EXPECT_EQ(LookupGradient(g, 1.0f).b, 1.0f) << "255 gives exactly 1";
}

TEST(Gradient, OneKeyAndInsetEndsHoldTheirColour) {
  GradientTable one = Table({{120, 10, 20, 30}});
  for (float t : {-1.0f, 0.0f, 0.4f, 0.41f, 1.0f, 2.0f}) {
    Channels c = ToChannels(LookupGradient(one, t));
    EXPECT_EQ(c.r, 10);
    EXPECT_EQ(c.b, 30);
  }
  GradientTable inset = Table({{40, 200, 0, 0}, {260, 0, 0, 200}});
  for (int i = 0; i < 40; i++) EXPECT_EQ(ToChannels(LookupGradient(inset, i / 300.0f)).r, 200);
  for (int i = 261; i <= 300; i++) EXPECT_EQ(ToChannels(LookupGradient(inset, i / 300.0f)).b, 200);
}

TEST(Gradient, SharedPositionMakesAHardEdge) {
  // t = 0.49 is position 147, between the two black keys, and 0.5001 is about 150.03, between the
  // two white ones.
  GradientTable g = Table({{0, 0, 0, 0}, {150, 0, 0, 0}, {150, 255, 255, 255}, {300, 255, 255, 255}});
  EXPECT_EQ(ToChannels(LookupGradient(g, 0.49f)).r, 0);
  EXPECT_EQ(ToChannels(LookupGradient(g, 0.5001f)).r, 255);
  // At the key's own position the value interpolates from the previous key.
  GradientTable ramp = Table({{0, 0, 0, 0}, {100, 200, 200, 200}});
  // The float product need not land on position 100 exactly. A hair below it, a channel just under
  // 200 is cut to 199, so both values pass.
  EXPECT_LE(ToChannels(LookupGradient(ramp, 100 * (1.0f / 300.0f))).r, 200);
  EXPECT_GE(ToChannels(LookupGradient(ramp, 100 * (1.0f / 300.0f))).r, 199);
}

TEST(Gradient, EveryTStaysWithinTheKeysRange) {
  GradientTable g = Table({{0, 0, 255, 10}, {37, 255, 0, 90}, {190, 3, 77, 200}, {300, 128, 128, 0}});
  for (int i = -50; i <= 3050; i++) {
    Channels c = ToChannels(LookupGradient(g, i / 3000.0f));
    EXPECT_TRUE(c.r >= 0 && c.r <= 255 && c.g >= 0 && c.g <= 255 && c.b >= 0 && c.b <= 200) << i;
  }
}

TEST(Gradient, StoredValuesOfAnyRangeStayDefined) {
  // INT_MAX - INT_MIN does not fit in 32 bits, so a lookup that subtracted these positions or
  // channels as int would overflow.
  GradientTable g = Table({{INT_MIN, INT_MIN, INT_MAX, -5}, {INT_MAX, INT_MAX, INT_MIN, 300}});
  for (float t : {-1e30f, -1.0f, 0.0f, 0.5f, 1.0f, 1e30f}) {
    AColor c = LookupGradient(g, t);
    EXPECT_EQ(c.a, 1.0f);
  }
  Channels outside = ToChannels(LookupGradient(Table({{0, 300, -20, 0}}), 0.5f));
  EXPECT_EQ(outside.r, 300) << "channels from files are looked up as stored";
  EXPECT_EQ(outside.g, -20);
  // NaN finds no key at or beyond it and reads as the start of the gradient.
  EXPECT_EQ(ToChannels(LookupGradient(Default(), std::numeric_limits<float>::quiet_NaN())).r, 33);
  // Out-of-order tables never divide by zero.
  GradientTable jumbled = Table({{0, 0, 0, 0}, {200, 90, 90, 90}, {100, 50, 50, 50}, {300, 9, 9, 9}});
  for (int i = 0; i <= 300; i++) LookupGradient(jumbled, i / 300.0f);
}

TEST(Gradient, CountsBeyondTheTableAreNeverReadPastKey499) {
  GradientTable g = Default();
  // Reading has to cap this count at kMaxKeys. t = 1.5 lies past the end and holds the last key,
  // so green 2 shows that slot 499 was the one used.
  g.keyCount = 100000;
  g.keys[kMaxKeys] = {300, 1, 2, 3};
  EXPECT_EQ(ToChannels(LookupGradient(g, 1.5f)).g, 2) << "the last usable key is 499";
  EXPECT_EQ(InsertKey(g, 10), 0);
  EXPECT_EQ(g.keyCount, 100000);
  g.keyCount = -3;
  EXPECT_EQ(LookupGradient(g, 0.5f).a, 0.0f);
}

TEST(Gradient, WorkedInserts) {
  struct Case {
    // A new key takes the colour the gradient already had there, cut to whole channels. At 299 red
    // is 33 + 128 * 299 / 300 = 160.57, so 160.
    int p, wantKey;
    GradientKey want;
  } cases[] = {{150, 2, {150, 97, 102, 149}}, {299, 2, {299, 160, 204, 254}}, {1, 2, {1, 33, 0, 44}}};
  for (const Case& c : cases) {
    GradientTable g = Default();
    ASSERT_EQ(InsertKey(g, c.p), c.wantKey);
    const GradientKey& k = g.keys[c.wantKey];
    EXPECT_EQ(k.position, c.want.position);
    EXPECT_EQ(k.red, c.want.red) << c.p;
    EXPECT_EQ(k.green, c.want.green) << c.p;
    EXPECT_EQ(k.blue, c.want.blue) << c.p;
    EXPECT_EQ(g.keyCount, 3);
    EXPECT_EQ(g.keys[3].position, 300) << "the former key 2 moves up";
    EXPECT_EQ(g.keys[3].blue, 255);
  }
}

TEST(Gradient, InsertAtTheEndsAndOnATakenPosition) {
  GradientTable g = Table({{40, 1, 2, 3}, {100, 50, 60, 70}, {260, 7, 8, 9}});
  EXPECT_EQ(InsertKey(g, 10), 1);
  EXPECT_EQ(g.keys[1].red, 1) << "new first key copies the former first key";
  EXPECT_EQ(g.keys[2].position, 40);
  EXPECT_EQ(InsertKey(g, 290), 5);
  EXPECT_EQ(g.keys[5].blue, 9) << "new last key copies the former last key";
  EXPECT_EQ(InsertKey(g, 100), 3) << "goes before the key already at 100";
  EXPECT_EQ(g.keys[4].position, 100);
  EXPECT_EQ(g.keys[3].red, 50) << "interpolated from 40 and 100 at 100";
  EXPECT_EQ(Positions(g), (std::vector<int>{10, 40, 100, 100, 260, 290}));
}

TEST(Gradient, InsertIntoAFullOrEmptyTable) {
  GradientTable full;
  full.keyCount = 2;
  full.keys[1] = {0, 0, 0, 0};
  full.keys[2] = {300, 255, 255, 255};
  for (int i = 3; i <= kMaxKeys; i++) ASSERT_GT(InsertKey(full, 150), 0) << i;
  EXPECT_EQ(full.keyCount, kMaxKeys);
  GradientTable before = full;
  EXPECT_EQ(InsertKey(full, 10), 0);
  EXPECT_EQ(full.keyCount, kMaxKeys);
  EXPECT_EQ(Positions(full), Positions(before));
  // Zero and negative counts both mean empty. With no neighbour to copy, the key is black in slot
  // 1, and keyCount becomes 1 instead of counting up from -7.
  for (int count : {0, -7}) {
    GradientTable empty;
    empty.keyCount = count;
    EXPECT_EQ(InsertKey(empty, 77), 1);
    EXPECT_EQ(empty.keyCount, 1);
    EXPECT_EQ(empty.keys[1].position, 77);
    EXPECT_EQ(GetKeyColor(empty, 1), 0u);
  }
}

TEST(Gradient, InsertBetweenExtremeNeighboursStaysDefined) {
  GradientTable g = Table({{INT_MIN, INT_MIN, 0, INT_MAX}, {INT_MAX, INT_MAX, 0, INT_MIN}});
  EXPECT_EQ(InsertKey(g, 0), 2);
  EXPECT_EQ(g.keys[2].green, 0);
  EXPECT_NEAR(double(g.keys[2].red), 0.0, 2.0);
  GradientTable same = Table({{0, 0, 0, 0}, {300, 10, 10, 10}, {300, 20, 20, 20}});
  same.keys[2].position = 0;  // out of order: neighbours share a position
  InsertKey(same, 0);
}

TEST(Gradient, DeleteKeepsAtLeastTwoKeys) {
  GradientTable g = Default();
  EXPECT_FALSE(DeleteKey(g, 1));
  EXPECT_EQ(g.keyCount, 2);
  g = Table({{0, 1, 1, 1}, {100, 2, 2, 2}, {300, 3, 3, 3}});
  EXPECT_TRUE(DeleteKey(g, 1));
  EXPECT_EQ(Positions(g), (std::vector<int>{100, 300}));
  EXPECT_EQ(g.keys[1].red, 2);
  g = Table({{0, 1, 1, 1}, {100, 2, 2, 2}, {300, 3, 3, 3}});
  EXPECT_TRUE(DeleteKey(g, 3));
  EXPECT_EQ(Positions(g), (std::vector<int>{0, 100}));
}

TEST(Gradient, MoveKeyCases) {
  // The position is clamped to 0..300, and the key then trades places with at most one neighbour
  // per call. In the fifth case 250 lies past both 150 and 200, but the key swaps with 150 alone
  // and ends as key 3, ahead of 200. Landing exactly on a neighbour, as in the fourth case, does
  // not swap.
  struct Case {
    std::vector<int> positions;
    int key, x, wantKey;
    std::vector<int> want;
  } cases[] = {
      {{0, 300}, 2, 310, 2, {0, 300}},
      {{0, 300}, 1, -20, 1, {0, 300}},
      {{0, 100, 200, 300}, 2, 250, 3, {0, 200, 250, 300}},
      {{0, 100, 200, 300}, 2, 200, 2, {0, 200, 200, 300}},
      {{0, 100, 150, 200, 300}, 2, 250, 3, {0, 150, 250, 200, 300}},
      {{0, 100, 200, 300}, 3, 50, 2, {0, 50, 100, 300}},
  };
  for (const Case& c : cases) {
    GradientTable g;
    g.keyCount = int(c.positions.size());
    // Key i + 1 gets channels of i, so its colour tells which slot it came from.
    for (int i = 0; i < g.keyCount; i++) g.keys[i + 1] = {c.positions[i], i, i, i};
    EXPECT_EQ(MoveKey(g, c.key, c.x), c.wantKey);
    EXPECT_EQ(Positions(g), c.want);
    EXPECT_EQ(g.keys[c.wantKey].red, c.key - 1) << "the key's colour travels with it";
  }
}

TEST(Gradient, KeyColourWords) {
  GradientTable g = Default();
  // Red is the low byte of the word, then green, then blue. The top byte is ignored here and reads
  // back as 0.
  SetKeyColor(g, 1, 0xFF112233u);
  EXPECT_EQ(g.keys[1].red, 0x33);
  EXPECT_EQ(g.keys[1].green, 0x22);
  EXPECT_EQ(g.keys[1].blue, 0x11);
  EXPECT_EQ(g.keys[1].position, 0);
  EXPECT_EQ(GetKeyColor(g, 1), 0x00112233u);
  EXPECT_EQ(GetKeyColor(g, 2), 0x00FFCDA1u);
  g.keys[2] = {300, 0x1FF, -1, 0x10002};
  EXPECT_EQ(GetKeyColor(g, 2), 0x0002FFFFu) << "low 8 bits of each channel";
}

}  // namespace
