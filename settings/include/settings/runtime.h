// The run-time services of the settings core that differ in the NT 4.0
// graphics image: a seam the settings core declares and each image that links
// it supplies.
//
// The 2000/XP libraries and the NT 4.0 printer-interface library (user mode)
// take them from the user's locale and the spooler's printer data
// (src/runtime.cpp); the NT 4.0 graphics image (kernel mode) has no locale
// and no string library and reads printer data through the engine
// (nt4/frontend), and its kernel build of the settings core leaves
// src/runtime.cpp and src/strcache.cpp out (the string library of
// settings/strcache.h is then one that is never there).
#pragma once

#include "rx/wintypes.h"

struct USERPAPERLIST;
class CallerPrinterScope;

// Telephone country code of the user's default locale; 1 when it cannot be
// read (always 1 in kernel mode, which has no locale).
DWORD dwGetUserCountryCode();

// The country whose region defaults the settings core reads for a printer's
// parameters (the tab-paper defaults of the UI parameter block): the user's
// locale; in the NT 4.0 graphics image the printer's "CountryCode" (1 for a
// null handle or when the value cannot be read).
DWORD dwRegionCountryCode(HANDLE hPrinter);

// The user-paper list (feature 8198; null or nothing when it is off):
// a new zeroed list, its release (the pointer set to null), and the read of
// "UDPaper1".."UDPaper10" from the printer's data; an entry that cannot be
// read gets its built-in sizes, unit and flag. The 2000/XP read also names
// such an entry from the string library and refuses a stored entry of
// another size or of no extent; the kernel's (bReadUserPapersNt4) takes what
// the engine reads and leaves the name of an unread entry as it is.
USERPAPERLIST* pAllocUserPaperList();
void vFreeUserPaperList(USERPAPERLIST** ppList);
BOOL bLoadUserPapers(HANDLE hPrinter, USERPAPERLIST* pList);

// The slot of this thread's innermost CallerPrinterScope (settings/regpath.h):
// thread-local in user mode; null in the NT 4.0 graphics image, whose
// threads are the engine's and which keeps no scope (there a scope does
// nothing and a DEVMODE's device name resolves as it stands).
const CallerPrinterScope** ppCallerPrinterSlot();
