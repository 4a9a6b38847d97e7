// The host's spinner interface over a "SpinnerControl" window: a value within limits that
// each click of the upper or lower arrow changes by the scale, shown in a linked edit field
// and reported to the parent as CC_SPINNER_CHANGE (low word of wParam: the spinner's id,
// lParam: the spinner).
#pragma once

#include <windows.h>

#include "platform/sdk/param_block2.h"

#define CC_SPINNER_CHANGE (WM_USER + 600)
#define CC_SPINNER_BUTTONDOWN (WM_USER + 601)
#define CC_SPINNER_BUTTONUP (WM_USER + 602)

class ICustomControl {
 public:
  virtual ~ICustomControl() = default;
  virtual HWND GetHwnd() = 0;
  virtual BOOL IsEnabled() = 0;
  virtual void Enable(BOOL onOff = TRUE) = 0;
  virtual void Disable() = 0;
};

class ISpinnerControl : public ICustomControl {
 public:
  virtual float GetFVal() = 0;
  virtual int GetIVal() = 0;
  virtual void SetScale(float s) = 0;
  // Clamped to the limits; with notify, the parent hears of it as from a click.
  virtual void SetValue(float v, int notify) = 0;
  virtual void SetValue(int v, int notify) = 0;
  virtual void SetLimits(float min, float max, int limitCurValue = TRUE) = 0;
  virtual void SetLimits(int min, int max, int limitCurValue = TRUE) = 0;
  // The edit field that shows the value.
  virtual void LinkToEdit(HWND hEdit, EditSpinnerType type) = 0;
};

// Null for a window that is not a spinner. Each call is matched by a ReleaseISpinner.
ISpinnerControl* GetISpinner(HWND hCtrl);
void ReleaseISpinner(ISpinnerControl* isc);
