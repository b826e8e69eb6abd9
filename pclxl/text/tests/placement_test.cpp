// Where the text goes: SetFont's name and size, the cursor and the spacing
// arrays against the engine's glyph positions, the character angle and
// scale, single- and double-byte text, runs off the page.
#include <gtest/gtest.h>

#include <cmath>

#include "pclxl/xlrender.h"
#include "pclxl/xlvector.h"
#include "texthost.h"

namespace xltext {
namespace {

class XlTextPlacement : public Host {};

// The glyph positions a Text puts its glyphs at: the cursor, then the X and
// Y spacing added up.
std::vector<POINTL> Placed(const pxltok::Result& r, size_t text = 0) {
    std::vector<POINTL> pts;
    const auto cursors = r.All("SetCursor");
    const auto texts = r.All("Text");
    if (texts.size() <= text || cursors.size() <= text) return pts;
    POINTL p{static_cast<LONG>(cursors[text]->Num("Point", 0)), static_cast<LONG>(cursors[text]->Num("Point", 1))};
    const pxltok::Value* codes = texts[text]->Get("TextData");
    const pxltok::Value* xs = texts[text]->Get("XSpacingData");
    const pxltok::Value* ys = texts[text]->Get("YSpacingData");
    for (size_t i = 0; i < codes->v.size(); ++i) {
        pts.push_back(p);
        p.x += static_cast<LONG>(xs ? xs->Num(i) : 0);
        p.y += static_cast<LONG>(ys ? ys->Num(i) : 0);
    }
    return pts;
}

TEST_F(XlTextPlacement, CursorAndSpacingAddUpToTheGlyphPositions) {
    auto sans = Font(kSans, -100);
    auto mono = Font(kMono, -100);
    auto vertical = Font(kSans, -100, 0, 2700);
    struct Case {
        const char* name;
        FONTOBJ* font;
        std::u16string text;
        LONG scale;
        FLONG flAccel;        // 0: the engine's string; else a string with these flags
        ULONG ulCharInc;
    };
    const Case cases[] = {
        {"proportional", sans.get(), u"Wavy Text", 10000, 0, 0},
        {"fixed pitch", mono.get(), u"Fixed 123", 10000, SO_HORIZONTAL, 60},
        {"fixed pitch reversed", mono.get(), u"abc", 10000, SO_HORIZONTAL | SO_REVERSED, 60},
        {"fixed pitch vertical", vertical.get(), u"xyz", 10000, SO_VERTICAL, 110},
        {"proportional at scale 5,000", sans.get(), u"Wavy Text", 5000, 0, 0},
        {"vertical at scale 5,000", vertical.get(), u"Down", 5000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Host::SetUp();
        pdev->lPageScale = c.scale;
        auto str = Str(c.font, c.text, {1001, 2003});
        STROBJ* ps = str.get();
        STROBJ own{};
        std::vector<GLYPHPOS> gp;
        if (c.flAccel) {
            // The engine's glyphs at positions a fixed pitch apart.
            gp.assign(str->pgp, str->pgp + str->cGlyphs);
            const LONG step = (c.flAccel & SO_REVERSED) ? -static_cast<LONG>(c.ulCharInc) : c.ulCharInc;
            for (size_t i = 0; i < gp.size(); ++i) {
                gp[i].ptl = str->pgp[0].ptl;
                (c.flAccel & SO_VERTICAL ? gp[i].ptl.y : gp[i].ptl.x) += step * static_cast<LONG>(i);
            }
            own = *str;
            own.flAccel = c.flAccel;
            own.ulCharInc = c.ulCharInc;
            own.pgp = gp.data();
            ps = &own;
        }
        ASSERT_TRUE(Run(c.font, ps));
        const pxltok::Result r = Decode();
        ASSERT_TRUE(r.ok()) << r.Errors();
        const std::vector<POINTL> got = Placed(r);
        ASSERT_EQ(got.size(), c.text.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, XlTransform(pdev.get(), ps->pgp[i].ptl.x, 0)) << i;
            EXPECT_EQ(got[i].y, XlTransform(pdev.get(), ps->pgp[i].ptl.y, 1)) << i;
        }
        // SetFont: the face with the record index, the em height times the scale.
        const pxltok::Op* sf = r.All("SetFont")[0];
        EXPECT_EQ(sf->Get("FontName")->Bytes().find(':') != std::string::npos, true);
        EXPECT_NEAR(sf->Num("CharSize"), 100.0 * c.scale / 10000, 0.5);
    }
}

TEST_F(XlTextPlacement, SpacingOfSeparatelyScaledPositions) {
    // (100, 50), (130, 50), (165, 50): X 30, 35, 0 and no Y array.
    auto sans = Font(kSans, -60);
    auto str = Str(sans.get(), u"abc", {100, 50});
    std::vector<GLYPHPOS> gp(str->pgp, str->pgp + 3);
    gp[0].ptl = {100, 50};
    gp[1].ptl = {130, 50};
    gp[2].ptl = {165, 50};
    STROBJ own = *str;
    own.pgp = gp.data();
    ASSERT_TRUE(Run(sans.get(), &own));
    pxltok::Result r = Decode();
    const pxltok::Op* t = r.All("Text")[0];
    EXPECT_EQ(t->Get("XSpacingData")->v, (std::vector<double>{30, 35, 0}));
    EXPECT_FALSE(t->Has("YSpacingData"));
    // At scale 5,000 the glyphs at 1000 and 1001 lie 0 apart.
    Take();
    pdev->lPageScale = 5000;
    gp[0].ptl = {1000, 0};
    gp[1].ptl = {1001, 0};
    gp[2].ptl = {1003, 0};
    ASSERT_TRUE(Run(sans.get(), &own));
    r = Decode();
    EXPECT_EQ(r.All("Text")[0]->Get("XSpacingData")->v, (std::vector<double>{0, 1, 0}));
}

TEST_F(XlTextPlacement, AnglesScalesAndMirrors) {
    struct Case {
        const char* name;
        XFORML m;
        double angle;
        double scale;
    };
    const double k = 100.0 / 2048;   // 100 pixels to the em of DejaVu Sans
    const double c = std::cos(3.14159265358979 / 6), s = std::sin(3.14159265358979 / 6);
    const Case cases[] = {
        {"upright", {static_cast<FLOATL>(k), 0, 0, static_cast<FLOATL>(k), 0, 0}, 0, 1},
        {"twice as wide", {static_cast<FLOATL>(2 * k), 0, 0, static_cast<FLOATL>(k), 0, 0}, 0, 2},
        // Turned over by a negative scale: left to right upright, top to
        // bottom also half round.
        {"mirrored left to right", {static_cast<FLOATL>(-k), 0, 0, static_cast<FLOATL>(k), 0, 0}, 0, -1},
        {"mirrored top to bottom", {static_cast<FLOATL>(k), 0, 0, static_cast<FLOATL>(-k), 0, 0}, 180, -1},
        {"30 degrees", {static_cast<FLOATL>(k * c), static_cast<FLOATL>(-k * s), static_cast<FLOATL>(k * s),
                        static_cast<FLOATL>(k * c), 0, 0}, 30, 1},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Restart();
        Host::SetUp();
        auto font = FontWithMatrix(kSans, t.m);
        ASSERT_TRUE(font);
        auto str = Str(font.get(), u"Ab");
        ASSERT_TRUE(Run(font.get(), str.get()));
        const pxltok::Result r = Decode();
        const auto angles = r.All("SetCharAngle");
        EXPECT_EQ(angles.empty() ? 0.0 : angles.back()->Num("CharAngle"), t.angle);
        const auto scales = r.All("SetCharScale");
        EXPECT_NEAR(scales.empty() ? 1.0 : scales.back()->Num("CharScale", 0), t.scale, 0.01);
    }
}

TEST_F(XlTextPlacement, LongRunsAndRunsOffThePage) {
    // 300 glyphs: DoublebyteText, whatever the codes.
    auto sans = Font(kSans, -20);
    const std::u16string text(300, u'i');
    auto str = Str(sans.get(), text, {0, 100});
    ASSERT_TRUE(Run(sans.get(), str.get()));
    pxltok::Result r = Decode();
    ASSERT_TRUE(r.ok()) << r.Errors();
    const pxltok::Value* codes = r.All("Text")[0]->Get("TextData");
    EXPECT_EQ(codes->tag, pxltok::T_UINT16_ARRAY);
    EXPECT_EQ(codes->v.size(), 300u);
    // A run whose mapped positions leave the 16-bit range is not written.
    Take();
    auto far = Str(sans.get(), u"far", {40000, 100});
    EXPECT_TRUE(Run(sans.get(), far.get()));
    r = Decode();
    EXPECT_TRUE(r.All("Text").empty());
    EXPECT_TRUE(r.All("SetCursor").empty());
}


// The black-text setting (settings byte 54): a text colour that is not
// white goes out black, white stays white, and a watermark keeps its colour.
TEST_F(XlTextPlacement, BlackTextSettingPrintsColouredTextBlack) {
    auto sans = Font(kSans, -100);
    SURFOBJ so{};
    so.dhpdev = pdev.get();
    so.iType = STYPE_DEVICE;
    so.sizlBitmap = {4800, 6400};
    pdev->rdm.dmPublic.dmColor = DMCOLOR_COLOR;
    struct Case {
        const char* name;
        BYTE black;
        bool watermark;
        ULONG colour;
        double rgb[3];
    };
    const Case cases[] = {
        {"red, setting off", 0, false, 0x0000FF, {255, 0, 0}},
        {"red, setting on", 1, false, 0x0000FF, {0, 0, 0}},
        {"white, setting on", 1, false, 0xFFFFFF, {255, 255, 255}},
        {"red watermark, setting on", 1, true, 0x0000FF, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdev->rdm.ab53[1] = c.black;
        pdev->flStatus = c.watermark ? XLS_WATERMARK : 0;
        pdev->core.bTextFlags = 0x31;   // watermark colours solid, not as halftone patterns
        CGS_Reset(pdev.get());
        CGS_Invalidate(pdev.get());
        Take();
        auto str = Str(sans.get(), u"Ink");
        BRUSHOBJ fore{};
        fore.iSolidColor = c.colour;
        ASSERT_TRUE(HV_TextOut(&so, str.get(), sans.get(), nullptr, nullptr, nullptr, &fore, nullptr, nullptr, 0x0D0D));
        const pxltok::Result r = Decode();
        ASSERT_TRUE(r.ok()) << r.Errors();
        const auto brushes = r.All("SetBrushSource");
        ASSERT_FALSE(brushes.empty());
        const pxltok::Value* rgb = brushes.back()->Get("RGBColor");
        ASSERT_NE(rgb, nullptr);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(rgb->Num(i), c.rgb[i]) << i;
        EXPECT_EQ(r.All("Text").size(), 1u);
    }
    pdev->flStatus = 0;
    pdev->rdm.dmPublic.dmColor = DMCOLOR_MONOCHROME;
}

}  // namespace
}  // namespace xltext
