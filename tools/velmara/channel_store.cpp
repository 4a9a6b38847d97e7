#include "tools/velmara/channel_store.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One float.
struct ScalarLanes {
  static constexpr int W = 1;        // floats a vector
  static constexpr int kVectors = 1;  // vectors a store
  using F = float;
  using I = int32_t;
  static F Load(const float* p) { return *p; }
  static F Splat(float f) { return f; }
  // Toward zero, as the SSE2 instruction does: out of range (and NaN) gives INT32_MIN.
  static I Trunc(F f) { return f > -2147483648.0f && f < 2147483648.0f ? int32_t(f) : INT32_MIN; }
  static F ToF(I i) { return float(i); }
  // i + 1 where m holds.
  static I Up(I i, bool m) { return m ? i + 1 : i; }
  static I Where(bool m, I a, I b) { return m ? a : b; }
  static bool Ge(F a, F b) { return a >= b; }
  static bool Gt(F a, F b) { return a > b; }
  static void Store(uint8_t* out, const I* q) { *out = uint8_t(q[0]); }
};

#if defined(__SSE2__)
// Four floats, sixteen a store.
struct Sse2Lanes {
  static constexpr int W = 4;
  static constexpr int kVectors = 4;
  using F = __m128;
  using I = __m128i;
  using M = __m128;
  static F Load(const float* p) { return _mm_loadu_ps(p); }
  static F Splat(float f) { return _mm_set1_ps(f); }
  static I Trunc(F f) { return _mm_cvttps_epi32(f); }
  static F ToF(I i) { return _mm_cvtepi32_ps(i); }
  static I Up(I i, M m) { return _mm_sub_epi32(i, _mm_castps_si128(m)); }  // a true lane is -1
  static I Where(M m, I a, I b) {
    __m128i k = _mm_castps_si128(m);
    return _mm_or_si128(_mm_and_si128(k, a), _mm_andnot_si128(k, b));
  }
  static M Ge(F a, F b) { return _mm_cmpge_ps(a, b); }
  static M Gt(F a, F b) { return _mm_cmpgt_ps(a, b); }
  static void Store(uint8_t* out, const I* q) {
    __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  }
};
#endif

// ChannelTo8's steps lane by lane: scale, truncate, round up from a half, then 0 for NaN and
// below, 255 from 1 up. The tail of a row goes through ChannelTo8 itself.
template <class L>
void Store8(bool normal, const float* values, size_t count, uint8_t* out) {
  constexpr size_t kStep = size_t(L::W) * L::kVectors;
  const typename L::F half = L::Splat(0.5f);
  size_t i = 0;
  for (; i + kStep <= count; i += kStep) {
    typename L::I q[L::kVectors];
    for (int k = 0; k < L::kVectors; k++) {
      typename L::F c = L::Load(values + i + size_t(k) * L::W);
      if (normal) c = half * c + half;
      typename L::F s = c * L::Splat(255.0f);
      typename L::I t = L::Trunc(s);
      t = L::Up(t, L::Ge(s - L::ToF(t), half));
      t = L::Where(L::Gt(c, L::Splat(0.0f)), t, L::Trunc(L::Splat(0.0f)));
      q[k] = L::Where(L::Ge(c, L::Splat(1.0f)), L::Trunc(L::Splat(255.0f)), t);
    }
    L::Store(out + i, q);
  }
  for (; i < count; i++) out[i] = ChannelTo8(normal ? 0.5f * values[i] + 0.5f : values[i]);
}

}  // namespace

extern const ChannelStoreKernels kChannelStoreScalar = {Store8<ScalarLanes>};
#if defined(__SSE2__)
extern const ChannelStoreKernels kChannelStoreSse2 = {Store8<Sse2Lanes>};
constinit CpuDispatch<ChannelStoreKernels> channelStore(&kChannelStoreSse2, nullptr, nullptr);
#else
constinit CpuDispatch<ChannelStoreKernels> channelStore(&kChannelStoreScalar, nullptr, nullptr);
#endif

namespace {
const ChooseAtLoad chooseChannelStore(channelStore);
}  // namespace
