// The kernel renderer's text: symbol-font codes kept from TrueType download
// and resident fonts, code page 932 lead bytes from the table, scaled glyphs
// drawn with engine paths into engine bitmaps (compared with the 2000/XP
// drawing of the same outline), a glyph the engine cannot draw left out of
// the download and the run, and glyph-index text.
#include <gtest/gtest.h>

#include <algorithm>

#include "gdiint.h"
#include "pclxl/xlruntime.h"
#include "pclxl/xlvector.h"
#include "pclxl/xlwriter.h"
#include "renderfw/glyphfill.h"
#include "texthost.h"

namespace xltext {
namespace {

constexpr ULONG kDhvd = XL_POOL_TAG;

uint32_t BE(const std::string& d, size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | (at + i < d.size() ? static_cast<unsigned char>(d[at + i]) : 0u);
    return v;
}

class KernelText : public Host {
protected:
    void SetUp() override {
        Host::SetUp();
        DRVENABLEDATA ded{};
        ded.iDriverVersion = DDI_DRIVER_VERSION_NT4;
        hdev_ = rx::gdi::CreateDevice(ded);
        pdev->hdev = hdev_;
    }
    void TearDown() override {
        RxEngFailTaggedBlock(kDhvd, -1);
        if (hdev_) rx::gdi::DeleteDevice(hdev_);
    }
    std::vector<double> Codes(const pxltok::Result& r) {
        std::vector<double> v;
        for (const pxltok::Op* op : r.All("Text")) {
            const pxltok::Value* d = op->Get("TextData");
            if (d) v.insert(v.end(), d->v.begin(), d->v.end());
        }
        return v;
    }
    HDEV hdev_ = nullptr;
};

// A run holding a symbol-font code (U+F000 to U+F0FF) is not downloaded as
// TrueType (the 2000/XP renderer sends it so) and never goes to a resident
// font, even where the substitution table names one for the face.
TEST_F(KernelText, SymbolCodesGoAsBitmaps) {
    auto font = Font(kSans, -100);
    XLFONTSUBST table[] = {{"DejaVu Sans", {"Helvetica", "Helvetica-Bold", "", ""}, 277, 0, 0}};
    struct Case {
        const char* name;
        std::u16string text;
        bool subst;
        int kind;
    };
    const Case cases[] = {
        {"\"A\" alone: TrueType", u"A", false, XLFK_OUTLINE},
        {"\"A\" and U+F041: bitmaps", u"A\uF041", false, XLFK_BITMAP},
        {"\"A\" alone: the resident font", u"A", true, XLFK_SUBSTITUTED},
        {"\"A\" and U+F041: not the resident font", u"A\uF041", true, XLFK_BITMAP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        pdev->hdev = hdev_;
        pdev->pSubst = c.subst ? table : nullptr;
        pdev->cSubst = c.subst ? 1 : 0;
        pdev->rdm.bFontUseFlg = c.subst ? 1 : 0;
        auto str = Str(font.get(), c.text);
        TEXTFONTINFO info;
        ASSERT_TRUE(Run(font.get(), str.get(), &info));
        pdev->pSubst = nullptr;
        EXPECT_EQ(info.iKind, c.kind);
        const pxltok::Result r = Decode();
        ASSERT_TRUE(r.ok()) << r.Errors();
        if (c.kind == XLFK_BITMAP) {
            ASSERT_EQ(r.fonts.size(), 1u);
            EXPECT_EQ(r.fonts.begin()->second.scaling, 254) << "a bitmap font";
            EXPECT_EQ(Codes(r), (std::vector<double>{'A', 0xF041}));
        }
    }
}

// A single U+F041 is code page 42, which the substitution test refuses; on
// a 1252 system the byte 0x81 is still a lead byte (code page 932's table).
TEST_F(KernelText, CodePageAndLeadBytes) {
    auto font = Font(kSans, -100);
    auto symbol = Str(font.get(), u"\uF041");
    EXPECT_EQ(XlRunCodePage(symbol.get(), 0), 42u);
    EXPECT_EQ(XlRunCodePage(symbol.get(), 2), 42u);
    EXPECT_FALSE(IsSubstitutableCode(symbol.get(), FONTOBJ_pifi(font.get()), &pdev->core));
    auto plain = Str(font.get(), u"Ab");
    EXPECT_TRUE(IsSubstitutableCode(plain.get(), FONTOBJ_pifi(font.get()), &pdev->core));
    USHORT oem = 0, ansi = 0;
    EngGetCurrentCodePage(&oem, &ansi);
    ASSERT_EQ(ansi, 1252);
    struct Case {
        BYTE b;
        BOOL lead;
    };
    for (const Case c : {Case{0x80, FALSE}, Case{0x81, TRUE}, Case{0x9F, TRUE}, Case{0xA0, FALSE}, Case{0xDF, FALSE},
                         Case{0xE0, TRUE}, Case{0xFC, TRUE}, Case{0xFD, FALSE}, Case{0x41, FALSE}}) {
        EXPECT_EQ(HVIsAnsiLeadByte(c.b), c.lead) << int(c.b);
        EXPECT_EQ(HVIsAnsiLeadByte(1252, c.b), c.lead) << "whatever the code page: " << int(c.b);
    }
}

// At scale 5,000 an outline box (bounds plus 2) of 40 x 60 pixels is drawn
// into a 20 x 30 engine bitmap of 4-byte rows; an outline that cannot be
// drawn gives no surface.
TEST_F(KernelText, ScalingSurfaceOfAnOutline) {
    HBITMAP hbm = CreateScalingSurface(hdev_, 40, 60, 5000);
    ASSERT_NE(hbm, nullptr);
    // A rectangle whose bounds span 38 x 58 pixels.
    PATHOBJ* ppo = EngCreatePath();
    PATHOBJ_bMoveTo(ppo, POINTFIX{100 * 16, 200 * 16});
    POINTFIX pts[3] = {{138 * 16, 200 * 16}, {138 * 16, 258 * 16}, {100 * 16, 258 * 16}};
    PATHOBJ_bPolyLineTo(ppo, pts, 3);
    PATHOBJ_bCloseFigure(ppo);
    RECTFX b{};
    PATHOBJ_vGetBounds(ppo, &b);
    SURFOBJ* pso = RenderScalingChar(pdev.get(), hbm, ppo, &b, 5000);
    ASSERT_NE(pso, nullptr);
    EXPECT_EQ(pso->sizlBitmap.cx, 20);
    EXPECT_EQ(pso->sizlBitmap.cy, 30);
    EXPECT_EQ(pso->lDelta, 4);
    EXPECT_EQ(pso->iBitmapFormat, ULONG(BMF_1BPP));
    // The rectangle, scaled to 19 x 29 pixels from the corner, is ink.
    const auto* pb = static_cast<const BYTE*>(pso->pvScan0);
    long ink = 0;
    for (LONG y = 0; y < 29; ++y)
        for (LONG x = 0; x < 19; ++x) ink += (pb[y * pso->lDelta + x / 8] >> (7 - x % 8)) & 1;
    EXPECT_EQ(ink, 19 * 29);
    DeleteScalingSurface(hbm, pso);
    // A point block that cannot be had: no surface, nothing stays locked.
    hbm = CreateScalingSurface(hdev_, 40, 60, 5000);
    RxEngFailTaggedBlock(kDhvd, 0);
    EXPECT_EQ(RenderScalingChar(pdev.get(), hbm, ppo, &b, 5000), nullptr);
    RxEngFailTaggedBlock(kDhvd, -1);
    SURFOBJ* again = EngLockSurface(reinterpret_cast<HSURF>(hbm));
    ASSERT_NE(again, nullptr);
    DeleteScalingSurface(hbm, again);
    EngDeletePath(ppo);
    EXPECT_EQ(CreateScalingSurface(hdev_, 1, 60, 5000), nullptr) << "a width of 0";
}

// On a page scaled to one half every glyph is drawn by the engine at the
// size the 2000/XP renderer gives it, (bounds + 2) x scale, and written in
// rows of (width + 7) / 8 bytes; its ink is the 2000/XP drawing's within a
// small tolerance (the kernel build strokes the outline as well as filling
// it). At scale 10,000 the engine's glyph bits go out as they are.
TEST_F(KernelText, ScaledGlyphsAreDrawnByTheEngine) {
    pdev->rdm.bFontForm = 2;
    auto font = Font(kSans, -120);
    const std::u16string text = u"HOg&";
    for (const LONG scale : {10000L, 5000L}) {
        SCOPED_TRACE(scale);
        Restart();
        pdev->hdev = hdev_;
        pdev->rdm.bFontForm = 2;
        pdev->lPageScale = scale;
        auto str = Str(font.get(), text);
        ASSERT_TRUE(Run(font.get(), str.get()));
        const pxltok::Result r = Decode();
        ASSERT_TRUE(r.ok()) << r.Errors();
        const pxltok::Font& f = r.fonts.begin()->second;
        for (char16_t ch : text) {
            SCOPED_TRACE(static_cast<int>(ch));
            const std::string& d = f.glyphs.at(ch);
            HGLYPH hg = rx::gdi::GlyphOfChar(font.get(), ch);
            GLYPHDATA* pgd = nullptr;
            if (scale == 10000) {
                ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&pgd)), 1u);
                const GLYPHBITS* gb = pgd->gdf.pgb;
                const size_t rows = static_cast<size_t>((gb->sizlBitmap.cx + 7) / 8) * gb->sizlBitmap.cy;
                EXPECT_EQ(d.substr(10), std::string(reinterpret_cast<const char*>(gb->aj), rows));
                continue;
            }
            ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID*>(&pgd)), 1u);
            RECTFX b{};
            PATHOBJ_vGetBounds(pgd->gdf.ppo, &b);
            const SIZEL sz = XlScaledGlyphSize(b, scale);
            ASSERT_EQ(static_cast<LONG>(BE(d, 6, 2)), sz.cx) << "the size exactly";
            ASSERT_EQ(static_cast<LONG>(BE(d, 8, 2)), sz.cy);
            const size_t cbRow = (sz.cx + 7) / 8;
            ASSERT_EQ(d.size(), 10 + cbRow * sz.cy);
            std::vector<BYTE> xp;
            ASSERT_TRUE(FillGlyphOutline(pgd->gdf.ppo, b.xLeft >> 4, b.yTop >> 4, scale, sz.cx, sz.cy, &xp));
            long inkNt4 = 0, inkXp = 0, differ = 0;
            for (size_t i = 0; i < xp.size(); ++i) {
                const BYTE a = static_cast<BYTE>(d[10 + i]), c = xp[i];
                inkNt4 += __builtin_popcount(a);
                inkXp += __builtin_popcount(c);
                differ += __builtin_popcount(a ^ c);
            }
            ASSERT_GT(inkXp, 0);
            EXPECT_LE(differ, inkXp / 4 + 4) << "ink " << inkNt4 << " against " << inkXp;
        }
    }
}

// A scaled glyph the engine cannot draw (here: its point block is refused)
// is left out of the download and out of the run; the download goes on
// with the next glyph, and the next glyph starts where it would have.
TEST_F(KernelText, GlyphThatCannotBeDrawnIsLeftOut) {
    pdev->rdm.bFontForm = 2;
    pdev->lPageScale = 5000;
    auto font = Font(kSans, -120);
    auto str = Str(font.get(), u"HOI");
    // The first block the download takes is the first glyph's point block.
    RxEngFailTaggedBlock(kDhvd, 0);
    TEXTFONTINFO info;
    ASSERT_TRUE(Run(font.get(), str.get(), &info));
    RxEngFailTaggedBlock(kDhvd, -1);
    EXPECT_EQ(info.leftOut, (std::vector<USHORT>{u'H'}));
    const pxltok::Result r = Decode();
    ASSERT_TRUE(r.ok()) << r.Errors();
    const pxltok::Font& f = r.fonts.begin()->second;
    EXPECT_FALSE(f.glyphs.count(u'H'));
    EXPECT_TRUE(f.glyphs.count(u'O') && f.glyphs.count(u'I'));
    EXPECT_EQ(Codes(r), (std::vector<double>{'O', 'I'}));
    // The run starts at the "O".
    const auto cursors = r.All("SetCursor");
    ASSERT_FALSE(cursors.empty());
    EXPECT_EQ(cursors[0]->Num("Point", 0), XlTransform(pdev.get(), info.gp[1].ptl.x, 0));
    // Printed again, the "H" is drawn and only it is sent.
    Take();
    ASSERT_TRUE(Run(font.get(), str.get(), &info));
    EXPECT_TRUE(info.leftOut.empty());
    const pxltok::Result again = Decode();
    ASSERT_TRUE(again.ok()) << again.Errors();
    EXPECT_EQ(Codes(again), (std::vector<double>{'H', 'O', 'I'}));
}

// Glyph-index text (no Unicode string): the symbol test finds nothing, the
// substitution refuses it, and the bitmap download takes the low 16 bits of
// each glyph handle as its code.
TEST_F(KernelText, GlyphIndexRunPrints) {
    auto font = Font(kSans, -100);
    XLFONTSUBST table[] = {{"DejaVu Sans", {"Helvetica", "", "", ""}, 277, 0, 0}};
    pdev->pSubst = table;
    pdev->cSubst = 1;
    pdev->rdm.bFontUseFlg = 1;
    pdev->rdm.bFontForm = 2;
    auto str = Str(font.get(), u"Ab");
    std::vector<HGLYPH> handles;
    for (ULONG i = 0; i < str->cGlyphs; ++i) handles.push_back(str->pgp[i].hg);
    str->pwszOrg = nullptr;
    str->flAccel |= SO_GLYPHINDEX_TEXTOUT;
    EXPECT_FALSE(XlRunHasSymbolCode(str.get()));
    EXPECT_FALSE(IsSubstitutableCode(str.get(), FONTOBJ_pifi(font.get()), &pdev->core));
    TEXTFONTINFO info;
    ASSERT_TRUE(Run(font.get(), str.get(), &info));
    pdev->pSubst = nullptr;
    EXPECT_EQ(info.iKind, XLFK_BITMAP);
    const pxltok::Result r = Decode();
    ASSERT_TRUE(r.ok()) << r.Errors();
    std::vector<double> want;
    for (HGLYPH hg : handles) want.push_back(static_cast<double>(hg & 0xFFFF));
    EXPECT_EQ(Codes(r), want);
    for (HGLYPH hg : handles) EXPECT_TRUE(r.fonts.begin()->second.glyphs.count(hg & 0xFFFF));
}

// FontName: no suffix for the resident and device fonts' number 0xFFFF,
// ":3" for downloaded record 3.
TEST_F(KernelText, FontNameSuffix) {
    for (const auto& [number, want] : {std::pair<SHORT, std::string>{SHORT(-1), "DejaVu Sans"},
                                       std::pair<SHORT, std::string>{SHORT(3), "DejaVu Sans:3"}}) {
        ASSERT_TRUE(SetFontName(pdev.get(), "DejaVu Sans", number));
        const std::string got = Take();
        EXPECT_EQ(got.substr(4, got.size() - 6), want);
        EXPECT_EQ(got.substr(got.size() - 2), "\xF8\xA8");
    }
}

}  // namespace
}  // namespace xltext
