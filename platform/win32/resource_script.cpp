// Parser for preprocessed resource scripts: STRINGTABLE, MENU, DIALOG and DIALOGEX, with
// the styles and defaults that the resource compiler gives each control statement.
#include "platform/win32/resource_script.h"
#include "platform/win32/resource_lexer.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace win32 {
namespace {

// Reads a script by recursive descent with one token of lookahead: tok_ holds the next unread
// token, and a parsing method that succeeds leaves it on the first token it did not consume. On
// failure a method returns false with the message already in the shared error string, and its
// callers pass the false straight up. Statement picks the rule for each resource, and finished
// strings, menus and dialogs go into out_. ParseResourceScript runs the parser on a scratch result
// and merges it only on success; the Find methods then search the merged lists by name.
class Parser {
 public:
  Parser(const std::string& text, ResourceScript& out) : lex_(text), out_(out) {}

  bool Run(std::string* error) {
    error_ = error;
    if (!Advance()) return false;
    while (tok_.kind != Token::End) {
      if (!Statement()) return false;
    }
    return true;
  }

 private:
  bool Fail(const std::string& what) {
    // The first message stays, so a vaguer one from further up cannot replace it.
    if (error_->empty()) *error_ = what + " near '" + tok_.text + "'";
    return false;
  }
  bool Advance() { return lex_.Next(tok_, error_); }
  bool IsWord(const char* w) const { return tok_.kind == Token::Word && tok_.text == w; }
  // The kind is tested first, since a quoted brace has the same text as a real one; a Punct token
  // has exactly one character, so index 0 exists.
  bool IsPunct(char c) const { return tok_.kind == Token::Punct && tok_.text[0] == c; }
  bool IsBegin() const { return IsWord("BEGIN") || IsPunct('{'); }
  bool IsEnd() const { return IsWord("END") || IsPunct('}'); }
  bool SkipComma() { return IsPunct(',') ? Advance() : true; }
  bool Expect(char c) {
    if (!IsPunct(c)) return Fail(std::string("expected '") + c + "'");
    return Advance();
  }
  bool ExpectBegin() {
    if (!IsBegin()) return Fail("expected BEGIN");
    return Advance();
  }

  // Arithmetic: primary with unary ~ - +, then * /, then + -, then & and |; 64-bit,
  // and a result that does not fit is refused rather than wrapped.
  bool Overflow() { return Fail("arithmetic overflow"); }
  bool Primary(long long& v) {
    if (tok_.kind == Token::Number) {
      v = tok_.value;
      return Advance();
    }
    if (IsPunct('(') || IsPunct('~') || IsPunct('-') || IsPunct('+')) {
      if (++depth_ > kMaxDepth) return Fail("expression nested too deeply");
      bool ok = Nested(v);
      --depth_;
      return ok;
    }
    return Fail("expected a number");
  }
  bool Nested(long long& v) {
    if (IsPunct('(')) {
      if (!Advance() || !Expr(v)) return false;
      return Expect(')');
    }
    char op = tok_.text[0];
    // A unary sign binds to the next primary only: -2 * 3 is (-2) * 3, and - -5 recurses once more
    // to give 5.
    if (!Advance() || !Primary(v)) return false;
    if (op == '~') v = ~v;
    if (op == '-') {
      if (v == INT64_MIN) return Overflow();
      v = -v;
    }
    return true;
  }
  bool Term(long long& v) {
    if (!Primary(v)) return false;
    while (IsPunct('*') || IsPunct('/')) {
      char op = tok_.text[0];
      long long r = 0;
      if (!Advance() || !Primary(r)) return false;
      if (op == '*') {
        if (__builtin_mul_overflow(v, r, &v)) return Overflow();
      } else {
        if (r == 0) return Fail("division by zero");
        if (v == INT64_MIN && r == -1) return Overflow();
        v /= r;
      }
    }
    return true;
  }
  bool Additive(long long& v) {
    if (!Term(v)) return false;
    while (IsPunct('+') || IsPunct('-')) {
      char op = tok_.text[0];
      long long r = 0;
      if (!Advance() || !Term(r)) return false;
      if (op == '+' ? __builtin_add_overflow(v, r, &v) : __builtin_sub_overflow(v, r, &v)) return Overflow();
    }
    return true;
  }
  // & and | share one level and run from left to right, unlike C: 1 | 2 & 2 gives (1 | 2) & 2 = 2,
  // where C gives 3.
  bool Expr(long long& v) {
    if (!Additive(v)) return false;
    while (IsPunct('|') || IsPunct('&')) {
      char op = tok_.text[0];
      long long r = 0;
      if (!Advance() || !Additive(r)) return false;
      v = op == '|' ? v | r : v & r;
    }
    return true;
  }
  // A value for a field of the template: one that does not fit is refused, never cut.
  bool Field(long long& v, long long lo, long long hi, const char* what) {
    if (!Expr(v)) return false;
    if (v < lo || v > hi) return Fail(std::string(what) + " out of range (" + std::to_string(v) + ")");
    return true;
  }
  // Coordinates and sizes: a signed 16-bit word.
  bool Coord(int& out) {
    long long v = 0;
    // Accepts -32768 to 32767, so 40000 fails instead of turning negative.
    if (!Field(v, INT16_MIN, INT16_MAX, "coordinate")) return false;
    out = int(v);
    return true;
  }
  // A 16-bit identifier, written signed (-1) or unsigned; read back as the unsigned word.
  bool Id16(UINT& out) {
    long long v = 0;
    if (!Field(v, INT16_MIN, UINT16_MAX, "identifier")) return false;
    // -1 becomes 0xFFFFFFFF as a UINT and 65535 after the mask; 65535 itself gives the same id.
    out = UINT(v) & 0xFFFF;
    return true;
  }
  // A 32-bit field, signed or unsigned.
  bool Int32(int& out, const char* what) {
    long long v = 0;
    if (!Field(v, INT32_MIN, UINT32_MAX, what)) return false;
    // Going through uint32_t keeps the low 32 bits: 0xFFFFFFFF, written unsigned, is stored as -1.
    out = int(uint32_t(v));
    return true;
  }
  // Styles: each term is ORed into base; "NOT x" clears the bits of x instead.
  bool Style(DWORD base, DWORD& out) {
    unsigned long long v = base;
    for (;;) {
      bool clear = false;
      if (IsWord("NOT")) {
        clear = true;
        if (!Advance()) return false;
      }
      long long t = 0;
      // Additive rather than Expr, so that the | stays in tok_ and separates the terms; Expr would
      // swallow it and then fail on a NOT behind it.
      if (!Additive(t)) return false;
      if (t < INT32_MIN || t > (long long)UINT32_MAX) return Fail("style out of range");
      // Terms apply from left to right. With base 0x50000000, 0x80000000 | NOT 0x10000000 goes to
      // 0xD0000000 and then to 0xC0000000. A negative term also sets the upper 32 bits, which the
      // final cast drops.
      if (clear) v &= ~(unsigned long long)t;
      else v |= (unsigned long long)t;
      if (!IsPunct('|')) break;
      if (!Advance()) return false;
    }
    out = DWORD(v);
    return true;
  }
  bool Text(std::string& out) {
    if (tok_.kind == Token::String) {
      out = tok_.text;
      return Advance();
    }
    if (tok_.kind == Token::Number) {
      // Decimal whatever the source used: 0x65 gives "#101", a form that ResourceName::Matches
      // also reads as a number.
      out = "#" + std::to_string(tok_.value);
      return Advance();
    }
    return Fail("expected a text");
  }
  bool Name(ResourceName& n) {
    if (tok_.kind == Token::Number) {
      // No lower check is needed: the lexer reads a minus as punctuation, so a number token is
      // never negative.
      if (tok_.value > 0xFFFF) return Fail("resource number out of range");
      n.numeric = true;
      n.id = UINT(tok_.value);
    } else if (tok_.kind == Token::Word || tok_.kind == Token::String) {
      n.numeric = false;
      n.text = Upper(tok_.text);
    } else {
      return Fail("expected a resource name");
    }
    return Advance();
  }

  // Memory options and the common optional statements before BEGIN.
  bool CommonOptions() {
    for (;;) {
      static const char* const kFlags[] = {"DISCARDABLE", "MOVEABLE", "FIXED", "PURE",
                                           "IMPURE", "PRELOAD", "LOADONCALL", "SHARED",
                                           "NONSHARED"};
      bool flag = false;
      for (const char* f : kFlags) flag = flag || IsWord(f);
      if (flag) {
        if (!Advance()) return false;
        continue;
      }
      if (IsWord("CHARACTERISTICS") || IsWord("VERSION")) {
        long long v = 0;
        if (!Advance() || !Expr(v)) return false;
        continue;
      }
      if (IsWord("LANGUAGE")) {
        if (!Language()) return false;
        continue;
      }
      // Stops at the first other token without consuming it, so finding no option at all is a
      // success.
      return true;
    }
  }
  bool Language() {
    long long a = 0, b = 0;
    // Both values are read and dropped, so resources of different languages land in the same
    // tables.
    if (!Advance() || !Expr(a) || !Expect(',') || !Expr(b)) return false;
    return true;
  }
  // Called with tok_ on the opening BEGIN or brace. Both spellings count alike, so BEGIN { } END
  // runs through the depths 1, 2, 1, 0, and the loop stops on the token after the closer.
  bool SkipBlock() {
    int depth = 0;
    do {
      // Without this test the loop would not end, as Next keeps returning End with success.
      if (tok_.kind == Token::End) return Fail("unterminated block");
      if (IsBegin()) ++depth;
      else if (IsEnd()) --depth;
      if (!Advance()) return false;
    } while (depth > 0);
    return true;
  }

  bool Statement() {
    // LANGUAGE and STRINGTABLE have no name in front, so they are tested before Name, which would
    // take either word as a name.
    if (IsWord("LANGUAGE")) return Language();
    if (IsWord("STRINGTABLE")) return StringTable();
    ResourceName name;
    if (!Name(name)) return false;
    if (IsWord("MENU")) return Menu(name);
    // The second IsWord("DIALOGEX") runs while tok_ is still on the keyword; Dialog steps past it
    // itself.
    if (IsWord("DIALOG") || IsWord("DIALOGEX")) return Dialog(name, IsWord("DIALOGEX"));
    // Other resource types: a file name or a block, neither used here.
    if (!Advance() || !CommonOptions()) return false;
    if (tok_.kind == Token::String) return Advance();
    if (IsBegin()) return SkipBlock();
    return Fail("unsupported resource statement");
  }

  bool StringTable() {
    if (!Advance() || !CommonOptions() || !ExpectBegin()) return false;
    // At the end of the text IsEnd is false and Id16 fails, so a missing END is an error and not
    // an endless loop.
    while (!IsEnd()) {
      UINT id = 0;
      if (!Id16(id) || !SkipComma()) return false;
      if (tok_.kind != Token::String) return Fail("expected a string");
      // emplace leaves an existing entry alone: the first of two equal ids wins.
      out_.strings.emplace(id, tok_.text);
      if (!Advance()) return false;
    }
    return Advance();
  }

  bool MenuOptions(UINT& flags) {
    for (;;) {
      // Commas are skipped wherever they stand, so options may follow each other with or without
      // them.
      if (IsPunct(',')) {
        if (!Advance()) return false;
        continue;
      }
      UINT f = IsWord("GRAYED")         ? MF_GRAYED
               : IsWord("INACTIVE")     ? MF_DISABLED
               : IsWord("CHECKED")      ? MF_CHECKED
               : IsWord("MENUBARBREAK") ? MF_MENUBARBREAK
               : IsWord("MENUBREAK")    ? MF_MENUBREAK
               : IsWord("HELP")         ? MF_HELP
                                        : 0xFFFFFFFF;
      // No option matched; tok_ stays on the token for the caller to judge.
      if (f == 0xFFFFFFFF) return true;
      flags |= f;
      if (!Advance()) return false;
    }
  }
  // Runs again for the block of each popup, which is added to items only once its children are
  // complete. An empty block is accepted.
  bool MenuItems(std::vector<MenuItemTemplate>& items) {
    if (!ExpectBegin()) return false;
    while (!IsEnd()) {
      MenuItemTemplate item;
      if (IsWord("MENUITEM")) {
        if (!Advance()) return false;
        if (IsWord("SEPARATOR")) {
          item.flags = MF_SEPARATOR;
          if (!Advance()) return false;
        } else {
          if (!Text(item.text) || !Expect(',') || !Id16(item.id) || !MenuOptions(item.flags)) return false;
        }
      } else if (IsWord("POPUP")) {
        item.flags = MF_POPUP;
        if (++depth_ > kMaxDepth) return Fail("menu nested too deeply");
        // The result is kept so that depth_ drops before the return; otherwise popups side by side
        // would add up to the limit.
        bool ok = Advance() && Text(item.text) && MenuOptions(item.flags) && MenuItems(item.children);
        --depth_;
        if (!ok) return false;
      } else {
        return Fail("expected MENUITEM or POPUP");
      }
      items.push_back(std::move(item));
    }
    return Advance();
  }
  bool Menu(const ResourceName& name) {
    MenuTemplate menu;
    if (!Advance() || !CommonOptions() || !MenuItems(menu.items)) return false;
    out_.menus.emplace_back(name, std::move(menu));
    return true;
  }

  bool Dialog(const ResourceName& name, bool ex) {
    DialogTemplate d;
    // Holds when the script has no STYLE; a STYLE statement starts from 0 and replaces it whole.
    d.style = WS_POPUP | WS_BORDER | WS_SYSMENU;
    if (!Advance() || !CommonOptions()) return false;
    if (!Coord(d.x) || !Expect(',') || !Coord(d.y) || !Expect(',') || !Coord(d.cx) ||
        !Expect(',') || !Coord(d.cy))
      return false;
    if (ex && IsPunct(',')) {  // help identifier
      int help = 0;
      if (!Advance() || !Int32(help, "help identifier")) return false;
    }
    bool styled = false;
    for (;;) {
      if (!CommonOptions()) return false;
      if (IsWord("STYLE")) {
        if (!Advance() || !Style(0, d.style)) return false;
        styled = true;
      } else if (IsWord("EXSTYLE")) {
        if (!Advance() || !Style(0, d.exStyle)) return false;
      } else if (IsWord("CAPTION")) {
        if (!Advance() || !Text(d.caption)) return false;
        // With a STYLE in the script the order does not matter: after it this step is skipped,
        // before it the bit is overwritten. Either way WS_CAPTION is then present only if STYLE
        // names it.
        if (!styled) d.style |= WS_CAPTION;
      } else if (IsWord("CLASS")) {
        if (!Advance() || !Text(d.className)) return false;
      } else if (IsWord("MENU")) {
        ResourceName menu;
        if (!Advance() || !Name(menu)) return false;
      } else if (IsWord("FONT")) {
        d.hasFont = true;
        UINT size = 0;
        if (!Advance() || !Id16(size) || !Expect(',') || !Text(d.fontFace)) return false;
        d.fontSize = int(size);
        while (IsPunct(',')) {  // weight, italic, character set
          int ignored = 0;
          if (!Advance() || !Int32(ignored, "font setting")) return false;
        }
      } else {
        break;
      }
    }
    // Done after the loop, because a STYLE that follows FONT would overwrite the bit.
    if (d.hasFont) d.style |= DS_SETFONT;
    if (!ExpectBegin()) return false;
    while (!IsEnd()) {
      DialogItemTemplate item;
      if (!Control(item, ex)) return false;
      d.items.push_back(std::move(item));
    }
    if (!Advance()) return false;
    out_.dialogs.emplace_back(name, std::move(d));
    return true;
  }

  bool Rect(DialogItemTemplate& c) {
    return Coord(c.x) && Expect(',') && Coord(c.y) && Expect(',') && Coord(c.cx) && Expect(',') &&
           Coord(c.cy);
  }
  // A control's identifier: a word in DIALOG templates (-1 reads back as 65535), a double
  // word in DIALOGEX ones.
  bool ControlId(int& id, bool ex) {
    if (ex) return Int32(id, "identifier");
    UINT word = 0;
    if (!Id16(word)) return false;
    id = int(word);
    return true;
  }
  // Optional ", style [, exstyle [, help id]]" after a control's rectangle.
  bool TrailingStyles(DialogItemTemplate& c, DWORD base, bool ex) {
    // Set first, so that a control without a style list keeps its defaults.
    c.style = base;
    if (!IsPunct(',')) return true;
    // The defaults are the base here too, so NOT can remove one: PUSHBUTTON starts from
    // 0x50010000, and NOT 0x00010000 (WS_TABSTOP) leaves 0x50000000.
    if (!Advance() || !Style(base, c.style)) return false;
    if (!IsPunct(',')) return true;
    if (!Advance() || !Style(0, c.exStyle)) return false;
    // Only DIALOGEX takes a help id; in a DIALOG the comma stays in tok_ and the next control
    // statement fails on it.
    if (ex && IsPunct(',')) {
      int help = 0;
      if (!Advance() || !Int32(help, "help identifier")) return false;
    }
    return true;
  }
  bool ControlData() { return IsBegin() ? SkipBlock() : true; }

  bool Control(DialogItemTemplate& c, bool ex) {
    const DWORD child = WS_CHILD | WS_VISIBLE;
    struct Kind {
      const char* word;
      const char* cls;
      DWORD style;
      bool hasText;
    };
    // Each row gives a statement its window class and default style. hasText tells whether a text
    // and a comma come before the id; rows with false start at the id.
    static const Kind kKinds[] = {
        {"LTEXT", "Static", SS_LEFT | WS_GROUP, true},
        {"RTEXT", "Static", SS_RIGHT | WS_GROUP, true},
        {"CTEXT", "Static", SS_CENTER | WS_GROUP, true},
        {"PUSHBUTTON", "Button", BS_PUSHBUTTON | WS_TABSTOP, true},
        {"DEFPUSHBUTTON", "Button", BS_DEFPUSHBUTTON | WS_TABSTOP, true},
        {"PUSHBOX", "Button", BS_PUSHBOX | WS_TABSTOP, true},
        {"CHECKBOX", "Button", BS_CHECKBOX | WS_TABSTOP, true},
        {"AUTOCHECKBOX", "Button", BS_AUTOCHECKBOX | WS_TABSTOP, true},
        {"STATE3", "Button", BS_3STATE | WS_TABSTOP, true},
        {"AUTO3STATE", "Button", BS_AUTO3STATE | WS_TABSTOP, true},
        {"RADIOBUTTON", "Button", BS_RADIOBUTTON | WS_TABSTOP, true},
        {"AUTORADIOBUTTON", "Button", BS_AUTORADIOBUTTON | WS_TABSTOP, true},
        {"GROUPBOX", "Button", BS_GROUPBOX, true},
        {"EDITTEXT", "Edit", ES_LEFT | WS_BORDER | WS_TABSTOP, false},
        {"COMBOBOX", "ComboBox", WS_TABSTOP, false},
        {"LISTBOX", "ListBox", WS_BORDER | 0x0001 /* LBS_NOTIFY */, false},
        {"SCROLLBAR", "ScrollBar", 0, false},
    };
    if (IsWord("CONTROL")) {
      if (!Advance() || !Text(c.text) || !Expect(',') || !ControlId(c.id, ex) || !Expect(',')) return false;
      if (tok_.kind == Token::Word || tok_.kind == Token::String) {
        c.className = tok_.text;
        // A keyword arrives in upper case and becomes a capital plus lower case, BUTTON to Button;
        // a quoted class name is kept as written.
        if (tok_.kind == Token::Word) {  // BUTTON, STATIC, EDIT, ... as keywords
          c.className = Upper(c.className);
          c.className = c.className.substr(0, 1) + [&] {
            std::string rest = c.className.substr(1);
            for (char& ch : rest) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            return rest;
          }();
        }
        if (!Advance()) return false;
      } else {
        return Fail("expected a control class");
      }
      // Unlike the short statements, CONTROL has its style before the rectangle, and only WS_CHILD
      // and WS_VISIBLE as defaults.
      if (!Expect(',') || !Style(child, c.style) || !Expect(',') || !Rect(c)) return false;
      if (IsPunct(',')) {
        if (!Advance() || !Style(0, c.exStyle)) return false;
        if (ex && IsPunct(',')) {
          int help = 0;
          if (!Advance() || !Int32(help, "help identifier")) return false;
        }
      }
      return ControlData();
    }
    // Kept apart from the table because its width and height may be absent; they then stay 0.
    if (IsWord("ICON")) {
      c.className = "Static";
      if (!Advance() || !Text(c.text) || !Expect(',') || !ControlId(c.id, ex) || !Expect(',') ||
          !Coord(c.x) || !Expect(',') || !Coord(c.y))
        return false;
      c.style = child | SS_ICON;
      if (IsPunct(',')) {
        if (!Advance() || !Coord(c.cx) || !Expect(',') || !Coord(c.cy)) return false;
        if (!TrailingStyles(c, child | SS_ICON, ex)) return false;
      }
      return ControlData();
    }
    for (const Kind& k : kKinds) {
      if (!IsWord(k.word)) continue;
      c.className = k.cls;
      if (!Advance()) return false;
      if (k.hasText && (!Text(c.text) || !Expect(','))) return false;
      if (!ControlId(c.id, ex) || !Expect(',') || !Rect(c) || !TrailingStyles(c, child | k.style, ex))
        return false;
      return ControlData();
    }
    return Fail("unknown control statement");
  }

  // Expressions and popups nest by recursion; deeper input is refused before the stack ends.
  static constexpr int kMaxDepth = 64;
  // Shared by expressions and popups, so an expression inside a popup has only the levels left
  // over.
  int depth_ = 0;
  Lexer lex_;
  Token tok_;
  ResourceScript& out_;
  std::string* error_ = nullptr;
};

}  // namespace

bool ResourceName::Matches(LPCSTR name) const {
  // Must come first: such a name is a number held in the pointer itself, and name[0] would read
  // from that address. Null counts as number 0.
  if (IS_INTRESOURCE(name)) return numeric && id == UINT(ULONG_PTR(name));
  // "#101" is the text form of number 101; strtoul stops at the first character that is not a
  // digit.
  if (name[0] == '#') return numeric && id == UINT(std::strtoul(name + 1, nullptr, 10));
  return !numeric && text == Upper(name);
}

// Scans in order, so the first of two equal names wins. The pointer leads into the vector and may
// go stale when menus are added.
const MenuTemplate* ResourceScript::FindMenu(LPCSTR name) const {
  for (const auto& m : menus)
    if (m.first.Matches(name)) return &m.second;
  return nullptr;
}

// Same order and same limit on the pointer's life as FindMenu, here for dialogs.
const DialogTemplate* ResourceScript::FindDialog(LPCSTR name) const {
  for (const auto& d : dialogs)
    if (d.first.Matches(name)) return &d.second;
  return nullptr;
}

bool ParseResourceScript(const std::string& text, ResourceScript& out, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  // Fail writes only into an empty string, so an old message would hide the new one.
  error->clear();
  // A scratch result, so a script that fails halfway leaves out unchanged.
  ResourceScript parsed;
  Parser p(text, parsed);
  if (!p.Run(error)) return false;
  // emplace keeps a string that out already has; menus and dialogs are appended, and the Find
  // methods stop at the earlier one.
  for (auto& s : parsed.strings) out.strings.emplace(s.first, std::move(s.second));
  for (auto& m : parsed.menus) out.menus.push_back(std::move(m));
  for (auto& d : parsed.dialogs) out.dialogs.push_back(std::move(d));
  return true;
}

}  // namespace win32
