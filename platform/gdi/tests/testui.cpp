// The test printer-interface library RXTUI.DLL: DrvDocumentEvent logs every
// event (to the RXT_LOG file) and, as the driver's own library would, talks
// to the graphics library through ExtEscape and draws on the DC at ENDPAGE.
//   RXT_UI_FAIL=<event>   that event answers DOCUMENTEVENT_FAILURE
//   RXT_UI_DPI=<dpi>      CREATEDCPRE hands out a DEVMODE of that resolution
//   RXT_UI_STAMP=1        ENDPAGE draws a black 50 x 50 square at (10, 10)
#include <cstring>
#include <memory>

#include "rx/wingdi.h"
#include "testdriver.h"

namespace {

std::string Narrow(const WCHAR* w) {
    std::string s;
    for (; w && *w; ++w) s.push_back(*w < 0x80 ? static_cast<char>(*w) : '?');
    return s;
}

// The DEVMODE handed out at CREATEDCPRE (kept until CREATEDCPOST, as the
// event's contract says).
std::unique_ptr<uint8_t[]> g_devmode;

}  // namespace

RX_EXPORT int DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
    RxtLog("ev %d hdc=%d printer=%d cbIn=%lu cbOut=%lu", iEsc, hdc ? 1 : 0, hPrinter ? 1 : 0,
           static_cast<unsigned long>(cbIn), static_cast<unsigned long>(cbOut));
    if (const char* f = std::getenv("RXT_UI_FAIL"); f && std::atoi(f) == iEsc) return DOCUMENTEVENT_FAILURE;
    switch (iEsc) {
    case DOCUMENTEVENT_CREATEDCPRE: {
        auto* pre = static_cast<DOCEVENT_CREATEDCPRE*>(pvIn);
        if (cbIn != sizeof(DOCEVENT_CREATEDCPRE) || !pre || cbOut != sizeof(PDEVMODEW) || !pvOut) return -1;
        RxtLog("createdc %s %s ic=%d", Narrow(pre->pszDriver).c_str(), Narrow(pre->pszDevice).c_str(), pre->bIC);
        if (const char* dpi = std::getenv("RXT_UI_DPI"); dpi && pre->pdm) {
            size_t n = pre->pdm->dmSize + pre->pdm->dmDriverExtra;
            g_devmode = std::make_unique<uint8_t[]>(n);
            std::memcpy(g_devmode.get(), pre->pdm, n);
            auto* dm = reinterpret_cast<DEVMODEW*>(g_devmode.get());
            dm->dmPrintQuality = static_cast<SHORT>(std::atoi(dpi));
            dm->dmFields |= DM_PRINTQUALITY;
            *static_cast<PDEVMODEW*>(pvOut) = dm;
        }
        break;
    }
    case DOCUMENTEVENT_CREATEDCPOST: {
        PDEVMODEW given = pvIn && cbIn == sizeof(PDEVMODEW) ? *static_cast<PDEVMODEW*>(pvIn) : nullptr;
        RxtLog("createdcpost %s", !given                                                  ? "none"
                                  : given == reinterpret_cast<PDEVMODEW>(g_devmode.get()) ? "own"
                                                                                          : "other");
        g_devmode.reset();
        break;
    }
    case DOCUMENTEVENT_RESETDCPRE: {
        PDEVMODEW dm = pvIn && cbIn == sizeof(PDEVMODEW) ? *static_cast<PDEVMODEW*>(pvIn) : nullptr;
        RxtLog("resetdc %d", dm ? dm->dmPrintQuality : -1);
        break;
    }
    case DOCUMENTEVENT_STARTDOC: {
        const DOCINFOW* di = pvIn && cbIn == sizeof(void*) ? *static_cast<const DOCINFOW* const*>(pvIn) : nullptr;
        RxtLog("startdoc %s", di ? Narrow(di->lpszDocName).c_str() : "?");
        char out[8] = {};
        int r = ExtEscape(hdc, RXT_ESC_ECHO, 4, "abcd", sizeof out, out);
        RxtLog("escape %d %s", r, out);
        break;
    }
    case DOCUMENTEVENT_STARTDOCPOST:
        RxtLog("job %lu", pvIn && cbIn == sizeof(ULONG) ? static_cast<unsigned long>(*static_cast<ULONG*>(pvIn)) : 0ul);
        break;
    case DOCUMENTEVENT_ENDPAGE:
        if (std::getenv("RXT_UI_STAMP")) {
            HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(BLACK_BRUSH));
            HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(NULL_PEN));
            Rectangle(hdc, 10, 10, 61, 61);
            SelectObject(hdc, oldPen);
            SelectObject(hdc, oldBrush);
        }
        break;
    case DOCUMENTEVENT_ESCAPE: {
        auto* e = static_cast<DOCEVENT_ESCAPE*>(pvIn);
        RxtLog("escape-event %x %d", e ? e->iEscape : 0, e ? e->cjInput : -1);
        break;
    }
    default: break;
    }
    return DOCUMENTEVENT_SUCCESS;
}
