// The module's two static descriptors. C++ orders the construction of static objects only
// within one file, and the block descriptor attaches itself to the class descriptor while
// it is built, so both are defined here, the class descriptor first. Unloading destroys
// them in the reverse order. The colour constants that evaluation uses are constant-
// initialised and so exist before either.
#include "host/param_block.h"

#include "host/plugin.h"
#include "resources/resource.h"

VelmaraClassDesc velmaraClassDesc;

// clang-format off
ParamBlockDesc2 velmaraParamBlockDesc(
    kVelmaraBlockID, "VornTexmap parameters", 0, &velmaraClassDesc, P_AUTO_CONSTRUCT + P_AUTO_UI,
    // reference number of the block in the map
    0,
    // rollup: template, title, test flags, rollup flags, user dialog procedure
    IDD_VELMARA, IDS_PARAMS, 0, 0, nullptr,

    pb_seed1, "Seed 1", TYPE_FLOAT, P_ANIMATABLE, IDS_SEED1,
      p_default, 20.0f,
      p_range, 0.0f, 9000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_SEED1_EDIT, IDC_SEED1_SPIN, 0.01f,
      end,
    pb_uscale, "U Scale", TYPE_FLOAT, P_ANIMATABLE, IDS_USCALE,
      p_default, 10.0f,
      p_range, 0.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_USCALE_EDIT, IDC_USCALE_SPIN, 0.1f,
      end,
    pb_vscale, "V Scale", TYPE_FLOAT, P_ANIMATABLE, IDS_VSCALE,
      p_default, 10.0f,
      p_range, 0.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_VSCALE_EDIT, IDC_VSCALE_SPIN, 0.1f,
      end,
    pb_ushift, "U Shift", TYPE_FLOAT, P_ANIMATABLE, IDS_USHIFT,
      p_default, 0.0f,
      p_range, -1000.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_USHIFT_EDIT, IDC_USHIFT_SPIN, 0.1f,
      end,
    pb_vshift, "V Shift", TYPE_FLOAT, P_ANIMATABLE, IDS_VSHIFT,
      p_default, 0.0f,
      p_range, -1000.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_VSHIFT_EDIT, IDC_VSHIFT_SPIN, 0.1f,
      end,
    pb_seed2, "Seed 2", TYPE_FLOAT, P_ANIMATABLE, IDS_SEED2,
      p_default, 20.0f,
      p_range, 0.0f, 9000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_SEED2_EDIT, IDC_SEED2_SPIN, 0.05f,
      end,
    pb_coverage, "Coverage", TYPE_FLOAT, P_ANIMATABLE, IDS_COVERAGE,
      p_default, 5.0f,
      p_range, 0.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_COVERAGE_EDIT, IDC_COVERAGE_SPIN, 0.05f,
      end,
    pb_layercount, "Layer Count", TYPE_INT, 0, IDS_LAYER_COUNT,
      p_default, 1,
      p_ui, TYPE_RADIO, 2, IDC_SINGLE, IDC_DOUBLE,
      p_vals, 0, 1,
      end,
    pb_layer1type, "Layer 1 Type", TYPE_INT, 0, IDS_LAYER1_TYPE,
      p_default, 1,
      p_ui, TYPE_RADIO, 3, IDC_L1_SIMPLE, IDC_L1_BLOTCHY, IDC_L1_CURVY,
      p_vals, 0, 1, 2,
      end,
    pb_layer2type, "Layer 2 Type", TYPE_INT, 0, IDS_LAYER2_TYPE,
      p_default, 2,
      p_ui, TYPE_RADIO, 3, IDC_L2_SIMPLE, IDC_L2_BLOTCHY, IDC_L2_CURVY,
      p_vals, 0, 1, 2,
      end,
    pb_curvyness, "Curvyness", TYPE_FLOAT, P_ANIMATABLE, IDS_CURVYNESS,
      p_default, 5.0f,
      p_range, 0.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_CURVYNESS_EDIT, IDC_CURVYNESS_SPIN, 0.1f,
      p_enabled, FALSE,
      end,
    pb_transtype, "Transparency Type", TYPE_INT, 0, IDS_TRANSPARENCY_TYPE,
      p_default, 1,
      p_ui, TYPE_RADIO, 2, IDC_TRANS_WHITE, IDC_TRANS_BLACK,
      p_vals, 0, 1,
      end,
    pb_reverse, "Reverse Gradient", TYPE_BOOL, 0, IDS_REVERSE,
      p_default, FALSE,
      p_ui, TYPE_SINGLECHEKBOX, IDC_REVERSE,
      end,
    pb_interpolate, "Interpolate Transparency", TYPE_BOOL, 0, IDS_INTERPOLATE,
      p_default, TRUE,
      p_ui, TYPE_SINGLECHEKBOX, IDC_INTERPOLATE,
      end,
    pb_notrans, "No Transparency", TYPE_BOOL, 0, IDS_NO_TRANSPARENCY,
      p_default, TRUE,
      p_ui, TYPE_SINGLECHEKBOX, IDC_NO_TRANSPARENCY,
      end,
    end);
// clang-format on
