// velmara params: every setting that --set and NAME=VALUE words reach, with its names.
#include <cstdio>
#include <memory>
#include <string>

#include "tools/velmara/command_registry.h"
#include "tools/velmara/module_host.h"
#include "tools/velmara/params.h"

namespace {

// Quotes s as a JSON string, with a backslash put before each quote and backslash in it: a\b comes
// out as "a\\b". RunParams sends every text field through here, while booleans and the numbers of
// choices go out unquoted.
std::string Json(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') r += '\\';
    r += c;
  }
  return r + "\"";
}

// The ROLLUP LABEL cell of the table. A spinner labelled "Seed :" in the group "Layer 2" reads
// "Layer 2 / Seed :"; other controls show their label alone. UV generator settings have a null
// def, so def is tested before its ctrl_type is read.
std::string LabelText(const Setting& s) {
  if (s.label.empty()) return "";
  // Labels that repeat across groups ("Seed :") read with their group.
  bool spinner = s.def && s.def->ctrl_type == TYPE_SPINNER;
  return spinner && !s.group.empty() ? s.group + " / " + s.label : s.label;
}

// Lists the settings of a newly made map, so no scene or assignment has a say in the output. The
// JSON branch returns before the table, so standard output holds one form or the other.
int RunParams(const GlobalOptions& g, bool json) {
  VelmaraModule& m = LoadVelmaraModule(g);
  MapHolder map = CreateMap(m);
  MapSettings settings(m, map.get());
  if (json) {
    std::printf("[\n");
    const auto& all = settings.All();
    for (size_t i = 0; i < all.size(); i++) {
      const Setting& s = all[i];
      std::string values;
      for (const auto& [n, text] : s.valueNames)
        values += std::string(values.empty() ? "" : ", ") + "{\"value\": " + std::to_string(n) + ", \"name\": " + Json(text) + "}";
      // The strings that Json returns live until the whole printf call ends, which keeps their
      // c_str() pointers valid. The last entry gets no comma, as JSON allows none before the
      // closing bracket.
      std::printf(
          "  {\"short\": %s, \"internal\": %s, \"label\": %s, \"group\": %s, \"type\": %s, \"default\": %s, "
          "\"range\": %s, \"animatable\": %s, \"uv\": %s, \"values\": [%s]}%s\n",
          Json(s.shortName).c_str(), Json(s.internalName).c_str(), Json(s.label).c_str(), Json(s.group).c_str(),
          Json(s.type).c_str(), Json(s.defaultText).c_str(), Json(s.rangeText).c_str(), s.animatable ? "true" : "false",
          s.uvField >= 0 ? "true" : "false", values.c_str(), i + 1 < all.size() ? "," : "");
    }
    std::printf("]\n");
    return 0;
  }
  // The heading and the rows below repeat the same column widths, so change both together. A
  // longer text is not cut but pushes the rest of its row to the right.
  std::printf("%-12s %-25s %-38s %-8s %-8s %-15s %-5s %s\n", "NAME", "INTERNAL NAME", "ROLLUP LABEL", "TYPE", "DEFAULT",
              "RANGE", "ANIM", "VALUES");
  for (const Setting& s : settings.All()) {
    std::string values;
    for (const auto& [n, text] : s.valueNames) values += (values.empty() ? "" : ", ") + std::to_string(n) + " " + text;
    std::string label = s.uvField >= 0 ? "(UV generator)" : LabelText(s);
    std::printf("%-12s %-25s %-38s %-8s %-8s %-15s %-5s %s\n", s.shortName.c_str(), s.internalName.c_str(),
                label.c_str(), s.type.c_str(), s.defaultText.c_str(), s.rangeText.c_str(), s.animatable ? "yes" : "no",
                values.c_str());
  }
  std::printf(
      "\nAny of the three names works in --set NAME=VALUE and in trailing NAME=VALUE words, case and\n"
      "spaces ignored; a label shared by two parameters needs its group (\"Layer 2 Seed\"). Choices take\n"
      "the names on their buttons or a word of them (layer1type=curvy, transtype=white), booleans on/off.\n");
  return 0;
}

const CommandRegistration kParams(65, [](CommandLine& cl) {
  // Shared because the parser writes the flag, and the handler reads it, after this function has
  // returned.
  auto json = std::make_shared<bool>(false);
  CLI::App* cmd = cl.app.add_subcommand("params", "every parameter: names, rollup label, type, default, range, values");
  cmd->add_flag("--json", *json, "print JSON");
  cmd->footer("The names go in --set NAME=VALUE or as NAME=VALUE words: velmara render -o a.png layer1type=curvy "
              "Regularity=3 \"Layer 2 Seed=7\"\nExample: velmara params --json");
  cl.Handle(cmd, [json](const GlobalOptions& g) { return RunParams(g, *json); });
});

}  // namespace
