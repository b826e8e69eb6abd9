// The kernel renderer's drawing variants: the 8 x 8 dither cell, the six
// hatch surfaces in kernel memory, the stroke with a black or white copy of
// the brush, the watermark brush as a downloaded 8 x 8 raster pattern, the
// stream header, and the driver-file queries the renderer does not answer.
#include <cstring>

#include "kerneldevice.h"
#include "nt4/ztquery.h"
#include "pclxl/xlvector.h"
#include "pclxl/xlwriter.h"
#include "pxltok.h"
#include "renderfw/renderfw.h"
#include "rx/winddi.h"

namespace {

constexpr ULONG kDhvd = XL_POOL_TAG;

std::string Rows(const ULONG* cell) {
    std::string s;
    const auto* pb = reinterpret_cast<const BYTE*>(cell);
    for (int r = 0; r < 8; ++r) s.push_back(static_cast<char>(pb[4 * r]));
    return s;
}

// A square path of 28.4 points.
PATHOBJ* Square(LONG x, LONG y, LONG side) {
    PATHOBJ* ppo = EngCreatePath();
    PATHOBJ_bMoveTo(ppo, POINTFIX{x * 16, y * 16});
    POINTFIX pts[3] = {{(x + side) * 16, y * 16}, {(x + side) * 16, (y + side) * 16}, {x * 16, (y + side) * 16}};
    PATHOBJ_bPolyLineTo(ppo, pts, 3);
    PATHOBJ_bCloseFigure(ppo);
    return ppo;
}

}  // namespace

// DrvDitherColor: gray (5 R + 9 G + 2 B) / 16, its pattern in the first byte
// of each 4-byte row of an 8 x 8 cell; black and white go back to the
// engine and the cell is not touched.
TEST_F(KernelXl, DitherCellIsEightByEight) {
    std::vector<BYTE> image = Image();
    Rdm(image).bGraphicsMode = XLOUT_RASTER;
    Device d = Enable(image);
    ASSERT_NE(d.pdev, nullptr);
    EXPECT_EQ(d.di.cxDither, 8u);
    EXPECT_EQ(d.di.cyDither, 8u);
    EXPECT_EQ(d.di.iDitherFormat, ULONG(BMF_1BPP));
    ULONG cell[32];
    std::memset(cell, 0xA5, sizeof cell);
    EXPECT_EQ(HV_DitherColor(d.pdev, DM_MONOCHROME, 0x808080, cell), ULONG(DCR_DRIVER));
    EXPECT_EQ(Rows(cell), std::string("\x1E\x1E\x1E\xE1\xE1\xE1\xE1\x1F", 8));
    const auto* pb = reinterpret_cast<const BYTE*>(cell);
    for (int r = 0; r < 8; ++r)
        for (int k = 1; k < 4; ++k) EXPECT_EQ(pb[4 * r + k], 0xA5) << "the rest of the row is the caller's";
    EXPECT_EQ(pb[32], 0xA5) << "rows 8 and on are not written";
    for (const ULONG rgb : {0x000000u, 0xFFFFFFu}) {
        std::memset(cell, 0xA5, sizeof cell);
        EXPECT_EQ(HV_DitherColor(d.pdev, DM_MONOCHROME, rgb, cell), ULONG(DCR_HALFTONE));
        for (int i = 0; i < 128; ++i) EXPECT_EQ(pb[i], 0xA5);
    }
    Disable(d);
}

// Ten pattern slots: the first six get hatch styles 0 to 5, byte for byte,
// the other four stay empty; disabling gives back every surface and array.
TEST_F(KernelXl, SixHatchSurfacesInKernelMemory) {
    static const BYTE kRows[6][8] = {
        {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0},
        {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x81}, {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81},
        {0xFF, 0xFF, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0}, {0xD8, 0x70, 0x70, 0xD8, 0x8D, 0x07, 0x07, 0x8D},
    };
    const size_t live = RxEngLiveBlocks(kDhvd);
    std::vector<BYTE> image = Image();
    Device plain = Enable(image);
    ASSERT_NE(plain.pdev, nullptr);
    const size_t enabled = RxEngLiveBlocks(kDhvd);
    Disable(plain);
    HSURF patterns[10];
    std::memset(patterns, 0xCC, sizeof patterns);
    Device d = Enable(image, 10, patterns);
    ASSERT_NE(d.pdev, nullptr);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        if (i >= 6) {
            EXPECT_EQ(patterns[i], nullptr);
            continue;
        }
        ASSERT_NE(patterns[i], nullptr);
        SURFOBJ* pso = EngLockSurface(patterns[i]);
        ASSERT_NE(pso, nullptr);
        EXPECT_EQ(pso->sizlBitmap.cx, 8);
        EXPECT_EQ(pso->sizlBitmap.cy, 8);
        EXPECT_EQ(pso->cjBits, 32u);
        const auto* pb = static_cast<const BYTE*>(pso->pvScan0);
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(pb[r * pso->lDelta], kRows[i][r]) << "row " << r;
            EXPECT_EQ(pb[r * pso->lDelta + 1] | pb[r * pso->lDelta + 2] | pb[r * pso->lDelta + 3], 0);
        }
        EngUnlockSurface(pso);
    }
    EXPECT_EQ(RxEngLiveBlocks(kDhvd), enabled + 2) << "the two slot arrays";
    Disable(d);
    EXPECT_EQ(RxEngLiveBlocks(kDhvd), live);
    // Without the arrays no slot is filled, and enabling goes on: the
    // arrays are the last blocks enabling takes.
    bool seen = false;
    for (LONG n = 0; n < 40 && !seen; ++n) {
        std::memset(patterns, 0xCC, sizeof patterns);
        RxEngFailTaggedBlock(kDhvd, n);
        d = Enable(image, 10, patterns);
        RxEngFailTaggedBlock(kDhvd, -1);
        if (d.pdev && d.pdev->cHatch == 0) {
            seen = true;
            for (HSURF h : patterns) EXPECT_EQ(h, nullptr);
        }
        Disable(d);
        EXPECT_EQ(RxEngLiveBlocks(kDhvd), live);
    }
    EXPECT_TRUE(seen);
}

// A cosmetic stroke with mix 0x0101 is drawn with a black copy of the brush
// (and 0x1010 with a white one) and mix 0x0D0D; with a geometric pen the
// same stroke is left to the engine.
TEST_F(KernelXl, BlackAndWhiteStrokesUseACopyOfTheBrush) {
    std::vector<BYTE> image = Image();
    Rdm(image).dmPublic.dmColor = DMCOLOR_COLOR;
    Device d = Enable(image);
    ASSERT_NE(d.pdev, nullptr);
    WCHAR doc[] = u"stroke";
    ASSERT_TRUE(HV_StartDoc(d.pso, doc, 1));
    ASSERT_TRUE(HV_StartPage(d.pso));
    BRUSHOBJ bo{};
    bo.iSolidColor = 0x3366CC;
    bo.flColorType = 0x5A5A;
    LINEATTRS la{};
    la.elWidth.l = 1;
    POINTL org{0, 0};
    PATHOBJ* ppo = Square(100, 100, 200);
    EXPECT_TRUE(HV_StrokePath(d.pso, ppo, nullptr, nullptr, &bo, &org, &la, 0x0101));
    EXPECT_EQ(bo.iSolidColor, 0x3366CCu) << "the caller's brush is not changed";
    EXPECT_TRUE(HV_StrokePath(d.pso, ppo, nullptr, nullptr, &bo, &org, &la, 0x1010));
    la.fl = LA_GEOMETRIC;
    la.elWidth.e = 3.0f;
    EXPECT_FALSE(HV_StrokePath(d.pso, ppo, nullptr, nullptr, &bo, &org, &la, 0x0101));
    EngDeletePath(ppo);
    EXPECT_TRUE(HV_SendPage(d.pso));
    EXPECT_TRUE(HV_EndDoc(d.pso, 0));
    pxltok::Options o;
    o.inJob = true;
    const pxltok::Result r = pxltok::Tokenize(DataStream(), o);
    ASSERT_TRUE(r.ok()) << r.Errors();
    // The pen colour in force at each PaintPath (black at the page's start).
    std::vector<std::vector<double>> colours;
    std::vector<double> pen;
    for (const pxltok::Op& op : r.ops) {
        if (op.Name() == "BeginPage") pen.assign(3, 0.0);
        if (op.Name() == "SetPenSource" && op.Has("RGBColor")) pen = op.Get("RGBColor")->v;
        if (op.Name() == "SetPenSource" && op.Has("GrayLevel")) pen.assign(3, op.Num("GrayLevel"));
        if (op.Name() == "PaintPath") colours.push_back(pen);
    }
    ASSERT_EQ(colours.size(), 2u) << "two strokes drawn, the geometric one left out";
    EXPECT_EQ(colours[0], (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(colours[1], (std::vector<double>{255, 255, 255}));
    for (const pxltok::Op* op : r.All("SetROP")) EXPECT_NE(op->Num("ROP3"), 0.0) << "copy-pen, not black";
    Disable(d);
}

// A solid brush drawn as part of a watermark becomes a downloaded 8 x 8
// raster pattern of the colour's dither cell, and the brush source names it.
TEST_F(KernelXl, WatermarkSolidBrushIsADownloadedPattern) {
    std::vector<BYTE> image = Image();
    Rdm(image).bWatermarkOrder = 1;
    Device d = Enable(image);
    ASSERT_NE(d.pdev, nullptr);
    WCHAR doc[] = u"watermark";
    ASSERT_TRUE(HV_StartDoc(d.pso, doc, 1));
    ASSERT_TRUE(HV_StartPage(d.pso));
    d.pdev->core.bTextFlags |= 0x04;
    d.pdev->flStatus |= XLS_WATERMARK;
    const size_t live = RxEngLiveBlocks(kDhvd);
    BRUSHOBJ bo{};
    bo.iSolidColor = 0x808080;
    EXPECT_TRUE(xl_HandleBrush(d.pdev, &bo, FALSE));
    EXPECT_EQ(RxEngLiveBlocks(kDhvd), live) << "the brush's blocks are given back";
    d.pdev->flStatus &= ~XLS_WATERMARK;
    EXPECT_TRUE(HV_SendPage(d.pso));
    EXPECT_TRUE(HV_EndDoc(d.pso, 0));
    pxltok::Options o;
    o.inJob = true;
    const pxltok::Result r = pxltok::Tokenize(DataStream(), o);
    ASSERT_TRUE(r.ok()) << r.Errors();
    const auto begin = r.All("BeginRastPattern");
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin[0]->Num("SourceWidth"), 8);
    EXPECT_EQ(begin[0]->Num("SourceHeight"), 8);
    const auto reads = r.All("ReadRastPattern");
    ASSERT_EQ(reads.size(), 1u);
    ASSERT_EQ(reads[0]->rows.size(), 8u);
    std::string rows;
    for (const std::string& row : reads[0]->rows) rows.push_back(row.empty() ? '?' : row[0]);
    EXPECT_EQ(rows, std::string("\x1E\x1E\x1E\xE1\xE1\xE1\xE1\x1F", 8));
    const pxltok::Op* select = nullptr;
    for (const pxltok::Op* op : r.All("SetBrushSource"))
        if (op->Has("PatternSelectID")) select = op;
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->Num("PatternSelectID"), begin[0]->Num("PatternDefineID"));
    Disable(d);
}

// The stream header, byte for byte, for protocol 0x0200 with and without a
// comment: it always ends with 0x00 0x0A.
TEST_F(KernelXl, StreamHeaderBytes) {
    const std::string banners = ", QVM PCL-XL Core Library=1.44.05b, QVM Job Finisher Library=1.15.x5";
    struct Case {
        const char* name;
        WORD protocol;
        const char* comment;
        std::string want;
    };
    const Case cases[] = {
        {"no comment", XL_PROTOCOL_2_0, "", ") HP-PCL XL;2;0;Comment " + banners + std::string("\0\n", 2)},
        {"a comment", XL_PROTOCOL_2_0, "Job 7",
         ") HP-PCL XL;2;0;Comment Job 7" + banners + std::string("\0\n", 2)},
        {"class 2.1", XL_PROTOCOL_2_1, "", ") HP-PCL XL;2;1;Comment " + banners + std::string("\0\n", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> image = Image();
        Rdm(image).wProtocolClass = c.protocol;
        std::strncpy(Rdm(image).achText, c.comment, sizeof(Rdm(image).achText));
        Device d = Enable(image);
        ASSERT_NE(d.pdev, nullptr);
        records_.clear();
        WCHAR doc[] = u"header";
        ASSERT_TRUE(HV_StartDoc(d.pso, doc, 1));
        ASSERT_TRUE(HV_StartPage(d.pso));
        EXPECT_TRUE(HV_SendPage(d.pso));
        EXPECT_TRUE(HV_EndDoc(d.pso, 0));
        const std::string s = DataStream();
        EXPECT_EQ(s.substr(0, c.want.size()), c.want);
        Disable(d);
    }
}

// The renderer's driver-file query answers 2 (not known) for the model id,
// the data file and the configuration file.
TEST_F(KernelXl, QueriesItDoesNotAnswer) {
    std::vector<BYTE> image = Image();
    Device d = Enable(image);
    ASSERT_NE(d.pdev, nullptr);
    for (const DWORD type : {2u, 8u, 9u, 16u, 17u}) {
        WCHAR buf[260] = {};
        EXPECT_EQ(rx::nt4::HV_GetPrinterInfo32ZT(d.hdev, hPrinter_, buf, sizeof buf, type), 2u) << type;
    }
    WCHAR ini[260] = {};
    EXPECT_EQ(rx::nt4::HV_GetPrinterInfo32ZT(d.hdev, hPrinter_, ini, sizeof ini, PI_INIPATH), 0u);
    EXPECT_EQ(std::u16string(ini), std::u16string(d.pdev->wszIniPath)) << "the path the record keeps";
    Disable(d);
}
