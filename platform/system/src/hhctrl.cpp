// hhctrl.ocx: HTML Help (HtmlHelpW of the dialog layer).
#include "rx/htmlhelp.h"
#include "windowsname.h"

HWND HhctrlHtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data) RX_WINDOWS_NAME(HtmlHelpW);
HWND HhctrlHtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data) {
    return HtmlHelpW(caller, file, command, data);
}
