// A form another person made, in a shared folder, as the forms page meets
// it in create mode: whatever puts its path into the page (the row put back
// after a delete, a row clicked), OK asks before the next job would write
// over it; No keeps the page, and the person's next job leaves the other
// person's form as it was, byte for byte.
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
