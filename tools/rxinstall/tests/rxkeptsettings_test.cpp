// Saved settings that an installation with --settings does not bring back
// are named, each with how it comes back: the printer of another port by
// the installation of that port, and rxprint's own printer, which prints to
// a file, by the installation of that file as its port (the commands it
// gives bring them back). A person's preferences of the own printer (anna's
// two copies) and its installed finisher are among them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "personsettings.h"
#include "programtyped.h"
#include "rx/wstr.h"
#include "rxinstallrun.h"
#include "rxtest.h"

namespace fs = std::filesystem;

namespace {

using rxinstalltest::Outcome;
using rxinstalltest::RxInstall;
using rxinstalltest::Shell;

// The person the calls of this process and the commands it starts act for,
// until the scope ends.
class AsPerson {
public:
    explicit AsPerson(const char* who) {
        if (const char* now = std::getenv("RX_USER_NAME")) before_ = now;
        setenv("RX_USER_NAME", who, 1);
    }
    ~AsPerson() { setenv("RX_USER_NAME", before_.c_str(), 1); }

private:
    std::string before_;
};

// The printers an installation reports ("printer\tNAME").
std::string PrinterLine(const std::string& out) {
    const size_t at = out.find("\nprinter\t") != std::string::npos ? out.find("\nprinter\t") + 1 : out.find("printer\t");
    return at == std::string::npos ? std::string() : out.substr(at + 8, out.find('\n', at) - at - 8);
}

}  // namespace

TEST(RxInstallKeptSettings, SavedPrintersThatDoNotComeBackAreNamedWithHowTheyDo) {
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
    const std::string media = root.path() + "/drive_d/media";
    fs::create_directories(media);
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive);
    // rxprint's own printer (it prints to a file), with anna's two copies;
    // the media's printers on LPT1: and COM1:.
    const std::string output = root.path() + "/out/sample.prn";
    const Outcome printed = Shell(std::string(RXPRINT_PATH) + " --output '" + output + "'");
    ASSERT_EQ(printed.code, 0) << printed.out;
    {
        AsPerson anna("anna");
        rxinstalltest::SetOwnPreferences("RX PCL 5e Printer", [](DEVMODEW* dm) {
            dm->dmCopies = 2;
            dm->dmFields |= DM_COPIES;
        });
    }
    const Outcome finisher = Shell(std::string(RXPRINT_PATH) + " --output '" + output +
                                   "' --device 804=Installed --list-settings");
    ASSERT_EQ(finisher.code, 0) << finisher.out;
    const Outcome lpt = RxInstall({"install", "--media", media, "--printer", "LPT1:"});
    ASSERT_EQ(lpt.code, 0) << lpt.out;
    const Outcome com = RxInstall({"install", "--media", media, "--printer", "COM1:"});
    ASSERT_EQ(com.code, 0) << com.out;
    const std::string comPrinter = PrinterLine(com.out);
    ASSERT_FALSE(comPrinter.empty()) << com.out;
    const std::string keep = root.path() + "/keep";
    const Outcome removed = RxInstall({"uninstall", "--media", media, "--keep-settings", keep});
    ASSERT_EQ(removed.code, 0) << removed.out;

    // LPT1:'s printer comes back; the two others are named, with how.
    const Outcome back = RxInstall({"install", "--media", media, "--printer", "LPT1:", "--settings", keep});
    EXPECT_EQ(back.code, 0) << back.out;
    EXPECT_NE(back.out.find("settings\tVARSEL TORDANE RXA\trestored\n"), std::string::npos) << back.out;
    const std::string rxinstall = rxtest::ProgramTyped("rxinstall");
    const std::string command =
        rxinstall + " install --media " + rx::ShellWord(media) + " --printer COM1: --settings " + rx::ShellWord(keep);
    EXPECT_NE(back.out.find("rxinstall: the saved settings of the printer " + comPrinter +
                            " did not come back: this installation made no printer of that name or on its port "
                            "COM1:; they come back with the installation of that port: " +
                            command + "\n"),
              std::string::npos)
        << back.out;
    const std::string own = rxinstall + " install --media " + rx::ShellWord(media) + " --printer " +
                            rx::ShellWord(output) + " --settings " + rx::ShellWord(keep);
    EXPECT_NE(back.out.find("rxinstall: the saved settings of the printer RX PCL 5e Printer did not come back: this "
                            "installation made no printer of that name or on its port " + output + "; they come back "
                            "with the installation of that port: " + own + "\n"),
              std::string::npos)
        << back.out;
    // The command it gives brings COM1:'s printer back and names rxprint's
    // again; not LPT1:'s, which is back already.
    const Outcome again = Shell(command);
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_NE(again.out.find("settings\t" + comPrinter + "\trestored\n"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("rxinstall: the saved settings of the printer RX PCL 5e Printer did not come back"),
              std::string::npos)
        << again.out;
    EXPECT_EQ(again.out.find("the saved settings of the printer " + comPrinter + " did not"), std::string::npos)
        << again.out;
    EXPECT_EQ(again.out.find("the saved settings of the printer VARSEL TORDANE RXA did not"), std::string::npos)
        << again.out;
    // The own printer's command brings it back on its file, under its
    // name, with anna's copies and its finisher; the own printer prints
    // there again.
    const Outcome ownBack = Shell(own);
    EXPECT_EQ(ownBack.code, 0) << ownBack.out;
    EXPECT_NE(ownBack.out.find("settings\tRX PCL 5e Printer\trestored\n"), std::string::npos) << ownBack.out;
    EXPECT_EQ(ownBack.out.find("did not come back"), std::string::npos) << ownBack.out;
    const Outcome listed = RxInstall({"list"});
    EXPECT_NE(listed.out.find("printer\tRX PCL 5e Printer\t" + output + "\t"), std::string::npos) << listed.out;
    const Outcome staple = Shell(std::string(RXPRINT_PATH) + " --output '" + output + "' --set 130=on --list-settings");
    EXPECT_EQ(staple.code, 0) << "the own printer's finisher did not come back: " << staple.out;
    {
        AsPerson anna("anna");
        std::u16string name = u"RX PCL 5e Printer";
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
        DWORD need = 0;
        GetPrinterW(h, 9, nullptr, 0, &need);
        std::vector<BYTE> record(need ? need : 1);
        const bool read = need && GetPrinterW(h, 9, record.data(), need, &need);
        ClosePrinter(h);
        ASSERT_TRUE(read);
        const DEVMODEW* dm = reinterpret_cast<const PRINTER_INFO_9W*>(record.data())->pDevMode;
        ASSERT_NE(dm, nullptr) << "anna's preferences did not come back";
        EXPECT_EQ(dm->dmCopies, 2);
    }
    fs::remove(output);
    const Outcome job = Shell(std::string(RXPRINT_PATH) + " --output '" + output + "'");
    EXPECT_EQ(job.code, 0) << job.out;
    EXPECT_GT(fs::exists(output) ? fs::file_size(output) : 0u, 1000u) << job.out;
}

// A saved printer whose name another printer (on another port) has now:
// the installation of its port, as the notice gives it, brings its settings
// back into the printer made for that port, which keeps its own name (the
// saved name stays the other printer's); run again, it leaves no printer
// behind and says the same.
TEST(RxInstallKeptSettings, ASavedNameAnotherPrinterHasComesBackUnderThePortsPrinter) {
    rxtest::TempRoot root;
    rxtest::WriteFile(root.path() + "/system.ini", "[System]\r\nProfile=xp\r\nTimeScale=1000\r\n");
    const std::string media = root.path() + "/drive_d/media";
    fs::create_directories(media);
    fs::copy(RX_MEDIA_ROOT, media, fs::copy_options::recursive);
    // The media's printer on LPT2:, with its finisher given; its settings
    // kept at the uninstall.
    const Outcome lpt2 = RxInstall({"install", "--media", media, "--printer", "LPT2:"});
    ASSERT_EQ(lpt2.code, 0) << lpt2.out;
    const std::string name = PrinterLine(lpt2.out);
    ASSERT_EQ(name, "VARSEL TORDANE RXA") << lpt2.out;
    const std::string rxprint = std::string(RXPRINT_PATH) + " --printer '" + name + "'";
    const Outcome given = Shell(rxprint + " --device 804=Installed --list-settings");
    ASSERT_EQ(given.code, 0) << given.out;
    const std::string keep = root.path() + "/keep";
    ASSERT_EQ(RxInstall({"uninstall", "--media", media, "--keep-settings", keep}).code, 0);
    // The name is the LPT1: printer's now.
    const Outcome lpt1 = RxInstall({"install", "--media", media, "--printer", "LPT1:", "--settings", keep});
    ASSERT_EQ(PrinterLine(lpt1.out), name) << lpt1.out;
    const std::string command = rxtest::ProgramTyped("rxinstall") + " install --media " + rx::ShellWord(media) +
                                " --printer LPT2: --settings " + rx::ShellWord(keep);
    ASSERT_NE(lpt1.out.find("they come back with the installation of that port: " + command + "\n"),
              std::string::npos)
        << lpt1.out;
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE("the command given, time " + std::to_string(time));
        const Outcome again = Shell(command);
        EXPECT_EQ(again.code, 0) << again.out;
        EXPECT_EQ(again.out.find("cannot take its name back"), std::string::npos) << again.out;
        const std::string made = PrinterLine(again.out);
        EXPECT_NE(made, name) << again.out;
        EXPECT_NE(again.out.find("the settings of the printer " + name + " went to the printer " + made +
                                 " made for its port LPT2:, which keeps its name: " + name +
                                 " is the name of the printer on LPT1:"),
                  std::string::npos)
            << again.out;
        EXPECT_NE(again.out.find("settings\t" + made + "\trestored\n"), std::string::npos) << again.out;
        // Two printers: the one of LPT1: and the one of LPT2:, which has
        // the finisher its saved settings give (a staple is taken).
        const Outcome listed = RxInstall({"list"});
        size_t printers = 0;
        for (size_t at = listed.out.find("printer\t"); at != std::string::npos; at = listed.out.find("printer\t", at + 1))
            ++printers;
        EXPECT_EQ(printers, 2u) << listed.out;
        const Outcome staple =
            Shell(std::string(RXPRINT_PATH) + " --printer '" + made + "' --set 130=on --list-settings");
        EXPECT_EQ(staple.code, 0) << staple.out;
        const Outcome other = Shell(rxprint + " --set 130=on --list-settings");
        EXPECT_EQ(other.code, 2) << "the LPT1: printer has no finisher given\n" << other.out;
    }
}
