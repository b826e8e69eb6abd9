// One driver whichever door installed it: rxprint's set-up installs the
// media's driver as the media's installation does, so that rxinstall's
// install, update and uninstall (with and without --keep-settings) treat it
// as any installed driver, and rxprint prints on a driver rxinstall
// installed without installing it again; the last uninstall leaves no
// driver file. An install over a driver that is not whole (a file deleted,
// the registry replaced) makes it whole. An update's driver that lost a
// file keeps its version at every door (rxprint, rxinstall install, Setup's
// install): made whole from the copy its installation keeps, or named with
// what brings the file back, never replaced by the media's older driver;
// the update takes the NT 4.0 client driver along, and the list names each
// driver's system.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fileserver.h"
#include "printedpages.h"
#include "rx/process.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxinstallrun.h"
#include "rxtest.h"
#include "walksupport.h"

namespace fs = std::filesystem;

namespace {

using rxinstalltest::Outcome;
using rxinstalltest::RxInstall;
using rxinstalltest::Shell;

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// The 2000/XP (or NT 4.0) driver "RXA PCL Driver" as the spooler lists it.
struct Registration {
    bool there = false;
    std::string hardwareId;
    uint64_t version = 0;
    std::vector<std::string> files;
};

Registration Installed(DWORD cVersion = 3) {
    Registration r;
    DWORD need = 0, count = 0;
    EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(u"Windows NT x86"), 6, nullptr, 0, &need, &count);
    std::vector<uint64_t> buf(need / 8 + 1);
    if (!need || !EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(u"Windows NT x86"), 6,
                                      reinterpret_cast<LPBYTE>(buf.data()), need, &need, &count))
        return r;
    const auto* d = reinterpret_cast<const DRIVER_INFO_6W*>(buf.data());
    for (DWORD i = 0; i < count; ++i) {
        if (!d[i].pName || rx::ToUtf8(d[i].pName) != "RXA PCL Driver" || d[i].cVersion != cVersion) continue;
        r.there = true;
        r.hardwareId = d[i].pszHardwareID ? rx::ToUtf8(d[i].pszHardwareID) : "";
        for (char& c : r.hardwareId) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        r.version = d[i].dwlDriverVersion;
        for (LPCWSTR f = d[i].pDependentFiles; f && *f; f += std::char_traits<char16_t>::length(f) + 1)
            r.files.push_back(rx::ToUtf8(f));
    }
    return r;
}

bool Lists(const Registration& r, const std::string& tail) {
    for (const std::string& f : r.files)
        if (f.size() >= tail.size() && f.compare(f.size() - tail.size(), tail.size(), tail) == 0) return true;
    return false;
}

constexpr uint64_t Version(uint64_t a, uint64_t b, uint64_t c, uint64_t d) { return a << 48 | b << 32 | c << 16 | d; }

// Every file below a folder (none when it is not there).
std::vector<std::string> FilesBelow(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path().string());
    return files;
}

class RxDoors : public ::testing::Test {
protected:
    void SetUp() override { System("xp"); }
    void System(const std::string& profile) {
        rxtest::WriteFile(root_.path() + "/system.ini", "[System]\r\nProfile=" + profile +
                                                            "\r\nServicePack=6\r\nTimeScale=1000\r\n");
        // The parallel port's jobs go to a file.
        rxtest::WriteFile(root_.path() + "/spooler.ini", "[Devices]\r\nLPT1:=" + lpt_ + "\r\n");
    }
    Outcome Print(const std::vector<std::string>& args) {
        std::string cmd = RXPRINT_PATH;
        for (const auto& a : args) cmd += " '" + a + "'";
        return Shell(cmd);
    }
    Outcome Install() { return RxInstall({"install", "--media", media_, "--printer", "LPT1:"}); }
    rxtest::TempRoot root_;
    const std::string media_ = RX_MEDIA_ROOT;
    const std::string lpt_ = root_.path() + "/lpt1.prn", own_ = root_.path() + "/own.prn";
};

}  // namespace

// rxprint first: its set-up installs the media's driver (with its hardware
// id, version, uninstall descriptor and driver-interface library), which
// rxinstall then takes as installed, updates, uninstalls keeping the
// printers' settings, and uninstalls; rxprint keeps an update's newer
// driver as installed.
TEST_F(RxDoors, RxPrintFirstInstallsTheDriverEveryDoorTakesAsInstalled) {
    const Outcome own = Print({"--output", own_});
    ASSERT_EQ(own.code, 0) << own.out;
    EXPECT_TRUE(Contains(own.out, "rxprint: installed the driver RXA PCL Driver from the media")) << own.out;
    const Registration set = Installed();
    ASSERT_TRUE(set.there);
    EXPECT_EQ(set.hardwareId, "usbprint\\varselrxa_pcl_drivere1f0");
    EXPECT_EQ(set.version, Version(2, 57, 0, 1));
    EXPECT_TRUE(Lists(set, "\\3\\RXPCL\\RXDRVIF.DLL") && Lists(set, "\\3\\RXPCL.UNF"));

    const Outcome installed = Install();
    ASSERT_EQ(installed.code, 0) << installed.out;
    EXPECT_FALSE(Contains(installed.out, "not whole")) << installed.out;
    EXPECT_EQ(Installed().files, set.files);
    const Outcome device = Print({"--printer", "VARSEL TORDANE RXA"});
    EXPECT_EQ(device.code, 0) << device.out;
    EXPECT_EQ(rxtest::ReadFile(lpt_).rfind("\x1b%-12345X@PJL", 0), 0u);

    // The update puts the newer driver in its place.
    const std::string served = root_.path() + "/served";
    fs::create_directories(served);
    rxinstalltest::FileServer server(served);
    ASSERT_GT(server.port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const Outcome made = Shell(rxinstalltest::Python() + " " RX_UPDATEFIXTURE_PY " '" + media_ + "' '" + served + "' " + base +
                               " " RX_UPDATE_KEY_DIR "/UpdateKey.key");
    ASSERT_EQ(made.code, 0) << made.out;
    const Outcome updated = RxInstall({"update", "--media", media_, "--url", base + "/good.ini"});
    ASSERT_EQ(updated.code, 0) << updated.out;
    EXPECT_EQ(Installed().version, Version(2, 58, 0, 1));
    // rxprint prints on it as installed: no set-up puts the older one back.
    const Outcome onNewer = Print({"--output", own_});
    EXPECT_EQ(onNewer.code, 0) << onNewer.out;
    EXPECT_TRUE(Contains(onNewer.out, "the installed driver RXA PCL Driver is version 2.58.0.1, not the built media's "
                                      "2.57.0.1: it prints as installed"))
        << onNewer.out;
    EXPECT_EQ(Installed().version, Version(2, 58, 0, 1));

    // Uninstalled keeping the printers' settings, then installed again by
    // rxprint and uninstalled for good: no driver file is left.
    const Outcome kept = RxInstall({"uninstall", "--media", media_, "--keep-settings", root_.path() + "/kept"});
    ASSERT_EQ(kept.code, 0) << kept.out;
    EXPECT_FALSE(Installed().there);
    const Outcome again = Print({"--output", own_});
    ASSERT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(Installed().version, Version(2, 57, 0, 1));
    const Outcome gone = RxInstall({"uninstall", "--media", media_});
    ASSERT_EQ(gone.code, 0) << gone.out;
    EXPECT_EQ(FilesBelow(root_.path() + "/drivers"), std::vector<std::string>{});
}

// rxinstall first: rxprint prints on the driver as it was installed (its
// registration is not replaced), and the uninstall leaves no driver file,
// its staging folder included. On 2000/XP and on NT 4.0, whose printer is
// rxprint's own NT 4.0 printer.
TEST_F(RxDoors, RxInstallFirstThenRxPrintAndTheUninstallLeavesNoDriverFile) {
    for (const char* profile : {"xp", "nt4"}) {
        SCOPED_TRACE(profile);
        System(profile);
        const DWORD cVersion = std::string(profile) == "nt4" ? 2 : 3;
        const Outcome installed = Install();
        ASSERT_EQ(installed.code, 0) << installed.out;
        const Registration before = Installed(cVersion);
        ASSERT_TRUE(before.there);
        const Outcome own = Print({"--output", own_});
        ASSERT_EQ(own.code, 0) << own.out;
        EXPECT_FALSE(Contains(own.out, "installed the driver")) << own.out;
        const Registration after = Installed(cVersion);
        EXPECT_EQ(after.hardwareId, before.hardwareId);
        EXPECT_EQ(after.version, before.version);
        EXPECT_EQ(after.files, before.files);
        const Outcome gone = RxInstall({"uninstall", "--media", media_});
        ASSERT_EQ(gone.code, 0) << gone.out;
        EXPECT_EQ(FilesBelow(root_.path() + "/drivers"), std::vector<std::string>{});
        EXPECT_FALSE(Installed(cVersion).there);
    }
}

// On 2000/XP, rxprint --nt4 adds the media's NT 4.0 client driver beside
// the driver that rxinstall installed: the uninstall takes both and leaves
// no driver file, and a second uninstall finds nothing of the media's.
TEST_F(RxDoors, TheUninstallTakesTheNT4ClientDriverThatRxPrintAdded) {
    ASSERT_EQ(Install().code, 0);
    const Outcome nt4 = Print({"--nt4", "--output", own_});
    ASSERT_EQ(nt4.code, 0) << nt4.out;
    ASSERT_TRUE(Installed(2).there);
    ASSERT_FALSE(FilesBelow(root_.path() + "/drivers/w32x86/2").empty());
    const Outcome gone = RxInstall({"uninstall", "--media", media_});
    ASSERT_EQ(gone.code, 0) << gone.out;
    EXPECT_FALSE(Installed(3).there);
    EXPECT_FALSE(Installed(2).there) << gone.out;
    EXPECT_EQ(FilesBelow(root_.path() + "/drivers"), std::vector<std::string>{}) << gone.out;
    const Outcome again = RxInstall({"uninstall", "--media", media_});
    EXPECT_EQ(again.code, 1) << again.out;
    EXPECT_TRUE(Contains(again.out, "none of the drivers is installed")) << again.out;
}

// On 2000/XP with only rxprint's NT 4.0 printer and its client driver
// installed, the uninstall keeping the settings saves that printer's
// settings with the NT 4.0 client's own driver-interface library (in the
// client driver's folder), then removes the printer and the driver; the
// install with the folder names the installation of the printer's file as
// its port, which brings it back with its settings (its finisher given).
TEST_F(RxDoors, KeepingTheSettingsOfTheNT4PrinterUsesTheClientDriversLibrary) {
    const Outcome nt4 = Print({"--nt4", "--output", own_, "--device", "804=Installed", "--list-settings"});
    ASSERT_EQ(nt4.code, 0) << nt4.out;
    ASSERT_TRUE(Installed(2).there);
    ASSERT_FALSE(Installed(3).there);
    const std::string kept = root_.path() + "/kept";
    const Outcome gone = RxInstall({"uninstall", "--media", media_, "--keep-settings", kept});
    ASSERT_EQ(gone.code, 0) << gone.out;
    EXPECT_FALSE(Installed(2).there) << gone.out;
    EXPECT_EQ(FilesBelow(root_.path() + "/drivers"), std::vector<std::string>{}) << gone.out;
    // The index names the printer and its settings file, which is there.
    const std::string index = rxtest::ReadFile(kept + "/UPIINFO.DAT");
    EXPECT_TRUE(Contains(index, "PRTNAME1=RX PCL 5e Printer NT4")) << index;
    const size_t at = index.find("PRTINFO1=");
    ASSERT_NE(at, std::string::npos) << index;
    const std::string file = index.substr(at + 9, index.find_first_of("\r\n", at) - at - 9);
    EXPECT_FALSE(rxtest::ReadFile(kept + "/" + file).empty()) << file;

    const Outcome back = RxInstall({"install", "--media", media_, "--printer", "LPT1:", "--settings", kept});
    EXPECT_TRUE(Installed(3).there) << back.out;
    const std::string command = walk::RxinstallTyped() + " install --media " + rx::ShellWord(media_) + " --printer " +
                                rx::ShellWord(own_) + " --settings " + rx::ShellWord(kept);
    EXPECT_TRUE(Contains(back.out, "rxinstall: the saved settings of the printer RX PCL 5e Printer NT4 did not come "
                                   "back: this installation made no printer of that name or on its port " + own_ +
                                   "; they come back with the installation of that port: " + command + "\n"))
        << back.out;
    EXPECT_FALSE(rxtest::ReadFile(kept + "/" + file).empty());
    const Outcome own = Shell(command);
    EXPECT_EQ(own.code, 0) << own.out;
    EXPECT_TRUE(Contains(own.out, "settings\tRX PCL 5e Printer NT4\trestored\n")) << own.out;
    const Outcome staple = Print({"--nt4", "--output", own_, "--set", "130=on"});
    EXPECT_EQ(staple.code, 0) << "the printer's finisher did not come back: " << staple.out;
    EXPECT_TRUE(Contains(staple.out, "written to " + own_)) << staple.out;
}

// rxprint's own printer and its NT 4.0 one print to one file: the saved
// settings of both name that file as their port. Its installation brings
// back one of them; the other is told to stay in the folder, not sent to
// the installation that just ran.
TEST_F(RxDoors, TwoSavedPrintersOfOneFileComeBackAsOneAndTheOtherIsToldToStay) {
    ASSERT_EQ(Print({"--output", own_, "--list-settings"}).code, 0);
    ASSERT_EQ(Print({"--nt4", "--output", own_, "--list-settings"}).code, 0);
    const std::string kept = root_.path() + "/kept";
    const Outcome gone = RxInstall({"uninstall", "--media", media_, "--keep-settings", kept});
    ASSERT_EQ(gone.code, 0) << gone.out;
    const std::string index = rxtest::ReadFile(kept + "/UPIINFO.DAT");
    ASSERT_TRUE(Contains(index, "=RX PCL 5e Printer NT4")) << index;
    const Outcome back = Shell(std::string(RXINSTALL_PATH) + " install --media " + media_ + " --printer " + own_ +
                               " --settings " + kept);
    EXPECT_EQ(back.code, 0) << back.out;
    EXPECT_TRUE(Contains(back.out, "settings\tRX PCL 5e Printer\trestored\n")) << back.out;
    EXPECT_TRUE(Contains(back.out, "rxinstall: the saved settings of the printer RX PCL 5e Printer NT4 did not come "
                                   "back: its port " + own_ + " has the printer RX PCL 5e Printer of this "
                                   "installation, and an installation of a port brings back the settings of one saved "
                                   "printer; they stay in " + kept + " ("))
        << back.out;
    EXPECT_FALSE(Contains(back.out, "they come back with the installation of that port")) << back.out;
}

// On NT 4.0, whose spooler keeps no driver version, an update's newer
// driver is known by its uninstall descriptor: rxprint's own printer prints
// on it as installed, and its set-up does not put the media's older driver
// back.
TEST_F(RxDoors, OnNT4RxPrintPrintsOnAnUpdatesNewerDriverAsInstalled) {
    System("nt4");
    ASSERT_EQ(Install().code, 0);
    const std::string served = root_.path() + "/served";
    fs::create_directories(served);
    rxinstalltest::FileServer server(served);
    ASSERT_GT(server.port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    const Outcome made = Shell(rxinstalltest::Python() + " " RX_UPDATEFIXTURE_PY " '" + media_ + "' '" + served + "' " + base +
                               " " RX_UPDATE_KEY_DIR "/UpdateKey.key");
    ASSERT_EQ(made.code, 0) << made.out;
    const Outcome updated = RxInstall({"update", "--media", media_, "--url", base + "/clients.ini"});
    ASSERT_EQ(updated.code, 0) << updated.out;
    const std::string unf = root_.path() + "/drivers/w32x86/2/RXPCL4.UNF";
    ASSERT_TRUE(Contains(rxtest::ReadFile(unf), "DriverVer=08/01/2007,2.58.0.1")) << rxtest::ReadFile(unf);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        const Outcome own = Print({"--output", own_});
        EXPECT_EQ(own.code, 0) << own.out;
        EXPECT_FALSE(Contains(own.out, "installed the driver")) << own.out;
        EXPECT_TRUE(Contains(own.out, "the installed driver RXA PCL Driver is version 2.58.0.1, not the built media's "
                                      "2.57.0.1: it prints as installed"))
            << own.out;
        EXPECT_TRUE(Contains(rxtest::ReadFile(unf), "DriverVer=08/01/2007,2.58.0.1"));
    }
}

// --pdl is the job's alone on an installed printer, as every other option
// of the command: the printer (whose language its stored settings hold)
// speaks its own language again for the jobs after it, whoever prints them,
// its PCL XL protocol class included. Of --pdl and --pclxl-class, the one
// not given keeps the printer's setting: --pdl pclxl alone prints in the
// printer's own class, --pclxl-class alone changes only the class.
TEST_F(RxDoors, AJobsLanguageOnAnInstalledPrinterIsThatJobsAlone) {
    ASSERT_EQ(Install().code, 0);
    const auto printAs = [&](const std::string& person, const std::vector<std::string>& options) {
        std::string cmd = "RX_USER_NAME=" + person + " " RXPRINT_PATH " --printer 'VARSEL TORDANE RXA'";
        for (const auto& a : options) cmd += " '" + a + "'";
        const Outcome printed = Shell(cmd);
        EXPECT_EQ(printed.code, 0) << printed.out;
        const size_t at = printed.out.find("rxprint: PCL");
        return at == std::string::npos ? std::string() : printed.out.substr(at + 9, printed.out.find(',', at) - at - 9);
    };
    const std::string own = printAs("ada", {});
    ASSERT_EQ(own, "PCL XL class 2.1");
    const std::string ownJob = rxtest::ReadFile(lpt_);
    ASSERT_TRUE(Contains(ownJob, "@PJL ENTER LANGUAGE = PCLXL")) << ownJob.substr(0, 400);
    // Each job with a language of its own, then another person's job.
    const struct {
        const char* person;
        std::vector<std::string> options;
        const char* language;
        const char* next;
    } jobs[] = {
        {"ada", {"--pdl", "pcl5e"}, "PCL 5e", "bob"},
        {"bob", {"--pdl", "pclxl"}, "PCL XL class 2.1", "eve"},
        {"eve", {"--pdl", "pclxl", "--pclxl-class", "1.1"}, "PCL XL class 1.1", "ada"},
        {"bob", {"--pclxl-class", "2.0"}, "PCL XL class 2.0", "ada"},
    };
    for (const auto& job : jobs) {
        SCOPED_TRACE(std::string(job.person) + " " + job.language + ", then " + job.next);
        EXPECT_EQ(printAs(job.person, job.options), job.language);
        EXPECT_EQ(printAs(job.next, {}), own);
        EXPECT_TRUE(Contains(rxtest::ReadFile(lpt_), "@PJL ENTER LANGUAGE = PCLXL"));
    }
}

// A deleted driver file is named with "install the driver again", and the
// install again puts it back; a registry replaced since the driver was
// installed gets the INF's registry entries (the secure print's cipher key
// table and the public box key) back from the install again.
TEST_F(RxDoors, AnInstallOverADriverThatIsNotWholeMakesItWhole) {
    ASSERT_EQ(Install().code, 0);
    const std::string file = root_.path() + "/drivers/w32x86/3/RUVAXG2.DLL";
    ASSERT_TRUE(fs::exists(file));
    fs::remove(file);
    const Outcome lacking = Print({"--printer", "VARSEL TORDANE RXA", "--pdl", "pclxl"});
    EXPECT_EQ(lacking.code, 1) << lacking.out;
    EXPECT_TRUE(Contains(lacking.out, "install the driver again")) << lacking.out;

    const Outcome again = Install();
    ASSERT_EQ(again.code, 0) << again.out;
    EXPECT_TRUE(Contains(again.out, "rxinstall: the installed driver RXA PCL Driver was not whole (its file "
                                    "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\RUVAXG2.DLL is missing): it "
                                    "was installed again from the media"))
        << again.out;
    EXPECT_EQ(rxtest::ReadFile(file), rxtest::ReadFile(media_ + "/Drivers/RXPCL/RUVAXG2.DLL"));
    const Outcome printed = Print({"--printer", "VARSEL TORDANE RXA", "--pdl", "pclxl"});
    EXPECT_EQ(printed.code, 0) << printed.out;

    // The registry found damaged and replaced by an empty one.
    const std::string registry = root_.path() + "/registry.db";
    std::string bytes = rxtest::ReadFile(registry);
    ASSERT_GT(bytes.size(), 100u);
    std::memset(bytes.data(), 'X', 100);
    rxtest::WriteFile(registry, bytes);
    const Outcome restored = Install();
    EXPECT_EQ(restored.code, 0) << restored.out;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\VARSEL TORDANE\\PCL\\Graphics", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"CipherKeyTable", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_GT(size, 16u);
    EXPECT_EQ(RegQueryValueExW(key, u"PublicBoxKey", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    RegCloseKey(key);
}

namespace {

constexpr char kXpSystem[] = "2000/XP/Server2003/Vista/Server2008";
constexpr char kNt4System[] = "NT4.0";

// The media's driver installed by rxinstall on LPT1: and updated to
// 2.58.0.1 by rxinstall update (on NT 4.0 with the Driver.ini whose NT 4.0
// component has its own package), prepared once per build and copied into
// the test's root, whose parallel ports go to lpt1.prn and lpt2.prn there.
// With here, prepared by this program: the update's noted address is that
// of this program's update source.
void FromUpdatedRoot(const std::string& root, bool nt4, bool here = false) {
    const std::string prepared = walk::Prepared(
        std::string(nt4 ? "doors-updated-nt4" : "doors-updated-xp") + (here ? "-here" : ""),
        [nt4](const std::string& r) {
            walk::WriteProfile(r, nt4);
            rxtest::WriteFile(r + "/spooler.ini", "[Devices]\r\nLPT1:=/dev/null\r\n");
            const Outcome installed = RxInstall({"install", "--media", walk::kMedia, "--printer", "LPT1:"});
            ASSERT_EQ(installed.code, 0) << installed.out;
            ASSERT_FALSE(walk::UpdateSource::Get().url(nt4).empty()) << "the loopback update source did not start";
            const Outcome updated =
                RxInstall({"update", "--media", walk::kMedia, "--url", walk::UpdateSource::Get().url(nt4)});
            ASSERT_EQ(updated.code, 0) << updated.out;
        },
        !here);
    ASSERT_FALSE(prepared.empty());
    ASSERT_EQ(Shell("cp -a " + walk::Quote(prepared) + "/. " + walk::Quote(root)).code, 0);
    rx::ResetStateRoot();
    rxtest::WriteFile(root + "/spooler.ini",
                      "[Devices]\r\nLPT1:=" + root + "/lpt1.prn\r\nLPT2:=" + root + "/lpt2.prn\r\n");
}

// The driver lines of rxinstall list.
std::string DriverLines() {
    const Outcome listed = RxInstall({"list"});
    std::string lines;
    for (size_t at = listed.out.find("driver\t"); at != std::string::npos; at = listed.out.find("driver\t", at + 1))
        if (at == 0 || listed.out[at - 1] == '\n') lines += listed.out.substr(at, listed.out.find('\n', at) - at + 1);
    return lines;
}

std::string DriverLine(const std::string& version, const std::string& system) {
    return "driver\tRXA PCL Driver\t" + version + "\t" + system + "\n";
}

enum class Door { RxPrint, RxInstall, Setup };

const char* NameOf(Door d) { return d == Door::RxPrint ? "rxprint" : d == Door::RxInstall ? "rxinstall install" : "Setup"; }

// A door met as a person meets it: rxprint's own printer printing the
// sample, rxinstall installing the printer on LPT1:, or Setup's install of
// a printer on LPT2: through the wizard (the message it shows answered OK).
walk::RunEnd Through(Door d, const std::string& root, bool nt4) {
    switch (d) {
    case Door::RxPrint:
        return walk::RunIn(root, {}, {RXPRINT_PATH, {"--output", root + "/own.prn"}, {}, {}, {}});
    case Door::RxInstall:
        return walk::RunIn(root, {}, walk::Rx({"install", "--media", walk::kMedia, "--printer", "LPT1:"}));
    case Door::Setup:
        return walk::RunIn(root, {},
                           walk::Wizard(walk::Typed(nt4, "click 1006\nclick 1143\nclick 1143\nclick 1012\nclick 1014\n"
                                                         "choose 1061 LPT2:  Local Port\nclick 1063\nclick 1025\n"
                                                         "click 1030\nok\nclick 1033\n")));
    }
    return {};
}

// Every page of the job read back by the interpreter, none blank.
void ExpectPrinted(const std::string& job) {
    const rxtest::PrintedJob printed = rxtest::PrintJob(job);
    EXPECT_TRUE(printed.accepted) << printed.report;
    ASSERT_EQ(printed.pages.size(), 2u) << printed.report;
    for (const rxtest::GrayPage& page : printed.pages) EXPECT_FALSE(page.Blank());
}

}  // namespace

// After an update to 2.58.0.1 a driver file goes missing: each door in turn
// puts it back from the copy the update's installation keeps of its own
// files, and the driver stays 2.58.0.1 (the media's 2.57.0.1 is not
// installed in its place); the printers print on it.
TEST_F(RxDoors, AnUpdatesDriverThatLostAFileIsMadeWholeAtItsVersionByEveryDoor) {
    RX_NEED_INTERPRETER();
    const std::string r = root_.path();
    FromUpdatedRoot(r, false);
    if (HasFatalFailure()) return;
    ASSERT_EQ(Installed().version, Version(2, 58, 0, 1));
    const std::string file = r + "/drivers/w32x86/3/RUVAQPN.DLL";
    const std::string kept = r + "/drivers/w32x86/varselrxa_pcl_drivere1f0/RUVAQPN.DLL";
    const std::string bytes = rxtest::ReadFile(file);
    ASSERT_FALSE(bytes.empty());
    for (Door d : {Door::RxPrint, Door::RxInstall, Door::Setup}) {
        SCOPED_TRACE(NameOf(d));
        ASSERT_TRUE(fs::remove(file));
        const walk::RunEnd end = Through(d, r, false);
        EXPECT_EQ(end.code, 0) << end.out;
        EXPECT_TRUE(Contains(end.out, "he installed driver RXA PCL Driver 2.58.0.1 was not whole (its file "
                                      "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\RUVAQPN.DLL is "
                                      "missing): its files came back from the copy its installation keeps "
                                      "(C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\varselrxa_pcl_drivere1f0)"))
            << end.out;
        EXPECT_FALSE(Contains(end.out, "from the media")) << end.out;
        EXPECT_EQ(Installed().version, Version(2, 58, 0, 1));
        EXPECT_EQ(rxtest::ReadFile(file), bytes);
        EXPECT_EQ(DriverLines(), DriverLine("2.58.0.1", kXpSystem));
    }
    EXPECT_EQ(rxtest::ReadFile(kept), bytes);
    EXPECT_TRUE(Contains(rxtest::ReadFile(r + "/drivers/w32x86/3/RXPCL.UNF"), "DriverVer=08/01/2007,2.58.0.1"));
    // The printers print on it: the device's printer and rxprint's own.
    const walk::RunEnd printed =
        walk::RunIn(r, {}, {RXPRINT_PATH, {"--printer", "VARSEL TORDANE RXA"}, {}, {}, {}});
    ASSERT_EQ(printed.code, 0) << printed.out;
    ExpectPrinted(r + "/lpt1.prn");
    ExpectPrinted(r + "/own.prn");
}

namespace {

// An update's driver that lost a file which the copy its installation
// keeps lacks too (on NT 4.0 no such copy is kept): every door leaves the
// driver as it is and names the file, why it cannot be made whole there,
// and the command that runs the update again; that command, run as named,
// brings the file back.
void NoDoorGoesBackAVersion(const std::string& r, bool nt4) {
    FromUpdatedRoot(r, nt4, true);
    if (::testing::Test::HasFatalFailure()) return;
    const char* system = nt4 ? kNt4System : kXpSystem;
    const std::string folder = nt4 ? "2" : "3", unf = r + "/drivers/w32x86/" + folder + (nt4 ? "/RXPCL4.UNF" : "/RXPCL.UNF");
    const std::string lib = nt4 ? "RUVAXG1.DLL" : "RUVAXG2.DLL";
    const std::string file = r + "/drivers/w32x86/" + folder + "/" + lib;
    ASSERT_EQ(DriverLines(), DriverLine("2.58.0.1", system));
    const std::string bytes = rxtest::ReadFile(file);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(fs::remove(file));
    if (!nt4) ASSERT_TRUE(fs::remove(r + "/drivers/w32x86/varselrxa_pcl_drivere1f0/" + lib));
    const std::string named = "he installed driver RXA PCL Driver 2.58.0.1 is not whole (its file "
                              "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\" + folder + "\\" + lib +
                              " is missing), and ";
    const std::string why = nt4 ? "no copy of its files is kept on this system"
                                : "the copy of its files that its installation keeps (C:\\WINDOWS\\system32\\spool\\"
                                  "drivers\\w32x86\\varselrxa_pcl_drivere1f0) lacks " + lib + " too";
    const std::string lead = "The update to 2.58.0.1 run again brings the file back: ";
    // rxinstall by its path, as every door names it; the settings kept in
    // the state root.
    const std::string rxinstall = rx::ShellWord(fs::weakly_canonical(RXINSTALL_PATH).string());
    const std::string kept = rx::ShellWord(r + "/installer/kept-settings");
    const std::string roads = "the driver to install here is the older 2.57.0.1, which does not replace it unasked. " +
                              lead + walk::RxinstallTyped() + " update --media " + walk::kMedia + " --url " +
                              walk::UpdateSource::Get().url(nt4) +
                              "; to go back to 2.57.0.1, remove the driver and its printers with their settings kept "
                              "(each person's printing preferences among them), then install it again with them: `" +
                              rxinstall + " uninstall --media " + walk::kMedia + " --keep-settings " + kept + "`, then `" +
                              rxinstall + " install --media " + walk::kMedia + " --printer LPT1: --settings " + kept + "`";
    std::string told;
    for (Door d : {Door::RxPrint, Door::RxInstall, Door::Setup}) {
        SCOPED_TRACE(NameOf(d));
        const walk::RunEnd end = Through(d, r, nt4);
        if (d != Door::Setup) EXPECT_EQ(end.code, 1) << end.out;
        EXPECT_TRUE(Contains(end.out, named + why + "; " + roads)) << end.out;
        EXPECT_FALSE(Contains(end.out, "from the media")) << end.out;
        // Told as it is, without advice on a spooler that is not stopped.
        if (d == Door::Setup) EXPECT_TRUE(Contains(end.out, roads + ".\nanswer (ok")) << end.out;
        // The wizard's typed input goes with its run (it lies beside the
        // root, outside what the test removes).
        EXPECT_FALSE(fs::exists(r + ".typed")) << "left in the temporary folder";
        EXPECT_EQ(DriverLines(), DriverLine("2.58.0.1", system));
        EXPECT_FALSE(fs::exists(file));
        if (d == Door::RxPrint) told = end.out;
    }
    // The update run again, as rxprint named it, brings the file back at
    // its version.
    const walk::RunEnd again = walk::RunNamedRxinstall(r, told, lead);
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_TRUE(Contains(again.out, "the installed driver RXA PCL Driver 2.58.0.1 was not whole (its file "
                                    "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\" + folder + "\\" + lib +
                                    " is missing): it was installed again from the update's package"))
        << again.out;
    EXPECT_EQ(rxtest::ReadFile(file), bytes);
    EXPECT_EQ(DriverLines(), DriverLine("2.58.0.1", system));
    EXPECT_TRUE(Contains(rxtest::ReadFile(unf), "DriverVer=08/01/2007,2.58.0.1"));
    const walk::RunEnd printed =
        walk::RunIn(r, {}, {RXPRINT_PATH, {"--printer", "VARSEL TORDANE RXA", "--pdl", "pclxl"}, {}, {}, {}});
    ASSERT_EQ(printed.code, 0) << printed.out;
    ExpectPrinted(r + "/lpt1.prn");
}

}  // namespace

TEST_F(RxDoors, NoDoorPutsTheMediasOlderDriverInPlaceOfAnUpdatesThatLacksAFile) {
    RX_NEED_INTERPRETER();
    NoDoorGoesBackAVersion(root_.path(), false);
}

TEST_F(RxDoors, OnNT4NoDoorPutsTheMediasOlderDriverInPlaceOfAnUpdatesThatLacksAFile) {
    RX_NEED_INTERPRETER();
    NoDoorGoesBackAVersion(root_.path(), true);
}

// On 2000/XP the NT 4.0 client driver that rxprint --nt4 added goes along
// with an update whose Driver.ini offers its own package ([Comp.1.NT]),
// also when the driver itself is the update's already; a Driver.ini that
// offers none leaves it as it is. rxinstall list names each driver's
// system.
TEST_F(RxDoors, TheUpdateTakesTheNT4ClientDriverAlong) {
    RX_NEED_INTERPRETER();
    const std::string r = root_.path();
    ASSERT_EQ(Install().code, 0);
    ASSERT_EQ(Print({"--nt4", "--output", own_}).code, 0);
    EXPECT_EQ(DriverLines(), DriverLine("2.57.0.1", kXpSystem) + DriverLine("2.57.0.1", kNt4System));
    const std::string client = r + "/drivers/w32x86/2/RXPCL4.UNF";
    const std::string url = walk::UpdateSource::Get().url(true);
    ASSERT_FALSE(url.empty());
    const Outcome both = RxInstall({"update", "--media", media_, "--url", url});
    ASSERT_EQ(both.code, 0) << both.out;
    EXPECT_TRUE(Contains(both.out, "client driver\tRXA PCL Driver\t2.58.0.1\tNT4.0\n")) << both.out;
    EXPECT_EQ(DriverLines(), DriverLine("2.58.0.1", kXpSystem) + DriverLine("2.58.0.1", kNt4System));
    EXPECT_TRUE(Contains(rxtest::ReadFile(client), "DriverVer=08/01/2007,2.58.0.1"));
    // rxprint --nt4 prints on it as installed; its job reads back whole.
    const Outcome nt4 = Print({"--nt4", "--output", own_});
    ASSERT_EQ(nt4.code, 0) << nt4.out;
    EXPECT_TRUE(Contains(nt4.out, "the installed driver RXA PCL Driver is version 2.58.0.1, not the built media's "
                                  "2.57.0.1: it prints as installed"))
        << nt4.out;
    ExpectPrinted(own_);
    const Outcome again = RxInstall({"update", "--media", media_, "--url", url});
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_TRUE(Contains(again.out, "nothing to update")) << again.out;

    // The driver updated by a Driver.ini that offers no client package of
    // its own: the client driver stays; a later one that offers it takes
    // the client driver alone.
    rxtest::TempRoot other;
    const std::string o = other.path();
    FromUpdatedRoot(o, false);
    if (HasFatalFailure()) return;
    ASSERT_EQ(walk::RunIn(o, {}, {RXPRINT_PATH, {"--nt4", "--output", o + "/own.prn"}, {}, {}, {}}).code, 0);
    EXPECT_EQ(DriverLines(), DriverLine("2.58.0.1", kXpSystem) + DriverLine("2.57.0.1", kNt4System));
    const walk::RunEnd alone = walk::RunIn(o, {}, walk::Rx({"update", "--media", walk::kMedia, "--url", url}));
    EXPECT_EQ(alone.code, 0) << alone.out;
    EXPECT_TRUE(Contains(alone.out, "client driver\tRXA PCL Driver\t2.58.0.1\tNT4.0\n")) << alone.out;
    EXPECT_FALSE(Contains(alone.out, "printer\t")) << "the printers were taken over again\n" << alone.out;
    EXPECT_EQ(DriverLines(), DriverLine("2.58.0.1", kXpSystem) + DriverLine("2.58.0.1", kNt4System));
}
