/*
 * Finds the plug-in module on disk, loads it, resolves its exports and picks out the class
 * descriptor from which maps are created. The load runs in a fixed order: file check, library
 * load, resource probe, exports, class search, registration. A step that does not hold ends in
 * Fail with the module's path. The finished module is kept for the rest of the run, and CreateMap
 * relies on the descriptor found there.
 */
#include "tools/velmara/module_host.h"

#include <unistd.h>

#include <climits>
#include <memory>
#include <sys/stat.h>

#include "host/module_ids.h"
#include "tools/velmara/tool_error.h"

std::string ExecutableFolder() {
  char buf[PATH_MAX];
#ifdef _WIN32
  // On a path too long for the buffer the call returns the buffer's size, so n >= sizeof buf means
  // a cut-off path.
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return ".";
#else
  // readlink writes no terminating zero; the byte held back here is where buf[n] = 0 puts it.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
#endif
  buf[n] = 0;
  std::string p(buf);
  // "/opt/v/velmara" gives "/opt/v". A program directly under the root gives an empty string,
  // which still forms a right path once "/" and the file name follow.
  size_t slash = p.find_last_of("/\\");
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

namespace {

// The loader's reason, in the system's words.
std::string LastErrorText() {
  // Read before any other system call can overwrite the thread's error code.
  DWORD code = GetLastError();
  char buf[512];
  // No arguments are passed, so inserts must be ignored; a "%1" then stays in the text and is
  // replaced below.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                           sizeof buf, nullptr);
  std::string text = n ? std::string(buf, n) : "error " + std::to_string(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  size_t insert = text.find("%1");
  if (insert != std::string::npos) text.replace(insert, 2, "the file");
  return text;
}

template <class F>
F Export(HMODULE h, const char* name) {
  // An export that is not there comes back as null, which the caller has to test.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(h, name)));
}

}  // namespace

VelmaraModule& LoadVelmaraModule(const GlobalOptions& g) {
  // The first successful call decides the folder; later calls return the same module whatever
  // their options say.
  static std::unique_ptr<VelmaraModule> loaded;
  if (loaded) return *loaded;
  auto m = std::make_unique<VelmaraModule>();
  std::string folder = g.plugins.empty() ? ExecutableFolder() : g.plugins;
  m->path = folder + "/orv_velmara.dlt";
  struct stat st;
  if (stat(m->path.c_str(), &st) != 0) Fail(m->path + ": module not found (use --plugins DIR)");
  if (!S_ISREG(st.st_mode)) Fail(m->path + ": not a module file");
  m->handle = LoadLibraryA(m->path.c_str());
  if (!m->handle) Fail(m->path + ": cannot be loaded as a module: " + LastErrorText());
  // A module whose resources do not answer would run with empty texts and no rollup.
  char probe[8];
  // Eight bytes are enough, since the test is whether any text comes back, not what it says.
  if (LoadStringA(reinterpret_cast<HINSTANCE>(m->handle), IDS_CLASS_NAME, probe, sizeof probe) <= 0 ||
      !FindResourceA(m->handle, MAKEINTRESOURCE(IDD_VELMARA), RT_DIALOG)) {
    FreeLibrary(m->handle);
    Fail(m->path + ": its resources are missing or unreadable (string 1, dialog 1043)");
  }
  m->LibDescription = Export<const char* (*)()>(m->handle, "LibDescription");
  m->LibNumberClasses = Export<int (*)()>(m->handle, "LibNumberClasses");
  m->LibClassDesc = Export<ClassDesc* (*)(int)>(m->handle, "LibClassDesc");
  m->LibVersion = Export<ULONG (*)()>(m->handle, "LibVersion");
  m->CanAutoDefer = Export<ULONG (*)()>(m->handle, "CanAutoDefer");
  // CanAutoDefer is left out of this test, so it may stay null in a loaded module.
  if (!m->LibDescription || !m->LibNumberClasses || !m->LibClassDesc || !m->LibVersion)
    Fail(m->path + ": not a plug-in module (its Lib* exports are missing)");
  int count = m->LibNumberClasses();
  // Stops at the first match; a class with the right IDs that is no ClassDesc2 leaves the pointer
  // null and the search goes on.
  for (int i = 0; i < count && !m->classDesc; i++) {
    ClassDesc* cd = m->LibClassDesc(i);
    if (cd && cd->SuperClassID() == TEXMAP_CLASS_ID && cd->ClassID() == VELMARA_CLASS_ID)
      m->classDesc = dynamic_cast<ClassDesc2*>(cd);
  }
  if (!m->classDesc) Fail(m->path + ": a plug-in module, but without the Velmara texture map class");
  RegisterClassDesc(m->classDesc);
  // Stored last, so a load that failed on the way is never handed out as loaded.
  loaded = std::move(m);
  return *loaded;
}

MapHolder CreateMap(VelmaraModule& m) {
  auto* map = static_cast<Texmap*>(m.classDesc->Create(FALSE));
  if (!map) Fail(m.path + ": the class descriptor made no map");
  // The holder owns the map from here and ends it through DeleteThis.
  return MapHolder(map);
}

IParamBlock2* MapParams(Texmap* map) {
  IParamBlock2* pb = map->GetParamBlock(0);
  if (!pb) Fail("the map has no parameter block");
  return pb;
}
