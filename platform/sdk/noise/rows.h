// The stand-in host's noise: rows of points, T::W at a time, each lane a point of its own.
#pragma once

#include <cstdint>

#include "platform/sdk/noise/lattice.h"
#include "platform/sdk/noise/octaves.h"

namespace {

// Rows in lanes T; the tail of a row repeats its last point in the spare lanes.
//
// With Flat, a row whose z is one number and whose points lie within one period at every
// octave takes z as that number and skips the range checks. Each instruction set takes it
// where it pays.
template <class T, bool Flat = false>
struct Rows {
  using K = Lattice<T>;
  using F = typename T::F;
  static constexpr int W = T::W;

  // block(v, out, out2) for each W points: v[k] holds input k's lanes.
  template <class Block>
  static void Each(int n, const float* const* in, int inputs, float* out, float* out2,
                   Block block) {
    int i = 0;
    for (; i + W <= n; i += W) {
      F v[5];
      for (int k = 0; k < inputs; k++) v[k] = T::Load(in[k] + i);
      block(v, out + i, out2 ? out2 + i : nullptr);
    }
    if (i < n) {
      float buf[5][W], o[W], o2[W];
      for (int k = 0; k < inputs; k++)
        for (int j = 0; j < W; j++) buf[k][j] = in[k][i + j < n ? i + j : n - 1];
      F v[5];
      for (int k = 0; k < inputs; k++) v[k] = T::Load(buf[k]);
      block(v, o, out2 ? o2 : nullptr);
      for (int j = 0; i + j < n; j++) {
        out[i + j] = o[j];
        if (out2) out2[i + j] = o2[j];
      }
    }
  }

  // The largest of a row's |x[i]|, |y[i]| and |z[0]| when z is one number (the same bits)
  // all along the row and each of them lies below `below`; else infinity. Every point's
  // multiples up to p * f then lie below `below` when that largest one times f does:
  // rounding keeps their order. The magnitudes' bits order as they do, NaN above infinity.
  static float FlatBound(const float* x, const float* y, const float* z, int n, float below) {
    uint32_t z0 = Bits(z[0]), most = z0 & 0x7fffffffu, differ = 0;
    for (int i = 0; i < n; i++) {
      uint32_t a = Bits(x[i]) & 0x7fffffffu, b = Bits(y[i]) & 0x7fffffffu;
      most = a > most ? a : most;
      most = b > most ? b : most;
      differ |= Bits(z[i]) ^ z0;
    }
    float m = __builtin_bit_cast(float, most);
    return differ == 0 && m < below ? m : __builtin_inff();
  }
  static uint32_t Bits(float f) { return __builtin_bit_cast(uint32_t, f); }

  static void Noise3(const float* x, const float* y, const float* z, int n, float* out) {
    const float* in[] = {x, y, z};
    if (Flat && n > 0 && FlatBound(x, y, z, n, kPeriod3) < kPeriod3) {
      float z0 = z[0];
      Each(n, in, 2, out, nullptr,
           [z0](F* v, float* o, float*) { T::Store(o, K::Noise3At(v[0], v[1], z0)); });
      return;
    }
    Each(n, in, 3, out, nullptr,
         [](F* v, float* o, float*) { T::Store(o, K::Noise3(v[0], v[1], v[2])); });
  }

  static void Noise4(const float* x, const float* y, const float* z, const float* w, int n,
                     float* out) {
    const float* in[] = {x, y, z, w};
    Each(n, in, 4, out, nullptr,
         [](F* v, float* o, float*) { T::Store(o, K::Noise4(v[0], v[1], v[2], v[3])); });
  }

  // Up to kMost octaves of W points.
  template <int kMost>
  struct Octaves {
    F n[kMost];
    F operator[](int j) const { return n[j]; }
  };

  // A flat row's octave i, worked out once for the row rather than for each block of it:
  // the rotation's x and y entries, and z's terms with the offset.
  struct FlatOctave {
    float m[6], z[3];
  };
  // The most octaves a flat row works out; turbulence's f < 2^128 has no more.
  static constexpr int kFlatOctaves = 128;

  // Octaves 0 to count - 1 of a row whose z is one number: z multiplied by lacunarity i
  // times over, each product rounded. With doubled (lacunarity 2, whose products are
  // exact) the entries are times 2^i as well, and x and y need no multiplying: p * 2^i
  // against the entries gives the bits of p against the entries times 2^i.
  static void FlatOctaves(float z, float lacunarity, bool doubled, int count, FlatOctave* out) {
    float f = 1.0f;
    for (int i = 0; i < count; i++) {
      const float(&r)[9] = OctaveTurn(i);
      const float(&c)[3] = OctaveShift(i);
      out[i] = {{f * r[0], f * r[1], f * r[3], f * r[4], f * r[6], f * r[7]},
                {z * r[2] + c[0], z * r[5] + c[1], z * r[8] + c[2]}};
      z = z * lacunarity;
      if (doubled) f *= 2.0f;
    }
  }

  // Turbulence's blocks: one octave; the first, when the caller has it (noise3 at the
  // points), is taken as it is. Z is the points' z as lanes, or one number for the whole
  // row, whose octaves are then at hand.
  template <class Z>
  struct TurbulenceBlocks {
    using Lanes = T;
    static constexpr int kMost = 1;
    static constexpr bool kOnce = false;
    F x, y;
    Z z;
    const F* first;
    const FlatOctave* flat;
    int e;  // the next octave, counted here: read off f, it would delay every block
    Octaves<1> Next(float f, int& k) {
      Octaves<1> o;
      k = 1;
      if (first) {
        o.n[0] = *first;
        first = nullptr;
        e = 1;
        return o;
      }
      if constexpr (sizeof(Z) == sizeof(float)) {
        const FlatOctave& c = flat[e];
        o.n[0] = K::template Turned3<1>(x, y, c.m, c.z[0], c.z[1], c.z[2]);
      } else {
        o.n[0] = K::template Octave3<1>(x * f, y * f, z * f, OctaveTurn(e), OctaveShift(e));
      }
      e++;
      return o;
    }
  };

  // The octaves of a row whose z is one number and whose every octave's points lie within
  // one period, f running 1, 2, 4, ... below the largest frequency (NaN lanes have no
  // octave); -1 for any other row.
  static int FlatTurbulence(const float* x, const float* y, const float* z, const float* freq,
                            int n) {
    float m = FlatBound(x, y, z, n, kPeriod3);
    if (!(m < kPeriod3)) return -1;
    // The largest frequency, from the bits: negative ones read as negative numbers, NaN
    // lanes are left out.
    int32_t top = 0;
    for (int i = 0; i < n; i++) {
      int32_t b = int32_t(Bits(freq[i]));
      b = b > 0x7f800000 ? 0 : b;
      top = b > top ? b : top;
    }
    float most = __builtin_bit_cast(float, top);
    for (float f = 2.0f; f < most; f *= 2.0f)
      if (!(m * f < kPeriod3)) return -1;
    return OctavesBelow(most);
  }

  static void Turbulence(const float* x, const float* y, const float* z, const float* freq,
                         const float* first, int n, float* out) {
    if (n <= 0) return;
    int octaves = Flat ? FlatTurbulence(x, y, z, freq, n) : -1;
    if (octaves < 0) {
      TurbulenceOf<F>(x, y, z, freq, first, n, out, nullptr);
      return;
    }
    FlatOctave flat[kFlatOctaves];
    FlatOctaves(z[0], 2.0f, true, octaves, flat);
    TurbulenceOf<float>(x, y, z, freq, first, n, out, flat);
  }

  template <class Z>
  static void TurbulenceOf(const float* x, const float* y, const float* z, const float* freq,
                           const float* first, int n, float* out, const FlatOctave* flat) {
    auto row = [z, flat](F* v, float* o, const F* given) {
      Z zs;
      if constexpr (sizeof(Z) == sizeof(float)) zs = z[0];
      else zs = v[2];
      TurbulenceBlocks<Z> blocks{v[0], v[1], zs, given, flat, 0};
      T::Store(o, TurbulenceOctaves(blocks, v[3], TurbulenceSum<F>{T::Splat(0.0f), 1.0f, 1.0f}).sum);
    };
    if (first) {
      const float* in[] = {x, y, z, freq, first};
      Each(n, in, 5, out, nullptr, [&](F* v, float* o, float*) { row(v, o, &v[4]); });
    } else {
      const float* in[] = {x, y, z, freq};
      Each(n, in, 4, out, nullptr, [&](F* v, float* o, float*) { row(v, o, nullptr); });
    }
  }

  // fBm's blocks: one octave, turned and moved as its own (octave_turn.h), the points then
  // multiplied by lacunarity; first, when not null, receives octave 0. Z is the points' z
  // as lanes, or one number for the whole row, whose octaves are then at hand (flat, and
  // doubled as FlatOctaves made them).
  template <class Z>
  struct FBmBlocks {
    using Value = F;
    static constexpr int kMost = 1;
    static constexpr bool kOnce = false;
    F x, y;
    Z z;
    float lacunarity;
    float* first;
    const FlatOctave* flat;
    bool doubled;
    Octaves<1> Next(int32_t i, int32_t, int& k) {
      F n;
      if constexpr (sizeof(Z) == sizeof(float)) {
        const FlatOctave& c = flat[i];
        n = K::template Turned3<1>(x, y, c.m, c.z[0], c.z[1], c.z[2]);
        if (!doubled) {
          x = x * lacunarity;
          y = y * lacunarity;
        }
      } else {
        n = K::template Octave3<1>(x, y, z, OctaveTurn(i), OctaveShift(i));
        x = x * lacunarity;
        y = y * lacunarity;
        z = z * lacunarity;
      }
      if (i == 0 && first) T::Store(first, n);
      k = 1;
      return {{n}};
    }
    bool Settled(F value, float weight) const {
      return T::All(T::Lt(T::Splat(__builtin_fabsf(weight)), T::Abs(value) * kNegligible));
    }
  };

  // Octave i's points are p times lacunarity i times over, each product rounded: bounded by
  // the largest coordinate multiplied the same way.
  static void FBm(const float* x, const float* y, const float* z, int32_t whole, float frac,
                  float ratio, float lacunarity, int n, float* out, float* first) {
    if (n <= 0) return;
    float m = Flat ? FlatBound(x, y, z, n, kPeriod3) : kPeriod3, l = __builtin_fabsf(lacunarity);
    bool flat = m < kPeriod3;
    for (int32_t i = 0; flat && i < whole; i++) {
      m = m * l;
      flat = m < kPeriod3;
    }
    const int32_t total = whole + (frac > 0.0f ? 1 : 0);
    if (flat && total <= kFlatOctaves) {
      FlatOctave octaves[kFlatOctaves];
      const bool doubled = lacunarity == 2.0f;
      FlatOctaves(z[0], lacunarity, doubled, total, octaves);
      const float* in[] = {x, y};
      Each(n, in, 2, out, first, [&](F* v, float* o, float* f) {
        FBmBlocks<float> blocks{v[0], v[1], 0.0f, lacunarity, f, octaves, doubled};
        T::Store(o, FBmOctaves(blocks, whole, frac, ratio));
      });
    } else {
      const float* in[] = {x, y, z};
      Each(n, in, 3, out, first, [&](F* v, float* o, float* f) {
        FBmBlocks<F> blocks{v[0], v[1], v[2], lacunarity, f, nullptr, false};
        T::Store(o, FBmOctaves(blocks, whole, frac, ratio));
      });
    }
  }
};

}  // namespace
