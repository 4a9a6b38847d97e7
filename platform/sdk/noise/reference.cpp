#include "platform/sdk/noise/reference.h"

#include <cmath>
#include <cstdint>

#include "platform/sdk/noise/octave_turn.h"

namespace noise_reference {
namespace {

// The domain is turned before the lattice by a rotation with entries k/37, none of them
// zero, so no plane of constant x, y or z holds a lattice line: noise3's is row 0 of
// octave_turn.h, from the quaternion (5, 2, 2, 2). Cells are hashed modulo 256 and 37 times
// each rotation maps whole numbers to whole numbers, so the noise repeats every
// 256 * 37 = 9472 units along each axis.
const float kPeriod3 = 9472.0f;
// In four dimensions, left multiplication by the quaternion (1, 2, 2, 4) / 5: period 1280.
const float kPeriod4 = 1280.0f;
const float kR4[16] = {1.0f / 5.0f, -2.0f / 5.0f, -2.0f / 5.0f, -4.0f / 5.0f, 2.0f / 5.0f, 1.0f / 5.0f,
                       -4.0f / 5.0f, 2.0f / 5.0f,  2.0f / 5.0f,  4.0f / 5.0f,  1.0f / 5.0f, -2.0f / 5.0f,
                       4.0f / 5.0f,  -2.0f / 5.0f, 2.0f / 5.0f,  1.0f / 5.0f};
// Amplitudes that keep 3 * turbulence spread over [0, 1].
const float kScale3 = 0.75f / 2147483648.0f;
const float kScale4 = 0.8f / 2147483648.0f;

// The exact remainder by the period; NaN and infinities give 0.
float Reduce(float c, float period) {
  float r = std::fmod(c, period);
  return std::isnan(r) ? 0.0f : r;
}

// Each axis's cell index modulo 256 times its own odd constant, combined by exclusive or,
// then one multiply and shift.
const uint32_t kAxis[4] = {0x8da6b343U, 0xd8163841U, 0xcb1ab31fU, 0x9e3779b1U};
uint32_t Hash(uint32_t h) {
  h *= 0x7feb352dU;
  return h ^ (h >> 15);
}

float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
float Lerp(float t, float a, float b) { return a * (1.0f - t) + b * t; }
float Clamp(float n) { return n > 1.0f ? 1.0f : (n < -1.0f ? -1.0f : n); }
// A gradient component: the hash shifted up, read as a signed number.
float Field(uint32_t h, int shift) { return float(int32_t(h << shift)); }

// Octave k of the lattice at p: p reduced by the period, turned by the octave's rotation,
// moved by its offset (octave_turn.h). Octave 0 is noise3.
float Octave(Point3 p, int k) {
  const float* r = kOctaveTurn[k % kOctaveTurns];
  const float* s = kOctaveShift[k % kOctaveTurns];
  float c[3] = {Reduce(p.x, kPeriod3), Reduce(p.y, kPeriod3), Reduce(p.z, kPeriod3)};
  int32_t cell[3];
  float f[3];
  for (int a = 0; a < 3; a++) {
    float q = (c[0] * r[3 * a] + c[1] * r[3 * a + 1]) + (c[2] * r[3 * a + 2] + s[a]);
    float fl = std::floor(q);
    cell[a] = int32_t(fl);
    f[a] = q - fl;
  }
  // Corner j lies on the far side of axis a where bit a of j is set.
  float g[8];
  for (int j = 0; j < 8; j++) {
    uint32_t key = 0;
    float d[3];
    for (int a = 0; a < 3; a++) {
      int bit = (j >> a) & 1;
      key ^= (uint32_t(cell[a] + bit) & 255u) * kAxis[a];
      d[a] = bit ? f[a] - 1.0f : f[a];
    }
    uint32_t h = Hash(key);
    g[j] = (Field(h, 0) * d[0] + Field(h, 11) * d[1]) + Field(h, 22) * d[2];
  }
  float u = Fade(f[0]), v = Fade(f[1]), w = Fade(f[2]);
  float z0 = Lerp(v, Lerp(u, g[0], g[1]), Lerp(u, g[2], g[3]));
  float z1 = Lerp(v, Lerp(u, g[4], g[5]), Lerp(u, g[6], g[7]));
  return Clamp(Lerp(w, z0, z1) * kScale3);
}

}  // namespace

float noise3(Point3 p) { return Octave(p, 0); }

float noise4(Point3 p, float wc) {
  float c[4] = {Reduce(p.x, kPeriod4), Reduce(p.y, kPeriod4), Reduce(p.z, kPeriod4), Reduce(wc, kPeriod4)};
  int32_t cell[4];
  float f[4];
  for (int a = 0; a < 4; a++) {
    float q = ((c[0] * kR4[4 * a] + c[1] * kR4[4 * a + 1]) + c[2] * kR4[4 * a + 2]) + c[3] * kR4[4 * a + 3];
    float fl = std::floor(q);
    cell[a] = int32_t(fl);
    f[a] = q - fl;
  }
  float g[16];
  for (int k = 0; k < 16; k++) {
    uint32_t key = 0;
    float d[4];
    for (int a = 0; a < 4; a++) {
      int bit = (k >> a) & 1;
      key ^= (uint32_t(cell[a] + bit) & 255u) * kAxis[a];
      d[a] = bit ? f[a] - 1.0f : f[a];
    }
    uint32_t h = Hash(key);
    g[k] = ((Field(h, 0) * d[0] + Field(h, 8) * d[1]) + Field(h, 16) * d[2]) + Field(h, 24) * d[3];
  }
  float fade[4] = {Fade(f[0]), Fade(f[1]), Fade(f[2]), Fade(f[3])};
  float cube[2];
  for (int wi = 0; wi < 2; wi++) {
    const float* c8 = g + 8 * wi;
    float z0 = Lerp(fade[1], Lerp(fade[0], c8[0], c8[1]), Lerp(fade[0], c8[2], c8[3]));
    float z1 = Lerp(fade[1], Lerp(fade[0], c8[4], c8[5]), Lerp(fade[0], c8[6], c8[7]));
    cube[wi] = Lerp(fade[2], z0, z1);
  }
  return Clamp(Lerp(fade[3], cube[0], cube[1]) * kScale4);
}

// Each octave weighted by how far freq reaches into it, so that the sum is continuous in
// freq: octaves up to freq / 2 weigh 1.
float turbulence(Point3 p, float freq) {
  float sum = 0.0f;
  int k = 0;
  for (float f = 1.0f; f < freq; f *= 2.0f, k++) {
    float t = freq / f - 1.0f;
    float w = t < 1.0f ? t : 1.0f;
    sum += (std::fabs(Octave(p * f, k)) / f) * w;
  }
  return sum;
}

float fBm1(Point3 p, float H, float lacunarity, float octaves) {
  if (!(octaves > 0.0f)) return 0.0f;
  if (octaves > 1024.0f) octaves = 1024.0f;
  int whole = int(octaves);
  float frac = octaves - float(whole);
  float ratio = std::pow(lacunarity, -H);
  float weight = 1.0f, value = 0.0f;
  for (int i = 0; i < whole; i++) {
    value += Octave(p, i) * weight;
    weight *= ratio;
    p *= lacunarity;
  }
  if (frac > 0.0f) value += frac * Octave(p, whole) * weight;
  return value;
}

}  // namespace noise_reference
