/*
 * Turns a shading point's coordinates into a place in a texture and samples the texture there.
 * StdUVGenImpl holds offsets, tiling factors, an angle, tiling flags and a map channel. Its
 * evaluation methods read that channel's coordinates, apply the transform, fold the result into
 * the unit square and hand it to the sampler together with its tile numbers. Setters store a value
 * and then notify dependents, while Save and Load carry the same fields as one chunk of fixed
 * size. StdUVGenClassDesc and GetNewDefaultUVGen create objects that start from the default
 * values.
 */
#include <cmath>
#include <cstring>

#include "platform/sdk/chunk_io.h"
#include "platform/sdk/class_desc.h"
#include "platform/sdk/mtl_base.h"
#include "platform/sdk/uvgen_dlg.h"

namespace {

constexpr unsigned short kUVGenChunk = 0x0200;
// Eight 4-byte values: five floats, then flags, channel and source. Load rejects a chunk of any
// other length, so a field added to Save needs a new size here and shuts out files already
// written.
constexpr ULONG kUVGenBody = 32;
constexpr float kDerivStep = 0.01f;

class StdUVGenImpl;

class StdUVGenImpl : public StdUVGen {
 public:
  StdUVGenImpl() { Defaults(); }

  void GetClassName(TSTR& s) override { s = "UVGen"; }
  Class_ID ClassID() override { return Class_ID(STDUV_CLASS_ID, 0); }
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
    return REF_SUCCEED;
  }

  void Update(TimeValue, Interval&) override {}
  void Reset() override {
    Defaults();
    Changed(true);
  }
  // The values are not animated: setters and getters ignore their time argument, so one answer
  // holds for all times.
  Interval Validity(TimeValue) override { return FOREVER; }
  ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override {
    return CreateStdUVGenDlg(this, hwMtlEdit, imp);
  }
  BOOL SetDlgThing(ParamDlg* dlg) override {
    if (!dlg) return FALSE;
    dlg->SetThing(this);
    return TRUE;
  }
  ULONG LocalRequirements(int) override { return channel_ == 0 ? MTLREQ_UV2 : MTLREQ_UV; }
  void LocalMappingsRequired(int, BitArray& mapreq, BitArray&) override {
    if (mapreq.GetSize() <= channel_) mapreq.SetSize(channel_ + 1);
    mapreq.Set(channel_);
  }

  AColor EvalUVMap(ShadeContext& sc, MapSampler* samp, BOOL filter) override {
    Point3 uvw = sc.UVW(channel_);
    // The usual case, kept short: no transform, and (u, v) in the first tile, which
    // neither tiling nor mirroring moves. Its tile numbers go first, while little else is
    // held across the call.
    if (__builtin_expect(InTile(uvw.x) && InTile(uvw.y) && Plain(), 1)) {
      samp->SetTileNumbers(0, 0);
      Point3 duvw = sc.DUVW(channel_);
      float du = std::fabs(duvw.x * uScl_), dv = std::fabs(duvw.y * vScl_);
      return filter ? samp->SampleFilter(sc, uvw.x, uvw.y, du, dv) : samp->Sample(sc, uvw.x, uvw.y);
    }
    return EvalUVMapFrom(sc, samp, filter, uvw, sc.DUVW(channel_));
  }

  // Kept out of line so that the common path in EvalUVMap stays small. A point outside an axis
  // that neither tiles nor mirrors gives transparent black without a call to the sampler.
  __attribute__((noinline)) AColor EvalUVMapFrom(ShadeContext& sc, MapSampler* samp, BOOL filter,
                                                 Point3 uvw, Point3 duvw) {
    float u, v, du, dv;
    if (!LocateFrom(uvw, duvw, samp, u, v, du, dv)) return AColor(0, 0, 0, 0);
    return filter ? samp->SampleFilter(sc, u, v, du, dv) : samp->Sample(sc, u, v);
  }

  float EvalUVMapMono(ShadeContext& sc, MapSampler* samp, BOOL filter) override {
    float u, v, du, dv;
    if (!Locate(sc, samp, u, v, du, dv)) return 0.0f;
    return filter ? samp->SampleMonoFilter(sc, u, v, du, dv) : samp->SampleMono(sc, u, v);
  }

  // Central differences of the mono value in the generator's (u, v).
  Point2 EvalDeriv(ShadeContext& sc, MapSampler* samp, BOOL) override {
    float u, v, du, dv;
    if (!Locate(sc, samp, u, v, du, dv)) return Point2(0, 0);
    // The point is located once and then sampled 0.01 to either side, so each difference spans
    // 0.02: mono values 0.52 and 0.50 give a slope of 1 before the tiling factor is applied.
    const float h = kDerivStep;
    float mu = samp->SampleMono(sc, u + h, v) - samp->SampleMono(sc, u - h, v);
    float mv = samp->SampleMono(sc, u, v + h) - samp->SampleMono(sc, u, v - h);
    return Point2(mu / (2 * h) * uScl_, mv / (2 * h) * vScl_);
  }

  void GetBumpDP(ShadeContext& sc, Point3& dPdu, Point3& dPdv) override {
    Point3 dP[3];
    sc.DPdUVW(dP, channel_);
    dPdu = dP[0];
    dPdv = dP[1];
  }

  void GetUVTransform(Matrix3& m) override {
    float c = std::cos(ang_), s = std::sin(ang_);
    m.SetRow(0, Point3(c * uScl_, -s * vScl_, 0));
    m.SetRow(1, Point3(s * uScl_, c * vScl_, 0));
    m.SetRow(2, Point3(0, 0, 1));
    m.SetRow(3, Point3(-uOff_, -vOff_, 0));
  }
  int GetTextureTiling() override { return int(flags_); }
  void SetTextureTiling(int t) override {
    // Bits other than the four tiling and mirroring flags are dropped, here as in SetFlag and
    // Load.
    flags_ = ULONG(t) & (U_WRAP | V_WRAP | U_MIRROR | V_MIRROR);
    Changed(true);
  }
  int GetUVWSource() override { return source_; }
  int GetMapChannel() override { return channel_; }
  int SymFlags() override { return int(flags_); }

  void SetUOffs(float f, TimeValue) override { uOff_ = f, Changed(false); }
  void SetVOffs(float f, TimeValue) override { vOff_ = f, Changed(false); }
  void SetUScl(float f, TimeValue) override { uScl_ = f, Changed(false); }
  void SetVScl(float f, TimeValue) override { vScl_ = f, Changed(false); }
  void SetAng(float f, TimeValue) override { ang_ = f, Changed(false); }
  float GetUOffs(TimeValue) override { return uOff_; }
  float GetVOffs(TimeValue) override { return vOff_; }
  float GetUScl(TimeValue) override { return uScl_; }
  float GetVScl(TimeValue) override { return vScl_; }
  float GetAng(TimeValue) override { return ang_; }
  void SetFlag(ULONG f, ULONG val) override {
    f &= U_WRAP | V_WRAP | U_MIRROR | V_MIRROR;
    flags_ = val ? (flags_ | f) : (flags_ & ~f);
    Changed(true);
  }
  int GetFlag(ULONG f) override { return (flags_ & f) ? 1 : 0; }
  void SetMapChannel(int c) override { channel_ = c < 0 ? 0 : c, Changed(false); }
  void SetUVWSource(int s) override { source_ = s, Changed(false); }

  RefTargetHandle Clone(RemapDir&) override {
    StdUVGenImpl* copy = new StdUVGenImpl();
    copy->CopyFrom(*this);
    return copy;
  }

  IOResult Save(ISave* isave) override {
    std::vector<uint8_t> b;
    for (float f : {uOff_, vOff_, uScl_, vScl_, ang_}) {
      // The float's bit pattern is stored, so Load gives back exactly the same value.
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      PutU32(b, bits);
    }
    PutU32(b, uint32_t(flags_));
    PutU32(b, uint32_t(channel_));
    PutU32(b, uint32_t(source_));
    ULONG n = 0;
    isave->BeginChunk(kUVGenChunk);
    IOResult r = isave->Write(b.data(), ULONG(b.size()), &n);
    isave->EndChunk();
    return r;
  }

  IOResult Load(ILoad* iload) override {
    IOResult r;
    // Chunks with another id are closed unread. A wrong length or a failed read ends the load with
    // an error, but only after CloseChunk, which keeps opens and closes paired; the fields then
    // keep the values they had.
    while ((r = iload->OpenChunk()) == IO_OK) {
      bool ok = true;
      if (iload->CurChunkID() == kUVGenChunk) {
        uint8_t b[kUVGenBody];
        ULONG n = 0;
        ok = iload->CurChunkLength() == kUVGenBody && iload->Read(b, kUVGenBody, &n) == IO_OK;
        if (ok) {
          float* fields[] = {&uOff_, &vOff_, &uScl_, &vScl_, &ang_};
          for (int i = 0; i < 5; i++) {
            uint32_t bits = GetU32(b + 4 * i);
            std::memcpy(fields[i], &bits, 4);
          }
          // Stored numbers are masked and clamped as the setters do it, so a file cannot bring in
          // a negative channel.
          flags_ = GetU32(b + 20) & (U_WRAP | V_WRAP | U_MIRROR | V_MIRROR);
          int c = int(GetU32(b + 24));
          channel_ = c < 0 ? 0 : c;
          source_ = int(GetU32(b + 28));
        }
      }
      iload->CloseChunk();
      if (!ok) return IO_ERROR;
    }
    return r == IO_END ? IO_OK : IO_ERROR;
  }

 private:
  // Sends no notification, which lets the constructor use it; Reset announces the change itself.
  void Defaults() {
    uOff_ = vOff_ = ang_ = 0.0f;
    uScl_ = vScl_ = 1.0f;
    flags_ = U_WRAP | V_WRAP;
    channel_ = 1;
    source_ = UVWSRC_EXPLICIT;
  }

  void CopyFrom(const StdUVGenImpl& o) {
    MtlBase::operator=(o);
    uOff_ = o.uOff_, vOff_ = o.vOff_, uScl_ = o.uScl_, vScl_ = o.vScl_, ang_ = o.ang_;
    flags_ = o.flags_, channel_ = o.channel_, source_ = o.source_;
  }

  // Called after the field is stored, because a dependent may read the new value while it is being
  // notified. Reset and the flag setters pass true, the other setters false.
  void Changed(bool symmetry) {
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    if (symmetry) NotifyDependents(FOREVER, PART_ALL, REFMSG_UV_SYM_CHANGE);
  }

  // The negated test counts NaN as inside. TileNumber and Fold do the same, so the short and the
  // long path treat NaN alike.
  static bool InTile(float x) { return !(x < 0.0f || x > 1.0f); }
  // No offset, tiling 1 and no angle: the float tests on the bits (either zero, and 1 itself).
  bool Plain() const {
    // The shift drops the sign bit, so -0.0 passes as zero; 0x3f800000 is the pattern of 1.0f. The
    // test must agree with the comparison in LocateFrom, or the two paths would give different
    // results.
    auto bits = [](float f) { return __builtin_bit_cast(uint32_t, f); };
    return ((bits(uOff_) | bits(vOff_) | bits(ang_)) << 1) == 0 &&
           ((bits(uScl_) ^ 0x3f800000u) | (bits(vScl_) ^ 0x3f800000u)) == 0;
  }

  // 0 across [0, 1] itself, so a map's right and top edges belong to the first tile.
  static int TileNumber(float x) {
    // Infinities and magnitudes from 1e9 up give 0, because a large enough float does not fit in
    // an int. Otherwise 1.25 gives 1 and -0.25 gives -1.
    if (!(x < 0.0f || x > 1.0f) || !(std::fabs(x) < 1.0e9f)) return 0;
    return int(std::floor(x));
  }

  // Folds x into [0, 1] by tiling or mirroring; false when it lies outside and neither is on.
  static bool Fold(float& x, bool wrap, bool mirror) {
    if (!(x < 0.0f || x > 1.0f)) return true;
    // Infinity minus its own floor would be NaN, so infinities pass through unchanged.
    if (!std::isfinite(x)) return true;
    if (mirror) {
      // m is x brought into a period of 2 whose second half runs backwards: 1.25 stays 1.25 and
      // ends as 0.75, while -0.25 becomes 1.75 and ends as 0.25. Mirroring is tested before tiling
      // and wins when both are on.
      float m = x - 2.0f * std::floor(x * 0.5f);
      x = m <= 1.0f ? m : 2.0f - m;
      return true;
    }
    if (wrap) {
      x = x - std::floor(x);
      return true;
    }
    return false;
  }

  bool Locate(ShadeContext& sc, MapSampler* samp, float& u, float& v, float& du, float& dv) {
    Point3 uvw = sc.UVW(channel_);
    Point3 duvw = sc.DUVW(channel_);
    return LocateFrom(uvw, duvw, samp, u, v, du, dv);
  }
  bool LocateFrom(Point3 uvw, Point3 duvw, MapSampler* samp, float& u, float& v, float& du,
                  float& dv) {
    u = uvw.x;
    v = uvw.y;
    // The default transform leaves (u, v) exactly as given.
    if (uOff_ != 0.0f || vOff_ != 0.0f || uScl_ != 1.0f || vScl_ != 1.0f || ang_ != 0.0f) {
      // The offset comes off first, then rotation and scaling work about the centre 0.5. With
      // tiling 2 alone, u = 0.75 gives 0.25 * 2 + 0.5 = 1.0.
      float x = u - 0.5f - uOff_, y = v - 0.5f - vOff_;
      float c = std::cos(ang_), s = std::sin(ang_);
      float rx = c * x + s * y, ry = c * y - s * x;
      u = rx * uScl_ + 0.5f;
      v = ry * vScl_ + 0.5f;
    }
    // Filter widths grow with the tiling: 0.01 at tiling 4 becomes 0.04. Folding does not change
    // them.
    du = std::fabs(duvw.x * uScl_);
    dv = std::fabs(duvw.y * vScl_);
    // Taken before Fold overwrites the coordinates: with tiling on, u = 1.25 belongs to tile 1 and
    // then becomes 0.25.
    int iu = TileNumber(u), iv = TileNumber(v);
    if (!Fold(u, flags_ & U_WRAP, flags_ & U_MIRROR)) return false;
    if (!Fold(v, flags_ & V_WRAP, flags_ & V_MIRROR)) return false;
    samp->SetTileNumbers(iu, iv);
    return true;
  }

  float uOff_, vOff_, uScl_, vScl_, ang_;
  ULONG flags_;
  int channel_, source_;
};

class StdUVGenClassDesc : public ClassDesc {
 public:
  int IsPublic() override { return 0; }
  // The cast settles which base the void pointer stands for; the caller has to turn it back into a
  // UVGen*.
  void* Create(BOOL) override { return static_cast<UVGen*>(new StdUVGenImpl()); }
  const TCHAR* ClassName() override { return "UVGen"; }
  SClass_ID SuperClassID() override { return UVGEN_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(STDUV_CLASS_ID, 0); }
  const TCHAR* Category() override { return ""; }
  const TCHAR* InternalName() override { return "UVGen"; }
};

}  // namespace

UVGen* GetNewDefaultUVGen() { return new StdUVGenImpl(); }

ClassDesc* GetStdUVGenDesc() {
  // Built on the first call and shared by later ones, so callers must not delete it.
  static StdUVGenClassDesc desc;
  return &desc;
}
