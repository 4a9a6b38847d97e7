/*
 * Answers the host's calls on one map: identity, references, parameter caching, per-point shading
 * and whole-row evaluation. Parameter values flow from pblock through Update into settings, and
 * ivalid records the times for which that copy holds. Per-point shading hands the sampler to
 * uvGen, while the row methods take finished (u, v) or gradient positions and run the pattern code
 * directly. Both routes read settings as they stand, so Update must have run for the current time
 * first.
 */
#include "host/texmap.h"

#include "engine/pattern_batch.h"
#include "host/host_noise.h"

#include "host/param_block.h"
#include "host/param_table.h"
#include "host/plugin.h"
#include "resources/resource.h"

// The sampler needs its owner before any shading call uses it. Reset then finds uvGen still null
// and installs the default generator, which the shading and UV methods below use without a null
// test.
VelmaraTexmap::VelmaraTexmap() {
  ivalid = NEVER;
  texHandleValid = NEVER;
  sampler.owner = this;
  Reset();
}

VelmaraTexmap::~VelmaraTexmap() { DiscardTexHandle(); }

void VelmaraTexmap::GetClassName(TSTR& s) { s = LoadModuleString(IDS_CLASS_NAME); }
Class_ID VelmaraTexmap::ClassID() { return VELMARA_CLASS_ID; }
SClass_ID VelmaraTexmap::SuperClassID() { return TEXMAP_CLASS_ID; }
void VelmaraTexmap::DeleteThis() { delete this; }
int VelmaraTexmap::NumSubs() { return 1; }
Animatable* VelmaraTexmap::SubAnim(int) { return pblock; }
TSTR VelmaraTexmap::SubAnimName(int) { return TSTR(""); }
int VelmaraTexmap::NumParamBlocks() { return 1; }
IParamBlock2* VelmaraTexmap::GetParamBlock(int) { return pblock; }

IParamBlock2* VelmaraTexmap::GetParamBlockByID(BlockID id) {
  // Only the low 16 bits are compared, so 0xFFFF and -1 count as the same id.
  return int16_t(pblock->ID()) == int16_t(id) ? pblock : nullptr;
}

void* VelmaraTexmap::GetInterface(ULONG id) {
  // The row interface is a separate base, so its address can differ from the map's. The cast must
  // come before the conversion to void*, and the caller must cast back to VelmaraRowEval*.
  if (id == I_VELMARA_ROW_EVAL) return static_cast<VelmaraRowEval*>(this);
  return Texmap::GetInterface(id);
}

// Index 0 is the parameter block and 1 the UV generator. Reset and Clone pass the same numbers to
// ReplaceReference, so they must stay in step.
int VelmaraTexmap::NumRefs() { return 2; }

RefTargetHandle VelmaraTexmap::GetReference(int i) {
  if (i == 0) return pblock;
  if (i == 1) return uvGen;
  return nullptr;
}

void VelmaraTexmap::SetReference(int i, RefTargetHandle target) {
  if (i == 0) {
    if (!target || target->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID)
      pblock = static_cast<IParamBlock2*>(target);
  } else if (i == 1) {
    if (!target || target->SuperClassID() == UVGEN_CLASS_ID) uvGen = static_cast<UVGen*>(target);
  }
}

RefResult VelmaraTexmap::NotifyRefChanged(Interval, RefTargetHandle hTarget, PartID&, RefMessage message) {
  switch (message) {
    case REFMSG_CHANGE:
      ivalid = NEVER;
      if (hTarget == pblock)
        velmaraClassDesc.InvalidateUI(&velmaraParamBlockDesc, pblock->LastNotifyParamID(), -1);
      break;
    case REFMSG_UV_SYM_CHANGE:
      // The handle was created with the generator's symmetry flags, so it cannot outlive a change
      // to them.
      DiscardTexHandle();
      break;
    default:
      break;
  }
  return REF_SUCCEED;
}

ULONG VelmaraTexmap::LocalRequirements(int subMtlNum) { return uvGen->Requirements(subMtlNum); }

void VelmaraTexmap::LocalMappingsRequired(int subMtlNum, BitArray& mapreq, BitArray& bumpreq) {
  uvGen->MappingsRequired(subMtlNum, mapreq, bumpreq);
}

void VelmaraTexmap::Update(TimeValue t, Interval& valid) {
  if (!ivalid.InInterval(t)) {
    // Starts at all time, and each GetValue narrows it to the span where its value holds. If one
    // parameter is constant only over frames 0 to 10, the whole copy is read again at frame 11.
    ivalid = FOREVER;
    for (const VelmaraParamRow& p : kVelmaraParams) {
      // A row with a floatSetting member pointer fills a float field; otherwise its intSetting is
      // used.
      if (p.floatSetting) pblock->GetValue(p.id, t, settings.*p.floatSetting, ivalid, 0);
      else pblock->GetValue(p.id, t, settings.*p.intSetting, ivalid, 0);
    }
  }
  valid &= ivalid;
}

void VelmaraTexmap::Reset() {
  ivalid = NEVER;
  ResetGradient();
  monoPreview.store(0, std::memory_order_relaxed);
  if (uvGen) uvGen->Reset();
  else ReplaceReference(1, GetNewDefaultUVGen(), TRUE);
  velmaraClassDesc.MakeAutoParamBlocks(this);
}

Interval VelmaraTexmap::Validity(TimeValue t) {
  Interval v = NEVER;
  Update(t, v);
  // Returns ivalid rather than v, because v began as NEVER and intersecting it leaves it empty.
  return ivalid;
}

// The parameter rollup is built by the dialog code; until then the map has none.
// CreateParamDlg and SetDlgThing: param_dialog.cpp.

// Shading threads all touch monoPreview: storing only when it changes keeps its cache line
// shared instead of bouncing between cores.
void VelmaraTexmap::SetMonoPreview(int32_t value) {
  if (monoPreview.load(std::memory_order_relaxed) != value) monoPreview.store(value, std::memory_order_relaxed);
}

AColor VelmaraTexmap::EvalColor(ShadeContext& sc) {
  // Usually there is nothing to record (the preview flag already says colour and the map
  // has no G-buffer id): then the call goes straight on, without a frame.
  if (monoPreview.load(std::memory_order_relaxed) != 0 || gbufID != 0)
    return EvalColorRecorded(sc);
  return uvGen->EvalUVMap(sc, &sampler, TRUE);
}

// Kept out of line so that EvalColor's common path needs no frame of its own.
__attribute__((noinline)) AColor VelmaraTexmap::EvalColorRecorded(ShadeContext& sc) {
  SetMonoPreview(0);
  StoreGBufID(sc);
  return uvGen->EvalUVMap(sc, &sampler, TRUE);
}

float VelmaraTexmap::EvalMono(ShadeContext& sc) {
  SetMonoPreview(1);
  StoreGBufID(sc);
  return uvGen->EvalUVMapMono(sc, &sampler, TRUE);
}

Point3 VelmaraTexmap::EvalNormalPerturb(ShadeContext& sc) {
  StoreGBufID(sc);
  Point3 dPdu, dPdv;
  uvGen->GetBumpDP(sc, dPdu, dPdv);
  Point2 d = uvGen->EvalDeriv(sc, &sampler, TRUE);
  // Chain rule: the u and v slopes weight the two bump directions. With dPdu (1,0,0), dPdv (0,1,0)
  // and d (0.2,-0.5), the result is (0.2,-0.5,0).
  float x = dPdu.x * d.x + dPdv.x * d.y;
  float y = dPdu.y * d.x + dPdv.y * d.y;
  float z = dPdu.z * d.x + dPdv.z * d.y;
  return Point3(x, y, z);
}

BOOL VelmaraTexmap::SupportTexDisplay() { return TRUE; }
void VelmaraTexmap::GetUVTransform(Matrix3& uvtrans) { uvGen->GetUVTransform(uvtrans); }
int VelmaraTexmap::GetTextureTiling() { return uvGen->GetTextureTiling(); }
int VelmaraTexmap::GetUVWSource() { return uvGen->GetUVWSource(); }
int VelmaraTexmap::GetMapChannel() { return uvGen->GetMapChannel(); }
UVGen* VelmaraTexmap::GetTheUVGen() { return uvGen; }

HINSTANCE VelmaraTexmap::ResourceInstance() const { return moduleInstance; }

void VelmaraTexmap::NotifyChanged() {
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE, NOTIFY_ALL, TRUE, nullptr);
}

// Rows go through the pattern a chunk at a time, so the scratch stays on the stack.
namespace {
constexpr int kRowChunk = 64;
}

void VelmaraTexmap::EvalColorRow(const float* u, const float* v, int n, AColor* out) {
  SetMonoPreview(0);
  EvalPatternRow(HostNoiseBatch(), settings, gradient, u, v, n, out);
  // A second pass in place; out already holds colours, so this row needs no scratch.
  for (int i = 0; i < n; i++) out[i] = ApplyTransparency(settings, out[i]);
}

void VelmaraTexmap::SampleMonoRow(const float* u, const float* v, int n, float* out) {
  AColor c[kRowChunk];
  for (int i = 0; i < n; i += kRowChunk) {
    // The last chunk takes the remainder: n = 150 runs as 64, 64 and 22.
    int m = n - i < kRowChunk ? n - i : kRowChunk;
    EvalPatternRow(HostNoiseBatch(), settings, gradient, u + i, v + i, m, c);
    // The mean of the three channels, taken from the pattern's colour without ApplyTransparency.
    for (int k = 0; k < m; k++) out[i + k] = (c[k].r + c[k].g + c[k].b) * kOneThird;
  }
}

void VelmaraTexmap::EvalMonoRow(const float* u, const float* v, int n, float* out) {
  SetMonoPreview(1);
  SampleMonoRow(u, v, n, out);
}

void VelmaraTexmap::EvalValueRow(const float* u, const float* v, int n, float* out) {
  // A false return means there is no position to give, so the whole row is set to 0.
  if (!PatternPositionRow(HostNoiseBatch(), settings, u, v, n, out))
    for (int i = 0; i < n; i++) out[i] = 0.0f;
}

void VelmaraTexmap::EvalUnclampedValueRow(const float* u, const float* v, int n, float* out) {
  if (!PatternUnclampedPositionRow(HostNoiseBatch(), settings, u, v, n, out))
    for (int i = 0; i < n; i++) out[i] = 0.0f;
}

void VelmaraTexmap::ColorAtRow(const float* t, int n, AColor* out) {
  PatternColorAtRow(settings, gradient, t, n, out);
  for (int i = 0; i < n; i++) out[i] = ApplyTransparency(settings, out[i]);
}

// Averages as SampleMonoRow does, but starts from given positions, so neither noise nor (u, v) is
// involved.
void VelmaraTexmap::MonoAtRow(const float* t, int n, float* out) {
  AColor c[kRowChunk];
  for (int i = 0; i < n; i += kRowChunk) {
    int m = n - i < kRowChunk ? n - i : kRowChunk;
    PatternColorAtRow(settings, gradient, t + i, m, c);
    for (int k = 0; k < m; k++) out[i + k] = (c[k].r + c[k].g + c[k].b) * kOneThird;
  }
}
