// Bitmap font downloads: the engine's glyph bits at 1:1, the outline at the
// reduced size on scaled pages, the header's character count, and runs
// printed again.
#include <gtest/gtest.h>

#include <algorithm>

#include "texthost.h"

namespace xltext {
namespace {

uint32_t BE(const std::string& d, size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | (at + i < d.size() ? static_cast<unsigned char>(d[at + i]) : 0u);
    return v;
}

class XlBitmapFont : public Host {
protected:
    void SetUp() override {
        Host::SetUp();
        pdev->rdm.bFontForm = 2;   // bitmaps
    }
};

TEST_F(XlBitmapFont, GlyphBitsAtOneToOne) {
    auto font = Font(kSerif, -90);
    const std::u16string text = u"Hg\u00e9!";
    auto str = Str(font.get(), text);
    TEXTFONTINFO info;
    ASSERT_TRUE(Run(font.get(), str.get(), &info));
    EXPECT_EQ(info.iKind, XLFK_BITMAP);
    const pxltok::Result r = Decode();
    ASSERT_TRUE(r.ok()) << r.Errors();
    ASSERT_EQ(r.fonts.size(), 1u);
    const pxltok::Font& f = r.fonts.begin()->second;
    EXPECT_EQ(f.scaling, 254);
    EXPECT_EQ(f.br.size(), 4u);
    EXPECT_EQ(BE(f.br, 0, 2), 600u);
    // The count: the font's glyphs, at most 1,024.
    EXPECT_GT(FONTOBJ_cGetAllGlyphHandles(font.get(), nullptr), 1024u);
    EXPECT_EQ(f.chars, 1024);
    ASSERT_EQ(f.glyphs.size(), text.size());
    for (char16_t ch : text) {
        SCOPED_TRACE(static_cast<int>(ch));
        auto it = f.glyphs.find(ch);
        ASSERT_NE(it, f.glyphs.end());
        const std::string& d = it->second;
        HGLYPH hg = rx::gdi::GlyphOfChar(font.get(), ch);
        GLYPHDATA* pgd = nullptr;
        ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&pgd)), 1u);
        const GLYPHBITS* gb = pgd->gdf.pgb;
        EXPECT_EQ(static_cast<int16_t>(BE(d, 2, 2)), gb->ptlOrigin.x);
        EXPECT_EQ(static_cast<int16_t>(BE(d, 4, 2)), -gb->ptlOrigin.y);
        ASSERT_EQ(static_cast<LONG>(BE(d, 6, 2)), gb->sizlBitmap.cx);
        ASSERT_EQ(static_cast<LONG>(BE(d, 8, 2)), gb->sizlBitmap.cy);
        const size_t rows = static_cast<size_t>((gb->sizlBitmap.cx + 7) / 8) * gb->sizlBitmap.cy;
        EXPECT_EQ(d.size(), 10 + rows);
        EXPECT_EQ(d.substr(10), std::string(reinterpret_cast<const char*>(gb->aj), rows));
    }
    // The codes of the Text are the UTF-16 values.
    const pxltok::Value* codes = r.All("Text")[0]->Get("TextData");
    ASSERT_EQ(codes->v.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(codes->Num(i), text[i]);
    // CharScale 1, CharAngle 0: the bits carry the transform.
    for (const pxltok::Op* op : r.All("SetCharAngle")) EXPECT_EQ(op->Num("CharAngle"), 0);

    // The same run again on the page downloads nothing.
    Take();
    ASSERT_TRUE(Run(font.get(), str.get()));
    const pxltok::Result again = Decode();
    EXPECT_TRUE(again.All("BeginFontHeader").empty());
    EXPECT_TRUE(again.All("ReadChar").empty());
    EXPECT_EQ(again.All("Text").size(), 1u);
}

TEST_F(XlBitmapFont, HeaderCountAndScaledSize) {
    EXPECT_EQ(XlBitmapHeaderCount(1024), 1024);
    EXPECT_EQ(XlBitmapHeaderCount(3000), 1024);
    EXPECT_EQ(XlBitmapHeaderCount(60000), 1024);
    // Outline bounds spanning 40 x 60 whole pixels at scale 5,000.
    const RECTFX b{16 * 100, 16 * 200, 16 * 140, 16 * 260};
    const SIZEL s = XlScaledGlyphSize(b, 5000);
    EXPECT_EQ(s.cx, 21);
    EXPECT_EQ(s.cy, 31);

    // A small font declares its own glyph count.
    auto small = Font(CorpusFont("dejavu_sans_composite.ttf"), -60);
    auto str = Str(small.get(), u"Ae");
    ASSERT_TRUE(Run(small.get(), str.get()));
    const pxltok::Result r = Decode();
    ASSERT_EQ(r.fonts.size(), 1u);
    EXPECT_EQ(r.fonts.begin()->second.chars, 8);
}

// On a page scaled to one half the glyphs are drawn from their outlines at
// half the size, placed by the scaled origin.
TEST_F(XlBitmapFont, ScaledPagesDrawTheOutlineAtTheReducedSize) {
    auto font = Font(kSans, -120);
    auto str = Str(font.get(), u"HO");
    pdev->lPageScale = 5000;
    ASSERT_TRUE(Run(font.get(), str.get()));
    const pxltok::Result r = Decode();
    ASSERT_TRUE(r.ok()) << r.Errors();
    const pxltok::Font& f = r.fonts.begin()->second;
    for (char16_t ch : {u'H', u'O'}) {
        SCOPED_TRACE(static_cast<int>(ch));
        HGLYPH hg = rx::gdi::GlyphOfChar(font.get(), ch);
        GLYPHDATA* pgd = nullptr;
        ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_PATHOBJ, 1, &hg, reinterpret_cast<PVOID*>(&pgd)), 1u);
        RECTFX b{};
        PATHOBJ_vGetBounds(pgd->gdf.ppo, &b);
        const LONG w = ((b.xRight >> 4) - (b.xLeft >> 4) + 2) / 2, h = ((b.yBottom >> 4) - (b.yTop >> 4) + 2) / 2;
        const std::string& d = f.glyphs.at(ch);
        EXPECT_EQ(static_cast<LONG>(BE(d, 6, 2)), w);
        EXPECT_EQ(static_cast<LONG>(BE(d, 8, 2)), h);
        // About half the ink of the full-size glyph: a quarter of its area.
        ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&pgd)), 1u);
        const GLYPHBITS* gb = pgd->gdf.pgb;
        long full = 0, half = 0;
        const size_t rowFull = (gb->sizlBitmap.cx + 7) / 8, rowHalf = (w + 7) / 8;
        for (size_t i = 0; i < rowFull * gb->sizlBitmap.cy; ++i) full += __builtin_popcount(gb->aj[i]);
        for (size_t i = 0; i < rowHalf * static_cast<size_t>(h); ++i)
            half += __builtin_popcount(static_cast<unsigned char>(d[10 + i]));
        EXPECT_NEAR(static_cast<double>(half) / full, 0.25, 0.06);
    }
    // SetFont's size is the em height times the scale.
    EXPECT_NEAR(r.All("SetFont")[0]->Num("CharSize"), 60.0, 0.5);
}

// Simulated bold at a character size of 100: the text four times, 2 pixels apart.
TEST_F(XlBitmapFont, BoldOverstrike) {
    auto font = Font(kSans, -100, 0, 0, true);
    ASSERT_TRUE(font->flFontType & FO_SIM_BOLD);
    auto str = Str(font.get(), u"Bold", {500, 700});
    ASSERT_TRUE(Run(font.get(), str.get()));
    const pxltok::Result r = Decode();
    EXPECT_NEAR(r.All("SetFont")[0]->Num("CharSize"), 100.0, 0.5);
    std::vector<std::pair<int, int>> cursors;
    for (const pxltok::Op* op : r.All("SetCursor"))
        cursors.push_back({static_cast<int>(op->Num("Point", 0)), static_cast<int>(op->Num("Point", 1))});
    EXPECT_EQ(cursors, (std::vector<std::pair<int, int>>{{500, 700}, {502, 700}, {500, 702}, {502, 702}}));
    EXPECT_EQ(r.All("Text").size(), 4u);
}

}  // namespace
}  // namespace xltext
