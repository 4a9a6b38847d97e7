// velmara render: the map over the unit square, through Update and the shading entry points,
// streamed into a PNG or written as OpenEXR; one picture or a sequence of frames.
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <fcntl.h>
#endif

#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/replace_file.h"
#include "platform/threads.h"
#include "tools/velmara/command_registry.h"
#include "tools/velmara/looks.h"
#include "tools/velmara/map_picture.h"
#include "tools/velmara/map_shader.h"
#include "tools/velmara/module_host.h"
#include "tools/velmara/output_format.h"
#include "tools/velmara/params.h"
#include "tools/velmara/render_cmd.h"
#include "tools/velmara/rollup.h"
#include "tools/velmara/scene_store.h"
#include "tools/velmara/tile_render.h"
#include "tools/velmara/tool_error.h"

namespace {

// Frame 25 is at tick 4000. ParseFrameNumber keeps frames within 1000000 either way, so ticks stay
// within 160000000 and fit 32 bits.
constexpr int kTicksPerFrame = 160;  // as the host counts

// The end is included when a multiple of step lands on it: 0:8:4 gives frames 0, 4 and 8, and
// 0:10:4 gives the same three.
struct Frames {
  int start = 0, end = 0, step = 1;
};

// One field of --frames; whole is the full option text, for the message. stoi stops at the first
// character it can't use, so "12x" leaves used at 2 against a size of 3 and is refused. Negative
// frames are allowed.
int ParseFrameNumber(const std::string& text, const std::string& whole) {
  size_t used = 0;
  int v = 0;
  try {
    v = std::stoi(text, &used);
  } catch (const std::exception&) {
    // Text that is no number, or one too large for int, ends up in the same message as a partly
    // read one: used is 0 and can't match the size.
    used = 0;
  }
  // Empty text needs its own test, since its size of 0 would equal used.
  if (text.empty() || used != text.size() || v < -1000000 || v > 1000000)
    UsageFail("--frames " + whole + ": give START:END or START:END:STEP in whole frames (-1000000 to 1000000)");
  return v;
}

// Splits at the colons and then checks each field. "0:10:4" gives three parts; an empty field, as
// in "1::2", is kept as an empty part and refused by ParseFrameNumber.
Frames ParseFrames(const std::string& text) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t colon; (colon = text.find(':', from)) != std::string::npos; from = colon + 1)
    parts.push_back(text.substr(from, colon - from));
  // What follows the last colon, or the whole text if there is none; a lone "5" is then one part
  // and fails the count below.
  parts.push_back(text.substr(from));
  if (parts.size() < 2 || parts.size() > 3)
    UsageFail("--frames " + text + ": give START:END or START:END:STEP in whole frames");
  Frames f;
  f.start = ParseFrameNumber(parts[0], text);
  f.end = ParseFrameNumber(parts[1], text);
  if (parts.size() == 3) f.step = ParseFrameNumber(parts[2], text);
  // The render loops add step to the frame until they pass end, so a step of 0 would never finish.
  if (f.step < 1) UsageFail("--frames " + text + ": STEP must be at least 1");
  if (f.end < f.start) UsageFail("--frames " + text + ": END comes before START");
  return f;
}

// The output pattern of a sequence: exactly one %d (with an optional 0 flag and width),
// and %% for a percent sign.
void CheckPattern(const std::string& pattern) {
  // FrameName hands the pattern to snprintf as its format with a single int. Any other conversion,
  // or a second one, would read an argument that isn't there, so nothing but %d and %% may get
  // through.
  int conversions = 0;
  for (size_t i = 0; i < pattern.size(); i++) {
    if (pattern[i] != '%') continue;
    // Both characters are skipped together, so "%%d" is a percent sign and a letter d, and counts
    // as no conversion.
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      i++;
      continue;
    }
    size_t j = i + 1;
    // For "%04d" this steps over the 0 flag, the loop below counts one digit, and j lands on the
    // d. Widths stop at two digits, so "%123d" is refused.
    if (j < pattern.size() && pattern[j] == '0') j++;
    size_t digits = 0;
    while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) j++, digits++;
    if (j >= pattern.size() || pattern[j] != 'd' || digits > 2)
      UsageFail("-o " + pattern + ": a sequence's file name takes %d for the frame number (such as frame-%04d.png)");
    conversions++;
    // Moves to the d; the loop's own increment then goes past it.
    i = j;
  }
  if (conversions != 1)
    UsageFail("-o " + pattern + ": a sequence's file name takes exactly one %d for the frame number");
}

// The pattern must have passed CheckPattern. "frame-%04d.png" gives frame-0007.png for frame 7 and
// frame--005.png for frame -5, as the width counts the sign.
std::string FrameName(const std::string& pattern, int frame) {
  char buf[4096];
  int n = std::snprintf(buf, sizeof buf, pattern.c_str(), frame);
  // snprintf returns the length it needed, so a result of sizeof buf or more means the name was
  // cut short.
  if (n < 0 || size_t(n) >= sizeof buf) UsageFail("-o " + pattern + ": the file name is too long");
  return buf;
}

// A file that this command wrote, as it was just after: a frame that holds still is copied
// only from such a file (never read back from a device or FIFO, or from a file since changed).
struct WrittenFile {
  std::string path;
  struct stat st {};
  bool regular = false;
};

// Call it right after the file is written: the stat taken here is what CopyFrame later compares
// with. If stat fails, or the path is a device or FIFO, regular is false and CopyFrame refuses the
// file.
WrittenFile Written(const std::string& path) {
  WrittenFile w;
  w.path = path;
  w.regular = stat(path.c_str(), &w.st) == 0 && S_ISREG(w.st.st_mode);
  return w;
}

bool Unchanged(const struct stat& a, const struct stat& b) {
#ifdef _WIN32
  // Windows fills in no useful inode number for stat, so size and time in seconds must do.
  return a.st_size == b.st_size && a.st_mtime == b.st_mtime;
#else
  // Device and inode catch a file replaced under the same name; size and the time to the
  // nanosecond catch one rewritten in place.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
#endif
}

// Copies the frame file from into to; false, with nothing written, when from is no longer
// the file this command wrote.
bool CopyFrame(const WrittenFile& from, const std::string& to) {
  // A false return is no error: RunRender renders the frame instead. Trouble after the source has
  // been accepted goes to Fail. A WrittenFile not yet filled in has regular false and stops here
  // too.
  if (!from.regular) return false;
#ifdef _WIN32
  std::FILE* in = std::fopen(from.path.c_str(), "rb");
#else
  int fd = open(from.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // never waits on a FIFO
  std::FILE* in = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  // When fdopen fails it leaves the descriptor open, so it is closed here; after success, fclose
  // on the stream closes both.
  if (fd >= 0 && !in) close(fd);
#endif
  if (!in) return false;
  struct stat now;
  // The open handle is examined, not the path, so the file that was checked is the very one read
  // below, even if the name is given to another file meanwhile.
  if (fstat(fileno(in), &now) != 0 || !S_ISREG(now.st_mode) || !Unchanged(now, from.st)) {
    std::fclose(in);
    return false;
  }
  FileReplacer out;
  std::string error;
  if (!out.Begin(to, &error)) {
    std::fclose(in);
    Fail(error);
  }
  char buf[1 << 16];
  bool ok = true;
  // A failed write is only noted here and reported once the source is closed. Commit is reached
  // only after a complete copy.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
    if (std::fwrite(buf, 1, n, out.stream()) != n) ok = false;
  // fread returns 0 at the end of the file and on a read error alike; ferror tells them apart, so
  // a short copy isn't committed.
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  if (!ok) Fail(to + ": could not write the image");
  if (!out.Commit(&error)) Fail(error);
  return true;
}

// The maps that --maps lists, each once.
std::vector<SurfaceMap> ParseMaps(const std::string& list) {
  // Reads names up to each comma: "color,normal" gives two maps in that order. The loop handles at
  // least one name before it can stop, so the result is never empty and RunMaps may take its first
  // element.
  std::vector<SurfaceMap> maps;
  size_t from = 0;
  for (;;) {
    size_t comma = list.find(',', from);
    std::string name = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    SurfaceMap m;
    if (!ParseSurfaceMap(name, m))
      UsageFail("--maps " + list + ": \"" + name + "\" is not a map; the maps are color, normal, height and mask");
    for (SurfaceMap seen : maps)
      if (seen == m) UsageFail("--maps " + list + ": " + name + " is listed twice (two maps to one file)");
    maps.push_back(m);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return maps;
}

// The name with each %m replaced by the map's name; with frames, %% stays for the frame
// number's formatting (and is not read as the start of %m).
std::string MapFileName(const std::string& pattern, SurfaceMap m, bool frames) {
  // With frames, "rock_%m_%04d.png" becomes "rock_normal_%04d.png" for the normal map, ready for
  // CheckPattern and FrameName. Other percent signs are copied as they stand, for CheckPattern to
  // judge.
  std::string out;
  for (size_t i = 0; i < pattern.size(); i++) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 'm') {
        out += SurfaceMapName(m);
        i++;
        continue;
      }
      // Both signs are taken at once, so in "a%%m" the m stays a plain letter; FrameName later
      // turns the pair into one percent sign.
      if (frames && pattern[i + 1] == '%') {
        out += "%%";
        i++;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

// The picture that o asks for, checked before anything is loaded.
MapPicture PictureFor(const GlobalOptions& g, const RenderOptions& o, const std::string& name) {
  // name serves only to choose the image format; no path is kept in the result. Options that would
  // have no effect on the chosen channel or format are refused, not ignored.
  MapPicture p;
  p.channel = o.channel == "mono"    ? MapChannel::mono
              : o.channel == "bump"  ? MapChannel::bump
              : o.channel == "value" ? MapChannel::value
                                     : MapChannel::color;
  // Searching the text for the word is enough, because RunMaps has already passed the list through
  // ParseMaps, which accepts whole map names only.
  const bool mapNormal = !o.maps.empty() && o.maps.find("normal") != std::string::npos;
  if (o.normalY != "up" && p.channel != MapChannel::bump && !mapNormal)
    UsageFail("--normal-y goes with --channel bump or the normal of --maps");
  p.flipGreen = (p.channel == MapChannel::bump || mapNormal) && o.normalY == "down";
  p.grid.width = o.width, p.grid.height = o.height, p.grid.samples = o.samples, p.grid.stretch = o.stretch;
  // Zero threads means none were asked for, and the default count is used.
  p.threads = o.threads > 0 ? o.threads : DefaultThreadCount();
  p.exr = ChooseImageFormat(name, o.format, RenderImageFormats()) == "exr";
  if (p.exr && o.depth != 8) UsageFail("--depth is for PNG files; an EXR file holds half floats, or 32-bit with --float32");
  if (!p.exr && o.float32) UsageFail("--float32 is for EXR files (-o NAME.exr)");
  p.tile = o.tile;
  p.depth = o.depth, p.float32 = o.float32, p.bumpScale = o.bumpScale;
  // Progress is shown only when standard error is a terminal, so a log file doesn't fill with it.
  p.progress = !g.quiet && isatty(STDERR_FILENO);
  return p;
}

// The files of --maps for one frame (or the one picture), checked.
std::vector<SurfaceMapTarget> MapTargets(const RenderOptions& o, const std::vector<SurfaceMap>& maps, const MapPicture& p,
                                         int frame) {
  // Called for one frame at a time, with the maps in the order of --maps. Format and float width
  // come from the shared MapPicture; path and depth are worked out for each map.
  std::vector<SurfaceMapTarget> targets;
  const bool frames = !o.frames.empty();
  for (SurfaceMap m : maps) {
    SurfaceMapTarget t;
    t.map = m;
    // The map's name goes in before the frame number, because %m would not be a valid conversion
    // for FrameName's snprintf.
    t.path = MapFileName(o.out, m, frames);
    if (frames) t.path = FrameName(t.path, frame);
    t.exr = p.exr, t.float32 = p.float32;
    // Without --depth the height map gets 16 bits, since 8 would leave a smooth slope only 256
    // levels. An explicit --depth 8 is kept for it as well.
    t.depth = o.depthGiven || m != SurfaceMap::height ? o.depth : 16;
    // Having %m in the name is not enough to keep files apart: in a sequence, "a%%m_%d.png" passes
    // RunMaps' search for %m, yet gives a%m_0.png for every map at frame 0.
    for (const SurfaceMapTarget& other : targets)
      if (other.path == t.path) UsageFail("-o " + o.out + ": two maps would go to one file, " + t.path);
    targets.push_back(t);
  }
  return targets;
}

// Settles options, names and formats first, then loads the module and opens the map, so a mistake
// on the command line costs no rendering. A sequence updates the map and writes all its maps frame
// by frame.
int RunMaps(const GlobalOptions& g, const RenderOptions& o) {
  if (o.channel != "color") UsageFail("--channel and --maps: give one (--maps names each map it writes)");
  std::vector<SurfaceMap> maps = ParseMaps(o.maps);
  if (maps.size() > 1 && o.out.find("%m") == std::string::npos)
    UsageFail("-o " + o.out + ": several maps need %m in the name, for each map's name (such as rock_%m.png)");
  Frames frames;
  if (!o.frames.empty()) {
    frames = ParseFrames(o.frames);
    // The pattern is checked with %m already replaced, since CheckPattern would refuse %m as a
    // conversion other than %d.
    for (SurfaceMap m : maps) CheckPattern(MapFileName(o.out, m, true));
    if (o.time != 0) UsageFail("--time and --frames: a sequence takes its times from its frames");
  }
  const std::string first = o.frames.empty() ? MapFileName(o.out, maps[0], false)
                                             : FrameName(MapFileName(o.out, maps[0], true), frames.start);
  MapPicture p = PictureFor(g, o, first);
  // These are the first frame's files, or the single picture's. A sequence builds its targets
  // again for each frame in the loop below.
  std::vector<SurfaceMapTarget> targets = MapTargets(o, maps, p, frames.start);
  for (const SurfaceMapTarget& t : targets) {
    // Every target has the exr flag chosen from the first name, so this fails when another name
    // calls for the other format.
    if (ChooseImageFormat(t.path, o.format, RenderImageFormats()) == "exr" ? !t.exr : t.exr)
      UsageFail("-o " + o.out + ": every map takes the same format");
    CheckWritable(t.path);
  }
  VelmaraModule& m = LoadVelmaraModule(g);
  MapHolder map = OpenMap(m, o.scene, o.sets, o.gradient, o.time, o.keys);
  if (o.frames.empty()) {
    Interval valid = FOREVER;
    map->Update(o.time, valid);
    WriteSurfaceMaps(map.get(), p, targets, o.time);
    if (!g.quiet) {
      std::string names;
      for (const SurfaceMapTarget& t : targets) names += (names.empty() ? "" : ", ") + t.path;
      std::fprintf(stderr, "wrote %s (%d by %d)\n", names.c_str(), o.width, o.height);
    }
    return 0;
  }
  int written = 0;
  for (int64_t f = frames.start; f <= frames.end; f += frames.step) {
    TimeValue t = TimeValue(f * kTicksPerFrame);
    Interval valid = FOREVER;
    // Each frame is updated and rendered anew; unlike RunRender, this loop makes no use of valid
    // to copy a frame that holds still.
    map->Update(t, valid);
    WriteSurfaceMaps(map.get(), p, MapTargets(o, maps, p, int(f)), t);
    written++;
  }
  if (!g.quiet)
    std::fprintf(stderr, "wrote %d frames of %zu maps, %d by %d\n", written, maps.size(), o.width, o.height);
  return 0;
}

}  // namespace

// Takes one of three ways: several maps go to RunMaps, one picture goes to RenderMap, and a
// sequence is handled here, where frames that hold still are copied from the last one rendered.
int RunRender(const GlobalOptions& g, const RenderOptions& o) {
  if (!o.maps.empty()) return RunMaps(g, o);
  if (o.frames.empty()) {
    CheckWritable(o.out);
    // Called for its checks alone, so that options that don't fit together fail before the module
    // is loaded; RenderMap builds the picture again for use.
    PictureFor(g, o, o.out);
    VelmaraModule& m = LoadVelmaraModule(g);
    MapHolder map = OpenMap(m, o.scene, o.sets, o.gradient, o.time, o.keys);
    RenderMap(g, map.get(), o);
    return 0;
  }
  Frames frames = ParseFrames(o.frames);
  CheckPattern(o.out);
  if (o.time != 0) UsageFail("--time and --frames: a sequence takes its times from its frames");
  // The first frame's name stands for the sequence in the checks for writing and format.
  const std::string first = FrameName(o.out, frames.start);
  CheckWritable(first);
  MapPicture p = PictureFor(g, o, first);
  VelmaraModule& m = LoadVelmaraModule(g);
  MapHolder map = OpenMap(m, o.scene, o.sets, o.gradient, o.time, o.keys);
  WrittenFile rendered;  // the last frame rendered
  // No time lies in NEVER, so the first frame is always rendered and CopyFrame isn't asked for a
  // file that doesn't exist yet.
  Interval renderedValid = NEVER;
  int written = 0, reused = 0;
  for (int64_t f = frames.start; f <= frames.end; f += frames.step) {
    TimeValue t = TimeValue(f * kTicksPerFrame);
    std::string path = FrameName(o.out, int(f));
    // A map that holds still over this frame's time gives the rendered frame's pixels.
    if (renderedValid.InInterval(t) && CopyFrame(rendered, path)) {
      // rendered and renderedValid stay as they are, so later frames copy the same rendered file,
      // not a copy of it. If Update leaves valid at FOREVER, frames 0:3 end as 1 rendered and 3
      // unchanged, provided the first file is not touched.
      reused++;
    } else {
      // Starts as wide as possible, for Update to narrow to the span of time over which its result
      // holds. The branch also runs when the map holds still but CopyFrame turned the file down.
      Interval valid = FOREVER;
      map->Update(t, valid);
      renderedValid = valid;
      WriteMapPicture(map.get(), p, t, path);
      // Recorded only once the picture is written, so the size and time are those of the finished
      // file.
      rendered = Written(path);
      written++;
    }
  }
  if (!g.quiet)
    std::fprintf(stderr, "wrote %d frames (%d rendered, %d unchanged from the frame before), %d by %d, %s\n",
                 written + reused, written, reused, o.width, o.height, o.channel.c_str());
  return 0;
}

// Renders a map that is already open, as it stands: the scene, assignments and gradient in o are
// not applied here. Update must come before WriteMapPicture, to bring the map to the time being
// rendered.
void RenderMap(const GlobalOptions& g, Texmap* map, const RenderOptions& o) {
  MapPicture p = PictureFor(g, o, o.out);
  Interval valid = FOREVER;
  map->Update(o.time, valid);
  WriteMapPicture(map, p, o.time, o.out);
  if (!g.quiet) std::fprintf(stderr, "wrote %s (%d by %d, %s)\n", o.out.c_str(), o.width, o.height, o.channel.c_str());
}

namespace {

const CommandRegistration kRender(10, [](CommandLine& cl) {
  auto o = std::make_shared<RenderOptions>();
  // Zero stands for "not given"; SizeRange starts at 1, so a user can't enter it.
  auto size = std::make_shared<int>(0);
  auto words = std::make_shared<std::vector<std::string>>();
  CLI::App* cmd = cl.app.add_subcommand("render", "render the map of a scene (or a new map) to a PNG or OpenEXR file");
  cmd->add_option("SCENE", *words, "scene file (optional), then NAME=VALUE words");
  cmd->add_option("-o,--output", o->out,
                  "image file to write: NAME.png, NAME.exr, or - for a PNG on standard output; with --frames a "
                  "pattern such as frame-%04d.png")
      ->capture_default_str()
      ->check(NonEmpty());
  cmd->add_option("--format", o->format, "image format: png or exr (default: from the output name's extension)");
  // The option is kept so that --width and --height can exclude it; the handler can then overwrite
  // both without losing a value the user gave.
  auto* sizeOpt = cmd->add_option("--size", *size, "width and height, 1 to 16384 (default 512)")->check(SizeRange());
  cmd->add_option("--width", o->width, "image width, 1 to 16384")->check(SizeRange())->excludes(sizeOpt);
  cmd->add_option("--height", o->height, "image height, 1 to 16384")->check(SizeRange())->excludes(sizeOpt);
  cmd->add_option("--threads", o->threads, "threads to render and compress on (default: every core)")
      ->check(CLI::Range(1, 1024));
  cmd->add_option("--channel", o->channel,
                  "color (RGBA), mono (grey), value (the pattern's gradient position, a continuous height "
                  "map) or bump (a normal map of the mono value's slope, as the module's own bump follows it; "
                  "--maps normal is the normal of the height instead)")
      ->check(CLI::IsMember({"color", "mono", "bump", "value"}))
      ->capture_default_str();
  // Kept for its count: the value alone can't tell a given --depth 8 from the default, and
  // MapTargets treats the two differently for height.
  auto* depthOpt = cmd->add_option("--depth", o->depth, "PNG bits per channel: 8 or 16 (--maps: the height map 16 unless given)")
      ->check(CLI::IsMember({8, 16}))
      ->capture_default_str();
  cmd->add_flag("--float32", o->float32, "EXR: 32-bit floats instead of half floats");
  cmd->add_option("--samples", o->samples,
                  "N by N stratified samples per pixel, averaged (1 to 16; 1 is one sample at the centre)")
      ->check(CLI::Range(1, 16))
      ->capture_default_str();
  cmd->add_flag("--stretch", o->stretch,
                "map both sides of the image to 0..1 (default: square pixels, the longer side spans 0..1)");
  cmd->add_option("--maps", o->maps,
                  "several maps of the one surface in one pass, comma-separated: color, normal (the height's "
                  "normal map), height (the value channel, 16-bit PNG by default), mask (the colour's alpha as "
                  "grey); -o names each with %m, such as rock_%m.png")
      ->check(NonEmpty());
  cmd->add_flag("--tile", o->tile,
                "seamless: the image repeats without a seam, side by side and top to bottom, in every channel "
                "(with --stretch too)");
  // One value for each --set, so a scene name or NAME=VALUE word after it still goes to SCENE.
  cmd->add_option("--set", o->sets, "set a parameter first: NAME=VALUE (\"U Scale=2\" or uscale=2)")
      ->allow_extra_args(false);
  cmd->add_option("--gradient", o->gradient, "apply a gradient first: a .OG or .ggr file, or a preset (velmara gradient list)")
      ->check(NonEmpty());
  cmd->add_option("--key", o->keys, "the gradient as keys POSITION:COLOUR, repeated (150:#ff8800, 50%:255,136,0)")
      ->allow_extra_args(false);
  cmd->add_option("--time", o->time, "time in ticks (160 a frame)")->capture_default_str();
  cmd->add_option("--frames", o->frames,
                  "render frames START to END (every STEP-th; 160 ticks a frame) into files named by -o's %d");
  cmd->add_option("--bump-scale", o->bumpScale,
                  "bump: how far the pattern's slope tilts the normal; the normal is (-s dm/du, -s dm/dv, 1) "
                  "made unit length, m the mono value and u, v the texture coordinates (0..1 across the longer side)")
      ->check(Finite())
      ->check(CLI::Range(-1e6f, 1e6f))
      ->capture_default_str();
  cmd->add_option("--normal-y", o->normalY,
                  "bump: green up (OpenGL convention: green grows towards the top of the image, the default) "
                  "or down (DirectX convention: green flipped)")
      ->check(CLI::IsMember({"up", "down"}))
      ->capture_default_str();
  cmd->footer("Parameter names (short, internal or rollup label): velmara params. Gradient presets: velmara gradient list. Looks: velmara look list.\nExample: velmara render --size 256 --gradient fire -o fire.png layer1type=curvy Regularity=3\n"
             "Texture set: velmara render --look rock --tile --maps color,normal,height,mask -o 'rock_%m.png'");
  cmd->add_option("--look", o->look, "start from a shipped look instead of a scene (velmara look list)")
      ->check(NonEmpty());
  cl.Handle(cmd, [o, size, words, depthOpt](const GlobalOptions& g) {
    o->depthGiven = depthOpt->count() > 0;
    // Must come before the look is handled, because the scene is known only once the words are
    // split. Trailing assignments land in sets after those of --set.
    SplitSceneWords(*words, false, o->scene, o->sets);
    if (!o->look.empty()) {
      if (!o->scene.empty()) UsageFail("--look " + o->look + " and " + o->scene + ": give a look or a scene, not both");
      // From here on a look is opened the same way as a scene the user named.
      o->scene = LookScene(o->look);
    }
    if (*size > 0) o->width = o->height = *size;
    return RunRender(g, *o);
  });
});

}  // namespace
