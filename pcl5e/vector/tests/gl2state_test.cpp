// HP-GL/2 graphics state: the formatter, Polyline Encoded output, the
// cached setters, line attributes and styles, and the page defaults.
#include <gtest/gtest.h>

#include "vecfixture.h"

using namespace vectest;

namespace {

// Checks the HP-GL/2 and PCL text that the state setters write, and the cached values that let
// them skip repeats. Each test starts a page on a device, calls setters on its gl2 state and
// drains the text with Take, which hands over only what was written since the last drain. The
// order of calls therefore matters: caches and the current language mode carry over from one call
// to the next within a page. Longer instruction lists are compared after tokenizing, while short
// ones are compared byte for byte.
class Pcl5VecGl2State : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Take names no device, so text left by an earlier test is drained before this page
        // starts.
        Take();
        dev.StartPage();
        pi = &dev.pdev->gl2;
    }
    Device dev;
    PCLINFO* pi = nullptr;
};

TEST_F(Pcl5VecGl2State, PageDefaultsAreWrittenInOrder)
{
    // A separate device lets the test run InitPclinfo and SetPclinfo by hand and see the defaults
    // they write.
    Device d;
    d.pdev->cPages = 1;
    InitPclinfo(&d.pdev->gl2, d.pdev.get());
    Take();
    SetPclinfo(&d.pdev->gl2, d.pdev.get());
    // The pen width .0423 is one dot at 600 dpi in millimetres (25.4 / 600). The text ends in PCL
    // mode after the \x1b%1A switch, so the next HP-GL/2 command has to switch back.
    EXPECT_EQ(Take(), "\x1b%1BPU;TR0PW.0423,1LA1,1LA2,1LA3,5LTFTSVACMC;IWLO21"
                      "\x1b%1A\x1b*v1N\x1b*v1O\x1b*l252O");
    EXPECT_EQ(d.pdev->gl2.sActive, 1);
    EXPECT_EQ(d.pdev->gl2.cyRender, 6600);
    // Raster output selects opaque source and pattern instead.
    d.pdev->rdm.sGraphicsMode = OUTPUT_RASTER;
    SetPclinfo(&d.pdev->gl2, d.pdev.get());
    std::string s = Take();
    // Compared with the first string, the two *v values change from 1 to 0 and the ROP stays 252.
    EXPECT_NE(s.find("\x1b*v0N\x1b*v0O\x1b*l252O"), std::string::npos) << s;
    // Creating an overlay writes nothing but still resets the caches.
    d.pdev->rdm.bOverlayMode = OVERLAY_CREATE;
    SetPclinfo(&d.pdev->gl2, d.pdev.get());
    EXPECT_EQ(Take(), "");
    // A width of -1 marks the cache as unknown, so the next PW is written whatever its value.
    EXPECT_EQ(d.pdev->gl2.sPW, -1);
    FreePclinfo(&d.pdev->gl2);
}

TEST_F(Pcl5VecGl2State, FormatterConversions)
{
    // %m turns dots into millimetres with four decimals and no leading zero: 1 gives .0423 and 600
    // gives 25.4000. A null %s adds nothing, and the width in %5d adds no padding.
    PCL_command(pi, "A%m;B%m;C%n;D%ld;E%s%s;F%c%%G%5d;", LONG{1}, LONG{600}, LONG{0}, LONG{-7}, "xy",
                static_cast<const char*>(nullptr), 'Q', LONG{42});
    EXPECT_EQ(Take(), "\x1b%1BA.0423;B25.4000;C0;D-7;Exy;FQ%G42;");
    PCL_command(pi, "%n,%w", LONG{600}, LONG{0});
    // 600 dots are one inch, which is 1016 plotter units. There is no \x1b%1B because the mode is
    // already HP-GL/2.
    EXPECT_EQ(Take(), "1016,8.5000");
    // An unknown conversion ends the command.
    PCL_command(pi, "AB%qCD", LONG{1});
    EXPECT_EQ(Take(), "AB");
    // Mode switches only when the mode changes.
    ESC_command(pi, "\x1b*v%dT", LONG{4});
    ESC_command(pi, "\x1b*v%dT", LONG{5});
    PCL_command(pi, "PU");
    EXPECT_EQ(Take(), "\x1b%1A\x1b*v4T\x1b*v5T\x1b%1BPU");
}

TEST_F(Pcl5VecGl2State, PolylineEncodedNumbers)
{
    POINTL pt{100, 50};
    MovePen(pi, &pt);
    std::string s = Take();
    // Each number is doubled, with the sign in bit 0, and sent as base-64 digits, lowest first;
    // the last digit is based at 191, the others at 63. For x = 100, 200 is 3 * 64 + 8, hence 63 +
    // 8 and then 191 + 3. The y value is flipped: 6600 - 50 = 6550.
    EXPECT_EQ(s, std::string("\x1b%1BPE=<") + static_cast<char>(63 + 8) + static_cast<char>(191 + 3) +
                     EncodePENumber(6550) + ";");
    EXPECT_EQ(pi->xPen, 100);
    // The cached position stays in surface coordinates; only the written y is flipped.
    EXPECT_EQ(pi->yPen, 50);
    LONG neg[2] = {-1, 0};
    PE_command(pi, nullptr, neg, 0);
    // -1 becomes 2 * 1 + 1 = 3, sent as 191 + 3 = 194. Flags of 0 leave out both PE and the
    // semicolon.
    EXPECT_EQ(Take(), std::string() + static_cast<char>(194) + static_cast<char>(191));
    // Round trip of numbers around the digit boundaries.
    for (long n : {0L, 1L, -1L, 31L, 32L, -32L, 2047L, 2048L, -2048L, 65535L, -70000L, 1L << 30}) {
        // 31 doubles to 62 and fits one digit, while 32 doubles to 64 and needs two; 2047 and 2048
        // straddle the step to three. Doubling 1 << 30 gives 2^31, which no longer fits a signed
        // 32-bit value.
        LONG a[2] = {static_cast<LONG>(n), static_cast<LONG>(-n)};
        PE_command(pi, "=", a, 3);
        auto v = Tokenize(Take());
        ASSERT_EQ(v.size(), 1u);
        auto pts = DecodePE(v[0].args);
        ASSERT_EQ(pts.size(), 1u);
        EXPECT_TRUE(pts[0].absolute);
        EXPECT_FALSE(pts[0].penUp);
        EXPECT_EQ(pts[0].x, n);
        EXPECT_EQ(pts[0].y, -n);
    }
}

TEST_F(Pcl5VecGl2State, SettersWriteOnlyChanges)
{
    struct Case {
        const char* name;
        void (*call)(PCLINFO*);
        const char* expected;
    };
    // In these rows, width 0 is cached as 1, so the PW 1 after it is silent. TR caches -1 and 5 as
    // the same state, and MC mode 0 ignores the ROP when comparing.
    const Case cases[] = {
        {"PW twice", [](PCLINFO* p) { PW_command(p, 3); PW_command(p, 3); }, "PW.1270,1"},
        {"PW 0 is 1 dot", [](PCLINFO* p) { PW_command(p, 5); PW_command(p, 0); PW_command(p, 1); }, "PW.2116,1PW.0423,1"},
        {"LA3 float compare",
         [](PCLINFO* p) { LA_command(p, 3, 6.0f); LA_command(p, 3, 6.0f); LA_command(p, 3, 6.5f); },
         "LA3,6LA3,6"},
        {"LA caps and joins",
         [](PCLINFO* p) {
             LA_command(p, 1, 0); LA_command(p, 1, 1); LA_command(p, 2, 0); LA_command(p, 2, 1);
             LA_command(p, 2, 1);
         },
         "LA1,4LA1,2LA2,4LA2,5"},
        {"FT21 options", [](PCLINFO* p) { FT_command(p, 21, 7); FT_command(p, 21, 3); }, "FT21,6FT21,3"},
        {"FT1 compares type only", [](PCLINFO* p) { FT_command(p, 22, 4); FT_command(p, 1, 0); FT_command(p, 1, 3); },
         "FT22,4FT"},
        {"SV", [](PCLINFO* p) { SV_command(p, 22, 9); SV_command(p, 22, 9); SV_command(p, 0, 1); }, "SV22,9SV"},
        {"AC", [](PCLINFO* p) { POINTL a{10, 0}, z{0, 0}; AC_command(p, &a); AC_command(p, &a); AC_command(p, &z); },
         "AC10,6600AC"},
        {"MC", [](PCLINFO* p) { MC_command(p, 1, 85); MC_command(p, 1, 85); MC_command(p, 0, 3); MC_command(p, 0, 4); },
         "MC1,85MC;"},
        {"TR", [](PCLINFO* p) { TR_command(p, -1); TR_command(p, 5); TR_command(p, 0); }, "TRTR0"},
        {"IW", [](PCLINFO* p) {
             // The flip swaps top and bottom: 6600 - 220 = 6380 comes first, then 6600 - 20 =
             // 6580. The second null finds the window already reset and writes nothing.
             RECTL r{10, 20, 110, 220};
             IW_command(p, &r); IW_command(p, &r); IW_command(p, nullptr); IW_command(p, nullptr);
         },
         "IW10,6380,110,6580IW"},
        {"LT", [](PCLINFO* p) { LT_command(p, 2, 0); LT_command(p, 2, 0); LT_command(p, 8, 600); LT_command(p, 8, 600); },
         "LT2,.25LT8,25.4000,1"},
    };
    for (const Case& c : cases) {
        // A new page resets the caches, so a value set by one row cannot silence a write in the
        // next.
        dev.StartPage();
        c.call(pi);
        // Both sides are tokenized because the expected strings carry neither the mode switch nor
        // terminators.
        EXPECT_EQ(Joined(Tokenize(Take())), [&] {
            // Expected instructions, re-joined in the same form.
            return Joined(Tokenize(c.expected));
        }()) << c.name;
    }
    // Arguments outside the tables write nothing and fail.
    EXPECT_EQ(LA_command(pi, 4, 1.0f), 0);
    EXPECT_EQ(LT_command(pi, 3, 0), 0);
    EXPECT_EQ(FT_command(pi, 2, 0), 0);
    EXPECT_EQ(SV_command(pi, 3, 0), 0);
    EXPECT_EQ(MC_command(pi, 2, 0), 0);
    EXPECT_EQ(Take(), "");
}

TEST_F(Pcl5VecGl2State, LineAttributesAndUserStyles)
{
    // A geometric wide pen with round joins and square caps, dashed 30/10.
    FLOAT_LONG style[2];
    // Geometric styles hold their lengths as floats in e; the cosmetic ones below use integers in
    // l.
    style[0].e = 30.0f;
    style[1].e = 10.0f;
    LINEATTRS la{};
    la.fl = LA_GEOMETRIC;
    la.iJoin = JOIN_ROUND;
    la.iEndCap = ENDCAP_SQUARE;
    la.elWidth.e = 12.0f;
    la.eMiterLimit = 10.0f;
    la.cstyle = 2;
    la.pstyle = style;
    LINEATTRSREC rec{dev.pdev.get(), pi, &la, nullptr};
    ASSERT_TRUE(setlineattrs(&rec));
    // The dashes are percentages of the 40-dot period: 30 / 40 is 75 and 10 / 40 is 25. LT8 takes
    // the period in millimetres, 40 * 25.4 / 600 = 1.6933.
    EXPECT_EQ(Joined(Tokenize(Take())), "LA2,4;LA3,10;LA1,2;PW.5080,1;UL8,75,25;LT8,1.6933,1;");
    // The same style again: nothing.
    ASSERT_TRUE(setlineattrs(&rec));
    EXPECT_EQ(Take(), "");
    // A cosmetic alternate pen; then a cosmetic style in device units of resolution / 25.
    LINEATTRS cos{};
    cos.elWidth.l = 1;
    cos.fl = LA_ALTERNATE;
    rec.pla = &cos;
    ASSERT_TRUE(setlineattrs(&rec));
    EXPECT_EQ(Joined(Tokenize(Take())), "PW.0423,1;LT2,.25;");
    FLOAT_LONG cst[4];
    cst[0].l = 3;
    cst[1].l = 1;
    cst[2].l = 1;
    cst[3].l = 1;
    cos.fl = LA_STYLED;
    cos.cstyle = 4;
    cos.pstyle = cst;
    ASSERT_TRUE(setlineattrs(&rec));
    // One style unit is 600 / 25 = 24 dots, so 3,1,1,1 makes 72 + 24 + 24 + 24 = 144 dots, or
    // 6.0960 mm. 24 / 144 is cut to 16 percent, so the percentages add up to 98.
    EXPECT_EQ(Joined(Tokenize(Take())), "UL8,50,16,16,16;LT8,6.0960,1;");
    // Solid again.
    cos.cstyle = 0;
    cos.pstyle = nullptr;
    cos.fl = 0;
    ASSERT_TRUE(setlineattrs(&rec));
    EXPECT_EQ(Joined(Tokenize(Take())), "LT;");
    FreePclinfo(pi);
}

TEST_F(Pcl5VecGl2State, MixModesAndPrimitives)
{
    // R2_XORPEN is 7, which the ROP table maps to 90; 0x0D0D holds R2_COPYPEN in both bytes and
    // gives 240.
    setmixmode(pi, R2_XORPEN, 0);
    setmixmode(pi, 0x0D0D, 0);
    PM_command(pi, 0);
    PM_command(pi, 1);
    PM_command(pi, 2);
    // A value outside 0 to 2 falls back to a bare PM, as 0 does.
    PM_command(pi, 7);
    FP_command(pi, 1);
    FP_command(pi, -1);
    LONG b[6] = {1, 2, 3, 4, 5, -6};
    BR_command(pi, b, 1);
    EXPECT_EQ(Take(), "\x1b%1BMC1,90MC1,240PMPM1PM2PMFP1FPBR1,2,3,4,5,-6");
    // With a count of 0 the style is defined without lengths, leaving UL8 alone.
    define_new_linestyle(pi, b, 0);
    EXPECT_EQ(Take(), "UL8");
}

}  // namespace
