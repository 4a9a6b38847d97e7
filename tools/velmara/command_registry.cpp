// The table of registered commands, built during static initialisation.
#include "tools/velmara/command_registry.h"

#include <algorithm>
#include <utility>

namespace {

std::vector<std::pair<int, CommandSetup>>& Registry() {
  static std::vector<std::pair<int, CommandSetup>> registry;  // built on first use, whatever the file order
  return registry;
}

}  // namespace

CommandRegistration::CommandRegistration(int order, CommandSetup setup) { Registry().emplace_back(order, setup); }

void AddRegisteredCommands(CommandLine& cl) {
  auto entries = Registry();
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [order, setup] : entries) setup(cl);
}

const CommandHandler* ParsedHandler(const CommandLine& cl) {
  for (const CommandLine::Bound& b : cl.handlers)
    if (*b.command && b.command->get_subcommands().empty()) return &b.handler;
  return nullptr;
}
