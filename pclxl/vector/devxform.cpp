// The renderer's device transform (one integer scale and origin), the
// rectangle and clip-rectangle writers under it, and the routines that draw
// frames and lines directly in sheet coordinates.
#include <algorithm>
#include <climits>

#include "pclxl/xlvector.h"

// lPageScale counts ten-thousandths. The product is formed in 64 bits and the division truncates
// towards zero: at 5000, 101 becomes 50 and -101 becomes -50.
LONGLONG XlScaleLength(const XLPDEV* pdev, LONGLONG v) {
    return v * static_cast<LONGLONG>(pdev->lPageScale) / 10000;
}

// Axis 0 is X, any other value Y. The origin is taken as a signed 16-bit number and added after
// scaling: 100 at scale 5000 with origin 30 gives 80.
LONGLONG XlTransform(const XLPDEV* pdev, LONGLONG v, int axis) {
    SHORT origin = static_cast<SHORT>(axis ? pdev->lOriginY : pdev->lOriginX);
    return XlScaleLength(pdev, v) + origin;
}

// Saturates where a plain cast would wrap: 40000 becomes 32767, not -25536.
SHORT XlCoord16(LONGLONG v) {
    return static_cast<SHORT>(std::clamp<LONGLONG>(v, SHRT_MIN, SHRT_MAX));
}

namespace {

// Gives a rectangle that scaling has collapsed a width or height of one unit. The flag is the one
// xl_HandleRop4 left behind, so with a destination-reading ROP the rectangle stays empty.
void vWiden(const XLPDEV* pdev, RECTL* prcl) {
    if (pdev->ulRopUsesDest) return;
    if (prcl->right == prcl->left) ++prcl->right;
    if (prcl->bottom == prcl->top) ++prcl->bottom;
}

}  // namespace

void PhD_TransRect(const XLPDEV* pdev, RECTL* prcl) {
    if (!pdev || !prcl) return;
    // The corners are transformed one by one, not as origin plus size, so two rectangles sharing
    // an edge still share it afterwards.
    prcl->left = XlCoord16(XlTransform(pdev, prcl->left, 0));
    prcl->top = XlCoord16(XlTransform(pdev, prcl->top, 1));
    prcl->right = XlCoord16(XlTransform(pdev, prcl->right, 0));
    prcl->bottom = XlCoord16(XlTransform(pdev, prcl->bottom, 1));
    // Widening follows the clamp and can thus push an edge to 32768, which the two lines below
    // take back.
    vWiden(pdev, prcl);
    // A one-pixel rectangle clamped at the top of the range keeps its pixel.
    if (prcl->right > SHRT_MAX) prcl->left = (prcl->right = SHRT_MAX) - 1;
    // With top and bottom both clamped to 32767, widening gives 32768; the pair ends up as 32766
    // and 32767.
    if (prcl->bottom > SHRT_MAX) prcl->top = (prcl->bottom = SHRT_MAX) - 1;
}

void PhD_TransRectL(const XLPDEV* pdev, RECTL* prcl) {
    if (!pdev || !prcl) return;
    auto t = [&](LONG v, int axis) {
        // The 32-bit variant clamps one short of LONG_MAX, so that the increment in vWiden cannot
        // overflow.
        return static_cast<LONG>(std::clamp<LONGLONG>(XlTransform(pdev, v, axis), LONG_MIN, LONG_MAX - 1));
    };
    prcl->left = t(prcl->left, 0);
    prcl->top = t(prcl->top, 1);
    prcl->right = t(prcl->right, 0);
    prcl->bottom = t(prcl->bottom, 1);
    vWiden(pdev, prcl);
}

namespace {

template <typename F>
BOOL bTransformed(XLPDEV* pdev, const RECTL* prcl, F emit) {
    if (!pdev || !prcl) return FALSE;
    // Works on a copy, so the caller's rectangle keeps its own coordinates. PhD_TransRect has
    // brought every edge into 16-bit range, so the casts lose nothing.
    RECTL r = *prcl;
    PhD_TransRect(pdev, &r);
    return emit(pdev, static_cast<SHORT>(r.left), static_cast<SHORT>(r.top), static_cast<SHORT>(r.right),
                static_cast<SHORT>(r.bottom));
}

}  // namespace

BOOL PhD_Rectangle(XLPDEV* pdev, const RECTL* prcl) {
    return bTransformed(pdev, prcl, [](XLPDEV* p, SHORT l, SHORT t, SHORT r, SHORT b) { return Rectangle(p, l, t, r, b); });
}
BOOL PhD_RectanglePath(XLPDEV* pdev, const RECTL* prcl) {
    return bTransformed(pdev, prcl,
                        [](XLPDEV* p, SHORT l, SHORT t, SHORT r, SHORT b) { return RectanglePath(p, l, t, r, b); });
}
BOOL PhD_SetClipRectangle(XLPDEV* pdev, const RECTL* prcl) {
    return bTransformed(pdev, prcl,
                        [](XLPDEV* p, SHORT l, SHORT t, SHORT r, SHORT b) { return SetClipRectangle(p, l, t, r, b); });
}

// ---- frame lines in sheet coordinates ---------------------------------------------------------

namespace {

// Dash tables of alternating on and off lengths. LINEATTRS points straight at them, so they are
// shared by all users and must not be written through pstyle.
FLOAT_LONG aStyle1[] = {{.l = 8}, {.l = 8}};
FLOAT_LONG aStyle2[] = {{.l = 4}, {.l = 4}};
FLOAT_LONG aStyle3[] = {{.l = 24}, {.l = 16}, {.l = 8}, {.l = 16}};
FLOAT_LONG aStyle4[] = {{.l = 24}, {.l = 8}, {.l = 8}, {.l = 8}, {.l = 8}, {.l = 8}};

}  // namespace

BOOL PhD_SetCosmeticLineAttrs(LINEATTRS* pla, LONG lWidth, LONG lStyle) {
    if (!pla) return FALSE;
    // Style 5 is GDI's PS_NULL: there is nothing to draw, and the structure is left unfilled.
    if (lStyle == 5) return FALSE;
    pla->fl = 0;
    pla->elWidth.l = lWidth;
    pla->cstyle = 0;
    pla->pstyle = nullptr;
    pla->elStyleState.l = 0;
    switch (lStyle) {
    case 1: pla->pstyle = aStyle1; pla->cstyle = 2; break;
    case 2: pla->pstyle = aStyle2; pla->cstyle = 2; break;
    case 3: pla->pstyle = aStyle3; pla->cstyle = 4; break;
    case 4: pla->pstyle = aStyle4; pla->cstyle = 6; break;
    // All other styles, 0 included, stay solid, since pstyle and cstyle were cleared above.
    default: break;
    }
    return TRUE;
}

BOOL PhD_HandlePhDLineAttrs(XLPDEV* pdev, const LINEATTRS* pla) {
    // Geometric lines are refused; the width and dash lengths below are read through the integer
    // member of FLOAT_LONG.
    if (!pdev || !pla || (pla->fl & LA_GEOMETRIC)) return FALSE;
    BOOL ok = CGS_SetLineJoin_NT4_2(pdev, 1);
    // The setter stands before "&& ok", so each one runs even after an earlier failure, and the
    // failure is still reported.
    ok = CGS_SetLineCap_NT4_2(pdev, 1) && ok;
    ok = CGS_SetMiterLimit_NT4(pdev, 10) && ok;
    ok = CGS_SetPenWidth(pdev, static_cast<SHORT>(pla->elWidth.l)) && ok;
    USHORT aus[CGS_DASH_MAX];
    ULONG n = 0;
    // LA_ALTERNATE takes precedence over a style array and becomes one unit on, one unit off.
    if (pla->fl & LA_ALTERNATE) {
        aus[0] = aus[1] = 1;
        n = 2;
    } else if (pla->pstyle) {
        // Entries beyond CGS_DASH_MAX are dropped, which keeps the copy inside aus. With n at 0
        // the dash call below selects a solid line.
        n = std::min<ULONG>(pla->cstyle, CGS_DASH_MAX);
        for (ULONG i = 0; i < n; ++i) aus[i] = static_cast<USHORT>(pla->pstyle[i].l);
    }
    return CGS_SetLineDash_NT4(pdev, n ? aus : nullptr, n, static_cast<USHORT>(pla->elStyleState.l)) && ok;
}

namespace {

BOOL bSheetSetup(XLPDEV* pdev, ULONG ulColor, const LINEATTRS* pla, MIX mix) {
    // Comes first, since the operand use decides about the pen and an unsupported mix must end the
    // call before other state is changed.
    ULONG use = xl_HandleMix(pdev, mix);
    if (use == XL_ROP_UNSUPPORTED) return FALSE;
    // Without a clip object the clip goes back to the whole page.
    if (!xl_HandleClip(pdev, nullptr, nullptr)) return FALSE;
    BOOL ok;
    if (use & ROPUSE_PATTERN) {
        BRUSHOBJ bo{};
        // A bare BRUSHOBJ with nothing but a colour is enough for the solid path of xl_HandlePen.
        // The mask also keeps the value from being 0xFFFFFFFF, which would mean a pattern.
        bo.iSolidColor = ulColor & 0x00FFFFFF;
        ok = xl_HandlePen(pdev, &bo);
    } else {
        ok = xl_HandlePen(pdev, nullptr);
    }
    // A null brush leaves figures unfilled, so Rectangle draws just the frame.
    ok = ok && xl_HandleBrush(pdev, nullptr, FALSE);
    return ok && PhD_HandlePhDLineAttrs(pdev, pla);
}

}  // namespace

BOOL PhD_StrokePhDLines(XLPDEV* pdev, const POINTL* pptl, ULONG count, ULONG ulColor, const LINEATTRS* pla,
                        MIX mix) {
    if (count == 0) return TRUE;
    if (!pdev || !pptl || !pla) return FALSE;
    if (!bSheetSetup(pdev, ulColor, pla, mix)) return FALSE;
    // Points are already in sheet coordinates: they are clamped to 16 bits, with no scale or
    // origin applied.
    SHORT x0 = XlCoord16(pptl[0].x), y0 = XlCoord16(pptl[0].y);
    BOOL ok = NewPath(pdev) && SetCursor(pdev, x0, y0);
    // The first point is the cursor position, so the line runs start from the second and are told
    // where the cursor stands.
    ok = ok && xl_WriteLineRuns(pdev, x0, y0, pptl + 1, count - 1);
    return ok && PaintPath(pdev);
}

BOOL PhD_StrokePhDRects(XLPDEV* pdev, const RECTL* prcl, ULONG count, ULONG ulColor, const LINEATTRS* pla,
                        MIX mix) {
    if (count == 0) return TRUE;
    if (!pdev || !prcl || !pla) return FALSE;
    if (!bSheetSetup(pdev, ulColor, pla, mix)) return FALSE;
    BOOL ok = TRUE;
    // Unlike PhD_Rectangle this neither transforms nor widens. The loop stops at the first
    // rectangle that cannot be written.
    for (ULONG i = 0; i < count && ok; ++i)
        ok = Rectangle(pdev, XlCoord16(prcl[i].left), XlCoord16(prcl[i].top), XlCoord16(prcl[i].right),
                       XlCoord16(prcl[i].bottom));
    return ok;
}
