/*
 * Stacks dialog pages in one window, each below its own title bar. Adding or deleting a page runs
 * the layout, which sets the page offsets that painting later uses to place the bars. The window
 * holds a plain pointer to its editor object, so that object must stay at one address while the
 * window exists.
 */
#include "platform/sdk/material_editor.h"

#include <algorithm>

namespace {

const char* const kEditorClass = "VelmaraMtlEditStandIn";

#ifdef _WIN32
// The system paints the pages; the editor paints its own face and the title bars between
// them (the Linux stand-in's picture draws both itself).
LRESULT CALLBACK EditorProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* editor = reinterpret_cast<const MaterialEditorStandIn*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
  if (msg == WM_ERASEBKGND) {
    RECT rc;
    GetClientRect(hWnd, &rc);
    FillRect(HDC(wParam), &rc, GetSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  // Messages sent while the window is being created arrive before the pointer is stored, so editor
  // can be null here.
  if (msg != WM_PAINT || !editor) return DefWindowProcA(hWnd, msg, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hWnd, &ps);
  HBRUSH title = CreateSolidBrush(MaterialEditorStandIn::kTitleColor);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (const MaterialEditorStandIn::Page& page : editor->Pages()) {
    RECT bar = MaterialEditorStandIn::TitleBar(page);
    FillRect(dc, &bar, title);
    DrawEdge(dc, &bar, BDR_RAISEDINNER, BF_RECT);
    std::string text = MaterialEditorStandIn::TitleText(page);
    DrawTextA(dc, text.c_str(), int(text.size()), &bar, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  // The old font goes back before EndPaint releases the device context. The brush was created here
  // and must be deleted, while the stock font must not.
  SelectObject(dc, oldFont);
  DeleteObject(title);
  EndPaint(hWnd, &ps);
  return 0;
}
#endif

void RegisterEditorClass() {
  WNDCLASSA wc = {};
  // Later editors find the class that the first one registered.
  if (GetClassInfoA(nullptr, kEditorClass, &wc)) return;
#ifdef _WIN32
  wc.lpfnWndProc = EditorProc;
#else
  wc.lpfnWndProc = DefWindowProcA;
#endif
  wc.lpszClassName = kEditorClass;
  RegisterClassA(&wc);
}

}  // namespace

MaterialEditorStandIn::MaterialEditorStandIn() {
  RegisterEditorClass();
  // The height is provisional; Layout replaces it once a page is added.
  window_ = CreateWindowExA(0, kEditorClass, "Material Editor", WS_OVERLAPPED | WS_VISIBLE, 0, 0, kWidth, 600,
                            nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrA(window_, GWLP_USERDATA, LONG_PTR(this));
}

MaterialEditorStandIn::~MaterialEditorStandIn() {
  for (Page& p : pages_)
    if (p.window) DestroyWindow(p.window);
  pages_.clear();
  if (window_) DestroyWindow(window_);
}

HWND MaterialEditorStandIn::AddRollupPage(HINSTANCE hInst, const TCHAR* dlgTemplate, DLGPROC dlgProc,
                                          const TCHAR* title, LPARAM param, DWORD, int) {
  Page page;
  page.instance = hInst;
  // A numeric template is an integer carried in the pointer itself, so 101 arrives as the pointer
  // value 101.
  page.templateId = IS_INTRESOURCE(dlgTemplate) ? int(ULONG_PTR(dlgTemplate)) : 0;
  page.title = title ? title : "";
  HWND w = CreateDialogParamA(hInst, dlgTemplate, window_, dlgProc, param);
  // On failure the stack stays unchanged. The page is listed only after its dialog exists, so it
  // is not yet in Pages() during WM_INITDIALOG.
  if (!w) return nullptr;
  page.window = w;
  pages_.push_back(page);
  Layout();
  return w;
}

void MaterialEditorStandIn::DeleteRollupPage(HWND hRollup) {
  auto it = std::find_if(pages_.begin(), pages_.end(), [&](const Page& p) { return p.window == hRollup; });
  if (it == pages_.end()) return;
  // Unlisted before it is destroyed, so code that runs during destruction no longer finds the
  // page.
  pages_.erase(it);
  DestroyWindow(hRollup);
  Layout();
}

int MaterialEditorStandIn::ContentHeight() const {
  int h = 0;
  for (const Page& p : pages_) {
    RECT rc = {};
    GetClientRect(p.window, &rc);
    h += kTitleHeight + (rc.bottom - rc.top);
  }
  return h;
}

// Must add up heights as ContentHeight does. Client heights of 100 and 50 put the bars at 0 and
// 116, the dialogs at 16 and 132, and the end at 182.
void MaterialEditorStandIn::Layout() {
  int y = 0;
  for (Page& p : pages_) {
    RECT rc = {};
    GetClientRect(p.window, &rc);
    p.top = y;
    MoveWindow(p.window, 0, y + kTitleHeight, rc.right - rc.left, rc.bottom - rc.top, FALSE);
    y += kTitleHeight + (rc.bottom - rc.top);
  }
  // The editor grows with its pages, so none is clipped; its title bars move with them.
  MoveWindow(window_, 0, 0, kWidth, y > 0 ? y : kTitleHeight, FALSE);
  InvalidateRect(window_, nullptr, TRUE);
}
