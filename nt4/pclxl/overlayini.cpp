// The overlay record of a kernel renderer's document, from the driver's INI
// file: the kernel has no file to measure and no prompt to show, so the
// installed configuration names the file, its mode and its size.
#include <cstring>

#include "pclxl/xlruntime.h"
#include "renderfw/renderfw.h"

void XlOverlayFromIni(XLPDEV* p) {
    OVERLAYREC& o = p->overlay;
    // The overlay number in decimal digits, widened as code page 1252 text.
    char digits[4] = {};
    int n = 0;
    char rev[3];
    unsigned v = p->rdm.bOverlayIndex;
    do {
        rev[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    for (int i = 0; i < n; ++i) digits[i] = rev[n - 1 - i];
    WCHAR wszKey[4] = {};
    EngMultiByteToWideChar(1252, wszKey, sizeof(wszKey) - sizeof(WCHAR), digits, n);
    const WCHAR* ini = p->wszIniPath;
    HV_GETPRIVATEPROFILESTRING(u"Overlays", wszKey, u"", o.wszPath, 260, ini);
    o.wszPath[259] = 0;
    // The mode field holds 8 bits.
    o.bMode = static_cast<BYTE>(HV_GETPRIVATEPROFILEINT(u"Overlays", u"OverlayMode", 0, ini));
    o.cbFile = static_cast<DWORD>(HV_GETPRIVATEPROFILEINT(u"Overlays", u"OverlaySize", 0, ini));
}
