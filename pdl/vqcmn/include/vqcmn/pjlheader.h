// The PJL job header: the universal exit language sequence, the comment
// lines, one "@PJL SET" line (or group) per qualifying row of the option
// table, the custom-paper lines and the language switch. Every line ends in
// a single line feed.
//
// Every text that comes from outside (document name, user name, box and
// section texts, job identifiers) passes through the PJL text filter before
// it is written: CR, LF, ESC, every other control character and the double
// quote are replaced (controls by a space, the quote by an apostrophe), so
// that no text can end a quoted value or start a PJL line of its own. The
// three enciphered keys are written as exactly 72 raw bytes between the
// quotes of their line (the printer reads that fixed length).
#pragma once

#include "rx/wintypes.h"

struct FRONTPDEV;

#define PJL_ROWS 101               // rows of PjlOptionTable before the terminating row
#define PJL_MODEL_COLUMN 6         // this build reads the seventh model column
#define PJL_KIND_PRINT 1
#define PJL_KIND_FAX 2
#define PJL_KIND_BOTH 3
#define PJL_SKIP_JIMON 0x1u        // left out while JimonMode_Check is 1
#define PJL_MODEL_FAMILY "VARSEL TORDANE RXA/RXB/RXC"
#define PJL_DRIVER_VERSION "02.57"
#define PJL_CIPHER_BYTES 72        // an enciphered key on the wire

#pragma pack(push, 1)
struct PJLOPTIONROW {
    DWORD dwWriter;        // 0 writer number (row + 1); 0 only in the terminating row
    DWORD adwModel[8];     // 4 per model: 1 the row applies, 2 it does not
    DWORD dwOutputKind;    // 36 PJL_KIND_* (low byte compared)
    DWORD dwSkip;          // 40 PJL_SKIP_*
};
#pragma pack(pop)
static_assert(sizeof(PJLOPTIONROW) == 44);

// 101 rows and the all-zero terminating row.
extern const PJLOPTIONROW PjlOptionTable[PJL_ROWS + 1];

// A row writer: 1 when it wrote its value (or had nothing to write), 0 after
// writing an error comment.
using PFNPJLWRITER = SHORT (*)(FRONTPDEV* pfp);
// The writer of a writer number (1..101), or null.
PFNPJLWRITER pfnPjlWriter(DWORD dwWriter);

// The whole header, once per job (nothing for an overlay-creation job or
// when the header was written already). pDocName may be null.
void WriteJobHeader(FRONTPDEV* pfp, LPCWSTR pDocName);
void WritePjlOptions(FRONTPDEV* pfp);
BOOL bPjlRowSelected(FRONTPDEV* pfp, int iRow, int iKind);
void vWriteCustomPapers(FRONTPDEV* pfp);
void vWriteEnterLanguage(FRONTPDEV* pfp);

// ---- the PJL text filter -------------------------------------------------------------
// Copies at most cchMax characters of pText (null counts as empty) into pOut
// (cchMax + 1 units), replacing U+0000..U+001F, U+007F..U+009F by a space
// and the double quote by an apostrophe; returns the length.
int cchPjlSafeTextW(LPCWSTR pText, LPWSTR pOut, int cchMax);
// The same on bytes in place (a zero byte ends the text); 0x80 and above are
// left alone (ANSI and UTF-8 sequences never hold a control byte there).
void vPjlSafeBytes(char* psz);
// Converts pText to the ANSI code page into pOut (at most cbMax bytes plus a
// terminating zero, never ending inside a double-byte character) and filters
// the result; returns the byte count.
int cbPjlSafeAnsi(LPCWSTR pText, char* pOut, int cbMax);
