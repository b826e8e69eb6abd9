// SystemParametersInfoW: the non-client metrics of the OS profile.
#include <cstring>

#include "internal.h"
#include "rx/paths.h"
#include "rx/wstr.h"

// Answers one action, SPI_GETNONCLIENTMETRICS, from fixed numbers plus the MessageFont setting;
// every other action fails with ERROR_INVALID_PARAMETER. Built without RX_HAVE_NONCLIENTMETRICS,
// every call fails that way.
BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT) {
#ifndef RX_HAVE_NONCLIENTMETRICS
    (void)uiAction;
    (void)uiParam;
    (void)pvParam;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
#else
    if (uiAction != SPI_GETNONCLIENTMETRICS || !pvParam) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* m = static_cast<NONCLIENTMETRICSW*>(pvParam);
    // The structure's own cbSize must match exactly, while uiParam may be 0 or that same size.
    if (m->cbSize != sizeof(NONCLIENTMETRICSW) || (uiParam && uiParam != sizeof(NONCLIENTMETRICSW))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // [System] NonClientMetrics=0: the call fails, as on a system that
    // cannot answer it.
    if (rx::SystemSetting(u"NonClientMetrics") == u"0") {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string face = rx::SystemSetting(u"MessageFont");
    if (face.empty()) face = u"Tahoma";
    // Clears all that follows cbSize, so the caller's size survives and fields not set below read
    // as zero.
    std::memset(reinterpret_cast<BYTE*>(m) + sizeof m->cbSize, 0, sizeof *m - sizeof m->cbSize);
    m->iBorderWidth = 1;
    m->iScrollWidth = m->iScrollHeight = 16;
    m->iCaptionWidth = m->iCaptionHeight = 18;
    m->iSmCaptionWidth = m->iSmCaptionHeight = 12;
    m->iMenuWidth = m->iMenuHeight = 18;
    for (LOGFONTW* f : {&m->lfCaptionFont, &m->lfSmCaptionFont, &m->lfMenuFont, &m->lfStatusFont, &m->lfMessageFont}) {
        // A negative height means character height without internal leading; 11 pixels are about 8
        // points at 96 dpi.
        f->lfHeight = -11;
        f->lfWeight = 400;
        rx::WCopy(f->lfFaceName, LF_FACESIZE, face);
    }
    // Must follow the loop, which sets 400 everywhere.
    m->lfCaptionFont.lfWeight = 700;
    return TRUE;
#endif
}
