#include "sdk/noise.h"
#include "sdk/noise_batch_kernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr float kPeriod = 256.0f;
constexpr float kInvPeriod = 1.0f / 256.0f;
// Scales the raw lattice noise (about [-1, 1]) so that 3 * turbulence spreads over [0, 1]
// for the default map instead of saturating.
constexpr float kAmplitude = 0.5f;
// At or beyond this magnitude a float is a multiple of the period and reduces to 0.
constexpr float kIntegralLimit = 2147483648.0f;

// Reduce into [0, 256). NaN and infinities give 0.
inline float Reduce(float c) {
  float r = c - std::floor(c * kInvPeriod) * kPeriod;
  if (r >= kPeriod) r -= kPeriod;
  if (!(r >= 0.0f)) r = 0.0f;
  return r;
}

inline uint32_t Hash(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352dU;
  h ^= h >> 15;
  h *= 0x846ca68bU;
  h ^= h >> 16;
  return h;
}

inline uint32_t Hash3(uint32_t x, uint32_t y, uint32_t z) {
  return Hash(x * 0x8da6b343U ^ y * 0xd8163841U ^ z * 0xcb1ab31fU);
}

inline uint32_t Hash4(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  return Hash(x * 0x8da6b343U ^ y * 0xd8163841U ^ z * 0xcb1ab31fU ^ w * 0x9e3779b1U);
}

// Choices on hash bits are made on the floats' bits: the bits are random, so branches on
// them would be mispredicted half the time. Selecting and flipping a sign are exact.
inline uint32_t BitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
inline float FloatOf(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}
// a where the condition holds, else b.
inline float Pick(bool c, float a, float b) {
  uint32_t m = 0u - uint32_t(c);
  return FloatOf((BitsOf(a) & m) | (BitsOf(b) & ~m));
}
// f with its sign flipped when the given hash bit is set.
inline float FlipBy(uint32_t h, int bit, float f) {
  return FloatOf(BitsOf(f) ^ (((h >> bit) & 1U) << 31));
}

// Twelve edge directions of the cube, four of them repeated to fill sixteen slots.
inline float Grad3(uint32_t h, float x, float y, float z) {
  h &= 15;
  float u = Pick(h < 8, x, y);
  float v = Pick(h < 4, y, Pick((h | 2) == 14, x, z));  // x for 12 and 14
  return FlipBy(h, 0, u) + FlipBy(h, 1, v);
}

// Thirty-two directions: the edges of the 4-D hypercube.
inline float Grad4(uint32_t h, float x, float y, float z, float w) {
  h &= 31;
  float a = Pick(h < 24, x, y);
  float b = Pick(h < 16, y, z);
  float c = Pick(h < 8, z, w);
  return FlipBy(h, 0, a) + FlipBy(h, 1, b) + FlipBy(h, 2, c);
}

inline float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
inline float Lerp(float t, float a, float b) { return a + t * (b - a); }

inline float Finish(float n) {
  n *= kAmplitude;
  if (n > 1.0f) n = 1.0f;
  if (n < -1.0f) n = -1.0f;
  return n;
}

struct Cell {
  uint32_t i0, i1;
  float f0, f1;
};

inline Cell Split(float c) {
  float r = Reduce(c);
  float fl = std::floor(r);
  uint32_t i = uint32_t(int32_t(fl));  // fl is in [0, 255]
  return {i, (i + 1) & 255U, r - fl, r - fl - 1.0f};
}

// True while at least one scaled coordinate can still give a non-zero noise value.
inline bool Live(float c) { return c != 0.0f && std::fabs(c) < kIntegralLimit; }
inline bool Live(const Point3& p) { return Live(p.x) || Live(p.y) || Live(p.z); }

float PortableNoise3(Point3 p) {
  Cell X = Split(p.x), Y = Split(p.y), Z = Split(p.z);
  float u = Fade(X.f0), v = Fade(Y.f0), w = Fade(Z.f0);
  float x00 = Lerp(u, Grad3(Hash3(X.i0, Y.i0, Z.i0), X.f0, Y.f0, Z.f0),
                   Grad3(Hash3(X.i1, Y.i0, Z.i0), X.f1, Y.f0, Z.f0));
  float x10 = Lerp(u, Grad3(Hash3(X.i0, Y.i1, Z.i0), X.f0, Y.f1, Z.f0),
                   Grad3(Hash3(X.i1, Y.i1, Z.i0), X.f1, Y.f1, Z.f0));
  float x01 = Lerp(u, Grad3(Hash3(X.i0, Y.i0, Z.i1), X.f0, Y.f0, Z.f1),
                   Grad3(Hash3(X.i1, Y.i0, Z.i1), X.f1, Y.f0, Z.f1));
  float x11 = Lerp(u, Grad3(Hash3(X.i0, Y.i1, Z.i1), X.f0, Y.f1, Z.f1),
                   Grad3(Hash3(X.i1, Y.i1, Z.i1), X.f1, Y.f1, Z.f1));
  return Finish(Lerp(w, Lerp(v, x00, x10), Lerp(v, x01, x11)));
}

float PortableNoise4(Point3 p, float wc) {
  Cell X = Split(p.x), Y = Split(p.y), Z = Split(p.z), W = Split(wc);
  float u = Fade(X.f0), v = Fade(Y.f0), s = Fade(Z.f0), t = Fade(W.f0);
  float zw[4];
  for (int k = 0; k < 4; k++) {
    uint32_t iz = (k & 1) ? Z.i1 : Z.i0, iw = (k & 2) ? W.i1 : W.i0;
    float fz = (k & 1) ? Z.f1 : Z.f0, fw = (k & 2) ? W.f1 : W.f0;
    float x0 = Lerp(u, Grad4(Hash4(X.i0, Y.i0, iz, iw), X.f0, Y.f0, fz, fw),
                    Grad4(Hash4(X.i1, Y.i0, iz, iw), X.f1, Y.f0, fz, fw));
    float x1 = Lerp(u, Grad4(Hash4(X.i0, Y.i1, iz, iw), X.f0, Y.f1, fz, fw),
                    Grad4(Hash4(X.i1, Y.i1, iz, iw), X.f1, Y.f1, fz, fw));
    zw[k] = Lerp(v, x0, x1);
  }
  return Finish(Lerp(t, Lerp(s, zw[0], zw[1]), Lerp(s, zw[2], zw[3])));
}

}  // namespace

// AVX2 processors evaluate the corners side by side, with the same results.
float noise3(Point3 p) {
  if (const NoiseBatchKernels* k = ActiveNoiseKernels()) return k->noise3One(p.x, p.y, p.z);
  return PortableNoise3(p);
}

float noise4(Point3 p, float wc) {
  if (const NoiseBatchKernels* k = ActiveNoiseKernels()) return k->noise4One(p.x, p.y, p.z, wc);
  return PortableNoise4(p, wc);
}


float turbulence(Point3& p, float freq) {
  float sum = 0.0f;
  for (float f = 1.0f; f < freq; f *= 2.0f) {
    Point3 q = p * f;
    if (!Live(q)) break;
    sum += std::fabs(noise3(q)) / f;
  }
  return sum;
}

float fBm1(Point3 p, float H, float lacunarity, float octaves) {
  if (!(octaves > 0.0f)) return 0.0f;
  if (octaves > 1024.0f) octaves = 1024.0f;
  int whole = int(octaves);
  float frac = octaves - float(whole);
  // The scaled point can only settle on the lattice for good when it never shrinks again.
  bool canSettle = lacunarity >= 1.0f;
  float ratio = std::pow(lacunarity, -H);
  float weight = 1.0f, value = 0.0f;
  for (int i = 0; i < whole; i++) {
    if (canSettle && !Live(p) && std::isfinite(weight)) return value;
    value += noise3(p) * weight;
    weight *= ratio;
    p *= lacunarity;
  }
  if (frac > 0.0f && !(canSettle && !Live(p) && std::isfinite(weight)))
    value += frac * noise3(p) * weight;
  return value;
}
