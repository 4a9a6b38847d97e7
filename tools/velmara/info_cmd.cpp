// velmara info: what the module says about itself through its exports and class descriptor.
#include <cstdio>
#include <string>

#include "platform/sdk/cpu_paths.h"
#include "tools/velmara/command_registry.h"
#include "tools/velmara/module_host.h"

namespace {

int RunInfo(const GlobalOptions& g) {
  VelmaraModule& m = LoadVelmaraModule(g);
  // The module's texts share one buffer: each is copied before the next is asked for.
  const char* text = m.LibDescription();
  std::string description = text ? text : "(none)";
  ULONG version = m.LibVersion();
  ClassDesc2* cd = m.classDesc;
  text = cd->ClassName();
  std::string name = text ? text : "(none)";
  text = cd->InternalName();
  std::string internal = text ? text : "(none)";
  Class_ID id = cd->ClassID();
  std::printf("module: %s\n", m.path.c_str());
  std::printf("LibDescription: %s\n", description.c_str());
  std::printf("LibVersion: 0x%08lX (%lu)\n", static_cast<unsigned long>(version), static_cast<unsigned long>(version));
  std::printf("LibNumberClasses: %d\n", m.LibNumberClasses());
  std::printf("class name: %s\n", name.c_str());
  std::printf("internal name: %s\n", internal.c_str());
  std::printf("class id: (0x%08X, 0x%08X)\n", unsigned(id.PartA()), unsigned(id.PartB()));
  std::printf("super class id: 0x%X\n", unsigned(cd->SuperClassID()));
  // The vector path that the noise and the gradient lookup take (VELMARA_CPU may cap it).
  CpuPath path = CpuPathAllowed();
  std::printf("processor path: %s%s\n", CpuPathName(path),
              CpuPathHidden(CpuPath::Avx512) || CpuPathHidden(CpuPath::Avx2) ? " (capped by VELMARA_CPU)" : "");
  return 0;
}

const CommandRegistration kInfo(90, [](CommandLine& cl) {
  CLI::App* cmd = cl.app.add_subcommand("info", "what the module says about itself");
  cmd->footer("Parameter names: velmara params.\nExample: velmara info");
  cl.Handle(cmd, [](const GlobalOptions& g) { return RunInfo(g); });
});

}  // namespace
