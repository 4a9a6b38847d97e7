// The stand-in host's noise: the lattice, written once over lanes (lanes.h). Lattice<T>
// evaluates noise3 and noise4 at T::W points at once, or at fewer points with some of the
// lattice's corners side by side; reference.cpp says the same plainly, and every lane gives
// its bits.
#pragma once

#include <cstdint>

#include "platform/sdk/noise/lanes.h"
#include "platform/sdk/noise/octave_turn.h"

namespace {

// The domain is turned before the lattice by a rotation with entries k/37 (from the
// quaternion (5, 2, 2, 2); octave 0's of octave_turn.h), none of them zero, so no plane of
// constant x, y or z holds a lattice line. The lattice hashes its cells modulo 256, and
// 37 * R maps whole numbers to whole numbers, so the noise repeats exactly every 256 * 37
// units along each axis: coordinates are reduced by that period (an exact remainder) before
// they are turned.
constexpr float kPeriod3 = 9472.0f;
constexpr const float (&kR3)[9] = kOctaveTurn[0];
// In four dimensions, left multiplication by the quaternion (1, 2, 2, 4) / 5: period 1280.
constexpr float kPeriod4 = 1280.0f;
constexpr float kR4[16] = {1.0f / 5.0f, -2.0f / 5.0f, -2.0f / 5.0f, -4.0f / 5.0f,
                           2.0f / 5.0f, 1.0f / 5.0f,  -4.0f / 5.0f, 2.0f / 5.0f,
                           2.0f / 5.0f, 4.0f / 5.0f,  1.0f / 5.0f,  -2.0f / 5.0f,
                           4.0f / 5.0f, -2.0f / 5.0f, 2.0f / 5.0f,  1.0f / 5.0f};
// Gradient components are hash bits read as signed 32-bit numbers; these bring the noise to
// the amplitude that keeps 3 * turbulence spread over [0, 1].
constexpr float kScale3 = 0.75f / 2147483648.0f;
constexpr float kScale4 = 0.8f / 2147483648.0f;

template <class T>
struct Lattice {
  using F = typename T::F;
  using I = typename T::I;
  using U = typename T::U;

  static F Splat(float f) { return F{} + f; }

  // Exact remainder by the period; NaN and infinities give 0. Skipped when every lane of
  // every coordinate already lies within one period, where the remainder is the coordinate
  // itself; the rare rest is out of line, so that the usual case keeps its registers.
  __attribute__((noinline, cold)) static void ReduceLanes(F* c, int count, float period) {
    for (int k = 0; k < count; k++)
      for (int i = 0; i < T::W; i++) {
        float r = __builtin_fmodf(T::Get(c[k], i), period);
        T::Put(c[k], i, r == r ? r : 0.0f);
      }
  }
  static void Reduce(F& x, F& y, F& z, float period) {
    I inside = T::Lt(T::Abs(x), Splat(period)) & T::Lt(T::Abs(y), Splat(period)) &
               T::Lt(T::Abs(z), Splat(period));
    if (T::All(inside)) return;
    F c[3] = {x, y, z};
    ReduceLanes(c, 3, period);
    x = c[0], y = c[1], z = c[2];
  }
  static void Reduce(F& x, F& y, F& z, F& w, float period) {
    I inside = T::Lt(T::Abs(x), Splat(period)) & T::Lt(T::Abs(y), Splat(period)) &
               T::Lt(T::Abs(z), Splat(period)) & T::Lt(T::Abs(w), Splat(period));
    if (T::All(inside)) return;
    F c[4] = {x, y, z, w};
    ReduceLanes(c, 4, period);
    x = c[0], y = c[1], z = c[2], w = c[3];
  }

  static F Fade(F t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
  // Weights of the two ends, side by side rather than one after the other.
  struct Weights {
    F near, far;
  };
  static F Lerp(const Weights& t, F a, F b) { return a * t.near + b * t.far; }

  // A cell's hash: each axis's index modulo 256 times its own odd constant, combined by
  // exclusive or (so a pair of axes is combined once for both corners along the third),
  // then one multiply and shift to spread every bit over the gradient fields.
  static constexpr uint32_t kAxisMultiplier[4] = {0x8da6b343u, 0xd8163841u, 0xcb1ab31fu,
                                                  0x9e3779b1u};
  static U Hash(U h) {
    h *= 0x7feb352du;
    return h ^ (h >> 15);
  }

  // One axis of the lattice: the cell's two corners (as hash-key parts), the offsets from
  // them and the interpolation weights. |q| stays far below 2^31.
  struct Axis {
    U k0, k1;
    F f0, f1;
    Weights w;
  };
  static Axis Split(F q, int axis) {
    F fl = T::Floor(q);
    U i = T::AsU(T::FloorToI(q, fl));
    F f0 = q - fl, fade = Fade(f0);
    uint32_t m = kAxisMultiplier[axis];
    return {(i & 255u) * m, ((i + 1u) & 255u) * m, f0, f0 - 1.0f, {1.0f - fade, fade}};
  }

  // Gradient components: the hash read as a signed number, and shifted up by 11 and 22
  // bits, each converted whole (each is set by its top bits, which are its own).
  static F Grad3(U h, F x, F y, F z) {
    F gx = T::ToF(T::AsI(h)), gy = T::ToF(T::AsI(h << 11)), gz = T::ToF(T::AsI(h << 22));
    return (gx * x + gy * y) + gz * z;
  }

  static F Grad4(U h, F x, F y, F z, F w) {
    F gx = T::ToF(T::AsI(h)), gy = T::ToF(T::AsI(h << 8));
    F gz = T::ToF(T::AsI(h << 16)), gw = T::ToF(T::AsI(h << 24));
    return ((gx * x + gy * y) + gz * z) + gw * w;
  }

  static F Clamp(F n) { return T::ClampUnit(n); }

  static F Noise3(F x, F y, F z) { return Noise3Grouped<1>(x, y, z); }
  static F Noise4(F x, F y, F z, F w) { return Noise4Grouped<1>(x, y, z, w); }

  // Few points, some of the lattice's corners side by side instead of one after another:
  // each point in C neighbouring lanes (all C holding it), lane l's point l / C. The bits
  // of l % C choose the far side of the outer axes: z (C = 2), or y and z (C = 4); in 4-D,
  // z and w. Each lerp across lanes pairs a lane with its neighbour's in the corners' own
  // order (neighbours, so the swaps stay within 128 bits), and lane C * j ends with the
  // bits of Noise3 or Noise4 at point j (C = 1: every lane a point of its own).
  template <int C>
  static F Noise3Grouped(F x, F y, F z) {
    Reduce(x, y, z, kPeriod3);
    return Lattice3<C>(x, y, z * kR3[2], z * kR3[5], z * kR3[8]);
  }

  // Noise3 at a point within one period, given z's terms of the turned coordinates (a
  // row's own numbers when its z is one number).
  template <int C>
  __attribute__((always_inline)) static F Lattice3(F x, F y, F z2, F z5, F z8) {
    static constexpr float kXY[6] = {kR3[0], kR3[1], kR3[3], kR3[4], kR3[6], kR3[7]};
    return Turned3<C>(x, y, kXY, z2, z5, z8);
  }

  // An octave of the lattice (octave_turn.h) at points p of any size: p reduced by the
  // period, turned by the rotation r, moved by s. r and s are numbers, or lanes with each
  // lane's octave.
  template <int C, class M>
  static F Octave3(F x, F y, F z, const M (&r)[9], const M (&s)[3]) {
    Reduce(x, y, z, kPeriod3);
    const M m[6] = {r[0], r[1], r[3], r[4], r[6], r[7]};
    return Turned3<C>(x, y, m, z * r[2] + s[0], z * r[5] + s[1], z * r[8] + s[2]);
  }

  // The lattice at turned coordinates (x m[0] + y m[1]) + z0, (x m[2] + y m[3]) + z1 and
  // (x m[4] + y m[5]) + z2: m the rotation's x and y entries, z0, z1 and z2 its z terms
  // with the offset. x and y are lanes, or one point's numbers against lanes of entries;
  // the z terms lanes, or numbers for every lane.
  template <int C, class P, class M, class ZT>
  __attribute__((always_inline)) static F Turned3(P x, P y, const M (&m)[6], ZT z0, ZT z1,
                                                  ZT z2) {
    Axis X = Split((x * m[0] + y * m[1]) + z0, 0);
    Axis Y = Split((x * m[2] + y * m[3]) + z1, 1);
    Axis Z = Split((x * m[4] + y * m[5]) + z2, 2);
    auto corner = [&](U ky, U kz, F fy, F fz) {
      U yz = ky ^ kz;
      return Lerp(X.w, Grad3(Hash(X.k0 ^ yz), X.f0, fy, fz),
                  Grad3(Hash(X.k1 ^ yz), X.f1, fy, fz));
    };
    F n;
    if constexpr (C == 1) {
      F z0 = Lerp(Y.w, corner(Y.k0, Z.k0, Y.f0, Z.f0), corner(Y.k1, Z.k0, Y.f1, Z.f0));
      F z1 = Lerp(Y.w, corner(Y.k0, Z.k1, Y.f0, Z.f1), corner(Y.k1, Z.k1, Y.f1, Z.f1));
      n = Lerp(Z.w, z0, z1);
    } else if constexpr (C == 2) {
      auto zs = T::template Side<1>();
      U kz = T::SelU(zs, Z.k1, Z.k0);
      F fz = T::Sel(zs, Z.f1, Z.f0);
      n = Lerp(Y.w, corner(Y.k0, kz, Y.f0, fz), corner(Y.k1, kz, Y.f1, fz));
      n = Lerp(Z.w, n, T::template Swap<1>(n));
    } else {
      static_assert(C == 4);
      auto ys = T::template Side<1>();
      auto zs = T::template Side<2>();
      n = corner(T::SelU(ys, Y.k1, Y.k0), T::SelU(zs, Z.k1, Z.k0), T::Sel(ys, Y.f1, Y.f0),
                 T::Sel(zs, Z.f1, Z.f0));
      n = Lerp(Y.w, n, T::template Swap<1>(n));
      n = Lerp(Z.w, n, T::template Swap<2>(n));
    }
    return Clamp(n * kScale3);
  }

  template <int C>
  static F Noise4Grouped(F x, F y, F z, F w) {
    Reduce(x, y, z, w, kPeriod4);
    Axis X = Split(((x * kR4[0] + y * kR4[1]) + z * kR4[2]) + w * kR4[3], 0);
    Axis Y = Split(((x * kR4[4] + y * kR4[5]) + z * kR4[6]) + w * kR4[7], 1);
    Axis Z = Split(((x * kR4[8] + y * kR4[9]) + z * kR4[10]) + w * kR4[11], 2);
    Axis V = Split(((x * kR4[12] + y * kR4[13]) + z * kR4[14]) + w * kR4[15], 3);
    auto corner = [&](U ky, U kzw, F fy, F fz, F fw) {
      U yzw = ky ^ kzw;
      return Lerp(X.w, Grad4(Hash(X.k0 ^ yzw), X.f0, fy, fz, fw),
                  Grad4(Hash(X.k1 ^ yzw), X.f1, fy, fz, fw));
    };
    // The y lerp of a corner pair at one z and w.
    auto edge = [&](U kzw, F fz, F fw) {
      return Lerp(Y.w, corner(Y.k0, kzw, Y.f0, fz, fw), corner(Y.k1, kzw, Y.f1, fz, fw));
    };
    F n;
    if constexpr (C == 1) {
      auto cube = [&](U kw, F fw) {
        return Lerp(Z.w, edge(Z.k0 ^ kw, Z.f0, fw), edge(Z.k1 ^ kw, Z.f1, fw));
      };
      n = Lerp(V.w, cube(V.k0, V.f0), cube(V.k1, V.f1));
    } else {
      static_assert(C == 4);
      auto zs = T::template Side<1>();
      auto ws = T::template Side<2>();
      n = edge(T::SelU(zs, Z.k1, Z.k0) ^ T::SelU(ws, V.k1, V.k0), T::Sel(zs, Z.f1, Z.f0),
               T::Sel(ws, V.f1, V.f0));
      n = Lerp(Z.w, n, T::template Swap<1>(n));
      n = Lerp(V.w, n, T::template Swap<2>(n));
    }
    return Clamp(n * kScale4);
  }

  // Noise3 at points given with z as lanes, or as one number for all of them when the
  // caller knows that every point lies within one period.
  static F Noise3At(F x, F y, F z) { return Noise3(x, y, z); }
  static F Noise3At(F x, F y, float z) {
    return Lattice3<1>(x, y, Splat(z * kR3[2]), Splat(z * kR3[5]), Splat(z * kR3[8]));
  }
};

}  // namespace
