// The print command from end to end: the built rxprint runs against a fresh
// state root, and its job file is checked with the PCL 5e / HP-GL/2
// tokenizer (escape sequences, HP-GL/2 blocks, form feeds, UELs, raster
// blocks and soft-font downloads), and PCL XL jobs with the PCL XL decoder
// and page player of tests/support.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "commandrun.h"
#include "printcheck.h"
#include "printedpages.h"
#include "pcldecode.h"
#include "pcltokens.h"
#include "pxlplayer.h"
#include "pxltok.h"
#include "rx/paths.h"
#include "rx/uiactions.h"
#include "rx/uiresponder.h"
#include "rx/wingdi.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/winuser.h"
#include "rxtest.h"
#include "settings/devmode.h"
#include "settings/regpath.h"
#include "snmpd_printer.h"
#include "vqcmn/cipher.h"
#include "sample_document.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using e2e::RunPrint;
using Result = e2e::CommandResult;

std::string E(std::string s) {
    for (size_t p; (p = s.find("ESC")) != std::string::npos;) s.replace(p, 3, "\x1b");
    return s;
}

bool HasLine(const pcltok::Scan& s, const std::string& line) {
    for (const std::string& l : s.pjl)
        if (l == line) return true;
    return false;
}


using e2e::PageGeometry;
using e2e::ReadGeometry;

// The engine's own rendering of a sample page into a 1-bit surface of the
// page's size (1 = ink).
pcldec::Bitmap EngineRendering(int page, SIZE size) {
    pcldec::Bitmap b;
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[2];
    } info{};
    info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), size.cx, -size.cy, 1, 1, BI_RGB, 0, 0, 0, 2, 2};
    info.colors[0] = RGBQUAD{0, 0, 0, 0};
    info.colors[1] = RGBQUAD{255, 255, 255, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bm || !bits) return b;
    HGDIOBJ old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, size.cx, size.cy, WHITENESS);
    rx::sample::DrawSamplePage(dc, page, size);
    const size_t stride = (static_cast<size_t>(size.cx) + 31) / 32 * 4;
    b.width = size.cx;
    b.height = size.cy;
    b.dots.assign(static_cast<size_t>(size.cx) * size.cy, 0);
    const auto* p = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            b.dots[static_cast<size_t>(y) * size.cx + x] = !(p[y * stride + x / 8] & (0x80 >> (x % 8)));
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    return b;
}

class RxPrint : public ::testing::Test {
protected:
    // Prints with the options and scans the job file.
    pcltok::Scan PrintAndScan(std::vector<std::string> args, std::string* jobOut = nullptr,
                              std::string* outputOut = nullptr) {
        std::string file = root_.path() + "/jobs/sample.prn";
        args.insert(args.end(), {"--output", file});
        Result r = RunPrint(args);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("written to " + file), std::string::npos) << r.output;
        std::string job = fs::exists(file) ? rxtest::ReadFile(file) : std::string();
        EXPECT_NE(r.output.find("job of " + std::to_string(job.size()) + " bytes"), std::string::npos) << r.output;
        pcltok::Scan s = pcltok::ScanJob(job);
        std::printf("%s\n", pcltok::Summary(s).c_str());
        if (jobOut) *jobOut = job;
        if (outputOut) *outputOut = r.output;
        return s;
    }

    // What every PCL 5e job of the sample document must be.
    static void ExpectWellFormed(const pcltok::Scan& s, int sides) {
        EXPECT_TRUE(s.errors.empty()) << pcltok::Summary(s);
        ExpectTheRest(s, sides);
    }

    static void ExpectTheRest(const pcltok::Scan& s, int sides) {
        EXPECT_TRUE(s.notes.empty()) << pcltok::Summary(s);
        EXPECT_TRUE(s.uelFirst);
        EXPECT_TRUE(s.uelLast);
        EXPECT_EQ(s.formFeeds, sides) << "one form feed per page side";
        EXPECT_GE(s.hpglBlocks, 1);
        EXPECT_GE(s.resets, 1);
        bool enters = false;
        for (const std::string& l : s.pjl) enters = enters || l == "@PJL ENTER LANGUAGE = PCL" || l == "@PJL ENTER LANGUAGE=PCL";
        EXPECT_TRUE(enters) << "the PJL header enters PCL";
    }

    // The sample job just printed, as the interpreter prints it: every page
    // the one the application drew, where it drew it, in its tone over
    // cells of `cell` dots; and the decoder's page is the printer's.
    void ExpectPrintedAsTheDecoderReadsIt(const PageGeometry& g, const pcldec::Job& decoded, int cell, int slack,
                                          bool oneBit) {
        if (!e2e::InterpreterThere()) return;
        const rxtest::PrintedJob printed = rxtest::PrintJob(root_.path() + "/jobs/sample.prn");
        ASSERT_TRUE(printed.accepted) << printed.report;
        ASSERT_EQ(printed.pages.size(), decoded.pages.size()) << printed.report;
        for (size_t p = 0; p < printed.pages.size(); ++p) {
            SCOPED_TRACE("printed page " + std::to_string(p + 1));
            const rxtest::GrayPage& page = printed.pages[p];
            e2e::ExpectPrintedAsDrawn(page, {{&e2e::EngineSamplePage(static_cast<int>(p), SIZE{g.width, g.height}, oneBit),
                                              g.offsetX, g.offsetY}},
                                      cell, "the engine's page", 6, slack);
            const pcldec::Bitmap& ink = decoded.pages[p].ink;
            rxtest::GrayPage read = e2e::WhitePage(ink.width, ink.height);
            for (size_t i = 0; i < ink.dots.size(); ++i)
                if (ink.dots[i]) read.gray[i] = 0;
            e2e::ExpectPrintedAsDrawn(page, {{&read, 0, 0}}, cell, "the decoder's page", 6, slack);
        }
    }

    rxtest::TempRoot root_;
};

TEST_F(RxPrint, RasterJobIsWellFormed) {
    pcltok::Scan s = PrintAndScan({"--mode", "raster"});
    ExpectWellFormed(s, 2);
    // The pages go as compressed raster blocks.
    EXPECT_GT(s.raster.size(), 10u);
    EXPECT_GE(s.rasterGraphics, 2);
    size_t data = 0;
    for (const pcltok::RasterBlock& b : s.raster) data += b.length;
    EXPECT_GT(data, 1000u);
    EXPECT_GT(s.rasterRows, 1000);
}

TEST_F(RxPrint, VectorJobIsWellFormed) {
    std::string job;
    pcltok::Scan s = PrintAndScan({"--mode", "vector", "--paper", "a4"}, &job);
    // Lines, curves and shapes go as HP-GL/2 drawing commands.
    EXPECT_GT(s.hpglBlocks, 2);
    EXPECT_GT(s.hpgl.count("PD") + s.hpgl.count("PE"), 0u);
    // A4 (page size 26) is selected in the header and on the pages.
    EXPECT_TRUE(HasLine(s, "@PJL SET PAPER = A4"));
    EXPECT_NE(job.find(E("ESC&l0o26a")), std::string::npos);
    // Text goes as downloaded soft fonts.
    EXPECT_FALSE(s.fonts.empty());
    for (const pcltok::SoftFont& f : s.fonts) EXPECT_GT(f.characters, 0) << f.id;
    ExpectWellFormed(s, 2);
}

// The graphics mode comes with the job's DEVMODE, which every sheet the
// command opens reads: the sheet shows the controls that depend on it as the
// job prints (in raster output the font substitution is off and a form can
// be created with PCL 5e; in vector output the reverse), and a job whose
// settings go through the sheet prints in that mode.
TEST_F(RxPrint, TheSheetShowsTheGraphicsModeTheJobPrintsIn) {
    struct Mode {
        const char* mode;
        bool raster;
    };
    for (const Mode m : {Mode{"raster", true}, Mode{"vector", false}}) {
        SCOPED_TRACE(m.mode);
        for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--set", "111=A4"}}) {
            std::vector<std::string> args = {"--mode", m.mode, "--list-settings"};
            args.insert(args.end(), extra.begin(), extra.end());
            Result r = RunPrint(args);
            ASSERT_EQ(r.status, 0) << r.output;
            const std::string substitution = std::string("  701 FontUseFlg \"ﾌﾟﾘﾝﾀﾌｫﾝﾄを使用する(F)\" = ") +
                                             (m.raster ? "off  [on, off] (not available now)\n" : "on  [on, off]\n");
            const std::string create = std::string("  402 lpOverlay \"ﾌｫｰﾑを作成する(C)\" = off  [on; value 2]") +
                                       (m.raster ? "\n" : " (not available now)\n");
            EXPECT_NE(r.output.find(substitution), std::string::npos) << substitution << r.output;
            EXPECT_NE(r.output.find(create), std::string::npos) << create << r.output;
        }
        std::string out;
        pcltok::Scan s = PrintAndScan({"--mode", m.mode, "--set", "111=A4"}, nullptr, &out);
        ExpectWellFormed(s, 2);
        EXPECT_NE(out.find(std::string("PCL 5e, ") + m.mode + " output"), std::string::npos) << out;
        if (m.raster) {
            EXPECT_GT(s.rasterRows, 1000) << "the pages go as raster";
            EXPECT_TRUE(s.fonts.empty()) << "no text as soft fonts";
        } else {
            EXPECT_GT(s.hpgl.count("PD") + s.hpgl.count("PE"), 0u) << "the figures go as HP-GL/2";
            EXPECT_FALSE(s.fonts.empty()) << "the text goes as soft fonts";
        }
    }
}

TEST_F(RxPrint, SecondRunReusesTheSetUpAndTakesTheOptions) {
    pcltok::Scan first = PrintAndScan({"--resolution", "600"});
    ExpectWellFormed(first, 2);
    EXPECT_TRUE(HasLine(first, "@PJL SET DUPLEX = OFF"));
    // The first run installed the driver files and the renderer INI file.
    const std::string drivers = root_.path() + "/drivers/w32x86/3/";
    for (const char* f : {"RUVA6G2.DLL", "RUVA5G2.DLL", "RUVA6T2.DLL", "VEDIZOZ.DLL"})
        EXPECT_TRUE(fs::is_regular_file(drivers + f)) << f;
    std::string ini = rxtest::ReadFile(drivers + "RUVA6G2.INI");
    for (const char* section : {"[Model ID]", "[UMPD Module]", "[FMRC Module]", "[Win9x 32bit Module]", "[Finisher]",
                                "[Overlays]"})
        EXPECT_NE(ini.find(section), std::string::npos) << section;
    // An edited INI file is kept by later runs.
    rxtest::WriteFile(drivers + "RUVA6G2.INI", ini + "; edited\r\n");
    pcltok::Scan second =
        PrintAndScan({"--orientation", "landscape", "--copies", "3", "--duplex", "long", "--paper", "legal"});
    ExpectWellFormed(second, 2);
    EXPECT_TRUE(HasLine(second, "@PJL SET QTY = 3"));
    EXPECT_TRUE(HasLine(second, "@PJL SET DUPLEX = ON"));
    EXPECT_TRUE(HasLine(second, "@PJL SET ORIENTATION = LANDSCAPE"));
    EXPECT_TRUE(HasLine(second, "@PJL SET PAPER = LEGAL"));
    EXPECT_NE(rxtest::ReadFile(drivers + "RUVA6G2.INI").find("; edited"), std::string::npos);
}

TEST_F(RxPrint, TwoPagesPerSheetGiveOneSide) {
    pcltok::Scan s = PrintAndScan({"--mode", "vector", "--nup", "2"});
    ExpectWellFormed(s, 1);
}

// Pages per sheet go with the layout codes of the option database: the PJL
// header names them, and 2-up turns the sheet, so long-edge duplex binds at
// the top of the portrait pages.
TEST_F(RxPrint, NupJobsCarryTheOptionDatabaseLayout) {
    struct Case {
        std::vector<std::string> args;
        const char* infonin;
        const char* binding;  // nullptr: one-sided, any binding
        int sides;
    };
    const Case cases[] = {
        {{"--nup", "2"}, "@PJL SET INFONIN1 = N2", nullptr, 1},
        {{"--nup", "4"}, "@PJL SET INFONIN1 = N4", nullptr, 1},
        {{"--nup", "2", "--duplex", "long"}, "@PJL SET INFONIN1 = N2", "@PJL SET BINDING = TOP", 1},
        {{"--nup", "1", "--duplex", "long"}, "@PJL SET INFONIN1 = NONE", "@PJL SET BINDING = LEFT", 2},
        {{"--nup", "1", "--duplex", "short"}, "@PJL SET INFONIN1 = NONE", "@PJL SET BINDING = TOP", 2},
        {{"--duplex", "long", "--orientation", "landscape"}, "@PJL SET INFONIN1 = NONE", "@PJL SET BINDING = TOP", 2},
        {{"--duplex", "short", "--orientation", "landscape"}, "@PJL SET INFONIN1 = NONE", "@PJL SET BINDING = LEFT", 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--mode", "vector"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(args[3] + " " + (args.size() > 4 ? args[5] : std::string()));
        pcltok::Scan s = PrintAndScan(args);
        ExpectWellFormed(s, c.sides);
        EXPECT_TRUE(HasLine(s, c.infonin)) << c.infonin;
        if (c.binding) {
            EXPECT_TRUE(HasLine(s, c.binding)) << c.binding;
        }
        for (const std::string& l : s.pjl) EXPECT_EQ(l.find("Error"), std::string::npos) << l;
    }
}

// The copies of a job are asked once: a PJL quantity (the printer repeats
// the job) with one copy a page, or a PJL default with the page count.
TEST_F(RxPrint, CopiesAreAskedOnce) {
    for (const char* mode : {"raster", "vector"}) {
        std::string job;
        pcltok::Scan s = PrintAndScan({"--mode", mode, "--copies", "2"}, &job);
        ExpectWellFormed(s, 2);
        int qty = 1, copies = 0;
        for (const std::string& l : s.pjl) {
            if (l.starts_with("@PJL SET QTY = ")) qty = std::stoi(l.substr(15));
            if (l.starts_with("@PJL SET COPIES = ")) copies = std::stoi(l.substr(18));
        }
        // Every page's PCL copy count (ESC&l#X).
        std::vector<int> pages;
        for (size_t p = 0; (p = job.find("\x1b&l", p)) != std::string::npos; ++p) {
            size_t q = p + 3;
            while (q < job.size() && (std::isdigit(static_cast<unsigned char>(job[q])) || job[q] == '.')) ++q;
            if (q < job.size() && q > p + 3 && job[q] == 'X') pages.push_back(std::stoi(job.substr(p + 3, q - p - 3)));
        }
        ASSERT_FALSE(pages.empty()) << mode;
        for (int n : pages) {
            const int printed = qty * (n > 0 ? n : (copies > 0 ? copies : 1));
            EXPECT_EQ(printed, 2) << mode << ": QTY " << qty << ", page copies " << n;
        }
    }
}

// Where the printer puts the printable area: a one-pixel frame on its four
// edges, printed by the interpreter, lies on the edges that GetDeviceCaps
// reports (PHYSICALOFFSETX/Y, HORZRES, VERTRES) within a dot, on the paper
// the job selects. The tokenizer checks the job's form.
class RxPrintFrame : public RxPrint {
protected:
    struct Case {
        const char* pdl;
        const char* mode;
        const char* paper;
        const char* orientation;
    };
    void PrintFrames(std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.pdl) + " " + c.mode + " " + c.paper + " " + c.orientation);
            const e2e::PrintedRun r =
                e2e::PrintAndRead(root_.path() + "/jobs/frame.prn", {"--pdl", c.pdl, "--document", "frame", "--mode",
                                                                     c.mode, "--paper", c.paper, "--orientation",
                                                                     c.orientation});
            ASSERT_EQ(r.run.status, 0) << r.run.output;
            ASSERT_TRUE(r.geometry) << r.run.output;
            if (std::string(c.pdl) == "pcl5e") {
                const pcltok::Scan s = pcltok::ScanJob(r.job);
                EXPECT_TRUE(s.errors.empty()) << pcltok::Summary(s);
            } else {
                pxltok::Options o;
                o.inJob = true;
                const pxltok::Result x = pxltok::Tokenize(r.job, o);
                EXPECT_TRUE(x.ok()) << x.Errors();
                EXPECT_EQ(x.pages, 1);
            }
            ASSERT_TRUE(r.printed.accepted) << r.printed.report;
            ASSERT_EQ(r.printed.pages.size(), 1u);
            e2e::ExpectFrameOnThePrintableArea(r.printed.pages[0], r.geo);
        }
    }
};

TEST_F(RxPrintFrame, FrameLiesOnThePrintableAreaInRaster) {
    RX_NEED_INTERPRETER();
    PrintFrames({{"pcl5e", "raster", "letter", "portrait"}, {"pcl5e", "raster", "letter", "landscape"},
                 {"pcl5e", "raster", "a4", "portrait"}, {"pcl5e", "raster", "a4", "landscape"},
                 {"pcl5e", "raster", "legal", "portrait"}, {"pcl5e", "raster", "legal", "landscape"},
                 {"pcl5e", "raster", "a3", "portrait"}, {"pcl5e", "raster", "a3", "landscape"}});
}

TEST_F(RxPrintFrame, FrameLiesOnThePrintableAreaInVector) {
    RX_NEED_INTERPRETER();
    PrintFrames({{"pcl5e", "vector", "letter", "portrait"}, {"pcl5e", "vector", "letter", "landscape"},
                 {"pcl5e", "vector", "a4", "portrait"}, {"pcl5e", "vector", "a4", "landscape"},
                 {"pcl5e", "vector", "legal", "portrait"}, {"pcl5e", "vector", "legal", "landscape"},
                 {"pcl5e", "vector", "a3", "portrait"}, {"pcl5e", "vector", "a3", "landscape"}});
}

// PCL XL selects every paper of the command by its media size (A5 and the
// JIS B sizes included), in both orientations and graphics modes.
TEST_F(RxPrintFrame, PclXlFrameLiesOnThePrintableAreaOfEveryPaper) {
    RX_NEED_INTERPRETER();
    PrintFrames({{"pclxl", "vector", "letter", "landscape"}, {"pclxl", "vector", "legal", "portrait"},
                 {"pclxl", "vector", "executive", "portrait"}, {"pclxl", "vector", "a3", "landscape"},
                 {"pclxl", "vector", "a5", "portrait"}, {"pclxl", "vector", "b4", "landscape"},
                 {"pclxl", "raster", "a4", "landscape"}, {"pclxl", "raster", "b5", "portrait"}});
}

// Raster mode: every page of the job, decoded dot by dot, is the engine's
// own rendering of the sample page on a 1-bit surface of the printable
// area's size. Parts the engine draws with black-and-white pens, brushes,
// glyphs and hatches must agree dot for dot; halftoned parts (images,
// gradients, the gray ramp) in their tone, since the printer's halftone
// follows what the driver asks for. Solid colour fills (dithered by the
// driver on the printer) and cosmetic dashes (in the driver's style steps)
// are the printer's own and are left out here.
TEST_F(RxPrint, RasterPagesAreTheEnginesRendering) {
    std::string job, out;
    pcltok::Scan s = PrintAndScan({"--mode", "raster"}, &job, &out);
    ExpectWellFormed(s, 2);
    PageGeometry g;
    ASSERT_TRUE(ReadGeometry(out, g)) << out;
    pcldec::Job decoded = pcldec::Decode(job, 600);
    EXPECT_TRUE(decoded.errors.empty()) << decoded.errors.front();
    ASSERT_EQ(decoded.pages.size(), 2u);
    ExpectPrintedAsTheDecoderReadsIt(g, decoded, 16, 1, true);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        const pcldec::Bitmap want = EngineRendering(p, SIZE{g.width, g.height});
        ASSERT_EQ(want.width, g.width);
        const pcldec::Bitmap& got = decoded.pages[static_cast<size_t>(p)].ink;
        // Nothing outside the printable area.
        EXPECT_EQ(got.Count(0, 0, got.width, got.height),
                  got.Count(g.offsetX, g.offsetY, g.offsetX + g.width, g.offsetY + g.height));
        rx::sample::SampleLayout l = rx::sample::SamplePageLayout(p, SIZE{g.width, g.height});
        struct Part {
            const char* name;
            RECT r;
            bool tone;   // compared by tone, not dot by dot
        };
        const Part parts[] = {{"title", l.title, false},         {"body", l.body, false},
                              {"filled rectangle", l.filledRect, false}, {"stroked rectangle", l.strokedRect, false},
                              {"hatched", l.hatched, false},     {"curve", l.curve, false},
                              {"gray ramp", l.grayRamp, true},   {"image", l.image, true},
                              {"rotated text", l.rotatedText, false}, {"star", l.star, false},
                              {"gradient", l.gradient, true},    {"clipped", l.clipped, false}};
        for (const Part& part : parts) {
            if (part.r.right <= part.r.left) continue;
            long diff = 0, inkWant = 0, inkGot = 0, n = 0;
            for (int y = part.r.top; y < part.r.bottom; ++y)
                for (int x = part.r.left; x < part.r.right; ++x) {
                    const bool a = want.Ink(x, y), b = got.Ink(x + g.offsetX, y + g.offsetY);
                    diff += a != b;
                    inkWant += a;
                    inkGot += b;
                    ++n;
                }
            std::printf("page %d %-18s dots %8ld differ %8ld ink engine %8ld job %8ld\n", p + 1, part.name, n, diff,
                        inkWant, inkGot);
            EXPECT_GT(inkWant, 0) << part.name;
            if (part.tone)
                EXPECT_NEAR(static_cast<double>(inkGot) / n, static_cast<double>(inkWant) / n, 0.04) << part.name;
            else
                EXPECT_EQ(diff, 0) << part.name;
        }
    }
}

// Vector mode: the HP-GL/2 figures decoded from the job are the sample's
// shapes where the sample draws them (on the printable area, within a dot),
// and the soft-font characters are the sample's strings: one downloaded
// code per distinct character of a font (from 34, in order of first use),
// every character on its string's baseline, left to right from the string's
// origin.
TEST_F(RxPrint, VectorFiguresAndGlyphsAreTheSample) {
    std::string job, out;
    pcltok::Scan s = PrintAndScan({"--mode", "vector"}, &job, &out);
    ExpectWellFormed(s, 2);
    PageGeometry g;
    ASSERT_TRUE(ReadGeometry(out, g)) << out;
    pcldec::Job decoded = pcldec::Decode(job, 600);
    EXPECT_TRUE(decoded.errors.empty()) << decoded.errors.front();
    ASSERT_EQ(decoded.pages.size(), 2u);
    // The printer's own cross-hatch has a period of 32 dots, and its
    // halftones are its own: where the page lies is found to 3 dots.
    ExpectPrintedAsTheDecoderReadsIt(g, decoded, 32, 3, false);
    const SIZE size{g.width, g.height};

    struct Box {
        double l = 1e9, t = 1e9, r = -1e9, b = -1e9;
        size_t points = 0;
    };
    auto boxOf = [&](const pcldec::Figure& f) {
        Box b;
        for (const auto& path : f.paths)
            for (const pcldec::PointD& q : path) {
                b.l = std::min(b.l, q.x - g.offsetX);
                b.t = std::min(b.t, q.y - g.offsetY);
                b.r = std::max(b.r, q.x - g.offsetX);
                b.b = std::max(b.b, q.y - g.offsetY);
                ++b.points;
            }
        return b;
    };
    // A figure of the kind whose box is the shape's (GDI leaves out the
    // right and bottom edge of a filled shape's rectangle).
    auto findFigure = [&](const pcldec::Page& page, char kind, const RECT& r, size_t minPoints) {
        for (const pcldec::Figure& f : page.figures) {
            if (f.kind != kind) continue;
            Box b = boxOf(f);
            if (b.points >= minPoints && std::fabs(b.l - r.left) <= 1.5 && std::fabs(b.t - r.top) <= 1.5 &&
                std::fabs(b.r - (r.right - 1)) <= 1.5 && std::fabs(b.b - (r.bottom - 1)) <= 1.5)
                return &f;
        }
        return static_cast<const pcldec::Figure*>(nullptr);
    };

    const pcldec::Page& p1 = decoded.pages[0];
    rx::sample::SampleLayout l1 = rx::sample::SamplePageLayout(0, size);
    EXPECT_TRUE(findFigure(p1, 'F', l1.filledRect, 4)) << "filled rectangle";
    EXPECT_TRUE(findFigure(p1, 'E', l1.strokedRect, 4)) << "stroked rectangle";
    EXPECT_TRUE(findFigure(p1, 'F', l1.ellipse, 32)) << "ellipse";
    EXPECT_TRUE(findFigure(p1, 'F', l1.hatched, 4)) << "hatched rectangle";
    EXPECT_TRUE(findFigure(p1, 'E', l1.hatched, 4)) << "hatched rectangle's outline";
    long fan = 0;
    for (const pcldec::Figure& f : p1.figures) {
        Box b = boxOf(f);
        fan += f.kind == 'L' && b.points == 2 && b.l >= l1.lines.left - 1 && b.r <= l1.lines.right &&
               b.t >= l1.lines.top - 1 && b.b <= l1.lines.bottom;
    }
    EXPECT_GE(fan, 12) << "the fan of lines";

    // The star, vertex by vertex.
    const pcldec::Page& p2 = decoded.pages[1];
    rx::sample::SampleLayout l2 = rx::sample::SamplePageLayout(1, size);
    const RECT& sr = l2.star;
    const double cx = (sr.left + sr.right) / 2.0, cy = (sr.top + sr.bottom) / 2.0;
    const double rad = std::min(sr.right - sr.left, sr.bottom - sr.top) / 2.0;
    std::vector<pcldec::PointD> star;
    for (int i = 0; i < 5; ++i) {
        const double a = -3.14159265358979323846 / 2 + i * 4 * 3.14159265358979323846 / 5;
        star.push_back({static_cast<double>(std::lround(cx + rad * std::cos(a))),
                        static_cast<double>(std::lround(cy + rad * std::sin(a)))});
    }
    bool starFound = false;
    for (const pcldec::Figure& f : p2.figures) {
        if (f.kind != 'F' || f.paths.size() != 1 || f.paths[0].size() < 5) continue;
        bool all = true;
        for (const pcldec::PointD& v : star) {
            bool hit = false;
            for (const pcldec::PointD& q : f.paths[0])
                hit = hit || (std::fabs(q.x - g.offsetX - v.x) <= 1 && std::fabs(q.y - g.offsetY - v.y) <= 1);
            all = all && hit;
        }
        starFound = starFound || all;
    }
    EXPECT_TRUE(starFound) << "star";
    EXPECT_TRUE(findFigure(p2, 'F', l2.roundRect, 32)) << "rounded rectangle";

    // A fill that its edge follows covers the edge's dots (no seam between
    // them): it is placed on the grid intersections.
    long edged = 0;
    for (const pcldec::Page* page : {&p1, &p2})
        for (size_t i = 0; i + 1 < page->figures.size(); ++i) {
            const pcldec::Figure& f = page->figures[i];
            const pcldec::Figure& e = page->figures[i + 1];
            if (f.kind != 'F' || e.kind != 'E' || f.paths.size() != e.paths.size()) continue;
            bool same = true;
            for (size_t k = 0; k < f.paths.size(); ++k) same = same && f.paths[k].size() == e.paths[k].size();
            if (!same) continue;
            ++edged;
            Box b = boxOf(f);
            EXPECT_TRUE(f.gridIntersection) << "fill at " << b.l << "," << b.t;
        }
    EXPECT_GE(edged, 4) << "the sample's filled shapes";

    // Characters: per soft font, the strings printed with it.
    struct Str {
        std::u16string text;
        RECT box;
    };
    auto checkFonts = [&](const pcldec::Page& page, const std::vector<std::vector<Str>>& fonts) {
        std::vector<int> order;
        for (const pcldec::Glyph& gl : page.glyphs)
            if (!gl.label && std::find(order.begin(), order.end(), gl.font) == order.end()) order.push_back(gl.font);
        ASSERT_EQ(order.size(), fonts.size());
        for (size_t k = 0; k < fonts.size(); ++k) {
            std::vector<const pcldec::Glyph*> glyphs;
            for (const pcldec::Glyph& gl : page.glyphs)
                if (!gl.label && gl.font == order[k]) glyphs.push_back(&gl);
            std::map<char16_t, int> codes;
            size_t at = 0;
            for (const Str& str : fonts[k]) {
                SCOPED_TRACE(std::string(str.text.begin(), str.text.end()));
                double lastX = -1e9, baseline = 0;
                bool first = true;
                for (char16_t c : str.text) {
                    if (c == u' ') continue;
                    ASSERT_LT(at, glyphs.size());
                    const pcldec::Glyph& gl = *glyphs[at++];
                    const int want = codes.emplace(c, 34 + static_cast<int>(codes.size())).first->second;
                    EXPECT_EQ(gl.code, want);
                    const double x = gl.at.x - g.offsetX, y = gl.at.y - g.offsetY;
                    if (first) {
                        EXPECT_NEAR(x, str.box.left, 1);
                        baseline = y;
                        EXPECT_GT(y, str.box.top);
                        EXPECT_LT(y, str.box.bottom);
                    }
                    EXPECT_NEAR(y, baseline, 0.01);
                    EXPECT_GT(x, lastX);
                    lastX = x;
                    first = false;
                }
            }
            EXPECT_EQ(at, glyphs.size());
        }
    };
    const RECT body = l1.body;
    checkFonts(p1, {{{u"Sample Page 1", l1.title}},
                    {{u"The quick brown fox jumps over the lazy dog.", body},
                     {u"0123456789  \u00c4\u00d6\u00dc \u00e4\u00f6\u00fc \u00df \u20ac @ & %", body}},
                    {{u"Fixed pitch: ABCDEFGHIJKLMNOPQRSTUVWXYZ", body}}});
    checkFonts(p2, {{{u"Sample Page 2", l2.title}}});
    // The rotated text goes as labels, one a character.
    long labels = 0;
    for (const pcldec::Glyph& gl : p2.glyphs) labels += gl.label;
    EXPECT_EQ(labels, 10) << "Rotated 45\u00b0";
}

TEST_F(RxPrint, BadOptionsFailClearly) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--pdl", "pclxl", "--zoom", "24"}, "bad value '24' for --zoom: expected a percentage from 25 to 400"},
        {{"--pdl", "pclxl", "--pclxl-class", "3.0"}, "bad value '3.0' for --pclxl-class"},
        {{"--pdl", "pcl6"}, "bad value 'pcl6' for --pdl"},
        {{"--mode", "bitmap"}, "bad value 'bitmap' for --mode"},
        {{"--nup", "3", "--mode", "vector"}, "bad value '3' for --nup"},
        // Pages several a sheet are scaled to their cells: no zoom of theirs
        // would print, however the layout was chosen.
        {{"--zoom", "50", "--nup", "2"}, "--zoom cannot be used with 2 pages per sheet"},
        {{"--pdl", "pclxl", "--zoom", "80", "--set", "124=on", "--set", "125=10"},
         "--zoom cannot be used with 4 pages per sheet"},
        {{"--copies", "0"}, "bad value '0' for --copies"},
        {{"--copies", "12x"}, "bad value '12x' for --copies"},
        {{"--duplex", "both"}, "bad value 'both' for --duplex"},
        {{"--resolution", "1200"}, "bad value '1200' for --resolution"},
        // Only what the driver's option database offers.
        {{"--resolution", "300"}, "bad value '300' for --resolution: the driver offers 600 dpi"},
        {{"--resolution"}, "--resolution needs a value"},
        {{"--bogus"}, "unknown option '--bogus'"},
    };
    const std::string file = root_.path() + "/jobs/bad.prn";
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        if (c.args.size() > 1) args.insert(args.begin(), {"--output", file});
        Result r = RunPrint(args);
        EXPECT_EQ(r.status, 2) << c.message << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(file)) << c.message;
    }
    // A folder is no job file: it is left as it is.
    fs::create_directories(root_.path() + "/jobs/folder.prn");
    Result dir = RunPrint({"--output", root_.path() + "/jobs/folder.prn"});
    EXPECT_EQ(dir.status, 2) << dir.output;
    EXPECT_NE(dir.output.find("is a folder"), std::string::npos) << dir.output;
    EXPECT_TRUE(fs::is_directory(root_.path() + "/jobs/folder.prn"));

    Result help = RunPrint({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--pdl pcl5e|pclxl"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("--pclxl-class 1.1|2.0|2.1"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("--resolution 600 "), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("--nup 1|2|4|6|9|16 "), std::string::npos) << help.output;
    for (const char* text : {"--set \"172=Secure Print\" --set\n", "2931=ID --set 1802=PASSWORD",
                             "--set 2003=BOXNUMBER", "  --set 1802                   the secure print password"})
        EXPECT_NE(help.output.find(text), std::string::npos) << text << "\n" << help.output;
}

// Settings changed in the document sheet, as a person would: the job
// carries them, and the command prints what the sheet changed.
TEST_F(RxPrint, SetChangesTheDocumentSheet) {
    std::string out;
    pcltok::Scan s = PrintAndScan({"--mode", "vector", "--set", "111=A4", "--set", "103=2"}, nullptr, &out);
    ExpectWellFormed(s, 2);
    EXPECT_TRUE(HasLine(s, "@PJL SET PAPER = A4"));
    EXPECT_TRUE(HasLine(s, "@PJL SET QTY = 2"));
    EXPECT_NE(out.find("the document sheet changed: paper letter -> a4"), std::string::npos) << out;
    EXPECT_NE(out.find("2 copies"), std::string::npos) << out;
    // The command's own options go through the sheet too.
    std::string own;
    pcltok::Scan legal = PrintAndScan({"--paper", "legal", "--orientation", "landscape", "--copies", "3"}, nullptr, &own);
    EXPECT_TRUE(HasLine(legal, "@PJL SET PAPER = LEGAL"));
    for (const char* change : {"paper letter -> legal", "orientation portrait -> landscape", "copies 1 -> 3"})
        EXPECT_NE(own.find(std::string("the document sheet changed: ") + change), std::string::npos) << own;
    // A paper the command has no option for is named as the driver names
    // it, in what the sheet changed and in the job's summary.
    for (const char* paper : {"Postcard", "Envelope DL", "A6"}) {
        std::string named;
        PrintAndScan({"--set", std::string("111=") + paper}, nullptr, &named);
        EXPECT_NE(named.find(std::string("the document sheet changed: paper letter -> ") + paper + "\n"),
                  std::string::npos)
            << named;
        EXPECT_NE(named.find(std::string(", ") + paper + " portrait, 600 dpi"), std::string::npos) << named;
    }
    // A list entry by its number works as by its caption.
    pcltok::Scan byNumber = PrintAndScan({"--set", "111=8"});
    EXPECT_TRUE(HasLine(byNumber, "@PJL SET PAPER = A3"));
    // A setting by its name; one setting's radio buttons by the value.
    pcltok::Scan byName = PrintAndScan({"--set", "lpMediaSize=A3", "--set", "lporientation=2", "--set", "Copies=2"});
    EXPECT_TRUE(HasLine(byName, "@PJL SET PAPER = A3"));
    EXPECT_TRUE(HasLine(byName, "@PJL SET ORIENTATION = LANDSCAPE"));
    EXPECT_TRUE(HasLine(byName, "@PJL SET QTY = 2"));
}

// Settings chosen by their captions reach the job as the captions say, and
// the job reads as a printer reads it (the frame on the printable area).
// OK in the document sheet drops the printer's per-user keys that are no
// current list (one an older driver left) and keeps the keys of other parts.
TEST_F(RxPrint, SetByCaptionReachesTheJobAndOkDropsStaleListKeys) {
    const auto userKey = [](const char16_t* key) {
        WCHAR path[RV_REGISTRY_PATH_CCH] = {};
        EXPECT_TRUE(bBuildPrinterUserKey(path, u"RX PCL 5e Printer", key, nullptr, RV_REGISTRY_PATH_CCH));
        return std::u16string(path);
    };
    const auto exists = [](const std::u16string& path) {
        HKEY h = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
        RegCloseKey(h);
        return true;
    };
    for (const char16_t* key : {u"ObsoleteList", u"BookMode"}) {
        HKEY h = nullptr;
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, userKey(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &h, &disposition),
                  ERROR_SUCCESS);
        RegCloseKey(h);
    }
    const e2e::PrintedRun r =
        e2e::PrintAndRead(root_.path() + "/jobs/captions.prn",
                          {"--document", "frame", "--set", "111=A4", "--set", "614=On", "--set", "172=Proof Print"});
    ASSERT_EQ(r.run.status, 0) << r.run.output;
    for (const char* line : {"@PJL SET PAPER = A4", "@PJL SET SMOOTHING = TYPE1", "@PJL SET HOLD = ZTPROOF"})
        EXPECT_NE(r.job.find("\n"s + line + "\n"), std::string::npos) << line;
    EXPECT_FALSE(exists(userKey(u"ObsoleteList")));
    EXPECT_TRUE(exists(userKey(u"BookMode")));
    if (!e2e::InterpreterThere()) return;
    ASSERT_TRUE(r.geometry) << r.run.output;
    ASSERT_TRUE(r.printed.accepted) << r.printed.report;
    ASSERT_EQ(r.printed.pages.size(), 1u);
    e2e::ExpectFrameOnThePrintableArea(r.printed.pages[0], r.geo);
}

// The sheet's settings are listed with their values, and no job is made.
TEST_F(RxPrint, ListSettingsShowsTheSheetsControls) {
    const std::string file = root_.path() + "/jobs/list.prn";
    Result r = RunPrint({"--list-settings", "--output", file});
    EXPECT_EQ(r.status, 0) << r.output;
    for (const char* line : {"  111 lpMediaSize \"原稿ｻｲｽﾞ(G)\" = Letter  [A3 (8), A4 (9),",
                             "  103 Copies \"部数(P)\" = 1  [a number]", "  124 Nup_Check \"ﾍﾟｰｼﾞ割付(T)\" = off  [on, off]",
                             "  131 lpStaple = 1 Staple  [1 Staple (1), 2 Staples (4)]", "  107 lpOrientation \"横\" = off  [on; value 2]"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    EXPECT_FALSE(fs::exists(file));
}

// Every page of the document and device sheets drawn into a PNG file: the
// page's size, and the sheet's frame drawn around a lighter face.
TEST_F(RxPrint, SheetPngDrawsEveryPage) {
    const std::string dir = root_.path() + "/sheet";
    fs::create_directories(dir);
    Result r = RunPrint({"--sheet-png", dir});
    EXPECT_EQ(r.status, 0) << r.output;
    for (int page = 1; page <= 7; ++page) {
        const std::string file = dir + "/page" + std::to_string(page) + ".png";
        EXPECT_NE(r.output.find("sheet page " + std::to_string(page) + " written to " + file), std::string::npos)
            << r.output;
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        const std::string png = rxtest::ReadFile(file);
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(png.substr(1, 3), "PNG");
        const auto be32 = [&](size_t at) {
            return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
                   (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
        };
        EXPECT_GT(be32(16), 600) << file;  // width
        EXPECT_GT(be32(20), 400) << file;  // height
    }
    // The device sheet as the spooler opens it.
    EXPECT_NE(r.output.find("device sheet page 1 written to " + dir + "/device1.png"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::is_regular_file(dir + "/device1.png"));
    Result missing = RunPrint({"--sheet-png", dir + "/none"});
    EXPECT_EQ(missing.status, 2) << missing.output;
    EXPECT_NE(missing.output.find("expected an existing folder"), std::string::npos) << missing.output;
}

// Stapling needs the finisher: refused before --device installs it in the
// device sheet, and afterwards, in a later run, the staple position is in
// the FINISH line of the PJL header.
TEST_F(RxPrint, DeviceInstallsTheFinisherThatStaples) {
    const std::string file = root_.path() + "/jobs/staple.prn";
    Result refused = RunPrint({"--output", file, "--set", "130=on"});
    EXPECT_EQ(refused.status, 2) << refused.output;
    // The refusal says why, as the sheet's rules see it: the control waits
    // for the output unit, an installed option.
    EXPECT_NE(refused.output.find("the driver does not offer setting 130 \"ｽﾃｰﾌﾟﾙ(L)\" now: its control is not "
                                  "available; it needs 804 \"Output Unit\" = Installed (now Not Installed) (an "
                                  "installed option: --device)"),
              std::string::npos)
        << refused.output;
    EXPECT_FALSE(fs::exists(file));

    Result device = RunPrint({"--device", "804=Installed", "--list-settings"});
    EXPECT_EQ(device.status, 0) << device.output;
    EXPECT_NE(device.output.find("the device sheet changed: 804 = Installed"), std::string::npos) << device.output;
    EXPECT_NE(device.output.find("  130 Staple_Check \"ｽﾃｰﾌﾟﾙ(L)\" = off  [on, off]\n"), std::string::npos) << device.output;

    pcltok::Scan none = PrintAndScan({});
    EXPECT_TRUE(HasLine(none, "@PJL SET FINISH = NONE"));
    pcltok::Scan left = PrintAndScan({"--set", "130=on"});
    EXPECT_TRUE(HasLine(left, "@PJL SET FINISH = LEFT1POINT"));
    ExpectWellFormed(left, 2);

    Result bad = RunPrint({"--device", "804=zz"});
    EXPECT_EQ(bad.status, 2) << bad.output;
    EXPECT_NE(bad.output.find("setting 804 has no entry 'zz' (it offers Not Installed, Installed)"),
              std::string::npos)
        << bad.output;
}

// Both covers print from the tray of the one cover tray list (212) that
// the per-page settings page shows in the group of the front and back
// covers: the front cover alone and both covers, blank or printed, with
// Tray 2 chosen. The back cover alone is refused with the sheet's notice
// (it needs the front cover). While the covers are off the list offers the
// trays the printer has, as it does with a cover on.
TEST_F(RxPrint, BothCoversPrintFromTheTrayTheSheetShows) {
    struct Case {
        const char* what;
        std::vector<std::string> sets;
        const char* front;
        const char* back;
    };
    const Case cases[] = {
        {"front cover", {"201=on"}, "BLANK", "NONE"},
        {"both covers", {"201=on", "205=on"}, "BLANK", "BLANK"},
        {"both covers printed", {"201=on", "203=on", "205=on", "207=on"}, "PRINT", "PRINT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args;
        for (const std::string& set : c.sets) args.insert(args.end(), {"--set", set});
        args.insert(args.end(), {"--set", "212=Tray 2"});
        pcltok::Scan s = PrintAndScan(args);
        EXPECT_TRUE(HasLine(s, "@PJL SET FRONTCOVERMODE = "s + c.front));
        EXPECT_TRUE(HasLine(s, "@PJL SET BACKCOVERMODE = "s + c.back));
        EXPECT_TRUE(HasLine(s, "@PJL SET FRONTCOVERTRAY = TRAY2"));
        EXPECT_TRUE(HasLine(s, "@PJL SET BACKCOVERTRAY = TRAY2"));
        ExpectWellFormed(s, 2);
    }
    Result back = RunPrint({"--set", "205=on", "--list-settings"});
    EXPECT_EQ(back.status, 2) << back.output;
    EXPECT_NE(back.output.find("Front Cover : Off"), std::string::npos) << back.output;

    // The list with the covers off: only the trays the printer has, and
    // those the paper feed units add once they are installed.
    Result off = RunPrint({"--list-settings"});
    EXPECT_NE(off.output.find("  212 lpFrontCoverTray \"給紙ﾄﾚｲ(P)\" = Tray 1  [Tray 1 (1), Tray 2 (2), Bypass "
                              "Tray (4)] (not available now)\n"),
              std::string::npos)
        << off.output;
    Result units = RunPrint({"--device", "802=2 Paper Feed Units", "--list-settings"});
    EXPECT_NE(units.output.find("  212 lpFrontCoverTray \"給紙ﾄﾚｲ(P)\" = Tray 1  [Tray 1 (1), Tray 2 (2), Tray 3 "
                                "(258), Tray 4 (259), Bypass Tray (4)] (not available now)\n"),
              std::string::npos)
        << units.output;
    pcltok::Scan four = PrintAndScan({"--set", "201=on", "--set", "205=on", "--set", "212=Tray 4"});
    EXPECT_TRUE(HasLine(four, "@PJL SET FRONTCOVERTRAY = TRAY4"));
    EXPECT_TRUE(HasLine(four, "@PJL SET BACKCOVERTRAY = TRAY4"));
}

// A change the sheet does not take is refused with what stands in its way,
// as the sheet's rules see it: the setting whose value takes an entry away
// (the paper, an installed option), the settings a control waits for; an
// entry the setting never has is said so. The refusal names the --set it
// came from as the person typed it, and only that one: of several, the one
// to change.
TEST_F(RxPrint, RefusalsNameWhatStandsInTheirWay) {
    const struct {
        std::vector<std::string> args;
        std::string refused;  // the option refused, as typed
        std::string says;
    } cases[] = {
        {{"--set", "111=Envelope Com10", "--set", "120=Tray 1"}, "--set \"120=Tray 1\"",
         "the driver does not offer 'Tray 1' for setting 120 now, because of 111 \"Document Size\" = Envelope Com10 "
         "(it offers Auto Select, Bypass Tray)"},
        {{"--set", "120=Tray 3"}, "--set \"120=Tray 3\"",
         "the driver does not offer 'Tray 3' for setting 120 now, because of 802 \"Paper Feed Unit\" = Not Installed "
         "(an installed option: --device)"},
        {{"--set", "212=Tray 2"}, "--set \"212=Tray 2\"",
         "the driver does not offer setting 212 \"給紙ﾄﾚｲ(P)\" now: its control is not available; it needs 201 "
         "\"Front Cover\" = On (now Off) or 205 \"Back Cover\" = On (now Off)"},
        {{"--set", "120=Tray 9"}, "--set \"120=Tray 9\"",
         "setting 120 has no entry 'Tray 9' (it offers Auto Select, Tray 1, Tray 2, Bypass Tray)"},
        // The zoom is decided by the setup page, not by a row of the rules:
        // it waits for another output size, and pages per sheet take it away.
        {{"--set", "116=50"}, "--set 116=50",
         "the driver does not offer setting 116 \"ｽﾞｰﾑ(Z)\" now: its control is not available; it needs 114 "
         "\"Output Size\" other than Same as Original Size"},
        {{"--set", "114=A4", "--set", "124=on", "--set", "116=50"}, "--set 116=50",
         "the driver does not offer setting 116 \"ｽﾞｰﾑ(Z)\" now: its control is not available; it needs 124 "
         "\"N-up\" = Off (now On)"},
        // An option that changes the sheet is named as typed too.
        {{"--set", "111=A6", "--duplex", "long"}, "--duplex long",
         "the driver does not offer '2' for setting 176 now, because of 111 \"Document Size\" = A6 (it offers "
         "1-Sided, Booklet)"},
        // The sheet's own refusal of a conflict, a box naming the settings in
        // its way: the staple after a paper it cannot staple, with --set
        // before and after it. (The finisher stays installed after.)
        {{"--device", "804=Installed", "--set", "103=3", "--set", "111=A6", "--set", "130=on", "--set", "142=off"},
         "--set 130=on", "This setting cannot be changed because of the following settings:\n\n   Document Size : A6\n"},
        // A value a shell would split is named quoted, as it was typed.
        {{"--set", "111=Envelope Com10", "--set", "ｽﾃｰﾌﾟﾙ(L)=on"}, "--set \"ｽﾃｰﾌﾟﾙ(L)=on\"",
         "This setting cannot be changed because of the following settings:\n\n   Document Size : Envelope Com10\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--list-settings"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.refused);
        Result r = RunPrint(args);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find("rxprint: " + c.refused + " was refused: " + c.says), std::string::npos) << r.output;
        // No other option is named refused.
        const size_t said = r.output.find(" was refused: ");
        EXPECT_EQ(r.output.find(" was refused: ", said + 1), std::string::npos) << r.output;
    }
}

// The installed options got from the printer, as a person gets them in the
// device sheet: the printer's address typed (873), the query's button
// pressed (814) and its question answered yes. The options come from the
// printer (snmpd answering as a printer with two paper feed units), are
// kept, and offer their trays; --no-dependent-changes answers no, which
// changes nothing.
TEST_F(RxPrint, DeviceOptionsComeFromThePrinter) {
    // A printer of the family with two paper feed units.
    const std::string fixture = dqtest::FeedUnitsFixture();
    ASSERT_EQ(RunPrint({"--list-settings"}).status, 0);
    dqtest::SnmpdPrinter printer(fixture);
    REQUIRE_SNMPD(printer);
    dqtest::UseSnmpPort(printer.port());

    Result declined = RunPrint({"--device", "873=127.0.0.1", "--device", "814=on", "--no-dependent-changes",
                                "--list-settings"});
    EXPECT_EQ(declined.status, 2) << declined.output;
    EXPECT_NE(declined.output.find("-> no"), std::string::npos) << declined.output;
    EXPECT_NE(declined.output.find("the driver did not do 814=on: it asked \""), std::string::npos)
        << declined.output;
    EXPECT_NE(declined.output.find("--no-dependent-changes answered no"), std::string::npos) << declined.output;
    EXPECT_EQ(RunPrint({"--list-settings"}).output.find("Tray 4 (259)"), std::string::npos);

    Result got = RunPrint({"--device", "873=127.0.0.1", "--device", "814=on", "--list-settings"});
    EXPECT_EQ(got.status, 0) << got.output;
    EXPECT_NE(got.output.find("-> yes"), std::string::npos) << got.output;
    EXPECT_NE(got.output.find("the device sheet changed: 802 \"給紙ﾕﾆｯﾄ(P)\" = 2 Paper Feed Units"),
              std::string::npos)
        << got.output;
    // Kept with the printer: a later run offers the units' trays.
    Result later = RunPrint({"--list-settings"});
    EXPECT_NE(later.output.find("Tray 3 (258), Tray 4 (259)"), std::string::npos) << later.output;
    pcltok::Scan four = PrintAndScan({"--set", "120=Tray 4"});
    EXPECT_TRUE(HasLine(four, "@PJL SET MEDIASOURCE = TRAY4"));
}

// The staple position and the punch holes chosen in the dialogs that the
// per-page settings page's buttons open reach the job's FINISH and PUNCH
// lines. The staple dialog's button waits for the finisher, the punch-hole
// dialog's for the punch kit.
TEST_F(RxPrint, StapleAndPunchDialogsReachTheJob) {
    Result refused = RunPrint({"--set", "3362=2 Staples", "--list-settings"});
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_NE(refused.output.find("does not offer setting 3362 now (button 260"), std::string::npos) << refused.output;

    Result device = RunPrint({"--device", "804=Installed", "--device", "828=Installed", "--list-settings"});
    EXPECT_EQ(device.status, 0) << device.output;
    pcltok::Scan s = PrintAndScan(
        {"--set", "130=on", "--set", "3362=2 Staples", "--set", "136=on", "--set", "3356=3 Holes"});
    ExpectWellFormed(s, 2);
    EXPECT_TRUE(HasLine(s, "@PJL SET FINISH = ANY2POINT"));
    EXPECT_TRUE(HasLine(s, "@PJL SET PUNCH = ON"));
    EXPECT_TRUE(HasLine(s, "@PJL SET PUNCHNUM = 3"));
}

// The texts of the output method's dialogs, typed in their dialogs as a
// person types them: the secure print ID and password (dialog 1800) and the
// box's file name and number (dialog 2001) reach the job's hold lines, the
// password as the enciphered key of its stored form and never in the
// command's output; it may also come from the input, not shown.
class RxPrintHold : public RxPrint {
protected:
    // The raw value of a quoted PJL line ("@PJL SET NAME = \"...\"\n").
    static std::string Quoted(const std::string& job, const std::string& name) {
        const std::string head = "\n@PJL SET " + name + " = \"";
        const size_t at = job.find(head);
        if (at == std::string::npos) return {};
        const size_t from = at + head.size();
        const size_t end = job.find("\"\n@PJL", from);
        return end == std::string::npos ? std::string() : job.substr(from, end - from);
    }
    // The key the job must carry for a password: its text filled with '+'
    // to 64 bytes and enciphered with the printer's key table (first id 3,
    // second id the printer's engine setting), 72 bytes.
    static std::string HoldKey(const std::string& password) {
        CIPHERKEYROW table[CIPHER_KEY_ROWS_MAX];
        int rows = 0;
        EXPECT_TRUE(bLoadCipherKeyTable(table, CIPHER_KEY_ROWS_MAX, &rows)) << "the printer has no key table";
        HANDLE printer = nullptr;
        std::u16string name = u"RX PCL 5e Printer";
        EXPECT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
        DRVDEVMODE stored{};
        DWORD type = 0, need = 0;
        GetPrinterDataW(printer, const_cast<LPWSTR>(u"HOLVE NT"), &type, reinterpret_cast<LPBYTE>(&stored),
                        sizeof stored, &need);
        ClosePrinter(printer);
        BYTE buf[80];
        std::memset(buf, '+', 64);
        std::memcpy(buf, password.data(), password.size());
        DWORD out = 0;
        vEncipherWithTable(table, buf, 64, 1, &out, 3, stored.priv.env.lpEngine);
        EXPECT_EQ(out, 72u);
        return std::string(reinterpret_cast<const char*>(buf), out);
    }
    // Runs rxprint with the arguments, the input given; status and output.
    Result RunWithInput(const std::string& input, const std::vector<std::string>& args) {
        std::string cmd = "printf '%s\\n' " + e2e::ShellQuote(input) + " | " +
                          e2e::ShellQuote(std::string(RX_BIN_DIR) + "/rxprint");
        for (const std::string& a : args) cmd += " " + e2e::ShellQuote(a);
        return e2e::RunShell(cmd);
    }
};

TEST_F(RxPrintHold, SecurePrintTakesItsIdAndPasswordInItsDialog) {
    const std::string password = "Pa5s-w0r";
    std::string job, out;
    pcltok::Scan s = PrintAndScan({"--set", "172=Secure Print", "--set", "2931=4321", "--set", "1802=" + password},
                                  &job, &out);
    // The key is 72 raw bytes of ciphertext in its PJL line, as the
    // printer reads it: the tokenizer notes its control bytes, nothing else.
    for (const std::string& e : s.errors) EXPECT_NE(e.find("control byte in a PJL line"), std::string::npos) << e;
    ExpectTheRest(s, 2);
    for (const char* line : {"@PJL SET HOLD = ON", "@PJL SET HOLDTYPE = PRIVATE", "@PJL SET ZTJOBID = \"4321\""})
        EXPECT_TRUE(HasLine(s, line)) << line;
    // The user id line needs a user id of the job, which these settings do
    // not give.
    EXPECT_EQ(job.find("@PJL SET USERID"), std::string::npos);
    EXPECT_EQ(Quoted(job, "HOLDKEY"), HoldKey(password));
    EXPECT_EQ(out.find(password), std::string::npos) << out;

    // The password from the input, by the field's name; the ID by its
    // label's caption.
    const std::string file = root_.path() + "/jobs/input.prn";
    Result r = RunWithInput("in-put", {"--output", file, "--set", "172=Secure Print", "--set",
                                       "機密ﾌﾟﾘﾝﾄID(I)=77", "--set", "szSecurePrintPassword"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("in-put"), std::string::npos) << r.output;
    const std::string fromInput = rxtest::ReadFile(file);
    EXPECT_NE(fromInput.find("\n@PJL SET ZTJOBID = \"77\"\n"), std::string::npos);
    EXPECT_EQ(Quoted(fromInput, "HOLDKEY"), HoldKey("in-put"));
}

// A text the dialog refuses is refused with the dialog's own message (its
// caption and text), or the command's when the field cannot hold it; the
// command ends with 2, prints no job and never shows the password. The
// refusal names the --set whose text was refused as typed (the field the
// dialog's message is about), or the one that opened the dialog when the
// text it misses was not given.
TEST_F(RxPrintHold, RefusedTextsEndWithTheDialogsMessage) {
    Result device = RunPrint({"--device", "838=Installed", "--list-settings"});
    ASSERT_EQ(device.status, 0) << device.output;
    const std::string secret = "Zq7xW";
    struct Case {
        std::vector<std::string> args;
        const char* named;  // the options refused, as the refusal names them
        const char* message;
    };
    const Case cases[] = {
        {{"--set", "172=Secure Print", "--set", "1802=" + secret},
         "--set \"172=Secure Print\" was refused: ", "Secure Print: Enter a secure print ID."},
        {{"--set", "172=Secure Print", "--set", "2931=a+b", "--set", "1802=" + secret},
         "--set 2931=a+b was refused: ",
         "Secure Print ID: Characters that cannot be used were entered. Use letters, digits and symbols other than"},
        {{"--set", "172=Secure Print", "--set", "2931=12", "--set", "1802=" + secret + "^"},
         "--set 1802=(hidden) was refused: ",
         "Secure Print Password: Characters that cannot be used were entered."},
        {{"--set", "172=Secure Print", "--set", "2931=12", "--set", "1802=" + secret + "6789"},
         "--set 1802=(hidden) was refused: ", "the secure print dialog takes at most 8 characters for setting 1802"},
        {{"--set", "172=Store in Box", "--set", "2941=report", "--set", "2003=000"},
         "--set 2003=000 was refused: ",
         "Box Number: enter a number from 1 to 999999999."},
        {{"--set", "172=Store in Box", "--set", "2003=12a"}, "--set 2003=12a was refused: ",
         "Box Number: Characters that cannot be used were entered. Enter digits only."},
        {{"--set", "172=Store in Box and Print", "--set", "2941=report"},
         "--set \"172=Store in Box and Print\" was refused: ", "Enter a box number before choosing this output method."},
        // Not refusals: the settings are given where they do not belong.
        {{"--set", "1802=" + secret}, "",
         "setting 1802 is a field of the secure print dialog, which choosing Secure Print in 172 opens"},
        {{"--set", "172=Secure Print", "--set", "2003=5"}, "",
         "setting 2003 is a field of the box dialog, not of the secure print dialog"},
    };
    const std::string file = root_.path() + "/jobs/refused.prn";
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--output", file});
        Result r = RunPrint(args);
        EXPECT_EQ(r.status, 2) << c.message << "\n" << r.output;
        EXPECT_NE(r.output.find(std::string("rxprint: ") + c.named + c.message), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find(secret), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(file)) << c.message;
    }
}

TEST_F(RxPrintHold, BoxStorageTakesItsFileNameAndNumberInItsDialog) {
    Result device = RunPrint({"--device", "838=Installed", "--list-settings"});
    ASSERT_EQ(device.status, 0) << device.output;
    const e2e::PrintedRun r = e2e::PrintAndRead(
        root_.path() + "/jobs/box.prn",
        {"--document", "frame", "--set", "172=Store in Box and Print", "--set", "2941=report", "--set", "2003=0042"});
    ASSERT_EQ(r.run.status, 0) << r.run.output;
    pcltok::Scan both = pcltok::ScanJob(r.job);
    ExpectWellFormed(both, 1);
    for (const char* line : {"@PJL SET BOXHOLD = STOREANDPRINT", "@PJL SET BOXNUM = 0042",
                             "@PJL SET BOXFILENAME = \"report\"", "@PJL SET BOXHOLDTYPE = PUBLIC"})
        EXPECT_TRUE(HasLine(both, line)) << line;
    EXPECT_FALSE(HasLine(both, "@PJL SET HOLD = OFF"));
    // The printer reads the header and prints the page as drawn.
    if (e2e::InterpreterThere()) {
        ASSERT_TRUE(r.geometry) << r.run.output;
        ASSERT_TRUE(r.printed.accepted) << r.printed.report;
        ASSERT_EQ(r.printed.pages.size(), 1u);
        e2e::ExpectFrameOnThePrintableArea(r.printed.pages[0], r.geo);
    }
    // An emptied file name: the job's document name stands for it.
    pcltok::Scan store = PrintAndScan({"--set", "172=Store in Box", "--set", "szBoxNumber=7", "--set", "2941="});
    for (const char* line : {"@PJL SET BOXHOLD = STORE", "@PJL SET BOXNUM = 7",
                             "@PJL SET BOXFILENAME = \"RX sample document\""})
        EXPECT_TRUE(HasLine(store, line)) << line;
}

// A box file name reaches the printer as typed in the box dialog: the job
// reads it back in UTF-8 on a Western (1252) and a Japanese (932) system. A
// name with a character the system's code page lacks, which the printer
// would store as "?", is refused with the character named, and nothing is
// printed.
TEST_F(RxPrintHold, ABoxFileNameReachesThePrinterAsTypedOrIsRefusedWithTheCharacter) {
    Result device = RunPrint({"--device", "838=Installed", "--list-settings"});
    ASSERT_EQ(device.status, 0) << device.output;
    struct Case {
        const char* codePage;
        std::string name;     // UTF-8
        std::string refusal;  // empty: printed
    };
    const Case cases[] = {
        {"1252", "\xC3\x9Cn\xC3\xAF" "code", ""},
        {"1252", "\xC3\x9Cn\xC3\xAF\xE6\x9D\xB1\xE4\xBA\xAC",
         "The file name holds the character \"\xE6\x9D\xB1\" (U+6771), which this computer's code page (1252) cannot "
         "hold"},
        {"932", "\xE6\x9D\xB1\xE4\xBA\xAC report", ""},
        {"932", "\xC3\x9Cn\xC3\xAF", "The file name holds the character \"\xC3\x9C\" (U+00DC), which this computer's "
                                    "code page (932) cannot hold"},
    };
    const std::string refused = root_.path() + "/jobs/refused.prn";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codePage) + " " + c.name);
        rxtest::WriteFile(root_.path() + "/locale.ini", std::string("[Locale]\r\nCodePage=") + c.codePage + "\r\n");
        const std::vector<std::string> settings = {"--set", "172=Store in Box", "--set", "2003=7", "--set",
                                                   "2941=" + c.name};
        if (!c.refusal.empty()) {
            std::vector<std::string> args = settings;
            args.insert(args.end(), {"--output", refused});
            Result r = RunPrint(args);
            EXPECT_EQ(r.status, 2) << r.output;
            EXPECT_NE(r.output.find(c.refusal), std::string::npos) << r.output;
            EXPECT_FALSE(fs::exists(refused));
            continue;
        }
        pcltok::Scan s = PrintAndScan(settings);
        EXPECT_TRUE(HasLine(s, "@PJL SET BOXFILENAME = \"" + c.name + "\"")) << c.name;
    }
    rxtest::WriteFile(root_.path() + "/locale.ini", "[Locale]\r\nCodePage=1252\r\n");
}

// Pages per sheet on another output paper: the sheets are of that paper, the
// pages scaled to their cells, and the summary says so rather than a zoom
// that no page is printed at.
TEST_F(RxPrint, PagesPerSheetOnAnotherOutputPaperNameTheSheetsPaper) {
    std::string out;
    pcltok::Scan s = PrintAndScan({"--set", "114=A4", "--nup", "2"}, nullptr, &out);
    ExpectWellFormed(s, 1);
    EXPECT_TRUE(HasLine(s, "@PJL SET PAPER = A4"));
    EXPECT_TRUE(HasLine(s, "@PJL SET INFONIN1 = N2"));
    EXPECT_NE(out.find("rxprint: the sheets on a4 paper\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("zoomed"), std::string::npos) << out;
}

// A page that refuses to be left when OK is pressed says why, and the
// command ends with that message: print with a form, without a form file.
TEST_F(RxPrint, TheSheetsOwnRefusalIsPrinted) {
    const std::string file = root_.path() + "/jobs/form.prn";
    Result r = RunPrint({"--output", file, "--set", "403=on"});
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("rxprint: The form file was not found in the form list"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("the document sheet was cancelled"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(file));
}

// The form page's file name is a text: typed with --set, it names the form
// the next job creates, which the job after it prints with; the folder
// beside it is shown only, and the list says what each edit takes.
TEST_F(RxPrint, AFormIsMadeAndUsedThroughTheFormPagesFileName) {
    Result list = RunPrint({"--pdl", "pclxl", "--list-settings"});
    ASSERT_EQ(list.status, 0) << list.output;
    for (const char* line : {"  410 \"ﾌｧｲﾙ名(M)\" = *.ztf  [a text]", "  417 \"ﾌｫﾙﾀﾞ名(O)\" = (No folder selected)  [shown only]",
                             "  103 Copies \"部数(P)\" = 1  [a number]"})
        EXPECT_NE(list.output.find(line), std::string::npos) << line << "\n" << list.output;

    fs::create_directories(root_.path() + "/forms");
    const std::string form = root_.path() + "/forms/letterhead.ztf";
    std::string typed = "Z:" + form;
    for (char& c : typed)
        if (c == '/') c = '\\';
    // Made in either language, the form carries the driver's information
    // (PCL 5e: in an HP-GL/2 comment at the start of its macro), so that the
    // forms page keeps listing it, and the next job prints with it.
    for (const char* pdl : {"pclxl", "pcl5e"}) {
        SCOPED_TRACE(pdl);
        const std::string made = root_.path() + "/jobs/made.prn";
        Result create = RunPrint({"--pdl", pdl, "--output", made, "--set", "402=on", "--set", "410=" + typed});
        ASSERT_EQ(create.status, 0) << create.output;
        ASSERT_TRUE(fs::exists(form)) << create.output;
        const std::string formBytes = rxtest::ReadFile(form);
        EXPECT_NE(formBytes.find("Model=VARSEL TORDANE RXA/RXB/RXC PCL;"), std::string::npos)
            << "the form carries the driver's information";
        if (std::string(pdl) == "pcl5e") {
            EXPECT_EQ(formBytes.rfind("\033&f16Y\033&f0X\033%0BCO\"\xC8\xC1", 0), 0u) << formBytes.substr(0, 40);
            const size_t end = formBytes.find("\";\033%0A");
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(formBytes.find('"', 18), end) << "nothing ends the comment early";
        }
        Result again = RunPrint({"--pdl", pdl, "--list-settings"});
        EXPECT_NE(again.output.find("  412 = (none)  [letterhead.ztf]"), std::string::npos) << again.output;

        const std::string used = root_.path() + "/jobs/used.prn";
        const e2e::PrintedRun use = e2e::PrintAndRead(used, {"--pdl", pdl, "--mode", "vector", "--document", "frame",
                                                             "--set", "403=on", "--set", "412=letterhead.ztf"});
        ASSERT_EQ(use.run.status, 0) << use.run.output;
        ASSERT_GT(formBytes.size(), 64u);
        EXPECT_NE(use.job.find(formBytes.substr(formBytes.size() - 64)), std::string::npos) << "the form goes into the job";
        if (e2e::InterpreterThere() && std::string(pdl) == "pcl5e") {
            // The frame page with the form: the form's page (the first
            // sample page, drawn in raster output) where it lies, the frame
            // on the printable area's edges, and nothing else.
            ASSERT_TRUE(use.printed.accepted) << use.printed.report;
            ASSERT_EQ(use.printed.pages.size(), 1u);
            const rxtest::GrayPage& page = use.printed.pages[0];
            e2e::ExpectFrameOnThePrintableArea(page, use.geo);
            rxtest::GrayPage want = e2e::EngineSamplePage(0, SIZE{use.geo.width, use.geo.height}, true);
            e2e::ExpectPrintedAsDrawn(page, {{&want, use.geo.offsetX, use.geo.offsetY}}, 32, "the form", 8, 3, 0.02);
        }
    }

    // The page's own checks: an extension in capitals, a shown-only field;
    // a name without a folder (a bare name, a Linux path) is told that the
    // form needs its whole Windows path, and a folder that does not exist
    // is named, with where drive C: is.
    const std::string driveC = rx::MapPath(std::u16string_view(u"C:\\"));
    const struct {
        std::vector<std::string> args;
        std::string message;
    } refused[] = {
        {{"--set", "402=on", "--set", "410=" + typed.substr(0, typed.size() - 4) + ".ZTF"}, "rxprint: The form file"},
        {{"--set", "417=C:\\Forms\\"}, "rxprint: setting 417 is shown only; it cannot be typed into"},
        {{"--set", "402=on", "--set", "410=newform"},
         "rxprint: No folder is chosen for the form file: newform.ztf Give its whole path, such as "
         "C:\\Forms\\form.ztf"},
        {{"--set", "403=on", "--set", "410=/tmp/form.ztf"},
         "rxprint: A form file is named by its Windows path, such as C:\\Forms\\form.ztf: /tmp/form.ztf (C:\\ is " +
             driveC + ")"},
        {{"--set", "402=on", "--set", "410=C:\\Nowhere\\form.ztf"},
         "rxprint: The folder of the form file does not exist: C:\\Nowhere\\ (C:\\ is " + driveC + ")"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = {"--pdl", "pclxl", "--output", root_.path() + "/jobs/refused.prn"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = RunPrint(args);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("(No folder selected)"), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(root_.path() + "/jobs/refused.prn"));
    }
    EXPECT_NE(RunPrint({"--help"}).output.find("its whole Windows path in a folder that exists"), std::string::npos);
}

// The print command's own printer has the driver's files as the media's INF
// installs them: its installed-options page offers the query of the device
// (the address field and the query button are enabled), and its job is
// registered with the print notification under the job's identifier.
TEST_F(RxPrint, OwnPrinterQueriesTheDeviceAndRegistersItsJobs) {
    std::string job;
    ExpectWellFormed(PrintAndScan({}, &job), 2);
    const std::string drivers = root_.path() + "/drivers/w32x86/3/";
    for (const char* f : {"RUVAQBD.DLL", "RUVAQPN.DLL"}) EXPECT_TRUE(fs::is_regular_file(drivers + f)) << f;
    const std::string registered = rxtest::ReadFile(root_.path() + "/notify/registrations.txt");
    std::smatch id;
    ASSERT_TRUE(std::regex_match(registered, id, std::regex("([0-9A-F]{26})\tRX PCL 5e Printer\n"))) << registered;
    EXPECT_NE(job.find("@PJL SET DRIVERJOBID = \"" + id[1].str() + "\""), std::string::npos);

    HANDLE printer = nullptr;
    std::u16string name = u"RX PCL 5e Printer";
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    std::vector<int> disabled;
    bool seen = false;
    {
        rx::ui::ScopedResponder scope([&](const rx::ui::Request& q) {
            if (q.kind != rx::ui::RequestKind::Dialog || !q.propertySheet || seen) return rx::ui::DefaultResponse(q);
            seen = true;
            HWND page = rx::ui::SheetPage(q.window, 0);
            for (int control : {870, 872, 873, 814})
                if (HWND h = page ? GetDlgItem(page, control) : nullptr; !h || !IsWindowEnabled(h))
                    disabled.push_back(control);
            rx::ui::Response r;
            r.answer = rx::ui::ClickDlgItem(q.window, IDCANCEL) ? 1 : 0;
            return r;
        });
        PrinterProperties(nullptr, printer);
    }
    ClosePrinter(printer);
    EXPECT_TRUE(seen) << "the device sheet did not open";
    EXPECT_EQ(disabled, std::vector<int>{}) << "the device query's controls are not offered";
}

// Two-sided printing and pages per sheet are chosen in the document sheet:
// the sides control, with the binding position that gives the asked edge,
// and the layout, which the command reports as the sheet's changes.
TEST_F(RxPrint, DuplexAndNupGoThroughTheSheet) {
    std::string out;
    pcltok::Scan s = PrintAndScan({"--mode", "vector", "--duplex", "short", "--nup", "4"}, nullptr, &out);
    ExpectWellFormed(s, 1);
    EXPECT_TRUE(HasLine(s, "@PJL SET DUPLEX = ON"));
    EXPECT_TRUE(HasLine(s, "@PJL SET BINDING = TOP"));
    EXPECT_TRUE(HasLine(s, "@PJL SET INFONIN1 = N4"));
    for (const char* line : {"the document sheet changed: duplex none -> short edge",
                             "the document sheet changed: pages per sheet 1 -> 4",
                             "(4 per sheet: 1 side)", "duplex short edge"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

// A change that makes the driver change other settings asks first: yes by
// default, and the question is printed; with --no-dependent-changes the
// answer is no, the driver keeps the setting as it was, and the command ends
// with the question's text and no job.
TEST_F(RxPrint, DependentChangesAreAskedAndCanBeDeclined) {
    const std::vector<std::string> booklet = {"--mode", "vector", "--set", "176=3", "--set", "201=on"};
    std::string out;
    pcltok::Scan yes = PrintAndScan(booklet, nullptr, &out);
    ExpectWellFormed(yes, 2);
    EXPECT_TRUE(HasLine(yes, "@PJL SET DUPLEX = OFF"));
    EXPECT_NE(out.find("the document sheet changed: The following settings change"), std::string::npos) << out;
    EXPECT_NE(out.find("=> 1-Sided"), std::string::npos) << out;
    EXPECT_NE(out.find("Do you want to change the setting? -> yes"), std::string::npos) << out;

    const std::string file = root_.path() + "/jobs/declined.prn";
    std::vector<std::string> args = booklet;
    args.insert(args.end(), {"--no-dependent-changes", "--output", file});
    Result no = RunPrint(args);
    EXPECT_EQ(no.status, 2) << no.output;
    EXPECT_NE(no.output.find("rxprint: --set 201=on was refused: The following settings change"), std::string::npos)
        << no.output;
    EXPECT_EQ(no.output.find("-> yes"), std::string::npos) << no.output;
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(RxPrint, SetThatTheSheetCannotTakeEndsWithoutAJob) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--set", "999=1"}, "the sheet has no setting 999"},
        {{"--set", "111=nonesuch"}, "setting 111 has no entry 'nonesuch'"},
        {{"--set", "paper"}, "bad value 'paper' for --set: expected NAME=VALUE"},
        {{"--set", "103=many"}, "bad value 'many' for setting 103"},
        {{"--set", "nonesuch=1"}, "unknown setting 'nonesuch' (name it by its number, name or caption"},
        {{"--set", "lpOrientation=7"}, "bad value '7' for setting lpOrientation: expected one of its values"},
    };
    const std::string file = root_.path() + "/jobs/refused.prn";
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--output", file});
        Result r = RunPrint(args);
        EXPECT_EQ(r.status, 2) << c.message << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(file)) << c.message;
    }
}

// The tokenizer itself finds the faults it is there for.
// The NT 4.0 printer (--nt4): the same document through the kernel-mode
// graphics library RUVA6G1, the kernel renderer RUVA5G1 (spool records
// through EngWritePrinter) and the companion RUVA5F1 gives the 2000/XP job,
// but for what belongs to one job.
TEST_F(RxPrint, Nt4JobIsThe2000XpJob) {
    // The PJL values that belong to one job, each with its cause. A
    // difference anywhere else fails the test.
    struct Masked {
        const char* line;
        const char* cause;
    };
    static const Masked kMasked[] = {
        {"@PJL SET DRIVERJOBID = ", "the job identifier: the time of the job"},
        {"@PJL SET USERNAME = ", "the user name, when the two runs' users differ"},
    };
    auto mask = [](std::string job) {
        for (const Masked& m : kMasked)
            for (size_t at = job.find(m.line); at != std::string::npos; at = job.find(m.line, at + 1)) {
                size_t value = at + std::strlen(m.line), end = job.find('\n', value);
                if (end == std::string::npos) break;
                job.replace(value, end - value, "*");
            }
        return job;
    };
    struct Case {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"raster", {"--mode", "raster"}},
        {"vector", {"--mode", "vector"}},
        // The zoomed page's bands scaled in the kernel renderer's memory,
        // and the pages of a sheet alike.
        {"raster-zoom", {"--mode", "raster", "--zoom", "50"}},
        {"raster-nup", {"--mode", "raster", "--nup", "4", "--duplex", "long"}},
        {"duplex", {"--duplex", "long"}},
        {"nup", {"--mode", "vector", "--nup", "2"}},
        {"a4-landscape-copies", {"--paper", "a4", "--orientation", "landscape", "--copies", "2"}},
        // Booklet: the pages are ordered in the page store of the companion.
        {"booklet", {"--mode", "vector", "--set", "176=3", "--set", "201=on"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string xpFile = root_.path() + "/xp-" + c.name + ".prn";
        const std::string nt4File = root_.path() + "/nt4-" + c.name + ".prn";
        std::vector<std::string> xpArgs = c.args, nt4Args = c.args;
        xpArgs.insert(xpArgs.end(), {"--output", xpFile});
        nt4Args.insert(nt4Args.begin(), "--nt4");
        nt4Args.insert(nt4Args.end(), {"--output", nt4File});
        Result xp = RunPrint(xpArgs);
        ASSERT_EQ(xp.status, 0) << xp.output;
        Result nt4 = RunPrint(nt4Args);
        ASSERT_EQ(nt4.status, 0) << nt4.output;
        const std::string xpJob = rxtest::ReadFile(xpFile), nt4Job = rxtest::ReadFile(nt4File);
        pcltok::Scan s = pcltok::ScanJob(nt4Job);
        EXPECT_TRUE(s.errors.empty()) << pcltok::Summary(s);
        EXPECT_EQ(pcltok::Summary(s), pcltok::Summary(pcltok::ScanJob(xpJob)));
        const std::string a = mask(xpJob), b = mask(nt4Job);
        EXPECT_EQ(a.size(), b.size());
        size_t first = 0;
        while (first < a.size() && first < b.size() && a[first] == b[first]) ++first;
        EXPECT_EQ(first, std::max(a.size(), b.size())) << "first difference at byte " << first;
    }
    // The NT 4.0 driver is a version-2 driver of its own folder, with the
    // kernel images and their companions.
    const std::string folder = root_.path() + "/drivers/w32x86/2";
    for (const char* file : {"RUVA6G1.DLL", "RUVA5G1.DLL", "RUVA5F1.DLL", "RUVA6U1.DLL", "RUVA6T1.DLL", "RUVA6G1.INI"})
        EXPECT_TRUE(fs::exists(folder + "/" + file)) << file;
}

// The NT 4.0 printer in PCL XL: the kernel renderer RUVAXG1 (spool records
// through EngWritePrinter) and its companion RUVAXF1 give RUVAXG2's job for
// the same document and settings. The PJL values that belong to one job are
// masked; the PCL XL token streams must be equal operator for operator, with
// the same attributes and data.
TEST_F(RxPrint, Nt4PclXlJobIsThe2000XpJob) {
    static const char* const kMasked[] = {
        "@PJL SET DRIVERJOBID = ",  // the time of the job
        "@PJL SET USERNAME = ",     // when the two runs' users differ
    };
    auto mask = [](std::string job) {
        for (const char* line : kMasked)
            for (size_t at = job.find(line); at != std::string::npos; at = job.find(line, at + 1)) {
                size_t value = at + std::strlen(line), end = job.find('\n', value);
                if (end == std::string::npos) break;
                job.replace(value, end - value, "*");
            }
        return job;
    };
    auto tokens = [](const pxltok::Result& r) {
        std::vector<std::string> t;
        for (const pxltok::Op& op : r.ops) t.push_back(op.Text() + (op.hasData ? " data " + op.data : ""));
        return t;
    };
    struct Case {
        const char* mode;
        const char* cls;
    };
    for (const Case c : {Case{"raster", "2.0"}, Case{"raster", "2.1"}, Case{"vector", "2.0"}, Case{"vector", "2.1"}}) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.cls);
        const std::string tag = std::string(c.mode) + "-" + c.cls;
        const std::string xpFile = root_.path() + "/xp-xl-" + tag + ".prn";
        const std::string nt4File = root_.path() + "/nt4-xl-" + tag + ".prn";
        const std::vector<std::string> args = {"--pdl", "pclxl", "--pclxl-class", c.cls, "--mode", c.mode};
        std::vector<std::string> xpArgs = args, nt4Args = args;
        xpArgs.insert(xpArgs.end(), {"--output", xpFile});
        nt4Args.insert(nt4Args.begin(), "--nt4");
        nt4Args.insert(nt4Args.end(), {"--output", nt4File});
        Result xp = RunPrint(xpArgs);
        ASSERT_EQ(xp.status, 0) << xp.output;
        Result nt4 = RunPrint(nt4Args);
        ASSERT_EQ(nt4.status, 0) << nt4.output;
        EXPECT_NE(nt4.output.find("PCL XL class "s + c.cls + ", " + c.mode + " output"), std::string::npos)
            << nt4.output;
        const std::string xpJob = mask(rxtest::ReadFile(xpFile)), nt4Job = mask(rxtest::ReadFile(nt4File));
        pxltok::Options o;
        o.inJob = true;
        const pxltok::Result a = pxltok::Tokenize(xpJob, o), b = pxltok::Tokenize(nt4Job, o);
        ASSERT_TRUE(b.ok()) << b.Errors();
        EXPECT_EQ(b.pages, rx::sample::kSamplePageCount);
        EXPECT_EQ(b.header, a.header);
        const std::vector<std::string> ta = tokens(a), tb = tokens(b);
        ASSERT_EQ(ta.size(), tb.size());
        for (size_t i = 0; i < ta.size(); ++i) ASSERT_EQ(tb[i], ta[i]) << "operator " << i;
        EXPECT_EQ(nt4Job, xpJob);
    }
    const std::string folder = root_.path() + "/drivers/w32x86/2";
    for (const char* file : {"RUVAXG1.DLL", "RUVAXF1.DLL"}) EXPECT_TRUE(fs::exists(folder + "/" + file)) << file;
}

TEST(PclTokenizer, FindsMalformedStreams) {
    const std::string uel = "ESC%-12345X";
    const std::string head = uel + "@PJL ENTER LANGUAGE = PCL\r\nESCE";
    struct Case {
        std::string job;
        const char* error;  // nullptr: well formed
    };
    const Case cases[] = {
        {head + "ESC%1BIN;PD100,100;ESC%0A\fESCE" + uel, nullptr},
        {head + "ESC*r1AESC*b2MESC*b4W\x02xyzESC*rB\f" + uel, nullptr},
        {head + "ESC%1BIN;PD100,100;\fESCE" + uel, "form feed inside an HP-GL/2 block"},
        {head + "ESC%1BIN;PD100,100;" + uel, "UEL inside an HP-GL/2 block"},
        {"ESCE\f" + uel, "does not start with the UEL"},
        {head + "\fESCE", "does not end with the UEL"},
        {head + "ESC*b2MESC*b2W\x05x" + uel, "TIFF literal run"},
        {head + "ESC*b1MESC*b3Wabc" + uel, "odd length"},
        {head + "ESC*b5MESC*b4W\x02\x00\x05x"s + uel, "past the block"},
        {head + "ESC*b4M" + uel, "not a PCL 5e mode"},
        {head + "ESC*b900W" + uel, "runs past the end"},
        {head + "ESC&l2\x01" + uel, "bad parameter character"},
        {head + "ESC*c5DESC(s3W\x04\x00\x0e"s + uel, "without a font header"},
        {head + "ESC%1BLBabc" + uel, "label without its terminator"},
        {head + "ESC%1BPD1,{;ESC%0A" + uel, "bad byte"},
    };
    for (const Case& c : cases) {
        pcltok::Scan s = pcltok::ScanJob(E(c.job));
        if (!c.error) {
            EXPECT_TRUE(s.errors.empty()) << pcltok::Summary(s);
            continue;
        }
        bool found = false;
        for (const std::string& e : s.errors) found = found || e.find(c.error) != std::string::npos;
        EXPECT_TRUE(found) << c.error << "\n" << pcltok::Summary(s);
    }
}

TEST(PclTokenizer, NotesRasterRowsOutsideTheRasterArea) {
    const std::string head = "ESC%-12345XESCEESC*r8s2t1AESC*b0M";
    // Three rows for a height of 2; a 2-byte row for a width of 8 pixels.
    pcltok::Scan tall = pcltok::ScanJob(E(head + "ESC*b1WaESC*b1WbESC*b1WcESC*rB\fESC%-12345X"));
    EXPECT_TRUE(tall.errors.empty()) << pcltok::Summary(tall);
    ASSERT_EQ(tall.notes.size(), 1u) << pcltok::Summary(tall);
    EXPECT_NE(tall.notes[0].find("3 rows for a height of 2"), std::string::npos);
    pcltok::Scan wide = pcltok::ScanJob(E(head + "ESC*b2WabESC*rB\fESC%-12345X"));
    ASSERT_EQ(wide.notes.size(), 1u) << pcltok::Summary(wide);
    EXPECT_NE(wide.notes[0].find("row of 2 bytes"), std::string::npos);
    // Mode 5: one TIFF row of 1 byte, then 1 empty row.
    pcltok::Scan fit = pcltok::ScanJob(E(head + "ESC*b5MESC*b8W") + "\x02\x00\x02\x00\x7f\x04\x00\x01"s +
                                       E("ESC*rB\fESC%-12345X"));
    EXPECT_TRUE(fit.errors.empty()) << pcltok::Summary(fit);
    EXPECT_EQ(fit.rasterRows, 2);
}

TEST(PclTokenizer, ChecksSoftFontDownloads) {
    // A format 0 bitmap font with one 8 x 2 character split over a continuation.
    std::string header(64, '\0');
    header[1] = 64;
    std::string ch = std::string("\x04\x00\x0e\x01", 4) + std::string(6, '\0') + std::string("\x00\x08\x00\x02", 4) +
                     std::string(2, '\0') + "\xff";
    std::string cont = std::string("\x04\x01", 2) + "\x81";
    std::string job = E("ESC%-12345XESCEESC*c7DESC)s64W") + header + E("ESC*c65EESC(s17W") + ch +
                      E("ESC(s3W") + cont + E("\fESC%-12345X");
    pcltok::Scan s = pcltok::ScanJob(job);
    EXPECT_TRUE(s.errors.empty()) << pcltok::Summary(s);
    ASSERT_EQ(s.fonts.size(), 1u);
    EXPECT_EQ(s.fonts[0].id, 7);
    EXPECT_EQ(s.fonts[0].characters, 1);
    // Without the continuation the character is short of data.
    std::string cut = E("ESC%-12345XESCEESC*c7DESC)s64W") + header + E("ESC*c65EESC(s17W") + ch + E("\fESC%-12345X");
    EXPECT_FALSE(pcltok::ScanJob(cut).errors.empty());
}

// The page decoder itself: raster rows in every compression mode land at
// the cursor on the logical page, offsets move the logical page, HP-GL/2
// user units map through the picture frame, and fills follow the pixel
// placement.
TEST(PclDecoder, RasterRowsInEveryModeLandAtTheCursor) {
    // Two rows of 16 dots: F0 0F, then FF 00.
    struct Case {
        int mode;
        std::string rows;   // the ESC*b#W blocks
    };
    auto block = [](const std::string& d) { return "ESC*b" + std::to_string(d.size()) + "W" + d; };
    const Case cases[] = {
        {0, block("\xF0\x0F") + block("\xFF"s + '\0')},
        {1, block("\x00\xF0\x00\x0F"s) + block("\x00\xFF\x00\x00"s)},
        {2, block("\x01\xF0\x0F") + block("\x01\xFF\x00"s)},
        {3, block("\x20\xF0\x0F") + block("\x20\xFF\x00"s)},
        {5, block("\x00\x00\x02\xF0\x0F\x02\x00\x03\x01\xFF\x00"s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string job = E("ESC%-12345X@PJL ENTER LANGUAGE = PCL\r\nESCEESC&u600DESC&l0o2a8c0EESC&l-60UESC*v1N"
                                  "ESC*l204OESC*p10x20YESC*r16s2TESC*r1AESC*b" + std::to_string(c.mode) + "M") +
                                E(c.rows) + E("ESC*rB\fESC%-12345X");
        pcldec::Job d = pcldec::Decode(job, 600);
        ASSERT_EQ(d.pages.size(), 1u);
        EXPECT_TRUE(d.errors.empty());
        const pcldec::Bitmap& b = d.pages[0].ink;
        // Letter: the logical page 150 dots in, moved left by 60 decipoints (50 dots).
        const int x0 = 150 - 50 + 10, y0 = 20;
        std::string got;
        for (int y = y0; y < y0 + 2; ++y) {
            for (int x = x0; x < x0 + 16; ++x) got += b.Ink(x, y) ? '#' : '.';
            got += '|';
        }
        EXPECT_EQ(got, "####........####|########........|");
        EXPECT_EQ(b.Count(0, 0, b.width, b.height), 16);
        EXPECT_EQ(d.pages[0].rasterRows, 2);
    }
}

TEST(PclDecoder, HpglUserUnitsAndPixelPlacement) {
    auto pe = [](long n) {
        unsigned long long e = n >= 0 ? 2ull * n : 2ull * -n + 1;
        std::string s;
        while (e >= 64) {
            s += static_cast<char>(63 + e % 64);
            e >>= 6;
        }
        return s + static_cast<char>(191 + e);
    };
    // A picture frame of 10 x 10 inches at the logical page's corner, one
    // user unit a dot; y counts up from the frame's bottom (6000 dots down).
    const std::string head = "ESC%-12345X@PJL ENTER LANGUAGE = PCL\r\nESCEESC&u600DESC&l0o2a8c0EESC*p0x0Y"
                             "ESC*c7200x7200YESC*c0TESC%1BIN;IP0,0,1016,1016;SC0,600,0,600;";
    struct Case {
        const char* name;
        std::string hpgl;
        long ink;       // dots inked
        char kind;      // the figure
        double x0, y0;  // its first point
    };
    const Case cases[] = {
        {"line", "PU100,200;PD300,200;PU;", 201, 'L', 250, 5800},
        {"encoded line", "PE=<" + pe(100) + pe(200) + pe(200) + pe(0) + ";", 201, 'L', 250, 5800},
        {"grid-centred fill", "PP1;PU100,100;PM0;PD200,100,200,150,100,150;PM2;FP;", 100 * 50, 'F', 250, 5900},
        {"grid-intersection fill", "PP0;PU100,100;PM0;PD200,100,200,150,100,150;PM2;FP;", 101 * 51, 'F', 250, 5900},
        {"relative rectangle", "PP1;PU100,100;RR100,50;", 100 * 50, 'F', 250, 5900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pcldec::Job d = pcldec::Decode(E(head + c.hpgl + "ESC%1A\fESC%-12345X"), 600);
        ASSERT_EQ(d.pages.size(), 1u);
        EXPECT_TRUE(d.errors.empty());
        EXPECT_EQ(d.pages[0].ink.Count(0, 0, d.pages[0].ink.width, d.pages[0].ink.height), c.ink);
        ASSERT_FALSE(d.pages[0].figures.empty());
        const pcldec::Figure& f = d.pages[0].figures[0];
        EXPECT_EQ(f.kind, c.kind);
        ASSERT_FALSE(f.paths.empty());
        ASSERT_FALSE(f.paths[0].empty());
        EXPECT_NEAR(f.paths[0][0].x, c.x0, 1e-6);
        EXPECT_NEAR(f.paths[0][0].y, c.y0, 1e-6);
    }
}

// Patterns as a printer applies them: a user-defined pattern (8 x 2 dots,
// rows F0 and 0F) tiled from the PCL pattern reference point or the HP-GL/2
// anchor corner, in PCL rectangle fills, HP-GL/2 polygon fills of the
// current fill type and screened vectors, with the pattern transparency and
// shadings and cross-hatches. The rectangle is 16 x 2 dots at page (166, 4),
// 16 dots right of the logical page, 4 down (no top margin); HP-GL/2 user
// units are dots, y counting up from the frame's bottom 6000 dots down.
TEST(PclDecoder, PatternsTileFromTheirReferencePoint) {
    auto pattern = [](int res) {
        const std::string data = "\x14\x00\x01\x00\x00\x02\x00\x08"s + static_cast<char>(res >> 8) +
                                 static_cast<char>(res & 0xFF) + static_cast<char>(res >> 8) +
                                 static_cast<char>(res & 0xFF) + "\xF0\x0F";
        return "ESC*c7g" + std::to_string(data.size()) + "W" + data;
    };
    const std::string p600 = pattern(600);
    const std::string gl = "IN;IP0,0,1016,1016;SC0,600,0,600;PP1;";
    const std::string rule = "ESC*p16x4YESC*c16a2b0P";  // a black rule under the fill
    struct Case {
        const char* name;
        std::string pcl, hpgl;  // the HP-GL/2 part runs after the PCL part
        std::string want;       // 16 x 2 dots from (166, 4), or empty
        long ink;               // dots inked in the 16 x 16 from (166, 4)
        bool error = false;
    };
    const std::string tiled = "####....####....|....####....####|";
    const std::string moved = "..####....####..|##....####....##|";
    const Case cases[] = {
        {"user pattern (ESC*c4P)", p600 + "ESC*c7GESC*p16x4YESC*c16a2b4P", "", tiled, 16},
        {"current pattern (ESC*v4T, ESC*c5P)", p600 + "ESC*v4TESC*p16x4YESC*c16a2b5P", "", tiled, 16},
        {"reference point (ESC*p0R)", p600 + "ESC*p18x4YESC*p0RESC*v4TESC*p16x4YESC*c16a2b5P", "", moved, 16},
        {"300-dpi pattern", pattern(300) + "ESC*v4TESC*p16x4YESC*c16a2b5P", "", "########........|########........|", 16},
        {"transparent pattern", p600 + rule + "ESC*v0OESC*v4TESC*c5P", "", std::string(16, '#') + "|" + std::string(16, '#') + "|", 32},
        {"opaque pattern", p600 + rule + "ESC*v1OESC*v4TESC*c5P", "", tiled, 16},
        {"PCL shading", "ESC*c50GESC*p16x4YESC*c16a16b2P", "", "", 128},
        {"PCL horizontal hatch", "ESC*p16x4YESC*p0RESC*c1GESC*c16a16b3P", "", std::string(16, '#') + "|" + std::string(16, '#') + "|", 32},
        {"PCL square grid hatch", "ESC*p16x4YESC*p0RESC*c5GESC*c16a16b3P", "", "", 16 * 16 - 14 * 14},
        {"undefined pattern", "ESC*c9GESC*v4TESC*p16x4YESC*c16a2b5P", "", "", 32, true},
        {"fill type 22", p600, gl + "FT22,7;PU16,5994;RR16,2;", tiled, 16},
        {"anchor corner", p600, gl + "AC18,5996;FT22,7;PU16,5994;RR16,2;", moved, 16},
        {"fill type 10", "", gl + "FT10,50;PU16,5980;RR16,16;", "", 128},
        {"white fill, opaque", rule, gl + "FT10,0;TR0;PU16,5994;RR16,2;", "", 0},
        {"white fill, transparent", rule, gl + "FT10,0;TR1;PU16,5994;RR16,2;", "", 32},
        {"screened vector", p600, gl + "SV22,7;PU16,5996;PD31,5996;PU;", "####....####....|................|", 8},
        {"fill type the decoder lacks", "", gl + "FT4,10,45;PU16,5994;RR16,2;", "", 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string job = "ESC%-12345X@PJL ENTER LANGUAGE = PCL\r\nESCEESC&u600DESC&l0o2a0EESC*p0x0Y"
                          "ESC*c7200x7200YESC*c0T" + c.pcl;
        if (!c.hpgl.empty()) job += "ESC%1B" + c.hpgl + "ESC%1A";
        pcldec::Job d = pcldec::Decode(E(job + "\fESC%-12345X"), 600);
        ASSERT_EQ(d.pages.size(), 1u);
        EXPECT_EQ(d.errors.empty(), !c.error) << (d.errors.empty() ? "" : d.errors[0]);
        const pcldec::Bitmap& b = d.pages[0].ink;
        if (!c.want.empty()) {
            std::string got;
            for (int y = 4; y < 6; ++y) {
                for (int x = 166; x < 182; ++x) got += b.Ink(x, y) ? '#' : '.';
                got += '|';
            }
            EXPECT_EQ(got, c.want);
        }
        EXPECT_EQ(b.Count(166, 4, 182, 20), c.ink);
        EXPECT_EQ(b.Count(0, 0, b.width, b.height), b.Count(166, 4, 182, 20)) << "ink outside the fill";
    }
}

// ---- PCL XL --------------------------------------------------------------------------------

// The source font of a downloaded TrueType font: the installed face whose
// "head" table is the one of the "GT" segment. Null when none is.
struct SourceFace {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    std::string file;
    ~SourceFace() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

std::string GtTable(const std::string& gt, const char* tag) {
    auto be = [&](size_t at, size_t n) {
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i) v = v << 8 | (at + i < gt.size() ? static_cast<unsigned char>(gt[at + i]) : 0u);
        return v;
    };
    const uint32_t n = be(4, 2);
    for (uint32_t i = 0; i < n; ++i) {
        const size_t e = 12 + 16 * i;
        if (gt.compare(e, 4, tag) == 0 && be(e + 8, 4) <= gt.size()) return gt.substr(be(e + 8, 4), be(e + 12, 4));
    }
    return {};
}

bool FindSourceFace(const std::string& gt, SourceFace& sf) {
    const std::string head = GtTable(gt, "head");
    if (head.empty() || FT_Init_FreeType(&sf.lib)) return false;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator("/usr/share/fonts/truetype", ec)) {
        if (!e.is_regular_file()) continue;
        for (FT_Long i = 0;; ++i) {
            FT_Face f = nullptr;
            if (FT_New_Face(sf.lib, e.path().c_str(), i, &f)) break;
            FT_ULong len = 0;
            std::string mine;
            if (!FT_Load_Sfnt_Table(f, FT_MAKE_TAG('h', 'e', 'a', 'd'), 0, nullptr, &len) && len == head.size()) {
                mine.resize(len);
                FT_Load_Sfnt_Table(f, FT_MAKE_TAG('h', 'e', 'a', 'd'), 0, reinterpret_cast<FT_Byte*>(mine.data()), &len);
            }
            const FT_Long faces = f->num_faces;
            if (mine == head) {
                sf.face = f;
                sf.file = e.path().string();
                return true;
            }
            FT_Done_Face(f);
            if (i + 1 >= faces) break;
        }
    }
    return false;
}

// A glyph without outline points (the space): nothing to download.
bool EmptyGlyph(FT_Face f, uint32_t gid) {
    return !FT_Load_Glyph(f, gid, FT_LOAD_NO_SCALE) && f->glyph->format == FT_GLYPH_FORMAT_OUTLINE &&
           f->glyph->outline.n_points == 0;
}

// The sample printed in PCL XL: the front's PJL and universal exit language
// around one session of two pages; every Text's codes downloaded in the
// selected font before use (glyphs without data excepted); fonts removed at
// the end of the job (vector) or never downloaded (raster: text drawn into
// the band images); the played pages agree with the engine's rendering in
// the text and in the figures.
TEST_F(RxPrint, PclXlJobsPrintTheSample) {
    struct Case {
        const char* mode;
        const char* cls;
    };
    const bool interpreter = e2e::InterpreterThere();
    for (const Case c : {Case{"vector", "1.1"}, Case{"vector", "2.0"}, Case{"vector", "2.1"}, Case{"raster", "1.1"},
                         Case{"raster", "2.0"}, Case{"raster", "2.1"}}) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.cls);
        const bool vector = std::string(c.mode) == "vector";
        const e2e::PrintedRun run = e2e::PrintAndRead(root_.path() + "/jobs/xl.prn",
                                                      {"--pdl", "pclxl", "--pclxl-class", c.cls, "--mode", c.mode});
        ASSERT_EQ(run.run.status, 0) << run.run.output;
        EXPECT_NE(run.run.output.find("PCL XL class "s + c.cls + ", " + c.mode + " output"), std::string::npos)
            << run.run.output;
        ASSERT_TRUE(run.geometry) << run.run.output;
        const PageGeometry& g = run.geo;
        const std::string& job = run.job;
        const std::string uel = "\x1b%-12345X";
        EXPECT_EQ(job.compare(0, uel.size(), uel), 0);
        ASSERT_GE(job.size(), uel.size());
        EXPECT_EQ(job.compare(job.size() - uel.size(), uel.size(), uel), 0);
        EXPECT_NE(job.find("@PJL ENTER LANGUAGE = PCLXL"), std::string::npos);

        pxltok::Options o;
        o.inJob = true;
        const pxltok::Result r = pxltok::Tokenize(job, o);
        ASSERT_TRUE(r.ok()) << r.Errors();
        EXPECT_EQ(r.protocolClass, c.cls[0] - '0');
        EXPECT_EQ(r.protocolRevision, c.cls[2] - '0');
        EXPECT_EQ(r.All("BeginSession").size(), 1u);
        EXPECT_EQ(r.pages, rx::sample::kSamplePageCount);
        EXPECT_FALSE(r.All("ReadImage").empty());
        if (vector) {
            EXPECT_FALSE(r.All("PaintPath").empty());
            EXPECT_FALSE(r.All("Text").empty());
            ASSERT_FALSE(r.fonts.empty());
            // Every downloaded font is removed once, after the last page.
            size_t lastEndPage = 0;
            for (size_t i = 0; i < r.ops.size(); ++i)
                if (r.ops[i].Name() == "EndPage") lastEndPage = i;
            std::map<std::string, int> removed;
            for (size_t i = 0; i < r.ops.size(); ++i)
                if (r.ops[i].Name() == "RemoveFont") {
                    EXPECT_GT(i, lastEndPage);
                    ++removed[r.ops[i].Get("FontName")->Bytes()];
                }
            for (const auto& [name, f] : r.fonts) {
                EXPECT_TRUE(f.headerComplete) << name;
                EXPECT_EQ(removed[name], 1) << name;
            }
            // Codes without a character are glyphs without data in the source font.
            for (const std::string& note : r.notes) {
                const size_t at = note.find(": code ");
                ASSERT_NE(at, std::string::npos) << note;
                const std::string name = note.substr(5, at - 5);
                const uint32_t code = static_cast<uint32_t>(std::stoul(note.substr(at + 7)));
                const pxltok::Font& f = r.fonts.at(name);
                if (f.scaling == 254) {
                    EXPECT_TRUE(code == 0x20 || code == 0xA0) << note;
                    continue;
                }
                SourceFace sf;
                ASSERT_TRUE(FindSourceFace(f.gt, sf)) << name;
                EXPECT_TRUE(EmptyGlyph(sf.face, code)) << note << " in " << sf.file;
            }
        } else {
            // Text is drawn into the band images.
            EXPECT_TRUE(r.All("Text").empty());
            EXPECT_TRUE(r.fonts.empty());
        }
        // The played pages: the text within a few percent of the engine's
        // ink, and of the printer's (the player draws solid parts only).
        const SIZE size{g.width, g.height};
        if (interpreter) {
            ASSERT_TRUE(run.printed.accepted) << run.printed.report;
            ASSERT_EQ(run.printed.pages.size(), static_cast<size_t>(rx::sample::kSamplePageCount));
        }
        for (int p = 0; p < rx::sample::kSamplePageCount; ++p) {
            SCOPED_TRACE(p);
            const rxtest::GrayPage* printed = interpreter ? &run.printed.pages[static_cast<size_t>(p)] : nullptr;
            pxlplayer::Page got(size.cx, size.cy);
            const auto notes = pxlplayer::PlayPage(r, p, got);
            EXPECT_TRUE(notes.empty()) << notes.front();
            const pcldec::Bitmap want = EngineRendering(p, size);
            const rx::sample::SampleLayout l = rx::sample::SamplePageLayout(p, size);
            const std::pair<const char*, RECT> parts[] = {{"title", l.title}, {"body", l.body},
                                                          {"rotated text", l.rotatedText}, {"star", l.star},
                                                          {"filled rectangle", l.filledRect}};
            for (const auto& [name, rc] : parts) {
                if (rc.right <= rc.left) continue;
                long inkWant = 0;
                for (LONG y = rc.top; y < rc.bottom; ++y)
                    for (LONG x = rc.left; x < rc.right; ++x) inkWant += want.Ink(x, y);
                const long inkGot = got.Count(RECTL{rc.left, rc.top, rc.right, rc.bottom});
                std::printf("%s %s page %d %-16s ink engine %8ld job %8ld\n", c.mode, c.cls, p + 1, name, inkWant,
                            inkGot);
                ASSERT_GT(inkWant, 0) << name;
                EXPECT_NEAR(static_cast<double>(inkGot) / inkWant, 1.0, 0.05) << name;
                if (printed) {
                    const long inkPrinted = printed->Ink(rc.left + g.offsetX, rc.top + g.offsetY,
                                                         rc.right + g.offsetX, rc.bottom + g.offsetY);
                    EXPECT_NEAR(static_cast<double>(inkGot) / inkPrinted, 1.0, 0.05) << name << ": the printer's ink";
                }
            }
            // As a printer prints it: the page the application drew, where
            // it drew it.
            if (printed)
                e2e::ExpectPrintedAsDrawn(*printed, {{&e2e::EngineSamplePage(p, size, !vector), g.offsetX, g.offsetY}},
                                          vector ? 32 : 16, "the printed page", 6, vector ? 3 : 2);
        }
    }
}

// The sample printed in PCL XL several pages a sheet, and zoomed: one
// BeginPage per sheet (the stream read by the decoder), and, as the
// interpreter prints the sheets, each logical page where the layout puts
// it, at its scale, in the tone the engine draws it. The N-up cells are
// those of the layouts of the front end (2 and 6 pages turn the sheet),
// with grid and frame widths 1, no margin, each page centred in its cell.
// A test for each graphics mode.
class RxPrintXl : public RxPrint, public ::testing::WithParamInterface<const char*> {};

TEST_P(RxPrintXl, PagesPerSheetAndZoom) {
    struct Case {
        std::vector<std::string> args;
        int pages;   // a sheet; 0: the zoom of 50 %
    };
    const Case cases[] = {
        {{"--nup", "2"}, 2}, {{"--nup", "4"}, 4}, {{"--nup", "6"}, 6},
        {{"--nup", "9"}, 9}, {{"--nup", "16"}, 16}, {{"--zoom", "50"}, 0},
    };
    const bool interpreter = e2e::InterpreterThere();
    const char* mode = GetParam();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(mode) + " " + c.args[0] + " " + c.args[1]);
        std::vector<std::string> args = {"--pdl", "pclxl", "--mode", mode};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const e2e::PrintedRun run = e2e::PrintAndRead(root_.path() + "/jobs/xl.prn", args);
        ASSERT_EQ(run.run.status, 0) << run.run.output;
        ASSERT_TRUE(run.geometry) << run.run.output;
        const PageGeometry& g = run.geo;
        pxltok::Options o;
        o.inJob = true;
        const pxltok::Result r = pxltok::Tokenize(run.job, o);
        ASSERT_TRUE(r.ok()) << r.Errors();
        const bool nup = c.pages > 0;
        EXPECT_EQ(r.All("BeginPage").size(), nup ? 1u : 2u);
        if (!interpreter) continue;
        ASSERT_TRUE(run.printed.accepted) << run.printed.report;
        ASSERT_EQ(run.printed.pages.size(), nup ? 1u : 2u) << run.printed.report;
        const e2e::NupLayout l = nup ? e2e::LayoutOf(c.pages, g, true) : e2e::NupLayout{1, 1, false, 5000};
        std::vector<rxtest::GrayPage> scaled;
        // Raster output draws such a page in colour and scales it into
        // its cell before it halftones it once: it is compared, as
        // vector output is, with the page the engine draws in colour.
        for (int p = 0; p < rx::sample::kSamplePageCount; ++p)
            scaled.push_back(e2e::ScaledPage(e2e::EngineSamplePage(p, SIZE{g.width, g.height}), l.scale / 10000.0));
        // The sheet's printable area lies as the page's on the paper.
        const int ox = l.turned ? g.paperHeight - g.offsetY - g.height : g.offsetX;
        const int oy = l.turned ? g.offsetX : g.offsetY;
        for (size_t sheet = 0; sheet < run.printed.pages.size(); ++sheet) {
            const rxtest::GrayPage printed =
                l.turned ? e2e::TurnedClockwise(run.printed.pages[sheet]) : run.printed.pages[sheet];
            std::vector<e2e::DrawnPage> drawn;
            for (int p = 0; p < rx::sample::kSamplePageCount; ++p) {
                if (!nup && static_cast<size_t>(p) != sheet) continue;
                // The zoomed page lies at the top left of the printable area.
                const POINT at = nup ? l.Origin(p, g, true) : POINT{0, 0};
                drawn.push_back(e2e::DrawnPage{&scaled[static_cast<size_t>(p)], ox + at.x, oy + at.y});
            }
            e2e::ExpectPrintedAsDrawn(printed, drawn, 32, "sheet " + std::to_string(sheet + 1), 8,
                                      std::string(mode) == "raster" ? 3 : 2, 0.005);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, RxPrintXl, ::testing::Values("vector", "raster"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
