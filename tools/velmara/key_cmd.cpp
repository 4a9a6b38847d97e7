// velmara scene key: animation keys on a map's animatable float parameters, through its
// parameter block, which holds linear keys.
#include <cstdio>
#include <memory>
#include <string>

#include "tools/velmara/command_registry.h"
#include "tools/velmara/module_host.h"
#include "tools/velmara/params.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/tool_error.h"

namespace {

constexpr int kTicksPerFrame = 160;  // as the host counts

struct KeyOptions {
  std::string file, name;
  std::vector<std::string> keys;  // TIME=VALUE
  bool clear = false;
};

// Ticks, or frames with an f suffix.
TimeValue ParseTime(const std::string& key, const std::string& text) {
  // Only the last character decides the unit, so "2f" leaves the digits "2" to be counted as
  // frames, while "320" is taken as ticks.
  bool frames = !text.empty() && (text.back() == 'f' || text.back() == 'F');
  std::string digits = frames ? text.substr(0, text.size() - 1) : text;
  size_t used = 0;
  long long v = 0;
  try {
    // stoll stops at the first character it can't use and reports how far it got: "320x" parses as
    // 320 with used at 3 of 4, which the length test below refuses. It throws when there is no
    // number or it overflows; resetting used sends those cases to the same message.
    v = std::stoll(digits, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // Both limits are ten million frames either way. That is 1,600,000,000 ticks, which still fits a
  // signed 32-bit time, so the multiplication and the cast below lose nothing; 2f becomes 320.
  long long limit = frames ? 10000000 : 10000000LL * kTicksPerFrame;
  if (digits.empty() || used != digits.size() || v < -limit || v > limit)
    UsageFail("scene key " + key + ": the time is whole ticks (such as 320) or frames with f (such as 2f)");
  return TimeValue(frames ? v * kTicksPerFrame : v);
}

// Animate mode on for the keys, off again however the assignment ends.
struct Animate {
  Animate() { AnimateOn(); }
  ~Animate() { AnimateOff(); }
};

int RunKey(const GlobalOptions& g, const KeyOptions& o) {
  // The two sides are equal exactly when both --clear and keys were given, or neither was.
  if (o.clear == !o.keys.empty())
    UsageFail("scene key " + o.file + " " + o.name + ": give TIME=VALUE keys or --clear, one or the other");
  VelmaraModule& m = LoadVelmaraModule(g);
  // Filled inside the callback, where the parameter block is at hand, and printed only once
  // ChangeSceneMap has returned without throwing.
  std::string said;
  ChangeSceneMap(m, o.file, [&](Texmap* map) {
    IParamBlock2* pb = MapParams(map);
    const ParamDef* def = FindParam(pb->GetDesc(), o.name);
    if (!def) UsageFail("scene key: unknown parameter \"" + o.name + "\"");
    if (def->type != TYPE_FLOAT || !(def->flags & P_ANIMATABLE))
      UsageFail(std::string("scene key: \"") + def->int_name + "\" is not animatable (only float parameters are)");
    if (o.clear) {
      pb->DeleteKeys(def->ID, 0);
    } else {
      Animate animate;
      for (const std::string& k : o.keys) {
        // The first equals sign splits the word, so "2f=40" for "U Scale" sets "U Scale=40" at
        // tick 320. ParseTime also gets the whole word, for its message.
        size_t eq = k.find('=');
        if (eq == std::string::npos) UsageFail("scene key " + k + ": expected TIME=VALUE");
        AssignParam(pb, ParseTime(k, k.substr(0, eq)), o.name + "=" + k.substr(eq + 1));
      }
    }
    // Counted from the block after the change, so keys it already held are included, not just
    // those named in this command.
    said = CountOf(size_t(pb->GetKeyCount(def->ID)), "key") + " on " + def->int_name;
  });
  if (!g.quiet) std::fprintf(stderr, "wrote %s (%s)\n", o.file.c_str(), said.c_str());
  return 0;
}

const CommandRegistration kKey(31, [](CommandLine& cl) {
  CLI::App* scene = cl.Group("scene");
  if (!scene) return;
  // Shared because parsing fills the options after this lambda has returned, and the handler reads
  // them later still.
  auto o = std::make_shared<KeyOptions>();
  CLI::App* cmd = scene->add_subcommand(
      "key", "set animation keys on a float parameter: TIME=VALUE, times in ticks or frames with f (160 ticks a frame)");
  AddSceneArgument(cmd, o->file, true);
  cmd->add_option("NAME", o->name, "parameter (\"U Scale\" or uscale)")->required();
  cmd->add_option("KEY", o->keys, "TIME=VALUE ... (such as 0=10 2f=40)");
  cmd->add_flag("--clear", o->clear, "remove the parameter's keys; it keeps its value at time 0");
  cmd->footer("Parameter names (short, internal or rollup label): velmara params.\n"
              "Example: velmara scene key rock.vms \"U Scale\" 0=10 2f=40, then velmara render rock.vms --frames 0:4 -o 'f-%02d.png'");
  cl.Handle(cmd, [o](const GlobalOptions& g) { return RunKey(g, *o); });
});

}  // namespace
