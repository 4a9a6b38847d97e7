#include "host/texmap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "host/param_block.h"
#include "platform/sdk/noise/noise_hooks.h"
#include "platform/sdk/shade_context.h"
#include "tests/host/host_test_util.h"

namespace {

// Stands between a map and its real block and records every read: identifier and form.
class RecordingBlock : public IParamBlock2 {
 public:
  // inner_ is still null at this point, so there is no old target to delete, hence FALSE. Holding
  // the real block as a reference is what keeps it alive once the map has let go of it.
  explicit RecordingBlock(IParamBlock2* inner) { ReplaceReference(0, inner, FALSE); }
  SClass_ID SuperClassID() override { return PARAMETER_BLOCK2_CLASS_ID; }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? inner_ : nullptr; }
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) inner_ = static_cast<IParamBlock2*>(t);
  }
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }
  // Only the two GetValue forms are recorded, with f or i for the type asked for, so reading a
  // float parameter as an int would show. The caller's interval is passed straight on, so the real
  // block narrows it as usual.
  BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& iv, int tab) override {
    reads.push_back("f" + std::to_string(id));
    return inner_->GetValue(id, t, v, iv, tab);
  }
  BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& iv, int tab) override {
    reads.push_back("i" + std::to_string(id));
    return inner_->GetValue(id, t, v, iv, tab);
  }
  BOOL SetValue(ParamID id, TimeValue t, float v, int tab) override { return inner_->SetValue(id, t, v, tab); }
  BOOL SetValue(ParamID id, TimeValue t, int v, int tab) override { return inner_->SetValue(id, t, v, tab); }
  float GetFloat(ParamID id, TimeValue t, int tab) override { return inner_->GetFloat(id, t, tab); }
  int GetInt(ParamID id, TimeValue t, int tab) override { return inner_->GetInt(id, t, tab); }
  int GetKeyCount(ParamID id) override { return inner_->GetKeyCount(id); }
  ParamID LastNotifyParamID() override { return inner_->LastNotifyParamID(); }
  BlockID ID() override { return inner_->ID(); }
  IParamMap2* GetMap() override { return nullptr; }
  void SetMap(IParamMap2*) override {}
  ParamBlockDesc2* GetDesc() override { return inner_->GetDesc(); }
  int NumParams() override { return inner_->NumParams(); }
  ParamID IndextoID(int i) override { return inner_->IndextoID(i); }
  int IDtoIndex(ParamID id) override { return inner_->IDtoIndex(id); }
  ReferenceMaker* GetOwner() override { return nullptr; }
  std::vector<std::string> reads;

 private:
  IParamBlock2* inner_ = nullptr;
};

// The order matters: the recorder takes its reference to the block before the map gives up its
// own. The other way round, the TRUE could delete the block while it was still needed. The map
// then owns the recorder, so the returned pointer is good only as long as the map keeps it.
RecordingBlock* Record(VelmaraTexmap* m) {
  auto* rec = new RecordingBlock(m->pblock);
  m->ReplaceReference(0, rec, TRUE);
  return rec;
}

// A rollup open on the map's block, recording what it is asked to refresh.
class RecordingMap : public IParamMap2 {
 public:
  HWND GetHWnd() override { return nullptr; }
  IParamBlock2* GetParamBlock() override { return nullptr; }
  ParamBlockDesc2* GetDesc() override { return &velmaraParamBlockDesc; }
  // -100 marks a refresh of the whole rollup and cannot be mistaken for a parameter identifier. It
  // adds nothing to tabs, so the two lists line up only while no such refresh occurs.
  void Invalidate() override { refreshed.push_back(-100); }
  void Invalidate(ParamID id, int tabIndex) override {
    refreshed.push_back(id);
    tabs.push_back(tabIndex);
  }
  void Enable(ParamID, BOOL, int) override {}
  void SetUserDlgProc(ParamMap2UserDlgProc*) override {}
  ParamMap2UserDlgProc* GetUserDlgProc() override { return nullptr; }
  std::vector<int> refreshed, tabs;
};

// A UV generator with fixed answers, for the arithmetic of the bump.
class FixedUVGen : public UVGen {
 public:
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }
  void Update(TimeValue, Interval&) override {}
  void Reset() override {}
  Interval Validity(TimeValue) override { return FOREVER; }
  ParamDlg* CreateParamDlg(HWND, IMtlParams*) override { return nullptr; }
  // The sampler is called at the fixed point (0.5, 0.5), whatever the context says.
  AColor EvalUVMap(ShadeContext& sc, MapSampler* s, BOOL) override { return s->Sample(sc, 0.5f, 0.5f); }
  float EvalUVMapMono(ShadeContext& sc, MapSampler* s, BOOL) override { return s->SampleMono(sc, 0.5f, 0.5f); }
  Point2 EvalDeriv(ShadeContext&, MapSampler*, BOOL) override { return d; }
  void GetBumpDP(ShadeContext&, Point3& u, Point3& v) override { u = dPdu, v = dPdv; }
  void GetUVTransform(Matrix3& m) override { m.SetRow(3, Point3(7, 8, 9)); }
  // The answers 5, 2, 4 and 3 all differ, so a map that forwarded a query to the wrong method
  // would return a visibly wrong number.
  int GetTextureTiling() override { return 5; }
  void SetTextureTiling(int) override {}
  int GetUVWSource() override { return 2; }
  int GetMapChannel() override { return 4; }
  int SymFlags() override { return 3; }
  // Adding n shows that the argument arrives as well: 3 gives 103.
  ULONG LocalRequirements(int n) override { return ULONG(100 + n); }
  Point2 d;
  Point3 dPdu, dPdv;
};

// Something that uses the map, recording what the map tells it.
class Watcher : public ReferenceMaker {
 public:
  explicit Watcher(ReferenceTarget* t) { ReplaceReference(0, t, FALSE); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? target : nullptr; }
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) target = t;
  }
  // part is a reference that belongs to the sender, so its value is copied. The three lists grow
  // together, and one index describes one message.
  RefResult NotifyRefChanged(Interval, RefTargetHandle h, PartID& part, RefMessage m) override {
    messages.push_back(m);
    parts.push_back(part);
    from.push_back(h);
    return REF_SUCCEED;
  }
  ReferenceTarget* target = nullptr;
  std::vector<RefMessage> messages;
  std::vector<PartID> parts;
  std::vector<RefTargetHandle> from;
};

TEST(Texmap, NewMap) {
  VelmaraTexmap* m = NewMap();
  EXPECT_EQ(m->NumRefs(), 2);
  ASSERT_NE(m->pblock, nullptr);
  ASSERT_NE(m->uvGen, nullptr);
  EXPECT_EQ(m->GetReference(0), m->pblock);
  EXPECT_EQ(m->GetReference(1), m->uvGen);
  EXPECT_EQ(m->GetReference(2), nullptr);
  EXPECT_EQ(m->GetReference(-1), nullptr);
  EXPECT_EQ(m->pblock->SuperClassID(), SClass_ID(PARAMETER_BLOCK2_CLASS_ID));
  EXPECT_EQ(m->uvGen->SuperClassID(), SClass_ID(UVGEN_CLASS_ID));
  EXPECT_EQ(m->gradient.keyCount, 2);
  EXPECT_EQ(m->gradient.keys[1].position, 0);
  EXPECT_EQ(m->gradient.keys[1].red, 33);
  EXPECT_EQ(m->gradient.keys[1].blue, 44);
  EXPECT_EQ(m->gradient.keys[2].position, 300);
  EXPECT_EQ(m->gradient.keys[2].green, 205);
  EXPECT_EQ(m->monoPreview.load(), 0);
  // NEVER contains no time, so the first Update is bound to read the block.
  EXPECT_EQ(m->ivalid, NEVER);
  EXPECT_EQ(m->texHandle, nullptr);
  EXPECT_EQ(m->texHandleValid, NEVER);
  EXPECT_EQ(m->sampler.owner, m);
  EXPECT_EQ(m->editState.selectedKey, 0);
  EXPECT_EQ(m->editState.clipboardKey.position, kEmptyClipboard);

  TSTR name;
  m->GetClassName(name);
  EXPECT_STREQ(name, "Velmara");
  EXPECT_EQ(m->ClassID(), Class_ID(0x2D28238C, 0x50075311));
  EXPECT_EQ(m->SuperClassID(), SClass_ID(TEXMAP_CLASS_ID));
  EXPECT_EQ(m->NumSubs(), 1);
  EXPECT_EQ(m->SubAnim(0), m->pblock);
  // The index is ignored here and in GetParamBlock(-4) below: the map has one block and returns it
  // for both. GetParamBlockByID does check, and gives null for 1 and -1.
  EXPECT_EQ(m->SubAnim(9), m->pblock);
  EXPECT_STREQ(m->SubAnimName(3), "");
  EXPECT_EQ(m->NumParamBlocks(), 1);
  EXPECT_EQ(m->GetParamBlock(-4), m->pblock);
  EXPECT_EQ(m->GetParamBlockByID(0), m->pblock);
  EXPECT_EQ(m->GetParamBlockByID(1), nullptr);
  EXPECT_EQ(m->GetParamBlockByID(-1), nullptr);

  // SetReference with an index the map does not have changes nothing.
  IParamBlock2* pb = m->pblock;
  UVGen* uv = m->uvGen;
  m->SetReference(2, pb);
  EXPECT_EQ(m->pblock, pb);
  EXPECT_EQ(m->uvGen, uv);

  // Host defaults.
  EXPECT_EQ(m->NumSubTexmaps(), 0);
  EXPECT_EQ(m->GetSubTexmap(0), nullptr);
  // Offering the map to itself must be a no-op; a map that stored it would hold a reference to
  // itself.
  m->SetSubTexmap(0, m);
  EXPECT_EQ(m->GetSubTexmap(0), nullptr);
  EXPECT_STREQ(m->GetSubTexmapSlotName(0), "");
  EXPECT_EQ(m->MapSlotType(0), MAPSLOT_TEXTURE);
  m->InitSlotType(MAPSLOT_ENVIRON);
  EXPECT_EQ(m->MapSlotType(0), MAPSLOT_ENVIRON);
  EXPECT_FALSE(m->HandleOwnViewPerturb());
  EXPECT_EQ(m->GetTheXYZGen(), nullptr);
  EXPECT_EQ(m->LoadMapFiles(0), 1);
  EXPECT_TRUE(m->SupportTexDisplay());
  EXPECT_EQ(m->GetTheUVGen(), m->uvGen);
  m->DeleteThis();
}

TEST(Texmap, ForwardsToItsUVGenerator) {
  VelmaraTexmap* m = NewMap();
  auto* fixed = new FixedUVGen();
  // TRUE lets the original generator go. The map owns the new one from here on, so the test does
  // not delete it.
  m->ReplaceReference(1, fixed, TRUE);
  ASSERT_EQ(m->uvGen, fixed);
  EXPECT_EQ(m->GetTextureTiling(), 5);
  EXPECT_EQ(m->GetUVWSource(), 2);
  EXPECT_EQ(m->GetMapChannel(), 4);
  EXPECT_EQ(m->LocalRequirements(3), 103u);
  Matrix3 tm;
  m->GetUVTransform(tm);
  EXPECT_EQ(tm.GetRow(3), Point3(7, 8, 9));
  // A target of the wrong kind is refused.
  EXPECT_EQ(m->ReplaceReference(1, m->pblock, TRUE), REF_FAIL);
  EXPECT_EQ(m->uvGen, fixed);
  m->DeleteThis();
}

// The order is not numeric: 8 and 9 come before 3 and 4. Eight floats and seven ints make up the
// fifteen reads, and a change in the order of Update's reads has to be matched here.
const std::vector<std::string> kReadOrder = {"f0", "f1", "f2", "f8",  "f9",  "f3",  "f4", "i5",
                                             "i6", "i7", "f10", "i11", "i12", "i13", "i14"};

TEST(Texmap, UpdateReadsAllFifteenOnceInOrder) {
  VelmaraTexmap* m = NewMap();
  IParamBlock2* pb = m->pblock;
  pb->SetValue(pb_seed1, 0, 33.0f);
  pb->SetValue(pb_vshift, 0, -2.5f);
  pb->SetValue(pb_layer2type, 0, 0);
  pb->SetValue(pb_notrans, 0, 0);
  // The values are set on the real block before the recorder goes in, so its list holds nothing
  // but Update's own reads.
  RecordingBlock* rec = Record(m);
  Interval valid = FOREVER;
  m->Update(0, valid);
  EXPECT_EQ(rec->reads, kReadOrder);
  EXPECT_EQ(m->settings.seed1, 33.0f);
  EXPECT_EQ(m->settings.vShift, -2.5f);
  EXPECT_EQ(m->settings.layer2Type, 0);
  EXPECT_EQ(m->settings.noTransparency, 0);
  EXPECT_EQ(m->settings.uScale, 10.0f);
  EXPECT_EQ(m->settings.interpolate, 1);
  EXPECT_EQ(m->ivalid, FOREVER);
  EXPECT_EQ(valid, FOREVER);
  // Inside ivalid nothing is read, but valid is still intersected.
  rec->reads.clear();
  // With ivalid at FOREVER, time 12345 is covered and Update returns early. It must still
  // intersect the caller's interval, because the caller collects the validity of several objects
  // in it; here (10, 20) comes back unchanged.
  Interval narrow(10, 20);
  m->Update(12345, narrow);
  EXPECT_TRUE(rec->reads.empty());
  EXPECT_EQ(narrow, Interval(10, 20));
  EXPECT_EQ(m->Validity(77), FOREVER);
  EXPECT_TRUE(rec->reads.empty());
  m->DeleteThis();
}

TEST(Texmap, AnimatedFloatNarrowsTheInterval) {
  VelmaraTexmap* m = NewMap();
  // The animate mode is global, so it is switched off again straight after the one key is set. The
  // scale then runs from its default of 10 to 20 at time 100, which gives 15 at time 50.
  AnimateOn();
  m->pblock->SetValue(pb_uscale, 100, 20.0f);
  AnimateOff();
  RecordingBlock* rec = Record(m);
  Interval valid = FOREVER;
  m->Update(50, valid);
  EXPECT_EQ(m->settings.uScale, 15.0f);
  // While the value is changing, the settings hold for a single instant, so each new time needs a
  // fresh read. Past the last key the value is constant, which is why time 500 gives an interval
  // that starts at 100 and has no end.
  EXPECT_EQ(m->ivalid, Interval(50, 50));
  EXPECT_EQ(valid, Interval(50, 50));
  m->Update(60, valid);
  EXPECT_EQ(rec->reads.size(), 30u);  // 60 lies outside, so all fifteen again
  EXPECT_EQ(valid, NEVER);            // (50, 50) and (60, 60) do not meet
  Interval after = FOREVER;
  m->Update(500, after);
  EXPECT_EQ(m->settings.uScale, 20.0f);
  EXPECT_EQ(after, Interval(100, TIME_PosInfinity));
  EXPECT_EQ(m->Validity(700), Interval(100, TIME_PosInfinity));
  m->DeleteThis();
}

TEST(Texmap, ResetKeepsTheUVGeneratorAndMakesANewBlock) {
  VelmaraTexmap* m = NewMap();
  UVGen* uv = m->uvGen;
  static_cast<StdUVGen*>(uv)->SetUScl(4.0f, 0);
  m->pblock->SetValue(pb_coverage, 0, 9.0f);
  m->gradient.keyCount = 1;
  m->monoPreview = 1;
  Interval v = FOREVER;
  // Update makes ivalid non-empty first, so that finding NEVER afterwards is the work of Reset and
  // not left over from construction.
  m->Update(0, v);
  m->Reset();
  // The generator stays the same object but has its own values reset: the scale of 4 set above
  // goes back to 1.
  EXPECT_EQ(m->uvGen, uv);
  EXPECT_EQ(static_cast<StdUVGen*>(uv)->GetUScl(0), 1.0f);
  EXPECT_EQ(m->pblock->GetFloat(pb_coverage), 5.0f);
  EXPECT_EQ(m->gradient.keyCount, 2);
  EXPECT_EQ(m->monoPreview.load(), 0);
  EXPECT_EQ(m->ivalid, NEVER);
  m->DeleteThis();
}

TEST(Texmap, NotifyRefChangedCases) {
  VelmaraTexmap* m = NewMap();
  RecordingMap rollup;
  // The descriptor keeps a plain pointer to this local object, so the list has to be cleared
  // before the function ends. An ASSERT that fails in between would leave the pointer behind.
  velmaraClassDesc.paramMaps.push_back(&rollup);
  Interval v = FOREVER;
  PartID part = PART_ALL;

  // A parameter change empties ivalid and refreshes that parameter's controls.
  m->Update(0, v);
  m->pblock->SetValue(pb_seed2, 0, 3.0f);
  EXPECT_EQ(m->ivalid, NEVER);
  ASSERT_EQ(rollup.refreshed.size(), 1u);
  EXPECT_EQ(rollup.refreshed[0], pb_seed2);
  EXPECT_EQ(rollup.tabs[0], -1);

  // A change from the UV generator only empties ivalid.
  m->Update(0, v);
  EXPECT_EQ(m->NotifyRefChanged(FOREVER, m->uvGen, part, REFMSG_CHANGE), REF_SUCCEED);
  EXPECT_EQ(m->ivalid, NEVER);
  EXPECT_EQ(rollup.refreshed.size(), 1u);

  // Tiling changed: the viewport texture goes, ivalid stays.
  PixelTexHandleMaker maker(4);
  m->GetActiveTexHandle(0, maker);
  ASSERT_NE(m->texHandle, nullptr);
  m->Update(0, v);
  // The message comes from the block here, not from the generator, and the texture still goes:
  // what counts is the kind of message, not its sender.
  EXPECT_EQ(m->NotifyRefChanged(FOREVER, m->pblock, part, REFMSG_UV_SYM_CHANGE), REF_SUCCEED);
  EXPECT_EQ(m->texHandle, nullptr);
  EXPECT_EQ(m->ivalid, FOREVER);

  // Anything else: nothing.
  m->GetActiveTexHandle(0, maker);
  EXPECT_EQ(m->NotifyRefChanged(FOREVER, m->pblock, part, REFMSG_TARGET_DELETED), REF_SUCCEED);
  // An unknown message must also return REF_SUCCEED and leave both the settings and the texture
  // valid.
  EXPECT_EQ(m->NotifyRefChanged(FOREVER, m->uvGen, part, 0x9999), REF_SUCCEED);
  EXPECT_EQ(m->ivalid, FOREVER);
  EXPECT_NE(m->texHandle, nullptr);
  EXPECT_EQ(rollup.refreshed.size(), 1u);

  // A change of the parameters keeps the cached texture.
  m->pblock->SetValue(pb_seed1, 0, 1.0f);
  EXPECT_NE(m->texHandle, nullptr);
  // Through the UV generator's own message.
  static_cast<StdUVGen*>(m->uvGen)->SetFlag(U_MIRROR, 1);
  EXPECT_EQ(m->texHandle, nullptr);

  velmaraClassDesc.paramMaps.clear();
  m->DeleteThis();
}

TEST(Texmap, NotifyChangedTellsDependentsAndChangesNothing) {
  VelmaraTexmap* m = NewMap();
  Watcher w(m);
  Interval v = FOREVER;
  m->Update(0, v);
  PixelTexHandleMaker maker(2);
  m->GetActiveTexHandle(0, maker);
  TexHandle* handle = m->texHandle;
  // A copy of the whole structure, compared byte by byte below, catches a change to any of the
  // settings.
  PatternSettings before = m->settings;
  m->NotifyChanged();
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_EQ(w.messages[0], REFMSG_CHANGE);
  EXPECT_EQ(w.parts[0], PART_ALL);
  EXPECT_EQ(w.from[0], m);
  EXPECT_EQ(m->ivalid, FOREVER);
  EXPECT_EQ(m->texHandle, handle);
  EXPECT_EQ(std::memcmp(&before, &m->settings, sizeof before), 0);
  EXPECT_EQ(PART_ALL, 0x800017FFu);
  EXPECT_EQ(int32_t(NOTIFY_ALL), -16);
  // The watcher is the map's last holder: releasing it deletes the map.
  w.DeleteAllRefsFromMe();
  // The count of live handles shows that the map released its viewport texture when it was
  // deleted. The test has no DeleteThis of its own, since the map is already gone by now.
  EXPECT_EQ(PixelTexHandle::Live(), 0);
}

TEST(Texmap, MonoPreviewFollowsTheLastColourOrMonoCall) {
  VelmaraTexmap* m = NewMap();
  Interval v = FOREVER;
  m->Update(0, v);
  PointShadeContext sc(0.3f, 0.6f);
  m->EvalColor(sc);
  EXPECT_EQ(m->monoPreview.load(), 0);
  m->EvalMono(sc);
  EXPECT_EQ(m->monoPreview.load(), 1);
  // The bump call leaves the flag alone. Checking it while the flag is 1, and not 0, shows that it
  // does not act like a colour call.
  m->EvalNormalPerturb(sc);
  EXPECT_EQ(m->monoPreview.load(), 1);
  m->EvalColor(sc);
  EXPECT_EQ(m->monoPreview.load(), 0);
  m->DeleteThis();
}

TEST(Texmap, GBufferIdentifierOnlyWhenNonZero) {
  VelmaraTexmap* m = NewMap();
  Interval v = FOREVER;
  m->Update(0, v);
  PointShadeContext sc(0.3f, 0.6f);
  // 42 stands for an identifier that something else has already put in the context. A map whose
  // own identifier is 0 must leave it there.
  sc.gbufID = 42;
  m->EvalColor(sc);
  m->EvalMono(sc);
  m->EvalNormalPerturb(sc);
  EXPECT_EQ(sc.gbufID, 42u);
  m->gbufID = 7;
  m->EvalColor(sc);
  EXPECT_EQ(sc.gbufID, 7u);
  for (int call = 0; call < 2; call++) {
    // The context is reset before each call; otherwise the 7 written by the previous call would
    // let a method that writes nothing pass.
    sc.gbufID = 42;
    if (call == 0) m->EvalMono(sc);
    else m->EvalNormalPerturb(sc);
    EXPECT_EQ(sc.gbufID, 7u) << call;
  }
  m->DeleteThis();
}

TEST(Texmap, ShadingGoesThroughTheUVGeneratorToTheEngine) {
  VelmaraTexmap* m = NewMap();
  Interval v = FOREVER;
  // With this setting off, the transparency rule takes part, so the comparison covers alpha as
  // well as the three colours.
  m->pblock->SetValue(pb_notrans, 0, 0);
  m->Update(0, v);
  for (float u : {0.05f, 0.4f, 0.77f}) {
    PointShadeContext sc(u, 1.0f - u * 0.5f);
    // The expected value uses u and v as they are, so the default generator has to pass them
    // through unchanged: u = 0.4 reaches the engine as (0.4, 0.8). The second coordinate is the
    // same expression as above, which keeps the comparison exact.
    AColor expect = EvalColorUV(m->settings, m->gradient, u, 1.0f - u * 0.5f);
    EXPECT_EQ(m->EvalColor(sc), expect);
    EXPECT_EQ(m->EvalMono(sc), EvalMonoUV(m->settings, m->gradient, u, 1.0f - u * 0.5f));
  }
  m->DeleteThis();
}

TEST(Texmap, NormalPerturbIsTheDerivativeWeightedSumOfTheSurfaceVectors) {
  VelmaraTexmap* m = NewMap();
  auto* fixed = new FixedUVGen();
  m->ReplaceReference(1, fixed, TRUE);
  PointShadeContext sc;
  // The result is dPdu * d.x + dPdv * d.y. Derivatives of (1, 0) and (0, 1) single out one vector
  // each, so swapped or mixed vectors would show before the general case is tried.
  fixed->dPdu = Point3(1, 2, 3);
  fixed->dPdv = Point3(-4, 0.5f, 8);
  fixed->d = Point2(1, 0);
  EXPECT_EQ(m->EvalNormalPerturb(sc), Point3(1, 2, 3));
  fixed->d = Point2(0, 0);
  EXPECT_EQ(m->EvalNormalPerturb(sc), Point3(0, 0, 0));
  fixed->d = Point2(0, 1);
  EXPECT_EQ(m->EvalNormalPerturb(sc), Point3(-4, 0.5f, 8));
  fixed->d = Point2(0.1f, 3.0f);
  Point3 r = m->EvalNormalPerturb(sc);
  // The expectation repeats the sum in float, so exact equality is fair. For x that is 1 * 0.1 - 4
  // * 3, about -11.9.
  const float u = 0.1f, w = 3.0f;
  EXPECT_EQ(r.x, 1 * u + -4 * w);
  EXPECT_EQ(r.y, 2 * u + 0.5f * w);
  EXPECT_EQ(r.z, 3 * u + 8 * w);
  m->DeleteThis();
}

}  // namespace

namespace {

// The renderer shades one map from several threads at once; each call reads only, except the
// preview flag.
TEST(Texmap, ShadingFromSeveralThreadsAgreesWithOneThread) {
  VelmaraTexmap* m = NewMap();
  Interval v = FOREVER;
  // The settings are read before any thread starts. Update writes to the map, so it must not run
  // while others are shading.
  m->Update(0, v);
  const int n = 512;
  std::vector<AColor> expect(n);
  std::vector<float> mono(n);
  for (int i = 0; i < n; i++) {
    PointShadeContext sc(float(i) / n, 1.0f - float(i) / n);
    expect[size_t(i)] = m->EvalColor(sc);
    mono[size_t(i)] = m->EvalMono(sc);
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  // Odd threads take the mono path and even ones the colour path, so both write the preview flag
  // at the same time while the results must not change.
  for (int k = 0; k < 4; k++)
    threads.emplace_back([&, k] {
      for (int i = 0; i < n; i++) {
        // Each call gets its own context, because shading may write an identifier into it.
        PointShadeContext sc(float(i) / n, 1.0f - float(i) / n);
        if (k % 2 ? m->EvalMono(sc) != mono[size_t(i)] : m->EvalColor(sc) != expect[size_t(i)]) mismatches++;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
  // Either value is right, as it depends on which thread wrote last.
  int flag = m->monoPreview.load();
  EXPECT_TRUE(flag == 0 || flag == 1);
  m->DeleteThis();
}



// A host that offers no batched noise: the map's rows go through the table it builds from
// the four one-point functions, and the picture comes out in the same bytes, colour and mono.
TEST(Texmap, RowsThroughAHostWithoutBatchedNoiseGiveTheSameBytes) {
  VelmaraTexmap* m = NewMap();
  Interval v = FOREVER;
  m->Update(0, v);
  const int side = 96;
  // Draws the whole picture with batched noise offered or withheld and returns its raw bytes. The
  // switch goes back to true before returning, so neither the next call nor a later test inherits
  // it.
  auto render = [&](bool offered) {
    SetNoiseBatchOffered(offered);
    std::vector<AColor> colour(size_t(side) * side);
    std::vector<float> mono(colour.size()), u(side), w(side);
    for (int y = 0; y < side; y++) {
      for (int x = 0; x < side; x++) {
        u[x] = (x + 0.5f) / side;
        // v runs downwards, so row 0 is the top of the picture: y = 0 gives 1 - 0.5 / 96.
        w[x] = 1.0f - (y + 0.5f) / side;
      }
      m->EvalColorRow(u.data(), w.data(), side, &colour[size_t(y) * side]);
      m->EvalMonoRow(u.data(), w.data(), side, &mono[size_t(y) * side]);
    }
    SetNoiseBatchOffered(true);
    // Colours first, then mono values, in one buffer. Comparing bytes is stricter than comparing
    // floats, since 0 and -0 then differ.
    std::vector<uint8_t> bytes(colour.size() * sizeof(AColor) + mono.size() * sizeof(float));
    std::memcpy(bytes.data(), colour.data(), colour.size() * sizeof(AColor));
    std::memcpy(bytes.data() + colour.size() * sizeof(AColor), mono.data(), mono.size() * sizeof(float));
    return bytes;
  };
  std::vector<uint8_t> batched = render(true), onePoint = render(false);
  EXPECT_TRUE(batched == onePoint);
  m->DeleteThis();
}

// The channels of given positions are the rows' channels wherever the pattern sits at that
// position, bit for bit: whatever the transparency rule, reversed, with no keys, and with a
// layer type the map does not know (transparent black, as the rows give).
TEST(Texmap, ChannelsOfGivenPositionsMatchTheRows) {
  struct Case {
    const char* name;
    int32_t transparencyType, interpolate, noTransparency, reverse, layer1Type;
    bool empty;
  };
  const Case cases[] = {
      {"opaque", 1, 1, 1, 0, 1, false},        {"white interpolated", 0, 1, 0, 0, 2, false},
      {"black exact", 1, 0, 0, 1, 0, false},   {"white exact", 0, 0, 0, 0, 1, false},
      {"no keys", 0, 1, 0, 0, 1, true},        {"unknown layer type", 1, 1, 0, 0, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VelmaraTexmap* m = NewMap();
    Interval valid = FOREVER;
    m->Update(0, valid);
    // These values go straight into settings, past the block, so they have to come after Update,
    // which would overwrite them. No message is sent, so ivalid stays as it was.
    m->settings.transparencyType = c.transparencyType, m->settings.interpolate = c.interpolate;
    m->settings.noTransparency = c.noTransparency, m->settings.reverse = c.reverse;
    m->settings.layer1Type = c.layer1Type;
    if (c.empty) m->gradient.keyCount = 0;
    const int n = 300;
    std::vector<float> u(n), v(n), t(n), mono(n), monoAt(n);
    std::vector<AColor> colour(n), colourAt(n);
    // The points form a grid of 20 by 15, with u from -0.5 to about 2.2 and v from 0 to 2.8. Point
    // 27, for example, is column 7 of row 1: u = 0.5 and v = 0.2.
    for (int i = 0; i < n; i++) u[i] = float(i % 20) / 7.0f - 0.5f, v[i] = float(i / 20) / 5.0f;
    m->EvalValueRow(u.data(), v.data(), n, t.data());
    m->EvalColorRow(u.data(), v.data(), n, colour.data());
    m->EvalMonoRow(u.data(), v.data(), n, mono.data());
    // This call is given positions and no coordinates, so the gradient, the transparency rule and
    // the check for an unknown layer type all have to come from the map itself.
    m->ColorAtRow(t.data(), n, colourAt.data());
    m->MonoAtRow(t.data(), n, monoAt.data());
    EXPECT_EQ(0, std::memcmp(colour.data(), colourAt.data(), n * sizeof(AColor)));
    EXPECT_EQ(0, std::memcmp(mono.data(), monoAt.data(), n * sizeof(float)));
    // The position before its clamp gives the clamped one back, and goes past 0..1 somewhere.
    std::vector<float> raw(n), clamped(n);
    m->EvalUnclampedValueRow(u.data(), v.data(), n, raw.data());
    int outside = 0;
    for (int i = 0; i < n; i++) clamped[i] = ClampToUnit(raw[i]), outside += raw[i] < 0.0f || raw[i] > 1.0f;
    EXPECT_EQ(0, std::memcmp(t.data(), clamped.data(), n * sizeof(float)));
    // At least one position must lie outside 0..1; otherwise the comparison above would also pass
    // if the unclamped row were clamped already.
    if (c.layer1Type <= 2 && !c.empty) {
      EXPECT_GT(outside, 0);
    }
    m->DeleteThis();
  }
}

}  // namespace
