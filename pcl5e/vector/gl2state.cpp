// HP-GL/2 graphics state of the PCL 5e renderer: the command writers with
// their small format language, the mode switches, Polyline Encoded output,
// the cached state setters, line attributes and styles, mix modes, fill
// selection and the per-page initialisation of the state.
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "pcl5vec.h"

namespace {

// The flag is 1 in HP-GL/2 mode and 0 in PCL mode. The pointer set by SetPclinfo leads to the same
// variable as the fallback. With neither, the result is null and the mode switches write nothing.
LONG* ModeFlag(PCLINFO* pinfo)
{
    if (pinfo->plGL2Mode) return pinfo->plGL2Mode;
    return pinfo->pdev ? &pinfo->pdev->lGL2Mode : nullptr;
}

// Without a device, or with no bytes, this succeeds and writes nothing, so the setters below still
// update their caches. The format writers drop the result: their 1 means that the arguments were
// accepted, not that the bytes arrived.
BOOL Out(PCLINFO* pinfo, const void* pv, DWORD cb)
{
    if (!pinfo->pdev || cb == 0) return 1;
    return WritePrinter(pinfo->pdev, pv, cb);
}

BOOL OutStr(PCLINFO* pinfo, const char* psz) { return Out(pinfo, psz, static_cast<DWORD>(std::strlen(psz))); }

// Decimal text of v (signed, "0" for zero) into buf.
int Dec(char* buf, long long v)
{
    char tmp[24];
    int n = 0;
    // Negating in unsigned arithmetic also covers the smallest long long, which has no positive
    // counterpart. Digits come out lowest first and are copied back in reverse.
    unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
        tmp[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    int k = 0;
    if (v < 0) buf[k++] = '-';
    while (n) buf[k++] = tmp[--n];
    buf[k] = 0;
    return k;
}

// q in units of 1/10000: integer part (omitted when 0), ".", four digits.
int FourDecimals(char* buf, long long q)
{
    // Examples: 12345 gives "1.2345", 500 gives ".0500" and -500 gives "-.0500".
    int k = 0;
    if (q < 0) {
        buf[k++] = '-';
        q = -q;
    }
    if (q / 10000) k += Dec(buf + k, q / 10000);
    long long f = q % 10000;
    buf[k++] = '.';
    buf[k++] = static_cast<char>('0' + f / 1000);
    buf[k++] = static_cast<char>('0' + f / 100 % 10);
    buf[k++] = static_cast<char>('0' + f / 10 % 10);
    buf[k++] = static_cast<char>('0' + f % 10);
    buf[k] = 0;
    return k;
}

// The formatter of PCL_command / ESC_command: each literal character is one
// write, each conversion one write.
BOOL WriteFormat(PCLINFO* pinfo, const char* fmt, va_list ap)
{
    LONG res = pinfo->sResolution > 0 ? pinfo->sResolution : 0;
    char buf[256];
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            Out(pinfo, p, 1);
            continue;
        }
        ++p;
        while (*p >= '0' && *p <= '9') ++p;
        switch (*p) {
        case 'd':
            Out(pinfo, buf, Dec(buf, va_arg(ap, LONG)));
            break;
        case 'l':
            if (p[1]) ++p;
            Out(pinfo, buf, Dec(buf, va_arg(ap, LONG)));
            break;
        case 'm': {
            long long v = va_arg(ap, LONG);
            // Dots to ten-thousandths of a millimetre, at 25.4 mm to the inch: 3 dots at 600 dpi
            // give 3 * 254000 / 600 = 1270, written as ".1270". An unusable resolution gives
            // ".0000".
            long long q = res ? v * 254000 / res : 0;
            Out(pinfo, buf, FourDecimals(buf, q));
            break;
        }
        case 'w': {
            long long v = va_arg(ap, LONG);
            long long q = (res ? v * 2286000 / res : 0) + 85000;
            Out(pinfo, buf, FourDecimals(buf, q));
            break;
        }
        case 'n': {
            long long v = va_arg(ap, LONG);
            Out(pinfo, buf, Dec(buf, res ? v * 1016 / res : 0));
            break;
        }
        case 's': {
            const char* s = va_arg(ap, const char*);
            if (s) OutStr(pinfo, s);
            break;
        }
        case 'c': {
            char c = static_cast<char>(va_arg(ap, int) & 0xFF);
            Out(pinfo, &c, 1);
            break;
        }
        case '%':
            Out(pinfo, "%", 1);
            break;
        default:
            return 1;   // unknown conversion (or end of text): the rest is not written
        }
    }
    return 1;
}

// One number of Polyline Encoded (8-bit, base 64).
int EncodePE(char* out, LONG n)
{
    // The sign goes into the lowest bit: 5 becomes 10 and -5 becomes 11. Base 64 digits follow,
    // lowest first, with 63 added to each but the last and 191 to the last, which is how the
    // reader finds the end of a number. For 100, e is 200, so the bytes are 63 + 8 = 71 and 191 +
    // 3 = 194.
    unsigned long long e = n >= 0 ? 2ull * static_cast<unsigned long long>(n)
                                  : 2ull * (0ull - static_cast<unsigned long long>(static_cast<long long>(n))) + 1;
    int k = 0;
    while (e >= 64) {
        out[k++] = static_cast<char>(63 + e % 64);
        e >>= 6;
    }
    out[k++] = static_cast<char>(191 + e);
    return k;
}

}  // namespace

// ---- command writers and mode switches ---------------------------------------------------------

BOOL EnterGL2Mode(PCLINFO* pinfo)
{
    if (!pinfo) return 0;
    LONG* pl = ModeFlag(pinfo);
    if (pl && *pl != 1) {
        // The sequence goes through Out because WriteFormat would take its percent sign for a
        // conversion, and PCL_command would call back into this function.
        Out(pinfo, "\x1b%1B", 4);
        *pl = 1;
    }
    return 1;
}

BOOL EnterPclMode(PCLINFO* pinfo)
{
    if (!pinfo) return 0;
    LONG* pl = ModeFlag(pinfo);
    if (pl && *pl != 0) {
        Out(pinfo, "\x1b%1A", 4);
        *pl = 0;
    }
    return 1;
}

// Changes to HP-GL/2 mode before formatting, so calls may be mixed freely with ESC_command.
// Nothing is added after the text, so an instruction can be built from several calls, as
// define_new_linestyle does.
BOOL PCL_command(PCLINFO* pinfo, const char* fmt, ...)
{
    if (!pinfo || !fmt) return 0;
    EnterGL2Mode(pinfo);
    va_list ap;
    va_start(ap, fmt);
    WriteFormat(pinfo, fmt, ap);
    va_end(ap);
    return 1;
}

BOOL ESC_command(PCLINFO* pinfo, const char* fmt, ...)
{
    if (!pinfo || !fmt) return 0;
    EnterPclMode(pinfo);
    va_list ap;
    va_start(ap, fmt);
    WriteFormat(pinfo, fmt, ap);
    va_end(ap);
    return 1;
}

// Raw bytes with neither formatting nor a mode switch: the caller has to be in the right mode
// already.
BOOL PCL_command2(PCLINFO* pinfo, const void* pv, DWORD cb)
{
    if (!pinfo || (!pv && cb)) return 0;
    Out(pinfo, pv, cb);
    return 1;
}

// ---- Polyline Encoded ---------------------------------------------------------------------------

BOOL PE_command(PCLINFO* pinfo, const char* pszPrefix, const LONG* ppt, DWORD fl)
{
    if (!pinfo) return 0;
    EnterGL2Mode(pinfo);
    char buf[64];
    int k = 0;
    // Bit 1 opens the instruction and bit 2 closes it with a semicolon, so one polyline can be
    // spread over several calls: MovePen passes 3 for a complete one, tmn_BorderLines passes 1, 0
    // and 2 in turn.
    if (fl & 1) {
        buf[k++] = 'P';
        buf[k++] = 'E';
    }
    if (pszPrefix) {
        size_t n = std::strlen(pszPrefix);
        if (n > 16) n = 16;
        std::memcpy(buf + k, pszPrefix, n);
        k += static_cast<int>(n);
    }
    if (ppt) {
        k += EncodePE(buf + k, ppt[0]);
        k += EncodePE(buf + k, ppt[1]);
    }
    if (fl & 2) buf[k++] = ';';
    Out(pinfo, buf, static_cast<DWORD>(k));
    return 1;
}

// y grows upwards in HP-GL/2, so it is sent measured from the bottom: with cyRender 3000, y 100
// goes out as 2900. The pen position remembered in pinfo keeps the caller's top-down y.
static BOOL MovePenWith(PCLINFO* pinfo, const POINTL* ppt, const char* pszPrefix)
{
    if (!pinfo || !ppt) return 0;
    LONG a[2] = {ppt->x, pinfo->cyRender - ppt->y};
    PE_command(pinfo, pszPrefix, a, 3);
    pinfo->xPen = ppt->x;
    pinfo->yPen = ppt->y;
    return 1;
}

// "=" marks the pair as absolute and "<" lifts the pen for it. MovePen therefore moves without
// drawing, whereas MovePen2 draws a line to the point.
BOOL MovePen(PCLINFO* pinfo, const POINTL* ppt) { return MovePenWith(pinfo, ppt, "=<"); }
BOOL MovePen2(PCLINFO* pinfo, const POINTL* ppt) { return MovePenWith(pinfo, ppt, "="); }

// ---- cached setters --------------------------------------------------------------------------------

BOOL TR_command(PCLINFO* pinfo, LONG lMode)
{
    if (!pinfo) return 0;
    // Any nonzero mode means on. The value is compared with the cache, written if it differs and
    // then stored; the -1 left by SetPclinfo matches no real value and forces the first write.
    SHORT s = lMode == 0 ? 0 : 1;
    if (pinfo->sTR == s) return 1;
    PCL_command(pinfo, s ? "TR" : "TR0");
    pinfo->sTR = s;
    return 1;
}

BOOL PW_command(PCLINFO* pinfo, LONG lWidth)
{
    if (!pinfo) return 0;
    if (lWidth == 0) lWidth = 1;
    if (pinfo->sPW == static_cast<SHORT>(lWidth)) return 1;
    PCL_command(pinfo, "PW%m,1", lWidth);
    pinfo->sPW = static_cast<SHORT>(lWidth);
    return 1;
}

// Kind 1 sets line ends, 2 joins and 3 the miter limit, each with its own cache. Ends and joins
// arrive as GDI codes carried in a float: ends 0, 1, 2 (round, square, butt) become 4, 2, 1 and
// joins 0, 1, 2 (round, bevel, miter) become 4, 5, 1.
BOOL LA_command(PCLINFO* pinfo, LONG lKind, FLOATL eValue)
{
    if (!pinfo) return 0;
    switch (lKind) {
    case 1: {
        LONG v = static_cast<LONG>(eValue);
        LONG code = v == 0 ? 4 : v == 1 ? 2 : 1;
        if (pinfo->lLAEndCap == code) return 1;
        PCL_command(pinfo, "LA1,%d", code);
        pinfo->lLAEndCap = code;
        return 1;
    }
    case 2: {
        LONG v = static_cast<LONG>(eValue);
        LONG code = v == 0 ? 4 : v == 1 ? 5 : 1;
        if (pinfo->lLAJoin == code) return 1;
        PCL_command(pinfo, "LA2,%d", code);
        pinfo->lLAJoin = code;
        return 1;
    }
    case 3:
        if (pinfo->eLAMiter == eValue) return 1;
        PCL_command(pinfo, "LA3,%d", static_cast<LONG>(eValue));
        pinfo->eLAMiter = eValue;
        return 1;
    default:
        return 0;
    }
}

// Type 8 selects the pattern defined with UL8 and sends its repeat length in millimetres. Types 0
// and 2 leave lLTLength alone, so setlinestyle can return to the same dashes without defining them
// again.
BOOL LT_command(PCLINFO* pinfo, LONG lType, LONG lLength)
{
    if (!pinfo) return 0;
    switch (lType) {
    case 0:
        if (pinfo->sLTType == 0) return 1;
        PCL_command(pinfo, "LT");
        break;
    case 2:
        if (pinfo->sLTType == 2) return 1;
        PCL_command(pinfo, "LT2,.25");
        break;
    case 8:
        if (pinfo->sLTType == 8 && pinfo->lLTLength == lLength) return 1;
        PCL_command(pinfo, "LT8,%m,1", lLength);
        pinfo->lLTLength = lLength;
        break;
    default:
        return 0;
    }
    pinfo->sLTType = static_cast<SHORT>(lType);
    return 1;
}

BOOL FT_command(PCLINFO* pinfo, LONG lType, LONG lOption)
{
    if (!pinfo) return 0;
    if (lType == 1) {
        if (pinfo->sFTType == 1) return 1;
        PCL_command(pinfo, "FT");
    } else if (lType == 10 || lType == 11 || lType == 22 || lType == 21) {
        if (pinfo->sFTType == lType && pinfo->sFTOption == lOption) return 1;
        if (lType == 21) {
            static const LONG kMap[5] = {1, 2, 4, 3, 5};
            // Option 2 gives 4 and option 3 gives 3; anything outside 0 to 4, so also 5, gives 6.
            // The cache below stores the option as it was before this mapping.
            LONG v = lOption >= 0 && lOption <= 4 ? kMap[lOption] : 6;
            PCL_command(pinfo, "FT21,%d", v);
        } else {
            PCL_command(pinfo, "FT%d,%d", lType, lOption);
        }
    } else {
        return 0;
    }
    pinfo->sFTType = static_cast<SHORT>(lType);
    pinfo->sFTOption = static_cast<SHORT>(lOption);
    return 1;
}

BOOL SV_command(PCLINFO* pinfo, LONG lType, LONG lOption)
{
    if (!pinfo) return 0;
    if (lType == 0) {
        if (pinfo->sSVType == 0) return 1;
        PCL_command(pinfo, "SV");
    } else if (lType == 1 || lType == 2 || lType == 21 || lType == 22) {
        if (pinfo->sSVType == lType && pinfo->sSVOption == lOption) return 1;
        PCL_command(pinfo, "SV%d,%d", lType, lOption);
    } else {
        return 0;
    }
    pinfo->sSVType = static_cast<SHORT>(lType);
    pinfo->sSVOption = static_cast<SHORT>(lOption);
    return 1;
}

BOOL AC_command(PCLINFO* pinfo, const POINTL* ppt)
{
    if (!pinfo) return 0;
    // A null point restores the default anchor and is written without a look at the cache. It is
    // stored as (0,0), so a following call with that point writes nothing.
    if (!ppt) {
        PCL_command(pinfo, "AC");
        pinfo->xAC = 0;
        pinfo->yAC = 0;
        return 1;
    }
    if (pinfo->xAC == ppt->x && pinfo->yAC == ppt->y) return 1;
    if (ppt->x == 0 && ppt->y == 0)
        PCL_command(pinfo, "AC");
    else
        PCL_command(pinfo, "AC%d,%d", ppt->x, pinfo->cyRender - ppt->y);
    pinfo->xAC = ppt->x;
    pinfo->yAC = ppt->y;
    return 1;
}

BOOL MC_command(PCLINFO* pinfo, LONG lMode, LONG lRop)
{
    if (!pinfo) return 0;
    if (lMode == 0) {
        if (pinfo->sMCMode == 0) return 1;
        PCL_command(pinfo, "MC;");
    } else if (lMode == 1) {
        if (pinfo->sMCMode == 1 && pinfo->sMCRop == lRop) return 1;
        PCL_command(pinfo, "MC%d,%d", 1, lRop);
    } else {
        return 0;
    }
    pinfo->sMCMode = static_cast<SHORT>(lMode);
    pinfo->sMCRop = static_cast<SHORT>(lRop);
    return 1;
}

BOOL IW_command(PCLINFO* pinfo, RECTL* prcl)
{
    if (!pinfo) return 0;
    RECTL& c = pinfo->rclIW;
    if (!prcl) {
        // An all-zero rectangle in the cache stands for no window. SetPclinfo starts it at
        // {0,0,1,1}, so its own call with null really writes "IW".
        if (c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0) return 1;
        PCL_command(pinfo, "IW");
        c = RECTL{0, 0, 0, 0};
        return 1;
    }
    if (c.left == prcl->left && c.top == prcl->top && c.right == prcl->right && c.bottom == prcl->bottom) return 1;
    EnterGL2Mode(pinfo);
    // Flipping y swaps the two edges: the lower left corner comes from bottom, the upper right one
    // from top. With cyRender 3000, top 100 and bottom 500 are sent as 2900 and 2500.
    PCL_command(pinfo, "IW%d,%d,%d,%d", prcl->left, pinfo->cyRender - prcl->bottom, prcl->right,
                pinfo->cyRender - prcl->top);
    c = *prcl;
    return 1;
}

// Only 1 counts as set here, unlike TR_command, where any nonzero value does. In PCL, 0 means
// transparent and 1 opaque; this command covers the source, TR2_esc_command the pattern.
BOOL TR_esc_command(PCLINFO* pinfo, LONG lValue)
{
    if (!pinfo) return 0;
    SHORT s = lValue == 1 ? 1 : 0;
    if (pinfo->sSrcTransparency == s) return 1;
    ESC_command(pinfo, "\x1b*v%dN", static_cast<LONG>(s));
    pinfo->sSrcTransparency = s;
    return 1;
}

BOOL TR2_esc_command(PCLINFO* pinfo, LONG lValue)
{
    if (!pinfo) return 0;
    SHORT s = lValue == 1 ? 1 : 0;
    if (pinfo->sPatTransparency == s) return 1;
    ESC_command(pinfo, "\x1b*v%dO", static_cast<LONG>(s));
    pinfo->sPatTransparency = s;
    return 1;
}

BOOL ROP_esc_command(PCLINFO* pinfo, LONG lRop)
{
    if (!pinfo) return 0;
    if (pinfo->sLogicalOp == static_cast<SHORT>(lRop)) return 1;
    ESC_command(pinfo, "\x1b*l%dO", lRop);
    pinfo->sLogicalOp = static_cast<SHORT>(lRop);
    return 1;
}

// ---- instructions without a cache ---------------------------------------------------------------------

BOOL PM_command(PCLINFO* pinfo, LONG n)
{
    if (!pinfo) return 0;
    PCL_command(pinfo, n == 1 ? "PM1" : n == 2 ? "PM2" : "PM");
    return 1;
}

BOOL FP_command(PCLINFO* pinfo, LONG n)
{
    if (!pinfo) return 0;
    PCL_command(pinfo, n == 1 ? "FP1" : "FP");
    return 1;
}

BOOL BR_command(PCLINFO* pinfo, const LONG* pl6, DWORD fl)
{
    if (!pinfo) return 0;
    if (fl & 1) PCL_command(pinfo, "BR");
    if (pl6) PCL_command(pinfo, "%d,%d,%d,%d,%d,%d", pl6[0], pl6[1], pl6[2], pl6[3], pl6[4], pl6[5]);
    return 1;
}

// ---- line attributes and styles ---------------------------------------------------------------------

namespace {

// Device vector of the world vector (len, 0): dx + dy, as the width and
// style lengths are measured.
LONG DeviceLength(XFORMOBJ* pxo, LONG lLen)
{
    // Subtracting the mapped origin removes any translation. With axis-parallel transforms one
    // difference is 0: length 10 at scale 2 gives 20 whether it maps to (20, 0) or (0, 20).
    // Without a transform, or if it fails, the length stays unmapped.
    if (!pxo) return lLen;
    POINTL apt[2] = {{0, 0}, {lLen, 0}};
    POINTL aout[2] = {};
    if (!XFORMOBJ_bApplyXform(pxo, XF_LTOL, 2, apt, aout)) return lLen;
    return (aout[1].x - aout[0].x) + (aout[1].y - aout[0].y);
}

}  // namespace

BOOL getstylearray(PCLINFO* pinfo, XFORMOBJ* pxo, LINEATTRS* pla, LONG* plLengths)
{
    if (!pinfo || !pla || !plLengths || !pla->pstyle) return 0;
    if (!(pla->fl & LA_GEOMETRIC)) {
        // Cosmetic entries count in units of resolution / 25 dots: at 600 dpi a unit is 24 dots
        // and an entry of 3 becomes 72. Geometric entries go through the transform instead.
        // plLengths needs room for cstyle values.
        LONG unit = pinfo->sResolution / 25;
        for (ULONG i = 0; i < pla->cstyle; ++i) plLengths[i] = unit * static_cast<LONG>(pla->pstyle[i].l);
        return 1;
    }
    for (ULONG i = 0; i < pla->cstyle; ++i)
        plLengths[i] = DeviceLength(pxo, static_cast<LONG>(std::trunc(pla->pstyle[i].e)));
    return 1;
}

// Returns 1 when the pattern differs from the one last defined and 0 when it can be reused. A
// missing old array counts as different.
BOOL comparestylearray(PCLINFO* pinfo, LINEATTRS* pla, const LONG* plLengths)
{
    if (!pinfo || !pla) return 1;
    if (pinfo->cStyle != static_cast<LONG>(pla->cstyle)) return 1;
    if (pla->fl & LA_GEOMETRIC) {
        FLOATL eOld;
        // For geometric lines lStyleState holds the bits of a float, stored that way by
        // setlinestyle, so they are copied and not converted.
        std::memcpy(&eOld, &pinfo->lStyleState, sizeof eOld);
        if (eOld != pla->elStyleState.e) return 1;
    } else if (pinfo->lStyleState != static_cast<LONG>(pla->elStyleState.l)) {
        return 1;
    }
    if (!pinfo->plStyle) return 1;
    for (LONG i = 0; i < pinfo->cStyle; ++i)
        if (pinfo->plStyle[i] != plLengths[i]) return 1;
    return 0;
}

LONG define_new_linestyle(PCLINFO* pinfo, const LONG* plLengths, LONG c)
{
    if (!pinfo || !plLengths) return 0;
    // UL8 takes percentages of the whole pattern, each cut to an integer: 72 and 24 sum to 96 and
    // give "UL8,75,25". The sum is returned because LT8 needs it as the repeat length. A zero sum
    // yields zero percentages.
    long long sum = 0;
    for (LONG i = 0; i < c; ++i) sum += plLengths[i];
    PCL_command(pinfo, "UL8");
    for (LONG i = 0; i < c; ++i) {
        LONG pct = sum ? static_cast<LONG>(plLengths[i] * 100LL / sum) : 0;
        PCL_command(pinfo, ",%d", pct);
    }
    return static_cast<LONG>(sum);
}

BOOL setlinestyle(PCLINFO* pinfo, LINEATTRS* pla, XFORMOBJ* pxo)
{
    if (!pinfo || !pla) return 0;
    if (pla->fl & LA_ALTERNATE) {
        LT_command(pinfo, 2, 0);
    } else if (pla->pstyle && pla->cstyle) {
        LONG* pl = static_cast<LONG*>(std::calloc(pla->cstyle, sizeof(LONG)));
        if (!pl) return 0;
        if (!getstylearray(pinfo, pxo, pla, pl)) {
            std::free(pl);
            return 0;
        }
        // An unchanged pattern keeps the cached length, so LT_command can find its cache still
        // matching. A changed one is defined first, since LT8 refers to it.
        LONG len = pinfo->lLTLength;
        if (comparestylearray(pinfo, pla, pl)) len = define_new_linestyle(pinfo, pl, static_cast<LONG>(pla->cstyle));
        LT_command(pinfo, 8, len);
        // Ownership of pl passes to pinfo; the array it replaces is freed here, the last one by
        // the next SetPclinfo.
        std::free(pinfo->plStyle);
        pinfo->plStyle = pl;
        pinfo->cStyle = static_cast<LONG>(pla->cstyle);
    } else {
        LT_command(pinfo, 0, 0);
    }
    // The style state is stored after the comparison above, which needs the previous value.
    pinfo->flLine = pla->fl;
    if (pla->fl & LA_GEOMETRIC)
        std::memcpy(&pinfo->lStyleState, &pla->elStyleState.e, sizeof(LONG));
    else
        pinfo->lStyleState = static_cast<LONG>(pla->elStyleState.l);
    return 1;
}

BOOL setlineattrs(LINEATTRSREC* prec)
{
    if (!prec || !prec->pinfo || !prec->pla) return 0;
    PCLINFO* pinfo = prec->pinfo;
    LINEATTRS* pla = prec->pla;
    LONG w;
    if (pla->fl & LA_GEOMETRIC) {
        LA_command(pinfo, 2, static_cast<FLOATL>(pla->iJoin));
        LA_command(pinfo, 3, pla->eMiterLimit);
        LA_command(pinfo, 1, static_cast<FLOATL>(pla->iEndCap));
        w = DeviceLength(prec->pxo, static_cast<LONG>(std::trunc(pla->elWidth.e)));
    } else {
        w = static_cast<LONG>(pla->elWidth.l);
    }
    PCL5PDEV* pdev = prec->pdev ? prec->pdev : pinfo->pdev;
    // Under N-up or zoom the width is scaled with the page. One dot at scale 5000 becomes 0, which
    // the next line lifts back to 1.
    if (pdev && (pinfo->bNup || pdev->bScalingActive)) ScalingPen(pdev, &w);
    PW_command(pinfo, w == 0 ? 1 : w);
    return setlinestyle(pinfo, pla, prec->pxo);
}

// ---- mix and colour -------------------------------------------------------------------------------------

BOOL setmixmode(PCLINFO* pinfo, MIX mix, ULONG)
{
    if (!pinfo) return 0;
    BYTE rop = mapbinaryrop(mix & 0xFF);
    TR_command(pinfo, 0);
    MC_command(pinfo, 1, rop);
    return 1;
}

static INT KindOfUsage(INT iUsage)
{
    switch (iUsage) {
    case USAGE_TEXT: return 2;
    case USAGE_STROKE: return 3;
    case USAGE_FILL: return 1;
    default: return iUsage;
    }
}

BOOL setsolidcolor(PCLINFO* pinfo, ULONG rgb, INT iUsage)
{
    if (!pinfo) return 0;
    BYTE r = static_cast<BYTE>(rgb & 0xFF), g = static_cast<BYTE>(rgb >> 8 & 0xFF), b = static_cast<BYTE>(rgb >> 16);
    INT gray;
    if (pinfo->pdev && pinfo->pdev->lDensity)
        gray = GrayScaleEX(r, g, b, pinfo->pdev);
    else
        gray = (g * 59 + b * 11 + r * 30) / 100;
    if (gray < 0) gray = 0;
    if (gray > 255) gray = 255;
    SIZEL sz{8, 8};
    // The table runs from white to black in steps of four grey levels, 8 bytes to a pattern: grey
    // 255 takes offset 0 and grey 0 takes 63 * 8 = 504. The clamping above keeps the index within
    // these 64 patterns.
    const BYTE* pbPat = pinfo->pbHTTableA ? pinfo->pbHTTableA + ((255 - gray) / 4) * 8 : nullptr;
    if (pinfo->pdev) SelectPattern(pinfo->pdev, KindOfUsage(iUsage), gray, &sz, pbPat);
    return 1;
}

BOOL bReadRbrush(const BYTE* pb, RBRUSHVIEW* pv)
{
    if (!pb || !pv) return 0;
    // The header words are copied out, so pb needs no alignment, but the whole header must be
    // readable. pbImage points into the brush and is valid only as long as the brush is.
    ULONG a[10];
    std::memcpy(a, pb, sizeof a);
    pv->cx = static_cast<LONG>(a[1]);
    pv->cy = static_cast<LONG>(a[2]);
    pv->cbImage = a[3];
    pv->iKind = a[9];
    pv->pbImage = pb + RBRUSH_HEADER;
    pv->ulEntry1 = 0;
    // The second 4-byte entry is read only if the table has at least two and that entry ends
    // within the total size in a[0].
    if (a[7] >= 2 && a[8] + 8 <= a[0]) std::memcpy(&pv->ulEntry1, pb + a[8] + 4, 4);
    return 1;
}

BOOL setpcluserpattern(PCLINFO* pinfo, const BYTE* pRbrush, INT iUsage)
{
    if (!pinfo || !pRbrush) return 0;
    RBRUSHVIEW v;
    bReadRbrush(pRbrush, &v);
    SIZEL sz{v.cx, v.cy};
    if (pinfo->pdev) SelectPattern(pinfo->pdev, KindOfUsage(iUsage), 0xFFFF, &sz, v.pbImage);
    return 1;
}

// ---- lifecycle ---------------------------------------------------------------------------------------------

BOOL SetPclinfo(PCLINFO* pinfo, PCL5PDEV* pdev)
{
    // Pointers and sizes come first, then the caches get values that match none of the defaults,
    // and last the defaults go out through the setters, which brings printer and caches into step.
    if (!pinfo || !pdev) return 0;
    RENDERDEVMODE_PCL5* prdm = &pdev->rdm;
    pinfo->pdev = pdev;
    pinfo->prdm = prdm;
    pinfo->pPageCtx = &pdev->pagectx;
    pinfo->plGL2Mode = &pdev->lGL2Mode;
    pinfo->pPool = &pdev->pool;
    pinfo->cxRender = prdm->s500;
    pinfo->cyRender = prdm->s502;
    pinfo->awReserved[0] = pinfo->awReserved[1] = 0;
    pinfo->bRasterOutput = prdm->sGraphicsMode == OUTPUT_RASTER;
    pinfo->bNup = prdm->sPagesPerSheet != 1;
    pinfo->bOption = prdm->sWatermark != 0;
    pinfo->sResolution = prdm->dmPublic.dmPrintQuality;
    pinfo->pbHTTableA = pdev->pbHTTableA;
    pinfo->pbHTTableB = pdev->pbHTTableB;
    if (prdm->dwLayoutSheets4 || prdm->dw248) InitPatternCache(pinfo);

    COLORADJUSTMENT& ca = pinfo->caDefault;
    std::memset(&ca, 0, sizeof ca);
    ca.caSize = sizeof(COLORADJUSTMENT);
    ca.caRedGamma = ca.caGreenGamma = ca.caBlueGamma = 10000;
    ca.caReferenceWhite = 10000;
    pinfo->xPen = pinfo->yPen = 0;
    pinfo->sTR = pinfo->sPW = -1;
    pinfo->lLAJoin = pinfo->lLAEndCap = -1;
    pinfo->eLAMiter = -1.0f;
    pinfo->sLTType = -1;
    pinfo->lLTLength = -1;
    pinfo->sFTType = pinfo->sFTOption = -1;
    pinfo->sSVType = pinfo->sSVOption = -1;
    pinfo->xAC = pinfo->yAC = -1;
    pinfo->sMCMode = pinfo->sMCRop = -1;
    pinfo->sSrcTransparency = pinfo->sPatTransparency = pinfo->sLogicalOp = -1;
    pinfo->flLine = 1;
    // plStyle must be null or a heap block on entry, so a fresh PCLINFO has to be zeroed before it
    // comes here.
    std::free(pinfo->plStyle);
    pinfo->plStyle = nullptr;
    pinfo->cStyle = 0;
    pinfo->lStyleState = 0;
    pinfo->rclIW = RECTL{0, 0, 1, 1};

    // While an overlay is being created nothing is sent; the caches keep their starting values, so
    // later setter calls write their commands.
    if (prdm->bOverlayMode != OVERLAY_CREATE) {
        if (prdm->dwLayoutSheets4) {
            Out(pinfo, "\x1b%1B", 4);
            *pinfo->plGL2Mode = 1;
        }
        PCL_command(pinfo, "PU;");
        TR_command(pinfo, 0);
        PW_command(pinfo, 1);
        LA_command(pinfo, 1, 2.0f);
        LA_command(pinfo, 2, 2.0f);
        LA_command(pinfo, 3, 5.0f);
        LT_command(pinfo, 0, 0);
        FT_command(pinfo, 1, 0);
        SV_command(pinfo, 0, 0);
        AC_command(pinfo, nullptr);
        MC_command(pinfo, 0, 0);
        IW_command(pinfo, nullptr);
        PCL_command(pinfo, "LO21");
        LONG v = pinfo->bRasterOutput ? 0 : 1;
        // The escape setters stand together at the end, so one switch serves all three, and the
        // printer is left in PCL mode. Raster output gets 0, transparent, other output 1, opaque.
        TR_esc_command(pinfo, v);
        TR2_esc_command(pinfo, v);
        ROP_esc_command(pinfo, 252);
    }
    pinfo->sActive = 1;
    pinfo->sFontSel0 = 0;
    pinfo->sFontSel1 = -1;
    std::memset(pinfo->adwBookkeeping, 0, sizeof pinfo->adwBookkeeping);
    return 1;
}

void EndPclinfo(PCLINFO* pinfo)
{
    // Only the active mark is cleared; the dash array stays allocated until setlinestyle or
    // SetPclinfo frees it.
    if (pinfo) pinfo->sActive = 0;
}
