// Generic-text mappings of the Win32 subset, for an 8-bit (non-Unicode) build.
#pragma once

#ifndef _T
#define _T(x) x
#endif
#ifndef _TEXT
#define _TEXT(x) x
#endif
