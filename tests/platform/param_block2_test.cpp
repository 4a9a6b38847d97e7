/*
 * Checks parameter blocks from a static description to a live instance. The class descriptor turns
 * the tagged list of testBlock into a block and installs it in an Owner through SetReference,
 * which hands the tests their IParamBlock2. From there they read and write parameters by
 * identifier, key a float over time, and pass a block through saving, loading and cloning. Both
 * descriptors are file-level objects shared by the tests, while a test makes its own Owner and
 * ends it with DeleteThis, which takes the installed block along.
 */
#include "platform/sdk/param_block2.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sdk/chunk_io.h"
#include "platform/sdk/class_desc.h"

namespace {

class TestClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return nullptr; }
  const TCHAR* ClassName() override { return "Test"; }
  SClass_ID SuperClassID() override { return 0x77; }
  Class_ID ClassID() override { return Class_ID(0x11, 0x22); }
  const TCHAR* Category() override { return ""; }
};

TestClassDesc testDesc;
// testDesc has to be defined above this, because the block announces itself to that descriptor
// while it is being constructed. The 2 after P_AUTO_CONSTRUCT is the reference number at which the
// owner receives the block. Each parameter closes with its own end and one more end closes the
// list. A radio entry gives its button count first, so 3 is followed by three control numbers, and
// p_vals then supplies one value per button.
ParamBlockDesc2 testBlock(3, "test block", 0, &testDesc, P_AUTO_CONSTRUCT, 2,
                          10, "Amount", TYPE_FLOAT, P_ANIMATABLE, 5,
                            p_default, 1.5f, p_range, -2.0f, 8.0f,
                            p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 100, 101, 0.25f,
                            end,
                          4, "Mode", TYPE_INT, 0, 6,
                            p_default, 2, p_ui, TYPE_RADIO, 3, 200, 201, 202, p_vals, 0, 1, 2,
                            end,
                          7, "Flag", TYPE_BOOL, 0, 7,
                            p_default, TRUE, p_ui, TYPE_SINGLECHEKBOX, 300, p_enabled, FALSE,
                            end,
                          end);

// The owner of a block, counting the change messages it gets.
class Owner : public ReferenceTarget {
 public:
  // Three references make index 2 valid, which is the reference number testBlock declares; 0 and 1
  // stay empty.
  int NumRefs() override { return 3; }
  RefTargetHandle GetReference(int i) override { return i == 2 ? block : nullptr; }
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 2) block = static_cast<IParamBlock2*>(t);
  }
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage m) override {
    // Other messages are let through uncounted, so the totals in the tests stand for value changes
    // alone.
    if (m == REFMSG_CHANGE) changes++;
    return REF_SUCCEED;
  }
  IParamBlock2* block = nullptr;
  int changes = 0;
};

TEST(ParamBlockDesc2, TaggedListIsReadInOrder) {
  // Asserted first, since the fields read below mean nothing if the list was not parsed to its
  // end.
  ASSERT_TRUE(testBlock.valid);
  EXPECT_EQ(testBlock.ID, 3);
  EXPECT_EQ(testBlock.ref_no, 2);
  EXPECT_EQ(testDesc.NumParamBlockDescs(), 1);
  EXPECT_EQ(testDesc.GetParamBlockDescByID(3), &testBlock);
  EXPECT_EQ(testDesc.GetParamBlockDescByID(4), nullptr);
  ASSERT_EQ(testBlock.Count(), 3);
  const ParamDef& f = testBlock.GetParamDef(0);
  EXPECT_EQ(f.ID, 10);
  EXPECT_STREQ(f.int_name, "Amount");
  EXPECT_EQ(f.flags, P_ANIMATABLE);
  EXPECT_EQ(f.local_name, 5);
  EXPECT_EQ(f.def_f, 1.5f);
  EXPECT_TRUE(f.has_range);
  EXPECT_EQ(f.range_low_f, -2.0f);
  EXPECT_EQ(f.range_high_f, 8.0f);
  EXPECT_EQ(f.ctrl_type, TYPE_SPINNER);
  EXPECT_EQ(f.edit_type, EDITTYPE_FLOAT);
  EXPECT_EQ(f.ctrl_IDs[0], 100);
  EXPECT_EQ(f.ctrl_IDs[1], 101);
  EXPECT_EQ(f.scale, 0.25f);
  EXPECT_TRUE(f.enabled);
  const ParamDef& r = testBlock.GetParamDef(1);
  EXPECT_EQ(r.def_i, 2);
  EXPECT_EQ(r.ctrl_count, 3);
  EXPECT_EQ(r.ctrl_IDs[2], 202);
  EXPECT_EQ(r.val_count, 3);
  EXPECT_EQ(r.vals[2], 2);
  EXPECT_FALSE(r.has_range);
  const ParamDef& b = testBlock.GetParamDef(2);
  EXPECT_EQ(b.def_i, TRUE);
  EXPECT_EQ(b.ctrl_IDs[0], 300);
  EXPECT_FALSE(b.enabled);
  // An index is the position in the declaration and an identifier is the number given there:
  // parameter 7 is declared third, so its index is 2, and index 1 leads back to identifier 4.
  EXPECT_EQ(testBlock.IDtoIndex(7), 2);
  EXPECT_EQ(testBlock.IndextoID(1), 4);
}

TEST(ParamBlock2, MadeWithDefaultsAndInstalledByTheClassDescriptor) {
  Owner* o = new Owner();
  testDesc.MakeAutoParamBlocks(o);
  ASSERT_NE(o->block, nullptr);
  IParamBlock2* first = o->block;
  EXPECT_EQ(first->ID(), 3);
  EXPECT_EQ(first->GetDesc(), &testBlock);
  EXPECT_EQ(first->GetOwner(), o);
  EXPECT_EQ(first->GetFloat(10), 1.5f);
  EXPECT_EQ(first->GetInt(4), 2);
  EXPECT_EQ(first->GetInt(7), 1);
  // A second call replaces the block (the first is deleted; LeakSanitizer watches).
  testDesc.MakeAutoParamBlocks(o);
  EXPECT_NE(o->block, nullptr);
  EXPECT_EQ(o->block->GetFloat(10), 1.5f);
  o->DeleteThis();
}

TEST(ParamBlock2, GetValueChecksIdentifierAndType) {
  Owner* o = new Owner();
  testDesc.MakeAutoParamBlocks(o);
  IParamBlock2* pb = o->block;
  float f = -1;
  int i = -1;
  // The interval and the two -1 values are set up so that a refused read which still wrote to its
  // outputs would show.
  Interval iv(5, 10);
  EXPECT_FALSE(pb->GetValue(10, 0, i, iv));  // a float through the integer form
  EXPECT_FALSE(pb->GetValue(4, 0, f, iv));   // an integer through the float form
  EXPECT_FALSE(pb->GetValue(99, 0, f, iv));  // no such parameter
  EXPECT_EQ(f, -1);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(iv, Interval(5, 10));
  // The time 7 lies inside the interval 5 to 10, so an unchanged interval is the right answer for
  // a parameter without keys.
  EXPECT_TRUE(pb->GetValue(10, 7, f, iv));
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(iv, Interval(5, 10));  // a constant narrows nothing
  o->DeleteThis();
}

TEST(ParamBlock2, SetValueNotifiesAndRecordsTheParameter) {
  Owner* o = new Owner();
  testDesc.MakeAutoParamBlocks(o);
  IParamBlock2* pb = o->block;
  EXPECT_TRUE(pb->SetValue(4, 0, 1));
  EXPECT_EQ(pb->LastNotifyParamID(), 4);
  EXPECT_TRUE(pb->SetValue(10, 0, 3.25f));
  EXPECT_EQ(pb->LastNotifyParamID(), 10);
  EXPECT_EQ(o->changes, 2);
  EXPECT_EQ(pb->GetFloat(10), 3.25f);
  EXPECT_EQ(pb->GetInt(4), 1);
  // A float offered to an integer parameter is refused, and the owner must hear nothing: the count
  // stays at the two accepted changes.
  EXPECT_FALSE(pb->SetValue(4, 0, 1.0f));
  EXPECT_EQ(o->changes, 2);
  o->DeleteThis();
}

TEST(ParamBlock2, AnimatedFloatIsLinearBetweenKeysAndNarrowsValidity) {
  Owner* o = new Owner();
  testDesc.MakeAutoParamBlocks(o);
  IParamBlock2* pb = o->block;
  AnimateOn();
  // The first key at 100 also pins 1.5 at time 0, so with the key at 200 the curve has three keys.
  pb->SetValue(10, 100, 3.5f);  // keys the old value at 0 as well
  pb->SetValue(10, 200, 5.5f);
  AnimateOff();
  EXPECT_EQ(pb->GetKeyCount(10), 3);
  // Between keys the value changes at each instant, so validity shrinks to the time asked: at 50
  // it is 1.5 + (3.5 - 1.5) * 50 / 100 = 2.5, valid for 50 only. Before the first key and after
  // the last one the value is held, so validity runs out to infinity on that side.
  struct Case {
    TimeValue t;
    float value;
    Interval valid;
  } cases[] = {
      {-50, 1.5f, Interval(TIME_NegInfinity, 0)},
      {0, 1.5f, Interval(TIME_NegInfinity, 0)},
      {50, 2.5f, Interval(50, 50)},
      {100, 3.5f, Interval(100, 100)},
      {150, 4.5f, Interval(150, 150)},
      {200, 5.5f, Interval(200, TIME_PosInfinity)},
      {900, 5.5f, Interval(200, TIME_PosInfinity)},
  };
  for (const Case& c : cases) {
    float f = 0;
    // Reset for each case because GetValue narrows the interval it is given; a reused one would
    // carry over the limits of the case before.
    Interval iv = FOREVER;
    ASSERT_TRUE(pb->GetValue(10, c.t, f, iv));
    EXPECT_EQ(f, c.value) << c.t;
    EXPECT_EQ(iv, c.valid) << c.t;
  }
  // Setting while not animating moves the whole curve.
  pb->SetValue(10, 200, 6.5f);
  // At time 200 the curve went from 5.5 to 6.5, a shift of 1, so the key at 0 goes from 1.5 to
  // 2.5.
  EXPECT_EQ(pb->GetFloat(10, 0), 2.5f);
  // Integers never animate.
  AnimateOn();
  pb->SetValue(4, 50, 0);
  AnimateOff();
  EXPECT_EQ(pb->GetKeyCount(4), 0);
  Interval iv = FOREVER;
  int i = -1;
  pb->GetValue(4, 50, i, iv);
  EXPECT_EQ(iv, FOREVER);
  o->DeleteThis();
}

TEST(ParamBlock2, SaveLoadAndCloneKeepValuesAndKeys) {
  // Loading finds the descriptor again through the class registry, so it must be registered before
  // Load and stay so until the last one has run.
  RegisterClassDesc(&testDesc);
  Owner* o = new Owner();
  testDesc.MakeAutoParamBlocks(o);
  IParamBlock2* pb = o->block;
  pb->SetValue(4, 0, 0);
  AnimateOn();
  pb->SetValue(10, 30, 7.0f);
  AnimateOff();
  ChunkWriter w;
  ASSERT_EQ(pb->Save(&w), IO_OK);

  // Create returns a void pointer, which is first cast to ReferenceTarget and only then down to
  // the block type; going straight to the derived type could give a wrong address.
  IParamBlock2* loaded = static_cast<IParamBlock2*>(
      static_cast<ReferenceTarget*>(FindClassDesc(PARAMETER_BLOCK2_CLASS_ID, Class_ID(PARAMETER_BLOCK2_CLASS_ID, 0))->Create(TRUE)));
  ChunkReader r(w.Bytes().data(), w.Bytes().size());
  ASSERT_EQ(loaded->Load(&r), IO_OK);
  RemapDir* remap = NewRemapDir();
  IParamBlock2* cloned = static_cast<IParamBlock2*>(remap->CloneRef(pb));
  remap->DeleteThis();
  for (IParamBlock2* b : {loaded, cloned}) {
    EXPECT_EQ(b->GetDesc(), &testBlock);
    EXPECT_EQ(b->GetInt(4), 0);
    EXPECT_EQ(b->GetInt(7), 1);
    EXPECT_EQ(b->GetKeyCount(10), 2);
    // Keys lie at 0 with 1.5 and at 30 with 7.0, so time 15 is halfway and gives 4.25.
    EXPECT_EQ(b->GetFloat(10, 15), (1.5f + 7.0f) / 2);
  }
  // The clone is independent of its original.
  cloned->SetValue(4, 0, 2);
  EXPECT_EQ(pb->GetInt(4), 0);

  // A block whose descriptor cannot be found fails to load.
  std::vector<uint8_t> bad = w.Bytes();
  // Flipping all bits of the byte is certain to change it, whatever it held.
  bad[6] ^= 0xFF;  // the descriptor's super class
  ChunkReader rb(bad.data(), bad.size());
  IParamBlock2* orphan = static_cast<IParamBlock2*>(
      static_cast<ReferenceTarget*>(FindClassDesc(PARAMETER_BLOCK2_CLASS_ID, Class_ID(PARAMETER_BLOCK2_CLASS_ID, 0))->Create(TRUE)));
  EXPECT_EQ(orphan->Load(&rb), IO_ERROR);
  // A block that failed to load still belongs to the caller and has to be deleted like the others.
  orphan->DeleteThis();
  loaded->DeleteThis();
  cloned->DeleteThis();
  o->DeleteThis();
  UnregisterClassDesc(&testDesc);
}

}  // namespace
