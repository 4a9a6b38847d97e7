// Fuzzes the resource-script reader that parses the script carried in a module file: every
// input parses or is refused with a message, and what parses holds only values that fit
// the fields of a compiled template.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/resource_script.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "resource script fuzz: %s\n", what);
    std::abort();
  }
}

bool Coord(int v) { return v >= INT16_MIN && v <= INT16_MAX; }

void CheckMenu(const std::vector<win32::MenuItemTemplate>& items) {
  for (const auto& i : items) {
    Check(i.id <= 0xFFFF, "a menu identifier beyond its word");
    CheckMenu(i.children);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  win32::ResourceScript r;
  std::string error;
  bool ok = win32::ParseResourceScript(text, r, &error);
  if (!ok) {
    Check(!error.empty(), "a refusal without a message");
    Check(r.strings.empty() && r.menus.empty() && r.dialogs.empty(), "a refused script added resources");
    return 0;
  }
  for (const auto& s : r.strings) Check(s.first <= 0xFFFF, "a string number beyond its word");
  for (const auto& m : r.menus) CheckMenu(m.second.items);
  for (const auto& d : r.dialogs) {
    const win32::DialogTemplate& t = d.second;
    Check(Coord(t.x) && Coord(t.y) && Coord(t.cx) && Coord(t.cy), "a dialog coordinate beyond 16 bits");
    for (const auto& i : t.items)
      Check(Coord(i.x) && Coord(i.y) && Coord(i.cx) && Coord(i.cy), "a control coordinate beyond 16 bits");
  }
  // The same text parses the same way again.
  win32::ResourceScript again;
  Check(win32::ParseResourceScript(text, again, nullptr), "a second parse of the same text failed");
  Check(again.strings == r.strings && again.dialogs.size() == r.dialogs.size() &&
            again.menus.size() == r.menus.size(),
        "a second parse differs");
  return 0;
}
