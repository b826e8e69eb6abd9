// A setting file edited by hand or damaged, recalled as a person recalls it
// (rxprint --sheet-terminal, the library menu): every value the recall can
// read is taken, and each one it does not take as it stands is named with
// its key, section, the file's text and what the setting has instead, in
// one message after the sheet settled the recalled settings; a file whose
// settings cannot be told apart (a section's name damaged in place, cut
// short) is named as damaged and nothing of it is recalled. The file
// itself is never changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commandrun.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

using e2e::ShellQuote;

std::string Replaced(std::string s, const std::string& from, const std::string& to, size_t after = 0) {
    const size_t at = s.find(from, after);
    if (at == std::string::npos) return {};
    return s.replace(at, from.size(), to);
}

// The file with a key's value of a section changed.
std::string WithValue(const std::string& s, const std::string& section, const std::string& key,
                      const std::string& value) {
    const size_t sec = s.find("[" + section + "]\r\n");
    const size_t at = sec == std::string::npos ? sec : s.find("\r\n" + key + "=", sec);
    if (at == std::string::npos) return {};
    const size_t from = at + 2 + key.size() + 1, end = s.find("\r\n", from);
    return s.substr(0, from) + value + s.substr(end);
}

// The output from the recall's first message on.
std::string AfterRecall(const std::string& output) {
    const size_t at = output.find("command (empty to close the menu): ");
    return at == std::string::npos ? std::string() : output.substr(at);
}

struct RecallCase {
    const char* what;
    std::string bytes;
    std::string before;  // terminal commands before the recall (the recall scope)
    std::string device;  // the printer's trays at the recall
    std::string named;   // what the message says of the value (empty: the file is damaged)
    std::string damage;  // what the damaged file's message says
    std::vector<std::string> after;  // what the sheet shows after the recall (taken values)
};

class SettingFileRecall : public ::testing::Test {
protected:
    // The sheet worked at its terminal (with the options given first).
    e2e::CommandResult Terminal(const std::string& script, const std::string& options = {}) const {
        const std::string input = root_.path() + "/terminal.in";
        rxtest::WriteFile(input, script);
        return e2e::RunShell(Person() + ShellQuote(std::string(RX_BIN_DIR) + "/rxprint") + " " + options +
                             " --sheet-terminal < " + ShellQuote(input));
    }
    e2e::CommandResult Rxprint(const std::string& options) const {
        return e2e::RunShell(Person() + ShellQuote(std::string(RX_BIN_DIR) + "/rxprint") + " " + options);
    }
    // The person the commands run for (person_; empty: the one running the tests).
    std::string Person() const { return person_.empty() ? std::string() : "RX_USER_NAME=" + ShellQuote(person_) + " "; }
    fs::path SettingFile(const std::string& name) const {
        std::error_code ec;
        const std::string folder = person_.empty() ? std::string("root") : person_;
        for (auto it = fs::recursive_directory_iterator(root_.path(), ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->path().filename() == name + ".qsf" &&
                it->path().parent_path().parent_path().filename() == fs::path(folder))
                return it->path();
        return {};
    }

    // The printer with its second and third trays; the file "Whole" saved
    // with Tray 3 and 2-sided printing (the sheet itself cancelled). Its
    // bytes, or empty.
    std::string SaveWhole() {
        if (Rxprint("--device \"802=2 Paper Feed Units\" --list-settings").status != 0) return {};
        const e2e::CommandResult saved = Terminal("click 170\n2582\nset 2505 Whole\nok\ncancel\n",
                                                  "--set \"120=Tray 3\" --set \"176=2-Sided\"");
        whole_ = SettingFile("Whole");
        if (saved.status != 0 || whole_.empty()) return {};
        return rxtest::ReadFile(whole_.string());
    }
    // Each case: the file written, recalled from the library menu, every
    // message answered, the watermark page shown, the sheet cancelled.
    void Recall(const std::vector<RecallCase>& cases, const std::string& good) {
        bool damaged = false;
        for (const RecallCase& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_FALSE(c.bytes.empty());
            // Whole again first: a file found damaged is told of once.
            if (damaged) {
                rxtest::WriteFile(whole_.string(), good);
                const e2e::CommandResult again = Terminal("click 170\n\ncancel\n");
                EXPECT_EQ(again.output.find("cannot be used"), std::string::npos) << again.output;
            }
            damaged = !c.damage.empty();
            if (!c.device.empty()) ASSERT_EQ(Rxprint(c.device + " --list-settings").status, 0);
            rxtest::WriteFile(whole_.string(), c.bytes);
            // The library menu's entry of the file (Standard first), then
            // every message answered, the sheet shown and cancelled.
            const e2e::CommandResult run = Terminal(c.before + "click 170\n2626\n\n\n\ntab 3\ncancel\n");
            EXPECT_EQ(run.status, 0) << run.output;
            const std::string after = AfterRecall(run.output);
            if (c.damage.empty()) {
                // One message names the file and the value.
                const std::string head = "[Recall Settings] The setting file \"C:\\Documents and Settings\\" +
                                         (person_.empty() ? std::string("root") : person_) +
                                         "\\My Documents\\Whole.qsf\" holds values that were not recalled as they "
                                         "stand:\n";
                EXPECT_NE(after.find(head + c.named), std::string::npos) << run.output;
                EXPECT_NE(after.find("The other settings were recalled. The file itself is not changed."),
                          std::string::npos)
                    << run.output;
            } else {
                EXPECT_NE(run.output.find("Whole.qsf\" cannot be used: "), std::string::npos) << run.output;
                EXPECT_NE(run.output.find(c.damage), std::string::npos) << run.output;
                EXPECT_NE(run.output.find(": Whole.qsf (cannot be read) (disabled)"), std::string::npos) << run.output;
                EXPECT_EQ(run.output.find("holds values that were not recalled"), std::string::npos) << run.output;
            }
            for (const std::string& shown : c.after)
                EXPECT_NE(after.find(shown), std::string::npos) << shown << "\n" << run.output;
            // The file is as it was.
            EXPECT_EQ(rxtest::ReadFile(whole_.string()), c.bytes);
            if (!c.device.empty()) ASSERT_EQ(Rxprint("--device \"802=2 Paper Feed Units\" --list-settings").status, 0);
        }
    }

    rxtest::TempRoot root_;
    fs::path whole_;
    std::string person_;
};

// Each kind of value a file may hold that a recall cannot take as it
// stands, in each kind of section: the rest of the file is recalled (the
// 2-sided printing and, where the printer has it, Tray 3 it was saved
// with; the watermarks after a bad one), the value is named with what the
// setting has now, and the file stays as it is.
TEST_F(SettingFileRecall, EachValueNotTakenAsItStandsIsNamedAndTheRestRecalled) {
    const std::string good = SaveWhole();
    ASSERT_FALSE(good.empty());
    ASSERT_NE(good.find("\r\nlpMediaSource=258\r\n"), std::string::npos);
    ASSERT_NE(good.find("\r\n11=SAMPLE\r\n"), std::string::npos);
    const std::string longText(101, 'X');
    const std::vector<RecallCase> cases = {
        {"a number the setting does not take (the copies, recalled with the original size)",
         Replaced(good, "\r\nCopies=1\r\n", "\r\nCopies=5000\r\n"), "click 170\n2585\nclick 2542\nok\n", "",
         "   \"Copies\" = \"5000\" in the section [IP_SETTING LIBRARY UIPARAM]: not a value this setting takes; it "
         "takes its standard value \"1\"",
         "",
         {"edit 103 \"1\"", "combo 176 \"2-Sided\"", "combo 120 \"Tray 3\""}},
        // A number its field cannot hold is never taken cut to the field's
        // bytes (65539 in two bytes would be 3 copies, 65794 Tray 3).
        {"a number wider than its field (the copies)", Replaced(good, "\r\nCopies=1\r\n", "\r\nCopies=65539\r\n"),
         "click 170\n2585\nclick 2542\nok\n", "",
         "   \"Copies\" = \"65539\" in the section [IP_SETTING LIBRARY UIPARAM]: no number its field can hold; the "
         "setting keeps the value it has",
         "",
         {"edit 103 \"1\"", "combo 176 \"2-Sided\""}},
        {"a number wider than its field (the paper source)",
         Replaced(good, "\r\nlpMediaSource=258\r\n", "\r\nlpMediaSource=65794\r\n"), "", "",
         "   \"lpMediaSource\" = \"65794\" in the section [IP_SETTING LIBRARY UIPARAM]: no number its field can hold; "
         "the setting keeps the value it has",
         "",
         {"combo 176 \"2-Sided\""}},
        {"a number that is none (the zoom)", Replaced(good, "\r\nZoom=100\r\n", "\r\nZoom=12x\r\n"), "", "",
         "   \"Zoom\" = \"12x\" in the section [IP_SETTING LIBRARY UIPARAM]: no number its field can hold; the setting keeps the value "
         "it has",
         "",
         {"combo 176 \"2-Sided\"", "combo 120 \"Tray 3\""}},
        {"a list's value that is no number (a watermark's size)",
         Replaced(good, "\r\n0=72\r\n", "\r\n0=abc\r\n", good.find("[Watermark Size]")), "", "",
         "   \"0\" = \"abc\" in the section [Watermark Size]: no number its field can hold; it takes its standard value \"72\"", "",
         {"combo 176 \"2-Sided\"", "combo 120 \"Tray 3\""}},
        {"a text longer than its field (a watermark's text)",
         Replaced(good, "\r\n5=TOP SECRET\r\n", "\r\n5=" + longText + "\r\n"), "", "",
         "   \"5\" = \"" + std::string(60, 'X') + "...\" in the section [Watermark String]: longer than its field, "
         "which holds 32 characters; it is cut to \"" + std::string(32, 'X') + "\"",
         "",
         // The watermarks after it are recalled too.
         {"|" + std::string(32, 'X') + " |FINAL |PRELIMINARY |ORIGINAL |DO NOT COPY |FOR YOUR INFORMATION |SAMPLE"}},
        {"a value of the paper-type list that is no number",
         WithValue(good, "MEDIATYPELISTDATA", "MEDIATYPEITEMDATA01_Weight", "heavy"),
         "click 170\n2585\nclick 2548\nok\n", "",
         "   \"MEDIATYPEITEMDATA01_Weight\" = \"heavy\" in the section [MEDIATYPELISTDATA]: no number its field can hold; it takes its "
         "standard value",
         "",
         {"combo 176 \"2-Sided\"", "combo 120 \"Tray 3\""}},
        {"a tray the printer no longer has", good, "", "--device \"802=Not Installed\"",
         "   \"lpMediaSource\" = \"258\" (Tray 3) in the section [IP_SETTING LIBRARY UIPARAM]: not offered with the "
         "printer's installed options and the other settings now; it is \"Auto Select\"",
         "",
         {"combo 176 \"2-Sided\"", "combo 120 \"Auto Select\""}},
    };
    Recall(cases, good);
}

// The file with one line of a section taken out.
std::string WithoutLine(const std::string& s, const std::string& section, const std::string& line) {
    const size_t sec = s.find("[" + section + "]\r\n");
    const size_t at = sec == std::string::npos ? sec : s.find("\r\n" + line + "\r\n", sec);
    if (at == std::string::npos) return {};
    return s.substr(0, at) + s.substr(at + line.size() + 2);
}

// Each kind of field a file may hold (a number of the general settings, a
// list's count, a list's number, a list's text) missing, reading "error",
// empty or outside what this system writes there: the rest of the file is
// recalled (2-sided printing, Tray 3 and every watermark text the file
// holds), and each such field is named with what the setting has instead.
TEST_F(SettingFileRecall, EachFieldMissingOrOutOfRangeIsNamedAndTheRestRecalled) {
    // Each person recalls a share of the cases from their own file.
    const char* const people[] = {"ada", "bob", "\xe6\x9b\xb9"};  // ada, bob, 曹
    for (size_t who = 0; who < std::size(people); ++who) {
        person_ = people[who];
        SCOPED_TRACE(person_);
        const std::string good = SaveWhole();
        ASSERT_FALSE(good.empty());
        ASSERT_NE(good.find("\r\nWMarkListNum=12\r\n"), std::string::npos);
        ASSERT_NE(good.find("\r\n11=SAMPLE\r\n"), std::string::npos);
        const std::string uiparam = " in the section [IP_SETTING LIBRARY UIPARAM]";
        // The file as saved is recalled without a word.
        const e2e::CommandResult whole = Terminal("click 170\n2626\n\ncancel\n");
        EXPECT_EQ(whole.output.find("not recalled as they stand"), std::string::npos) << whole.output;
        EXPECT_NE(whole.output.find("combo 176 \"2-Sided\""), std::string::npos) << whole.output;
        // Every text of the watermark list, as its page shows them.
        const std::string marks =
            "|FINAL |PRELIMINARY |ORIGINAL |DO NOT COPY |FOR YOUR INFORMATION |SAMPLE";
        auto count = [&](const std::string& value) {
            return "   \"WMarkListNum\" = \"" + value +
                   "\" in the section [Watermark]: not the number of entries the file holds; the list holds the 12 "
                   "entries the file holds";
        };
        const std::vector<RecallCase> cases = {
            {"a list's count larger than its entries", Replaced(good, "\r\nWMarkListNum=12\r\n", "\r\nWMarkListNum=20\r\n"),
             "", "", count("20"), "", {marks, "combo 176 \"2-Sided\"", "combo 120 \"Tray 3\""}},
            {"a list's count smaller than its entries", Replaced(good, "\r\nWMarkListNum=12\r\n", "\r\nWMarkListNum=5\r\n"),
             "", "", count("5"), "", {marks, "combo 176 \"2-Sided\""}},
            {"a list's count below zero", Replaced(good, "\r\nWMarkListNum=12\r\n", "\r\nWMarkListNum=-3\r\n"), "", "",
             count("-3"), "", {marks, "combo 176 \"2-Sided\""}},
            {"a list's count missing", WithoutLine(good, "Watermark", "WMarkListNum=12"), "", "",
             "   \"WMarkListNum\" is missing in the section [Watermark]; the list holds the 12 entries the file holds", "",
             {marks, "combo 176 \"2-Sided\""}},
            {"a number of the general settings missing", WithoutLine(good, "IP_SETTING LIBRARY UIPARAM", "Zoom=100"), "",
             "", "   \"Zoom\" is missing" + uiparam + "; it takes its standard value \"100\"", "",
             {"combo 176 \"2-Sided\"", "combo 120 \"Tray 3\""}},
            {"a number of the general settings reading \"error\"",
             Replaced(good, "\r\nCopies=1\r\n", "\r\nCopies=error\r\n"), "click 170\n2585\nclick 2542\nok\n", "",
             "   \"Copies\" = \"error\"" + uiparam + ": not a value this setting takes; it takes its standard value \"1\"",
             "", {"combo 176 \"2-Sided\"", "combo 120 \"Tray 3\""}},
            {"a number of the general settings empty", Replaced(good, "\r\nCopies=1\r\n", "\r\nCopies=\r\n"),
             "click 170\n2585\nclick 2542\nok\n", "",
             "   \"Copies\" = \"\"" + uiparam + ": no number its field can hold; the setting keeps the value it has", "",
             {"edit 103 \"1\"", "combo 176 \"2-Sided\""}},
            {"a list's number empty (a watermark's size)",
             Replaced(good, "\r\n0=72\r\n", "\r\n0=\r\n", good.find("[Watermark Size]")), "", "",
             "   \"0\" = \"\" in the section [Watermark Size]: no number its field can hold; it takes its standard value "
             "\"72\"",
             "", {marks, "combo 176 \"2-Sided\""}},
            {"a list's number outside what is written there (a watermark's angle)",
             WithValue(good, "Watermark Angle", "3", "99999"), "", "",
             "   \"3\" = \"99999\" in the section [Watermark Angle]: not a value this setting takes; it takes its "
             "standard value \"0\"",
             "", {marks, "combo 176 \"2-Sided\""}},
            {"a list's number outside what is written there (a watermark's size)",
             WithValue(good, "Watermark Size", "4", "0"), "", "",
             "   \"4\" = \"0\" in the section [Watermark Size]: not a value this setting takes; it takes its standard "
             "value \"72\"",
             "", {marks, "combo 176 \"2-Sided\""}},
            {"a list's text missing among its entries", WithoutLine(good, "Watermark String", "5=TOP SECRET"), "", "",
             "   \"5\" is missing in the section [Watermark String]; it takes its standard value \"\"", "",
             {marks, "combo 176 \"2-Sided\""}},
        };
        std::vector<RecallCase> share;
        for (size_t i = who; i < cases.size(); i += std::size(people)) share.push_back(cases[i]);
        Recall(share, good);
    }
}

// A file damaged so that its settings cannot be told apart (the name of its
// settings' section damaged in place, the file cut short) is named as
// damaged, listed as such, and nothing of it is recalled; the file stays as
// it is.
TEST_F(SettingFileRecall, AFileWhoseSettingsCannotBeToldApartIsNamedAsDamaged) {
    const std::string good = SaveWhole();
    ASSERT_FALSE(good.empty());
    ASSERT_NE(good.find("\r\nlpMediaSource=258\r\n"), std::string::npos);
    ASSERT_NE(good.find("\r\n11=SAMPLE\r\n"), std::string::npos);
    const std::string uiparam = "[IP_SETTING LIBRARY UIPARAM]";
    const std::vector<RecallCase> cases = {
        {"the name of its settings' section damaged in place", Replaced(good, uiparam, "[IP_SETTING LIBRARY UIPAR@M]"),
         "", "", "",
         "\"" + std::string("[IP_SETTING LIBRARY UIPAR@M]") + "\", is no line of a setting file (the name of a "
         "section is damaged)",
         {"combo 176 \"1-Sided\""}},
        {"the name of its settings' section damaged past its brackets",
         Replaced(good, uiparam, "XIP_SETTING LIBRARY UIPARAM]"), "", "", "",
         "\"XIP_SETTING LIBRARY UIPARAM]\", is no line of a setting file", {"combo 176 \"1-Sided\""}},
        {"cut short inside its last line", good.substr(0, good.size() - 5), "", "", "",
         "its last line is cut off, so the file is incomplete", {"combo 176 \"1-Sided\""}},
    };
    Recall(cases, good);
}

}  // namespace
