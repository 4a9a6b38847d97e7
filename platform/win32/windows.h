// The Win32 subset that Velmara uses, for builds where Windows is not the platform.
// Names, signatures, constants and behaviour follow the real API (ANSI forms), so the same
// code compiles against the real headers. Under RC_INVOKED only the constants are seen, so
// resource scripts can include this header as they include the real one.
#pragma once

// By area, each with its constants outside RC_INVOKED and the rest inside. The parts have
// include guards: #pragma once would leave a line in every preprocessed resource script.
#include "win_base.h"
#include "win_user.h"
#include "win_gdi.h"
#include "win_dialogs.h"

#ifndef RC_INVOKED
#include <commdlg.h>
#endif  // RC_INVOKED
