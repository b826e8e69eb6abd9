// A library that calls the user-mode GDI of the engine library (a device
// context, a selected object, a line of text) instead of its Eng services.
// The kernel-image check must refuse it.
#include "rx/wingdi.h"

extern "C" __attribute__((visibility("default"))) int RxUserGdiImageWork(LPCWSTR device) {
    HDC dc = CreateDCW(nullptr, device, nullptr, nullptr);
    if (!dc) return 0;
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    const BOOL drawn = TextOutW(dc, 0, 0, u"x", 1);
    SelectObject(dc, old);
    DeleteDC(dc);
    return drawn ? 1 : 0;
}
