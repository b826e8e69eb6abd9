// gdi32.dll: the calls programs look up by name at run time (the layout of a
// device context, which older systems lack).
#include "rx/winuser.h"
#include "windowsname.h"

DWORD Gdi32SetLayout(HDC hdc, DWORD layout) RX_WINDOWS_NAME(SetLayout);
DWORD Gdi32SetLayout(HDC hdc, DWORD layout) { return SetLayout(hdc, layout); }

DWORD Gdi32GetLayout(HDC hdc) RX_WINDOWS_NAME(GetLayout);
DWORD Gdi32GetLayout(HDC hdc) { return GetLayout(hdc); }
