/*
 * Runs the rollup page that edits a UV generator's offsets, tiling and angle through five
 * spinners. CreateStdUVGenDlg makes the dialog object and opens the page; WM_INITDIALOG brings the
 * object to Proc, and Attach ties it to the window and prepares the spinners. From then on
 * ReloadDialog carries the generator's values to the spinners, and CC_SPINNER_CHANGE carries a
 * changed value back.
 */
#include "platform/sdk/uvgen_dlg.h"

#include "platform/sdk/param_map.h"
#include "platform/sdk/spinner_control.h"
#include "platform/sdk/std_uvgen_resource.h"

namespace {

constexpr float kDegrees = 57.29577951308232f;

// The platform library's own module: its resources hold the page's template.
HINSTANCE PlatformInstance() {
  HMODULE h = nullptr;
  // A function's address identifies the module, and the reference count is left alone, so there is
  // nothing to release.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&CreateStdUVGenDlg), &h);
  return h;
}

struct Field {
  int edit, spin;
  float low, high, scale;
};
// The row order must match the case numbers in Get and Set. The limits of the last row are in
// degrees.
const Field kFields[] = {
    {IDC_UOFFS_EDIT, IDC_UOFFS_SPIN, -100000.0f, 100000.0f, 0.01f},
    {IDC_VOFFS_EDIT, IDC_VOFFS_SPIN, -100000.0f, 100000.0f, 0.01f},
    {IDC_USCL_EDIT, IDC_USCL_SPIN, -100000.0f, 100000.0f, 0.01f},
    {IDC_VSCL_EDIT, IDC_VSCL_SPIN, -100000.0f, 100000.0f, 0.01f},
    {IDC_ANGLE_EDIT, IDC_ANGLE_SPIN, -360000.0f, 360000.0f, 0.1f},
};

class StdUVGenDlg : public ParamDlg {
 public:
  StdUVGenDlg(StdUVGen* gen, IMtlParams* ip) : gen_(gen), ip_(ip) {}

  Class_ID ClassID() override { return Class_ID(STDUV_CLASS_ID, 0); }
  void SetThing(ReferenceTarget* m) override {
    gen_ = static_cast<StdUVGen*>(m);
    ReloadDialog();
  }
  ReferenceTarget* GetThing() override { return gen_; }
  void SetTime(TimeValue) override { ReloadDialog(); }
  void ReloadDialog() override {
    for (int i = 0; i < 5; i++) Show(i);
  }
  void DeleteThis() override {
    if (page_ && ip_) {
      // Detached first, so that messages sent while the page is being deleted find no object in
      // Proc.
      SetWindowLongPtrA(page_, GWLP_USERDATA, 0);
      ip_->DeleteRollupPage(page_);
    }
    delete this;
  }
  void ActivateDlg(BOOL) override {}

  void Open() {
    if (ip_) ip_->AddRollupPage(PlatformInstance(), MAKEINTRESOURCE(IDD_STDUVGEN), Proc, "Coordinates", LPARAM(this));
  }

 private:
  TimeValue Now() { return ip_ ? ip_->GetTime() : 0; }
  float Get(int i) {
    TimeValue t = Now();
    if (!gen_) return 0.0f;
    switch (i) {
      case 0: return gen_->GetUOffs(t);
      case 1: return gen_->GetVOffs(t);
      case 2: return gen_->GetUScl(t);
      case 3: return gen_->GetVScl(t);
      // The generator keeps radians and the page shows degrees: 1.5708 appears as about 90, and
      // Set divides by the same factor.
      default: return gen_->GetAng(t) * kDegrees;
    }
  }
  void Set(int i, float v) {
    TimeValue t = Now();
    if (!gen_) return;
    switch (i) {
      case 0: gen_->SetUOffs(v, t); break;
      case 1: gen_->SetVOffs(v, t); break;
      case 2: gen_->SetUScl(v, t); break;
      case 3: gen_->SetVScl(v, t); break;
      default: gen_->SetAng(v / kDegrees, t); break;
    }
  }
  void Show(int i) {
    ISpinnerControl* s = page_ ? GetISpinner(GetDlgItem(page_, kFields[i].spin)) : nullptr;
    if (!s) return;
    // Without notification, or the value would come back through Proc and Set as if the user had
    // changed it.
    s->SetValue(Get(i), FALSE);
    ReleaseISpinner(s);
  }
  void Attach(HWND page) {
    // page_ is set first because Show works through it, and the limits precede ReloadDialog
    // because SetValue clamps to them.
    page_ = page;
    SetWindowLongPtrA(page, GWLP_USERDATA, LONG_PTR(this));
    for (const Field& f : kFields) {
      ISpinnerControl* s = GetISpinner(GetDlgItem(page, f.spin));
      if (!s) continue;
      s->SetLimits(f.low, f.high, FALSE);
      s->SetScale(f.scale);
      s->LinkToEdit(GetDlgItem(page, f.edit), EDITTYPE_FLOAT);
      ReleaseISpinner(s);
    }
    ReloadDialog();
  }

  static INT_PTR CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
      reinterpret_cast<StdUVGenDlg*>(lp)->Attach(h);
      return TRUE;
    }
    // Null until Attach has stored the pointer and again after DeleteThis has cleared it.
    auto* dlg = reinterpret_cast<StdUVGenDlg*>(GetWindowLongPtrA(h, GWLP_USERDATA));
    if (!dlg || msg != CC_SPINNER_CHANGE) return FALSE;
    auto* spin = reinterpret_cast<ISpinnerControl*>(lp);
    for (int i = 0; i < 5; i++)
      if (kFields[i].spin == LOWORD(wp) && spin) dlg->Set(i, spin->GetFVal());
    return TRUE;
  }

  StdUVGen* gen_;
  IMtlParams* ip_;
  HWND page_ = nullptr;
};

}  // namespace

ParamDlg* CreateStdUVGenDlg(StdUVGen* gen, HWND, IMtlParams* imp) {
  StdUVGenDlg* dlg = new StdUVGenDlg(gen, imp);
  dlg->Open();
  return dlg;
}
