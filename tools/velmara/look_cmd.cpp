// velmara look: the shipped looks, and where render --look finds them.
#include <cstdio>
#include <filesystem>

#include "tools/velmara/command_registry.h"
#include "tools/velmara/gradient_words.h"
#include "tools/velmara/looks.h"
#include "tools/velmara/module_host.h"
#include "tools/velmara/params.h"
#include "tools/velmara/text.h"
#include "tools/velmara/tool_error.h"

namespace fs = std::filesystem;

namespace {

// Built from the executable's folder, so the result does not depend on the directory velmara is
// started from.
std::string LookFolder() { return (fs::path(ExecutableFolder()) / "looks").string(); }

}  // namespace

std::vector<std::string> LookNames() { return FileStemsIn(LookFolder(), ".vms"); }

// Having no looks at all is an ordinary failure, while a name that matches none of them is a usage
// error.
std::string LookScene(const std::string& name) {
  std::vector<std::string> names = LookNames();
  if (names.empty()) Fail("no looks installed in " + LookFolder());
  // Both sides are lowered for the comparison, but the path takes the installed spelling: "ROCK"
  // finds rock.vms even where file names are case-sensitive.
  for (const std::string& n : names)
    if (Lower(n) == Lower(name)) return (fs::path(LookFolder()) / (n + ".vms")).string();
  std::string list, hint;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  // Two near names read ": did you mean a or b?". With none the hint stays empty and the message
  // goes straight on to the full list.
  for (const std::string& n : NearestNames(name, names)) hint += (hint.empty() ? ": did you mean " : " or ") + n;
  if (!hint.empty()) hint += "?";
  UsageFail("--look " + name + ": no such look" + hint + " (looks: " + list + ")");
}

namespace {

const CommandRegistration kLook(45, [](CommandLine& cl) {
  CLI::App* cmd = cl.app.add_subcommand("look", "the shipped looks: whole scenes to start from");
  cmd->require_subcommand(1);
  CLI::App* list = cmd->add_subcommand("list", "name the looks installed beside velmara");
  list->footer("A look is a scene: render it with velmara render --look NAME, change it with NAME=VALUE words.\n"
               "Example: velmara look list");
  cl.Handle(list, [](const GlobalOptions&) {
    std::vector<std::string> names = LookNames();
    // An empty folder ends in an error rather than in empty output with a success status.
    if (names.empty()) Fail("no looks installed in " + LookFolder());
    for (const std::string& n : names) std::printf("%s\n", n.c_str());
    return 0;
  });
  cmd->footer("Example: velmara look list");
});

}  // namespace
