// The colour picker of the stand-in: what the user picks comes from the test hooks.
#include "platform/sdk/hsv_dlg.h"

#include "platform/headless_user.h"

namespace {
// Both settings serve one picker call, which then resets them to no colours and accept.
std::vector<DWORD> nextColours;
bool nextAccept = true;
headless_user::ColorPickerRecord lastPicker;
}  // namespace

namespace headless_user {
void SetColorPickerColors(const std::vector<DWORD>& colours, bool accept) {
  nextColours = colours;
  nextAccept = accept;
}
const ColorPickerRecord& LastColorPicker() { return lastPicker; }
}  // namespace headless_user

int HSVDlg_Do(HWND hwndOwner, DWORD* lpc, IPoint2* spos, HSVCallback* callBack, const TCHAR* name) {
  if (!lpc) return FALSE;
  std::vector<DWORD> colours;
  // Taken before any callback runs, so colours queued from inside a callback go to the next call.
  colours.swap(nextColours);
  bool accept = nextAccept;
  nextAccept = true;
  headless_user::ColorPickerRecord rec;
  rec.shown = lastPicker.shown + 1;
  rec.owner = hwndOwner;
  rec.startColor = *lpc;
  rec.title = name ? name : "";
  rec.hadStartPosition = spos != nullptr;
  // Stored early so that callbacks can already see this call's record; the result follows at the
  // end.
  lastPicker = rec;

  DWORD start = *lpc, current = start;
  for (DWORD c : colours) {
    current = c & 0x00FFFFFF;
    if (callBack) {
      callBack->ButtonDown();
      callBack->ColorChanged(current, FALSE);
      callBack->ButtonUp(TRUE);
    }
  }
  // Nothing is announced when the colour did not change.
  if (!accept && callBack && current != start) callBack->ColorChanged(start, TRUE);
  // The caller's colour is written only after the picks have been reported.
  if (accept) *lpc = current;
  if (callBack) callBack->BeingDestroyed(spos ? *spos : IPoint2(0, 0));
  lastPicker.result = accept ? TRUE : FALSE;
  return accept ? TRUE : FALSE;
}
