// Each parameter's facts in one row: its identifier, the names it goes by, its rollup label
// and the setting that Update fills. The block descriptor (param_block.cpp) takes its names
// and labels from here; defaults and ranges stay in the descriptor, where the host reads them.
#pragma once

#include <cstdint>

#include "engine/pattern.h"
#include "host/param_block.h"
#include "resources/resource.h"

struct VelmaraParamRow {
  VelmaraParamID id;
  const char* shortName;     // the identifier without its prefix: "uscale"
  const char* internalName;  // the descriptor's name: "U Scale"
  int labelId;               // string of the rollup's label
  // The setting Update fills: exactly one of the two is set, by the parameter's type.
  float PatternSettings::*floatSetting;
  int32_t PatternSettings::*intSetting;
};

// In the order Update reads them.
// clang-format off
inline constexpr VelmaraParamRow kVelmaraParams[kVelmaraParamCount] = {
  {pb_seed1,       "seed1",       "Seed 1",                   IDS_SEED1,             &PatternSettings::seed1,     nullptr},
  {pb_uscale,      "uscale",      "U Scale",                  IDS_USCALE,            &PatternSettings::uScale,    nullptr},
  {pb_vscale,      "vscale",      "V Scale",                  IDS_VSCALE,            &PatternSettings::vScale,    nullptr},
  {pb_ushift,      "ushift",      "U Shift",                  IDS_USHIFT,            &PatternSettings::uShift,    nullptr},
  {pb_vshift,      "vshift",      "V Shift",                  IDS_VSHIFT,            &PatternSettings::vShift,    nullptr},
  {pb_seed2,       "seed2",       "Seed 2",                   IDS_SEED2,             &PatternSettings::seed2,     nullptr},
  {pb_coverage,    "coverage",    "Coverage",                 IDS_COVERAGE,          &PatternSettings::coverage,  nullptr},
  {pb_layercount,  "layercount",  "Layer Count",              IDS_LAYER_COUNT,       nullptr, &PatternSettings::layerCount},
  {pb_layer1type,  "layer1type",  "Layer 1 Type",             IDS_LAYER1_TYPE,       nullptr, &PatternSettings::layer1Type},
  {pb_layer2type,  "layer2type",  "Layer 2 Type",             IDS_LAYER2_TYPE,       nullptr, &PatternSettings::layer2Type},
  {pb_curvyness,   "curvyness",   "Curvyness",                IDS_CURVYNESS,         &PatternSettings::curvyness, nullptr},
  {pb_transtype,   "transtype",   "Transparency Type",        IDS_TRANSPARENCY_TYPE, nullptr, &PatternSettings::transparencyType},
  {pb_interpolate, "interpolate", "Interpolate Transparency", IDS_INTERPOLATE,       nullptr, &PatternSettings::interpolate},
  {pb_reverse,     "reverse",     "Reverse Gradient",         IDS_REVERSE,           nullptr, &PatternSettings::reverse},
  {pb_notrans,     "notrans",     "No Transparency",          IDS_NO_TRANSPARENCY,   nullptr, &PatternSettings::noTransparency},
};
// clang-format on

// The row of a parameter of this module; null for any other identifier.
constexpr const VelmaraParamRow* FindParamRow(int id) {
  for (const VelmaraParamRow& row : kVelmaraParams)
    if (row.id == id) return &row;
  return nullptr;
}
