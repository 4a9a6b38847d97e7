/*
 * Checks the standard UV generator: how it turns the coordinates of a shade point into those given
 * to a sampler, and how its settings survive saving, loading and cloning. EchoSampler returns the
 * coordinates it receives as a colour, so the red and green of a result are the transformed u and
 * v. The tests set tiling, offset, angle and flags between evaluations, and compare exactly where
 * the values must pass through untouched. The last test covers the random-number generator.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "platform/sdk/chunk_io.h"
#include "platform/sdk/class_desc.h"
#include "platform/sdk/mtl_base.h"
#include "platform/sdk/random.h"
#include "platform/sdk/shade_context.h"

namespace {

// Answers the (u, v) it is asked for, so a test sees what the generator made of a point.
class EchoSampler : public MapSampler {
 public:
  AColor Sample(ShadeContext&, float u, float v) override { return AColor(u, v, 0, 1); }
  AColor SampleFilter(ShadeContext&, float u, float v, float du, float dv) override {
    filtered++;
    lastDu = du, lastDv = dv;
    return AColor(u, v, 0, 1);
  }
  void SetTileNumbers(int iu, int iv) override { tileU = iu, tileV = iv; }
  // A slope of 3 in u and none in v gives the derivative test known answers.
  float SampleMono(ShadeContext&, float u, float) override { return 3 * u; }
  // The tile numbers start at 99, which the tests never expect, so a 0 proves that the generator
  // reported a tile.
  int filtered = 0, tileU = 99, tileV = 99;
  float lastDu = 0, lastDv = 0;
};

// The caller owns the result and ends it with DeleteThis.
StdUVGen* NewStd() { return static_cast<StdUVGen*>(GetNewDefaultUVGen()); }

TEST(StdUVGen, DefaultPassesCoordinatesThroughUnchanged) {
  StdUVGen* g = NewStd();
  EchoSampler s;
  for (float u : {0.0f, 0.1f, 0.3333f, 0.7f, 1.0f}) {
    PointShadeContext sc(u, 1.0f - u);
    sc.duvw = Point3(0.01f, 0.02f, 0);
    AColor c = g->EvalUVMap(sc, &s, TRUE);
    EXPECT_EQ(c.r, u);
    EXPECT_EQ(c.g, 1.0f - u);
    EXPECT_EQ(s.tileU, 0);
  }
  EXPECT_EQ(s.filtered, 5);
  EXPECT_EQ(s.lastDu, 0.01f);
  PointShadeContext sc(0.25f, 0.5f);
  EXPECT_EQ(g->EvalUVMap(sc, &s, FALSE).r, 0.25f);
  // Still five, so the call with FALSE went to the unfiltered Sample.
  EXPECT_EQ(s.filtered, 5);
  // The mono sampler returns 3 * 0.25.
  EXPECT_EQ(g->EvalUVMapMono(sc, &s, FALSE), 0.75f);
  EXPECT_EQ(g->SymFlags(), U_WRAP | V_WRAP);
  EXPECT_EQ(g->GetTextureTiling(), U_WRAP | V_WRAP);
  EXPECT_EQ(g->GetMapChannel(), 1);
  EXPECT_EQ(g->GetUVWSource(), UVWSRC_EXPLICIT);
  EXPECT_EQ(g->Requirements(0), ULONG(MTLREQ_UV));
  BitArray map, bump;
  g->MappingsRequired(0, map, bump);
  EXPECT_EQ(map[1], 1);
  g->DeleteThis();
}

TEST(StdUVGen, WrapsMirrorsOrLeavesOutside) {
  StdUVGen* g = NewStd();
  EchoSampler s;
  PointShadeContext sc(2.25f, -0.25f);
  AColor c = g->EvalUVMap(sc, &s);
  // The whole part is the tile and the rest the position: 2.25 is 0.25 in tile 2, and -0.25 is
  // 0.75 in tile -1, because tiles are counted downwards below zero.
  EXPECT_EQ(c.r, 0.25f);
  EXPECT_EQ(c.g, 0.75f);
  EXPECT_EQ(s.tileU, 2);
  EXPECT_EQ(s.tileV, -1);
  g->SetFlag(U_MIRROR, 1);
  EXPECT_EQ(g->EvalUVMap(sc, &s).r, 0.25f);  // even tiles are not mirrored
  sc.uvw.x = 1.25f;
  // 1.25 lies at 0.25 in tile 1, an odd one, so it is mirrored to 1 - 0.25.
  EXPECT_EQ(g->EvalUVMap(sc, &s).r, 0.75f);
  g->SetFlag(U_MIRROR | U_WRAP, 0);
  // With neither wrap nor mirror a u of 1.25 is outside the map, and the result is fully
  // transparent.
  EXPECT_EQ(g->EvalUVMap(sc, &s), AColor(0, 0, 0, 0));
  EXPECT_EQ(g->SymFlags(), V_WRAP);
  g->Reset();
  EXPECT_EQ(g->SymFlags(), U_WRAP | V_WRAP);
  g->DeleteThis();
}

// An offset or angle of -0 is no transform, as 0 is: the point and its size pass through
// bit for bit, in the first tile, whatever the point. Any other value is applied.
TEST(StdUVGen, SignedZerosAreNoTransformAndOtherValuesApply) {
  StdUVGen* g = NewStd();
  EchoSampler s;
  g->SetUOffs(-0.0f, 0);
  g->SetVOffs(-0.0f, 0);
  g->SetAng(-0.0f, 0);
  for (float u : {0.0f, -0.0f, 1e-30f, 0.5f, 1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    PointShadeContext sc(u, 0.375f);
    sc.duvw = Point3(-0.01f, 0.02f, 0);
    // Set back for each point, or the zeros left by the one before would hide a missing call.
    s.tileU = s.tileV = 99;
    AColor c = g->EvalUVMap(sc, &s, TRUE);
    // Compared as bytes because NaN equals nothing, itself included, and -0 equals 0, so an
    // ordinary comparison would fail for the first and miss a lost sign in the second.
    EXPECT_EQ(std::memcmp(&c.r, &u, 4), 0) << u;
    EXPECT_EQ(c.g, 0.375f);
    EXPECT_EQ(s.tileU, 0);
    EXPECT_EQ(s.tileV, 0);
    // The point's size in u was -0.01; the sampler gets its magnitude.
    EXPECT_EQ(s.lastDu, 0.01f);
  }
  PointShadeContext sc(0.25f, 0.375f);
  g->SetUScl(-1.0f, 0);  // a mirror about the centre, not a scale of 1
  // (0.25 - 0.5) * -1 + 0.5 = 0.75.
  EXPECT_EQ(g->EvalUVMap(sc, &s, TRUE).r, 0.75f);
  g->SetUScl(1.0f, 0);
  g->SetUOffs(0.125f, 0);
  // The offset is subtracted from the coordinate: 0.25 - 0.125.
  EXPECT_EQ(g->EvalUVMap(sc, &s, TRUE).r, 0.125f);
  g->DeleteThis();
}

TEST(StdUVGen, TilingAndOffsetTransformAboutTheCentre) {
  StdUVGen* g = NewStd();
  EchoSampler s;
  g->SetUScl(2.0f, 0);
  g->SetVOffs(0.25f, 0);
  PointShadeContext sc(0.75f, 0.5f);
  AColor c = g->EvalUVMap(sc, &s);
  // The result sits exactly on the edge of the tile and must stay 1, not wrap round to 0.
  EXPECT_FLOAT_EQ(c.r, 1.0f);  // (0.75 - 0.5) * 2 + 0.5
  EXPECT_FLOAT_EQ(c.g, 0.25f);
  g->DeleteThis();
}

TEST(StdUVGen, DerivativeAndBumpVectors) {
  StdUVGen* g = NewStd();
  EchoSampler s;  // mono 3u: d/du 3, d/dv 0
  PointShadeContext sc(0.5f, 0.5f);
  Point2 d = g->EvalDeriv(sc, &s);
  EXPECT_NEAR(d.x, 3.0f, 1e-3f);
  // The sampler ignores v, so the difference between its samples is exactly 0 and needs no
  // tolerance.
  EXPECT_EQ(d.y, 0.0f);
  sc.dPdu = Point3(1, 2, 3);
  sc.dPdv = Point3(4, 5, 6);
  Point3 du, dv;
  g->GetBumpDP(sc, du, dv);
  // Without tiling, offset or angle the surface vectors come back as they are.
  EXPECT_EQ(du, Point3(1, 2, 3));
  EXPECT_EQ(dv, Point3(4, 5, 6));
  g->DeleteThis();
}

TEST(StdUVGen, SaveLoadCloneAndDialog) {
  StdUVGen* g = NewStd();
  g->SetUOffs(0.5f, 0);
  g->SetVScl(3.0f, 0);
  g->SetAng(0.25f, 0);
  g->SetFlag(V_MIRROR, 1);
  g->SetMapChannel(3);
  ChunkWriter w;
  ASSERT_EQ(g->Save(&w), IO_OK);
  ClassDesc* cd = FindClassDesc(UVGEN_CLASS_ID, Class_ID(STDUV_CLASS_ID, 0));
  ASSERT_NE(cd, nullptr);
  // The void pointer from Create is taken back as UVGen before the step down to StdUVGen, so the
  // address is adjusted correctly.
  StdUVGen* loaded = static_cast<StdUVGen*>(static_cast<UVGen*>(cd->Create(TRUE)));
  ChunkReader r(w.Bytes().data(), w.Bytes().size());
  ASSERT_EQ(loaded->Load(&r), IO_OK);
  RemapDir* remap = NewRemapDir();
  StdUVGen* cloned = static_cast<StdUVGen*>(remap->CloneRef(g));
  remap->DeleteThis();
  for (StdUVGen* x : {loaded, cloned}) {
    EXPECT_EQ(x->GetUOffs(0), 0.5f);
    EXPECT_EQ(x->GetVScl(0), 3.0f);
    EXPECT_EQ(x->GetAng(0), 0.25f);
    EXPECT_EQ(x->SymFlags(), U_WRAP | V_WRAP | V_MIRROR);
    EXPECT_EQ(x->GetMapChannel(), 3);
  }
  // A short body fails.
  std::vector<uint8_t> cut(w.Bytes().begin(), w.Bytes().end() - 1);
  // The header takes six bytes and its length field starts at byte 2. The length is lowered to
  // match the cut, so the chunk itself looks whole and the loader must notice that its body is one
  // byte short.
  cut[2] = uint8_t(cut.size() - 6);
  ChunkReader rc(cut.data(), cut.size());
  EXPECT_EQ(loaded->Load(&rc), IO_ERROR);

  ParamDlg* dlg = g->CreateParamDlg(nullptr, nullptr);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->GetThing(), g);
  // The dialog changes over to the clone without taking ownership of either generator; both are
  // deleted separately below.
  dlg->SetThing(cloned);
  EXPECT_EQ(dlg->GetThing(), cloned);
  dlg->DeleteThis();
  g->DeleteThis();
  loaded->DeleteThis();
  cloned->DeleteThis();
}

TEST(Random, SeededSequencesRepeatAndStayInRange) {
  Random a, b;
  a.srand(12345);
  b.srand(12345);
  for (int i = 0; i < 1000; i++) {
    int x = a.rand();
    ASSERT_EQ(x, b.rand());
    ASSERT_GE(x, 0);
    // The upper bound is itself an allowed result.
    ASSERT_LE(x, Random::s_rand_max);
  }
  b.srand(54321);
  // Started afresh so that both sequences are compared from their first draw. A few chance matches
  // are allowed, fewer than 10 in 100.
  a.srand(12345);
  int same = 0;
  for (int i = 0; i < 100; i++) same += a.rand() == b.rand();
  EXPECT_LT(same, 10);
}

}  // namespace
