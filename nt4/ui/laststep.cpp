// The NT 4.0 side of the printer-interface library's last steps
// (ui/entry/laststep.h): at each document event the host-program flag, then
// the page-event drawing that the 2000/XP library runs as its whole last
// step; at a printer's initialisation the copy of the cipher's settings
// into the printer's data.
#include "entry/laststep.h"
#include "nt4/cipherdata.h"
#include "nt4/hostflag.h"
#include "rx/wingdi.h"

namespace rx::nt4 {

int iDocEventEscapesNt4(HANDLE hPrinter, HDC hdc, int event, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
    vSendHostFlagEscapes(
        [](void* ctx, int code, int cbIn, const char* in, int cbOut, char* out) {
            return ExtEscape(static_cast<HDC>(ctx), code, cbIn, in, cbOut, out);
        },
        hdc, event);
    rxpi::OnPageEventDraw(hPrinter, hdc, event, cbIn, pvIn, cbOut, pvOut);
    return 1;
}

}  // namespace rx::nt4

namespace rxpi {

int DocEventLastStep(HANDLE hPrinter, HDC hdc, int ev, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
    return rx::nt4::iDocEventEscapesNt4(hPrinter, hdc, ev, cbIn, pvIn, cbOut, pvOut);
}

void PrinterInitLastStep(HANDLE hPrinter) { rx::nt4::bCopyCipherSettingsNt4(hPrinter); }

}  // namespace rxpi
