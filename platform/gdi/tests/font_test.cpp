// Fonts over FreeType: the file for TrueType download, glyph bitmaps
// against FreeType's own rendering, outlines, metrics, identities,
// strings and the choice of installed faces.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <fstream>
#include <iterator>

#include "gdi_test_util.h"

using namespace gditest;

namespace {

// A file that can't be opened reads as an empty string, so a wrong path shows up later as a size
// mismatch or a failed face load.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// dpwszFamilyName is a byte offset from the start of the structure, so the sum is done on a char
// pointer before the cast to the zero-terminated UTF-16 name.
std::u16string FamilyOf(const IFIMETRICS* ifi) {
    auto* p = reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(ifi) + ifi->dpwszFamilyName);
    return std::u16string(p);
}

// Faces opened from this library must not be used after it goes. Declare it first in a test;
// FT_Done_FreeType also closes faces an early assertion left open.
struct Ft {
    FT_Library lib = nullptr;
    Ft() { FT_Init_FreeType(&lib); }
    ~Ft() { FT_Done_FreeType(lib); }
};

// A negative height asks for that many pixels per em, a positive one for the whole cell.
// Escapement is in tenths of a degree, so 900 runs text straight up. The result is empty when the
// font can't be realized.
FontPtr Realize(const std::string& path, LONG height, int index = 0, LONG escapement = 0) {
    FontSpec s;
    s.path = path;
    s.faceIndex = index;
    s.height = height;
    s.escapement = escapement;
    return RealizeFont(s);
}

}  // namespace

TEST(GdiFontObj, TrueTypeFileLoadsAgainAsTheSameFace) {
    Ft ft;
    struct Case {
        std::string path;
        int index;
    } cases[] = {{DejaVu("DejaVuSans.ttf"), 0}, {DejaVu("DejaVuSerif-Bold.ttf"), 0}, {kWqy, 0}, {kWqy, 1}};
    for (const Case& c : cases) {
        FontPtr font = Realize(c.path, -30, c.index);
        ASSERT_TRUE(font) << c.path;
        ULONG size = 0;
        void* bytes = FONTOBJ_pvTrueTypeFontFile(font.get(), &size);
        ASSERT_TRUE(bytes);
        std::string file = ReadAll(c.path);
        // The sizes must agree before the comparison below, which reads size bytes from both
        // buffers.
        ASSERT_EQ(size, file.size());
        EXPECT_EQ(std::memcmp(bytes, file.data(), size), 0);
        // A collection is handed over whole; the member is the face index.
        FT_Face face = nullptr;
        // FreeType reads the caller's buffer in place and makes no copy, so font has to outlive
        // face.
        ASSERT_EQ(FT_New_Memory_Face(ft.lib, static_cast<const FT_Byte*>(bytes), size, c.index, &face), 0);
        const IFIMETRICS* ifi = FONTOBJ_pifi(font.get());
        ASSERT_TRUE(ifi);
        // A null array asks for the count alone.
        EXPECT_EQ(face->num_glyphs, static_cast<FT_Long>(FONTOBJ_cGetAllGlyphHandles(font.get(), nullptr)));
        EXPECT_EQ(face->units_per_EM, ifi->fwdUnitsPerEm);
        std::u16string fam;
        // FreeType gives the name in 8-bit characters; going through unsigned char keeps bytes
        // above 0x7F from being sign-extended when widened.
        for (const char* p = face->family_name; *p; ++p) fam.push_back(static_cast<unsigned char>(*p));
        EXPECT_EQ(fam, FamilyOf(ifi));
        FT_Done_Face(face);
    }
    // The two members of the collection keep their own names and identities.
    FontPtr a = Realize(kWqy, -20, 0), b = Realize(kWqy, -20, 1);
    EXPECT_EQ(FamilyOf(FONTOBJ_pifi(a.get())), u"WenQuanYi Micro Hei");
    EXPECT_EQ(FamilyOf(FONTOBJ_pifi(b.get())), u"WenQuanYi Micro Hei Mono");
    // iTTUniq tells faces apart, while iFile tells files apart, so the members differ in the first
    // and share the second.
    EXPECT_NE(a->iTTUniq, b->iTTUniq);
    EXPECT_EQ(a->iFile, b->iFile);
    ULONG size = 0;
    auto* ttc = static_cast<const unsigned char*>(FONTOBJ_pvTrueTypeFontFile(a.get(), &size));
    // A collection starts with the tag ttcf, which shows that member 0 also comes with the whole
    // file and not just its own tables.
    EXPECT_EQ(std::memcmp(ttc, "ttcf", 4), 0);
}

TEST(GdiFontObj, GlyphBitmapsAgreeWithFreeType) {
    Ft ft;
    const std::string path = DejaVu("DejaVuSans.ttf");
    FontPtr font = Realize(path, -37);
    ASSERT_TRUE(font);
    // This buffer backs the FreeType face below and must stay alive until FT_Done_Face.
    std::string file = ReadAll(path);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(ft.lib, reinterpret_cast<const FT_Byte*>(file.data()), static_cast<FT_Long>(file.size()), 0, &face), 0);
    // The size is in 26.6 points, and at 72 dpi a point is a pixel, so 37 * 64 gives 37 pixels per
    // em, the same as the height of -37. A width of 0 means the same as the height.
    FT_Set_Char_Size(face, 0, 37 * 64, 72, 72);
    for (char32_t ch : {U'A', U'g', U'j', U'W', U'.', U'@', U'\u00e9'}) {
        HGLYPH hg = GlyphOfChar(font.get(), ch);
        // Glyph handles are the face's own glyph indices, which is why hg can go straight to
        // FT_Load_Glyph below.
        ASSERT_EQ(hg, FT_Get_Char_Index(face, ch));
        void* pv = nullptr;
        ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &hg, &pv), 1u);
        auto* gd = static_cast<GLYPHDATA*>(pv);
        const GLYPHBITS* gb = gd->gdf.pgb;
        // Both flags matter for a bit-exact match: embedded bitmaps are passed over so the outline
        // is rendered, and hinting is the kind meant for monochrome output.
        ASSERT_EQ(FT_Load_Glyph(face, hg, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO), 0);
        ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO), 0);
        const FT_Bitmap& bm = face->glyph->bitmap;
        EXPECT_EQ(gb->sizlBitmap.cx, static_cast<LONG>(bm.width)) << static_cast<char>(ch);
        EXPECT_EQ(gb->sizlBitmap.cy, static_cast<LONG>(bm.rows));
        EXPECT_EQ(gb->ptlOrigin.x, face->glyph->bitmap_left);
        // FreeType counts bitmap_top upwards from the baseline, while the engine's y grows
        // downwards, hence the sign.
        EXPECT_EQ(gb->ptlOrigin.y, -face->glyph->bitmap_top);
        // FreeType's advance has 6 fraction bits and fxD has 4, so it is divided by 4: 20 pixels
        // are 1280 there and 320 here.
        EXPECT_EQ(gd->fxD, face->glyph->advance.x / 4);
        EXPECT_EQ(gd->hg, hg);
        // Rows in aj are packed to whole bytes, so a glyph 9 pixels wide takes 2 bytes a row.
        // FreeType's pitch may be larger, so rows are compared one at a time, including the unused
        // bits of the last byte.
        size_t rowBytes = (bm.width + 7) / 8;
        for (unsigned r = 0; r < bm.rows; ++r)
            ASSERT_EQ(std::memcmp(gb->aj + rowBytes * r, bm.buffer + bm.pitch * r, rowBytes), 0) << "row " << r;
        // The outline lies where the bitmap is.
        void* pp = nullptr;
        // gb and gd from the first call are still read below, so fetching the outline must leave
        // the bitmap data valid.
        ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_PATHOBJ, 1, &hg, &pp), 1u);
        auto* pd = static_cast<GLYPHDATA*>(pp);
        ASSERT_TRUE(pd->gdf.ppo);
        RECTFX b;
        PATHOBJ_vGetBounds(pd->gdf.ppo, &b);
        // Path bounds are in sixteenths of a pixel. The tolerance allows for a bitmap box on whole
        // pixels around an outline with fractional edges.
        EXPECT_NEAR(b.xLeft / 16.0, gb->ptlOrigin.x, 1.5);
        EXPECT_NEAR(b.yTop / 16.0, gb->ptlOrigin.y, 1.5);
        EXPECT_NEAR(b.yBottom / 16.0, gb->ptlOrigin.y + gb->sizlBitmap.cy, 1.5);
        EXPECT_EQ(pd->fxD, gd->fxD);
    }
    FT_Done_Face(face);
    // TrueType glyph indices have 16 bits, so this handle can't name a glyph, and the call must
    // report no glyphs delivered.
    HGLYPH bad = 999999;
    void* pv = nullptr;
    EXPECT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &bad, &pv), 0u);
    EXPECT_EQ(FONTOBJ_cGetGlyphs(font.get(), 7, 1, &bad, &pv), 0u);
}

TEST(GdiFontObj, MetricsTransformAndIdentities) {
    FontPtr f = Realize(DejaVu("DejaVuSans.ttf"), -40);
    FontPtr same = Realize(DejaVu("DejaVuSans.ttf"), -40);
    FontPtr bigger = Realize(DejaVu("DejaVuSans.ttf"), -80);
    FontPtr mono = Realize(DejaVu("DejaVuSansMono.ttf"), -40);
    ASSERT_TRUE(f && same && bigger && mono);
    // iUniq belongs to a realization: equal for the same face and size, different at another size.
    // iTTUniq depends on the face alone, so 40 and 80 pixels share it and the mono face has its
    // own.
    EXPECT_EQ(f->iUniq, same->iUniq);
    EXPECT_NE(f->iUniq, bigger->iUniq);
    EXPECT_EQ(f->iTTUniq, bigger->iTTUniq);
    EXPECT_NE(f->iTTUniq, mono->iTTUniq);
    EXPECT_TRUE(f->flFontType & FO_TYPE_TRUETYPE);
    const IFIMETRICS* ifi = FONTOBJ_pifi(f.get());
    EXPECT_GE(ifi->cjThis, sizeof(IFIMETRICS));
    EXPECT_EQ(ifi->fwdUnitsPerEm, 2048);
    EXPECT_EQ(ifi->usWinWeight, 400);
    EXPECT_EQ(ifi->jWinCharSet, ANSI_CHARSET);
    // The low two bits hold the pitch; the family in the upper bits is masked off.
    EXPECT_EQ(ifi->jWinPitchAndFamily & 3, VARIABLE_PITCH);
    EXPECT_EQ(FONTOBJ_pifi(mono.get())->jWinPitchAndFamily & 3, FIXED_PITCH);
    EXPECT_GT(ifi->fwdAveCharWidth, 0);
    EXPECT_GT(ifi->fwdWinAscender, 0);
    // The font box is in design units with y upwards, so its top is the larger number.
    EXPECT_GT(ifi->rclFontBox.top, ifi->rclFontBox.bottom);
    EXPECT_EQ(ifi->chLastChar, 0xFF);
    // Notional to device: 40 pixels per em, y down on both sides.
    XFORMOBJ* pxo = FONTOBJ_pxoGetXform(f.get());
    XFORML m;
    XFORMOBJ_iGetXform(pxo, &m);
    EXPECT_FLOAT_EQ(m.eM11, 40.0f / 2048);
    EXPECT_FLOAT_EQ(m.eM22, 40.0f / 2048);
    EXPECT_EQ(m.eM12, 0.0f);
    POINTL em{0, 2048}, out;
    XFORMOBJ_bApplyXform(pxo, XF_LTOFX, 1, &em, &out);
    // XF_LTOFX returns sixteenths of a pixel: 2048 units * 40 / 2048 = 40 pixels, which is 640.
    EXPECT_EQ(out.y, 40 * 16);
    FONTINFO info{};
    FONTOBJ_vGetInfo(f.get(), sizeof info, &info);
    EXPECT_EQ(info.cjThis, sizeof(FONTINFO));
    EXPECT_EQ(info.cGlyphsSupported, FONTOBJ_cGetAllGlyphHandles(f.get(), nullptr));
    // An em square of 40 x 40 at one bit per pixel takes 200 bytes, and the largest glyph must
    // need more than that.
    EXPECT_GT(info.cjMaxGlyph1, 40u * 40 / 8);
    std::vector<HGLYPH> all(info.cGlyphsSupported);
    EXPECT_EQ(FONTOBJ_cGetAllGlyphHandles(f.get(), all.data()), info.cGlyphsSupported);
    // Handles run from 0 without gaps, so the last one is the count less one.
    EXPECT_EQ(all.back(), info.cGlyphsSupported - 1);
    FD_GLYPHSET* gs = FONTOBJ_pfdg(f.get());
    ASSERT_TRUE(gs);
    bool foundA = false;
    // Each run covers cGlyphs consecutive characters from wcLow, and phg is indexed by the
    // distance from wcLow. The upper bound is exclusive.
    const WCRUN* runs = gs->awcrun;
    for (ULONG r = 0; r < gs->cRuns; ++r)
        if (runs[r].wcLow <= u'A' && u'A' < runs[r].wcLow + runs[r].cGlyphs)
            foundA = runs[r].phg[u'A' - runs[r].wcLow] == GlyphOfChar(f.get(), U'A');
    EXPECT_TRUE(foundA);
    // Cell height: ascender plus descender fill the requested height.
    FontPtr cell = Realize(DejaVu("DejaVuSans.ttf"), 50);
    LONG asc, desc;
    FontVerticalMetrics(cell.get(), &asc, &desc);
    EXPECT_NEAR(asc + desc, 50, 1);
    // Bad requests fail cleanly.
    EXPECT_FALSE(Realize("/no/such/font.ttf", -20));
    // A size far out of range has to give an empty pointer, just like a missing file.
    EXPECT_FALSE(Realize(DejaVu("DejaVuSans.ttf"), -100000));
    EXPECT_EQ(FONTOBJ_pifi(nullptr), nullptr);
    EXPECT_EQ(FONTOBJ_pvTrueTypeFontFile(nullptr, nullptr), nullptr);
}

TEST(GdiFontObj, GrayGlyphsAndSimulations) {
    FontSpec s;
    s.path = DejaVu("DejaVuSans.ttf");
    s.height = -30;
    s.gray = true;
    FontPtr gray = RealizeFont(s);
    ASSERT_TRUE(gray);
    HGLYPH hg = GlyphOfChar(gray.get(), U'O');
    void* pv = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(gray.get(), FO_GLYPHBITS, 1, &hg, &pv), 1u);
    const GLYPHBITS* gb = static_cast<GLYPHDATA*>(pv)->gdf.pgb;
    int partial = 0;
    // Gray glyphs take one byte per pixel with no row padding, so a single index runs over the
    // whole bitmap.
    for (LONG i = 0; i < gb->sizlBitmap.cx * gb->sizlBitmap.cy; ++i) partial += gb->aj[i] > 0 && gb->aj[i] < 255;
    EXPECT_GT(partial, 0);   // 8-bit coverage, not just on and off
    FontSpec b = s;
    b.gray = false;
    // Realized before the simulation flags are set, so plain and bold differ in nothing but those
    // flags.
    FontPtr plain = RealizeFont(b);
    b.simBold = true;
    b.simItalic = true;
    FontPtr bold = RealizeFont(b);
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->flFontType & (FO_SIM_BOLD | FO_SIM_ITALIC), static_cast<FLONG>(FO_SIM_BOLD | FO_SIM_ITALIC));
    EXPECT_NE(bold->iUniq, plain->iUniq);
    // hg came from the gray font, but all three use the same file and so the same glyph indices.
    // Emboldening must also widen the advance.
    EXPECT_GT(GlyphAdvance(bold.get(), hg), GlyphAdvance(plain.get(), hg));
}

TEST(GdiStrObj, PositionsEnumerationAndCodePage) {
    FontPtr f = Realize(DejaVu("DejaVuSansMono.ttf"), -32);
    ASSERT_TRUE(f);
    std::u16string text(100, u'x');
    StringSpec ss;
    ss.font = f.get();
    ss.text = text.data();
    ss.count = 100;
    ss.origin = POINTL{10, 50};
    // Without stored positions pgp stays null, and the enumeration has to work them out from the
    // origin and ulCharInc.
    ss.positions = false;
    StrPtr s = CreateString(ss);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->pgp, nullptr);
    EXPECT_EQ(s->cGlyphs, 100u);
    EXPECT_EQ(s->flAccel & (SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL), static_cast<FLONG>(SO_FLAG_DEFAULT_PLACEMENT | SO_HORIZONTAL));
    EXPECT_GT(s->ulCharInc, 0u);   // a fixed-pitch font at a whole-pixel advance
    EXPECT_EQ(STROBJ_dwGetCodePage(s.get()), 1252u);
    ULONG total = 0, batches = 0;
    LONG lastX = -1;
    // Rewinds the string, so the loop below begins at the first glyph.
    STROBJ_vEnumStart(s.get());
    BOOL more;
    do {
        ULONG c = 0;
        GLYPHPOS* gp = nullptr;
        // FALSE comes together with the last batch, not after it, so the glyphs are handled before
        // the result is tested. lastX lives outside the loop so that the order is checked across
        // batches too.
        more = STROBJ_bEnum(s.get(), &c, &gp);
        for (ULONG i = 0; i < c; ++i) {
            EXPECT_GT(gp[i].ptl.x, lastX);
            EXPECT_EQ(gp[i].ptl.y, 50);
            EXPECT_EQ(gp[i].hg, GlyphOfChar(f.get(), U'x'));
            ASSERT_TRUE(gp[i].pgdf && gp[i].pgdf->pgb);
            lastX = gp[i].ptl.x;
        }
        total += c;
        ++batches;
    } while (more);
    EXPECT_EQ(total, 100u);
    EXPECT_GT(batches, 1u);
    // The hundredth glyph lies 99 increments past the origin; an increment of 20 would put it at
    // 10 + 1980 = 1990.
    EXPECT_EQ(lastX, 10 + 99 * static_cast<LONG>(s->ulCharInc));
    EXPECT_EQ(StringAdvance(f.get(), text.data(), 100, false), 100 * static_cast<LONG>(s->ulCharInc));
    // Given advances, glyph indices and a rotated font.
    LONG dx[3] = {40, 50, 60};
    // With glyphIndices set, these are glyph handles and not characters.
    const char16_t glyphs[3] = {36, 37, 38};
    StringSpec gs;
    gs.font = f.get();
    gs.text = glyphs;
    gs.count = 3;
    gs.glyphIndices = true;
    gs.dx = dx;
    StrPtr g = CreateString(gs);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->flAccel & SO_GLYPHINDEX_TEXTOUT);
    EXPECT_FALSE(g->flAccel & SO_FLAG_DEFAULT_PLACEMENT);
    // The first two advances place the third glyph: 40 + 50 = 90. The last advance, 60, moves no
    // glyph here.
    EXPECT_EQ(g->pgp[2].ptl.x, 90);
    EXPECT_EQ(g->pgp[1].hg, 37u);
    ULONG c = 0;
    GLYPHPOS* gp = nullptr;
    EXPECT_FALSE(STROBJ_bEnum(g.get(), &c, &gp));   // positions given: one batch
    EXPECT_EQ(c, 3u);
    FontPtr up = Realize(DejaVu("DejaVuSans.ttf"), -32, 0, 900);
    StringSpec us;
    us.font = up.get();
    us.text = u"abc";
    us.count = 3;
    us.origin = POINTL{100, 300};
    StrPtr u = CreateString(us);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->flAccel & (SO_VERTICAL | SO_REVERSED), static_cast<FLONG>(SO_VERTICAL | SO_REVERSED));
    // Device y grows downwards, so text running up the page has falling y and keeps x at the
    // origin.
    EXPECT_LT(u->pgp[2].ptl.y, u->pgp[0].ptl.y);
    EXPECT_EQ(u->pgp[2].ptl.x, 100);
    // Text drawn up the page stays in its box.
    Bitmap bm(300, 400, BMF_1BPP);
    // Paper is 1 and ink is 0, so the fill must come before drawing for the counts of 0 to mean
    // ink.
    bm.fill(1);
    BrushPtr ink = rx::gdi::CreateSolidBrush(0);
    // No clip object is passed, so any ink outside the string's box would land on the bitmap and
    // be counted.
    ASSERT_TRUE(EngTextOut(bm.so(), u.get(), up.get(), nullptr, nullptr, nullptr, ink.get(), nullptr, nullptr, 0x0D0D));
    EXPECT_GT(bm.count(0), 50);
    // Equal counts for the whole bitmap and the box mean no ink fell outside it. The origin leaves
    // room for the box on the bitmap, since count does not clip.
    EXPECT_EQ(bm.count(0), bm.count(0, u->rclBkGround));
    EXPECT_FALSE(CreateString(StringSpec{}));
}

TEST(GdiFontRegistry, MatchesInstalledFaces) {
    std::vector<FontFile> fonts = InstalledFonts();
    // The expectations below need the DejaVu and WenQuanYi fonts installed on the machine.
    ASSERT_GE(fonts.size(), 14u);
    auto m = MatchFont(u"Arial", FW_BOLD, false);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->file.family, u"DejaVu Sans");
    EXPECT_EQ(m->file.weight, 700);
    // A real bold face exists for the substitute, so nothing is simulated.
    EXPECT_FALSE(m->simBold);
    // Family names match regardless of case.
    m = MatchFont(u"courier new", FW_NORMAL, true);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->file.family, u"DejaVu Sans Mono");
    EXPECT_TRUE(m->file.italic);
    m = MatchFont(u"DejaVu Serif", FW_HEAVY, false);
    // The heaviest face of the family is 700, so a request for 900 settles for it.
    EXPECT_EQ(m->file.weight, 700);
    m = MatchFont(u"WenQuanYi Micro Hei", FW_BOLD, true);
    ASSERT_TRUE(m);
    // This family has no bold or italic face, so both styles are left to simulation.
    EXPECT_TRUE(m->simBold);
    EXPECT_TRUE(m->simItalic);
    // When the family is unknown, the character set and pitch decide: Japanese and fixed pitch
    // lead to member 1 of the collection.
    m = MatchFont(u"No Such Family", FW_NORMAL, false, SHIFTJIS_CHARSET, FIXED_PITCH);
    EXPECT_EQ(m->file.family, u"WenQuanYi Micro Hei Mono");
    EXPECT_EQ(m->file.faceIndex, 1);
    m = MatchFont(u"", FW_NORMAL, false, ANSI_CHARSET, VARIABLE_PITCH | FF_ROMAN);
    EXPECT_EQ(m->file.family, u"DejaVu Serif");
    // The scan finds faces beyond the fixed table.
    bool condensed = false;
    for (const FontFile& f : fonts) condensed |= f.family == u"DejaVu Sans Condensed";
    EXPECT_TRUE(condensed);
}
