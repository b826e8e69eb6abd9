// Enabling the renderer's device record: the GDIINFO, DEVINFO and surface a
// settings image gives, images that cannot be laid out, and a failed core
// set-up.
#include <cstring>
#include <functional>

#include "device_fixture.h"
#include "gdiint.h"
#include "rx/winbase.h"

namespace {

using Edit = std::function<void(RENDERDEVMODE_PCLXL&)>;

struct Expect {
    ULONG bits;
    ULONG colors;
    ULONG htPattern;
    FLONG caps;
    ULONG dither;
    bool bitmap;       // an engine bitmap (raster mode), else a device surface
    bool banding;
    LONG cx, cy;       // the surface
};

void Raster(RENDERDEVMODE_PCLXL& r) { r.bGraphicsMode = XLOUT_RASTER; }
void Colour(RENDERDEVMODE_PCLXL& r) { r.dmPublic.dmColor = DMCOLOR_COLOR; }

TEST_F(XlDevice, EnablingTable) {
    struct Case {
        const char* what;
        Edit edit;
        Expect e;
    };
    const Case cases[] = {
        {"vector monochrome", [](auto&) {}, {1, 8, 7, 0xA11F, BMF_24BPP, false, false, 4900, 6400}},
        {"vector colour", Colour, {24, 8, 7, 0xA11F, BMF_24BPP, false, false, 4900, 6400}},
        {"raster monochrome", Raster, {1, 2, 7, 0x80253F, BMF_1BPP, true, false, 4900, 6400}},
        // 14,700 bytes a row: 592 rows a band.
        {"raster colour bands", [](auto& r) { Raster(r), Colour(r); }, {24, 8, 7, 0x11F, BMF_24BPP, true, true, 4900, 592}},
        {"byte 177, vector monochrome", [](auto& r) { r.bColorDepth = 1; }, {24, 8, 7, 0xA11F, BMF_24BPP, false, false, 4900, 6400}},
        {"byte 177, raster monochrome", [](auto& r) { r.bColorDepth = 1, Raster(r); }, {1, 2, 7, 0x80253F, BMF_1BPP, true, false, 4900, 6400}},
        {"halftone mode 1", [](auto& r) { r.bColorMode = 1; }, {1, 8, 1, 0xA11F, BMF_24BPP, false, false, 4900, 6400}},
        {"halftone mode 4 at 600 dpi", [](auto& r) { r.bColorMode = 4; }, {1, 8, 3, 0xA11F, BMF_24BPP, false, false, 4900, 6400}},
        {"halftone mode 4 at 1200 dpi",
         [](auto& r) {
             r.bColorMode = 4;
             r.dmPublic.dmPrintQuality = r.dmPublic.dmYResolution = 1200;
         },
         {1, 8, 5, 0xA11F, BMF_24BPP, false, false, 4900, 6400}},
        {"landscape", [](auto& r) { r.dmPublic.dmOrientation = DMORIENT_LANDSCAPE; }, {1, 8, 7, 0xA11F, BMF_24BPP, false, false, 6400, 4900}},
        {"manual duplex forces vector output", [](auto& r) { r.b31 = 1, Raster(r); }, {1, 8, 7, 0x811F, BMF_24BPP, false, false, 4900, 6400}},
        // 8,000 pixels: 1,000 bytes a row, 8,716 rows in one bitmap.
        {"a page of exactly one band",
         [](auto& r) {
             Raster(r);
             r.lPaperWidthPx = 8200, r.lPaperLengthPx = 9000, r.rcR2 = RECTL{0, 0, 8000, 8716};
         },
         {1, 2, 7, 0x80253F, BMF_1BPP, true, false, 8000, 8716}},
        {"one row more bands",
         [](auto& r) {
             Raster(r);
             r.lPaperWidthPx = 8200, r.lPaperLengthPx = 9000, r.rcR2 = RECTL{0, 0, 8000, 8717};
         },
         {1, 2, 7, 0x80253F, BMF_1BPP, true, true, 8000, 8716}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> image = Image();
        c.edit(Rdm(image));
        Device d = Enable(image);
        ASSERT_NE(d.pdev, nullptr) << GetLastError();
        EXPECT_EQ(d.gi.ulTechnology, ULONG{DT_RASPRINTER});
        EXPECT_EQ(d.gi.cBitsPixel, c.e.bits);
        EXPECT_EQ(d.gi.ulNumColors, c.e.colors);
        EXPECT_EQ(d.gi.ulHTPatternSize, c.e.htPattern);
        EXPECT_EQ(d.gi.flTextCaps, 0x1817u);
        EXPECT_EQ(d.di.flGraphicsCaps, c.e.caps);
        EXPECT_EQ(d.di.iDitherFormat, c.e.dither);
        EXPECT_EQ(d.gi.ulHorzRes, ULONG(c.e.cx));
        ASSERT_NE(d.pso, nullptr);
        EXPECT_EQ(d.pso->iType, c.e.bitmap ? STYPE_BITMAP : STYPE_DEVICE);
        EXPECT_EQ(d.pso->sizlBitmap.cx, c.e.cx);
        EXPECT_EQ(d.pso->sizlBitmap.cy, c.e.cy);
        EXPECT_EQ(rx::gdi::IsBandingSurface(d.pso) != FALSE, c.e.banding);
        EXPECT_EQ(d.pdev->core.ulDownloadLimit, 8388608u);
        EXPECT_EQ(d.pdev->core.bBoldDivisor, 40);
        // The device fonts' glyph set: the single-byte codes.
        const auto* gs = static_cast<const FD_GLYPHSET*>(d.pdev->pGlyphSet);
        ASSERT_NE(gs, nullptr);
        EXPECT_GT(gs->cGlyphsSupported, 200u);
        EXPECT_LE(gs->cGlyphsSupported, 256u);
        Disable(d);
    }
}

// The poster's surface is one tile of the page, marked for banding: the
// engine plays the page once per tile. The settings escape keeps the
// layout to the surface made: no poster onto a surface of the page whole,
// no other layout onto a tile, and a poster keeps the tiles of its surface.
TEST_F(XlDevice, PosterSurfaceIsOneTile) {
    std::vector<BYTE> image = Image();
    Rdm(image).bPageMode = 6;
    Device d = Enable(image);
    ASSERT_NE(d.pdev, nullptr) << GetLastError();
    ASSERT_NE(d.pso, nullptr);
    EXPECT_EQ(d.gi.ulHorzRes, 4900u);
    EXPECT_EQ(d.gi.ulVertRes, 6400u);
    EXPECT_EQ(d.pso->iType, STYPE_DEVICE);
    EXPECT_EQ(d.pso->sizlBitmap.cx, 2450);   // (4900 + 2) x 10000 - 10000, over the scale 20000
    EXPECT_EQ(d.pso->sizlBitmap.cy, 3200);
    EXPECT_TRUE(rx::gdi::IsBandingSurface(d.pso));
    EXPECT_EQ(d.di.flGraphicsCaps, 0x811Fu);
    EXPECT_EQ(d.pdev->poster.bTiles, 4);
    RENDERDEVMODE_PCLXL r = d.pdev->rdm;
    r.bPageMode = 7;
    EXPECT_EQ(HV_Escape(d.pso, 0x7FFFFFF6, sizeof(r), &r, 0, nullptr), 0u);
    EXPECT_EQ(d.pdev->rdm.bPageMode, 6);
    r = d.pdev->rdm;
    r.ab25[0] = 2;   // three by three
    EXPECT_EQ(HV_Escape(d.pso, 0x7FFFFFF6, sizeof(r), &r, 0, nullptr), 1u);
    EXPECT_EQ(d.pdev->poster.bTiles, 4);
    EXPECT_EQ(d.pdev->poster.lStepX, 2450);
    Disable(d);

    std::vector<BYTE> plain = Image();
    d = Enable(plain);
    ASSERT_NE(d.pdev, nullptr);
    EXPECT_FALSE(rx::gdi::IsBandingSurface(d.pso));
    r = d.pdev->rdm;
    r.bPageMode = 6;
    EXPECT_EQ(HV_Escape(d.pso, 0x7FFFFFF6, sizeof(r), &r, 0, nullptr), 0u);
    EXPECT_EQ(d.pdev->rdm.bPageMode, 7);
    Disable(d);

    // In raster mode the engine renders the page whole: a plain page.
    std::vector<BYTE> raster = Image();
    Rdm(raster).bPageMode = 6;
    Raster(Rdm(raster));
    d = Enable(raster);
    ASSERT_NE(d.pdev, nullptr);
    EXPECT_EQ(d.pdev->rdm.bPageMode, 7);
    EXPECT_EQ(d.pso->sizlBitmap.cy, 6400);
    EXPECT_FALSE(rx::gdi::IsBandingSurface(d.pso));
    Disable(d);
}

// The images the graphics library builds from a job DEVMODE (read back
// from a printer DC with escape 0x7FFFFFF7).
TEST_F(XlDevice, ImagesOfTheFrontEnd) {
    for (SHORT color : {DMCOLOR_MONOCHROME, DMCOLOR_COLOR}) {
        for (BYTE mode : {XLOUT_VECTOR, XLOUT_RASTER}) {
            DRVDEVMODE dm = JobDevmode();
            dm.dm.dmColor = color;
            dm.priv.lpGraphicsMode = mode;
            std::vector<BYTE> image(sizeof(RENDERDEVMODE_PCLXL) + FRONTPDEV_SIZE, 0);
            HDC hdc = CreateDc(dm);
            ASSERT_NE(hdc, nullptr);
            ASSERT_EQ(ExtEscape(hdc, 0x7FFFFFF7, 0, nullptr, sizeof(RENDERDEVMODE_PCLXL),
                                reinterpret_cast<LPSTR>(image.data())),
                      1);
            DeleteDC(hdc);
            const RENDERDEVMODE_PCLXL r = Rdm(image);
            Device d = Enable(image);
            ASSERT_NE(d.pdev, nullptr) << GetLastError();
            EXPECT_EQ(d.gi.ulLogPixelsX, ULONG(r.dmPublic.dmPrintQuality));
            EXPECT_EQ(d.gi.ulHorzRes, ULONG(r.rcR2.right - r.rcR2.left));
            EXPECT_EQ(d.gi.ptlPhysOffset.x, r.rcR2.left);
            EXPECT_EQ(d.gi.ulHTOutputFormat, r.dmPublic.dmColor == DMCOLOR_COLOR ? 2u : 0u);
            EXPECT_EQ(d.pso->iType, r.bGraphicsMode == XLOUT_RASTER ? STYPE_BITMAP : STYPE_DEVICE);
            EXPECT_EQ(d.di.iDitherFormat,
                      r.bGraphicsMode == XLOUT_RASTER && r.dmPublic.dmColor != DMCOLOR_COLOR ? ULONG{BMF_1BPP}
                                                                                             : ULONG{BMF_24BPP});
            // The kit's own stretch modes only in vector mode.
            EXPECT_EQ(d.pdev->core.bFeatures & XLFF_STRETCHMODE, r.bGraphicsMode == XLOUT_RASTER ? 0 : XLFF_STRETCHMODE);
            Disable(d);
        }
    }
}

TEST_F(XlDevice, LayoutsThatCannotBeLaidOut) {
    // Layout bytes the renderer does not know enable as a plain page.
    for (BYTE layout : {0, 8}) {
        std::vector<BYTE> image = Image();
        Rdm(image).bPageMode = layout;
        Rdm(image).sZoom = 40;
        Device d = Enable(image);
        ASSERT_NE(d.pdev, nullptr);
        EXPECT_EQ(d.pdev->rdm.bPageMode, 7);
        EXPECT_EQ(d.pdev->rdm.sZoom, 100);
        Disable(d);
    }
    struct Case {
        const char* what;
        Edit edit;
        DWORD error;
    };
    const Case refused[] = {
        {"paper rectangle empty", [](auto& r) { r.rcR1.bottom = r.rcR1.top; }, ERROR_INVALID_PARAMETER},
        {"physical width 0", [](auto& r) { r.lPaperWidthPx = 0; }, ERROR_INVALID_PARAMETER},
        {"printable area beyond the paper", [](auto& r) { r.rcR2.bottom = r.lPaperLengthPx + 10; }, ERROR_INVALID_PARAMETER},
        // Its sides do not fit 32 bits: laid out, they would overflow.
        {"printable rectangle wider than 32 bits",
         [](auto& r) { r.rcR3.left = -0x7FFFFF00, r.rcR3.right = 0x7FFFFF00; }, ERROR_INVALID_PARAMETER},
        {"printable rectangle empty", [](auto& r) { r.rcR3.bottom = r.rcR3.top; }, ERROR_INVALID_PARAMETER},
        {"y resolution 0", [](auto& r) { r.dmPublic.dmYResolution = 0; }, ERROR_INVALID_PARAMETER},
        // 21,846 pixels of 24 bits need 65,538 bytes a row.
        {"raster row beyond 16 bits",
         [](auto& r) {
             Raster(r), Colour(r);
             r.lPaperWidthPx = 22000, r.rcR2 = RECTL{0, 0, 21846, 6400};
         },
         ERROR_INVALID_PARAMETER},
        {"front record of another size", [](auto& r) { r.wFrontPdevSize = 100; }, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : refused) {
        std::vector<BYTE> image = Image();
        c.edit(Rdm(image));
        SetLastError(0);
        Device d = Enable(image);
        EXPECT_EQ(d.pdev, nullptr) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        Disable(d);
    }
}

// Every allocation that fails during enabling fails the enabling; a record
// that enables has its core settings.
TEST_F(XlDevice, FailedAllocationsFailEnabling) {
    int failed = 0;
    for (unsigned long n = 1; n <= 12; ++n) {
        std::vector<BYTE> image = Image();
        rx::FailNthGlobalAlloc(n);
        Device d = Enable(image);
        rx::FailNthGlobalAlloc(0);
        if (!d.pdev) {
            ++failed;
        } else {
            EXPECT_EQ(d.pdev->core.bJobTail, 2) << n;
            EXPECT_EQ(d.pdev->core.sSecondPassTray, 4) << n;
        }
        Disable(d);
    }
    EXPECT_GT(failed, 0);
}

}  // namespace

namespace {

// The core settings at a reset: the switches always, the option block and
// the option table only once a document was started (the table moves).
TEST(XlCoreSettings, ResetCarriesWhatTheDocumentStarted) {
    for (BOOL started : {FALSE, TRUE}) {
        XLCORESTATE o{}, n{};
        ASSERT_TRUE(bEnableDEVEXTEND(&o, nullptr));
        ASSERT_TRUE(bEnableDEVEXTEND(&n, nullptr));
        o.bKeepFonts = 0;
        o.abOptions[0] = 9;
        o.bJobTail = 1;
        o.ulDownloadLimit = 5;
        o.hOptionTable = GlobalAlloc(GMEM_MOVEABLE, 24);
        ASSERT_NE(o.hOptionTable, nullptr);
        const HGLOBAL table = o.hOptionTable;
        ASSERT_TRUE(bResetDEVEXTEND(&n, &o, started));
        EXPECT_EQ(n.bKeepFonts, 0);
        EXPECT_EQ(n.abOptions[0], started ? 9 : 0);
        EXPECT_EQ(n.bJobTail, started ? 1 : 2);
        EXPECT_EQ(n.ulDownloadLimit, 8388608u);
        EXPECT_EQ(n.hOptionTable, started ? table : nullptr);
        EXPECT_EQ(o.hOptionTable, started ? nullptr : table);
        bDisableDEVEXTEND(&o);
        bDisableDEVEXTEND(&n);
    }
    EXPECT_FALSE(bResetDEVEXTEND(nullptr, nullptr, TRUE));
}

}  // namespace
