#include "sdk/material_editor.h"

#include <algorithm>

namespace {

const char* const kEditorClass = "VelmaraMtlEditStandIn";

void RegisterEditorClass() {
  WNDCLASSA wc = {};
  if (GetClassInfoA(nullptr, kEditorClass, &wc)) return;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = kEditorClass;
  RegisterClassA(&wc);
}

}  // namespace

MaterialEditorStandIn::MaterialEditorStandIn() {
  RegisterEditorClass();
  window_ = CreateWindowExA(0, kEditorClass, "Material Editor", WS_OVERLAPPED | WS_VISIBLE, 0, 0, kWidth, 600,
                            nullptr, nullptr, nullptr, nullptr);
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
  page.templateId = IS_INTRESOURCE(dlgTemplate) ? int(ULONG_PTR(dlgTemplate)) : 0;
  page.title = title ? title : "";
  HWND w = CreateDialogParamA(hInst, dlgTemplate, window_, dlgProc, param);
  if (!w) return nullptr;
  page.window = w;
  pages_.push_back(page);
  Layout();
  return w;
}

void MaterialEditorStandIn::DeleteRollupPage(HWND hRollup) {
  auto it = std::find_if(pages_.begin(), pages_.end(), [&](const Page& p) { return p.window == hRollup; });
  if (it == pages_.end()) return;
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

void MaterialEditorStandIn::Layout() {
  int y = 0;
  for (Page& p : pages_) {
    RECT rc = {};
    GetClientRect(p.window, &rc);
    p.top = y;
    MoveWindow(p.window, 0, y + kTitleHeight, rc.right - rc.left, rc.bottom - rc.top, FALSE);
    y += kTitleHeight + (rc.bottom - rc.top);
  }
  // The editor grows with its pages, so none is clipped.
  MoveWindow(window_, 0, 0, kWidth, y > 0 ? y : kTitleHeight, FALSE);
}
