// A picture of a map written as velmara render writes it: a streamed PNG at 8 or 16 bits, or
// an OpenEXR file, from the map's own shading on several threads.
#pragma once

#include <string>
#include <vector>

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
// PNG: colour RGBA with straight alpha (marked sRGB), mono and value grey, bump RGB from
// 0.5 · n + 0.5. EXR: R, G, B scene-linear and premultiplied, and A, for colour; Y for mono
// and value, the normal's R, G, B in -1..1 for bump (data, as they are). Throws ToolError, and leaves the target as it was, on failure.
void WriteMapPicture(Texmap* map, const MapPicture& picture, TimeValue t, const std::string& path);

// The maps of one surface. color: the colour channel (RGBA); normal: the height's normal
// (RGB, 0.5 n + 0.5 in a PNG; where the height is flat only by the pattern's clamp, the
// slope of the value before it), not the bump channel's, which follows the mono value;
// height: the value channel; mask: the colour's alpha as grey.
enum class SurfaceMap { color, normal, height, mask };
const char* SurfaceMapName(SurfaceMap m);
bool ParseSurfaceMap(const std::string& name, SurfaceMap& m);

struct SurfaceMapTarget {
  SurfaceMap map = SurfaceMap::color;
  std::string path;      // written through the file replacer; "-" is standard output (PNG)
  bool exr = false;
  bool float32 = false;  // EXR: 32-bit floats instead of half
  int depth = 8;         // PNG: 8 or 16 bits a channel
};

// Writes each target's map of the one surface, the map as it is after its Update at t: the
// pattern evaluated once per sample for all of them, every file streamed at the same time
// (never a whole plane held). From picture: grid, tile, bumpScale, flipGreen (the normal),
// threads; its channel, exr, depth and float32 are not read. Throws ToolError on failure:
// PNGs are all replaced or none is; an EXR target is left as it was unless its own file was
// already complete.
void WriteSurfaceMaps(Texmap* map, const MapPicture& picture, const std::vector<SurfaceMapTarget>& targets, TimeValue t);

// Pieces that both writers share.
MapShaderSetup MapSetup(Texmap* map, const MapPicture& picture, TimeValue t);
// A row of the channel's floats as the EXR's channels, one after the other (colour decoded
// from sRGB to linear and premultiplied; flipGreen negates the normal's green).
void StoreExrRow(MapChannel channel, bool flipGreen, const float* row, int width, float* out);
// The sRGB transfer function undone: an 8-bit colour's k/255 as the linear light it stands for.
float SrgbToLinear(float c);
// Green of a stored RGB row the other way up (8 or 16 bits).
void FlipGreen(uint8_t* row, int width, int depth);
