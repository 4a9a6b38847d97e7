// The shaders of velmara render: the map at given (u, v) points through its UV generator,
// as a renderer's shading points reach it.
#pragma once

#include <memory>

#include "platform/sdk/mtl_base.h"
#include "tools/velmara/tile_render.h"

// value is the pattern's gradient position itself, the continuous height behind the colour;
// heights is that value and then the same before its clamp to 0..1, two floats a point, for
// the height's slope where the clamp leaves it flat.
enum class MapChannel { color, mono, bump, value, heights };

// Floats per point: colour red, green, blue, alpha as the map gives them (straight alpha);
// mono and value one; bump the surface normal before it is made unit length
// (-scale · du, -scale · dv, 1), so that samples of a pixel can be averaged first.
int ChannelValues(MapChannel c);
// How a pixel's samples are averaged in that channel.
Combine ChannelCombine(MapChannel c);

struct MapShaderSetup {
  Texmap* map = nullptr;
  MapChannel channel = MapChannel::color;
  TimeValue time = 0;
  float du = 1.0f, dv = 1.0f;  // a sample's footprint, handed on in the shading context
  float bumpScale = 0.05f;
  // Whole rows through the map's row interface where it offers one; false shades every
  // point through EvalColor, EvalMono or EvalNormalPerturb. Both give the same values.
  bool rows = true;
  // Seamless tiles (seamless.h): the value made periodic over periodU by periodV, every
  // channel then taken from it; 0 for the map as it is. tileMean is TiledValueMean's.
  float periodU = 0.0f, periodV = 0.0f;
  float tileMean = 0.0f;
};

// One thread's shader; every thread shades the same map, as a renderer does. Null when the
// map cannot give the channel (value and tiles need the map's row interface).
std::unique_ptr<PointShader> MakeMapShader(const MapShaderSetup& setup);
