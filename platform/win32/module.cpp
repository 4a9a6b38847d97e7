// Modules over dlopen, with the Windows loader's DllMain protocol, and their resources,
// read from the resource-script section of the module's file.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/resource_script.h"
#include "platform/win32/win32_internal.h"

namespace win32 {
namespace {

// Loads shared objects with dlopen and keeps one Module for each in Modules(); the HMODULE is that
// Module's address. LoadLibraryA checks a file given by path, opens it, registers it and then
// calls its DllMain, and FreeLibrary undoes this when the last reference goes. The link_map tells
// whether two dlopen results are the same object. FindResourceA and LoadStringA go through
// ModuleResources, which reads the script section from the module's file on first use. Lock()
// guards the list and is released around the DllMain calls; the last error is kept per thread.
struct Module {
  void* dl = nullptr;       // dlopen handle (of the main program for the process image)
  link_map* map = nullptr;  // identifies the loaded object
  std::string path;
  int refs = 0;
  bool main = false;
  bool resourcesRead = false;
  ResourceScript resources;
};

typedef BOOL(WINAPI* DllEntry)(HINSTANCE, DWORD, LPVOID);

// Recursive because dlopen runs a module's static constructors while LoadLibraryA holds the lock,
// and they may call back into these functions on the same thread.
std::recursive_mutex& Lock() {
  static std::recursive_mutex m;
  return m;
}
// Held by pointer so that a Module keeps its address, and with it the HMODULE stays valid, when
// the vector grows or shifts.
std::vector<std::unique_ptr<Module>>& Modules() {
  static std::vector<std::unique_ptr<Module>> m;
  return m;
}
thread_local DWORD lastError = 0;

// The program's own entry is made on first use and kept at the front, which is how later calls
// find it. Callers hold Lock().
Module* MainModule() {
  Module* m = Modules().empty() ? nullptr : Modules().front().get();
  if (m && m->main) return m;
  auto created = std::make_unique<Module>();
  created->main = true;
  created->dl = dlopen(nullptr, RTLD_NOW);
  dlinfo(created->dl, RTLD_DI_LINKMAP, &created->map);
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  created->path = n > 0 ? std::string(buf, size_t(n)) : std::string("/proc/self/exe");
  created->refs = 1;
  Modules().insert(Modules().begin(), std::move(created));
  return Modules().front().get();
}

// Null means the program itself. Other handles are compared as addresses and not read through, so
// one that is not in the list gives null.
Module* FindModule(HMODULE h) {
  if (!h) return MainModule();
  for (auto& m : Modules())
    if (reinterpret_cast<HMODULE>(m.get()) == h) return m.get();
  return nullptr;
}

bool ReadAt(int fd, void* buf, size_t n, off_t at) {
  char* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t r = pread(fd, p, n, at);
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
    at += r;
  }
  return true;
}

// The bytes of the named section of a 64-bit ELF file; empty when there is none.
std::string ReadElfSection(const std::string& path, const char* name) {
  std::string out;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  Elf64_Ehdr eh;
  if (ReadAt(fd, &eh, sizeof eh, 0) && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
      eh.e_ident[EI_CLASS] == ELFCLASS64 && eh.e_shentsize == sizeof(Elf64_Shdr) &&
      eh.e_shnum > 0 && eh.e_shstrndx < eh.e_shnum) {
    std::vector<Elf64_Shdr> sh(eh.e_shnum);
    if (ReadAt(fd, sh.data(), sh.size() * sizeof(Elf64_Shdr), off_t(eh.e_shoff))) {
      const Elf64_Shdr& strs = sh[eh.e_shstrndx];
      std::string names(strs.sh_size, '\0');
      if (strs.sh_size < (1u << 24) && ReadAt(fd, names.data(), names.size(), off_t(strs.sh_offset))) {
        for (const Elf64_Shdr& s : sh) {
          // names.c_str() ends in a NUL of its own, so strcmp stops even if the file's last name
          // is unterminated.
          if (s.sh_name >= names.size() || std::strcmp(names.c_str() + s.sh_name, name) != 0) continue;
          // A SHT_NOBITS section has no bytes in the file; such a section, or one over 64 MiB,
          // gives an empty result.
          if (s.sh_type == SHT_NOBITS || s.sh_size > (1u << 26)) break;
          out.assign(s.sh_size, '\0');
          if (!ReadAt(fd, out.data(), out.size(), off_t(s.sh_offset))) out.clear();
          break;
        }
      }
    }
  }
  close(fd);
  return out;
}

#if defined(__x86_64__)
constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
#endif

// Whether the file at path is a shared object for this machine whose loaded segments all
// lie within it: dlopen maps a short file without a word and the first touch past its end
// kills the process (SIGBUS), where Windows refuses the file.
bool IsLoadableModuleFile(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  uint64_t size = uint64_t(st.st_size);
  Elf64_Ehdr eh;
  if (size < sizeof eh || !ReadAt(fd, &eh, sizeof eh, 0)) return false;
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_ident[EI_VERSION] != EV_CURRENT || eh.e_type != ET_DYN ||
      eh.e_machine != kMachine || eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum == 0 ||
      eh.e_phnum >= PN_XNUM)
    return false;
  uint64_t tableSize = uint64_t(eh.e_phnum) * sizeof(Elf64_Phdr);
  // The offset is tested first so that size - e_phoff cannot wrap. With a size of 1000 and an
  // offset of 900, two headers of 56 bytes need 112 and only 100 are left, so the file is refused.
  if (eh.e_phoff > size || tableSize > size - eh.e_phoff) return false;
  std::vector<Elf64_Phdr> ph(eh.e_phnum);
  if (!ReadAt(fd, ph.data(), tableSize, off_t(eh.e_phoff))) return false;
  bool anyLoad = false;
  for (const Elf64_Phdr& p : ph) {
    if (p.p_type != PT_LOAD && p.p_type != PT_DYNAMIC) continue;
    // The same test for each segment's bytes. A segment may be larger in memory than in the file,
    // with the rest zeroed, but not smaller.
    if (p.p_offset > size || p.p_filesz > size - p.p_offset || p.p_filesz > p.p_memsz) return false;
    anyLoad = anyLoad || p.p_type == PT_LOAD;
  }
  return anyLoad;
}

}  // namespace

const ResourceScript* ModuleResources(HINSTANCE h) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Module* m = FindModule(reinterpret_cast<HMODULE>(h));
  if (!m) return nullptr;
  if (!m->resourcesRead) {
    // Set before the read, so a module without a usable section is not read again on each call.
    m->resourcesRead = true;
    std::string section = ReadElfSection(m->path, kResourceSection);
    // One NUL-terminated script per embedded resource object.
    size_t at = 0;
    while (at < section.size()) {
      // Empty stretches are skipped: "A\0\0B" parses "A" at 0 and "B" at 3.
      size_t end = section.find('\0', at);
      if (end == std::string::npos) end = section.size();
      if (end > at) ParseResourceScript(section.substr(at, end - at), m->resources, nullptr);
      at = end + 1;
    }
  }
  // The pointer goes into the Module, so it is good only until the module is unloaded.
  return &m->resources;
}

bool ModuleResourceError(HINSTANCE h, std::string* error) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Module* m = FindModule(reinterpret_cast<HMODULE>(h));
  if (!m) {
    *error = "no such module";
    return false;
  }
  std::string section = ReadElfSection(m->path, kResourceSection);
  if (section.empty()) {
    *error = "no resource section";
    return false;
  }
  // Parses into a scratch script, so the resources already cached by ModuleResources stay as they
  // are. The first script that fails ends the check.
  ResourceScript scratch;
  size_t at = 0;
  while (at < section.size()) {
    size_t end = section.find('\0', at);
    if (end == std::string::npos) end = section.size();
    if (end > at && !ParseResourceScript(section.substr(at, end - at), scratch, error)) return false;
    at = end + 1;
  }
  return true;
}

}  // namespace win32

using namespace win32;

extern "C" {

DWORD WINAPI GetLastError(void) { return lastError; }
void WINAPI SetLastError(DWORD e) { lastError = e; }

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID, DWORD id, DWORD, LPSTR buf, DWORD size, void*) {
  static const struct {
    DWORD id;
    const char* text;
  } kTexts[] = {  // the system's own wording
      {ERROR_SUCCESS, "The operation completed successfully."},
      {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
      {ERROR_ACCESS_DENIED, "Access is denied."},
      {ERROR_INVALID_HANDLE, "The handle is invalid."},
      {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
      {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
      {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
      {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
      {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
      {ERROR_BAD_EXE_FORMAT, "%1 is not a valid Win32 application."},
      {ERROR_DLL_INIT_FAILED, "A dynamic link library (DLL) initialization routine failed."},
      {ERROR_RESOURCE_NAME_NOT_FOUND, "The specified resource name cannot be found in the image file."},
  };
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !(flags & FORMAT_MESSAGE_IGNORE_INSERTS) || !buf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (const auto& t : kTexts) {
    if (t.id != id) continue;
    std::string text = std::string(t.text) + "\r\n";
    // The terminator needs a place too: "Access is denied." and its line end make 19 characters,
    // so size must be at least 20, and 19 is returned.
    if (text.size() >= size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return DWORD(text.size());
  }
  SetLastError(317);  // ERROR_MR_MID_NOT_FOUND
  return 0;
}

int WINAPI MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  // The product is formed in 64 bits and cannot overflow. MulDiv(-7, 1, 2) gives -((7 + 1) / 2),
  // which is -4. A result outside int gives -1, the same as a zero denominator.
  long long p = (long long)number * numerator;
  long long d = denominator;
  if (d < 0) {
    d = -d;
    p = -p;
  }
  // Rounds half away from zero, as Windows does.
  long long q = p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d);
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return int(q);
}

HMODULE WINAPI LoadLibraryA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::unique_lock<std::recursive_mutex> g(Lock());
  MainModule();
  if (std::strchr(name, '/')) {  // a file of its own, not one found on the search path
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    bool loadable = IsLoadableModuleFile(fd);
    close(fd);
    if (!loadable) {
      SetLastError(ERROR_BAD_EXE_FORMAT);
      return nullptr;
    }
  }
  // RTLD_NOW resolves the symbols here, so a missing function fails the load instead of a later
  // call.
  void* dl = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  link_map* map = nullptr;
  dlinfo(dl, RTLD_DI_LINKMAP, &map);
  for (auto& m : Modules()) {
    if (m->map == map) {
      // Already loaded: one more reference, no second attach.
      if (!m->main) ++m->refs;
      // dlopen raised its own count too. Closing gives that back, so the Module holds one dlopen
      // reference and FreeLibrary closes once.
      dlclose(dl);
      return reinterpret_cast<HMODULE>(m.get());
    }
  }
  auto created = std::make_unique<Module>();
  created->dl = dl;
  created->map = map;
  created->path = map && map->l_name && *map->l_name ? map->l_name : name;
  created->refs = 1;
  Module* m = created.get();
  // Registered before DllMain runs, so the entry point can already use its own handle, for example
  // with LoadStringA.
  Modules().push_back(std::move(created));
  HMODULE h = reinterpret_cast<HMODULE>(m);
  auto entry = reinterpret_cast<DllEntry>(dlsym(dl, "DllMain"));
  if (entry) {
    g.unlock();  // DllMain may itself load strings or other modules
    BOOL ok = entry(h, DLL_PROCESS_ATTACH, nullptr);
    g.lock();
    if (!ok) {
      g.unlock();
      entry(h, DLL_PROCESS_DETACH, nullptr);
      g.lock();
      // The list may have changed while the lock was open, so the entry is looked up again by
      // address.
      for (auto it = Modules().begin(); it != Modules().end(); ++it) {
        if (it->get() == m) {
          dlclose(m->dl);
          Modules().erase(it);
          break;
        }
      }
      SetLastError(ERROR_DLL_INIT_FAILED);
      return nullptr;
    }
  }
  return h;
}

BOOL WINAPI FreeLibrary(HMODULE h) {
  std::unique_lock<std::recursive_mutex> g(Lock());
  // Unlike in FindModule, a null handle is an error here and does not mean the program.
  Module* m = h ? FindModule(h) : nullptr;
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (m->main) return TRUE;
  if (--m->refs > 0) return TRUE;
  auto entry = reinterpret_cast<DllEntry>(dlsym(m->dl, "DllMain"));
  if (entry) {
    // The Module is still listed during the detach call, so DllMain can use its handle; the lock
    // is open for the same reason as on attach.
    g.unlock();
    entry(h, DLL_PROCESS_DETACH, nullptr);
    g.lock();
  }
  // Erasing destroys the Module, so its dlopen handle is copied out first.
  void* dl = m->dl;
  for (auto it = Modules().begin(); it != Modules().end(); ++it) {
    if (it->get() == m) {
      Modules().erase(it);
      break;
    }
  }
  g.unlock();
  dlclose(dl);  // runs the module's static destructors
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE h, LPCSTR name) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Module* m = FindModule(h);
  if (!m || !name || IS_INTRESOURCE(name)) {  // no export ordinals here
    SetLastError(m ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* sym = dlsym(m->dl, name);
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // dlsym also searches the module's dependencies; GetProcAddress only its own exports.
  Dl_info info;
  link_map* owner = nullptr;
  // dladdr1 gives the object that holds the address; a symbol found in a dependency has another
  // link_map and is treated as not exported.
  if (!dladdr1(sym, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || owner != m->map) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Module* main = MainModule();
  if (!name) return reinterpret_cast<HMODULE>(main);
  std::string want = name;
  for (auto& m : Modules()) {
    // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole path is the base
    // name. "MOD.SO" finds "/opt/app/mod.so", while a full path must match exactly.
    std::string base = m->path.substr(m->path.find_last_of('/') + 1);
    if (strcasecmp(base.c_str(), want.c_str()) == 0 || m->path == want)
      return reinterpret_cast<HMODULE>(m.get());
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* out) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = nullptr;
  if (!(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) {
    *out = GetModuleHandleA(name);
    return *out ? TRUE : FALSE;
  }
  std::lock_guard<std::recursive_mutex> g(Lock());
  // Puts the program at the front first. The entry added below also has main set, and MainModule
  // would take it for the program if it came first.
  MainModule();
  Dl_info info;
  link_map* map = nullptr;
  if (!name || !dladdr1(name, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  for (auto& m : Modules())
    if (m->map == map) {
      *out = reinterpret_cast<HMODULE>(m.get());
      return TRUE;
    }
  // A library the program linked: known from now on, and never unloaded through us.
  auto created = std::make_unique<Module>();
  created->dl = dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD);
  created->map = map;
  created->path = map->l_name && *map->l_name ? map->l_name : (info.dli_fname ? info.dli_fname : "");
  created->refs = 1;
  created->main = true;  // FreeLibrary leaves it alone, as for the program itself
  *out = reinterpret_cast<HMODULE>(created.get());
  Modules().push_back(std::move(created));
  return TRUE;
}

DWORD WINAPI GetModuleFileNameA(HMODULE h, LPSTR buf, DWORD size) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Module* m = FindModule(h);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!buf || size == 0) return 0;
  size_t n = m->path.size();
  // Ten characters need a size of 11. With size 10, nine are copied and 10 is returned, so a
  // result equal to size means truncation.
  if (n >= size) {
    // Truncated and terminated, as on Windows XP and later.
    std::memcpy(buf, m->path.data(), size - 1);
    buf[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buf, m->path.c_str(), n + 1);
  return DWORD(n);
}

HRSRC WINAPI FindResourceA(HMODULE h, LPCSTR name, LPCSTR type) {
  const ResourceScript* r = ModuleResources(reinterpret_cast<HINSTANCE>(h));
  if (!r) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Any non-null handle names a resource that exists; nothing here reads it back.
  HRSRC found = nullptr;
  if (type == RT_DIALOG && r->FindDialog(name)) found = reinterpret_cast<HRSRC>(const_cast<ResourceScript*>(r));
  if (type == RT_MENU && r->FindMenu(name)) found = reinterpret_cast<HRSRC>(const_cast<ResourceScript*>(r));
  if (type == RT_STRING && IS_INTRESOURCE(name)) {
    // Strings are grouped in blocks of 16 counted from 1: id 100 gives 100 >> 4 = 6, so block 7,
    // which covers 96 to 111.
    UINT block = UINT(ULONG_PTR(name));
    for (const auto& s : r->strings)
      if ((s.first >> 4) + 1 == block) found = reinterpret_cast<HRSRC>(const_cast<ResourceScript*>(r));
  }
  if (!found) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return found;
}

int WINAPI LoadStringA(HINSTANCE h, UINT id, LPSTR buf, int size) {
  if (size == 0) return -1;  // as Windows answers a zero-sized buffer
  if (!buf || size < 0) return 0;
  // From here on a failure leaves the caller an empty string.
  buf[0] = '\0';
  const ResourceScript* r = ModuleResources(h);
  if (!r) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto it = r->strings.find(id & 0xFFFF);
  if (it == r->strings.end()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  // A longer string is cut to size - 1 characters without an error, and the result is the count
  // copied.
  size_t n = std::min(it->second.size(), size_t(size - 1));
  std::memcpy(buf, it->second.data(), n);
  buf[n] = '\0';
  return int(n);
}

}  // extern "C"
