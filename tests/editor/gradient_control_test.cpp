// The gradient editor driven through its window messages, as the rollup's user drives it.
#include "editor/gradient_control.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/test_hooks.h"
#include "tests/temp_dir.h"

namespace {

// Plays the owner of the gradient. It hands the control its table and edit state by reference, so
// a test can read and change both between messages, and it counts the notifications it receives.
struct FakeMap : GradientOwner {
  GradientTable gradient;
  GradientEditState state;
  bool mono = false;
  int notified = 0;

  FakeMap() { ResetGradient(gradient); }
  GradientTable& EditedGradient() override { return gradient; }
  GradientEditState& EditState() override { return state; }
  bool MonoPreview() const override { return mono; }
  void NotifyChanged() override { notified++; }
  HINSTANCE ResourceInstance() const override { return GetModuleHandleA(nullptr); }
};

// The window's user data holds the FakeMap. A message that arrives while it is null gets 0 and
// does not reach the handler.
LRESULT CALLBACK ControlProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  auto* map = reinterpret_cast<FakeMap*>(GetWindowLongPtrA(h, GWLP_USERDATA));
  return map ? HandleGradientControlMessage(*map, h, m, w, l) : 0;
}

LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// A window class stays registered for the life of the process, so the second and later tests find
// it through GetClassInfoA and return early.
void Register(const char* name, WNDPROC proc) {
  WNDCLASSA wc = {};
  if (GetClassInfoA(GetModuleHandleA(nullptr), name, &wc)) return;
  wc = {};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  wc.hInstance = GetModuleHandleA(nullptr);
  RegisterClassA(&wc);
}

// Packs the channels in COLORREF order, red in the low byte: Word(33, 0, 44) is 0x2C0021.
COLORREF Word(int r, int g, int b) { return COLORREF(r | (g << 8) | (b << 16)); }

struct GradientControl : ::testing::Test {
  void SetUp() override {
    Register("GradientTestParent", ParentProc);
    parent = CreateWindowExA(0, "GradientTestParent", "", WS_POPUP | WS_VISIBLE, 40, 30, 330, 80,
                             nullptr, nullptr, nullptr, nullptr);
    // A grey static control taken over as the rollup takes it over: user data, then procedure.
    control = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_GRAYRECT | SS_NOTIFY, 7, 7, 303, 52,
                              parent, reinterpret_cast<HMENU>(INT_PTR(1000)), nullptr, nullptr);
    ASSERT_TRUE(parent && control);
    // The user data goes in first so that whichever message reaches ControlProc first already
    // finds the map.
    SetWindowLongPtrA(control, GWLP_USERDATA, LONG_PTR(&map));
    SetWindowLongPtrA(control, GWLP_WNDPROC, LONG_PTR(ControlProc));
    Repaint();
  }
  // The control is destroyed together with its parent. This happens here and not in a destructor,
  // so map is still alive for the messages sent during destruction.
  void TearDown() override {
    DestroyWindow(parent);
    test_hooks::PumpMessages();
  }
  // A test that writes to the table directly has sent the control no message, so it must call this
  // before it reads pixels.
  void Repaint() {
    InvalidateRect(control, nullptr, FALSE);
    test_hooks::PumpMessages();
  }
  COLORREF At(int x, int y) { return test_hooks::PixelAt(control, x, y); }
  // Sends the command without a popup, so it applies to whatever contextKey the test or an earlier
  // right click has left.
  void Command(int id) {
    SendMessageA(control, WM_COMMAND, WPARAM(id), 0);
    test_hooks::PumpMessages();
  }
  // A right click whose popup chooses the given command (0 dismisses it).
  void RightClick(int x, int y, UINT choose = 0) {
    test_hooks::ChoosePopupItem(choose);
    test_hooks::Click(control, x, y, true);
  }
  // Keys fill the slots from 1 up, in the order given and unsorted. Slot 0 and the slots past the
  // new count keep their old contents, and nothing is repainted.
  void SetKeys(std::vector<GradientKey> keys) {
    map.gradient.keyCount = int(keys.size());
    for (size_t i = 0; i < keys.size(); i++) map.gradient.keys[i + 1] = keys[i];
  }

  FakeMap map;
  HWND parent = nullptr, control = nullptr;
};

// These are greys, with three equal bytes, so the byte order of a COLORREF makes no difference to
// them.
const COLORREF kBlack = 0, kKeyOutline = 0xD2D2D2, kBetween = 0xAAAAAA, kWhite = 0xFFFFFF;

TEST_F(GradientControl, PaintsTheDefaultGradient) {
  const COLORREF first = Word(33, 0, 44), last = Word(161, 205, 255);
  // The colour bar fills rows 1 to 29 inside a black frame at rows 0 and 30 and column 302. The
  // last key sits at column 300, and its colour is carried on to column 301.
  for (int y = 1; y <= 29; y++) {
    EXPECT_EQ(At(1, y), first) << y;
    EXPECT_EQ(At(300, y), last) << y;
    EXPECT_EQ(At(301, y), last) << y;
  }
  // Column 150 is 149 steps into a ramp of 299, from column 1 to 300: red is 33 + 128 * 149 / 299
  // = 96.8, cut to 96; green 102.2 and blue 149.1 are cut to 102 and 149.
  EXPECT_EQ(At(150, 15), Word(96, 102, 149)) << "column s + j of the ramp that starts at column 1";
  for (int x = 0; x <= 302; x++) {
    EXPECT_EQ(At(x, 0), kBlack) << x;
    EXPECT_EQ(At(x, 30), kBlack) << x;
  }
  for (int y = 0; y <= 30; y++) EXPECT_EQ(At(302, y), kBlack) << y;
  // Markers at 0 and 300, a mid-grey bar between them.
  for (int y = 32; y <= 47; y++) {
    // A marker reaches from three columns left of its key to two columns right, with the outermost
    // columns as outline. The key at 300 covers 297 to 302; the one at 0 is cut off by the
    // window's edge and shows just columns 0 to 2.
    EXPECT_EQ(At(0, y), first);
    EXPECT_EQ(At(1, y), first);
    EXPECT_EQ(At(2, y), kKeyOutline);
    EXPECT_EQ(At(3, y), kBetween);
    EXPECT_EQ(At(296, y), kBetween);
    EXPECT_EQ(At(297, y), kKeyOutline);
    EXPECT_EQ(At(298, y), last);
    EXPECT_EQ(At(301, y), last);
    EXPECT_EQ(At(302, y), kKeyOutline);
  }
  // Rows 31 and 48 close the markers at top and bottom, while the bar between the keys runs
  // through them unoutlined.
  for (int y : {31, 48}) {
    EXPECT_EQ(At(0, y), kKeyOutline);
    EXPECT_EQ(At(150, y), kBetween);
    EXPECT_EQ(At(299, y), kKeyOutline);
  }
}

TEST_F(GradientControl, DrawsNothingBelowRow48AndReleasesItsPensAndBrushes) {
  std::vector<COLORREF> below;
  // Rows 49 to 51 are the last of the control's 52 rows. Their pixels are kept and compared,
  // because the control does not paint them and their colour is not its own.
  for (int y = 49; y <= 51; y++)
    for (int x = 0; x < 303; x++) below.push_back(At(x, y));
  // The baseline is taken after SetUp has painted once, so the next paint must give back as many
  // GDI objects as it creates.
  int live = test_hooks::LiveGdiObjects();
  // The keys at -50 and 350 lie outside the control, so markers beyond both edges are part of the
  // check.
  SetKeys({{-50, 9, 9, 9}, {120, 200, 10, 10}, {350, 1, 2, 3}});
  Repaint();
  EXPECT_EQ(test_hooks::LiveGdiObjects(), live);
  std::vector<COLORREF> after;
  for (int y = 49; y <= 51; y++)
    for (int x = 0; x < 303; x++) after.push_back(At(x, y));
  EXPECT_EQ(after, below);
}

TEST_F(GradientControl, InsetKeysFillTheEndsAndTheStrip) {
  SetKeys({{40, 10, 20, 30}, {260, 50, 60, 70}});
  Repaint();
  // With keys at 40 and 260 the colour bar extends the end colours to its edges, but the marker
  // strip does not: left of column 37 and right of column 262 it shows the system's active border
  // colour.
  const COLORREF desk = GetSysColor(COLOR_ACTIVEBORDER);
  EXPECT_EQ(At(1, 10), Word(10, 20, 30));
  EXPECT_EQ(At(39, 10), Word(10, 20, 30));
  EXPECT_EQ(At(270, 10), Word(50, 60, 70));
  EXPECT_EQ(At(301, 10), Word(50, 60, 70));
  for (int x : {0, 36}) EXPECT_EQ(At(x, 40), desk) << x;
  EXPECT_EQ(At(37, 40), kKeyOutline);
  EXPECT_EQ(At(262, 40), kKeyOutline);
  for (int x : {263, 302}) EXPECT_EQ(At(x, 40), desk) << x;
}

TEST_F(GradientControl, GreyModeKeepsTrueMarkers) {
  map.mono = true;
  SetKeys({{150, 255, 0, 0}});
  Repaint();
  // Grey is the mean of the channels: (255 + 0 + 0) / 3 = 85, which is 0x55 in each byte. The
  // marker below still shows the key's real red.
  for (int x : {1, 100, 200, 301}) EXPECT_EQ(At(x, 10), 0x555555u) << x;
  EXPECT_EQ(At(150, 40), Word(255, 0, 0));
  // A ramp in grey: the three slopes and channels summed, times the single-precision third.
  SetKeys({{0, 0, 0, 0}, {300, 255, 255, 255}});
  Repaint();
  EXPECT_EQ(At(300, 10), 0xFFFFFFu);
  EXPECT_EQ(At(1, 10), 0u);
}

TEST_F(GradientControl, OutOfOrderKeysPaintWithoutFailing) {
  SetKeys({{0, 0, 0, 0}, {200, 255, 0, 0}, {100, 0, 255, 0}, {300, 0, 0, 255}});
  Repaint();
  // The segment from 200 back to 100 draws nothing; the next one overdraws from 100 on.
  float slope = float(255 - 0) / 200.0f;
  // Column 150 is 50 columns into the ramp from the key at 100 to the key at 300. The slope is 255
  // / 200 = 1.275, so green is 255 - 63.75 = 191.25, cut to 191, and blue is 63.75, cut to 63.
  int green = int(float(50) * (-slope) + 255.0f);
  EXPECT_EQ(At(150, 10), Word(0, green, int(50 * slope)));
  // The distance from -5 to INT_MAX does not fit in an int. Over so long a ramp the colour hardly
  // moves within the visible columns, so 2 is expected at both ends.
  SetKeys({{INT_MIN, 1, 1, 1}, {-5, 2, 2, 2}, {INT_MAX, 3, 3, 3}, {INT_MIN, 4, 4, 4}});
  Repaint();
  // Only the ramp from -5 towards INT_MAX reaches the visible columns.
  EXPECT_EQ(At(1, 10), Word(2, 2, 2));
  EXPECT_EQ(At(301, 10), Word(2, 2, 2));
  EXPECT_EQ(At(0, 0), kBlack);
}

TEST_F(GradientControl, LeftClickZonesAndInsert) {
  struct Case {
    int y;
    bool inserts;
  } cases[] = {{29, false}, {30, true}, {40, true}, {50, true}, {51, false}};
  // Rows 30 to 50 accept the press. There the press inserts a key and notifies once, and the
  // release brings the count to 2; on rows 29 and 51 the release is the sole notification.
  for (const Case& c : cases) {
    ResetGradient(map.gradient);
    map.state.selectedKey = 0;
    map.notified = 0;
    test_hooks::MouseDown(control, 150, c.y);
    EXPECT_EQ(map.gradient.keyCount, c.inserts ? 3 : 2) << c.y;
    EXPECT_EQ(map.notified, c.inserts ? 1 : 0) << c.y;
    test_hooks::MouseUp(control, 150, c.y);
    EXPECT_EQ(map.state.selectedKey, 0);
    EXPECT_EQ(map.notified, c.inserts ? 2 : 1) << "every release notifies";
  }
  ResetGradient(map.gradient);
  test_hooks::MouseDown(control, 150, 40);
  const GradientKey& k = map.gradient.keys[2];
  EXPECT_EQ(map.state.selectedKey, 2);
  EXPECT_EQ(k.position, 150);
  // The key takes its colour from the table, 33 + 128 * 150 / 300 = 97, and not from the painted
  // bar, which shows 96 at this column.
  EXPECT_EQ(k.red, 97);
  EXPECT_EQ(k.green, 102);
  EXPECT_EQ(k.blue, 149);
  test_hooks::MouseUp(control, 150, 40);
  ResetGradient(map.gradient);
  test_hooks::MouseDown(control, 2, 40);
  EXPECT_EQ(map.state.selectedKey, 1);
  EXPECT_EQ(map.gradient.keyCount, 2) << "a click on a marker selects it and inserts nothing";
  test_hooks::MouseUp(control, 2, 40);
  // A click right of column 300 inserts as received, unclamped.
  SetKeys({{0, 0, 0, 0}, {250, 5, 5, 5}});
  // The new key lies beyond the last one at 250, so it is appended as key 3.
  test_hooks::MouseDown(control, 302, 40);
  EXPECT_EQ(map.state.selectedKey, 3);
  EXPECT_EQ(map.gradient.keys[3].position, 302);
  test_hooks::MouseUp(control, 302, 40);
}

TEST_F(GradientControl, OverlappingZonesPickTheHigherKey) {
  SetKeys({{0, 0, 0, 0}, {100, 1, 1, 1}, {104, 2, 2, 2}, {300, 3, 3, 3}});
  // Column 102 is two columns away from the key at 100 and from the key at 104, so distance cannot
  // decide and the higher number wins.
  test_hooks::MouseDown(control, 102, 40);
  EXPECT_EQ(map.state.selectedKey, 3);
  test_hooks::MouseUp(control, 102, 40);
}

TEST_F(GradientControl, DragMovesWithTheLeftButtonAlone) {
  SetKeys({{0, 0, 0, 0}, {150, 9, 9, 9}, {300, 3, 3, 3}});
  test_hooks::MouseDown(control, 150, 40);
  ASSERT_EQ(map.state.selectedKey, 2);
  // Taken after the press, so the release accounts for the one notification that the whole drag
  // produces.
  int before = map.notified;
  // Shift or Control held along with the left button makes the move a no-op, and key 2 stays at
  // 150.
  test_hooks::MouseMove(control, 200, 40, MK_LBUTTON | MK_SHIFT);
  test_hooks::MouseMove(control, 210, 40, MK_LBUTTON | MK_CONTROL);
  EXPECT_EQ(map.gradient.keys[2].position, 150);
  test_hooks::MouseMove(control, 200, 40, MK_LBUTTON);
  // 400 is clamped to 300. That equals key 3's position without passing it, so the two keys do not
  // change places and the selection remains 2.
  test_hooks::MouseMove(control, 400, 44, MK_LBUTTON);
  EXPECT_EQ(map.gradient.keys[2].position, 300) << "clamped, and sharing the last key's position";
  EXPECT_EQ(map.gradient.keys[2].red, 9);
  EXPECT_EQ(map.state.selectedKey, 2);
  test_hooks::MouseMove(control, 0, 44, MK_LBUTTON);
  EXPECT_EQ(map.gradient.keys[2].position, 0) << "onto key 1's position, staying key 2";
  EXPECT_EQ(map.state.selectedKey, 2);
  EXPECT_EQ(map.notified, before) << "drag steps do not notify";
  test_hooks::MouseUp(control, 400, 44);
  EXPECT_EQ(map.notified, before + 1);
  EXPECT_EQ(map.state.selectedKey, 0);
}

TEST_F(GradientControl, KeyMenuStates) {
  RightClick(0, 40);
  const test_hooks::PopupRecord& pop = test_hooks::LastPopup();
  ASSERT_EQ(pop.items.size(), 6u);
  EXPECT_EQ(pop.items[5].id, UINT(ID_KEY_DELETE));
  EXPECT_EQ(pop.items[5].text, "Delete Key #1");
  EXPECT_TRUE(pop.items[5].flags & MF_GRAYED) << "two keys: nothing to delete";
  EXPECT_EQ(pop.items[3].text, "Paste");
  EXPECT_TRUE(pop.items[3].flags & MF_GRAYED) << "empty clipboard";
  EXPECT_EQ(pop.owner, control);
  POINT origin = {0, 0};
  ClientToScreen(control, &origin);
  // The popup opens two pixels up and left of the click, in screen coordinates, hence the
  // conversion of the control's origin.
  EXPECT_EQ(pop.x, origin.x + 0 - 2);
  EXPECT_EQ(pop.y, origin.y + 40 - 2);
  // The right click records which key the menu is about, and dismissing the menu leaves that
  // record in place for later commands.
  EXPECT_EQ(map.state.contextKey, 1);

  // A third key makes deletion possible and a copied key fills the clipboard, so the two items
  // that were grey above become available.
  SetKeys({{0, 0, 0, 0}, {150, 9, 9, 9}, {300, 3, 3, 3}});
  RightClick(150, 45, ID_KEY_COPY);
  EXPECT_EQ(map.state.clipboardKey.position, 150);
  RightClick(150, 45);
  EXPECT_EQ(test_hooks::LastPopup().items[5].text, "Delete Key #2");
  EXPECT_FALSE(test_hooks::LastPopup().items[5].flags & MF_GRAYED);
  EXPECT_FALSE(test_hooks::LastPopup().items[3].flags & MF_GRAYED);
}

TEST_F(GradientControl, RightClickZones) {
  // Compared as a difference, so popups from earlier tests do not matter.
  int shown = test_hooks::LastPopup().shown;
  RightClick(150, 0);
  RightClick(150, 40);  // no key there
  RightClick(150, 51);
  EXPECT_EQ(test_hooks::LastPopup().shown, shown);
  // Row 15 is inside the colour bar, which has a menu of its own with four items instead of the
  // six of a key's menu.
  RightClick(150, 15);
  ASSERT_EQ(test_hooks::LastPopup().shown, shown + 1);
  const auto& items = test_hooks::LastPopup().items;
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].text, "Load Gradient");
  EXPECT_EQ(items[1].text, "Save Gradient");
  EXPECT_EQ(items[3].id, UINT(ID_GRADIENT_RESET));
}

TEST_F(GradientControl, CopyPasteAndDelete) {
  SetKeys({{0, 10, 20, 30}, {150, 9, 9, 9}, {300, 3, 3, 3}});
  RightClick(0, 40, ID_KEY_COPY);
  int notified = map.notified;
  // A paste takes over the colour alone: key 3 gets red 10 and blue 30 from the copied key but
  // stays at 300.
  RightClick(300, 40, ID_KEY_PASTE);
  EXPECT_EQ(map.gradient.keys[3].position, 300);
  EXPECT_EQ(map.gradient.keys[3].red, 10);
  EXPECT_EQ(map.gradient.keys[3].blue, 30);
  EXPECT_EQ(map.notified, notified) << "a paste does not notify";
  // Deleting key 2 turns key 3 into key 2. The selection is cleared instead of being renumbered,
  // so it cannot point at the wrong key.
  map.state.selectedKey = 3;
  RightClick(150, 40, ID_KEY_DELETE);
  EXPECT_EQ(map.gradient.keyCount, 2);
  EXPECT_EQ(map.state.selectedKey, 0);
  EXPECT_EQ(map.gradient.keys[2].position, 300);
  notified = map.notified;
  // With two keys left the menu item would be grey, so the command is sent directly to show that
  // the handler refuses it too.
  map.state.contextKey = 1;
  Command(ID_KEY_DELETE);
  EXPECT_EQ(map.gradient.keyCount, 2) << "refused below three keys";
  EXPECT_EQ(map.notified, notified);
}

TEST_F(GradientControl, ResetKeepsTheSelectionAndStaleKeysAreLeftAlone) {
  SetKeys({{0, 0, 0, 0}, {50, 1, 1, 1}, {100, 2, 2, 2}, {150, 3, 3, 3}, {200, 4, 4, 4}, {300, 5, 5, 5}});
  // Reset cuts the table to two keys but leaves both indices at 5, while slot 5 still holds the
  // old key at 200. The drag and the commands below must therefore check the index against the
  // count, or they would work on a key that is no longer in the table.
  map.state.selectedKey = 5;
  map.state.contextKey = 5;
  int notified = map.notified;
  Command(ID_GRADIENT_RESET);
  EXPECT_EQ(map.gradient.keyCount, 2);
  EXPECT_EQ(map.state.selectedKey, 5);
  EXPECT_EQ(map.notified, notified + 1);
  GradientTable before = map.gradient;
  int pickers = test_hooks::LastColorPicker().shown;
  test_hooks::MouseMove(control, 120, 40, MK_LBUTTON);
  for (int cmd : {ID_KEY_DELETE, ID_KEY_EDIT, ID_KEY_COPY, ID_KEY_PASTE}) Command(cmd);
  EXPECT_EQ(map.gradient.keys[5].position, 200) << "slots past the count stay untouched";
  EXPECT_EQ(map.gradient.keyCount, 2);
  EXPECT_EQ(map.gradient.keys[1].position, before.keys[1].position);
  // The clipboard's position field doubles as its empty mark, so a refused copy leaves
  // kEmptyClipboard there.
  EXPECT_EQ(map.state.clipboardKey.position, kEmptyClipboard);
  EXPECT_EQ(test_hooks::LastColorPicker().shown, pickers);
}

TEST_F(GradientControl, ColourPickerRecoloursTheContextKey) {
  map.state.contextKey = 2;
  int notified = map.notified;
  // Two colours are chosen within one picker session. Both are applied and notified as they
  // arrive, which gives the two notifications below, and the second one stays.
  test_hooks::SetColorPickerColors({0x112233, 0x445566});
  Command(ID_KEY_EDIT);
  const test_hooks::ColorPickerRecord& picker = test_hooks::LastColorPicker();
  EXPECT_EQ(picker.title, "Choose Key Color");
  EXPECT_EQ(picker.owner, control);
  EXPECT_EQ(picker.startColor, Word(161, 205, 255));
  EXPECT_FALSE(picker.hadStartPosition);
  EXPECT_EQ(GetKeyColor(map.gradient, 2), 0x445566u);
  EXPECT_EQ(map.gradient.keys[2].position, 300);
  EXPECT_EQ(map.state.selectedKey, 2);
  EXPECT_EQ(map.notified, notified + 2) << "each colour change notifies, the close does not";
  // Repaint() is not called here, so the edit itself must have caused the redraw. Column 299 is
  // inside the marker's fill, 298 to 301.
  EXPECT_EQ(At(299, 40), 0x445566u);
  // Cancelled: the key ends with the colour it had.
  test_hooks::SetColorPickerColors({0x000001}, false);
  Command(ID_KEY_EDIT);
  EXPECT_EQ(GetKeyColor(map.gradient, 2), 0x445566u);
}

struct GradientControlFiles : GradientControl {
  // A file that cannot be opened reads as 0 bytes, so a missing file fails the size checks without
  // a separate test.
  size_t Size(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {}).size();
  }
  TempDir temp{"velmara-gc"};
};

TEST_F(GradientControlFiles, SaveAndLoadThroughTheDialogs) {
  std::string path = temp.File("grad.OG");
  test_hooks::AnswerFileDialog(path.c_str());
  int notified = map.notified;
  Command(ID_GRADIENT_SAVE);
  const test_hooks::FileDialogRecord& dlg = test_hooks::LastFileDialog();
  EXPECT_TRUE(dlg.save);
  EXPECT_EQ(dlg.title, "Save Gradient File..");
  ASSERT_EQ(dlg.filters.size(), 1u);
  EXPECT_EQ(dlg.filters[0].first, "Orvane Gradient Files *.OG");
  EXPECT_EQ(dlg.filters[0].second, "*.OG");
  EXPECT_EQ(dlg.filterIndex, 1u);
  EXPECT_EQ(dlg.defExt, "OG");
  EXPECT_EQ(dlg.initialFile, "");
  EXPECT_EQ(dlg.maxFile, 500u);
  EXPECT_EQ(dlg.owner, control);
  EXPECT_EQ(dlg.instance, GetModuleHandleA(nullptr));
  EXPECT_FALSE(dlg.flags & OFN_FILEMUSTEXIST);
  // A four-byte key count and two keys of four 4-byte integers: 4 + 2 * 16 = 36.
  EXPECT_EQ(Size(path), 36u);
  EXPECT_EQ(map.notified, notified);

  // A different table goes in first, so the two keys and the blue of 255 found afterwards must
  // have come from the file.
  SetKeys({{7, 1, 2, 3}});
  test_hooks::AnswerFileDialog(path.c_str());
  Command(ID_GRADIENT_LOAD);
  EXPECT_EQ(test_hooks::LastFileDialog().title, "Load Gradient File..");
  EXPECT_TRUE(test_hooks::LastFileDialog().flags & OFN_FILEMUSTEXIST);
  EXPECT_EQ(map.gradient.keyCount, 2);
  EXPECT_EQ(map.gradient.keys[2].blue, 255);
  EXPECT_EQ(map.notified, notified + 1);

  // A name typed without an extension is saved under the filter's extension.
  test_hooks::AnswerFileDialog(temp.File("typed").c_str());
  Command(ID_GRADIENT_SAVE);
  EXPECT_EQ(Size(temp.File("typed.OG")), 36u);
}

TEST_F(GradientControlFiles, CancelOrABadFileChangesNothing) {
  SetKeys({{7, 1, 2, 3}, {9, 4, 5, 6}, {11, 7, 8, 9}});
  int notified = map.notified;
  for (int cmd : {ID_GRADIENT_LOAD, ID_GRADIENT_SAVE}) {
    // A null answer makes the dialog behave as cancelled.
    test_hooks::AnswerFileDialog(nullptr);
    Command(cmd);
  }
  std::string shortFile = temp.File("short.OG");
  // The count announces two keys, which need 36 bytes, but the file ends after 6. The length is
  // passed explicitly because the text contains zero bytes.
  std::ofstream(shortFile, std::ios::binary).write("\x02\0\0\0\0\0", 6);
  test_hooks::AnswerFileDialog(shortFile.c_str());
  Command(ID_GRADIENT_LOAD);
  EXPECT_EQ(map.gradient.keyCount, 3);
  EXPECT_EQ(map.gradient.keys[3].position, 11);
  EXPECT_EQ(map.notified, notified);
}

}  // namespace
