// velmara vary: variations of a map, each a copy on which the rollup's mutation buttons are
// pressed with the host's random numbers in their reproducible mode, rendered to a PNG.
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "platform/random_service.h"
#include "tools/velmara/command_registry.h"
#include "tools/velmara/module_host.h"
#include "tools/velmara/params.h"
#include "tools/velmara/render_cmd.h"
#include "tools/velmara/rollup.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/tool_error.h"

namespace {

struct VaryOptions {
  std::vector<std::string> words;  // SCENE and NAME=VALUE
  int count = 0;
  std::string seed;
  std::string mutate = "both";
  std::string out;
  std::string scenes;
  int size = 256;
  int threads = 0;
  bool tile = false;
};

// A file-name pattern with exactly one %d or %0Nd.
struct NamePattern {
  std::string head, tail;
  int width = 0;
  // Pads with zeros up to width and does not cut longer numbers: at width 2, 7 gives 07 and 123
  // stays 123. A width of 0 means no padding.
  std::string Name(int i) const {
    std::string n = std::to_string(i);
    if (int(n.size()) < width) n.insert(0, size_t(width) - n.size(), '0');
    return head + n + tail;
  }
};

// Splits the text around its one number field. For var-%02d.png, at is 4, end is 8 and width is 2,
// which leaves the head var- and the tail .png. A width without the leading zero, as in %5d, is
// refused, and so is %%.
NamePattern ParsePattern(const std::string& option, const std::string& text) {
  NamePattern p;
  size_t at = std::string::npos, end = 0;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '%') continue;
    size_t j = i + 1;
    int width = 0;
    if (j < text.size() && text[j] == '0') {
      j++;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9' && width < 100) width = width * 10 + (text[j++] - '0');
      if (width == 0 || width > 9) j = text.size();  // no valid width: refused below
    }
    if (j >= text.size() || text[j] != 'd' || at != std::string::npos)
      UsageFail(option + " " + text + ": the name needs exactly one %d or %0Nd (N 1 to 9) and no other %");
    at = i, end = j + 1, p.width = width;
    // Continues after the d, so a later % is still seen and refused because at is already set.
    i = j;
  }
  if (at == std::string::npos) UsageFail(option + " " + text + ": the name needs one %d or %0Nd for the number");
  p.head = text.substr(0, at);
  p.tail = text.substr(end);
  return p;
}

uint64_t ParseSeed(const std::string& text) {
  uint64_t v = 0;
  if (text.empty() || text.size() > 20) UsageFail("--seed " + text + ": a whole number 0 to 18446744073709551615");
  for (char c : text) {
    // Tests before multiplying, so v cannot wrap. After 1844674407370955161 a final 5 passes,
    // giving the largest 64-bit value, while a final 6 lowers the limit to 1844674407370955160 and
    // is refused.
    if (c < '0' || c > '9' || v > (UINT64_MAX - uint64_t(c - '0')) / 10)
      UsageFail("--seed " + text + ": a whole number 0 to 18446744073709551615");
    v = v * 10 + uint64_t(c - '0');
  }
  return v;
}

// Puts the host's random numbers back on the clock whatever happens.
struct ReproducibleScope {
  ~ReproducibleScope() { host_random::SetLive(); }
};

// Checks the names, the seed and the first output files before it loads the module, so that simple
// mistakes show up early. Each variation then goes through the same steps: open a map, press the
// buttons, render, and save the scene if asked.
int RunVary(const GlobalOptions& g, const VaryOptions& o) {
  std::string scene;
  std::vector<std::string> sets;
  SplitSceneWords(o.words, false, scene, sets);
  NamePattern images = ParsePattern("-o", o.out);
  NamePattern scenes;
  if (!o.scenes.empty()) scenes = ParsePattern("--scenes", o.scenes);
  uint64_t seed = 0;
  if (o.seed.empty()) {
    std::random_device rd;
    // Two 32-bit draws, one for each half of the seed.
    seed = uint64_t(rd()) << 32 | rd();
    // Printed even with quiet set, since a seed drawn here could not otherwise be given again.
    std::fprintf(stderr, "seed %llu (--seed %llu makes this set again)\n", (unsigned long long)seed, (unsigned long long)seed);
  } else {
    seed = ParseSeed(o.seed);
  }
  std::vector<std::string> presses;
  // Each test excludes the other choice, so "both" passes the two of them and the layers button is
  // pressed before the space button.
  if (o.mutate != "space") presses.push_back("button:mutate-layers");
  if (o.mutate != "layers") presses.push_back("button:mutate-space");
  // The count is at least 1, so number 1 is a name that the loop will use; later image names are
  // checked as their turn comes.
  CheckWritable(images.Name(1));
  if (!o.scenes.empty()) CheckWritable(scenes.Name(1));
  VelmaraModule& m = LoadVelmaraModule(g);
  RenderOptions render;
  render.width = render.height = o.size;
  render.threads = o.threads;
  render.tile = o.tile;
  // Declared before the loop so that an exception from any step, such as a failed button press,
  // still ends reproducible mode.
  ReproducibleScope live;
  for (int i = 1; i <= o.count; i++) {
    // Opened anew each time, so mutations do not pile up from one variation to the next.
    MapHolder map = OpenMap(m, scene, sets, "", 0);
    // Seeded with the number as well as the seed, and not with the count, so asking for more
    // variations leaves the seeding of the earlier ones unchanged. It comes after OpenMap and ends
    // before the render, so the mode covers the button presses alone.
    host_random::SetReproducible(seed, uint32_t(i));
    RunEditActions(m, map.get(), presses);
    host_random::SetLive();
    render.out = images.Name(i);
    CheckWritable(render.out);
    RenderMap(g, map.get(), render);
    if (!o.scenes.empty()) {
      // Saves the same map that was just rendered, with its mutations, so scene and image of one
      // number belong together.
      SaveSceneMap(map.get(), scenes.Name(i));
      if (!g.quiet) std::fprintf(stderr, "wrote %s\n", scenes.Name(i).c_str());
    }
  }
  return 0;
}

const CommandRegistration kVary(80, [](CommandLine& cl) {
  auto o = std::make_shared<VaryOptions>();
  CLI::App* cmd = cl.app.add_subcommand("vary", "variations: the mutation buttons pressed on copies of the map, each rendered");
  cmd->add_option("SCENE", o->words, "scene file (optional), then NAME=VALUE words");
  cmd->add_option("--count", o->count, "how many variations, 1 to 1000")->required()->check(CLI::Range(1, 1000));
  cmd->add_option("--seed", o->seed, "the set's seed (default: from the system's entropy, printed)");
  // The three allowed words each lead to at least one button press in RunVary.
  cmd->add_option("--mutate", o->mutate, "which buttons: layers, space or both")
      ->check(CLI::IsMember({"layers", "space", "both"}))
      ->capture_default_str();
  cmd->add_option("-o,--output", o->out, "PNG names with one %d or %0Nd for the number (from 1)")->required();
  cmd->add_option("--scenes", o->scenes, "also write each variation's scene, named like -o");
  cmd->add_option("--size", o->size, "width and height of each image, 1 to 16384")->check(SizeRange())->capture_default_str();
  cmd->add_option("--threads", o->threads, "threads to render on (default: every core)")->check(CLI::Range(1, 1024));
  cmd->add_flag("--tile", o->tile, "seamless images: each repeats without a seam (as render --tile)");
  cmd->footer(
      "One seed gives the same set again; without --seed the seed used is printed.\n"
      "Parameter names: velmara params.\n"
      "Example: velmara vary s.vms --count 6 --seed 7 --mutate layers -o 'var-%02d.png' --scenes 'var-%02d.vms'");
  cl.Handle(cmd, [o](const GlobalOptions& g) { return RunVary(g, *o); });
});

}  // namespace
