// Small helpers of the renderer framework that both renderers call
// (landscape exchange, rectangles and mixes, lengths and angles, code
// pages, gray levels), and the DDI entry (DrvQueryDriverInfo,
// DrvEnableDriver, DrvDrawEscape).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "renderfw/shadeescape.h"
#include "renderfw/renderfw.h"
#include "rx/rxshade.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"

// Does the small calculations a printer driver needs around GDI calls, and answers three DDI
// requests. The functions keep no state and most stand alone, each working on its arguments. The
// angle code is a chain: grad_to_theta10 picks a quadrant with compute_CoordArea, gets a ratio
// from gradient10000 and looks it up in kTan. HV_DrvDrawEscapeShading sits in front of
// HV_DrvDrawEscape and passes on whatever is not a shade record.
void AdjustForLandScape(GDIINFO* pgi) {
    std::swap(pgi->ulHorzSize, pgi->ulVertSize);
    std::swap(pgi->ulHorzRes, pgi->ulVertRes);
    std::swap(pgi->ulLogPixelsX, pgi->ulLogPixelsY);
    std::swap(pgi->ptlPhysOffset.x, pgi->ptlPhysOffset.y);
    std::swap(pgi->szlPhysSize.cx, pgi->szlPhysSize.cy);
}

// ---- rectangles and mixes ----------------------------------------------------------------------

BOOL sub_IntersectRect(RECTL* prclOut, const RECTL* pa, const RECTL* pb) {
    // A null argument leaves *prclOut untouched, unlike an empty result, which zeroes it.
    if (!prclOut || !pa || !pb) return 0;
    // The result is built in a local, so prclOut may point at one of the inputs.
    RECTL r{pa->left > pb->left ? pa->left : pb->left, pa->top > pb->top ? pa->top : pb->top,
            pa->right < pb->right ? pa->right : pb->right, pa->bottom < pb->bottom ? pa->bottom : pb->bottom};
    // Right and bottom are exclusive: 0..10 and 10..20 give left 10 and right 10, which counts as
    // empty.
    if (r.left >= r.right || r.top >= r.bottom) {
        *prclOut = RECTL{0, 0, 0, 0};
        return 0;
    }
    *prclOut = r;
    return 1;
}

// Looks only at the low byte, the foreground mix. Every code but the two copy pens counts as using
// the destination, so 0x0D0D (R2_COPYPEN) gives false and 0x0707 gives true.
BOOL MixUseDestination(MIX mix) {
    ULONG fg = mix & 0xFF;
    return !(fg == R2_NOTCOPYPEN || fg == R2_COPYPEN);
}

// ---- lengths and angles ------------------------------------------------------------------------

LONG iHipot(LONG a, LONG b) {
    // The magnitude is formed in 64 bits because that of the most negative LONG does not fit a
    // LONG.
    unsigned long long ua = a < 0 ? 0ull - (unsigned long long)(long long)a : (unsigned long long)a;
    unsigned long long ub = b < 0 ? 0ull - (unsigned long long)(long long)b : (unsigned long long)b;
    if (ua == 0) return LONG(std::min<unsigned long long>(ub, 0x7FFFFFFF));
    if (ub == 0) return LONG(std::min<unsigned long long>(ua, 0x7FFFFFFF));
    unsigned long long s = ua * ua + ub * ub;   // < 2^63
    // A double holds 53 bits, fewer than s may have, so the root can be slightly off. The two
    // loops then move r to the exact floor: 65536 and 65536 give 92681.
    unsigned long long r = (unsigned long long)std::sqrt(double(s));
    while (r * r > s) --r;
    while ((r + 1) * (r + 1) <= s) ++r;
    return LONG(std::min<unsigned long long>(r, 0x7FFFFFFF));
}

// Returns |b| / |a| x 10000 with both signs dropped; a zero on either side gives 0, which also
// keeps the division from failing.
LONG gradient10000(LONG a, LONG b) {
    if (a == 0 || b == 0) return 0;
    unsigned long ua = ULONG(a < 0 ? -(long long)a : a), ub = ULONG(b < 0 ? -(long long)b : b);
    unsigned long long r;
    // Each band multiplies by as much as keeps the product within 32 bits and makes up the rest
    // after the division. Larger b therefore gives coarser results: 500000000 over 1000000 falls
    // in the last band, 500 * 10000 = 5000000.
    if (ub <= 429496) r = (unsigned long long)ub * 10000 / ua;
    else if (ub <= 4294967) r = ((unsigned long long)ub * 1000 / ua) * 10;
    else if (ub <= 42949672) r = ((unsigned long long)ub * 100 / ua) * 100;
    else if (ub <= 429496729) r = ((unsigned long long)ub * 10 / ua) * 1000;
    else r = ((unsigned long long)ub / ua) * 10000;
    return LONG(std::min<unsigned long long>(r, 0x7FFFFFFF));
}

// Quadrants run counter-clockwise with y up, and each half-axis belongs to the quadrant it opens:
// (5, 0) is 1, (0, 5) is 2, (-5, 0) is 3. The origin falls through to 4.
LONG compute_CoordArea(LONG x, LONG y) {
    if (x > 0 && y >= 0) return 1;
    if (x <= 0 && y > 0) return 2;
    if (x < 0 && y <= 0) return 3;
    return 4;
}

namespace {
// tan(k degrees) x 10000, k = 0..46.
const LONG kTan[47] = {0,    175,  349,  524,  699,  875,  1051, 1228, 1405, 1584, 1763, 1944,
                       2126, 2309, 2493, 2679, 2867, 3057, 3249, 3443, 3640, 3839, 4040, 4245,
                       4452, 4663, 4877, 5095, 5317, 5543, 5774, 6009, 6249, 6494, 6745, 7002,
                       7265, 7536, 7813, 8098, 8391, 8693, 9004, 9325, 9657, 10000, 10355};
}  // namespace

LONG grad_to_theta10(LONG x, LONG y) {
    // Device y points down, so it is negated, in 64 bits because the most negative LONG has no
    // positive counterpart.
    long long X = x, Y = -(long long)y;
    LONG q = compute_CoordArea(LONG(std::clamp<long long>(X, LONG_MIN, LONG_MAX)),
                               LONG(std::clamp<long long>(Y, LONG_MIN, LONG_MAX)));
    // In quadrants 2 and 4 the opening axis is vertical. After the swap X is the leg along the
    // opening axis in each quadrant, so one formula serves all four.
    if (q == 2 || q == 4) std::swap(X, Y);
    long long ax = X < 0 ? -X : X, ay = Y < 0 ? -Y : Y;
    LONG base = (q - 1) * 900;
    // Must precede the next test: the origin counts as quadrant 4 and would otherwise return 2700.
    if (ax == 0 && ay == 0) return 0;
    if (ax == 0 || ay == 0) return base;
    long long big = std::max(ax, ay), small = std::min(ax, ay);
    // Smaller over larger keeps the ratio at 10000 or less, which is 45 degrees or less, so the
    // table can end just beyond that.
    LONG r = gradient10000(LONG(std::min<long long>(big, 0x7FFFFFFF)), LONG(std::min<long long>(small, 0x7FFFFFFF)));
    // Stops at the first entry above r. Entry 46 is there for r = 10000, which needs an upper
    // neighbour.
    int i = 1;
    while (i < 46 && kTan[i] <= r) ++i;
    // Interpolates between whole degrees, in tenths. For r = 5773 the neighbours are 5543 (29) and
    // 5774 (30): 2300 / 231 = 9, plus 290, gives 299.
    LONG angle = (10 * r - 10 * kTan[i - 1]) / (kTan[i] - kTan[i - 1]) + 10 * (i - 1);
    // The ratio was inverted when the leg across the axis is the longer one, so the complement is
    // taken.
    if (ax < ay) angle = 900 - angle;
    if (angle > 900) return q == 1 ? 0 : base - 900 + 0;
    return angle + base;
}

// ---- text and colour ---------------------------------------------------------------------------

DWORD HVGetCodePage(STROBJ* pstro) {
    // Only the first character is tested. 0xF000 to 0xF0FF is the private range where symbol fonts
    // put their characters, and it wins over the code page GDI reports.
    if (pstro && pstro->pwszOrg && pstro->cGlyphs && pstro->pwszOrg[0] >= 0xF000 && pstro->pwszOrg[0] <= 0xF0FF)
        return 42;
    // Without a string object, or when GDI reports 0, the system's ANSI code page is used.
    DWORD cp = pstro ? STROBJ_dwGetCodePage(pstro) : 0;
    return cp ? cp : GetACP();
}

INT GrayScaleEX(BYTE r, BYTE g, BYTE b, PFN_RENDERMAPCOLORS pfnMap, FRONTPDEV* pfp) {
    ULONG c = static_cast<ULONG>(r) | static_cast<ULONG>(g) << 8 | static_cast<ULONG>(b) << 16;
    // The mapping changes c in place, so the gray level is that of the mapped colour.
    if (pfnMap) pfnMap(pfp, &c, 1, 1);
    // The weights add up to 100, so white stays 255; pure red gives 7650 / 100 = 76.
    return static_cast<INT>(((c & 0xFF) * 30 + ((c >> 8) & 0xFF) * 59 + ((c >> 16) & 0xFF) * 11) / 100);
}

// GDI reads these as numbers with four implied decimals: 3127 is 0.3127 and a gamma of 10000 is
// 1.0.
const COLORINFO kRendererColorInfo = {
    {6380, 3350, 0}, {2345, 6075, 0}, {1410, 932, 0}, {2000, 2450, 0}, {5210, 2100, 0}, {4750, 5100, 0},
    {3127, 3290, 0}, 10000, 10000, 10000, 585, 120, 0, 0, 0, 10000};

BOOL HV_DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
    if (dwMode != DRVQUERY_USERMODE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Set before the buffer is checked, so a caller can ask for the size with a null buffer and
    // still get it.
    if (pcbNeeded) *pcbNeeded = sizeof(DWORD);
    if (!pBuffer || cbBuf < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const DWORD one = 1;
    std::memcpy(pBuffer, &one, sizeof(one));
    return TRUE;
}

BOOL HV_DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded, const DRVFN* pTable, ULONG cTable) {
    if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < 12 || !pded) {
        SetLastError(ERROR_BAD_DRIVER_LEVEL);
        return FALSE;
    }
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    pded->c = cTable;
    // The engine gets the table itself, not a copy, so it must outlive this call. The cast is
    // needed because the DDI field is not const.
    pded->pdrvfn = const_cast<DRVFN*>(pTable);
    return TRUE;
}

// The blocks of a shade's vertices: "Rvsh".
constexpr ULONG kShadeTag = 'R' | ('v' << 8) | ('s' << 16) | (static_cast<ULONG>('h') << 24);

ULONG HV_DrvDrawEscapeShading(SURFOBJ* pso, ULONG iEsc, CLIPOBJ* pco, RECTL* prcl, ULONG cjIn, PVOID pvIn,
                              PFN_DrvGradientFill shade) {
    if (iEsc != DRAWESCAPE_RX_SHADE) return HV_DrvDrawEscape(pso, iEsc, pco, prcl, cjIn, pvIn);
    if (!shade || !pso || !pvIn || cjIn < sizeof(RXSHADEESCAPE)) return 0;
    RXSHADEESCAPE head;
    std::memcpy(&head, pvIn, sizeof head);
    // The two count limits also keep the size sums below small: 0x100000 vertices of 16 bytes take
    // 16 MB, far from a 32-bit overflow.
    if (head.ulMode > GRADIENT_FILL_TRIANGLE || head.nVertex == 0 || head.nVertex > 0x100000 || head.nMesh > 0x100000)
        return 0;
    const size_t meshBytes =
        head.nMesh * (head.ulMode == GRADIENT_FILL_TRIANGLE ? sizeof(GRADIENT_TRIANGLE) : sizeof(GRADIENT_RECT));
    // The length must match exactly; a record with spare bytes at its end is refused too.
    if (cjIn != sizeof head + head.nVertex * sizeof(TRIVERTEX) + meshBytes) return 0;
    // The vertices and the mesh as the engine laid them out (aligned
    // copies: the record is bytes).
    auto* pVertex = static_cast<TRIVERTEX*>(EngAllocMem(0, head.nVertex * sizeof(TRIVERTEX) + meshBytes + 4, kShadeTag));
    if (!pVertex) return 0;
    std::memcpy(pVertex, static_cast<const BYTE*>(pvIn) + sizeof head, head.nVertex * sizeof(TRIVERTEX) + meshBytes);
    // Vertices and mesh share one block, so the single EngFreeMem releases both, after shade has
    // returned.
    void* pMesh = reinterpret_cast<BYTE*>(pVertex) + head.nVertex * sizeof(TRIVERTEX);
    POINTL org = head.ptlDitherOrg;
    const BOOL ok = shade(pso, pco, nullptr, pVertex, head.nVertex, pMesh, head.nMesh, prcl, &org, head.ulMode);
    EngFreeMem(pVertex);
    return ok ? 1 : 0;
}

ULONG HV_DrvDrawEscape(SURFOBJ*, ULONG iEsc, CLIPOBJ*, RECTL*, ULONG cjIn, PVOID pvIn) {
    if (iEsc != QUERYESCSUPPORT || !pvIn || cjIn < sizeof(WORD)) return FALSE;
    WORD w;
    std::memcpy(&w, pvIn, sizeof(w));
    // The only escape reported as supported is the query itself.
    return w == QUERYESCSUPPORT ? TRUE : FALSE;
}
