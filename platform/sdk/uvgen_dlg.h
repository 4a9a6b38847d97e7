// The standard UV generator's own rollup, "Coordinates": offsets, tiling and angle, shown in
// the material editor when one is given and bound to the generator both ways.
#pragma once

#include <windows.h>

#include "platform/sdk/mtl_base.h"

class IMtlParams;

// A page without a window when imp is null or the page cannot be built.
ParamDlg* CreateStdUVGenDlg(StdUVGen* gen, HWND hwMtlEdit, IMtlParams* imp);
