// The last step of the document-event chain: a seam of the printer-interface
// library that each of its builds supplies. The 2000/XP library's step is
// the page-event drawing (form overlay and font table at the start of a
// page, the watermark at its end; laststep.cpp); the NT 4.0 library's
// (nt4/ui) sends the PCL XL renderer's host-program flag at the start of a
// document and then runs the same page-event drawing.
#pragma once

#include "rx/wintypes.h"

namespace rxpi {

// The chain's last step, with the event's arguments; its result is the
// chain's (always 1).
int DocEventLastStep(HANDLE hPrinter, HDC hdc, int ev, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut);

// The page-event drawing (forms, font substitution, watermarks). Always 1.
int OnPageEventDraw(HANDLE hPrinter, HDC hdc, int ev, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut);

}  // namespace rxpi
