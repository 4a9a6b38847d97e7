// The gradient editor: a 303-pixel colour bar with a strip of key markers under it, editing
// the key table of the map it is attached to.
#pragma once

#include "editor/gradient_edit_state.h"
#include "engine/gradient.h"
#include "host/host_api.h"
#include "resources/resource.h"

// Fixed layout of the control, in client pixels: a right click on the bar opens the
// gradient menu, one in the key zone on a key opens the key menu. Key position p (0..300)
// shows in column p, whose marker runs from p - 3 to p + 2.
constexpr int kLastColumn = 302;  // the bar's frame runs from column 0 to 302
constexpr int kFirstBarColumn = 1, kLastBarColumn = 301;
constexpr int kFrameTop = 0, kFrameBottom = 30;
constexpr int kBarTop = 1, kBarBottom = 29;
constexpr int kStripTop = 31, kStripBottom = 48;
constexpr int kKeyZoneTop = 30, kKeyZoneBottom = 50;
constexpr int kMarkerLeft = 3, kMarkerRight = 2;  // the marker's reach either side of its key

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
