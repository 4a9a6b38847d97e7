// Class descriptors: what a module tells the host about each class it offers, and the
// host's directory of known classes that scene loading creates objects through.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/sdk/param_block2.h"
#include "platform/sdk/ref.h"

class Interface;
class IObjParam;
class IMtlParams;
class IAutoMParamDlg;
class ShortcutTable;
class ParamDlg;

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

class ClassDesc {
 public:
  virtual ~ClassDesc() = default;
  virtual int IsPublic() = 0;
  virtual void* Create(BOOL loading = FALSE) = 0;
  virtual int BeginCreate(Interface*) { return 0; }
  virtual int EndCreate(Interface*) { return 0; }
  virtual const TCHAR* ClassName() = 0;
  virtual SClass_ID SuperClassID() = 0;
  virtual Class_ID ClassID() = 0;
  virtual const TCHAR* Category() = 0;
  virtual BOOL OkToCreate(Interface*) { return TRUE; }
  virtual BOOL HasClassParams() { return FALSE; }
  virtual void EditClassParams(HWND) {}
  virtual void ResetClassParams(BOOL fileReset = FALSE) { (void)fileReset; }
  virtual int NumShortcutTables() { return 0; }
  virtual ShortcutTable* GetShortcutTable(int) { return nullptr; }
  virtual BOOL NeedsToSave() { return FALSE; }
  virtual IOResult Save(ISave*) { return IO_OK; }
  virtual IOResult Load(ILoad*) { return IO_OK; }
  virtual DWORD InitialRollupPageState() { return 0x7FFFFFFF; }
  virtual const TCHAR* InternalName() { return nullptr; }
  virtual HINSTANCE HInstance() { return nullptr; }

  virtual int NumParamBlockDescs() { return 0; }
  virtual ParamBlockDesc2* GetParamBlockDesc(int) { return nullptr; }
  virtual ParamBlockDesc2* GetParamBlockDescByID(BlockID) { return nullptr; }
  virtual void AddParamBlockDesc(ParamBlockDesc2*) {}
  virtual void BeginEditParams(IObjParam*, ReferenceMaker*, ULONG, Animatable*) {}
  virtual void EndEditParams(IObjParam*, ReferenceMaker*, ULONG, Animatable*) {}
  virtual void InvalidateUI(ParamBlockDesc2*, ParamID, int = -1) {}
  virtual void MakeAutoParamBlocks(ReferenceMaker*) {}
  virtual int NumParamMaps() { return 0; }
  virtual IParamMap2* GetParamMap(ParamBlockDesc2*) { return nullptr; }
  virtual IParamMap2* GetParamMap(int) { return nullptr; }
  virtual BOOL SetUserDlgProc(ParamBlockDesc2*, ParamMap2UserDlgProc* = nullptr) { return FALSE; }
  virtual ParamMap2UserDlgProc* GetUserDlgProc(ParamBlockDesc2*) { return nullptr; }

  virtual bool DrawRepresentation(COLORREF, HDC, Rect&) { return false; }
  virtual int Execute(int, ULONG_PTR = 0, ULONG_PTR = 0, ULONG_PTR = 0) { return 0; }
};

// A class descriptor that keeps block descriptors and builds blocks from them.
class ClassDesc2 : public ClassDesc {
 public:
  ClassDesc2() = default;
  ~ClassDesc2() override;

  int NumParamBlockDescs() override { return int(pbDescs.size()); }
  ParamBlockDesc2* GetParamBlockDesc(int i) override;
  ParamBlockDesc2* GetParamBlockDescByID(BlockID id) override;
  void AddParamBlockDesc(ParamBlockDesc2* pbd) override;
  void InvalidateUI(ParamBlockDesc2* pbd, ParamID id, int tabIndex = -1) override;
  // Every P_AUTO_CONSTRUCT descriptor gets a new block with its defaults, installed in the
  // owner as the descriptor's reference number in place of what was there.
  void MakeAutoParamBlocks(ReferenceMaker* owner) override;
  int NumParamMaps() override { return int(paramMaps.size()); }
  IParamMap2* GetParamMap(ParamBlockDesc2* pbd) override;
  IParamMap2* GetParamMap(int i) override;
  BOOL SetUserDlgProc(ParamBlockDesc2* pbd, ParamMap2UserDlgProc* proc = nullptr) override;
  ParamMap2UserDlgProc* GetUserDlgProc(ParamBlockDesc2* pbd) override;
  void InvalidateUI(ParamBlockDesc2* pbd);
  // Rollups of the P_AUTO_UI blocks of obj. Null until the rollup stand-in builds them.
  IAutoMParamDlg* CreateParamDlgs(HWND hwMtlEdit, IMtlParams* imp, ReferenceTarget* obj);
  void RemoveParamBlockDesc(ParamBlockDesc2* pbd);

  std::vector<ParamBlockDesc2*> pbDescs;
  std::vector<IParamMap2*> paramMaps;  // the open parameter maps
};

// The host's directory of classes that it can create by identity.
void RegisterClassDesc(ClassDesc* cd);
void UnregisterClassDesc(ClassDesc* cd);
ClassDesc* FindClassDesc(SClass_ID sclass, Class_ID cid);
