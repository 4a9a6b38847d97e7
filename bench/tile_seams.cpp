// How seamless velmara render --tile is, over random settings (seed, layer count and types,
// scale 2 to 32, shift 0 to 50, sides 200 to 500 pixels, a random gradient preset; no UV
// angle or mirror), each rendered as 16-bit PNGs in every channel (color, mono, value, bump):
//
// seam ratio: across each edge, the mean absolute step between the last and the first
//   column (row), over the mean step between neighbouring columns (rows) inside the image
//   next to that edge (the kNear pairs on either side of the seam, as the repeated image
//   shows them); the worst of both edges and every channel's components. Seamless is at
//   most 1.15. The mean step over all of the image is printed too ("whole"): the pattern's
//   own activity varies from column to column (a column's step lies between 0.7 and 1.4
//   times the whole image's mean for a tenth of the columns each way), so against it even a
//   seamless tile's edge comes out anywhere in that range.
// band ratio: the standard deviation of the value channel in the four strips of 1/16 of
//   the side along the edges, averaged, over the median of all such strips across the
//   image (columns and rows). A washed-out border shows as less than 0.9.
//
// The plain pattern's own steps vary from column to column, so one seam pair against its
// neighbours exceeds 1.15 now and then even where there is no seam: each setting is also
// rendered without --tile and the same measure taken at its middle column and row, and the
// counts above 1.15 are printed side by side.
//
// Usage: tile_seams [SETTINGS [SEED]] (default 20 settings, seed 24). Exits 1 when a
// channel's seam ratio, averaged over the settings, is above 1.15, the seam goes above 1.15
// in more renders than the plain middle does (plus a tenth of the renders), or the band
// ratio, averaged over the settings, is below 0.9.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace {

struct Image {
  int w = 0, h = 0, c = 0;
  std::vector<double> px;  // 0..1
  double At(int x, int y, int k) const { return px[(size_t(y) * size_t(w) + size_t(x)) * size_t(c) + size_t(k)]; }
};

bool Run(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Load(const std::string& path, Image& img) {
  stbi_us* data = stbi_load_16(path.c_str(), &img.w, &img.h, &img.c, 0);
  if (!data) return false;
  img.px.resize(size_t(img.w) * size_t(img.h) * size_t(img.c));
  for (size_t i = 0; i < img.px.size(); i++) img.px[i] = data[i] / 65535.0;
  stbi_image_free(data);
  return true;
}

constexpr int kNear = 8;  // step pairs on each side of a seam

// The worst over components and both axes of edge step / interior step, the interior the
// kNear pairs on either side of the seam (near) or all of it.
// control: the same measure at the middle column and row of the image instead of its edges.
double SeamRatio(const Image& img, bool near, bool control = false) {
  auto dist = [&](int i, int n) { return control ? std::abs(i - n / 2) : std::min(i, n - i); };
  auto inner = [&](int i, int n) { return !near || (dist(i, n) >= 1 && dist(i, n) <= kNear); };
  auto edgeU_ = [&](int y, int k) {
    return control ? std::fabs(img.At(img.w / 2, y, k) - img.At(img.w / 2 - 1, y, k))
                   : std::fabs(img.At(0, y, k) - img.At(img.w - 1, y, k));
  };
  auto edgeV_ = [&](int x, int k) {
    return control ? std::fabs(img.At(x, img.h / 2, k) - img.At(x, img.h / 2 - 1, k))
                   : std::fabs(img.At(x, 0, k) - img.At(x, img.h - 1, k));
  };
  double worst = 0.0;
  for (int k = 0; k < img.c; k++) {
    double edgeU = 0, innerU = 0, edgeV = 0, innerV = 0;
    int pairsU = 0, pairsV = 0;
    for (int x = 1; x < img.w; x++) pairsU += inner(x, img.w);
    for (int y = 1; y < img.h; y++) pairsV += inner(y, img.h);
    for (int y = 0; y < img.h; y++) {
      edgeU += edgeU_(y, k);
      for (int x = 1; x < img.w; x++)
        if (inner(x, img.w)) innerU += std::fabs(img.At(x, y, k) - img.At(x - 1, y, k));
    }
    for (int x = 0; x < img.w; x++) {
      edgeV += edgeV_(x, k);
      for (int y = 1; y < img.h; y++)
        if (inner(y, img.h)) innerV += std::fabs(img.At(x, y, k) - img.At(x, y - 1, k));
    }
    edgeU /= img.h, innerU /= double(img.h) * pairsU;
    edgeV /= img.w, innerV /= double(img.w) * pairsV;
    // A flat component (one colour everywhere) has no seam either.
    if (innerU > 0) worst = std::max(worst, edgeU / innerU);
    else if (edgeU > 0) worst = INFINITY;
    if (innerV > 0) worst = std::max(worst, edgeV / innerV);
    else if (edgeV > 0) worst = INFINITY;
  }
  return worst;
}

double Deviation(const Image& img, int x0, int x1, int y0, int y1) {
  double s = 0, q = 0;
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      double v = img.At(x, y, 0);
      s += v, q += v * v, n++;
    }
  double mean = s / n;
  return std::sqrt(std::max(0.0, q / n - mean * mean));
}

// Mean deviation of the four edge strips over the median of every strip; -1 for a flat image.
double BandRatio(const Image& img) {
  int sw = std::max(1, img.w / 16), sh = std::max(1, img.h / 16);
  std::vector<double> strips;
  for (int x = 0; x + sw <= img.w; x += sw) strips.push_back(Deviation(img, x, x + sw, 0, img.h));
  for (int y = 0; y + sh <= img.h; y += sh) strips.push_back(Deviation(img, 0, img.w, y, y + sh));
  double edges = (Deviation(img, 0, sw, 0, img.h) + Deviation(img, img.w - sw, img.w, 0, img.h) +
                  Deviation(img, 0, img.w, 0, sh) + Deviation(img, 0, img.w, img.h - sh, img.h)) / 4;
  std::nth_element(strips.begin(), strips.begin() + long(strips.size() / 2), strips.end());
  double median = strips[strips.size() / 2];
  return median > 0 ? edges / median : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
  int settings = argc > 1 ? std::atoi(argv[1]) : 20;
  unsigned seed = argc > 2 ? unsigned(std::atoi(argv[2])) : 24u;
  char folder[] = "/tmp/tile_seams.XXXXXX";
  if (!mkdtemp(folder)) return std::perror("mkdtemp"), 2;
  const std::vector<std::string> gradients = {"earth", "fire", "greyscale", "ice", "marble", "neon", "sky", "wood"};
  const std::vector<std::string> channels = {"color", "mono", "value", "bump"};
  std::mt19937 rng(seed);
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
  double worstSeam = 0, worstWhole = 0, worstControl = 0, bandSum = 0;
  int over = 0, controlOver = 0, measures = 0;
  double channelSum[4] = {0, 0, 0, 0};
  int bands = 0;
  std::printf("seam ratio in each channel (against the whole image's steps; the plain render's middle), band ratio\n");
  for (int i = 0; i < settings; i++) {
    int w = 200 + pick(301), h = 200 + pick(301);
    const char* types[] = {"simple", "blotchy", "curvy"};
    int count = pick(2), t1 = pick(3), t2 = pick(3);
    char words[5][64];
    std::snprintf(words[0], 64, "uscale=%.2f", uniform(2, 32));
    std::snprintf(words[1], 64, "vscale=%.2f", uniform(2, 32));
    std::snprintf(words[2], 64, "ushift=%.2f", uniform(0, 50));
    std::snprintf(words[3], 64, "vshift=%.2f", uniform(0, 50));
    std::snprintf(words[4], 64, "seed1=%d", pick(9000));
    std::string seed2 = "seed2=" + std::to_string(pick(9000));
    std::string gradient = gradients[size_t(pick(int(gradients.size())))];
    std::string layers = std::string("layercount=") + (count ? "double" : "single") + " layer1type=" + types[t1] +
                         " layer2type=" + types[t2];
    std::printf("%-3d %dx%d %s %s %s %s %s %s %s --gradient %s\n", i + 1, w, h, layers.c_str(), words[0], words[1],
                words[2], words[3], words[4], seed2.c_str(), gradient.c_str());
    std::printf("     color, mono, value, bump:");
    double band = -1;
    for (size_t c = 0; c < channels.size(); c++) {
      const std::string& ch = channels[c];
      std::string out = std::string(folder) + "/" + ch + ".png";
      std::vector<std::string> args = {VELMARA_TOOL, "render", "-q", "--depth", "16", "--width",
                                       std::to_string(w), "--height", std::to_string(h), "--channel", ch,
                                       "--gradient", gradient, "-o", out, std::string("layercount=") + (count ? "1" : "0"),
                                       std::string("layer1type=") + types[t1], std::string("layer2type=") + types[t2],
                                       words[0], words[1], words[2], words[3], words[4], seed2};
      // The same settings without --tile, measured in the middle, where no seam can be: the
      // level that the pattern's own variation from column to column gives.
      Image plain, img;
      if (!Run(args) || !Load(out, plain)) {
        std::printf("\ntile_seams: %s could not be rendered or read\n", out.c_str());
        return 2;
      }
      args.insert(args.begin() + 3, "--tile");
      if (!Run(args) || !Load(out, img)) {
        std::printf("\ntile_seams: %s could not be rendered or read\n", out.c_str());
        return 2;
      }
      double r = SeamRatio(img, true), whole = SeamRatio(img, false), control = SeamRatio(plain, true, true);
      worstSeam = std::max(worstSeam, r);
      channelSum[c] += r;
      worstWhole = std::max(worstWhole, whole);
      worstControl = std::max(worstControl, control);
      over += r > 1.15, controlOver += control > 1.15, measures++;
      std::printf(" %5.3f (%5.3f, %5.3f)", r, whole, control);
      if (ch == "value") band = BandRatio(img);
    }
    if (band >= 0) bandSum += band, bands++;
    std::printf("  band %5.3f\n", band);
  }
  double meanBand = bands ? bandSum / bands : 1.0;
  double worstMean = 0;
  std::printf("\nseam ratio, mean over the settings:");
  for (size_t c = 0; c < channels.size(); c++) {
    double m = channelSum[c] / settings;
    worstMean = std::max(worstMean, m);
    std::printf(" %s %.3f", channels[c].c_str(), m);
  }
  std::printf("\n");
  std::printf("worst seam ratio %.3f (at most 1.15; %.3f against the whole image), above 1.15 in %d of %d "
              "renders;\nthe middle of the same settings' plain renders, where no seam can be: worst %.3f, above 1.15 in %d;\n"
              "band ratio, mean over %d settings, %.3f (at least 0.9)\n",
              worstSeam, worstWhole, over, measures, worstControl, controlOver, bands, meanBand);
  std::string rm = std::string("rm -rf ") + folder;
  if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "tile_seams: %s left behind\n", folder);
  return worstMean <= 1.15 && over <= controlOver + measures / 10 && meanBand >= 0.9 ? 0 : 1;
}
