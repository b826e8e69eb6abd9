// The graphics-state cache: what each sequence of setter calls writes, the
// colour space and solid colours, the character state, and the clip cache.
#include <functional>

#include "vectorfixture.h"

using namespace vectest;

namespace {

// Checks that the graphics-state cache writes an operator only when a value really changes.
// Setters are called on pdev, Ops() then returns and consumes what they wrote, and the result is
// compared with the expected operators and with pdev->cgs. StateTest covers the plain setters,
// fonts, palettes and solid colours; ClipTest covers clip objects, which can be recognised by
// their id or by a stored copy of their path. Tests depend on call order, because what one call
// leaves in the cache decides whether the next one writes.
class StateTest : public Vector {};

using Names = std::vector<std::string>;

struct SeqCase {
    const char* name;
    std::function<void(XLPDEV*)> run;
    // Operators expected in this exact order; an empty list means the calls must write nothing.
    Names ops;
};

TEST_F(StateTest, SetterSequences) {
    const SeqCase cases[] = {
        {"pen width 0 twice after the page start", [](XLPDEV* p) { CGS_SetPenWidth(p, 0); CGS_SetPenWidth(p, 0); }, {}},
        {"negative width is its absolute value", [](XLPDEV* p) { CGS_SetPenWidth(p, -3); CGS_SetPenWidth(p, 3); }, {"SetPenWidth"}},
        {"page defaults write nothing", [](XLPDEV* p) { CGS_Reset(p); }, {}},
        {"invalidation, then reset",
         [](XLPDEV* p) {
             // After invalidation no cached value can be relied on, so the reset has to send its
             // defaults again, though the row above shows the same reset silent on a fresh page.
             CGS_Invalidate(p);
             CGS_Reset(p);
         },
         {"SetFillMode", "SetPenWidth", "SetLineJoin", "SetLineCap", "SetMiterLimit", "SetLineDash", "SetBrushSource",
          "SetPenSource"}},
        {"reset sends back a changed ROP and transparency",
         [](XLPDEV* p) {
             // Both values differ from the page defaults, so each is written twice: once here and
             // once when the reset restores it.
             CGS_SetROP(p, 0xCC);
             CGS_SetPaintTxMode(p, 2);
             CGS_Reset(p);
         },
         {"SetROP", "SetPaintTxMode", "SetROP", "SetPaintTxMode"}},
        {"solid line when already solid", [](XLPDEV* p) { CGS_SetLineDash_NT4(p, nullptr, 0, 0); }, {}},
        {"same dash twice",
         [](XLPDEV* p) {
             // The second call matches in values and offset and is silent. The third differs only
             // in its offset, 2 instead of 1, and is written; the last returns to a solid line.
             USHORT d[] = {5, 6};
             CGS_SetLineDash_NT4(p, d, 2, 1);
             CGS_SetLineDash_NT4(p, d, 2, 1);
             CGS_SetLineDash_NT4(p, d, 2, 2);
             CGS_SetLineDash_NT4(p, nullptr, 0, 0);
         },
         {"SetLineDash", "SetLineDash", "SetLineDash"}},
        {"miter limit below 1 is 1", [](XLPDEV* p) { CGS_SetMiterLimit_NT4(p, 0); CGS_SetMiterLimit_NT4(p, 1); }, {"SetMiterLimit"}},
        {"null sources once",
         [](XLPDEV* p) {
             // Brush and pen are cached apart, so a null brush does not suppress the first null
             // pen.
             CGS_SetBrushSource_Null_NT4(p);
             CGS_SetBrushSource_Null_NT4(p);
             CGS_SetPenSource_Null_NT4(p);
             CGS_SetPenSource_Null_NT4(p);
         },
         {"SetBrushSource", "SetPenSource"}},
        {"pattern source by id",
         [](XLPDEV* p) {
             CGS_SetBrushSource_Patt_NT4(p, 10);
             CGS_SetBrushSource_Patt_NT4(p, 10);
             CGS_SetBrushSource_Patt_NT4(p, 11);
         },
         {"SetBrushSource", "SetBrushSource"}},
        {"class 1.1 has no character attributes",
         [](XLPDEV* p) {
             // The protocol class is changed before the setter runs, since the setter has to drop
             // the call for this class.
             p->rdm.wProtocolClass = XL_PROTOCOL_1_1;
             CGS_SetCharAttributes(p, 1);
         },
         {}},
        {"character attributes in class 2.0", [](XLPDEV* p) { CGS_SetCharAttributes(p, 1); CGS_SetCharAttributes(p, 1); },
         {"SetCharAttributes"}},
        {"angle and scale again after a shear",
         [](XLPDEV* p) {
             // Angle 0 and scale 1 are already in force at the page start and write nothing. The
             // shear makes both count as unknown, so each is sent once more and after that is
             // silent again.
             CGS_SetCharAngle(p, 0);
             CGS_SetCharScale(p, 1.0f);
             CGS_SetCharShear(p, 0.2f, 0.0f);
             CGS_SetCharScale(p, 1.0f);
             CGS_SetCharAngle(p, 0);
             CGS_SetCharScale(p, 1.0f);
             CGS_SetCharAngle(p, 0);
         },
         {"SetCharShear", "SetCharScale", "SetCharAngle"}},
        {"no re-send with feature bit 0x40 clear",
         [](XLPDEV* p) {
             // 0xBF has every bit but 0x40 set. The shear then leaves the cached angle and scale
             // valid.
             p->core.bFeatures = 0xBF;
             CGS_SetCharShear(p, 0.2f, 0.0f);
             CGS_SetCharAngle(p, 0);
             CGS_SetCharScale(p, 1.0f);
         },
         {"SetCharShear"}},
        {"font once, then cleared without writing",
         [](XLPDEV* p) {
             CGS_SetFont(p, "Courier", -1, 12.0, 629);
             CGS_SetFont(p, "Courier", -1, 12.0, 629);
             // An empty name only forgets the cached font. The same Courier call after it must
             // therefore write again, which gives two operators for four calls.
             CGS_SetFont(p, "", 0, 0.0, 0);
             CGS_SetFont(p, "Courier", -1, 12.0, 629);
         },
         {"SetFont", "SetFont"}},
        {"sub-mode", [](XLPDEV* p) { CGS_SetCharSubMode(p, 0); CGS_SetCharSubMode(p, 1); }, {"SetCharSubMode"}},
    };
    for (const SeqCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh page; otherwise values cached by the previous case would
        // change what is written.
        Restart();
        c.run(pdev.get());
        pxltok::Result r = Ops();
        EXPECT_TRUE(r.ok()) << r.Errors();
        EXPECT_EQ(r.Names(), c.ops);
    }
}

TEST_F(StateTest, DashOfSixtyValuesSendsFifty) {
    std::vector<USHORT> d(60);
    // The values run from 1 to 60, so a last value of 50 below proves that the first fifty are
    // kept in order and the tail is dropped.
    for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<USHORT>(i + 1);
    ASSERT_TRUE(CGS_SetLineDash_NT4(pdev.get(), d.data(), 60, 0));
    pxltok::Result r = Ops();
    ASSERT_EQ(r.ops.size(), 1u);
    const pxltok::Value* v = r.ops[0].Get("LineDashStyle");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->v.size(), 50u);
    EXPECT_EQ(v->v.back(), 50);
    // The cache must hold the shortened count, matching what the printer was sent.
    EXPECT_EQ(pdev->cgs.cDash, 50u);
}

TEST_F(StateTest, LongFontNameIsKeptTo31Characters) {
    std::string name(40, 'A');
    ASSERT_TRUE(CGS_SetFont(pdev.get(), name.c_str(), -1, 10.0, 0));
    EXPECT_EQ(std::string(pdev->cgs.szFontName), std::string(31, 'A'));
    pxltok::Result r = Ops();
    ASSERT_EQ(r.ops.size(), 1u);
    EXPECT_EQ(r.ops[0].Get("FontName")->Bytes(), std::string(31, 'A'));
    // The same long name again is recognised.
    CGS_SetFont(pdev.get(), name.c_str(), -1, 10.0, 0);
    EXPECT_TRUE(Ops().ops.empty());
}

// ---- colour -----------------------------------------------------------------------------------

BOOL InvertColors(FRONTPDEV*, ULONG* pul, ULONG c, ULONG_PTR) {
    // Inverts in place and clears the top byte: 0x336699 becomes 0xCC9966.
    for (ULONG i = 0; i < c; ++i) pul[i] = ~pul[i] & 0xFFFFFF;
    return TRUE;
}

TEST_F(StateTest, ColorSpaceRefusesAnInconsistentPalette) {
    ULONG pal[3] = {0, 0xFFFFFF, 0x0000FF};
    // One bit a pixel can address two colours, so three entries are too many. The next one claims
    // two entries without a palette pointer.
    COLORSP tooMany{CSP_RGB, 1, 3, pal};
    COLORSP noPalette{CSP_RGB, 8, 2, nullptr};
    EXPECT_FALSE(CGS_SetColorSpace_NT4(pdev.get(), &tooMany));
    EXPECT_FALSE(CGS_SetColorSpace_NT4(pdev.get(), &noPalette));
    EXPECT_TRUE(Ops().ops.empty());
    // A refused call must leave the cached colour space as it was: 24 bits and no palette.
    EXPECT_EQ(pdev->cgs.dwBits, 24u);
    EXPECT_EQ(pdev->cgs.cEntries, 0u);

    COLORSP ok{CSP_RGB, 1, 2, pal};
    ASSERT_TRUE(CGS_SetColorSpace_NT4(pdev.get(), &ok));
    pxltok::Result r = Ops();
    ASSERT_EQ(r.ops.size(), 1u);
    EXPECT_EQ(r.ops[0].Get("PaletteData")->Bytes(), std::string("\0\0\0\xFF\xFF\xFF", 6));
    ASSERT_TRUE(CGS_SetColorSpace_NT4(pdev.get(), &ok));
    EXPECT_TRUE(Ops().ops.empty());
}

TEST_F(StateTest, GrayPaletteOnMonochrome) {
    ULONG pal[2] = {0x000000FF, 0x00FFFFFF};   // red, white
    // A gray space sends one byte an entry. The weights 30, 59 and 11 add up to 100, so white
    // stays at 255.
    COLORSP cs{CSP_GRAY, 1, 2, pal};
    ASSERT_TRUE(CGS_SetColorSpace_NT4(pdev.get(), &cs));
    pxltok::Result r = Ops();
    ASSERT_EQ(r.ops.size(), 1u);
    EXPECT_EQ(r.ops[0].Get("PaletteData")->Bytes(), std::string("\x4C\xFF", 2));   // 30 x 255 / 100 = 76
}

struct SolidCase {
    const char* name;
    short color;          // dmColor
    bool mapping;
    ULONG in;
    const char* attr;
    std::vector<double> want;
};

TEST_F(StateTest, SolidColoursOnColourAndMonochromeDevices) {
    // Red is the low byte, so 0x336699 is sent as 0x99, 0x66, 0x33. The last row shows that
    // mapping comes before the gray conversion: red inverts to cyan, and 70 x 255 / 100 = 178,
    // while inverting the gray value 76 would give 179.
    const SolidCase cases[] = {
        {"colour, no mapping", 2, false, 0x00336699, "RGBColor", {0x99, 0x66, 0x33}},
        {"colour, inverting mapping", 2, true, 0x00336699, "RGBColor", {0x66, 0x99, 0xCC}},
        {"mono, no mapping", 1, false, 0x000000FF, "GrayLevel", {76}},
        {"mono, inverting mapping", 1, true, 0x000000FF, "GrayLevel", {(30 * 0 + 59 * 255 + 11 * 255) / 100}},
    };
    for (const SolidCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        pdev->rdm.dmPublic.dmColor = c.color;
        // The callback is installed in all cases; this switch alone decides whether it is used.
        pdev->ulColorMapping = c.mapping;
        pdev->core.cb.pfnMapColors = InvertColors;
        ASSERT_TRUE(CGS_SetBrushSource_Solid_NT4(pdev.get(), c.in));
        // The repeat must be silent, and the pen after it must still be written although the brush
        // already has that colour.
        ASSERT_TRUE(CGS_SetBrushSource_Solid_NT4(pdev.get(), c.in));
        ASSERT_TRUE(CGS_SetPenSource_Solid_NT4(pdev.get(), c.in));
        pxltok::Result r = Ops();
        ASSERT_EQ(r.Names(), (Names{"SetBrushSource", "SetPenSource"}));
        for (const auto& op : r.ops) {
            const pxltok::Value* v = op.Get(c.attr);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->v, c.want);
        }
    }
}

// ---- clip -------------------------------------------------------------------------------------

class ClipTest : public Vector {
protected:
    const RECTL page{0, 0, 5000, 6600};

    // Two overlapping rectangles joined into one stepped outline, which cannot be sent as a single
    // rectangle. A shift moves the left edge of the first and the right edge of the second, so the
    // path changes as well as the id.
    rx::gdi::ClipPtr ComplexClip(LONG shift = 0) {
        rx::gdi::Region a(RECTL{100 + shift, 100, 400, 400});
        rx::gdi::Region b(RECTL{300, 300, 900 + shift, 700});
        return rx::gdi::CreateClip(rx::gdi::Region::Combine(a, b, rx::gdi::Region::Op::Or), &page);
    }
    // Counts the clip paths written since the last read. It consumes the output, so calling it
    // twice in a row gives 0 the second time.
    int PathsWritten() { return static_cast<int>(Ops().All("SetClipReplace").size()); }
};

TEST_F(ClipTest, SameComplexClipIsWrittenOnce) {
    auto clip = ComplexClip();
    ASSERT_EQ(clip->iDComplexity, DC_COMPLEX);
    ASSERT_NE(clip->iUniq, 0u);
    ASSERT_TRUE(xl_HandleClip(pdev.get(), clip.get(), nullptr));
    pxltok::Result r = Ops();
    ASSERT_TRUE(r.ok()) << r.Errors();
    EXPECT_EQ(r.Names().front(), "NewPath");
    EXPECT_EQ(r.Names().back(), "SetClipReplace");
    ASSERT_TRUE(xl_HandleClip(pdev.get(), clip.get(), nullptr));
    EXPECT_EQ(PathsWritten(), 0);
}

TEST_F(ClipTest, IdenticalPathUnderAnotherIdIsWrittenOnce) {
    auto clip = ComplexClip();
    ASSERT_TRUE(xl_HandleClip(pdev.get(), clip.get(), nullptr));
    EXPECT_EQ(PathsWritten(), 1);
    // With a new id only the stored copy of the path can show that the clip is unchanged.
    clip->iUniq += 1000;
    ASSERT_TRUE(xl_HandleClip(pdev.get(), clip.get(), nullptr));
    EXPECT_EQ(PathsWritten(), 0);
    // A different path is written.
    auto other = ComplexClip(5);
    ASSERT_TRUE(xl_HandleClip(pdev.get(), other.get(), nullptr));
    EXPECT_EQ(PathsWritten(), 1);
}

TEST_F(ClipTest, ClipWithoutIdIsWrittenEveryTime) {
    auto clip = ComplexClip();
    // An id of 0 rules out recognition altogether: even the identical path must be written on each
    // call.
    clip->iUniq = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(xl_HandleClip(pdev.get(), clip.get(), nullptr));
        EXPECT_EQ(PathsWritten(), 1);
    }
}

TEST_F(ClipTest, ClipPathOverOneMegabyteIsWrittenEveryTime) {
    // A staircase of 34,000 rows: its outline has two corners a row on
    // each side, so the copy of its path passes 1 MB.
    rx::gdi::Region stairs;
    // Each run is shifted from the one above, so no two rows merge. That makes 34,000 x 4 =
    // 136,000 corners; as pairs of 32-bit coordinates they take 1,088,000 bytes, against 1,048,576
    // in 1 MB.
    for (LONG y = 0; y < 34000; ++y) stairs.appendRow(y, {{y % 2000, y % 2000 + 50}});
    // The usual page is 6600 high and would cut the staircase short.
    const RECTL tall{0, 0, 5000, 40000};
    auto clip = rx::gdi::CreateClip(stairs, &tall);
    ASSERT_EQ(clip->iDComplexity, DC_COMPLEX);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(xl_HandleClip(pdev.get(), clip.get(), nullptr));
        clip->iUniq += 1;   // a new id each time: only the copy could recognise it
        EXPECT_EQ(PathsWritten(), 1);
    }
    EXPECT_EQ(pdev->cgs.clipPath.pbData, nullptr);
}

TEST_F(ClipTest, RectangleClips) {
    auto clip = rx::gdi::CreateClip(rx::gdi::Region(RECTL{100, 200, 300, 400}), &page);
    ASSERT_EQ(clip->iDComplexity, DC_RECT);
    ASSERT_TRUE(xl_HandleClip(pdev.get(), clip.get(), nullptr));
    pxltok::Result r = Ops();
    ASSERT_EQ(r.Names(), Names{"SetClipRectangle"});
    EXPECT_EQ(r.ops[0].Get("BoundingBox")->v, (std::vector<double>{100, 200, 300, 400}));
    ASSERT_TRUE(xl_HandleClip(pdev.get(), clip.get(), nullptr));
    EXPECT_TRUE(Ops().ops.empty());

    // A bound strictly inside stays, and the printer clips to the page.
    RECTL bound{150, 250, 250, 350};
    // The bound is both input and output: the caller limits its drawing to it, so the printer
    // needs only the page clip.
    ASSERT_TRUE(xl_HandleClip(pdev.get(), clip.get(), &bound));
    EXPECT_EQ(bound.left, 150);
    EXPECT_EQ(bound.bottom, 350);
    EXPECT_EQ(Ops().Names(), Names{"SetClipToPage"});
    // A bound that reaches out is cut to the clip; one outside becomes empty.
    RECTL wide{50, 250, 250, 450};
    ASSERT_TRUE(xl_HandleClip(pdev.get(), clip.get(), &wide));
    EXPECT_EQ(wide.left, 100);
    EXPECT_EQ(wide.bottom, 400);
    RECTL away{1000, 1000, 1100, 1100};
    ASSERT_TRUE(xl_HandleClip(pdev.get(), clip.get(), &away));
    EXPECT_EQ(away.right, 0);
    // Neither call writes anything, because the page clip from the first bound is still in force.
    EXPECT_TRUE(Ops().ops.empty());

    // No clip object: the page, written once.
    ASSERT_TRUE(xl_HandleClip(pdev.get(), clip.get(), nullptr));
    ASSERT_TRUE(xl_HandleClip(pdev.get(), nullptr, nullptr));
    ASSERT_TRUE(xl_HandleClip(pdev.get(), nullptr, nullptr));
    EXPECT_EQ(Ops().Names(), (Names{"SetClipRectangle", "SetClipToPage"}));
}

TEST_F(ClipTest, ResetClipsToThePage) {
    auto clip = ComplexClip();
    ASSERT_TRUE(xl_HandleClip(pdev.get(), clip.get(), nullptr));
    Take();
    ASSERT_TRUE(CGS_Reset(pdev.get()));
    // The other attributes still have their defaults, so the clip is all that the reset writes.
    EXPECT_EQ(Ops().Names(), Names{"SetClipToPage"});
    EXPECT_EQ(pdev->cgs.ulClipKind, static_cast<ULONG>(CGSC_PAGE));
    // After the reset the same clip object is written again.
    ASSERT_TRUE(xl_HandleClip(pdev.get(), clip.get(), nullptr));
    EXPECT_EQ(PathsWritten(), 1);
}

}  // namespace
