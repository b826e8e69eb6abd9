// Line attributes of a stroke: LINEATTRS and the stroke's world transform
// become join, cap, miter limit, pen width and dash pattern, handed to the
// graphics-state cache. Every length passes through the device transform's
// scale, so the lines of a shrunken page shrink with it.
#include <algorithm>
#include <cmath>

#include "pclxl/xlvector.h"
#include "pclxl/xlruntime.h"

namespace {

// A length under the scale as a 16-bit value (clamped, not wrapped).
USHORT usScaled16(const XLPDEV* pdev, LONGLONG v) {
    return static_cast<USHORT>(std::clamp<LONGLONG>(XlScaleLength(pdev, v), 0, 0xFFFF));
}

}  // namespace

LONG sub_TransWORLDtoDEVICE(FLOATL length, XFORMOBJ* pxo) {
    double x = length, y = 0.0;
    XFORML m{};
    if (pxo && XFORMOBJ_iGetXform(pxo, &m) != DDI_ERROR) {
        double tx = m.eM11 * length, ty = m.eM12 * length;
        x = tx;
        y = ty;
    }
    double len = std::sqrt(x * x + y * y);
#if defined(RX_NT4_KERNEL)
    // The kernel converts through FLOATOBJ, which answers the integer part:
    // a half added first gives the 2000/XP build's rounded length.
    return sub_FtoL(static_cast<FLOATL>(std::min(len + 0.5, 2147483647.0)));
#else
    return static_cast<LONG>(std::min(std::llround(len), static_cast<long long>(0x7FFFFFFF)));
#endif
}

BOOL xl_HandleLineAttrs(XLPDEV* pdev, const LINEATTRS* pla, XFORMOBJ* pxo) {
    if (!pdev || !pla) return TRUE;
    USHORT aus[CGS_DASH_MAX];
    ULONG n = 0;
    ULONG ulOffset = 0;
    if (pla->fl & LA_GEOMETRIC) {
        BYTE join = pla->iJoin == JOIN_ROUND ? 2 : pla->iJoin == JOIN_BEVEL ? 3 : 1;
        BYTE cap = pla->iEndCap == ENDCAP_ROUND ? 2 : pla->iEndCap == ENDCAP_SQUARE ? 3 : 1;
        CGS_SetLineJoin_NT4_2(pdev, join);
        CGS_SetLineCap_NT4_2(pdev, cap);
        CGS_SetMiterLimit_NT4(pdev, usScaled16(pdev, sub_TransWORLDtoDEVICE(pla->eMiterLimit, pxo)));
        // One dot less than the transformed width: the printer's ink
        // spreads the line by about a dot; the cache sends 0 as 1.
        LONGLONG w = XlScaleLength(pdev, static_cast<LONGLONG>(sub_TransWORLDtoDEVICE(pla->elWidth.e, pxo)) - 1);
        CGS_SetPenWidth(pdev, static_cast<LONG>(std::clamp<LONGLONG>(w, 0, 0xFFFF)));
        if (pla->pstyle) {
            n = std::min<ULONG>(pla->cstyle, CGS_DASH_MAX);
            for (ULONG i = 0; i < n; ++i) {
                aus[i] = usScaled16(pdev, sub_TransWORLDtoDEVICE(pla->pstyle[i].e, pxo));
                if (aus[i] == 0) aus[i] = 1;
            }
        }
        ulOffset = usScaled16(pdev, sub_TransWORLDtoDEVICE(pla->elStyleState.e, pxo));
    } else {
        CGS_SetLineJoin_NT4_2(pdev, 1);
        CGS_SetLineCap_NT4_2(pdev, 1);
        CGS_SetMiterLimit_NT4(pdev, usScaled16(pdev, 10));
        CGS_SetPenWidth(pdev, static_cast<LONG>(std::clamp<LONGLONG>(XlScaleLength(pdev, pla->elWidth.l), 0, 0xFFFF)));
        static const FLOAT_LONG kAlternate[2] = {{.l = 1}, {.l = 1}};
        const FLOAT_LONG* pstyle = pla->pstyle;
        n = std::min<ULONG>(pla->cstyle, CGS_DASH_MAX);
        if (pla->fl & LA_ALTERNATE) {
            pstyle = kAlternate;
            n = 2;
        }
        if (pstyle && n) {
            USHORT unit = static_cast<USHORT>(static_cast<SHORT>(pdev->rdm.dmPublic.dmPrintQuality) / 50);
            for (ULONG i = 0; i < n; ++i) {
                aus[i] = usScaled16(pdev, static_cast<LONGLONG>(pstyle[i].l) * unit);
                if (aus[i] == 0) aus[i] = 1;
            }
        } else {
            n = 0;
        }
        ulOffset = usScaled16(pdev, pla->elStyleState.l);
    }
    CGS_SetLineDash_NT4(pdev, n ? aus : nullptr, n, ulOffset);
    return TRUE;
}
