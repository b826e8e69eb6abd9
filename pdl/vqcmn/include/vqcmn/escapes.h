// The private escapes the printer-interface library sends to the graphics
// library of a live job (ExtEscape on the printer DC): codes 0x6FFFFA00 to
// 0x6FFFFF07 and the settings codes 0x7FFF0001 to 0x7FFF0003. Every code has
// one input and one output size; a call with other sizes, or with a null
// buffer for a size that is not 0, is answered 0 and changes nothing. Codes
// the front does not own go to the renderer's DrvEscape unchanged.
//
// Records returned whole (the JOBCONTEXT of 0x6FFFFF00, the JOBDATA of
// 0x6FFFFF01) carry 0 in every field that holds a handle of this process.
#pragma once

#include "rx/winddi.h"
#include "rx/wintypes.h"

struct FRONTPDEV;

#ifndef QUERYESCSUPPORT
#define QUERYESCSUPPORT 8
#endif

#define ESC_NOT_MINE 2u

// The body of DrvEscape: the front's handlers, then ulFwdEscape.
ULONG FrontDrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
// The front's handlers alone: 1 or 0 for an owned code, ESC_NOT_MINE for
// any other code (including 0x7FFF0001 to 0x7FFF0003 and QUERYESCSUPPORT).
ULONG ulFrontEscape(FRONTPDEV* pfp, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
// QUERYESCSUPPORT for the settings codes, the settings codes themselves,
// and everything else to the renderer's DrvEscape (0 without a renderer).
ULONG ulFwdEscape(SURFOBJ* pso, FRONTPDEV* pfp, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
// TRUE for a code the front's handlers own.
BOOL bIsFrontEscape(ULONG iEsc);
