// The PJL job header writer: header order, row filter, custom-paper lines,
// the language switch and the PJL text filter.
#include "vqcmn/pjlheader.h"

#include <cstring>

#include "rx/winbase.h"
#include "vqcmn/frontend.h"
#include "vqcmn/frontpdev.h"

namespace {

// Builds the PJL block that opens a print job and the text filters that keep names from breaking
// its quoted values. WriteJobHeader drives the sequence: comments, option rows, custom papers, the
// language switch, then the prologue. The option rows come from walking PjlOptionTable, where a
// row's model, skip flag and output kind decide whether its writer runs. The steps share the
// FRONTPDEV, whose document name must be stored before the rows are written because some writers
// read it back.
bool IsUnsafeUnit(WCHAR c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == u'"'; }

}  // namespace

// ---- the PJL text filter -----------------------------------------------------------------

int cchPjlSafeTextW(LPCWSTR pText, LPWSTR pOut, int cchMax) {
    // pOut needs room for cchMax + 1 units, since the terminator lands at index cchMax when the
    // text fills the limit. Replacement is one for one, so a"b stays three units long as a'b.
    if (!pOut) return 0;
    int n = 0;
    if (pText) {
        for (; n < cchMax && pText[n] != 0; ++n) {
            WCHAR c = pText[n];
            pOut[n] = c == u'"' ? u'\'' : (IsUnsafeUnit(c) ? u' ' : c);
        }
    }
    pOut[n] = 0;
    return n;
}

// Works in place and keeps the length. Bytes from 0x80 up pass untouched because they can belong
// to characters of the ANSI code page.
void vPjlSafeBytes(char* psz) {
    if (!psz) return;
    for (; *psz; ++psz) {
        unsigned char c = static_cast<unsigned char>(*psz);
        if (c == '"')
            *psz = '\'';
        else if (c < 0x20 || c == 0x7F)
            *psz = ' ';
    }
}

// pOut needs cbMax + 1 bytes. The result is the byte count without the terminator, and 0 leaves an
// empty string, except where pOut is null or cbMax negative and nothing is written.
int cbPjlSafeAnsi(LPCWSTR pText, char* pOut, int cbMax) {
    if (!pOut || cbMax < 0) return 0;
    pOut[0] = 0;
    if (!pText || !pText[0]) return 0;
    // Filter first (a wide control never becomes a printable byte), then
    // convert a bounded piece and cut it without splitting a character.
    WCHAR wide[260];
    int cch = cchPjlSafeTextW(pText, wide, cbMax < 259 ? cbMax : 259);
    if (cch == 0) return 0;
    char tmp[520];
    int cb = WideCharToMultiByte(CP_ACP, 0, wide, cch, tmp, sizeof(tmp), nullptr, nullptr);
    if (cb <= 0) return 0;
    UINT cp = GetACP();
    int keep = 0;
    while (keep < cb) {
        int step = IsDBCSLeadByteEx(cp, static_cast<BYTE>(tmp[keep])) ? 2 : 1;
        // With cbMax 128 and 127 bytes kept, a two-byte character would reach 129, so the cut
        // stays at 127.
        if (keep + step > cbMax || keep + step > cb) break;
        keep += step;
    }
    std::memcpy(pOut, tmp, static_cast<size_t>(keep));
    pOut[keep] = 0;
    // The conversion may map a wide look-alike, such as a fullwidth quote, to a plain one, so the
    // bytes are filtered again.
    vPjlSafeBytes(pOut);
    return keep;
}

// ---- rows -----------------------------------------------------------------------------------

BOOL bPjlRowSelected(FRONTPDEV* pfp, int iRow, int iKind) {
    // The upper bound also shuts out the table's closing row at index PJL_ROWS.
    if (!pfp || iRow < 0 || iRow >= PJL_ROWS) return FALSE;
    const PJLOPTIONROW& row = PjlOptionTable[iRow];
    if (row.adwModel[PJL_MODEL_COLUMN] != 1) return FALSE;
    if ((row.dwSkip & PJL_SKIP_JIMON) && pfp->hd.dm.priv.env.JimonMode_Check == 1) return FALSE;
    BYTE kind = static_cast<BYTE>(row.dwOutputKind);
    return kind == PJL_KIND_BOTH || kind == iKind;
}

namespace {

// Table order is the order of the lines in the job. Writer results are ignored, so a row that
// reports an error does not stop the ones after it.
void WalkTable(FRONTPDEV* pfp, int iKind) {
    for (int i = 0; PjlOptionTable[i].dwWriter != 0; ++i) {
        if (!bPjlRowSelected(pfp, i, iKind)) continue;
        PFNPJLWRITER pfn = pfnPjlWriter(PjlOptionTable[i].dwWriter);
        if (pfn) pfn(pfp);
    }
}

}  // namespace

void WritePjlOptions(FRONTPDEV* pfp) {
    if (!pfp) return;
    PRIVATEDEVMODE& pv = pfp->hd.dm.priv;
    BYTE output = pv.env.lpOutput;
    if (output == 1) {
        // A fax job carries one copy; the job's own count comes back afterwards.
        SHORT saved = pv.dmPublic.dmCopies;
        // The copies writer reads this same field, so it must be changed before the walk and
        // restored after it.
        pv.dmPublic.dmCopies = 1;
        WalkTable(pfp, PJL_KIND_FAX);
        pv.dmPublic.dmCopies = saved;
    } else if (output == 2) {
        WalkTable(pfp, PJL_KIND_PRINT);
    } else {
        vStreamPrintf(pfp, "@PJL COMMENT \"Error (SetOptionPJL):Recieved illegal value. PJL is not executed.\"\n");
    }
}

void vWriteCustomPapers(FRONTPDEV* pfp) {
    if (!pfp) return;
    PRIVATEDEVMODE& pv = pfp->hd.dm.priv;
    if (pv.lpPDLType == 0) return;
    BYTE entries[120];
    std::memcpy(entries, pfp->job.abUserPapers, sizeof(entries));
    // Each slot is a 12-byte record: width at 0, length at 4, unit at 8. Slot 3 therefore starts
    // at byte 36.
    for (int slot = 0; slot < 10; ++slot) {
        const BYTE* e = entries + slot * 12;
        LONG width, length;
        SHORT unit;
        std::memcpy(&width, e, 4);
        std::memcpy(&length, e + 4, 4);
        std::memcpy(&unit, e + 8, 2);
        char letter = unit == 1 ? 'M' : 'I';
        // Paper code 256 puts the job's own size in the last slot in place of the stored entry.
        if (slot == 9 && pv.lpOutputPaper == 256) {
            width = pv.dmPublic.dmPaperWidth;
            length = pv.dmPublic.dmPaperLength;
            letter = 'M';
        }
        vStreamPrintf(pfp, "@PJL SET CUSTOMPAPER%d = \"%c,%d,%d\"\n", slot, letter, static_cast<int>(width),
                      static_cast<int>(length));
    }
}

void vWriteEnterLanguage(FRONTPDEV* pfp) {
    if (!pfp) return;
    const char* name;
    switch (pfp->hd.dm.priv.lpPDLType) {
        case 0: name = "RVPDL"; break;
        case 1: name = "PCL"; break;
        case 2:
        case 3:
        case 4: name = "PCLXL"; break;
        default: name = "error"; break;
    }
    vStreamPrintf(pfp, "@PJL ENTER LANGUAGE = %s\n", name);
}

void WriteJobHeader(FRONTPDEV* pfp, LPCWSTR pDocName) {
    if (!pfp) return;
    JOBDATA& jd = pfp->job;
    if (jd.dwOverlayJob == 1 || jd.dwHeaderWritten == 1) return;

    bWriteUel(pfp);
    vStreamPrintf(pfp, "@PJL\n");
    vStreamPrintf(pfp, "@PJL COMMENT \"HEADER %s %s\"\n", PJL_MODEL_FAMILY, "PCL");

    // The name is kept terminated inside its 256-unit field.
    static const WCHAR kNoName[] = u"DocName: NULL";
    LPCWSTR pName = pDocName ? pDocName : kNoName;
    int n = 0;
    for (; n < 255 && pName[n] != 0; ++n) jd.szDocName[n] = pName[n];
    // n is at most 255, so at least one zero always follows the name and leftovers of a longer one
    // are cleared.
    for (int i = n; i < 256; ++i) jd.szDocName[i] = 0;

    char title[129];
    cbPjlSafeAnsi(jd.szDocName, title, 128);
    vStreamPrintf(pfp, "@PJL COMMENT \"Title : %s ;\"\n", title);
    vStreamPrintf(pfp, "@PJL COMMENT \"Driver version : %s\"\n", PJL_DRIVER_VERSION);

    WritePjlOptions(pfp);
    vWriteCustomPapers(pfp);
    // The printer leaves PJL at this line, so the option and custom-paper lines have to come
    // before it.
    vWriteEnterLanguage(pfp);
    bCallJobPrologue(pfp);
    jd.dwHeaderWritten = 1;
}
