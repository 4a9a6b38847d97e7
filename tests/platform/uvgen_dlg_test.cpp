// The UV generator's own rollup: built from the platform library's template, bound to the
// generator's offsets, tiling and angle both ways, and moved to another generator.
#include "platform/sdk/uvgen_dlg.h"

#include <gtest/gtest.h>

#include "platform/sdk/custom_controls.h"
#include "platform/sdk/material_editor.h"
#include "platform/sdk/spinner_control.h"
#include "platform/sdk/std_uvgen_resource.h"
#include "platform/test_hooks.h"

namespace {

class UVGenDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCustomControls(GetModuleHandle(nullptr));
    a = static_cast<StdUVGen*>(GetNewDefaultUVGen());
    b = static_cast<StdUVGen*>(GetNewDefaultUVGen());
  }
  void TearDown() override {
    // A test that deletes the dialog itself sets dlg to null, or it would be deleted a second time
    // here.
    if (dlg) dlg->DeleteThis();
    a->DeleteThis();
    b->DeleteThis();
  }
  HWND Page() { return editor.Pages().empty() ? nullptr : editor.Pages()[0].window; }
  // Answers -1 when the spinner is missing, a value that no test expects, so a lost control fails
  // the comparison.
  float Shown(int spin) {
    ISpinnerControl* s = GetISpinner(GetDlgItem(Page(), spin));
    float v = s ? s->GetFVal() : -1.0f;
    ReleaseISpinner(s);
    return v;
  }
  // One click near the top of the spinner, which the tests expect to add a single step of 0.01.
  void Up(int spin) { test_hooks::Click(GetDlgItem(Page(), spin), 3, 1); }

  MaterialEditorStandIn editor;
  StdUVGen* a = nullptr;
  StdUVGen* b = nullptr;
  ParamDlg* dlg = nullptr;
};

TEST_F(UVGenDlgTest, PageShowsAndEditsTheGenerator) {
  a->SetUOffs(0.25f, 0);
  a->SetAng(3.14159265f / 2, 0);
  dlg = a->CreateParamDlg(editor.Window(), &editor);
  ASSERT_NE(dlg, nullptr);
  ASSERT_EQ(editor.Pages().size(), 1u);
  EXPECT_EQ(editor.Pages()[0].title, "Coordinates");
  EXPECT_EQ(dlg->GetThing(), a);
  EXPECT_EQ(Shown(IDC_UOFFS_SPIN), 0.25f);
  EXPECT_EQ(Shown(IDC_USCL_SPIN), 1.0f);
  EXPECT_NEAR(Shown(IDC_ANGLE_SPIN), 90.0f, 1e-4f);  // degrees on the page, radians inside
  Up(IDC_USCL_SPIN);
  // The sum is computed in float because EXPECT_EQ compares exactly, and the literal 1.01f could
  // round differently.
  EXPECT_EQ(a->GetUScl(0), 1.0f + 0.01f);
  Up(IDC_VOFFS_SPIN);
  EXPECT_EQ(a->GetVOffs(0), 0.01f);
  EXPECT_EQ(a->GetVScl(0), 1.0f);
}

TEST_F(UVGenDlgTest, SetThingShowsTheOtherGeneratorAndDeleteRemovesThePage) {
  b->SetVScl(3.0f, 0);
  dlg = a->CreateParamDlg(editor.Window(), &editor);
  dlg->SetThing(b);
  EXPECT_EQ(Shown(IDC_VSCL_SPIN), 3.0f);
  Up(IDC_VSCL_SPIN);
  EXPECT_EQ(b->GetVScl(0), 3.0f + 0.01f);
  EXPECT_EQ(a->GetVScl(0), 1.0f);
  dlg->DeleteThis();
  dlg = nullptr;
  EXPECT_TRUE(editor.Pages().empty());
}

TEST_F(UVGenDlgTest, WithoutAMaterialEditorThereIsNoPage) {
  dlg = a->CreateParamDlg(nullptr, nullptr);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->GetThing(), a);
  dlg->SetThing(b);
  EXPECT_EQ(dlg->GetThing(), b);
}

}  // namespace
