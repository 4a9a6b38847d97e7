// The map's rollup: the gradient editor's attachment, the enable rule of the layer controls,
// the two mutation buttons and the switch to another map.
#include "host/param_dialog.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "host/param_block.h"
#include "platform/random_hooks.h"
#include "platform/sdk/material_editor.h"
#include "platform/sdk/spinner_control.h"
#include "platform/test_hooks.h"
#include "resources/resource.h"
#include "tests/host/host_test_util.h"

namespace {

// Controls whose enable state the rule decides, and the rest of the rollup's controls.
const int kLayer2Controls[] = {IDC_L2_SIMPLE, IDC_L2_BLOTCHY, IDC_L2_CURVY, IDC_SEED2_EDIT, IDC_SEED2_SPIN};
// These two depend on the layer types, not on the layer count, so ExpectEnables checks them
// against a flag of their own.
const int kCurvynessControls[] = {IDC_CURVYNESS_EDIT, IDC_CURVYNESS_SPIN};
// Enabled in every state these tests reach, whatever the layer settings are.
const int kOtherControls[] = {IDC_TRANS_WHITE, IDC_TRANS_BLACK, IDC_INTERPOLATE, IDC_NO_TRANSPARENCY, IDC_REVERSE,
                              IDC_COVERAGE_EDIT, IDC_COVERAGE_SPIN, IDC_SINGLE, IDC_DOUBLE, IDC_L1_SIMPLE,
                              IDC_L1_BLOTCHY, IDC_L1_CURVY, IDC_SEED1_EDIT, IDC_SEED1_SPIN, IDC_USCALE_EDIT,
                              IDC_USCALE_SPIN, IDC_VSCALE_EDIT, IDC_VSCALE_SPIN, IDC_USHIFT_EDIT, IDC_USHIFT_SPIN,
                              IDC_VSHIFT_EDIT, IDC_VSHIFT_SPIN, IDC_MUTATE_LAYERS, IDC_MUTATE_SPACE, IDC_GRADIENT};

// Holds up to two maps and one open dialog. TearDown deletes what the pointers still name, so a
// test that deletes a map or the dialog itself must set the pointer to null afterwards.
class ParamDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a = NewMap();
    // Empties the log, so that a test does not count events left by an earlier one.
    test_hooks::TakeRandomLog();
  }
  void TearDown() override {
    // The dialog goes before the maps, because the gradient control and the dialog procedure hold
    // plain pointers to a map.
    if (dlg) dlg->DeleteThis();
    // b stays null in the tests that need one map.
    for (VelmaraTexmap* m : {a, b})
      if (m) m->DeleteThis();
    // The script outlives the fixture, so it is reset here; otherwise a later test could draw this
    // test's numbers.
    test_hooks::ScriptRandomDraws({});
  }
  // Opens the rollup through the map's own CreateParamDlg, which also installs the dialog
  // procedure. Call it with no other rollup open, since it expects exactly one parameter map and
  // takes index 0. A failed ASSERT here leaves only this helper; the calling test goes on.
  void Open(VelmaraTexmap* m) {
    dlg = m->CreateParamDlg(editor.Window(), &editor);
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(velmaraClassDesc.NumParamMaps(), 1);
    rollup = velmaraClassDesc.GetParamMap(0)->GetHWnd();
    ASSERT_NE(rollup, nullptr);
  }
  bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(rollup, id)) != 0; }
  // Uses EXPECT throughout, so one call reports every control in the wrong state, and the text in
  // where tells which step of the test it was.
  void ExpectEnables(bool layer2, bool curvyness, const char* where) {
    for (int id : kLayer2Controls) EXPECT_EQ(Enabled(id), layer2) << where << ", control " << id;
    for (int id : kCurvynessControls) EXPECT_EQ(Enabled(id), curvyness) << where << ", control " << id;
    for (int id : kOtherControls) EXPECT_TRUE(Enabled(id)) << where << ", control " << id;
  }
  void Click(int id) { test_hooks::ClickControl(GetDlgItem(rollup, id)); }
  // Int and Float read the parameter block, not the controls, so a check after a click covers the
  // whole way from the control to the stored value.
  int Int(VelmaraTexmap* m, ParamID id) { return m->pblock->GetInt(id); }
  float Float(VelmaraTexmap* m, ParamID id) { return m->pblock->GetFloat(id); }

  MaterialEditorStandIn editor;
  VelmaraTexmap* a = nullptr;
  VelmaraTexmap* b = nullptr;
  ParamDlg* dlg = nullptr;
  HWND rollup = nullptr;
};

TEST_F(ParamDialogTest, InitDialogAttachesTheEditorAndEnablesEverythingForTheDefaults) {
  Open(a);
  HWND control = GetDlgItem(rollup, IDC_GRADIENT);
  // The attachment has two halves: the user data names the map to edit, and the window procedure
  // is the one that handles the control's messages.
  EXPECT_EQ(GetWindowLongPtr(control, GWLP_USERDATA), LONG_PTR(a));
  EXPECT_EQ(GetWindowLongPtr(control, GWLP_WNDPROC), LONG_PTR(GradientControlProc));
  // By default the layer count is 1, which means two layers, and the types are 1 and 2. Layer 2 is
  // therefore in use and one layer is curvy.
  ExpectEnables(true, true, "defaults");
  EXPECT_EQ(velmaraParamBlockDesc.GetUserDlgProc(), velmaraClassDesc.GetParamMap(0)->GetUserDlgProc());
  ASSERT_NE(velmaraParamBlockDesc.GetUserDlgProc(), nullptr);
}

TEST_F(ParamDialogTest, RollupWithoutAProcedureKeepsTheDeclaredStates) {
  // When the tests share a process, this also relies on the closing of an earlier dialog having
  // taken its procedure off the descriptor.
  ASSERT_EQ(velmaraParamBlockDesc.GetUserDlgProc(), nullptr);
  // Calls the class descriptor directly, past the map's CreateParamDlg, so that no procedure gets
  // installed.
  dlg = velmaraClassDesc.CreateParamDlgs(editor.Window(), &editor, a);
  ASSERT_EQ(velmaraClassDesc.NumParamMaps(), 1);
  rollup = velmaraClassDesc.GetParamMap(0)->GetHWnd();
  // The curvyness pair starts greyed although layer 2 is curvy by default. The enabled pair seen
  // in the other tests is thus the procedure's work, not the dialog template's.
  ExpectEnables(true, false, "no procedure");
  // Nothing took over the gradient control.
  EXPECT_EQ(GetWindowLongPtr(GetDlgItem(rollup, IDC_GRADIENT), GWLP_USERDATA), 0);
  Click(IDC_MUTATE_LAYERS);
  // Not even a seed is logged: without a procedure nothing answers the button.
  EXPECT_TRUE(test_hooks::TakeRandomLog().empty());
}

// Walks through all 18 combinations of two counts and three types per layer. With count 0 and
// types 0 and 2, for example, layer 2 is greyed while the curvyness pair stays enabled.
TEST_F(ParamDialogTest, EnableStatesFollowEveryLayerCountAndTypes) {
  Open(a);
  for (int count = 0; count < 2; count++)
    for (int t1 = 0; t1 < 3; t1++)
      for (int t2 = 0; t2 < 3; t2++) {
        a->pblock->SetValue(pb_layercount, 0, count);
        a->pblock->SetValue(pb_layer1type, 0, t1);
        a->pblock->SetValue(pb_layer2type, 0, t2);
        // Writing to the block does not touch the controls, so this message makes the procedure
        // read the block and apply the rule again.
        SendMessage(rollup, WM_REFRESH_ENABLES, 0, 0);
        std::string where = "count " + std::to_string(count) + ", types " + std::to_string(t1) + " " + std::to_string(t2);
        // Curvy in either layer counts, also with one layer in use.
        ExpectEnables(count == 1, t1 == 2 || t2 == 2, where.c_str());
      }
}

TEST_F(ParamDialogTest, RadioClicksDriveTheEnablesThroughTheBlock) {
  Open(a);
  Click(IDC_SINGLE);
  EXPECT_EQ(Int(a, pb_layercount), 0);
  ExpectEnables(false, true, "single");
  Click(IDC_L2_SIMPLE);  // greyed: the click does not arrive
  // Still the default of 2; an arriving click would have stored 0.
  EXPECT_EQ(Int(a, pb_layer2type), 2);
  Click(IDC_DOUBLE);
  ExpectEnables(true, true, "double");
  Click(IDC_L2_BLOTCHY);
  EXPECT_EQ(Int(a, pb_layer2type), 1);
  // Layer 1 has type 1 by default and layer 2 has just become 1, so no curvy layer is left.
  ExpectEnables(true, false, "blotchy, blotchy");
  Click(IDC_L1_CURVY);
  ExpectEnables(true, true, "curvy, blotchy");
  // Layer 1 is made simple first so that the last click has something to change: types 0 and 1
  // grey the curvyness pair, and curvy must enable it again with a single layer in use.
  Click(IDC_L1_SIMPLE);
  Click(IDC_SINGLE);
  Click(IDC_L1_CURVY);
  ExpectEnables(false, true, "single, curvy");
}

TEST_F(ParamDialogTest, TransparencyButtonsAndCheckBoxesLeaveEnablesAlone) {
  Open(a);
  // These values make the shown states out of date on purpose. If one of the clicks below applied
  // the rule, count 0 and types 0 would grey both groups and the check would fail.
  a->pblock->SetValue(pb_layercount, 0, 0);
  a->pblock->SetValue(pb_layer1type, 0, 0);
  a->pblock->SetValue(pb_layer2type, 0, 0);
  // The block changed without a command: the states still show the defaults.
  ExpectEnables(true, true, "before");
  for (int id : {IDC_TRANS_WHITE, IDC_TRANS_BLACK, IDC_INTERPOLATE, IDC_REVERSE, IDC_NO_TRANSPARENCY}) {
    Click(id);
    ExpectEnables(true, true, "after a click that is not a layer control");
  }
  // White was clicked before black, so black's value 1 remains. The three check boxes got one
  // click each, which leaves reverse on and the other two off.
  EXPECT_EQ(Int(a, pb_transtype), 1);
  EXPECT_EQ(Int(a, pb_reverse), 1);
  EXPECT_EQ(Int(a, pb_interpolate), 0);
  EXPECT_EQ(Int(a, pb_notrans), 0);
}

TEST_F(ParamDialogTest, MutateLayersDrawsFiveTimesInOrder) {
  Open(a);
  // Kept for the end of the test: the layers button must leave these six values alone.
  const float uscale = Float(a, pb_uscale), vscale = Float(a, pb_vscale), coverage = Float(a, pb_coverage),
              curv = Float(a, pb_curvyness), ushift = Float(a, pb_ushift), vshift = Float(a, pb_vshift);
  test_hooks::TakeRandomLog();
  // The draws are used for layer 1 type, layer 2 type, layer count, seed 1 and seed 2. The numbers
  // expose a changed order: if the count were drawn first, layer 1 would get 5 % 3 = 2 instead of
  // 1.
  test_hooks::ScriptRandomDraws({4, 5, 2, 16384, 32767});
  // The seed is the time in whole seconds. The second may turn during the click, so the seed is
  // checked against a reading on either side.
  unsigned before = unsigned(std::time(nullptr));
  Click(IDC_MUTATE_LAYERS);
  unsigned after = unsigned(std::time(nullptr));
  std::vector<test_hooks::RandomEvent> log = test_hooks::TakeRandomLog();
  // One seeding event comes before the five draws.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_TRUE(log[0].seeded);
  EXPECT_GE(log[0].value, before);
  EXPECT_LE(log[0].value, after);
  EXPECT_EQ(Int(a, pb_layer1type), 1);   // 4 % 3
  EXPECT_EQ(Int(a, pb_layer2type), 2);   // 5 % 3
  EXPECT_EQ(Int(a, pb_layercount), 0);   // 2 % 2
  EXPECT_EQ(Float(a, pb_seed1), 52.5f);  // 16384 / 32768 * 75 + 15
  // The largest draw stays just below 90, at about 89.998. The sum is done in double and narrowed
  // once, because the comparison is exact.
  EXPECT_EQ(Float(a, pb_seed2), float(32767.0 / 32768.0 * 75.0 + 15.0));
  // Count 0 greys layer 2, but its type 2 still keeps the curvyness pair enabled.
  ExpectEnables(false, true, "after the mutation");
  EXPECT_EQ(Float(a, pb_uscale), uscale);
  EXPECT_EQ(Float(a, pb_vscale), vscale);
  EXPECT_EQ(Float(a, pb_coverage), coverage);
  EXPECT_EQ(Float(a, pb_curvyness), curv);
  EXPECT_EQ(Float(a, pb_ushift), ushift);
  EXPECT_EQ(Float(a, pb_vshift), vshift);
}

TEST_F(ParamDialogTest, MutateSpaceDrawsFourTimesInOrder) {
  Open(a);
  // Divided by 32768 these are 0.25, 0.5, 0.75 and 0.125, used in turn for coverage, U scale, V
  // scale and curvyness.
  test_hooks::ScriptRandomDraws({8192, 16384, 24576, 4096});
  Click(IDC_MUTATE_SPACE);
  // 0.25 of the range from 1 to 10, which is 3.25.
  EXPECT_EQ(Float(a, pb_coverage), float(0.25 * 9.0 + 1.0));
  // About 10.05. The float constants are widened to double before the arithmetic; the double
  // literals 19.9 and 0.1 are slightly different numbers and could change the last bit of an exact
  // comparison.
  EXPECT_EQ(Float(a, pb_uscale), float(0.5 * double(19.9f) + double(0.1f)));
  EXPECT_EQ(Float(a, pb_vscale), float(0.75 * double(19.9f) + double(0.1f)));
  // About 1.0875, in a range that runs from 0.1 to just under 8.
  EXPECT_EQ(Float(a, pb_curvyness), float(0.125 * double(7.9f) + double(0.1f)));
  // Layer settings, seeds and shifts stay.
  EXPECT_EQ(Int(a, pb_layercount), 1);
  EXPECT_EQ(Int(a, pb_layer1type), 1);
  EXPECT_EQ(Int(a, pb_layer2type), 2);
  EXPECT_EQ(Float(a, pb_seed1), 20.0f);
  EXPECT_EQ(Float(a, pb_seed2), 20.0f);
  EXPECT_EQ(Float(a, pb_ushift), 0.0f);
  EXPECT_EQ(Float(a, pb_vshift), 0.0f);
  ExpectEnables(true, true, "after the mutation");
}

TEST_F(ParamDialogTest, DrawsOfZeroGiveTheLowestValues) {
  Open(a);
  // Five zeros for the layers button and four for the space button, which leaves the bare offset
  // of each formula.
  test_hooks::ScriptRandomDraws({0, 0, 0, 0, 0, 0, 0, 0, 0});
  Click(IDC_MUTATE_LAYERS);
  Click(IDC_MUTATE_SPACE);
  EXPECT_EQ(Int(a, pb_layer1type), 0);
  EXPECT_EQ(Int(a, pb_layer2type), 0);
  EXPECT_EQ(Int(a, pb_layercount), 0);
  EXPECT_EQ(Float(a, pb_seed1), 15.0f);
  EXPECT_EQ(Float(a, pb_seed2), 15.0f);
  EXPECT_EQ(Float(a, pb_coverage), 1.0f);
  EXPECT_EQ(Float(a, pb_uscale), 0.1f);
  EXPECT_EQ(Float(a, pb_vscale), 0.1f);
  EXPECT_EQ(Float(a, pb_curvyness), 0.1f);
  ExpectEnables(false, false, "all simple, single");
}

// Runs without a script, so the real generator is seeded by each press. Equal seconds give equal
// seeds and therefore equal sequences.
TEST_F(ParamDialogTest, PressesWithinOneSecondRepeatTheSameValues) {
  Open(a);
  for (int attempt = 0; attempt < 5; attempt++) {
    // Drops the events of an attempt that was given up, as the count of 17 below covers one
    // attempt.
    test_hooks::TakeRandomLog();
    time_t start = std::time(nullptr);
    Click(IDC_MUTATE_LAYERS);
    float s1 = Float(a, pb_seed1), s2 = Float(a, pb_seed2);
    int t1 = Int(a, pb_layer1type);
    Click(IDC_MUTATE_LAYERS);
    Click(IDC_MUTATE_SPACE);
    // Checked after the third click, so that one comparison covers the seeds of all three presses.
    if (std::time(nullptr) != start) continue;  // crossed a second: try again
    EXPECT_EQ(Float(a, pb_seed1), s1);
    EXPECT_EQ(Float(a, pb_seed2), s2);
    EXPECT_EQ(Int(a, pb_layer1type), t1);
    // Both buttons start the same sequence: the space's first draw is the layers' first.
    std::vector<test_hooks::RandomEvent> log = test_hooks::TakeRandomLog();
    ASSERT_EQ(log.size(), 17u);  // a seed and five draws, twice, then a seed and four
    // The seeds are at 0, 6 and 12. The first layers press draws at 1 to 5 and the space press at
    // 13 to 16, so 13 pairs with 1 and 16 with 4.
    EXPECT_EQ(log[6].value, log[0].value);
    EXPECT_EQ(log[12].value, log[0].value);
    EXPECT_EQ(log[13].value, log[1].value);
    EXPECT_EQ(log[16].value, log[4].value);
    return;
  }
  FAIL() << "every attempt crossed a second";
}

TEST_F(ParamDialogTest, SetThingMovesTheEditorAndTheEnablesToAnotherMap) {
  b = NewMap();
  // One layer and no curvy type: b's states must differ from a's in both groups, or the switch
  // could not be seen.
  b->pblock->SetValue(pb_layercount, 0, 0);
  b->pblock->SetValue(pb_layer2type, 0, 0);
  Open(a);
  ExpectEnables(true, true, "map a");
  dlg->SetThing(b);
  EXPECT_EQ(GetWindowLongPtr(GetDlgItem(rollup, IDC_GRADIENT), GWLP_USERDATA), LONG_PTR(b));
  ExpectEnables(false, false, "map b, without a click");
  // The rollup's parameter map has to be tied to b's block as well, or the controls would go on
  // writing to a.
  EXPECT_EQ(b->pblock->GetMap(), velmaraClassDesc.GetParamMap(0));
  // The procedure now works on b.
  Click(IDC_DOUBLE);
  EXPECT_EQ(Int(b, pb_layercount), 1);
  EXPECT_EQ(Int(a, pb_layercount), 1);
  // b's types are 1 and 0, so the second layer comes back without the curvyness pair.
  ExpectEnables(true, false, "map b, double");
  auto* proc = static_cast<VelmaraDlgProc*>(velmaraParamBlockDesc.GetUserDlgProc());
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(proc->texmap, b);
  // The UV generator's dialog was handed b's generator by b itself.
  ASSERT_EQ(static_cast<IAutoMParamDlg*>(dlg)->NumDlgs(), 1);
  EXPECT_EQ(static_cast<IAutoMParamDlg*>(dlg)->GetDlg(0), uvGenDlg);
  EXPECT_EQ(uvGenDlg->GetThing(), b->uvGen);
}

TEST_F(ParamDialogTest, SpinnersStopAtTheDeclaredBounds) {
  Open(a);
  // The bounds are wider than what the mutation buttons produce: a seed may be 0 to 9000 here,
  // while a mutation gives 15 to just under 90.
  const struct {
    int spinner;
    ParamID id;
    float low, high;
  } cases[] = {
      {IDC_SEED1_SPIN, pb_seed1, 0, 9000},      {IDC_SEED2_SPIN, pb_seed2, 0, 9000},
      {IDC_USHIFT_SPIN, pb_ushift, -1000, 1000}, {IDC_VSHIFT_SPIN, pb_vshift, -1000, 1000},
      {IDC_USCALE_SPIN, pb_uscale, 0, 1000},    {IDC_VSCALE_SPIN, pb_vscale, 0, 1000},
      {IDC_COVERAGE_SPIN, pb_coverage, 0, 1000}, {IDC_CURVYNESS_SPIN, pb_curvyness, 0, 1000},
  };
  for (const auto& c : cases) {
    ISpinnerControl* s = GetISpinner(GetDlgItem(rollup, c.spinner));
    ASSERT_NE(s, nullptr) << c.spinner;
    // TRUE asks the spinner to notify its owner, which is how the limited value gets into the
    // block.
    s->SetValue(c.high + 5000.0f, TRUE);
    EXPECT_EQ(Float(a, c.id), c.high) << c.spinner;
    s->SetValue(c.low - 5000.0f, TRUE);
    EXPECT_EQ(Float(a, c.id), c.low) << c.spinner;
    ReleaseISpinner(s);
  }
}

TEST_F(ParamDialogTest, SetThingWithoutARollupOnlyRecordsTheMap) {
  b = NewMap();
  // Built by hand with no dialog open, so there is no gradient control to move and no enable state
  // to refresh.
  VelmaraDlgProc proc(a);
  ASSERT_EQ(velmaraClassDesc.NumParamMaps(), 0);
  proc.SetThing(b);
  EXPECT_EQ(proc.texmap, b);
}

TEST_F(ParamDialogTest, SetDlgThingTakesOnlyTheUVGeneratorsDialog) {
  Open(a);
  b = NewMap();
  ASSERT_NE(uvGenDlg, nullptr);
  EXPECT_TRUE(b->SetDlgThing(uvGenDlg));
  EXPECT_EQ(uvGenDlg->GetThing(), b->uvGen);
  // The map's own dialog and null are both refused; the result is true just for the dialog that b
  // can hand its generator to.
  EXPECT_FALSE(b->SetDlgThing(dlg));
  EXPECT_FALSE(b->SetDlgThing(nullptr));
}

TEST_F(ParamDialogTest, EachDialogReplacesTheProcedureOfTheLast) {
  b = NewMap();
  Open(a);
  ParamMap2UserDlgProc* first = velmaraParamBlockDesc.GetUserDlgProc();
  // Closed here because Open expects a single parameter map; the pointer is cleared so that
  // TearDown does not delete the dialog again.
  dlg->DeleteThis();
  dlg = nullptr;
  Open(b);
  ParamMap2UserDlgProc* second = velmaraParamBlockDesc.GetUserDlgProc();
  ASSERT_NE(second, nullptr);
  // Checks the map the procedure holds rather than comparing it with first, since a new object may
  // get the address of the freed one.
  EXPECT_EQ(static_cast<VelmaraDlgProc*>(second)->texmap, b);
  EXPECT_EQ(GetWindowLongPtr(GetDlgItem(rollup, IDC_GRADIENT), GWLP_USERDATA), LONG_PTR(b));
  (void)first;  // freed by now: the sanitizers see any later use or any leak
  ExpectEnables(true, true, "second rollup");
}

}  // namespace

// Two material editors at once: each rollup stays with the map it was opened for, and closing
// one after the other's map is gone touches nothing freed (the sanitizers watch).
TEST_F(ParamDialogTest, TwoRollupsAtOnceKeepTheirOwnMaps) {
  b = NewMap();
  Open(a);
  HWND rollupA = rollup;
  MaterialEditorStandIn editorB;
  // Does not use Open, which expects one parameter map and would overwrite dlg and rollup. The
  // test therefore has to close this dialog itself, before editorB goes out of scope.
  ParamDlg* dlgB = b->CreateParamDlg(editorB.Window(), &editorB);
  ASSERT_NE(dlgB, nullptr);
  ASSERT_EQ(velmaraClassDesc.NumParamMaps(), 2);
  // Parameter maps are listed in the order of opening: index 0 belongs to a and index 1 to b.
  HWND rollupB = velmaraClassDesc.GetParamMap(1)->GetHWnd();
  ASSERT_NE(rollupB, rollupA);
  EXPECT_EQ(GetWindowLongPtr(GetDlgItem(rollupA, IDC_GRADIENT), GWLP_USERDATA), LONG_PTR(a));
  EXPECT_EQ(GetWindowLongPtr(GetDlgItem(rollupB, IDC_GRADIENT), GWLP_USERDATA), LONG_PTR(b));
  // Each parameter map keeps the procedure it was opened with, although the block descriptor was
  // given a new one by the second dialog.
  EXPECT_EQ(static_cast<VelmaraDlgProc*>(velmaraClassDesc.GetParamMap(0)->GetUserDlgProc())->texmap, a);
  EXPECT_EQ(static_cast<VelmaraDlgProc*>(velmaraClassDesc.GetParamMap(1)->GetUserDlgProc())->texmap, b);

  // "Single" on the first rollup greys the first rollup's layer 2, not the second's.
  Click(IDC_SINGLE);
  EXPECT_EQ(Int(a, pb_layercount), 0);
  EXPECT_EQ(Int(b, pb_layercount), 1);
  ExpectEnables(false, true, "first rollup, Single");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(rollupB, IDC_L2_SIMPLE)));

  // The second dialog closes before its map is deleted, and b is cleared so that TearDown skips
  // it.
  dlgB->DeleteThis();
  b->DeleteThis();
  b = nullptr;
  // A click on the remaining gradient control must reach a and nothing that belonged to b.
  test_hooks::Click(GetDlgItem(rollupA, IDC_GRADIENT), 150, 15);
  dlg->DeleteThis();
  dlg = nullptr;
}
