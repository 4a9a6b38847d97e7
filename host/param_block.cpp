// The module's two static descriptors. C++ orders the construction of static objects only
// within one file, and the block descriptor attaches itself to the class descriptor while
// it is built, so both are defined here, the class descriptor first. Unloading destroys
// them in the reverse order. The colour constants that evaluation uses are constant-
// initialised and so exist before either.
#include "host/param_block.h"

#include "host/param_table.h"
#include "host/plugin.h"
#include "resources/resource.h"

VelmaraClassDesc velmaraClassDesc;

// A parameter's identifier, name, type, flags and label, its name and label from its row.
#define VELMARA_PARAM(id, type, flags) id, FindParamRow(id)->internalName, type, flags, FindParamRow(id)->labelId

// clang-format off
ParamBlockDesc2 velmaraParamBlockDesc(
    kVelmaraBlockID, "VornTexmap parameters", 0, &velmaraClassDesc, P_AUTO_CONSTRUCT + P_AUTO_UI,
    // reference number of the block in the map
    0,
    // rollup: template, title, test flags, rollup flags, user dialog procedure
    IDD_VELMARA, IDS_PARAMS, 0, 0, nullptr,

    VELMARA_PARAM(pb_seed1, TYPE_FLOAT, P_ANIMATABLE),
      p_default, 20.0f,
      p_range, 0.0f, 9000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_SEED1_EDIT, IDC_SEED1_SPIN, 0.01f,
      end,
    VELMARA_PARAM(pb_uscale, TYPE_FLOAT, P_ANIMATABLE),
      p_default, 10.0f,
      p_range, 0.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_USCALE_EDIT, IDC_USCALE_SPIN, 0.1f,
      end,
    VELMARA_PARAM(pb_vscale, TYPE_FLOAT, P_ANIMATABLE),
      p_default, 10.0f,
      p_range, 0.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_VSCALE_EDIT, IDC_VSCALE_SPIN, 0.1f,
      end,
    VELMARA_PARAM(pb_ushift, TYPE_FLOAT, P_ANIMATABLE),
      p_default, 0.0f,
      p_range, -1000.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_USHIFT_EDIT, IDC_USHIFT_SPIN, 0.1f,
      end,
    VELMARA_PARAM(pb_vshift, TYPE_FLOAT, P_ANIMATABLE),
      p_default, 0.0f,
      p_range, -1000.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_VSHIFT_EDIT, IDC_VSHIFT_SPIN, 0.1f,
      end,
    VELMARA_PARAM(pb_seed2, TYPE_FLOAT, P_ANIMATABLE),
      p_default, 20.0f,
      p_range, 0.0f, 9000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_SEED2_EDIT, IDC_SEED2_SPIN, 0.05f,
      end,
    VELMARA_PARAM(pb_coverage, TYPE_FLOAT, P_ANIMATABLE),
      p_default, 5.0f,
      p_range, 0.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_COVERAGE_EDIT, IDC_COVERAGE_SPIN, 0.05f,
      end,
    VELMARA_PARAM(pb_layercount, TYPE_INT, 0),
      p_default, 1,
      p_ui, TYPE_RADIO, 2, IDC_SINGLE, IDC_DOUBLE,
      p_vals, 0, 1,
      end,
    VELMARA_PARAM(pb_layer1type, TYPE_INT, 0),
      p_default, 1,
      p_ui, TYPE_RADIO, 3, IDC_L1_SIMPLE, IDC_L1_BLOTCHY, IDC_L1_CURVY,
      p_vals, 0, 1, 2,
      end,
    VELMARA_PARAM(pb_layer2type, TYPE_INT, 0),
      p_default, 2,
      p_ui, TYPE_RADIO, 3, IDC_L2_SIMPLE, IDC_L2_BLOTCHY, IDC_L2_CURVY,
      p_vals, 0, 1, 2,
      end,
    VELMARA_PARAM(pb_curvyness, TYPE_FLOAT, P_ANIMATABLE),
      p_default, 5.0f,
      p_range, 0.0f, 1000.0f,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_CURVYNESS_EDIT, IDC_CURVYNESS_SPIN, 0.1f,
      p_enabled, FALSE,
      end,
    VELMARA_PARAM(pb_transtype, TYPE_INT, 0),
      p_default, 1,
      p_ui, TYPE_RADIO, 2, IDC_TRANS_WHITE, IDC_TRANS_BLACK,
      p_vals, 0, 1,
      end,
    VELMARA_PARAM(pb_reverse, TYPE_BOOL, 0),
      p_default, FALSE,
      p_ui, TYPE_SINGLECHEKBOX, IDC_REVERSE,
      end,
    VELMARA_PARAM(pb_interpolate, TYPE_BOOL, 0),
      p_default, TRUE,
      p_ui, TYPE_SINGLECHEKBOX, IDC_INTERPOLATE,
      end,
    VELMARA_PARAM(pb_notrans, TYPE_BOOL, 0),
      p_default, TRUE,
      p_ui, TYPE_SINGLECHEKBOX, IDC_NO_TRANSPARENCY,
      end,
    end);
// clang-format on
