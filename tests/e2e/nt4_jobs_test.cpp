// Jobs of the NT 4.0 printer (rxprint --nt4) that the 2000/XP printer's
// jobs for the same settings must equal, but for the values that belong to
// one job, printed alike by the printer:
// - the page drawing: the printer-interface library RUVA6U1 draws the
//   watermark at the end of each page and hands the renderer the form
//   overlay at the start of the first, as the 2000/XP library does (and
//   sends the PCL XL renderer's host flag besides): the page the
//   application drew, with the watermark's or the form's ink where they go;
// - a user-defined paper: the graphics image RUVA6G1 reads the printer's
//   stored size ("UDPaper1") through the printer handle of its
//   DrvEnablePDEV, as kernel mode cannot open a printer by its name;
// - secure print: RUVA6G1, without the registry in kernel mode, enciphers
//   the password with the key table that RUVA6U1 copied into the printer's
//   data when the printer was added.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commandrun.h"
#include "printcheck.h"
#include "printedpages.h"
#include "rx/paths.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxtest.h"
#include "sample_document.h"
#include "settings/paramtables.h"
#include "settings/regstore.h"
#include "settings/userpaper.h"
#include "settings/usertypes.h"

namespace fs = std::filesystem;

namespace {

constexpr char16_t kXpPrinter[] = u"RX PCL 5e Printer";
constexpr char16_t kNt4Printer[] = u"RX PCL 5e Printer NT4";
constexpr char16_t kFormPath[] = u"C:\\Forms\\pageform.ztf";

using e2e::MaskedJob;

// A PCL XL comment (CommentData of a ubyte array).
std::string XlComment(const std::string& text) {
    std::string c("\xC8\xC1", 2);
    c += static_cast<char>(text.size() & 0xFF);
    c += static_cast<char>(text.size() >> 8);
    return c + text + "\xF8\x81\x47";
}

// The driver's information that the form check reads: the first PCL XL
// comment of the file (a file of fewer than 164 bytes holds none); a form
// names its printer language (PCL 5e 1, PCL XL class 1.1 2).
std::string FormInformation(bool xl) {
    return XlComment(std::string("Model=VARSEL TORDANE RXA/RXB/RXC PCL;System=0;Destination=US;PDL=") +
                     (xl ? "2" : "1") + ";Color=1;Reserved=0;OS=2;Version=02.57;");
}

// A form of each language that paints a black bar (2,400 x 300 dots at
// 600, 600 of the page) with the driver's information: PCL XL as the driver
// makes it (a stream of its own: the stream header, the information, then
// the operators, the graphics state kept); PCL 5e as a permanent macro (16)
// that carries the information in an HP-GL/2 comment, so that nothing of it
// prints, and the bar in raster as the driver writes a form's page.
std::string FormFile(bool xl) {
    if (xl) {
        std::string body = ") HP-PCL XL;2;0;Comment form\n" + FormInformation(true);
        body += std::string("\x61", 1);                                  // PushGS
        body += std::string("\xC0\x01\xF8\x03\x6A", 5);                  // SetColorSpace eGray
        body += std::string("\xC0\x00\xF8\x09\x63", 5);                  // SetBrushSource GrayLevel 0
        body += std::string("\xC0\x00\xF8\x05\x79", 5);                  // SetPenSource NullPen
        body += std::string("\xE3\x58\x02\x58\x02\xB8\x0B\x84\x03", 9);  // sint16_box 600 600 3000 900
        body += std::string("\xF8\x42\xA0", 3);                          // BoundingBox, Rectangle
        body += std::string("\x60", 1);                                  // PopGS
        return body;
    }
    // The bar as the band output writes raster into a form: ANDed onto the
    // page, a row of 2,400 black dots (PackBits) and 299 rows the same
    // (adaptive compression).
    const std::string rows("\x02\x00\x06\x81\xFF\x81\xFF\xD5\xFF\x05\x01\x2B", 12);
    return "\033&f16Y\033&f0X\033%0BCO\"" + FormInformation(false) + "\";\033%0A" +
           "\033*v1N\033*v1O\033*l136O\033*p0R\033*p600x600Y\033*t600R\033*r2400s300t1A\033*b5M\033*b12W" + rows +
           "\033*rB\033%1A\033&f1X\033&f9X";
}

// The user's form list of a printer: the one form file, chosen by the
// forms page when a job uses a form.
void WriteFormList(const char16_t* printer, const std::u16string& file) {
    FORMLIST* list = pAllocFormList();
    ASSERT_NE(list, nullptr);
    REGENTRYLIST rows{};
    ASSERT_TRUE(bBuildFormRegEntries(&rows));
    bLoadFormList(list, &rows, printer);
    list->Files.wCount = 1;
    std::memset(list->Files.pFiles[0], 0, sizeof(FORMFILENAME));
    file.copy(list->Files.pFiles[0], file.size());
    EXPECT_TRUE(bSaveFormList(list, &rows, printer));
    vFreeFormRegEntries(&rows);
    vFreeFormList(&list);
}

// Ink that a page drawing added to the page the application drew: cells of
// 32 x 32 dots of the drawn page (placed at the printable area's offset)
// that are white or nearly so as drawn and print darker (the watermark of
// vector output is gray), and the box they lie
// in. (Cells drawn in a tone are left aside: a halftone and a dither of the
// same tone may differ that much over one cell.)
struct AddedInk {
    int cells = 0;
    int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;   // in drawn-page dots
};
AddedInk InkAdded(const rxtest::GrayPage& printed, const rxtest::GrayPage& drawn, const e2e::PageGeometry& g) {
    constexpr int kCell = 32;
    AddedInk a;
    for (int y = 0; y + kCell <= drawn.height; y += kCell)
        for (int x = 0; x + kCell <= drawn.width; x += kCell) {
            const double p = printed.Mean(g.offsetX + x, g.offsetY + y, g.offsetX + x + kCell, g.offsetY + y + kCell);
            const double d = drawn.Mean(x, y, x + kCell, y + kCell);
            if (d < 200 || d - p < 40) continue;
            ++a.cells;
            a.top = std::min(a.top, y);
            a.bottom = std::max(a.bottom, y + kCell);
            a.left = std::min(a.left, x);
            a.right = std::max(a.right, x + kCell);
        }
    return a;
}

class Nt4PageDrawing : public ::testing::Test {
protected:
    e2e::PrintedRun Print(const std::string& name, std::vector<std::string> args) {
        e2e::PrintedRun r = e2e::PrintAndRead(root_.path() + "/jobs/" + name + ".prn", std::move(args));
        EXPECT_EQ(r.run.status, 0) << r.run.output;
        EXPECT_TRUE(r.geometry) << r.run.output;
        return r;
    }

    // The NT 4.0 job and the 2000/XP job of the same settings: equal but
    // for one job's values, and printed alike (both read by the printer,
    // tone over cells of 16 x 16 dots). The NT 4.0 pages are returned.
    const std::vector<rxtest::GrayPage>* ExpectLikeThe2000XpJob(const e2e::PrintedRun& xp,
                                                                const e2e::PrintedRun& nt4) {
        EXPECT_FALSE(nt4.job.empty());
        EXPECT_EQ(MaskedJob(nt4.job), MaskedJob(xp.job)) << "the NT 4.0 job is the 2000/XP job";
        if (!e2e::InterpreterThere()) return nullptr;
        EXPECT_TRUE(xp.printed.accepted) << xp.printed.report;
        EXPECT_TRUE(nt4.printed.accepted) << nt4.printed.report;
        if (nt4.printed.pages.size() != 2 || xp.printed.pages.size() != 2) {
            ADD_FAILURE() << "two pages each: " << nt4.printed.report << " / " << xp.printed.report;
            return nullptr;
        }
        if (std::getenv("RX_KEEP_PRINTED")) std::printf("%s\n%s\n", xp.printed.report.c_str(), nt4.printed.report.c_str());
        for (size_t p = 0; p < 2; ++p) {
            const rxtest::ToneComparison c =
                rxtest::CompareTone(nt4.printed.pages[p], xp.printed.pages[p], 0, 0, 16, 8);
            EXPECT_EQ(c.cellsOff, 0) << "page " << p + 1 << ": " << c.Describe();
        }
        return &nt4.printed.pages;
    }

    rxtest::TempRoot root_;
};

// Each language and graphics mode: the watermark of the document sheet
// ("CONFIDENTIAL", 72 points, across the page's middle) and the user's form
// (a black bar at the page's top, on every page).
struct Case {
    const char* pdl;
    const char* mode;
};

class Nt4PageDrawingOf : public Nt4PageDrawing, public ::testing::WithParamInterface<Case> {};

TEST_P(Nt4PageDrawingOf, WatermarkAndFormPrintAsOnThe2000XpPrinter) {
    const Case c = GetParam();
    const std::string name = std::string(c.pdl) + "-" + c.mode;
    const bool xl = std::string(c.pdl) == "pclxl";
    auto args = [&](std::vector<std::string> more, bool nt4) {
        std::vector<std::string> a = {"--pdl", c.pdl, "--mode", c.mode};
        if (nt4) a.insert(a.begin(), "--nt4");
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    // The watermark.
    const std::vector<std::string> watermark = {"--set", "501=on", "--set", "502=CONFIDENTIAL"};
    const e2e::PrintedRun xpWm = Print("xp-wm-" + name, args(watermark, false));
    const e2e::PrintedRun nt4Wm = Print("nt4-wm-" + name, args(watermark, true));
    if (const auto* pages = ExpectLikeThe2000XpJob(xpWm, nt4Wm)) {
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE("watermark, page " + std::to_string(p + 1));
            const rxtest::GrayPage& drawn = e2e::EngineSamplePage(p, SIZE{nt4Wm.geo.width, nt4Wm.geo.height});
            const AddedInk ink = InkAdded((*pages)[static_cast<size_t>(p)], drawn, nt4Wm.geo);
            // The text's ink, across the page's middle and nowhere else.
            EXPECT_GT(ink.cells, 150);
            EXPECT_GT(ink.top, drawn.height / 2 - 600);
            EXPECT_LT(ink.bottom, drawn.height / 2 + 600);
            EXPECT_GT(ink.right - ink.left, drawn.width / 2);
        }
    }
    // The form: its file in both printers' form lists of the user, chosen
    // on the forms page.
    const std::string formFile = rx::MapPath(std::u16string_view(kFormPath));
    fs::create_directories(fs::path(formFile).parent_path());
    rxtest::WriteFile(formFile, FormFile(xl));
    WriteFormList(kXpPrinter, kFormPath);
    WriteFormList(kNt4Printer, kFormPath);
    const std::vector<std::string> form = {"--set", "403=on", "--set", "412=pageform.ztf"};
    const e2e::PrintedRun xpForm = Print("xp-form-" + name, args(form, false));
    const e2e::PrintedRun nt4Form = Print("nt4-form-" + name, args(form, true));
    EXPECT_NE(nt4Form.job.find(FormFile(xl).substr(xl ? 30 : 0)), std::string::npos)
        << "the form's bytes go into the job";
    // The form's own ink is what the page without it lacks (the 2000/XP
    // job of the same mode without a form, as the printer reads it).
    const e2e::PrintedRun xpPlain = Print("xp-plain-" + name, args({}, false));
    const auto* pages = ExpectLikeThe2000XpJob(xpForm, nt4Form);
    if (pages && xpPlain.printed.pages.size() == 2) {
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE("form, page " + std::to_string(p + 1));
            e2e::PageGeometry samePlace = nt4Form.geo;  // both pages are whole sheets
            samePlace.offsetX = samePlace.offsetY = 0;
            const AddedInk ink =
                InkAdded((*pages)[static_cast<size_t>(p)], xpPlain.printed.pages[static_cast<size_t>(p)], samePlace);
            // The bar, at the top of the page (it covers nothing drawn).
            EXPECT_GT(ink.cells, 200);
            EXPECT_LT(ink.bottom, 1200);
        }
    }
}

// Print in black, text and graphics: every mark prints black, the shade of
// the second page (red to blue) too, which NT 4.0's engine draws itself:
// the NT 4.0 job is the 2000/XP job, and both print it black.
TEST_P(Nt4PageDrawingOf, PrintInBlackAsOnThe2000XpPrinter) {
    const Case c = GetParam();
    const std::string name = std::string(c.pdl) + "-" + c.mode;
    std::vector<std::string> args = {"--pdl", c.pdl, "--mode", c.mode, "--set", "637=on", "--set", "639=on"};
    const e2e::PrintedRun xp = Print("xp-black-" + name, args);
    args.insert(args.begin(), "--nt4");
    const e2e::PrintedRun nt4 = Print("nt4-black-" + name, args);
    const auto* pages = ExpectLikeThe2000XpJob(xp, nt4);
    if (!pages) return;
    // The shade's box on the second page prints black: no cell of it (but
    // its edge) lighter than dark gray.
    const RECT box = rx::sample::SamplePageLayout(1, SIZE{nt4.geo.width, nt4.geo.height}).gradient;
    const rxtest::GrayPage& printed = (*pages)[1];
    int shadeCells = 0, light = 0;
    for (LONG y = box.top + 16; y + 32 <= box.bottom - 16; y += 32)
        for (LONG x = box.left + 16; x + 32 <= box.right - 16; x += 32) {
            ++shadeCells;
            if (printed.Mean(nt4.geo.offsetX + x, nt4.geo.offsetY + y, nt4.geo.offsetX + x + 32,
                             nt4.geo.offsetY + y + 32) > 64)
                ++light;
        }
    EXPECT_GT(shadeCells, 10);
    EXPECT_EQ(light, 0) << "cells drawn in a tone that did not print black, of " << shadeCells;
}

INSTANTIATE_TEST_SUITE_P(Jobs, Nt4PageDrawingOf,
                         ::testing::Values(Case{"pcl5e", "raster"}, Case{"pcl5e", "vector"}, Case{"pclxl", "raster"},
                                           Case{"pclxl", "vector"}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return std::string(i.param.pdl) + "_" + i.param.mode;
                         });

// The user's form with two pages a sheet: the NT 4.0 job is the 2000/XP
// job (the PCL 5e kernel image reads the form file for the pages' cells as
// the user-mode renderer does), and both print the form's bar once in each
// cell, which the sheet without the form lacks.
TEST_F(Nt4PageDrawing, FormWithTwoPagesASheetAsOnThe2000XpPrinter) {
    // Both printers set up (their first use writes the user's default lists).
    for (const std::vector<std::string>& setUp : {std::vector<std::string>{"--list-settings"},
                                                 std::vector<std::string>{"--nt4", "--list-settings"}})
        ASSERT_EQ(e2e::RunPrint(setUp).status, 0);
    const std::string formFile = rx::MapPath(std::u16string_view(kFormPath));
    fs::create_directories(fs::path(formFile).parent_path());
    for (const Case c : {Case{"pcl5e", "vector"}, Case{"pclxl", "raster"}}) {
        const bool xl = std::string(c.pdl) == "pclxl";
        SCOPED_TRACE(c.pdl);
        rxtest::WriteFile(formFile, FormFile(xl));
        WriteFormList(kXpPrinter, kFormPath);
        WriteFormList(kNt4Printer, kFormPath);
        const std::string name = std::string(c.pdl) + "-2up";
        std::vector<std::string> args = {"--pdl", c.pdl, "--mode", c.mode, "--nup", "2"};
        const e2e::PrintedRun plain = Print("xp-plain-" + name, args);
        args.insert(args.end(), {"--set", "403=on", "--set", "412=pageform.ztf"});
        const e2e::PrintedRun xp = Print("xp-form-" + name, args);
        args.insert(args.begin(), "--nt4");
        const e2e::PrintedRun nt4 = Print("nt4-form-" + name, args);
        EXPECT_EQ(MaskedJob(nt4.job), MaskedJob(xp.job)) << "the NT 4.0 job is the 2000/XP job";
        if (!e2e::InterpreterThere()) continue;
        ASSERT_TRUE(xp.printed.accepted && nt4.printed.accepted && plain.printed.accepted)
            << xp.printed.report << nt4.printed.report;
        ASSERT_EQ(nt4.printed.pages.size(), 1u);
        ASSERT_EQ(xp.printed.pages.size(), 1u);
        const rxtest::ToneComparison same = rxtest::CompareTone(nt4.printed.pages[0], xp.printed.pages[0], 0, 0, 16, 8);
        EXPECT_EQ(same.cellsOff, 0) << same.Describe();
        // The landscape sheet on portrait paper: a cell in each half of the
        // paper's height, the bar in both.
        const rxtest::GrayPage& sheet = nt4.printed.pages[0];
        const rxtest::GrayPage& without = plain.printed.pages[0];
        for (int half = 0; half < 2; ++half) {
            const int y0 = half * sheet.height / 2, y1 = y0 + sheet.height / 2;
            int added = 0;
            for (int y = y0; y + 32 <= y1; y += 32)
                for (int x = 0; x + 32 <= sheet.width; x += 32)
                    added += without.Mean(x, y, x + 32, y + 32) - sheet.Mean(x, y, x + 32, y + 32) > 100;
            EXPECT_GT(added, 40) << "the form's bar in the cell of the paper's " << (half ? "lower" : "upper") << " half";
        }
    }
}

// A user-defined paper of the printer (8 x 10 inches, stored as
// "UDPaper2") chosen in the document sheet: both printers print on it, the
// NT 4.0 printer too (its kernel image reads the printer's data through the
// printer handle of its DrvEnablePDEV; without it, the built-in size).
// The NT 4.0 printer's making stopped by a kill right after the printer was
// added, or after its default document settings (raster) were set: the next
// run makes it whole and prints the job of a run that was never stopped,
// not a job of a printer half made (which printed vector output).
TEST(Nt4PrinterMaking, AKilledRunsPrinterIsMadeWholeByTheNext) {
    auto run = [](const std::string& root, const std::string& vars) {
        return e2e::RunShell("env RX_ROOT=" + e2e::ShellQuote(root) + " " + vars + " " +
                             e2e::ShellQuote(std::string(RX_BIN_DIR) + "/rxprint") + " --nt4 --output " +
                             e2e::ShellQuote(root + "/job.prn"));
    };
    rxtest::TempRoot clean;
    const std::string cleanTrace = clean.path() + ".trace";
    const e2e::CommandResult reference = run(clean.path(), "RX_FAULT_TRACE=" + e2e::ShellQuote(cleanTrace));
    ASSERT_EQ(reference.status, 0) << reference.output;
    const std::string job = rxtest::ReadFile(clean.path() + "/job.prn");
    // The steps of the printer's making, as the clean run numbered them
    // (after those of the driver's installation).
    std::vector<std::string> steps;
    const std::string traced = rxtest::ReadFile(cleanTrace);
    std::remove(cleanTrace.c_str());
    for (const char* name : {"\trxprint.printer-added\n", "\trxprint.printer-defaults-set\n"}) {
        const size_t at = traced.find(name);
        ASSERT_NE(at, std::string::npos) << traced;
        const size_t line = traced.rfind('\n', at) + 1;
        const size_t count = traced.find('\t', line) + 1;
        steps.push_back(traced.substr(count, traced.find('\t', count) - count));
    }
    for (const std::string& step : steps) {
        SCOPED_TRACE("killed at step " + step);
        rxtest::TempRoot root;
        const std::string trace = root.path() + "/fault.trace";
        const e2e::CommandResult killed =
            run(root.path(), std::string("RX_FAULT_STOP_AT=") + step + " RX_FAULT_TRACE=" + e2e::ShellQuote(trace));
        EXPECT_NE(killed.status, 0) << killed.output;
        EXPECT_NE(rxtest::ReadFile(trace).find("\trxprint.printer-"), std::string::npos);
        const e2e::CommandResult next = run(root.path(), "");
        ASSERT_EQ(next.status, 0) << next.output;
        EXPECT_NE(next.output.find("raster output"), std::string::npos) << next.output;
        EXPECT_EQ(MaskedJob(rxtest::ReadFile(root.path() + "/job.prn")), MaskedJob(job));
    }
}

TEST_F(Nt4PageDrawing, UserPaperIsThePrintersStoredSize) {
    for (const std::vector<std::string>& setUp : {std::vector<std::string>{"--list-settings"},
                                                 std::vector<std::string>{"--nt4", "--list-settings"}})
        ASSERT_EQ(e2e::RunPrint(setUp).status, 0);
    for (const char16_t* printer : {kXpPrinter, kNt4Printer}) {
        HANDLE h = nullptr;
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer), &h, &all));
        USERPAPER paper{};
        paper.lWidth = 8000;  // 0.001 inch
        paper.lLength = 10000;
        EXPECT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"UDPaper2"), REG_BINARY, reinterpret_cast<LPBYTE>(&paper),
                                  sizeof paper),
                  static_cast<DWORD>(ERROR_SUCCESS));
        ClosePrinter(h);
    }
    const std::vector<std::string> paper = {"--set", "111=514"};
    const e2e::PrintedRun xp = Print("xp-udpaper", paper);
    std::vector<std::string> nt4Args = paper;
    nt4Args.insert(nt4Args.begin(), "--nt4");
    const e2e::PrintedRun nt4 = Print("nt4-udpaper", nt4Args);
    for (const e2e::PrintedRun* r : {&xp, &nt4}) {
        EXPECT_EQ(r->geo.paperWidth, 4800) << r->run.output;
        EXPECT_EQ(r->geo.paperHeight, 6000) << r->run.output;
    }
    EXPECT_EQ(MaskedJob(nt4.job), MaskedJob(xp.job)) << "the NT 4.0 job is the 2000/XP job";
}


// Secure print's password goes out as its enciphered key, 72 raw bytes in
// the HOLDKEY line, the same bytes as the 2000/XP job's (the same key
// table, read from the printer's data in kernel mode), with no error
// comment in its place.
TEST_F(Nt4PageDrawing, SecurePrintKeyIsEncipheredAsOnThe2000XpPrinter) {
    const std::string head = "\n@PJL SET HOLDKEY = \"";
    std::string jobs[2], keys[2];
    for (int nt4 = 0; nt4 < 2; ++nt4) {
        const std::string file = root_.path() + "/" + (nt4 ? "nt4" : "xp") + "-secure.prn";
        std::vector<std::string> args = {"--set", "172=Secure Print", "--set", "2931=4321", "--set", "1802=Pa5s-w0r",
                                         "--output", file};
        if (nt4) args.insert(args.begin(), "--nt4");
        const e2e::CommandResult r = e2e::RunPrint(args);
        ASSERT_EQ(r.status, 0) << r.output;
        jobs[nt4] = rxtest::ReadFile(file);
        EXPECT_EQ(jobs[nt4].find("Error (HOLDKEY)"), std::string::npos) << (nt4 ? "NT 4.0" : "2000/XP");
        const size_t at = jobs[nt4].find(head);
        ASSERT_NE(at, std::string::npos) << (nt4 ? "NT 4.0" : "2000/XP") << ": no HOLDKEY line";
        const size_t end = jobs[nt4].find("\"\n@PJL", at + head.size());
        ASSERT_NE(end, std::string::npos);
        keys[nt4] = jobs[nt4].substr(at + head.size(), end - at - head.size());
    }
    EXPECT_EQ(keys[0].size(), 72u);
    EXPECT_TRUE(keys[1] == keys[0]) << "the NT 4.0 key is the 2000/XP key";
    EXPECT_EQ(MaskedJob(jobs[1]), MaskedJob(jobs[0])) << "the NT 4.0 job is the 2000/XP job";
}

// PCL XL copies and pages per sheet: the page copies that go with the PJL
// header's quantity (sorted) or copy count (not sorted), and the watermark
// on every logical page of a sheet: the NT 4.0 job is the 2000/XP job.
TEST_F(Nt4PageDrawing, PclXlCopiesAndPagesPerSheetAsOnThe2000XpPrinter) {
    const std::vector<std::string> cases[] = {
        {"--mode", "raster", "--copies", "3", "--nup", "2", "--orientation", "landscape", "--set", "501=on", "--set",
         "502=CONFIDENTIAL"},
        {"--mode", "vector", "--copies", "2", "--set", "142=off", "--nup", "6", "--set", "501=on", "--set",
         "502=CONFIDENTIAL"},
    };
    int n = 0;
    for (const std::vector<std::string>& c : cases) {
        const std::string name = "sheets-" + std::to_string(++n);
        SCOPED_TRACE(name);
        // The jobs alone: how they print is pclxl_sheets_test.cpp's.
        std::string jobs[2];
        for (int nt4 = 0; nt4 < 2; ++nt4) {
            const std::string file = root_.path() + "/" + (nt4 ? "nt4-" : "xp-") + name + ".prn";
            std::vector<std::string> args = {"--pdl", "pclxl"};
            if (nt4) args.insert(args.begin(), "--nt4");
            args.insert(args.end(), c.begin(), c.end());
            args.insert(args.end(), {"--output", file});
            const e2e::CommandResult r = e2e::RunPrint(args);
            ASSERT_EQ(r.status, 0) << r.output;
            jobs[nt4] = rxtest::ReadFile(file);
        }
        EXPECT_FALSE(jobs[1].empty());
        EXPECT_EQ(MaskedJob(jobs[1]), MaskedJob(jobs[0])) << "the NT 4.0 job is the 2000/XP job";
    }
}

}  // namespace
