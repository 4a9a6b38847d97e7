// The parameter rollup's own procedure: the gradient editor's attachment, the enable states
// of the layer controls and the two mutation buttons.
#pragma once

#include "host/host_api.h"

class VelmaraTexmap;

// Private message from SetThing to the rollup: refresh the enable states.
constexpr UINT WM_REFRESH_ENABLES = 58275;

// The gradient editor's window procedure: the map it edits is the window's user data.
LRESULT CALLBACK GradientControlProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// The UV generator's dialog made by the latest CreateParamDlg of any map.
extern ParamDlg* uvGenDlg;

class VelmaraDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit VelmaraDlgProc(VelmaraTexmap* m) : texmap(m) {}
  BOOL DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
               LPARAM lParam) override;
  // The module frees its procedures itself (see CreateParamDlg).
  void DeleteThis() override {}
  void SetThing(ReferenceTarget* m) override;
  void Update(TimeValue) override {}
  void SetParamBlock(IParamBlock2*) override {}

  void RefreshEnables(TimeValue t);
  void MutateLayers(TimeValue t);
  void MutateSpace(TimeValue t);

  VelmaraTexmap* texmap;
};
