// Menus from the module's resources, their changes, and TrackPopupMenu's WM_COMMAND.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/test_hooks.h"
#include "resources/resource.h"

namespace {

// Loads the menus from the module's resources, checks and changes their items, and pops them up
// with the user's choice queued beforehand through test_hooks. The owner window's procedure
// collects command ids in this shared list. Since TrackPopupMenu posts its command, the list fills
// only when the message queue is pumped, so the tests pump before they conclude what was or was
// not sent.
std::vector<UINT> commands;

LRESULT CALLBACK OwnerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) {
    // The low word of wParam holds the menu item's id.
    commands.push_back(LOWORD(wp));
    return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

struct Win32Menu : ::testing::Test {
  void SetUp() override {
    WNDCLASSA wc = {};
    // The class stays registered after a test ends, so later tests find it here and skip the
    // registration.
    if (!GetClassInfoA(GetModuleHandleA(nullptr), "MenuOwner", &wc)) {
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpfnWndProc = OwnerProc;
      wc.lpszClassName = "MenuOwner";
      ASSERT_NE(RegisterClassA(&wc), 0);
    }
    owner = CreateWindowExA(0, "MenuOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    commands.clear();
    self = GetModuleHandleA(nullptr);
  }
  void TearDown() override { DestroyWindow(owner); }
  std::string Text(HMENU m, UINT id) {
    char buf[64];
    GetMenuStringA(m, id, buf, sizeof buf, MF_BYCOMMAND);
    return buf;
  }
  HWND owner = nullptr;
  HINSTANCE self = nullptr;
};

struct ItemCase {
  UINT id;  // 0 for a separator
  const char* text;
};

// Compares a popup with the wanted items by position. The count is checked first, so the loop
// cannot run past the end of the menu, and a wrong count ends only this function, not the calling
// test.
void ExpectItems(HMENU popup, const std::vector<ItemCase>& want) {
  ASSERT_EQ(GetMenuItemCount(popup), int(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    UINT state = GetMenuState(popup, UINT(i), MF_BYPOSITION);
    // For a separator the text in the table is ignored and only the flag counts.
    if (want[i].id == 0) {
      EXPECT_TRUE(state & MF_SEPARATOR);
      continue;
    }
    EXPECT_EQ(GetMenuItemID(popup, int(i)), want[i].id);
    // MF_ENABLED and MF_STRING are both 0, so a normal item can be recognised only by the absence
    // of these bits.
    EXPECT_EQ(state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR), 0u);
    char buf[64];
    GetMenuStringA(popup, UINT(i), buf, sizeof buf, MF_BYPOSITION);
    EXPECT_STREQ(buf, want[i].text);
  }
}

TEST_F(Win32Menu, TheModulesMenusHoldTheEditorsItems) {
  HMENU keys = LoadMenuA(self, MAKEINTRESOURCE(IDR_KEYMENU));
  ASSERT_NE(keys, nullptr);
  ASSERT_EQ(GetMenuItemCount(keys), 1);
  char title[32];
  GetMenuStringA(keys, 0, title, sizeof title, MF_BYPOSITION);
  EXPECT_STREQ(title, "Keymenu");
  EXPECT_EQ(GetMenuItemID(keys, 0), 0xFFFFFFFFu);  // a submenu
  ExpectItems(GetSubMenu(keys, 0), {{ID_KEY_EDIT, "Edit Settings..."}, {0, ""}, {ID_KEY_COPY, "Copy"},
                                    {ID_KEY_PASTE, "Paste"}, {0, ""}, {ID_KEY_DELETE, "Delete Key #x"}});
  EXPECT_EQ(ID_KEY_EDIT, 40005);
  EXPECT_EQ(ID_KEY_COPY, 40009);
  EXPECT_EQ(ID_KEY_PASTE, 40010);
  EXPECT_EQ(ID_KEY_DELETE, 40002);
  // Destroying the menu bar destroys its submenus with it, so the popup needs no call of its own.
  EXPECT_TRUE(DestroyMenu(keys));

  HMENU grade = LoadMenuA(self, MAKEINTRESOURCE(104));
  ASSERT_NE(grade, nullptr);
  GetMenuStringA(grade, 0, title, sizeof title, MF_BYPOSITION);
  EXPECT_STREQ(title, "Grade Menu");
  ExpectItems(GetSubMenu(grade, 0), {{40006, "Load Gradient"}, {40007, "Save Gradient"}, {0, ""},
                                     {40008, "Reset"}});
  EXPECT_TRUE(DestroyMenu(grade));
  EXPECT_EQ(LoadMenuA(self, MAKEINTRESOURCE(105)), nullptr);
}

TEST_F(Win32Menu, ModifyAndEnableChangeItemsByCommand) {
  HMENU keys = LoadMenuA(self, MAKEINTRESOURCE(IDR_KEYMENU));
  HMENU popup = GetSubMenu(keys, 0);
  // By command, from the menu bar down into its popup, as the editor does it.
  EXPECT_TRUE(ModifyMenuA(keys, ID_KEY_DELETE, MF_BYCOMMAND | MF_STRING | MF_GRAYED, ID_KEY_DELETE,
                          "Delete Key #2"));
  // The change was made through the bar and is read through the popup, which shows that both reach
  // the same item.
  EXPECT_EQ(Text(popup, ID_KEY_DELETE), "Delete Key #2");
  EXPECT_EQ(GetMenuState(popup, ID_KEY_DELETE, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
  // ModifyMenuA replaces the item's state as well as its text, so leaving out MF_GRAYED enables
  // the item again.
  EXPECT_TRUE(ModifyMenuA(popup, ID_KEY_DELETE, MF_BYCOMMAND | MF_STRING, ID_KEY_DELETE, "Delete Key #3"));
  EXPECT_EQ(GetMenuState(popup, ID_KEY_DELETE, MF_BYCOMMAND) & MF_GRAYED, 0u);
  // EnableMenuItem answers the earlier state; -1 for a missing item.
  EXPECT_EQ(EnableMenuItem(popup, ID_KEY_PASTE, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  // MF_GRAYED is the state that the previous line set.
  EXPECT_EQ(EnableMenuItem(popup, ID_KEY_PASTE, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(popup, 12345, MF_BYCOMMAND | MF_GRAYED), -1);
  EXPECT_FALSE(ModifyMenuA(popup, 12345, MF_BYCOMMAND | MF_STRING, 12345, "x"));
  EXPECT_EQ(GetMenuState(popup, 12345, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_TRUE(DestroyMenu(keys));
  // The handle died with the first call, so destroying it again fails.
  EXPECT_FALSE(DestroyMenu(keys));
}

TEST_F(Win32Menu, TrackPopupMenuPostsTheChosenCommand) {
  HMENU grade = LoadMenuA(self, MAKEINTRESOURCE(IDR_GRADE_MENU));
  HMENU popup = GetSubMenu(grade, 0);
  // The choice has to be queued before the call, because TrackPopupMenu returns only after the
  // menu has closed.
  test_hooks::ChoosePopupItem(ID_GRADIENT_RESET);
  EXPECT_TRUE(TrackPopupMenu(popup, TPM_RIGHTBUTTON, 98, 118, 0, owner, nullptr));
  EXPECT_TRUE(commands.empty());  // posted, not sent: it arrives after the menu has closed
  const test_hooks::PopupRecord& rec = test_hooks::LastPopup();
  EXPECT_EQ(rec.owner, owner);
  EXPECT_EQ(rec.x, 98);
  EXPECT_EQ(rec.y, 118);
  EXPECT_EQ(rec.flags, UINT(TPM_RIGHTBUTTON));
  ASSERT_EQ(rec.items.size(), 4u);
  EXPECT_EQ(rec.items[3].text, "Reset");
  // The record is kept across popups, so the number shown so far is the base for the later
  // comparison.
  const int shown = rec.shown;
  // The posted message carries only the item's id, so it still arrives after the menu is gone.
  DestroyMenu(grade);
  test_hooks::PumpMessages();
  EXPECT_EQ(commands, std::vector<UINT>{ID_GRADIENT_RESET});

  // Dismissed, or a greyed item: no command.
  HMENU keys = LoadMenuA(self, MAKEINTRESOURCE(IDR_KEYMENU));
  popup = GetSubMenu(keys, 0);
  EnableMenuItem(popup, ID_KEY_PASTE, MF_BYCOMMAND | MF_GRAYED);
  commands.clear();
  test_hooks::ChoosePopupItem(ID_KEY_PASTE);
  EXPECT_TRUE(TrackPopupMenu(popup, TPM_RIGHTBUTTON, 0, 0, 0, owner, nullptr));
  // Index 3 is Paste, because the separator after Edit Settings counts as an item: Edit 0,
  // separator 1, Copy 2, Paste 3.
  EXPECT_TRUE(test_hooks::LastPopup().items[3].flags & MF_GRAYED);
  TrackPopupMenu(popup, TPM_RIGHTBUTTON, 0, 0, 0, owner, nullptr);  // nothing chosen
  test_hooks::PumpMessages();
  EXPECT_TRUE(commands.empty());
  // Both popups since the count was taken were really shown, although neither led to a command.
  EXPECT_EQ(test_hooks::LastPopup().shown, shown + 2);

  // With TPM_RETURNCMD the command is the result and nothing is posted.
  test_hooks::ChoosePopupItem(ID_KEY_COPY);
  // The result is the item's id here, not a success flag.
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), ID_KEY_COPY);
  test_hooks::PumpMessages();
  EXPECT_TRUE(commands.empty());
  EXPECT_FALSE(TrackPopupMenu(popup, 0, 0, 0, 0, nullptr, nullptr));  // no owner
  DestroyMenu(keys);
}

}  // namespace
