// velmara render's costs in one run: render samples per second of the default map on one
// thread and on every core, a point at a time and in rows, with the scaling ratios, and the
// PNG encoder alone; then the whole command (start-up and the streamed PNG included): its
// wall time and peak memory at 1024, 4096 and 16384, and of a streamed EXR at 4096 and
// 16384; its scaling at 2048 (one thread against every core, runs side by side), the cost of
// each sample that --samples adds, and the command beside the peer programs where they were
// built.
//
//   render_bench [--size N] [--repeat R] [--no-command] [--no-16384]
#include <fcntl.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/cpu_name.h"
#include "host/plugin.h"
#include "host/texmap.h"
#include "platform/sdk/cpu_paths.h"
#include "platform/sdk/noise/noise_hooks.h"
#include "platform/threads.h"
#include "tools/png/png_deflate.h"
#include "tools/png/png_stream.h"
#include "tools/velmara/map_shader.h"
#include "tools/velmara/tile_render.h"

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Best of repeat renders of a side by side image: the least disturbed run on a busy machine.
double SamplesPerSecond(Texmap* map, bool rows, int threads, int side, int repeat, std::vector<uint8_t>& image) {
  MapShaderSetup s;
  RenderJob job;
  job.grid.width = side, job.grid.height = side, job.values = 4, job.combine = Combine::alpha, job.threads = threads;
  s.map = map, s.channel = MapChannel::color, s.du = job.grid.Du(), s.dv = job.grid.Dv(), s.rows = rows;
  double best = 1e30;
  for (int r = 0; r < repeat; r++) {
    double t0 = Now();
    RenderImage(job, [&](int) { return MakeMapShader(s); }, image.data());
    best = std::min(best, Now() - t0);
  }
  return double(side) * double(side) / best;
}

struct CommandRun {
  double seconds = 0;
  long peakKB = 0;
  bool ok = false;
};

// One run of the built command, timed from fork to exit; peak resident memory from the
// child's own usage record.
CommandRun RunCommand(const std::vector<std::string>& args) {
  CommandRun run;
  double t0 = Now();
  pid_t pid = fork();
  if (pid == 0) {
    // What the program prints (the peer prints a checksum) stays out of the figures.
    if (int devNull = open("/dev/null", O_WRONLY); devNull >= 0) dup2(devNull, 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = Now() - t0;
  run.peakKB = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

#ifdef VELMARA_PEER
// velmara render --size 1024 --threads 1 and the peer program (the default pattern over
// libnoise's noise) with SIZE 1024 and one thread, run in turns so that both see the same
// load; medians.
// encoderOne: the PNG encoder's own time for this image on one thread (0 when unknown),
// the least that any one-thread render of it can take with this encoder.
void PeerFigures(int repeat, double encoderOne) {
  std::string out = "/tmp/velmara_render_bench_peer_" + std::to_string(getpid()) + ".png";
  std::vector<double> ours, peer;
  for (int r = 0; r < repeat; r++) {
    CommandRun a = RunCommand({VELMARA_TOOL, "render", "-q", "--size", "1024", "--threads", "1", "-o", out});
    CommandRun b = RunCommand({VELMARA_PEER, "1024", "1"});
    if (!a.ok || !b.ok) {
      std::printf("  the side-by-side run failed\n");
      unlink(out.c_str());
      return;
    }
    ours.push_back(a.seconds);
    peer.push_back(b.seconds);
  }
  unlink(out.c_str());
  std::sort(ours.begin(), ours.end());
  std::sort(peer.begin(), peer.end());
  double a = ours[ours.size() / 2], b = peer[peer.size() / 2];
  std::printf("\nside by side, one thread, median of %d\n", repeat);
  std::printf("  velmara render --size 1024 --threads 1  %7.3f s\n", a);
  std::printf("  peer libnoise_pattern 1024 1            %7.3f s\n", b);
  std::printf("  velmara / peer                          %7.3f\n", a / b);
  if (encoderOne > 0)
    std::printf("  the PNG encoder alone / peer            %7.3f (the floor for this encoder)\n", encoderOne / b);
}
#endif

#ifdef VELMARA_PNG_PEER
// velmara render --size 1024 and the peer that computes the same pattern on libnoise and
// writes it with libpng (zlib's level 1, the Up filter): one thread against the peer's
// 1024 1, every core against the peer on every core; runs in turns, best of repeat each.
void PngPeerFigures(int repeat, int cores) {
  const std::string ours = "/tmp/velmara_render_bench_ours_" + std::to_string(getpid()) + ".png";
  const std::string theirs = "/tmp/velmara_render_bench_png_peer_" + std::to_string(getpid()) + ".png";
  const char* cpu = std::getenv("VELMARA_CPU");
  std::printf("\nside by side with the peer libnoise_png_pattern, best of %d alternating runs\n", repeat);
  std::printf("  CPU: %s; processor path %s (VELMARA_CPU=%s)\n", CpuName().c_str(), CpuPathName(CpuPathAllowed()),
              cpu && *cpu ? cpu : "unset");
  for (int threads : {1, cores}) {
    const std::string t = std::to_string(threads);
    double a = 1e30, b = 1e30;
    for (int r = 0; r < repeat; r++) {
      CommandRun x = RunCommand({VELMARA_TOOL, "render", "-q", "--size", "1024", "--threads", t, "-o", ours});
      CommandRun y = RunCommand({VELMARA_PNG_PEER, "1024", t, theirs});
      if (!x.ok || !y.ok) {
        std::printf("  the side-by-side run failed\n");
        break;
      }
      a = std::min(a, x.seconds), b = std::min(b, y.seconds);
    }
    if (a == 1e30 || b == 1e30) break;
    std::printf("  --threads %-3d velmara render --size 1024 %7.3f s, peer 1024 %-3d %7.3f s: %.3f (goal %.2f)\n",
                threads, a, threads, b, a / b, threads == 1 ? 0.12 : 0.2);
  }
  unlink(ours.c_str());
  unlink(theirs.c_str());
}
#endif

std::string OutFile() { return "/tmp/velmara_render_bench_" + std::to_string(getpid()) + ".png"; }

std::vector<std::string> RenderArgs(int side, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {VELMARA_TOOL, "render", "-q", "--size", std::to_string(side), "-o", OutFile()};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// Median of the runs by wall time; empty runs when one failed.
std::vector<CommandRun> Runs(const std::vector<std::string>& args, int repeat) {
  std::vector<CommandRun> runs;
  for (int r = 0; r < repeat; r++) {
    CommandRun run = RunCommand(args);
    if (!run.ok) return {};
    runs.push_back(run);
  }
  std::sort(runs.begin(), runs.end(), [](const CommandRun& a, const CommandRun& b) { return a.seconds < b.seconds; });
  return runs;
}

// PNG, or with exr an OpenEXR file of half floats (streamed in blocks as well).
void CommandFigures(int side, int repeat, bool exr = false) {
  std::vector<CommandRun> runs =
      Runs(RenderArgs(side, exr ? std::vector<std::string>{"--format", "exr"} : std::vector<std::string>{}), repeat);
  unlink(OutFile().c_str());
  if (runs.empty()) {
    std::printf("  velmara render --size %d%s failed\n", side, exr ? " --format exr" : "");
    return;
  }
  const CommandRun& median = runs[runs.size() / 2];
  double imageMB = double(side) * double(side) * 4.0 / 1048576.0;
  double peakMB = double(median.peakKB) / 1024.0;
  std::printf("  --size %-5d%s wall %6.3f s (best %6.3f s), peak %7.1f MB = %.3f x the RGBA image (%.1f MB)\n", side,
              exr ? " EXR" : "", median.seconds, runs.front().seconds, peakMB, peakMB / imageMB, imageMB);
}

// The PNG encoder alone over an image in memory (the default map's 8-bit colour): best of
// repeat runs into /dev/null on one thread and on every core. Returns the one-thread time
// (0 when it failed).
double EncoderFigures(const std::vector<uint8_t>& image, int side, int repeat, int cores) {
  PngFormat f;
  f.width = f.height = side, f.channels = 4, f.depth = 8;
  const size_t rowBytes = size_t(side) * 4;
  double best[2] = {1e30, 1e30};
  for (int r = 0; r < repeat; r++)
    for (int k = 0; k < 2; k++) {
      std::FILE* out = std::fopen("/dev/null", "wb");
      if (!out) return 0;
      std::string error;
      double t0 = Now();
      FileSink sink(out);
      bool ok = EncodePng(sink, f, k ? cores : 1, [&](int, int y, int count, uint8_t* rows) {
        std::memcpy(rows, image.data() + size_t(y) * rowBytes, size_t(count) * rowBytes);
        return true;
      }, error);
      best[k] = std::min(best[k], Now() - t0);
      std::fclose(out);
      if (!ok) return 0;
    }
  std::printf("  the PNG encoder alone (%s), %d x %d RGBA from memory: 1 thread %6.4f s, %d threads %6.4f s: %.1f times\n",
              DeflateName(), side, side, best[0], cores, best[1], best[0] / best[1]);
  return best[0];
}

// One thread against every core, alternating runs so that both see the same machine.
void ScalingFigures(int side, int repeat, int cores) {
  std::vector<double> one, all;
  for (int r = 0; r < repeat; r++) {
    std::vector<CommandRun> a = Runs(RenderArgs(side, {"--threads", "1"}), 1);
    std::vector<CommandRun> b = Runs(RenderArgs(side, {}), 1);
    if (a.empty() || b.empty()) {
      std::printf("  velmara render --size %d failed\n", side);
      return;
    }
    one.push_back(a[0].seconds), all.push_back(b[0].seconds);
  }
  unlink(OutFile().c_str());
  std::sort(one.begin(), one.end());
  std::sort(all.begin(), all.end());
  double m1 = one[one.size() / 2], mAll = all[all.size() / 2];
  std::printf("  --size %d: --threads 1 %6.3f s, all %d cores %6.3f s: %.1f times (goal %.1f)\n", side, m1, cores,
              mAll, m1 / mAll, cores >= 15 ? 10.0 : 0.7 * cores);
}

// What each sample of --samples costs the whole command: the time beyond one sample a pixel,
// over the samples added.
void SampleFigures(int side, int repeat) {
  std::vector<CommandRun> base = Runs(RenderArgs(side, {}), repeat);
  if (base.empty()) return;
  double t1 = base[base.size() / 2].seconds;
  double pixels = double(side) * double(side);
  std::printf("  --size %d, all cores: --samples 1 %6.3f s\n", side, t1);
  for (int n : {2, 4, 8}) {
    std::vector<CommandRun> runs = Runs(RenderArgs(side, {"--samples", std::to_string(n)}), repeat);
    if (runs.empty()) return;
    double t = runs[runs.size() / 2].seconds;
    std::printf("  --size %d, all cores: --samples %d %6.3f s (%d samples a pixel): %.2f ns per added sample, %.1f x --samples 1\n",
                side, n, t, n * n, 1e9 * (t - t1) / (pixels * double(n * n - 1)), t / t1);
  }
  unlink(OutFile().c_str());
}


}  // namespace

int main(int argc, char** argv) {
  int side = 1024, repeat = 5;
  bool command = true, huge = true;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--size") && i + 1 < argc) side = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) repeat = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--no-command")) command = false;
    else if (!std::strcmp(argv[i], "--no-16384")) huge = false;
    else if (!std::strncmp(argv[i], "--benchmark", 11)) continue;  // the noise bench's flags
    else {
      std::fprintf(stderr, "usage: %s [--size N] [--repeat R] [--no-command] [--no-16384]\n", argv[0]);
      return 2;
    }
  }
  if (side < 1 || repeat < 1) return 2;

  // What the host does at start-up, for the statically linked module code.
  DllMain(GetModuleHandle(nullptr), DLL_PROCESS_ATTACH, nullptr);
  RegisterClassDesc(&velmaraClassDesc);
  Texmap* map = static_cast<Texmap*>(velmaraClassDesc.Create(FALSE));
  Interval valid = FOREVER;
  map->Update(0, valid);

  int cores = DefaultThreadCount();
  std::vector<uint8_t> image(size_t(side) * size_t(side) * 4);
  std::vector<uint8_t> check(image.size());

  std::printf("CPU: %s; noise path: %s\n", CpuName().c_str(), CpuPathName(NoisePath()));
  std::printf("velmara render, default map, colour, %d x %d, best of %d\n", side, side, repeat);
  std::printf("  %-24s %14s %14s %9s\n", "path", "1 thread", "threads", "scaling");
  double rate[2][2];
  for (int rows = 0; rows < 2; rows++) {
    rate[rows][0] = SamplesPerSecond(map, rows, 1, side, repeat, rows ? image : check);
    rate[rows][1] = SamplesPerSecond(map, rows, cores, side, repeat, rows ? image : check);
    std::printf("  %-24s %9.2f M/s %9.2f M/s %9.2f   (%d threads; %.1f ns per sample on 1)\n",
                rows ? "rows (batched)" : "one point (EvalColor)", rate[rows][0] / 1e6, rate[rows][1] / 1e6,
                rate[rows][1] / rate[rows][0], cores, 1e9 / rate[rows][0]);
  }
  std::printf("  %-24s %9.2f     %9.2f\n", "rows / one point", rate[1][0] / rate[0][0], rate[1][1] / rate[0][1]);
  std::printf("  images of both paths %s\n", image == check ? "identical" : "DIFFER");
  [[maybe_unused]] double encoderOne = EncoderFigures(image, side, repeat, cores);
  map->DeleteThis();

  if (command) {
    std::printf("\nthe whole command, %s render --size N, all cores, median of %d\n", VELMARA_TOOL, repeat);
    CommandFigures(1024, repeat);
    CommandFigures(4096, std::max(1, std::min(repeat, 3)));
    if (huge) CommandFigures(16384, 1);
    CommandFigures(4096, std::max(1, std::min(repeat, 3)), true);
    if (huge) CommandFigures(16384, 1, true);
    std::printf("\nscaling of the whole command, median of %d pairs\n", repeat);
    ScalingFigures(2048, repeat, cores);
    std::printf("\nsupersampling, median of %d\n", repeat);
    SampleFigures(1024, repeat);
#ifdef VELMARA_PEER
    PeerFigures(std::max(repeat, 5), side == 1024 ? encoderOne : 0);
#endif
#ifdef VELMARA_PNG_PEER
    PngPeerFigures(std::max(repeat, 5), cores);
#endif
  }
  return image == check ? 0 : 1;
}
