// Commands that register themselves: each *_cmd.cpp adds its subcommands, their options and
// handlers to the command line, so a new command is one new file.
//
//   namespace {
//   const CommandRegistration kInfo(90, [](CommandLine& cl) {
//     CLI::App* cmd = cl.app.add_subcommand("info", "what the module says about itself");
//     cl.Handle(cmd, [](const GlobalOptions& g) { return RunInfo(g); });
//   });
//   }
#pragma once

#include <CLI/CLI.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tools/velmara/commands.h"

// Runs a command once the whole line is parsed; returns the exit status, throws ToolError.
using CommandHandler = std::function<int(const GlobalOptions&)>;

struct CommandLine {
  CLI::App& app;
  struct Bound {
    CLI::App* command;
    CommandHandler handler;
  };
  std::vector<Bound> handlers;

  // handler runs when command is the innermost subcommand given.
  void Handle(CLI::App* command, CommandHandler handler) { handlers.push_back({command, std::move(handler)}); }
  // A group that an earlier registration added (for example "scene", to add "scene key"):
  // register with a higher order than the group's. Null when there is none.
  CLI::App* Group(const std::string& name) const {
    auto found = app.get_subcommands([&](const CLI::App* sub) { return sub->get_name() == name; });
    return found.empty() ? nullptr : found.front();
  }
};

using CommandSetup = void (*)(CommandLine&);

// Registration order is that of static initialisation, which C++ leaves open across files:
// order sets where the commands stand in --help, one order a command (render 10, preview 20,
// scene 30, scene key 31, gradient 40, gradient's words 41, look 45, edit 50, ui 60,
// params 65, serve 70, vary 80, info 90).
struct CommandRegistration {
  CommandRegistration(int order, CommandSetup setup);
};

// A file name or value given as '' is refused rather than read as "none".
inline CLI::Validator NonEmpty() {
  return CLI::Validator([](std::string& s) { return s.empty() ? std::string("must not be empty") : std::string(); },
                        "NONEMPTY");
}
// A number that is a number: nan and inf are refused (a range alone lets nan through).
inline CLI::Validator Finite() {
  return CLI::Validator(
      [](std::string& s) {
        double v = 0;
        return CLI::detail::lexical_cast(s, v) && std::isfinite(v) ? std::string() : "not a finite number: " + s;
      },
      "FINITE");
}

// The SCENE argument of a command.
inline CLI::Option* AddSceneArgument(CLI::App* cmd, std::string& scene, bool required) {
  CLI::Option* opt = cmd->add_option("SCENE", scene, "scene file");
  if (required) opt->required();
  opt->check(NonEmpty());
  return opt;
}
// Image sizes on the command line.
inline CLI::Range SizeRange() { return CLI::Range(1, 16384); }
// Adds every registered command to cl, in order.
void AddRegisteredCommands(CommandLine& cl);
// The handler of the innermost command parsed, or null when none was.
const CommandHandler* ParsedHandler(const CommandLine& cl);
