// velmara ui --interactive: the map's rollup in real windows beside a live preview, which
// the render path draws again whenever the map tells its dependents that it changed.
#include "tools/velmara/interactive.h"

#include <cstdio>
#include <vector>

#include "tools/velmara/tool_error.h"

#ifdef _WIN32

#include "platform/sdk/material_editor.h"
#include "platform/threads.h"
#include "tools/png/png_writer.h"
#include "tools/velmara/map_shader.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/tile_render.h"

namespace {

constexpr int kPreviewSize = 320;
constexpr int kButtonHeight = 28;
// Given to the button as its child identifier, it comes back in the low word of WM_COMMAND.
constexpr int kSaveButton = 1;
constexpr UINT_PTR kShotTimer = 1;
const char kPreviewClass[] = "VelmaraPreview";

// Depends on the map as a material would: its change messages mark the preview stale.
class PreviewWatcher : public ReferenceMaker {
 public:
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int) override { return map; }
  void SetReference(int, RefTargetHandle t) override { map = static_cast<Texmap*>(t); }
  // Only counts and invalidates; the drawing waits for WM_PAINT. Windows merges pending
  // invalidations, so a burst of changes while a slider moves can cost a single render.
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage message) override {
    if (message == REFMSG_CHANGE) {
      changes++;
      if (window) InvalidateRect(window, nullptr, FALSE);
    }
    return REF_SUCCEED;
  }

  Texmap* map = nullptr;
  // Null until the preview window exists and again once the message loop has ended; changes are
  // then counted but invalidate nothing.
  HWND window = nullptr;
  int changes = 0;
};

struct Session {
  PreviewWatcher watcher;
  std::string savePath;
  std::vector<uint8_t> savedBytes;  // the scene file as last read or written here
  std::string screenshot;
  HWND editorWindow = nullptr;
  std::vector<uint8_t> rgba;
  // Starts at -1, which no change count equals, so the first paint always renders.
  int rendered = -1;  // the change count the picture shows
  int renders = 0;
};
// The window procedures have no parameter for the session, so they reach it here. It points at a
// local of RunInteractive and is valid only while that function runs, which also limits it to one
// session at a time.
Session* session;

// Draws the map into s.rgba, four bytes a pixel. Update comes first so that the map is ready for
// time 0 before the shaders sample it, and the grid's size is set before Du and Dv are asked for.
void Render(Session& s) {
  Interval valid = FOREVER;
  s.watcher.map->Update(0, valid);
  RenderJob job;
  job.grid.width = kPreviewSize;
  job.grid.height = kPreviewSize;
  job.values = 4;
  job.combine = Combine::alpha;
  job.threads = DefaultThreadCount();
  s.rgba.assign(size_t(kPreviewSize) * kPreviewSize * 4, 0);
  MapShaderSetup setup;
  setup.map = s.watcher.map;
  setup.du = job.grid.Du();
  setup.dv = job.grid.Dv();
  RenderImage(job, [&](int) { return MakeMapShader(setup); }, s.rgba.data());
  // Taken after Update and the render, so a change message sent during them counts as already
  // shown and does not start another render.
  s.rendered = s.watcher.changes;
  s.renders++;
}

void PaintPreview(HWND h) {
  Session& s = *session;
  // A paint caused only by uncovering the window finds the counts equal and reuses the last
  // picture.
  if (s.rendered != s.watcher.changes) Render(s);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  std::vector<uint8_t> bgra(s.rgba.size());
  for (size_t i = 0; i + 3 < s.rgba.size(); i += 4) {
    // A 32-bit DIB stores blue, green, red and an unused byte, so red and blue trade places.
    bgra[i] = s.rgba[i + 2];
    bgra[i + 1] = s.rgba[i + 1];
    bgra[i + 2] = s.rgba[i];
    bgra[i + 3] = 0;
  }
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = kPreviewSize;
  // A negative height makes the rows run from the top down, the order in which the renderer's rows
  // are drawn here.
  bi.bmiHeader.biHeight = -kPreviewSize;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, 0, 0, kPreviewSize, kPreviewSize, 0, 0, 0, kPreviewSize, bgra.data(), &bi,
                    DIB_RGB_COLORS);
  EndPaint(h, &ps);
}

// The screen under both windows, for the documentation's picture.
void WriteScreenshot(Session& s, HWND preview) {
  RECT a, b;
  GetWindowRect(s.editorWindow, &a);
  GetWindowRect(preview, &b);
  RECT all;
  // The smallest rectangle around both windows, in screen coordinates. The copy is taken from the
  // screen itself, so whatever else shows inside it is in the picture too.
  UnionRect(&all, &a, &b);
  int w = all.right - all.left, h = all.bottom - all.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, all.left, all.top, SRCCOPY);
  // GDI may batch its calls; the bitmap's memory can be read directly only after the copy has been
  // carried out.
  GdiFlush();
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  const auto* p = static_cast<const uint8_t*>(bits);
  // Rows of 32-bit pixels need no padding, so pixel i is at 4 * i whatever the width.
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    rgb[3 * i] = p[4 * i + 2];
    rgb[3 * i + 1] = p[4 * i + 1];
    rgb[3 * i + 2] = p[4 * i];
  }
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  std::string error;
  if (!WritePng(s.screenshot, w, h, 3, rgb.data(), error)) std::fprintf(stderr, "velmara: %s\n", error.c_str());
}

LRESULT CALLBACK PreviewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      PaintPreview(h);
      return 0;
    case WM_ERASEBKGND:
      // Claims the erasing as done: the picture covers the whole client area, and clearing it
      // first would only flicker.
      return 1;
    case WM_COMMAND:
      if (LOWORD(wp) == kSaveButton && !session->savePath.empty()) {
        try {
          // Held across the comparison, the write and the reading back, so that another holder of
          // the lock cannot change the file between those steps.
          SceneLock lock(session->savePath);
          if (ReadSceneBytes(session->savePath) != session->savedBytes)
            Fail(session->savePath + ": changed since it was read; not saved");
          SaveSceneMap(session->watcher.map, session->savePath);
          // The file now differs from what was first read, so the next save must compare against
          // this one's bytes.
          session->savedBytes = ReadSceneBytes(session->savePath);
          std::printf("saved %s\n", session->savePath.c_str());
        } catch (const ToolError& e) {
          // Shown in a box rather than thrown on, since an exception must not travel through the
          // system code that called this procedure. The window stays open and the edit is kept.
          MessageBoxA(h, e.what(), "Velmara", MB_OK | MB_ICONERROR);
        }
      }
      return 0;
    case WM_TIMER:
      if (wp == kShotTimer) {
        // A window timer repeats until it is killed, and one picture is wanted.
        KillTimer(h, kShotTimer);
        // The timer belongs to the picture, a child window; its parent is the frame with the
        // caption and the button. Destroying the root afterwards reaches FrameProc's WM_DESTROY,
        // which ends the message loop.
        WriteScreenshot(*session, GetParent(h) ? GetParent(h) : h);
        DestroyWindow(GetAncestor(h, GA_ROOT));
      }
      return 0;
    default:
      return DefWindowProcA(h, msg, wp, lp);
  }
}

// The preview's frame: a caption, the picture, and the save button under it.
LRESULT CALLBACK FrameProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      // A button notifies its parent, here the frame, while the saving code is in PreviewProc.
      return PreviewProc(h, msg, wp, lp);
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(h, msg, wp, lp);
  }
}

// Places the window's outer corner at x, y but sizes it so that the client area is w by height. It
// also shows the window, which the frame relies on, being created without WS_VISIBLE.
void SizeClient(HWND h, int x, int y, int w, int height) {
  RECT r = {0, 0, w, height};
  AdjustWindowRectEx(&r, DWORD(GetWindowLongPtrA(h, GWL_STYLE)), FALSE, DWORD(GetWindowLongPtrA(h, GWL_EXSTYLE)));
  SetWindowPos(h, nullptr, x, y, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_SHOWWINDOW);
}

}  // namespace

int RunInteractive(Texmap* map, const std::string& savePath, const std::string& screenshot,
                   const std::vector<uint8_t>& savedBytes) {
  Session s;
  session = &s;
  s.savePath = savePath;
  s.savedBytes = savedBytes;
  s.screenshot = screenshot;
  // Registers the watcher as a dependent of the map, which is what brings it the change messages;
  // SetReference stores the pointer that Render uses.
  s.watcher.ReplaceReference(0, map, FALSE);

  MaterialEditorStandIn editor;
  s.editorWindow = editor.Window();
  ParamDlg* dlg = map->CreateParamDlg(editor.Window(), &editor);
  if (!dlg) Fail("the map shows no parameter rollup");
  SetWindowTextA(editor.Window(), "Velmara");
  SizeClient(editor.Window(), 0, 0, MaterialEditorStandIn::kWidth, editor.ContentHeight());
  // The pages were moved into place without being repainted.
  RedrawWindow(editor.Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  RECT er;
  GetWindowRect(editor.Window(), &er);

  WNDCLASSA wc = {};
  wc.lpfnWndProc = FrameProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "VelmaraPreviewFrame";
  RegisterClassA(&wc);
  wc.lpfnWndProc = PreviewProc;
  wc.hbrBackground = nullptr;
  wc.lpszClassName = kPreviewClass;
  RegisterClassA(&wc);

  HWND frame = CreateWindowExA(0, "VelmaraPreviewFrame", "Velmara preview",
                               WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 10, 10,
                               nullptr, nullptr, wc.hInstance, nullptr);
  // Margins of 8 surround the parts: 8 + 320 + 8 is 336 wide, and 8 + 320 + 8 + 28 + 8 is 372
  // high. The 10 by 10 given at creation is only a placeholder.
  SizeClient(frame, er.right + 8, 0, kPreviewSize + 16, kPreviewSize + 24 + kButtonHeight);
  HWND preview = CreateWindowExA(0, kPreviewClass, "", WS_CHILD | WS_VISIBLE, 8, 8, kPreviewSize, kPreviewSize,
                                 frame, nullptr, wc.hInstance, nullptr);
  HWND save = CreateWindowExA(0, "BUTTON", savePath.empty() ? "Save Scene (no scene given)" : "Save Scene",
                              WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | (savePath.empty() ? WS_DISABLED : 0),
                              8, kPreviewSize + 16, kPreviewSize, kButtonHeight, frame,
                              reinterpret_cast<HMENU>(INT_PTR(kSaveButton)), wc.hInstance, nullptr);
  SendMessageA(save, WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  s.watcher.window = preview;
  s.watcher.changes = 1;  // draw at once
  if (!screenshot.empty()) SetTimer(preview, kShotTimer, 3000, nullptr);

  MSG msg;
  // GetMessage returns 0 for WM_QUIT and -1 for an error, and either ends the loop.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // Tab and Enter move through a rollup page as through any dialog.
    HWND page = GetAncestor(msg.hwnd, GA_PARENT);
    char cls[16] = "";
    if (page) GetClassNameA(page, cls, sizeof cls);
    // "#32770" is the system's class name for dialogs. A message that IsDialogMessage has handled
    // is already dispatched and must not be sent again.
    if (lstrcmpA(cls, "#32770") == 0 && IsDialogMessageA(page, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // The preview may be gone by now, and a change sent while the rollup is taken down must not
  // invalidate its old handle.
  s.watcher.window = nullptr;
  if (!screenshot.empty()) std::printf("preview rendered %d times\n", s.renders);
  if (IsWindow(frame)) DestroyWindow(frame);
  dlg->DeleteThis();
  // The watcher lives in this function's frame, so the map must let go of it before the function
  // returns.
  s.watcher.ReplaceReference(0, nullptr, FALSE);
  session = nullptr;
  return 0;
}

#else

int RunInteractive(Texmap*, const std::string&, const std::string&, const std::vector<uint8_t>&) {
  UsageFail("ui --interactive needs Windows (or Wine with a display): build velmara.exe with "
            "cmake/mingw-w64-x86_64.cmake");
}

#endif
