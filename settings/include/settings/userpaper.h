// The user-defined paper sizes: ten USERPAPER entries, entry i being user
// paper number i + 1 (paper codes 513 to 521 for 1 to 9, 256 for 10). Each
// entry is also the exact format of the printer-data value "UDPaper%ld".
#pragma once

#include "rx/wintypes.h"

#define USERPAPER_COUNT 10
#define USERPAPER_NAME_CCH 32

#pragma pack(push, 1)
struct USERPAPER {
    LONG lWidth;   // 1/1000 inch
    LONG lLength;  // 1/1000 inch
    SHORT sUnit;   // 1 = shown in millimetres (0.1 mm steps), else inches (0.001 inch)
    WCHAR szName[USERPAPER_NAME_CCH];
    SHORT sLongPaper;  // long-paper flag ("User Defined Longpaper")
};
struct USERPAPERLIST {
    USERPAPER aEntry[USERPAPER_COUNT];
};
#pragma pack(pop)
static_assert(sizeof(USERPAPER) == 76);
static_assert(offsetof(USERPAPER, szName) == 10);
static_assert(offsetof(USERPAPER, sLongPaper) == 74);
static_assert(sizeof(USERPAPERLIST) == 760);

// The user paper number (1 to 10) of a paper code, 0 for other codes.
inline int nUserPaperNumber(SHORT sCode) {
    if (sCode >= 513 && sCode <= 521) return sCode - 512;
    if (sCode == 256) return 10;
    return 0;
}
