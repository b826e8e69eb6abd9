// Brush realisation through the engine, colour dithering and the hatch
// surfaces; realised brushes used by a pattern blit.
#include <bitset>

#include "brushfixture.h"
#include "pcltok.h"
#include "surfaces.h"

using brushtest::Clear;
using brushtest::Device;
using brushtest::Out;
using brushtest::Palettes;
using brushtest::Surface;

namespace {

int Bits(const BYTE* p, int n) {
    int c = 0;
    for (int i = 0; i < n; ++i) c += static_cast<int>(std::bitset<8>(p[i]).count());
    return c;
}

// An engine device whose DrvRealizeBrush is the renderer's, and a target
// surface of the device record.
struct Engine {
    HDEV hdev = nullptr;
    Surface target{64, 64, BMF_24BPP};
    explicit Engine(PCL5PDEV* pdev) {
        static DRVFN fns[] = {{INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(&pcl_RealizeBrush)}};
        DRVENABLEDATA ded{DDI_DRIVER_VERSION_NT5, 1, fns};
        hdev = rx::gdi::CreateDevice(ded);
        rx::gdi::SetDevicePdev(hdev, pdev, nullptr, nullptr);
        EngAssociateSurface(target.hsurf(), hdev, 0);
    }
    ~Engine() { rx::gdi::DeleteDevice(hdev); }
};

}  // namespace

TEST(BrushDither, CellsAndResults) {
    for (int level = 1; level < 64; ++level)
        EXPECT_GE(Bits(g_abDitherCells[level], 8), Bits(g_abDitherCells[level - 1], 8)) << level;
    EXPECT_EQ(Bits(g_abDitherCells[0], 8), 0);
    EXPECT_EQ(Bits(g_abDitherCells[1], 8), 2);
    EXPECT_EQ(Bits(g_abDitherCells[32], 8), 33);
    EXPECT_EQ(Bits(g_abDitherCells[62], 8), 62);
    EXPECT_EQ(Bits(g_abDitherCells[63], 8), 64);

    Device d;
    ULONG cell[32] = {};
    EXPECT_EQ(pcl_DitherColor(d.get(), DM_DEFAULT, 0x000000, cell), static_cast<ULONG>(DCR_HALFTONE));
    EXPECT_EQ(pcl_DitherColor(d.get(), DM_DEFAULT, 0xFFFFFF, cell), static_cast<ULONG>(DCR_HALFTONE));
    // Gray = (30 R + 59 G + 11 B) / 100 with red in the low byte, the weights
    // of the table colours and of the engine; the cell is level gray / 4.
    struct Case {
        ULONG rgb;
        int level;
    } const cases[] = {
        {0x0000FF, 19},  // red: gray 76
        {0xFF0000, 7},   // blue: gray 28
        {0x00FFFF, 56},  // yellow: gray 226
        {0xFFFF00, 44},  // cyan: gray 178
        {0x808080, 32},  // GRAY_BRUSH: gray 128
    };
    for (const Case& c : cases) {
        ASSERT_EQ(pcl_DitherColor(d.get(), DM_DEFAULT, c.rgb, cell), static_cast<ULONG>(DCR_DRIVER)) << std::hex << c.rgb;
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(cell[i], 0x01010101u * g_abDitherCells[c.level][i % 8]) << std::hex << c.rgb << " word " << i;
    }
    // Level 19 by its rows: 1E 1E 0C 00 E1 E1 C0 00.
    ASSERT_EQ(pcl_DitherColor(d.get(), DM_DEFAULT, 0x0000FF, cell), static_cast<ULONG>(DCR_DRIVER));
    EXPECT_EQ(cell[4], 0xE1E1E1E1u);
    EXPECT_EQ(cell[2], 0x0C0C0C0Cu);
}

TEST(BrushHatch, RegisterCreatesUpToSixSurfaces) {
    Device d;
    HSURF three[3] = {reinterpret_cast<HSURF>(1), reinterpret_cast<HSURF>(1), reinterpret_cast<HSURF>(1)};
    EXPECT_TRUE(RegisterHatchPattern(d.get(), 3, three));
    HSURF ten[10];
    for (HSURF& h : ten) h = reinterpret_cast<HSURF>(1);
    EXPECT_TRUE(RegisterHatchPattern(d.get(), 10, ten));
    for (int i = 0; i < 3; ++i) ASSERT_NE(three[i], nullptr);
    for (int i = 0; i < 6; ++i) ASSERT_NE(ten[i], nullptr);
    for (int i = 6; i < 10; ++i) EXPECT_EQ(ten[i], nullptr);
    const BYTE cross[8] = {0xFF, 0xFF, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0};
    SURFOBJ* so = EngLockSurface(ten[4]);
    ASSERT_TRUE(so);
    EXPECT_EQ(so->sizlBitmap.cx, 8);
    EXPECT_EQ(so->iBitmapFormat, static_cast<ULONG>(BMF_1BPP));
    for (int r = 0; r < 8; ++r) {
        const BYTE* row = static_cast<const BYTE*>(so->pvScan0) + r * so->lDelta;
        EXPECT_EQ(row[0], cross[r]) << r;
        EXPECT_EQ(row[1] | row[2] | row[3], 0);
    }
    EngUnlockSurface(so);
    for (HSURF h : three) EngDeleteSurface(h);
    for (int i = 0; i < 6; ++i) EngDeleteSurface(ten[i]);
}

TEST(BrushRealize, EveryPatternDepthGivesTheSameEnlargedImage) {
    // A 2 x 2 checker (black top-left) becomes an 8 x 8 image of 1 byte per row.
    Palettes pal;
    const ULONG formats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_24BPP, BMF_32BPP, BMF_16BPP};
    for (ULONG fmt : formats) {
        Device d;
        Engine eng(d.get());
        Surface pat(2, 2, fmt);
        pat.put(0, 0, true);
        pat.put(1, 0, false);
        pat.put(0, 1, false);
        pat.put(1, 1, true);
        rx::gdi::BrushPtr brush =
            rx::gdi::CreatePatternBrush(eng.target.so(), pat.so(), nullptr, fmt <= BMF_8BPP ? pal.indexed : nullptr, 7);
        ASSERT_TRUE(brush);
        auto* prb = static_cast<const REALBRUSH*>(BRUSHOBJ_pvGetRbrush(brush.get()));
        ASSERT_NE(prb, nullptr) << fmt;
        EXPECT_EQ(prb->cx, 8);
        EXPECT_EQ(prb->cy, 8);
        EXPECT_EQ(prb->cbImage, 8u);
        EXPECT_EQ(prb->iFormat, 1u);
        EXPECT_EQ(prb->iRowOrder, 1u);
        EXPECT_EQ(prb->iKind, 7u);
        EXPECT_EQ(prb->dpColorTable, 52u);
        EXPECT_EQ(prb->cbTotal, 52u + 4 * prb->cColors);
        const BYTE* img = RealBrushImage(prb);
        const std::vector<BYTE> want = {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F};
        EXPECT_EQ(std::vector<BYTE>(img, img + 8), want) << "format " << fmt;
    }
}

TEST(BrushRealize, ColourTableAndInvalidDevice) {
    Palettes pal;
    Device d;
    Surface pat(2, 2, BMF_1BPP);
    pat.put(0, 0, true);
    ULONG table[2] = {0x000000, 0x0000FF};
    XLATEOBJ xlo{};
    xlo.flXlate = XO_TABLE;
    xlo.cEntries = 2;
    xlo.pulXlate = table;
    Engine eng(d.get());
    rx::gdi::BrushPtr brush = rx::gdi::CreatePatternBrush(eng.target.so(), pat.so(), nullptr, pal.indexed, 6);
    ASSERT_TRUE(pcl_RealizeBrush(brush.get(), eng.target.so(), pat.so(), nullptr, &xlo, 6));
    ASSERT_TRUE(brush->pvRbrush == nullptr);   // the engine sets it only through BRUSHOBJ_pvGetRbrush
    // Without a PDEV: FALSE.
    d->dwTag2 = 0;
    EXPECT_FALSE(pcl_RealizeBrush(brush.get(), eng.target.so(), pat.so(), nullptr, &xlo, 6));
    d->dwTag2 = PCL5PDEV_TAG;

    // A kind-6 record is drawn in colour-table entry 1.
    std::vector<ULONG> mem(32, 0);
    auto* prb = reinterpret_cast<REALBRUSH*>(mem.data());
    prb->cx = prb->cy = 8;
    prb->cbImage = 8;
    prb->iKind = REALBRUSH_KIND_SOLID;
    prb->cColors = 2;
    prb->dpColorTable = 52;
    reinterpret_cast<ULONG*>(reinterpret_cast<BYTE*>(prb) + 52)[1] = 0xFFFFFF;
    Clear();
    ChooseBrush(d.get(), 0xFFFFFFFF, prb, USAGE_FILL);
    EXPECT_EQ(Out(), "\x1b%1BFT10,0");
}

TEST(BrushRealize, PatternBlitDownloadsTheRealisedBrush) {
    Palettes pal;
    Device d;
    Engine eng(d.get());
    Surface pat(8, 8, BMF_1BPP);
    for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 8; ++x) pat.put(x, y, x == y);
    rx::gdi::BrushPtr brush = rx::gdi::CreatePatternBrush(eng.target.so(), pat.so(), nullptr, pal.indexed, 7);
    RECTL trg{4, 4, 40, 20};
    ASSERT_TRUE(_pcl_BitBlt(d.get(), eng.target.so(), nullptr, nullptr, nullptr, nullptr, &trg, nullptr, nullptr,
                            brush.get(), nullptr, 0xF0F0));
    auto toks = pcltok::Tokenize(Out());
    ASSERT_TRUE(toks);
    // An 8 x 8 brush goes out as a 32 x 32 pattern of 128 bytes.
    const pcltok::Token* dl = nullptr;
    for (size_t i = 1; i < toks->size(); ++i)
        if (pcltok::Is((*toks)[i - 1], "*c1G") && pcltok::Is((*toks)[i], "*c140W")) dl = &(*toks)[i];
    ASSERT_NE(dl, nullptr) << "no pattern download";
    const std::string head = {20, 0, 1, 0, 0, 32, 0, 32, 2, 88, 2, 88};
    EXPECT_EQ(dl->data.substr(0, 12), head);
    ASSERT_EQ(dl->data.size(), 140u);
    // Row 0: the diagonal's first pixel enlarged to a 4 x 4 block.
    EXPECT_EQ(static_cast<BYTE>(dl->data[12]), 0xF0);
    EXPECT_EQ(static_cast<BYTE>(dl->data[12 + 4 * 4 + 0]), 0x0F);
    EXPECT_NE(Out().find("FT22,1"), std::string::npos);
    EXPECT_NE(Out().find("RR36,16;"), std::string::npos);
    EXPECT_EQ(d->gl2.aPattern[0].bTag, DLPAT_BRUSH);
    // The brush again: selected by id, no second download.
    Clear();
    ASSERT_TRUE(_pcl_BitBlt(d.get(), eng.target.so(), nullptr, nullptr, nullptr, nullptr, &trg, nullptr, nullptr,
                            brush.get(), nullptr, 0xF0F0));
    EXPECT_EQ(Out().find("\x1b*c"), std::string::npos);
    EXPECT_NE(Out().find("FT22,1"), std::string::npos);
}

TEST(BrushRealize, PatternWithSourceAndFailedRealisation) {
    Palettes pal;
    Device d;
    Engine eng(d.get());
    Surface pat(2, 2, BMF_1BPP), src(8, 8, BMF_1BPP);
    rx::gdi::BrushPtr brush = rx::gdi::CreatePatternBrush(eng.target.so(), pat.so(), nullptr, pal.indexed, 7);
    // A ROP of source and pattern selects the brush as the PCL pattern.
    RECTL trg{0, 0, 8, 8};
    POINTL at{0, 0};
    ASSERT_TRUE(_pcl_BitBlt(d.get(), eng.target.so(), src.so(), nullptr, nullptr, nullptr, &trg, &at, nullptr,
                            brush.get(), nullptr, 0xB8B8));
    EXPECT_NE(Out().find("\x1b*c1G\x1b*v4T"), std::string::npos);
    EXPECT_NE(Out().find("\x1b*l184O"), std::string::npos);
    // A pattern the renderer cannot realise (too wide for a download):
    // the blit fails and sends no raster.
    Surface wide(20000, 1, BMF_1BPP);
    rx::gdi::BrushPtr bad = rx::gdi::CreatePatternBrush(eng.target.so(), wide.so(), nullptr, pal.indexed, 7);
    Clear();
    EXPECT_FALSE(_pcl_BitBlt(d.get(), eng.target.so(), nullptr, nullptr, nullptr, nullptr, &trg, nullptr, nullptr,
                             bad.get(), nullptr, 0xF0F0));
    EXPECT_EQ(Out().find("\x1b*r"), std::string::npos);
}

TEST(BrushRealize, SolidAndHatchBrushes) {
    Device d;
    Engine eng(d.get());
    // Solid brushes: the engine realises an 8 x 8 pattern of the colour.
    struct Solid {
        ULONG rgb;
        int blackPixels;   // of the 32 x 32 image
    } solids[] = {{0x000000, 1024}, {0xFFFFFF, 0}, {0x808080, -1}};
    for (const Solid& s : solids) {
        rx::gdi::BrushPtr brush = rx::gdi::CreateSolidBrush(rx::gdi::SurfaceIndex(eng.target.so(), s.rgb));
        rx::gdi::SetBrushTarget(brush.get(), eng.target.so());
        auto* prb = static_cast<const REALBRUSH*>(BRUSHOBJ_pvGetRbrush(brush.get()));
        ASSERT_NE(prb, nullptr) << std::hex << s.rgb;
        ASSERT_EQ(prb->cx, 32);
        ASSERT_EQ(prb->cbImage, 128u);
        int want = s.blackPixels;
        if (want < 0) {
            // Gray 128: black where the threshold is at least 128.
            want = 0;
            for (int i = 0; i < 64; ++i) want += d->pbHTTableB[i] >= 128 ? 16 : 0;
        }
        EXPECT_EQ(Bits(RealBrushImage(prb), 128), want) << std::hex << s.rgb;
    }
    // Hatch brushes over the hatch surfaces: set bits drawn black, each
    // pixel enlarged to a 4 x 4 block.
    HSURF hatch[6] = {};
    ASSERT_TRUE(RegisterHatchPattern(d.get(), 6, hatch));
    ULONG wb[2] = {0xFFFFFF, 0x000000};
    HPALETTE pal = EngCreatePalette(PAL_INDEXED, 2, wb, 0, 0, 0);
    for (ULONG h = 0; h < 6; ++h) {
        SURFOBJ* so = EngLockSurface(hatch[h]);
        ASSERT_TRUE(so);
        rx::gdi::BrushPtr brush = rx::gdi::CreatePatternBrush(eng.target.so(), so, nullptr, pal, h);
        auto* prb = static_cast<const REALBRUSH*>(BRUSHOBJ_pvGetRbrush(brush.get()));
        ASSERT_NE(prb, nullptr) << h;
        EXPECT_EQ(prb->iKind, h);
        const BYTE* img = RealBrushImage(prb);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool want = (g_abHatchRows[h][y / 4] >> (7 - x / 4)) & 1;
                const bool got = (img[y * 4 + x / 8] >> (7 - x % 8)) & 1;
                ASSERT_EQ(got, want) << "hatch " << h << " at " << x << "," << y;
            }
        brush.reset();
        EngUnlockSurface(so);
        EngDeleteSurface(hatch[h]);
    }
    EngDeletePalette(pal);
}
