// A stand-in for the host's material editor, for tests and the velmara host: one window
// that stacks the rollup pages the dialogs ask for, each a titled dialog built from a
// template, at a time that the caller sets.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/sdk/param_map.h"

class MaterialEditorStandIn : public IMtlParams {
 public:
  static constexpr int kWidth = 326;        // a 217-unit page, the widest we show
  static constexpr int kTitleHeight = 16;  // the bar above each page
  static constexpr COLORREF kTitleColor = 0xA0A0A0;

  struct Page {
    HWND window = nullptr;
    HINSTANCE instance = nullptr;
    int templateId = 0;  // 0 when the template is named by text
    std::string title;
    int top = 0;  // of the title bar, in the editor's client coordinates
  };

  MaterialEditorStandIn();
  ~MaterialEditorStandIn() override;
  MaterialEditorStandIn(const MaterialEditorStandIn&) = delete;
  MaterialEditorStandIn& operator=(const MaterialEditorStandIn&) = delete;

  HWND Window() const { return window_; }
  void SetTime(TimeValue t) { time_ = t; }
  const std::vector<Page>& Pages() const { return pages_; }
  // Height of the stacked pages with their title bars.
  int ContentHeight() const;
  // The title bar of a page in the editor's client coordinates, inside a 2-pixel margin,
  // and its text.
  static RECT TitleBar(const Page& page) { return {2, page.top + 2, kWidth - 2, page.top + kTitleHeight - 1}; }
  static std::string TitleText(const Page& page) { return "- " + page.title; }

  TimeValue GetTime() override { return time_; }
  HWND AddRollupPage(HINSTANCE hInst, const TCHAR* dlgTemplate, DLGPROC dlgProc, const TCHAR* title,
                     LPARAM param = 0, DWORD flags = 0, int category = ROLLUP_CAT_STANDARD) override;
  void DeleteRollupPage(HWND hRollup) override;
  void MtlChanged() override { mtlChanges++; }

  int mtlChanges = 0;

 private:
  void Layout();

  HWND window_ = nullptr;
  TimeValue time_ = 0;
  std::vector<Page> pages_;
};
