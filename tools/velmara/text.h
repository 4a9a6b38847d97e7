// Small text functions that the commands share.
#pragma once

#include <cctype>
#include <string>

// ASCII lower case: names and extensions compare without case.
inline std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
