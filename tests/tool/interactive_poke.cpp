// Plays the user of velmara ui --interactive from outside: once both windows are up, presses
// "Mutate Layers", then passes on what velmara prints (its standard output is our input).
#include <windows.h>

#include <cstdio>

namespace {

HWND button;

BOOL CALLBACK FindButton(HWND h, LPARAM) {
  char text[64];
  GetWindowTextA(h, text, sizeof text);
  if (lstrcmpA(text, "Mutate Layers") != 0) return TRUE;
  button = h;
  return FALSE;
}

}  // namespace

int main() {
  HWND editor = nullptr, preview = nullptr;
  for (int i = 0; i < 400 && !(editor && preview); ++i) {
    editor = FindWindowA(nullptr, "Velmara");
    preview = FindWindowA(nullptr, "Velmara preview");
    if (!(editor && preview)) Sleep(25);
  }
  if (editor) EnumChildWindows(editor, FindButton, 0);
  if (!button) {
    std::printf("no Mutate Layers button\n");
    return 1;
  }
  Sleep(500);  // the preview has drawn the map as it was
  SendMessageA(button, BM_CLICK, 0, 0);
  int c;
  while ((c = std::getchar()) != EOF) std::putchar(c);
  return 0;
}
