// The tokens of a preprocessed resource script, for its parser (resource_script.cpp).
#pragma once

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace win32 {

// Turns script text into tokens, one per call of Next, with a single cursor that only moves
// forward. Next skips white space, comments and preprocessor lines, then picks the token kind from
// the first character left. Words come out in upper case, so keyword tests ignore case. The end of
// the text is a token of its own and not a failure; a false result means that error holds a
// message.
inline std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct Token {
  enum Kind { End, Word, Number, String, Punct } kind = End;
  std::string text;  // word (upper case), decoded string, or the punctuation character
  long long value = 0;
};

class Lexer {
 public:
  explicit Lexer(const std::string& s) : s_(s) {}

  bool Next(Token& t, std::string* error) {
    SkipSpace();
    t = Token();
    if (i_ >= s_.size()) return true;
    char c = s_[i_];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      const char* begin = s_.c_str() + i_;
      char* end = nullptr;
      t.kind = Token::Number;
      // strtoull sets errno only on failure, so a value left by an earlier call would look like an
      // overflow.
      errno = 0;
      // Base 0 follows the C prefixes: 0x10 is 16 and 010 is 8.
      unsigned long long v = std::strtoull(begin, &end, 0);
      i_ += size_t(end - begin);
      t.text = s_.substr(size_t(begin - s_.c_str()), size_t(end - begin));
      if (errno == ERANGE || v > uint64_t(INT64_MAX)) {
        *error = "number too large: " + t.text;
        return false;
      }
      t.value = (long long)v;
      while (i_ < s_.size() && std::strchr("lLuU", s_[i_])) ++i_;
      return true;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t b = i_;
      while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
      t.kind = Token::Word;
      t.text = Upper(s_.substr(b, i_ - b));
      return true;
    }
    if (c == '"') return LexString(t, error);
    t.kind = Token::Punct;
    t.text = std::string(1, c);
    ++i_;
    return true;
  }

 private:
  void SkipSpace() {
    for (;;) {
      while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
      if (i_ >= s_.size()) return;
      // Preprocessor lines that survive (#pragma code_page) and comments.
      bool lineStart = i_ == 0 || s_[i_ - 1] == '\n';
      if ((s_[i_] == '#' && lineStart) || s_.compare(i_, 2, "//") == 0) {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (s_.compare(i_, 2, "/*") == 0) {
        // The search starts behind the opener, so its own star cannot close the comment; an
        // unclosed comment runs to the end of the text.
        size_t e = s_.find("*/", i_ + 2);
        i_ = e == std::string::npos ? s_.size() : e + 2;
      } else {
        return;
      }
    }
  }

  bool LexString(Token& t, std::string* error) {
    ++i_;
    t.kind = Token::String;
    for (;;) {
      if (i_ >= s_.size()) {
        *error = "unterminated string";
        return false;
      }
      char c = s_[i_++];
      if (c == '"') {
        if (i_ < s_.size() && s_[i_] == '"') {  // "" is a quote inside the text
          t.text += '"';
          ++i_;
          continue;
        }
        return true;
      }
      // A backslash that is the last character is kept as text, and the next pass then reports the
      // unterminated string.
      if (c == '\\' && i_ < s_.size()) {
        char e = s_[i_++];
        switch (e) {
          case 'n': t.text += '\n'; break;
          case 't': t.text += '\t'; break;
          case 'r': t.text += '\r'; break;
          case 'a': t.text += '\b'; break;
          case '0': t.text += '\0'; break;
          // Covers the escaped backslash and the escaped quote, which therefore does not end the
          // string.
          default: t.text += e; break;
        }
        continue;
      }
      t.text += c;
    }
  }

  // A reference, so the caller's string must outlive the lexer.
  const std::string& s_;
  size_t i_ = 0;
};

}  // namespace win32
