// The system colours: the classic Windows 2000 scheme.
#include "rx/userres.h"

// The position in the table is the COLOR_ index, so entries must keep their order: COLOR_WINDOW,
// 5, gives white.
DWORD GetSysColor(int nIndex) {
    static const COLORREF colors[] = {
        RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
    };
    // The 25 entries allow 0 to 24. Others give 0, which is also black, as at index 6.
    if (nIndex < 0 || nIndex >= static_cast<int>(sizeof(colors) / sizeof(colors[0]))) return 0;
    return colors[nIndex];
}
