#include "tools/velmara/normal_row.h"

#include "tools/velmara/tile_render.h"

#include "tools/velmara/normal_row_lanes.h"

namespace {

// The plain row: a pixel at a time.
void NormalsScalar(const HeightRows& a, int count, float scale, float twoDu, float twoDv, float* out) {
  for (int x = 0; x < count; x++, out += 3) {
    float dx, dy;
    HeightSlope(a, x, dx, dy);
    // 0 + as in a pixel's sum of samples: the same zero's sign.
    out[0] = 0.0f + -scale * (dx / twoDu), out[1] = 0.0f + -scale * (dy / twoDv), out[2] = 1.0f;
    NormaliseNormal(out);
  }
}


}  // namespace

extern const NormalRowKernels kNormalRowScalar = {NormalsScalar};
#if defined(__SSE2__)
extern const NormalRowKernels kNormalRowSse2 = {Normals<Sse2Lanes>};
#if defined(__x86_64__) || defined(__i386__)
constinit CpuDispatch<NormalRowKernels> normalRow(&kNormalRowSse2, &kNormalRowAvx2, &kNormalRowAvx512);
#else
constinit CpuDispatch<NormalRowKernels> normalRow(&kNormalRowSse2, nullptr, nullptr);
#endif
#else
constinit CpuDispatch<NormalRowKernels> normalRow(&kNormalRowScalar, nullptr, nullptr);
#endif

namespace {
const ChooseAtLoad chooseNormalRow(normalRow);
}  // namespace
