// The rollup's picture under the page's mouse: presses, drags and the editor's menus.
#include "tools/velmara/serve_state.h"

#include <algorithm>

#include "platform/headless_user.h"
#include "tools/velmara/gradient_words.h"
#include "tools/velmara/text.h"
#include "tools/velmara/tool_error.h"

namespace http = boost::beast::http;
using namespace serve_detail;

namespace {

// Group boxes and labels let the mouse through to what lies beneath, as on the screen.
bool Transparent(HWND h) {
  // Lower puts the class name in one case, so the comparisons below hold however the control's
  // class was registered; window class names ignore case.
  char cls[32] = "";
  GetClassNameA(h, cls, sizeof cls);
  LONG_PTR style = GetWindowLongPtrA(h, GWL_STYLE);
  std::string c = Lower(cls);
  // The button type is a number in the low style bits, not a flag, so it is masked and compared
  // whole. Testing for shared bits would also match check boxes and radio buttons.
  if (c == "button") return (style & BS_TYPEMASK) == BS_GROUPBOX;
  // A label with SS_NOTIFY reports clicks to its parent, so it stays a target.
  if (c == "static") return (style & SS_NOTIFY) == 0;
  return false;
}

// The deepest visible child under a screen point.
HWND WindowAt(HWND parent, POINT screen) {
  // GetWindow walks siblings from the top of the Z order down, so the first hit is the uppermost
  // window there.
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c) || Transparent(c)) continue;
    RECT r;
    GetWindowRect(c, &r);
    // Right and bottom are exclusive, so two controls that touch never both claim the shared edge.
    if (screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom)
      return WindowAt(c, screen);
  }
  return parent;
}

}  // namespace

// The point arrives in the editor window's client pixels, is compared in screen coordinates, and
// leaves in the client coordinates of the window found. Where no child lies, that is the editor
// window itself.
HWND ServeSession::State::Target(int x, int y, POINT& client) {
  POINT p = {x, y};
  ClientToScreen(EditorWindow(), &p);
  HWND h = WindowAt(EditorWindow(), p);
  client = p;
  ScreenToClient(h, &client);
  return h;
}

// With a picture 300 wide, x = 299 passes and x = 300 is refused.
void ServeSession::State::CheckPoint(int x, int y) {
  if (x < 0 || y < 0 || x >= PictureWidth() || y >= PictureHeight())
    Refuse(http::status::bad_request, "the point lies outside the rollup");
}

// One press spans several requests: down fills pressed, pressedAt and beforePress, and up turns
// whatever the drag changed into a single undo step.
json ServeSession::State::Mouse(const json& body) {
  std::string event = JsonText(body, "event");
  int x = JsonInt(body, "x", -100000, 100000), y = JsonInt(body, "y", -100000, 100000);
  WPARAM keys = (JsonFlag(body, "shift") ? MK_SHIFT : 0) | (JsonFlag(body, "ctrl") ? MK_CONTROL : 0);
  POINT client;
  if (event == "down") {
    CheckPoint(x, y);
    // If the page's up never arrived, the earlier press is finished first; otherwise beforePress
    // would be overwritten and its edit would get no undo step.
    if (pressed) Up();
    pressed = Target(x, y, client);
    pressedAt = client;
    // Taken before the button goes down, because the press alone can already change the map.
    beforePress = SceneBytes(map.get());
    headless_user::MouseDown(pressed, client.x, client.y, false, keys);
    version++;
  } else if (event == "move" || event == "up") {
    // A press keeps talking to its window, at most to its edges, as a hand on the control.
    if (!pressed) Refuse(http::status::conflict, "no button is pressed");
    // CheckPoint is left out on purpose here, since a drag may leave the picture.
    POINT p = {x, y};
    ClientToScreen(EditorWindow(), &p);
    ScreenToClient(pressed, &p);
    RECT r;
    GetClientRect(pressed, &r);
    // In a client area 120 wide, x = -15 becomes 0 and x = 300 becomes 119. The inner max keeps
    // the upper bound at 0 for an empty area, because std::clamp needs low <= high.
    p.x = std::clamp<LONG>(p.x, 0, std::max<LONG>(r.right - 1, 0));
    p.y = std::clamp<LONG>(p.y, 0, std::max<LONG>(r.bottom - 1, 0));
    if (event == "move") {
      headless_user::MouseMove(pressed, p.x, p.y, keys | MK_LBUTTON);
      version++;
    } else {
      headless_user::MouseUp(pressed, p.x, p.y, false, keys);
      pressed = nullptr;
      Remember(std::move(beforePress));
    }
  } else {
    Refuse(http::status::bad_request, "event must be down, move or up");
  }
  return {{"ok", true}};
}

// Ends a press without a point from the page, so the release goes where the press began. Callers
// must check that pressed is set.
void ServeSession::State::Up() {
  headless_user::MouseUp(pressed, pressedAt.x, pressedAt.y);
  pressed = nullptr;
  Remember(std::move(beforePress));
}

// The menu choice is set before the click, since the menu asks for it while the click is being
// handled. The shown count tells whether this click opened a menu at all or LastPopup still holds
// an older one.
bool ServeSession::State::RightClick(int x, int y, UINT command) {
  CheckPoint(x, y);
  if (pressed) Up();
  POINT client;
  HWND h = Target(x, y, client);
  int before = headless_user::LastPopup().shown;
  headless_user::ChoosePopupItem(command);
  headless_user::Click(h, client.x, client.y, true);
  const headless_user::PopupRecord& p = headless_user::LastPopup();
  bool shown = p.shown > before;
  // No menu took the choice, so it is withdrawn before a later menu can pick it up.
  if (!shown) headless_user::ChoosePopupItem(0);
  return shown && p.chosen == command;
}

json ServeSession::State::Menu(const json& body) {
  int x = JsonInt(body, "x", -100000, 100000), y = JsonInt(body, "y", -100000, 100000);
  if (!body.contains("command")) {
    // Learn the menu as the editor builds it for this point, choosing nothing.
    json items = json::array();
    Change([&] {
      int before = headless_user::LastPopup().shown;
      RightClick(x, y, 0);
      const headless_user::PopupRecord& p = headless_user::LastPopup();
      // The click opened no menu, so the page gets an empty list rather than the items of an
      // earlier one.
      if (p.shown == before) return;
      for (const headless_user::PopupItem& item : p.items) {
        if (item.flags & MF_SEPARATOR) {
          items.push_back({{"separator", true}});
          continue;
        }
        items.push_back({{"command", item.id},
                         {"text", item.text},
                         {"grayed", (item.flags & (MF_GRAYED | MF_DISABLED)) != 0}});
      }
    });
    return {{"items", items}};
  }
  // 0 stands for choosing nothing, so it is not accepted as a command.
  int command = JsonInt(body, "command", 1, 0xFFFF);
  if (command == int(kLoadGradient) || command == int(kSaveGradient))
    Refuse(http::status::bad_request, "load and save a gradient through their own requests");
  if (command == int(kEditSettings)) {
    int rgb[3];
    try {
      ParseColour(JsonText(body, "color"), "color", rgb);
    } catch (const ToolError& e) {
      Refuse(http::status::bad_request, e.what());
    }
    // The colour is laid ready before the click for the same reason as the menu choice: the picker
    // would ask for it in the middle of the command.
    headless_user::SetColorPickerColors({DWORD(RGB(rgb[0], rgb[1], rgb[2]))}, true);
  }
  bool chosen = false;
  Change([&] { chosen = RightClick(x, y, UINT(command)); });
  // Cleared whether or not the command ran, so the colour cannot answer a later picker.
  headless_user::SetColorPickerColors({}, false);
  if (!chosen) Refuse(http::status::conflict, "the menu there has no available command " + std::to_string(command));
  return {{"ok", true}};
}
