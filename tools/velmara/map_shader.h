// The shaders of velmara render: one shading point per pixel, at the pixel's centre, through
// the map's UV generator; u grows to the right, v upwards, so row 0 lies near v = 1.
#pragma once

#include <memory>

#include "platform/sdk/mtl_base.h"
#include "tools/velmara/tile_render.h"

enum class MapChannel { color, mono, bump };

struct MapShaderSetup {
  Texmap* map = nullptr;
  MapChannel channel = MapChannel::color;
  int width = 0, height = 0;
  TimeValue time = 0;
  float bumpScale = 1.0f;
  // Whole rows through the map's row interface where it offers one; false shades every
  // pixel through EvalColor, EvalMono or EvalNormalPerturb. Both give the same bytes.
  bool rows = true;
  // 32-bit float channels (colour RGBA, mono Y, bump the normal as RGB in [0, 1]) instead
  // of 8-bit ones, a point at a time.
  bool floats = false;
};

// One thread's shader; every thread shades the same map, as a renderer does.
std::unique_ptr<RowShader> MakeMapShader(const MapShaderSetup& setup);
