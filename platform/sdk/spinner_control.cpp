/*
 * Gives an existing spinner window a value, limits and an optional linked edit box by subclassing
 * it. GetISpinner creates the state on first use, stores it in the window's user data and puts
 * SpinnerWrapProc in front of the original procedure; later calls return the same object. An arrow
 * click steps the value, rewrites the edit's text and sends messages to the parent with the
 * interface pointer in lParam. The state is deleted with the window, so the pointer must not be
 * used after that.
 */
#include "platform/sdk/spinner_control.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kSpinnerClass = "SpinnerControl";

class Spinner : public ISpinnerControl {
 public:
  Spinner(HWND w, WNDPROC inner) : hwnd_(w), inner_(inner) {}

  HWND GetHwnd() override { return hwnd_; }
  BOOL IsEnabled() override { return IsWindowEnabled(hwnd_); }
  void Enable(BOOL onOff) override {
    EnableWindow(hwnd_, onOff);
    if (edit_) EnableWindow(edit_, onOff);
  }
  void Disable() override { Enable(FALSE); }
  float GetFVal() override { return value_; }
  // Rounds halves away from zero, as the cast alone would truncate: 2.5 gives 3 and -2.5 gives -3.
  int GetIVal() override { return int(value_ < 0 ? value_ - 0.5f : value_ + 0.5f); }
  void SetScale(float s) override { scale_ = s; }
  void SetValue(float v, int notify) override {
    value_ = Clamp(v);
    Show();
    if (notify) Notify(CC_SPINNER_CHANGE);
  }
  void SetValue(int v, int notify) override { SetValue(float(v), notify); }
  void SetLimits(float lo, float hi, int limitCurValue) override {
    lo_ = lo;
    hi_ = hi;
    if (limitCurValue) value_ = Clamp(value_);
  }
  void SetLimits(int lo, int hi, int limitCurValue) override { SetLimits(float(lo), float(hi), limitCurValue); }
  void LinkToEdit(HWND hEdit, EditSpinnerType type) override {
    edit_ = hEdit;
    type_ = type;
    Show();
  }

  WNDPROC inner() const { return inner_; }

  // One arrow click: up in the upper half, down in the lower.
  void Step(bool up) {
    // The parent hears of the press while the old value still stands, and of the change once value
    // and text are both new. A step stopped by a limit still sends all three messages.
    Notify(CC_SPINNER_BUTTONDOWN);
    value_ = Clamp(up ? value_ + scale_ : value_ - scale_);
    Show();
    Notify(CC_SPINNER_CHANGE);
    Notify(CC_SPINNER_BUTTONUP);
  }

 private:
  float Clamp(float v) const { return v < lo_ ? lo_ : (v > hi_ ? hi_ : v); }
  void Show() {
    if (!edit_) return;
    char text[64];
    if (type_ == EDITTYPE_INT || type_ == EDITTYPE_POS_INT) {
      std::snprintf(text, sizeof text, "%d", GetIVal());
    } else {
      // Three decimals at most, at least one.
      std::snprintf(text, sizeof text, "%.3f", double(value_));
      // 2.500 is cut to 2.5, while 3.000 stops at 3.0 because the zero after the point stays.
      size_t n = std::strlen(text);
      while (n > 0 && text[n - 1] == '0' && n >= 2 && text[n - 2] != '.') text[--n] = 0;
    }
    SetWindowTextA(edit_, text);
  }
  void Notify(UINT msg) {
    HWND parent = GetParent(hwnd_);
    if (parent) SendMessageA(parent, msg, MAKEWPARAM(GetDlgCtrlID(hwnd_), 0), reinterpret_cast<LPARAM>(this));
  }

  HWND hwnd_;
  WNDPROC inner_;
  HWND edit_ = nullptr;
  EditSpinnerType type_ = EDITTYPE_FLOAT;
  float value_ = 0.0f, scale_ = 0.1f, lo_ = -3.4e38f, hi_ = 3.4e38f;
};

Spinner* Of(HWND h) { return reinterpret_cast<Spinner*>(GetWindowLongPtrA(h, GWLP_USERDATA)); }

// Wraps the spinner window's own procedure: the arrows and the state's lifetime are ours,
// the painting stays the window's.
LRESULT CALLBACK SpinnerWrapProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Spinner* s = Of(h);
  if (!s) return DefWindowProcA(h, msg, wp, lp);
  WNDPROC inner = s->inner();
  switch (msg) {
    case WM_LBUTTONDOWN: {
      RECT r;
      GetClientRect(h, &r);
      // In a client area 20 high, y = 9 steps up and y = 10 steps down.
      s->Step(int(short(HIWORD(lp))) < (r.top + r.bottom) / 2);
      return 0;
    }
    case WM_NCDESTROY: {
      // Both window slots are reset before the delete so that no later message reaches freed
      // state. The final call uses the local copy of inner for the same reason.
      SetWindowLongPtrA(h, GWLP_USERDATA, 0);
      SetWindowLongPtrA(h, GWLP_WNDPROC, LONG_PTR(inner));
      delete s;
      return CallWindowProcA(inner, h, msg, wp, lp);
    }
    default:
      return CallWindowProcA(inner, h, msg, wp, lp);
  }
}

// A spinner window runs the registered class's procedure, or ours around it.
bool IsSpinner(HWND h) {
  if (!h) return false;
  WNDPROC proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(h, GWLP_WNDPROC));
  if (proc == SpinnerWrapProc) return true;
  WNDCLASSA wc = {};
  // A spinner already subclassed by other code matches neither test, so GetISpinner returns null
  // for it.
  return GetClassInfoA(nullptr, kSpinnerClass, &wc) && proc == wc.lpfnWndProc;
}

}  // namespace

ISpinnerControl* GetISpinner(HWND hCtrl) {
  if (!IsSpinner(hCtrl)) return nullptr;
  Spinner* s = Of(hCtrl);
  if (!s) {
    WNDPROC inner = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hCtrl, GWLP_WNDPROC));
    s = new Spinner(hCtrl, inner);
    // The state goes in before the procedure, because SpinnerWrapProc without it would hand
    // messages to DefWindowProcA instead of the spinner's own procedure.
    SetWindowLongPtrA(hCtrl, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
    SetWindowLongPtrA(hCtrl, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SpinnerWrapProc));
  }
  return s;
}

// Value, limits and linked edit outlive a release and are there again at the next GetISpinner.
void ReleaseISpinner(ISpinnerControl*) {}
