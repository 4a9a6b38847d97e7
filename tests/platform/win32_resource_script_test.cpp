// The resource-script parser: statement forms, control defaults and styles, errors.
// Only where the stand-in reads resources itself; Windows has its own resource compiler.
#ifndef _WIN32
#include "platform/win32/resource_script.h"

#include <gtest/gtest.h>

namespace {

using win32::ParseResourceScript;
using win32::ResourceScript;

// Feeds script text to ParseResourceScript and checks either the ResourceScript it fills or the
// message it leaves. A parse adds to the object it is given, so several scripts can be gathered in
// one, while a failed parse returns false and sets the error string. Strings are read by number,
// and dialogs and menus are found by MAKEINTRESOURCE, by "#number" or by name. The tests go from
// defaults and styles through malformed and out-of-range input to the limits of each field and
// repeated definitions.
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
  // 10 is the length of the name being replaced, which occurs once in the text; its number is the
  // WS_TABSTOP bit.
  pre.replace(pre.find("WS_TABSTOP"), 10, "0x00010000");
  ASSERT_TRUE(ParseResourceScript(pre, r, &error)) << error;
  // A doubled quote inside a string stands for one quote, and the two characters \n become a line
  // break.
  EXPECT_EQ(r.strings[1], "Say \"hi\"");
  EXPECT_EQ(r.strings[2], "two\nlines");
  const win32::DialogTemplate* d = r.FindDialog(MAKEINTRESOURCE(7));
  ASSERT_NE(d, nullptr);
  // The script gives only the child and visible bits as numbers; DS_SETFONT comes from the FONT
  // statement.
  EXPECT_EQ(d->style, DWORD(WS_CHILD | WS_VISIBLE | DS_SETFONT));
  EXPECT_EQ(d->caption, "Title");
  EXPECT_EQ(d->fontFace, "MS Sans Serif");
  ASSERT_EQ(d->items.size(), 6u);
  const DWORD child = WS_CHILD | WS_VISIBLE;
  // No style is written for this item, so all of it comes from the LTEXT keyword.
  EXPECT_EQ(d->items[0].style, child | SS_LEFT | WS_GROUP);
  EXPECT_EQ(d->items[0].className, "Static");
  EXPECT_EQ(d->items[1].style, child | SS_RIGHT | SS_NOTIFY);  // NOT clears WS_GROUP
  EXPECT_EQ(d->items[2].style, child | BS_PUSHBUTTON | WS_TABSTOP);
  EXPECT_EQ(d->items[3].style, child | ES_LEFT | WS_BORDER | WS_TABSTOP);
  EXPECT_EQ(d->items[3].className, "Edit");
  EXPECT_EQ(d->items[4].id, -1);  // a double word in DIALOGEX templates
  EXPECT_EQ(d->items[4].className, "Spinner");
  // 0x10000 in the statement is WS_TABSTOP; child and visible are added even for a generic
  // CONTROL.
  EXPECT_EQ(d->items[4].style, child | WS_TABSTOP);
  // The number after the size is the extended style, here 0x200.
  EXPECT_EQ(d->items[4].exStyle, DWORD(WS_EX_CLIENTEDGE));
  EXPECT_EQ(d->items[4].cy, 8);
  EXPECT_EQ(d->items[5].style, child | BS_AUTORADIOBUTTON);
  // The script spells it NAMED, so menu names are matched without regard to case.
  const win32::MenuTemplate* m = r.FindMenu("named");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->items.size(), 1u);
  ASSERT_EQ(m->items[0].children.size(), 3u);
  EXPECT_EQ(m->items[0].children[0].flags, UINT(MF_GRAYED));
  EXPECT_EQ(m->items[0].children[1].flags, UINT(MF_SEPARATOR));
  EXPECT_EQ(m->items[0].children[2].flags, UINT(MF_CHECKED | MF_DISABLED));
  // Number 7 belongs to a dialog; menus and dialogs are looked up separately, so the menu search
  // finds nothing.
  EXPECT_EQ(r.FindMenu("#7"), nullptr);
  EXPECT_NE(r.FindDialog("#7"), nullptr);
}

TEST(Win32ResourceScript, MalformedScriptsFailWithAMessage) {
  // In turn: a string never closed, a number where text belongs, a dialog without its height, a
  // menu item without an id, an unknown control keyword, and a popup still open at the end.
  const char* bad[] = {
      "STRINGTABLE BEGIN 1 \"unterminated END",
      "STRINGTABLE BEGIN 1 2 END",
      "5 DIALOG 1, 2, 3 BEGIN END",
      "5 MENU BEGIN MENUITEM \"x\" END",
      "5 DIALOG 0, 0, 1, 1 BEGIN WIDGET \"x\", 1, 1, 1, 1, 1 END",
      "5 MENU BEGIN POPUP \"x\" BEGIN",
  };
  for (const char* text : bad) {
    // Fresh objects each round, so a message left by the previous script cannot satisfy the check.
    ResourceScript r;
    std::string error;
    EXPECT_FALSE(ParseResourceScript(text, r, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

// Arithmetic stays defined for every input, and a value is refused when its field cannot
// hold it, never cut to fit.
TEST(Win32ResourceScript, HostileArithmeticAndOutOfRangeFieldsAreRefused) {
  struct Case {
    std::string text;
    // A fragment the message must contain, so a script refused for some other reason does not
    // pass.
    const char* why;
  };
  // The case below closes all 200 parentheses again, so its depth is the only thing wrong with it.
  const std::string deep(200, '(');
  // ~0x7fffffffffffffff is the lowest 64-bit value, and dividing it by -1 would give 2^63, one
  // more than fits. 0x4000000000000000*4 is 2^64. 32768 and -32769 lie just outside a signed
  // 16-bit coordinate, and 65536 just outside a 16-bit identifier, while DIALOGEX identifiers get
  // 32 bits.
  const Case cases[] = {
      {"5 DIALOG 0, 0, ~0x7fffffffffffffff/-1, 1 BEGIN END", "overflow"},
      {"5 DIALOG 0, 0, 1/0, 1 BEGIN END", "division by zero"},
      {"5 DIALOG 0, 0, 0x4000000000000000*4, 1 BEGIN END", "overflow"},
      {"5 DIALOG 0, 0, 0x7fffffffffffffff+1, 1 BEGIN END", "overflow"},
      {"5 DIALOG 0, 0, -0x7fffffffffffffff-2, 1 BEGIN END", "overflow"},
      {"5 DIALOG 0, 0, 99999999999999999999, 1 BEGIN END", "too large"},
      {"5 DIALOG 0, 0, " + deep + "1" + std::string(200, ')') + ", 1 BEGIN END", "nested"},
      {"5 DIALOG 0, 0, " + std::string(100000, '-') + "1, 1 BEGIN END", "nested"},
      {"5 DIALOG 0, 0, 32768, 1 BEGIN END", "coordinate"},
      {"5 DIALOG 0, -32769, 1, 1 BEGIN END", "coordinate"},
      {"5 DIALOG 0, 0, 1, 1 BEGIN LTEXT \"t\", 65536, 1, 1, 1, 1 END", "identifier"},
      {"5 DIALOG 0, 0, 1, 1 BEGIN LTEXT \"t\", 1, 1, 40000, 1, 1 END", "coordinate"},
      {"5 DIALOGEX 0, 0, 1, 1 BEGIN LTEXT \"t\", 0x100000000, 1, 1, 1, 1 END", "identifier"},
      {"5 DIALOG 0, 0, 1, 1 STYLE 0x100000000 BEGIN END", "style"},
      {"5 MENU BEGIN MENUITEM \"x\", 70000 END", "identifier"},
      {"STRINGTABLE BEGIN 65536, \"x\" END", "identifier"},
      {"70000 MENU BEGIN END", "resource number"},
  };
  for (const Case& c : cases) {
    ResourceScript r;
    std::string error;
    // Cut to 80 characters because one script holds 100000 minus signs.
    EXPECT_FALSE(ParseResourceScript(c.text, r, &error)) << c.text.substr(0, 80);
    EXPECT_NE(error.find(c.why), std::string::npos) << c.text.substr(0, 80) << ": " << error;
  }
  std::string popups;
  for (int i = 0; i < 500; i++) popups += "POPUP \"p\" BEGIN ";
  ResourceScript r;
  std::string error;
  // These popups are also never closed, so the check for "nested" shows that the depth limit stops
  // the parser before it reaches the end.
  EXPECT_FALSE(ParseResourceScript("5 MENU BEGIN " + popups, r, &error));
  EXPECT_NE(error.find("nested"), std::string::npos) << error;
}

TEST(Win32ResourceScript, FieldsTakeTheirWholeRange) {
  ResourceScript r;
  std::string error;
  ASSERT_TRUE(ParseResourceScript(
      "5 DIALOG -32768, 32767, 2*3-1, (7) BEGIN LTEXT \"t\", -1, 1, 2, 3, 4 "
      "CONTROL \"c\", 65535, \"Button\", 0xFFFFFFFF, 0, 0, 1, 1 END "
      "6 DIALOGEX 0, 0, 1, 1 BEGIN LTEXT \"t\", 0xFFFFFFFF, 1, 2, 3, 4 END",
      r, &error))
      << error;
  const win32::DialogTemplate* d = r.FindDialog(MAKEINTRESOURCE(5));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->x, -32768);
  EXPECT_EQ(d->y, 32767);
  // 2*3-1 is worked out with the usual precedence.
  EXPECT_EQ(d->cx, 5);
  EXPECT_EQ(d->cy, 7);
  ASSERT_EQ(d->items.size(), 2u);
  EXPECT_EQ(d->items[0].id, 65535);  // a word: -1 reads back unsigned
  EXPECT_EQ(d->items[1].id, 65535);
  // Every bit is set already, so adding the default styles changes nothing.
  EXPECT_EQ(d->items[1].style, 0xFFFFFFFFu);
  const win32::DialogTemplate* ex = r.FindDialog(MAKEINTRESOURCE(6));
  ASSERT_NE(ex, nullptr);
  // The DIALOGEX field keeps all 32 bits, so 0xFFFFFFFF reads back as -1 and not as 65535.
  EXPECT_EQ(ex->items[0].id, -1);
}

TEST(Win32ResourceScript, EarlierDefinitionsWin) {
  ResourceScript r;
  ASSERT_TRUE(ParseResourceScript("STRINGTABLE BEGIN 1 \"first\" END", r, nullptr));
  // A repeated number is no error: the first text stays and the rest of the table is still added.
  ASSERT_TRUE(ParseResourceScript("STRINGTABLE BEGIN 1 \"second\" 2 \"two\" END", r, nullptr));
  EXPECT_EQ(r.strings[1], "first");
  EXPECT_EQ(r.strings[2], "two");
}

}  // namespace

#endif  // _WIN32
