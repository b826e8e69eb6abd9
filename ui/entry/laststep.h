// The last step of the document-event chain and of a printer's
// initialisation: a seam of the printer-interface library that each of its
// builds supplies. The 2000/XP library's document step is the page-event
// drawing (form overlay and font table at the start of a page, the
// watermark at its end; laststep.cpp); the NT 4.0 library's (nt4/ui) sends
// the PCL XL renderer's host-program flag at the start of a document and
// then runs the same page-event drawing. At a printer's initialisation the
// 2000/XP library adds nothing; the NT 4.0 library copies the secret-text
// cipher's settings into the printer's data, where its kernel-mode graphics
// library, which has no registry, reads them.
#pragma once

#include "rx/wintypes.h"

namespace rxpi {

// The chain's last step, with the event's arguments; its result is the
// chain's (always 1).
int DocEventLastStep(HANDLE hPrinter, HDC hdc, int ev, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut);

// The last step of DrvPrinterEvent's PRINTER_EVENT_INITIALIZE, with the
// printer opened for its administration.
void PrinterInitLastStep(HANDLE hPrinter);

// The page-event drawing (forms, font substitution, watermarks). Always 1.
int OnPageEventDraw(HANDLE hPrinter, HDC hdc, int ev, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut);

}  // namespace rxpi
