// The stand-in host's noise: a table of entry points (table.h) made from the kernels for one
// instruction set's lanes. Included only by the file that builds each table.
#pragma once

#include "platform/sdk/noise/one_point.h"
#include "platform/sdk/noise/rows.h"
#include "platform/sdk/noise/table.h"

namespace {

// Rows in T; one point's octaves in L4 (four at a time) and L8 (eight), noise4 in P4. R
// (a Rows) may choose its options.
template <class T, class L4, class L8, class P4, class R = Rows<T>>
constexpr NoiseKernels MakeNoiseKernels() {
  using O = OnePoint<OctaveLanes<L4, 4>, OctaveLanes<L8, 8>, P4>;
  return {R::Noise3,  R::Noise4,  R::Turbulence, R::FBm,
          O::Noise3,  O::Noise4,  O::Turbulence,  O::FBm1};
}

}  // namespace
