// velmara render's costs in one run: render samples per second of the default map on one
// thread and on every core, a point at a time and in rows, with the scaling ratios, and the
// PNG encoder alone; then the whole command (start-up and the streamed file included) and
// its goals, on the processor's best path and on AVX2: wall time and peak memory at 1024,
// 4096 and 16384 for a PNG, an EXR and the four maps of --maps; its scaling at 4096 (one
// thread against every core, runs side by side); four maps against one colour map at 2048;
// the command beside the PNG-writing peer where it was built; and a velmara serve preview
// after a parameter change. Last, the cost of each sample that --samples adds, and the
// command beside the peer that writes no file.
//
//   render_bench [--size N] [--repeat R] [--no-command] [--no-16384]
#include <fcntl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <immintrin.h>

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
// The processor path the children run (VELMARA_CPU); null leaves the environment as it is.
const char* childCpu = nullptr;

void ChildEnvironment() {
  if (childCpu) setenv("VELMARA_CPU", childCpu, 1);
}

CommandRun RunCommand(const std::vector<std::string>& args) {
  CommandRun run;
  double t0 = Now();
  pid_t pid = fork();
  if (pid == 0) {
    ChildEnvironment();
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
  std::printf("  beside the peer libnoise_png_pattern, best of %d alternating runs:\n", repeat);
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
    const double goal = threads == 1 ? 0.12 : 0.2;
    std::printf("    --threads %-3d velmara render --size 1024 %7.3f s, peer 1024 %-3d %7.3f s: %.3f (goal %.2f)%s\n",
                threads, a, threads, b, a / b, goal, a / b <= goal ? "" : " MISSED");
  }
  unlink(ours.c_str());
  unlink(theirs.c_str());
}
#endif

std::string OutFile(const char* ext = "png") {
  return "/tmp/velmara_render_bench_" + std::to_string(getpid()) + "." + ext;
}

std::vector<std::string> RenderArgs(int side, const std::vector<std::string>& extra, const std::string& out = OutFile()) {
  std::vector<std::string> args = {VELMARA_TOOL, "render", "-q", "--size", std::to_string(side), "-o", out};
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

enum class Output { png, exr, maps };
constexpr const char* kMaps[] = {"color", "normal", "height", "mask"};

// A PNG, an OpenEXR file of half floats (streamed in blocks as well), or the four maps of
// --maps as PNGs, on every core: wall time and peak memory against the goal for the size.
void CommandFigures(int side, int repeat, Output kind) {
  const std::string maps = "/tmp/velmara_render_bench_" + std::to_string(getpid()) + "_%m.png";
  std::vector<std::string> args = kind == Output::png   ? RenderArgs(side, {})
                                  : kind == Output::exr ? RenderArgs(side, {"--format", "exr"}, OutFile("exr"))
                                                        : RenderArgs(side, {"--maps", "color,normal,height,mask"}, maps);
  std::vector<CommandRun> runs = Runs(args, repeat);
  unlink(OutFile().c_str());
  unlink(OutFile("exr").c_str());
  for (const char* m : kMaps) unlink(("/tmp/velmara_render_bench_" + std::to_string(getpid()) + "_" + m + ".png").c_str());
  const char* what = kind == Output::png ? "PNG " : kind == Output::exr ? "EXR " : "4 maps";
  if (runs.empty()) {
    std::printf("    --size %-5d %s failed\n", side, what);
    return;
  }
  const CommandRun& median = runs[runs.size() / 2];
  double peakMB = double(median.peakKB) / 1024.0;
  // The goals: 60 MB at 4096, 200 MB at 16384.
  double goal = side <= 4096 ? 60 : 200;
  std::printf("    --size %-5d %s wall %6.3f s (best %6.3f s), peak %6.1f MB", side, what, median.seconds,
              runs.front().seconds, peakMB);
  if (side >= 4096) std::printf(" (goal %.0f MB)%s", goal, peakMB <= goal ? "" : " MISSED");
  std::printf("\n");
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

// One thread against every core at the size, alternating runs so that both see the same
// machine; best of repeat each.
void ScalingFigures(int side, int repeat, int cores) {
  double one = 1e30, all = 1e30;
  for (int r = 0; r < repeat; r++) {
    std::vector<CommandRun> a = Runs(RenderArgs(side, {"--threads", "1"}), 1);
    std::vector<CommandRun> b = Runs(RenderArgs(side, {}), 1);
    if (a.empty() || b.empty()) {
      std::printf("    velmara render --size %d failed\n", side);
      return;
    }
    one = std::min(one, a[0].seconds), all = std::min(all, b[0].seconds);
  }
  unlink(OutFile().c_str());
  const double goal = cores >= 15 ? 10.0 : 0.67 * cores;
  std::printf("    scaling, --size %d, best of %d alternating: --threads 1 %6.3f s, all %d cores %6.3f s: %.1f times (goal %.1f)%s\n",
              side, repeat, one, cores, all, one / all, goal, one / all >= goal ? "" : " MISSED");
}

// The four maps of one surface against one colour map at the size, all 8-bit as the goal
// has them (and with the height map at its default 16 bits, for the record): medians of
// repeat alternating runs.
void SetFigures(int side, int repeat) {
  const std::string maps = "/tmp/velmara_render_bench_" + std::to_string(getpid()) + "_%m.png";
  const std::vector<std::string> kinds[3] = {RenderArgs(side, {}),
                                             RenderArgs(side, {"--maps", "color,normal,height,mask", "--depth", "8"}, maps),
                                             RenderArgs(side, {"--maps", "color,normal,height,mask"}, maps)};
  std::vector<double> times[3];
  for (int r = 0; r < repeat; r++)
    for (int k = 0; k < 3; k++) {
      std::vector<CommandRun> run = Runs(kinds[k], 1);
      if (run.empty()) {
        std::printf("    four maps at %d failed\n", side);
        return;
      }
      times[k].push_back(run[0].seconds);
    }
  unlink(OutFile().c_str());
  for (const char* m : kMaps) unlink(("/tmp/velmara_render_bench_" + std::to_string(getpid()) + "_" + m + ".png").c_str());
  double median[3];
  for (int k = 0; k < 3; k++) {
    std::sort(times[k].begin(), times[k].end());
    median[k] = times[k][times[k].size() / 2];
  }
  const double ratio = median[1] / median[0];
  std::printf("    four maps against one colour map, --size %d, medians of %d alternating: one %6.4f s, four 8-bit %6.4f s: "
              "%.2f times (goal 1.60)%s; with the height map at 16 bits %6.4f s: %.2f times\n",
              side, repeat, median[0], median[1], ratio, ratio <= 1.6 ? "" : " MISSED", median[2], median[2] / median[0]);
}

// A client of velmara serve on loopback: one connection kept open, requests with the token.
class ServeClient {
 public:
  ~ServeClient() { Stop(); }

  // Starts velmara serve on a scene that does not exist yet (a new map, never saved).
  bool Start() {
    scene_ = "/tmp/velmara_render_bench_" + std::to_string(getpid()) + ".vms";
    int out[2];
    if (pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      ChildEnvironment();
      dup2(out[1], 1);
      close(out[0]), close(out[1]);
      execl(VELMARA_TOOL, VELMARA_TOOL, "-q", "serve", scene_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    if (pid_ < 0) return close(out[0]), false;
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    out_ = out[0];  // kept open: the server prints more and must not meet a closed pipe
    size_t at = line.find("http://127.0.0.1:"), hash = line.find("/#token=");
    if (at == std::string::npos || hash == std::string::npos) return false;
    port_ = std::atoi(line.c_str() + at + 17);
    token_ = line.substr(hash + 8);
    return Connect();
  }

  // One request; the body of the answer, or false when it failed or was not 200.
  bool Request(const std::string& method, const std::string& path, const std::string& body, std::string& reply) {
    std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                      "\r\nX-Velmara-Token: " + token_ + "\r\n";
    if (!body.empty())
      req += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    req += "\r\n" + body;
    if (send(fd_, req.data(), req.size(), 0) != ssize_t(req.size())) return false;
    std::string head;
    size_t end;
    char buf[1 << 16];
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      head.append(buf, size_t(n));
    }
    reply = head.substr(end + 4);
    head.resize(end);
    size_t length = head.find("Content-Length: ");
    if (head.compare(0, 12, "HTTP/1.1 200") != 0 || length == std::string::npos) return false;
    size_t size = size_t(std::atol(head.c_str() + length + 16));
    while (reply.size() < size) {
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      reply.append(buf, size_t(n));
    }
    return reply.size() == size;
  }

  void Stop() {
    if (fd_ >= 0) close(fd_), fd_ = -1;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (out_ >= 0) close(out_), out_ = -1;
    unlink(scene_.c_str());
  }

 private:
  bool Connect() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return false;
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }

  std::string scene_, token_;
  pid_t pid_ = -1;
  int out_ = -1, fd_ = -1, port_ = 0;
};

// A 512 x 512 colour preview of velmara serve after a parameter change, from the request to
// its last byte: median of 20 changes.
void ServeFigures() {
  ServeClient serve;
  std::string reply;
  if (!serve.Start() || !serve.Request("GET", "/api/preview.png?w=512&h=512&channel=color", "", reply)) {
    std::printf("    velmara serve did not answer\n");
    return;
  }
  std::vector<double> times;
  for (int i = 0; i < 20; i++) {
    if (!serve.Request("POST", "/api/param", "{\"name\":\"seed1\",\"value\":" + std::to_string(21 + i) + "}", reply)) {
      std::printf("    velmara serve refused the parameter change\n");
      return;
    }
    double t0 = Now();
    bool ok = serve.Request("GET", "/api/preview.png?w=512&h=512&channel=color", "", reply);
    times.push_back(Now() - t0);
    if (!ok || reply.compare(1, 3, "PNG") != 0) {
      std::printf("    velmara serve's preview failed\n");
      return;
    }
  }
  std::sort(times.begin(), times.end());
  const double ms = 1e3 * times[times.size() / 2];
  std::printf("    serve, 512 x 512 colour preview after a parameter change, median of 20: %.2f ms (goal 3 ms)%s\n", ms,
              ms <= 3 ? "" : " MISSED");
}


// How far this machine's vector throughput grows from one core to all of them: the same
// loop of independent AVX2 multiply-adds on one thread, then on every core at once. Virtual
// processors that share their physical cores' vector units (or a power limit) cap the
// scaling of any work bound by those units, the renderer's rows among them.
__attribute__((target("avx2,fma"))) double VectorLoopSeconds() {
  __m256 x[8];
  for (int k = 0; k < 8; k++) x[k] = _mm256_set1_ps(1.0f + float(k));
  const __m256 m = _mm256_set1_ps(1.0000001f), c = _mm256_set1_ps(1e-9f);
  double t0 = Now();
  for (long i = 0; i < 50000000; i++)
    for (int k = 0; k < 8; k++) x[k] = _mm256_fmadd_ps(x[k], m, c);
  double t = Now() - t0;
  volatile float keep = _mm256_cvtss_f32(_mm256_add_ps(x[0], x[7]));
  (void)keep;
  return t;
}

void VectorThroughputFigures(int cores) {
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return;
  double one = 1e30;
  for (int r = 0; r < 3; r++) one = std::min(one, VectorLoopSeconds());
  std::vector<double> each(static_cast<size_t>(cores));
  RunOnThreads(cores, [&](int i) { each[size_t(i)] = VectorLoopSeconds(); });
  double all = *std::max_element(each.begin(), each.end());
  std::printf("  this machine's vector throughput on %d cores: %.1f times one core's (AVX2 multiply-adds, %.0f ms alone, %.0f ms each on all)\n",
              cores, double(cores) * one / all, 1e3 * one, 1e3 * all);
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


// The goals on every path the processor has down to AVX2, which most machines have: the
// children run under VELMARA_CPU, the whole command included.
std::vector<CpuPath> GoalPaths() {
  std::vector<CpuPath> paths = {CpuPathAllowed()};
  if (int(CpuPathAllowed()) > int(CpuPath::Avx2)) paths.push_back(CpuPath::Avx2);
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  int side = 1024, repeat = 5;
  bool command = true, huge = true, serveOnly = false;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--size") && i + 1 < argc) side = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) repeat = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--no-command")) command = false;
    else if (!std::strcmp(argv[i], "--no-16384")) huge = false;
    else if (!std::strcmp(argv[i], "--serve")) serveOnly = true;
    else if (!std::strncmp(argv[i], "--benchmark", 11)) continue;  // the noise bench's flags
    else {
      std::fprintf(stderr, "usage: %s [--size N] [--repeat R] [--no-command] [--no-16384] [--serve]\n", argv[0]);
      return 2;
    }
  }
  if (side < 1 || repeat < 1) return 2;
  if (serveOnly) {
    // Only the server's preview, on each path.
    for (CpuPath path : GoalPaths()) {
      childCpu = CpuPathName(path);
      std::printf("%s:\n", childCpu);
      ServeFigures();
    }
    return 0;
  }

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
    const std::vector<CpuPath> paths = GoalPaths();
    for (CpuPath path : paths) {
      childCpu = CpuPathName(path);
      std::printf("\nthe whole command on the %s path (VELMARA_CPU=%s for velmara), %s, %d cores\n", childCpu, childCpu,
                  CpuName().c_str(), cores);
      std::printf("  all cores, median of %d (one run at 16384):\n", repeat);
      CommandFigures(1024, repeat, Output::png);
      for (Output kind : {Output::png, Output::exr, Output::maps}) {
        CommandFigures(4096, std::max(1, std::min(repeat, 3)), kind);
        if (huge) CommandFigures(16384, 1, kind);
      }
      ScalingFigures(4096, std::max(repeat, 5), cores);
      SetFigures(2048, std::max(repeat, 11));
      if (path == paths[0]) VectorThroughputFigures(cores);
#ifdef VELMARA_PNG_PEER
      PngPeerFigures(std::max(repeat, 5), cores);
#endif
      ServeFigures();
    }
    childCpu = nullptr;
    std::printf("\nsupersampling, median of %d\n", repeat);
    SampleFigures(1024, repeat);
#ifdef VELMARA_PEER
    PeerFigures(std::max(repeat, 5), side == 1024 ? encoderOne : 0);
#endif
  }
  return image == check ? 0 : 1;
}
