// The local ports of a printer as the print command meets them: a printer
// on FILE: asks for the file of each document (--output names it, a person
// types it in the "Print to File" prompt at the terminal, and without one
// the command says how to give it); a printer on a parallel port prints to
// the port's device, and when nothing is there the command names the port,
// the device and the setting that gives the port another one; --output is
// for a printer on FILE: only; --pages takes what it can number.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commandrun.h"
#include "rx/winspool.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

using e2e::CommandResult;
using e2e::RunPrint;
using e2e::ShellQuote;

// The print command's own set-up (its driver and printer), and a printer of
// the test's own on that driver and the port.
void SetUpWithPrinterOn(const std::string& root, const char16_t* printer, const char16_t* port) {
    const CommandResult own = RunPrint({"--output", root + "/jobs/own.prn"});
    ASSERT_EQ(own.status, 0) << own.output;
    ASSERT_TRUE(RxAddPrinter(printer, u"RXA PCL Driver", port, nullptr)) << GetLastError();
}

bool IsJob(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec) && rxtest::ReadFile(path).rfind("\x1b%-12345X@PJL", 0) == 0;
}

// rxprint with the terminal responder, its input from a file.
CommandResult PrintAtTheTerminal(const std::string& root, const std::vector<std::string>& args, const std::string& typed,
                                 const std::string& pictures) {
    rxtest::WriteFile(root + "/typed.txt", typed);
    std::string cmd = "RX_UI_RESPONDER=terminal RX_UI_PNG_DIR=" + ShellQuote(pictures) + " " +
                      ShellQuote(std::string(RX_BIN_DIR) + "/rxprint");
    for (const std::string& a : args) cmd += " " + ShellQuote(a);
    return e2e::RunShell(cmd + " < " + ShellQuote(root + "/typed.txt"));
}

TEST(LocalPortPrinters, AFilePrinterPrintsToTheFileNamedOrTyped) {
    rxtest::TempRoot root;
    SetUpWithPrinterOn(root.path(), u"To File", u"FILE:");

    // No file: nothing is printed, and the command says how to give one.
    CommandResult none = RunPrint({"--printer", "To File"});
    EXPECT_EQ(none.status, 1) << none.output;
    EXPECT_NE(none.output.find("rxprint: the job failed: the printer To File prints to FILE:, which asks for the file "
                               "of each document, and none was given: name it with --output FILE, or type it at the "
                               "prompt (RX_UI_RESPONDER=terminal)"),
              std::string::npos)
        << none.output;

    // --output names it.
    const std::string named = root.path() + "/jobs/named.prn";
    CommandResult out = RunPrint({"--printer", "To File", "--output", named});
    ASSERT_EQ(out.status, 0) << out.output;
    EXPECT_TRUE(IsJob(named));
    EXPECT_NE(out.output.find("written to " + named + " (job"), std::string::npos) << out.output;

    // A person types it at the prompt; the prompt as a picture.
    const std::string typed = root.path() + "/jobs/typed.prn", pictures = root.path() + "/pictures";
    fs::create_directories(pictures);
    CommandResult prompt = PrintAtTheTerminal(root.path(), {"--printer", "To File"}, "set 301 " + typed + "\nok\n", pictures);
    ASSERT_EQ(prompt.status, 0) << prompt.output;
    EXPECT_NE(prompt.output.find("dialog 0 \"Print to File\""), std::string::npos) << prompt.output;
    EXPECT_NE(prompt.output.find("static -1 \"Output File Name:\""), std::string::npos) << prompt.output;
    EXPECT_TRUE(IsJob(typed));
    EXPECT_NE(prompt.output.find("written to " + typed + " (job"), std::string::npos) << prompt.output;
    EXPECT_TRUE(fs::exists(pictures + "/001-dialog.png"));

    // OK without a name asks again; cancel prints nothing.
    CommandResult cancelled = PrintAtTheTerminal(root.path(), {"--printer", "To File"}, "ok\n\ncancel\n", pictures);
    EXPECT_EQ(cancelled.status, 1) << cancelled.output;
    EXPECT_NE(cancelled.output.find("Enter the name of the file to print to."), std::string::npos) << cancelled.output;
    EXPECT_NE(cancelled.output.find("prints to FILE:, which asks for the file of each document"), std::string::npos)
        << cancelled.output;
}

TEST(LocalPortPrinters, AParallelPortPrintsToItsDeviceOrNamesWhatIsMissing) {
    rxtest::TempRoot root;
    SetUpWithPrinterOn(root.path(), u"Parallel", u"LPT2:");
    // The port's device is /dev/lp1 unless the state root names another.
    if (!fs::exists("/dev/lp1")) {
        CommandResult missing = RunPrint({"--printer", "Parallel"});
        EXPECT_EQ(missing.status, 1) << missing.output;
        EXPECT_NE(missing.output.find("rxprint: the port LPT2: of the printer Parallel leads to /dev/lp1, which is not "
                                      "there: name the device (or a file) for LPT2: in the state root's spooler.ini, "
                                      "section [Devices]: LPT2:=PATH (" +
                                      root.path() + "/spooler.ini)"),
                  std::string::npos)
            << missing.output;
        EXPECT_FALSE(fs::exists("/dev/lp1"));
    }
    const std::string file = root.path() + "/parallel.prn";
    rxtest::WriteFile(root.path() + "/spooler.ini", "[Devices]\r\nLPT2:=" + file + "\r\n");
    CommandResult printed = RunPrint({"--printer", "Parallel"});
    ASSERT_EQ(printed.status, 0) << printed.output;
    EXPECT_TRUE(IsJob(file));
    EXPECT_NE(printed.output.find("written to " + file + " (job"), std::string::npos) << printed.output;

    // --output is for a printer on FILE:.
    CommandResult refused = RunPrint({"--printer", "Parallel", "--output", root.path() + "/other.prn"});
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_NE(refused.output.find("--output can be used with --printer only for a printer on the port FILE: "
                                  "(Parallel prints to its port LPT2:)"),
              std::string::npos)
        << refused.output;
    EXPECT_FALSE(fs::exists(root.path() + "/other.prn"));
}

TEST(LocalPortPrinters, PagesTakesWhatItCanNumber) {
    rxtest::TempRoot root;
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--pages", "0"}, "bad value '0' for --pages: expected a number from 1 to 999"},
        {{"--pages", "1000"}, "bad value '1000' for --pages: expected a number from 1 to 999"},
        {{"--pages", "two"}, "bad value 'two' for --pages: expected a number from 1 to 999"},
        {{"--pages", "3", "--document", "frame"}, "--pages cannot be used with --document frame"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--output", root.path() + "/never.prn"});
        CommandResult r = RunPrint(args);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    EXPECT_FALSE(fs::exists(root.path() + "/never.prn"));
    CommandResult one = RunPrint({"--pages", "1", "--output", root.path() + "/one.prn"});
    ASSERT_EQ(one.status, 0) << one.output;
    EXPECT_NE(one.output.find("printed the numbered sample pages: 1 page (1 per sheet: 1 side), 1 copy"),
              std::string::npos)
        << one.output;
}

}  // namespace
