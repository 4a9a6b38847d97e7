// The host's colour picker as the stand-in plays it.
#include "platform/sdk/hsv_dlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/test_hooks.h"

namespace {

// Logs the callbacks as text in one list, so a test can compare their order as well as their
// values. The position and the second colour argument are dropped.
struct Recorder : HSVCallback {
  std::vector<std::string> calls;
  void ButtonDown() override { calls.push_back("down"); }
  void ButtonUp(BOOL accept) override { calls.push_back(accept ? "up ok" : "up cancel"); }
  void ColorChanged(DWORD col, BOOL) override { calls.push_back("colour " + std::to_string(col)); }
  void BeingDestroyed(IPoint2) override { calls.push_back("destroyed"); }
};

TEST(HsvDlg, ReportsEachColourAndKeepsTheLastOnOk) {
  Recorder r;
  DWORD colour = RGB(1, 2, 3);
  test_hooks::SetColorPickerColors({RGB(10, 0, 0), RGB(0, 20, 0)});
  HWND owner = reinterpret_cast<HWND>(0x1234);
  EXPECT_TRUE(HSVDlg_Do(owner, &colour, nullptr, &r, "Choose Key Color"));
  EXPECT_EQ(colour, RGB(0, 20, 0));
  // RGB keeps red in the low byte and green in the next, so the second colour logs as 20 * 256 =
  // 5120. Each scripted colour gets its own down and up.
  EXPECT_EQ(r.calls, (std::vector<std::string>{"down", "colour 10", "up ok", "down",
                                               "colour 5120", "up ok", "destroyed"}));
  const test_hooks::ColorPickerRecord& rec = test_hooks::LastColorPicker();
  EXPECT_EQ(rec.owner, owner);
  EXPECT_EQ(rec.title, "Choose Key Color");
  EXPECT_EQ(rec.startColor, RGB(1, 2, 3));
  EXPECT_FALSE(rec.hadStartPosition);
}

TEST(HsvDlg, CancelKeepsTheStartColour) {
  Recorder r;
  DWORD colour = RGB(1, 2, 3);
  test_hooks::SetColorPickerColors({RGB(9, 9, 9)}, false);
  EXPECT_FALSE(HSVDlg_Do(nullptr, &colour, nullptr, &r, "t"));
  EXPECT_EQ(colour, RGB(1, 2, 3));
  // Guards the index below, since size() - 2 would wrap around on a shorter list.
  ASSERT_GE(r.calls.size(), 2u);
  // Cancelling reports the start colour again, so a listener that followed the changes is put back
  // too.
  EXPECT_EQ(r.calls[r.calls.size() - 2], "colour " + std::to_string(RGB(1, 2, 3)));
  // Nothing scripted: closed at once with OK and the colour unchanged.
  r.calls.clear();
  // The earlier script, with its cancel, was used up by the first call.
  EXPECT_TRUE(HSVDlg_Do(nullptr, &colour, nullptr, &r, "t"));
  EXPECT_EQ(colour, RGB(1, 2, 3));
  EXPECT_EQ(r.calls, std::vector<std::string>{"destroyed"});
}

}  // namespace
