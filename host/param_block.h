// The map's parameter block: fifteen parameters reached by identifier.
#pragma once

#include "host/host_api.h"

// The values don't follow the row order of kVelmaraParams: pb_seed2 is 3 but stands in row 5, so
// look rows up with FindParamRow.
enum VelmaraParamID {
  pb_seed1 = 0,
  pb_uscale = 1,
  pb_vscale = 2,
  pb_seed2 = 3,
  pb_coverage = 4,
  pb_layercount = 5,
  pb_layer1type = 6,
  pb_layer2type = 7,
  pb_ushift = 8,
  pb_vshift = 9,
  pb_curvyness = 10,
  pb_transtype = 11,
  pb_interpolate = 12,
  pb_reverse = 13,
  pb_notrans = 14,
};

constexpr BlockID kVelmaraBlockID = 0;
// Also sizes kVelmaraParams.
constexpr int kVelmaraParamCount = 15;

extern ParamBlockDesc2 velmaraParamBlockDesc;
