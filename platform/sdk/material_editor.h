// A stand-in for the host's material editor, for tests and the velmara host: one window
// that stacks the rollup pages the dialogs ask for, each a titled dialog built from a
// template, at a time that the caller sets.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "sdk/param_map.h"

class MaterialEditorStandIn : public IMtlParams {
 public:
  static constexpr int kWidth = 326;        // a 217-unit page, the widest we show
  static constexpr int kTitleHeight = 16;  // the bar above each page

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
