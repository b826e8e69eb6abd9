// The 2000/XP side of the chain's last step (laststep.h): the page-event
// drawing alone. The NT 4.0 library leaves this file out and links its own.
#include "laststep.h"

namespace rxpi {

int DocEventLastStep(HANDLE hPrinter, HDC hdc, int ev, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
    return OnPageEventDraw(hPrinter, hdc, ev, cbIn, pvIn, cbOut, pvOut);
}

}  // namespace rxpi
