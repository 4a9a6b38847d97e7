// The gradient editor: a 303-pixel colour bar with a strip of key markers under it, editing
// the key table of the map it is attached to.
#pragma once

#include "editor/gradient_edit_state.h"
#include "engine/gradient.h"
#include "host/host_api.h"
#include "resources/resource.h"

// What the editor needs of the map whose gradient it edits.
class GradientOwner {
 public:
  virtual GradientTable& EditedGradient() = 0;
  virtual GradientEditState& EditState() = 0;
  virtual bool MonoPreview() const = 0;
  virtual void NotifyChanged() = 0;
  virtual HINSTANCE ResourceInstance() const = 0;  // where the menus come from

 protected:
  ~GradientOwner() = default;
};

// One message of the control, on behalf of the owner.
LRESULT HandleGradientControlMessage(GradientOwner& owner, HWND hWnd, UINT message, WPARAM wParam,
                                     LPARAM lParam);

// Recolours the context key while the colour picker runs.
class GradientKeyColorCallback : public HSVCallback {
 public:
  GradientKeyColorCallback(HWND window, GradientOwner* map) : controlWindow(window), owner(map) {}
  void ButtonDown() override {}
  void ButtonUp(BOOL) override {}
  void ColorChanged(DWORD color, BOOL) override;
  void BeingDestroyed(IPoint2) override {}

  HWND controlWindow;
  GradientOwner* owner;
};
