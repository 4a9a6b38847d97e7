// A picture of a map written as velmara render writes it: a streamed PNG at 8 or 16 bits, or
// an OpenEXR file, from the map's own shading on several threads.
#pragma once

#include <string>

#include "platform/sdk/mtl_base.h"
#include "tools/velmara/map_shader.h"
#include "tools/velmara/tile_render.h"

struct MapPicture {
  MapChannel channel = MapChannel::color;
  SampleGrid grid;
  bool exr = false;
  bool float32 = false;    // EXR: 32-bit floats instead of half
  int depth = 8;           // PNG: 8 or 16 bits a channel
  bool flipGreen = false;  // bump: green down (DirectX) instead of up (OpenGL)
  float bumpScale = 0.05f;
  int threads = 1;
  bool progress = false;   // a progress line on stderr once it takes a while
  bool tile = false;       // seamless: the picture repeats over its own extent (seamless.h)
};

// Writes the map as it is after its Update at t (the time goes into the shading context).
// PNG: colour RGBA with straight alpha, mono and value grey, bump RGB from 0.5 · n + 0.5.
// EXR: R, G, B premultiplied and A for colour, Y for mono and value, the normal's R, G, B
// in -1..1 for bump. Throws ToolError, and leaves the target as it was, on failure.
void WriteMapPicture(Texmap* map, const MapPicture& picture, TimeValue t, const std::string& path);
