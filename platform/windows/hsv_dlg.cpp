// The host's colour picker on Windows: the system's colour dialog, whose hook tells the
// callback of every change of the colour shown. Once a test has queued colours for it, the
// picker plays the user with them (and with none, closes at once with OK).
#include "platform/sdk/hsv_dlg.h"

#include <windows.h>
#include <commdlg.h>

#include "platform/headless_user.h"

namespace {

// The dialog's red, green and blue fields.
constexpr int kRedField = 706, kGreenField = 707, kBlueField = 708;
constexpr UINT_PTR kPlayTimer = 1, kReadyTimer = 2;

std::vector<DWORD> nextColours;
bool nextAccept = true;
bool playing = false;  // a test has taken the user's place
headless_user::ColorPickerRecord lastPicker;

struct Picker {
  HSVCallback* callback = nullptr;
  const char* title = nullptr;
  IPoint2* position = nullptr;
  DWORD shown = 0;  // the colour the callback last heard of
  bool typing = false;
  bool ready = false;  // the dialog has filled its fields with the start colour
  bool played = false;
  std::vector<DWORD> colours;
  size_t next = 0;
  bool accept = true;
};

DWORD FieldsColour(HWND dlg) {
  auto channel = [dlg](int id) {
    UINT v = GetDlgItemInt(dlg, id, nullptr, FALSE);
    return v > 255 ? 255u : v;
  };
  return RGB(channel(kRedField), channel(kGreenField), channel(kBlueField));
}

void Tell(Picker& p, DWORD colour) {
  if (colour == p.shown) return;
  p.shown = colour;
  if (p.callback) p.callback->ColorChanged(colour, FALSE);
}

UINT_PTR CALLBACK PickerHook(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto* p = reinterpret_cast<Picker*>(GetPropA(dlg, "VelmaraPicker"));
  switch (msg) {
    case WM_INITDIALOG: {
      p = reinterpret_cast<Picker*>(reinterpret_cast<CHOOSECOLORA*>(lp)->lCustData);
      SetPropA(dlg, "VelmaraPicker", p);
      if (p->title) SetWindowTextA(dlg, p->title);
      if (p->position)
        SetWindowPos(dlg, nullptr, p->position->x, p->position->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      SetTimer(dlg, kReadyTimer, 1, nullptr);  // runs once everything queued is done
      return TRUE;
    }
    case WM_COMMAND:
      if (p && p->ready && !p->typing && HIWORD(wp) == EN_CHANGE &&
          (LOWORD(wp) == kRedField || LOWORD(wp) == kGreenField || LOWORD(wp) == kBlueField))
        Tell(*p, FieldsColour(dlg));
      return 0;
    case WM_TIMER:
      if (p && wp == kReadyTimer) {
        KillTimer(dlg, kReadyTimer);
        p->ready = true;
        if (p->played) SetTimer(dlg, kPlayTimer, 1, nullptr);
      } else if (p && wp == kPlayTimer) {
        if (p->next < p->colours.size()) {
          DWORD c = p->colours[p->next++] & 0x00FFFFFF;
          // One change of colour, though it takes three fields to type it.
          p->typing = true;
          SetDlgItemInt(dlg, kRedField, GetRValue(c), FALSE);
          SetDlgItemInt(dlg, kGreenField, GetGValue(c), FALSE);
          SetDlgItemInt(dlg, kBlueField, GetBValue(c), FALSE);
          p->typing = false;
          if (p->callback) p->callback->ButtonDown();
          p->shown = c ^ 1;  // said even when the same colour comes twice
          Tell(*p, c);
          if (p->callback) p->callback->ButtonUp(TRUE);
        } else {
          KillTimer(dlg, kPlayTimer);
          PostMessageA(dlg, WM_COMMAND, p->accept ? IDOK : IDCANCEL, 0);
        }
      }
      return 0;
    case WM_DESTROY:
      RemovePropA(dlg, "VelmaraPicker");
      return 0;
    default:
      return 0;
  }
}

}  // namespace

namespace headless_user {
void SetColorPickerColors(const std::vector<DWORD>& colours, bool accept) {
  playing = true;
  nextColours = colours;
  nextAccept = accept;
}
const ColorPickerRecord& LastColorPicker() { return lastPicker; }
}  // namespace headless_user

int HSVDlg_Do(HWND hwndOwner, DWORD* lpc, IPoint2* spos, HSVCallback* callBack, const TCHAR* name) {
  if (!lpc) return FALSE;
  headless_user::ColorPickerRecord rec;
  rec.shown = lastPicker.shown + 1;
  rec.owner = hwndOwner;
  rec.startColor = *lpc;
  rec.title = name ? name : "";
  rec.hadStartPosition = spos != nullptr;
  lastPicker = rec;

  Picker p;
  p.callback = callBack;
  p.title = name;
  p.position = spos;
  p.shown = *lpc & 0x00FFFFFF;
  p.played = playing;
  p.colours.swap(nextColours);
  p.accept = nextAccept;
  nextAccept = true;

  static COLORREF customColours[16];
  CHOOSECOLORA cc = {};
  cc.lStructSize = sizeof cc;
  // Owned by the top-level window: the dialog asks its owner whether OK may close it, and a
  // control that answers every message with 1 (the gradient editor) would say no.
  cc.hwndOwner = IsWindow(hwndOwner) ? GetAncestor(hwndOwner, GA_ROOT) : nullptr;
  cc.rgbResult = *lpc & 0x00FFFFFF;
  cc.lpCustColors = customColours;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
  cc.lCustData = reinterpret_cast<LPARAM>(&p);
  cc.lpfnHook = PickerHook;
  DWORD start = *lpc;
  BOOL ok = ChooseColorA(&cc);
  if (ok) {
    *lpc = cc.rgbResult & 0x00FFFFFF;
    Tell(p, *lpc);
  } else if (callBack && p.shown != (start & 0x00FFFFFF)) {
    callBack->ColorChanged(start, TRUE);  // back to where the user started
  }
  if (callBack) callBack->BeingDestroyed(spos ? *spos : IPoint2(0, 0));
  lastPicker.result = ok ? TRUE : FALSE;
  return ok ? TRUE : FALSE;
}
