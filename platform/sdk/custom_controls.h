// The host's custom controls: InitCustomControls registers the window classes that the
// module's dialogs name, "CustEdit" (an edit field) and "SpinnerControl".
#pragma once

#include <windows.h>

void InitCustomControls(HINSTANCE hInst);
