// Materials and maps: the common material data, texture maps with the host's defaults,
// shading contexts, UV generators and the parameter dialogs the material editor shows.
#pragma once

#include <windows.h>

#include "platform/sdk/map_sampler.h"
#include "platform/sdk/max_types.h"
#include "platform/sdk/param_block2.h"
#include "platform/sdk/ref.h"

class Bitmap;
class TexHandleMaker;
class IMtlParams;
class XYZGen;
class UVGen;

#define MTL_BASE_CLASS_ID 0x00000C00
#define UVGEN_CLASS_ID 0x00000C20
#define STDUV_CLASS_ID 0x00000100

// Requirement flags of a map.
#define MTLREQ_UV 0x00000040
#define MTLREQ_UV2 0x00001000

// Texture tiling and symmetry flags.
#define U_WRAP (1 << 0)
#define V_WRAP (1 << 1)
#define U_MIRROR (1 << 2)
#define V_MIRROR (1 << 3)

#define UVWSRC_EXPLICIT 0
#define UVWSRC_OBJXYZ 1
#define UVWSRC_EXPLICIT2 2
#define UVWSRC_WORLDXYZ 3

// Slot types of a map.
#define MAPSLOT_TEXTURE 0
#define MAPSLOT_ENVIRON 1

class Matrix3 {
 public:
  Matrix3() { IdentityMatrix(); }
  void IdentityMatrix() {
    for (int r = 0; r < 4; r++) m[r] = Point3(r == 0, r == 1, r == 2);
  }
  void SetRow(int i, Point3 p) { m[i] = p; }
  Point3 GetRow(int i) const { return m[i]; }
  bool operator==(const Matrix3& o) const {
    for (int r = 0; r < 4; r++)
      if (m[r] != o.m[r]) return false;
    return true;
  }

 private:
  Point3 m[4];
};

class BitArray {
 public:
  BitArray() = default;
  explicit BitArray(int n) { SetSize(n); }
  void SetSize(int n) { bits_.assign(n > 0 ? size_t(n) : 0, false); }
  int GetSize() const { return int(bits_.size()); }
  void Set(int i) { if (In(i)) bits_[size_t(i)] = true; }
  void Clear(int i) { if (In(i)) bits_[size_t(i)] = false; }
  int operator[](int i) const { return In(i) && bits_[size_t(i)] ? 1 : 0; }

 private:
  bool In(int i) const { return i >= 0 && size_t(i) < bits_.size(); }
  std::vector<bool> bits_;
};

// What the renderer knows about the point being shaded.
class ShadeContext {
 public:
  virtual ~ShadeContext() = default;
  virtual void SetGBufferID(int gbid) { gbufID = ULONG(gbid); }
  virtual Point3 UVW(int channel = 1) = 0;
  virtual Point3 DUVW(int channel = 1) = 0;
  virtual void DPdUVW(Point3 dP[3], int channel = 1) = 0;
  virtual BOOL InMtlEditor() { return FALSE; }
  virtual TimeValue CurTime() { return 0; }

  BOOL filterMaps = TRUE;
  int mtlNum = 0;
  ULONG gbufID = 0;
};

// One page of a material editor's rollups, bound to the object it edits.
class ParamDlg {
 public:
  virtual ~ParamDlg() = default;
  virtual Class_ID ClassID() = 0;
  virtual void SetThing(ReferenceTarget* m) = 0;
  virtual ReferenceTarget* GetThing() = 0;
  virtual void SetTime(TimeValue t) = 0;
  virtual void ReloadDialog() = 0;
  virtual void DeleteThis() = 0;
  virtual void ActivateDlg(BOOL onOff) = 0;
};

// The dialog that automatic rollups make; other dialogs join it as secondary pages.
class IAutoMParamDlg : public ParamDlg {
 public:
  virtual void AddDlg(ParamDlg* dlg) = 0;
  virtual int NumDlgs() = 0;
  virtual ParamDlg* GetDlg(int i) = 0;
};

class MtlBase : public ReferenceTarget {
 public:
  MtlBase() = default;
  // Copies the common material data only: name, flags, G-buffer identifier, slot type.
  MtlBase& operator=(const MtlBase& m);

  const TSTR& GetName() const { return name; }
  void SetName(const char* s) { name = s; }
  ULONG GetGBufID() const { return gbufID; }
  void SetGBufID(ULONG id) { gbufID = id; }

  // The common material data, as chunks inside whatever chunk the caller opened.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  virtual ULONG Requirements(int subMtlNum) { return LocalRequirements(subMtlNum); }
  virtual ULONG LocalRequirements(int) { return 0; }
  virtual void MappingsRequired(int subMtlNum, BitArray& mapreq, BitArray& bumpreq) {
    LocalMappingsRequired(subMtlNum, mapreq, bumpreq);
  }
  virtual void LocalMappingsRequired(int, BitArray&, BitArray&) {}
  virtual void Update(TimeValue t, Interval& valid) = 0;
  virtual void Reset() = 0;
  virtual Interval Validity(TimeValue t) = 0;
  virtual ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) = 0;
  virtual BOOL SetDlgThing(ParamDlg*) { return FALSE; }

  TSTR name;
  ULONG mtlFlags = 0;
  ULONG gbufID = 0;
  int defaultSlotType = MAPSLOT_TEXTURE;
};

class Texmap : public MtlBase {
 public:
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }

  virtual AColor EvalColor(ShadeContext& sc) = 0;
  virtual float EvalMono(ShadeContext& sc) {
    AColor c = EvalColor(sc);
    return (c.r + c.g + c.b) / 3.0f;
  }
  virtual Point3 EvalNormalPerturb(ShadeContext& sc) = 0;
  virtual BOOL HandleOwnViewPerturb() { return FALSE; }

  virtual int NumSubTexmaps() { return 0; }
  virtual Texmap* GetSubTexmap(int) { return nullptr; }
  virtual void SetSubTexmap(int, Texmap*) {}
  virtual TSTR GetSubTexmapSlotName(int) { return TSTR(); }
  virtual int MapSlotType(int) { return defaultSlotType; }
  virtual void InitSlotType(int sType) { defaultSlotType = sType; }

  virtual void GetUVTransform(Matrix3& uvtrans) { uvtrans.IdentityMatrix(); }
  virtual int GetTextureTiling() { return U_WRAP | V_WRAP; }
  virtual int GetUVWSource() { return UVWSRC_EXPLICIT; }
  virtual int GetMapChannel() { return 1; }
  virtual UVGen* GetTheUVGen() { return nullptr; }
  virtual XYZGen* GetTheXYZGen() { return nullptr; }
  virtual void SetOutputLevel(TimeValue, float) {}
  virtual int LoadMapFiles(TimeValue) { return 1; }
  // Fills bm with the map's colour over the unit square, row 0 at v = 1.
  virtual void RenderBitmap(TimeValue t, Bitmap* bm, float scale3D = 1.0f, BOOL filter = FALSE);

  virtual BOOL SupportTexDisplay() { return FALSE; }
  virtual void ActivateTexDisplay(BOOL) {}
  virtual DWORD GetActiveTexHandle(TimeValue, TexHandleMaker&) { return 0; }
};

class UVGen : public MtlBase {
 public:
  SClass_ID SuperClassID() override { return UVGEN_CLASS_ID; }
  virtual AColor EvalUVMap(ShadeContext& sc, MapSampler* samp, BOOL filter = TRUE) = 0;
  virtual float EvalUVMapMono(ShadeContext& sc, MapSampler* samp, BOOL filter = TRUE) = 0;
  virtual Point2 EvalDeriv(ShadeContext& sc, MapSampler* samp, BOOL filter = TRUE) = 0;
  virtual void GetBumpDP(ShadeContext& sc, Point3& dPdu, Point3& dPdv) = 0;
  virtual void GetUVTransform(Matrix3& uvtrans) = 0;
  virtual int GetTextureTiling() = 0;
  virtual void SetTextureTiling(int t) = 0;
  virtual int GetUVWSource() = 0;
  virtual int GetMapChannel() = 0;
  virtual int SymFlags() = 0;
};

// The host's standard UV generator: offset, tiling, rotation about the map's centre, and
// per axis wrapping or mirroring outside [0, 1].
class StdUVGen : public UVGen {
 public:
  virtual void SetUOffs(float f, TimeValue t) = 0;
  virtual void SetVOffs(float f, TimeValue t) = 0;
  virtual void SetUScl(float f, TimeValue t) = 0;
  virtual void SetVScl(float f, TimeValue t) = 0;
  virtual void SetAng(float f, TimeValue t) = 0;
  virtual float GetUOffs(TimeValue t) = 0;
  virtual float GetVOffs(TimeValue t) = 0;
  virtual float GetUScl(TimeValue t) = 0;
  virtual float GetVScl(TimeValue t) = 0;
  virtual float GetAng(TimeValue t) = 0;
  virtual void SetFlag(ULONG f, ULONG val) = 0;
  virtual int GetFlag(ULONG f) = 0;
  virtual void SetMapChannel(int c) = 0;
  virtual void SetUVWSource(int s) = 0;
};

// A new standard UV generator with its defaults; the caller installs it as a reference.
UVGen* GetNewDefaultUVGen();
