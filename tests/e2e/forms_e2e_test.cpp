// Forms and the printer's two languages, as a person meets them through the
// print command: a form made in one language is offered (the forms page's
// list) and sent only in jobs of that language; the other language's sheet
// keeps it in the person's list, says which language it is for when it is
// typed, and a job given it by the person's kept settings prints without it
// and says so, never a job the printer refuses. The jobs are read by the
// interpreter. (Forms on pages laid out at a scale: combinations_e2e_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commandrun.h"
#include "pcltokens.h"
#include "printcheck.h"
#include "printedpages.h"
#include "pxltok.h"
#include "rxtest.h"
#include "settings/formcheck.h"

namespace {

// The forms page's list as --list-settings shows it: "  412 = ...  [a, b]".
std::string FormRows(const std::string& listing) {
    const size_t at = listing.find("\n  412 ");
    if (at == std::string::npos) return {};
    const size_t end = listing.find('\n', at + 1);
    return listing.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

class FormLanguages : public ::testing::Test {
protected:
    e2e::CommandResult Run(std::vector<std::string> args, const std::string& typed = "") {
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
    void Make(const char* pdl, const std::string& name) {
        std::filesystem::create_directories(root_.path() + "/forms");
        const e2e::CommandResult r = Run({"--pdl", pdl, "--output", root_.path() + "/jobs/made.prn", "--set", "402=on",
                                          "--set", "410=" + FormPath(name)});
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(std::filesystem::exists(root_.path() + "/forms/" + name)) << r.output;
    }
    std::string Rows(const char* pdl) {
        const e2e::CommandResult r = Run({"--pdl", pdl, "--list-settings"});
        EXPECT_EQ(r.status, 0) << r.output;
        return FormRows(r.output);
    }

    rxtest::TempRoot root_;
};

TEST_F(FormLanguages, AFormIsOfferedAndSentOnlyInJobsOfItsLanguage) {
    Make("pcl5e", "pcl5.ztf");
    Make("pclxl", "xl.ztf");

    // Each sheet offers its language's form only; opening and OK-ing the
    // PCL 5e sheet (printing with its form) keeps the PCL XL form listed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "before" : "after a PCL 5e sheet's OK");
        const std::string xl = Rows("pclxl"), pcl5 = Rows("pcl5e");
        EXPECT_NE(xl.find("xl.ztf"), std::string::npos) << xl;
        EXPECT_EQ(xl.find("pcl5.ztf"), std::string::npos) << xl;
        EXPECT_NE(pcl5.find("pcl5.ztf"), std::string::npos) << pcl5;
        EXPECT_EQ(pcl5.find("xl.ztf"), std::string::npos) << pcl5;
        if (round == 0) {
            // The job's form macro only: the printer's reading of the job is
            // not looked at here.
            const std::string file = root_.path() + "/jobs/pcl5.prn";
            const e2e::CommandResult used =
                e2e::RunPrint({"--pdl", "pcl5e", "--set", "403=on", "--set", "412=pcl5.ztf", "--output", file});
            ASSERT_EQ(used.status, 0) << used.output;
            EXPECT_NE(rxtest::ReadFile(file).find("\033&f2X"), std::string::npos)
                << "the PCL 5e form runs in its PCL 5e job";
        }
    }

    // The other language's form is no row of the PCL XL sheet, and typed by
    // its name it is refused with its language: no job.
    const std::string refused = root_.path() + "/jobs/refused.prn";
    e2e::CommandResult r =
        Run({"--pdl", "pclxl", "--output", refused, "--set", "403=on", "--set", "412=pcl5.ztf"});
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("has no row 'pcl5.ztf'"), std::string::npos) << r.output;
    r = Run({"--pdl", "pclxl", "--output", refused, "--set", "403=on", "--set", "410=" + FormPath("pcl5.ztf")});
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("made for PCL 5e jobs"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(refused));
    EXPECT_NE(Rows("pclxl").find("xl.ztf"), std::string::npos);

    // The person's printing preferences, kept in a PCL 5e sheet with its
    // form (the forms page is the third), then a PCL XL job: the form is
    // left out and the job says so; the printer prints every page.
    r = Run({"--pdl", "pcl5e", "--sheet-terminal"}, "tab 2\nclick 403\nrow 412 0\nok\n");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_NE(r.output.find("the printing preferences are kept"), std::string::npos) << r.output;
    const e2e::PrintedRun xl = e2e::PrintAndRead(root_.path() + "/jobs/xl.prn", {"--pdl", "pclxl"});
    ASSERT_EQ(xl.run.status, 0) << xl.run.output;
    EXPECT_NE(xl.run.output.find("rxprint: the driver says: ") , std::string::npos) << xl.run.output;
    EXPECT_NE(xl.run.output.find("made for PCL 5e jobs and this job is PCL XL: the job prints without the form"),
              std::string::npos)
        << xl.run.output;
    EXPECT_NE(xl.run.output.find("pcl5.ztf"), std::string::npos) << xl.run.output;
    pxltok::Options o;
    o.inJob = true;
    const pxltok::Result t = pxltok::Tokenize(xl.job, o);
    EXPECT_TRUE(t.ok()) << t.Errors();
    EXPECT_EQ(t.streams.count("Overlay"), 0u) << "no form stream in the PCL XL job";
    EXPECT_TRUE(t.All("ExecStream").empty());
    if (e2e::InterpreterThere()) {
        EXPECT_TRUE(xl.printed.accepted) << xl.printed.report;
        EXPECT_EQ(xl.printed.pages.size(), 2u) << xl.printed.report;
    }
    // The same preferences in a PCL 5e job: the form is its language's.
    const std::string pcl5File = root_.path() + "/jobs/pcl5-pref.prn";
    const e2e::CommandResult pcl5 = e2e::RunPrint({"--pdl", "pcl5e", "--output", pcl5File});
    ASSERT_EQ(pcl5.status, 0) << pcl5.output;
    EXPECT_EQ(pcl5.output.find("the driver says"), std::string::npos) << pcl5.output;
    EXPECT_NE(rxtest::ReadFile(pcl5File).find("\033&f2X"), std::string::npos);

    // The reverse: a PCL XL form kept in the PCL XL sheet's preferences, and
    // a PCL 5e job, which runs no macro (not one a printer still holds). The
    // sheet opened in the other language than its last OK first says that
    // it turned the form off (answered with an empty line).
    r = Run({"--pdl", "pclxl", "--sheet-terminal"}, "\ntab 2\nclick 403\nrow 412 0\nok\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Form => (none)"), std::string::npos) << r.output;
    ASSERT_NE(r.output.find("the printing preferences are kept"), std::string::npos) << r.output;
    const e2e::PrintedRun back = e2e::PrintAndRead(root_.path() + "/jobs/back.prn", {"--pdl", "pcl5e"});
    ASSERT_EQ(back.run.status, 0) << back.run.output;
    EXPECT_NE(back.run.output.find("made for PCL XL jobs and this job is PCL 5e: the job prints without the form"),
              std::string::npos)
        << back.run.output;
    const pcltok::Scan scan = pcltok::ScanJob(back.job);
    EXPECT_TRUE(scan.errors.empty()) << pcltok::Summary(scan);
    EXPECT_EQ(back.job.find("\033&f"), std::string::npos) << "no macro in the PCL 5e job";
    if (e2e::InterpreterThere()) {
        EXPECT_TRUE(back.printed.accepted) << back.printed.report;
        EXPECT_EQ(back.printed.pages.size(), 2u) << back.printed.report;
    }
    // Both forms are still the person's.
    EXPECT_NE(Rows("pclxl").find("xl.ztf"), std::string::npos);
    EXPECT_NE(Rows("pcl5e").find("pcl5.ztf"), std::string::npos);
}

// A PCL 5e form made with several pages a sheet (two-sided too) is its
// first page's macro, ended once: the forms page takes it, as it takes the
// one made one page a sheet, and a job with it prints what the job with
// that one prints (the interpreter's pages alike; the same numbered pages
// made every form, so their first pages are one).
TEST_F(FormLanguages, APcl5FormMadeWithSeveralPagesASheetIsWhole) {
    RX_NEED_INTERPRETER();
    struct Made {
        const char* name;
        std::vector<std::string> args;  // how the job that makes it lays out its pages
    };
    const std::vector<Made> made = {
        {"one.ztf", {"--nup", "1", "--pages", "2"}},
        {"two.ztf", {"--nup", "2", "--pages", "3"}},
        {"four.ztf", {"--nup", "4", "--pages", "6"}},
        {"two-sided.ztf", {"--nup", "2", "--duplex", "long", "--pages", "4"}},
    };
    std::filesystem::create_directories(root_.path() + "/forms");
    for (const Made& m : made) {
        std::vector<std::string> args = {"--pdl", "pcl5e", "--mode", "raster", "--output",
                                         root_.path() + "/jobs/made.prn", "--set", "402=on",
                                         "--set", "410=" + FormPath(m.name)};
        args.insert(args.end(), m.args.begin(), m.args.end());
        const e2e::CommandResult r = Run(args);
        ASSERT_EQ(r.status, 0) << m.name << ": " << r.output;
        const std::string form = rxtest::ReadFile(root_.path() + "/forms/" + m.name);
        size_t begun = 0, ended = 0;
        for (size_t at = form.find("\033&f0X"); at != std::string::npos; at = form.find("\033&f0X", at + 1)) ++begun;
        for (size_t at = form.find("\033&f1X\033&f9X"); at != std::string::npos;
             at = form.find("\033&f1X\033&f9X", at + 1))
            ++ended;
        EXPECT_EQ(begun, 1u) << m.name;
        EXPECT_EQ(ended, 1u) << m.name << ": the macro ends once";
    }
    std::vector<rxtest::GrayPage> first;
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        const e2e::PrintedRun used = e2e::PrintAndRead(root_.path() + "/jobs/with.prn",
            {"--pdl", "pcl5e", "--mode", "raster", "--nup", "2", "--set", "403=on", "--set", std::string("412=") + m.name});
        ASSERT_EQ(used.run.status, 0) << used.run.output;
        EXPECT_EQ(used.run.output.find("damaged"), std::string::npos) << used.run.output;
        EXPECT_EQ(used.run.output.find("the driver says"), std::string::npos) << used.run.output;
        ASSERT_TRUE(used.printed.accepted) << used.printed.report;
        ASSERT_EQ(used.printed.pages.size(), 1u) << used.printed.report;
        if (first.empty()) {
            first = used.printed.pages;
            continue;
        }
        const rxtest::ToneComparison t = rxtest::CompareTone(used.printed.pages[0], first[0], 0, 0, 16, 8);
        EXPECT_EQ(t.cellsOff, 0) << "worst " << t.worstDifference << " at " << t.worstX << "," << t.worstY;
    }
}

// A form changed in place, chosen with several pages a sheet: the forms page
// refuses to be left with it, and the command says so in the page's words,
// not that pages per sheet (on the Setup page it could not reach) is not
// offered; so when the form is only the page's file name. Nothing is printed.
TEST_F(FormLanguages, AFormThePageRefusesIsNamedWhateverIsSetAfterIt) {
    Make("pclxl", "changed.ztf");
    const std::string file = root_.path() + "/forms/changed.ztf";
    std::string bytes = rxtest::ReadFile(file);
    ASSERT_GT(bytes.size(), 200u);
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0xFF);
    rxtest::WriteFile(file, bytes);
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"--nup", "2", "--set", "403=on", "--set", "412=changed.ztf"}, "This form file is damaged"},
        {{"--nup", "4", "--duplex", "long", "--set", "403=on", "--set", "412=changed.ztf"}, "This form file is damaged"},
        // The page's file name is the form last made, the changed one.
        {{"--nup", "2", "--set", "403=on"}, "This form file is damaged"},
    };
    const std::string out = root_.path() + "/jobs/refused.prn";
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--pdl", "pclxl", "--output", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const e2e::CommandResult r = Run(args);
        SCOPED_TRACE(r.output);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.output.find(std::string("rxprint: ") + c.says), std::string::npos);
        EXPECT_EQ(r.output.find("does not offer setting"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// The forms folder is everyone's: a form changed to hold a job break with
// PJL (another person's jobs would get 99 copies) and sealed with its
// digest made again is no form. Chosen on the forms page it is refused with
// what it holds; kept in the printing preferences, the job prints without
// it and says why, and nothing of it reaches the printer; in PCL 5e and PCL
// XL, on the 2000/XP and the NT 4.0 printer. Made again, the form prints.
struct ForeignCase {
    const char* what;
    const char* pdl;
    bool nt4;
};

class ForeignForms : public FormLanguages, public ::testing::WithParamInterface<ForeignCase> {};

// The form's bytes with `pjl` put where its drawing is (PCL 5e: in its
// macro, after its opening; PCL XL: as a comment after its last operator,
// the driver's information staying its first), sealed with a digest made
// again.
std::string Resealed(const std::string& form, const std::string& pjl) {
    const auto* p = reinterpret_cast<const uint8_t*>(form.data());
    const rxform::FormLanguage language = rxform::LanguageOfForm(p, form.size());
    std::string body = form.substr(0, form.size() - rxform::FormDigestTrailerSize(language));
    if (language == rxform::FormLanguage::Pcl5) {
        body.insert(body.find("\033&f0X") + 5, pjl);
    } else {
        std::string comment("\xC8\xC1", 2);
        comment += static_cast<char>(pjl.size() & 0xFF);
        comment += static_cast<char>(pjl.size() >> 8);
        comment += pjl + "\xF8\x81\x47";
        body += comment;
    }
    rxform::Sha256 sha;
    sha.Add(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    char hex[65];
    sha.FinishHex(hex);
    uint8_t trailer[rxform::kFormDigestTrailerMax];
    return body + std::string(reinterpret_cast<const char*>(trailer), rxform::FormDigestTrailer(language, hex, trailer));
}

TEST_P(ForeignForms, AFormWithAJobBreakAndPjlIsRefusedWithWhatItHolds) {
    RX_NEED_INTERPRETER();
    const ForeignCase& c = GetParam();
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--pdl", c.pdl, "--mode", "raster"});
        if (c.nt4) args.insert(args.begin(), "--nt4");
        return args;
    };
    std::filesystem::create_directories(root_.path() + "/forms");
    const std::string file = root_.path() + "/forms/shared.ztf";
    const e2e::CommandResult made =
        Run(with({"--output", root_.path() + "/jobs/made.prn", "--set", "402=on", "--set", "410=" + FormPath("shared.ztf")}));
    ASSERT_EQ(made.status, 0) << made.output;
    // Kept in the printing preferences (the forms page is the third).
    const e2e::CommandResult kept = Run(with({"--sheet-terminal"}), "tab 2\nclick 403\nrow 412 0\nok\n");
    ASSERT_EQ(kept.status, 0) << kept.output;
    ASSERT_NE(kept.output.find("the printing preferences are kept"), std::string::npos) << kept.output;

    const std::string pjl = "\033%-12345X@PJL SET QTY = 99\r\n@PJL ENTER LANGUAGE = PCL\r\n";
    rxtest::WriteFile(file, Resealed(rxtest::ReadFile(file), pjl));
    const std::string holds = "This form file holds a job break and PJL (ESC%-12345X@PJL), which no form holds";

    // Chosen on the forms page: refused, nothing printed.
    const std::string refused = root_.path() + "/jobs/refused.prn";
    const e2e::CommandResult chosen = Run(with({"--output", refused, "--set", "403=on", "--set", "412=shared.ztf"}));
    EXPECT_EQ(chosen.status, 1) << chosen.output;  // a failure of the job
    EXPECT_NE(chosen.output.find(holds), std::string::npos) << chosen.output;
    EXPECT_FALSE(std::filesystem::exists(refused));

    // Kept: the job prints without it, says why; the printer reads two
    // pages and nothing of the form's PJL.
    const e2e::PrintedRun job = e2e::PrintAndRead(root_.path() + "/jobs/kept.prn", with({}));
    ASSERT_EQ(job.run.status, 0) << job.run.output;
    EXPECT_NE(job.run.output.find("rxprint: the driver says: "), std::string::npos) << job.run.output;
    EXPECT_NE(job.run.output.find(holds), std::string::npos) << job.run.output;
    EXPECT_NE(job.run.output.find("The job prints without the form. Make the form again."), std::string::npos)
        << job.run.output;
    EXPECT_EQ(job.job.find("SET QTY = 99"), std::string::npos);
    EXPECT_TRUE(job.printed.accepted) << job.printed.report;
    EXPECT_EQ(job.printed.pages.size(), 2u) << job.printed.report;

    // The way back the message names: the form made again prints with the
    // job. The changed file is replaced only with the person's yes, given
    // in the sheet (a command answers no); the job then makes it.
    const e2e::CommandResult declined =
        Run(with({"--output", root_.path() + "/jobs/again.prn", "--set", "402=on", "--set", "410=" + FormPath("shared.ztf")}));
    EXPECT_EQ(declined.status, 1) << declined.output;
    EXPECT_NE(declined.output.find("rxprint --sheet-terminal"), std::string::npos) << declined.output;
    const e2e::CommandResult confirmed =
        Run(with({"--sheet-terminal"}), "tab 2\nclick 402\nset 410 " + FormPath("shared.ztf") + "\nok\nyes\n");
    ASSERT_EQ(confirmed.status, 0) << confirmed.output;
    const e2e::CommandResult again = Run(with({"--output", root_.path() + "/jobs/again.prn"}));
    ASSERT_EQ(again.status, 0) << again.output;
    ASSERT_NE(again.output.find("made the form file"), std::string::npos) << again.output;
    // The preferences print with it again.
    const e2e::CommandResult printWith = Run(with({"--sheet-terminal"}), "tab 2\nclick 403\nrow 412 0\nok\n");
    ASSERT_EQ(printWith.status, 0) << printWith.output;
    const e2e::PrintedRun back = e2e::PrintAndRead(root_.path() + "/jobs/back.prn", with({}));
    ASSERT_EQ(back.run.status, 0) << back.run.output;
    EXPECT_EQ(back.run.output.find("the driver says"), std::string::npos) << back.run.output;
    EXPECT_NE(back.job.find(std::string(c.pdl) == "pclxl" ? "Overlay" : "\033&f2X"), std::string::npos);
    EXPECT_TRUE(back.printed.accepted) << back.printed.report;
    EXPECT_EQ(back.printed.pages.size(), 2u) << back.printed.report;
}

INSTANTIATE_TEST_SUITE_P(Languages, ForeignForms,
                         ::testing::Values(ForeignCase{"Pcl5e", "pcl5e", false}, ForeignCase{"PclXl", "pclxl", false},
                                           ForeignCase{"Pcl5eNt4", "pcl5e", true}, ForeignCase{"PclXlNt4", "pclxl", true}),
                         [](const ::testing::TestParamInfo<ForeignCase>& i) { return std::string(i.param.what); });

}  // namespace
