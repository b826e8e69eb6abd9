// What a form holds, through the print command and read by the interpreter:
// the forms the driver makes, in both languages, raster and vector, with
// text, fonts and images, every number of pages a sheet, pass the form
// check and print in the jobs that use them; a form changed to hold what
// no form holds (a page eject, a switch to the secondary font, another
// raster resolution, print direction, orientation, font or paper size, a
// PCL XL font kept in the printer), its digest made again, is refused, and
// the job of the person who uses it prints as it prints without a form:
// the same pages, their tone alike over cells, nothing of the form sent.
// A PCL XL form changed to draw as its writer never draws (a palette, a
// dash, a cursor, an image's colours, a font or a colour a printer stops
// the job at), or to carry data its writer never writes (an image's rows
// past its height, a font header's fields), is refused, and the job that
// uses it fails, sending nothing.
// (The table of every command of both languages: settings/tests/formcheck_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "commandrun.h"
#include "formbytes.h"
#include "printcheck.h"
#include "printedpages.h"
#include "rxtest.h"
#include "settings/formcheck.h"

namespace form_contents {

using e2e::Resealed;
using e2e::Unsealed;
using e2e::WithInMacro;

class FormContentsJob : public ::testing::Test {
protected:
    e2e::CommandResult Run(const std::vector<std::string>& args, const std::string& typed = "") {
        std::string cmd = e2e::ShellQuote(std::string(RX_BIN_DIR) + "/rxprint");
        for (const std::string& a : args) cmd += " " + e2e::ShellQuote(a);
        const std::string in = root_.path() + "/typed.txt";
        rxtest::WriteFile(in, typed);
        return e2e::RunShell(cmd + " < " + e2e::ShellQuote(in));
    }
    // The Windows path of a form in the state root's forms folder.
    std::string FormPath(const std::string& name) const {
        std::string p = "Z:" + root_.path() + "/forms/" + name;
        for (char& c : p)
            if (c == '/') c = '\\';
        return p;
    }
    std::string FormFile(const std::string& name) const { return root_.path() + "/forms/" + name; }
    // Makes the form `name` with a job of `args`.
    bool Make(std::vector<std::string> args, const std::string& name) {
        std::filesystem::create_directories(root_.path() + "/forms");
        args.insert(args.end(), {"--output", root_.path() + "/jobs/made.prn", "--set", "402=on", "--set",
                                 "410=" + FormPath(name)});
        const e2e::CommandResult r = Run(args);
        EXPECT_EQ(r.status, 0) << r.output;
        return r.status == 0 && std::filesystem::exists(FormFile(name));
    }

    rxtest::TempRoot root_;
};

// The form file's check, with what it found.
rxform::FormFault Check(const std::string& form, std::string* found) {
    rxform::FormFinding f;
    const rxform::FormFault fault =
        rxform::CheckForm(reinterpret_cast<const uint8_t*>(form.data()), form.size(), &f);
    if (found) *found = f.what;
    return fault;
}

// A PCL XL form without its RemoveFont operators (the font's name, an
// array of a uint16 length, its attribute number and the operator).
std::string WithoutFontRemoval(const std::string& form) {
    std::string body = Unsealed(form), out;
    size_t i = 0, removed = 0;
    for (size_t at = body.find("\xC8\xC1"); at != std::string::npos; at = body.find("\xC8\xC1", at + 1)) {
        if (at < i || at + 4 > body.size()) continue;
        const size_t length = static_cast<uint8_t>(body[at + 2]) | static_cast<size_t>(static_cast<uint8_t>(body[at + 3])) << 8;
        const size_t end = at + 4 + length;
        if (end + 3 > body.size() || body.compare(end, 3, "\xF8\xA8\x55") != 0) continue;
        out += body.substr(i, at - i);
        i = end + 3;
        ++removed;
    }
    out += body.substr(i);
    return removed ? Resealed(out) : std::string();
}

// ---- the forms the driver makes ----------------------------------------------------------------

struct MadeForm {
    const char* what;
    std::vector<std::string> args;   // the job that makes it (and the language and output of the job using it)
};

class FormsTheDriverMakes : public FormContentsJob, public ::testing::WithParamInterface<MadeForm> {};

// Made by the driver, the form passes the check, and a job using it prints
// every page with it.
TEST_P(FormsTheDriverMakes, PassTheCheckAndPrint) {
    RX_NEED_INTERPRETER();
    const MadeForm& m = GetParam();
    ASSERT_TRUE(Make(m.args, "made.ztf"));
    const std::string form = rxtest::ReadFile(FormFile("made.ztf"));
    std::string found;
    ASSERT_EQ(Check(form, &found), rxform::FormFault::None) << found;
    EXPECT_EQ(rxform::CheckFormDigest(reinterpret_cast<const uint8_t*>(form.data()), form.size(),
                                      rxform::LanguageOfForm(reinterpret_cast<const uint8_t*>(form.data()), form.size())),
              rxform::FormDigest::Matches);

    // A job of the same language and output, one page a sheet, with it.
    std::vector<std::string> job;
    for (size_t k = 0; k < m.args.size(); ++k) {
        if (m.args[k] == "--nup" || m.args[k] == "--pages") {
            ++k;
            continue;
        }
        job.push_back(m.args[k]);
    }
    job.insert(job.end(), {"--set", "403=on", "--set", "412=made.ztf"});
    const e2e::PrintedRun used = e2e::PrintAndRead(root_.path() + "/jobs/with.prn", job);
    ASSERT_EQ(used.run.status, 0) << used.run.output;
    EXPECT_EQ(used.run.output.find("the driver says"), std::string::npos) << used.run.output;
    EXPECT_EQ(used.run.output.find("damaged"), std::string::npos) << used.run.output;
    const bool xl = std::find(m.args.begin(), m.args.end(), "pclxl") != m.args.end();
    EXPECT_NE(used.job.find(xl ? "Overlay" : "\033&f2X"), std::string::npos) << "the form runs in the job";
    EXPECT_TRUE(used.printed.accepted) << used.printed.report;
    EXPECT_EQ(used.printed.pages.size(), 2u) << used.printed.report;
}

INSTANTIATE_TEST_SUITE_P(
    Made, FormsTheDriverMakes,
    ::testing::Values(
        MadeForm{"Pcl5eRaster", {"--pdl", "pcl5e", "--mode", "raster"}},
        MadeForm{"Pcl5eRaster2up", {"--pdl", "pcl5e", "--mode", "raster", "--nup", "2", "--pages", "3"}},
        MadeForm{"Pcl5eRaster4up", {"--pdl", "pcl5e", "--mode", "raster", "--nup", "4", "--pages", "5"}},
        MadeForm{"Pcl5eRaster6up", {"--pdl", "pcl5e", "--mode", "raster", "--nup", "6", "--pages", "7"}},
        MadeForm{"Pcl5eRaster9up", {"--pdl", "pcl5e", "--mode", "raster", "--nup", "9", "--pages", "10"}},
        MadeForm{"Pcl5eRaster16up", {"--pdl", "pcl5e", "--mode", "raster", "--nup", "16", "--pages", "17"}},
        MadeForm{"Pcl5eRasterLandscapeWatermark",
                 {"--pdl", "pcl5e", "--mode", "raster", "--orientation", "landscape", "--set", "501=on", "--set",
                  "502=CONFIDENTIAL"}},
        MadeForm{"PclXlVector", {"--pdl", "pclxl", "--mode", "vector"}},
        MadeForm{"PclXlVector2up", {"--pdl", "pclxl", "--mode", "vector", "--nup", "2", "--pages", "3"}},
        MadeForm{"PclXlVector4up", {"--pdl", "pclxl", "--mode", "vector", "--nup", "4", "--pages", "5"}},
        MadeForm{"PclXlVector6up", {"--pdl", "pclxl", "--mode", "vector", "--nup", "6", "--pages", "7"}},
        MadeForm{"PclXlVector9up", {"--pdl", "pclxl", "--mode", "vector", "--nup", "9", "--pages", "10"}},
        MadeForm{"PclXlVector16up", {"--pdl", "pclxl", "--mode", "vector", "--nup", "16", "--pages", "17"}},
        MadeForm{"PclXlRaster", {"--pdl", "pclxl", "--mode", "raster"}},
        MadeForm{"PclXlRaster4up", {"--pdl", "pclxl", "--mode", "raster", "--nup", "4", "--pages", "5"}},
        MadeForm{"PclXlVectorBitmapFonts", {"--pdl", "pclxl", "--mode", "vector", "--set", "713=Bitmap"}},
        MadeForm{"PclXlVectorPrinterFonts", {"--pdl", "pclxl", "--mode", "vector", "--set", "701=on"}},
        MadeForm{"PclXlVectorClass11Watermark",
                 {"--pdl", "pclxl", "--pclxl-class", "1.1", "--mode", "vector", "--set", "501=on", "--set", "502=DRAFT"}},
        MadeForm{"Pcl5eRasterNt4", {"--nt4", "--pdl", "pcl5e", "--mode", "raster", "--nup", "4", "--pages", "5"}},
        MadeForm{"PclXlVectorNt4", {"--nt4", "--pdl", "pclxl", "--mode", "vector"}}),
    [](const ::testing::TestParamInfo<MadeForm>& i) { return std::string(i.param.what); });

// ---- forms changed to hold what no form holds ------------------------------------------------

struct ChangedForm {
    const char* what;
    const char* pdl;
    const char* mode;     // of the job that uses it (the PCL 5e form is made in raster output)
    bool nt4;
    const char* insert;   // PCL 5e: put into the macro; null: a PCL XL form without its font removal
    const char* found;    // what the refusal names
};

class FormsHoldingForeignCommands : public FormContentsJob, public ::testing::WithParamInterface<ChangedForm> {};

TEST_P(FormsHoldingForeignCommands, AreRefusedAndTheJobPrintsAsWithoutAForm) {
    RX_NEED_INTERPRETER();
    const ChangedForm& c = GetParam();
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--pdl", c.pdl});
        if (c.nt4) args.insert(args.begin(), "--nt4");
        return args;
    };
    const bool xl = std::string(c.pdl) == "pclxl";
    ASSERT_TRUE(Make(with({"--mode", xl ? "vector" : "raster"}), "shared.ztf"));
    // Kept in the printing preferences (the forms page is the third).
    const e2e::CommandResult kept = Run(with({"--sheet-terminal"}), "tab 2\nclick 403\nrow 412 0\nok\n");
    ASSERT_EQ(kept.status, 0) << kept.output;
    ASSERT_NE(kept.output.find("the printing preferences are kept"), std::string::npos) << kept.output;

    // The job as it prints without a form.
    const e2e::PrintedRun plain = e2e::PrintAndRead(root_.path() + "/jobs/plain.prn", with({"--mode", c.mode, "--set", "401=on"}));
    ASSERT_EQ(plain.run.status, 0) << plain.run.output;
    ASSERT_TRUE(plain.printed.accepted) << plain.printed.report;

    // Someone changes the shared form and seals it again.
    const std::string made = rxtest::ReadFile(FormFile("shared.ztf"));
    const std::string changed = c.insert ? WithInMacro(made, c.insert) : WithoutFontRemoval(made);
    ASSERT_FALSE(changed.empty()) << "the form has nothing to change";
    std::string found;
    ASSERT_EQ(Check(changed, &found), rxform::FormFault::Foreign);
    EXPECT_EQ(found.substr(0, std::string(c.found).size()), c.found);
    rxtest::WriteFile(FormFile("shared.ztf"), changed);

    // The person's job: the form refused with what it holds, nothing of it
    // sent, the pages as without a form.
    const e2e::PrintedRun job = e2e::PrintAndRead(root_.path() + "/jobs/job.prn", with({"--mode", c.mode}));
    ASSERT_EQ(job.run.status, 0) << job.run.output;
    EXPECT_NE(job.run.output.find("This form file holds " + found + ", which no form holds"), std::string::npos)
        << job.run.output;
    EXPECT_NE(job.run.output.find("The job prints without the form."), std::string::npos) << job.run.output;
    if (xl) {
        EXPECT_EQ(job.job.find("Overlay"), std::string::npos) << "no form stream in the job";
    } else {
        EXPECT_EQ(job.job.find("\033&f16Y"), std::string::npos) << "no macro in the job";
        EXPECT_EQ(job.job.find("\033&f2X"), std::string::npos) << "no macro run in the job";
        if (c.insert[0] == '\x1b')
            EXPECT_EQ(job.job.find(c.insert), std::string::npos) << "nothing of the form's commands";
    }
    ASSERT_TRUE(job.printed.accepted) << job.printed.report;
    ASSERT_EQ(job.printed.pages.size(), plain.printed.pages.size()) << job.printed.report;
    for (size_t k = 0; k < job.printed.pages.size(); ++k) {
        const rxtest::GrayPage& a = job.printed.pages[k];
        const rxtest::GrayPage& b = plain.printed.pages[k];
        ASSERT_EQ(a.width, b.width) << "page " << k + 1;
        ASSERT_EQ(a.height, b.height) << "page " << k + 1;
        const rxtest::ToneComparison t = rxtest::CompareTone(a, b, 0, 0, 16, 8);
        EXPECT_EQ(t.cellsOff, 0) << "page " << k + 1 << ": " << t.Describe();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refused, FormsHoldingForeignCommands,
    ::testing::Values(
        ChangedForm{"FormFeedsRaster", "pcl5e", "raster", false, "\x0c\x0c", "the control code FF (a page eject)"},
        ChangedForm{"FormFeedsVector", "pcl5e", "vector", false, "\x0c\x0c", "the control code FF (a page eject)"},
        ChangedForm{"ShiftOutRaster", "pcl5e", "raster", false, "\x0e",
                    "the control code SO (a switch to the secondary font)"},
        ChangedForm{"ShiftOutVector", "pcl5e", "vector", false, "\x0e",
                    "the control code SO (a switch to the secondary font)"},
        ChangedForm{"RasterResolutionRaster", "pcl5e", "raster", false, "\x1b*t75R",
                    "the command ESC*t75R (raster resolution other than 600 dpi)"},
        ChangedForm{"RasterResolutionVector", "pcl5e", "vector", false, "\x1b*t75R",
                    "the command ESC*t75R (raster resolution other than 600 dpi)"},
        ChangedForm{"PrintDirectionRaster", "pcl5e", "raster", false, "\x1b&a90P", "the command ESC&a90P (print direction)"},
        ChangedForm{"PrintDirectionVector", "pcl5e", "vector", false, "\x1b&a90P", "the command ESC&a90P (print direction)"},
        ChangedForm{"OrientationRaster", "pcl5e", "raster", false, "\x1b&l1O", "the command ESC&l1O (page orientation)"},
        ChangedForm{"OrientationVector", "pcl5e", "vector", false, "\x1b&l1O", "the command ESC&l1O (page orientation)"},
        ChangedForm{"FontRaster", "pcl5e", "raster", false, "\x1b(s0p16.67h8.5v0s0b0T",
                    "the command ESC(s0p16.67h8.5v0s0b0T (font spacing)"},
        ChangedForm{"FontVector", "pcl5e", "vector", false, "\x1b(s0p16.67h8.5v0s0b0T",
                    "the command ESC(s0p16.67h8.5v0s0b0T (font spacing)"},
        ChangedForm{"PaperSizeRaster", "pcl5e", "raster", false, "\x1b&l26A", "the command ESC&l26A (paper size)"},
        ChangedForm{"PaperSizeVector", "pcl5e", "vector", false, "\x1b&l26A", "the command ESC&l26A (paper size)"},
        ChangedForm{"KeptFontVector", "pclxl", "vector", false, nullptr, "the font "},
        ChangedForm{"KeptFontRaster", "pclxl", "raster", false, nullptr, "the font "},
        ChangedForm{"FormFeedsNt4", "pcl5e", "vector", true, "\x0c\x0c", "the control code FF (a page eject)"},
        ChangedForm{"KeptFontNt4", "pclxl", "vector", true, nullptr, "the font "}),
    [](const ::testing::TestParamInfo<ChangedForm>& i) { return std::string(i.param.what); });

// ---- forms the writer's graphics state does not hold ------------------------------------------

// A PCL XL form changed to draw as the writer never draws, each a way a
// printer stops the whole job (or prints its text in another font): a
// palette not of 2, 16 or 256 colours of its colour space, dashes of no
// length, text or an image before any cursor, an indexed image of another
// depth than its palette, a font the printer does not have, a colour of
// another colour space; or to carry data as the writer never writes it
// (an image's rows past its height, a font header's scaling changed: the
// printer stops at ReadImage or ReadFontHeader). Refused with what it holds, the job that uses it
// fails and sends nothing; the form the writer made, put back, prints that
// job as before.
struct OutsideForm {
    const char* what;
    const char* mode;     // raster or vector, the form's and the job's
    bool nt4;
    bool atEnd;           // the change at the form's end (else at the start of its drawing)
    const char* change;   // the operators put in, in hexadecimal
    const char* found;    // what the refusal names (with `alter`: how it begins)
    // Instead of operators put in: the form's bytes changed in place (its
    // body, before the digest), and how the refusal ends.
    std::string (*alter)(std::string body) = nullptr;
    const char* foundEnd = "";
};

class FormsOutsideTheWritersState : public FormContentsJob, public ::testing::WithParamInterface<OutsideForm> {};

TEST_P(FormsOutsideTheWritersState, AreRefusedAndTheJobSendsNothing) {
    RX_NEED_INTERPRETER();
    const OutsideForm& c = GetParam();
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--pdl", "pclxl", "--mode", c.mode});
        if (c.nt4) args.insert(args.begin(), "--nt4");
        return args;
    };
    ASSERT_TRUE(Make(with({}), "shared.ztf"));
    const std::string made = rxtest::ReadFile(FormFile("shared.ztf"));
    const std::vector<std::string> job = with({"--set", "403=on", "--set", "412=shared.ztf"});

    // The form as the writer made it prints in the job.
    const e2e::PrintedRun before = e2e::PrintAndRead(root_.path() + "/jobs/before.prn", job);
    ASSERT_EQ(before.run.status, 0) << before.run.output;
    ASSERT_NE(before.job.find("Overlay"), std::string::npos) << "the form runs in the job";
    ASSERT_TRUE(before.printed.accepted) << before.printed.report;
    ASSERT_FALSE(before.printed.pages.empty());

    // Someone changes the shared form and seals it again.
    std::string changed;
    if (c.alter) {
        const std::string body = c.alter(e2e::Unsealed(made));
        if (!body.empty()) changed = e2e::Resealed(body);
    } else {
        changed = e2e::XlWith(made, e2e::FromHex(c.change), c.atEnd);
    }
    ASSERT_FALSE(changed.empty()) << "the form has nothing to change";
    std::string found;
    ASSERT_EQ(Check(changed, &found), rxform::FormFault::Foreign) << found;
    if (c.alter) {
        const std::string begins = c.found, ends = c.foundEnd;
        EXPECT_EQ(found.substr(0, begins.size()), begins) << found;
        EXPECT_TRUE(found.size() >= begins.size() + ends.size() &&
                    found.compare(found.size() - ends.size(), ends.size(), ends) == 0)
            << found;
    } else {
        EXPECT_EQ(found, c.found);
    }
    rxtest::WriteFile(FormFile("shared.ztf"), changed);

    // The person's job: refused with what the form holds, nothing sent.
    const std::string refusedOut = root_.path() + "/jobs/refused.prn";
    std::vector<std::string> refusedJob = job;
    refusedJob.insert(refusedJob.end(), {"--output", refusedOut});
    const e2e::CommandResult refused = Run(refusedJob);
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("This form file holds " + found + ", which no form holds"), std::string::npos)
        << refused.output;
    EXPECT_TRUE(!std::filesystem::exists(refusedOut) || std::filesystem::file_size(refusedOut) == 0)
        << "nothing of the job sent";

    // The writer's form put back: the job prints as before.
    rxtest::WriteFile(FormFile("shared.ztf"), made);
    const e2e::PrintedRun again = e2e::PrintAndRead(root_.path() + "/jobs/again.prn", job);
    ASSERT_EQ(again.run.status, 0) << again.run.output;
    ASSERT_TRUE(again.printed.accepted) << again.printed.report;
    ASSERT_EQ(again.printed.pages.size(), before.printed.pages.size()) << again.printed.report;
    for (size_t k = 0; k < again.printed.pages.size(); ++k) {
        const rxtest::GrayPage& a = again.printed.pages[k];
        const rxtest::GrayPage& b = before.printed.pages[k];
        ASSERT_EQ(a.width, b.width) << "page " << k + 1;
        ASSERT_EQ(a.height, b.height) << "page " << k + 1;
        EXPECT_EQ(rxtest::CompareTone(a, b, 0, 0, 16, 8).cellsOff, 0) << "page " << k + 1;
    }
}

// The operators put in: a graphics state of their own around what is
// drawn at the form's end.
#define RX_COURIER "c8 c1 10 00 43 6f 75 72 69 65 72 20 20 20 20 20 20 20 20 20 f8 a8 c5 00 00 48 42 f8 a6 c1 0e 01 f8 aa 6f "
#define RX_TEXT "c8 c1 02 00 41 42 f8 ab a8 "
#define RX_CURSOR "d3 64 00 64 00 f8 4c 6b "
#define RX_GRAY2 "c0 01 f8 03 c0 02 f8 02 c8 c0 02 00 ff f8 06 6a "
#define RX_IMAGE(depth) \
    "c0 01 f8 64 c0 " depth " f8 62 c1 04 00 f8 6c c1 01 00 f8 6b d1 64 00 64 00 f8 67 b0 " \
    "c1 00 00 f8 6d c1 01 00 f8 63 c0 00 f8 65 b1 fb 04 00 00 00 00 b2 "

// The form's first image one row high (its SourceHeight, a uint16 before
// its DestinationSize and the BeginImage): its rows then reach past it.
std::string FirstImageOneRowHigh(std::string body) {
    for (size_t at = body.find("\xF8\x6B"); at != std::string::npos; at = body.find("\xF8\x6B", at + 1)) {
        if (at < 3 || static_cast<uint8_t>(body[at - 3]) != 0xC1 || body.compare(at + 2, 1, "\xD1") != 0 ||
            body.compare(at + 7, 3, "\xF8\x67\xB0") != 0)
            continue;
        body[at - 2] = 1;
        body[at - 1] = 0;
        return body;
    }
    return {};
}

// The form's first font header with its fifth byte (the scaling) made 7.
std::string FirstFontHeaderScaled(std::string body) {
    const size_t at = body.find("\xF8\xA7\x50");
    if (at == std::string::npos || at + 8 > body.size()) return {};
    const size_t data = at + 3 + (static_cast<uint8_t>(body[at + 3]) == 0xFA ? 5 : 2);
    if (data + 8 > body.size()) return {};
    body[data + 4] = 7;
    return body;
}

INSTANTIATE_TEST_SUITE_P(
    Refused, FormsOutsideTheWritersState,
    ::testing::Values(
        OutsideForm{"PaletteRaster", "raster", false, false, "c0 02 f8 03 c0 02 f8 02 c8 c0 04 00 00 00 00 f8 06 6a",
                    "the attribute PaletteData of SetColorSpace of 4 bytes, not 2, 16 or 256 RGB colours"},
        OutsideForm{"PaletteVector", "vector", false, false, "c0 02 f8 03 c0 02 f8 02 c8 c0 04 00 00 00 00 f8 06 6a",
                    "the attribute PaletteData of SetColorSpace of 4 bytes, not 2, 16 or 256 RGB colours"},
        OutsideForm{"DashesVector", "vector", false, false, "c9 c0 02 00 00 00 00 f8 4a c1 00 00 f8 43 70",
                    "the attribute LineDashStyle of SetLineDash of zeros only (no dash)"},
        OutsideForm{"DashesNt4", "vector", true, false, "c9 c0 02 00 00 00 00 f8 4a c1 00 00 f8 43 70",
                    "the attribute LineDashStyle of SetLineDash of zeros only (no dash)"},
        OutsideForm{"TextWithoutCursor", "raster", false, true, "61 " RX_COURIER RX_TEXT "60",
                    "the PCL XL operator Text before any SetCursor"},
        OutsideForm{"ImageWithoutCursor", "vector", false, true, "61 " RX_GRAY2 RX_IMAGE("00") "60",
                    "the PCL XL operator BeginImage before any SetCursor"},
        OutsideForm{"ImageOfAnotherPalette", "raster", false, true, "61 " RX_CURSOR RX_GRAY2 RX_IMAGE("02") "60",
                    "the PCL XL operator BeginImage of 8-bit indexed colour with a palette of 2 entries"},
        OutsideForm{"FontThePrinterLacks", "vector", false, true,
                    "61 " RX_CURSOR "c8 c1 0a 00 4e 6f 53 75 63 68 46 6f 6e 74 f8 a8 c5 00 00 48 42 f8 a6 c1 0e 01 f8 aa 6f " RX_TEXT "60",
                    "the font NoSuchFont, neither downloaded by the form nor the printer's"},
        OutsideForm{"ColourOfAnotherSpace", "raster", false, true, "61 c0 02 f8 03 6a c0 00 f8 09 63 60",
                    "the attribute GrayLevel of SetBrushSource in an RGB colour space"},
        OutsideForm{"ImageRowsPastItsHeight", "raster", false, false, "", "the attribute BlockHeight ",
                    FirstImageOneRowHigh, " of ReadImage past its SourceHeight of 1"},
        OutsideForm{"FontHeaderScaledVector", "vector", false, false, "", "the font header of ",
                    FirstFontHeaderScaled, " unlike the driver's (its byte 4: 0x07)"},
        OutsideForm{"FontHeaderScaledNt4", "vector", true, false, "", "the font header of ",
                    FirstFontHeaderScaled, " unlike the driver's (its byte 4: 0x07)"}),
    [](const ::testing::TestParamInfo<OutsideForm>& i) { return std::string(i.param.what); });

#undef RX_COURIER
#undef RX_TEXT
#undef RX_CURSOR
#undef RX_GRAY2
#undef RX_IMAGE

}  // namespace form_contents
