// Float-to-integer truncation that stays defined for any value: C++ leaves int32_t(v)
// undefined for NaN and out-of-range values, which stored data may hold.
#pragma once

#include <cstdint>

// Toward zero; NaN gives 0, out-of-range values saturate. Floats convert to double exactly,
// so this serves both.
inline int32_t TruncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}
