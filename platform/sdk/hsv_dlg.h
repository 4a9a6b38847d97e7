// The host's modal colour picker.
#pragma once

#include <windows.h>

#include "platform/sdk/max_types.h"

// Told by the picker of what the user does while it is open.
class HSVCallback {
 public:
  virtual void ButtonDown() {}
  virtual void ButtonUp(BOOL accept) { (void)accept; }
  virtual void ColorChanged(DWORD col, BOOL buttonUp) = 0;  // col: 0x00BBGGRR
  virtual void BeingDestroyed(IPoint2 pos) = 0;             // where the picker was
};

// Runs the picker from the colour in *lpc (spos: where it opens, null for the host's
// choice). On OK *lpc holds the chosen colour and the result is TRUE; on Cancel *lpc is
// left as it was, the callback hears the start colour again, and the result is FALSE.
int HSVDlg_Do(HWND hwndOwner, DWORD* lpc, IPoint2* spos, HSVCallback* callBack, const TCHAR* name);
