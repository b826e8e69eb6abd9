// Computations of the pages that the constraint engine calls after each
// resolution: copies, zoom, derived layout words, user paper margins, the
// custom-size range, binding margins, the per-page list and its entry check.
#include "pages/pagecalc.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/resolve.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "rx/commctrl.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/features.h"
#include "settings/optiondb.h"
#include "settings/papercat.h"
#include "settings/strcache.h"
#include "settings/userpaper.h"
#include "settings/usertypes.h"

namespace {

// Keeps dependent print settings consistent after a change: it clamps copies, fits the zoom to the
// paper and binding margin, derives layout words and checks custom sizes. The working state is the
// UIPARAMBLOCK, which most functions here read and write in place. Zoom for user papers reads the
// geometry that ComputePaperMargins stores in the engine state, so that must run first for the
// side concerned. The second half handles the per-page list: an entry's values are loaded into the
// bound items, ResolveEntryConstraints flags or fixes them, and FitPageListToPrinter writes
// accepted changes back to the list.
SHORT Cur(const OPTIONLIST* p) { return p != nullptr ? p->sCurrent : 0; }
SHORT Cur(const VALUELIST* p) { return p != nullptr ? p->sCurrent : 0; }

// Row 0 belongs to the original paper (side 111), row 1 to the output paper (side 114). Each row
// holds width, length, then the margins: elements 2 and 4 reduce the width, 3 and 5 the length.
// Null for another side or before the engine state exists.
LONG* Geometry(UIPARAMBLOCK* b, WORD wSide)
{
    if (b == nullptr || b->pEngineState == nullptr || (wSide != 111 && wSide != 114))
        return nullptr;
    return static_cast<ENGINESTATE*>(b->pEngineState)->alPaperGeom[wSide == 111 ? 0 : 1];
}

// Writes to the page only while dialog 100 is current, so callers may run without a window or from
// another dialog and still update the block. The cast to WORD keeps a negative SHORT from being
// widened to a ten-digit unsigned number.
void ShowNumber(HWND hPage, UIPARAMBLOCK* b, int id, SHORT v, bool select)
{
    if (hPage == nullptr || b->wCurrentDialog != 100)
        return;
    SetDlgItemInt(hPage, id, static_cast<WORD>(v), FALSE);
    if (select) {
        HWND h = GetDlgItem(hPage, id);
        if (h != nullptr) {
            SetFocus(h);
            SendMessageW(h, EM_SETSEL, 0, 8);
        }
    }
}

// Printable width and length of a side: the geometry of a user paper, else
// the printable area of the catalogue.
void PrintableOf(UIPARAMBLOCK* b, WORD side, SHORT code, LONG* w, LONG* l)
{
    if (bIsUserPaperCode(code)) {
        // Without geometry both sizes become 0, which the zoom functions take as "size unknown"
        // and answer with 100 percent.
        const LONG* g = Geometry(b, side);
        *w = g != nullptr ? g[0] - g[2] - g[4] : 0;
        *l = g != nullptr ? g[1] - g[3] - g[5] : 0;
        return;
    }
    vGetPrintableSize(b, code, w, l);
}

// True when binding is on for the page family in use, ordinary layout or POD, and margin mode is
// 2. It decides whether zoom must make room for the margin, and whether dwClampBindingMargins
// limits anything.
bool MarginZoomApplies(UIPARAMBLOCK* b)
{
    return ((b->BindMargin_Check.sCurrent == 1 && b->Layout_Check2.sCurrent == 1) ||
            (b->POD_BindMargin_Check.sCurrent == 1 && b->POD_Check.sCurrent == 1)) &&
           Cur(b->lpMarginMode) == 2;
}

// Pulls an output size within 4 units of the original onto it exactly. The percentages are
// truncated, so without this 28697 against 28700 would give 99 instead of 100.
void Snap(LONG w0, LONG l0, LONG* w1, LONG* l1)
{
    if (*w1 - w0 >= -4 && *w1 - w0 <= 4)
        *w1 = w0;
    if (*l1 - l0 >= -4 && *l1 - l0 <= 4)
        *l1 = l0;
}

}  // namespace

// ---- copies and zoom ------------------------------------------------------------------------------

void vClampCopies(HWND hPage, UIPARAMBLOCK* b, BOOL bForce)
{
    // A count of 0 is raised to 1 only when bForce is set; otherwise it stays 0, so that a field
    // that is empty for the moment isn't overwritten while being edited.
    if (b == nullptr)
        return;
    bool changed = false;
    if (b->Copies.sCurrent == 0 && bForce) {
        b->Copies.sCurrent = 1;
        changed = true;
    } else {
        // The upper limit comes first, then output kind 1, which allows a single copy whatever the
        // limit says.
        if (b->Copies.sCurrent > b->Copies.sMax) {
            b->Copies.sCurrent = b->Copies.sMax;
            changed = true;
        }
        if (Cur(b->lpOutput) == 1 && b->Copies.sCurrent != 1)
            b->Copies.sCurrent = 1;
    }
    if (changed)
        ShowNumber(hPage, b, 103, b->Copies.sCurrent, true);
}

// Looks the code up in the option database and returns its printable width and length. Both are 0
// when the database can't be opened or is empty. Either output pointer may be null.
void vGetPrintableSize(UIPARAMBLOCK* b, SHORT sPaper, LONG* plWidth, LONG* plLength)
{
    (void)b;
    LONG w = 0, l = 0;
    OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
    if (pdb != nullptr) {
        const LONG n = lQueryOption(pdb, 0, OPTDB_COUNT, nullptr, 0, 0);
        if (n > 0) {
            std::vector<LONG> values(static_cast<size_t>(n));
            lQueryOption(pdb, 0, OPTDB_VALUES, values.data(), 0, 0);
            // Position 0 is also the fallback: a code that isn't in the list is measured as the
            // first record.
            LONG pos = 0;
            for (LONG i = 0; i < n; ++i)
                if (values[static_cast<size_t>(i)] == sPaper) {
                    pos = i;
                    break;
                }
            OPTDBPAPERAREA area{};
            lQueryOption(pdb, 0, OPTDB_PAPERAREA, &area, pos, 0);
            w = area.lRight - area.lLeft;
            l = area.lBottom - area.lTop;
        }
        // Closed on each path that opened it, including the one where the count is 0.
        vCloseOptionDB(pdb);
    }
    if (plWidth != nullptr)
        *plWidth = w;
    if (plLength != nullptr)
        *plLength = l;
}

// The output paper as the zoom measures it: the full-bleed member of its
// family (code + 4096) when the original is a full-bleed paper (bit 0x1000).
static SHORT OutputCodeForZoom(SHORT original, SHORT output)
{
    // For example, original 0x1009 with output 9 is measured as 4105, while original 9 leaves the
    // output at 9.
    return (original & 0x1000) && !bIsUserPaperCode(output) ? static_cast<SHORT>(output + 4096) : output;
}

void vComputePaperZoom(UIPARAMBLOCK* b)
{
    const SHORT m = Cur(b->lpMediaSize), o = Cur(b->lpOutputPaper);
    LONG w0 = 0, l0 = 0, w1 = 0, l1 = 0;
    PrintableOf(b, 111, m, &w0, &l0);
    PrintableOf(b, 114, OutputCodeForZoom(m, o), &w1, &l1);
    // Guards the divisions below; an original of unknown size gets 100 percent.
    if (w0 == 0 || l0 == 0) {
        b->Zoom.sCurrent = 100;
        return;
    }
    Snap(w0, l0, &w1, &l1);
    LONG z = w1 * 100 / w0;
    if (l1 * 100 / l0 < z)
        z = l1 * 100 / l0;
    if (z < b->Zoom.sMin)
        z = b->Zoom.sMin;
    b->Zoom.sCurrent = static_cast<SHORT>(z);
}

// Fits the original into the output paper less the binding margin, and reports the margin, the
// zoom and the sizes used. It changes nothing in the block, so it can serve for a trial;
// vComputeMarginZoom is the variant that stores the zoom. Any output pointer may be null.
void vComputeBindingMarginZoom(UIPARAMBLOCK* b, WORD* pwMargin, WORD* pwZoom, LONG* plOrigWidth,
                               LONG* plOrigLength, LONG* plOutWidth, LONG* plOutLength)
{
    // Layouts 5 and 8 turn the sheet relative to the page, so the orientation is flipped for them
    // when N-up is on. dwClampBindingMargins repeats this test, and the two must stay alike or the
    // limits won't match the zoom.
    SHORT o = Cur(b->lpOrientation);
    const SHORT layout = Cur(b->lpLayout);
    if (((b->Layout_Check2.sCurrent == 1 && b->Nup_Check.sCurrent == 1) ||
         (b->POD_Check.sCurrent == 1 && b->POD_Nup_Check.sCurrent == 1)) &&
        (layout == 5 || layout == 8))
        o = o == 1 ? 2 : 1;
    const SHORT type = Cur(b->lpPRNType);
    // The margin in 0.01 mm: the back margin when two-sided printing binds
    // on a larger back margin.
    const LONG m = ((type == 2 || type == 3) && b->fMargin.sCurrent < b->bMargin.sCurrent) ? b->bMargin.sCurrent * 100
                                                                                          : b->fMargin.sCurrent * 100;
    const SHORT mc = Cur(b->lpMediaSize), oc = Cur(b->lpOutputPaper);
    LONG w0 = 0, l0 = 0, w1 = 0, l1 = 0;
    PrintableOf(b, 111, mc, &w0, &l0);
    // Output 257 means "same as original", so there is no paper code to look up and the original's
    // size is used.
    if (oc == 257) {
        w1 = w0;
        l1 = l0;
    } else {
        PrintableOf(b, 114, OutputCodeForZoom(mc, oc), &w1, &l1);
    }
    // Widths and lengths are swapped for both papers together, so that the margin is taken from
    // the edge as seen in the page's orientation.
    if (o == 2) {
        std::swap(w0, l0);
        std::swap(w1, l1);
    }
    // Sides 1 and 2 bind along the width, 3 and 4 along the length. With 20000 x 28700 on the same
    // paper and a 10 mm margin on side 1, w1 drops to 19000 and the zoom becomes 95.
    const SHORT side = Cur(b->lpBindMargin);
    if (side == 1 || side == 2)
        w1 -= m;
    else if (side == 3 || side == 4)
        l1 -= m;
    const LONG largest = LargestZoomForPaper(mc);
    LONG z = 100;
    // With an unknown original size z keeps 100. The snap follows the margin deduction, so only a
    // remaining difference of up to 4 units is ignored.
    if (w0 != 0 && l0 != 0) {
        Snap(w0, l0, &w1, &l1);
        LONG v = w1 * 100 / w0;
        if (l1 * 100 / l0 < v)
            v = l1 * 100 / l0;
        // The largest zoom depends on the original paper, the smallest comes from the zoom's own
        // range.
        z = v > largest ? largest : v < b->Zoom.sMin ? b->Zoom.sMin : v;
    }
    if (pwMargin != nullptr)
        *pwMargin = static_cast<WORD>(m / 100);
    if (pwZoom != nullptr)
        *pwZoom = static_cast<WORD>(z);
    // The sizes are reported after the orientation swap, and the output size also after the margin
    // and the snap.
    if (plOrigWidth != nullptr)
        *plOrigWidth = w0;
    if (plOrigLength != nullptr)
        *plOrigLength = l0;
    if (plOutWidth != nullptr)
        *plOutWidth = w1;
    if (plOutLength != nullptr)
        *plOutLength = l1;
}

void vComputeMarginZoom(UIPARAMBLOCK* b)
{
    WORD zoom = 100;
    vComputeBindingMarginZoom(b, nullptr, &zoom, nullptr, nullptr, nullptr, nullptr);
    b->Zoom.sCurrent = static_cast<SHORT>(zoom);
}

// Called with the id of the control that changed. When the margin zoom applies it recomputes for
// any id; otherwise only for the changes listed below, so that a zoom typed by the user survives
// unrelated ones.
void vUpdateZoomForChange(HWND hPage, UIPARAMBLOCK* b, WORD c)
{
    if (b == nullptr)
        return;
    if (MarginZoomApplies(b)) {
        b->ZoomCheck.sCurrent = 1;
        vComputeMarginZoom(b);
    } else {
        const bool layoutOn = b->Nup_Check.sCurrent == 1 || b->Booklet_Check.sCurrent == 1 ||
                              b->POD_Nup_Check.sCurrent == 1;
        const bool marginMode2 = Cur(b->lpMarginMode) == 2;
        // The paper sizes 111 and 114 count in every case. The other ids count only together with
        // a state that makes them matter, such as 123 or 134 while N-up or booklet is on.
        const bool recompute =
            c == 111 || c == 114 ||
            ((c == 123 || c == 124 || c == 134 || c == 301 || c == 302) && layoutOn) ||
            ((c == 123 || c == 301) && (b->Layout_Check2.sCurrent == 0 || b->POD_Check.sCurrent == 0) &&
             (b->BindMargin_Check.sCurrent == 1 || b->POD_BindMargin_Check.sCurrent == 1) && marginMode2) ||
            ((c == 155 || c == 342) &&
             (b->BindMargin_Check.sCurrent == 0 || b->POD_BindMargin_Check.sCurrent == 0) && marginMode2) ||
            (c == 2301 && Cur(b->lpMarginMode) == 1) || (c == 612 && Cur(b->lpGraphicsMode) == 1);
        if (!recompute)
            return;
        // A real output paper switches the zoom on and fits it; 257 switches it off and resets it
        // to 100, since original and output are then the same.
        if (Cur(b->lpOutputPaper) != 257) {
            b->ZoomCheck.sCurrent = 1;
            vComputePaperZoom(b);
        } else {
            b->ZoomCheck.sCurrent = 0;
            b->Zoom.sCurrent = 100;
        }
    }
    ShowNumber(hPage, b, 116, b->Zoom.sCurrent, false);
}

// Makes the same choice as vUpdateZoomForChange but without asking what changed, and it leaves the
// page's controls alone.
void vRecomputeZoom(HWND, UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return;
    if (MarginZoomApplies(b)) {
        b->ZoomCheck.sCurrent = 1;
        vComputeMarginZoom(b);
    } else if (Cur(b->lpOutputPaper) != 257) {
        b->ZoomCheck.sCurrent = 1;
        vComputePaperZoom(b);
    } else {
        b->ZoomCheck.sCurrent = 0;
        b->Zoom.sCurrent = 100;
    }
}

// ---- margins of user papers and the layout words ------------------------------------------------------

void ComputePaperMargins(UIPARAMBLOCK* b, WORD wSide, SHORT sPaper)
{
    LONG* g = Geometry(b, wSide);
    if (g == nullptr || !bIsUserPaperCode(sPaper))
        return;
    GetPaperSizeHundredthMmExact(sPaper, &g[0], &g[1]);
    g[2] = g[3] = g[4] = g[5] = 0;
    const SHORT source = Cur(b->lpMediaSource), unit = Cur(b->lpSourceUnit);
    USERSIZELIMIT row{};
    pGetUserSizeLimit(&row, source, unit, 1);
    // The limits come in 0.1 mm here and are scaled by 10 to match the paper size.
    const LONG W = row.lMaxPrintWidth * 10, L = row.lMaxPrintLength * 10;
    LONG least[4] = {};
    pGetUserSizeMargins(least, source, unit);
    // The width excess goes to elements 2 and 4, the length excess to 3 and 5, each pair with its
    // own least margins.
    vSplitPaperExcess(g[0], W, least[0], least[2], &g[2], &g[4]);
    vSplitPaperExcess(g[1], L, least[1], least[3], &g[3], &g[5]);
}

// Shares what can't be printed between two opposite margins, then raises each to its least value.
// A size of 21005 with 20000 printable leaves 1005, split into 503 and 502; with a least value of
// 600 both become 600. A paper that fits entirely still gets the least margins.
void vSplitPaperExcess(LONG lSize, LONG lPrintable, LONG lLeastFirst, LONG lLeastSecond, LONG* plFirst,
                       LONG* plSecond)
{
    LONG first = 0, second = 0;
    if (lPrintable < lSize) {
        const LONG excess = lSize - lPrintable;
        first = (excess + 1) / 2;
        second = excess - first;
    }
    *plFirst = first < lLeastFirst ? lLeastFirst : first;
    *plSecond = second < lLeastSecond ? lLeastSecond : second;
}

const LONG* pUserPaperGeometry(UIPARAMBLOCK* b, WORD wSide) { return Geometry(b, wSide); }

// Derives the older layout words from the page's check boxes: select 1 is N-up, 2 is booklet, 0 is
// neither. N-up wins if both boxes are set, and the POD boxes count only while the ordinary layout
// box is off.
void vDeriveLayoutMode(UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return;
    SHORT check = 0, select = 0;
    if (b->Layout_Check2.sCurrent != 1) {
        check = select = (b->POD_Check.sCurrent == 1 && b->POD_Nup_Check.sCurrent == 1) ? 1 : 0;
    } else if (b->Nup_Check.sCurrent == 1) {
        check = 1;
        select = 1;
    } else if (b->Booklet_Check.sCurrent == 1) {
        check = 1;
        select = 2;
    }
    b->Layout_Check.sCurrent = check;
    if (b->lpLayout_Select != nullptr)
        b->lpLayout_Select->sCurrent = select;
    // Copies the page's border and booklet choices into the words that mirror them; a missing
    // source list gives 0.
    if (b->lpBorder != nullptr)
        b->lpBorder->sCurrent = Cur(b->lpBorder2);
    if (b->lpBooklet != nullptr)
        b->lpBooklet->sCurrent = Cur(b->lpBooklet2);
}

// ---- custom size range and units --------------------------------------------------------------------

LONG ToMmTenths(WORD wUnit, LONG v)
{
    if (wUnit != 1)
        return v;
    return static_cast<LONG>((static_cast<DWORD>(v) * 10000u / 3937u + 9u) / 10u);
}

LONG ToMmHundredths(WORD wUnit, LONG v) { return wUnit == 1 ? v * 254 / 100 : v * 100; }

// Checks the paper really printed on: the output paper, or the original when the output is 257.
// Papers that aren't user papers, and a null block, count as in range.
BOOL bIsCustomSizeInRange(HWND, UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return TRUE;
    SHORT code = Cur(b->lpOutputPaper);
    if (code == 257)
        code = Cur(b->lpMediaSize);
    if (!bIsUserPaperCode(code))
        return TRUE;
    const INT n = iUserPaperIndex(code);
    // Unit 2 is assumed unless the user's own entry can be found. The index starts at 1, hence the
    // n - 1 into the array.
    SHORT unit = 2;
    if (b->pUserLists != nullptr && b->pUserLists->pUserPapers != nullptr && n >= 1 && n <= USERPAPER_COUNT)
        unit = b->pUserLists->pUserPapers->aEntry[n - 1].sUnit;
    LONG w = 0, l = 0;
    if (unit == 1)
        GetPaperSizeHundredthMm(code, &w, &l);
    else
        GetPaperSizeThousandthInch(code, &w, &l);
    USERSIZELIMIT row{};
    pGetUserSizeLimit(&row, Cur(b->lpMediaSource), Cur(b->lpSourceUnit), unit);
    // In unit 1 the limits are in 0.1 mm but the size in 0.01 mm, so a limit of 3200 is compared
    // as 32000. In the other unit both use the same scale.
    const LONG k = unit == 1 ? 10 : 1;
    // Compared unsigned, so a negative size turns into a huge one and fails the upper limit.
    const DWORD uw = static_cast<DWORD>(w), ul = static_cast<DWORD>(l);
    return static_cast<DWORD>(row.lMinWidth * k) <= uw && uw <= static_cast<DWORD>(row.lMaxWidth * k) &&
           static_cast<DWORD>(row.lMinLength * k) <= ul && ul <= static_cast<DWORD>(row.lMaxLength * k);
}

// ---- binding margins --------------------------------------------------------------------------------

DWORD dwClampBindingMargins(UIPARAMBLOCK* b, SHORT* psFrontMax, SHORT* psFrontMin, SHORT* psBackMax,
                            SHORT* psBackMin, SHORT* psFront, SHORT* psBack)
{
    if (b == nullptr)
        return 0;
    const SHORT fMax = b->fMargin.sMax, fMin = b->fMargin.sMin, bMax = b->bMargin.sMax, bMin = b->bMargin.sMin;
    SHORT fVal = psFront != nullptr ? *psFront : b->fMargin.sCurrent;
    SHORT bVal = psBack != nullptr ? *psBack : b->bMargin.sCurrent;
    SHORT frontMax = fMax, backMax = bMax;
    DWORD bits = 0;
    if (MarginZoomApplies(b)) {
        const LONG zMax = LargestZoomForPaper(Cur(b->lpMediaSize));
        const LONG zMin = b->Zoom.sMin;
        // The zoom and sizes with the margin, then the margin added back.
        const SHORT savedZoom = b->Zoom.sCurrent;
        // vComputeMarginZoom stores its result in the block, so the user's zoom is put back
        // straight after it has been read.
        vComputeMarginZoom(b);
        const LONG z = b->Zoom.sCurrent;
        b->Zoom.sCurrent = savedZoom;
        SHORT o = Cur(b->lpOrientation);
        const SHORT layout = Cur(b->lpLayout);
        if (((b->Layout_Check2.sCurrent == 1 && b->Nup_Check.sCurrent == 1) ||
             (b->POD_Check.sCurrent == 1 && b->POD_Nup_Check.sCurrent == 1)) &&
            (layout == 5 || layout == 8))
            o = o == 1 ? 2 : 1;
        LONG w0 = 0, l0 = 0, w1 = 0, l1 = 0;
        PrintableOf(b, 111, Cur(b->lpMediaSize), &w0, &l0);
        if (Cur(b->lpOutputPaper) == 257) {
            w1 = w0;
            l1 = l0;
        } else {
            PrintableOf(b, 114, Cur(b->lpOutputPaper), &w1, &l1);
        }
        if (o == 2) {
            std::swap(w0, l0);
            std::swap(w1, l1);
        }
        if (z < zMin)
            bits |= 0x2000;
        else if (z > zMax)
            bits |= 0x1000;
        // What is left of the output paper at the smallest zoom, in mm. With an original length of
        // 28700, an output length of 15000 and a minimum of 50 percent, 15000 - 14350 = 650, so 6
        // mm remain. The smaller of the two directions counts.
        const LONG aw = (w1 - zMin * w0 / 100) / 100, al = (l1 - zMin * l0 / 100) / 100;
        const LONG a = aw < al ? aw : al;
        frontMax = static_cast<SHORT>(a < fMax ? a : fMax);
        // The maximum never falls below the minimum, so the range handed back always holds at
        // least one value.
        if (frontMax < fMin)
            frontMax = fMin;
        backMax = static_cast<SHORT>(a < bMax ? a : bMax);
        if (backMax < bMin)
            backMax = bMin;
        // Bits 1 and 4 say that the front or back range was narrowed. The LIMIT bits say that the
        // maximum equals the minimum, so no choice is left.
        if (frontMax != fMax)
            bits |= 1;
        if (backMax != bMax)
            bits |= 4;
        if (frontMax == fMin)
            bits |= BINDMARGIN_FRONT_LIMIT;
        if (backMax == bMin)
            bits |= BINDMARGIN_BACK_LIMIT;
        // A value is touched only if its range was narrowed, and its VALUE bit is set only if the
        // value really changed.
        if (bits & 1) {
            SHORT v = fVal > frontMax ? frontMax : fVal;
            if (v < fMin)
                v = fMin;
            if (v != fVal)
                bits |= BINDMARGIN_FRONT_VALUE;
            fVal = v;
        }
        if (bits & 4) {
            SHORT v = bVal > backMax ? backMax : bVal;
            if (v < bMin)
                v = bMin;
            if (v != bVal)
                bits |= BINDMARGIN_BACK_VALUE;
            bVal = v;
        }
        // With equal margins the back follows the front, after both have been clamped. Bit 0x400
        // tells the message that the back changed for this reason.
        if (b->MarginEqual_Check.sCurrent == 1 && fVal != bVal) {
            bVal = fVal;
            bits |= 0x400;
        }
    }
    if (psFrontMax != nullptr)
        *psFrontMax = frontMax;
    if (psFrontMin != nullptr)
        *psFrontMin = fMin;
    if (psBackMax != nullptr)
        *psBackMax = backMax;
    if (psBackMin != nullptr)
        *psBackMin = bMin;
    if (psFront != nullptr)
        *psFront = fVal;
    if (psBack != nullptr)
        *psBack = bVal;
    return bits;
}

// Appends to the text already in the buffer, which must therefore be terminated on entry; cchText
// is the size of the whole buffer. Returns 2 if the back margin changed, 1 if only the front did,
// else 0.
WORD AppendBindingMarginMessage(UIPARAMBLOCK* b, DWORD dwBits, LPWSTR pszText, INT cchText)
{
    if (b == nullptr || pszText == nullptr || cchText <= 0)
        return 0;
    std::u16string s = pszText;
    WORD side = 0;
    auto str = [](UINT id) {
        LPCWSTR p = GetResourceString(id);
        return p != nullptr ? std::u16string(p) : std::u16string();
    };
    if (dwBits & (BINDMARGIN_FRONT_LIMIT | BINDMARGIN_BACK_LIMIT))
        s += str(25501);
    const bool front = (dwBits & BINDMARGIN_FRONT_VALUE) != 0, back = (dwBits & (BINDMARGIN_BACK_VALUE | 0x400)) != 0;
    if (front || back)
        s += str(25502);
    WCHAR line[300] = {};
    if (front) {
        LPCWSTR cap = GetItemCaption(2306);
        // The numbers are taken from the block, so the clamped margins have to be stored there
        // before this is called.
        wsprintfW(line, u"%s => %d mm\n", cap != nullptr ? cap : u"", b->fMargin.sCurrent);
        s += line;
        side = 1;
    }
    if (back) {
        LPCWSTR cap = GetItemCaption(2310);
        wsprintfW(line, u"%s => %d mm\n", cap != nullptr ? cap : u"", b->bMargin.sCurrent);
        s += line;
        side = 2;
    }
    // Text that doesn't fit is cut, leaving one place for the terminating zero.
    const size_t n = s.size() < static_cast<size_t>(cchText - 1) ? s.size() : static_cast<size_t>(cchText - 1);
    std::char_traits<char16_t>::copy(pszText, s.data(), n);
    pszText[n] = 0;
    return side;
}

// ---- per-page lists ---------------------------------------------------------------------------------

INTERSHEETENTRY* pCurrentPageListEntry(UIPARAMBLOCK* b)
{
    if (b == nullptr || lGetFeatureSwitch(2) == 0 || b->pUserLists == nullptr ||
        b->pUserLists->pInterSheet == nullptr || b->pUserLists->pInterSheet->pEntries == nullptr)
        return nullptr;
    const SHORT n = b->InterSheetListData_nCurrent;
    if (n < 1 || n > 10)
        return nullptr;
    return &b->pUserLists->pInterSheet->pEntries[n - 1];
}

// Copies the stored list into the block's working copy. A list without pages yields zeroed
// entries, so nothing of the previously loaded list remains.
BOOL vLoadCurrentPageList(HWND, UIPARAMBLOCK* b)
{
    INTERSHEETENTRY* e = pCurrentPageListEntry(b);
    if (e == nullptr)
        return FALSE;
    if (e->pPages != nullptr)
        std::memcpy(b->InterSheetListData_Entries, e->pPages, sizeof b->InterSheetListData_Entries);
    else
        std::memset(b->InterSheetListData_Entries, 0, sizeof b->InterSheetListData_Entries);
    std::memcpy(b->InterSheetListData_Name, e->szName, sizeof b->InterSheetListData_Name);
    b->InterSheetListData_Mixplex = e->sMixplex;
    b->Mixplex_Check.sCurrent = e->sMixplex;
    // The stored count is forced into 0 to 30, so that loops over the entries can rely on it.
    b->InterSheetListData_PageListNum = e->sPageCount < 0 ? 0 : e->sPageCount > 30 ? 30 : e->sPageCount;
    return TRUE;
}

// The counterpart of vLoadCurrentPageList. The name isn't written back, and the mixed two-sided
// value comes from InterSheetListData_Mixplex, not from Mixplex_Check.
BOOL vStoreCurrentPageList(HWND, UIPARAMBLOCK* b)
{
    INTERSHEETENTRY* e = pCurrentPageListEntry(b);
    if (e == nullptr)
        return FALSE;
    if (e->pPages != nullptr)
        std::memcpy(e->pPages, b->InterSheetListData_Entries, sizeof b->InterSheetListData_Entries);
    e->sMixplex = b->InterSheetListData_Mixplex;
    e->sPageCount = b->InterSheetListData_PageListNum;
    return TRUE;
}

// ---- per-page entry check -----------------------------------------------------------------------------

namespace {

// The twelve saved values: the items of the six checked settings, the tab
// position and the four media values; the sheet count is the block's.
constexpr WORD kEntryItems[PAGEENTRY_VALUES - 1] = {2407, 2405, 2413, 2435, 2415, 2425,
                                                     2429, 2417, 2419, 2421, 2423};
// The seven flagged settings, in the order of the flags.
constexpr WORD kFlagged[6] = {2407, 2405, 2413, 2435, 2415, 2425};

// Rows that keep an entry off tab paper; none in this model.
constexpr TABEXCLUSION kTabExclusions[] = {{0, 0}};

// The current value's option in state 4: check mode flags it; fix mode
// takes the first allowed option.
void CheckList(WORD item, PAGEENTRYCHECK* p, int flag, INT iMode)
{
    // An option is refused when it has the current value and state 4; a value that isn't among the
    // options at all is left alone.
    const SHORT cur = ItemCurrentValue(static_cast<SHORT>(item));
    const SHORT n = OptionCount(item);
    bool refused = false;
    for (SHORT i = 0; i < n; ++i)
        if (OptionValue(item, static_cast<WORD>(i)) == cur && OptionState(item, static_cast<WORD>(i)) == 4)
            refused = true;
    if (!refused)
        return;
    if (iMode == 1) {
        p->alFlags[flag] = 1;
        return;
    }
    // If no option has state 1, fix mode changes nothing and raises no flag.
    for (SHORT i = 0; i < n; ++i) {
        if (OptionState(item, static_cast<WORD>(i)) == 1) {
            const SHORT v = OptionValue(item, static_cast<WORD>(i));
            SetItemCurrentValue(item, v);
            p->asReplacement[flag] = v;
            p->alFlags[flag] = 1;
            return;
        }
    }
}

// The paper size the entry's rules are evaluated for. Output 257 falls back to the original
// without its 0x1000 bit, and tab printing overrides either with the entry's tab paper.
SHORT EntryOutputSize(UIPARAMBLOCK* b, INTERSHEETENTRY* e)
{
    SHORT size = b->lpOutputPaper != nullptr ? b->lpOutputPaper->sCurrent : 0;
    if (size == 257 && b->lpMediaSize != nullptr)
        size = static_cast<SHORT>(b->lpMediaSize->sCurrent & ~0x1000);
    if (b->PrnTabIndex.sCurrent == 1 && e != nullptr && e->pTabSetting != nullptr)
        size = e->pTabSetting->TabPaperSize;
    return size;
}

}  // namespace

void vSaveEntryValues(UIPARAMBLOCK* b, PAGEENTRYCHECK* p)
{
    if (b == nullptr || p == nullptr)
        return;
    // The item functions take no block argument, so the block has to be bound before any of them
    // is called.
    BindItemsToState(b);
    // The first six items stand in the same order as kFlagged, so asSaved[k] belongs to flag k;
    // bTabRefusedNoticeText depends on that.
    for (int i = 0; i < PAGEENTRY_VALUES - 1; ++i)
        p->asSaved[i] = ItemCurrentValue(static_cast<SHORT>(kEntryItems[i]));
    p->asSaved[PAGEENTRY_VALUES - 1] = b->ISMAISU.sCurrent;
}

void vRestoreEntryValues(UIPARAMBLOCK* b, PAGEENTRYCHECK* p)
{
    if (b == nullptr || p == nullptr)
        return;
    BindItemsToState(b);
    for (int i = 0; i < PAGEENTRY_VALUES - 1; ++i)
        SetItemCurrentValue(kEntryItems[i], p->asSaved[i]);
    b->ISMAISU.sCurrent = p->asSaved[PAGEENTRY_VALUES - 1];
}

// Clears the outcome but keeps asSaved, so one saved set can serve a whole series of checks, as in
// FitPageListToPrinter.
void vResetEntryCheck(UIPARAMBLOCK*, PAGEENTRYCHECK* p)
{
    if (p == nullptr)
        return;
    std::memset(p->alFlags, 0, sizeof p->alFlags);
    p->lTabSwitch = 0;
    p->lTabRefused = 0;
}

void vApplyEntryCheckFixes(UIPARAMBLOCK* b, PAGEENTRYCHECK* p)
{
    if (b == nullptr || p == nullptr)
        return;
    BindItemsToState(b);
    for (int k = 0; k < 6; ++k)
        if (p->alFlags[k] == 1)
            SetItemCurrentValue(kFlagged[k], p->asReplacement[k]);
    // Slot 6 is the sheet count, which lives in the block and isn't one of the kFlagged items.
    if (p->alFlags[6] == 1)
        b->ISMAISU.sCurrent = p->asReplacement[6];
}

// Counts the rows before the one with control 0, which ends the table and must stay last. With the
// present table the result is 0.
INT cCountTabExclusions()
{
    INT n = 0;
    while (kTabExclusions[n].wControl != 0)
        ++n;
    return n;
}

// Returns TRUE when no row matches the current settings. A matching 2405 row flags the print type
// and fix mode sets it to 2; any other matching row flags the tab position, and fix mode sets that
// to 0. Those other rows count only while their control is enabled.
BOOL bCheckTabExclusions(HWND, UIPARAMBLOCK* b, PAGEENTRYCHECK* p, INT iMode)
{
    if (b == nullptr || p == nullptr)
        return TRUE;
    BOOL none = TRUE;
    for (int i = 0; kTabExclusions[i].wControl != 0 && i < TABEXCLUSION_ROWS; ++i) {
        const TABEXCLUSION& r = kTabExclusions[i];
        p->alRowFlags[i] = 0;
        if (r.wControl == 2405) {
            if (ItemCurrentValue(2405) == static_cast<SHORT>(r.wValue)) {
                p->alFlags[1] = 1;
                none = FALSE;
                if (iMode == 2) {
                    SetItemCurrentValue(2405, 2);
                    p->asReplacement[1] = 2;
                }
            }
        } else if (IsControlEnabled(r.wControl) == 1 && ItemCurrentValue(static_cast<SHORT>(r.wControl)) ==
                                                           static_cast<SHORT>(r.wValue)) {
            p->alRowFlags[i] = 1;
            p->alFlags[5] = 1;
            none = FALSE;
            if (iMode == 2) {
                SetItemCurrentValue(2425, 0);
                p->asReplacement[5] = 0;
            }
        }
    }
    return none;
}

// Walks backwards, so without a preferred value it ends on the first allowed option. With 1, 2, 3
// all allowed it gives 2 for a one-sided document and 3 for a two-sided one; with 2 refused, the
// one-sided document gets 1. Returns FALSE if nothing is allowed, leaving psValue alone.
BOOL sPickPrintTypeFix(const SHORT* psValues, const SHORT* psStates, INT cOptions, BOOL bTwoSided, SHORT* psValue)
{
    BOOL found = FALSE;
    for (INT i = cOptions - 1; i >= 0; --i) {
        if (psStates[i] != 1)
            continue;
        *psValue = psValues[i];
        found = TRUE;
        if (psValues[i] == 2 || (psValues[i] == 3 && bTwoSided))
            break;
    }
    return found;
}

// Checks the entry now loaded in the items, in the order tray, print type, staple, staple stop,
// punch. Mode 1 only sets flags; other modes also replace refused values. TRUE means that the
// check ran, not that the entry is clean: the outcome is in alFlags.
BOOL ResolveEntryConstraints(HWND hWnd, UIPARAMBLOCK* b, PAGEENTRYCHECK* p, INT iMode)
{
    if (b == nullptr || p == nullptr)
        return FALSE;
    INTERSHEETENTRY* e = pCurrentPageListEntry(b);
    if (e == nullptr)
        return FALSE;
    BindItemsToState(b);
    vComputeControlEnableStates(hWnd, b);
    const SHORT doc = b->lpPRNType != nullptr ? b->lpPRNType->sCurrent : 0;
    const bool twoSided = doc == 2 || doc == 3;
    b->Mixplex_Check.sCurrent = b->InterSheetListData_Mixplex;
    const SHORT savedOut = b->lpOutputPaper != nullptr ? b->lpOutputPaper->sCurrent : 0;
    const SHORT size = EntryOutputSize(b, e);
    // The entry's size stands in for the job's output paper while the options are evaluated; the
    // job's own code is put back near the end.
    if (b->lpOutputPaper != nullptr)
        b->lpOutputPaper->sCurrent = size;
    // The items are switched on one by one below so that they can be evaluated; their real states
    // are kept here.
    DWORD enabled[6];
    for (int k = 0; k < 6; ++k)
        enabled[k] = IsControlEnabled(kFlagged[k]);

    // A second pass runs only if the tab flag is set, as the tray and its media then have to be
    // evaluated again. A flag left over from an earlier check would also cause it, so callers
    // reset first.
    for (int pass = 0; pass < 2; ++pass) {
        SetControlEnabled(2407, 1);
        EvaluateAllOptions(b, 2407);
        CheckList(2407, p, 0, iMode);
        // Loads the media that go with the tray after CheckList may have replaced it, so that the
        // later rules see the right paper.
        vLoadTrayMediaPageEntry(b, ItemCurrentValue(2407));
        SetControlEnabled(2425, 1);
        if (b->PrnTabIndex.sCurrent == 1)
            bCheckTabExclusions(hWnd, b, p, iMode);
        if (p->alFlags[5] == 0)
            break;
        if (b->lpOutputPaper != nullptr)
            b->lpOutputPaper->sCurrent = size;
    }

    // Print type: fix mode walks from the last option to the first and
    // stops at 2, or at 3 for a two-sided-like document.
    SetControlEnabled(2405, 1);
    EvaluateAllOptions(b, 2405);
    {
        const SHORT cur = ItemCurrentValue(2405);
        const SHORT n = OptionCount(2405);
        bool refused = false;
        for (SHORT i = 0; i < n; ++i)
            if (OptionValue(2405, static_cast<WORD>(i)) == cur && OptionState(2405, static_cast<WORD>(i)) == 4)
                refused = true;
        if (refused && iMode == 1) {
            p->alFlags[1] = 1;
        } else if (refused) {
            // Copies the options into plain arrays, which lets sPickPrintTypeFix decide without
            // access to the items.
            std::vector<SHORT> values(static_cast<size_t>(n > 0 ? n : 0)), states(values.size());
            for (SHORT i = 0; i < n; ++i) {
                values[static_cast<size_t>(i)] = OptionValue(2405, static_cast<WORD>(i));
                states[static_cast<size_t>(i)] = OptionState(2405, static_cast<WORD>(i));
            }
            SHORT v = 0;
            if (sPickPrintTypeFix(values.data(), states.data(), n, twoSided ? TRUE : FALSE, &v)) {
                SetItemCurrentValue(2405, v);
                p->asReplacement[1] = v;
                p->alFlags[1] = 1;
            }
        }
    }

    SetControlEnabled(2413, 1);
    EvaluateAllOptions(b, 2413);
    CheckList(2413, p, 2, iMode);

    SetControlEnabled(2435, 1);
    const SHORT staple = ItemCurrentValue(2413);
    // A staple stop makes no sense with staple 11, or with 100 (the job's own setting) while the
    // job isn't stapled. The staple is read after its fix, so a staple just replaced counts with
    // its new value.
    if (b->InterSheetListStapleStop.sCurrent == 1 && (staple == 11 || (staple == 100 && b->Staple_Check.sCurrent == 0))) {
        p->alFlags[3] = 1;
        if (iMode != 1) {
            b->InterSheetListStapleStop.sCurrent = 0;
            p->asReplacement[3] = 0;
        }
    }

    SetControlEnabled(2415, 1);
    EvaluateAllOptions(b, 2415);
    CheckList(2415, p, 4, iMode);

    if (hWnd != nullptr && IsControlEnabled(270) == 0)
        SetDlgItemInt(hWnd, 270, 1, FALSE);

    if (b->lpOutputPaper != nullptr)
        b->lpOutputPaper->sCurrent = savedOut;
    for (int k = 0; k < 6; ++k)
        SetControlEnabled(kFlagged[k], enabled[k]);
    // Evaluated again with the job's paper and the real enable states back in place; otherwise the
    // lists would keep the states computed for this one entry.
    for (WORD item : {2405, 2407, 2413, 2415})
        EvaluateAllOptions(b, item);
    return TRUE;
}

// Fits each entry of the current list to what the printer offers and returns how many settings
// were changed. If pCtx is given, each change is also recorded there.
SHORT FitPageListToPrinter(UIPARAMBLOCK* b, RESOLVECONTEXT* pCtx)
{
    if (b == nullptr || pCurrentPageListEntry(b) == nullptr || b->InterSheetListData_PageListNum <= 0)
        return 0;
    BindItemsToState(b);
    if (ItemCurrentValue(215) != 1)
        return 0;
    const SHORT cEntries = b->InterSheetListData_PageListNum < INTERSHEET_PAGES ? b->InterSheetListData_PageListNum
                                                                                 : static_cast<SHORT>(INTERSHEET_PAGES);
    PAGEENTRYCHECK check{};
    vResetEntryCheck(b, &check);
    // The loop below loads one entry after another into the live items, so the values in them now
    // are saved and put back afterwards.
    vSaveEntryValues(b, &check);
    SHORT changed = 0;
    // The entries as the person kept them, for the save (bSaveUserLists).
    std::vector<PAGERECORD> kept(b->InterSheetListData_Entries, b->InterSheetListData_Entries + cEntries);
    for (SHORT i = 0; i < cEntries; ++i) {
        PAGERECORD& p = b->InterSheetListData_Entries[i];
        // The entry's settings, in the order of the check's flags.
        SHORT* const fields[6] = {&p.sTray, &p.sType, &p.sStaple, &p.sStapleStop, &p.sPunch, &p.sPrnTabIndex};
        // Relies on fields[] having the same order as kFlagged; changing one means changing the
        // other.
        for (int k = 0; k < 6; ++k)
            SetItemCurrentValue(kFlagged[k], *fields[k]);
        vResetEntryCheck(b, &check);
        ResolveEntryConstraints(nullptr, b, &check, 2);
        BindItemsToState(b);
        // An entry's own staple (a position, or the job's position) and its
        // own punching ask for the finisher and the punch kit whatever the
        // entry's lists offer (a setting file holds them for every model):
        // without the unit they are taken off, and so is the staple stop.
        const SHORT staple = ItemCurrentValue(2413), punch = ItemCurrentValue(2415);
        // Value 11 is what a staple without its unit is set to. The staple stop goes with it,
        // since ResolveEntryConstraints has already run and won't look again.
        if (((staple >= 1 && staple <= 4) || staple == 12) && iGateResult(130) != 1) {
            SetItemCurrentValue(2413, 11);
            if (b->InterSheetListStapleStop.sCurrent == 1)
                b->InterSheetListStapleStop.sCurrent = 0;
        }
        if (punch == 12 && iGateResult(136) != 1)
            SetItemCurrentValue(2415, 11);
        // Taken are the settings that ask the printer for a tray, a unit
        // or paper: the tray, staple, staple stop and punch, and two-sided
        // printing (the two-sided unit). An entry's print type or tab
        // printing that only the job's other settings refuse is shown grey
        // and left to the person.
        const bool twoSided = p.sType == 3;
        for (int k = 0; k < 6; ++k) {
            // Slot 5 is the tab position and slot 1 the print type; the type is taken only if the
            // entry was two-sided (3) before the fit.
            if (k == 5 || (k == 1 && !twoSided))
                continue;
            // Compared with the entry itself, not with the flags, so changes made by the two unit
            // checks above are picked up too; -1 is never written to an entry.
            const SHORT now = ItemCurrentValue(static_cast<SHORT>(kFlagged[k]));
            if (now == -1 || now == *fields[k])
                continue;
            *fields[k] = now;
            ++changed;
            // The adjustment just appended is the last one; it gets the entry's number counted
            // from 1.
            if (pCtx != nullptr && bAppendAdjustment(pCtx, kFlagged[k], now, ADJUST_CAUSE_PAGE_ENTRY))
                pCtx->pAdjustments[pCtx->cAdjustments - 1].wSpare = static_cast<WORD>(i + 1);
        }
    }
    vRestoreEntryValues(b, &check);
    // An entry fitted is checked again as the sheet checks it: one shown
    // grey for the tray or unit it asked for (and so left out of a job) is
    // printed with what it has now, as its notice says; one the job's other
    // settings still refuse stays grey.
    if (changed > 0)
        CountConflictingPageEntries(nullptr, b, 1);
    // What the fitting made of the person's entries, the first time it
    // changed any: a save stores what they kept (the list in the store
    // follows its working copy, which the job and the sheet use).
    if (changed > 0 && b->sFittedPageList == 0) {
        // The list number is at least 1 here, so storing it also marks the record as taken. Later
        // runs then leave the first kept copy alone.
        b->sFittedPageList = b->InterSheetListData_nCurrent;
        b->cFittedPages = cEntries;
        std::memcpy(b->aKeptPages, kept.data(), sizeof(PAGERECORD) * kept.size());
        std::memcpy(b->aFittedPages, b->InterSheetListData_Entries, sizeof(PAGERECORD) * static_cast<size_t>(cEntries));
    }
    vStoreCurrentPageList(nullptr, b);
    return changed;
}

namespace {

// A missing string becomes an empty one, because building a std::u16string from a null pointer is
// undefined; Caption and ValueText do the same.
std::u16string Str(UINT id)
{
    LPCWSTR p = GetResourceString(id);
    return p != nullptr ? std::u16string(p) : std::u16string();
}

std::u16string Caption(WORD item)
{
    LPCWSTR p = GetItemCaption(item);
    return p != nullptr ? std::u16string(p) : std::u16string();
}

std::u16string ValueText(WORD item, SHORT v)
{
    LPCWSTR p = GetItemValueText(static_cast<SHORT>(item), v);
    return p != nullptr ? std::u16string(p) : std::u16string();
}

// Cuts the text to the buffer and always terminates it; FALSE means there was no buffer to write
// to.
BOOL Out(const std::u16string& s, LPWSTR pszOut, INT cch)
{
    if (pszOut == nullptr || cch <= 0)
        return FALSE;
    const size_t n = s.size() < static_cast<size_t>(cch - 1) ? s.size() : static_cast<size_t>(cch - 1);
    std::char_traits<char16_t>::copy(pszOut, s.data(), n);
    pszOut[n] = 0;
    return TRUE;
}

}  // namespace

// Lists the new value of each flagged setting, one line each, under heading 22212. FALSE when
// nothing was flagged, so the caller can skip the notice.
BOOL bEntryFixNoticeText(UIPARAMBLOCK* b, const PAGEENTRYCHECK* p, LPWSTR pszOut, INT cch)
{
    if (b == nullptr || p == nullptr)
        return FALSE;
    BindItemsToState(b);
    std::u16string s;
    for (int k = 0; k < 6; ++k)
        if (p->alFlags[k] == 1)
            s += Caption(kFlagged[k]) + u" => " + ValueText(kFlagged[k], p->asReplacement[k]) + u" \n";
    if (s.empty())
        return FALSE;
    return Out(Str(22212) + s, pszOut, cch);
}

// Unlike the fix notice, this one shows the values from before the check, taken from asSaved. Rows
// of the exclusion table add the current values of the controls that caused the refusal.
BOOL bTabRefusedNoticeText(HWND hWnd, UIPARAMBLOCK* b, const PAGEENTRYCHECK* p, LPWSTR pszOut, INT cch)
{
    if (b == nullptr || p == nullptr)
        return FALSE;
    BindItemsToState(b);
    std::u16string lines;
    for (int k = 0; k < 6; ++k)
        if (p->alFlags[k] == 1)
            lines += u"   " + Caption(kFlagged[k]) + u" : " + ValueText(kFlagged[k], p->asSaved[k]) + u"\n";
    for (int i = 0; kTabExclusions[i].wControl != 0 && i < TABEXCLUSION_ROWS; ++i)
        if (p->alRowFlags[i] == 1)
            lines += u"   " + Caption(kTabExclusions[i].wControl) + u" : " +
                     ValueText(kTabExclusions[i].wControl, ItemCurrentValue(static_cast<SHORT>(kTabExclusions[i].wControl))) + u"\n";
    std::u16string s = lines.empty() ? std::u16string() : Str(22213) + lines;
    if (p->lTabSwitch == 1 && hWnd != nullptr) {
        WCHAR text[21] = {};
        GetDlgItemTextW(hWnd, 2403, text, 21);
        const std::u16string t(text);
        // A comma or hyphen means more than one page was entered, as in "3-5", and adds text
        // 28515, after an empty line if other text comes first.
        if (t.find(u',') != std::u16string::npos || t.find(u'-') != std::u16string::npos) {
            if (!s.empty())
                s += u"\n";
            s += Str(28515);
        }
    }
    if (s.empty())
        return FALSE;
    return Out(s, pszOut, cch);
}
