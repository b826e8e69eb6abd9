// The 2000/XP side of the last steps (laststep.h): the page-event drawing
// alone, and nothing at a printer's initialisation (the graphics library
// reads the cipher's settings where they are installed). The NT 4.0
// library leaves this file out and links its own.
#include "laststep.h"

namespace rxpi {

int DocEventLastStep(HANDLE hPrinter, HDC hdc, int ev, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
    return OnPageEventDraw(hPrinter, hdc, ev, cbIn, pvIn, cbOut, pvOut);
}

void PrinterInitLastStep(HANDLE) {}

}  // namespace rxpi
