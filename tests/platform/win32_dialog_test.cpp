// Dialogs from the module's template 1043: dialog units, the 49 controls in template order,
// WM_INITDIALOG, and the standard controls' clicks.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/sdk/custom_controls.h"
#include "platform/test_hooks.h"
#include "resources/resource.h"

namespace {

// Builds the dialog template as a child of a plain host window, compares its controls with a
// table, then clicks them and looks at what the dialog procedure was told. RecordingDlgProc stores
// WM_INITDIALOG and WM_COMMAND in the shared list, together with control state read at that
// moment, so the tests can check order as well as content. SetUp empties the list after making the
// host, and the tests empty it again where a count has to start from zero.
struct Seen {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  bool editorThere;  // control 1000 existed when the message came
  UINT check1008;    // state of 1008 when the message came
};
std::vector<Seen> seen;

// Control state is read inside the call, because once a click has returned nobody can tell whether
// the check changed before or after the command. FALSE for WM_INITDIALOG means the dialog manager
// does not set the default focus.
INT_PTR CALLBACK RecordingDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG || msg == WM_COMMAND)
    seen.push_back({msg, wp, lp, GetDlgItem(dlg, IDC_GRADIENT) != nullptr,
                    IsDlgButtonChecked(dlg, IDC_TRANS_WHITE)});
  return FALSE;
}

struct Win32Dialog : ::testing::Test {
  void SetUp() override {
    self = GetModuleHandleA(nullptr);
    InitCustomControls(self);
    WNDCLASSA wc = {};
    // A window class outlives the test that registered it, and registering the same name twice
    // fails, so it is looked up first.
    if (!GetClassInfoA(GetModuleHandleA(nullptr), "RollupHost", &wc)) {
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpfnWndProc = DefWindowProcA;
      wc.lpszClassName = "RollupHost";
      ASSERT_NE(RegisterClassA(&wc), 0);
    }
    // WS_POPUP without border or caption puts the client origin exactly at 100, 50 on the screen,
    // which the dialog unit test relies on.
    host = CreateWindowExA(0, "RollupHost", "", WS_POPUP | WS_VISIBLE, 100, 50, 400, 600, nullptr,
                           nullptr, self, nullptr);
    ASSERT_NE(host, nullptr);
    seen.clear();
  }
  // Destroying the host destroys its child windows too, so the tests never destroy the dialogs
  // they create.
  void TearDown() override { DestroyWindow(host); }
  HWND Create() {
    return CreateDialogParamA(self, MAKEINTRESOURCE(IDD_VELMARA), host, RecordingDlgProc, 1234);
  }
  HINSTANCE self = nullptr;
  HWND host = nullptr;
};

// AutoRadio and Radio differ in who moves the check: the system does it for the first, the
// dialog's owner for the second. Editor is the grey static rectangle, not an edit field.
enum Kind { AutoRadio, Radio, AutoCheck, Push, Group, Label, CustEdit, Spinner, Editor };
// One control as the template states it. The position and size are in dialog units, and id is -1
// for controls that nobody addresses.
struct Row {
  int id;
  Kind kind;
  const char* text;
  int x, y, w, h;
};
// Template order, which is also the tab order.
const Row kRows[49] = {
    {1008, AutoRadio, "Transparency is white", 11, 55, 82, 9},
    {1009, AutoRadio, "Transparency is black", 11, 65, 82, 9},
    {1010, AutoCheck, "Interpolate", 23, 77, 69, 9},
    {1015, AutoCheck, "No Transparency", 127, 55, 73, 9},
    {1014, AutoCheck, "Reverse gradient", 127, 77, 73, 9},
    {1037, CustEdit, "", 65, 110, 29, 10},
    {1036, CustEdit, "", 164, 111, 29, 10},
    {1001, Radio, "Single", 16, 150, 42, 9},
    {1002, Radio, "Double", 16, 187, 38, 9},
    {1003, Radio, "Simple", 85, 144, 36, 9},
    {1004, Radio, "Blotchy", 85, 155, 38, 9},
    {1005, Radio, "Curvy", 136, 144, 38, 9},
    {1032, CustEdit, "", 163, 155, 29, 10},
    {1011, Radio, "Simple", 85, 185, 35, 9},
    {1012, Radio, "Blotchy", 85, 197, 38, 9},
    {1013, Radio, "Curvy", 136, 185, 38, 9},
    {1035, CustEdit, "", 163, 197, 29, 10},
    {1033, CustEdit, "", 65, 228, 29, 10},
    {1034, CustEdit, "", 65, 241, 29, 10},
    {1038, CustEdit, "", 163, 228, 29, 10},
    {1039, CustEdit, "", 163, 241, 29, 10},
    {1016, Push, "Mutate Layers", 78, 267, 60, 13},
    {1017, Push, "Mutate Space", 144, 267, 60, 13},
    {1052, Spinner, "", 193, 155, 10, 10},
    {-1, Label, "Seed :", 133, 155, 25, 10},
    {1000, Editor, "", 7, 7, 202, 32},
    {-1, Group, "Velmara Configuration", 4, 95, 209, 33},
    {1053, Spinner, "", 95, 228, 10, 10},
    {-1, Label, "U Scale :", 12, 228, 49, 10},
    {1054, Spinner, "", 95, 241, 10, 10},
    {-1, Label, "V Scale :", 12, 241, 49, 10},
    {1055, Spinner, "", 193, 197, 10, 10},
    {-1, Label, "Seed :", 133, 197, 25, 10},
    {1056, Spinner, "", 194, 111, 10, 10},
    {-1, Label, "Regularity :", 111, 111, 49, 10},
    {-1, Group, "Layers", 4, 131, 65, 80},
    {-1, Group, "Layer 1", 73, 131, 140, 39},
    {-1, Group, "Layer 2", 73, 173, 140, 39},
    {-1, Group, "About...", 4, 288, 209, 33},
    {-1, Label, "Velmara 1.0 for MAX R3\nby Orvane", 10, 299, 196, 18},
    {1057, Spinner, "", 95, 110, 10, 10},
    {-1, Label, "Curvyness :", 21, 110, 40, 10},
    {-1, Group, "Velmara Space", 4, 215, 209, 42},
    {1058, Spinner, "", 193, 228, 10, 10},
    {-1, Label, "U Slide :", 109, 228, 49, 10},
    {1059, Spinner, "", 193, 241, 10, 10},
    {-1, Label, "V Slide :", 109, 241, 49, 10},
    {-1, Group, "Color Control", 4, 44, 209, 47},
    {-1, Group, "Mutation", 4, 258, 209, 28},
};

TEST_F(Win32Dialog, TemplateBuildsAllControlsInOrderWithTheirStyles) {
  HWND dlg = Create();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(GetParent(dlg), host);
  LONG_PTR style = GetWindowLongPtrA(dlg, GWL_STYLE);
  EXPECT_TRUE(style & WS_CHILD);
  EXPECT_TRUE(style & WS_VISIBLE);
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so this demands that neither bit is set.
  EXPECT_FALSE(style & WS_CAPTION);
  // The template's size in dialog units. Without a frame the client area equals the whole window,
  // so the converted size can be compared with it directly.
  RECT r, size = {0, 0, 217, 326};
  GetClientRect(dlg, &r);
  MapDialogRect(dlg, &size);
  EXPECT_EQ(r.right, size.right);
  EXPECT_EQ(r.bottom, size.bottom);

  // Dialog controls are created in template order and each goes below the one before, so walking
  // from GW_CHILD with GW_HWNDNEXT meets them in the order of kRows.
  HWND c = GetWindow(dlg, GW_CHILD);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text[0] ? row.text : std::to_string(row.id));
    ASSERT_NE(c, nullptr);
    // An id of -1 comes back as 0xFFFF, its low 16 bits.
    EXPECT_EQ(GetDlgCtrlID(c), row.id == -1 ? 0xFFFF : row.id) << "id";
    char cls[32], text[64];
    GetClassNameA(c, cls, sizeof cls);
    GetWindowTextA(c, text, sizeof text);
    EXPECT_STREQ(text, row.text);
    DWORD s = DWORD(GetWindowLongPtrA(c, GWL_STYLE));
    EXPECT_EQ(s & (WS_CHILD | WS_VISIBLE), DWORD(WS_CHILD | WS_VISIBLE));
    EXPECT_FALSE(s & WS_DISABLED);
    bool tab = s & WS_TABSTOP;
    switch (row.kind) {
      case AutoRadio:
      case Radio:
        EXPECT_STRCASEEQ(cls, "Button");
        // Button types are numbers in the low bits, not separate flags, so they must be masked and
        // compared whole. BS_AUTORADIOBUTTON is 9, for example, and a bit test for
        // BS_DEFPUSHBUTTON, which is 1, would match it too.
        EXPECT_EQ(s & BS_TYPEMASK, DWORD(row.kind == AutoRadio ? BS_AUTORADIOBUTTON : BS_RADIOBUTTON));
        EXPECT_FALSE(tab);
        break;
      case AutoCheck:
        EXPECT_STRCASEEQ(cls, "Button");
        EXPECT_EQ(s & BS_TYPEMASK, DWORD(BS_AUTOCHECKBOX));
        EXPECT_TRUE(tab);
        break;
      case Push:
        EXPECT_STRCASEEQ(cls, "Button");
        EXPECT_EQ(s & BS_TYPEMASK, DWORD(BS_PUSHBUTTON));
        EXPECT_TRUE(tab);
        break;
      case Group:
        EXPECT_STRCASEEQ(cls, "Button");
        EXPECT_EQ(s & BS_TYPEMASK, DWORD(BS_GROUPBOX));
        EXPECT_FALSE(tab);
        break;
      case Label:
        EXPECT_STRCASEEQ(cls, "Static");
        EXPECT_EQ(s & SS_TYPEMASK, DWORD(SS_RIGHT));
        EXPECT_TRUE(s & WS_GROUP);
        break;
      case CustEdit:
        EXPECT_STREQ(cls, "CustEdit");
        EXPECT_TRUE(tab);
        break;
      case Spinner:
        EXPECT_STREQ(cls, "SpinnerControl");
        EXPECT_TRUE(tab);
        break;
      case Editor:
        EXPECT_STRCASEEQ(cls, "Static");
        EXPECT_EQ(s & SS_TYPEMASK, DWORD(SS_GRAYRECT));
        EXPECT_TRUE(s & SS_NOTIFY);
        EXPECT_FALSE(tab);
        break;
    }
    RECT wr;
    GetWindowRect(c, &wr);
    POINT tl = {wr.left, wr.top};
    // GetWindowRect answers in screen coordinates, while the template places controls relative to
    // the dialog's client area.
    ScreenToClient(dlg, &tl);
    // Positions and sizes convert separately, each rounded.
    RECT at = {row.x, row.y, row.w, row.h};
    // Width and height travel in the right and bottom fields. With a base width of 6, control 1010
    // gets left 23 * 6 / 4 = 34.5, rounded to 35, and width 69 * 6 / 4 = 103.5, rounded to 104, so
    // it ends at 139. Converting its right edge 92 instead would give 138.
    MapDialogRect(dlg, &at);
    EXPECT_EQ(tl.x, at.left);
    EXPECT_EQ(tl.y, at.top);
    EXPECT_EQ(wr.right - wr.left, at.right);
    EXPECT_EQ(wr.bottom - wr.top, at.bottom);
    c = GetWindow(c, GW_HWNDNEXT);
  }
  EXPECT_EQ(c, nullptr);  // exactly 49
}

TEST_F(Win32Dialog, DialogUnitsOfTheEightPointFont) {
  HWND dlg = Create();
  ASSERT_NE(dlg, nullptr);
  RECT r = {7, 7, 202, 32};
  ASSERT_TRUE(MapDialogRect(dlg, &r));
#ifndef _WIN32  // "MS Sans Serif" 8 itself; Wine's substitute font has other base units
  // These values follow from base units of 6 by 13 pixels: 7 * 6 / 4 = 10.5 rounds to 11, 7 * 13 /
  // 8 = 11.375 to 11, 202 * 6 / 4 is 303 and 32 * 13 / 8 is 52.
  EXPECT_EQ(r.left, 11);
  EXPECT_EQ(r.top, 11);
  EXPECT_EQ(r.right, 303);
  EXPECT_EQ(r.bottom, 52);
#endif
  RECT editor;
  GetClientRect(GetDlgItem(dlg, IDC_GRADIENT), &editor);
  // The input held the gradient control's position and size from the template, so r.right is now
  // its width in pixels, not an edge.
  EXPECT_EQ(editor.right, r.right);
  EXPECT_EQ(editor.bottom, r.bottom);
  POINT p = {0, 0};
  ClientToScreen(GetDlgItem(dlg, IDC_GRADIENT), &p);
  // 100 and 50 are the host's screen position, and the dialog sits at the host's client origin.
  EXPECT_EQ(p.x, 100 + r.left);
  EXPECT_EQ(p.y, 50 + r.top);
  EXPECT_FALSE(MapDialogRect(host, &r));  // not a dialog
}

TEST_F(Win32Dialog, InitDialogComesOnceAfterTheControlsWithTheParameter) {
  HWND dlg = Create();
  ASSERT_NE(dlg, nullptr);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].msg, UINT(WM_INITDIALOG));
  EXPECT_EQ(seen[0].lp, 1234);
  EXPECT_TRUE(seen[0].editorThere);
  // The radio buttons 1008 and 1009 come earlier in the template but have no WS_TABSTOP, so the
  // focus candidate is the check box after them.
  EXPECT_EQ(seen[0].wp, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDC_INTERPOLATE)));  // first tab stop
  EXPECT_EQ(seen.size(), 1u);
  // IsWindowVisible also looks at the parents, so this needs the host's WS_VISIBLE as well as the
  // template's.
  EXPECT_TRUE(IsWindowVisible(dlg));
  EXPECT_EQ(CreateDialogParamA(self, MAKEINTRESOURCE(999), host, RecordingDlgProc, 0), nullptr);
}

TEST_F(Win32Dialog, ButtonsChangeStateBeforeTheCommand) {
  HWND dlg = Create();
  // Anything still queued from the creation is delivered before the list is emptied, so it cannot
  // be counted as part of the click.
  test_hooks::PumpMessages();
  seen.clear();
  test_hooks::ClickControl(GetDlgItem(dlg, IDC_TRANS_WHITE));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].msg, UINT(WM_COMMAND));
  EXPECT_EQ(seen[0].wp, MAKEWPARAM(IDC_TRANS_WHITE, BN_CLICKED));
  EXPECT_EQ(seen[0].lp, reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDC_TRANS_WHITE)));
  // The procedure read this while handling the command, so the check was already set when the
  // parent heard of the click.
  EXPECT_EQ(seen[0].check1008, UINT(BST_CHECKED));
  // The other automatic radio button of the group takes the check.
  test_hooks::ClickControl(GetDlgItem(dlg, IDC_TRANS_BLACK));
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_TRANS_WHITE), UINT(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_TRANS_BLACK), UINT(BST_CHECKED));
  // Automatic check boxes toggle; plain radio buttons wait for their owner.
  test_hooks::ClickControl(GetDlgItem(dlg, IDC_INTERPOLATE));
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_INTERPOLATE), UINT(BST_CHECKED));
  test_hooks::ClickControl(GetDlgItem(dlg, IDC_INTERPOLATE));
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_INTERPOLATE), UINT(BST_UNCHECKED));
  seen.clear();
  test_hooks::ClickControl(GetDlgItem(dlg, IDC_DOUBLE));
  // The click is reported, but the check stays off until the owner sets it, here through
  // CheckRadioButton.
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_DOUBLE), UINT(BST_UNCHECKED));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(LOWORD(seen[0].wp), IDC_DOUBLE);
  // Clears the buttons with ids from IDC_SINGLE to IDC_DOUBLE and checks the last argument.
  CheckRadioButton(dlg, IDC_SINGLE, IDC_DOUBLE, IDC_DOUBLE);
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_DOUBLE), UINT(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_SINGLE), UINT(BST_UNCHECKED));
  // CheckDlgButton sets one button alone and does not clear its neighbours, unlike
  // CheckRadioButton.
  CheckDlgButton(dlg, IDC_SINGLE, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_SINGLE), UINT(BST_CHECKED));
  // A disabled control hears no clicks.
  EnableWindow(GetDlgItem(dlg, IDC_MUTATE_LAYERS), FALSE);
  seen.clear();
  test_hooks::ClickControl(GetDlgItem(dlg, IDC_MUTATE_LAYERS));
  EXPECT_TRUE(seen.empty());
  EnableWindow(GetDlgItem(dlg, IDC_MUTATE_LAYERS), TRUE);
  test_hooks::ClickControl(GetDlgItem(dlg, IDC_MUTATE_LAYERS));
  // The list was still empty after the click on the disabled button, so one entry means only the
  // second click got through.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].wp, MAKEWPARAM(IDC_MUTATE_LAYERS, BN_CLICKED));
  // The grey rectangle notifies its parent of a click.
  seen.clear();
  test_hooks::Click(GetDlgItem(dlg, IDC_GRADIENT), 10, 10);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].wp, MAKEWPARAM(IDC_GRADIENT, STN_CLICKED));
}

TEST_F(Win32Dialog, TheRollupPaintsAndTheEditorAreaIsGrey) {
  HWND dlg = Create();
  // The windows draw when their WM_PAINT is delivered, so the queue has to run before pixels are
  // read.
  test_hooks::PumpMessages();
  HWND editor = GetDlgItem(dlg, IDC_GRADIENT);
  EXPECT_EQ(test_hooks::PixelAt(editor, 0, 0), GetSysColor(COLOR_BTNSHADOW));
  RECT r;
  GetClientRect(editor, &r);
  // The client rectangle's right and bottom are exclusive, so the last pixel is one less. Two
  // opposite corners show that the grey reaches across the whole area.
  EXPECT_EQ(test_hooks::PixelAt(editor, r.right - 1, r.bottom - 1), GetSysColor(COLOR_BTNSHADOW));
  // The outermost controls start 4 dialog units from the edge, so this pixel shows the dialog's
  // own background.
  EXPECT_EQ(test_hooks::PixelAt(dlg, 2, 2), GetSysColor(COLOR_BTNFACE));
}

TEST_F(Win32Dialog, WithoutTheCustomControlsTheRollupCannotBeBuilt) {
  // Creating a dialog fails as a whole when one control's class is unknown. Unregistering works
  // only while no window of the class exists, so it comes before the first Create.
  ASSERT_TRUE(UnregisterClassA("SpinnerControl", self));
  EXPECT_EQ(Create(), nullptr);
  // Registers the missing class again, which the second Create needs.
  InitCustomControls(self);
  EXPECT_NE(Create(), nullptr);
}

}  // namespace
