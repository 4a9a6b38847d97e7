/*
 * Connects the module to the host. DllMain keeps the module handle, on which the string loader and
 * HInstance depend, and the exported functions lead the host to the single class descriptor, whose
 * Create builds the maps. Most of the descriptor's other methods return fixed answers.
 */
#include "host/plugin.h"

#include <new>

#include "host/texmap.h"
#include "resources/resource.h"

HINSTANCE moduleInstance = nullptr;

namespace {

bool controlsInitialised = false;
char stringBuffer[256];

}  // namespace

const char* LoadModuleString(int id) {
  if (!moduleInstance) return nullptr;
  // LoadString returns the number of characters copied, so 0 means that no text was found; longer
  // strings are cut to fit the buffer.
  if (LoadString(moduleInstance, UINT(id), stringBuffer, int(sizeof stringBuffer)) <= 0) return nullptr;
  return stringBuffer;
}

BOOL WINAPI DllMain(HINSTANCE hinstDLL, ULONG, LPVOID) {
  moduleInstance = hinstDLL;
  // The system also calls DllMain for threads and at unload, and the reason is not looked at here,
  // so the flag limits the control setup to the first call.
  if (!controlsInitialised) {
    controlsInitialised = true;
    InitCustomControls(moduleInstance);
    InitCommonControls();
  }
  return TRUE;
}

const TCHAR* LibDescription() { return LoadModuleString(IDS_LIB_DESCRIPTION); }
// Must agree with the indices that LibClassDesc answers.
int LibNumberClasses() { return 1; }
ClassDesc* LibClassDesc(int i) { return i == 0 ? &velmaraClassDesc : nullptr; }
ULONG LibVersion() { return VELMARA_LIB_VERSION; }
// Lets the host put off loading the module until its class is needed.
ULONG CanAutoDefer() { return 1; }

VelmaraClassDesc::~VelmaraClassDesc() = default;
int VelmaraClassDesc::IsPublic() { return 1; }
// The loading flag makes no difference: a map about to be loaded is built like a new one.
void* VelmaraClassDesc::Create(BOOL) { return static_cast<Texmap*>(new (std::nothrow) VelmaraTexmap()); }
int VelmaraClassDesc::BeginCreate(Interface*) { return 0; }
int VelmaraClassDesc::EndCreate(Interface*) { return 0; }
const TCHAR* VelmaraClassDesc::ClassName() { return LoadModuleString(IDS_CLASS_NAME); }
SClass_ID VelmaraClassDesc::SuperClassID() { return TEXMAP_CLASS_ID; }
Class_ID VelmaraClassDesc::ClassID() { return VELMARA_CLASS_ID; }
const TCHAR* VelmaraClassDesc::Category() { return ""; }
BOOL VelmaraClassDesc::OkToCreate(Interface*) { return 1; }
BOOL VelmaraClassDesc::HasClassParams() { return 0; }
void VelmaraClassDesc::EditClassParams(HWND) {}
int VelmaraClassDesc::NumShortcutTables() { return 0; }
ShortcutTable* VelmaraClassDesc::GetShortcutTable(int) { return nullptr; }
BOOL VelmaraClassDesc::NeedsToSave() { return 0; }
IOResult VelmaraClassDesc::Save(ISave*) { return IO_OK; }
IOResult VelmaraClassDesc::Load(ILoad*) { return IO_OK; }
DWORD VelmaraClassDesc::InitialRollupPageState() { return 0x7FFFFFFF; }
// A literal, unlike ClassName, so it does not vary with the string table.
const TCHAR* VelmaraClassDesc::InternalName() { return "VelmaraTexmap"; }
HINSTANCE VelmaraClassDesc::HInstance() { return moduleInstance; }
bool VelmaraClassDesc::DrawRepresentation(COLORREF, HDC, Rect&) { return false; }
int VelmaraClassDesc::Execute(int, ULONG_PTR, ULONG_PTR, ULONG_PTR) { return 0; }
