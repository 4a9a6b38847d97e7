// The stand-in host's noise: the lanes its kernels are written over. A lane type holds W
// floats (a vector of 4, 8 or 16, or two such vectors side by side) and the few operations
// the kernels need; an instruction set may replace one with its own instruction where that
// gives the same bits (lanes_x86.h).
//
// Like every kernel header here: internal linkage and compiler built-ins only, since a
// translation unit built for AVX2 or AVX-512 must not emit a shared inline function that
// the linker could then hand to callers on other processors.
#pragma once

#include <cstdint>

namespace {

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
  static F Splat(float f) { return F{} + f; }
  static I Lt(F a, F b) { return a < b; }
  static I Not(I m) { return ~m; }
  static I And(I a, I b) { return a & b; }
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
  static F Splat(float f) { return {L::Splat(f), L::Splat(f)}; }
  static I Lt(F x, F y) { return {L::Lt(x.a, y.a), L::Lt(x.b, y.b)}; }
  static I Not(I m) { return ~m; }
  static I And(I a, I b) { return a & b; }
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

}  // namespace
