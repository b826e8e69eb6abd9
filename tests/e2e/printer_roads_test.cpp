// Roads from the product to the printer: jobs of the print command whose
// pages the printer lays out (the booklet print type) or whose text goes
// as downloaded bitmap glyphs, read back by the independent interpreter
// (every page compared, tone over cells, with the page the engine draws;
// what only the printer does is checked in the job's own commands); the
// printer's offers and DEVMODEs asked of the driver through the spooler;
// the host program's flag reaching the NT 4.0 kernel renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commandrun.h"
#include "printcheck.h"
#include "printedpages.h"
#include "pxltok.h"
#include "rx/wingdi.h"
#include "rx/winspool.h"
#include "rxtest.h"
#include "sample_document.h"
#include "settings/devmode.h"

namespace {

using e2e::RunPrint;

class PrinterLaidOutJobs : public ::testing::Test {
protected:
    rxtest::TempRoot root_;

    // Prints the job and, with the interpreter there, checks that it prints
    // every page of the sample document once and, with `drawn`, in order as
    // the engine draws it, tone over cells of `cell` dots (32 for vector
    // output, whose printer-made cross-hatch repeats every 32 dots). Returns
    // the job.
    std::string Print(const std::string& name, const std::vector<std::string>& args, bool drawn, int cell = 16) {
        const e2e::PrintedRun r = e2e::PrintAndRead(root_.path() + "/jobs/" + name + ".prn", args);
        EXPECT_EQ(r.run.status, 0) << r.run.output;
        EXPECT_TRUE(r.geometry) << r.run.output;
        if (r.run.status != 0 || !r.geometry) return {};
        if (!e2e::InterpreterThere()) return r.job;
        EXPECT_TRUE(r.printed.accepted) << r.printed.report;
        EXPECT_EQ(r.printed.pages.size(), static_cast<size_t>(rx::sample::kSamplePageCount)) << r.printed.report;
        for (size_t page = 0; drawn && page < r.printed.pages.size(); ++page) {
            const rxtest::GrayPage& want =
                e2e::EngineSamplePage(static_cast<int>(page), SIZE{r.geo.width, r.geo.height});
            e2e::ExpectPrintedAsDrawn(r.printed.pages[page], {{&want, r.geo.offsetX, r.geo.offsetY}}, cell,
                                      name + ", page " + std::to_string(page + 1));
        }
        return r.job;
    }
};

// The booklet print type of the document sheet: this printer family makes
// the booklet itself (the job's layout BOOKLET4IN1, with the job's own
// two-sided printing off: the printer lays out, turns and folds the
// sheets), so the job carries each page once, whole and in the document's
// order, in both languages; the PCL XL pages name no duplex mode of their
// own. (The pages' tone is compared in one language: the pages are the
// plain job's.)
TEST_F(PrinterLaidOutJobs, BookletPrintTypeLeavesTheBookletToThePrinter) {
    for (const bool pclxl : {true, false}) {
        SCOPED_TRACE(pclxl ? "PCL XL" : "PCL 5e");
        std::vector<std::string> args = {"--mode", "raster", "--set", "176=Booklet"};
        if (pclxl) args.insert(args.end(), {"--pdl", "pclxl"});
        const std::string job = Print(pclxl ? "xl-booklet" : "pcl5e-booklet", args, pclxl);
        ASSERT_FALSE(job.empty());
        EXPECT_NE(job.find("@PJL SET LAYOUT = BOOKLET4IN1\n"), std::string::npos);
        EXPECT_NE(job.find("@PJL SET DUPLEX = OFF\n"), std::string::npos);
        if (pclxl) {
            pxltok::Options opt;
            opt.inJob = true;
            const pxltok::Result x = pxltok::Tokenize(job, opt);
            EXPECT_TRUE(x.ok()) << x.Errors();
            const std::vector<const pxltok::Op*> begins = x.All("BeginPage");
            EXPECT_EQ(begins.size(), static_cast<size_t>(rx::sample::kSamplePageCount));
            for (const pxltok::Op* b : begins) {
                EXPECT_EQ(b->Num("Orientation"), 0) << b->Text();  // ePortraitOrientation, as drawn
                EXPECT_FALSE(b->Has("DuplexPageMode")) << b->Text();
            }
        }
    }
}

// Text sent as bitmap glyphs: the download format "Bitmap" of the fonts
// page, without the printer's fonts (every face is downloaded). Every font
// of the job is a bitmap font, and the pages print as drawn.
TEST_F(PrinterLaidOutJobs, BitmapGlyphDownloadPrintsAsDrawn) {
    const std::string job = Print(
        "bitmap-fonts",
        {"--pdl", "pclxl", "--mode", "vector", "--set", "lpDLFontFormat=Bitmap", "--set", "FontUseFlg=off"}, true,
        32);
    ASSERT_FALSE(job.empty());
    pxltok::Options opt;
    opt.inJob = true;
    const pxltok::Result x = pxltok::Tokenize(job, opt);
    EXPECT_TRUE(x.ok()) << x.Errors();
    ASSERT_FALSE(x.fonts.empty());
    for (const auto& [name, font] : x.fonts) {
        EXPECT_EQ(font.scaling, 254) << name;  // bitmap
        EXPECT_FALSE(font.glyphs.empty()) << name;
    }
}

// The printer's DEVMODE as the spooler keeps it, or empty.
std::vector<BYTE> PrinterDevmode(HANDLE h) {
    DWORD need = 0;
    GetPrinterW(h, 2, nullptr, 0, &need);
    std::vector<uint64_t> buf(need / 8 + 1);
    if (!need || !GetPrinterW(h, 2, reinterpret_cast<LPBYTE>(buf.data()), need, &need)) return {};
    const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pDevMode;
    if (!dm) return {};
    const auto* p = reinterpret_cast<const BYTE*>(dm);
    return std::vector<BYTE>(p, p + dm->dmSize + dm->dmDriverExtra);
}

// What an application asks the printer goes to the driver: the print
// command states the printer's offers as DeviceCapabilitiesW answers them
// (the two-sided unit taken out in the device sheet), the printer the
// command adds without a DEVMODE keeps the driver's default
// (DrvConvertDevMode), and a DEVMODE of another version or size given to
// SetPrinterW is converted into the driver's own.
TEST(PrinterRoads, CapabilitiesAndDevmodesComeFromTheDriver) {
    rxtest::TempRoot root;
    const std::string file = root.path() + "/jobs/one-sided.prn";
    const e2e::CommandResult r = RunPrint({"--device", "840=1", "--output", file});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("rxprint: the printer offers 36 papers, 600 dpi, up to 999 copies, one side only\n"),
              std::string::npos)
        << r.output;

    WCHAR name[] = u"RX PCL 5e Printer";
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(name, &h, &all)) << GetLastError();
    const std::vector<BYTE> stored = PrinterDevmode(h);
    ASSERT_EQ(stored.size(), sizeof(DRVDEVMODE));
    DRVDEVMODE dm;
    std::memcpy(&dm, stored.data(), sizeof dm);
    EXPECT_EQ(dm.dm.dmDriverVersion, 0x8257);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const BYTE*>(&dm) + 440, u"ZDRV", 8), 0);

    struct Case {
        const char* what;
        WORD version;
        WORD extra;   // of the DEVMODE given
    } cases[] = {{"the NT 4.0 driver's", 0x4257, sizeof(DRVDEVMODE) - sizeof(DEVMODEW)}, {"a public one", 0x8257, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DRVDEVMODE given = dm;
        given.dm.dmDriverVersion = c.version;
        given.dm.dmDriverExtra = c.extra;
        given.dm.dmOrientation = DMORIENT_LANDSCAPE;
        given.dm.dmPaperSize = DMPAPER_A4;
        std::vector<uint64_t> info(sizeof(PRINTER_INFO_2W) / 8 + 1);
        auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
        pi->pDevMode = &given.dm;
        ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(pi), 0)) << GetLastError();
        const std::vector<BYTE> now = PrinterDevmode(h);
        ASSERT_EQ(now.size(), sizeof(DRVDEVMODE));
        DRVDEVMODE kept;
        std::memcpy(&kept, now.data(), sizeof kept);
        EXPECT_EQ(kept.dm.dmDriverVersion, 0x8257);
        EXPECT_EQ(kept.dm.dmOrientation, DMORIENT_LANDSCAPE);
        EXPECT_EQ(kept.dm.dmPaperSize, DMPAPER_A4);
        EXPECT_EQ(std::memcmp(now.data() + 440, u"ZDRV", 8), 0);
    }
    ClosePrinter(h);
}

// The host program's flag reaches the NT 4.0 kernel renderer through the
// settings image the printer-interface library writes back at the start of
// the document (escapes 0x7FFFFFF7 and 0x7FFFFFF6): printed by the program
// "MSARN11J.EXE", every filled path of the PCL XL vector job is followed by
// its outline, so the job paints more paths than the same job printed by
// another program.
TEST(PrinterRoads, HostProgramFlagReachesTheKernelRenderer) {
    rxtest::TempRoot root;
    namespace fs = std::filesystem;
    // The print command under the host program's name, beside it (its
    // libraries are found from there).
    const fs::path host = fs::path(RX_BIN_DIR) / "MSARN11J.EXE";
    std::error_code ec;
    fs::remove(host, ec);
    fs::create_hard_link(fs::path(RX_BIN_DIR) / "rxprint", host, ec);
    ASSERT_FALSE(ec) << ec.message();
    auto paths = [&](const std::string& program, const std::string& name) {
        const std::string file = root.path() + "/jobs/" + name + ".prn";
        const e2e::CommandResult r =
            e2e::RunCommand(program, {"--nt4", "--pdl", "pclxl", "--mode", "vector", "--output", file});
        EXPECT_EQ(r.status, 0) << r.output;
        pxltok::Options opt;
        opt.inJob = true;
        const pxltok::Result x = pxltok::Tokenize(rxtest::ReadFile(file), opt);
        EXPECT_TRUE(x.ok()) << x.Errors();
        return x.All("PaintPath").size();
    };
    const size_t asHost = paths("MSARN11J.EXE", "host"), asOther = paths("rxprint", "other");
    fs::remove(host, ec);
    EXPECT_GT(asOther, 0u);
    EXPECT_GT(asHost, asOther);
}

}  // namespace
