// Parameter blocks: a static descriptor per block (built from a tagged argument list) and,
// per owner, a block of values reached by identifier at a time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/sdk/ref.h"

class ClassDesc2;
class IParamMap2;
class ParamBlockDesc2;

typedef int StringResID;

enum ParamType2 { TYPE_FLOAT = 0, TYPE_INT = 1, TYPE_RGBA = 2, TYPE_POINT3 = 3, TYPE_BOOL = 4 };
enum ControlType2 { TYPE_SPINNER = 0, TYPE_RADIO = 1, TYPE_SINGLECHEKBOX = 2, TYPE_CHECKBUTTON = 3 };
#define TYPE_SINGLECHECKBOX TYPE_SINGLECHEKBOX
enum EditSpinnerType {
  EDITTYPE_INT = 1,
  EDITTYPE_FLOAT = 2,
  EDITTYPE_UNIVERSE = 3,
  EDITTYPE_POS_INT = 4,
  EDITTYPE_POS_FLOAT = 5,
};

// Tags of the descriptor's argument list; parameter identifiers are never negative.
enum ParamTags {
  end = -1,
  p_default = -2,
  p_range = -3,
  p_ui = -4,
  p_vals = -5,
  p_enabled = -6,
};

// Block descriptor flags.
#define P_CLASS_PARAMS 0x01
#define P_AUTO_CONSTRUCT 0x02
#define P_AUTO_UI 0x04
// Parameter flags.
#define P_ANIMATABLE 0x0001

#define PARAMETER_BLOCK2_CLASS_ID 0x00000082
#define kMaxParamControls 8

struct ParamDef {
  ParamID ID = -1;
  const char* int_name = "";
  int type = TYPE_FLOAT;
  int flags = 0;
  StringResID local_name = 0;
  // Defaults and ranges are kept in the parameter's own type.
  float def_f = 0.0f, range_low_f = 0.0f, range_high_f = 0.0f;
  int def_i = 0, range_low_i = 0, range_high_i = 0;
  bool has_range = false;
  int ctrl_type = -1;  // ControlType2, or -1 for none
  int edit_type = 0;
  int ctrl_count = 0;
  int ctrl_IDs[kMaxParamControls] = {};
  float scale = 0.0f;
  int val_count = 0;
  int vals[kMaxParamControls] = {};
  bool enabled = true;
};

// The user's dialog procedure on a parameter map's rollup.
class ParamMap2UserDlgProc {
 public:
  virtual ~ParamMap2UserDlgProc() = default;
  virtual BOOL DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                       LPARAM lParam) = 0;
  virtual void DeleteThis() = 0;
  virtual void SetThing(ReferenceTarget*) {}
  virtual void Update(TimeValue) {}
  virtual void SetParamBlock(IParamBlock2*) {}
};

class ParamBlockDesc2 {
 public:
  // id, internal name, local name, class descriptor, flags; then the reference number for
  // P_AUTO_CONSTRUCT; then template, title, test flags, rollup flags and dialog procedure for
  // P_AUTO_UI; then each parameter (id, internal name, type, flags, local name, options,
  // end) and a closing end. Float values in the list are passed as floats.
  ParamBlockDesc2(BlockID id, const char* int_name, StringResID local_name, ClassDesc2* cd,
                  ULONG flags, ...);
  ~ParamBlockDesc2();
  ParamBlockDesc2(const ParamBlockDesc2&) = delete;
  ParamBlockDesc2& operator=(const ParamBlockDesc2&) = delete;

  int Count() const { return int(paramdefs.size()); }
  int IDtoIndex(ParamID id) const;
  ParamID IndextoID(int i) const { return i >= 0 && i < Count() ? paramdefs[size_t(i)].ID : ParamID(-1); }
  // The parameter's definition; null for an unknown identifier.
  const ParamDef* GetParamDefByID(ParamID id) const;
  const ParamDef& GetParamDef(int index) const { return paramdefs[size_t(index)]; }
  // Also installs proc on the rollup opened last for this descriptor.
  void SetUserDlgProc(ParamMap2UserDlgProc* proc = nullptr);
  ParamMap2UserDlgProc* GetUserDlgProc() const { return dlgProc; }

  BlockID ID;
  const char* int_name;
  StringResID local_name;
  ClassDesc2* cd;
  ULONG flags;
  int ref_no = 0;
  int dlg_template = 0;
  StringResID title = 0;
  int test_flags = 0;
  int rollup_flags = 0;
  ParamMap2UserDlgProc* dlgProc = nullptr;
  std::vector<ParamDef> paramdefs;
  // False when the argument list was malformed; the descriptor then keeps what it read.
  bool valid = true;
};

// The rollup that shows a block's parameters.
class IParamMap2 {
 public:
  virtual ~IParamMap2() = default;
  virtual HWND GetHWnd() = 0;
  virtual IParamBlock2* GetParamBlock() = 0;
  virtual ParamBlockDesc2* GetDesc() = 0;
  virtual void Invalidate() = 0;
  virtual void Invalidate(ParamID id, int tabIndex = -1) = 0;
  virtual void Enable(ParamID id, BOOL onOff, int tabIndex = -1) = 0;
  virtual void SetUserDlgProc(ParamMap2UserDlgProc* proc = nullptr) = 0;
  virtual ParamMap2UserDlgProc* GetUserDlgProc() = 0;
  // Shows another block, or another object's block of the same descriptor.
  virtual void SetParamBlock(IParamBlock2*) {}
  virtual void SetThing(ReferenceTarget*) {}
};

class IParamBlock2 : public ReferenceTarget {
 public:
  // Each stores the value at t and narrows ivalid to the span over which it holds. FALSE,
  // with v and ivalid untouched, for an unknown identifier or a mismatched type (booleans
  // are integers).
  virtual BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& ivalid, int tabIndex = 0) = 0;
  virtual BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& ivalid, int tabIndex = 0) = 0;
  // Sets the value (a key at t for an animatable float while animating) and tells the
  // block's dependents.
  virtual BOOL SetValue(ParamID id, TimeValue t, float v, int tabIndex = 0) = 0;
  virtual BOOL SetValue(ParamID id, TimeValue t, int v, int tabIndex = 0) = 0;
  virtual float GetFloat(ParamID id, TimeValue t = 0, int tabIndex = 0) = 0;
  virtual int GetInt(ParamID id, TimeValue t = 0, int tabIndex = 0) = 0;
  // Number of keys of an animated float; 0 for a constant or a non-float.
  virtual int GetKeyCount(ParamID id) = 0;
  // Time and value of key i (0 .. GetKeyCount - 1) of an animated float, in time order.
  virtual BOOL GetKey(ParamID, int, TimeValue&, float&) { return FALSE; }
  // Removes the keys of an animated float, which then holds its value at t for all times.
  virtual BOOL DeleteKeys(ParamID, TimeValue) { return FALSE; }

  virtual ParamID LastNotifyParamID() = 0;
  virtual BlockID ID() = 0;
  virtual IParamMap2* GetMap() = 0;
  virtual void SetMap(IParamMap2* m) = 0;
  virtual ParamBlockDesc2* GetDesc() = 0;
  virtual int NumParams() = 0;
  virtual ParamID IndextoID(int index) = 0;
  virtual int IDtoIndex(ParamID id) = 0;
  virtual ReferenceMaker* GetOwner() = 0;
};

// A block with the descriptor's defaults; the caller installs it as a reference.
IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* pdesc, ReferenceMaker* iowner);

// The host's animate mode: while it is on, setting an animatable float makes a key.
void AnimateOn();
void AnimateOff();
BOOL Animating();
