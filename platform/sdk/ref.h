// Animatables and the reference machinery: makers hold numbered references to targets,
// targets know their dependents and tell them of changes.
//
// Ownership follows the host: a target that loses its last referencing maker through
// ReplaceReference(..., TRUE) or the maker's destruction is deleted.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/sdk/max_types.h"

class ReferenceTarget;
class ReferenceMaker;
class IParamBlock2;
class ISave;
class ILoad;

typedef ReferenceTarget* RefTargetHandle;
typedef ReferenceMaker* RefMakerHandle;
typedef uint32_t PartID;
typedef uint32_t RefMessage;
typedef short BlockID;
typedef short ParamID;

enum RefResult { REF_FAIL = 0, REF_SUCCEED = 1, REF_DONTCARE = 2, REF_STOP = 3, REF_INVALID = 4 };
enum IOResult { IO_OK = 0, IO_END = 1, IO_ERROR = 2 };

#define PART_ALL 0x800017FFu
#define NOTIFY_ALL 0xFFFFFFF0u

#define REFMSG_TARGET_DELETED 0x00000040u
#define REFMSG_CHANGE 0x00000050u
#define REFMSG_UV_SYM_CHANGE 0x0000010Bu

class Animatable {
 public:
  Animatable() = default;
  Animatable(const Animatable&) = delete;
  Animatable& operator=(const Animatable&) = delete;
  virtual ~Animatable() = default;

  virtual void GetClassName(TSTR& s) { s = ""; }
  virtual Class_ID ClassID() { return Class_ID(0, 0); }
  virtual SClass_ID SuperClassID() { return 0; }
  virtual void DeleteThis() { delete this; }
  virtual int NumSubs() { return 0; }
  virtual Animatable* SubAnim(int) { return nullptr; }
  virtual TSTR SubAnimName(int) { return TSTR(); }
  virtual int NumParamBlocks() { return 0; }
  virtual IParamBlock2* GetParamBlock(int) { return nullptr; }
  virtual IParamBlock2* GetParamBlockByID(BlockID) { return nullptr; }
  // An extension interface by identifier; null for one the object does not offer.
  virtual void* GetInterface(ULONG) { return nullptr; }
};

class ReferenceMaker : public Animatable {
 public:
  // Releases every reference this maker installed, deleting targets nobody else holds.
  ~ReferenceMaker() override;

  virtual IOResult Save(ISave*) { return IO_OK; }
  virtual IOResult Load(ILoad*) { return IO_OK; }
  virtual int NumRefs() { return 0; }
  virtual RefTargetHandle GetReference(int) { return nullptr; }
  virtual void SetReference(int, RefTargetHandle) {}
  virtual RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                     RefMessage message) = 0;
  // A maker that is also a target answers itself, so notification can travel upwards.
  virtual ReferenceTarget* AsTarget() { return nullptr; }

  // Installs target as reference i (through SetReference) and records the dependency.
  // With delOld, the replaced target is deleted once no maker references it.
  RefResult ReplaceReference(int which, RefTargetHandle newtarg, BOOL delOld = TRUE);
  // Drops reference i, deleting its target once no maker references it.
  RefResult DeleteReference(int which);
  // Drops every reference this maker holds.
  void DeleteAllRefsFromMe();

 private:
  friend class ReferenceTarget;
  void Release(RefTargetHandle target);
  std::vector<RefTargetHandle> held_;  // by reference number, as installed
};

class RemapDir;

class ReferenceTarget : public ReferenceMaker {
 public:
  // Tells remaining dependents that the target is gone and clears their references to it.
  ~ReferenceTarget() override;

  ReferenceTarget* AsTarget() override { return this; }
  virtual RefTargetHandle Clone(RemapDir&) { return nullptr; }

  // Sends message to every dependent whose super class passes sclass; with propagate, each
  // dependent that is a target passes it on to its own dependents unless it answered REF_STOP.
  RefResult NotifyDependents(Interval changeInt, PartID partID, RefMessage message,
                             SClass_ID sclass = NOTIFY_ALL, BOOL propagate = TRUE,
                             RefTargetHandle hTarg = nullptr);

  int NumDependents() const { return int(dependents_.size()); }
  ReferenceMaker* GetDependent(int i) const { return dependents_[size_t(i)]; }

 private:
  friend class ReferenceMaker;
  std::vector<ReferenceMaker*> dependents_;  // once per reference held on this target
  int notifyDepth_ = 0;
};

// Maps targets to their clones while a group of objects is cloned, so that a target shared
// by several makers is cloned once.
class RemapDir {
 public:
  virtual ~RemapDir() = default;
  virtual RefTargetHandle FindMapping(RefTargetHandle from) = 0;
  virtual void AddEntry(RefTargetHandle hfrom, RefTargetHandle hto) = 0;
  virtual RefTargetHandle CloneRef(RefTargetHandle oldTarg);
  virtual void DeleteThis() = 0;
};

RemapDir* NewRemapDir();

// Clones one target with a fresh remap directory.
RefTargetHandle CloneRefHierarchy(RefTargetHandle target);
