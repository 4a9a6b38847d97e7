// Paeth's filter: its predictor, and the filter over vectors of bytes, written once for each
// instruction set's lanes L (Load, Store, Zero and the 8- and 16-bit operations below).
// Internal linkage and intrinsics only, since each file builds it for its own instruction set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace {

// The predictor: whichever of left, above and above-left is nearest to left + above -
// above-left, in that order where they tie.
inline uint8_t PaethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// A row, L::kBytes at a time while they last, the rest a byte at a time.
template <class L>
void PaethFilterVectors(uint8_t* out, const uint8_t* cur, const uint8_t* above, size_t n, size_t pixel) {
  // The first pixel has nothing to its left: its predictor is the byte above.
  size_t i = 0;
  for (; i < n && i < pixel; i++) out[i] = uint8_t(cur[i] - above[i]);
  using V = typename L::V;
  const V zero = L::Zero();
  // In 16 bits: pa = |b - c|, pb = |a - c|, pc = |(a - c) + (b - c)|; ties go a, then b.
  auto half = [&](V a, V b, V c) {
    const V db = L::Sub16(b, c), da = L::Sub16(a, c);
    const V pa = L::Max16(db, L::Sub16(zero, db));
    const V pb = L::Max16(da, L::Sub16(zero, da));
    const V s = L::Add16(da, db);
    const V pc = L::Max16(s, L::Sub16(zero, s));
    const V notA = L::Or(L::Gt16(pa, pb), L::Gt16(pa, pc));
    const V notB = L::Gt16(pb, pc);
    const V bc = L::Or(L::AndNot(notB, b), L::And(notB, c));
    return L::Or(L::AndNot(notA, a), L::And(notA, bc));
  };
  for (; i + L::kBytes <= n; i += L::kBytes) {
    const V x = L::Load(cur + i), a = L::Load(cur + i - pixel);
    const V b = L::Load(above + i), c = L::Load(above + i - pixel);
    // Unpacking and packing both keep to each 128-bit lane, so the bytes come back in order.
    const V lo = half(L::Low8(a, zero), L::Low8(b, zero), L::Low8(c, zero));
    const V hi = half(L::High8(a, zero), L::High8(b, zero), L::High8(c, zero));
    L::Store(out + i, L::Sub8(x, L::Pack16(lo, hi)));
  }
  for (; i < n; i++) out[i] = uint8_t(cur[i] - PaethPredictor(cur[i - pixel], above[i], above[i - pixel]));
}

}  // namespace
