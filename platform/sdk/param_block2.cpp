/*
 * Turns a tagged argument list into a table of parameter definitions and keeps, per block, the
 * values that go with it. A value has the same index as its definition, so reads and writes look
 * the identifier up in the descriptor, check the type and then use that slot. Floats may carry
 * keys, which are interpolated on reading. A successful set records the identifier, refreshes the
 * rollup and notifies dependents. Saving writes a chunk that names the descriptor and then one per
 * parameter; loading needs them in that order, because the first sizes the slots that the others
 * fill.
 */
#include "platform/sdk/param_block2.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "platform/sdk/chunk_io.h"
#include "platform/sdk/class_desc.h"

namespace {

// One flag shared by the blocks, read by SetValue. It is not a counter: after two AnimateOn calls
// a single AnimateOff ends the mode.
bool animating = false;

}  // namespace

void AnimateOn() { animating = true; }
void AnimateOff() { animating = false; }
BOOL Animating() { return animating ? TRUE : FALSE; }

// The list does not describe itself, so each va_arg must ask for the type the caller passed, in
// the same order; one wrong read would shift the rest. Reading therefore stops at the first thing
// it cannot interpret. The parameter being read then is dropped, earlier ones stay, and the
// descriptor still registers with cd.
ParamBlockDesc2::ParamBlockDesc2(BlockID id, const char* int_name, StringResID local_name,
                                 ClassDesc2* cd, ULONG flags, ...)
    : ID(id), int_name(int_name), local_name(local_name), cd(cd), flags(flags) {
  va_list ap;
  va_start(ap, flags);
  if (flags & P_AUTO_CONSTRUCT) ref_no = va_arg(ap, int);
  if (flags & P_AUTO_UI) {
    dlg_template = va_arg(ap, int);
    title = va_arg(ap, int);
    test_flags = va_arg(ap, int);
    rollup_flags = va_arg(ap, int);
    dlgProc = va_arg(ap, ParamMap2UserDlgProc*);
  }
  for (;;) {
    int pid = va_arg(ap, int);
    // The same tag ends a parameter's options and the whole list; here, between parameters, it
    // ends the list. Another negative number cannot be an identifier.
    if (pid == end) break;
    if (pid < 0) {
      valid = false;
      break;
    }
    ParamDef d;
    d.ID = ParamID(pid);
    d.int_name = va_arg(ap, const char*);
    d.type = va_arg(ap, int);
    d.flags = va_arg(ap, int);
    d.local_name = va_arg(ap, int);
    bool isFloat = d.type == TYPE_FLOAT;
    if (!isFloat && d.type != TYPE_INT && d.type != TYPE_BOOL) valid = false;
    for (bool more = valid; more;) {
      int tag = va_arg(ap, int);
      switch (tag) {
        case end:
          more = false;
          break;
        case p_default:
          // A float passed through an ellipsis arrives as a double, so it is read as one and
          // narrowed.
          if (isFloat) d.def_f = float(va_arg(ap, double));
          else d.def_i = va_arg(ap, int);
          break;
        case p_range:
          d.has_range = true;
          if (isFloat) {
            d.range_low_f = float(va_arg(ap, double));
            d.range_high_f = float(va_arg(ap, double));
          } else {
            d.range_low_i = va_arg(ap, int);
            d.range_high_i = va_arg(ap, int);
          }
          break;
        case p_ui:
          d.ctrl_type = va_arg(ap, int);
          if (d.ctrl_type == TYPE_SPINNER) {
            d.edit_type = va_arg(ap, int);
            d.ctrl_count = 2;
            d.ctrl_IDs[0] = va_arg(ap, int);
            d.ctrl_IDs[1] = va_arg(ap, int);
            d.scale = float(va_arg(ap, double));
          } else if (d.ctrl_type == TYPE_RADIO) {
            d.ctrl_count = va_arg(ap, int);
            // Checked before the identifiers are read, because ctrl_IDs has room for 8: a count of
            // 9 makes the list invalid.
            if (d.ctrl_count < 0 || d.ctrl_count > kMaxParamControls) {
              valid = more = false;
              break;
            }
            for (int i = 0; i < d.ctrl_count; i++) d.ctrl_IDs[i] = va_arg(ap, int);
          } else if (d.ctrl_type == TYPE_SINGLECHEKBOX || d.ctrl_type == TYPE_CHECKBUTTON) {
            d.ctrl_count = 1;
            d.ctrl_IDs[0] = va_arg(ap, int);
          } else {
            valid = more = false;
          }
          break;
        case p_vals:
          // One value per radio button declared before.
          d.val_count = d.ctrl_count;
          // p_vals has to follow p_ui: the number of values read is the control count, which is 0
          // until p_ui sets it and at most 8 afterwards.
          for (int i = 0; i < d.val_count; i++) d.vals[i] = va_arg(ap, int);
          break;
        case p_enabled:
          d.enabled = va_arg(ap, int) != 0;
          break;
        default:
          valid = more = false;
          break;
      }
    }
    if (!valid) break;
    paramdefs.push_back(d);
  }
  va_end(ap);
  if (cd) cd->AddParamBlockDesc(this);
}

ParamBlockDesc2::~ParamBlockDesc2() {
  // cd is used here once more, so the class descriptor must still exist when its block descriptors
  // are destroyed.
  if (cd) cd->RemoveParamBlockDesc(this);
}

int ParamBlockDesc2::IDtoIndex(ParamID id) const {
  for (int i = 0; i < Count(); i++)
    if (paramdefs[size_t(i)].ID == id) return i;
  return -1;
}

const ParamDef* ParamBlockDesc2::GetParamDefByID(ParamID id) const {
  int i = IDtoIndex(id);
  return i < 0 ? nullptr : &paramdefs[size_t(i)];
}

namespace {

// Chunks of a block's own data.
constexpr unsigned short kBlockDescChunk = 0x0100;
constexpr unsigned short kBlockParamChunk = 0x0110;

struct Key {
  TimeValue t;
  float v;
};

// The definition's type decides whether f or i counts. While keys exist f is ignored on reading;
// DeleteKeys fills it again.
struct Value {
  float f = 0.0f;
  int i = 0;
  std::vector<Key> keys;  // animated floats only, sorted by time
};

class ParamBlock2 : public IParamBlock2 {
 public:
  ParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) : owner_(owner) { SetDesc(desc); }
  // A rollup that still shows the block lets go of it.
  ~ParamBlock2() override {
    if (map_) map_->SetParamBlock(nullptr);
  }

  // Drops the present values and makes one slot per definition, in the same order, holding the
  // defaults. With a null descriptor there are no slots, and the accessors refuse any identifier.
  void SetDesc(ParamBlockDesc2* desc) {
    desc_ = desc;
    values_.assign(desc ? size_t(desc->Count()) : 0, Value());
    for (size_t k = 0; k < values_.size(); k++) {
      const ParamDef& d = desc->paramdefs[k];
      values_[k].f = d.def_f;
      values_[k].i = d.def_i;
    }
  }

  void GetClassName(TSTR& s) override { s = "ParamBlock2"; }
  Class_ID ClassID() override { return Class_ID(PARAMETER_BLOCK2_CLASS_ID, 0); }
  SClass_ID SuperClassID() override { return PARAMETER_BLOCK2_CLASS_ID; }
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override {
    return REF_SUCCEED;
  }

  BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& ivalid, int) override {
    int k = Index(id);
    if (k < 0 || desc_->paramdefs[size_t(k)].type != TYPE_FLOAT) return FALSE;
    // FloatAt leaves the span alone for a constant, so it has to start as FOREVER, which does not
    // narrow the caller's interval.
    Interval span = FOREVER;
    v = FloatAt(values_[size_t(k)], t, span);
    ivalid &= span;
    return TRUE;
  }

  BOOL GetValue(ParamID id, TimeValue, int& v, Interval&, int) override {
    int k = Index(id);
    if (k < 0 || desc_->paramdefs[size_t(k)].type == TYPE_FLOAT) return FALSE;
    v = values_[size_t(k)].i;  // integers and booleans are never animated
    return TRUE;
  }

  // While animating, an animatable float gets a key at t. Otherwise a float that has keys is
  // shifted as a whole so that it passes through v at t: with keys 1 at time 0 and 3 at time 100,
  // setting 5 at time 50, where the value is 2, adds 3 to both keys. Without keys the constant is
  // replaced.
  BOOL SetValue(ParamID id, TimeValue t, float v, int) override {
    int k = Index(id);
    if (k < 0 || desc_->paramdefs[size_t(k)].type != TYPE_FLOAT) return FALSE;
    Value& val = values_[size_t(k)];
    bool animatable = desc_->paramdefs[size_t(k)].flags & P_ANIMATABLE;
    if (animatable && animating) {
      // The first key away from time 0 also keys the old value at 0, as the host does.
      if (val.keys.empty() && t != 0) val.keys.push_back({0, val.f});
      SetKey(val, t, v);
    } else if (!val.keys.empty()) {
      Interval span = FOREVER;
      float delta = v - FloatAt(val, t, span);
      for (Key& key : val.keys) key.v += delta;
    } else {
      val.f = v;
    }
    Changed(id);
    return TRUE;
  }

  BOOL SetValue(ParamID id, TimeValue, int v, int) override {
    int k = Index(id);
    if (k < 0 || desc_->paramdefs[size_t(k)].type == TYPE_FLOAT) return FALSE;
    values_[size_t(k)].i = v;
    Changed(id);
    return TRUE;
  }

  float GetFloat(ParamID id, TimeValue t, int tabIndex) override {
    float v = 0.0f;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv, tabIndex);
    return v;
  }
  int GetInt(ParamID id, TimeValue t, int tabIndex) override {
    int v = 0;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv, tabIndex);
    return v;
  }
  int GetKeyCount(ParamID id) override {
    int k = Index(id);
    return k < 0 ? 0 : int(values_[size_t(k)].keys.size());
  }
  BOOL GetKey(ParamID id, int i, TimeValue& t, float& v) override {
    int k = Index(id);
    if (k < 0 || i < 0 || size_t(i) >= values_[size_t(k)].keys.size()) return FALSE;
    const Key& key = values_[size_t(k)].keys[size_t(i)];
    t = key.t, v = key.v;
    return TRUE;
  }
  BOOL DeleteKeys(ParamID id, TimeValue t) override {
    int k = Index(id);
    if (k < 0 || desc_->paramdefs[size_t(k)].type != TYPE_FLOAT) return FALSE;
    Value& val = values_[size_t(k)];
    Interval span = FOREVER;
    // The value is taken while the keys still exist; after clearing, FloatAt would return the old
    // constant.
    val.f = FloatAt(val, t, span);
    val.keys.clear();
    Changed(id);
    return TRUE;
  }

  ParamID LastNotifyParamID() override { return lastNotify_; }
  BlockID ID() override { return desc_ ? desc_->ID : BlockID(-1); }
  IParamMap2* GetMap() override { return map_; }
  void SetMap(IParamMap2* m) override { map_ = m; }
  ParamBlockDesc2* GetDesc() override { return desc_; }
  int NumParams() override { return desc_ ? desc_->Count() : 0; }
  ParamID IndextoID(int index) override { return desc_ ? desc_->IndextoID(index) : ParamID(-1); }
  int IDtoIndex(ParamID id) override { return Index(id); }
  ReferenceMaker* GetOwner() override { return owner_; }

  // The copy shares the descriptor but has its own values and keys. It starts without owner or
  // rollup, so an open dialog stays on the source block.
  RefTargetHandle Clone(RemapDir&) override {
    ParamBlock2* copy = new ParamBlock2(desc_, nullptr);
    copy->values_ = values_;
    return copy;
  }

  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

 private:
  int Index(ParamID id) const { return desc_ ? desc_->IDtoIndex(id) : -1; }

  // Keeps the keys sorted with at most one per time, which FloatAt depends on: the first key not
  // earlier than t is overwritten if it lies at t, otherwise the new key goes before it.
  static void SetKey(Value& val, TimeValue t, float v) {
    auto it = std::lower_bound(val.keys.begin(), val.keys.end(), t,
                               [](const Key& k, TimeValue x) { return k.t < x; });
    if (it != val.keys.end() && it->t == t) it->v = v;
    else val.keys.insert(it, {t, v});
  }

  // Linear between keys, constant outside them; span is where the value stays as it is at t.
  static float FloatAt(const Value& val, TimeValue t, Interval& span) {
    const std::vector<Key>& k = val.keys;
    if (k.empty()) return val.f;
    if (k.size() == 1) return k[0].v;
    if (t <= k.front().t) {
      span.Set(TIME_NegInfinity, k.front().t);
      return k.front().v;
    }
    if (t >= k.back().t) {
      span.Set(k.back().t, TIME_PosInfinity);
      return k.back().v;
    }
    span.SetInstant(t);
    size_t j = 1;
    while (k[j].t < t) j++;
    const Key& a = k[j - 1];
    const Key& b = k[j];
    // The differences are taken in 64 bits, since two distant times can overflow a 32-bit
    // subtraction. With keys 1 at 0 and 3 at 100, t = 25 gives f = 0.25 and a result of 1.5.
    double f = double(int64_t(t) - a.t) / double(int64_t(b.t) - a.t);
    return float(a.v + (b.v - a.v) * f);
  }

  // The identifier is stored first, so that a dependent reacting to the message can ask
  // LastNotifyParamID what changed.
  void Changed(ParamID id) {
    lastNotify_ = id;
    if (map_) map_->Invalidate(id, -1);
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  }

  ParamBlockDesc2* desc_ = nullptr;
  ReferenceMaker* owner_;
  IParamMap2* map_ = nullptr;
  ParamID lastNotify_ = -1;
  std::vector<Value> values_;
};

void PutI32(std::vector<uint8_t>& out, int32_t v) { PutU32(out, uint32_t(v)); }

// The descriptor chunk is four 32-bit words: superclass, the two parts of the class identifier,
// block identifier. A parameter chunk holds identifier, type, value and key count, then 8 bytes
// per key, so a float with two keys takes 16 + 16 = 32 bytes. Load checks these sizes.
IOResult ParamBlock2::Save(ISave* isave) {
  ULONG n;
  std::vector<uint8_t> b;
  ClassDesc2* cd = desc_ ? desc_->cd : nullptr;
  PutU32(b, cd ? cd->SuperClassID() : 0);
  PutU32(b, cd ? cd->ClassID().PartA() : 0);
  PutU32(b, cd ? cd->ClassID().PartB() : 0);
  PutI32(b, desc_ ? desc_->ID : -1);
  isave->BeginChunk(kBlockDescChunk);
  IOResult r = isave->Write(b.data(), ULONG(b.size()), &n);
  isave->EndChunk();
  if (r != IO_OK) return r;
  for (size_t k = 0; k < values_.size(); k++) {
    const Value& v = values_[k];
    b.clear();
    PutI32(b, desc_->paramdefs[k].ID);
    PutI32(b, desc_->paramdefs[k].type);
    uint32_t fbits;
    std::memcpy(&fbits, &v.f, 4);
    PutU32(b, desc_->paramdefs[k].type == TYPE_FLOAT ? fbits : uint32_t(v.i));
    PutU32(b, uint32_t(v.keys.size()));
    for (const Key& key : v.keys) {
      std::memcpy(&fbits, &key.v, 4);
      PutI32(b, key.t);
      PutU32(b, fbits);
    }
    isave->BeginChunk(kBlockParamChunk);
    r = isave->Write(b.data(), ULONG(b.size()), &n);
    isave->EndChunk();
    if (r != IO_OK) return r;
  }
  return IO_OK;
}

// Chunks with other identifiers are skipped, and parameters without a chunk keep the defaults from
// SetDesc. Success needs both a normal end and a descriptor, so an empty stream fails for a block
// created without one.
IOResult ParamBlock2::Load(ILoad* iload) {
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    unsigned short id = iload->CurChunkID();
    ULONG len = iload->CurChunkLength();
    std::vector<uint8_t> body(len);
    ULONG n = 0;
    if (len) iload->Read(body.data(), len, &n);
    // The body is already copied, so the chunk is closed before it is examined; the continue
    // further down then resumes at the next chunk.
    iload->CloseChunk();
    if (n != len) return IO_ERROR;
    const uint8_t* p = body.data();
    if (id == kBlockDescChunk) {
      if (len != 16) return IO_ERROR;
      ClassDesc* cd = FindClassDesc(GetU32(p), Class_ID(GetU32(p + 4), GetU32(p + 8)));
      ParamBlockDesc2* desc = cd ? cd->GetParamBlockDescByID(BlockID(int32_t(GetU32(p + 12)))) : nullptr;
      if (!desc) return IO_ERROR;
      SetDesc(desc);
    } else if (id == kBlockParamChunk) {
      if (len < 16 || !desc_) return IO_ERROR;
      uint32_t nkeys = GetU32(p + 12);
      // The division comes first because nkeys * 8 can wrap in 32 bits: 0x20000000 keys would give
      // 0 and pass the size test of a 16-byte chunk.
      if (nkeys > (len - 16) / 8 || len != 16 + nkeys * 8) return IO_ERROR;
      int k = Index(ParamID(int32_t(GetU32(p))));
      // Parameters this descriptor no longer has, or has with another type, are dropped.
      if (k < 0 || desc_->paramdefs[size_t(k)].type != int32_t(GetU32(p + 4))) continue;
      Value& v = values_[size_t(k)];
      uint32_t raw = GetU32(p + 8);
      if (desc_->paramdefs[size_t(k)].type == TYPE_FLOAT) std::memcpy(&v.f, &raw, 4);
      else v.i = int32_t(raw);
      v.keys.clear();
      for (uint32_t j = 0; j < nkeys; j++) {
        uint32_t bits = GetU32(p + 16 + 8 * j + 4);
        float f;
        std::memcpy(&f, &bits, 4);
        // SetKey restores the order even if the stored keys are unsorted; of two keys at one time
        // the later one read wins.
        SetKey(v, TimeValue(GetU32(p + 16 + 8 * j)), f);
      }
    }
  }
  return r == IO_END && desc_ ? IO_OK : IO_ERROR;
}

class ParamBlock2ClassDesc : public ClassDesc {
 public:
  int IsPublic() override { return 0; }
  // The block has no descriptor, and so no values, until Load meets the descriptor chunk.
  void* Create(BOOL) override { return new ParamBlock2(nullptr, nullptr); }
  const TCHAR* ClassName() override { return "ParamBlock2"; }
  SClass_ID SuperClassID() override { return PARAMETER_BLOCK2_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(PARAMETER_BLOCK2_CLASS_ID, 0); }
  const TCHAR* Category() override { return ""; }
  const TCHAR* InternalName() override { return "ParamBlock2"; }
};

}  // namespace

IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* pdesc, ReferenceMaker* iowner) {
  return new ParamBlock2(pdesc, iowner);
}

ClassDesc* GetParamBlock2Desc() {
  static ParamBlock2ClassDesc desc;
  return &desc;
}
