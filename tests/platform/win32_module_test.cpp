// Loading modules as the Windows loader does, and strings from their resources.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <elf.h>
#endif

#include "resources/resource.h"

namespace {

// Loads a small test module to check when its statics and DllMain run, which exports can be found
// and which strings its resources hold. The module logs its own events, but its exports cannot be
// called after the last FreeLibrary, so a callback in the test program receives the final ones.
// Each test that loads the module gives back its references, so the next load starts from the
// beginning.
typedef const char* (*LogFn)();
typedef HINSTANCE (*InstanceFn)();
typedef void (*SetSinkFn)(void (*)(const char*));
typedef int (*StringFn)(UINT, char*, int);

// FARPROC to the export's real type (through void*, as GCC warns about direct casts).
template <typename F>
F Proc(HMODULE h, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(h, name)));
}

std::string unloadLog;
// Runs while the module is being unloaded, so the text is copied into the test's own string at
// once.
void RecordUnload(const char* e) { unloadLog += std::string(e) + ";"; }

TEST(Win32Module, LoadLibraryBuildsStaticsThenAttachesAndFreeLibraryReverses) {
  HMODULE h = LoadLibraryA(WIN32_TEST_MODULE);
  ASSERT_NE(h, nullptr);
  auto log = Proc<LogFn>(h, "TestModuleLog");
  auto inst = Proc<InstanceFn>(h, "TestModuleInstance");
  auto setSink = Proc<SetSinkFn>(h, "TestModuleSetSink");
  // Fatal, because the calls below would go through a null pointer.
  ASSERT_TRUE(log && inst && setSink);
  EXPECT_STREQ(log(), "construct;attach;");
  EXPECT_EQ(inst(), h);  // DllMain gets the module's own handle

  // A second load is one more reference: no second attach, and one FreeLibrary keeps it.
  EXPECT_EQ(LoadLibraryA(WIN32_TEST_MODULE), h);
  EXPECT_STREQ(log(), "construct;attach;");
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_STREQ(log(), "construct;attach;");

  unloadLog.clear();
  setSink(RecordUnload);
  // This gives back the last reference, so DllMain's detach runs first and the statics are
  // destroyed after it, the reverse of loading.
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(unloadLog, "detach;destroy;");
  EXPECT_EQ(GetModuleHandleA("win32_test_module.dlt"), nullptr);
}

TEST(Win32Module, GetProcAddressFindsOnlyTheModulesOwnExports) {
  HMODULE h = LoadLibraryA(WIN32_TEST_MODULE);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(GetProcAddress(h, "DllMain"), nullptr);
  EXPECT_EQ(GetProcAddress(h, "NoSuchExport"), nullptr);
  // The error code belongs to the latest failing call, so it is read before the next lookup.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
  // Present in a library the module depends on, but not the module's export.
  EXPECT_EQ(GetProcAddress(h, "LoadStringA"), nullptr);
  // GetModuleHandleA adds no reference, so the single FreeLibrary at the end is enough.
  EXPECT_EQ(GetModuleHandleA("win32_test_module.dlt"), h);
  char path[MAX_PATH];
  EXPECT_GT(GetModuleFileNameA(h, path, MAX_PATH), 0u);
  EXPECT_NE(std::string(path).find("win32_test_module.dlt"), std::string::npos);
  EXPECT_TRUE(FreeLibrary(h));
}

#ifndef _WIN32
// The names a shared object exports: defined global symbols of its dynamic symbol table.
std::set<std::string> ExportedNames(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> f((std::istreambuf_iterator<char>(in)), {});
  std::set<std::string> names;
  if (f.size() < sizeof(Elf64_Ehdr)) return names;
  auto* eh = reinterpret_cast<const Elf64_Ehdr*>(f.data());
  auto* sh = reinterpret_cast<const Elf64_Shdr*>(f.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_DYNSYM) continue;
    // A symbol table section names its string table through sh_link, and st_name is an offset into
    // that table.
    const char* strs = f.data() + sh[sh[i].sh_link].sh_offset;
    auto* sym = reinterpret_cast<const Elf64_Sym*>(f.data() + sh[i].sh_offset);
    for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Sym); ++k) {
      int bind = ELF64_ST_BIND(sym[k].st_info);
      // Undefined symbols are imports. Weak definitions count as exports too, since other modules
      // can bind to them.
      if (sym[k].st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK))
        names.insert(strs + sym[k].st_name);
    }
  }
  return names;
}

TEST(Win32Module, TheEmbeddedScriptAddsNoExport) {
  // The whole set is compared, so an extra export fails the test just as a lost one does.
  EXPECT_EQ(ExportedNames(WIN32_TEST_MODULE),
            (std::set<std::string>{"DllMain", "TestModuleInstance", "TestModuleLog",
                                   "TestModuleSetSink", "TestModuleString"}));
}
#endif

TEST(Win32Module, MissingModuleFails) {
  EXPECT_EQ(LoadLibraryA("/nonexistent/nothing.dlt"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryA(""), nullptr);
}

// The module's strings, read through a loaded module and through the process image that
// links the system's code statically.
struct StringCase {
  UINT id;
  const char* text;  // null: not in the table
};
const StringCase kStrings[] = {
    {1, "Velmara"}, {2, "Parameters"}, {4, "Velmara Texmap (Orvane)"}, {7, "Seed 1"},
    {8, "Layer Count"}, {9, "Layer 1 Type"}, {10, "Layer 2 Type"}, {11, "U Scale"},
    {12, "V Scale"}, {13, "Seed 2"}, {14, "Coverage"}, {15, "U Shift"}, {16, "V Shift"},
    {17, "Curvyness"}, {22, "Transparency Type"}, {23, "Interpolate Transparency"},
    {24, "Reverse"}, {25, "No Transparency"}, {0, nullptr}, {3, nullptr}, {5, nullptr},
    {6, nullptr}, {18, nullptr}, {19, nullptr}, {20, nullptr}, {21, nullptr}, {26, nullptr},
};

// The loader is a parameter, so the same table can be run through the module's own function and
// through direct LoadStringA calls.
void ExpectStrings(const std::function<int(UINT, char*, int)>& load) {
  for (const StringCase& c : kStrings) {
    char buf[256];
    // With the buffer full of x, an empty result for a missing id proves that a terminator was
    // written.
    std::memset(buf, 'x', sizeof buf);
    int n = load(c.id, buf, 256);
    if (c.text) {
      EXPECT_EQ(n, int(std::strlen(c.text))) << c.id;
      EXPECT_STREQ(buf, c.text) << c.id;
    } else {
      EXPECT_EQ(n, 0) << c.id;
      EXPECT_STREQ(buf, "") << c.id;
    }
  }
}

TEST(Win32Module, LoadStringThroughALoadedModule) {
  HMODULE h = LoadLibraryA(WIN32_TEST_MODULE);
  ASSERT_NE(h, nullptr);
  auto str = Proc<StringFn>(h, "TestModuleString");
  ASSERT_NE(str, nullptr);
  ExpectStrings(str);
  ExpectStrings([h](UINT id, char* b, int n) { return LoadStringA(h, id, b, n); });
  EXPECT_TRUE(FreeLibrary(h));
}

TEST(Win32Module, LoadStringFromTheProcessImage) {
  HINSTANCE self = GetModuleHandleA(nullptr);
  ASSERT_NE(self, nullptr);
  ExpectStrings([self](UINT id, char* b, int n) { return LoadStringA(self, id, b, n); });
  char buf[16];
  // 7 is the length of Velmara.
  EXPECT_EQ(LoadString(nullptr, IDS_CLASS_NAME, buf, sizeof buf), 7);  // null: the image
}

TEST(Win32Module, LoadStringTruncatesToTheBuffer) {
  HINSTANCE self = GetModuleHandleA(nullptr);
  char buf[8];
  // Eight bytes hold seven characters and the terminator, and the result counts only the
  // characters.
  EXPECT_EQ(LoadStringA(self, IDS_LIB_DESCRIPTION, buf, 8), 7);
  EXPECT_STREQ(buf, "Velmara");
  buf[0] = 'x';
  // One byte has room for the terminator alone, so the result is 0 and the x is overwritten.
  EXPECT_EQ(LoadStringA(self, IDS_LIB_DESCRIPTION, buf, 1), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(LoadStringA(self, IDS_LIB_DESCRIPTION, buf, 0), -1);
  EXPECT_EQ(LoadStringA(reinterpret_cast<HINSTANCE>(buf), 1, buf, 8), 0);  // not a module
}

TEST(Win32Module, MulDivRoundsHalfAwayFromZero) {
  EXPECT_EQ(MulDiv(202, 6, 4), 303);
  EXPECT_EQ(MulDiv(32, 13, 8), 52);
  // The half rounds up to 326 here and down to -326 in the next line, away from zero both times.
  EXPECT_EQ(MulDiv(217, 6, 4), 326);   // 325.5
  EXPECT_EQ(MulDiv(-217, 6, 4), -326);
  // A divisor of zero is answered with -1 instead of a fault.
  EXPECT_EQ(MulDiv(5, 1, 0), -1);
}

}  // namespace
