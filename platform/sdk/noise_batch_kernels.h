// Private to the noise: its arithmetic, written once over lanes (a vector of 4, 8 or 16
// floats), and the table of entry points that each instruction set compiles from it.
//
// Every path runs the same single-precision operations in the same order, so every lane
// rounds as the one-point code does. Everything here has internal linkage and uses only
// compiler built-ins: a translation unit built for AVX2 or AVX-512 must not emit a shared
// inline function that the linker could then hand to callers on other processors.
#pragma once

#include <cstdint>

struct NoiseKernels {
  const char* name;
  // n points, any n >= 0; out may not alias the inputs.
  void (*noise3)(const float* x, const float* y, const float* z, int n, float* out);
  void (*noise4)(const float* x, const float* y, const float* z, const float* w, int n,
                 float* out);
  // first: noise3 at each point, or null.
  void (*turbulence)(const float* x, const float* y, const float* z, const float* freq,
                     const float* first, int n, float* out);
  // The octave loop of fBm1 once its scalar set-up is done: `whole` full octaves, then a
  // fractional one weighted by `frac`. first, when not null, receives noise3 at each point.
  void (*fBm1)(const float* x, const float* y, const float* z, int32_t whole, float frac,
               float ratio, float lacunarity, int n, float* out, float* first);
  // One point in the lanes of a narrow vector: no branches on its data. noise3 fills the
  // spare lanes with the point at 2, 4 and 8 times, turbulence's next octaves, and hands
  // back how many of octaves[0..3] (noise3 at p * 2^k) it holds.
  float (*noise3One)(float x, float y, float z, float* octaves, int* count);
  float (*noise4One)(float x, float y, float z, float w);
  // One point, its octaves side by side in lanes. turbulence takes its first `known`
  // octaves from `octaves`; fBm1 (with its set-up, FBmSetUp's) hands back how many of its
  // octaves it leaves there: with lacunarity 2, up to 8, else none.
  float (*turbulenceOne)(float x, float y, float z, float freq, const float* octaves,
                         int known);
  float (*fBm1One)(float x, float y, float z, float H, float lacunarity, float octaves,
                   float* first, int* count);
};

extern const NoiseKernels kNoiseKernelsPortable;
extern const NoiseKernels kNoiseKernelsAvx2;    // empty where the compiler cannot build it
extern const NoiseKernels kNoiseKernelsAvx512;  // likewise

// The kernels in use: chosen from the processor on first use, or by the test hooks.
const NoiseKernels& ActiveNoiseKernels();
// The same table for callers that cannot afford a call before theirs: read it with a
// relaxed atomic load. Until the choice is made it points at entries that make it and
// then forward, so it is never null.
extern const NoiseKernels* activeNoiseKernels;

// fBm1's set-up, shared by every path: false when there is no octave at all; otherwise the
// whole and fractional octave counts and the weight ratio lacunarity^-H.
bool FBmSetUp(float H, float lacunarity, float octaves, int32_t& whole, float& frac,
              float& ratio);

#ifdef VELMARA_NOISE_KERNELS_BODY
namespace {

// The domain is turned before the lattice by a rotation with entries k/37 (from the
// quaternion (5, 2, 2, 2)), none of them zero, so no plane of constant x, y or z holds a
// lattice line. The lattice hashes its cells modulo 256, and 37 * R maps whole numbers to
// whole numbers, so the noise repeats exactly every 256 * 37 units along each axis:
// coordinates are reduced by that period (an exact remainder) before they are turned.
constexpr float kPeriod3 = 9472.0f;
constexpr float kR3[9] = {21.0f / 37.0f,  -12.0f / 37.0f, 28.0f / 37.0f,
                          28.0f / 37.0f,  21.0f / 37.0f,  -12.0f / 37.0f,
                          -12.0f / 37.0f, 28.0f / 37.0f,  21.0f / 37.0f};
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
// A term below a quarter of the sum's last place cannot change it: below |sum| / 2^26.
constexpr float kNegligible = 0x1p-26f;

uint32_t FloatBits(float f) { return __builtin_bit_cast(uint32_t, f); }

// 2^k and 2^-k for k = 0 .. 8.
constexpr float kPowers[9] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
constexpr float kInversePowers[9] = {1, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f,
                                     0.0078125f, 0.00390625f};

// Turbulence's first octaves from noise3's or fBm1's at the same point: sum of |octaves[k]| / 2^k
// while k < known (at most 8) and 2^k < freq. f and inv are left at the next octave's 2^k
// and 2^-k. How many 2^k lie below freq is read off its bits: its exponent, one more unless
// it is a power of two; none for freq <= 1 or NaN.
float TurbulenceKnown(float freq, const float* octaves, int known, float& f, float& inv) {
  int32_t b = int32_t(FloatBits(freq));
  int32_t due = b <= 0x3f800000 || b > 0x7f800000 ? 0 : (b >> 23) - 127 + ((b & 0x7fffff) != 0);
  int k = known < 0 ? 0 : known < 8 ? known : 8;
  k = due < k ? due : k;
  float sum = 0.0f;
#pragma GCC unroll 8
  for (int j = 0; j < 8; j++) {
    if (j == k) break;
    sum = sum + __builtin_fabsf(octaves[j]) * kInversePowers[j];
  }
  f = kPowers[k];
  inv = kInversePowers[k];
  return sum;
}

// GCC takes vector sizes only from non-dependent declarations, hence one per width.
template <int N>
struct VectorTypes;
#define VELMARA_VECTOR_TYPES(N)                                      \
  template <>                                                        \
  struct VectorTypes<N> {                                            \
    typedef float F __attribute__((vector_size(4 * N)));             \
    typedef int32_t I __attribute__((vector_size(4 * N)));           \
    typedef uint32_t U __attribute__((vector_size(4 * N)));          \
  };
VELMARA_VECTOR_TYPES(4)
VELMARA_VECTOR_TYPES(8)
VELMARA_VECTOR_TYPES(16)
#undef VELMARA_VECTOR_TYPES

template <int N>
struct VectorLanes {
  static constexpr int W = N;
  using F = typename VectorTypes<N>::F;
  using I = typename VectorTypes<N>::I;
  using U = typename VectorTypes<N>::U;
  static F Load(const float* p) {
    F v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
  }
  static void Store(float* p, F v) { __builtin_memcpy(p, &v, sizeof v); }
  static I ToI(F f) { return __builtin_convertvector(f, I); }
  // Exact floor for |f| < 2^31, -0 kept: truncation, one less where it rounded up. The
  // instruction sets with a rounding instruction use it instead, with the same results.
  static F Floor(F f) {
    F t = ToF(ToI(f));
    F r = t - (F)((I)(f < t) & (I)(F{} + 1.0f));
    return (F)((U)r | ((U)f & (U)(r == 0.0f) & 0x80000000u));
  }
  static F ToF(I i) { return __builtin_convertvector(i, F); }
  // floor(f) as an integer, given fl = Floor(f): an instruction set that can round down
  // as it converts does so from f itself, in parallel with Floor.
  static I FloorToI(F, F fl) { return ToI(fl); }
  static I AsI(U u) { return (I)u; }
  static U AsU(I i) { return (U)i; }
  static I Lt(F a, F b) { return a < b; }
  static F Sel(I m, F a, F b) { return m ? a : b; }
  static F Abs(F a) { return (F)((U)a & 0x7fffffffu); }
  static bool All(I m) {
    for (int i = 0; i < N; i++)
      if (!m[i]) return false;
    return true;
  }
  static bool Any(I m) {
    for (int i = 0; i < N; i++)
      if (m[i]) return true;
    return false;
  }
  static float Get(F v, int i) { return v[i]; }
  static void Put(F& v, int i, float f) { v[i] = f; }
  static U SelU(I m, U a, U b) { return m ? a : b; }
  // (1 < n ? 1 : n), then (n < -1 ? -1 : n): NaN passes. The instruction sets' min and max
  // are exactly these selections, with a shorter wait.
  static F ClampUnit(F n) {
    n = (F{} + 1.0f) < n ? F{} + 1.0f : n;
    return n < (F{} - 1.0f) ? F{} - 1.0f : n;
  }
  // Lane l of the result is lane l ^ D of v.
  template <int D>
  static F Swap(F v) {
    if constexpr (N == 4) {
      return __builtin_shufflevector(v, v, 0 ^ D, 1 ^ D, 2 ^ D, 3 ^ D);
    } else if constexpr (N == 8) {
      return __builtin_shufflevector(v, v, 0 ^ D, 1 ^ D, 2 ^ D, 3 ^ D, 4 ^ D, 5 ^ D, 6 ^ D, 7 ^ D);
    } else {
      static_assert(N == 16);
      return __builtin_shufflevector(v, v, 0 ^ D, 1 ^ D, 2 ^ D, 3 ^ D, 4 ^ D, 5 ^ D, 6 ^ D, 7 ^ D,
                                     8 ^ D, 9 ^ D, 10 ^ D, 11 ^ D, 12 ^ D, 13 ^ D, 14 ^ D, 15 ^ D);
    }
  }
  // True in the lanes whose index has bit D set.
  template <int D>
  static I Side() {
    I m{};
    for (int i = 0; i < N; i++) m[i] = (i & D) ? -1 : 0;
    return m;
  }
};

// Two vectors side by side: every step is done for both before the next, so the two long
// chains of dependent steps overlap instead of following one another.
template <class V>
struct Two {
  V a, b;
};
#define VELMARA_TWO_OP(op)                                                     \
  template <class V>                                                           \
  Two<V> operator op(Two<V> x, Two<V> y) { return {x.a op y.a, x.b op y.b}; }  \
  template <class V>                                                           \
  Two<V> operator op(Two<V> x, float s) { return {x.a op s, x.b op s}; }       \
  template <class V>                                                           \
  Two<V> operator op(float s, Two<V> x) { return {s op x.a, s op x.b}; }       \
  template <class V>                                                           \
  Two<V> operator op(Two<V> x, uint32_t s) { return {x.a op s, x.b op s}; }
VELMARA_TWO_OP(+)
VELMARA_TWO_OP(-)
VELMARA_TWO_OP(*)
VELMARA_TWO_OP(&)
VELMARA_TWO_OP(^)
#undef VELMARA_TWO_OP
template <class V>
Two<V> operator<<(Two<V> x, int s) { return {x.a << s, x.b << s}; }
template <class V>
Two<V> operator>>(Two<V> x, int s) { return {x.a >> s, x.b >> s}; }
template <class V>
Two<V> operator~(Two<V> x) { return {~x.a, ~x.b}; }
template <class V>
Two<V>& operator*=(Two<V>& x, uint32_t s) { return x = x * s; }

template <class L>
struct PairLanes {
  static constexpr int W = 2 * L::W;
  using F = Two<typename L::F>;
  using I = Two<typename L::I>;
  using U = Two<typename L::U>;
  static F Load(const float* p) { return {L::Load(p), L::Load(p + L::W)}; }
  static void Store(float* p, F v) {
    L::Store(p, v.a);
    L::Store(p + L::W, v.b);
  }
  static I ToI(F f) { return {L::ToI(f.a), L::ToI(f.b)}; }
  static I FloorToI(F f, F fl) { return {L::FloorToI(f.a, fl.a), L::FloorToI(f.b, fl.b)}; }
  static F ToF(I i) { return {L::ToF(i.a), L::ToF(i.b)}; }
  static I AsI(U u) { return {L::AsI(u.a), L::AsI(u.b)}; }
  static U AsU(I i) { return {L::AsU(i.a), L::AsU(i.b)}; }
  static F Floor(F f) { return {L::Floor(f.a), L::Floor(f.b)}; }
  static I Lt(F x, F y) { return {L::Lt(x.a, y.a), L::Lt(x.b, y.b)}; }
  static F Sel(I m, F x, F y) { return {L::Sel(m.a, x.a, y.a), L::Sel(m.b, x.b, y.b)}; }
  static F Abs(F f) { return {L::Abs(f.a), L::Abs(f.b)}; }
  static F ClampUnit(F f) { return {L::ClampUnit(f.a), L::ClampUnit(f.b)}; }
  static bool All(I m) { return L::All(m.a) && L::All(m.b); }
  static bool Any(I m) { return L::Any(m.a) || L::Any(m.b); }
  static float Get(F v, int i) { return i < L::W ? L::Get(v.a, i) : L::Get(v.b, i - L::W); }
  static void Put(F& v, int i, float f) {
    if (i < L::W)
      L::Put(v.a, i, f);
    else
      L::Put(v.b, i - L::W, f);
  }
};

template <class T>
struct Noise {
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
    Axis X = Split((x * kR3[0] + y * kR3[1]) + z2, 0);
    Axis Y = Split((x * kR3[3] + y * kR3[4]) + z5, 1);
    Axis Z = Split((x * kR3[6] + y * kR3[7]) + z8, 2);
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

  // Lanes are points (z lanes too, or one number for all). f runs 1, 2, 4, ... and each
  // term is |noise| * 2^-k, which equals |noise| / f exactly. A lane's loop may run on
  // after its sum has settled: its later terms are negligible and leave the sum as it is.
  template <class Z>
  static F Turbulence(F x, F y, Z z, F freq, const float* first) {
    F sum = Splat(0.0f);
    float f = 1.0f, inv = 1.0f;
    for (;;) {
      I active = T::Lt(Splat(f), freq);
      if (!T::Any(active)) break;
      F n = (f == 1.0f && first) ? T::Load(first) : Noise3At(x * f, y * f, z * f);
      sum = T::Sel(active, sum + T::Abs(n) * inv, sum);
      f *= 2.0f;
      inv *= 0.5f;
      // Done when no lane is both below its frequency and still unsettled.
      I due = T::Lt(Splat(f), freq), unsettled = ~T::Lt(Splat(inv), sum * kNegligible);
      if (!T::Any(due & unsettled)) break;
    }
    return sum;
  }

  // Turbulence with z one number and every octave's points within one period: octaves f
  // and 2f side by side (in two vectors) whenever 2f is due in some lane. Adding 2f's term
  // where one at a time would have stopped after f changes nothing: every lane due there
  // had settled, and its term is negligible.
  static F TurbulencePaired(F x, F y, float z, F freq, const float* first) {
    using P = PairLanes<T>;
    using PF = typename P::F;
    F sum = Splat(0.0f);
    float f = 1.0f, inv = 1.0f;
    // The first octave handed in: the loop's first round without its noise.
    if (first) {
      I active = T::Lt(Splat(f), freq);
      if (!T::Any(active)) return sum;
      sum = T::Sel(active, sum + T::Abs(T::Load(first)) * inv, sum);
      f = 2.0f;
      inv = 0.5f;
      I due = T::Lt(Splat(f), freq), unsettled = ~T::Lt(Splat(inv), sum * kNegligible);
      if (!T::Any(due & unsettled)) return sum;
    }
    for (;;) {
      I active = T::Lt(Splat(f), freq);
      if (!T::Any(active)) break;
      F n, n2{};
      float g = f * 2.0f;
      bool two = T::Any(T::Lt(Splat(g), freq));
      if (__builtin_expect(two, 1)) {
        float zf = z * f, zg = z * g;
        PF q = Noise<P>::template Lattice3<1>(
            PF{x * f, x * g}, PF{y * f, y * g}, PF{Splat(zf * kR3[2]), Splat(zg * kR3[2])},
            PF{Splat(zf * kR3[5]), Splat(zg * kR3[5])}, PF{Splat(zf * kR3[8]), Splat(zg * kR3[8])});
        n = q.a;
        n2 = q.b;
      } else {
        n = Noise3At(x * f, y * f, z * f);
      }
      sum = T::Sel(active, sum + T::Abs(n) * inv, sum);
      f *= 2.0f;
      inv *= 0.5f;
      if (two) {
        sum = T::Sel(T::Lt(Splat(f), freq), sum + T::Abs(n2) * inv, sum);
        f *= 2.0f;
        inv *= 0.5f;
      }
      I due = T::Lt(Splat(f), freq), unsettled = ~T::Lt(Splat(inv), sum * kNegligible);
      if (!T::Any(due & unsettled)) break;
    }
    return sum;
  }

  template <class Z>
  static F FBm(F x, F y, Z z, int32_t whole, float frac, float ratio, float lacunarity,
               float* first) {
    F value = Splat(0.0f);
    float weight = 1.0f;
    bool shrinking = __builtin_fabsf(ratio) <= 1.0f;
    for (int32_t i = 0; i < whole; i++) {
      F n = Noise3At(x, y, z);
      if (i == 0 && first) T::Store(first, n);
      value = value + n * weight;
      weight *= ratio;
      x = x * lacunarity;
      y = y * lacunarity;
      z = z * lacunarity;
      if (shrinking && T::All(T::Lt(Splat(__builtin_fabsf(weight)), T::Abs(value) * kNegligible)))
        return value;
    }
    if (frac > 0.0f || (whole == 0 && first)) {
      F n = Noise3At(x, y, z);
      if (whole == 0 && first) T::Store(first, n);
      if (frac > 0.0f) value = value + (frac * n) * weight;
    }
    return value;
  }
};

// Rows of points, W at a time; the tail repeats its last point in the spare lanes. With
// Flat, a row whose z is one number and whose points lie within one period at every octave
// takes z as that number and skips the range checks; with PairOctaves too, turbulence then
// evaluates two octaves side by side where it can.
template <class T, bool Flat = false, bool PairOctaves = false>
struct Rows {
  using K = Noise<T>;
  using F = typename T::F;
  static constexpr int W = T::W;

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
    float m;
    __builtin_memcpy(&m, &most, 4);
    return differ == 0 && m < below ? m : __builtin_inff();
  }
  static uint32_t Bits(float f) {
    uint32_t b;
    __builtin_memcpy(&b, &f, 4);
    return b;
  }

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
  // True when the row's z is one number and every octave's points lie within one period:
  // f runs 1, 2, 4, ... below the largest frequency (NaN lanes have no octave).
  static bool FlatTurbulence(const float* x, const float* y, const float* z, const float* freq,
                             int n) {
    float m = FlatBound(x, y, z, n, kPeriod3);
    if (!(m < kPeriod3)) return false;
    // The largest frequency, from the bits: negative ones read as negative numbers, NaN
    // lanes are left out.
    int32_t top = 0;
    for (int i = 0; i < n; i++) {
      int32_t b = int32_t(Bits(freq[i]));
      b = b > 0x7f800000 ? 0 : b;
      top = b > top ? b : top;
    }
    float most;
    __builtin_memcpy(&most, &top, 4);
    for (float f = 2.0f; f < most; f *= 2.0f)
      if (!(m * f < kPeriod3)) return false;
    return true;
  }
  static void Turbulence(const float* x, const float* y, const float* z, const float* freq,
                         const float* first, int n, float* out) {
    if (n <= 0) return;
    if (!Flat || !FlatTurbulence(x, y, z, freq, n))
      TurbulenceOf(x, y, z, freq, first, n, out);
    else if constexpr (PairOctaves)
      TurbulenceOf(x, y, Paired{z[0]}, freq, first, n, out);
    else
      TurbulenceOf(x, y, z[0], freq, first, n, out);
  }
  struct Paired {
    float z;
  };
  // z as lanes (a pointer) or as one number for the whole row.
  static F TurbulenceAt(F* v, const float*, const float* first) {
    return K::Turbulence(v[0], v[1], v[2], v[3], first);
  }
  static F TurbulenceAt(F* v, float z, const float* first) {
    return K::Turbulence(v[0], v[1], z, v[3], first);
  }
  static F TurbulenceAt(F* v, Paired z, const float* first) {
    return K::TurbulencePaired(v[0], v[1], z.z, v[3], first);
  }
  template <class Z>
  static void TurbulenceOf(const float* x, const float* y, Z z, const float* freq,
                           const float* first, int n, float* out) {
    const float* zs = x;  // not read unless z is a row
    if constexpr (sizeof(Z) == sizeof(const float*)) zs = z;
    if (first) {
      const float* in[] = {x, y, zs, freq, first};
      Each(n, in, 5, out, nullptr, [z](F* v, float* o, float*) {
        float f[W];
        T::Store(f, v[4]);
        T::Store(o, TurbulenceAt(v, z, f));
      });
    } else {
      const float* in[] = {x, y, zs, freq};
      Each(n, in, 4, out, nullptr,
           [z](F* v, float* o, float*) { T::Store(o, TurbulenceAt(v, z, nullptr)); });
    }
  }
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
    const float* in[] = {x, y, z};
    if (flat) {
      float z0 = z[0];
      Each(n, in, 3, out, first, [&](F* v, float* o, float* f) {
        T::Store(o, K::FBm(v[0], v[1], z0, whole, frac, ratio, lacunarity, f));
      });
    } else {
      Each(n, in, 3, out, first, [&](F* v, float* o, float* f) {
        T::Store(o, K::FBm(v[0], v[1], v[2], whole, frac, ratio, lacunarity, f));
      });
    }
  }
};

// G octaves of one point in the lanes of L, each in W / G neighbouring lanes, one for each
// group of corners (Noise3Grouped): octave j is lane C * j.
template <class L, int G>
struct OctaveLanes {
  static constexpr int W = G;
  static constexpr int C = L::W / G;
  using F = typename L::F;
  using I = typename L::I;
  static F Noise3(F x, F y, F z) { return Noise<L>::template Noise3Grouped<C>(x, y, z); }
  // Points known to lie within one period: the range check is left out.
  __attribute__((always_inline)) static F Noise3Near(F x, F y, F z) {
    return Noise<L>::template Lattice3<C>(x, y, z * kR3[2], z * kR3[5], z * kR3[8]);
  }
  static float Get(F v, int j) { return L::Get(v, C * j); }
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
  static I Lt(F a, F b) { return L::Lt(a, b); }
  static F Sel(I m, F a, F b) { return L::Sel(m, a, b); }
  // The octaves side by side, octave j in element j (lane C * j): one shuffle, where
  // taking them out one at a time is a few instructions each.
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
  // Octave j in each of its lanes.
  static void Put(F& v, int j, float f) {
    for (int g = 0; g < C; g++) L::Put(v, C * j + g, f);
  }
};

// One point, its octaves side by side: 4 at a time when few octaves are due, else 8
// (Narrow and Wide are OctaveLanes); noise4 with its corners in the four lanes of P4.
template <class Narrow, class Wide, class P4>
struct Octaves {
  static float Noise3(float x, float y, float z, float* octaves, int* count) {
    using F = typename Narrow::F;
    // Within one period even at 8 times, the spare lanes cost nothing.
    if (!Near<Narrow>(x, y, z)) return Noise3Far(x, y, z, octaves, count);
    F f = Narrow::Powers();
    return Kept(Narrow::Noise3Near(x * f, y * f, z * f), Narrow::W, octaves, count);
  }
  // Far out, with the range reduction (and the frame its out-of-line part needs): every
  // lane holds the point itself, one octave.
  __attribute__((noinline)) static float Noise3Far(float x, float y, float z, float* octaves,
                                                   int* count) {
    using F = typename Narrow::F;
    F one = F{} + 1.0f;
    return Kept(Narrow::Noise3(x * one, y * one, z * one), 1, octaves, count);
  }
  // noise3's octaves handed back (the first `held` of them count), and the first returned.
  static float Kept(typename Narrow::F n, int held, float* octaves, int* count) {
    auto c = Narrow::Compact(n);
    __builtin_memcpy(octaves, &c, sizeof c);
    *count = held;
    return c[0];
  }
  static float Noise4(float x, float y, float z, float w) {
    using F = typename P4::F;
    return P4::Get(Noise<P4>::template Noise4Grouped<4>(F{} + x, F{} + y, F{} + z, F{} + w), 0);
  }

  // out[j] = octave j, each taken from the registers by a constant index: a load of what
  // was just stored as a whole vector would wait for the store.
  template <class T, int J = 0>
  static void LanesOf(typename T::F n, float* out) {
    if constexpr (J < T::W) {
      out[J] = T::Get(n, J);
      LanesOf<T, J + 1>(n, out);
    }
  }

  // True when p times every power of two in T's lanes stays within one period.
  template <class T>
  static bool Near(float x, float y, float z) {
    const float far = kPeriod3 / float(1u << (T::W - 1));
    return __builtin_fabsf(x) < far && __builtin_fabsf(y) < far && __builtin_fabsf(z) < far;
  }

  template <class T>
  static float TurbulenceIn(float x, float y, float z, float freq, float& f, float& inv,
                            float sum, int& count) {
    using F = typename T::F;
    F fs = T::Powers() * f;  // f is a power of two: exact, as the one-point loop's doublings
    float n[T::W];
    LanesOf<T>(T::Noise3(x * fs, y * fs, z * fs), n);
    float invs[T::W];
    int k = 0;
    for (; k < T::W && f < freq; k++) {
      invs[k] = inv;
      f *= 2.0f;
      inv *= 0.5f;
    }
    for (int j = 0; j < k; j++) sum = sum + __builtin_fabsf(n[j]) * invs[j];
    count = k;
    return sum;
  }

  static float Turbulence(float x, float y, float z, float freq, const float* octaves,
                          int known) {
    float f, inv;
    float sum = TurbulenceKnown(freq, octaves, known, f, inv);
    // Usually the octaves handed in are all that is due: the rest is out of line, so that
    // this path keeps a small frame.
    if (f < freq) return TurbulenceOn(x, y, z, freq, sum, f, inv);
    return sum;
  }

  __attribute__((noinline)) static float TurbulenceOn(float x, float y, float z, float freq,
                                                      float sum, float f, float inv) {
    while (f < freq) {
      // Octaves still due: at most the count until f reaches freq.
      int due = 0;
      for (float g = f; g < freq && due <= Narrow::W; g *= 2.0f) due++;
      int count;
      if (due <= Narrow::W)
        sum = TurbulenceIn<Narrow>(x, y, z, freq, f, inv, sum, count);
      else
        sum = TurbulenceIn<Wide>(x, y, z, freq, f, inv, sum, count);
      if (inv < sum * kNegligible) break;
    }
    return sum;
  }

  // Octave i of `total` is the point p * lacunarity^i, built by repeated multiplication
  // as the one-point loop does; the last is the fractional one when frac > 0.
  template <class T>
  static void FBmIn(float& x, float& y, float& z, int32_t& i, int32_t whole, int32_t total,
                    float frac, float ratio, float lacunarity, float& weight, float& value,
                    float* octaves, int* count) {
    using F = typename T::F;
    F qx{}, qy{}, qz{};
    int k = 0;
    if (lacunarity == 2.0f) {
      // Doublings are exact, so octave i + j is the chunk's start times 2^j, the fractional
      // octave included. Spare lanes go on doubling while that stays within one period,
      // else repeat the start. Then the next chunk's start.
      k = total - i < T::W ? total - i : T::W;
      float end;  // 2^k
      uint32_t endBits = uint32_t(127 + k) << 23;
      __builtin_memcpy(&end, &endBits, 4);
      F fs = T::Powers();
      if (k < T::W && !Near<T>(x, y, z)) fs = T::Sel(T::Lt(fs, F{} + end), fs, F{} + 1.0f);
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
    float n[T::W];
    LanesOf<T>(T::Noise3(qx, qy, qz), n);
    for (int j = 0; j < k; j++, i++) {
      if (i < whole) {
        if (octaves && i == *count && i < 8) octaves[(*count)++] = n[j];
        value = value + n[j] * weight;
        weight *= ratio;
      } else {
        value = value + (frac * n[j]) * weight;
      }
    }
  }

  // Every octave in one vector within the period, lacunarity 2: all eight of Wide's lanes
  // are octaves (p * 2^j), so they go to `octaves` at once, and only the sum is serial.
  __attribute__((always_inline)) static float FBmOneChunk(float x, float y, float z,
                                                         int32_t whole, float frac, float ratio,
                                                         float* octaves, int* count) {
    using F = typename Wide::F;
    F fs = Wide::Powers();
    auto n = Wide::Compact(Wide::Noise3Near(x * fs, y * fs, z * fs));
    __builtin_memcpy(octaves, &n, sizeof n);
    *count = whole;
    // Each octave taken from the registers by a constant index: n[whole] would send the
    // vector through memory, and the function would need a frame for it.
    float value = 0.0f, weight = 1.0f;
#pragma GCC unroll 8
    for (int32_t j = 0; j < 8; j++) {
      if (j == whole) break;
      value = value + n[j] * weight;
      weight *= ratio;
    }
    return frac > 0.0f ? WithFraction(value, n, whole, frac, weight) : value;
  }

  // fBm's last, fractional octave.
  __attribute__((noinline)) static float WithFraction(float value, VectorTypes<8>::F n,
                                                      int32_t whole, float frac, float weight) {
    return value + (frac * n[whole]) * weight;
  }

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
      if (total > Narrow::W && total <= Wide::W && Near<Wide>(x, y, z))
        return FBmOneChunk(x, y, z, whole, frac, 0.5f, first, count);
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

  // With lacunarity 2 the whole octaves' points are p * 2^i exactly, turbulence's own:
  // the first of them are handed back.
  __attribute__((noinline)) static float FBm(float x, float y, float z, int32_t whole,
                                              float frac, float ratio, float lacunarity,
                                              float* octaves, int* count) {
    float value = 0.0f, weight = 1.0f;
    bool shrinking = __builtin_fabsf(ratio) <= 1.0f;
    int32_t total = whole + (frac > 0.0f ? 1 : 0);
    *count = 0;
    float* keep = lacunarity == 2.0f ? octaves : nullptr;
    // The pattern's case, every octave in one vector within the period: FBmIn's one chunk
    // with its loops spelt out, which leaves the sample far fewer instructions.
    if (keep && total > Narrow::W && total <= Wide::W && Near<Wide>(x, y, z))
      return FBmOneChunk(x, y, z, whole, frac, ratio, octaves, count);
    for (int32_t i = 0; i < total;) {
      if (total - i <= Narrow::W)
        FBmIn<Narrow>(x, y, z, i, whole, total, frac, ratio, lacunarity, weight, value, keep, count);
      else
        FBmIn<Wide>(x, y, z, i, whole, total, frac, ratio, lacunarity, weight, value, keep, count);
      if (shrinking && __builtin_fabsf(weight) < __builtin_fabsf(value) * kNegligible) break;
    }
    return value;
  }
};

// Rows in T; one point's octaves in L4 (four at a time) and L8 (eight), noise4 in P4.
// R (a Rows) may choose its options, and turbulence's rows (TR) may differ from the rest's.
template <class T, class L4, class L8, class P4, class R = Rows<T>, class TR = R>
constexpr NoiseKernels MakeNoiseKernels(const char* name) {
  using O = Octaves<OctaveLanes<L4, 4>, OctaveLanes<L8, 8>, P4>;
  return {name,          R::Noise3,       R::Noise4,        TR::Turbulence,      R::FBm,
          O::Noise3,     O::Noise4,       O::Turbulence,    O::FBm1};
}

}  // namespace
#endif
