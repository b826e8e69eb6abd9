// Value-name tables shared by the PJL option writers and the page setup.
#pragma once

#include "rx/wintypes.h"

// The media-source table: tray code, PJL name, PCL 5e and PCL XL tray ids.
struct MEDIASOURCEENTRY {
    SHORT sCode;
    const char* pszName;
    SHORT sPcl5Id;
    SHORT sPclXlId;
};
#define MEDIASOURCE_ENTRIES 11
extern const MEDIASOURCEENTRY g_MediaSourceTable[MEDIASOURCE_ENTRIES];

// PJL name of a tray code (first match; "AUTO" when none).
const char* pszMediaSourceName(SHORT sCode);
// Media type, weight and colour names of a media type code ("" for an
// unnamed type; weight "NORMAL" and colour "NONE" by default).
const char* pszMediaTypeName(int iCode);
const char* pszMediaWeightName(int iCode);
const char* pszMediaColorName(int iCode);
// Cover tray name, or null for an illegal tray.
const char* pszCoverTrayName(SHORT sTray);
// Staple position from the effective binding position and a staple code.
const char* pszStaplePosition(int iBinding, int iStaple);
// "2", "3" or "4" punch holes.
const char* pszPunchCount(int iHoles);
