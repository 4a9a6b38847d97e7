/*
 * Runs the map's parameter rollup: it attaches the gradient control to a map, enables the controls
 * that the chosen layers use, and fills parameters with random values on request. CreateParamDlg
 * makes a procedure for the map and gives it to the block descriptor; the rollup's messages then
 * arrive in DlgProc. The work goes through the map's parameter block, from which RefreshEnables
 * reads the layer choice again after each change. SetThing moves an open rollup to another map.
 */
#include "host/param_dialog.h"

#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include "host/param_block.h"
#include "host/plugin.h"
#include "host/texmap.h"
#include "resources/resource.h"

ParamDlg* uvGenDlg = nullptr;

namespace {

// The value that the third radio button of either layer type group stores.
constexpr int kCurvy = 2;

// The procedures of CreateParamDlg. The host never frees them (their DeleteThis does
// nothing), so the module does: once neither the descriptor nor an open rollup holds one,
// when the next is made, and the rest when the module unloads.
std::vector<std::unique_ptr<VelmaraDlgProc>>& Procedures() {
  static std::vector<std::unique_ptr<VelmaraDlgProc>> procs;
  return procs;
}

// The open rollup that runs proc, or null.
IParamMap2* RollupOf(const VelmaraDlgProc* proc) {
  for (int i = 0; i < velmaraClassDesc.NumParamMaps(); i++)
    if (IParamMap2* m = velmaraClassDesc.GetParamMap(i); m && m->GetUserDlgProc() == proc) return m;
  return nullptr;
}

// Must run after the descriptor has been given the newest procedure; before that nothing holds the
// new one, and it would be erased here.
void FreeUnheldProcedures() {
  auto& procs = Procedures();
  std::erase_if(procs, [](const std::unique_ptr<VelmaraDlgProc>& p) {
    return p.get() != velmaraParamBlockDesc.GetUserDlgProc() && !RollupOf(p.get());
  });
}

// draw / (max + 1) * factor + addend in double precision, rounded once to float.
float Spread(int draw, float factor, float addend) {
  // The divisor is one more than the largest draw, so unit stays below 1. With factor 75 and
  // addend 15, a draw of 0 gives 15 and a unit of 0.5 gives 52.5.
  double unit = double(draw) / (double(Random::s_rand_max) + 1.0);
  return float(unit * double(factor) + double(addend));
}

Random SeededNow() {
  Random r;
  r.srand((unsigned int)std::time(nullptr));
  return r;
}

}  // namespace

// While the user data is null, messages are answered with 0 and get no default processing.
LRESULT CALLBACK GradientControlProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* map = reinterpret_cast<VelmaraTexmap*>(GetWindowLongPtr(hWnd, GWLP_USERDATA));
  return map ? map->HandleGradientMessage(hWnd, message, wParam, lParam) : 0;
}

BOOL VelmaraDlgProc::DlgProc(TimeValue t, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      // The editor finds its map through the user data, so that goes in first.
      HWND control = GetDlgItem(hWnd, IDC_GRADIENT);
      SetWindowLongPtr(control, GWLP_USERDATA, LONG_PTR(texmap));
      SetWindowLongPtr(control, GWLP_WNDPROC, LONG_PTR(GradientControlProc));
      RefreshEnables(t);
      break;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_SINGLE: case IDC_DOUBLE:
        case IDC_L1_SIMPLE: case IDC_L1_BLOTCHY: case IDC_L1_CURVY:
        case IDC_L2_SIMPLE: case IDC_L2_BLOTCHY: case IDC_L2_CURVY:
          RefreshEnables(t);
          break;
        case IDC_MUTATE_LAYERS:
          MutateLayers(t);
          // The draws may have changed the layer types and the count, on which the enable states
          // depend.
          RefreshEnables(t);
          break;
        case IDC_MUTATE_SPACE:
          MutateSpace(t);
          RefreshEnables(t);
          break;
        default:
          break;
      }
      break;
    case WM_REFRESH_ENABLES:
      RefreshEnables(t);
      break;
    default:
      break;
  }
  return FALSE;
}

// The cast is unchecked, so m must be a VelmaraTexmap or null. Without an open rollup the map is
// only remembered, and WM_INITDIALOG attaches it later.
void VelmaraDlgProc::SetThing(ReferenceTarget* m) {
  texmap = static_cast<VelmaraTexmap*>(m);
  IParamMap2* map = RollupOf(this);
  HWND rollup = map ? map->GetHWnd() : nullptr;
  if (!rollup) return;
  SetWindowLongPtr(GetDlgItem(rollup, IDC_GRADIENT), GWLP_USERDATA, LONG_PTR(m));
  // SetThing is given no time, but RefreshEnables needs one; sent as a message, the request
  // reaches DlgProc together with the time.
  SendMessage(rollup, WM_REFRESH_ENABLES, 0, 0);
}

void VelmaraDlgProc::RefreshEnables(TimeValue t) {
  if (!texmap || !texmap->pblock) return;
  IParamBlock2* pb = texmap->pblock;
  int layer1 = 0, layer2 = 0, count = 0;
  // GetValue needs an interval to narrow; nothing here reads it afterwards.
  Interval valid = FOREVER;
  pb->GetValue(pb_layer1type, t, layer1, valid, 0);
  pb->GetValue(pb_layer2type, t, layer2, valid, 0);
  pb->GetValue(pb_layercount, t, count, valid, 0);
  IParamMap2* map = pb->GetMap();
  if (!map) return;
  // Either type counts, also while layer 2 is not in use.
  map->Enable(pb_curvyness, layer1 == kCurvy || layer2 == kCurvy, 0);
  // A count of 0 is the single layer, which leaves the second layer's type and seed without use.
  map->Enable(pb_layer2type, count != 0, 0);
  map->Enable(pb_seed2, count != 0, 0);
}

void VelmaraDlgProc::MutateLayers(TimeValue t) {
  if (!texmap || !texmap->pblock) return;
  IParamBlock2* pb = texmap->pblock;
  Random r = SeededNow();
  // One draw just before each value, in this order.
  pb->SetValue(pb_layer1type, t, r.rand() % 3, 0);
  pb->SetValue(pb_layer2type, t, r.rand() % 3, 0);
  pb->SetValue(pb_layercount, t, r.rand() % 2, 0);
  // Both seeds land between 15 and 90, well inside the descriptor's range of 0 to 9000.
  pb->SetValue(pb_seed1, t, Spread(r.rand(), 75.0f, 15.0f), 0);
  pb->SetValue(pb_seed2, t, Spread(r.rand(), 75.0f, 15.0f), 0);
}

// Coverage lands between 1 and 10, the scales between 0.1 and 20, and curvyness between 0.1 and 8.
// The addends keep each value above zero; the shifts stay as they are.
void VelmaraDlgProc::MutateSpace(TimeValue t) {
  if (!texmap || !texmap->pblock) return;
  IParamBlock2* pb = texmap->pblock;
  Random r = SeededNow();
  pb->SetValue(pb_coverage, t, Spread(r.rand(), 9.0f, 1.0f), 0);
  pb->SetValue(pb_uscale, t, Spread(r.rand(), 19.9f, 0.1f), 0);
  pb->SetValue(pb_vscale, t, Spread(r.rand(), 19.9f, 0.1f), 0);
  pb->SetValue(pb_curvyness, t, Spread(r.rand(), 7.9f, 0.1f), 0);
}

ParamDlg* VelmaraTexmap::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
  // Kept in the global because SetDlgThing recognises the UV dialog by comparing with it.
  uvGenDlg = uvGen->CreateParamDlg(hwMtlEdit, imp);
  IAutoMParamDlg* masterDlg = velmaraClassDesc.CreateParamDlgs(hwMtlEdit, imp, this);
  if (masterDlg && uvGenDlg) masterDlg->AddDlg(uvGenDlg);
  VelmaraDlgProc* proc = new (std::nothrow) VelmaraDlgProc(this);
  velmaraParamBlockDesc.SetUserDlgProc(proc);
  if (proc) Procedures().emplace_back(proc);
  // By now the descriptor holds the new procedure, so the one it held before can go unless an open
  // rollup still runs it.
  FreeUnheldProcedures();
  return masterDlg;
}

// The UV dialog edits the generator, not the map, so it is handed this map's uvGen; FALSE tells
// the caller that the dialog was not dealt with here.
BOOL VelmaraTexmap::SetDlgThing(ParamDlg* dlg) {
  if (!dlg || dlg != uvGenDlg) return FALSE;
  dlg->SetThing(uvGen);
  return TRUE;
}
