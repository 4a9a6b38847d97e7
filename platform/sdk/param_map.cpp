/*
 * Shows parameter blocks in dialog rollups and carries values both ways between controls and
 * block. CreateParamDlgs opens one map per descriptor flagged for automatic interface and gathers
 * them in a master dialog. The window's user data leads from a message back to its map. A change
 * in a bound control is stored in the block first, which refreshes the map's controls, and the
 * message then goes on to the user's procedure. Block, map and class descriptor point at one
 * another, so opening, switching and destroying must keep those links in step.
 */
#include "platform/sdk/param_map.h"

#include <algorithm>

#include "platform/sdk/spinner_control.h"

namespace {

class ParamMap;

// The master dialog: the automatic rollups of one object plus secondary dialogs that it
// owns (a map's UV generator, for example).
class AutoMParamDlg : public IAutoMParamDlg {
 public:
  AutoMParamDlg(ClassDesc2* cd, ReferenceTarget* thing, IMtlParams* ip) : cd_(cd), thing_(thing), ip_(ip) {}

  Class_ID ClassID() override { return cd_ ? cd_->ClassID() : Class_ID(); }
  void SetThing(ReferenceTarget* m) override;
  ReferenceTarget* GetThing() override { return thing_; }
  void SetTime(TimeValue t) override;
  void ReloadDialog() override;
  void DeleteThis() override;
  void ActivateDlg(BOOL onOff) override {
    for (ParamDlg* d : dlgs_) d->ActivateDlg(onOff);
  }
  // Takes ownership: DeleteThis of the master also ends the dialogs added here.
  void AddDlg(ParamDlg* dlg) override {
    if (dlg) dlgs_.push_back(dlg);
  }
  int NumDlgs() override { return int(dlgs_.size()); }
  ParamDlg* GetDlg(int i) override { return i >= 0 && i < NumDlgs() ? dlgs_[size_t(i)] : nullptr; }

  // Filled by CreateParamDlgs in the order of the descriptors; the master owns these maps and
  // destroys them in DeleteThis.
  std::vector<IParamMap2*> maps;

 private:
  ClassDesc2* cd_;
  ReferenceTarget* thing_;
  IMtlParams* ip_;
  std::vector<ParamDlg*> dlgs_;
};

INT_PTR CALLBACK ParamMapDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

class ParamMap : public IParamMap2 {
 public:
  ParamMap(ParamBlockDesc2* pbd, IParamBlock2* pb, IMtlParams* ip, ParamMap2UserDlgProc* proc)
      : desc_(pbd), pb_(pb), ip_(ip), proc_(proc) {}
  ~ParamMap() override;

  HWND GetHWnd() override { return hWnd_; }
  IParamBlock2* GetParamBlock() override { return pb_; }
  ParamBlockDesc2* GetDesc() override { return desc_; }
  void Invalidate() override;
  void Invalidate(ParamID id, int tabIndex = -1) override;
  void Enable(ParamID id, BOOL onOff, int tabIndex = -1) override;
  void SetUserDlgProc(ParamMap2UserDlgProc* proc = nullptr) override;
  ParamMap2UserDlgProc* GetUserDlgProc() override { return proc_; }
  void SetParamBlock(IParamBlock2* pb) override;
  void SetThing(ReferenceTarget* m) override;

  bool Open(HINSTANCE hInst, const TCHAR* dlgTemplate, const TCHAR* title, DWORD flags);
  INT_PTR Message(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
  void Attach(HWND hDlg);
  void Detach() {
    if (hWnd_) SetWindowLongPtr(hWnd_, GWLP_USERDATA, 0);
    hWnd_ = nullptr;
  }

 private:
  TimeValue Now() { return ip_ ? ip_->GetTime() : 0; }
  void ShowValue(const ParamDef& d);
  // The parameter a control of the rollup shows, and which of its controls it is.
  const ParamDef* Owner(int ctrlID, int* which);
  INT_PTR ToUser(UINT msg, WPARAM wParam, LPARAM lParam);

  ParamBlockDesc2* desc_;
  IParamBlock2* pb_;
  IMtlParams* ip_;
  ParamMap2UserDlgProc* proc_;
  HWND hWnd_ = nullptr;
  // True while Open creates the window. SetUserDlgProc then just stores the procedure, because the
  // WM_INITDIALOG that ParamMapDlgProc forwards after Attach goes to whatever proc_ holds by then.
  bool opening_ = false;
};

// The links from block and class descriptor go first, so that neither leads to a map that is going
// away. The user data is cleared before the window is destroyed, so messages sent during
// destruction find no map and do not reach the user's procedure. That procedure is deleted last,
// after the descriptor has let go of it.
ParamMap::~ParamMap() {
  if (pb_ && pb_->GetMap() == this) pb_->SetMap(nullptr);
  ClassDesc2* cd = desc_ ? desc_->cd : nullptr;
  if (cd) cd->paramMaps.erase(std::remove(cd->paramMaps.begin(), cd->paramMaps.end(), this), cd->paramMaps.end());
  HWND w = hWnd_;
  hWnd_ = nullptr;
  if (w) {
    SetWindowLongPtr(w, GWLP_USERDATA, 0);
    if (ip_) ip_->DeleteRollupPage(w);
    else DestroyWindow(w);
  }
  // The procedure ends with its rollup; the descriptor must not hand it to the next one.
  ParamMap2UserDlgProc* proc = proc_;
  proc_ = nullptr;
  if (proc && desc_ && desc_->GetUserDlgProc() == proc) desc_->dlgProc = nullptr;
  if (proc) proc->DeleteThis();
}

// On failure the links made here stay in place for the destructor to undo, so the caller must
// delete the map, as CreateMParamMap2 does.
bool ParamMap::Open(HINSTANCE hInst, const TCHAR* dlgTemplate, const TCHAR* title, DWORD flags) {
  // Registered before the window exists, so that WM_INITDIALOG already finds the rollup
  // through the block and the class descriptor.
  if (desc_ && desc_->cd) desc_->cd->paramMaps.push_back(this);
  if (pb_) pb_->SetMap(this);
  opening_ = true;
  HWND w = ip_ ? ip_->AddRollupPage(hInst, dlgTemplate, ParamMapDlgProc, title, LPARAM(this), flags)
               : CreateDialogParam(hInst, dlgTemplate, nullptr, ParamMapDlgProc, LPARAM(this));
  opening_ = false;
  if (!w) {
    hWnd_ = nullptr;
    proc_ = nullptr;  // never shown: the caller keeps its procedure
    return false;
  }
  if (!hWnd_) Attach(w);  // a page that did not pass WM_INITDIALOG through us
  return true;
}

// Binds the controls as the descriptor lists them, shows the block's values and greys the
// parameters declared disabled.
void ParamMap::Attach(HWND hDlg) {
  // Set before the loop, because ShowValue and Enable do nothing without a window.
  hWnd_ = hDlg;
  SetWindowLongPtr(hDlg, GWLP_USERDATA, LONG_PTR(this));
  if (!desc_) return;
  for (const ParamDef& d : desc_->paramdefs) {
    if (d.ctrl_type == TYPE_SPINNER && d.ctrl_count == 2) {
      // Control 0 of a spinner parameter is the edit field and control 1 the spinner itself, in
      // the order the descriptor lists them.
      ISpinnerControl* spin = GetISpinner(GetDlgItem(hDlg, d.ctrl_IDs[1]));
      if (spin) {
        if (d.type == TYPE_FLOAT) spin->SetLimits(d.range_low_f, d.range_high_f, FALSE);
        else if (d.has_range) spin->SetLimits(float(d.range_low_i), float(d.range_high_i), FALSE);
        spin->SetScale(d.scale);
        spin->LinkToEdit(GetDlgItem(hDlg, d.ctrl_IDs[0]), EditSpinnerType(d.edit_type));
        ReleaseISpinner(spin);
      }
    }
    ShowValue(d);
    if (!d.enabled) Enable(d.ID, FALSE);
  }
}

void ParamMap::ShowValue(const ParamDef& d) {
  if (!hWnd_ || !pb_) return;
  TimeValue t = Now();
  switch (d.ctrl_type) {
    case TYPE_SPINNER: {
      ISpinnerControl* spin = GetISpinner(GetDlgItem(hWnd_, d.ctrl_IDs[1]));
      if (!spin) return;
      if (d.type == TYPE_FLOAT) spin->SetValue(pb_->GetFloat(d.ID, t), FALSE);
      else spin->SetValue(pb_->GetInt(d.ID, t), FALSE);
      ReleaseISpinner(spin);
      break;
    }
    case TYPE_RADIO: {
      int v = pb_->GetInt(d.ID, t);
      for (int i = 0; i < d.ctrl_count; i++) {
        // A button stands for its declared value, or for its position if no values were given.
        // With values 10, 20, 30 a stored 20 checks the second button; without values a stored 1
        // does. A stored value that matches no button leaves the group unchecked.
        int value = i < d.val_count ? d.vals[i] : i;
        CheckDlgButton(hWnd_, d.ctrl_IDs[i], value == v ? BST_CHECKED : BST_UNCHECKED);
      }
      break;
    }
    case TYPE_SINGLECHEKBOX:
    case TYPE_CHECKBUTTON:
      CheckDlgButton(hWnd_, d.ctrl_IDs[0], pb_->GetInt(d.ID, t) ? BST_CHECKED : BST_UNCHECKED);
      break;
    default:
      break;
  }
}

void ParamMap::Invalidate() {
  if (!desc_) return;
  for (const ParamDef& d : desc_->paramdefs) ShowValue(d);
}

void ParamMap::Invalidate(ParamID id, int) {
  const ParamDef* d = desc_ ? desc_->GetParamDefByID(id) : nullptr;
  if (d) ShowValue(*d);
}

void ParamMap::Enable(ParamID id, BOOL onOff, int) {
  const ParamDef* d = desc_ ? desc_->GetParamDefByID(id) : nullptr;
  if (!d || !hWnd_) return;
  // Covers the parameter's whole set of controls, so a spinner and its edit field are switched
  // together.
  for (int i = 0; i < d->ctrl_count; i++) {
    HWND c = GetDlgItem(hWnd_, d->ctrl_IDs[i]);
    if (c) EnableWindow(c, onOff);
  }
}

// A procedure installed on an open rollup starts as if the rollup had just been built.
void ParamMap::SetUserDlgProc(ParamMap2UserDlgProc* proc) {
  proc_ = proc;
  if (proc_ && hWnd_ && !opening_) proc_->DlgProc(Now(), this, hWnd_, WM_INITDIALOG, 0, 0);
}

// The old block's link is cut only if it still points here, since another map may have taken that
// block over. A null block leaves the controls showing their last values. The block's destructor
// comes through here with null.
void ParamMap::SetParamBlock(IParamBlock2* pb) {
  if (pb_ == pb) return;
  if (pb_ && pb_->GetMap() == this) pb_->SetMap(nullptr);
  pb_ = pb;
  if (pb_) pb_->SetMap(this);
  Invalidate();
  if (proc_) proc_->SetParamBlock(pb_);
}

void ParamMap::SetThing(ReferenceTarget* m) {
  IParamBlock2* pb = nullptr;
  if (m && desc_) pb = m->GetParamBlockByID(desc_->ID);
  // The block is switched before the procedure hears of the new object, so in its SetThing the map
  // already has the matching block.
  SetParamBlock(pb);
  if (proc_) proc_->SetThing(m);
}

// Leaves which untouched when no parameter owns the control. The first match wins, so control
// identifiers should be unique within a descriptor.
const ParamDef* ParamMap::Owner(int ctrlID, int* which) {
  if (!desc_) return nullptr;
  for (const ParamDef& d : desc_->paramdefs)
    for (int i = 0; i < d.ctrl_count; i++)
      if (d.ctrl_IDs[i] == ctrlID) {
        *which = i;
        return &d;
      }
  return nullptr;
}

INT_PTR ParamMap::ToUser(UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc_ ? proc_->DlgProc(Now(), this, hWnd_, msg, wParam, lParam) : FALSE;
}

INT_PTR ParamMap::Message(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  TimeValue t = Now();
  int which = -1;
  switch (msg) {
    case WM_COMMAND: {
      const ParamDef* d = Owner(LOWORD(wParam), &which);
      if (d && pb_ && HIWORD(wParam) == BN_CLICKED) {
        if (d->ctrl_type == TYPE_RADIO) {
          // The inverse of the mapping in ShowValue. A click on the button whose value is already
          // stored makes no change and sends no notification; the buttons are just redrawn from
          // the block.
          int value = which < d->val_count ? d->vals[which] : which;
          // Stored first: the user's procedure reads the block when the command arrives.
          if (pb_->GetInt(d->ID, t) != value) pb_->SetValue(d->ID, t, value);
          else ShowValue(*d);
        } else if (d->ctrl_type == TYPE_SINGLECHEKBOX || d->ctrl_type == TYPE_CHECKBUTTON) {
          pb_->SetValue(d->ID, t, IsDlgButtonChecked(hWnd_, d->ctrl_IDs[0]) == BST_CHECKED ? 1 : 0);
        }
      }
      return ToUser(msg, wParam, lParam);
    }
    case CC_SPINNER_CHANGE: {
      const ParamDef* d = Owner(LOWORD(wParam), &which);
      ISpinnerControl* spin = reinterpret_cast<ISpinnerControl*>(lParam);
      if (d && pb_ && d->ctrl_type == TYPE_SPINNER && spin) {
        // The parameter's type picks the SetValue overload; the block refuses a float for an
        // integer parameter and the reverse.
        if (d->type == TYPE_FLOAT) pb_->SetValue(d->ID, t, spin->GetFVal());
        else pb_->SetValue(d->ID, t, spin->GetIVal());
      }
      return ToUser(msg, wParam, lParam);
    }
    default:
      return ToUser(msg, wParam, lParam);
  }
}

// Creation passes the map in lParam, and Attach stores it in the window for later messages.
// Messages that arrive before WM_INITDIALOG, or after the link is cleared, find no map and are
// left to the default handling.
INT_PTR CALLBACK ParamMapDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    ParamMap* map = reinterpret_cast<ParamMap*>(lParam);
    if (!map) return TRUE;
    map->Attach(hDlg);
    map->Message(hDlg, msg, wParam, lParam);
    return TRUE;
  }
  ParamMap* map = reinterpret_cast<ParamMap*>(GetWindowLongPtr(hDlg, GWLP_USERDATA));
  if (!map) return FALSE;
  INT_PTR r = map->Message(hDlg, msg, wParam, lParam);
  // A rollup destroyed by someone else leaves the map without a window, not with a stale one.
  if (msg == WM_DESTROY) map->Detach();
  return r;
}

void AutoMParamDlg::SetThing(ReferenceTarget* m) {
  thing_ = m;
  for (IParamMap2* map : maps) map->SetThing(m);
  // A material or map is asked first to hand a secondary dialog its proper object; if it declines,
  // or m is of another kind, the dialog gets m itself.
  MtlBase* mtl = dynamic_cast<MtlBase*>(m);
  for (ParamDlg* d : dlgs_)
    if (!mtl || !mtl->SetDlgThing(d)) d->SetThing(m);
}

void AutoMParamDlg::SetTime(TimeValue t) {
  // The maps take no time argument: they read the current time from the interface they were opened
  // with.
  for (IParamMap2* map : maps) map->Invalidate();
  for (ParamDlg* d : dlgs_) d->SetTime(t);
}

void AutoMParamDlg::ReloadDialog() {
  for (IParamMap2* map : maps) map->Invalidate();
  for (ParamDlg* d : dlgs_) d->ReloadDialog();
}

// Ends the rollups, then the secondary dialogs, then the object itself, so the master must not be
// used after this call.
void AutoMParamDlg::DeleteThis() {
  for (IParamMap2* map : maps) DestroyMParamMap2(map);
  maps.clear();
  for (ParamDlg* d : dlgs_) d->DeleteThis();
  dlgs_.clear();
  delete this;
}

}  // namespace

// Returns null if the window cannot be made, and the caller then still owns dlgProc. On success
// the map owns it and deletes it at the end.
IParamMap2* CreateMParamMap2(ParamBlockDesc2* pbd, IParamBlock2* pb, IMtlParams* ip, HINSTANCE hInst,
                             const TCHAR* dlgTemplate, const TCHAR* title, DWORD flags,
                             ParamMap2UserDlgProc* dlgProc) {
  ParamMap* map = new ParamMap(pbd, pb, ip, dlgProc);
  if (!map->Open(hInst, dlgTemplate, title, flags)) {
    delete map;
    return nullptr;
  }
  return map;
}

void DestroyMParamMap2(IParamMap2* m) { delete m; }

IAutoMParamDlg* ClassDesc2::CreateParamDlgs(HWND hwMtlEdit, IMtlParams* imp, ReferenceTarget* obj) {
  (void)hwMtlEdit;
  AutoMParamDlg* master = new AutoMParamDlg(this, obj, imp);
  HINSTANCE inst = HInstance();
  for (ParamBlockDesc2* pbd : pbDescs) {
    // With a null object the master is still returned, but without rollups. If just the block is
    // null, its rollup opens without values.
    if (!(pbd->flags & P_AUTO_UI) || !obj) continue;
    IParamBlock2* pb = obj->GetParamBlockByID(pbd->ID);
    char title[256] = "";
    if (pbd->title) LoadString(inst, UINT(pbd->title), title, int(sizeof title));
    IParamMap2* map = CreateMParamMap2(pbd, pb, imp, inst, MAKEINTRESOURCE(pbd->dlg_template), title,
                                       DWORD(pbd->rollup_flags), pbd->GetUserDlgProc());
    // A rollup that failed to open is left out, and the remaining descriptors still get theirs.
    if (map) master->maps.push_back(map);
  }
  return master;
}

// Installs the procedure on the descriptor and on the rollup opened last for it, the one the
// host shows; rollups opened earlier keep theirs, and with it the object they were opened for.
void ParamBlockDesc2::SetUserDlgProc(ParamMap2UserDlgProc* proc) {
  dlgProc = proc;
  if (!cd) return;
  // Open appends to paramMaps, so the search from the back meets the newest rollup first. If none
  // is open, the stored procedure waits for the next one CreateParamDlgs makes.
  for (auto it = cd->paramMaps.rbegin(); it != cd->paramMaps.rend(); ++it)
    if ((*it)->GetDesc() == this) {
      (*it)->SetUserDlgProc(proc);
      return;
    }
}
