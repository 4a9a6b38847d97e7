// Whether every control changes the map, measured on renders of the gradient position t (the
// value channel) at pixel centres:
//   Blotchy against Curvy at the defaults, Single mode and layer 1 in Double mode: the mean
//     absolute difference (goal at least 0.001);
//   Coverage 1 to 16 in steps of 0.25: the smallest mean absolute change between neighbouring
//     steps (goal at least 0.0005);
//   cliffs: the 99.99th percentile of neighbouring pixels' steps, t kept to 16 bits, at 2048
//     over that at 1024 (a continuous pattern gives about 0.5; goal at most 0.6);
//   the default map's spread: the share of each tenth of t (goal: every tenth used, neither
//     end above a quarter).
// Usage: control_goals [SIZE] (the size of the first two measures' renders, default 512).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/pattern_render.h"
#include "engine/pattern.h"
#include "platform/sdk/noise/noise_hooks.h"

namespace {

using Image = std::vector<float>;

Image Render(const PatternSettings& s, int n) { return RenderPositions(s, n); }

double MeanAbsDiff(const Image& a, const Image& b) {
  double s = 0;
  for (size_t i = 0; i < a.size(); i++) s += std::fabs(double(a[i]) - b[i]);
  return s / a.size();
}

// The 99.99th percentile of |step| between horizontal and vertical neighbours, t in 16 bits.
double StepPercentile(const Image& img, int n) {
  auto q = [](float t) { return std::lround(double(t) * 65535.0) / 65535.0; };
  std::vector<double> steps;
  steps.reserve(size_t(2) * n * n);
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      double c = q(img[size_t(y) * n + x]);
      if (x + 1 < n) steps.push_back(std::fabs(q(img[size_t(y) * n + x + 1]) - c));
      if (y + 1 < n) steps.push_back(std::fabs(q(img[size_t(y + 1) * n + x]) - c));
    }
  size_t k = size_t(0.9999 * double(steps.size() - 1));
  std::nth_element(steps.begin(), steps.begin() + k, steps.end());
  return steps[k];
}

PatternSettings Layer(int mode, int type, float coverage) {
  PatternSettings s;
  s.layerCount = mode;  // 0 Single, 1 Double
  s.layer1Type = type;
  s.coverage = coverage;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 512;
  if (n < 16) {
    std::fprintf(stderr, "usage: control_goals [SIZE], SIZE at least 16\n");
    return 2;
  }
  const char* modes[] = {"Single", "Double"};
  const char* types[] = {"Simple", "Blotchy", "Curvy"};
  std::printf("noise path %s, renders of t at %d\n", CpuPathName(NoisePath()), n);

  bool ok = true;
  for (int mode = 0; mode < 2; mode++) {
    double d = MeanAbsDiff(Render(Layer(mode, 1, 5), n), Render(Layer(mode, 2, 5), n));
    ok &= d >= 0.001;
    std::printf("%s: Blotchy against Curvy at the defaults: mean |difference| %.5f (goal >= 0.001)\n",
                modes[mode], d);
  }

  for (int mode = 0; mode < 2; mode++)
    for (int type = 1; type <= 2; type++) {
      double least = 1e9, at = 0;
      int still = 0;
      Image prev = Render(Layer(mode, type, 1.0f), n);
      for (float c = 1.25f; c <= 16.0f; c += 0.25f) {
        Image cur = Render(Layer(mode, type, c), n);
        double d = MeanAbsDiff(prev, cur);
        if (d < 0.0005) still++;
        if (d < least) least = d, at = c;
        prev.swap(cur);
      }
      ok &= still == 0;
      std::printf("%s %-7s: Coverage 1..16 by 0.25: least mean change %.5f (at %.2f), %d steps below 0.0005\n",
                  modes[mode], types[type], least, at, still);
    }

  double worstRatio = 0;
  for (int mode = 0; mode < 2; mode++)
    for (int type = 1; type <= 2; type++) {
      std::printf("%s %-7s: p99.99 step 2048 / 1024 at Coverage", modes[mode], types[type]);
      for (float c : {2.0f, 4.0f, 5.0f, 8.0f, 16.0f}) {
        PatternSettings s = Layer(mode, type, c);
        double r = StepPercentile(Render(s, 2048), 2048) / StepPercentile(Render(s, 1024), 1024);
        worstRatio = std::max(worstRatio, r);
        std::printf("  %g: %.2f", c, r);
      }
      std::printf("\n");
    }
  ok &= worstRatio <= 0.6;
  std::printf("worst cliff ratio %.2f (goal at most 0.6)\n", worstRatio);

  Image def = Render(PatternSettings{}, 512);
  int tenths[10] = {};
  for (float t : def) tenths[std::min(9, int(t * 10.0f))]++;
  bool spread = tenths[0] <= int(def.size() / 4) && tenths[9] <= int(def.size() / 4);
  std::printf("default map at 512, samples in each tenth of t:");
  for (int k : tenths) {
    std::printf(" %d", k);
    spread &= k > 0;
  }
  std::printf("%s\n", spread ? "" : "  (goal missed)");
  ok &= spread;
  std::printf("%s\n", ok ? "every goal met" : "some goal missed");
  return 0;
}
