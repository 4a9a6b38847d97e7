// The stand-in host's noise: turbulence's octave loop and fBm's, each written once over how
// a block of octaves is evaluated. Rows (rows.h) evaluate one octave of many points at a
// time, or two side by side, their lanes points; one point (one_point.h) evaluates 4 or 8 of
// its octaves at once, side by side in lanes. reference.cpp has both loops plainly; these
// give its bits.
#pragma once

#include <cstdint>

#include "platform/sdk/noise/octave_turn.h"

namespace {

// A term below a quarter of the sum's last place cannot change it: below |sum| / 2^26.
constexpr float kNegligible = 0x1p-26f;

// Octave k's rotation and offset (octave_turn.h).
inline const float (&OctaveTurn(int k))[9] { return kOctaveTurn[k & (kOctaveTurns - 1)]; }
inline const float (&OctaveShift(int k))[3] { return kOctaveShift[k & (kOctaveTurns - 1)]; }

inline uint32_t FloatBits(float f) { return __builtin_bit_cast(uint32_t, f); }

// How many of 1, 2, 4, ... lie below freq, read off its bits: its exponent, one more unless
// it is a power of two; none for freq <= 1 or NaN. Octave k (f = 2^k) is due below freq
// exactly when k < OctavesBelow(freq).
inline int OctavesBelow(float freq) {
  int32_t b = int32_t(FloatBits(freq));
  return b <= 0x3f800000 || b > 0x7f800000 ? 0 : (b >> 23) - 127 + ((b & 0x7fffff) != 0);
}
// The octave whose factor is f, a power of two from 1: its exponent.
inline int OctaveOf(float f) { return int(FloatBits(f) >> 23) - 127; }

// One float in the shape of lanes, for the sums of one point.
struct OneLane {
  static constexpr int W = 1;
  using F = float;
  using I = bool;
  static F Splat(float f) { return f; }
  static I Lt(F a, F b) { return a < b; }
  static I Not(I m) { return !m; }
  static I And(I a, I b) { return a && b; }
  static F Sel(I m, F a, F b) { return m ? a : b; }
  static F Abs(F a) { return __builtin_fabsf(a); }
  static bool Any(I m) { return m; }
};

// turbulence: the sum of |noise3(p f)| / f over f = 1, 2, 4, ... below freq, each octave
// weighted by OctaveWeight, so that the sum grows smoothly with freq. Each term is
// |n| * 2^-k, which equals |n| / f exactly. Which octaves count and what each weighs is
// decided here alone; the blocks only evaluate noise.
//
// The sum stops once no lane is both due and unsettled: a later term lies below a quarter
// of the sum's last place, and each is smaller than the one before, so none can change the
// sum. For the same reason a block may hold octaves past the one where a lane settled.

// How far freq reaches into octave f (1 / f is inv): t = freq / f - 1, exact since f is a
// power of two, up to 1 once freq reaches 2 f. Linear in freq, so that every change of freq
// changes the sum: an easing flat at its ends would leave Coverage near a power of two
// without effect.
template <class L>
typename L::F OctaveWeight(typename L::F freq, float inv) {
  typename L::F t = freq * inv - 1.0f;
  return L::Sel(L::Lt(t, L::Splat(1.0f)), t, L::Splat(1.0f));
}

// Where a sum stands: the sum so far, and the next octave's f and 1 / f.
template <class F>
struct TurbulenceSum {
  F sum;
  float f, inv;
};

// True while some lane is due at the next octave and its sum unsettled.
template <class L>
bool TurbulenceGoesOn(const TurbulenceSum<typename L::F>& s, typename L::F freq) {
  return L::Any(L::And(L::Lt(L::Splat(s.f), freq), L::Not(L::Lt(L::Splat(s.inv), s.sum * kNegligible))));
}

// The lanes where the octave f is due (below freq); of the k octaves from f, those that the
// sum goes through. Lanes go through every octave, each added where it is due; one point
// goes through those due alone, counted from freq's bits, and adds them without a test.
template <class L>
auto Due(float f, typename L::F freq) {
  if constexpr (L::W == 1)
    return true;
  else
    return L::Lt(L::Splat(f), freq);
}
template <class L>
int DueOf(int k, float f, typename L::F freq) {
  if constexpr (L::W == 1) {
    int due = OctavesBelow(freq) - OctaveOf(f);
    return due < k ? due : k;
  } else {
    return k;
  }
}

// Adds the octaves of B's blocks to s while turbulence goes on. B:
//   Lanes                         the lane operations of the sum (OneLane for one point)
//   kMost                         the most octaves in one block
//   kOnce                         true when B hands over one block only
//   Next(f, k)                    the next block: noise3 at p * f * 2^j in element j, for
//                                 the k octaves it sets (at least one)
template <class B, class F>
__attribute__((always_inline)) inline TurbulenceSum<F> TurbulenceOctaves(B& blocks, F freq,
                                                                          TurbulenceSum<F> s) {
  using L = typename B::Lanes;
  // A single block needs no test before it: only its octaves that are due count.
  if (!B::kOnce && !TurbulenceGoesOn<L>(s, freq)) return s;
  for (;;) {
    int k;
    auto n = blocks.Next(s.f, k);
    k = DueOf<L>(k, s.f, freq);
#pragma GCC unroll 8
    for (int j = 0; j < B::kMost; j++) {
      if (j == k) break;
      auto due = Due<L>(s.f, freq);
      if (!L::Any(due)) break;
      s.sum = L::Sel(due, s.sum + (L::Abs(n[j]) * s.inv) * OctaveWeight<L>(freq, s.inv), s.sum);
      s.f *= 2.0f;
      s.inv *= 0.5f;
    }
    if (B::kOnce || !TurbulenceGoesOn<L>(s, freq)) break;
  }
  return s;
}

// The octaves of one point that are at hand, noise3 at octave j's point for j < count: one
// block, each octave read where it lies (a whole vector taken apart through the integer
// registers would wait longer).
struct KeptOctaves {
  using Lanes = OneLane;
  static constexpr int kMost = 8;
  static constexpr bool kOnce = true;
  const float* kept;
  int count;
  struct Octaves {
    const float* kept;
    float operator[](int j) const { return kept[j]; }
  };
  Octaves Next(float, int& k) {
    k = count;
    return {kept};
  }
};

// fBm's last, fractional octave: out of line, where element j of the block may have to be
// read from memory, which would give the usual path a frame.
template <class V, class Block>
__attribute__((noinline)) V WithFraction(V value, Block n, int j, float frac, float weight) {
  return value + (frac * n[j]) * weight;
}

// fBm1 once set up (FBmSetUp): the sum of noise3(p_i) * ratio^i over the `whole` octaves,
// then the fractional one weighted by frac as well, where p_i is p multiplied by lacunarity
// i times over, each product rounded.
//
// Where the weights do not grow, the loop stops once the weight lies below a quarter of
// every lane's last place: no later term can change the sum.
//
// B, the blocks of octaves:
//   Value                         a float, or lanes of them
//   kMost                         the most octaves in one block
//   kOnce                         true when one block holds every octave
//   Next(i, total, k)             noise3 at octave i + j's point in element j, for the k
//                                 octaves it sets (at least one, at most total - i)
//   Settled(value, weight)        every lane's later terms are negligible
template <class B>
__attribute__((always_inline)) inline typename B::Value FBmOctaves(B& blocks, int32_t whole,
                                                                   float frac, float ratio) {
  typename B::Value value{};
  float weight = 1.0f;
  const bool shrinking = __builtin_fabsf(ratio) <= 1.0f;
  const int32_t total = whole + (frac > 0.0f ? 1 : 0);
  for (int32_t i = 0; i < total;) {
    int k;
    auto n = blocks.Next(i, total, k);
#pragma GCC unroll 8
    for (int j = 0; j < B::kMost; j++) {
      if (!B::kOnce && j == k) break;
      // The fractional octave is the last.
      if (i == whole) return frac > 0.0f ? WithFraction(value, n, j, frac, weight) : value;
      value = value + n[j] * weight;
      weight *= ratio;
      i++;
    }
    if (B::kOnce || (shrinking && blocks.Settled(value, weight))) break;
  }
  return value;
}

}  // namespace
