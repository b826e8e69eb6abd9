// Scaled bitmap glyphs of the kernel renderer: the kernel has no memory
// device context, so the glyph outline becomes an engine path, filled and
// stroked by the engine into a 1-bpp engine bitmap.
#include <cstring>

#include "pclxl/xlruntime.h"

namespace {

// A 28.4 coordinate relative to the origin (whole pixels), scaled and cut
// to whole pixels, in 28.4.
FIX ScalingOutlineFixPos(FIX v, LONG origin, ULONG scale) {
    // The scale counts ten-thousandths, and the product is formed in 64 bits so that large
    // coordinates cannot overflow. With v = 200 (12.5 pixels), origin 10 and scale 5000, d is 40 *
    // 5000 / 10000 = 20, and the next line cuts that to 16, one whole pixel.
    const LONGLONG d = (static_cast<LONGLONG>(v) - static_cast<LONGLONG>(origin) * 16) * scale / 10000;
    return static_cast<FIX>((d >> 4) * 16);
}

}  // namespace

HBITMAP CreateScalingSurface(HDEV hdev, ULONG width, ULONG height, ULONG scale) {
    const ULONGLONG cx = static_cast<ULONGLONG>(width) * scale / 10000;
    const ULONGLONG cy = static_cast<ULONGLONG>(height) * scale / 10000;
    // Checked in 64 bits before the casts to LONG; a glyph scaled down to nothing gets no surface.
    if (cx == 0 || cy == 0 || cx > 0xFFFF || cy > 0xFFFF) return nullptr;
    // Bytes per row, rounded up to a multiple of four: 33 pixels need 5 bytes and get 8.
    const LONG lWidth = static_cast<LONG>(((cx + 7) / 8 + 3) / 4 * 4);
    HBITMAP hbm = EngCreateBitmap(SIZEL{static_cast<LONG>(cx), static_cast<LONG>(cy)}, lWidth, BMF_1BPP,
                                  BMF_TOPDOWN, nullptr);
    if (hbm && !EngAssociateSurface(reinterpret_cast<HSURF>(hbm), hdev, 0)) {
        EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
        return nullptr;
    }
    return hbm;
}

// On success the surface comes back still locked, for DeleteScalingSurface to unlock. On failure
// the lock is already released, but the bitmap still belongs to the caller.
SURFOBJ* RenderScalingChar(XLPDEV*, HBITMAP hbm, PATHOBJ* ppo, const RECTFX* pBounds, ULONG scale) {
    if (!hbm || !ppo || !pBounds) return nullptr;
    SURFOBJ* pso = EngLockSurface(reinterpret_cast<HSURF>(hbm));
    if (!pso) return nullptr;
    PATHOBJ* pDst = EngCreatePath();
    if (!pDst) {
        EngUnlockSurface(pso);
        return nullptr;
    }
    // The shift rounds down for negative bounds too, so the box's top left pixel lands at 0,0 of
    // the bitmap.
    const LONG left = pBounds->xLeft >> 4, top = pBounds->yTop >> 4;
    bool ok = true;
    PATHOBJ_vEnumStart(ppo);
    PATHDATA pd{};
    BOOL more;
    do {
        // A FALSE result still delivers the last batch of points, so it is tested only after the
        // batch is handled.
        more = PATHOBJ_bEnum(ppo, &pd);
        if (pd.count == 0) continue;
        auto* pts = static_cast<POINTFIX*>(EngAllocMem(0, pd.count * sizeof(POINTFIX), XL_POOL_TAG));
        if (!pts) {
            ok = false;
            break;
        }
        for (ULONG i = 0; i < pd.count; ++i)
            pts[i] = POINTFIX{ScalingOutlineFixPos(pd.pptfx[i].x, left, scale),
                              ScalingOutlineFixPos(pd.pptfx[i].y, top, scale)};
        ULONG first = 0;
        // A batch without this flag continues the subpath of the one before, so its first point is
        // drawn to as well.
        if (pd.flags & PD_BEGINSUBPATH) {
            ok = PATHOBJ_bMoveTo(pDst, pts[0]);
            first = 1;
        }
        const ULONG rest = pd.count - first;
        if (ok && rest) {
            if (pd.flags & PD_BEZIERS)
                ok = rest % 3 == 0 && PATHOBJ_bPolyBezierTo(pDst, pts + first, rest);
            else
                ok = PATHOBJ_bPolyLineTo(pDst, pts + first, rest);
        }
        if (ok && (pd.flags & PD_CLOSEFIGURE)) ok = PATHOBJ_bCloseFigure(pDst);
        EngFreeMem(pts);
    } while (ok && more);

    CLIPOBJ* pco = ok ? EngCreateClip() : nullptr;
    if (pco) {
        pco->rclBounds = RECTL{0, 0, pso->sizlBitmap.cx, pso->sizlBitmap.cy};
        pco->iDComplexity = DC_RECT;
        pco->iFComplexity = FC_RECT;
        pco->iMode = 0;
        pco->fjOptions = 0;
        // Every covered pixel becomes a 1 bit: a cosmetic one-pixel outline
        // over the winding fill.
        BRUSHOBJ bo{};
        bo.iSolidColor = 0xFFFFFF;
        LINEATTRS la{};
        la.fl = LA_STARTGAP;
        la.iJoin = JOIN_MITER;
        la.iEndCap = ENDCAP_BUTT;
        la.elWidth.l = 1;
        ok = EngStrokeAndFillPath(pso, pDst, pco, nullptr, &bo, &la, &bo, nullptr, 0x0D0D, FP_WINDINGMODE);
        EngDeleteClip(pco);
    } else {
        ok = false;
    }
    EngDeletePath(pDst);
    if (!ok) {
        EngUnlockSurface(pso);
        return nullptr;
    }
    return pso;
}

// Takes the null surface of a failed RenderScalingChar; a lock still held is released before the
// bitmap is deleted.
void DeleteScalingSurface(HBITMAP hbm, SURFOBJ* pso) {
    if (pso) EngUnlockSurface(pso);
    if (hbm) EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
}
