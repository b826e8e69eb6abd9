// Names a person types that Windows refuses, or would make another file of,
// given through the print command as a person gives them: the form file
// (rxprint --set 402=on --set 410=NAME), the box file name of the box dialog
// (--set "172=Store in Box" --set 2941=NAME) and the setting library's
// entries (its save dialog, worked at the sheet's terminal). Each is
// refused with what is wrong, and nothing is made of it; the names Windows
// takes as typed still work.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commandrun.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

using e2e::RunPrint;
using e2e::ShellQuote;

class FileNames : public ::testing::Test {
protected:
    // Files of the state root whose names end with the extension.
    std::vector<std::string> FilesEndingWith(const std::string& ext) const {
        std::vector<std::string> found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root_.path(), ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (it->is_regular_file(ec) && name.size() >= ext.size() &&
                name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
                found.push_back(it->path().string());
        }
        return found;
    }
    // The sheet worked at its terminal with the lines of the script.
    e2e::CommandResult Terminal(const std::string& script) const {
        const std::string input = root_.path() + "/terminal.in";
        rxtest::WriteFile(input, script);
        return e2e::RunShell(ShellQuote(std::string(RX_BIN_DIR) + "/rxprint") + " --sheet-terminal < " +
                             ShellQuote(input));
    }

    rxtest::TempRoot root_;
};

// The form file field: a drive without its folder, a blank name, the
// characters Windows keeps for itself, control characters, a name ending
// with a dot and the devices' names are refused with the reason, and no
// form file is made; a name with blanks inside, ".." in its folders and a
// near-device name are forms as typed.
TEST_F(FileNames, TheFormFileFieldRefusesNamesWindowsRefuses) {
    fs::create_directories(root_.path() + "/drive_c/Forms");
    // The folder box gets the forms folder from a first form, so that a name
    // typed without its folder lands there.
    const std::string job = root_.path() + "/job.prn";
    e2e::CommandResult first = RunPrint({"--set", "402=on", "--set", "410=C:\\Forms\\first.ztf", "--output", job});
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_TRUE(fs::exists(root_.path() + "/drive_c/Forms/first.ztf")) << first.output;
    struct Case {
        std::string name;
        std::string reason;  // empty: the form is made
        std::string made;    // the file made in C:\Forms
    };
    const Case cases[] = {
        {"C:", "\"C:\" names a drive without its folder", ""},
        {"D:f.ztf", "\"D:\" names a drive without its folder", ""},
        {"C:\\Forms\\ ", "the file has no name, only blanks", ""},
        {"a<b", "the character \"<\" cannot be part of a file name", ""},
        {"a>b.ztf", "the character \">\" cannot be part of a file name", ""},
        {"a|b.ztf", "the character \"|\" cannot be part of a file name", ""},
        {"q?.ztf", "the character \"?\" cannot be part of a file name", ""},
        {"C:\\Forms\\in:stream.ztf", "the character \":\" cannot be part of a file name", ""},
        {"ends.", "\"ends.\" ends with a blank or a dot", ""},
        {"CON", "\"CON\" is the name of a device of Windows", ""},
        {"con.ztf", "\"con.ztf\" is the name of a device of Windows", ""},
        {"LPT1", "\"LPT1\" is the name of a device of Windows", ""},
        {"C:\\Forms\\aux.old.ztf", "\"aux.old.ztf\" is the name of a device of Windows", ""},
        {"two words", "", "two words.ztf"},
        {"C:\\Forms\\..\\Forms\\up.ztf", "", "up.ztf"},
        {"COM10.ztf", "", "COM10.ztf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = FilesEndingWith(".ztf");
        e2e::CommandResult r = RunPrint({"--set", "402=on", "--set", "410=" + c.name, "--output", job});
        if (c.reason.empty()) {
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_TRUE(fs::exists(root_.path() + "/drive_c/Forms/" + c.made)) << r.output;
            continue;
        }
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find("rxprint: Windows cannot name a file so: " + c.reason), std::string::npos) << r.output;
        EXPECT_EQ(FilesEndingWith(".ztf"), before) << r.output;
    }
    // The NT 4.0 driver's sheet refuses them the same way.
    e2e::CommandResult nt4 =
        RunPrint({"--nt4", "--set", "402=on", "--set", "410=C:\\Forms\\LPT1.ztf", "--output", job});
    EXPECT_EQ(nt4.status, 2) << nt4.output;
    EXPECT_NE(nt4.output.find("rxprint: Windows cannot name a file so: \"LPT1.ztf\" is the name of a device"),
              std::string::npos)
        << nt4.output;
    EXPECT_FALSE(fs::exists(root_.path() + "/drive_c/Forms/LPT1.ztf"));
    // A control character cannot be typed into the field: the command says
    // so with its code, not the character.
    e2e::CommandResult bell = RunPrint({"--set", "402=on", "--set", "410=bell\x07.ztf", "--output", job});
    EXPECT_EQ(bell.status, 2) << bell.output;
    EXPECT_NE(bell.output.find("410=bell\\x07.ztf"), std::string::npos) << bell.output;
    EXPECT_EQ(bell.output.find('\x07'), std::string::npos) << bell.output;
    // A path longer than the page takes is refused by the page with its
    // reason, not as a change the driver refused without one.
    const std::string longPath = "C:\\Forms\\" + std::string(260, 'y') + ".ztf";
    e2e::CommandResult tooLong = RunPrint({"--set", "402=on", "--set", "410=" + longPath, "--output", job});
    EXPECT_EQ(tooLong.status, 2) << tooLong.output;
    EXPECT_NE(tooLong.output.find("rxprint: The form file cannot be written to this folder, or its path is too long"),
              std::string::npos)
        << tooLong.output;
    EXPECT_EQ(tooLong.output.find("the driver refused"), std::string::npos) << tooLong.output;
    // The next job prints to the printer: no refused name was kept as the
    // form to make.
    e2e::CommandResult after = RunPrint({"--output", job});
    EXPECT_EQ(after.status, 0) << after.output;
    EXPECT_TRUE(fs::exists(job)) << after.output;
}

// The box dialog's file name: control characters are refused naming them
// (the printer would store a blank in their place), and nothing is
// printed; blanks are carried to the printer as typed.
TEST_F(FileNames, TheBoxFileNameRefusesControlCharacters) {
    e2e::CommandResult device = RunPrint({"--device", "838=Installed", "--list-settings"});
    ASSERT_EQ(device.status, 0) << device.output;
    struct Case {
        std::string name;
        std::string code;   // empty: printed
        std::string named;  // the --set refused, as the refusal names it
    };
    const Case cases[] = {
        {"a\rb", "U+000D", "\"2941=a\\x0Db\""},
        {"a\nb", "U+000A", "\"2941=a\\x0Ab\""},
        {"\x1b" "E", "U+001B", "\"2941=\\x1BE\""},
        {"bell\x07", "U+0007", "\"2941=bell\\x07\""},
        {"a\tb", "U+0009", "\"2941=a\\x09b\""},
        {"two words", "", ""},
        {" spaced ", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string job = root_.path() + "/box.prn";
        fs::remove(job);
        e2e::CommandResult r = RunPrint({"--set", "172=Store in Box", "--set", "2941=" + c.name, "--set", "2003=7",
                                         "--output", job});
        if (c.code.empty()) {
            ASSERT_EQ(r.status, 0) << r.output;
            EXPECT_NE(rxtest::ReadFile(job).find("\n@PJL SET BOXFILENAME = \"" + c.name + "\"\n"), std::string::npos);
            continue;
        }
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find("rxprint: --set " + c.named +
                                " was refused: Box File Name: Characters that cannot be used were entered. The file "
                                "name holds a control character (" +
                                c.code + ")"),
                  std::string::npos)
            << r.output;
        // The command says nothing with the character itself in it.
        EXPECT_EQ(r.output.find(c.name), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(job));
    }
}

// The setting library's save dialog: an entry named as a device of Windows
// is refused with the reason, and no setting file is made of it; a name
// Windows takes is saved.
TEST_F(FileNames, TheLibraryRefusesDeviceNamesForItsFiles) {
    for (const std::string name : {"CON", "prn", "Aux", "NUL", "COM1", "lpt9", "con "}) {
        SCOPED_TRACE(name);
        e2e::CommandResult r = Terminal("click 170\n2582\nset 2505 " + name + "\nok\n\ncancel\ncancel\n");
        EXPECT_NE(r.output.find("A setting file cannot be named so: \"" + name + ".qsf\" is the name of a device of "
                                "Windows"),
                  std::string::npos)
            << r.output;
        // The driver's own preset is the only setting file there is.
        for (const std::string& f : FilesEndingWith(".qsf"))
            EXPECT_EQ(fs::path(f).filename().string(), "RUVA620.qsf") << r.output;
    }
    e2e::CommandResult saved = Terminal("click 170\n2582\nset 2505 CONSOLE\nok\ncancel\n");
    bool found = false;
    for (const std::string& f : FilesEndingWith(".qsf")) found = found || fs::path(f).filename() == "CONSOLE.qsf";
    EXPECT_TRUE(found) << saved.output;
}

}  // namespace
