// Window styles the dialog templates of the Setup page's dialogs share.
#pragma once

#include "rx/commctrl.h"
#include "rx/winuser.h"

namespace rxpi::dlgstyle {

// Combines the window styles for the dialog templates, mostly on top of two bases: a visible child
// window, and the same with a tab stop.
constexpr DWORD C = WS_CHILD | WS_VISIBLE;
constexpr DWORD TAB = C | WS_TABSTOP;
constexpr DWORD LABEL = C | SS_LEFT;
constexpr DWORD GROUP = C | BS_GROUPBOX;
constexpr DWORD COMBO = TAB | CBS_DROPDOWNLIST | WS_VSCROLL;
constexpr DWORD ODCOMBO = COMBO | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
constexpr DWORD CHECK = TAB | BS_AUTOCHECKBOX;
constexpr DWORD RADIO = TAB | BS_AUTORADIOBUTTON;
constexpr DWORD PUSH = TAB | BS_PUSHBUTTON;
constexpr DWORD DEFPUSH = TAB | BS_DEFPUSHBUTTON;
constexpr DWORD EDIT = TAB | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD SPIN = C | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
// Leaves out WS_VISIBLE, so the control starts hidden and stays so until code shows it with
// ShowWindow.
constexpr DWORD HIDDEN = WS_CHILD | SS_LEFT;
constexpr DWORD OWNERBTN = C | BS_OWNERDRAW;
constexpr DWORD FRAME = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

}  // namespace rxpi::dlgstyle
