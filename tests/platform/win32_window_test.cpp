// Windows, classes, window longs, subclassing and the message queue of the Win32 stand-in.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/test_hooks.h"

namespace {

// Checks classes, handles, text, subclassing and message delivery by watching what reaches a
// window procedure. RecordingProc turns the messages of interest into lines of this shared log, so
// tests can compare order as well as content. The fixture empties the log, registers the class if
// needed and creates the popup top, which logs the first "create"; Child adds windows below it.
// Sent messages run the procedure at once, while posted ones wait until a loop fetches and
// dispatches them.
std::vector<std::string> events;

LRESULT CALLBACK RecordingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: events.push_back("create"); return 0;
    case WM_DESTROY: events.push_back("destroy " + std::to_string(GetDlgCtrlID(h))); return 0;
    // The doubled result lets a sender see that the value came back from this procedure.
    case WM_USER: events.push_back("user " + std::to_string(wp)); return LRESULT(wp * 2);
    case WM_COMMAND: events.push_back("command " + std::to_string(LOWORD(wp))); return 0;
    default: return DefWindowProcA(h, msg, wp, lp);
  }
}

// Classes stay registered after a test ends, so a later test finds the class here and leaves it as
// it is.
void RegisterOnce(const char* name, WNDPROC proc) {
  WNDCLASSA existing;
  if (GetClassInfoA(GetModuleHandleA(nullptr), name, &existing)) return;
  WNDCLASSA wc = {};
  wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  ASSERT_NE(RegisterClassA(&wc), 0);
}

struct Win32Window : ::testing::Test {
  void SetUp() override {
    // Must come before the window is created, since tests count the "create" that top logs.
    events.clear();
    RegisterOnce("RecordingWindow", RecordingProc);
    top = CreateWindowExA(0, "RecordingWindow", "top", WS_POPUP | WS_VISIBLE, 10, 20, 200, 100,
                          nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
  }
  void TearDown() override {
    // Some tests destroy top themselves.
    if (IsWindow(top)) DestroyWindow(top);
    // Drains what is still queued, so that it does not turn up in the next test.
    test_hooks::PumpMessages();
  }
  // A style passed in replaces the default, so a caller that adds WS_DISABLED has to repeat
  // WS_VISIBLE.
  HWND Child(int id, int x, int y, int w, int h, DWORD style = WS_VISIBLE) {
    return CreateWindowExA(0, "RecordingWindow", "", WS_CHILD | style, x, y, w, h, top,
                           reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
  }
  HWND top = nullptr;
};

TEST_F(Win32Window, ClassesRegisterOnceAndUnknownClassesFail) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "recordingwindow";  // class names ignore case
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                            nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_DOES_NOT_EXIST));
  // Predefined classes are found without a module handle, in any letter case.
  for (const char* system : {"Static", "BUTTON", "edit", "#32770"})
    EXPECT_TRUE(GetClassInfoA(nullptr, system, &wc)) << system;
}

TEST_F(Win32Window, ChildrenHaveIdsParentsRectsAndEnableState) {
  HWND a = Child(1000, 7, 8, 303, 52);
  HWND b = Child(1001, 50, 60, 10, 10, WS_VISIBLE | WS_DISABLED);
  ASSERT_TRUE(a && b);
  // One from top in SetUp and one from each child.
  EXPECT_EQ(events, (std::vector<std::string>{"create", "create", "create"}));
  EXPECT_EQ(GetDlgItem(top, 1000), a);
  EXPECT_EQ(GetDlgItem(top, 1001), b);
  EXPECT_EQ(GetDlgItem(top, 1002), nullptr);
  EXPECT_EQ(GetDlgCtrlID(a), 1000);
  EXPECT_EQ(GetParent(a), top);
  EXPECT_EQ(GetParent(top), nullptr);
  RECT r;
  ASSERT_TRUE(GetClientRect(a, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 303);
  EXPECT_EQ(r.bottom, 52);
  POINT p = {5, 6};
  ASSERT_TRUE(ClientToScreen(a, &p));
  // A popup without a border has its client origin at its window position, so the offsets simply
  // add up: 22 across and 34 down.
  EXPECT_EQ(p.x, 10 + 7 + 5);
  EXPECT_EQ(p.y, 20 + 8 + 6);
  ASSERT_TRUE(ScreenToClient(a, &p));
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 6);

  EXPECT_TRUE(IsWindowEnabled(a));
  EXPECT_FALSE(IsWindowEnabled(b));
  EXPECT_FALSE(EnableWindow(a, FALSE));  // result: was it disabled before
  EXPECT_FALSE(IsWindowEnabled(a));
  EXPECT_TRUE(EnableWindow(a, TRUE));
  EXPECT_TRUE(IsWindowEnabled(a));
  EXPECT_TRUE(EnableWindow(b, TRUE));
  EXPECT_TRUE(GetWindowLongPtrA(a, GWL_STYLE) & WS_CHILD);

  // Destroying the parent destroys the children, parent first.
  events.clear();
  EXPECT_TRUE(DestroyWindow(top));
  // top was created without an id and logs 0; the children follow in the order of their creation.
  EXPECT_EQ(events, (std::vector<std::string>{"destroy 0", "destroy 1000", "destroy 1001"}));
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(GetDlgCtrlID(a), 0);
}

TEST_F(Win32Window, TextRoundTripsAndTruncates) {
  HWND a = Child(1, 0, 0, 10, 10);
  EXPECT_TRUE(SetWindowTextA(a, "Mutate Layers"));
  EXPECT_EQ(GetWindowTextLengthA(a), 13);
  char buf[8];
  // Eight bytes hold seven characters and the terminator, and the result does not count the
  // terminator.
  EXPECT_EQ(GetWindowTextA(a, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "Mutate ");
  EXPECT_TRUE(SetDlgItemTextA(top, 1, "x"));
  EXPECT_EQ(GetDlgItemTextA(top, 1, buf, sizeof buf), 1u);
  EXPECT_STREQ(buf, "x");
  char title[8];
  GetWindowTextA(top, title, sizeof title);
  EXPECT_STREQ(title, "top");  // from CreateWindowEx
}

LRESULT CALLBACK Subclass(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // The user data must hold the previous procedure before any message arrives, so the test sends
  // nothing between installing this procedure and storing the old one.
  auto prev = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(h, GWLP_USERDATA));
  if (msg == WM_USER) events.push_back("subclass");
  // Raising wp shows in the log that the message passed through here before it reached the old
  // procedure.
  return CallWindowProcA(prev, h, msg, wp + 1, lp);
}

TEST_F(Win32Window, PointerSizedWindowLongsReplaceTheProcedure) {
  HWND a = Child(1, 0, 0, 10, 10);
  // User data holds a whole pointer.
  int dummy = 0;
  LONG_PTR big = reinterpret_cast<LONG_PTR>(&dummy);
  EXPECT_EQ(SetWindowLongPtrA(a, GWLP_USERDATA, big), 0);
  EXPECT_EQ(GetWindowLongPtrA(a, GWLP_USERDATA), big);
  EXPECT_EQ(GetWindowLongPtrA(a, GWLP_ID), 1);
  // The 32-bit form cannot carry a procedure on a 64-bit system.
  EXPECT_EQ(GetWindowLongA(a, GWLP_WNDPROC), 0);

  LONG_PTR old = SetWindowLongPtrA(a, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass));
  EXPECT_EQ(old, reinterpret_cast<LONG_PTR>(RecordingProc));
  SetWindowLongPtrA(a, GWLP_USERDATA, old);
  EXPECT_EQ(GetWindowLongPtrA(a, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(Subclass));
  events.clear();
  // 20 becomes 21 in Subclass, and RecordingProc returns twice that, 42.
  EXPECT_EQ(SendMessageA(a, WM_USER, 20, 0), 42);
  EXPECT_EQ(events, (std::vector<std::string>{"subclass", "user 21"}));
  EXPECT_EQ(SendMessageA(reinterpret_cast<HWND>(&dummy), WM_USER, 1, 0), 0);  // not a window
}

TEST_F(Win32Window, PostedMessagesArriveInOrderThroughThePump) {
  HWND a = Child(5, 0, 0, 10, 10);
  PostMessageA(a, WM_USER, 1, 0);
  PostMessageA(top, WM_COMMAND, MAKEWPARAM(40006, 0), 0);
  PostMessageA(a, WM_USER, 2, 0);
  // Posting has not run the procedure yet, so this removes only the "create" lines.
  events.clear();
  MSG m;
  // The filter looks past the WM_USER that was posted first.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_COMMAND, WM_COMMAND, PM_NOREMOVE));
  EXPECT_EQ(m.hwnd, top);  // filtered, left in the queue
  int dispatched = 0;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    // WM_PAINT comes from the update regions of the visible windows and was not posted, so it is
    // left out of the count.
    if (m.message != WM_PAINT) ++dispatched;
    DispatchMessageA(&m);
  }
  EXPECT_EQ(dispatched, 3);
  EXPECT_EQ(events, (std::vector<std::string>{"user 1", "command 40006", "user 2"}));
  // A message for a window destroyed meanwhile is dropped.
  PostMessageA(a, WM_USER, 3, 0);
  DestroyWindow(a);
  // Removes the "destroy 5" line, so anything in the log afterwards would come from the dropped
  // message.
  events.clear();
  test_hooks::PumpMessages();
  EXPECT_TRUE(events.empty());
}

TEST_F(Win32Window, GetMessageEndsTheLoopOnQuit) {
  // Gets the first paints out of the way before the loop under test.
  test_hooks::PumpMessages();
  PostMessageA(top, WM_USER, 7, 0);
  // Messages posted earlier are still delivered before WM_QUIT, for which GetMessage returns 0 and
  // so ends the loop.
  PostQuitMessage(3);
  MSG m;
  events.clear();
  while (GetMessageA(&m, nullptr, 0, 0)) DispatchMessageA(&m);
  EXPECT_EQ(m.message, UINT(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_EQ(events, (std::vector<std::string>{"user 7"}));
  // GetMessage has taken the quit message out of the queue, so it cannot end a later loop.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

}  // namespace
