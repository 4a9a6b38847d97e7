// The stand-in host's noise: one point at a time, its octaves side by side in a vector's
// lanes, so that one evaluation's long chain of dependent steps does the work of several.
// noise3 and fBm1 hand the octaves they took on to turbulence at the same point (noise.cpp
// keeps them), which the pattern asks for next.
#pragma once

#include <cstdint>

#include "platform/sdk/noise/lattice.h"
#include "platform/sdk/noise/octaves.h"
#include "platform/sdk/noise/table.h"

namespace {

// G octaves of one point in the lanes of L, each in W / G neighbouring lanes, one for each
// group of corners (Lattice::Noise3Grouped): octave j is lane C * j.
template <class L, int G>
struct OctaveLanes {
  static constexpr int W = G;
  static constexpr int C = L::W / G;
  using F = typename L::F;
  // 1, 2, 4, ... in octave 0, 1, 2, ...'s lanes, loaded whole from a constant table: built
  // lane by lane at run time, the vector would wait for its narrow stores to retire.
  static F Powers() {
    struct Table {
      float lanes[L::W];
    };
    static constexpr Table kTable = [] {
      Table t{};
      for (int l = 0; l < L::W; l++) t.lanes[l] = float(1u << (l / C));
      return t;
    }();
    return L::Load(kTable.lanes);
  }
  // Entry i of the rotations of octaves start, start + 1, ... (i < 9), or their offsets'
  // component i - 9, in their lanes (octave_turn.h); with Scaled, octave j's entries times
  // 2^j, for octaves from 0 of a point within one period. Loaded whole from a constant
  // table, as Powers is.
  template <bool Scaled = false>
  static F Turn(int i, int start) {
    struct Table {
      float lanes[12][(kOctaveTurns + 8) * C];
    };
    static constexpr Table kTable = [] {
      Table t{};
      for (int e = 0; e < 12; e++)
        for (int l = 0; l < (kOctaveTurns + 8) * C; l++) {
          int k = (l / C) % kOctaveTurns;
          float v = e < 9 ? kOctaveTurn[k][e] : kOctaveShift[k][e - 9];
          t.lanes[e][l] = Scaled && e < 9 && l / C < 8 ? v * float(1u << (l / C)) : v;
        }
      return t;
    }();
    return L::Load(kTable.lanes[i] + (start & (kOctaveTurns - 1)) * C);
  }
  // Octaves start, start + 1, ... in their lanes at points x, y, z, any of them.
  static F Octaves(F x, F y, F z, int start) {
    const F r[9] = {Turn(0, start), Turn(1, start), Turn(2, start), Turn(3, start), Turn(4, start),
                    Turn(5, start), Turn(6, start), Turn(7, start), Turn(8, start)};
    const F s[3] = {Turn(9, start), Turn(10, start), Turn(11, start)};
    return Lattice<L>::template Octave3<C>(x, y, z, r, s);
  }
  // Octaves 0, 1, ... of a point whose every octave lies within one period: p's own
  // numbers against the scaled entries, with no products of p * 2^j before them.
  __attribute__((always_inline)) static F OctavesNear(float x, float y, float z) {
    const F m[6] = {Turn<true>(0, 0), Turn<true>(1, 0), Turn<true>(3, 0),
                    Turn<true>(4, 0), Turn<true>(6, 0), Turn<true>(7, 0)};
    return Lattice<L>::template Turned3<C>(x, y, m, z * Turn<true>(2, 0) + Turn(9, 0),
                                           z * Turn<true>(5, 0) + Turn(10, 0),
                                           z * Turn<true>(8, 0) + Turn(11, 0));
  }
  static typename L::I Lt(F a, F b) { return L::Lt(a, b); }
  static F Sel(typename L::I m, F a, F b) { return L::Sel(m, a, b); }
  // Octave j in each of its lanes.
  static void Put(F& v, int j, float f) {
    for (int g = 0; g < C; g++) L::Put(v, C * j + g, f);
  }
  // The octaves side by side, octave j in element j (lane C * j): one shuffle, where taking
  // them out one at a time is a few instructions each.
  static typename VectorTypes<G>::F Compact(F v) {
    if constexpr (C == 1)
      return v;
    else if constexpr (G == 4 && C == 2)
      return __builtin_shufflevector(v, v, 0, 2, 4, 6);
    else if constexpr (G == 4 && C == 4)
      return __builtin_shufflevector(v, v, 0, 4, 8, 12);
    else {
      static_assert(G == 8 && C == 2);
      return __builtin_shufflevector(v, v, 0, 2, 4, 6, 8, 10, 12, 14);
    }
  }
  // The same in a block of eight.
  static VectorTypes<8>::F Block(F v) {
    if constexpr (G == 8 && C == 1)
      return v;
    else if constexpr (G == 8 && C == 2)
      return __builtin_shufflevector(v, v, 0, 2, 4, 6, 8, 10, 12, 14);
    else if constexpr (G == 4 && C == 1)
      return __builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3);
    else if constexpr (G == 4 && C == 2)
      return __builtin_shufflevector(v, v, 0, 2, 4, 6, 0, 2, 4, 6);
    else {
      static_assert(G == 4 && C == 4);
      return __builtin_shufflevector(v, v, 0, 4, 8, 12, 0, 4, 8, 12);
    }
  }
};

// A block of one point's octaves: octave j in element j.
using OctaveBlock = VectorTypes<8>::F;

// One point: 4 of its octaves at a time in Narrow when few are due, else 8 in Wide (both
// OctaveLanes); noise4 with its corners in the four lanes of P4.
template <class Narrow, class Wide, class P4>
struct OnePoint {
  // True when p times every power of two in T's lanes stays within one period.
  template <class T>
  static bool Near(float x, float y, float z) {
    const float far = kPeriod3 / float(1u << (T::W - 1));
    return __builtin_fabsf(x) < far && __builtin_fabsf(y) < far && __builtin_fabsf(z) < far;
  }

  // noise3 at p, and octaves 1, 2 and 3 (p * 2, 4 and 8) in the spare lanes, which are
  // handed back in `octaves` (four of them; a store of four hands them on to turbulence's
  // reads sooner than one of eight).
  static float Noise3(float x, float y, float z, float* octaves, int* count) {
    auto c = Narrow::Compact(Near<Narrow>(x, y, z) ? Narrow::OctavesNear(x, y, z)
                                                   : OctavesFar<Narrow>(x, y, z, 1.0f));
    __builtin_memcpy(octaves, &c, sizeof c);
    *count = Narrow::W;
    return c[0];
  }

  // Octaves e, e + 1, ... of p (f = 2^e), any p: p * f * 2^j reduced, then turned.
  template <class T>
  __attribute__((noinline)) static typename T::F OctavesFar(float x, float y, float z, float f) {
    typename T::F fs = T::Powers() * f;  // f is a power of two: exact, as doubling f is
    return T::Octaves(x * fs, y * fs, z * fs, OctaveOf(f));
  }

  static float Noise4(float x, float y, float z, float w) {
    using F = typename P4::F;
    return P4::Get(Lattice<P4>::template Noise4Grouped<4>(F{} + x, F{} + y, F{} + z, F{} + w), 0);
  }

  // Octave e + j of p in element j, j < T::W, where f = 2^e.
  template <class T>
  __attribute__((noinline)) static OctaveBlock Doublings(float x, float y, float z, float f) {
    typename T::F fs = T::Powers() * f;  // f is a power of two: exact, as doubling f is
    return T::Block(T::Octaves(x * fs, y * fs, z * fs, OctaveOf(f)));
  }

  // Turbulence's blocks: 4 octaves at a time, or 8 when more are due.
  struct DoublingBlocks {
    using Lanes = OneLane;
    static constexpr int kMost = 8;
    static constexpr bool kOnce = false;
    float x, y, z;
    int below;  // OctavesBelow(freq)
    OctaveBlock Next(float f, int& k) {
      int due = below - OctaveOf(f);
      k = due <= Narrow::W ? Narrow::W : Wide::W;
      return due <= Narrow::W ? Doublings<Narrow>(x, y, z, f) : Doublings<Wide>(x, y, z, f);
    }
  };

  static float Turbulence(float x, float y, float z, float freq, float sum, float f, float inv) {
    DoublingBlocks blocks{x, y, z, OctavesBelow(freq)};
    return TurbulenceOctaves(blocks, freq, TurbulenceSum<float>{sum, f, inv}).sum;
  }

  // fBm's blocks with lacunarity 2 when all of its octaves, 5 to 8, lie within one period:
  // one vector, handed back whole for turbulence. The pattern's case.
  struct NearBlocks {
    using Value = float;
    static constexpr int kMost = 8;
    static constexpr bool kOnce = true;
    float x, y, z;
    float* octaves;
    int* count;
    __attribute__((always_inline)) OctaveBlock Next(int32_t, int32_t total, int& k) {
      OctaveBlock b = Wide::Block(Wide::OctavesNear(x, y, z));
      __builtin_memcpy(octaves, &b, sizeof b);
      *count = Wide::W;
      k = total;
      return b;
    }
    bool Settled(float, float) const { return false; }
  };

  // fBm's blocks: with lacunarity 2, 4 or 8 octaves of p * 2^i at once, the first of them
  // handed back for turbulence; otherwise points multiplied one by one into the lanes.
  struct Blocks {
    using Value = float;
    static constexpr int kMost = 8;
    static constexpr bool kOnce = false;
    float x, y, z, lacunarity;
    int32_t whole;
    float* octaves;
    int* count;
    OctaveBlock Next(int32_t i, int32_t total, int& k) {
      return total - i <= Narrow::W ? Chunk<Narrow>(i, total, k) : Chunk<Wide>(i, total, k);
    }
    bool Settled(float value, float weight) const {
      return __builtin_fabsf(weight) < __builtin_fabsf(value) * kNegligible;
    }
    template <class T>
    OctaveBlock Chunk(int32_t i, int32_t total, int& k) {
      using F = typename T::F;
      F qx{}, qy{}, qz{};
      k = 0;
      int held = 0;
      if (lacunarity == 2.0f) {
        // Doublings are exact, so octave i + j is the chunk's start times 2^j, the fractional
        // octave included. Spare lanes go on doubling while that stays within one period,
        // else repeat the start. Then the next chunk's start.
        k = total - i < T::W ? total - i : T::W;
        float end = __builtin_bit_cast(float, uint32_t(127 + k) << 23);  // 2^k
        F fs = T::Powers();
        bool near = Near<T>(x, y, z);
        if (!near) fs = T::Sel(T::Lt(fs, F{} + end), fs, F{} + 1.0f);
        held = near ? T::W : k;
        qx = x * fs;
        qy = y * fs;
        qz = z * fs;
        if (i + k <= whole) {
          x = x * end;
          y = y * end;
          z = z * end;
        }
      } else {
        for (; k < T::W && i + k < total; k++) {
          T::Put(qx, k, x);
          T::Put(qy, k, y);
          T::Put(qz, k, z);
          if (i + k < whole) {
            x = x * lacunarity;
            y = y * lacunarity;
            z = z * lacunarity;
          }
        }
      }
      OctaveBlock b = T::Block(T::Octaves(qx, qy, qz, i));
      if (i == 0 && held > 0) {
        __builtin_memcpy(octaves, &b, sizeof b);
        *count = held;
      }
      return b;
    }
  };

  // The set-up here rather than in the caller: the point arrives as three floats, which
  // stay in their registers across the tests. The pattern's case (H 1, lacunarity 2, 5
  // to 8 octaves near the origin) goes straight to one vector.
  static float FBm1(float x, float y, float z, float H, float lacunarity, float octaves,
                    float* first, int* count) {
    // H 1, lacunarity 2 and octaves in (0, 1024], tested on the bits (a positive float's
    // bits order as it does): FBmSetUp's result without its call.
    if (FloatBits(H) == 0x3f800000u && FloatBits(lacunarity) == 0x40000000u &&
        FloatBits(octaves) - 1u < 0x44800000u) {
      int32_t whole = int32_t(octaves);
      float frac = octaves - float(whole);
      int32_t total = whole + (frac > 0.0f ? 1 : 0);
      if (total > Narrow::W && total <= Wide::W && Near<Wide>(x, y, z)) {
        NearBlocks blocks{x, y, z, first, count};
        return FBmOctaves(blocks, whole, frac, 0.5f);
      }
      return FBm(x, y, z, whole, frac, 0.5f, 2.0f, first, count);
    }
    return FBm1General(x, y, z, H, lacunarity, octaves, first, count);
  }

  __attribute__((noinline)) static float FBm1General(float x, float y, float z, float H,
                                                     float lacunarity, float octaves,
                                                     float* first, int* count) {
    int32_t whole;
    float frac, ratio;
    if (!FBmSetUp(H, lacunarity, octaves, whole, frac, ratio)) {
      *count = 0;
      return 0.0f;
    }
    return FBm(x, y, z, whole, frac, ratio, lacunarity, first, count);
  }

  __attribute__((noinline)) static float FBm(float x, float y, float z, int32_t whole,
                                             float frac, float ratio, float lacunarity,
                                             float* octaves, int* count) {
    *count = 0;
    Blocks blocks{x, y, z, lacunarity, whole, octaves, count};
    return FBmOctaves(blocks, whole, frac, ratio);
  }
};

}  // namespace
