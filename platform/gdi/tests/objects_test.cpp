// DDI objects: clip regions and their enumeration, paths and their
// records, brushes realised by the driver, transforms, devices and the
// engine drawing on device surfaces through the driver.
#include "gdi_test_util.h"

using namespace gditest;

namespace {

std::vector<RECTL> EnumAll(CLIPOBJ* pco, ULONG dir, ULONG batch) {
    std::vector<RECTL> out;
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, dir, 0);
    std::vector<ULONG> buf(1 + 4 * batch);
    BOOL more;
    do {
        more = CLIPOBJ_bEnum(pco, static_cast<ULONG>(buf.size() * sizeof(ULONG)), buf.data());
        auto* e = reinterpret_cast<ENUMRECTS*>(buf.data());
        const RECTL* r = e->arcl;
        EXPECT_LE(e->c, batch);
        for (ULONG i = 0; i < e->c; ++i) out.push_back(r[i]);
    } while (more);
    return out;
}

bool SameRect(const RECTL& a, const RECTL& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST(GdiClipObj, ComplexRegionEnumeratesInEveryDirection) {
    // A frame: 100 x 100 square with a 40 x 40 hole, plus a separate bar.
    Region outer(RECTL{0, 0, 100, 100}), hole(RECTL{30, 30, 70, 70}), bar(RECTL{150, 10, 160, 90});
    Region rgn = Region::Combine(Region::Combine(outer, hole, Region::Op::Diff), bar, Region::Op::Or);
    RECTL surface{0, 0, 200, 200};
    ClipPtr clip = CreateClip(rgn, &surface);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->iDComplexity, DC_COMPLEX);
    EXPECT_EQ(clip->iFComplexity, FC_COMPLEX);
    EXPECT_TRUE(SameRect(clip->rclBounds, RECTL{0, 0, 160, 100}));
    EXPECT_NE(clip->iUniq, 0u);
    EXPECT_EQ(CLIPOBJ_cEnumStart(clip.get(), TRUE, CT_RECTANGLES, CD_ANY, 2), 0xFFFFFFFFu);
    ULONG n = CLIPOBJ_cEnumStart(clip.get(), TRUE, CT_RECTANGLES, CD_ANY, 0);
    std::vector<RECTL> down = EnumAll(clip.get(), CD_RIGHTDOWN, 2);
    ASSERT_EQ(down.size(), n);
    long area = 0;
    for (const RECTL& r : down) area += (r.right - r.left) * (r.bottom - r.top);
    EXPECT_EQ(area, 100 * 100 - 40 * 40 + 10 * 80);
    for (size_t i = 1; i < down.size(); ++i) {
        EXPECT_TRUE(down[i].top > down[i - 1].top || (down[i].top == down[i - 1].top && down[i].left > down[i - 1].left));
    }
    // The rectangles cover exactly the region.
    EXPECT_EQ(Region::FromRects(down), rgn);
    std::vector<RECTL> up = EnumAll(clip.get(), CD_LEFTUP, 50);
    ASSERT_EQ(up.size(), down.size());
    EXPECT_GE(up.front().top, up.back().top);
    EXPECT_EQ(up[0].top, 90);               // the last band has one rectangle
    EXPECT_GT(up[1].left, up[2].left);     // right to left within a band
    // As a path: filling it gives back the region.
    PATHOBJ* ppo = CLIPOBJ_ppoGetPath(clip.get());
    ASSERT_TRUE(ppo);
    EXPECT_EQ(RegionFromPath(ppo, FP_WINDINGMODE, surface), rgn);
    EngDeletePath(ppo);
    // Painting through the clip touches only the region.
    Bitmap bm(200, 200, BMF_8BPP);
    bm.fill(0);
    BrushPtr b = rx::gdi::CreateSolidBrush(7);
    ASSERT_TRUE(EngPaint(bm.so(), clip.get(), b.get(), nullptr, 0x0D0D));
    EXPECT_EQ(bm.count(7), area);
    EXPECT_EQ(bm.count(7, RECTL{30, 30, 70, 70}), 0);
    // A new region gets a new identity; the same region keeps it.
    ULONG id = clip->iUniq;
    ASSERT_TRUE(SetClipRegion(clip.get(), rgn, &surface));
    EXPECT_EQ(clip->iUniq, id);
    ASSERT_TRUE(SetClipRegion(clip.get(), Region(RECTL{5, 5, 10, 10}), &surface));
    EXPECT_NE(clip->iUniq, id);
    EXPECT_EQ(clip->iDComplexity, DC_RECT);
    ASSERT_TRUE(SetClipRegion(clip.get(), Region(surface), &surface));
    EXPECT_EQ(clip->iDComplexity, DC_TRIVIAL);
}

TEST(GdiClipObj, EngineClipFollowsItsPublicFields) {
    CLIPOBJ* pco = EngCreateClip();
    ASSERT_TRUE(pco);
    EXPECT_EQ(pco->iDComplexity, DC_TRIVIAL);
    pco->iDComplexity = DC_RECT;
    pco->rclBounds = RECTL{2, 3, 12, 8};
    EXPECT_EQ(CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_ANY, 10), 1u);
    Bitmap bm(20, 20, BMF_1BPP);
    bm.fill(1);
    BrushPtr b = rx::gdi::CreateSolidBrush(0);
    PathPtr all = RectPath(0, 0, 20, 20);
    ASSERT_TRUE(EngFillPath(bm.so(), all.get(), pco, b.get(), nullptr, 0x0D0D, FP_WINDINGMODE));
    EXPECT_EQ(bm.count(0), 10 * 5);
    EXPECT_EQ(bm.count(0, pco->rclBounds), 10 * 5);
    ULONG small[2];
    EXPECT_FALSE(CLIPOBJ_bEnum(pco, 2, small));   // too small for a count
    EngDeleteClip(pco);
    EXPECT_EQ(CLIPOBJ_cEnumStart(nullptr, FALSE, CT_RECTANGLES, CD_ANY, 0), 0u);
}

TEST(GdiPathObj, EnumeratesRunsOfLinesAndBeziersWithClosedFigures) {
    PathPtr p = CreatePath();
    POINTFIX lines[2] = {Fx(10, 0), Fx(10, 10)};
    POINTFIX curve[3] = {Fx(8, 14), Fx(2, 14), Fx(0, 10)};
    POINTFIX more[1] = {Fx(0, 5)};
    ASSERT_TRUE(PATHOBJ_bMoveTo(p.get(), Fx(0, 0)));
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(p.get(), lines, 2));
    ASSERT_TRUE(PATHOBJ_bPolyBezierTo(p.get(), curve, 3));
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(p.get(), more, 1));
    ASSERT_TRUE(PATHOBJ_bCloseFigure(p.get()));
    // Second figure starts with a curve and stays open; a third has fractional points.
    POINTFIX c2[3] = {Fx(30, 0), Fx(40, 10), Fx(50, 0)};
    ASSERT_TRUE(PATHOBJ_bMoveTo(p.get(), Fx(20, 0)));
    ASSERT_TRUE(PATHOBJ_bPolyBezierTo(p.get(), c2, 3));
    POINTFIX frac{5 * 16 + 3, 7 * 16};
    ASSERT_TRUE(PATHOBJ_bMoveTo(p.get(), Fx(60, 60)));
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(p.get(), &frac, 1));
    EXPECT_FALSE(PATHOBJ_bPolyBezierTo(p.get(), c2, 2));   // not a multiple of 3
    EXPECT_TRUE(p->fl & PO_BEZIERS);
    EXPECT_FALSE(p->fl & PO_ALL_INTEGERS);
    EXPECT_EQ(p->cCurves, 2u + 1 + 1 + 1 /* closing line */ + 1 + 1);

    struct Rec {
        FLONG flags;
        std::vector<POINTFIX> pts;
    };
    std::vector<Rec> recs;
    PATHOBJ_vEnumStart(p.get());
    PATHDATA pd;
    BOOL more2;
    do {
        more2 = PATHOBJ_bEnum(p.get(), &pd);
        recs.push_back(Rec{pd.flags, std::vector<POINTFIX>(pd.pptfx, pd.pptfx + pd.count)});
    } while (more2);
    ASSERT_EQ(recs.size(), 5u);
    EXPECT_EQ(recs[0].flags, PD_BEGINSUBPATH);
    EXPECT_EQ(recs[0].pts.size(), 3u);               // start and two lines
    EXPECT_EQ(recs[1].flags, PD_BEZIERS);
    EXPECT_EQ(recs[1].pts.size(), 3u);
    EXPECT_EQ(recs[2].flags, PD_ENDSUBPATH | PD_CLOSEFIGURE);
    EXPECT_EQ(recs[2].pts.size(), 1u);
    EXPECT_EQ(recs[3].flags, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_BEZIERS);
    EXPECT_EQ(recs[3].pts.size(), 4u);               // start and one curve
    EXPECT_EQ(recs[3].pts[0].x, 20 * 16);
    EXPECT_EQ(recs[4].flags, PD_BEGINSUBPATH | PD_ENDSUBPATH);
    // Enumeration can start over.
    PATHOBJ_vEnumStart(p.get());
    ASSERT_TRUE(PATHOBJ_bEnum(p.get(), &pd));
    EXPECT_EQ(pd.flags, PD_BEGINSUBPATH);
    RECTFX b;
    PATHOBJ_vGetBounds(p.get(), &b);
    EXPECT_EQ(b.xLeft, 0);
    EXPECT_EQ(b.yTop, 0);
    EXPECT_EQ(b.xRight, 60 * 16);
    EXPECT_EQ(b.yBottom, 60 * 16);
    EXPECT_FALSE(PATHOBJ_bEnum(nullptr, &pd));
}

namespace {

struct RealizeLog {
    int calls = 0;
    ULONG hatch = 0;
    SURFOBJ* pattern = nullptr;
    SURFOBJ* target = nullptr;
    XLATEOBJ* xlate = nullptr;
    BOOL answer = TRUE;
    void* mem = nullptr;
};
RealizeLog g_log;

BOOL APIENTRY TestRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask, XLATEOBJ* pxlo,
                               ULONG iHatch) {
    ++g_log.calls;
    g_log.hatch = iHatch;
    g_log.pattern = psoPattern;
    g_log.target = psoTarget;
    g_log.xlate = pxlo;
    // A driver asking for the realisation it is making gets none.
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(pbo), nullptr);
    if (!g_log.answer) return FALSE;
    auto* mem = static_cast<ULONG*>(BRUSHOBJ_pvAllocRbrush(pbo, 64));
    if (!mem) return FALSE;
    mem[0] = 0x52425348;   // a tag
    mem[1] = static_cast<ULONG>(psoPattern->sizlBitmap.cx);
    g_log.mem = mem;
    return TRUE;
}

struct CopyLog {
    int reads = 0, writes = 0;
    std::vector<RECTL> blits;
};
CopyLog g_copy;

BOOL APIENTRY TestBitBlt(SURFOBJ* psoTrg, SURFOBJ*, SURFOBJ*, CLIPOBJ* pco, XLATEOBJ*, RECTL* prclTrg, POINTL*, POINTL*,
                         BRUSHOBJ* pbo, POINTL*, ROP4 rop4) {
    EXPECT_EQ(psoTrg->iType, STYPE_DEVICE);
    EXPECT_TRUE(!pco || pco->iDComplexity == DC_TRIVIAL);
    EXPECT_EQ(rop4, 0xF0F0u);
    EXPECT_EQ(pbo->iSolidColor, 0x00FF00u);
    g_copy.blits.push_back(*prclTrg);
    return TRUE;
}

BOOL APIENTRY TestCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ*, XLATEOBJ*, RECTL* prclDest, POINTL*) {
    if (psoSrc->iType != STYPE_BITMAP) {
        ++g_copy.reads;   // a device source reads as white, as the drivers of this system do
        return EngEraseSurface(psoDest, prclDest, 0xFFFFFFFF);
    }
    ++g_copy.writes;
    g_copy.blits.push_back(*prclDest);
    return TRUE;
}

}  // namespace

TEST(GdiBrushObj, GetRbrushCallsTheDriversRealizeBrushOnce) {
    g_log = RealizeLog{};
    DRVFN fns[] = {{INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(&TestRealizeBrush)}};
    DRVENABLEDATA ded{DDI_DRIVER_VERSION_NT5, 1, fns};
    HDEV hdev = CreateDevice(ded);
    ASSERT_TRUE(hdev);
    int pdev = 0;
    ASSERT_TRUE(SetDevicePdev(hdev, &pdev, nullptr, nullptr));
    EXPECT_EQ(DriverFunction(hdev, INDEX_DrvRealizeBrush), reinterpret_cast<PFN>(&TestRealizeBrush));
    EXPECT_EQ(DriverFunction(hdev, INDEX_DrvBitBlt), nullptr);
    Bitmap target(100, 100, BMF_1BPP);
    ASSERT_TRUE(EngAssociateSurface(target.hsurf(), hdev, HOOK_BITBLT));
    EXPECT_EQ(target.so()->dhpdev, &pdev);
    EXPECT_EQ(SurfaceHooks(target.so()), static_cast<FLONG>(HOOK_BITBLT));
    Bitmap pattern(8, 8, BMF_1BPP);
    BrushPtr brush = CreatePatternBrush(target.so(), pattern.so(), nullptr, nullptr, HS_CROSS);
    ASSERT_TRUE(brush);
    void* r = BRUSHOBJ_pvGetRbrush(brush.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r, g_log.mem);
    EXPECT_EQ(brush->pvRbrush, r);
    EXPECT_EQ(static_cast<ULONG*>(r)[0], 0x52425348u);
    EXPECT_EQ(g_log.calls, 1);
    EXPECT_EQ(g_log.hatch, static_cast<ULONG>(HS_CROSS));
    EXPECT_EQ(g_log.pattern, pattern.so());
    EXPECT_EQ(g_log.target, target.so());
    EXPECT_TRUE(g_log.xlate && (g_log.xlate->flXlate & XO_TRIVIAL));
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush.get()), r);
    EXPECT_EQ(g_log.calls, 1);
    // A solid brush is realised from an 8 x 8 pattern of its colour.
    BrushPtr solid = rx::gdi::CreateSolidBrush(0);
    SetBrushTarget(solid.get(), target.so());
    ASSERT_NE(BRUSHOBJ_pvGetRbrush(solid.get()), nullptr);
    EXPECT_EQ(g_log.pattern->sizlBitmap.cx, 8);
    EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(solid.get()), 0x000000u);
    // A refusal is remembered: no realisation, no second call.
    g_log = RealizeLog{};
    g_log.answer = FALSE;
    BrushPtr refused = CreatePatternBrush(target.so(), pattern.so(), nullptr, nullptr, HS_DDI_MAX);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(refused.get()), nullptr);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(refused.get()), nullptr);
    EXPECT_EQ(g_log.calls, 1);
    // No target or a driver without DrvRealizeBrush: nothing to call.
    Bitmap plain(8, 8, BMF_1BPP);
    BrushPtr lonely = CreatePatternBrush(plain.so(), pattern.so(), nullptr, nullptr, HS_DDI_MAX);
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(lonely.get()), nullptr);
    EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(nullptr, 4), nullptr);
    DeleteDevice(hdev);
}

TEST(GdiDeviceSurface, EngineDrawsThroughTheDriver) {
    g_copy = CopyLog{};
    DRVFN fns[] = {{INDEX_DrvBitBlt, reinterpret_cast<PFN>(&TestBitBlt)},
                   {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&TestCopyBits)}};
    DRVENABLEDATA ded{DDI_DRIVER_VERSION_NT5, 2, fns};
    HDEV hdev = CreateDevice(ded);
    int pdev = 0;
    SetDevicePdev(hdev, &pdev, nullptr, nullptr);
    HSURF hs = EngCreateDeviceSurface(&pdev, SIZEL{500, 400}, BMF_24BPP);
    ASSERT_TRUE(hs);
    ASSERT_TRUE(EngAssociateSurface(hs, hdev, HOOK_BITBLT | HOOK_COPYBITS));
    SURFOBJ* so = EngLockSurface(hs);
    EXPECT_EQ(so->iType, STYPE_DEVICE);
    EXPECT_EQ(so->pvBits, nullptr);
    // A filled ellipse becomes pattern blits of the driver covering its pixels.
    PathPtr e = CreatePath();
    AddEllipse(e.get(), 250, 200, 100, 60);
    BrushPtr green = rx::gdi::CreateSolidBrush(0x00FF00);
    ASSERT_TRUE(EngFillPath(so, e.get(), nullptr, green.get(), nullptr, 0x0D0D, FP_WINDINGMODE));
    ASSERT_FALSE(g_copy.blits.empty());
    Region covered = Region::FromRects(g_copy.blits);
    Region want = RegionFromPath(e.get(), FP_WINDINGMODE, RECTL{0, 0, 500, 400});
    EXPECT_EQ(covered, want);
    // A stretched image is drawn into a copy of the area and written back.
    g_copy = CopyLog{};
    Bitmap img(4, 4, BMF_24BPP);
    img.fill(0x123456);
    RECTL dst{10, 20, 50, 60}, src{0, 0, 4, 4};
    ASSERT_TRUE(EngStretchBlt(so, img.so(), nullptr, nullptr, nullptr, nullptr, nullptr, &dst, &src, nullptr, COLORONCOLOR));
    EXPECT_EQ(g_copy.reads, 1);
    EXPECT_EQ(g_copy.writes, 1);
    ASSERT_EQ(g_copy.blits.size(), 1u);
    EXPECT_TRUE(SameRect(g_copy.blits[0], dst));
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(hs));
    DeleteDevice(hdev);
    EXPECT_FALSE(EngAssociateSurface(hs, hdev, 0));
}

TEST(GdiXformObj, AppliesAndInverts) {
    XformPtr x = CreateXform(XFORML{2, 0, 0, 3, 10, 20});
    XFORML m;
    EXPECT_EQ(XFORMOBJ_iGetXform(x.get(), &m), static_cast<ULONG>(GX_SCALE));
    EXPECT_EQ(m.eDx, 10.0f);
    POINTL in[2] = {{1, 1}, {-5, 4}}, out[2];
    ASSERT_TRUE(XFORMOBJ_bApplyXform(x.get(), XF_LTOL, 2, in, out));
    EXPECT_EQ(out[0].x, 12);
    EXPECT_EQ(out[0].y, 23);
    EXPECT_EQ(out[1].x, 0);
    ASSERT_TRUE(XFORMOBJ_bApplyXform(x.get(), XF_LTOFX, 1, in, out));
    EXPECT_EQ(out[0].x, 12 * 16);
    POINTL back[1];
    ASSERT_TRUE(XFORMOBJ_bApplyXform(x.get(), XF_INV_LTOL, 1, out, back));
    EXPECT_EQ(back[0].x, (12 * 16 - 10) / 2);
    XformPtr rot = CreateXform(XFORML{0, -1, 1, 0, 0, 0});
    EXPECT_EQ(XFORMOBJ_iGetXform(rot.get(), nullptr), static_cast<ULONG>(GX_GENERAL));
    XformPtr flat = CreateXform(XFORML{1, 0, 0, 0, 0, 0});
    EXPECT_FALSE(XFORMOBJ_bApplyXform(flat.get(), XF_INV_LTOL, 1, in, back));
    EXPECT_EQ(XFORMOBJ_iGetXform(nullptr, &m), DDI_ERROR);
}
