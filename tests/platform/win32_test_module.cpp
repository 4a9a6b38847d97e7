// A small loadable module for the loader tests: it logs the order in which its static
// object and its DllMain run, and answers strings from its own resources.
#include <windows.h>

#include <cstring>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

char eventLog[256];  // constant-initialised, so usable before any constructor runs
HINSTANCE instance;
void (*sink)(const char*);

void Log(const char* e) {
  std::strncat(eventLog, e, sizeof eventLog - std::strlen(eventLog) - 1);
  std::strncat(eventLog, ";", sizeof eventLog - std::strlen(eventLog) - 1);
  if (sink) sink(e);
}

struct StaticObject {
  StaticObject() { Log("construct"); }
  ~StaticObject() { Log("destroy"); }
} staticObject;

}  // namespace

EXPORT BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID) {
  instance = h;
  Log(reason == DLL_PROCESS_ATTACH ? "attach" : reason == DLL_PROCESS_DETACH ? "detach" : "other");
  return TRUE;
}

EXPORT const char* TestModuleLog() { return eventLog; }
EXPORT HINSTANCE TestModuleInstance() { return instance; }
EXPORT void TestModuleSetSink(void (*s)(const char*)) { sink = s; }
EXPORT int TestModuleString(UINT id, char* buf, int size) {
  return LoadString(instance, id, buf, size);
}
