// The common controls of the Win32 subset: only their initialisation is used.
#pragma once

#include <windows.h>

#ifndef RC_INVOKED
extern "C" {
void WINAPI InitCommonControls(void);
}
#endif
