// velmara: renders, previews, edits and inspects Velmara maps through the plug-in module.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/sdk/cpu_paths.h"
#include "tools/velmara/command_registry.h"
#include "tools/velmara/params.h"
#include "tools/velmara/tool_error.h"

namespace {

// Messages go out as one line whatever they hold.
std::string OneLine(std::string s) {
  // Line breaks become spaces, and those left at the end are dropped: "bad key\n" comes out as
  // "bad key".
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// CLI11 would call an unknown command a missing one; the first word that is no option must
// name a command.
const char* UnknownCommand(CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // The folder is a separate word that must not be taken for the command. The "--plugins=folder"
    // form starts with a dash and is skipped below.
    if (a == "--plugins") {
      i++;
      continue;
    }
    if (a.empty() || a[0] == '-') continue;
    return app.get_subcommands([&](const CLI::App* sub) { return sub->get_name() == a; }).empty() ? argv[i]
                                                                                                    : nullptr;
  }
  // With no such word, the parser itself deals with --help or a missing command.
  return nullptr;
}

// ": did you mean --gradient?" for the first option that the command does not know.
std::string OptionHint(CLI::App& app, int argc, char** argv) {
  std::vector<CLI::App*> chain{&app};
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (CLI::App* sub : chain.back()->get_subcommands())
      if (sub->parsed()) {
        chain.push_back(sub);
        deeper = true;
        break;
      }
  }
  std::vector<std::string> known;
  for (CLI::App* a : chain)
    for (const CLI::Option* o : a->get_options())
      for (const std::string& n : o->get_lnames()) known.push_back(n);
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a.size() < 3 || a.compare(0, 2, "--") != 0) continue;
    size_t eq = a.find('=');
    std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    std::vector<std::string> closest = NearestNames(name, known);
    if (closest.empty()) return "";
    std::string hint;
    for (size_t j = 0; j < closest.size(); j++) hint += (j ? " or --" : "--") + closest[j];
    return ": did you mean " + hint + "?";
  }
  return "";
}

// The allocator's settings, for every command, before any thread starts.
// - Each thread's own arena reserves 64 MB of address space: under a limit on it
//   (ulimit -v), the arenas of every core, not the streamed image, would run out first.
// - Every mmap, munmap or mprotect takes the address space's lock for writing, and each
//   worker's page faults wait on it: the encoder's per-thread buffers (128 KiB and up, above
//   glibc's default threshold for a mapping of their own) and the arenas growing a page run
//   at a time cost a 1024 render on 15 threads a quarter of its time. Large blocks come from
//   the heap instead, and each arena grows in large steps; untouched pages cost no memory.
void TuneAllocator() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  TuneAllocator();
  CLI::App app{"velmara: Velmara textures from the command line, through orv_velmara.dlt"};
  app.require_subcommand(1);
  app.fallthrough();
  GlobalOptions global;
  app.add_option("--plugins", global.plugins, "folder holding orv_velmara.dlt (default: beside velmara)")->check(NonEmpty());
  app.add_flag("-q,--quiet", global.quiet, "no progress line");
  CommandLine commands{app, {}};
  AddRegisteredCommands(commands);

  // A mistyped switch would quietly run another path than the one asked for.
  if (!CpuSwitchValid()) {
    std::fprintf(stderr, "velmara: VELMARA_CPU=%s is none of auto, avx512, avx2, portable\n",
                 OneLine(std::getenv("VELMARA_CPU")).c_str());
    return kExitUsage;
  }
  if (const char* unknown = UnknownCommand(app, argc, argv)) {
    std::fprintf(stderr, "velmara: unknown command \"%s\" (see velmara --help)\n", OneLine(unknown).c_str());
    return kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "velmara: %s%s (see velmara --help)\n", OneLine(e.what()).c_str(),
                 OptionHint(app, argc, argv).c_str());
    return kExitUsage;
  }
  const CommandHandler* handler = ParsedHandler(commands);
  if (!handler) return kExitUsage;

  try {
    return (*handler)(global);
  } catch (const ToolError& e) {
    std::fprintf(stderr, "velmara: %s\n", OneLine(e.what()).c_str());
    return e.status;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "velmara: out of memory\n");
    return kExitFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmara: %s\n", OneLine(e.what()).c_str());
    return kExitFailure;
  }
}
