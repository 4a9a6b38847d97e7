// Noise and pattern costs side by side, with libnoise's gradient noise on the same points.
// Every benchmark reports ns_per_eval (per noise call or per pattern sample); the summary at
// the end prints the ratios that matter.
#include <benchmark/benchmark.h>
#include <libnoise/noise.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/cpu_name.h"
#include "engine/gradient.h"
#include "engine/pattern.h"
#include "engine/pattern_batch.h"
#include "host/host_api.h"
#include "host/host_noise.h"
#include "host/plugin.h"
#include "host/texmap.h"
#include "platform/sdk/noise/noise_hooks.h"
#include "platform/sdk/shade_context.h"

namespace {

// The row benchmarks step through the points in strides of kRow, so this must stay a multiple of
// 64. At 4096 that is 64 full rows, and the last one starts at 4032 and ends exactly at the end of
// the arrays.
constexpr int kPoints = 4096;

// Fixed pseudo-random (u, v) in the unit square and the points the default Single layer
// would evaluate there (scale 10, seed 20).
struct Points {
  std::vector<float> u, v;
  std::vector<Point3> p;
  std::vector<float> x, y, z;  // the same points, one coordinate per array
  Points() {
    // A constant seed gives every run and every benchmark the same points, which is what makes
    // their ratios comparable.
    uint32_t s = 12345;
    auto next = [&] {
      // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus.
      s = s * 1664525u + 1013904223u;
      // The shift keeps the upper 24 bits, which a float holds exactly, and the factor is 2^-24.
      // The result lies in [0, 1): the largest is 16777215 / 16777216, so no rounding reaches 1.
      return float(s >> 8) * (1.0f / 16777216.0f);
    };
    for (int i = 0; i < kPoints; i++) {
      u.push_back(next());
      v.push_back(next());
      p.push_back(Point3(u.back() * 10.0f, v.back() * 10.0f, 20.0f));
    }
    // Both layouts hold identical values in the same order, so a scalar benchmark and its row
    // counterpart evaluate the same points.
    for (const Point3& q : p) {
      x.push_back(q.x);
      y.push_back(q.y);
      z.push_back(q.z);
    }
  }
};
const Points& points() {
  // Built on the first call and const afterwards, so the benchmarks share it without paying for it
  // again.
  static const Points pts;
  return pts;
}

void PerEval(benchmark::State& state) {
  // The invariant rate is kPoints times the iterations over the elapsed time, and the inversion
  // turns that into seconds per evaluation, despite the counter's name. If a pass over 4096 points
  // takes 40.96 us, the value is 1e-8, which ReportRuns scales to 10 ns. It holds only for
  // benchmarks that evaluate all kPoints once per iteration.
  state.counters["ns_per_eval"] = benchmark::Counter(
      kPoints, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_noise3(benchmark::State& state) {
  const auto& pts = points();
  // DoNotOptimize makes each result count as used. Without it the compiler could drop calls whose
  // values go nowhere.
  for (auto _ : state)
    for (const Point3& p : pts.p) benchmark::DoNotOptimize(noise3(p));
  PerEval(state);
}
BENCHMARK(BM_noise3);

void BM_libnoise_GradientCoherentNoise3D(benchmark::State& state) {
  const auto& pts = points();
  for (auto _ : state)
    for (const Point3& p : pts.p)
      benchmark::DoNotOptimize(noise::GradientCoherentNoise3D(p.x, p.y, p.z));
  PerEval(state);
}
BENCHMARK(BM_libnoise_GradientCoherentNoise3D);

void BM_noise4(benchmark::State& state) {
  const auto& pts = points();
  for (auto _ : state)
    for (const Point3& p : pts.p) benchmark::DoNotOptimize(noise4(p, 5.0f));
  PerEval(state);
}
BENCHMARK(BM_noise4);

void BM_turbulence_freq5(benchmark::State& state) {
  const auto& pts = points();
  // Here p is a copy, so whatever the call does to its argument leaves the shared points alone.
  for (auto _ : state)
    for (Point3 p : pts.p) benchmark::DoNotOptimize(turbulence(p, 5.0f));
  PerEval(state);
}
BENCHMARK(BM_turbulence_freq5);

void BM_fBm1_5octaves(benchmark::State& state) {
  const auto& pts = points();
  for (auto _ : state)
    for (const Point3& p : pts.p) benchmark::DoNotOptimize(fBm1(p, 1.0f, 2.0f, 5.0f));
  PerEval(state);
}
BENCHMARK(BM_fBm1_5octaves);

// The host's batched noise on the same points, in rows of 64, on the path that runs.
constexpr int kRow = 64;

void BM_noise3_rows(benchmark::State& state) {
  const auto& pts = points();
  const NoiseBatch& b = HostNoiseBatch();
  float out[kRow];
  for (auto _ : state)
    for (int i = 0; i < kPoints; i += kRow) {
      b.noise3(&pts.x[i], &pts.y[i], &pts.z[i], kRow, out);
      benchmark::DoNotOptimize(out);
    }
  PerEval(state);
}
BENCHMARK(BM_noise3_rows);

void BM_noise4_rows(benchmark::State& state) {
  const auto& pts = points();
  const NoiseBatch& b = HostNoiseBatch();
  float w[kRow], out[kRow];
  // The batch call takes one w per point. All are 5, as in BM_noise4, and they are filled before
  // the timed loop so that the ratio compares only the noise.
  for (float& x : w) x = 5.0f;
  for (auto _ : state)
    for (int i = 0; i < kPoints; i += kRow) {
      b.noise4(&pts.x[i], &pts.y[i], &pts.z[i], w, kRow, out);
      benchmark::DoNotOptimize(out);
    }
  PerEval(state);
}
BENCHMARK(BM_noise4_rows);

void BM_turbulence_rows_freq5(benchmark::State& state) {
  const auto& pts = points();
  const NoiseBatch& b = HostNoiseBatch();
  float freq[kRow], out[kRow];
  for (float& f : freq) f = 5.0f;
  for (auto _ : state)
    for (int i = 0; i < kPoints; i += kRow) {
      b.turbulence(&pts.x[i], &pts.y[i], &pts.z[i], freq, nullptr, kRow, out);
      benchmark::DoNotOptimize(out);
    }
  PerEval(state);
}
BENCHMARK(BM_turbulence_rows_freq5);

// Turbulence as the default layer asks for it: noise3 at the points handed on as the first
// octave, the frequency Coverage 5 plus that noise.
void BM_turbulence_rows_handed_on(benchmark::State& state) {
  const auto& pts = points();
  const NoiseBatch& b = HostNoiseBatch();
  std::vector<float> first(kPoints), freq(kPoints);
  b.noise3(pts.x.data(), pts.y.data(), pts.z.data(), kPoints, first.data());
  for (int i = 0; i < kPoints; i++) freq[i] = first[i] + 5.0f;
  float out[kRow];
  for (auto _ : state)
    for (int i = 0; i < kPoints; i += kRow) {
      b.turbulence(&pts.x[i], &pts.y[i], &pts.z[i], &freq[i], &first[i], kRow, out);
      benchmark::DoNotOptimize(out);
    }
  PerEval(state);
}
BENCHMARK(BM_turbulence_rows_handed_on);

void BM_fBm1_rows_5octaves(benchmark::State& state) {
  const auto& pts = points();
  const NoiseBatch& b = HostNoiseBatch();
  float out[kRow];
  for (auto _ : state)
    for (int i = 0; i < kPoints; i += kRow) {
      b.fBm1(&pts.x[i], &pts.y[i], &pts.z[i], 1.0f, 2.0f, 5.0f, kRow, out, nullptr);
      benchmark::DoNotOptimize(out);
    }
  PerEval(state);
}
BENCHMARK(BM_fBm1_rows_5octaves);

// Settings for the pattern benchmarks: the defaults, or one layer type changed.
PatternSettings Settings(int variant) {
  // A negative variant matches neither case and leaves the defaults. From 3 up the layer type is
  // the variant less 3: 4 gives Single with type 1, Blotchy.
  PatternSettings s;
  if (variant >= 0 && variant < 3) s.layer1Type = variant;           // Double, layer 1 type
  if (variant >= 3) s.layerCount = 0, s.layer1Type = variant - 3;   // Single, layer 1 type
  return s;
}
// Indexed by the same variant number as Settings, so the order of the two must change together.
const char* kVariantNames[] = {"Double, layer 1 Simple", "Double, layer 1 Blotchy",
                               "Double, layer 1 Curvy",  "Single, Simple",
                               "Single, Blotchy",         "Single, Curvy"};

void BM_EvalPattern(benchmark::State& state) {
  const auto& pts = points();
  PatternSettings s = Settings(int(state.range(0)));
  GradientTable g;
  ResetGradient(g);
  for (auto _ : state)
    for (int i = 0; i < kPoints; i++) benchmark::DoNotOptimize(EvalPattern(s, g, pts.u[i], pts.v[i]));
  PerEval(state);
}
// The argument's name and value become part of the benchmark's name, here
// "BM_EvalPattern/default:-1". Finalize looks that exact string up, and a mismatch silently drops
// the ratio.
BENCHMARK(BM_EvalPattern)->Arg(-1)->ArgName("default");
BENCHMARK(BM_EvalPattern)->DenseRange(0, 5)->ArgName("variant");

// The default map as the host shades it, a point at a time: EvalColor through the map's UV
// generator and sampler, on the same (u, v).
void BM_EvalColor(benchmark::State& state) {
  const auto& pts = points();
  // The library may call this function several times while it settles on an iteration count, so
  // the map is set up once. The module is attached and its class registered before Create, and the
  // map is updated before its first EvalColor.
  static Texmap* map = [] {
    DllMain(GetModuleHandle(nullptr), DLL_PROCESS_ATTACH, nullptr);
    RegisterClassDesc(&velmaraClassDesc);
    Texmap* m = static_cast<Texmap*>(velmaraClassDesc.Create(FALSE));
    Interval valid = FOREVER;
    m->Update(0, valid);
    return m;
  }();
  PointShadeContext sc;
  // A fixed footprint of 1/1024 in u and v, one pixel of a picture 1024 wide. Only uvw changes
  // from sample to sample.
  sc.duvw = Point3(1.0f / 1024.0f, 1.0f / 1024.0f, 0.0f);
  for (auto _ : state)
    for (int i = 0; i < kPoints; i++) {
      sc.uvw = Point3(pts.u[i], pts.v[i], 0.0f);
      benchmark::DoNotOptimize(map->EvalColor(sc));
    }
  PerEval(state);
}
BENCHMARK(BM_EvalColor);

// The same samples as rows of 64, the way a renderer hands them over.
void BM_EvalPatternRow(benchmark::State& state) {
  const auto& pts = points();
  PatternSettings s = Settings(int(state.range(0)));
  GradientTable g;
  ResetGradient(g);
  // Argument -2: the default, through a host that offers no batched noise.
  const NoiseBatch& noise = state.range(0) == -2 ? OnePointNoiseBatch() : HostNoiseBatch();
  // Both negative arguments measure the default settings, so their figures differ only by the
  // noise batch passed in.
  if (state.range(0) == -2) s = Settings(-1);
  AColor out[kRow];
  for (auto _ : state)
    for (int i = 0; i < kPoints; i += kRow) {
      EvalPatternRow(noise, s, g, &pts.u[i], &pts.v[i], kRow, out);
      benchmark::DoNotOptimize(out);
    }
  PerEval(state);
}
BENCHMARK(BM_EvalPatternRow)->Arg(-1)->ArgName("default");
BENCHMARK(BM_EvalPatternRow)->Arg(-2)->ArgName("onePointHost");

// The default pattern's position a point at a time, without the gradient lookup.
void BM_PatternPosition(benchmark::State& state) {
  const auto& pts = points();
  PatternSettings s;
  for (auto _ : state)
    for (int i = 0; i < kPoints; i++) {
      float t;
      PatternPosition(s, pts.u[i], pts.v[i], t);
      benchmark::DoNotOptimize(t);
    }
  PerEval(state);
}
BENCHMARK(BM_PatternPosition);

// The default rows without the gradient lookup: what the noise costs alone.
void BM_PatternPositionRow(benchmark::State& state) {
  const auto& pts = points();
  PatternSettings s;
  float t[kRow];
  for (auto _ : state)
    for (int i = 0; i < kPoints; i += kRow) {
      PatternPositionRow(HostNoiseBatch(), s, &pts.u[i], &pts.v[i], kRow, t);
      benchmark::DoNotOptimize(t);
    }
  PerEval(state);
}
BENCHMARK(BM_PatternPositionRow);

// The positions the default pattern gives at the points.
const std::vector<float>& DefaultPositions() {
  static const std::vector<float> ts = [] {
    const auto& pts = points();
    std::vector<float> t(kPoints);
    PatternPositionRow(HostNoiseBatch(), PatternSettings(), pts.u.data(), pts.v.data(), kPoints, t.data());
    return t;
  }();
  return ts;
}

// The gradient lookup of the default rows alone, on those positions.
void BM_GradientLookupRow(benchmark::State& state) {
  const std::vector<float>& ts = DefaultPositions();
  GradientTable g;
  ResetGradient(g);
  AColor out[kRow];
  for (auto _ : state)
    for (int i = 0; i < kPoints; i += kRow) {
      GradientLookup(g).Row(&ts[i], kRow, out);
      benchmark::DoNotOptimize(out);
    }
  PerEval(state);
}
BENCHMARK(BM_GradientLookupRow);

// The same positions looked up one at a time, as EvalPattern and EvalColor do.
void BM_GradientLookupPoint(benchmark::State& state) {
  const std::vector<float>& ts = DefaultPositions();
  GradientTable g;
  ResetGradient(g);
  for (auto _ : state)
    for (int i = 0; i < kPoints; i++) benchmark::DoNotOptimize(LookupGradient(g, ts[i]));
  PerEval(state);
}
BENCHMARK(BM_GradientLookupPoint);
BENCHMARK(BM_EvalPatternRow)->DenseRange(0, 5)->ArgName("variant");

// A 512 x 512 default image in rows of 512, shared among the benchmark's threads row by
// row: pattern samples per second on one thread and on every core.
void BM_PatternImage(benchmark::State& state) {
  constexpr int kSide = 512;
  // Initialisation of a function's static is thread-safe, so threads that enter together still
  // build it once; after that they only read it.
  static std::vector<float> us = [] {
    std::vector<float> u(kSide);
    // Samples sit at pixel centres: x = 0 gives 0.5 / 512 and x = 511 gives 511.5 / 512.
    for (int x = 0; x < kSide; x++) u[x] = (float(x) + 0.5f) / float(kSide);
    return u;
  }();
  PatternSettings s;
  GradientTable g;
  ResetGradient(g);
  // Each thread has its own row buffers, so no two threads write to the same memory.
  std::vector<float> vs(kSide);
  std::vector<AColor> out(kSide);
  for (auto _ : state) {
    // Rows are dealt out in turn: of 4 threads, thread 1 takes rows 1, 5, 9 and so on. Each row is
    // rendered exactly once per iteration, with no locking.
    for (int y = state.thread_index(); y < kSide; y += state.threads()) {
      for (float& v : vs) v = (float(y) + 0.5f) / float(kSide);
      EvalPatternRow(HostNoiseBatch(), s, g, us.data(), vs.data(), kSide, out.data());
      benchmark::DoNotOptimize(out.data());
    }
  }
  // The library adds up the items of all threads, so each reports only its share. With 4 threads
  // that is 65536 per iteration, which sums to the 262144 samples of the image.
  state.SetItemsProcessed(state.iterations() * kSide * kSide / state.threads());
}
// Rates must use wall time, since CPU time grows with the number of threads and would hide the
// scaling.
BENCHMARK(BM_PatternImage)->UseRealTime()->Threads(1);
BENCHMARK(BM_PatternImage)->UseRealTime()->ThreadPerCpu();

// Console output plus a summary of ns per evaluation and the ratios between them.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With --benchmark_repetitions the median stands for the benchmark.
    for (const Run& r : runs) {
      // Only BM_PatternImage sets an item count, so these maps hold the image rates alone.
      auto items = r.counters.find("items_per_second");
      if (items != r.counters.end() && !r.error_occurred) {
        if (r.run_type != Run::RT_Aggregate)
          rate_[r.threads] = items->second.value;
        else if (r.aggregate_name == "median")
          rateMedian_[r.threads] = items->second.value;
      }
      auto it = r.counters.find("ns_per_eval");
      // Runs without the counter, such as the image ones, stay out of the list of times.
      if (it == r.counters.end() || r.error_occurred) continue;
      double ns = it->second.value * 1e9;
      if (r.run_type == Run::RT_Aggregate) {
        // run_name carries no aggregate suffix, so a median gets the same key as its plain runs.
        // Other aggregates, such as the mean, are ignored.
        if (r.aggregate_name == "median") median_[r.run_name.str()] = ns;
      } else {
        ns_[r.run_name.str()] = ns;
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Merging waits until all runs are in, so a median replaces the last repetition whatever order
    // they were reported in.
    for (const auto& [name, v] : median_) ns_[name] = v;
    for (const auto& [threads, v] : rateMedian_) rate_[threads] = v;
    // -1 marks a benchmark that did not run, for example because of --benchmark_filter; ratio then
    // leaves its line out.
    auto ns = [&](const std::string& name) {
      auto it = ns_.find(name);
      return it == ns_.end() ? -1.0 : it->second;
    };
    std::printf("\nns per evaluation\n");
    for (const auto& [name, v] : ns_) std::printf("  %-44s %8.2f\n", name.c_str(), v);
    std::printf("\nratios\n");
    auto ratio = [&](const char* what, const std::string& a, const std::string& b) {
      double x = ns(a), y = ns(b);
      if (x > 0 && y > 0) std::printf("  %-44s %8.3f\n", what, x / y);
    };
    ratio("noise3 / libnoise", "BM_noise3", "BM_libnoise_GradientCoherentNoise3D");
    ratio("default EvalPattern sample / libnoise eval", "BM_EvalPattern/default:-1",
          "BM_libnoise_GradientCoherentNoise3D");
    ratio("default EvalColor, one point / libnoise eval", "BM_EvalColor",
          "BM_libnoise_GradientCoherentNoise3D");
    ratio("batched default sample / libnoise eval", "BM_EvalPatternRow/default:-1",
          "BM_libnoise_GradientCoherentNoise3D");
    ratio("noise3 in rows / libnoise", "BM_noise3_rows", "BM_libnoise_GradientCoherentNoise3D");
    ratio("default sample, one-point host, rows / libnoise", "BM_EvalPatternRow/onePointHost:-2",
          "BM_libnoise_GradientCoherentNoise3D");
    // The map is ordered by thread count, so the first entry is one thread and the last is the
    // most. On a single-core machine both registrations share the key 1 and this section is
    // skipped.
    if (rate_.size() >= 2) {
      auto one = rate_.begin(), all = std::prev(rate_.end());
      std::printf("\n512 x 512 default image, rows\n");
      std::printf("  %-44s %8.1f M/s\n", "samples per second, 1 thread", one->second / 1e6);
      std::printf("  %-44s %8.1f M/s\n", ("samples per second, " + std::to_string(all->first) + " threads").c_str(),
                  all->second / 1e6);
      std::printf("  %-44s %8.2f\n", "scaling", all->second / one->second);
    }
    std::printf("\nscalar / batched (speed-up)\n");
    static const char* const kPairs[][2] = {
        {"BM_noise3", "BM_noise3_rows"},
        {"BM_noise4", "BM_noise4_rows"},
        {"BM_turbulence_freq5", "BM_turbulence_rows_freq5"},
        {"BM_fBm1_5octaves", "BM_fBm1_rows_5octaves"},
        {"BM_EvalPattern/default:-1", "BM_EvalPatternRow/default:-1"}};
    // The slower side is on top here: 40 ns scalar against 10 ns batched prints 4.000, and above 1
    // means the rows are faster.
    for (const auto& p : kPairs) ratio(p[0], p[0], p[1]);
    for (int v = 0; v < 6; v++) {
      std::string scalar = "BM_EvalPattern/variant:" + std::to_string(v);
      std::string batched = "BM_EvalPatternRow/variant:" + std::to_string(v);
      std::string label = "EvalPattern, ";
      label += kVariantNames[v];
      ratio(label.c_str(), scalar, batched);
    }
  }

 private:
  std::map<std::string, double> ns_, median_;
  std::map<int64_t, double> rate_, rateMedian_;  // samples per second by thread count
};

}  // namespace

int main(int argc, char** argv) {
  // --noise_path=portable|avx2|avx512 runs a narrower path than the processor's widest.
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a.rfind("--noise_path=", 0) != 0) continue;
    std::string want = a.substr(13);
    CpuPath p = CpuPath::Portable;
    bool known = false;
    for (CpuPath q : kCpuPaths)
      if (want == CpuPathName(q)) p = q, known = true;
    if (!known || UseNoisePath(p) != p) {
      std::fprintf(stderr, "noise path %s is not available here\n", want.c_str());
      return 2;
    }
    for (int j = i; j + 1 < argc; j++) argv[j] = argv[j + 1];
    argc--;
    i--;
  }
  std::printf("CPU: %s; noise path: %s\n", CpuName().c_str(),
              CpuPathName(NoisePath()));
  std::fflush(stdout);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
