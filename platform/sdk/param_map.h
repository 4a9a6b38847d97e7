// Parameter maps: the rollups that show a block's parameters, with their spinners, radio
// groups and check boxes bound to the block in both directions, and the material editor's
// dialogs made of them.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/sdk/class_desc.h"
#include "platform/sdk/mtl_base.h"
#include "platform/sdk/param_block2.h"

#define ROLLUP_CAT_STANDARD 4000

// What the material editor offers the dialogs it shows.
class IMtlParams {
 public:
  virtual ~IMtlParams() = default;
  virtual TimeValue GetTime() = 0;
  // A rollup page built from a dialog template of hInst; dlgProc receives param with
  // WM_INITDIALOG. Null when the template cannot be built.
  virtual HWND AddRollupPage(HINSTANCE hInst, const TCHAR* dlgTemplate, DLGPROC dlgProc,
                             const TCHAR* title, LPARAM param = 0, DWORD flags = 0,
                             int category = ROLLUP_CAT_STANDARD) = 0;
  virtual void DeleteRollupPage(HWND hRollup) = 0;
  virtual void MtlChanged() = 0;
};

// A parameter map bound to a dialog window. The map stores a clicked radio button's value in
// the block before the command reaches the user's dialog procedure.
IParamMap2* CreateMParamMap2(ParamBlockDesc2* pbd, IParamBlock2* pb, IMtlParams* ip,
                             HINSTANCE hInst, const TCHAR* dlgTemplate, const TCHAR* title,
                             DWORD flags = 0, ParamMap2UserDlgProc* dlgProc = nullptr);
void DestroyMParamMap2(IParamMap2* m);
