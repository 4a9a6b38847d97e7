// The maps of one surface as velmara serve shows and downloads them. Until the render
// command makes every map in one pass, each comes from today's channels: normal from bump,
// height from value, mask from the colour's alpha. This file is the one place that changes
// when it does.
#pragma once

#include <string>

#include "platform/sdk/mtl_base.h"

struct ServeMapKind {
  const char* name;  // as the page and the download's file name give it
  int channel;       // a MapChannel
  bool alpha;        // the colour's alpha, as grey
};
// The kind named, or nullptr. color, normal, height and mask are the surface's maps; mono,
// value and bump the render command's channels of the same names.
const ServeMapKind* ServeMapNamed(const std::string& name);
// "color, normal, height, mask, mono, value or bump", for a message.
std::string ServeMapNames();

// The map as it is (its Update done by the caller) at width by height: a PNG in memory at 8
// or 16 bits, or an EXR of half floats made in the private folder tempDir and read back; a
// seamless tile as render --tile makes it when tile.
std::string ServeMapPicture(Texmap* map, const ServeMapKind& kind, int width, int height, const std::string& format,
                            const std::string& tempDir, bool tile = false);

// A download's name: the scene's name without its folder and extension, the map's name and
// the format's extension (rock_normal.png); characters a file name should not hold become _.
std::string ServeDownloadName(const std::string& scene, const std::string& map, const std::string& ext);
