// The texture map that the host sees for each "Velmara" map in a scene.
#pragma once

#include <atomic>
#include <cstdint>

#include "editor/gradient_control.h"
#include "editor/gradient_edit_state.h"
#include "engine/channels.h"
#include "engine/gradient.h"
#include "engine/pattern.h"
#include "host/host_api.h"
#include "host/module_ids.h"
#include "host/row_eval.h"

class VelmaraTexmap : public Texmap, public GradientOwner, public VelmaraRowEval {
 public:
  VelmaraTexmap();
  // Drops the viewport texture; the references go with the reference machinery.
  ~VelmaraTexmap() override;

  // Animatable
  void GetClassName(TSTR& s) override;
  Class_ID ClassID() override;
  SClass_ID SuperClassID() override;
  void DeleteThis() override;
  int NumSubs() override;
  Animatable* SubAnim(int i) override;
  TSTR SubAnimName(int i) override;
  int NumParamBlocks() override;
  IParamBlock2* GetParamBlock(int i) override;
  IParamBlock2* GetParamBlockByID(BlockID id) override;
  // Answers I_VELMARA_ROW_EVAL with the map's row interface.
  void* GetInterface(ULONG id) override;

  // ReferenceMaker, ReferenceTarget
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  // Takes a target of the kind the reference holds (a parameter block, a UV generator) or
  // null; refuses any other, so a malformed scene cannot install the wrong kind.
  void SetReference(int i, RefTargetHandle target) override;
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message) override;
  RefTargetHandle Clone(RemapDir& remap) override;

  // MtlBase
  ULONG LocalRequirements(int subMtlNum) override;
  void LocalMappingsRequired(int subMtlNum, BitArray& mapreq, BitArray& bumpreq) override;
  void Update(TimeValue t, Interval& valid) override;
  void Reset() override;
  Interval Validity(TimeValue t) override;
  ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override;
  BOOL SetDlgThing(ParamDlg* dlg) override;

  // Texmap
  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;
  Point3 EvalNormalPerturb(ShadeContext& sc) override;
  BOOL SupportTexDisplay() override;
  void ActivateTexDisplay(BOOL onoff) override;
  DWORD GetActiveTexHandle(TimeValue t, TexHandleMaker& thmaker) override;
  void GetUVTransform(Matrix3& uvtrans) override;
  int GetTextureTiling() override;
  int GetUVWSource() override;
  int GetMapChannel() override;
  UVGen* GetTheUVGen() override;

  // The map's own.
  void NotifyChanged() override;
  // Rows of points (row_eval.h).
  void EvalColorRow(const float* u, const float* v, int n, AColor* out) override;
  void EvalMonoRow(const float* u, const float* v, int n, float* out) override;
  void EvalValueRow(const float* u, const float* v, int n, float* out) override;
  void EvalUnclampedValueRow(const float* u, const float* v, int n, float* out) override;
  void ColorAtRow(const float* t, int n, AColor* out) override;
  void MonoAtRow(const float* t, int n, float* out) override;
  // The gradient editor's messages, on this map's gradient and edit state.
  LRESULT HandleGradientMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return HandleGradientControlMessage(*this, hWnd, message, wParam, lParam);
  }
  GradientTable& EditedGradient() override { return gradient; }
  GradientEditState& EditState() override { return editState; }
  bool MonoPreview() const override { return monoPreview.load(std::memory_order_relaxed) != 0; }
  HINSTANCE ResourceInstance() const override;
  void DiscardTexHandle();
  // The square preview of the pattern; null when no bitmap can be made.
  Bitmap* BuildBitmap(int size);
  // A preview channel: times 65535, clamped to 0..65535, truncated.
  static WORD ToChannel16(float c);
  AColor EvalPattern(float u, float v) { return ::EvalPattern(settings, gradient, u, v); }
  AColor EvalColorUV(float u, float v) { return ::EvalColorUV(settings, gradient, u, v); }
  float EvalMonoUV(float u, float v) { return ::EvalMonoUV(settings, gradient, u, v); }
  void ResetGradient() { ::ResetGradient(gradient); }

  Interval ivalid;
  PatternSettings settings;
  UVGen* uvGen = nullptr;
  TexHandle* texHandle = nullptr;
  Interval texHandleValid;
  ColorSampler<VelmaraTexmap> sampler;
  GradientTable gradient;
  GradientEditState editState;
  // Written by shading threads that may overlap; the last one wins.
  std::atomic<int32_t> monoPreview{0};
  IParamBlock2* pblock = nullptr;

 private:
  void SetMonoPreview(int32_t value);
  AColor EvalColorRecorded(ShadeContext& sc);
  void SampleMonoRow(const float* u, const float* v, int n, float* out);
  void StoreGBufID(ShadeContext& sc) {
    if (gbufID != 0) sc.SetGBufferID(int(gbufID));
  }
};
