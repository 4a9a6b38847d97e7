// The module: its entry point, its five exports, its string loader and its one class
// descriptor.
#pragma once

#include "host/host_api.h"
#include "host/module_ids.h"

extern HINSTANCE moduleInstance;

// String id of the module's string table, in the one shared 256-character buffer that
// the next call overwrites; null before DllMain has run or when the table lacks id.
const char* LoadModuleString(int id);

class VelmaraClassDesc : public ClassDesc2 {
 public:
  ~VelmaraClassDesc() override;
  int IsPublic() override;
  void* Create(BOOL loading = FALSE) override;
  int BeginCreate(Interface*) override;
  int EndCreate(Interface*) override;
  const TCHAR* ClassName() override;
  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;
  const TCHAR* Category() override;
  BOOL OkToCreate(Interface*) override;
  BOOL HasClassParams() override;
  void EditClassParams(HWND hParent) override;
  int NumShortcutTables() override;
  ShortcutTable* GetShortcutTable(int i) override;
  BOOL NeedsToSave() override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  DWORD InitialRollupPageState() override;
  const TCHAR* InternalName() override;
  HINSTANCE HInstance() override;
  bool DrawRepresentation(COLORREF bkColor, HDC hDC, Rect& rect) override;
  int Execute(int cmd, ULONG_PTR arg1 = 0, ULONG_PTR arg2 = 0, ULONG_PTR arg3 = 0) override;
};

extern VelmaraClassDesc velmaraClassDesc;

VELMARA_EXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, ULONG fdwReason, LPVOID lpvReserved);
VELMARA_EXPORT const TCHAR* LibDescription();
VELMARA_EXPORT int LibNumberClasses();
VELMARA_EXPORT ClassDesc* LibClassDesc(int i);
VELMARA_EXPORT ULONG LibVersion();
VELMARA_EXPORT ULONG CanAutoDefer();
