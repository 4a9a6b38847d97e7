// The gradient's stored form, shared by .OG files and scene chunks: every number a 32-bit
// little-endian signed integer, a key as position, red, green and blue in 16 bytes.
#pragma once

#include <cstdint>

#include "engine/gradient.h"

constexpr int kStoredIntBytes = 4;
constexpr int kStoredKeyBytes = 16;

inline void EncodeStoredInt(int32_t v, uint8_t* out) {
  for (int i = 0; i < 4; i++) out[i] = uint8_t(uint32_t(v) >> (8 * i));
}

inline int32_t DecodeStoredInt(const uint8_t* in) {
  return int32_t(uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24);
}

inline void EncodeStoredKey(const GradientKey& k, uint8_t* out) {
  EncodeStoredInt(k.position, out);
  EncodeStoredInt(k.red, out + 4);
  EncodeStoredInt(k.green, out + 8);
  EncodeStoredInt(k.blue, out + 12);
}

inline GradientKey DecodeStoredKey(const uint8_t* in) {
  return {DecodeStoredInt(in), DecodeStoredInt(in + 4), DecodeStoredInt(in + 8), DecodeStoredInt(in + 12)};
}
