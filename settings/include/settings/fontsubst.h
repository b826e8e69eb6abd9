// Text and font helpers: the font substitution table that the printer
// interface sends to the renderer (the user's FontSubTbl pairs completed
// from the printer's 30 resident fonts), and the geometry of the tab-text
// font and its alignment.
#pragma once

#include <cstddef>

#include "rx/wintypes.h"
#include "settings/devmode.h"

#define RESIDENT_FONT_COUNT 30
#define FONTSUBST_ENTRY_SIZE 24
#define FONTSUBST_TEXT_SIZE 32
#define FONTSUBST_PAIR_SIZE 184  // one entry and five texts

#pragma pack(push, 1)
// Entry i of the table. The five 32-bit handles (rx/handles.h) name the
// texts in the five arrays that follow the entries.
struct FONTSUBSTENTRY {
    DWORD ahText[5];      // face name, then the four style texts
    SHORT sSymbolSet;
    SHORT sCharset;       // low byte: 0 ANSI, 2 symbol, 128 Shift-JIS
};
#pragma pack(pop)
static_assert(sizeof(FONTSUBSTENTRY) == FONTSUBST_ENTRY_SIZE);

// One resident font of the printer.
struct RESIDENTFONT {
    const char* pName;
    const char* pPcl5Symbol;      // null: no PCL 5e commands
    const char* pPcl5Typeface;
    const char* apPcl5Style[4];   // "1p0s4b"; null: none
    const char* apXlName[4];      // 16 characters; null: none
    WORD wSymbolSet;
    WORD wCharset;
};
extern const RESIDENTFONT g_ResidentFonts[RESIDENT_FONT_COUNT];

// Builds the table (n x 184 bytes: n entries, then the five text arrays)
// from the printer's FontSubTbl list. Returns n and the block in *ppTable
// (free it with vFreeFontSubstitution), or 0 and null when font
// substitution is off, the list is empty or cannot be read.
SHORT sBuildFontSubstitution(PRIVATEDEVMODE* pPriv, BYTE** ppTable);
void vFreeFontSubstitution(BYTE** ppTable, SHORT n);
// Text j (0 face, 1 to 4 styles) of pair i of a table of n pairs.
const char* pFontSubstText(const BYTE* pTable, SHORT n, SHORT i, INT j);
// Writes the PCL 5e selection command of one style of a resident font
// ("" when the style has none); FALSE when it does not fit.
BOOL bPcl5FontCommand(const RESIDENTFONT* pFont, INT iStyle, char* pOut, size_t cbOut);

// ---- tab text -----------------------------------------------------------------

#define RV_TA_LEFT 0u
#define RV_TA_RIGHT 2u
#define RV_TA_CENTER 6u
#define RV_TA_TOP 0u

// The font of a tab text: what the LOGFONT of the drawing call receives.
struct TABFONTSPEC {
    LONG lHeight;
    LONG lEscapement;
    LONG lOrientation;
    LONG lWeight;
    BYTE bItalic;
    BYTE bCharset;
    WCHAR szFace[32];
};

UINT uTabTextAlign(INT iOrientation, INT iAlignment);
// The tab font for a face whose TrueType family has the character set
// bCharset (1 when the family is missing), at iLogPixelsY of the device.
void vComputeTabFont(INT iPosition, LPCWSTR pFace, INT iPointSize, INT iStyle, INT iOrientation, BYTE bCharset,
                     INT iLogPixelsY, TABFONTSPEC* pOut);
// The device point of a position variant.
void vTabTextOrigin(INT iPosition, LONG* px, LONG* py);
