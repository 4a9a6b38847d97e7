// Parameter maps: a rollup built from a block descriptor's template, its controls bound to
// the block both ways, enable states, user procedures, and the master dialog's SetThing.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "platform/sdk/class_desc.h"
#include "platform/sdk/custom_controls.h"
#include "platform/sdk/material_editor.h"
#include "platform/sdk/param_map.h"
#include "platform/sdk/spinner_control.h"
#include "platform/test_hooks.h"

namespace {

// Controls of the module's rollup template that the test descriptor binds.
enum { kTemplate = 1043, kSeedEdit = 1032, kSeedSpin = 1052, kCurvEdit = 1037, kCurvSpin = 1057,
       kSingle = 1001, kDouble = 1002, kReverse = 1014 };
// These are parameter identifiers and not control numbers; SetValue, GetInt and Enable take them,
// while Item and SpinnerValue take the control numbers above.
enum { p_seed = 0, p_count = 1, p_reverse = 2, p_curv = 3 };

class TestClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  void* Create(BOOL) override { return nullptr; }
  const TCHAR* ClassName() override { return "ParamMapTest"; }
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x1234, 0x5678); }
  const TCHAR* Category() override { return ""; }
  // The rollup template is looked up as a resource of this module, so the test executable itself
  // has to contain it.
  HINSTANCE HInstance() override { return GetModuleHandle(nullptr); }
};

TestClassDesc testDesc;

// With P_AUTO_UI the reference number 0 is followed by the rollup's own values: template, title
// string, two flag words and the user procedure, here none. For p_count the buttons pair up with
// p_vals in order, so kSingle stores 0 and kDouble stores 1, and the default of 1 starts with
// kDouble checked. p_curv is the one parameter declared disabled.
ParamBlockDesc2 testBlockDesc(
    0, "Test parameters", 0, &testDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
    kTemplate, 2, 0, 0, (ParamMap2UserDlgProc*)nullptr,
    p_seed, "Seed", TYPE_FLOAT, P_ANIMATABLE, 7,
      p_default, 20.0f, p_range, 0.0f, 9000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, kSeedEdit, kSeedSpin, 0.01f, end,
    p_count, "Count", TYPE_INT, 0, 8,
      p_default, 1, p_ui, TYPE_RADIO, 2, kSingle, kDouble, p_vals, 0, 1, end,
    p_reverse, "Reverse", TYPE_BOOL, 0, 24,
      p_default, FALSE, p_ui, TYPE_SINGLECHECKBOX, kReverse, end,
    p_curv, "Curv", TYPE_FLOAT, P_ANIMATABLE, 17,
      p_default, 5.0f, p_range, 0.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, kCurvEdit, kCurvSpin, 0.1f, p_enabled, FALSE, end,
    end);

// The smallest material: one block as reference 0.
class Owner : public MtlBase {
 public:
  // Installing the block calls back into SetReference. That works here because pblock has already
  // been set to null by its initializer and virtual calls in this constructor body reach Owner's
  // overrides.
  Owner() { testDesc.MakeAutoParamBlocks(this); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) pblock = static_cast<IParamBlock2*>(t);
  }
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int) override { return pblock; }
  IParamBlock2* GetParamBlockByID(BlockID id) override { return pblock && pblock->ID() == id ? pblock : nullptr; }
  void Update(TimeValue, Interval&) override {}
  void Reset() override {}
  Interval Validity(TimeValue) override { return FOREVER; }
  ParamDlg* CreateParamDlg(HWND, IMtlParams*) override { return nullptr; }
  // Returning FALSE declines the dialog, which leaves the master to call SetThing on it directly.
  // The list keeps what was asked, so a test can tell that the question came first.
  BOOL SetDlgThing(ParamDlg* dlg) override {
    dlgThingAsked.push_back(dlg);
    return FALSE;
  }

  IParamBlock2* pblock = nullptr;
  std::vector<ParamDlg*> dlgThingAsked;
};

// Records what it is told and what the block holds when a command arrives.
class RecordingProc : public ParamMap2UserDlgProc {
 public:
  explicit RecordingProc(Owner* o) : owner(o) {}
  // Reads the block at the moment the command arrives and not afterwards, which is what lets a
  // test prove that the new value was stored before the procedure was called.
  BOOL DlgProc(TimeValue, IParamMap2*, HWND, UINT msg, WPARAM wParam, LPARAM) override {
    if (msg == WM_INITDIALOG) inits++;
    if (msg == WM_COMMAND) commands.push_back({LOWORD(wParam), owner->pblock->GetInt(p_count)});
    return FALSE;
  }
  // Only counts, because the procedure is a member of the fixture and must not be freed here.
  void DeleteThis() override { deletes++; }
  // The cast relies on the tests showing nothing but Owner objects.
  void SetThing(ReferenceTarget* m) override { owner = static_cast<Owner*>(m); }

  struct Command {
    int id, countInBlock;
  };
  Owner* owner;
  int inits = 0, deletes = 0;
  std::vector<Command> commands;
};

// A secondary page that only counts what reaches it.
class CountingDlg : public ParamDlg {
 public:
  // The counter lives in the test, so it can still be read after the dialog has deleted itself.
  explicit CountingDlg(int* deleted) : deleted_(deleted) {}
  Class_ID ClassID() override { return Class_ID(1, 1); }
  void SetThing(ReferenceTarget* m) override { thing = m; }
  ReferenceTarget* GetThing() override { return thing; }
  void SetTime(TimeValue) override {}
  void ReloadDialog() override {}
  void DeleteThis() override {
    ++*deleted_;
    delete this;
  }
  void ActivateDlg(BOOL) override {}
  ReferenceTarget* thing = nullptr;

 private:
  int* deleted_;
};

// Holds one open rollup with its editor, two owners and a procedure. A test calls Open once and
// then works through map and rollup, which Open fills in. A test that closes the dialog itself
// must set dlg to null, or TearDown would delete it a second time.
class ParamMapTest : public ::testing::Test {
 protected:
  // The spinner and edit classes must be registered before a template that uses them can be
  // opened.
  void SetUp() override { InitCustomControls(GetModuleHandle(nullptr)); }
  void TearDown() override {
    // The dialog goes while the owners, the procedure and the editor still exist, since closing it
    // reaches into them. The block descriptor outlives the fixture, so its pointer to proc is
    // cleared to keep the next test from calling a dead object.
    if (dlg) dlg->DeleteThis();
    testBlockDesc.SetUserDlgProc(nullptr);
  }
  // The block descriptor's user procedure is picked up here, so a test that wants it present from
  // creation sets it before this call. There must be exactly one map, which is why index 0 is the
  // right one.
  void Open(Owner& owner) {
    dlg = testDesc.CreateParamDlgs(editor.Window(), &editor, &owner);
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(testDesc.NumParamMaps(), 1);
    map = testDesc.GetParamMap(0);
    rollup = map->GetHWnd();
    ASSERT_NE(rollup, nullptr);
  }
  HWND Item(int id) { return GetDlgItem(rollup, id); }
  float SpinnerValue(int id) {
    ISpinnerControl* s = GetISpinner(Item(id));
    // The -1 lies below both declared ranges, so a missing spinner cannot pass for a real value.
    float v = s ? s->GetFVal() : -1.0f;
    ReleaseISpinner(s);
    return v;
  }

  MaterialEditorStandIn editor;
  Owner o, b;
  RecordingProc proc{&o};
  IAutoMParamDlg* dlg = nullptr;
  IParamMap2* map = nullptr;
  HWND rollup = nullptr;
};

TEST_F(ParamMapTest, RollupShowsTheBlockAndGreysWhatIsDeclaredDisabled) {
  // Set before opening, so the spinner must be filled from the block and not from the declared
  // default of 20.
  o.pblock->SetValue(p_seed, 0, 42.5f);
  Open(o);
  EXPECT_EQ(o.pblock->GetMap(), map);
  EXPECT_EQ(map->GetParamBlock(), o.pblock);
  EXPECT_EQ(SpinnerValue(kSeedSpin), 42.5f);
  EXPECT_EQ(SpinnerValue(kCurvSpin), 5.0f);
  EXPECT_EQ(IsDlgButtonChecked(rollup, kDouble), UINT(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(rollup, kSingle), UINT(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(rollup, kReverse), UINT(BST_UNCHECKED));
  // Only the parameter declared disabled starts greyed, edit field and spinner both.
  EXPECT_FALSE(IsWindowEnabled(Item(kCurvEdit)));
  EXPECT_FALSE(IsWindowEnabled(Item(kCurvSpin)));
  for (int id : {int(kSeedEdit), int(kSeedSpin), int(kSingle), int(kDouble), int(kReverse), 1003, 1011, 1016})
    EXPECT_TRUE(IsWindowEnabled(Item(id))) << id;
  // The page is titled from the descriptor's string.
  ASSERT_EQ(editor.Pages().size(), 1u);
  EXPECT_EQ(editor.Pages()[0].title, "Parameters");
}

TEST_F(ParamMapTest, RadioClickStoresItsValueBeforeTheCommandArrives) {
  Open(o);
  testBlockDesc.SetUserDlgProc(&proc);
  EXPECT_EQ(proc.inits, 1);  // installed on the open rollup: it starts as if just built
  test_hooks::ClickControl(Item(kSingle));
  ASSERT_EQ(proc.commands.size(), 1u);
  EXPECT_EQ(proc.commands[0].id, kSingle);
  // The default is 1, so a 0 seen by the procedure can only have come from this click.
  EXPECT_EQ(proc.commands[0].countInBlock, 0);
  EXPECT_EQ(IsDlgButtonChecked(rollup, kSingle), UINT(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(rollup, kDouble), UINT(BST_UNCHECKED));
  test_hooks::ClickControl(Item(kDouble));
  ASSERT_EQ(proc.commands.size(), 2u);
  EXPECT_EQ(proc.commands[1].countInBlock, 1);
  // A check box stores its new state too.
  test_hooks::ClickControl(Item(kReverse));
  // The two clicks take the check box from its default 0 to 1 and back.
  EXPECT_EQ(o.pblock->GetInt(p_reverse), 1);
  test_hooks::ClickControl(Item(kReverse));
  EXPECT_EQ(o.pblock->GetInt(p_reverse), 0);
}

TEST_F(ParamMapTest, BlockChangesShowInTheControls) {
  Open(o);
  // Nothing here tells the map to refresh: setting the value is enough. All three values differ
  // from their defaults of 1, 0 and 20, so a control left as it was would be noticed.
  o.pblock->SetValue(p_count, 0, 0);
  o.pblock->SetValue(p_reverse, 0, 1);
  o.pblock->SetValue(p_seed, 0, 7.25f);
  EXPECT_EQ(IsDlgButtonChecked(rollup, kSingle), UINT(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(rollup, kDouble), UINT(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(rollup, kReverse), UINT(BST_CHECKED));
  EXPECT_EQ(SpinnerValue(kSeedSpin), 7.25f);
}

TEST_F(ParamMapTest, SpinnerChangesReachTheBlockWithinTheRange) {
  Open(o);
  ISpinnerControl* s = GetISpinner(Item(kSeedSpin));
  ASSERT_NE(s, nullptr);
  // The TRUE asks the spinner to report the change; that report is what carries the value into the
  // block.
  s->SetValue(123.5f, TRUE);
  EXPECT_EQ(o.pblock->GetFloat(p_seed), 123.5f);
  s->SetValue(10000.0f, TRUE);  // the spinner stops at the declared bound
  EXPECT_EQ(o.pblock->GetFloat(p_seed), 9000.0f);
  ReleaseISpinner(s);
}

TEST_F(ParamMapTest, SpinnerArrowsStepByTheScaleAndShowTheValueInTheEdit) {
  Open(o);
  char text[32] = "";
  GetWindowText(Item(kSeedEdit), text, int(sizeof text));
  EXPECT_STREQ(text, "20.0");
  HWND spin = Item(kSeedSpin);
  RECT r;
  GetClientRect(spin, &r);
  test_hooks::Click(spin, r.right / 2, 1);  // the upper arrow
  // The expected value repeats the arithmetic of the step in floats, because a rounded literal
  // such as 20.01f need not have the same bits. The check after the two downward clicks does the
  // same, one term per click.
  EXPECT_EQ(o.pblock->GetFloat(p_seed), 20.0f + 0.01f);
  GetWindowText(Item(kSeedEdit), text, int(sizeof text));
  EXPECT_STREQ(text, "20.01");
  test_hooks::Click(spin, r.right / 2, r.bottom - 2);  // the lower arrow
  test_hooks::Click(spin, r.right / 2, r.bottom - 2);
  EXPECT_EQ(o.pblock->GetFloat(p_seed), 20.0f + 0.01f - 0.01f - 0.01f);
  o.pblock->SetValue(p_seed, 0, 0.005f);
  // One step down from 0.005 would give -0.005, which the lower bound of the range turns into 0.
  test_hooks::Click(spin, r.right / 2, r.bottom - 2);
  EXPECT_EQ(o.pblock->GetFloat(p_seed), 0.0f);
  // A greyed spinner takes no clicks.
  test_hooks::Click(Item(kCurvSpin), r.right / 2, 1);
  EXPECT_EQ(o.pblock->GetFloat(p_curv), 5.0f);
}

TEST_F(ParamMapTest, EnableGreysEveryBoundControlOfTheParameter) {
  Open(o);
  // One call covers both buttons, because the parameter and not the single control is what gets
  // enabled.
  map->Enable(p_count, FALSE);
  EXPECT_FALSE(IsWindowEnabled(Item(kSingle)));
  EXPECT_FALSE(IsWindowEnabled(Item(kDouble)));
  map->Enable(p_seed, FALSE);
  EXPECT_FALSE(IsWindowEnabled(Item(kSeedEdit)));
  EXPECT_FALSE(IsWindowEnabled(Item(kSeedSpin)));
  // p_curv was declared disabled, and a call at run time overrides that.
  map->Enable(p_curv, TRUE);
  EXPECT_TRUE(IsWindowEnabled(Item(kCurvEdit)));
  EXPECT_TRUE(IsWindowEnabled(Item(kCurvSpin)));
  map->Enable(p_count, TRUE);
  EXPECT_TRUE(IsWindowEnabled(Item(kSingle)));
  // The check box belongs to p_reverse, so the calls for the other parameters must leave it alone.
  EXPECT_TRUE(IsWindowEnabled(Item(kReverse)));
}

TEST_F(ParamMapTest, ClosingTheRollupEndsItsProcedure) {
  // Set before Open, unlike in the tests that install the procedure on a rollup already open;
  // either way it sees exactly one WM_INITDIALOG.
  testBlockDesc.SetUserDlgProc(&proc);
  Open(o);
  EXPECT_EQ(proc.inits, 1);  // passed at creation
  dlg->DeleteThis();
  dlg = nullptr;
  EXPECT_EQ(proc.deletes, 1);
  EXPECT_EQ(testDesc.NumParamMaps(), 0);
  // The block outlives the rollup, so it must drop its pointer to the map that has just gone.
  EXPECT_EQ(o.pblock->GetMap(), nullptr);
  // The next rollup does not inherit the ended procedure.
  EXPECT_EQ(testBlockDesc.GetUserDlgProc(), nullptr);
  EXPECT_TRUE(editor.Pages().empty());
}

TEST_F(ParamMapTest, SetThingShowsTheOtherObjectAndAsksItAboutSecondaryDialogs) {
  Owner& a = o;
  // b gets values unlike those of the other owner, 0 against 1 and 1.5 against 20, so the controls
  // show which block they are bound to.
  b.pblock->SetValue(p_count, 0, 0);
  b.pblock->SetValue(p_seed, 0, 1.5f);
  Open(a);
  testBlockDesc.SetUserDlgProc(&proc);
  int deleted = 0;
  CountingDlg* second = new CountingDlg(&deleted);
  dlg->AddDlg(second);
  EXPECT_EQ(dlg->NumDlgs(), 1);
  // One call has to move everything: the map binds to b's block, the old block loses its map, the
  // procedure gets its new owner and the secondary dialog is offered to b.
  dlg->SetThing(&b);
  EXPECT_EQ(dlg->GetThing(), &b);
  EXPECT_EQ(map->GetParamBlock(), b.pblock);
  EXPECT_EQ(b.pblock->GetMap(), map);
  EXPECT_EQ(a.pblock->GetMap(), nullptr);
  EXPECT_EQ(proc.owner, &b);
  EXPECT_EQ(IsDlgButtonChecked(rollup, kSingle), UINT(BST_CHECKED));
  EXPECT_EQ(SpinnerValue(kSeedSpin), 1.5f);
  // b declined the secondary dialog, so the dialog itself was moved.
  ASSERT_EQ(b.dlgThingAsked.size(), 1u);
  EXPECT_EQ(b.dlgThingAsked[0], second);
  EXPECT_EQ(second->thing, &b);
  // Editing now changes b only.
  test_hooks::ClickControl(Item(kDouble));
  EXPECT_EQ(b.pblock->GetInt(p_count), 1);
  // The count of a is still its default 1, and b's has gone from 0 to 1, so the equal numbers come
  // from different histories.
  EXPECT_EQ(a.pblock->GetInt(p_count), 1);
  dlg->DeleteThis();
  dlg = nullptr;
  EXPECT_EQ(deleted, 1);  // the master owns its secondary dialogs
}

TEST_F(ParamMapTest, ARollupWindowDestroyedElsewhereLeavesTheMapWithout) {
  Open(o);
  testBlockDesc.SetUserDlgProc(&proc);
  // Takes the window away behind the map's back, while the map and the master dialog live on until
  // TearDown.
  editor.DeleteRollupPage(rollup);
  EXPECT_EQ(map->GetHWnd(), nullptr);
  map->Enable(p_seed, FALSE);  // nothing to grey, nothing touched
  // The block is still bound to the map, so this change reaches a map that has no controls to
  // update.
  o.pblock->SetValue(p_count, 0, 0);
  EXPECT_EQ(proc.inits, 1);
}

TEST_F(ParamMapTest, ABlockThatGoesAwayLeavesTheRollupEmpty) {
  Open(o);
  testDesc.MakeAutoParamBlocks(&o);  // the shown block is replaced and deleted
  EXPECT_EQ(map->GetParamBlock(), nullptr);
  // With no block bound the click has nowhere to go; had it reached the new block, the count would
  // be 0 and not the default 1.
  test_hooks::ClickControl(Item(kSingle));
  EXPECT_EQ(o.pblock->GetInt(p_count), 1);
  // Showing the owner again binds its new block.
  dlg->SetThing(&o);
  EXPECT_EQ(map->GetParamBlock(), o.pblock);
  test_hooks::ClickControl(Item(kSingle));
  // The same click as before now stores 0, which shows that the binding was what had been lacking.
  EXPECT_EQ(o.pblock->GetInt(p_count), 0);
}

}  // namespace
