// Layout and overlay jobs on a renderer device: the settings image given
// through escape 0x7FFFFFF6, the overlay record through 0x7FFFFFFA, and
// the spool records the job writes decoded as a printer would.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "device_fixture.h"
#include "pcl5e/spoolrec.h"
#include "pclxl/xllayout.h"
#include "pxlplayer.h"
#include "printedpages.h"
#include "printer_fixture.h"
#include "pxltok.h"
#include "renderfw/renderfw.h"
#include "rx/paths.h"
#include "rx/uiresponder.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rx/winuser.h"

namespace {

class XlLayoutJob : public XlDevice {
protected:
    // A job of pages, each with a black square {0, 0, 1000, 1000} of the
    // logical page; image edits (escape 0x7FFFFFF6) before the document,
    // the overlay record (escape 0x7FFFFFFA) after its start.
    // `draw` (when given) draws each page instead of the square.
    bool Job(std::vector<BYTE>& image, int pages, const std::function<void(RENDERDEVMODE_PCLXL&)>& edit = {},
             const OVERLAYREC* ovl = nullptr, const std::function<bool(SURFOBJ*)>& draw = {}) {
        Device d = Enable(image);
        if (!d.pdev) return false;
        pdev_ = d.pdev;
        bool ok = true;
        if (edit) {
            RENDERDEVMODE_PCLXL r{};
            ok = HV_Escape(d.pso, 0x7FFFFFF7, 0, nullptr, sizeof(r), &r) == 1;
            edit(r);
            ok = ok && HV_Escape(d.pso, 0x7FFFFFF6, sizeof(r), &r, 0, nullptr) == 1;
        }
        layout_ = d.pdev->rdm;
        ok = ok && HV_StartDoc(d.pso, const_cast<LPWSTR>(u"doc"), 7) != FALSE;
        if (ok && ovl) ok = HV_Escape(d.pso, 0x7FFFFFFA, sizeof(*ovl), const_cast<OVERLAYREC*>(ovl), 0, nullptr) == 1;
        BRUSHOBJ black{};
        black.iSolidColor = 0;
        for (int i = 0; ok && i < pages; ++i) {
            RECTL rc = {0, 0, 1000, 1000};
            ok = HV_StartPage(d.pso) &&
                 (draw ? draw(d.pso)
                       : HV_BitBlt(d.pso, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, &black, nullptr,
                                   0xF0F0));
            if (ok && i == 0) {
                nup_ = d.pdev->nup;
                scale_ = d.pdev->lPageScale;
                page_ = XlPageSize(d.pdev);
                for (ULONG k = 0; nup_.pptlOrigins && k < nup_.ulCells; ++k) {
                    origins_.push_back(nup_.pptlOrigins[k]);
                    images_.push_back(nup_.prclImages[k]);
                }
                nup_.prclCells = nup_.prclPages = nup_.prclImages = nullptr;
                nup_.pptlOrigins = nullptr;
            }
            ok = ok && HV_SendPage(d.pso);
        }
        ok = ok && HV_EndDoc(d.pso, 0) != FALSE;
        Disable(d);
        return ok;
    }
    static size_t Count(const pxltok::Result& r, const char* name) { return r.All(name).size(); }
    // The data records as one stream, with the overlay file's bytes where
    // record 11 copies them.
    std::string Played(const std::string& file) const {
        std::string s;
        for (const TappedRecord& t : records_) {
            if (t.bType == SR_DATA) s += t.Payload();
            if (t.bType == SR_FILECOPY) s += file;
        }
        return s;
    }
    // An overlay of n bytes of operators: PushGS PopGS pairs.
    static std::string Form(size_t n) {
        std::string f;
        while (f.size() + 2 <= n) f += "\x61\x60";
        return f;
    }
    const TappedRecord* Find(BYTE type) const {
        for (const TappedRecord& t : records_)
            if (t.bType == type) return &t;
        return nullptr;
    }

    XLPDEV* pdev_ = nullptr;
    RENDERDEVMODE_PCLXL layout_{};
    NUPSTATE nup_{};
    LONG scale_ = 0;
    SIZEL page_{};
    std::vector<POINTL> origins_;
    std::vector<RECTL> images_;
};

// Settings that cannot be laid out enable as 1-up and print.
TEST_F(XlLayoutJob, InvalidLayoutsPrintOneUp) {
    struct Case {
        const char* what;
        std::function<void(RENDERDEVMODE_PCLXL&)> edit;
    };
    const Case cases[] = {
        {"17 x 16 cells", [](auto& r) { r.bPageMode = 4, r.bNupColumns = 17, r.bNupRows = 16; }},
        {"255 x 255 cells", [](auto& r) { r.bPageMode = 4, r.bNupColumns = 255, r.bNupRows = 255; }},
        {"margins leave no cell area", [](auto& r) { r.bPageMode = 4, r.bNupColumns = 2, r.bNupRows = 2, r.s8 = 2000; }},
        {"grid wider than the cells",
         [](auto& r) { r.bPageMode = 4, r.bNupColumns = 4, r.bNupRows = 4, r.sNup12 = -1, r.sNup14 = 0; }},
        {"frame wider than the sheet", [](auto& r) { r.bPageMode = 4, r.bNupColumns = 2, r.sNup14 = 3000; }},
        {"poster of more than 255 tiles",
         [](auto& r) { r.bPageMode = 6, r.ab25[0] = 10, r.ab25[1] = 0x40, r.ab25[2] = 0x06; }},   // 1600 %
        {"poster percentage 0", [](auto& r) { r.bPageMode = 6, r.ab25[0] = 10; }},
        {"poster overlap of the page", [](auto& r) { r.bPageMode = 6, r.ab25[3] = 0xEC, r.ab25[4] = 0x13; }},
        {"zoom 0", [](auto& r) { r.bPageMode = 3, r.sZoom = 0; }},
        {"zoom 401", [](auto& r) { r.bPageMode = 3, r.sZoom = 401; }},
        {"layout 9", [](auto& r) { r.bPageMode = 9; }},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> image = Image();
        c.edit(Rdm(image));
        records_.clear();
        ASSERT_TRUE(Job(image, 1)) << c.what;
        EXPECT_EQ(layout_.bPageMode, 7) << c.what;
        EXPECT_EQ(layout_.sZoom, 100) << c.what;
        const pxltok::Result r = pxltok::Tokenize(DataStream());
        EXPECT_TRUE(r.ok()) << c.what << r.Errors();
        EXPECT_EQ(Count(r, "BeginPage"), 1u) << c.what;
    }
    // Zero sizes are refused by the settings escape and leave the layout.
    std::vector<BYTE> image = Image();
    records_.clear();
    Device d = Enable(image);
    ASSERT_NE(d.pdev, nullptr);
    RENDERDEVMODE_PCLXL r = d.pdev->rdm;
    r.bPageMode = 4;
    r.lPaperWidthPx = 0;
    EXPECT_EQ(HV_Escape(d.pso, 0x7FFFFFF6, sizeof(r), &r, 0, nullptr), 0u);
    EXPECT_EQ(d.pdev->rdm.bPageMode, 7);
    Disable(d);
}

// N-up through the settings escape: one BeginPage per sheet, each page's
// square scaled by the N-up scale at its cell's origin.
TEST_F(XlLayoutJob, NupPagesLandInTheirCells) {
    struct Case {
        BYTE cols, rows, order;
        int pages;
        size_t sheets;
    };
    const Case cases[] = {
        {1, 2, 1, 3, 2}, {2, 2, 2, 5, 2}, {3, 2, 1, 6, 1}, {3, 3, 8, 10, 2}, {4, 4, 1, 16, 1}, {16, 16, 1, 257, 2},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> image = Image();
        records_.clear();
        origins_.clear();
        images_.clear();
        ASSERT_TRUE(Job(image, c.pages, [&](auto& r) {
            r.bPageMode = 4, r.bNupColumns = c.cols, r.bNupRows = c.rows, r.bNupOrder = c.order, r.bNupBorder = 0;
        })) << int(c.cols) << "x" << int(c.rows);
        ASSERT_EQ(layout_.bPageMode, 4);
        const pxltok::Result r = pxltok::Tokenize(DataStream());
        ASSERT_TRUE(r.ok()) << r.Errors();
        EXPECT_EQ(Count(r, "BeginPage"), c.sheets) << int(c.cols) << "x" << int(c.rows);
        EXPECT_EQ(Count(r, "EndPage"), c.sheets);
        const auto rects = r.All("Rectangle");
        ASSERT_EQ(rects.size(), static_cast<size_t>(c.pages));
        const LONG side = static_cast<LONG>(1000LL * scale_ / 10000);
        EXPECT_EQ(static_cast<DWORD>(scale_), nup_.dwScale);
        for (int p = 0; p < c.pages; ++p) {
            const USHORT k = GetCellIndex(p + 1, c.order, c.cols, c.rows, nup_.usOrientation);
            const POINTL o = origins_.at(k);
            EXPECT_EQ(rects[p]->Num("BoundingBox", 0), o.x) << "page " << p + 1;
            EXPECT_EQ(rects[p]->Num("BoundingBox", 1), o.y) << "page " << p + 1;
            EXPECT_EQ(rects[p]->Num("BoundingBox", 2), o.x + side) << "page " << p + 1;
            EXPECT_EQ(rects[p]->Num("BoundingBox", 3), o.y + side) << "page " << p + 1;
        }
    }
}

// N-up trays go by sheet: in duplex the first two sheets (both sides of the
// first leaf) take the first page's media source, the later ones the other
// pages'; in simplex only the first sheet does.
TEST_F(XlLayoutJob, NupTraysGoBySheet) {
    struct Case {
        SHORT duplex;
        double sources[4];
    };
    const Case cases[] = {{DMDUP_VERTICAL, {1, 1, 3, 3}}, {DMDUP_SIMPLEX, {1, 3, 3, 3}}};
    for (const Case& c : cases) {
        std::vector<BYTE> image = Image();
        records_.clear();
        ASSERT_TRUE(Job(image, 8, [&](auto& r) {
            r.bPageMode = 4, r.bNupColumns = 2, r.bNupRows = 1, r.bNupOrder = 1, r.bNupBorder = 0;
            r.dmPublic.dmDuplex = c.duplex;
            r.sEmitFlags = 31;   // MediaSource written
            r.sTrayId = 1;
            r.sTrayId2 = 3;
        })) << c.duplex;
        ASSERT_EQ(layout_.bPageMode, 4);
        const pxltok::Result r = pxltok::Tokenize(DataStream());
        ASSERT_TRUE(r.ok()) << r.Errors();
        const auto begins = r.All("BeginPage");
        ASSERT_EQ(begins.size(), 4u) << c.duplex;
        for (size_t s = 0; s < 4; ++s)
            EXPECT_EQ(begins[s]->Num("MediaSource"), c.sources[s]) << "duplex " << c.duplex << ", sheet " << s + 1;
    }
}

// The decorations of the first page of a sheet: frame, grid, outlines and
// shadows at the places the cells give.
TEST_F(XlLayoutJob, Decorations) {
    struct Case {
        BYTE style;
        SHORT frame;
        size_t rects, paints;   // Rectangle operators (squares included) and lines
    };
    // 2 x 2, grid width 2, page 1 of 2: style 2 draws the frame and two
    // grid lines; 3 an outline per page and the frame; 4 adds two shadow
    // lines per page; 1 and 0 nothing.
    const Case cases[] = {{2, 3, 2 + 1, 2}, {3, 4, 2 + 2 + 1, 0}, {4, 4, 2 + 2 + 1, 4}, {1, 4, 2, 0}, {0, 4, 2, 0}};
    for (const Case& c : cases) {
        std::vector<BYTE> image = Image();
        records_.clear();
        origins_.clear();
        images_.clear();
        ASSERT_TRUE(Job(image, 2, [&](auto& r) {
            r.bPageMode = 4, r.bNupColumns = 2, r.bNupRows = 2, r.bNupOrder = 1, r.bNupBorder = c.style;
            r.sNup12 = 2, r.sNup14 = c.frame, r.s8 = 8, r.bNupBorder10 = 0, r.bNupBorder11 = 0;
        }));
        const pxltok::Result r = pxltok::Tokenize(DataStream());
        ASSERT_TRUE(r.ok()) << r.Errors();
        const auto rects = r.All("Rectangle");
        EXPECT_EQ(rects.size(), c.rects) << int(c.style);
        EXPECT_EQ(Count(r, "PaintPath"), c.paints) << int(c.style);
        if (c.style < 2) continue;
        // The frame: half the width in, one more for an odd width.
        const LONG ws = 4900, hs = 6400;
        const LONG in = c.frame / 2 + (c.frame & 1);
        const LONG out = c.frame / 2 + (c.frame & 1);
        bool found = false;
        for (const pxltok::Op* o : rects)
            found = found || (o->Num("BoundingBox", 0) == in && o->Num("BoundingBox", 1) == in &&
                              o->Num("BoundingBox", 2) == ws - out && o->Num("BoundingBox", 3) == hs - out);
        EXPECT_TRUE(found) << int(c.style);
        // The lines: each PaintPath after a SetCursor and its line points.
        std::vector<std::array<long, 4>> lines;
        long cx = 0, cy = 0;
        std::vector<pxltok::Point> pts;
        for (const pxltok::Op& op : r.ops) {
            if (op.Name() == "SetCursor") {
                cx = static_cast<long>(op.Num("Point", 0)), cy = static_cast<long>(op.Num("Point", 1));
                pts.clear();
            } else if (op.Name() == "LinePath" || op.Name() == "LineRelPath") {
                pts.insert(pts.end(), op.points.begin(), op.points.end());
            } else if (op.Name() == "PaintPath" && !pts.empty()) {
                lines.push_back({cx, cy, pts.back().x, pts.back().y});
                pts.clear();
            }
        }
        auto has = [&](long x0, long y0, long x1, long y1) {
            for (const auto& l : lines)
                if (l == std::array<long, 4>{x0, y0, x1, y1}) return true;
            return false;
        };
        if (c.style == 2) {
            // The grid from the sheet's printable origin: 4900 / 2 and 6400 / 2.
            EXPECT_TRUE(has(2450, 0, 2450, 6400));
            EXPECT_TRUE(has(0, 3200, 4900, 3200));
        }
        if (c.style == 4) {
            // Shadows of width 4 (margin 8 / 2), 2 in, beyond the frame width 4.
            for (int k = 0; k < 2; ++k) {
                const RECTL& im = images_.at(k);
                EXPECT_TRUE(has(im.right + 4 + 2, im.top - 4 + 4, im.right + 4 + 2, im.bottom + 4)) << k;
                EXPECT_TRUE(has(im.left - 4 + 4, im.bottom + 4 + 2, im.right + 4 + 4, im.bottom + 4 + 2)) << k;
            }
        }
        if (c.style == 3) {
            // The outline of page 1: its image widened by half the grid.
            const RECTL& im = images_.at(0);
            bool outline = false;
            for (const pxltok::Op* o : rects)
                outline = outline || (o->Num("BoundingBox", 0) == im.left - 1 && o->Num("BoundingBox", 1) == im.top - 1 &&
                                      o->Num("BoundingBox", 2) == im.right && o->Num("BoundingBox", 3) == im.bottom);
            EXPECT_TRUE(outline);
        }
    }
}

// A booklet opens its stream in despool mode 4, each page on its own
// sheet, in the cells of its layout.
TEST_F(XlLayoutJob, BookletSheets) {
    std::vector<BYTE> image = Image();
    ASSERT_TRUE(Job(image, 4, [](auto& r) { r.bPageMode = 5, r.bBookletOn = 1; }));
    const TappedRecord* open = Find(SR_OPEN);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->bytes[4], DESPOOL_BOOKLET);
    EXPECT_EQ(layout_.bNupColumns, 1);
    EXPECT_EQ(layout_.bNupRows, 2);
    EXPECT_EQ(layout_.dmPublic.dmOrientation, DMORIENT_LANDSCAPE);
    const pxltok::Result r = pxltok::Tokenize(DataStream());
    ASSERT_TRUE(r.ok()) << r.Errors();
    EXPECT_EQ(Count(r, "BeginPage"), 4u);
    const auto rects = r.All("Rectangle");
    ASSERT_EQ(rects.size(), 4u);
    // Pages 1 and 2 in cells 0 and 1 of the landscape sheet.
    EXPECT_EQ(rects[0]->Num("BoundingBox", 0), origins_[0].x);
    EXPECT_EQ(rects[1]->Num("BoundingBox", 0), origins_[1].x);
    EXPECT_NE(origins_[0].x, origins_[1].x);
    // Page order other than 1: the opening at the end carries the count
    // of physical sides, ((5 + 3) / 2) rounded down to even = 4.
    XLPDEV x{};
    x.rdm = layout_;
    x.rdm.b30 = 2;
    EXPECT_EQ(sub_GetNumFinBeginPage(&x, 5), 4u);
}

// Without memory for the cell table the document does not start (rather
// than print without N-up); every failed allocation of the document start
// fails it the same way and leaves nothing behind.
TEST_F(XlLayoutJob, NoCellTableFailsTheDocument) {
    int failed = 0;
    for (unsigned long n = 1; n <= 6; ++n) {
        std::vector<BYTE> image = Image();
        Rdm(image).bPageMode = 4;
        Rdm(image).bNupColumns = 2;
        Rdm(image).bNupRows = 2;
        Device d = Enable(image);
        ASSERT_NE(d.pdev, nullptr);
        rx::FailNthGlobalAlloc(n);
        SetLastError(0);
        const BOOL ok = HV_StartDoc(d.pso, const_cast<LPWSTR>(u"doc"), 7);
        rx::FailNthGlobalAlloc(0);
        if (!ok) {
            ++failed;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY)) << n;
            EXPECT_EQ(d.pdev->nup.hBlock, nullptr) << n;
        } else {
            EXPECT_EQ(d.pdev->nup.dwInitialised, 1u) << n;
            HV_EndDoc(d.pso, 0);
        }
        Disable(d);
    }
    EXPECT_GE(failed, 2);
}

// Zoom and fit: the square scaled and placed.
TEST_F(XlLayoutJob, ScaledPages) {
    std::vector<BYTE> image = Image();
    ASSERT_TRUE(Job(image, 1, [](auto& r) { r.bPageMode = 3, r.sZoom = 50, r.bPageModeSub = 5, r.b20 = 1; }));
    const pxltok::Result r = pxltok::Tokenize(DataStream());
    ASSERT_TRUE(r.ok()) << r.Errors();
    const auto rects = r.All("Rectangle");
    ASSERT_EQ(rects.size(), 1u);
    // Half of the 4900 x 6400 page centred in it: (1225, 1600).
    EXPECT_EQ(rects[0]->Num("BoundingBox", 0), 1225);
    EXPECT_EQ(rects[0]->Num("BoundingBox", 1), 1600);
    EXPECT_EQ(rects[0]->Num("BoundingBox", 2), 1725);
    EXPECT_EQ(rects[0]->Num("BoundingBox", 3), 2100);
}

// Border kinds: a frame, a frame with its shadow, corner marks, crosses,
// and nothing for line style 5.
TEST_F(XlLayoutJob, ScaledPageBorders) {
    struct Case {
        BYTE kind, style;
        size_t rects, lines;
    };
    const Case cases[] = {{2, 0, 1 + 1, 0}, {3, 0, 1 + 1, 2}, {4, 0, 1, 8}, {5, 0, 1, 16}, {2, 5, 1, 0}, {4, 5, 1, 0}};
    for (const Case& c : cases) {
        std::vector<BYTE> image = Image();
        records_.clear();
        ASSERT_TRUE(Job(image, 1, [&](auto& r) {
            r.bPageMode = 3, r.sZoom = 50, r.bPageModeSub = 1, r.s18 = 40, r.b20 = c.kind, r.b21 = c.style, r.s22 = 2;
        }));
        const pxltok::Result r = pxltok::Tokenize(DataStream());
        ASSERT_TRUE(r.ok()) << r.Errors();
        EXPECT_EQ(Count(r, "Rectangle"), c.rects) << int(c.kind) << "/" << int(c.style);
        EXPECT_EQ(Count(r, "PaintPath"), c.lines) << int(c.kind) << "/" << int(c.style);
    }
}

// The poster: each tile its own sheet, the page drawn from the tile's
// origin at the poster scale.
TEST_F(XlLayoutJob, PosterTilesAreSheets) {
    std::vector<BYTE> image = Image();
    Rdm(image).bPageMode = 6;   // the page as large as the area: twice in each direction
    Device d = Enable(image);
    ASSERT_NE(d.pdev, nullptr);
    EXPECT_EQ(d.pdev->poster.bTiles, 4);
    EXPECT_EQ(d.pdev->poster.lScale, 20000);
    const LONG sx = d.pdev->poster.lStepX, sy = d.pdev->poster.lStepY;
    EXPECT_EQ(sx, 2450);
    EXPECT_EQ(sy, 3200);
    ASSERT_TRUE(HV_StartDoc(d.pso, const_cast<LPWSTR>(u"doc"), 7));
    ASSERT_TRUE(HV_StartPage(d.pso));
    POINTL org{};
    ASSERT_TRUE(HV_StartBanding(d.pso, &org));
    std::vector<POINTL> origins;
    BRUSHOBJ black{};
    black.iSolidColor = 0;
    for (int n = 0; n < 10 && org.x != -1; ++n) {
        origins.push_back(org);
        // The engine draws each band from its origin: a square at (2500, 100) of the page.
        RECTL rc = {2500 - org.x, 100 - org.y, 2600 - org.x, 200 - org.y};
        ASSERT_TRUE(HV_BitBlt(d.pso, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, &black, nullptr, 0xF0F0));
        ASSERT_TRUE(HV_NextBand(d.pso, &org));
    }
    ASSERT_TRUE(HV_EndDoc(d.pso, 0));
    Disable(d);
    ASSERT_EQ(origins.size(), 4u);
    EXPECT_EQ(origins[1].x, sx);
    EXPECT_EQ(origins[1].y, 0);
    EXPECT_EQ(origins[2].x, 0);
    EXPECT_EQ(origins[2].y, sy);
    EXPECT_EQ(origins[3].x, sx);
    const pxltok::Result r = pxltok::Tokenize(DataStream());
    ASSERT_TRUE(r.ok()) << r.Errors();
    EXPECT_EQ(Count(r, "BeginPage"), 4u);
    EXPECT_EQ(Count(r, "EndPage"), 4u);
    // Tile 2 (top right) holds the square twice its size, 50 pixels in.
    const auto rects = r.All("Rectangle");
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[1]->Num("BoundingBox", 0), 100);
    EXPECT_EQ(rects[1]->Num("BoundingBox", 1), 200);
    EXPECT_EQ(rects[1]->Num("BoundingBox", 2), 300);
    EXPECT_EQ(rects[1]->Num("BoundingBox", 3), 400);
}

// What a poster's page holds: a frame on the page's edges, a disc across
// every tile, a thick diagonal and a line of text across the tiles' seam.
void DrawPosterPage(HDC dc, SIZE size) {
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    const RECT frame[] = {{0, 0, size.cx, 30}, {0, size.cy - 30, size.cx, size.cy}, {0, 0, 30, size.cy},
                          {size.cx - 30, 0, size.cx, size.cy}};
    for (const RECT& r : frame) FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    Ellipse(dc, size.cx / 4, size.cy / 3, size.cx * 3 / 4, size.cy * 2 / 3);
    HPEN thick = CreatePen(PS_SOLID, 24, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, thick);
    MoveToEx(dc, 60, size.cy - 60, nullptr);
    LineTo(dc, size.cx - 60, 60);
    SelectObject(dc, oldPen);
    DeleteObject(thick);
    LOGFONTW lf{};
    lf.lfHeight = -220;
    lf.lfWeight = FW_BOLD;
    std::memcpy(lf.lfFaceName, u"Arial", sizeof(u"Arial"));
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    const std::u16string text = u"Poster HWX";
    TextOutW(dc, size.cx / 4, 250, text.c_str(), static_cast<int>(text.size()));
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

// The engine's rendering of the poster's page (gray, 0 black).
rxtest::GrayPage EnginePosterPage(SIZE size) {
    return EngineGrayPage(size, [&](HDC dc) { DrawPosterPage(dc, size); });
}

// A poster printed through a printer DC, as an application prints: the
// engine bands only a surface that its driver marked for banding, and the
// renderer's poster surface is one tile, so the engine draws the page once
// per tile and each tile comes out on a sheet of its own. Read back by the
// interpreter, each sheet is its tile of the engine's page, enlarged by the
// poster scale onto the sheet's printable area.
TEST_F(XlLayoutJob, PosterSheetsThroughAPrinterDcAreTheTilesOfThePage) {
    rxtest::WriteFile(rx::DriverDirectory() + "/RXTXLGFX.DLL", rxtest::ReadFile(RX_XL_TESTFRONT));
    rxtest::WriteFile(rx::DriverDirectory() + "/RXTXLGFX.INI", rxtest::ReadFile(rx::DriverDirectory() + "/RUVA6G2.INI"));
    ASSERT_TRUE(RxAddPrinterDriver(u"RXA PCL XL Layouts", u"RXTXLGFX.DLL", u"RUVA6G2.PPD", u"NOUI.DLL"));
    ASSERT_TRUE(RxAddPrinter(u"PCLXL Layouts", u"RXA PCL XL Layouts", u"C:\\out\\poster.prn", nullptr));
    // Letter at 300 dpi, the printable area 50 dots in; two by two tiles
    // overlapping by 100 dots of the page.
    std::vector<BYTE> image = Image();
    RENDERDEVMODE_PCLXL& r = Rdm(image);
    r.dmPublic.dmPrintQuality = r.dmPublic.dmYResolution = 300;
    r.rcR2 = r.rcR3 = RECTL{50, 50, 2500, 3250};
    r.lPaperWidthPx = 2550;
    r.lPaperLengthPx = 3300;
    r.sOutputPaper = 1;
    r.bPageMode = 6;
    r.ab25[3] = 100;
    std::vector<BYTE> devmode(sizeof(DEVMODEW) + image.size());
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    dm->dmSpecVersion = 0x401;
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = static_cast<WORD>(image.size());
    std::memcpy(devmode.data() + sizeof(DEVMODEW), image.data(), image.size());

    HDC dc = CreateDCW(u"WINSPOOL", u"PCLXL Layouts", nullptr, dm);
    ASSERT_NE(dc, nullptr) << GetLastError();
    const SIZE size{GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
    EXPECT_EQ(size.cx, 2450);
    EXPECT_EQ(size.cy, 3200);
    DOCINFOW di{sizeof(DOCINFOW), u"poster", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    DrawPosterPage(dc, size);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    ASSERT_TRUE(DeleteDC(dc));

    // The layout: scale 2 x 2450 x 10000 / (2450 + 100), the tiles one step
    // of the page apart less the overlap.
    POSTERSTATE ps{};
    const SIZEL page = {2450, 3200}, area = {2450, 3200};
    ASSERT_TRUE(SetPosterPageLayout(&ps, &page, &area, 0, 100, 0));
    ASSERT_EQ(ps.bTiles, 4);
    EXPECT_EQ(ps.lScale, 19215);
    const std::string file = rx::MapPath(std::u16string_view(u"C:\\out\\poster.prn"));
    const std::string job = rxtest::ReadFile(file);
    const pxltok::Result t = pxltok::Tokenize(job);
    ASSERT_TRUE(t.ok()) << t.Errors();
    EXPECT_EQ(Count(t, "BeginPage"), 4u);
    EXPECT_EQ(Count(t, "EndPage"), 4u);

    RX_NEED_INTERPRETER();
    const rxtest::PrintedJob printed = rxtest::PrintJob(file, 300);
    ASSERT_TRUE(printed.accepted) << printed.report;
    ASSERT_EQ(printed.pages.size(), 4u) << printed.report;
    const rxtest::GrayPage drawn = EnginePosterPage(size);
    ASSERT_EQ(drawn.width, size.cx);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("tile " + std::to_string(i));
        // The tile of the page enlarged onto the sheet's printable area (in
        // whole cells: the scaled tile's last column may round away).
        rxtest::GrayPage want;
        want.width = 2448;
        want.height = 3200;
        want.gray.resize(static_cast<size_t>(want.width) * want.height);
        for (int y = 0; y < want.height; ++y)
            for (int x = 0; x < want.width; ++x)
                want.gray[static_cast<size_t>(y) * want.width + x] =
                    drawn.At(ps.aptlTiles[i].x + static_cast<int>(x * 10000LL / ps.lScale),
                             ps.aptlTiles[i].y + static_cast<int>(y * 10000LL / ps.lScale));
        const rxtest::GrayPage& sheet = printed.pages[static_cast<size_t>(i)];
        EXPECT_GT(sheet.Ink(50, 50, 2500, 3250), 100000L);
        const rxtest::ToneComparison c = rxtest::CompareTone(sheet, want, 50, 50, 16);
        EXPECT_LE(c.cellsOff, c.cells / 200) << c.Describe();
        // Nothing off the printable area.
        EXPECT_EQ(sheet.Ink(0, 0, 2550, 45), 0);
        EXPECT_EQ(sheet.Ink(0, 3255, 2550, 3300), 0);
    }
}

OVERLAYREC Overlay(BYTE mode, const std::u16string& path, DWORD cb) {
    OVERLAYREC o{};
    o.bMode = mode;
    std::memcpy(o.wszPath, path.data(), path.size() * sizeof(char16_t));
    o.cbFile = cb;
    return o;
}

// Overlay use: the stream downloaded once and run under every page (mode
// 3) or the first (mode 4); it goes with the session (a printer refuses
// RemoveStream outside a page).
TEST_F(XlLayoutJob, OverlayUse) {
    struct Case {
        BYTE mode;
        WORD protocol;
        size_t execs;
    };
    const Case cases[] = {{3, XL_PROTOCOL_2_0, 3}, {4, XL_PROTOCOL_2_0, 1}, {3, XL_PROTOCOL_1_1, 3}};
    for (const Case& c : cases) {
        std::vector<BYTE> image = Image();
        Rdm(image).bOverlayMode = 0xFF;
        Rdm(image).wProtocolClass = c.protocol;
        records_.clear();
        const OVERLAYREC o = Overlay(c.mode, u"/tmp/form.pxl", 1234);
        ASSERT_TRUE(Job(image, 3, {}, &o));
        const std::string form = Form(1234);
        const TappedRecord* open = Find(SR_FILEOPEN);
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(static_cast<BYTE>(open->bytes[4]), c.mode);
        EXPECT_NE(Find(SR_FILECOPY), nullptr);
        const pxltok::Result r = pxltok::Tokenize(Played(form));
        ASSERT_TRUE(r.ok()) << r.Errors();
        ASSERT_EQ(r.streams.count("Overlay"), 1u);
        EXPECT_EQ(r.streams.at("Overlay"), form);
        const auto names = r.Names();
        std::string seq;
        for (const std::string& n : names)
            if (n == "BeginStream" || n == "ReadStream" || n == "EndStream" || n == "ExecStream" ||
                n == "RemoveStream" || n == "BeginPage" || n == "PushGS" || n == "PopGS" || n == "EndSession")
                seq += n + " ";
        const auto reads = r.All("ReadStream");
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0]->Num("StreamDataLength"), 1234);
        EXPECT_EQ(Count(r, "ExecStream"), c.execs) << seq;
        EXPECT_EQ(Count(r, "RemoveStream"), 0u) << seq;
        // Download before the first page; the run right after BeginPage.
        EXPECT_EQ(seq.find("BeginStream ReadStream EndStream BeginPage PushGS ExecStream PopGS"), 0u) << seq;
    }
}

// With pages laid out at a scale (several a sheet, the zoom) the form goes
// under each logical page where the page goes: its run placed at the
// page's origin and scale, never once under the sheet at full size.
TEST_F(XlLayoutJob, OverlayFollowsTheLayout) {
    struct Case {
        const char* what;
        BYTE mode;
        std::function<void(RENDERDEVMODE_PCLXL&)> edit;
        int pages;
        std::vector<int> cells;   // of the pages that run the form (-1: the zoomed page's place)
    };
    const Case cases[] = {
        {"2-up, every page", 3, [](auto& r) { r.bPageMode = 4, r.bNupColumns = 1, r.bNupRows = 2, r.bNupOrder = 1; }, 3,
         {0, 1, 0}},
        {"4-up, every page", 3, [](auto& r) { r.bPageMode = 4, r.bNupColumns = 2, r.bNupRows = 2, r.bNupOrder = 1; }, 3,
         {0, 1, 2}},
        {"4-up by columns, every page", 3,
         [](auto& r) { r.bPageMode = 4, r.bNupColumns = 2, r.bNupRows = 2, r.bNupOrder = 2; }, 3, {0, 2, 1}},
        {"2-up, first page only", 4, [](auto& r) { r.bPageMode = 4, r.bNupColumns = 1, r.bNupRows = 2, r.bNupOrder = 1; },
         3, {0}},
        {"zoom 50 %", 3, [](auto& r) { r.bPageMode = 3, r.sZoom = 50; }, 2, {-1, -1}},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> image = Image();
        Rdm(image).bOverlayMode = 0xFF;
        records_.clear();
        origins_.clear();
        images_.clear();
        const OVERLAYREC o = Overlay(c.mode, u"/tmp/form.pxl", 1234);
        ASSERT_TRUE(Job(image, c.pages, c.edit, &o)) << c.what;
        const pxltok::Result r = pxltok::Tokenize(Played(Form(1234)));
        ASSERT_TRUE(r.ok()) << c.what << r.Errors();
        std::string seq;
        for (const pxltok::Op& op : r.ops)
            if (op.Name() == "BeginPage" || op.Name() == "PushGS" || op.Name() == "SetPageOrigin" ||
                op.Name() == "SetPageScale" || op.Name() == "ExecStream" || op.Name() == "PopGS")
                seq += op.Name() + " ";
        ASSERT_EQ(Count(r, "ExecStream"), c.cells.size()) << c.what << ": " << seq;
        EXPECT_EQ(seq.find("BeginPage PushGS ExecStream"), std::string::npos) << c.what << ": " << seq;
        // Each run: PushGS, the page's origin and scale, the clip to the
        // page (a form of another size stays in its cell), the run, PopGS.
        size_t run = 0;
        for (size_t i = 0; i + 5 < r.ops.size(); ++i) {
            if (r.ops[i + 4].Name() != "ExecStream") continue;
            ASSERT_LT(run, c.cells.size()) << c.what;
            EXPECT_EQ(r.ops[i].Name(), "PushGS") << c.what;
            ASSERT_EQ(r.ops[i + 1].Name(), "SetPageOrigin") << c.what;
            ASSERT_EQ(r.ops[i + 2].Name(), "SetPageScale") << c.what;
            // The page and one dot of the sheet round it (a line on the
            // page's edge, thinner than a dot at the scale, stays whole).
            ASSERT_EQ(r.ops[i + 3].Name(), "SetClipRectangle") << c.what;
            const int dot = (10000 + scale_ - 1) / scale_;
            EXPECT_EQ(r.ops[i + 3].Num("BoundingBox", 0), -dot) << c.what;
            EXPECT_EQ(r.ops[i + 3].Num("BoundingBox", 1), -dot) << c.what;
            EXPECT_EQ(r.ops[i + 3].Num("BoundingBox", 2), page_.cx + dot) << c.what;
            EXPECT_EQ(r.ops[i + 3].Num("BoundingBox", 3), page_.cy + dot) << c.what;
            EXPECT_LE(dot * scale_, 20000) << c.what << ": the clip reaches more than two dots beyond the page";
            EXPECT_EQ(r.ops[i + 5].Name(), "PopGS") << c.what;
            EXPECT_NEAR(r.ops[i + 2].Num("PageScale", 0), scale_ / 10000.0, 1e-4) << c.what;
            EXPECT_NEAR(r.ops[i + 2].Num("PageScale", 1), scale_ / 10000.0, 1e-4) << c.what;
            EXPECT_LT(scale_, 10000) << c.what;
            const int cell = c.cells[run];
            if (cell >= 0) {
                ASSERT_LT(static_cast<size_t>(cell), origins_.size()) << c.what;
                EXPECT_EQ(r.ops[i + 1].Num("PageOrigin", 0), origins_[static_cast<size_t>(cell)].x) << c.what << " run " << run << ": " << seq;
                EXPECT_EQ(r.ops[i + 1].Num("PageOrigin", 1), origins_[static_cast<size_t>(cell)].y)
                    << c.what << " run " << run << ": " << seq;
            }
            ++run;
        }
        EXPECT_EQ(run, c.cells.size()) << c.what << ": " << seq;
    }
}

// Overlay creation: the first sheet's drawing without a session; an
// unwritable path suppresses the job's pages.
TEST_F(XlLayoutJob, OverlayCreation) {
    const std::string dir = root_.path() + "/form.pxl";
    const std::u16string path(dir.begin(), dir.end());
    std::vector<BYTE> image = Image();
    Rdm(image).bOverlayMode = 0xFF;
    const OVERLAYREC o = Overlay(2, path, 0);
    ASSERT_TRUE(Job(image, 3, [](auto& r) { r.bPageMode = 4, r.bNupColumns = 1, r.bNupRows = 2; }, &o));
    const TappedRecord* open = Find(SR_FILEOPEN);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->bytes[4], 2);
    // No session anywhere in the job, before the capture either.
    EXPECT_EQ(DataStream().find(") HP-PCL XL"), DataStream().rfind(") HP-PCL XL"));
    // What the capture writes into the file: everything after record 10.
    std::string file;
    bool capturing = false;
    for (const TappedRecord& t : records_) {
        if (t.bType == SR_FILEOPEN) capturing = true;
        if (capturing && t.bType == SR_DATA) file += t.Payload();
    }
    EXPECT_EQ(file.rfind(") HP-PCL XL;2;0;Comment ", 0), 0u) << file.substr(0, 40);
    const size_t eol = file.find('\n');
    ASSERT_NE(eol, std::string::npos);
    const pxltok::Result r = pxltok::Tokenize(file.substr(eol + 1), pxltok::Options{.fragment = true});
    EXPECT_EQ(Count(r, "BeginSession"), 0u);
    EXPECT_EQ(Count(r, "BeginPage"), 0u);
    EXPECT_EQ(Count(r, "EndPage"), 0u);
    // Pages 1 and 2 of the first sheet, not page 3.
    EXPECT_EQ(Count(r, "Rectangle"), 2u) << r.Errors();
    // The drawing in a graphics state of its own, given back before the
    // form's fonts go: a run of the form leaves no font in use behind.
    const auto names = r.Names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "PushGS");
    const auto pop = std::find(names.rbegin(), names.rend(), "PopGS");
    ASSERT_NE(pop, names.rend());
    EXPECT_EQ(std::count(names.begin(), names.end(), "PushGS"), std::count(names.begin(), names.end(), "PopGS"));
    const auto lastRectangle = std::find(names.rbegin(), names.rend(), "Rectangle");
    EXPECT_LT(pop, lastRectangle) << "PopGS after the drawing";

    std::vector<BYTE> bad = Image();
    Rdm(bad).bOverlayMode = 0xFF;
    records_.clear();
    const OVERLAYREC no = Overlay(2, u"/nonexistent-dir/x/form.pxl", 0);
    ASSERT_TRUE(Job(bad, 2, {}, &no));
    EXPECT_EQ(Find(SR_FILEOPEN), nullptr);
    // Nothing of the job reaches the output.
    EXPECT_EQ(DataStream(), "");
}

// A form made in raster output is one-bit page images: under pages laid
// out smaller it is read back from its file into a page of the logical
// page's size and goes into each cell through the scaling pass (the
// printer's scaling of the images would lose its one-dot lines), what lies
// beyond the page cut off. A form that paints anything else, or one cut
// short, is no such form: its stream is run.
TEST_F(XlLayoutJob, RasterFormGoesThroughTheScalingPass) {
    // The form: a one-dot frame of 2000 x 1000 dots at (100, 100), made in
    // raster output.
    const RECTL frame{100, 100, 2100, 1100};
    const auto drawFrame = [&](SURFOBJ* pso) {
        BRUSHOBJ black{};
        const RECTL lines[] = {{frame.left, frame.top, frame.right, frame.top + 1},
                               {frame.left, frame.bottom - 1, frame.right, frame.bottom},
                               {frame.left, frame.top, frame.left + 1, frame.bottom},
                               {frame.right - 1, frame.top, frame.right, frame.bottom}};
        for (RECTL rc : lines)
            if (!HV_BitBlt(pso, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, &black, nullptr, 0xF0F0))
                return false;
        return true;
    };
    const long frameDots = 2L * (2000 + 1000) - 4;
    const std::string path = root_.path() + "/frame.pxl";
    const std::u16string wpath(path.begin(), path.end());
    std::vector<BYTE> made = Image();
    Rdm(made).bOverlayMode = 0xFF;
    Rdm(made).bGraphicsMode = XLOUT_RASTER;
    const OVERLAYREC create = Overlay(2, wpath, 0);
    ASSERT_TRUE(Job(made, 1, {}, &create, drawFrame));
    std::string file;
    bool capturing = false;
    for (const TappedRecord& t : records_) {
        if (t.bType == SR_FILEOPEN) capturing = true;
        if (capturing && t.bType == SR_DATA) file += t.Payload();
    }
    ASSERT_EQ(file.rfind(") HP-PCL XL;", 0), 0u);
    const SIZEL page = page_;
    ASSERT_GT(page.cx, frame.right);

    // Read back: the frame's dots ink, every other dot paper.
    const LONG delta = (page.cx + 31) / 32 * 4;
    std::vector<BYTE> bits(static_cast<size_t>(delta) * static_cast<size_t>(page.cy));
    const auto ink = [&](LONG x, LONG y) { return !(bits[static_cast<size_t>(y * delta + x / 8)] & (0x80 >> (x % 8))); };
    ASSERT_TRUE(XlReadFormRaster(reinterpret_cast<const BYTE*>(file.data()), static_cast<DWORD>(file.size()),
                                 bits.data(), page.cx, page.cy, delta));
    long inked = 0;
    for (LONG y = 0; y < page.cy; ++y)
        for (LONG b = 0; b < (page.cx + 7) / 8; ++b) {
            const BYTE v = bits[static_cast<size_t>(y * delta + b)];
            if (v != 0xFF)
                for (LONG x = 8 * b; x < 8 * b + 8 && x < page.cx; ++x) inked += ink(x, y);
        }
    EXPECT_EQ(inked, frameDots);
    EXPECT_TRUE(ink(frame.left, frame.top) && ink(frame.right - 1, frame.bottom - 1) && ink(1000, frame.top));
    // Cut short, or painted with paths: no raster form.
    EXPECT_FALSE(XlReadFormRaster(reinterpret_cast<const BYTE*>(file.data()), static_cast<DWORD>(file.size() * 6 / 10),
                                  bits.data(), page.cx, page.cy, delta));
    const std::string vector = file + std::string("\xE3\x00\x00\x00\x00\x10\x00\x10\x00\xF8\x42\xA0", 12);
    EXPECT_FALSE(XlReadFormRaster(reinterpret_cast<const BYTE*>(vector.data()), static_cast<DWORD>(vector.size()),
                                  bits.data(), page.cx, page.cy, delta));
    // A number past what a page may hold (a real far beyond a LONG, an
    // origin moved past the page twice over, a ROP of no byte): no raster
    // form, and nothing undefined on the way (the sanitizers watch).
    const auto real = [](float f) {
        std::string b(4, '\0');
        std::memcpy(b.data(), &f, 4);
        return b;
    };
    const std::string far = std::string("\xD4\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F\xF8\x2A\x75", 12);
    const std::string numbers[] = {
        std::string("\xD5", 1) + real(-3.7e34f) + real(0) + std::string("\xF8\x4C\x6B", 3),   // SetCursor
        far + far,                                                                          // SetPageOrigin
        std::string("\xC5", 1) + real(1e10f) + std::string("\xF8\x2C\x7B", 3),             // SetROP
        std::string("\xD5", 1) + real(INFINITY) + real(1) + std::string("\xF8\x4C\x6C", 3),   // SetCursorRel
    };
    for (const std::string& n : numbers) {
        const std::string changed = file + n;
        EXPECT_FALSE(XlReadFormRaster(reinterpret_cast<const BYTE*>(changed.data()), static_cast<DWORD>(changed.size()),
                                      bits.data(), page.cx, page.cy, delta));
    }

    // Under four pages a sheet: no run of the stream, the frame in its cell
    // at the pages' scale with its lines whole, nothing outside the cell.
    rxtest::WriteFile(path, file);
    std::vector<BYTE> image = Image();
    Rdm(image).bOverlayMode = 0xFF;
    records_.clear();
    origins_.clear();
    images_.clear();
    const OVERLAYREC use = Overlay(3, wpath, static_cast<DWORD>(file.size()));
    ASSERT_TRUE(Job(image, 1, [](auto& r) { r.bPageMode = 4, r.bNupColumns = 2, r.bNupRows = 2, r.bNupOrder = 1; },
                    &use, [](SURFOBJ*) { return true; }));
    ASSERT_LT(scale_, 10000);
    const pxltok::Result r = pxltok::Tokenize(Played(file));
    ASSERT_TRUE(r.ok()) << r.Errors();
    EXPECT_EQ(Count(r, "ExecStream"), 0u);
    EXPECT_GT(Count(r, "BeginImage"), 0u);
    pxlplayer::Page sheet(5100, 6600);
    pxlplayer::PlayPage(r, 0, sheet);
    ASSERT_FALSE(images_.empty());
    // (The player draws on the sheet from its printable corner or from the
    // paper's: the cell is taken with room for either.)
    const RECTL& cell = images_[0];
    const double s = scale_ / 10000.0;
    const long all = sheet.Count(RECTL{0, 0, 5100, 6600});
    EXPECT_GE(all, static_cast<long>(frameDots * s * 0.97));
    EXPECT_LE(all, static_cast<long>(frameDots * s * 1.1));
    EXPECT_EQ(all, sheet.Count(RECTL{cell.left, cell.top, cell.right + 150, cell.bottom + 150}));
}

// The reading of a raster form's images in each coding the image writer
// uses (none, RLE, delta row): a 16 x 4 image at the cursor (3, 2), its
// palette black and white, onto a page of 24 x 8 dots.
TEST(XlFormRaster, ImagesInEveryCoding) {
    const auto u8 = [](BYTE v, BYTE a) { return std::string{char(0xC0), char(v), char(0xF8), char(a)}; };
    const auto u16 = [](USHORT v, BYTE a) { return std::string{char(0xC1), char(v & 0xFF), char(v >> 8), char(0xF8), char(a)}; };
    const std::string head = std::string(") HP-PCL XL;2;0;Comment form\n") + u8(1, 0x03) + u8(2, 0x02) +
                             std::string{char(0xC8), char(0xC1), 2, 0, 0, char(0xFF), char(0xF8), 0x06, 0x6A} +
                             u8(0xCC, 0x2C) + "\x7B" + std::string{char(0xD3), 3, 0, 2, 0, char(0xF8), 0x4C, 0x6B} +
                             u8(1, 0x64) + u8(0, 0x62) + u16(16, 0x6C) + u16(4, 0x6B) +
                             std::string{char(0xD1), 16, 0, 4, 0, char(0xF8), 0x67, char(0xB0)};
    const std::string rows[4] = {std::string("\x00\xFF", 2), std::string("\xFF\x00", 2), std::string("\x0F\xF0", 2),
                                 std::string("\xFF\xFE", 2)};
    std::string none, rle, delta;
    for (const std::string& r : rows) {
        none += r + std::string(2, '\0');
        rle += std::string(1, 3) + r + std::string(2, '\0');
        delta += std::string{3, 0, 0x20} + r;   // three bytes: two replaced at offset 0
    }
    struct Case {
        const char* name;
        BYTE mode;
        std::string data;
    } cases[] = {{"none", 0, none}, {"RLE", 1, rle}, {"delta row", 3, delta}};
    for (const Case& c : cases) {
        const std::string block = u16(0, 0x6D) + u16(4, 0x63) + u8(c.mode, 0x65) + "\xB1\xFA" +
                                  std::string{char(c.data.size()), 0, 0, 0} + c.data + "\xB2";
        const std::string form = head + block;
        BYTE bits[4 * 8];
        ASSERT_TRUE(XlReadFormRaster(reinterpret_cast<const BYTE*>(form.data()), static_cast<DWORD>(form.size()), bits,
                                     24, 8, 4))
            << c.name;
        std::string got;
        for (LONG y = 0; y < 8; ++y) {
            for (LONG x = 0; x < 24; ++x) got += (bits[y * 4 + x / 8] & (0x80 >> (x % 8))) ? '.' : '#';
            got += '\n';
        }
        EXPECT_EQ(got,
                  "........................\n"
                  "........................\n"
                  "...########.............\n"
                  "...........########.....\n"
                  "...####........####.....\n"
                  "..................#.....\n"
                  "........................\n"
                  "........................\n")
            << c.name;
    }
}

// In raster mode the page images of an overlay job AND onto the page.
TEST_F(XlLayoutJob, OverlayRasterBandsAnd) {
    std::vector<BYTE> image = Image();
    Rdm(image).bOverlayMode = 0xFF;
    Rdm(image).bGraphicsMode = XLOUT_RASTER;
    const OVERLAYREC o = Overlay(3, u"/tmp/form.pxl", 100);
    ASSERT_TRUE(Job(image, 1, {}, &o));
    const pxltok::Result r = pxltok::Tokenize(Played(Form(100)));
    const auto rops = r.All("SetROP");
    ASSERT_FALSE(rops.empty());
    bool and88 = false;
    for (const pxltok::Op* op : rops) and88 = and88 || op->Num("ROP3") == 0x88;
    EXPECT_TRUE(and88);
}

// Two jobs through the spooler share one overlay file: the first creates it
// (prompt mode 2, file 1 of the INI file's "Overlays", the prompt answered
// Yes), the second runs it under every page (a record of escape
// 0x7FFFFFFA). A prompt answered No prints without an overlay.
class XlOverlayJobs : public XlLayoutJob {
protected:
    // One job through the spooler's port; the port's bytes.
    std::string Spooled(std::vector<BYTE>& image, int pages, const OVERLAYREC* ovl, bool draw = true) {
        FinCtrl_SetDefaultRecordWriter(nullptr, nullptr);
        Device d = Enable(image);
        if (!d.pdev) return {};
        DOC_INFO_1W di{const_cast<LPWSTR>(u"doc"), nullptr, const_cast<LPWSTR>(u"RAW")};
        const DWORD job = StartDocPrinterW(hPrinter_, 1, reinterpret_cast<LPBYTE>(&di));
        bool ok = job && HV_StartDoc(d.pso, const_cast<LPWSTR>(u"doc"), job);
        if (ok && ovl) ok = HV_Escape(d.pso, 0x7FFFFFFA, sizeof(*ovl), const_cast<OVERLAYREC*>(ovl), 0, nullptr) == 1;
        BRUSHOBJ black{};
        for (int i = 0; ok && i < pages; ++i) {
            RECTL rc = {0, 0, 1000, 1000};
            ok = HV_StartPage(d.pso) &&
                 (!draw || HV_BitBlt(d.pso, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, &black, nullptr,
                                     0xF0F0)) &&
                 HV_SendPage(d.pso);
        }
        ok = ok && HV_EndDoc(d.pso, 0);
        if (job) EndDocPrinter(hPrinter_);
        Disable(d);
        return ok ? Port() : std::string();
    }
};

TEST_F(XlOverlayJobs, TwoJobsShareOneOverlayFile) {
    const std::string form = root_.path() + "/form.pxl";
    WCHAR ini[MAX_PATH] = {};
    ASSERT_EQ(HV_GetPrinterInfo(hPrinter_, ini, sizeof(ini), PI_INIPATH), static_cast<DWORD>(PIR_OK));
    const std::string iniPath = rx::MapPath(std::u16string_view(ini));
    rxtest::WriteFile(iniPath, "[Overlays]\r\n1=" + form + "\r\n");
    std::vector<std::u16string> asked;
    rx::ui::ScopedResponder yes([&](const rx::ui::Request& q) {
        rx::ui::Response r;
        if (q.kind == rx::ui::RequestKind::MessageBox) {
            asked.push_back(q.text + u"|" + q.title);
            r.answer = IDYES;
        }
        return r;
    });
    std::vector<BYTE> create = Image();
    Rdm(create).bOverlayMode = 2;
    Rdm(create).bOverlayIndex = 1;
    Rdm(create).bOverlayPrompt = 1;
    Spooled(create, 3, nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], u"Create Page Overlay ?|" + std::u16string(form.begin(), form.end()));
    const std::string file = rxtest::ReadFile(form);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.rfind(") HP-PCL XL;2;0;Comment ", 0), 0u);
    const size_t eol = file.find('\n');
    ASSERT_NE(eol, std::string::npos);
    const pxltok::Result f = pxltok::Tokenize(file.substr(eol + 1), pxltok::Options{.fragment = true});
    EXPECT_TRUE(f.ok()) << f.Errors();
    EXPECT_EQ(Count(f, "Rectangle"), 1u);   // the first sheet only
    EXPECT_EQ(Count(f, "BeginPage"), 0u);
    EXPECT_EQ(Count(f, "BeginSession"), 0u);

    // The second job downloads it and runs it on each page.
    std::vector<BYTE> use = Image();
    Rdm(use).bOverlayMode = 0xFF;
    Rdm(use).sOutputPaper = 1;   // letter, a page the printer knows
    OVERLAYREC o{};
    o.bMode = 3;
    for (size_t i = 0; i < form.size(); ++i) o.wszPath[i] = static_cast<WCHAR>(form[i]);
    o.cbFile = 5;   // the sender's size: the file's own size is taken
    const std::string job = Spooled(use, 2, &o, false);
    ASSERT_FALSE(job.empty());
    pxltok::Options in;
    in.inJob = job.find("\x1b%-12345X") != std::string::npos;
    const pxltok::Result r = pxltok::Tokenize(job, in);
    ASSERT_TRUE(r.ok()) << r.Errors();
    ASSERT_EQ(r.All("ReadStream").size(), 1u);
    EXPECT_EQ(r.All("ReadStream")[0]->Num("StreamDataLength"), static_cast<double>(file.size()));
    ASSERT_EQ(r.streams.count("Overlay"), 1u);
    EXPECT_EQ(r.streams.at("Overlay"), file);
    EXPECT_EQ(Count(r, "ExecStream"), 2u);
    EXPECT_EQ(Count(r, "RemoveStream"), 0u);
    // Played as a printer would: the form's square on both empty pages.
    for (int page = 0; page < 2; ++page) {
        pxlplayer::Page sheet(4900, 6400);
        const auto notes = pxlplayer::PlayPage(r, page, sheet);
        EXPECT_TRUE(notes.empty()) << notes.front();
        EXPECT_GE(sheet.Count(RECTL{0, 0, 1000, 1000}), 1000L * 1000L) << page;
        EXPECT_EQ(sheet.Count(RECTL{1001, 1001, 4900, 6400}), 0) << page;
    }
    // As the printer prints it: the form's square under both pages, on the
    // printable area 100 dots in from the paper's edges, nothing else.
    if (!rxtest::InterpreterPath().empty() || rxtest::InterpreterRequired()) {
        const std::string prn = root_.path() + "/overlay-job.prn";
        rxtest::WriteFile(prn, job);
        const rxtest::PrintedJob printed = rxtest::PrintJob(prn);
        ASSERT_TRUE(printed.accepted) << printed.report;
        ASSERT_EQ(printed.pages.size(), 2u) << printed.report;
        for (const rxtest::GrayPage& page : printed.pages) {
            EXPECT_LT(page.Mean(100, 100, 1100, 1100), 8);
            const rxtest::GrayPage::Box box = page.InkBox();
            EXPECT_EQ(box.left, 100);
            EXPECT_EQ(box.top, 100);
            EXPECT_EQ(box.right, 1100);
            EXPECT_EQ(box.bottom, 1100);
        }
    }

    // Answered No: no overlay at all.
    rx::ui::ScopedResponder no([](const rx::ui::Request& q) {
        rx::ui::Response r;
        r.answer = q.kind == rx::ui::RequestKind::MessageBox ? IDNO : 0;
        return r;
    });
    std::vector<BYTE> declined = Image();
    Rdm(declined).bOverlayMode = 3;
    Rdm(declined).bOverlayIndex = 1;
    Rdm(declined).bOverlayPrompt = 1;
    const std::string plain = Spooled(declined, 1, nullptr);
    const pxltok::Result p = pxltok::Tokenize(plain, in);
    EXPECT_TRUE(p.ok()) << p.Errors();
    EXPECT_EQ(Count(p, "BeginStream"), 0u);
    EXPECT_EQ(Count(p, "BeginPage"), 1u);

    // An unreadable file turns the overlay off.
    rxtest::WriteFile(iniPath, "[Overlays]\r\n1=" + root_.path() + "/missing.pxl\r\n");
    std::vector<BYTE> missing = Image();
    Rdm(missing).bOverlayMode = 4;
    Rdm(missing).bOverlayIndex = 1;
    const pxltok::Result m = pxltok::Tokenize(Spooled(missing, 1, nullptr), in);
    EXPECT_TRUE(m.ok()) << m.Errors();
    EXPECT_EQ(Count(m, "BeginStream"), 0u);
    EXPECT_EQ(Count(m, "BeginPage"), 1u);
}

}  // namespace
