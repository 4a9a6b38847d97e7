// velmara edit: drives the rollup's controls as a user would, then saves the scene.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "tools/velmara/command_registry.h"
#include "tools/velmara/module_host.h"
#include "tools/velmara/rollup.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/tool_error.h"

namespace {

struct EditOptions {
  std::string scene;
  std::vector<std::string> actions;
};

// An exception from loading the module or changing the map passes through, so the "wrote" line
// appears only after ChangeSceneMap has returned.
int RunEdit(const GlobalOptions& g, const EditOptions& o) {
  VelmaraModule& m = LoadVelmaraModule(g);
  ChangeSceneMap(m, o.scene, [&](Texmap* map) { RunEditActions(m, map, o.actions); });
  if (!g.quiet) std::fprintf(stderr, "wrote %s\n", o.scene.c_str());
  return 0;
}

const CommandRegistration kEdit(50, [](CommandLine& cl) {
  // This setup returns before the line is parsed, and the options bound here are filled in later:
  // the handler's copy of the pointer keeps them alive.
  auto o = std::make_shared<EditOptions>();
  CLI::App* cmd = cl.app.add_subcommand("edit", "drive the rollup's controls, then save the scene");
  AddSceneArgument(cmd, o->scene, true);
  cmd->add_option("--do", o->actions,
                  "click:X,Y drag:X1,Y1:X2,Y2 rclick:X,Y:CMD color:R,G,B file:PATH cancel "
                  "button:ID radio:ID check:ID (CMD and ID as numbers or names)")
      ->required();
  // A callback, so that the module is loaded for its names only when the help text is built.
  cmd->footer([]() {
    std::string s = "Names in place of numbers:\n";
    try {
      GlobalOptions g;
      VelmaraModule& m = LoadVelmaraModule(g);
      MapHolder map = CreateMap(m);
      std::vector<EditName> names = EditNames(m, map.get());
      for (const char* verb : {"rclick", "button", "radio", "check"}) {
        std::string line = std::string("  ") + verb + (std::string(verb) == "rclick" ? ":X,Y:" : ":");
        line.resize(14, ' ');
        bool first = true;
        for (const EditName& n : names)
          if (n.verb == verb) {
            std::string item = n.name + " (" + std::to_string(n.id) + ")";
            // With no newline yet, rfind gives npos and the unsigned subtraction wraps round to
            // size + 1, the same count as on a continued line, where the newline is included. At
            // 60 characters a 37-character item stays (98) and a 38-character one moves down (99).
            // The first item is never moved, so it stays beside its verb.
            if (!first && line.size() - line.rfind('\n') + item.size() > 98) line += ",\n" + std::string(14, ' ');
            else if (!first) line += ", ";
            line += item;
            first = false;
          }
        s += line + "\n";
      }
    } catch (const std::exception& e) {
      // Help still prints when the module cannot be loaded: verbs already listed stay, and the
      // fixed text below follows.
      s += std::string("  (the module could not be loaded to list them: ") + e.what() + ")\n";
    }
    return s +
           "The key strip is rows 30 to 50 (y 40), the colour bar rows 1 to 29; a key at position p sits at x = p.\n"
           "Parameters by name are set with velmara scene set (see velmara params).\n"
           "Example: velmara edit s.vms --do click:150,40 --do color:255,136,0 --do rclick:150,40:edit-settings "
           "--do button:mutate-layers";
  });
  cl.Handle(cmd, [o](const GlobalOptions& g) { return RunEdit(g, *o); });
});

}  // namespace
