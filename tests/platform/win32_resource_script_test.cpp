// The resource-script parser: statement forms, control defaults and styles, errors.
// Only where the stand-in reads resources itself; Windows has its own resource compiler.
#ifndef _WIN32
#include "win32/resource_script.h"

#include <gtest/gtest.h>

namespace {

using win32::ParseResourceScript;
using win32::ResourceScript;

TEST(Win32ResourceScript, ControlStatementsTakeTheCompilersDefaults) {
  const char* text = R"(
    LANGUAGE 9, 2
    STRINGTABLE DISCARDABLE
    BEGIN
      1, "Say ""hi"""
      2 "two\nlines"
    END
    7 DIALOGEX 1, 2, 30, 40
    STYLE 0x40000000 | 0x10000000
    CAPTION "Title"
    FONT 8, "MS Sans Serif", 400, 0, 1
    {
      LTEXT "l", 10, 1, 2, 3, 4
      RTEXT "r", 11, 1, 2, 3, 4, 0x100 | NOT 0x20000
      PUSHBUTTON "p", 12, 1, 2, 3, 4
      EDITTEXT 13, 1, 2, 3, 4
      CONTROL "c", -1, "Spinner", 0x10000, 5, 6, 7, 8, 0x200
      AUTORADIOBUTTON "a", 14, 1, 2, 3, 4, NOT WS_TABSTOP
    }
    NAMED MENU
    BEGIN
      POPUP "P"
      BEGIN
        MENUITEM "A", 1, GRAYED
        MENUITEM SEPARATOR
        MENUITEM "B", 2, CHECKED, INACTIVE
      END
    END
  )";
  ResourceScript r;
  std::string error;
  // WS_TABSTOP is not known to the parser itself: the script comes preprocessed.
  std::string pre = text;
  pre.replace(pre.find("WS_TABSTOP"), 10, "0x00010000");
  ASSERT_TRUE(ParseResourceScript(pre, r, &error)) << error;
  EXPECT_EQ(r.strings[1], "Say \"hi\"");
  EXPECT_EQ(r.strings[2], "two\nlines");
  const win32::DialogTemplate* d = r.FindDialog(MAKEINTRESOURCE(7));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->style, DWORD(WS_CHILD | WS_VISIBLE | DS_SETFONT));
  EXPECT_EQ(d->caption, "Title");
  EXPECT_EQ(d->fontFace, "MS Sans Serif");
  ASSERT_EQ(d->items.size(), 6u);
  const DWORD child = WS_CHILD | WS_VISIBLE;
  EXPECT_EQ(d->items[0].style, child | SS_LEFT | WS_GROUP);
  EXPECT_EQ(d->items[0].className, "Static");
  EXPECT_EQ(d->items[1].style, child | SS_RIGHT | SS_NOTIFY);  // NOT clears WS_GROUP
  EXPECT_EQ(d->items[2].style, child | BS_PUSHBUTTON | WS_TABSTOP);
  EXPECT_EQ(d->items[3].style, child | ES_LEFT | WS_BORDER | WS_TABSTOP);
  EXPECT_EQ(d->items[3].className, "Edit");
  EXPECT_EQ(d->items[4].id, -1);  // a double word in DIALOGEX templates
  EXPECT_EQ(d->items[4].className, "Spinner");
  EXPECT_EQ(d->items[4].style, child | WS_TABSTOP);
  EXPECT_EQ(d->items[4].exStyle, DWORD(WS_EX_CLIENTEDGE));
  EXPECT_EQ(d->items[4].cy, 8);
  EXPECT_EQ(d->items[5].style, child | BS_AUTORADIOBUTTON);
  const win32::MenuTemplate* m = r.FindMenu("named");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->items.size(), 1u);
  ASSERT_EQ(m->items[0].children.size(), 3u);
  EXPECT_EQ(m->items[0].children[0].flags, UINT(MF_GRAYED));
  EXPECT_EQ(m->items[0].children[1].flags, UINT(MF_SEPARATOR));
  EXPECT_EQ(m->items[0].children[2].flags, UINT(MF_CHECKED | MF_DISABLED));
  EXPECT_EQ(r.FindMenu("#7"), nullptr);
  EXPECT_NE(r.FindDialog("#7"), nullptr);
}

TEST(Win32ResourceScript, MalformedScriptsFailWithAMessage) {
  const char* bad[] = {
      "STRINGTABLE BEGIN 1 \"unterminated END",
      "STRINGTABLE BEGIN 1 2 END",
      "5 DIALOG 1, 2, 3 BEGIN END",
      "5 MENU BEGIN MENUITEM \"x\" END",
      "5 DIALOG 0, 0, 1, 1 BEGIN WIDGET \"x\", 1, 1, 1, 1, 1 END",
      "5 MENU BEGIN POPUP \"x\" BEGIN",
  };
  for (const char* text : bad) {
    ResourceScript r;
    std::string error;
    EXPECT_FALSE(ParseResourceScript(text, r, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(Win32ResourceScript, EarlierDefinitionsWin) {
  ResourceScript r;
  ASSERT_TRUE(ParseResourceScript("STRINGTABLE BEGIN 1 \"first\" END", r, nullptr));
  ASSERT_TRUE(ParseResourceScript("STRINGTABLE BEGIN 1 \"second\" 2 \"two\" END", r, nullptr));
  EXPECT_EQ(r.strings[1], "first");
  EXPECT_EQ(r.strings[2], "two");
}

}  // namespace

#endif  // _WIN32
