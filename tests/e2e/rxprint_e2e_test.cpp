// The print command from end to end: the built rxprint runs against a fresh
// state root, and its job file is checked with the PCL 5e / HP-GL/2
// tokenizer (escape sequences, HP-GL/2 blocks, form feeds, UELs, raster
// blocks and soft-font downloads).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pcltokens.h"
#include "rxtest.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

struct Result {
    int status = -1;
    std::string output;  // stdout and stderr
};

std::string Quote(const std::string& s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

// Runs the built rxprint with the test's state root (RX_ROOT is inherited).
Result RunPrint(const std::vector<std::string>& args) {
    std::string cmd = Quote(std::string(RX_BIN_DIR) + "/rxprint");
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " 2>&1";
    Result r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof(buf), p)) > 0;) r.output.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string E(std::string s) {
    for (size_t p; (p = s.find("ESC")) != std::string::npos;) s.replace(p, 3, "\x1b");
    return s;
}

bool HasLine(const pcltok::Scan& s, const std::string& line) {
    for (const std::string& l : s.pjl)
        if (l == line) return true;
    return false;
}

class RxPrint : public ::testing::Test {
protected:
    // Prints with the options and scans the job file.
    pcltok::Scan PrintAndScan(std::vector<std::string> args, std::string* jobOut = nullptr) {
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

    rxtest::TempRoot root_;
};

TEST_F(RxPrint, RasterJobIsWellFormed) {
    pcltok::Scan s = PrintAndScan({"--mode", "raster", "--resolution", "300"});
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

TEST_F(RxPrint, SecondRunReusesTheSetUpAndTakesTheOptions) {
    pcltok::Scan first = PrintAndScan({"--resolution", "300"});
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

TEST_F(RxPrint, BadOptionsFailClearly) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--pdl", "pclxl"}, "the PCL XL renderer is not built yet"},
        {{"--pdl", "pcl6"}, "bad value 'pcl6' for --pdl"},
        {{"--mode", "bitmap"}, "bad value 'bitmap' for --mode"},
        {{"--nup", "3", "--mode", "vector"}, "bad value '3' for --nup"},
        {{"--nup", "4"}, "needs --mode vector"},
        {{"--copies", "0"}, "bad value '0' for --copies"},
        {{"--copies", "12x"}, "bad value '12x' for --copies"},
        {{"--duplex", "both"}, "bad value 'both' for --duplex"},
        {{"--resolution", "1200"}, "bad value '1200' for --resolution"},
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
}

// The tokenizer itself finds the faults it is there for.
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

}  // namespace
