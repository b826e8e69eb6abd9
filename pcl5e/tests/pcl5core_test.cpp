// The PCL 5e renderer's core pieces on a device record made by hand: the
// formatter, the command emitters and their caches, the job prologue and
// page set-up, the optional-feature query, the escapes, the allocation
// chain, the work pool and the band output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pcl5e/pcl5api.h"
#include "rx/paths.h"
#include "rx/uiresponder.h"
#include "rx/winbase.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

std::string g_out;
bool g_fail = false;
int g_flushes = 0;

BOOL CapWrite(FRONTPDEV*, const void* pv, LONG cb) {
    if (g_fail) return FALSE;
    g_out.append(static_cast<const char*>(pv), static_cast<size_t>(cb));
    return TRUE;
}

BOOL CapFlush(FRONTPDEV*) {
    ++g_flushes;
    return TRUE;
}

std::string Fmt(const char* fmt, ...) {
    char buf[128];
    va_list ap;
    va_start(ap, fmt);
    VSPRINTF(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    return buf;
}

// "ESC" in expectations stands for the byte 0x1B, "FF" for 0x0C.
std::string E(std::string s) {
    for (size_t p; (p = s.find("ESC")) != std::string::npos;) s.replace(p, 3, "\x1b");
    for (size_t p; (p = s.find("<FF>")) != std::string::npos;) s.replace(p, 4, "\x0c");
    return s;
}

// A device record with the fields a 600-dpi portrait letter page needs,
// writing through a captured front write callback.
struct TestPdev {
    std::unique_ptr<PCL5PDEV> p = std::make_unique<PCL5PDEV>();
    BYTE front[64] = {};

    TestPdev() {
        std::memset(p.get(), 0, sizeof(PCL5PDEV));
        p->dwTag = p->dwTag2 = PCL5PDEV_TAG;
        p->pFrontPdev = reinterpret_cast<FRONTPDEV*>(front);
        p->devext.pfnWrite = CapWrite;
        p->devext.pfnFlush = CapFlush;
        p->devext.bHostCopies = 1;
        p->devext.bHostDuplex = 1;
        RENDERDEVMODE_PCL5& r = p->rdm;
        r.dmPublic.dmOrientation = 1;
        r.dmPublic.dmPaperSize = 1;
        r.dmPublic.dmCopies = 1;
        r.dmPublic.dmPrintQuality = 600;
        r.dmPublic.dmYResolution = 600;
        r.dmPublic.dmDuplex = 1;
        r.sGraphicsMode = OUTPUT_RASTER;
        r.sPagesPerSheet = 1;
        r.sEmitFlags = 15;
        r.sPaperId = 2;
        r.sTrayId = 4;
        r.sDuplex = 0;
        r.bOverlayMode = OVERLAY_NONE;
        r.dwNoZoom = 0;
        // letter, 1/100 mm, with 4.23 mm margins; dots at 600 dpi
        r.rcR1 = RECTL{423, 423, 21590 - 423, 27940 - 423};
        r.rcR1Zoomed = r.rcR1;
        r.rcR1Zoomed2 = r.rcR1;
        r.rcR2 = RECTL{100, 100, 5000, 6500};
        r.rcR3 = RECTL{100, 100, 5000, 6500};
        p->cPages = 1;
        g_out.clear();
        g_fail = false;
        g_flushes = 0;
    }
    PCL5PDEV* operator->() { return p.get(); }
    PCL5PDEV* get() { return p.get(); }
};

}  // namespace

// ---- formatter --------------------------------------------------------------------------------

TEST(Pcl5Format, Conversions) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {Fmt("%x", 0), "00"},
        {Fmt("%x", 0xABC), "ABC"},
        {Fmt("%X", 5), "05"},
        {Fmt("%x", 0x123), "123"},
        {Fmt("%f", 384), "1.5"},
        {Fmt("%f", 1), "0.004"},
        {Fmt("%f", -256), "-1"},
        {Fmt("%f", 128), "0.5"},
        {Fmt("%03d", 7), "007"},
        {Fmt("%03d", 12345), "12345"},
        {Fmt("%03d", -5), "0-5"},
        {Fmt("%ld", -5), "-5"},
        {Fmt("%lx", 255), "255"},
        {Fmt("%u", -1), "4294967295"},
        {Fmt("%d", -2147483647 - 1), "-2147483648"},
        {Fmt("%b", 0), "false"},
        {Fmt("%b", 7), "true"},
        {Fmt("%c%c", 'A', 0x142), "AB"},
        {Fmt("[%s]", "txt"), "[txt]"},
        {Fmt("%%|%q"), "%|q"},
        {Fmt("ab%"), "ab"},
        {Fmt("a%0xyb"), "ab"},
        {Fmt("ESC&l%dX", 3), "ESC&l3X"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Pcl5Format, OutputIsBoundedAndTerminated) {
    char buf[8];
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(psprintf(buf, 5, "%s%d", "abcdef", 12345), 4);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(buf[5], 'x');
    EXPECT_EQ(psprintf(buf, 1, "%d", 7), 0);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(psprintf(buf, 0, "%d", 7), 0);
    // A long user line type is cut at 255 characters, never overrunning.
    TestPdev t;
    std::string pattern(400, '1');
    EXPECT_TRUE(gl_UeserDefLineTypeCmd(t.get(), GLF_P1, 8, pattern.c_str()));
    EXPECT_EQ(g_out.size(), 255u);
    EXPECT_EQ(g_out.substr(0, 5), "UL8,1");
}

// ---- emitters ----------------------------------------------------------------------------------

TEST(Pcl5Emitters, Bytes) {
    TestPdev t;
    PCL5PDEV* p = t.get();
    const SHORT la[6] = {1, 4, 2, 1, 3, 5};
    const LONG ip[4] = {0, 0, 1016, 1016};
    const LONG sc[4] = {0, 600, 0, 600};
    struct Case {
        std::function<BOOL()> f;
        std::string want;
    } cases[] = {
        {[&] { return Pcl_ResetCmd(p); }, "ESCE"},
        {[&] { return Pcl_Copies(p, 3); }, "ESC&l3X"},
        {[&] { return Pcl_Copies(p, 65537); }, "ESC&l1X"},
        {[&] { return Pcl_DuplexModeCmd(p, 2); }, "ESC&l2S"},
        {[&] { return Pcl_LOffsetRegistCmd(p, -360); }, "ESC&l-360U"},
        {[&] { return Pcl_TOffsetRegistCmd(p, 12); }, "ESC&l12Z"},
        {[&] { return Pcl_UnitMeasureCmd(p, 600); }, "ESC&u600D"},
        {[&] { return Pcl_PaperSourceCmd(p, 4); }, "ESC&l4H"},
        {[&] { return Pcl_TextParsingCmd(p, 0); }, "ESC&t0P"},
        {[&] { return Pcl_SetPatternRefPointCmd(p, 0); }, "ESC*p0R"},
        {[&] { return Pcl_TransferByRowCmd(p, 77); }, "ESC*b77W"},
        {[&] { return Pcl_EndRasterCmd(p); }, "ESC*rB"},
        {[&] { return Pcl_SetAnchorCmd(p); }, "ESC*c0T"},
        {[&] { return Pcl_EnterGL2ModeCmd(p, 1); }, "ESC%1B"},
        {[&] { return Pcl_EnterPCLModeCmd(p, 1); }, "ESC%1A"},
        {[&] { return pcl_PictureFrameSizeCmd(p, 7201, 9361); }, "ESC*c7201x9361Y"},
        {[&] { return pcl_CursorPosUniCmd(p, 5, -3, FALSE); }, "ESC*p+5x-3Y"},
        {[&] { return pcl_CursorPosUniCmd(p, 0, 0, FALSE); }, "ESC*p0x0Y"},
        {[&] { return pcl_CursorPosUniCmd(p, 5, 3, TRUE); }, "ESC*p5x3Y"},
        {[&] { return pcl_SetRasterPatternCmd(p, 1); }, "ESC*v1onT"},
        {[&] { return pcl_FormFeedCmd(p); }, "<FF>"},
        {[&] { return gl_PenWidthUnitSelCmd(p, GLF_P1, 0); }, "WU0"},
        {[&] { return gl_PenWidthCmd(p, GLF_P1 | GLF_P2, 0, 1); }, "PW0,1"},
        {[&] { return gl_PenWidthCmd(p, GLF_P2, 9, 1); }, "PW"},
        {[&] { return gl_LineTypeCmd(p, GLF_P1 | GLF_P2 | GLF_P3, 0, 10, 1); }, "LT0,10,1"},
        {[&] { return gl_LineTypeCmd(p, GLF_SEMI, 0, 0, 0); }, "LT;"},
        {[&] { return gl_LineAttCmd(p, GLF_P1 | GLF_P2, la); }, "LA1,4,2,1"},
        {[&] { return gl_LineAttCmd(p, GLF_P1 | GLF_P2 | GLF_P3, la); }, "LA1,4,2,1,3,5"},
        {[&] { return gl_SelectPenCmd(p, GLF_P1, 1); }, "SP1"},
        {[&] { return gl_TransparencyModeCmd(p, GLF_P1, 0); }, "TR0"},
        {[&] { return gl_InitCmd(p, GLF_SEMI); }, "IN;"},
        {[&] { return gl_PixelPlaceCmd(p, GLF_P1, 1); }, "PP1"},
        {[&] { return gl_InputP1P2Cmd(p, GLF_P1 | GLF_P2, ip); }, "IP0,0,1016,1016"},
        {[&] { return gl_GL2ScaleCmd(p, GLF_SEMI | GLF_P1, sc, 0, 0, 0); }, "SC0,600,0,600;"},
        {[&] { return gl_GL2ScaleCmd(p, GLF_P1 | GLF_P2 | GLF_P3, sc, 1, 2, 3); }, "SC0,600,0,600,1,2,3"},
        {[&] { return gl_CharFillModeCmd(p, GLF_P1 | GLF_P2, 2, 7); }, "CF2,7"},
        {[&] { return gl_UeserDefLineTypeCmd(p, GLF_P1, 1, "60,40"); }, "UL1,60,40"},
        {[&] { return gl_UeserDefLineTypeCmd(p, 0, 3, "x"); }, "UL3"},
    };
    for (const Case& c : cases) {
        g_out.clear();
        EXPECT_TRUE(c.f());
        EXPECT_EQ(g_out, E(c.want));
    }
}

TEST(Pcl5Emitters, PaperFormat) {
    TestPdev t;
    SHORT fmt[6] = {0, 2, 4, 100, 42, 8};
    EXPECT_TRUE(pcl_PaperFormatCmd(t.get(), fmt, TRUE));
    EXPECT_EQ(g_out, E("ESC&l0o2a4d0.08c100E"));
    g_out.clear();
    fmt[0] = 1;
    EXPECT_TRUE(pcl_PaperFormatCmd(t.get(), fmt, TRUE));
    EXPECT_EQ(g_out, E("ESC&l1o2a0.08c100E"));
    g_out.clear();
    fmt[5] = 16;
    EXPECT_TRUE(pcl_PaperFormatCmd(t.get(), fmt, FALSE));
    EXPECT_EQ(g_out, E("ESC&l1o0.16c100E"));
    g_out.clear();
    fmt[0] = 0;
    EXPECT_TRUE(pcl_PaperFormatCmd(t.get(), fmt, FALSE));
    EXPECT_EQ(g_out, E("ESC&l0o4d0.16c100E"));

    // SetPaperFormatCommand: top margin rounded up in lines, VMI x 100.
    SHORT rec[6];
    RENDERDEVMODE_PCL5 r = t->rdm;
    r.rcR1.top = 423;
    ASSERT_TRUE(SetPaperFormatCommand(rec, &r));
    EXPECT_EQ(rec[0], 0);
    EXPECT_EQ(rec[1], 2);
    EXPECT_EQ(rec[2], 4);
    EXPECT_EQ(rec[3], 100);   // (423 x 600 + 2539) / 2540
    EXPECT_EQ(rec[4], 42);
    EXPECT_EQ(rec[5], 8);
    r.dmPublic.dmOrientation = 3;
    EXPECT_FALSE(SetPaperFormatCommand(rec, &r));
    r.sEmitFlags |= 0x10;
    r.sOrientation = 1;
    EXPECT_TRUE(SetPaperFormatCommand(rec, &r));
    EXPECT_EQ(rec[0], 1);
    r.dmPublic.dmYResolution = 0;   // no division by zero
    EXPECT_FALSE(SetPaperFormatCommand(rec, &r));
}

TEST(Pcl5Emitters, CachesAndRememberedValues) {
    TestPdev t;
    PCL5PDEV* p = t.get();
    EXPECT_TRUE(Pcl_RasterResolutionCmd(p, 600));
    EXPECT_TRUE(Pcl_RasterResolutionCmd(p, 600));
    EXPECT_EQ(g_out, E("ESC*t600R"));
    g_out.clear();
    EXPECT_TRUE(Pcl_RasterPresentationModeCmd(p, 0));   // cache starts at 0: nothing written
    EXPECT_EQ(g_out, "");
    p->cmd.sRasterPres = -1;
    EXPECT_TRUE(Pcl_RasterPresentationModeCmd(p, 0));
    EXPECT_EQ(g_out, E("ESC*r0F"));
    g_out.clear();
    EXPECT_TRUE(Pcl_StartRasterGraphicsCmds(p, 64, 10, 1));
    EXPECT_TRUE(Pcl_StartRasterGraphicsCmds(p, 32, 10, 1));
    EXPECT_TRUE(Pcl_StartRasterGraphicsCmds(p, 32, 11, 1));
    EXPECT_EQ(g_out, E("ESC*r64s10t1AESC*r32s1AESC*r32s11t1A"));
    EXPECT_EQ(p->cmd.sRasterWidth, 32);
    EXPECT_EQ(p->cmd.sRasterHeight, 11);

    // A failed write reports failure and leaves the remembered value.
    p->cmd.sCopies = 2;
    g_fail = true;
    EXPECT_FALSE(Pcl_Copies(p, 5));
    EXPECT_EQ(p->cmd.sCopies, 2);
    EXPECT_FALSE(Pcl_RasterResolutionCmd(p, 300));
    EXPECT_EQ(p->cmd.sRasterRes, 600);
    EXPECT_FALSE(pcl_write(p, "x"));
    EXPECT_FALSE(PCLStartPage(p, nullptr));
    EXPECT_EQ(PDL_StartPage(p), -1);
}

// ---- job prologue and page set-up ------------------------------------------------------------

TEST(Pcl5JobSteps, PrologueAt600Dpi) {
    TestPdev t;
    ASSERT_TRUE(PCLStartDoc(t.get()));
    const std::string kPrologue =
        "ESC%1AESCEESC&u600DESC%1BINWU0PW0,0PW0,1UL1,60,40UL2,12.5,12.5,12.5,12.5,12.5,12.5,12.5,12.5"
        "UL3,40,25,10,25UL4,35,15,10,15,10,15LT0,10,1LTLA1,4,2,1SP1PP1TR0CF2ESC%1A";
    EXPECT_EQ(g_out, E(kPrologue + "ESC&t0P"));
    EXPECT_EQ(t->lGL2Mode, 0);

    // Without the host flags the copies and duplex go into the prologue.
    TestPdev u;
    u->devext.bHostCopies = 0;
    u->devext.bHostDuplex = 0;
    u->rdm.dmPublic.dmCopies = 3;
    u->rdm.sDuplex = 1;
    ASSERT_TRUE(PCLStartDoc(u.get()));
    EXPECT_EQ(g_out, E(kPrologue + "ESC&l3XESC&l1SESC&t0P"));

    // A PDEV carried over by a reset writes no printer reset and no unit.
    TestPdev c;
    c->flState = PDEVF_CARRIED;
    ASSERT_TRUE(PCLStartDoc(c.get()));
    EXPECT_EQ(g_out.substr(0, 8), E("ESC%1AESC%1B"));
}

TEST(Pcl5JobSteps, PageSetupFirstPageAndLaterDuplexPage) {
    TestPdev t;
    LONG offsets[2] = {0, 0};
    ASSERT_TRUE(PCLStartPage(t.get(), offsets));
    // width 5074 x 600 / 2540 dots = 11986 ... computed from the 1/100 mm rectangle
    const LONG cx = (21590 - 846) * 600 / 2540, cy = (27940 - 846) * 600 / 2540;
    EXPECT_EQ(t->rdm.s500, cx);
    EXPECT_EQ(t->rdm.s502, cy);
    const std::string frame = "ESC*c" + std::to_string(6 * cx / 5 + 1) + "x" + std::to_string(6 * cy / 5 + 1) + "Y";
    EXPECT_EQ(g_out, E("ESC&u600DESC&l0o2a4d0.08c100EESC&l1XESC&l0SESC&l4HESC*t600RESC*v1onTESC*r0FESC*p0x0Y" +
                       frame + "ESC*c0TESC&l-60UESC&l0ZESC*b0MESC%1BIP0,0,1016,1016SC0,600,0,600;"));
    EXPECT_EQ(t->lGL2Mode, 1);

    // Page 2 of a long-edge duplex job: no format, raster resolution,
    // pattern or presentation; the PCL mode is entered first.
    g_out.clear();
    t->cPages = 2;
    t->rdm.dmPublic.dmDuplex = 2;
    t->rdm.sDuplex = 1;
    offsets[0] = -360;
    ASSERT_TRUE(PCLStartPage(t.get(), offsets));
    EXPECT_EQ(g_out, E("ESC%1AESC&u600DESC&l1XESC&l1SESC&l4HESC*p0x0Y" + frame +
                       "ESC*c0TESC&l-420UESC&l0ZESC*b0MESC%1BIP0,0,1016,1016SC0,600,0,600;"));
}

// (0, 0) of the job is the top-left corner of the printable area: the
// offset registrations move PCL's logical page (a fixed distance inside the
// paper for each size and orientation, its top at the page format's top
// margin) onto it, on top of any binding offset.
TEST(Pcl5JobSteps, OffsetsPutTheLogicalPageOnThePrintableArea) {
    struct Case {
        SHORT paperId;
        SHORT orientation;   // dmOrientation
        LONG dpi;
        LONG printableLeft;  // dots (rcR2.left, or rcR2.top in landscape)
        LONG printableTop;   // dots (rcR2.top, or rcR2.left in landscape)
        LONG marginTop;      // rcR1.top, 1/100 mm (the top margin in lines rounds up)
        LONG binding;        // decipoints from the front end
        const char* commands;
    };
    const Case cases[] = {
        {2, 1, 600, 100, 100, 423, 0, "ESC&l-60UESC&l0Z"},      // letter: logical page 150 dots in
        {3, 1, 600, 100, 100, 423, 0, "ESC&l-60UESC&l0Z"},      // legal
        {26, 1, 600, 100, 100, 423, 0, "ESC&l-50UESC&l0Z"},     // A4: 142 dots in, 42 dots = 50.4 decipoints
        {27, 1, 600, 104, 100, 423, 0, "ESC&l-46UESC&l0Z"},     // A3
        // Landscape: the registrations move the logical page along the
        // physical page, the top offset along its length (to the left of
        // the landscape page when negative, so 20 dots to the left is
        // +24), the left offset across its width (down the landscape page).
        {2, 2, 600, 100, 100, 423, 0, "ESC&l0UESC&l24Z"},       // letter landscape: 120 dots in
        {26, 2, 600, 100, 100, 423, 0, "ESC&l0UESC&l22Z"},      // A4 landscape: 118 dots in
        {2, 2, 600, 100, 100, 424, 0, "ESC&l-1UESC&l24Z"},      // and a top margin of 101 lines
        {2, 1, 300, 50, 50, 423, 0, "ESC&l-60UESC&l0Z"},        // letter at 300 dpi: 75 dots in
        {2, 1, 600, 150, 100, 423, 0, "ESC&l0UESC&l0Z"},        // printable area on the logical page
        {2, 1, 600, 100, 100, 424, 0, "ESC&l-60UESC&l-1Z"},     // top margin of 101 lines for 100 dots
        {2, 1, 600, 100, 100, 423, -360, "ESC&l-420UESC&l0Z"},  // with a binding offset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        TestPdev t;
        RENDERDEVMODE_PCL5& r = t->rdm;
        r.sPaperId = c.paperId;
        r.dmPublic.dmOrientation = c.orientation;
        r.sEmitFlags = 15 & ~0x10;
        r.dmPublic.dmPrintQuality = static_cast<SHORT>(c.dpi);
        r.dmPublic.dmYResolution = static_cast<SHORT>(c.dpi);
        r.rcR1.top = c.marginTop;
        r.rcR2 = c.orientation == 2 ? RECTL{c.printableTop, c.printableLeft, 4000, 5000}
                                    : RECTL{c.printableLeft, c.printableTop, 4000, 5000};
        LONG offsets[2] = {c.binding, 0};
        ASSERT_TRUE(PCLStartPage(t.get(), offsets));
        EXPECT_NE(g_out.find(E(c.commands)), std::string::npos) << g_out;
    }
}

TEST(Pcl5JobSteps, BindingOffsets) {
    TestPdev t;
    struct Case {
        SHORT orient, pos, duplex;
        LONG page, top, left;
    } cases[] = {
        {1, 1, 1, 1, 0, 360},  {1, 1, 2, 2, 0, -360}, {1, 1, 3, 2, 0, 360},  {1, 2, 1, 1, 0, -360},
        {1, 2, 2, 2, 0, 360},  {1, 3, 1, 1, 360, 0},  {1, 3, 3, 2, -360, 0}, {1, 3, 2, 2, 360, 0},
        {2, 1, 2, 2, 360, 0},  {2, 1, 3, 2, -360, 0}, {2, 2, 1, 1, -360, 0}, {2, 2, 3, 2, 360, 0},
        {2, 3, 2, 2, 0, -360}, {2, 3, 1, 3, 0, 360},  {1, 4, 1, 1, 0, 0},    {1, 1, 2, 3, 0, 360},
    };
    for (const Case& c : cases) {
        t->rdm.dmPublic.dmOrientation = c.orient;
        t->rdm.s522 = c.pos;
        t->rdm.s526 = 50;
        t->rdm.dmPublic.dmDuplex = c.duplex;
        t->cPages = c.page;
        LONG top = 7, left = 7;
        GetBindingOffset(t.get(), &t->rdm, &top, &left);
        EXPECT_EQ(top, c.top) << c.orient << " " << c.pos << " " << c.duplex << " " << c.page;
        EXPECT_EQ(left, c.left) << c.orient << " " << c.pos << " " << c.duplex << " " << c.page;
    }
}

TEST(Pcl5JobSteps, OverlayFromTheIniFile) {
    rxtest::TempRoot root;
    fs::create_directories(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\Temp")));
    const std::u16string ini = u"C:\\WINDOWS\\Temp\\RUVA6G2.INI";
    const std::u16string ovl = u"C:\\WINDOWS\\Temp\\form.ovl";
    rxtest::WriteFile(rx::MapPath(ini), "[Overlays]\r\n3=C:\\WINDOWS\\Temp\\form.ovl\r\n");
    // A macro definition of 20,000 bytes of raster rows.
    const std::string form =
        "\x1b&f16Y\x1b&f0X\x1b*r1A\x1b*b20000W" + std::string(20000, 'M') + "\x1b*rB\x1b&f1X\x1b&f9X";
    rxtest::WriteFile(rx::MapPath(ovl), form);

    {   // a key the INI file does not name switches the overlay off
        TestPdev t;
        std::memcpy(t->wszIniPath, ini.c_str(), (ini.size() + 1) * 2);
        t->rdm.bOverlayMode = OVERLAY_CREATE;
        t->rdm.bOverlayIndex = 5;
        ASSERT_TRUE(PCLStartDoc(t.get()));
        EXPECT_EQ(t->rdm.bOverlayMode, OVERLAY_NONE);
        EXPECT_EQ(t->rdm.bOverlayIndex, 0);
        EXPECT_EQ(g_out.find("\x1b&f"), std::string::npos);
    }
    {   // use mode: the file follows the prologue as it stands
        TestPdev t;
        std::memcpy(t->wszIniPath, ini.c_str(), (ini.size() + 1) * 2);
        t->rdm.bOverlayMode = OVERLAY_USE;
        t->rdm.bOverlayIndex = 3;
        ASSERT_TRUE(PCLStartDoc(t.get()));
        EXPECT_EQ(std::u16string(t->wszOverlayPath), ovl);
        ASSERT_GE(g_out.size(), form.size());
        EXPECT_EQ(g_out.substr(g_out.size() - form.size()), form);
        EXPECT_EQ(g_out.substr(g_out.size() - form.size() - 5, 5), E("ESC&t0P"));
        // every page runs the macro after its set-up
        g_out.clear();
        ASSERT_TRUE(PCLStartPage(t.get(), nullptr));
        EXPECT_EQ(g_out.substr(g_out.size() - 9), E("ESC%1AESC&f2X"));
    }
    {   // a form file cut short is not sent, and no page runs a macro
        rxtest::WriteFile(rx::MapPath(ovl), form.substr(0, form.size() * 6 / 10));
        TestPdev t;
        std::memcpy(t->wszIniPath, ini.c_str(), (ini.size() + 1) * 2);
        t->rdm.bOverlayMode = OVERLAY_USE;
        t->rdm.bOverlayIndex = 3;
        g_out.clear();
        ASSERT_TRUE(PCLStartDoc(t.get()));
        EXPECT_EQ(g_out.find("MMMM"), std::string::npos);
        EXPECT_EQ(t->rdm.bOverlayMode, OVERLAY_NONE);
        g_out.clear();
        ASSERT_TRUE(PCLStartPage(t.get(), nullptr));
        EXPECT_EQ(g_out.find("\x1b&f"), std::string::npos);
        rxtest::WriteFile(rx::MapPath(ovl), form);
    }
    {   // pages laid out at a scale get the form in their cells, not the macro
        struct Case {
            const char* what;
            SHORT pagesPerSheet;
            DWORD noZoom;
            SHORT zoom;
            bool followsLayout;
        };
        const Case cases[] = {{"one page a sheet", 1, 2, 100, false}, {"2 pages a sheet", 2, 2, 100, true},
                              {"4 pages a sheet", 4, 2, 100, true},   {"zoom 50 %", 1, 0, 50, true},
                              {"zoom 100 %", 1, 0, 100, false},      {"fitted", 1, 1, 100, true}};
        for (const Case& c : cases) {
            TestPdev t;
            std::memcpy(t->wszIniPath, ini.c_str(), (ini.size() + 1) * 2);
            t->rdm.bOverlayMode = OVERLAY_USE;
            t->rdm.bOverlayIndex = 3;
            t->rdm.sPagesPerSheet = c.pagesPerSheet;
            t->rdm.dwNoZoom = c.noZoom;
            t->rdm.sZoom = c.zoom;
            EXPECT_EQ(bFormFollowsLayout(t.get()) != FALSE, c.followsLayout) << c.what;
            ASSERT_TRUE(PCLStartDoc(t.get())) << c.what;
            g_out.clear();
            ASSERT_TRUE(PCLStartPage(t.get(), nullptr)) << c.what;
            EXPECT_EQ(g_out.find("\x1b&f2X") != std::string::npos, !c.followsLayout) << c.what;
        }
    }
    {   // the prompt answered No switches it off
        rx::ui::ScopedResponder answer([](const rx::ui::Request& q) {
            rx::ui::Response r;
            r.answer = q.kind == rx::ui::RequestKind::MessageBox ? IDNO : 0;
            return r;
        });
        TestPdev t;
        std::memcpy(t->wszIniPath, ini.c_str(), (ini.size() + 1) * 2);
        t->rdm.bOverlayMode = OVERLAY_USE;
        t->rdm.bOverlayIndex = 3;
        t->rdm.bOverlayPrompt = 1;
        ASSERT_TRUE(PCLStartDoc(t.get()));
        EXPECT_EQ(t->rdm.bOverlayMode, OVERLAY_NONE);
        EXPECT_EQ(g_out.find('M'), std::string::npos);
    }
}

// The form's page read back from a form file as this renderer writes it:
// raster blocks at their places, in every row coding of adaptive
// compression, at the form's raster resolution, and solid rectangles; the
// driver's information comment and the macro commands passed over; a
// damaged end read safely.
TEST(Pcl5FormLayout, ReadsTheFormsRaster) {
    std::string form = E("ESC&f16YESC&f0XESC%0B") + "CO\"\xC8\xC1\x05\x00" + "a\x1b" + "E;\"" + E(";ESC%0A");
    // 16 x 5 dots at (16, 8): rows unencoded, PackBits, delta row, the
    // last row again, an empty row.
    const std::string rows = std::string("\x00\x00\x02\xF0\x0F", 5) + std::string("\x02\x00\x03\x01\xAA\x55", 6) +
                             std::string("\x03\x00\x02\x01\xFF", 5) + std::string("\x05\x00\x01", 3) +
                             std::string("\x04\x00\x01", 3);
    form += E("ESC*v1NESC*v1OESC*l136OESC*p0RESC*t600RESC*p16x8YESC*r16s5t1AESC*b5MESC*b") +
            std::to_string(rows.size()) + "W" + rows + E("ESC*rB");
    // One dot at 300 dpi, moved relatively from where the block ended
    // (x 16, y 13): two by two dots at (20, 15).
    form += E("ESC*t300RESC*p+4x+2YESC*r8s1t1AESC*b0MESC*b1W") + "\x80" + E("ESC*rB");
    // Off the page, then a transfer longer than the file.
    form += E("ESC*t600RESC*p-40x-40YESC*r64s2t1AESC*b0MESC*b8W") + std::string(8, '\xFF') + E("ESC*rB");
    // A solid rectangle of 3 x 2 dots at (30, 20), a shaded one passed over.
    form += E("ESC*p30x20YESC*c3a2b0PESC*c10a10b2P");
    form += E("ESC&f1XESC&f9XESC*p0x0YESC*r16s1AESC*b0MESC*b9999W") + "\xFF";

    constexpr LONG cx = 40, cy = 24, delta = 8;
    std::vector<BYTE> bits(static_cast<size_t>(delta * cy), 0xFF);
    ASSERT_TRUE(bReadFormRaster(reinterpret_cast<const BYTE*>(form.data()), static_cast<DWORD>(form.size()), 600,
                                bits.data(), cx, cy, delta));
    auto ink = [&](LONG x, LONG y) { return !(bits[static_cast<size_t>(y * delta + x / 8)] & (0x80 >> (x % 8))); };
    std::vector<std::string> want(cy, std::string(cx, '.'));
    const char* rowsWanted[] = {"XXXX........XXXX", "X.X.X.X..X.X.X.X", "X.X.X.X.XXXXXXXX", "X.X.X.X.XXXXXXXX"};
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 16; ++i)
            if (rowsWanted[r][i] == 'X') want[static_cast<size_t>(8 + r)][static_cast<size_t>(16 + i)] = 'X';
    for (LONG y = 15; y < 17; ++y)
        for (LONG x = 20; x < 22; ++x) want[static_cast<size_t>(y)][static_cast<size_t>(x)] = 'X';
    for (LONG y = 20; y < 22; ++y)
        for (LONG x = 30; x < 33; ++x) want[static_cast<size_t>(y)][static_cast<size_t>(x)] = 'X';
    // The damaged transfer's one byte: a row of ink from (0, 0).
    for (LONG x = 0; x < 8; ++x) want[0][static_cast<size_t>(x)] = 'X';
    std::string got, wanted;
    for (LONG y = 0; y < cy; ++y) {
        for (LONG x = 0; x < cx; ++x) got += ink(x, y) ? 'X' : '.';
        got += '\n';
        wanted += want[static_cast<size_t>(y)] + '\n';
    }
    EXPECT_EQ(got, wanted);

    // Bytes that are no form: nothing drawn, nothing read beyond them.
    for (const std::string& junk : {std::string("\x1b"), std::string("\x1b*b"), std::string("\x1b*b5M\x1b*b3W\x05\xFF"),
                                    std::string("\x1b%1B\"never closed"), std::string(300, '\x1b')}) {
        std::vector<BYTE> page(static_cast<size_t>(delta * cy), 0xFF);
        ASSERT_TRUE(bReadFormRaster(reinterpret_cast<const BYTE*>(junk.data()), static_cast<DWORD>(junk.size()), 600,
                                    page.data(), cx, cy, delta));
        EXPECT_EQ(std::count(page.begin(), page.end(), BYTE{0xFF}), delta * cy);
    }
}

// ---- optional features -------------------------------------------------------------------------

namespace {
struct Reports {
    std::vector<std::pair<LONG, LONG>> errors;   // (id, code)
    DWORD listAnswer = 0;
};
DWORD OddQuery(EXTENDINFO* p, PVOID pv) {
    auto* r = static_cast<Reports*>(pv);
    if (p->iType < 0) {
        LONG id;
        std::memcpy(&id, p->abData, 4);
        r->errors.emplace_back(id, p->iType);
        return 0;
    }
    if (p->iType == EXTINFO_LIST) return r->listAnswer;
    return HV5E_QueryExtendInfo(p, nullptr);
}
}  // namespace

TEST(Pcl5Features, QueryAndDevextend) {
    EXTENDINFO q = {EXTINFO_LIST, 4, {}};
    EXPECT_EQ(HV5E_QueryExtendInfo(&q, nullptr), 0u);
    q.cbSize = 0;
    EXPECT_EQ(HV5E_QueryExtendInfo(&q, nullptr), 8u);
    EXPECT_EQ(HV5E_QueryExtendInfo(nullptr, nullptr), 0u);
    alignas(8) BYTE big[20] = {};
    auto* pl = reinterpret_cast<EXTENDINFO*>(big);
    pl->iType = EXTINFO_LIST;
    pl->cbSize = 8;
    EXPECT_EQ(HV5E_QueryExtendInfo(pl, nullptr), 8u);
    DWORD ids[2];
    std::memcpy(ids, pl->abData, 8);
    EXPECT_EQ(ids[0], 10u);
    EXPECT_EQ(ids[1], 11u);
    EXTENDINFO v = {EXTINFO_HOSTCOPIES, 1, {}};
    EXPECT_EQ(HV5E_QueryExtendInfo(&v, nullptr), 1u);
    EXPECT_EQ(v.abData[0], 1);
    EXTENDINFO e = {EXTINFO_ERR_FAILED, 4, {}};
    EXPECT_EQ(HV5E_QueryExtendInfo(&e, nullptr), 0u);

    DEVEXTEND de;
    std::memset(&de, 0xCC, sizeof(de));
    EXPECT_TRUE(bEnableDEVEXTEND(&de, nullptr));
    EXPECT_EQ(de.bHostDuplex, 1);
    EXPECT_EQ(de.bHostCopies, 1);
    EXPECT_EQ(de.flProgress, 0u);
    EXPECT_EQ(de.pfnWrite, nullptr);

    // A list size that is not a multiple of 4: flags stay 0, one report.
    Reports r;
    r.listAnswer = 6;
    EXTENDQUERYCTX ctx = {OddQuery, &r};
    EXPECT_FALSE(bEnableDEVEXTEND(&de, &ctx));
    EXPECT_EQ(de.bHostDuplex, 0);
    EXPECT_EQ(de.bHostCopies, 0);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], (std::pair<LONG, LONG>(1, -2)));

    // The carried flags of a reset.
    DEVEXTEND a{}, b{};
    a.bHostCopies = 1;
    a.flProgress = CBPROG_STARTDOC | CBPROG_HEADER;
    EXPECT_FALSE(bResetDEVEXTEND(nullptr, &a));
    EXPECT_TRUE(bResetDEVEXTEND(&b, &a));
    EXPECT_EQ(b.bHostCopies, 1);
    EXPECT_EQ(b.flProgress, CBPROG_STARTDOC | CBPROG_HEADER);
}

// ---- escapes ------------------------------------------------------------------------------------

TEST(Pcl5Escapes, Table) {
    TestPdev t;
    SURFOBJ so{};
    so.dhpdev = t.get();
    auto query = [&](DWORD code) { return pcl_Escape(&so, QUERYESCSUPPORT, 4, &code, 0, nullptr); };
    EXPECT_EQ(query(SETCOPYCOUNT), 999u);
    EXPECT_EQ(query(0x7FFFFFF6), 1u);
    EXPECT_EQ(query(3073), 1u);
    EXPECT_EQ(query(0x7FFFFFE8), 0u);
    EXPECT_EQ(query(0x7FFFFFFA), 0u);
    EXPECT_EQ(query(0x7FFFFFF0), 0u);

    for (auto [in, stored] : std::vector<std::pair<LONG, SHORT>>{{0, 1}, {1000, 999}, {-1, 999}, {998, 998}}) {
        DWORD out = 0;
        EXPECT_EQ(pcl_Escape(&so, SETCOPYCOUNT, 4, &in, 4, &out), 1u);
        EXPECT_EQ(t->rdm.dmPublic.dmCopies, stored);
        EXPECT_EQ(out, static_cast<DWORD>(stored));
    }
    EXPECT_EQ(pcl_Escape(&so, SETCOPYCOUNT, 0, nullptr, 0, nullptr), 0u);

    EXPECT_EQ(pcl_Escape(&so, 0x7FFFFFFD, 0, nullptr, 0, nullptr), 1u);
    t->cPages = 0;
    EXPECT_EQ(pcl_Escape(&so, 0x7FFFFFFD, 0, nullptr, 0, nullptr), 0u);
    t->rdm.dmPublic.dmOrientation = 2;
    EXPECT_EQ(pcl_Escape(&so, 0x7FFFFFFE, 0, nullptr, 0, nullptr), 2u);

    // Watermark: begin twice then end leaves mode 1.
    t->rdm.sHalftoneMode = 2;
    EXPECT_EQ(pcl_Escape(&so, 0x7FFFFFFC, 0, nullptr, 0, nullptr), 1u);
    EXPECT_EQ(t->rdm.sHalftoneMode, 1);
    EXPECT_EQ(t->sSavedHalftone, 2);
    EXPECT_EQ(pcl_Escape(&so, 0x7FFFFFFC, 0, nullptr, 0, nullptr), 1u);
    EXPECT_EQ(t->sSavedHalftone, PCL5_SAVEDHT_NONE);
    EXPECT_EQ(pcl_Escape(&so, 0x7FFFFFFB, 0, nullptr, 0, nullptr), 1u);
    EXPECT_EQ(t->rdm.sHalftoneMode, 1);
    // begin then end restores
    t->rdm.sHalftoneMode = 2;
    pcl_Escape(&so, 0x7FFFFFFC, 0, nullptr, 0, nullptr);
    pcl_Escape(&so, 0x7FFFFFFB, 0, nullptr, 0, nullptr);
    EXPECT_EQ(t->rdm.sHalftoneMode, 2);
    EXPECT_EQ(t->sSavedHalftone, 0);
    EXPECT_EQ(t->pbHTTableB, HTMatrixForMode(2));

    // Settings image in and out, only with the whole 556 bytes.
    BYTE image[RENDERDEVMODE_PCL5_SIZE];
    EXPECT_EQ(pcl_Escape(&so, 0x7FFFFFF7, 0, nullptr, 555, image), 0u);
    EXPECT_EQ(pcl_Escape(&so, 0x7FFFFFF7, 0, nullptr, sizeof(image), image), 1u);
    EXPECT_EQ(std::memcmp(image, &t->rdm, sizeof(image)), 0);
    image[90] = 44;   // dmPrintQuality low byte
    EXPECT_EQ(pcl_Escape(&so, 0x7FFFFFF6, 100, image, 0, nullptr), 0u);
    EXPECT_EQ(pcl_Escape(&so, 0x7FFFFFF6, sizeof(image), image, 0, nullptr), 1u);
    EXPECT_EQ(t->rdm.dmPublic.dmPrintQuality & 0xFF, 44);
    // An image the job steps cannot compute with is refused; the stored one stays.
    for (int bad = 0; bad < 3; ++bad) {
        RENDERDEVMODE_PCL5 odd;
        std::memcpy(&odd, image, sizeof(odd));
        if (bad == 0) odd.rcR1Zoomed.right = 0x7FFFFFF0;
        if (bad == 1) odd.rcR3.left = -(1L << 25);
        if (bad == 2) odd.dmPublic.dmYResolution = 0;
        EXPECT_EQ(pcl_Escape(&so, 0x7FFFFFF6, sizeof(odd), &odd, 0, nullptr), 0u) << bad;
        EXPECT_EQ(std::memcmp(image, &t->rdm, sizeof(image)), 0) << bad;
    }

    // Overlay path: bounded by its 260-character field.
    std::u16string longPath(400, u'a');
    EXPECT_EQ(pcl_Escape(&so, 0x7FFFFFF4, 800, longPath.data(), 0, nullptr), 1u);
    EXPECT_EQ(std::u16string(t->wszOverlayPath).size(), 259u);
    EXPECT_EQ(t->bEscPath, 1);

    EXPECT_EQ(pcl_Escape(&so, 0x7FFFFFE8, 1, image, 0, nullptr), 0u);
    EXPECT_EQ(pcl_Escape(&so, 12345, 0, nullptr, 0, nullptr), 0u);
    SURFOBJ bad{};
    EXPECT_EQ(pcl_Escape(&bad, 0x7FFFFFFD, 0, nullptr, 0, nullptr), 0u);
}

TEST(Pcl5Escapes, FontSubstitutionTable) {
    TestPdev t;
    SURFOBJ so{};
    so.dhpdev = t.get();
    // Two entries: 2 x 5 pointers (ignored), then five arrays of 2 fields.
    std::vector<BYTE> block(360, 0);
    const char* names[5][2] = {{"Arial", "Times New Roman"}, {"ESC(s0B", "ESC(s1B"}, {"b0", "b1"}, {"i0", "i1"},
                               {"bi0", "bi1"}};
    for (int k = 0; k < 5; ++k)
        for (int i = 0; i < 2; ++i) std::strcpy(reinterpret_cast<char*>(&block[40 + (k * 2 + i) * 32]), names[k][i]);
    std::memset(&block[40 + 31], 'X', 1);   // an unterminated field stays inside its 32 bytes
    EXPECT_EQ(pcl_Escape(&so, 0x7FFFFFEA, 360, block.data(), 0, nullptr), 1u);
    ASSERT_EQ(t->cFontSubst, 2);
    EXPECT_STREQ(t->pFontSubst[1].apsz[0], "Times New Roman");
    EXPECT_STREQ(t->pFontSubst[0].apsz[4], "bi0");
    EXPECT_EQ(std::strlen(t->pFontSubst[0].apsz[0]), 5u);
    // The second table in the same PDEV changes nothing.
    std::vector<BYTE> other(180, 0);
    EXPECT_EQ(pcl_Escape(&so, 0x7FFFFFEA, 180, other.data(), 0, nullptr), 1u);
    EXPECT_EQ(t->cFontSubst, 2);
    EXPECT_EQ(pcl_Escape(&so, 0x7FFFFFEA, 0, nullptr, 0, nullptr), 0u);
    vFreeFontSubst(t.get());
    EXPECT_EQ(t->pFontSubst, nullptr);
}

// ---- memory -------------------------------------------------------------------------------------

TEST(Pcl5Memory, ChainAndPool) {
    PVOID head = HEAPCREATE();
    ASSERT_NE(head, nullptr);
    void* a = HEAPALLOC(head, 100);
    void* b = HEAPALLOC(head, 0);
    void* c = HEAPALLOC(head, 5000);
    ASSERT_TRUE(a && b && c);
    std::memset(c, 1, 5000);
    HEAPFREE(head, b);
    HEAPFREE(head, b);            // no longer on the chain: nothing happens
    int local = 0;
    HEAPFREE(head, &local);       // never on it
    HEAPFREE(nullptr, a);
    EXPECT_EQ(HEAPALLOC(nullptr, 4), nullptr);
    HEAPDESTROY(head);            // frees a and c (the sanitizer reports leaks)

    TestPdev t;
    t->pHeap = HEAPCREATE();
    t->cxDevice = 4800;
    ASSERT_TRUE(BuffInit(t.get()));
    EXPECT_NE(t->htwork[0].pState, nullptr);
    const DWORD room = t->pool.cbSize;
    MEMREC r1, r2, r3;
    void* p1 = myMemAlloc(&t->pool, 1000, &r1);
    void* p2 = myMemAlloc(&t->pool, room, &r2);   // too big for what is left: global memory
    ASSERT_TRUE(p1 && p2);
    EXPECT_FALSE(r1.bGlobal);
    EXPECT_TRUE(r2.bGlobal);
    myMemFree(&t->pool, &r2);
    myMemFree(&t->pool, &r1);
    EXPECT_EQ(t->pool.cbUsed, 0u);
    EXPECT_NE(myMemAlloc(&t->pool, room, &r3), nullptr);
    EXPECT_FALSE(r3.bGlobal);
    EXPECT_EQ(hvMemAlloc(&t->pool, 1), nullptr);
    myMemFree(&t->pool, &r3);
    BuffFree(t.get());
    EXPECT_EQ(hvMemAlloc(&t->pool, 1), nullptr);
    HEAPDESTROY(t->pHeap);
}

// Blocks of every size read as zero, small ones from global memory and large
// ones (tables and work areas) from virtual memory that takes room only where
// written; either kind is freed alone or with the chain.
TEST(Pcl5Memory, ChainBlocksOfEverySizeAreZeroAndFreed) {
    PVOID head = HEAPCREATE();
    ASSERT_NE(head, nullptr);
    std::vector<BYTE*> blocks;
    for (DWORD cb : {1u, 4096u, 65535u, 65536u, 0x20FFFFu, 3u << 20}) {
        SCOPED_TRACE(cb);
        auto* p = static_cast<BYTE*>(HEAPALLOC(head, cb));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[cb / 2], 0);
        EXPECT_EQ(p[cb - 1], 0);
        std::memset(p, 0x5A, cb);
        blocks.push_back(p);
    }
    // One of each kind freed alone, the rest with the chain.
    HEAPFREE(head, blocks[1]);
    HEAPFREE(head, blocks[4]);
    HEAPFREE(head, blocks[4]);  // no longer on the chain
    auto* again = static_cast<BYTE*>(HEAPALLOC(head, 0x20FFFF));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again[0x20FFFF - 1], 0);
    HEAPDESTROY(head);  // the sanitizer reports what it would leave
}

TEST(Pcl5Memory, ScanSkipArea) {
    const BYTE white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const BYTE ink[6] = {0xFF, 0x7F, 0xFF, 0x00, 0xFF, 0xFF};
    LONG f = -1, l = -1;
    EXPECT_FALSE(ScanSkipArea(white, 4, &f, &l));
    EXPECT_TRUE(ScanSkipArea(ink, 6, &f, &l));
    EXPECT_EQ(f, 1);
    EXPECT_EQ(l, 3);
    EXPECT_FALSE(ScanSkipArea(ink, 0, &f, &l));
}

// Rows longer than a machine word: ink at the ends, at word edges and alone.
TEST(Pcl5Memory, ScanSkipAreaLongRows) {
    struct Case { LONG cb, first, last; };
    const Case cases[] = {{8, 0, 7}, {8, 3, 3}, {9, 8, 8}, {17, 0, 16}, {17, 7, 8}, {40, 15, 16},
                          {40, 16, 16}, {40, 39, 39}, {40, 0, 0}, {41, 9, 31}, {638, 300, 301}};
    for (const Case& c : cases) {
        std::vector<BYTE> row(static_cast<size_t>(c.cb), 0xFF);
        row[static_cast<size_t>(c.first)] = 0xFE;
        row[static_cast<size_t>(c.last)] = 0x7F;
        LONG f = -1, l = -1;
        ASSERT_TRUE(ScanSkipArea(row.data(), c.cb, &f, &l)) << c.cb << " " << c.first;
        EXPECT_EQ(f, c.first) << c.cb;
        EXPECT_EQ(l, c.last) << c.cb;
        std::fill(row.begin(), row.end(), BYTE{0xFF});
        EXPECT_FALSE(ScanSkipArea(row.data(), c.cb, &f, &l)) << c.cb;
    }
}

// ---- band output ----------------------------------------------------------------------------

namespace {

// Decodes the PCL raster image of a job (adaptive compression) into its
// rows (1 = black): {x, y, width in bytes, rows}.
struct Image {
    LONG x = -1, y = -1, cb = 0, cy = 0;
    std::vector<std::vector<BYTE>> rows;
    std::vector<std::vector<BYTE>> entries;   // raw entries of the blocks
};

long Num(const std::string& s, size_t& i) {
    bool neg = false;
    if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
    long v = 0;
    while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) v = v * 10 + (s[i++] - '0');
    return neg ? -v : v;
}

bool Decode(const std::string& s, Image* im) {
    // The cursor position (ESC*p<x>x<y>Y), not the pattern reference point.
    size_t i = s.find("\x1b*p");
    while (i != std::string::npos && s.compare(i, 5, "\x1b*p0R") == 0) i = s.find("\x1b*p", i + 1);
    if (i == std::string::npos) return false;
    i += 3;
    im->x = Num(s, i);
    ++i;   // x
    im->y = Num(s, i);
    size_t a = s.find("\x1b*r", i);
    if (a == std::string::npos) return false;
    a += 3;
    const long width = Num(s, a);
    if (s[a++] != 's') return false;
    im->cb = (width + 7) / 8;
    im->cy = Num(s, a);
    if (s[a++] != 't') return false;
    std::vector<BYTE> seed(im->cb, 0);
    size_t b = s.find("\x1b*b5M", a);
    if (b == std::string::npos) return false;
    b += 5;
    while (s.compare(b, 4, "\x1b*rB") != 0) {
        if (s.compare(b, 3, "\x1b*b") != 0) return false;
        b += 3;
        const long n = Num(s, b);
        if (s[b++] != 'W' || b + n > s.size()) return false;
        const std::string blk = s.substr(b, n);
        b += n;
        for (size_t k = 0; k + 3 <= blk.size();) {
            const BYTE code = blk[k];
            const size_t len = (static_cast<BYTE>(blk[k + 1]) << 8) | static_cast<BYTE>(blk[k + 2]);
            im->entries.push_back({code, static_cast<BYTE>(blk[k + 1]), static_cast<BYTE>(blk[k + 2])});
            k += 3;
            if (code == 4 || code == 5) {
                for (size_t r = 0; r < len; ++r) {
                    if (code == 4) std::fill(seed.begin(), seed.end(), 0);
                    im->rows.push_back(seed);
                }
                continue;
            }
            if (k + len > blk.size()) return false;
            const std::string d = blk.substr(k, len);
            k += len;
            std::vector<BYTE> row(im->cb, 0);
            if (code == 0) {
                for (size_t j = 0; j < d.size() && j < row.size(); ++j) row[j] = d[j];
            } else if (code == 2) {
                size_t o = 0;
                for (size_t j = 0; j < d.size();) {
                    const signed char h = d[j++];
                    if (h >= 0) {
                        for (int q = 0; q <= h && j < d.size(); ++q)
                            if (o < row.size()) row[o++] = d[j++];
                    } else if (h != -128 && j < d.size()) {
                        for (int q = 0; q < 1 - h; ++q)
                            if (o < row.size()) row[o++] = d[j];
                        ++j;
                    }
                }
            } else if (code == 3) {
                row = seed;
                size_t o = 0;
                for (size_t j = 0; j < d.size();) {
                    const BYTE c = d[j++];
                    const int cnt = (c >> 5) + 1;
                    size_t off = c & 0x1F;
                    if (off == 31) {
                        BYTE e;
                        do {
                            e = d[j++];
                            off += e;
                        } while (e == 255 && j < d.size());
                    }
                    o += off;
                    for (int q = 0; q < cnt && j < d.size(); ++q)
                        if (o < row.size()) row[o++] = d[j++];
                }
            } else {
                return false;
            }
            im->rows.push_back(row);
            seed = row;
        }
    }
    return true;
}

struct BandFixture {
    TestPdev t;
    HBITMAP hbm = nullptr;
    SURFOBJ* pso = nullptr;
    BandFixture(LONG cx, LONG cy) {
        t->pHeap = HEAPCREATE();
        t->cxDevice = cx;
        t->cyDevice = cy;
        BuffInit(t.get());
        hbm = EngCreateBitmap(SIZEL{cx, cy}, (cx + 7) / 8, BMF_1BPP, BMF_TOPDOWN, nullptr);
        pso = EngLockSurface(reinterpret_cast<HSURF>(hbm));
        std::memset(pso->pvBits, 0xFF, pso->cjBits);
        t->gl2.pdev = t.get();
    }
    ~BandFixture() {
        EngUnlockSurface(pso);
        EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
        BuffFree(t.get());
        HEAPDESTROY(t->pHeap);
    }
    BYTE* Row(LONG y) { return static_cast<BYTE*>(pso->pvScan0) + y * pso->lDelta; }
};

}  // namespace

TEST(Pcl5Band, WhiteBandWritesNoImage) {
    BandFixture f(64, 100);
    ASSERT_TRUE(wSendMonoImage(f.t.get(), f.pso));
    EXPECT_EQ(g_out.find("\x1b*r"), std::string::npos);
    EXPECT_EQ(f.t->pool.cbUsed, 0u);
}

TEST(Pcl5Band, BlankRowsBetweenInkBecomeOneEntry) {
    BandFixture f(64, 100);
    f.Row(10)[2] = 0x00;
    f.Row(90)[5] = 0x0F;
    ASSERT_TRUE(wSendMonoImage(f.t.get(), f.pso));
    Image im;
    ASSERT_TRUE(Decode(g_out, &im)) << g_out;
    EXPECT_EQ(im.x, 16);
    EXPECT_EQ(im.y, 10);
    EXPECT_EQ(im.cb, 4);
    EXPECT_EQ(im.cy, 81);
    ASSERT_EQ(im.rows.size(), 81u);
    EXPECT_EQ(im.rows[0], (std::vector<BYTE>{0xFF, 0x00, 0x00, 0x00}));
    for (int r = 1; r < 80; ++r) EXPECT_EQ(im.rows[r], std::vector<BYTE>(4, 0)) << r;
    EXPECT_EQ(im.rows[80], (std::vector<BYTE>{0x00, 0x00, 0x00, 0xF0}));
    ASSERT_EQ(im.entries.size(), 3u);
    EXPECT_EQ(im.entries[1], (std::vector<BYTE>{4, 0, 79}));
    EXPECT_EQ(f.t->pool.cbUsed, 0u);
}

TEST(Pcl5Band, SendBandEscape) {
    BandFixture f(64, 20);
    f.Row(3)[0] = 0x00;
    SURFOBJ so = *f.pso;
    so.dhpdev = f.t.get();
    EXPECT_EQ(pcl_Escape(&so, 0x7FFFFFE9, 0, nullptr, 0, nullptr), 1u);
    EXPECT_EQ(f.t->bBandSent, 1);
    Image im;
    ASSERT_TRUE(Decode(g_out, &im));
    EXPECT_EQ(im.rows.size(), 1u);
    EXPECT_EQ(f.Row(3)[0], 0xFF);   // the band is white again
    // An overlay-creation job after its first page sends nothing.
    g_out.clear();
    f.Row(3)[0] = 0x00;
    f.t->rdm.bOverlayMode = OVERLAY_CREATE;
    f.t->cPages = 2;
    EXPECT_EQ(pcl_Escape(&so, 0x7FFFFFE9, 0, nullptr, 0, nullptr), 1u);
    EXPECT_EQ(g_out, "");
    EXPECT_EQ(f.Row(3)[0], 0xFF);
}

TEST(Pcl5Band, BlocksStayWithinTheLimit) {
    // A noisy page: rows that compress badly, so that several blocks are cut.
    BandFixture f(4800, 300);
    unsigned seed = 12345;
    std::vector<std::vector<BYTE>> want;
    for (LONG y = 0; y < 300; ++y) {
        BYTE* row = f.Row(y);
        std::vector<BYTE> inv(600);
        for (int x = 0; x < 600; ++x) {
            seed = seed * 1103515245u + 12345u;
            row[x] = static_cast<BYTE>(seed >> 16);
            if (x == 0) row[x] &= 0x7F;   // every row inked from byte 0
            if (x == 599) row[x] &= 0xFE;
            inv[x] = static_cast<BYTE>(~row[x]);
        }
        want.push_back(inv);
    }
    ASSERT_TRUE(wSendMonoImage(f.t.get(), f.pso));
    Image im;
    ASSERT_TRUE(Decode(g_out, &im));
    ASSERT_EQ(im.rows.size(), 300u);
    for (LONG y = 0; y < 300; ++y) ASSERT_EQ(im.rows[y], want[y]) << y;
    size_t blocks = 0;
    for (size_t p = g_out.find("\x1b*b"); p != std::string::npos; p = g_out.find("\x1b*b", p + 1)) {
        size_t i = p + 3;
        const long n = Num(g_out, i);
        if (g_out[i] == 'W') {
            ++blocks;
            EXPECT_LE(n, 16384);
        }
    }
    EXPECT_GT(blocks, 5u);
}
