// ROP tables and commands, rectangle helpers, clip enumeration, layout
// scaling of coordinates and the gray-level helpers of the raster output.
#include <algorithm>
#include <cstring>

#include "brush.h"
#include "renderfw/renderfw.h"

namespace {

// The scale counts in ten-thousandths, so 10000 means unchanged size. A record whose lScale is
// zero or negative is treated as unscaled, which keeps coordinates from collapsing to zero.
LONG ScaleOf(PCL5PDEV* pdev) { return pdev->lScale > 0 ? pdev->lScale : 10000; }

// The product is formed in 64 bits because a LONG coordinate times 10000 can exceed 32 bits. The
// division truncates toward zero: 41 at scale 5000 gives 20, and -41 gives -20.
LONG Mul(LONG v, LONG scale) { return static_cast<LONG>(static_cast<long long>(v) * scale / 10000); }

}  // namespace

// ---- ROPs ------------------------------------------------------------------------------------

BYTE mapbinaryrop(ULONG iMix) {
    // Mixes count from 1 and the table from 0, so mix 13 reads index 12 and yields 240. Values
    // outside 1 to 16 yield the same 240.
    static const BYTE kRop[16] = {0, 5, 10, 15, 80, 85, 90, 95, 160, 165, 170, 175, 240, 245, 250, 255};
    return iMix >= 1 && iMix <= 16 ? kRop[iMix - 1] : 240;
}

// Tells which operands a raster operation depends on, as ROPF flags. Only the low byte counts, so
// 0xAACC answers the same as 0xCCCC.
ULONG CheckRop4(ULONG rop4) {
    // 128 entries indexed by the ROP3 or its complement (which keeps the answer).
    static const auto kTable = [] {
        // The array sits in a struct so that the lambda can return it by value. The static is
        // filled once, on the first call.
        struct T {
            BYTE a[128];
        } t{};
        for (unsigned r = 0; r < 128; ++r) {
            BYTE f = 0;
            // Bit i of a ROP3 is the result for one combination of pattern (4), source (2) and
            // destination (1). Positions two apart differ only in the source, and mask 0x33 picks
            // the lower one of each pair. If a pair differs, the source matters: for 0x33 the
            // masked value is 0x33, while the pattern test below gives 0.
            if (((r >> 2) ^ r) & 0x33) f |= ROPF_SOURCE;
            if (((r >> 4) ^ r) & 0x0F) f |= ROPF_PATTERN;
            t.a[r] = f;
        }
        return t;
    }();
    BYTE r = static_cast<BYTE>(rop4 & 0xFF);
    // Complementing flips both bits of each compared pair, so whether they differ stays the same,
    // and the index stays below 128. 0xCC is looked up as 0x33.
    if (r >= 0x80) r = static_cast<BYTE>(~r);
    return kTable.a[r];
}

void RopEscCommand(PCL5PDEV* pdev, ULONG rop3) {
    PCLINFO* pinfo = &pdev->gl2;
    // sLogicalOp holds the ROP sent last, so a repeat writes nothing. Code that sends this command
    // by another route has to update the field too, or a needed command is dropped here.
    if (pinfo->sLogicalOp == static_cast<SHORT>(rop3)) return;
    ESC_command(pinfo, "\x1b*l%dO", static_cast<INT>(rop3));
    pinfo->sLogicalOp = static_cast<SHORT>(rop3);
}

// Sets ROP and transparency in whichever language is active. In HP-GL/2 mode the MC command goes
// out on each call. Otherwise escape sequences are used, and each is skipped when its cached value
// already matches.
void CallRopCommand(PCL5PDEV* pdev, ULONG rop3, INT iSrcKind, INT iPatKind) {
    PCLINFO* pinfo = &pdev->gl2;
    if (pdev->lGL2Mode == 1) {
        PCL_command(pinfo, "MC%d,%d", 1, static_cast<INT>(rop3));
        pinfo->sMCMode = 1;
        pinfo->sMCRop = static_cast<SHORT>(rop3);
        // Kind 2 turns transparency on and kind 3 turns it off. Other kinds leave the TR state as
        // it was.
        if (iPatKind == 2) {
            PCL_command(pinfo, "TR");
            pinfo->sTR = 1;
        } else if (iPatKind == 3) {
            PCL_command(pinfo, "TR0");
            pinfo->sTR = 0;
        }
        return;
    }
    RopEscCommand(pdev, rop3);
    // Source kinds 1 and 3 become 1 (opaque) and kind 2 becomes 0 (transparent). Pattern kind 1
    // follows the source, so source 3 with pattern 1 sends 1 for both, and source 2 with pattern 1
    // sends 0 for both.
    const INT src = iSrcKind == 1 || iSrcKind == 3 ? 1 : iSrcKind == 2 ? 0 : iSrcKind;
    const INT pat = iPatKind == 1 ? src : iPatKind == 2 ? 0 : iPatKind == 3 ? 1 : iPatKind;
    if (pinfo->sSrcTransparency != src) {
        ESC_command(pinfo, "\x1b*v%dN", src == 1 ? 1 : 0);
        pinfo->sSrcTransparency = static_cast<SHORT>(src);
    }
    if (pinfo->sPatTransparency != pat) {
        ESC_command(pinfo, "\x1b*v%dO", pat == 1 ? 1 : 0);
        pinfo->sPatTransparency = static_cast<SHORT>(pat);
    }
}

// Reduces the three ways of giving a ROP to one ROP3 byte: 0xAACC as ROP4 gives 0xCC, 0xCC0020 as
// ROP3 gives 0xCC from bits 16 to 23, and mix 13 gives 240. An unknown form sends nothing.
void SetRopCode(PCL5PDEV* pdev, ULONG ulValue, INT iForm, INT iSrcKind, INT iPatKind) {
    ULONG rop3;
    if (iForm == ROPFORM_ROP4) rop3 = ulValue & 0xFF;
    else if (iForm == ROPFORM_ROP3) rop3 = (ulValue >> 16) & 0xFF;
    else if (iForm == ROPFORM_MIX) {
        // Checked here because mapbinaryrop would answer 240 for a mix such as 17, and that would
        // be sent as a real ROP.
        if (ulValue < 1 || ulValue > 16) return;
        rop3 = mapbinaryrop(ulValue);
    } else return;
    CallRopCommand(pdev, rop3, iSrcKind, iPatKind);
}

// ---- rectangles ------------------------------------------------------------------------------

void SetRectl(RECTL* prcl, LONG l, LONG t, LONG r, LONG b) { *prcl = RECTL{l, t, r, b}; }
void set_rect_empty(RECTL* prcl) { *prcl = RECTL{0, 0, 0, 0}; }
// Only the all-zero rectangle counts as empty. One such as 5,5,5,5 has no area but is not reported
// here.
BOOL is_rect_empty(const RECTL* prcl) {
    return prcl->left == 0 && prcl->top == 0 && prcl->right == 0 && prcl->bottom == 0;
}
BOOL equal_rect(const RECTL* a, const RECTL* b) {
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
// Right and bottom are exclusive, so 0..10 and 10..20 do not overlap. On FALSE the output keeps
// its old contents. The result is built in a local first, so the output may be one of the inputs.
BOOL IntersectRectl(RECTL* prclOut, const RECTL* a, const RECTL* b) {
    RECTL r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
            std::min(a->bottom, b->bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return FALSE;
    *prclOut = r;
    return TRUE;
}

// ---- clip enumeration ------------------------------------------------------------------------

INT BeginCliping(CLIPOBJ* pco) {
    // Returns 0 when there is no clip to walk and 1 when HV5E_EnumClipingRegion can deliver
    // rectangles. A complex region has to pass through here first, since this starts its
    // enumeration.
    if (!pco || pco->iDComplexity == DC_TRIVIAL) return 0;
    if (pco->iDComplexity == DC_RECT) return 1;
    if (pco->iDComplexity == DC_COMPLEX) {
        CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_LEFTUP, CLIPENUM_MAX);
        return 1;
    }
    return 0;
}

// Returns 0 for nothing, 1 for the last or only batch and 2 when more follow. A plain rectangle
// keeps no position and gives 1 again on each call, so a loop must stop at 1.
INT HV5E_EnumClipingRegion(CLIPOBJ* pco, CLIPENUM* pce) {
    if (!pco || !pce) return 0;
    if (pco->iDComplexity == DC_RECT) {
        pce->c = 1;
        pce->arcl[0] = pco->rclBounds;
        return 1;
    }
    if (pco->iDComplexity == DC_COMPLEX) {
        // Cleared first so that an enumeration call that writes nothing leaves an empty batch and
        // not a stale count.
        pce->c = 0;
        BOOL more = CLIPOBJ_bEnum(pco, sizeof(CLIPENUM), reinterpret_cast<ULONG*>(pce));
        if (pce->c > CLIPENUM_MAX) pce->c = CLIPENUM_MAX;
        return more ? 2 : 1;
    }
    return 0;
}

// Merges rectangles in place in one pass, comparing each one only with the last one kept.
// 0,0,100,10 followed by 0,10,100,20 becomes 0,0,100,20. Writing cannot overtake reading because
// kept never exceeds i.
void OptimizeClipRegion(CLIPENUM* pce) {
    if (!pce || pce->c < 2) return;
    const ULONG n = std::min<ULONG>(pce->c, CLIPENUM_MAX);
    ULONG kept = 1;
    for (ULONG i = 1; i < n; ++i) {
        RECTL& p = pce->arcl[kept - 1];
        const RECTL q = pce->arcl[i];
        auto within = [](LONG v, LONG a, LONG b) { return v >= a && v <= b; };
        // The limits are inclusive, so rectangles that merely touch are joined as well.
        if (q.left == p.left && q.right == p.right && (within(q.top, p.top, p.bottom) || within(q.bottom, p.top, p.bottom))) {
            p.top = std::min(p.top, q.top);
            p.bottom = std::max(p.bottom, q.bottom);
        } else if (q.top == p.top && q.bottom == p.bottom &&
                   (within(q.left, p.left, p.right) || within(q.right, p.left, p.right))) {
            p.left = std::min(p.left, q.left);
            p.right = std::max(p.right, q.right);
        } else {
            pce->arcl[kept++] = q;
        }
    }
    pce->c = kept;
}

// ---- coordinates -----------------------------------------------------------------------------

void ScalePoints(PCL5PDEV* pdev, POINTL* pptl) {
    const LONG s = ScaleOf(pdev);
    if (s == 10000) return;
    pptl->x = Mul(pptl->x, s);
    pptl->y = Mul(pptl->y, s);
}

void ScaleRectBy(PCL5PDEV* pdev, RECTL* prcl, LONG lScale) {
    if (lScale != 10000) {
        prcl->left = Mul(prcl->left, lScale);
        prcl->top = Mul(prcl->top, lScale);
        prcl->right = Mul(prcl->right, lScale);
        prcl->bottom = Mul(prcl->bottom, lScale);
    }
    // Downscaling can make an edge pair equal: 40..41 at 5000 becomes 20..20 and is widened to
    // 20..21, so thin shapes still print. When the ROP uses the destination, the rectangle stays
    // empty.
    if (!pdev->bRopUsesDest) {
        if (prcl->right == prcl->left) prcl->right = prcl->left + 1;
        if (prcl->bottom == prcl->top) prcl->bottom = prcl->top + 1;
    }
}

void ScaleRect(PCL5PDEV* pdev, RECTL* prcl) {
    const LONG s = ScaleOf(pdev);
    // At full scale the one-pixel minimum of ScaleRectBy is skipped too, so an empty rectangle
    // stays empty.
    if (s == 10000) return;
    ScaleRectBy(pdev, prcl, s);
}

// Scales a copy, so the caller's point is unchanged, and adds the offsets afterwards because they
// are already in output units.
void SetPosition(PCL5PDEV* pdev, const POINTL* pptl) {
    EnterPclMode(&pdev->gl2);
    POINTL p = *pptl;
    ScalePoints(pdev, &p);
    pcl_CursorPosUniCmd(pdev, p.x + pdev->lOffsetX, p.y + pdev->lOffsetY, TRUE);
}

void SetClipRegion(PCL5PDEV* pdev, const RECTL* prcl) {
    if (!prcl) {
        IW_command(&pdev->gl2, nullptr);
        return;
    }
    RECTL r = *prcl;
    ScaleRect(pdev, &r);
    r.left += pdev->lOffsetX;
    r.right += pdev->lOffsetX;
    r.top += pdev->lOffsetY;
    r.bottom += pdev->lOffsetY;
    IW_command(&pdev->gl2, &r);
}

// Draws with whatever fill type is current, so the caller has to select the pattern beforehand.
void FillRectangle(PCL5PDEV* pdev, const RECTL* prcl) {
    PCLINFO* pinfo = &pdev->gl2;
    EnterGL2Mode(pinfo);
    RECTL r = *prcl;
    ScaleRect(pdev, &r);
    r.left += pdev->lOffsetX;
    r.right += pdev->lOffsetX;
    r.top += pdev->lOffsetY;
    r.bottom += pdev->lOffsetY;
    // HP-GL/2 y runs upwards from the bottom of the rendering area.
    const LONG h = pinfo->cyRender > 0 ? pinfo->cyRender : pdev->cyDevice;
    // The pen goes to the lower left corner and RR takes width and height from there. With a
    // height of 6600, the rectangle 0,0,20,20 gives PU0,6580 and RR20,20.
    PCL_command(pinfo, "PU%d,%d;RR%d,%d;", r.left, h - r.bottom, r.right - r.left, r.bottom - r.top);
}

// ---- gray levels -----------------------------------------------------------------------------

INT GrayScaleEX(BYTE r, BYTE g, BYTE b, PVOID pv) {
    auto* pdev = static_cast<PCL5PDEV*>(pv);
    return pdev ? GrayScaleEX(r, g, b, pdev->devext.pfnMapColors, pdev->pFrontPdev) : GrayScaleEX(r, g, b, nullptr, nullptr);
}

BOOL GrayScaleStatusCheckEX(SURFOBJ* pso) {
    PCL5PDEV* pdev = PdevOf(pso);
    // The order matters: lDensity is read only after the record has passed validation.
    return bValidatePDEV(pdev) && pdev->lDensity != 0;
}

INT GrayScale(const BYTE* pbRGB, PCL5PDEV* pdev) {
    if (pdev && pdev->lDensity) return GrayScaleEX(pbRGB[0], pbRGB[1], pbRGB[2], pdev);
    // The weights add up to 100, so the result stays within 0 to 255. Pure red gives 255 * 30 /
    // 100 = 76.
    return (pbRGB[0] * 30 + pbRGB[1] * 59 + pbRGB[2] * 11) / 100;
}

INT SwapGrayScale(const BYTE* pbBGR, PCL5PDEV* pdev) {
    const BYTE rgb[3] = {pbBGR[2], pbBGR[1], pbBGR[0]};
    return GrayScale(rgb, pdev);
}

// Reverses whole bytes, which mirrors a row only when each pixel takes one byte.
void DoXflip8(BYTE* pbRow, DWORD cb) {
    if (pbRow && cb > 1) std::reverse(pbRow, pbRow + cb);
}
