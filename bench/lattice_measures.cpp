// Two measures of lattice artefacts in grey renders of the pattern (Single mode), over every
// layer type at whole-numbered, half and fractional seeds and several coverages:
//
// lattice-line ratio: the mean jump |I[c] - I[c-1]| and the mean crease
//   |I[c+1] - 2 I[c] + I[c-1]| on the pixel columns (and rows) where lines of the noise's
//   axis-aligned integer grid fall, for the octaves at 1, 2, 4 and 8 times the frequency,
//   over the same means on every column; the worst of jump and crease, octaves and axes.
//   A texture without lattice structure gives about 1.
// spectral peak: in each ring of the 2-D power spectrum (radius n/32 to n/4 cycles, the
//   picture under a Hann window), the
//   strongest bin of the spectrum averaged over 3 by 3 bins, over the ring's median;
//   the worst ring. Straight lines and axis bias show as peaks.
// averaged spectral peak: the same measure on the power spectrum averaged over 40 renders at
//   random fractional seeds (768 pixels, Coverage 5), for every layer type at U and V Scale
//   5, 7, 10 and 13. Creases that all octaves share show as a peak at the same frequency in
//   every render (goal at most 3; good gradient noises give 1.4 to 2).
//
// Usage: lattice_measures [SIZE] (a power of two, default 512).
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

#include "bench/pattern_render.h"
#include "engine/pattern.h"
#include "platform/sdk/noise/noise_hooks.h"

namespace {

using Image = std::vector<float>;  // n * n, row-major, row 0 at v = 1

Image Render(const PatternSettings& s, int n) { return RenderPositions(s, n); }

// Mean jump and crease at each column boundary c (between pixels c - 1 and c), along x
// when `columns`, else along y.
void Profiles(const Image& img, int n, bool columns, std::vector<double>& jump,
              std::vector<double>& crease) {
  auto at = [&](int along, int across) {
    return double(columns ? img[size_t(across) * n + along] : img[size_t(along) * n + across]);
  };
  jump.assign(n, 0.0);
  crease.assign(n, 0.0);
  for (int c = 1; c < n; c++) {
    double j = 0, k = 0;
    for (int r = 0; r < n; r++) {
      j += std::fabs(at(c, r) - at(c - 1, r));
      if (c + 1 < n) k += std::fabs(at(c + 1, r) - 2 * at(c, r) + at(c - 1, r));
    }
    jump[c] = j / n;
    crease[c] = k / n;
  }
}

double LatticeLineRatio(const Image& img, int n, float scale) {
  double worst = 0;
  for (bool columns : {true, false}) {
    std::vector<double> jump, crease;
    Profiles(img, n, columns, jump, crease);
    double jAll = 0, cAll = 0;
    for (int c = 1; c + 1 < n; c++) jAll += jump[c];
    jAll /= n - 2;
    // A crease shows on either side of the boundary it falls nearest: the larger of the two.
    for (int c = 2; c + 1 < n; c++) cAll += std::max(crease[c], crease[c - 1]);
    cAll /= n - 3;
    for (int k = 0; k < 4; k++) {
      // Grid lines at u * scale * 2^k whole; the boundary nearest each, once.
      double step = double(n) / (scale * std::ldexp(1.0, k));
      if (step < 3) continue;
      std::vector<int> at;
      for (double u = step; u < n - 1; u += step) {
        int c = int(std::lround(u));
        if (c >= 2 && c + 1 < n && (at.empty() || at.back() != c)) at.push_back(c);
      }
      double j = 0, cr = 0;
      for (int c : at) {
        j += jump[c];
        cr += std::max(crease[c], crease[c - 1]);
      }
      j /= at.size();
      cr /= at.size();
      worst = std::max({worst, j / jAll, cr / cAll});
    }
  }
  return worst;
}

// The discrete Fourier transform of n = 2^a 3^b values a[offset + i * stride], in place.
void Fft(std::vector<std::complex<double>>& a, int stride, int n, int offset) {
  std::vector<std::complex<double>> w(n), v(n), out(n);
  for (int j = 0; j < n; j++) w[j] = std::polar(1.0, -2 * std::numbers::pi * j / n);
  for (int i = 0; i < n; i++) v[i] = a[offset + size_t(i) * stride];
  struct Rec {
    const std::vector<std::complex<double>>& w;
    int N;
    void Go(const std::complex<double>* x, int n, int step, std::complex<double>* out) const {
      if (n == 1) {
        out[0] = x[0];
        return;
      }
      int r = n % 2 == 0 ? 2 : 3, m = n / r;
      std::vector<std::complex<double>> sub(n);
      for (int q = 0; q < r; q++) Go(x + q * step, m, step * r, sub.data() + q * m);
      for (int k = 0; k < n; k++) {
        std::complex<double> s = 0;
        for (int q = 0; q < r; q++) s += sub[q * m + k % m] * w[size_t(q) * k % n * (N / n)];
        out[k] = s;
      }
    }
  };
  Rec{w, n}.Go(v.data(), n, 1, out.data());
  for (int i = 0; i < n; i++) a[offset + size_t(i) * stride] = out[i];
}

// The power spectrum under a Hann window, the zero frequency in the middle.
std::vector<double> Power(const Image& img, int n) {
  double mean = 0;
  for (float f : img) mean += f;
  mean /= img.size();
  // A Hann window, so that the picture's edges do not spread a cross over the spectrum.
  std::vector<double> hann(n);
  for (int i = 0; i < n; i++) hann[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / n);
  std::vector<std::complex<double>> a(img.size());
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) a[size_t(y) * n + x] = (img[size_t(y) * n + x] - mean) * hann[x] * hann[y];
  for (int r = 0; r < n; r++) Fft(a, 1, n, r * n);
  for (int c = 0; c < n; c++) Fft(a, n, n, c);
  std::vector<double> p(img.size());
  auto wrap = [&](int k) { return (k % n + n) % n; };
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) p[size_t(y) * n + x] = std::norm(a[size_t(wrap(y - n / 2)) * n + wrap(x - n / 2)]);
  return p;
}

// The strongest 3 by 3 average of a ring over the ring's median, the worst ring.
double PeakOfPower(const std::vector<double>& p, int n) {
  std::vector<double> box(p.size());
  for (int y = 1; y + 1 < n; y++)
    for (int x = 1; x + 1 < n; x++) {
      double s = 0;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) s += p[size_t(y + dy) * n + x + dx];
      box[size_t(y) * n + x] = s / 9;
    }
  double worst = 0;
  for (int r = n / 32; r <= n / 4; r++) {
    std::vector<double> ring;
    for (int y = 1; y + 1 < n; y++)
      for (int x = 1; x + 1 < n; x++) {
        int dx = x - n / 2, dy = y - n / 2;
        if (int(std::lround(std::sqrt(double(dx * dx + dy * dy)))) == r) ring.push_back(box[size_t(y) * n + x]);
      }
    std::vector<double> sorted = ring;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    double median = sorted[sorted.size() / 2];
    double peak = *std::max_element(ring.begin(), ring.end());
    if (median > 0) worst = std::max(worst, peak / median);
  }
  return worst;
}

double SpectralPeak(const Image& img, int n) { return PeakOfPower(Power(img, n), n); }

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 512;
  if (n < 64 || (n & (n - 1))) {
    std::fprintf(stderr, "usage: lattice_measures [SIZE], SIZE a power of two from 64\n");
    return 2;
  }
  const char* types[] = {"Simple", "Blotchy", "Curvy"};
  const float seeds[] = {20.0f, 21.0f, 20.5f, 20.37f};
  const float coverages[] = {1, 2, 4, 5, 8};
  std::printf("Single mode, %d x %d grey renders (noise path %s)\n", n, n,
              CpuPathName(NoisePath()));
  std::printf("%-8s %6s %8s %12s %14s\n", "type", "seed", "coverage", "lattice-line", "spectral peak");
  double worstLine = 0, worstPeak = 0;
  for (int type = 0; type < 3; type++)
    for (float seed : seeds)
      for (float coverage : coverages) {
        PatternSettings s;
        s.layerCount = 0;
        s.layer1Type = type;
        s.seed1 = seed;
        s.coverage = coverage;
        Image img = Render(s, n);
        double line = LatticeLineRatio(img, n, s.uScale);
        double peak = SpectralPeak(img, n);
        worstLine = std::max(worstLine, line);
        worstPeak = std::max(worstPeak, peak);
        std::printf("%-8s %6g %8g %12.2f %14.1f\n", types[type], seed, coverage, line, peak);
      }
  std::printf("worst lattice-line ratio %.2f (goal at most 1.6), worst spectral peak %.1f (goal at most 25)\n",
              worstLine, worstPeak);

  const int m = 768, renders = 40;
  std::printf("averaged spectral peak, %d renders at %d, Coverage 5, random fractional seeds\n", renders, m);
  std::printf("%-8s %6s %14s\n", "type", "scale", "spectral peak");
  double worstAveraged = 0;
  for (int type = 0; type < 3; type++)
    for (float scale : {5.0f, 7.0f, 10.0f, 13.0f}) {
      std::mt19937 rng(1234);
      std::uniform_real_distribution<float> seed(1.0f, 1000.0f);
      std::vector<double> sum(size_t(m) * m, 0.0);
      for (int k = 0; k < renders; k++) {
        PatternSettings s;
        s.layerCount = 0;
        s.layer1Type = type;
        s.seed1 = seed(rng);
        s.uScale = s.vScale = scale;
        std::vector<double> p = Power(Render(s, m), m);
        for (size_t i = 0; i < p.size(); i++) sum[i] += p[i];
      }
      double peak = PeakOfPower(sum, m);
      worstAveraged = std::max(worstAveraged, peak);
      std::printf("%-8s %6g %14.2f\n", types[type], scale, peak);
    }
  std::printf("worst averaged spectral peak %.2f (goal at most 3)\n", worstAveraged);
  return 0;
}
