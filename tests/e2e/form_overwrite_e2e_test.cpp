// A form another person made, in a shared folder, as the forms page meets
// it in create mode: whatever puts its path into the page (the row put back
// after a delete, a row clicked), OK asks before the next job would write
// over it; No keeps the page, and the person's next job leaves the other
// person's form as it was, byte for byte.
//
// The job side, through every door (rxprint's own printer and its NT 4.0
// printer in PCL 5e and PCL XL, a printer installed on an NT 4.0 system on
// LPT1: in PCL XL) (FormGuard): a form path chosen while no file was there
// and made by another person's job since stops the chooser's job (exit 1,
// nothing sent, the other form byte for byte) until they choose it again
// and answer yes; a command never answers yes to a question that replaces
// or deletes a file, and the sheet it names does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "commandrun.h"
#include "rxtest.h"

namespace {

namespace fs = std::filesystem;
using e2e::CommandResult;
using e2e::ShellQuote;

class FormOverwrite : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_.path() + "/drive_c/Forms");
        fs::create_directories(root_.path() + "/jobs");
    }
    CommandResult Print(const char* who, const std::vector<std::string>& args, const std::string& typed = "") {
        std::string cmd = "RX_USER_NAME=" + ShellQuote(who) + " " + ShellQuote(std::string(RX_BIN_DIR) + "/rxprint");
        for (const std::string& a : args) cmd += " " + ShellQuote(a);
        const std::string in = root_.path() + "/typed.txt";
        rxtest::WriteFile(in, typed);
        return e2e::RunShell(cmd + " < " + ShellQuote(in));
    }
    void Make(const char* who, const std::string& name) {
        const CommandResult made = Print(who, {"--set", "402=on", "--set", "410=C:\\Forms\\" + name, "--output",
                                               root_.path() + "/jobs/made.prn"});
        ASSERT_EQ(made.status, 0) << made.output;
        ASSERT_TRUE(fs::is_regular_file(Form(name))) << made.output;
    }
    std::string Form(const std::string& name) const { return root_.path() + "/drive_c/Forms/" + name; }

    rxtest::TempRoot root_;
};

TEST_F(FormOverwrite, AnotherPersonsFormPutIntoTheCreateFieldIsAskedForAndKept) {
    const char* const alice = "alice";
    const char* const cao = "\xe6\x9b\xb9";  // 曹
    ASSERT_NO_FATAL_FAILURE(Make(alice, "alice1.ztf"));
    const std::string kept = rxtest::ReadFile(Form("alice1.ztf"));
    ASSERT_GT(kept.size(), 1000u);
    // A form made from the same pages has the same bytes: the time it was
    // written tells a form made again.
    const fs::file_time_type written = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(Form("alice1.ztf"), written);
    struct Case {
        const char* what;
        bool deleteOwn;  // 曹's own form deleted (the row rule then puts alice's into the page), else alice's clicked
    };
    const Case cases[] = {{"the row put back after a delete", true}, {"a row clicked", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 曹's list: a form of their own, then alice's, browsed for and
        // printed with (the preferences kept so).
        ASSERT_NO_FATAL_FAILURE(Make(cao, "cao.ztf"));
        CommandResult r = Print(cao, {"--sheet-terminal"},
                                "tab 2\nclick 403\nclick 411\nC:\\Forms\\alice1.ztf\nok\n");
        ASSERT_EQ(r.status, 0) << r.output;
        r = Print(cao, {"--list-settings"});
        const bool ownFirst = r.output.find("[cao.ztf, alice1.ztf]") != std::string::npos;
        ASSERT_TRUE(ownFirst || r.output.find("[alice1.ztf, cao.ztf]") != std::string::npos) << r.output;
        const std::string own = ownFirst ? "0" : "1", other = ownFirst ? "1" : "0";
        const std::string typed =
            c.deleteOwn ? "row 412 " + own + "\nclick 406\nyes\n" : "row 412 " + other + "\n";
        r = Print(cao, {"--sheet-terminal"}, "tab 2\nclick 402\n" + typed + "ok\nno\ncancel\n");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("[Create Form] The form file already exists. Replace it?\nC:\\Forms\\alice1.ztf"),
                  std::string::npos)
            << r.output;
        // The next job of 曹's leaves alice's form as it was.
        r = Print(cao, {"--output", root_.path() + "/jobs/next.prn"});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(rxtest::ReadFile(Form("alice1.ztf")), kept) << r.output;
        EXPECT_TRUE(fs::last_write_time(Form("alice1.ztf")) == written) << r.output;
        fs::remove(Form("cao.ztf"));
    }
}

}  // namespace

namespace form_guard {

namespace fs = std::filesystem;
using e2e::ShellQuote;

const std::string kCao = "\xe6\x9b\xb9";  // 曹
const std::string kShared = "C:\\Forms\\\xe5\x85\xb1\xe6\x9c\x89.ztf";  // C:\Forms\共有.ztf

// The doors a job goes through: rxprint's own printer, its NT 4.0 printer
// (--nt4), and a printer installed from the media on an NT 4.0 system on
// LPT1: (its port a file of the test's); each in PCL 5e or PCL XL.
enum class Door { Own, Nt4, InstalledNt4 };

struct GuardCase {
    const char* what;
    Door door;
    const char* pdl;
};

struct Ran {
    int status = -1;
    std::string out;
};

bool Says(const Ran& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

class FormGuard : public ::testing::TestWithParam<GuardCase> {
protected:
    void SetUp() override {
        const GuardCase& c = GetParam();
        fs::create_directories(forms_);
        if (c.door == Door::InstalledNt4) {
            rxtest::WriteFile(root_ + "/system.ini", "[System]\r\nProfile=nt4\r\nServicePack=6\r\nTimeScale=1000\r\n");
            rxtest::WriteFile(root_ + "/spooler.ini", "[Devices]\r\nLPT1:=" + port_ + "\r\n");
            const Ran installed = Run("", {"install", "--media", RX_MEDIA_ROOT, "--printer", "LPT1:"}, "", "rxinstall");
            ASSERT_EQ(installed.status, 0) << installed.out;
            const size_t at = installed.out.find("printer\t");
            ASSERT_NE(at, std::string::npos) << installed.out;
            door_ = {"--printer", installed.out.substr(at + 8, installed.out.find('\n', at) - at - 8)};
        } else if (c.door == Door::Nt4) {
            door_ = {"--nt4"};
        }
        door_.insert(door_.end(), {"--pdl", c.pdl, "--mode", "raster"});
    }
    // rxprint (or another program) as `who`, through the case's door, the
    // typed lines on its input.
    Ran Run(const std::string& who, std::vector<std::string> args, const std::string& typed = "",
            const std::string& program = "rxprint") {
        if (program == "rxprint") args.insert(args.begin(), door_.begin(), door_.end());
        std::string cmd = "RX_ROOT=" + ShellQuote(root_);
        if (!who.empty()) cmd += " RX_USER_NAME=" + ShellQuote(who);
        cmd += " timeout -s KILL 300 " + ShellQuote(std::string(RX_BIN_DIR) + "/" + program);
        for (const std::string& a : args) cmd += " " + ShellQuote(a);
        const std::string in = outer_.path() + "/typed.txt";
        rxtest::WriteFile(in, typed);
        const e2e::CommandResult r = e2e::RunShell(cmd + " < " + ShellQuote(in));
        return Ran{r.status, r.output};
    }
    // A job to the output file (the port's file for the installed printer).
    Ran Job(const std::string& who, std::vector<std::string> args = {}) {
        if (GetParam().door != Door::InstalledNt4) args.insert(args.end(), {"--output", out_});
        return Run(who, args);
    }
    std::string Target() const { return GetParam().door == Door::InstalledNt4 ? port_ : out_; }
    std::string Form(const std::string& name) const { return forms_ + "/" + name; }

    rxtest::TempRoot outer_;
    const std::string root_ = outer_.path() + "/root", forms_ = root_ + "/drive_c/Forms";
    const std::string port_ = outer_.path() + "/lpt1.prn", out_ = outer_.path() + "/out.prn";
    std::vector<std::string> door_;
};

// A form path chosen while no file was there, made by another person's job
// since: the chooser's next job stops (exit 1), sends nothing and leaves the
// other person's form as it was; the way back it names (choose it again on
// the form page and answer yes) makes the form. The person's own form is
// theirs to make again.
TEST_P(FormGuard, AFormAnotherJobMadeSinceItWasChosenIsNotWrittenOver) {
    const std::string shared = Form("\xe5\x85\xb1\xe6\x9c\x89.ztf");
    Ran r = Run(kCao, {"--sheet-terminal"}, "tab 2\nclick 402\nset 410 " + kShared + "\nok\n");
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(Says(r, "the printing preferences are kept")) << r.out;
    r = Job("bob", {"--set", "402=on", "--set", "410=" + kShared, "--pages", "1"});
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(Says(r, "made the form file " + kShared)) << r.out;
    const std::string bobs = rxtest::ReadFile(shared);
    ASSERT_FALSE(bobs.empty());
    // The maker's own command makes it again, without a question.
    r = Job("bob", {"--set", "402=on", "--set", "410=" + kShared});
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(Says(r, "made the form file " + kShared)) << r.out;
    const std::string bobsAgain = rxtest::ReadFile(shared);
    ASSERT_FALSE(bobsAgain == bobs);

    fs::remove(Target());
    r = Job(kCao);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Says(r, "Another job made this form file since you chose it")) << r.out;
    EXPECT_TRUE(Says(r, "rxprint: the job failed: it made no form file " + kShared +
                            ": another job made that file since you chose it"))
        << r.out;
    EXPECT_TRUE(Says(r, "rxprint --sheet-terminal, on the form page (tab 2) press OK and answer yes")) << r.out;
    EXPECT_FALSE(Says(r, "made the form file")) << r.out;
    EXPECT_FALSE(fs::exists(Target())) << "the job sent something";
    EXPECT_TRUE(rxtest::ReadFile(shared) == bobsAgain) << "the other person's form was written over";
    size_t files = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(forms_)) {
        ++files;
        EXPECT_EQ(e.path().filename().string(), "\xe5\x85\xb1\xe6\x9c\x89.ztf") << "left in the forms folder";
    }
    EXPECT_EQ(files, 1u);

    // The way back, as named: the question at OK, answered yes.
    r = Run(kCao, {"--sheet-terminal"}, "tab 2\nok\nyes\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Says(r, "The form file already exists. Replace it?")) << r.out;
    // (Pages of their own: a form made from the same pages has the same
    // bytes, which are bob's form as he made it.)
    r = Job(kCao, {"--pages", "3"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Says(r, "made the form file " + kShared)) << r.out;
    const std::string caos = rxtest::ReadFile(shared);
    EXPECT_FALSE(caos == bobsAgain);
    // Made by 曹's job: 曹's to make again; no longer bob's.
    r = Job(kCao, {"--pages", "3"});
    EXPECT_EQ(r.status, 0) << r.out;
    r = Job("bob", {"--set", "402=on", "--set", "410=" + kShared});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Says(r, "the driver asked \"The form file already exists. Replace it?")) << r.out;
    EXPECT_TRUE(rxtest::ReadFile(shared) == caos);
}

// A command never answers yes to a question that replaces or deletes a
// file: it answers no, takes nothing, exits 1 (a failure, not bad
// arguments) naming the question and the sheet, where the person answers
// it; that way, as named, replaces or deletes the file.
TEST_P(FormGuard, ACommandNeverReplacesOrDeletesAFile) {
    Ran r = Job("ada", {"--set", "402=on", "--set", "410=C:\\Forms\\ada1.ztf", "--pages", "1"});
    ASSERT_EQ(r.status, 0) << r.out;
    r = Job("bob", {"--set", "402=on", "--set", "410=C:\\Forms\\bob1.ztf", "--pages", "1"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string ada1 = rxtest::ReadFile(Form("ada1.ztf")), bob1 = rxtest::ReadFile(Form("bob1.ztf"));
    fs::remove(Target());

    struct Step {
        const char* what;
        const char* who;
        std::vector<std::string> args;
        const char* question;
    };
    const Step steps[] = {
        {"replace another person's form", "\xe6\x9b\xb9", {"--set", "402=on", "--set", "410=C:\\Forms\\bob1.ztf"},
         "The form file already exists. Replace it?"},
        {"delete one's own form", "ada", {"--set", "403=on", "--set", "412=ada1.ztf", "--set", "406=on"},
         "Delete the form file?"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        r = Job(s.who, s.args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_TRUE(Says(r, std::string("the driver asked \"") + s.question)) << r.out;
        EXPECT_TRUE(Says(r, "answer the question yourself in the sheet: rxprint --sheet-terminal")) << r.out;
        EXPECT_FALSE(Says(r, " -> yes")) << r.out;
        EXPECT_FALSE(Says(r, "made the form file")) << r.out;
        EXPECT_FALSE(fs::exists(Target())) << r.out;
        EXPECT_TRUE(rxtest::ReadFile(Form("ada1.ztf")) == ada1);
        EXPECT_TRUE(rxtest::ReadFile(Form("bob1.ztf")) == bob1);
    }
    // The ways named: the sheet, the question answered there.
    r = Run(kCao, {"--sheet-terminal"}, "tab 2\nclick 402\nset 410 C:\\Forms\\bob1.ztf\nok\nyes\n");
    ASSERT_EQ(r.status, 0) << r.out;
    r = Job(kCao);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Says(r, "made the form file C:\\Forms\\bob1.ztf")) << r.out;
    EXPECT_FALSE(rxtest::ReadFile(Form("bob1.ztf")) == bob1);
    // Deleted at once: the sheet cancelled then says so.
    r = Run("ada", {"--sheet-terminal"}, "tab 2\nclick 403\nrow 412 0\nclick 406\nyes\ncancel\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Says(r, "the sheet was cancelled: its settings were not changed, but the form file "
                        "C:\\Forms\\ada1.ztf was deleted"))
        << r.out;
    EXPECT_FALSE(Says(r, "nothing was changed")) << r.out;
    EXPECT_FALSE(fs::exists(Form("ada1.ztf")));
}

// Each of three people (one named outside ASCII) makes a form at a path of
// their own and makes it again (their own file, replaced without a
// question); the next person's job in create mode on that path is refused
// (exit 1, the file unchanged, nothing sent) until they say Yes in the
// sheet, and then replaces it; the first person's file is then theirs no
// more.
// (Through rxprint's own printer in both languages and an installed NT 4.0
// printer: the doors' other roads are FormGuard's.)
class FormClaims : public FormGuard {};

TEST_P(FormClaims, EachPersonsFormIsTheirsToMakeAgainAndNoOneElses) {
    const std::vector<std::string> people = {"ada", "bob", kCao};
    for (size_t i = 0; i < people.size(); ++i) {
        const std::string& maker = people[i];
        const std::string& other = people[(i + 1) % people.size()];
        const std::string name = "p" + std::to_string(i) + ".ztf", windows = "C:\\Forms\\" + name;
        SCOPED_TRACE(maker + " then " + other);
        Ran r = Job(maker, {"--set", "402=on", "--set", "410=" + windows, "--pages", "1"});
        ASSERT_EQ(r.status, 0) << r.out;
        ASSERT_TRUE(Says(r, "made the form file " + windows)) << r.out;
        const std::string first = rxtest::ReadFile(Form(name));
        // (The form is drawn from the job's first sheet: the sample
        // document's, the first numbered page's and the third's differ.)
        r = Job(maker, {"--set", "402=on", "--set", "410=" + windows});
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string own = rxtest::ReadFile(Form(name));
        EXPECT_FALSE(own == first) << "the maker's own form was not made again";

        fs::remove(Target());
        r = Job(other, {"--set", "402=on", "--set", "410=" + windows});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_TRUE(Says(r, "The form file already exists. Replace it?")) << r.out;
        EXPECT_FALSE(Says(r, "made the form file")) << r.out;
        EXPECT_FALSE(fs::exists(Target())) << r.out;
        EXPECT_TRUE(rxtest::ReadFile(Form(name)) == own) << "another person's form was written over";

        r = Run(other, {"--sheet-terminal"}, "tab 2\nclick 402\nset 410 " + windows + "\nok\nyes\n");
        ASSERT_EQ(r.status, 0) << r.out;
        r = Job(other, {"--pages", "3"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(Says(r, "made the form file " + windows)) << r.out;
        const std::string replaced = rxtest::ReadFile(Form(name));
        EXPECT_FALSE(replaced == own);
        r = Job(maker, {"--set", "402=on", "--set", "410=" + windows});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_TRUE(rxtest::ReadFile(Form(name)) == replaced);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, FormGuard,
                         ::testing::Values(GuardCase{"OwnPcl5e", Door::Own, "pcl5e"},
                                           GuardCase{"OwnPclXl", Door::Own, "pclxl"},
                                           GuardCase{"Nt4Pcl5e", Door::Nt4, "pcl5e"},
                                           GuardCase{"Nt4PclXl", Door::Nt4, "pclxl"},
                                           GuardCase{"InstalledNt4PclXl", Door::InstalledNt4, "pclxl"}),
                         [](const ::testing::TestParamInfo<GuardCase>& i) { return std::string(i.param.what); });

INSTANTIATE_TEST_SUITE_P(Forms, FormClaims,
                         ::testing::Values(GuardCase{"OwnPcl5e", Door::Own, "pcl5e"},
                                           GuardCase{"OwnPclXl", Door::Own, "pclxl"},
                                           GuardCase{"InstalledNt4PclXl", Door::InstalledNt4, "pclxl"}),
                         [](const ::testing::TestParamInfo<GuardCase>& i) { return std::string(i.param.what); });

}  // namespace form_guard
