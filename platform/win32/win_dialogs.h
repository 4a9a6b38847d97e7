// Dialogs and their controls in the Win32 stand-in (windows.h includes it).
#ifndef VELMARA_PLATFORM_WIN32_WIN_DIALOGS_H
#define VELMARA_PLATFORM_WIN32_WIN_DIALOGS_H

#include "win_base.h"

// Dialog styles.
#define DS_ABSALIGN 0x01
#define DS_SYSMODAL 0x02
#define DS_3DLOOK 0x04
#define DS_FIXEDSYS 0x08
#define DS_NOFAILCREATE 0x10
#define DS_LOCALEDIT 0x20
#define DS_SETFONT 0x40
#define DS_MODALFRAME 0x80
#define DS_NOIDLEMSG 0x100
#define DS_SETFOREGROUND 0x200
#define DS_CONTROL 0x400
#define DS_CENTER 0x800
#define DS_CENTERMOUSE 0x1000
#define DS_CONTEXTHELP 0x2000
// Two bits, 0x40 | 0x08 = 0x48. A nonzero result from a bit test also matches DS_SETFONT alone, so
// compare the masked value with DS_SHELLFONT itself.
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// Button styles, notifications and states.
#define BS_PUSHBUTTON 0x00000000
// The types up to BS_OWNERDRAW are numbers held in the low four bits, not flags to combine:
// BS_AUTOCHECKBOX is 3, which is also BS_DEFPUSHBUTTON | BS_CHECKBOX. Mask with BS_TYPEMASK and
// compare for equality.
#define BS_DEFPUSHBUTTON 0x00000001
#define BS_CHECKBOX 0x00000002
#define BS_AUTOCHECKBOX 0x00000003
#define BS_RADIOBUTTON 0x00000004
#define BS_3STATE 0x00000005
#define BS_AUTO3STATE 0x00000006
#define BS_GROUPBOX 0x00000007
#define BS_USERBUTTON 0x00000008
#define BS_AUTORADIOBUTTON 0x00000009
#define BS_PUSHBOX 0x0000000A
#define BS_OWNERDRAW 0x0000000B
#define BS_TYPEMASK 0x0000000F
#define BS_LEFTTEXT 0x00000020
#define BS_TEXT 0x00000000
#define BS_ICON 0x00000040
#define BS_BITMAP 0x00000080
#define BS_LEFT 0x00000100
#define BS_RIGHT 0x00000200
// Both horizontal bits together, 0x100 | 0x200, so a test for BS_LEFT alone also succeeds on a
// centred button. BS_VCENTER is built from BS_TOP and BS_BOTTOM in the same way.
#define BS_CENTER 0x00000300
#define BS_TOP 0x00000400
#define BS_BOTTOM 0x00000800
#define BS_VCENTER 0x00000C00
#define BS_PUSHLIKE 0x00001000
#define BS_MULTILINE 0x00002000
#define BS_NOTIFY 0x00004000
#define BS_FLAT 0x00008000
#define BS_RIGHTBUTTON BS_LEFTTEXT

#define BN_CLICKED 0
#define BN_DOUBLECLICKED 5
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
// The check state takes the low two bits, while BST_PUSHED and BST_FOCUS are separate flags. A
// checked button held down reads 0x0001 | 0x0004 = 0x0005, so mask before comparing.
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008

// Static styles and notifications.
#define SS_LEFT 0x00000000
#define SS_CENTER 0x00000001
#define SS_RIGHT 0x00000002
#define SS_ICON 0x00000003
#define SS_BLACKRECT 0x00000004
#define SS_GRAYRECT 0x00000005
#define SS_WHITERECT 0x00000006
#define SS_BLACKFRAME 0x00000007
#define SS_GRAYFRAME 0x00000008
#define SS_WHITEFRAME 0x00000009
#define SS_USERITEM 0x0000000A
#define SS_SIMPLE 0x0000000B
#define SS_LEFTNOWORDWRAP 0x0000000C
#define SS_OWNERDRAW 0x0000000D
#define SS_BITMAP 0x0000000E
#define SS_ENHMETAFILE 0x0000000F
#define SS_ETCHEDHORZ 0x00000010
#define SS_ETCHEDVERT 0x00000011
#define SS_ETCHEDFRAME 0x00000012
// Five bits wide, unlike the four of BS_TYPEMASK, because the etched types run up to 0x12. With a
// four-bit mask SS_ETCHEDFRAME would read as 0x02, which is SS_RIGHT.
#define SS_TYPEMASK 0x0000001F
#define SS_NOPREFIX 0x00000080
#define SS_NOTIFY 0x00000100
#define SS_CENTERIMAGE 0x00000200
#define SS_RIGHTJUST 0x00000400
#define SS_SUNKEN 0x00001000
#define STN_CLICKED 0
#define STN_DBLCLK 1

// Edit styles and notifications.
#define ES_LEFT 0x0000
#define ES_CENTER 0x0001
#define ES_RIGHT 0x0002
#define ES_MULTILINE 0x0004
#define ES_UPPERCASE 0x0008
#define ES_LOWERCASE 0x0010
#define ES_PASSWORD 0x0020
#define ES_AUTOVSCROLL 0x0040
#define ES_AUTOHSCROLL 0x0080
#define ES_NOHIDESEL 0x0100
#define ES_READONLY 0x0800
#define ES_WANTRETURN 0x1000
#define ES_NUMBER 0x2000
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5

// Dialog window longs, and dialog results.
#define DWLP_MSGRESULT 0
// These are byte offsets into the window's extra bytes, spaced 8 apart to hold 64-bit pointers.
// The longs in window.cpp bounds-check them, so reaching DWLP_USER takes a class with at least 16
// + 8 = 24 extra bytes.
#define DWLP_DLGPROC 8
#define DWLP_USER 16
#define IDOK 1
#define IDCANCEL 2

#ifndef RC_INVOKED

extern "C" {

// Dialogs and their controls.
HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Supplies 0 as the init parameter, the value a dialog procedure receives as lParam of
// WM_INITDIALOG.
#define CreateDialogA(i, t, p, f) CreateDialogParamA(i, t, p, f, 0)
LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect);
LONG WINAPI GetDialogBaseUnits(void);
BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton,
                             int nIDCheckButton);
BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);
#define CreateDialogParam CreateDialogParamA
#define CreateDialog CreateDialogA
#define DefDlgProc DefDlgProcA

}  // extern "C"

#endif  // RC_INVOKED

#endif  // VELMARA_PLATFORM_WIN32_WIN_DIALOGS_H
