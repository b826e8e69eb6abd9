// Files of an installed driver changed in place (cut short, or bytes
// written over with the size and time put back), of the media's version
// and of an update's: every door finds the file before it loads anything
// of the driver, no run ends by a signal, and the file comes back from a
// source that holds it as the installation left it (the media; the copy the
// update's installation keeps; the update's package, by the update run
// again, which the doors name). A killed update's download changed before
// the next run finishes it is checked against its package again; an
// uninstall descriptor changed in place does not stop the update.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ltlib.h"
#include "printedpages.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winreg.h"
#include "rx/wstr.h"
#include "rxinstallrun.h"
#include "rxtest.h"
#include "usbdevice.h"
#include "walksupport.h"

namespace fs = std::filesystem;

namespace {

using rxinstalltest::Outcome;
using rxinstalltest::RxInstall;
using rxinstalltest::Shell;

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

const std::string kWinDir = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\";
const std::string kWinKept = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\varselrxa_pcl_drivere1f0";

// The media's driver installed by rxinstall with its printer on LPT1: and
// rxprint's own printer; with updated, then updated to 2.58.0.1. Prepared
// once per build and copied into the test's root, whose LPT1: goes to
// lpt1.prn there.
void FromRoot(const std::string& root, bool updated) {
    const std::string prepared =
        walk::Prepared(updated ? "updatefiles-updated-xp" : "updatefiles-media-xp", [updated](const std::string& r) {
            walk::WriteProfile(r, false);
            rxtest::WriteFile(r + "/spooler.ini", "[Devices]\r\nLPT1:=/dev/null\r\n");
            const Outcome installed = RxInstall({"install", "--media", walk::kMedia, "--printer", "LPT1:"});
            ASSERT_EQ(installed.code, 0) << installed.out;
            const Outcome own = Shell(std::string(RXPRINT_PATH) + " --output " + walk::Quote(r + "/own.prn"));
            ASSERT_EQ(own.code, 0) << own.out;
            if (!updated) return;
            ASSERT_FALSE(walk::UpdateSource::Get().url().empty()) << "the loopback update source did not start";
            const Outcome update =
                RxInstall({"update", "--media", walk::kMedia, "--url", walk::UpdateSource::Get().url()});
            ASSERT_EQ(update.code, 0) << update.out;
        });
    ASSERT_FALSE(prepared.empty());
    ASSERT_EQ(Shell("cp -a " + walk::Quote(prepared) + "/. " + walk::Quote(root)).code, 0);
    rx::ResetStateRoot();
    rxtest::WriteFile(root + "/spooler.ini", "[Devices]\r\nLPT1:=" + root + "/lpt1.prn\r\n");
}

enum class Damage { Cut, FlipStart, FlipMiddle, Unf };

const char* NameOf(Damage d) {
    switch (d) {
    case Damage::Cut: return "cut to half its size";
    case Damage::FlipStart: return "16 bytes flipped at its start";
    case Damage::FlipMiddle: return "16 bytes flipped in its middle";
    case Damage::Unf: return "16 bytes written at offset 137";
    }
    return "";
}

// The file changed in place as a person or a fault would: its
// modification time put back.
void DamageFile(const std::string& path, Damage d) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    std::string bytes = rxtest::ReadFile(path);
    ASSERT_GE(bytes.size(), d == Damage::Unf ? 153u : 32u) << path;
    switch (d) {
    case Damage::Cut: bytes.resize(bytes.size() / 2); break;
    case Damage::FlipStart:
        for (size_t i = 0; i < 16; ++i) bytes[i] = static_cast<char>(~bytes[i]);
        break;
    case Damage::FlipMiddle:
        for (size_t i = 0; i < 16; ++i) bytes[bytes.size() / 2 + i] = static_cast<char>(~bytes[bytes.size() / 2 + i]);
        break;
    case Damage::Unf: bytes.replace(137, 16, "#!#!#!#!#!#!#!#!"); break;
    }
    {
        // Written in place, as a program writing into the file would.
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.size())), 0);
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

enum class Door { OwnPrinter, Printer, SheetTerminal, Install, Update };

const char* NameOf(Door d) {
    switch (d) {
    case Door::OwnPrinter: return "rxprint";
    case Door::Printer: return "rxprint --printer";
    case Door::SheetTerminal: return "rxprint --sheet-terminal";
    case Door::Install: return "rxinstall install";
    case Door::Update: return "rxinstall update";
    }
    return "";
}

walk::RunEnd Through(Door d, const std::string& root, const std::string& pdl = "pcl5e") {
    switch (d) {
    case Door::OwnPrinter:
        return walk::RunIn(root, {}, {RXPRINT_PATH, {"--output", root + "/own.prn", "--pdl", pdl}, {}, {}, {}});
    case Door::Printer:
        return walk::RunIn(root, {}, {RXPRINT_PATH, {"--printer", walk::kPrinter, "--pdl", pdl}, {}, {}, {}});
    case Door::SheetTerminal:
        return walk::RunIn(root, {},
                           {RXPRINT_PATH, {"--sheet-terminal", "--output", root + "/own.prn"}, {}, "ok\n",
                            {"RX_UI_RESPONDER=terminal"}});
    case Door::Install:
        return walk::RunIn(root, {}, walk::Rx({"install", "--media", walk::kMedia, "--printer", "LPT1:"}));
    case Door::Update:
        return walk::RunIn(root, {},
                           walk::Rx({"update", "--media", walk::kMedia, "--url", walk::UpdateSource::Get().url()}));
    }
    return {};
}

std::string InstalledVersion() {
    const Outcome listed = RxInstall({"list"});
    const size_t at = listed.out.find("driver\tRXA PCL Driver\t");
    return at == std::string::npos ? std::string() : listed.out.substr(at + 22, listed.out.find('\t', at + 22) - at - 22);
}

// The end of a run that did not end by a signal.
void ExpectNoSignal(const walk::RunEnd& end) {
    EXPECT_EQ(end.signal, 0) << "ended by signal " << end.signal << ":\n" << end.out;
    EXPECT_FALSE(end.killed || end.hung) << end.out;
}

void ExpectPrintedJob(const std::string& job) {
    const rxtest::PrintedJob printed = rxtest::PrintJob(job);
    EXPECT_TRUE(printed.accepted) << printed.report;
    EXPECT_FALSE(printed.pages.empty()) << printed.report;
}

class UpdateFiles : public ::testing::Test {
protected:
    rxtest::TempRoot root_;
};

}  // namespace

// An update's driver whose library was cut short or written over in place:
// every door finds it before loading anything, and puts it back from the
// copy the update's installation keeps, at 2.58.0.1; the jobs print.
TEST_F(UpdateFiles, AnUpdatesChangedLibraryComesBackFromItsKeptCopyAtEveryDoor) {
    RX_NEED_INTERPRETER();
    const std::string r = root_.path();
    FromRoot(r, true);
    if (HasFatalFailure()) return;
    ASSERT_EQ(InstalledVersion(), "2.58.0.1");
    struct Case {
        Door door;
        const char* file;
        Damage damage;
    };
    const Case cases[] = {
        {Door::OwnPrinter, "RUVA6T2.DLL", Damage::Cut},    {Door::Printer, "RUVA6T2.DLL", Damage::Cut},
        {Door::SheetTerminal, "RUVA6T2.DLL", Damage::Cut}, {Door::Install, "RUVA6T2.DLL", Damage::Cut},
        {Door::Install, "RUVA5G2.DLL", Damage::FlipStart}, {Door::Install, "RUVAXG2.DLL", Damage::FlipMiddle},
        {Door::Printer, "RUVA5G2.DLL", Damage::FlipStart}, {Door::Printer, "RUVAXG2.DLL", Damage::FlipMiddle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.door)) + ", " + c.file + " " + NameOf(c.damage));
        const std::string file = r + "/drivers/w32x86/3/" + c.file;
        const std::string bytes = rxtest::ReadFile(file);
        DamageFile(file, c.damage);
        if (HasFatalFailure()) return;
        const walk::RunEnd end = Through(c.door, r, std::string(c.file) == "RUVAXG2.DLL" ? "pclxl" : "pcl5e");
        ExpectNoSignal(end);
        EXPECT_EQ(end.code, 0) << end.out;
        EXPECT_TRUE(Contains(end.out, "he installed driver RXA PCL Driver 2.58.0.1 was not whole (its file " + kWinDir +
                                          c.file + " was changed since its installation ("))
            << end.out;
        EXPECT_TRUE(Contains(end.out, "its files came back from the copy its installation keeps (" + kWinKept + ")"))
            << end.out;
        EXPECT_FALSE(Contains(end.out, "from the media")) << end.out;
        EXPECT_TRUE(rxtest::ReadFile(file) == bytes) << "not as installed";
        EXPECT_EQ(InstalledVersion(), "2.58.0.1");
    }
    // A kept copy that lacks another file than the changed one still gives
    // the changed one back.
    {
        SCOPED_TRACE("the kept copy lacks RUVAQPN.DLL");
        ASSERT_TRUE(fs::remove(r + "/drivers/w32x86/varselrxa_pcl_drivere1f0/RUVAQPN.DLL"));
        const std::string file = r + "/drivers/w32x86/3/RUVA6T2.DLL";
        const std::string bytes = rxtest::ReadFile(file);
        DamageFile(file, Damage::FlipMiddle);
        if (HasFatalFailure()) return;
        const walk::RunEnd end = Through(Door::Install, r);
        ExpectNoSignal(end);
        EXPECT_EQ(end.code, 0) << end.out;
        EXPECT_TRUE(Contains(end.out, "its files came back from the copy its installation keeps")) << end.out;
        EXPECT_FALSE(Contains(end.out, "lacks RUVAQPN.DLL")) << end.out;
        EXPECT_TRUE(rxtest::ReadFile(file) == bytes);
    }
    // The printer prints with both renderers.
    for (const char* pdl : {"pcl5e", "pclxl"}) {
        const walk::RunEnd printed = Through(Door::Printer, r, pdl);
        ASSERT_EQ(printed.code, 0) << printed.out;
        ExpectPrintedJob(r + "/lpt1.prn");
    }
}

namespace {

// The number of the counted write of the fault switch's trace that went to
// a file whose path ends with `tail`: 0 when none did.
long WriteTo(const std::string& trace, const std::string& tail) {
    std::istringstream in(rxtest::ReadFile(trace));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
        if (f.size() >= 5 && f[0] == "write" && f[4].size() >= tail.size() &&
            f[4].compare(f[4].size() - tail.size(), tail.size(), tail) == 0)
            return std::atol(f[2].c_str());
    }
    return 0;
}

}  // namespace

// An update's library cut short while the disk of the state root is full:
// the copy its installation keeps is whole, so the door names the disk and
// the room it needs, not the update (which would need that room too), and
// loads none of the driver; the same command run again once there is room
// puts the file back from the copy and prints.
TEST_F(UpdateFiles, AFullDiskThatKeepsTheKeptCopyFromTheDriverNamesTheRoomItNeeds) {
    RX_NEED_INTERPRETER();
    const std::string r = root_.path();
    FromRoot(r, true);
    if (HasFatalFailure()) return;
    ASSERT_EQ(InstalledVersion(), "2.58.0.1");
    const std::string file = r + "/drivers/w32x86/3/RUVAXG2.DLL";
    const std::string bytes = rxtest::ReadFile(file);
    for (Door d : {Door::Printer, Door::OwnPrinter, Door::Install}) {
        SCOPED_TRACE(NameOf(d));
        const walk::Run run =
            d == Door::Install
                ? walk::Rx({"install", "--media", walk::kMedia, "--printer", "LPT1:"})
                : walk::Run{RXPRINT_PATH,
                            d == Door::Printer ? std::vector<std::string>{"--printer", walk::kPrinter, "--pdl", "pclxl"}
                                               : std::vector<std::string>{"--output", r + "/own.prn", "--pdl", "pclxl"},
                            {},
                            {},
                            {}};
        // Where the door writes the file back, from a run without the fault.
        DamageFile(file, Damage::Cut);
        if (HasFatalFailure()) return;
        const std::string trace = r + ".trace";
        std::error_code ec;
        fs::remove(trace, ec);
        const walk::RunEnd traced = walk::RunIn(r, {"RX_FAULT_TRACE=" + trace}, run);
        ASSERT_EQ(traced.code, 0) << traced.out;
        const long at = WriteTo(trace, "/drivers/w32x86/3/RUVAXG2.DLL");
        ASSERT_GT(at, 0) << rxtest::ReadFile(trace);
        // The same run with the disk full from that write on.
        DamageFile(file, Damage::Cut);
        if (HasFatalFailure()) return;
        const walk::RunEnd full = walk::RunIn(r, {"RX_FAULT_DISK_FULL_AT=" + std::to_string(at)}, run);
        ExpectNoSignal(full);
        EXPECT_EQ(full.code, 1) << full.out;
        EXPECT_TRUE(Contains(full.out, "he installed driver RXA PCL Driver 2.58.0.1 is not whole (its file " + kWinDir +
                                           "RUVAXG2.DLL was changed since its installation ("))
            << full.out;
        EXPECT_TRUE(Contains(full.out, kWinDir + "RUVAXG2.DLL cannot be written again from the copy of its files that "
                                                 "its installation keeps (" + kWinKept + ")"))
            << full.out;
        EXPECT_TRUE(Contains(full.out, "the disk of the state root " + r + " is full (")) << full.out;
        EXPECT_TRUE(Contains(full.out, "make room there and run the command again, which brings the file back from "
                                       "that copy"))
            << full.out;
        EXPECT_FALSE(Contains(full.out, "run again brings the file back")) << full.out;
        EXPECT_FALSE(Contains(full.out, "rxinstall update")) << full.out;
        EXPECT_FALSE(Contains(full.out, "device context")) << "the driver was loaded:\n" << full.out;
        EXPECT_EQ(InstalledVersion(), "2.58.0.1");
        // The way it names: the same command, with room.
        const walk::RunEnd again = walk::RunIn(r, {}, run);
        ExpectNoSignal(again);
        EXPECT_EQ(again.code, 0) << again.out;
        EXPECT_TRUE(Contains(again.out, "its files came back from the copy its installation keeps (" + kWinKept + ")"))
            << again.out;
        EXPECT_TRUE(rxtest::ReadFile(file) == bytes) << "not as installed";
        EXPECT_EQ(InstalledVersion(), "2.58.0.1");
    }
    const walk::RunEnd printed = Through(Door::Printer, r, "pclxl");
    ASSERT_EQ(printed.code, 0) << printed.out;
    ExpectPrintedJob(r + "/lpt1.prn");
}

namespace {

// The installed update's RUVA6T2.DLL cut and its kept copy's changed: every
// door leaves the driver as it is, names the file and the command that runs
// the update again (the media and the address that update ran with, as
// given), and loads none of it; that command, run as the last door named
// it, installs the driver again from the update's package. bytes gets what
// the file held.
void TheNamedUpdateBringsBackAFileItsKeptCopyLacks(const std::string& r, const std::string& media,
                                                   const std::string& url, std::string& bytes) {
    ASSERT_EQ(InstalledVersion(), "2.58.0.1");
    const std::string file = r + "/drivers/w32x86/3/RUVA6T2.DLL";
    const std::string kept = r + "/drivers/w32x86/varselrxa_pcl_drivere1f0/RUVA6T2.DLL";
    bytes = rxtest::ReadFile(file);
    ASSERT_EQ(rxtest::ReadFile(kept), bytes);
    DamageFile(file, Damage::Cut);
    DamageFile(kept, Damage::FlipMiddle);
    if (::testing::Test::HasFatalFailure()) return;
    const std::string named = "he installed driver RXA PCL Driver 2.58.0.1 is not whole (its file " + kWinDir +
                              "RUVA6T2.DLL was changed since its installation (";
    const std::string why = "the copy of its files that its installation keeps (" + kWinKept +
                            ") holds another RUVA6T2.DLL than its installation left";
    const std::string lead = "The update to 2.58.0.1 run again brings the file back: ";
    const std::string roads = lead + walk::RxinstallTyped() + " update --media " + media + " --url " + url + "; to go back to 2.57.0.1";
    std::string told;
    for (Door d : {Door::OwnPrinter, Door::Printer, Door::SheetTerminal, Door::Install}) {
        SCOPED_TRACE(NameOf(d));
        const walk::RunEnd end = Through(d, r);
        ExpectNoSignal(end);
        EXPECT_EQ(end.code, 1) << end.out;
        EXPECT_TRUE(Contains(end.out, named)) << end.out;
        EXPECT_TRUE(Contains(end.out, why)) << end.out;
        EXPECT_TRUE(Contains(end.out, roads)) << end.out;
        EXPECT_FALSE(Contains(end.out, "device context")) << "the driver was loaded:\n" << end.out;
        EXPECT_EQ(InstalledVersion(), "2.58.0.1");
        told = end.out;
    }
    const walk::RunEnd again = walk::RunNamedRxinstall(r, told, lead);
    ExpectNoSignal(again);
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_TRUE(Contains(again.out, "the installed driver RXA PCL Driver 2.58.0.1 was not whole (its file " + kWinDir +
                                        "RUVA6T2.DLL was changed since its installation ("))
        << again.out;
    EXPECT_TRUE(Contains(again.out, "it was installed again from the update's package")) << again.out;
    EXPECT_TRUE(rxtest::ReadFile(file) == bytes);
    EXPECT_EQ(InstalledVersion(), "2.58.0.1");
}

}  // namespace

// The copy the update's installation keeps changed too: the command the
// doors name, the update run again, brings the file back; the kept copy is
// refreshed with it.
TEST_F(UpdateFiles, TheUpdateRunAgainBringsBackAFileItsKeptCopyLacks) {
    RX_NEED_INTERPRETER();
    const std::string r = root_.path();
    // Updated here: the address the update notes is this program's source.
    FromRoot(r, false);
    if (HasFatalFailure()) return;
    const std::string url = walk::UpdateSource::Get().url();
    ASSERT_FALSE(url.empty()) << "the loopback update source did not start";
    const walk::RunEnd updated = Through(Door::Update, r);
    ASSERT_EQ(updated.code, 0) << updated.out;
    std::string bytes;
    TheNamedUpdateBringsBackAFileItsKeptCopyLacks(r, walk::kMedia, url, bytes);
    if (HasFatalFailure()) return;
    const std::string file = r + "/drivers/w32x86/3/RUVA6T2.DLL";
    const std::string kept = r + "/drivers/w32x86/varselrxa_pcl_drivere1f0/RUVA6T2.DLL";
    // The installation again refreshed the kept copy too: the file changed
    // once more comes back from it at the next door.
    EXPECT_TRUE(rxtest::ReadFile(kept) == bytes) << "the kept copy was not refreshed";
    {
        SCOPED_TRACE("changed again after the update run again");
        DamageFile(file, Damage::FlipStart);
        if (HasFatalFailure()) return;
        const walk::RunEnd end = Through(Door::Install, r);
        ExpectNoSignal(end);
        EXPECT_EQ(end.code, 0) << end.out;
        EXPECT_TRUE(Contains(end.out, "its files came back from the copy its installation keeps (" + kWinKept + ")"))
            << end.out;
        EXPECT_TRUE(rxtest::ReadFile(file) == bytes);
    }
    for (Door d : {Door::Printer, Door::OwnPrinter}) {
        SCOPED_TRACE(NameOf(d));
        const walk::RunEnd printed = Through(d, r);
        ExpectNoSignal(printed);
        ASSERT_EQ(printed.code, 0) << printed.out;
        ExpectPrintedJob(d == Door::Printer ? r + "/lpt1.prn" : r + "/own.prn");
    }
    const walk::RunEnd twice = Through(Door::Update, r);
    EXPECT_EQ(twice.code, 0) << twice.out;
    EXPECT_TRUE(Contains(twice.out, "nothing to update")) << twice.out;
    {
        // The other way the message names: back to the media's driver, the
        // printer's settings kept by the uninstall it names and taken back
        // by the installation it names after it, each run as written. A
        // person's printing preferences of the printer (three copies) are
        // among them.
        SCOPED_TRACE("back to 2.57.0.1 as named");
        const walk::RunEnd preferred =
            walk::RunIn(r, {}, {RXPRINT_PATH, {"--printer", walk::kPrinter, "--sheet-terminal"}, {}, "set 103 3\nok\n",
                                {"RX_UI_RESPONDER=terminal"}});
        ASSERT_EQ(preferred.code, 0) << preferred.out;
        DamageFile(file, Damage::Cut);
        DamageFile(kept, Damage::FlipMiddle);
        if (HasFatalFailure()) return;
        const std::string lead = "to go back to 2.57.0.1, remove the driver and its printers with their settings kept "
                                 "(each person's printing preferences among them), then install it again with them: `";
        const walk::RunEnd refused = Through(Door::Install, r);
        EXPECT_EQ(refused.code, 1) << refused.out;
        const size_t at = refused.out.find(lead);
        ASSERT_NE(at, std::string::npos) << refused.out;
        // The commands in backquotes after it, to the line's end.
        std::vector<std::string> commands;
        for (size_t open = at + lead.size() - 1, end = refused.out.find('\n', at); open < end;) {
            const size_t close = refused.out.find('`', open + 1);
            if (close == std::string::npos || close > end) break;
            commands.push_back(refused.out.substr(open + 1, close - open - 1));
            open = refused.out.find('`', close + 1);
        }
        const std::string folder = rx::ShellWord(r + "/installer/kept-settings");
        const std::string rxinstall = rx::ShellWord(fs::weakly_canonical(RXINSTALL_PATH).string());
        ASSERT_EQ(commands.size(), 2u) << refused.out;
        EXPECT_EQ(commands[0], rxinstall + " uninstall --media " + rx::ShellWord(walk::kMedia) + " --keep-settings " + folder);
        EXPECT_EQ(commands[1], rxinstall + " install --media " + rx::ShellWord(walk::kMedia) + " --printer LPT1: --settings " +
                                   folder);
        const walk::RunEnd removed = walk::RunIn(r, {}, {"/bin/sh", {"-c", commands[0]}, {}, {}, {}});
        ExpectNoSignal(removed);
        ASSERT_EQ(removed.code, 0) << removed.out;
        EXPECT_EQ(InstalledVersion(), "");
        const walk::RunEnd installed = walk::RunIn(r, {}, {"/bin/sh", {"-c", commands[1]}, {}, {}, {}});
        ExpectNoSignal(installed);
        EXPECT_EQ(installed.code, 0) << installed.out;
        EXPECT_EQ(InstalledVersion(), "2.57.0.1");
        rxtest::WriteFile(r + "/lpt1.prn", "");
        const walk::RunEnd printed = Through(Door::Printer, r);
        ExpectNoSignal(printed);
        EXPECT_EQ(printed.code, 0) << printed.out;
        EXPECT_TRUE(Contains(rxtest::ReadFile(r + "/lpt1.prn"), "@PJL SET QTY = 3\n")) << "the kept preferences did not come back";
    }
}

// The NT 4.0 client driver beside the update's driver (rxprint --nt4 added
// it; the update whose Driver.ini offers its own package took it to
// 2.58.0.1) with a library cut or written over in place: rxprint --nt4
// loads nothing of it and names the update run again, and the update run
// again (the driver itself whole at its version) installs the client driver
// again from its package; rxprint --nt4 prints on it. The other way round
// too: the driver not whole beside the whole client driver.
TEST_F(UpdateFiles, TheUpdateRunAgainBringsBackAChangedFileOfTheNT4ClientDriver) {
    RX_NEED_INTERPRETER();
    const std::string r = root_.path();
    FromRoot(r, true);
    if (HasFatalFailure()) return;
    const std::string clients = walk::UpdateSource::Get().url(true);
    ASSERT_FALSE(clients.empty()) << "the loopback update source did not start";
    auto nt4 = [&r](const char* pdl) {
        return walk::RunIn(r, {}, {RXPRINT_PATH, {"--nt4", "--output", r + "/nt4.prn", "--pdl", pdl}, {}, {}, {}});
    };
    auto update = [&r, &clients] {
        return walk::RunIn(r, {}, walk::Rx({"update", "--media", walk::kMedia, "--url", clients}));
    };
    ASSERT_EQ(nt4("pcl5e").code, 0);
    const walk::RunEnd along = update();
    ASSERT_EQ(along.code, 0) << along.out;
    ASSERT_TRUE(Contains(along.out, "client driver\tRXA PCL Driver\t2.58.0.1\tNT4.0\n")) << along.out;
    const std::string winDir2 = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\2\\";
    struct Case {
        const char* file;
        Damage damage;
        const char* pdl;
    };
    const Case cases[] = {{"RUVA5G1.DLL", Damage::FlipMiddle, "pcl5e"}, {"RUVAXG1.DLL", Damage::Cut, "pclxl"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + NameOf(c.damage));
        const std::string file = r + "/drivers/w32x86/2/" + c.file;
        const std::string bytes = rxtest::ReadFile(file);
        DamageFile(file, c.damage);
        if (HasFatalFailure()) return;
        const walk::RunEnd refused = nt4(c.pdl);
        ExpectNoSignal(refused);
        EXPECT_EQ(refused.code, 1) << refused.out;
        EXPECT_TRUE(Contains(refused.out, "the installed driver RXA PCL Driver 2.58.0.1 is not whole (its file " +
                                              winDir2 + c.file + " was changed since its installation ("))
            << refused.out;
        const std::string lead = "The update to 2.58.0.1 run again brings the file back: ";
        EXPECT_TRUE(Contains(refused.out, lead + walk::RxinstallTyped() + " update --media " + walk::kMedia + " --url " + clients +
                                              "; "))
            << refused.out;
        EXPECT_FALSE(Contains(refused.out, "device context")) << "the driver was loaded:\n" << refused.out;
        // The update run again as the message names it.
        const walk::RunEnd again = walk::RunNamedRxinstall(r, refused.out, lead);
        ExpectNoSignal(again);
        EXPECT_EQ(again.code, 0) << again.out;
        EXPECT_TRUE(Contains(again.out, "the NT 4.0 client driver RXA PCL Driver 2.58.0.1 was not whole (its file " +
                                            winDir2 + c.file + " was changed since its installation ("))
            << again.out;
        EXPECT_TRUE(Contains(again.out, "it was installed again from the update's package")) << again.out;
        EXPECT_FALSE(Contains(again.out, "printer\t")) << "the printers were taken over again\n" << again.out;
        EXPECT_TRUE(rxtest::ReadFile(file) == bytes) << "not as installed";
        const walk::RunEnd printed = nt4(c.pdl);
        ExpectNoSignal(printed);
        ASSERT_EQ(printed.code, 0) << printed.out;
        ExpectPrintedJob(r + "/nt4.prn");
    }
    // The driver itself lacking a library that the copy its installation
    // keeps lacks too, beside the client driver whole at the same version:
    // the client driver's date does not hold the update run again back.
    {
        SCOPED_TRACE("the driver's RUVAXG2.DLL gone, with its kept copy's");
        const std::string file = r + "/drivers/w32x86/3/RUVAXG2.DLL";
        const std::string bytes = rxtest::ReadFile(file);
        ASSERT_TRUE(fs::remove(file));
        ASSERT_TRUE(fs::remove(r + "/drivers/w32x86/varselrxa_pcl_drivere1f0/RUVAXG2.DLL"));
        const walk::RunEnd again = update();
        ExpectNoSignal(again);
        EXPECT_EQ(again.code, 0) << again.out;
        EXPECT_TRUE(Contains(again.out, "the installed driver RXA PCL Driver 2.58.0.1 was not whole (its file " +
                                            kWinDir + "RUVAXG2.DLL is missing): it was installed again from the "
                                            "update's package"))
            << again.out;
        EXPECT_TRUE(rxtest::ReadFile(file) == bytes) << "not as installed";
        const walk::RunEnd printed = Through(Door::OwnPrinter, r, "pclxl");
        ExpectNoSignal(printed);
        ASSERT_EQ(printed.code, 0) << printed.out;
        ExpectPrintedJob(r + "/own.prn");
    }
    EXPECT_EQ(InstalledVersion(), "2.58.0.1");
    const walk::RunEnd twice = update();
    EXPECT_EQ(twice.code, 0) << twice.out;
    EXPECT_TRUE(Contains(twice.out, "nothing to update")) << twice.out;
}

// The media's driver with a library cut or written over: each door
// installs it again from the media before it loads anything of it.
TEST_F(UpdateFiles, TheMediasChangedLibraryIsInstalledAgainFromTheMedia) {
    const std::string r = root_.path();
    FromRoot(r, false);
    if (HasFatalFailure()) return;
    struct Case {
        Door door;
        const char* file;
        Damage damage;
        const char* said;
    };
    // rxprint names a library that is not the one the media were built
    // with as such.
    const Case cases[] = {
        {Door::OwnPrinter, "RUVA6T2.DLL", Damage::Cut, "rxprint: installed the driver RXA PCL Driver from the media"},
        {Door::Printer, "RUVA5G2.DLL", Damage::FlipMiddle, "rxprint: installed the driver RXA PCL Driver from the media"},
        {Door::Install, "RUVAXG2.DLL", Damage::FlipStart, "it was installed again from the media"},
    };
    auto named = [](const Case& c) {
        return "its file " + kWinDir + c.file +
               (c.door == Door::Install ? " was changed since its installation (" : " is not the built one");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.door)) + ", " + c.file + " " + NameOf(c.damage));
        const std::string file = r + "/drivers/w32x86/3/" + c.file;
        const std::string bytes = rxtest::ReadFile(file);
        DamageFile(file, c.damage);
        if (HasFatalFailure()) return;
        const walk::RunEnd end = Through(c.door, r);
        ExpectNoSignal(end);
        EXPECT_EQ(end.code, 0) << end.out;
        EXPECT_TRUE(Contains(end.out, c.said)) << end.out;
        EXPECT_TRUE(Contains(end.out, named(c))) << end.out;
        EXPECT_TRUE(rxtest::ReadFile(file) == bytes);
        EXPECT_EQ(InstalledVersion(), "2.57.0.1");
    }
}

namespace {

enum class MediaLibrary { Whole, Half, LastByteGone };

const char* NameOf(MediaLibrary m) {
    switch (m) {
    case MediaLibrary::Whole: return "the media's RUVA6G2.DLL whole";
    case MediaLibrary::Half: return "the media's RUVA6G2.DLL cut to half its size";
    case MediaLibrary::LastByteGone: return "the media's RUVA6G2.DLL without its last byte";
    }
    return "";
}

// A copy of the build's media at `at` with its RUVA6G2.DLL as asked.
std::string MediaCopy(const std::string& at, MediaLibrary m) {
    std::error_code ec;
    fs::remove_all(at, ec);
    fs::copy(walk::kMedia, at, fs::copy_options::recursive, ec);
    EXPECT_FALSE(ec) << "the media cannot be copied to " << at << ": " << ec.message();
    const std::string lib = at + "/Drivers/RXPCL/RUVA6G2.DLL";
    const std::string bytes = rxtest::ReadFile(std::string(walk::kMedia) + "/Drivers/RXPCL/RUVA6G2.DLL");
    if (m == MediaLibrary::Half) rxtest::WriteFile(lib, bytes.substr(0, bytes.size() / 2));
    if (m == MediaLibrary::LastByteGone) rxtest::WriteFile(lib, bytes.substr(0, bytes.size() - 1));
    return at;
}

// The installed RUVA6G2.DLL cut to half and noted so, as an installation
// from a media whose copy was cut short left it (the installation notes
// what it left): held against the notes alone, the driver is whole.
void CutInstalledAsNoted(const std::string& file) {
    DamageFile(file, Damage::Cut);
    rx::ResetStateRoot();  // the stores as the runs before left them
    LTnoteInstalledDriverFiles("RXA PCL Driver", "Windows NT x86", 3);
    ASSERT_EQ(LTinstalledFileState("C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\RUVA6G2.DLL"), LTFILE_WHOLE)
        << "the cut file is not noted as installed";
}

// What an installation from a media whose library is cut short says.
bool NamesTheCutLibrary(const std::string& out) {
    return Contains(out, "RUVA6G2.DLL in the driver package is cut short (its headers describe ") &&
           Contains(out, "nothing was changed");
}

const char kNotTheMedias[] = "installed driver RXA PCL Driver was not the media's (its file C:\\WINDOWS\\system32\\spool"
                             "\\drivers\\w32x86\\3\\RUVA6G2.DLL is not the driver package's ";

}  // namespace

// An installation from the media leaves the media's driver files, and
// takes none that is cut short: a media whose library is cut (to half, or
// by its last byte: the table of sections its header places at its end) is
// refused before anything is changed, naming the file, and an installed
// driver stays as it was and prints; an installed library cut short that
// its installation noted as it left it (so whole by the notes) is replaced
// from a whole media, and the job prints. (Before, the cut media installed
// with exit 0 and the printer could not print; the whole media then kept
// the cut file, as the notes vouched for it.)
TEST_F(UpdateFiles, AnInstallationFromTheMediaLeavesTheMediasFilesAndNoneCutShort) {
    RX_NEED_INTERPRETER();
    enum class Installed { Nothing, Whole, CutAsNoted };
    const struct {
        Installed installed;
        MediaLibrary media;
        bool refused;
    } cases[] = {
        {Installed::Whole, MediaLibrary::Half, true},
        {Installed::Whole, MediaLibrary::LastByteGone, true},
        {Installed::Nothing, MediaLibrary::Half, true},
        {Installed::CutAsNoted, MediaLibrary::Whole, false},
    };
    const std::string built = rxtest::ReadFile(std::string(walk::kMedia) + "/Drivers/RXPCL/RUVA6G2.DLL");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.installed == Installed::Nothing ? "nothing installed"
                                 : c.installed == Installed::Whole ? "the driver installed"
                                                                   : "the installed RUVA6G2.DLL cut, as noted") +
                     ", " + NameOf(c.media));
        rxtest::TempRoot root;
        const std::string r = root.path();
        if (c.installed == Installed::Nothing) {
            walk::WriteProfile(r, false);
            rxtest::WriteFile(r + "/spooler.ini", "[Devices]\r\nLPT1:=" + r + "/lpt1.prn\r\n");
        } else {
            FromRoot(r, false);
        }
        if (HasFatalFailure()) return;
        const std::string file = r + "/drivers/w32x86/3/RUVA6G2.DLL";
        if (c.installed == Installed::CutAsNoted) CutInstalledAsNoted(file);
        if (HasFatalFailure()) return;
        const std::string before = c.installed == Installed::Nothing ? std::string() : rxtest::ReadFile(file);
        const std::string media = MediaCopy(r + ".media", c.media);
        const walk::RunEnd end =
            walk::RunIn(r, {}, walk::Rx({"install", "--media", media, "--printer", "LPT1:"}));
        fs::remove_all(media);
        ExpectNoSignal(end);
        if (c.refused) {
            EXPECT_NE(end.code, 0) << end.out;
            EXPECT_TRUE(NamesTheCutLibrary(end.out)) << end.out;
            if (c.installed == Installed::Nothing) {
                EXPECT_EQ(InstalledVersion(), "");
                EXPECT_FALSE(fs::exists(file));
                continue;
            }
            EXPECT_TRUE(rxtest::ReadFile(file) == before) << "the installed library was changed";
        } else {
            EXPECT_EQ(end.code, 0) << end.out;
            EXPECT_TRUE(Contains(end.out, kNotTheMedias)) << end.out;
            EXPECT_TRUE(Contains(end.out, "it was installed again from the media")) << end.out;
            EXPECT_TRUE(rxtest::ReadFile(file) == built) << "the installed library is not the media's";
        }
        EXPECT_EQ(InstalledVersion(), "2.57.0.1");
        const walk::RunEnd printed = Through(Door::Printer, r);
        ExpectNoSignal(printed);
        EXPECT_EQ(printed.code, 0) << printed.out;
        ExpectPrintedJob(r + "/lpt1.prn");
    }
}

// The same through Setup: from a media whose library is cut to half, the
// installation of the USB printer its search finds is refused naming the
// file, and nothing is installed; from the whole media it installs; the
// installed library cut as noted is replaced from the whole media; the
// cut media again leaves the installed driver as it was. The printer
// prints after each installation.
TEST_F(UpdateFiles, SetupLeavesTheMediasFilesAndNoneCutShort) {
    RX_NEED_INTERPRETER();
    const std::string r = root_.path();
    // The USB device tree and the media beside the root (the state root of
    // this process stays the test's).
    const struct Scratch {
        std::string path;
        ~Scratch() { fs::remove_all(path); }
    } scratch{r + ".setup"};
    const std::string tree = scratch.path + "/usb";
    rxtest::AttachUsbPrinter(tree);
    walk::WriteProfile(r, false, "[USB]\r\nSysfsRoot=" + tree + "/sys\r\nDevRoot=" + tree + "/dev\r\n");
    const std::string media = scratch.path + "/media";
    const std::string lib = media + "/Drivers/RXPCL/RUVA6G2.DLL";
    MediaCopy(media, MediaLibrary::Half);
    const std::string cut = rxtest::ReadFile(lib);
    const std::string built = rxtest::ReadFile(std::string(walk::kMedia) + "/Drivers/RXPCL/RUVA6G2.DLL");
    const std::string file = r + "/drivers/w32x86/3/RUVA6G2.DLL";
    const walk::Run setup{media + "/Setup.exe", {}, media, walk::kWizardInstall, {"RX_UI_RESPONDER=terminal"}};
    // The printer installed already: its row ticked by the person.
    walk::Run again = setup;
    again.typed = "click 1006\nclick 1143\nclick 1143\nrow 1009 0\nkey 1009 space\nclick 1025\nclick 1030\nclick 1033\n";
    auto prints = [&] {
        fs::remove(tree + "/dev/lp0");
        rxtest::WriteFile(tree + "/dev/lp0", "");
        const walk::RunEnd printed = walk::RunIn(r, {}, {RXPRINT_PATH, {"--printer", walk::kPrinter}, {}, {}, {}});
        ExpectNoSignal(printed);
        EXPECT_EQ(printed.code, 0) << printed.out;
        ExpectPrintedJob(tree + "/dev/lp0");
    };
    {
        SCOPED_TRACE("nothing installed, the media's library cut");
        const walk::RunEnd end = walk::RunIn(r, {}, setup);
        ExpectNoSignal(end);
        EXPECT_EQ(end.code, 1) << end.out;
        EXPECT_TRUE(NamesTheCutLibrary(end.out)) << end.out;
        EXPECT_FALSE(Contains(end.out, "Check that the Print Spooler service is running"))
            << "the spooler is not at fault:\n" << end.out;
        EXPECT_TRUE(Contains(end.out, "Setup did not install any printer.")) << end.out;
        EXPECT_EQ(InstalledVersion(), "");
        EXPECT_FALSE(fs::exists(file));
    }
    {
        SCOPED_TRACE("the whole media");
        rxtest::WriteFile(lib, built);
        const walk::RunEnd end = walk::RunIn(r, {}, setup);
        ExpectNoSignal(end);
        ASSERT_EQ(end.code, 0) << end.out;
        EXPECT_TRUE(rxtest::ReadFile(file) == built);
        prints();
    }
    {
        SCOPED_TRACE("the installed library cut as noted, the whole media");
        CutInstalledAsNoted(file);
        if (HasFatalFailure()) return;
        const walk::RunEnd end = walk::RunIn(r, {}, again);
        ExpectNoSignal(end);
        EXPECT_EQ(end.code, 0) << end.out;
        EXPECT_TRUE(Contains(end.out, kNotTheMedias)) << end.out;
        EXPECT_TRUE(rxtest::ReadFile(file) == built) << "the installed library is not the media's";
        prints();
    }
    {
        SCOPED_TRACE("the driver installed, the media's library cut");
        rxtest::WriteFile(lib, cut);
        const walk::RunEnd end = walk::RunIn(r, {}, again);
        ExpectNoSignal(end);
        EXPECT_EQ(end.code, 1) << end.out;
        EXPECT_TRUE(NamesTheCutLibrary(end.out)) << end.out;
        EXPECT_TRUE(rxtest::ReadFile(file) == built) << "the installed library was changed";
        EXPECT_EQ(InstalledVersion(), "2.57.0.1");
        prints();
    }
}

namespace {

// Each file below the driver folders by its path below them, with what it
// holds.
std::map<std::string, std::string> DriverFiles(const std::string& root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root + "/drivers", ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files[fs::relative(it->path(), root).string()] = rxtest::ReadFile(it->path().string());
    return files;
}

}  // namespace

// A media whose library is cut is refused only where its files would be
// the driver's. With an update's driver installed (2.58.0.1, kept as it is:
// the media's older files are not copied), a second printer is added from
// that media on the installed driver, by rxinstall on LPT2: and by Setup
// for the USB printer its search finds; one line says that the media's
// copy was not used, the installed files stay as they were and the printer
// prints. With the media's own version installed, the installation leaves
// the media's files (a whole driver whose file is not the media's is
// installed again from it), so the cut media are refused, naming the file,
// and nothing is changed. (Before, the cut media were refused whatever the
// installation would have done with them.)
TEST_F(UpdateFiles, AMediaWithACutLibraryIsRefusedOnlyWhereItsFilesWouldBeTheDrivers) {
    RX_NEED_INTERPRETER();
    const struct {
        bool setup;
        bool updated;
        MediaLibrary media;
        bool refused;
    } cases[] = {
        {false, true, MediaLibrary::Half, false},
        {false, true, MediaLibrary::LastByteGone, false},
        {true, true, MediaLibrary::Half, false},
        {false, false, MediaLibrary::Half, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setup ? "Setup, " : "rxinstall install, ") +
                     (c.updated ? "2.58.0.1 installed" : "the media's 2.57.0.1 installed") + ", " + NameOf(c.media));
        rxtest::TempRoot root;
        const std::string r = root.path();
        FromRoot(r, c.updated);
        if (HasFatalFailure()) return;
        rxtest::WriteFile(r + "/spooler.ini",
                          "[Devices]\r\nLPT1:=" + r + "/lpt1.prn\r\nLPT2:=" + r + "/lpt2.prn\r\n");
        // Setup's USB printer, its device tree beside the root.
        const struct Scratch {
            std::string path;
            ~Scratch() { fs::remove_all(path); }
        } scratch{r + ".usb"};
        if (c.setup) {
            rxtest::AttachUsbPrinter(scratch.path);
            walk::WriteProfile(r, false,
                               "[USB]\r\nSysfsRoot=" + scratch.path + "/sys\r\nDevRoot=" + scratch.path + "/dev\r\n");
        }
        const std::string version = c.updated ? "2.58.0.1" : "2.57.0.1";
        ASSERT_EQ(InstalledVersion(), version);
        const std::map<std::string, std::string> before = DriverFiles(r);
        ASSERT_FALSE(before.empty());
        const std::string printersBefore = RxInstall({"list"}).out;
        const std::string media = MediaCopy(r + ".media", c.media);
        const walk::RunEnd end =
            walk::RunIn(r, {},
                        c.setup ? walk::Run{media + "/Setup.exe", {}, media, walk::kWizardInstall,
                                            {"RX_UI_RESPONDER=terminal"}}
                                : walk::Rx({"install", "--media", media, "--printer", "LPT2:"}));
        fs::remove_all(media);
        ExpectNoSignal(end);
        EXPECT_TRUE(DriverFiles(r) == before) << "the installed driver's files were changed";
        EXPECT_EQ(InstalledVersion(), version);
        // The printers added: those listed now and not before.
        std::vector<std::string> added;
        const std::string listed = RxInstall({"list"}).out;
        for (size_t at = 0; (at = listed.find("printer\t", at)) != std::string::npos;) {
            const std::string line = listed.substr(at, listed.find('\n', at) + 1 - at);
            if (!Contains(printersBefore, line)) added.push_back(line);
            at += line.size();
        }
        if (c.refused) {
            EXPECT_NE(end.code, 0) << end.out;
            EXPECT_TRUE(NamesTheCutLibrary(end.out)) << end.out;
            EXPECT_TRUE(added.empty()) << listed;
            continue;
        }
        EXPECT_EQ(end.code, 0) << end.out;
        // One line: the file, why it was not used and the driver kept (a
        // sentence of Setup's begins with a capital).
        const std::string note = "he media's copy of the driver RXA PCL Driver was not used: its file ";
        const size_t at = end.out.find(note);
        ASSERT_NE(at, std::string::npos) << end.out;
        const std::string line = end.out.substr(at, end.out.find('\n', at) - at);
        EXPECT_TRUE(Contains(line, "RUVA6G2.DLL in the driver package is cut short (its headers describe ")) << line;
        EXPECT_TRUE(Contains(line, "; the installed driver RXA PCL Driver 2.58.0.1 was kept")) << line;
        EXPECT_EQ(end.out.find(note, at + 1), std::string::npos) << end.out;
        EXPECT_FALSE(Contains(end.out, "nothing was changed")) << end.out;
        // The new printer, on the installed driver, prints.
        ASSERT_EQ(added.size(), 1u) << listed;
        EXPECT_TRUE(Contains(added[0], "\tRXA PCL Driver\n")) << added[0];
        if (!c.setup) EXPECT_TRUE(Contains(added[0], "\tLPT2:\t")) << added[0];
        const std::string printer = added[0].substr(8, added[0].find('\t', 8) - 8);
        const std::string job = c.setup ? scratch.path + "/dev/lp0" : r + "/lpt2.prn";
        if (c.setup) {
            fs::remove(job);
            rxtest::WriteFile(job, "");
        }
        const walk::RunEnd printed =
            walk::RunIn(r, {}, {RXPRINT_PATH, {"--printer", printer, "--pdl", "pcl5e"}, {}, {}, {}});
        ExpectNoSignal(printed);
        ASSERT_EQ(printed.code, 0) << printed.out;
        ExpectPrintedJob(job);
    }
}

namespace {

// The root of an rxinstall update killed once the old driver and its
// printer went (the step "driver.removed"): its record, download and kept
// packages wait in temp/QuilletUpdate.
void FromKilledUpdate(const std::string& r) {
    FromRoot(r, false);
    if (::testing::Test::HasFatalFailure()) return;
    rxtest::TempRoot clean;
    FromRoot(clean.path(), false);
    if (::testing::Test::HasFatalFailure()) return;
    const std::string url = walk::UpdateSource::Get().url();
    ASSERT_FALSE(url.empty());
    const std::string trace = clean.path() + ".trace";
    const walk::RunEnd done =
        walk::RunIn(clean.path(), {"RX_FAULT_TRACE=" + trace}, walk::Rx({"update", "--media", walk::kMedia, "--url", url}));
    ASSERT_EQ(done.code, 0) << done.out;
    // The step's number in the trace ("step\tN\t...\tdriver.removed").
    const std::string text = rxtest::ReadFile(trace);
    fs::remove(trace);
    int step = 0;
    for (size_t at = 0; at < text.size() && !step;) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.rfind("step\t", 0) == 0 && line.substr(line.rfind('\t') + 1) == "driver.removed")
            step = std::atoi(line.c_str() + 5);
    }
    ASSERT_GT(step, 0) << text;
    rx::ResetStateRoot();
    const walk::RunEnd killed = walk::RunIn(r, {"RX_FAULT_STOP_AT=" + std::to_string(step)},
                                            walk::Rx({"update", "--media", walk::kMedia, "--url", url}));
    ASSERT_NE(killed.code, 0) << killed.out;
    ASSERT_TRUE(fs::exists(r + "/temp/QuilletUpdate/Restart.dat")) << killed.out;
}

}  // namespace

// A killed update's download cut or written over before the next run
// finishes it: the finishing run writes those files again from the kept
// package, checked against its digest, and installs the driver as the
// package holds it; a kept package that no longer matches its digest is
// downloaded again. No run ends by a signal.
TEST_F(UpdateFiles, AKilledUpdatesChangedDownloadIsCheckedAgainBeforeItIsInstalled) {
    RX_NEED_INTERPRETER();
    for (const bool packageToo : {false, true}) {
        SCOPED_TRACE(packageToo ? "its kept package changed too" : "its download changed");
        rxtest::TempRoot root;
        const std::string r = root.path();
        FromKilledUpdate(r);
        if (HasFatalFailure()) return;
        const std::string latest = r + "/temp/QuilletUpdate/LatestDriver/RXPCL/";
        DamageFile(latest + "RUVA6G2.DLL", Damage::Cut);
        DamageFile(latest + "RUVAXG2.DLL", Damage::FlipMiddle);
        if (packageToo) {
            bool flipped = false;
            for (const auto& e : fs::directory_iterator(r + "/temp/QuilletUpdate/Packages")) {
                DamageFile(e.path().string(), Damage::FlipMiddle);
                flipped = true;
            }
            ASSERT_TRUE(flipped) << "no package was kept";
        }
        if (HasFatalFailure()) return;
        const walk::RunEnd finished = Through(Door::Update, r);
        ExpectNoSignal(finished);
        EXPECT_EQ(finished.code, 0) << finished.out;
        EXPECT_TRUE(Contains(finished.out, "finishing the update that stopped half way")) << finished.out;
        if (packageToo) {
            EXPECT_TRUE(Contains(finished.out, "does not match its digest in the signed Driver.ini): it is downloaded "
                                               "again from"))
                << finished.out;
        } else {
            for (const char* lib : {"RUVA6G2.DLL", "RUVAXG2.DLL"})
                EXPECT_TRUE(Contains(finished.out, "the update's download " + latest + lib +
                                                       " was not as downloaded: it was written again from its checked "
                                                       "package"))
                    << finished.out;
        }
        EXPECT_EQ(InstalledVersion(), "2.58.0.1");
        // The installed libraries are the package's (the built ones).
        for (const char* lib : {"RUVA6G2.DLL", "RUVAXG2.DLL"})
            EXPECT_TRUE(rxtest::ReadFile(r + "/drivers/w32x86/3/" + lib) ==
                        rxtest::ReadFile(std::string(walk::kMedia) + "/Drivers/RXPCL/" + lib))
                << lib;
        for (const char* pdl : {"pcl5e", "pclxl"}) {
            const walk::RunEnd printed = Through(Door::Printer, r, pdl);
            ExpectNoSignal(printed);
            ASSERT_EQ(printed.code, 0) << printed.out;
            ExpectPrintedJob(r + "/lpt1.prn");
        }
    }
}

// The uninstall descriptor of the media's driver changed in place (16
// bytes at offset 137): the update puts it back from the media before it
// removes the driver as the descriptor says. Where what the installation
// left of it was not noted (nothing to tell the media's copy by), the
// removal sets the damaged descriptor aside, names it, and the update and
// every door after it go on.
TEST_F(UpdateFiles, AChangedUninstallDescriptorDoesNotStopTheUpdate) {
    RX_NEED_INTERPRETER();
    for (const bool noted : {true, false}) {
        SCOPED_TRACE(noted ? "noted at its installation" : "not noted");
        rxtest::TempRoot root;
        const std::string r = root.path();
        FromRoot(r, false);
        if (HasFatalFailure()) return;
        const std::string unf = r + "/drivers/w32x86/3/RXPCL.UNF";
        const std::string bytes = rxtest::ReadFile(unf);
        DamageFile(unf, Damage::Unf);
        if (HasFatalFailure()) return;
        if (!noted) {
            HKEY key = nullptr;
            ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\VARSEL TORDANE\\PCL\\Installed driver files", 0,
                                    KEY_ALL_ACCESS, &key),
                      ERROR_SUCCESS);
            EXPECT_EQ(RegDeleteValueW(key, u"C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\3\\RXPCL.UNF"),
                      ERROR_SUCCESS);
            RegCloseKey(key);
        }
        const walk::RunEnd updated = Through(Door::Update, r);
        ExpectNoSignal(updated);
        EXPECT_EQ(updated.code, 0) << updated.out;
        if (noted) {
            EXPECT_TRUE(Contains(updated.out, "the installed driver RXA PCL Driver was not whole (its file " + kWinDir +
                                                  "RXPCL.UNF was changed since its installation (its content is not "
                                                  "what its installation left)): its files came back from the media (" +
                                                  kWinDir + "RXPCL.UNF)"))
                << updated.out;
        } else {
            EXPECT_TRUE(Contains(updated.out, "the uninstall descriptor " + kWinDir +
                                                  "RXPCL.UNF of the driver RXA PCL Driver is damaged (it does not read "
                                                  "as a descriptor): the files it names were not removed, and it was "
                                                  "set aside as " + kWinDir + "RXPCL.UNF.damaged"))
                << updated.out;
        }
        EXPECT_EQ(InstalledVersion(), "2.58.0.1");
        EXPECT_TRUE(Contains(rxtest::ReadFile(unf), "DriverVer=08/01/2007,2.58.0.1"));
        const Outcome listed = RxInstall({"list"});
        EXPECT_TRUE(Contains(listed.out, std::string("printer\t") + walk::kPrinter + "\t")) << listed.out;
        // Every door after it.
        const walk::RunEnd logon = walk::RunIn(r, {}, walk::Logon());
        EXPECT_EQ(logon.code, 0) << logon.out;
        for (Door d : {Door::Printer, Door::OwnPrinter}) {
            SCOPED_TRACE(NameOf(d));
            const walk::RunEnd printed = Through(d, r);
            ExpectNoSignal(printed);
            EXPECT_EQ(printed.code, 0) << printed.out;
        }
        const walk::RunEnd gone = walk::RunIn(r, {}, walk::Rx({"uninstall", "--media", walk::kMedia}));
        EXPECT_EQ(gone.code, 0) << gone.out;
        const walk::RunEnd back = Through(Door::Install, r);
        EXPECT_EQ(back.code, 0) << back.out;
        EXPECT_TRUE(rxtest::ReadFile(unf) == bytes) << "the media's descriptor again";
        const walk::RunEnd printed = Through(Door::Printer, r);
        EXPECT_EQ(printed.code, 0) << printed.out;
        ExpectPrintedJob(r + "/lpt1.prn");
    }
}

// The uninstall descriptor of the installed driver changed in place where
// it still reads as a descriptor (16 bytes flipped in its middle, in the
// line that names what to remove), or cut to half: the uninstall (rxinstall
// with and without --keep-settings, the wizard's) removes the driver and its
// printers, sets the descriptor aside and names it, and ends with 0; it
// stays done (an uninstall again finds nothing installed), and an
// installation after it puts the media's descriptor back and prints.
// (Before, the removal failed on the names it could not trust, after the
// driver and its printers had gone, with no way back named, and every
// uninstall again failed alike; the wizard named no descriptor it set
// aside.)
TEST_F(UpdateFiles, AChangedUninstallDescriptorDoesNotStopTheUninstall) {
    RX_NEED_INTERPRETER();
    const struct {
        Damage damage;
        bool keep, wizard;
    } cases[] = {{Damage::FlipMiddle, false, false}, {Damage::Cut, true, false}, {Damage::FlipMiddle, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.damage)) + (c.keep ? ", --keep-settings" : "") +
                     (c.wizard ? ", the wizard" : ""));
        rxtest::TempRoot root;
        const std::string r = root.path();
        FromRoot(r, false);
        if (HasFatalFailure()) return;
        const std::string unf = r + "/drivers/w32x86/3/RXPCL.UNF";
        const std::string bytes = rxtest::ReadFile(unf);
        DamageFile(unf, c.damage);
        if (HasFatalFailure()) return;
        std::vector<std::string> args = {"uninstall", "--media", walk::kMedia};
        if (c.keep) args.insert(args.end(), {"--keep-settings", r + "/kept"});
        const walk::RunEnd gone =
            walk::RunIn(r, {}, c.wizard ? walk::Wizard(std::string(walk::kWizardUninstall) + "ok\n") : walk::Rx(args));
        ExpectNoSignal(gone);
        EXPECT_EQ(gone.code, 0) << gone.out;
        EXPECT_TRUE(Contains(gone.out, (c.wizard ? "The uninstall descriptor " : "the uninstall descriptor ") + kWinDir +
                                           "RXPCL.UNF of the driver RXA PCL Driver was changed since its installation ("))
            << gone.out;
        EXPECT_TRUE(Contains(gone.out, "set aside as " + kWinDir + "RXPCL.UNF.damaged")) << gone.out;
        const Outcome listed = RxInstall({"list"});
        EXPECT_FALSE(Contains(listed.out, "RXA PCL Driver")) << listed.out;
        const walk::RunEnd again = walk::RunIn(r, {}, walk::Rx({"uninstall", "--media", walk::kMedia}));
        ExpectNoSignal(again);
        EXPECT_TRUE(Contains(again.out, "none of the drivers is installed")) << again.out;
        const walk::RunEnd back = Through(Door::Install, r);
        EXPECT_EQ(back.code, 0) << back.out;
        EXPECT_TRUE(rxtest::ReadFile(unf) == bytes) << "the media's descriptor again";
        const walk::RunEnd printed = Through(Door::Printer, r);
        EXPECT_EQ(printed.code, 0) << printed.out;
        ExpectPrintedJob(r + "/lpt1.prn");
    }
}

// The installed driver's uninstall descriptor removed: the uninstall
// removes the printers and the driver, says that the driver's files stay
// and where, and ends with 0; an installation after it prints. (Before, the
// files stayed and nothing said so.)
TEST_F(UpdateFiles, AnUninstallWithoutItsDescriptorSaysTheDriversFilesStay) {
    RX_NEED_INTERPRETER();
    const std::string r = root_.path();
    FromRoot(r, false);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(fs::remove(r + "/drivers/w32x86/3/RXPCL.UNF"));
    const walk::RunEnd gone = walk::RunIn(r, {}, walk::Rx({"uninstall", "--media", walk::kMedia}));
    ExpectNoSignal(gone);
    EXPECT_EQ(gone.code, 0) << gone.out;
    EXPECT_TRUE(Contains(gone.out, "no uninstall descriptor of the driver RXA PCL Driver was found, so the files of "
                                   "the driver were not removed from " +
                                       kWinDir.substr(0, kWinDir.size() - 1) + " (an installation"))
        << gone.out;
    EXPECT_FALSE(Contains(RxInstall({"list"}).out, "RXA PCL Driver"));
    const walk::RunEnd back = Through(Door::Install, r);
    EXPECT_EQ(back.code, 0) << back.out;
    EXPECT_TRUE(fs::exists(r + "/drivers/w32x86/3/RXPCL.UNF"));
    const walk::RunEnd printed = Through(Door::Printer, r);
    EXPECT_EQ(printed.code, 0) << printed.out;
    ExpectPrintedJob(r + "/lpt1.prn");
}

namespace {

// The root of Setup's update that waits for the next logon (its staging,
// temp/Quillet..., holds the new driver, its record and the printers'
// settings); the staging's folder, empty when none is found.
std::string FromWizardUpdate(const std::string& r) {
    FromRoot(r, false);
    if (::testing::Test::HasFatalFailure()) return {};
    const walk::RunEnd staged = walk::RunIn(r, {}, walk::Wizard(walk::kWizardUpdate));
    EXPECT_EQ(staged.code, 0) << staged.out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(r + "/temp", ec))
        if (e.path().filename().string().rfind("Quillet", 0) == 0 && fs::exists(e.path() / "Restart.dat"))
            return e.path().string();
    ADD_FAILURE() << "no staging waits for the next logon:\n" << staged.out;
    return {};
}

}  // namespace

// The same for an update Setup made (finished at the next logon): the doors
// name rxinstall update with the media Setup ran from and the address its
// download came from, and that command brings the file back.
TEST_F(UpdateFiles, TheUpdateSetupMadeIsNamedAsTheCommandThatRunsItAgain) {
    RX_NEED_INTERPRETER();
    const std::string r = root_.path();
    const std::string staging = FromWizardUpdate(r);
    if (staging.empty() || HasFatalFailure()) return;
    const walk::RunEnd logon = walk::RunIn(r, {}, walk::Logon());
    ASSERT_EQ(logon.code, 0) << logon.out;
    std::string url = walk::UpdateSource::Get().url();
    url.replace(url.rfind('/') + 1, std::string::npos, "clients.ini");
    std::string bytes;
    TheNamedUpdateBringsBackAFileItsKeptCopyLacks(r, walk::WizardMedia(), url, bytes);
}

namespace {

// A file written back as it was when the scope ends.
struct PutBack {
    std::string path, bytes;
    ~PutBack() { rxtest::WriteFile(path, bytes); }
};

// The command a message names after "finish it now with: ", to the end of
// its line; empty when it names none.
std::string FinishCommand(const std::string& out) {
    const std::string lead = "finish it now with: ";
    const size_t at = out.find(lead);
    if (at == std::string::npos) return {};
    std::string command = out.substr(at + lead.size());
    command = command.substr(0, command.find('\n'));
    while (!command.empty() && (command.back() == '.' || command.back() == '\r')) command.pop_back();
    return command;
}

// A command run as a person types it, in the root.
Outcome RunAsTyped(const std::string& r, const std::string& command) {
    return Shell("cd " + walk::Quote(r) + " && RX_ROOT=" + walk::Quote(r) + " " + command + " </dev/null");
}

}  // namespace

// Setup's update waiting for the next logon, with a staged library of the
// downloaded driver written over in place: the logon checks the staged
// files against the download's signed packages before it installs any, writes
// the library again from its package and names it, and the driver installed
// is the package's; a staging whose kept package was changed too is refused,
// named, and nothing of it is installed. (Before, the logon installed
// 2.58.0.1 with the changed library, and rxprint printed with it.)
TEST_F(UpdateFiles, SetupsStagedUpdateIsCheckedAgainstItsDownloadAtTheLogon) {
    RX_NEED_INTERPRETER();
    const std::string r = root_.path();
    const std::string staging = FromWizardUpdate(r);
    if (staging.empty() || HasFatalFailure()) return;
    const std::string lib = staging + "/Drivers/RXPCL/RUVA6U2.DLL";
    const std::string built = rxtest::ReadFile(std::string(walk::kMedia) + "/Drivers/RXPCL/RUVA6U2.DLL");
    ASSERT_TRUE(rxtest::ReadFile(lib) == built) << "the staged library is not the package's";
    DamageFile(lib, Damage::FlipMiddle);
    if (HasFatalFailure()) return;
    const walk::RunEnd logon = walk::RunIn(r, {}, walk::Logon());
    ExpectNoSignal(logon);
    EXPECT_EQ(logon.code, 0) << logon.out;
    EXPECT_TRUE(Contains(logon.out, "the update's download " + lib +
                                        " was not as downloaded: it was written again from its checked package"))
        << logon.out;
    EXPECT_EQ(InstalledVersion(), "2.58.0.1");
    EXPECT_TRUE(rxtest::ReadFile(r + "/drivers/w32x86/3/RUVA6U2.DLL") == built) << "the changed library was installed";
    for (const char* pdl : {"pcl5e", "pclxl"}) {
        const walk::RunEnd printed = Through(Door::Printer, r, pdl);
        ExpectNoSignal(printed);
        ASSERT_EQ(printed.code, 0) << printed.out;
        ExpectPrintedJob(r + "/lpt1.prn");
    }
    // The kept package changed too: it is downloaded again from the address
    // the signed Driver.ini gives it, checked against its digest, and the
    // staged library written again from it.
    {
        SCOPED_TRACE("its kept package changed too");
        rxtest::TempRoot again;
        const std::string r2 = again.path();
        const std::string staged = FromWizardUpdate(r2);
        if (staged.empty() || HasFatalFailure()) return;
        const std::string lib2 = staged + "/Drivers/RXPCL/RUVA6U2.DLL";
        DamageFile(lib2, Damage::FlipMiddle);
        bool flipped = false;
        for (const auto& e : fs::directory_iterator(staged + "/Packages")) {
            DamageFile(e.path().string(), Damage::FlipMiddle);
            flipped = true;
        }
        ASSERT_TRUE(flipped) << "no package was kept";
        if (HasFatalFailure()) return;
        const walk::RunEnd finished = walk::RunIn(r2, {}, walk::Logon());
        ExpectNoSignal(finished);
        EXPECT_EQ(finished.code, 0) << finished.out;
        EXPECT_TRUE(Contains(finished.out, "did not match its digest: it was downloaded again from " +
                                               walk::UpdateSource::Get().url().substr(
                                                   0, walk::UpdateSource::Get().url().rfind('/') + 1) +
                                               "rxpcl.zip"))
            << finished.out;
        EXPECT_TRUE(Contains(finished.out, "the update's download " + lib2 + " was not as downloaded"))
            << finished.out;
        EXPECT_EQ(InstalledVersion(), "2.58.0.1");
        EXPECT_TRUE(rxtest::ReadFile(r2 + "/drivers/w32x86/3/RUVA6U2.DLL") == built)
            << "the changed library was installed";
    }
}

// The staging's kept package changed and its server giving a package that
// does not pass either: the logon refuses the update, names why and the
// command that finishes it, installs nothing of it and leaves it waiting.
// Once the server gives the signed package again, that command run as the
// person reads it finishes the update with the package's driver.
TEST_F(UpdateFiles, AStagedUpdateWhoseDownloadCannotPassWaitsForTheCommandItNames) {
    RX_NEED_INTERPRETER();
    const std::string r = root_.path();
    const std::string staging = FromWizardUpdate(r);
    if (staging.empty() || HasFatalFailure()) return;
    const std::string built = rxtest::ReadFile(std::string(walk::kMedia) + "/Drivers/RXPCL/RUVA6U2.DLL");
    DamageFile(staging + "/Drivers/RXPCL/RUVA6U2.DLL", Damage::FlipMiddle);
    for (const auto& e : fs::directory_iterator(staging + "/Packages")) DamageFile(e.path().string(), Damage::FlipMiddle);
    if (HasFatalFailure()) return;
    // The server's package changed too, until the end of this test.
    const std::string served = walk::UpdateSource::Get().folder() + "/rxpcl.zip";
    const std::string good = rxtest::ReadFile(served);
    ASSERT_FALSE(good.empty()) << served;
    const PutBack restore{served, good};
    DamageFile(served, Damage::FlipMiddle);
    if (HasFatalFailure()) return;
    const walk::RunEnd refused = walk::RunIn(r, {}, walk::Logon());
    ExpectNoSignal(refused);
    // The command as the message gives it, to the end of its line.
    const std::string command = FinishCommand(refused.out);
    ASSERT_FALSE(command.empty()) << refused.out;
    EXPECT_TRUE(Contains(refused.out, "cannot be installed: its package " +
                                          walk::UpdateSource::Get().url().substr(
                                              0, walk::UpdateSource::Get().url().rfind('/') + 1) +
                                          "rxpcl.zip does not match the digest its signed Driver.ini gives (its kept "
                                          "copy changed, and it cannot be downloaded again: the server gives another "
                                          "file now)"))
        << refused.out;
    EXPECT_TRUE(Contains(refused.out, "Nothing of it was installed")) << refused.out;
    // The wizard removed the old driver before the restart: none is
    // installed until the update goes on.
    EXPECT_EQ(InstalledVersion(), "");
    EXPECT_TRUE(fs::exists(staging + "/Restart.dat")) << "the update does not wait any more";
    for (const auto& e : fs::directory_iterator(staging + "/Packages"))
        EXPECT_NE(e.path().filename().string().rfind(".rxtmp-", 0), 0u) << "a download's temporary was left: " << e.path();
    rxtest::WriteFile(served, good);
    const Outcome finished = RunAsTyped(r, command);
    EXPECT_EQ(finished.code, 0) << command << "\n" << finished.out;
    EXPECT_TRUE(Contains(finished.out, "did not match its digest: it was downloaded again from ")) << finished.out;
    EXPECT_EQ(InstalledVersion(), "2.58.0.1");
    EXPECT_TRUE(rxtest::ReadFile(r + "/drivers/w32x86/3/RUVA6U2.DLL") == built) << "the changed library was installed";
    EXPECT_FALSE(fs::exists(staging)) << "the finished update's staging stayed";
}

namespace {

// What the staging of Setup's update kept of its download, changed so that
// it can no longer be checked.
struct KeptChange {
    const char* name;
    const char* what;
    void (*change)(const std::string& staging);
};

void PrintTo(const KeptChange& c, std::ostream* os) { *os << c.what; }

const KeptChange kKeptChanges[] = {
    {"DriverIni", "its Driver.ini written over in place",
     [](const std::string& s) { DamageFile(s + "/Drivers/Driver.ini", Damage::FlipMiddle); }},
    {"Signature", "its Driver.ini's signature written over in place",
     [](const std::string& s) { DamageFile(s + "/Drivers/Driver.ini.sig", Damage::FlipStart); }},
    {"Package", "its kept package removed",
     [](const std::string& s) {
         for (const auto& e : fs::directory_iterator(s + "/Packages")) fs::remove(e.path());
     }},
    {"Packages", "its folder of kept packages removed", [](const std::string& s) { fs::remove_all(s + "/Packages"); }},
};

// Setup's update finished at the logon from its staging with its library
// written over in place as well: the driver installed is the package's.
void ExpectThePackagesDriverInstalled(const std::string& r, const std::string& staging) {
    const std::string built = rxtest::ReadFile(std::string(walk::kMedia) + "/Drivers/RXPCL/RUVA6U2.DLL");
    EXPECT_EQ(InstalledVersion(), "2.58.0.1");
    EXPECT_TRUE(rxtest::ReadFile(r + "/drivers/w32x86/3/RUVA6U2.DLL") == built) << "the changed library was installed";
    for (const char* left : {"DriversDownloaded", "PackagesDownloaded", "DriversReplaced"})
        EXPECT_FALSE(fs::exists(staging + "/" + left)) << "the download again left " << left;
    const walk::RunEnd printed = Through(Door::Printer, r);
    ExpectNoSignal(printed);
    ASSERT_EQ(printed.code, 0) << printed.out;
    ExpectPrintedJob(r + "/lpt1.prn");
}

}  // namespace

// The staging of Setup's update with what it kept of its download changed
// so that it cannot be checked (the Driver.ini or its signature written
// over, the kept package or the whole folder of them removed), and a staged
// library written over too: the logon downloads the driver again from
// Setup's update source, checked as the first download was, says so and
// installs it. (Before, the logon refused the update with no way back, and
// the person was left without a driver: the wizard removed the old one
// before the restart.)
class StagedDownloadChanged : public ::testing::TestWithParam<KeptChange> {
protected:
    rxtest::TempRoot root_;
};

TEST_P(StagedDownloadChanged, IsDownloadedAgainFromSetupsSource) {
    RX_NEED_INTERPRETER();
    // The wizard's media names the signed Driver.ini with the clients'
    // packages as its update source.
    const std::string source = walk::UpdateSource::Get().url(true);
    ASSERT_FALSE(source.empty()) << "the loopback update source did not start";
    const std::string r = root_.path();
    const std::string staging = FromWizardUpdate(r);
    if (staging.empty() || HasFatalFailure()) return;
    DamageFile(staging + "/Drivers/RXPCL/RUVA6U2.DLL", Damage::FlipMiddle);
    GetParam().change(staging);
    if (HasFatalFailure()) return;
    const walk::RunEnd logon = walk::RunIn(r, {}, walk::Logon());
    ExpectNoSignal(logon);
    EXPECT_EQ(logon.code, 0) << logon.out;
    EXPECT_TRUE(Contains(logon.out, "could not be used as it was (")) << logon.out;
    EXPECT_TRUE(Contains(logon.out, "): it was downloaded again from " + source)) << logon.out;
    ExpectThePackagesDriverInstalled(r, staging);
}

std::string KeptChangeName(const ::testing::TestParamInfo<KeptChange>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Kept, StagedDownloadChanged, ::testing::ValuesIn(kKeptChanges), KeptChangeName);

namespace {

// What the forger changes in the staging: a package whose library is
// changed (16 bytes flipped in its middle), named by its own digest, that
// digest in the staged Driver.ini, the staged library the package's, and
// the Driver.ini signed with the forger's own key pair, whose public half
// takes the place of the staging's UpdateKey.pem. Run as
// python3 SCRIPT STAGING FORGEDLIB.
constexpr char kForgePackage[] = R"(import hashlib, os, sys, zipfile
staging, kept = sys.argv[1], sys.argv[2]
packages = os.path.join(staging, 'Packages')
ini_path = os.path.join(staging, 'Drivers', 'Driver.ini')
ini = open(ini_path, 'rb').read()
forged = False
for name in sorted(os.listdir(packages)):
    path = os.path.join(packages, name)
    with zipfile.ZipFile(path) as z:
        members = [(i, z.read(i.filename)) for i in z.infolist()]
    if not any(i.filename.upper().endswith('RUVA6U2.DLL') for i, _ in members):
        continue
    with zipfile.ZipFile(path + '.forged', 'w', zipfile.ZIP_DEFLATED) as z:
        for i, data in members:
            if i.filename.upper().endswith('RUVA6U2.DLL'):
                mid = len(data) // 2
                data = data[:mid] + bytes(b ^ 0xFF for b in data[mid:mid + 16]) + data[mid + 16:]
                open(os.path.join(staging, 'Drivers', *i.filename.split('/')), 'wb').write(data)
                open(kept, 'wb').write(data)
            z.writestr(i, data)
    digest = hashlib.sha256(open(path + '.forged', 'rb').read()).hexdigest()
    os.remove(path)
    os.rename(path + '.forged', os.path.join(packages, digest))
    ini = ini.replace(name.encode(), digest.encode()).replace(name.upper().encode(), digest.upper().encode())
    forged = True
open(ini_path, 'wb').write(ini)
sys.exit(0 if forged else 1)
)";

// The staging of Setup's update forged with a key pair of the forger's own;
// the forged library's bytes. The forged staging passes a check with the
// staging's own UpdateKey.pem, which is of another size than the staged
// one (a line longer), as a file put in a program's place on purpose.
std::string ForgeStaging(const std::string& staging, const std::string& work) {
    const std::string script = work + "/forge.py", lib = work + "/forged.dll", key = work + "/forger.key";
    rxtest::WriteFile(script, kForgePackage);
    EXPECT_TRUE(fs::exists(staging + "/UpdateKey.pem")) << "the staging holds no UpdateKey.pem";
    const Outcome forged = Shell(rxinstalltest::Python() + " " + walk::Quote(script) + " " + walk::Quote(staging) +
                                 " " + walk::Quote(lib));
    EXPECT_EQ(forged.code, 0) << "no package of the staging holds the library:\n" << forged.out;
    const std::string ini = walk::Quote(staging + "/Drivers/Driver.ini");
    const std::string sig = walk::Quote(staging + "/Drivers/Driver.ini.sig");
    const std::string pem = walk::Quote(staging + "/UpdateKey.pem");
    const Outcome signedIni = Shell("openssl genpkey -algorithm ed25519 -out " + walk::Quote(key) +
                                    " && openssl pkey -in " + walk::Quote(key) + " -pubout -out " + pem +
                                    " && echo >> " + pem +
                                    " && openssl pkeyutl -sign -rawin -inkey " + walk::Quote(key) + " -in " + ini +
                                    " -out " + sig + " && openssl pkeyutl -verify -pubin -inkey " + pem +
                                    " -rawin -in " + ini + " -sigfile " + sig);
    EXPECT_EQ(signedIni.code, 0) << signedIni.out;
    return rxtest::ReadFile(lib);
}

// The staging as Setup left it, or forged; and whether the server gives
// the signed package meanwhile.
struct StagedKeyCase {
    const char* name;
    bool forged;
    bool serverChanged;
};

void PrintTo(const StagedKeyCase& c, std::ostream* os) { *os << c.name; }

const StagedKeyCase kStagedKeyCases[] = {
    {"Genuine", false, false},
    {"ForgedKeyPair", true, false},
    {"ForgedKeyPairServerChanged", true, true},
};

std::string StagedKeyCaseName(const ::testing::TestParamInfo<StagedKeyCase>& info) { return info.param.name; }

}  // namespace

// The staged download is checked at the logon with the key it passed with
// when Setup staged it, which the installer keeps outside the staging,
// never with the staging's own UpdateKey.pem: a staging whose UpdateKey.pem,
// Driver.ini and signature were replaced by a forger's own key pair (with a
// changed library and its package) is refused, named ("is not the signed
// one"), and nothing of it is installed: the driver is downloaded again from
// Setup's source; a server that gives a changed package meanwhile leaves the
// update waiting for the command the logon names, which finishes it once
// the server gives the signed package again. The genuine staging passes.
// (Before, the forged staging passed its check and its library was
// installed.)
class StagedDownloadKey : public ::testing::TestWithParam<StagedKeyCase> {
protected:
    rxtest::TempRoot root_;
};

TEST_P(StagedDownloadKey, IsTheOneItPassedWithWhenStaged) {
    RX_NEED_INTERPRETER();
    const StagedKeyCase& c = GetParam();
    const std::string source = walk::UpdateSource::Get().url(true);
    ASSERT_FALSE(source.empty()) << "the loopback update source did not start";
    const std::string r = root_.path();
    const std::string staging = FromWizardUpdate(r);
    if (staging.empty() || HasFatalFailure()) return;
    const std::string keptKey = r + "/installer/update-keys/" + fs::path(staging).filename().string() + ".pem";
    ASSERT_TRUE(rxtest::ReadFile(keptKey) == rxtest::ReadFile(walk::WizardMedia() + "/UpdateKey.pem"))
        << "the key the download passed with was not kept as " << keptKey;
    const std::string built = rxtest::ReadFile(std::string(walk::kMedia) + "/Drivers/RXPCL/RUVA6U2.DLL");
    std::string forgedLib;
    if (c.forged) {
        const std::string work = r + "/forger";
        fs::create_directories(work);
        forgedLib = ForgeStaging(staging, work);
        if (HasFailure()) return;
        ASSERT_FALSE(forgedLib.empty());
        ASSERT_TRUE(forgedLib != built);
    }
    const std::string served = walk::UpdateSource::Get().folder() + "/rxpcl.zip";
    const std::string good = rxtest::ReadFile(served);
    ASSERT_FALSE(good.empty()) << served;
    const PutBack restore{served, good};
    if (c.serverChanged) DamageFile(served, Damage::FlipMiddle);
    if (HasFatalFailure()) return;
    const walk::RunEnd logon = walk::RunIn(r, {}, walk::Logon());
    ExpectNoSignal(logon);
    const std::string installedLib = r + "/drivers/w32x86/3/RUVA6U2.DLL";
    if (c.forged) {
        EXPECT_TRUE(Contains(logon.out, "\\Drivers\\Driver.ini) is not the signed one: the signature of the "
                                        "downloaded Driver.ini does not match"))
            << logon.out;
        EXPECT_FALSE(fs::exists(installedLib) && rxtest::ReadFile(installedLib) == forgedLib)
            << "the forger's library was installed:\n"
            << logon.out;
    } else {
        EXPECT_FALSE(Contains(logon.out, "is not the signed one")) << logon.out;
    }
    if (c.serverChanged) {
        EXPECT_NE(logon.code, 0) << logon.out;
        EXPECT_TRUE(Contains(logon.out, "Nothing of it was installed")) << logon.out;
        EXPECT_EQ(InstalledVersion(), "");
        EXPECT_TRUE(fs::exists(staging + "/Restart.dat")) << "the update does not wait any more";
        EXPECT_TRUE(fs::exists(keptKey)) << "the waiting update's key went";
        const std::string command = FinishCommand(logon.out);
        ASSERT_FALSE(command.empty()) << logon.out;
        rxtest::WriteFile(served, good);
        const Outcome finished = RunAsTyped(r, command);
        EXPECT_EQ(finished.code, 0) << command << "\n" << finished.out;
        EXPECT_TRUE(Contains(finished.out, "): it was downloaded again from " + source)) << finished.out;
    } else {
        EXPECT_EQ(logon.code, 0) << logon.out;
        if (c.forged) EXPECT_TRUE(Contains(logon.out, "): it was downloaded again from " + source)) << logon.out;
    }
    EXPECT_EQ(InstalledVersion(), "2.58.0.1");
    EXPECT_TRUE(rxtest::ReadFile(installedLib) == built) << "the installed library is not the signed package's";
    EXPECT_FALSE(fs::exists(staging)) << "the finished update's staging stayed";
    EXPECT_FALSE(fs::exists(keptKey)) << "the finished update's kept key stayed";
    const walk::RunEnd printed = Through(Door::Printer, r);
    ExpectNoSignal(printed);
    ASSERT_EQ(printed.code, 0) << printed.out;
    ExpectPrintedJob(r + "/lpt1.prn");
}

INSTANTIATE_TEST_SUITE_P(Staged, StagedDownloadKey, ::testing::ValuesIn(kStagedKeyCases), StagedKeyCaseName);

// The same with the server giving a changed package meanwhile: the logon
// refuses the update, says why, installs nothing of it and names the
// command that finishes it; that command, run as the message gives it once
// the server gives the signed package again, downloads the driver again and
// installs it.
TEST_F(UpdateFiles, AStagedDownloadThatCannotBeCheckedNorDownloadedAgainWaitsForTheCommandItNames) {
    RX_NEED_INTERPRETER();
    // The wizard's media names the signed Driver.ini with the clients'
    // packages as its update source.
    const std::string source = walk::UpdateSource::Get().url(true);
    ASSERT_FALSE(source.empty()) << "the loopback update source did not start";
    const std::string r = root_.path();
    const std::string staging = FromWizardUpdate(r);
    if (staging.empty() || HasFatalFailure()) return;
    DamageFile(staging + "/Drivers/RXPCL/RUVA6U2.DLL", Damage::FlipMiddle);
    DamageFile(staging + "/Drivers/Driver.ini.sig", Damage::FlipStart);
    if (HasFatalFailure()) return;
    const std::string served = walk::UpdateSource::Get().folder() + "/rxpcl.zip";
    const std::string good = rxtest::ReadFile(served);
    ASSERT_FALSE(good.empty()) << served;
    const PutBack restore{served, good};
    DamageFile(served, Damage::FlipMiddle);
    if (HasFatalFailure()) return;
    const walk::RunEnd refused = walk::RunIn(r, {}, walk::Logon());
    ExpectNoSignal(refused);
    EXPECT_NE(refused.code, 0) << refused.out;
    EXPECT_TRUE(Contains(refused.out, "is not the signed one")) << refused.out;
    EXPECT_TRUE(Contains(refused.out, "; downloaded again from " + source + ", it does not pass either: the package ")) << refused.out;
    EXPECT_TRUE(Contains(refused.out, "Nothing of it was installed")) << refused.out;
    EXPECT_EQ(InstalledVersion(), "");
    EXPECT_TRUE(fs::exists(staging + "/Restart.dat")) << "the update does not wait any more";
    for (const char* left : {"DriversDownloaded", "PackagesDownloaded", "DriversReplaced"})
        EXPECT_FALSE(fs::exists(staging + "/" + left)) << "the refused download left " << left;
    const std::string command = FinishCommand(refused.out);
    ASSERT_FALSE(command.empty()) << refused.out;
    rxtest::WriteFile(served, good);
    const Outcome finished = RunAsTyped(r, command);
    EXPECT_EQ(finished.code, 0) << command << "\n" << finished.out;
    EXPECT_TRUE(Contains(finished.out, "): it was downloaded again from " + source)) << finished.out;
    const std::string built = rxtest::ReadFile(std::string(walk::kMedia) + "/Drivers/RXPCL/RUVA6U2.DLL");
    EXPECT_EQ(InstalledVersion(), "2.58.0.1");
    EXPECT_TRUE(rxtest::ReadFile(r + "/drivers/w32x86/3/RUVA6U2.DLL") == built) << "the changed library was installed";
    EXPECT_FALSE(fs::exists(staging)) << "the finished update's staging stayed";
}

namespace {

// What the staging of Setup's update lost of its own files after the
// update removed the old driver, and what the logon says as it goes on.
// The media Setup ran from as the staging noted it, when the logon comes.
enum class MediaThen { Present, Gone, Differs };

struct StagingLoss {
    const char* name;
    const char* what;
    void (*change)(const std::string& staging);
    // What the logon says of it, after the staging's Windows path.
    const char* said;
    // Where the logon says the lost file came from, or how it went on.
    const char* taken = nullptr;
    // The file it lost, what became of the media meanwhile, and whether the
    // installed Setup's folder holds another file of that name too.
    const char* lost = nullptr;
    MediaThen media = MediaThen::Present;
    bool installedToo = false;
    // Finished before any logon by the command a door names, as it names it.
    bool byNamedCommand = false;
    // With no whole copy of its staged Setup left anywhere, the way on the
    // doors name that is taken: the printers installed from the staging, or
    // the media put back where it was and the logon run again.
    // Or, with a whole copy left, the update finished by a door that
    // prints, which takes the file again first.
    enum Road { None, FromStaging, MediaBack, ByRxprint } road = None;
    // Finished before any logon by Setup started again from the media, asked
    // on its menu to finish the update now.
    bool bySetup = false;
};

void PrintTo(const StagingLoss& c, std::ostream* os) { *os << c.what; }

// The printers' settings files the staging holds ("UPI....ini").
std::vector<std::string> SettingsFiles(const std::string& staging) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(staging))
        if (e.path().filename().string().rfind("UPI0", 0) == 0) files.push_back(e.path().string());
    return files;
}

const StagingLoss kStagingLosses[] = {
    {"SetupIni", "its Setup.ini removed", [](const std::string& s) { fs::remove(s + "/Setup.ini"); },
     "\\Setup.ini of the driver update staged in ",
     " was missing: it was taken again from the media Setup ran from ("},
    {"Parvex", "its Parvex.exe removed", [](const std::string& s) { fs::remove(s + "/Parvex.exe"); },
     "\\Parvex.exe of the driver update staged in ",
     " was missing: it was taken again from the media Setup ran from ("},
    {"SetupExe", "its Setup.exe cut to half its size",
     [](const std::string& s) { DamageFile(s + "/Setup.exe", Damage::Cut); },
     "\\Setup.exe of the driver update staged in ",
     " was cut short: it was taken again from the media Setup ran from ("},
    // Bytes changed in place, its size and time kept: the staged Setup no
    // program any more, which failed the same at every logon.
    {"SetupExeChanged", "its Setup.exe with 16 bytes flipped at its start",
     [](const std::string& s) { DamageFile(s + "/Setup.exe", Damage::FlipStart); },
     "\\Setup.exe of the driver update staged in ",
     " was changed in place: it was taken again from the media Setup ran from ("},
    {"Settings", "its printers' settings files cut to half their size",
     [](const std::string& s) {
         const std::vector<std::string> files = SettingsFiles(s);
         ASSERT_FALSE(files.empty()) << "no printer's settings were saved";
         for (const std::string& f : files) DamageFile(f, Damage::Cut);
     },
     " holds "},
    // The media is gone too (removed, a disc taken out), or holds another
    // file of that name now: the installed Setup's folder holds the very
    // file staged (the same Setup), or, where it holds another too, the
    // note's own copy of a small file serves, and the uninstaller program
    // that only starts the staged Setup is not needed.
    {"SetupIniMediaGone", "its Setup.ini removed, and the media gone",
     [](const std::string& s) { fs::remove(s + "/Setup.ini"); }, "\\Setup.ini of the driver update staged in ",
     " was missing: it was taken again from the installed Setup's folder (", "Setup.ini", MediaThen::Gone},
    {"ParvexMediaGone", "its Parvex.exe removed, and the media gone",
     [](const std::string& s) { fs::remove(s + "/Parvex.exe"); }, "\\Parvex.exe of the driver update staged in ",
     " was missing: it was taken again from the installed Setup's folder (", "Parvex.exe", MediaThen::Gone},
    {"SetupExeMediaGone", "its Setup.exe cut to half its size, and the media gone",
     [](const std::string& s) { DamageFile(s + "/Setup.exe", Damage::Cut); },
     "\\Setup.exe of the driver update staged in ",
     " was cut short: it was taken again from the installed Setup's folder (", "Setup.exe", MediaThen::Gone},
    // Setup started from the media before the logon and closed at its menu
    // (not finishing the update) keeps the installed Setup's folder: the
    // waiting update is no uninstall cut short.
    {"SetupExeMediaGoneAfterSetup",
     "Setup started and closed at its menu, its Setup.exe cut to half its size, and the media gone",
     [](const std::string& s) {
         const std::string root = fs::path(s).parent_path().parent_path().string();
         const walk::RunEnd menu = walk::RunIn(root, {}, walk::Wizard("click 1006\nclick 1143\nno\n"));
         EXPECT_TRUE(Contains(menu.out, "Do you want to finish it now?")) << menu.out;
         DamageFile(s + "/Setup.exe", Damage::Cut);
     },
     "\\Setup.exe of the driver update staged in ",
     " was cut short: it was taken again from the installed Setup's folder (", "Setup.exe", MediaThen::Gone},
    {"SetupIniMediaDiffers", "its Setup.ini removed, and the media's and the installed Setup's copies others",
     [](const std::string& s) { fs::remove(s + "/Setup.ini"); }, "\\Setup.ini of the driver update staged in ",
     " was missing: it was taken again from the copy the staging's note ", "Setup.ini", MediaThen::Differs, true},
    {"ParvexMediaDiffers", "its Parvex.exe removed, and the media's and the installed Setup's copies others",
     [](const std::string& s) { fs::remove(s + "/Parvex.exe"); }, "\\Parvex.exe of the driver update staged in ",
     " was missing, and neither the media Setup ran from (", "Parvex.exe", MediaThen::Differs, true},
    {"ParvexByTheNamedCommand", "its Parvex.exe removed, the media's and the installed Setup's copies others, and "
                                "the update finished by the command a door names",
     [](const std::string& s) { fs::remove(s + "/Parvex.exe"); }, "", "", "Parvex.exe", MediaThen::Differs, true,
     true},
    // The staging's note cut in the middle of a program file's check: the
    // whole file is not taken for one changed.
    {"NoteCut", "its note cut in the middle of Setup.exe's check",
     [](const std::string& s) {
         const std::string note = s + "/Continuation.txt", text = rxtest::ReadFile(note);
         const size_t line = text.find("\nProgram=Setup.exe\t");
         ASSERT_NE(line, std::string::npos) << text;
         const size_t check = text.find('\t', text.find('\t', line) + 1);
         ASSERT_NE(check, std::string::npos) << text;
         rxtest::WriteFile(note, text.substr(0, check + 9));
     },
     ""},
    // Setup started again from its media and asked to finish the update
    // now: it takes the lost file again before it starts the staged Setup.
    {"ParvexBySetup", "its Parvex.exe removed, and the update finished by Setup when asked on its menu",
     [](const std::string& s) { fs::remove(s + "/Parvex.exe"); }, "\\Parvex.exe of the driver update staged in ",
     " was missing: it was taken again from the media Setup ran from (", nullptr, MediaThen::Present, false, false,
     StagingLoss::None, true},
    {"SetupExeMediaDiffers", "its Setup.exe cut to half its size, and the media's copy another",
     [](const std::string& s) { DamageFile(s + "/Setup.exe", Damage::Cut); },
     "\\Setup.exe of the driver update staged in ",
     " was cut short: it was taken again from the installed Setup's folder (", "Setup.exe", MediaThen::Differs},
    // No whole copy of its Setup.exe anywhere (the media gone, the
    // installed Setup's another): every door names the ways that work.
    {"SetupExeNoCopy", "its Setup.exe cut to half its size, the media gone, and the installed Setup's copy another",
     [](const std::string& s) { DamageFile(s + "/Setup.exe", Damage::Cut); }, " is cut short", "", "Setup.exe",
     MediaThen::Gone, true, false, StagingLoss::FromStaging},
    {"SetupExeMissingNoCopy", "its Setup.exe removed, the media gone, and the installed Setup's copy another",
     [](const std::string& s) { fs::remove(s + "/Setup.exe"); }, " is missing", "", "Setup.exe", MediaThen::Gone,
     true, false, StagingLoss::FromStaging},
    {"SetupExeChangedNoCopy",
     "its Setup.exe with 16 bytes flipped at its start, the media gone, and the installed Setup's copy another",
     [](const std::string& s) { DamageFile(s + "/Setup.exe", Damage::FlipStart); },
     " is changed in place (not the bytes staged)", "",
     "Setup.exe", MediaThen::Gone, true, false, StagingLoss::FromStaging},
    {"SetupExeByRxprint", "its Setup.exe cut to half its size, and the update finished by rxprint",
     [](const std::string& s) { DamageFile(s + "/Setup.exe", Damage::Cut); },
     "\\Setup.exe of the driver update staged in ",
     " was cut short: it was taken again from the media Setup ran from (", "Setup.exe", MediaThen::Present, false,
     false, StagingLoss::ByRxprint},
    {"SetupExeMediaPutBack", "its Setup.exe cut to half its size, the media gone and then put back in its place",
     [](const std::string& s) { DamageFile(s + "/Setup.exe", Damage::Cut); }, " is cut short",
     " was cut short: it was taken again from the media Setup ran from (", "Setup.exe", MediaThen::Gone, true, false,
     StagingLoss::MediaBack},
};

// The staging's note made to name, as the media Setup ran from, a folder of
// the root's own: none (the media gone), or one whose copy of the lost file
// is another than the one staged.
void MediaBecomes(const std::string& r, const std::string& staging, const StagingLoss& loss) {
    if (loss.media == MediaThen::Present) return;
    const std::string folder = r + "/media-then";
    if (loss.media == MediaThen::Differs) {
        fs::create_directories(folder);
        const std::string copy = folder + "/" + loss.lost;
        fs::copy_file(walk::WizardMedia() + "/" + loss.lost, copy);
        DamageFile(copy, Damage::FlipMiddle);
    }
    if (loss.installedToo) {
        const std::string installed = r + "/drive_c/Program Files/VARSEL TORDANE/Printer Setup/" + loss.lost;
        ASSERT_TRUE(fs::exists(installed)) << "the installed Setup's folder holds no " << loss.lost;
        DamageFile(installed, Damage::FlipMiddle);
    }
    const std::string note = staging + "/Continuation.txt";
    std::string text = rxtest::ReadFile(note);
    const size_t at = text.find("\r\nMedia=");
    ASSERT_NE(at, std::string::npos) << "the staging's note names no media:\n" << text;
    std::string windows = "Z:" + folder;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    text.replace(at + 8, text.find("\r\n", at + 2) - at - 8, windows);
    rxtest::WriteFile(note, text);
}

std::string LossName(const ::testing::TestParamInfo<StagingLoss>& info) { return info.param.name; }

// The commands a message names after "without that media, ...:", each
// "/.../rxinstall install ..." (rxinstall by its path) up to its " (the
// printer".
std::vector<std::string> InstallsNamed(const std::string& out) {
    std::vector<std::string> commands;
    const std::string lead = walk::RxinstallTyped() + " install --media ";
    for (size_t at = out.find(lead); at != std::string::npos; at = out.find(lead, at + 1)) {
        const size_t end = out.find(" (the printer", at);
        if (end == std::string::npos || out.find('\n', at) < end) continue;
        commands.push_back(out.substr(at, end - at));
    }
    return commands;
}

// The staging's Setup.exe lost with no whole copy left: the logon, at every
// logon, and each door that would start it say so and name the ways that
// work, never the continuation that fails, and start nothing; then the way
// the row takes, as the message gives it.
void TakeTheNamedRoad(const std::string& r, const std::string& staging, const std::string& windows,
                      const StagingLoss& loss) {
    const std::string lost = "its staged Setup " + windows + "\\Setup.exe" + loss.said +
                             ", and no whole copy of it is left, so the update cannot go on by itself. Put back the "
                             "media Setup ran from (Z:" +
                             [&] {
                                 std::string w = r + "/media-then";
                                 std::replace(w.begin(), w.end(), '/', '\\');
                                 return w;
                             }() +
                             ", its Setup.ini dated ";
    const std::string road = walk::RxinstallTyped() + " install --media " + staging + " --printer LPT1: --settings " + staging +
                             " (the printer " + walk::kPrinter + "); the printer RX PCL 5e Printer printed to ";
    for (int logon = 0; logon < 2; ++logon) {
        SCOPED_TRACE(logon ? "the logon after" : "the first logon");
        const walk::RunEnd end = walk::RunIn(r, {}, walk::Logon());
        ExpectNoSignal(end);
        EXPECT_EQ(end.code, 1) << end.out;
        EXPECT_TRUE(Contains(end.out, "rxlogon: !1: the driver update it continues did not go on: " + lost))
            << end.out;
        EXPECT_TRUE(Contains(end.out, road)) << end.out;
        EXPECT_FALSE(Contains(end.out, "finish it now with")) << end.out;
        EXPECT_FALSE(Contains(end.out, "Parvex:")) << "the continuation was started:\n" << end.out;
    }
    // No driver, no printer until a way is taken; the doors name the same.
    EXPECT_EQ(InstalledVersion(), "");
    const Outcome listed = RxInstall({"list"});
    EXPECT_EQ(listed.code, 0) << listed.out;
    EXPECT_TRUE(Contains(listed.out, "did not finish: " + lost)) << listed.out;
    for (Door d : {Door::Install, Door::Update, Door::Printer}) {
        SCOPED_TRACE(NameOf(d));
        const walk::RunEnd end = Through(d, r);
        ExpectNoSignal(end);
        EXPECT_EQ(end.code, 1) << end.out;
        EXPECT_TRUE(Contains(end.out, lost)) << end.out;
        EXPECT_TRUE(Contains(end.out, road)) << end.out;
        EXPECT_FALSE(Contains(end.out, "finish it now with")) << end.out;
        EXPECT_FALSE(Contains(end.out, "Parvex:")) << "the continuation was started:\n" << end.out;
    }
    if (loss.road == StagingLoss::MediaBack) {
        // The media put back where the message says it was: the next logon
        // takes the file from it and the update goes on to its end.
        fs::create_directories(r + "/media-then");
        ASSERT_EQ(Shell("cp -a " + walk::Quote(walk::WizardMedia()) + "/. " + walk::Quote(r + "/media-then")).code, 0);
        const walk::RunEnd end = walk::RunIn(r, {}, walk::Logon());
        ExpectNoSignal(end);
        EXPECT_EQ(end.code, 0) << end.out;
        EXPECT_TRUE(Contains(end.out, "!1: the file " + windows + "\\Setup.exe of the driver update staged in " +
                                          windows + loss.taken))
            << end.out;
        return;
    }
    // Each printer installed from the staging, as the message gives it.
    const std::vector<std::string> commands = InstallsNamed(listed.out);
    ASSERT_EQ(commands.size(), 1u) << listed.out;
    const Outcome installed = RunAsTyped(r, commands[0]);
    EXPECT_EQ(installed.code, 0) << commands[0] << "\n" << installed.out;
    EXPECT_TRUE(Contains(installed.out, "settings\t" + std::string(walk::kPrinter) + "\trestored")) << installed.out;
    EXPECT_TRUE(Contains(installed.out, "ended the driver update that Setup began")) << installed.out;
    EXPECT_TRUE(fs::exists(r + "/temp/KeptUpdateSettings/UPIINFO.DAT")) << "the saved settings of rxprint's own "
                                                                          "printer were not kept";
    // rxprint's own printer, which prints to a file, is made again by rxprint.
    const walk::RunEnd own = Through(Door::OwnPrinter, r);
    ExpectNoSignal(own);
    EXPECT_EQ(own.code, 0) << own.out;
    EXPECT_TRUE(Contains(RxInstall({"list"}).out, "printer\tRX PCL 5e Printer\t" + r + "/own.prn\tRXA PCL Driver"));
}

}  // namespace

// Setup's update waiting for the next logon whose staging lost a file of
// its own after the update removed the old driver: its Setup.ini or its
// Parvex.exe removed, its Setup.exe cut or changed in place, its printers'
// settings files cut. The logon (or Setup asked on its menu to finish the
// update) takes a lost, cut or changed program file again from the media
// Setup ran from (as the staging noted it) and the update goes on to its end; a
// printer whose settings file cannot be read comes back with the new
// driver's own settings, and the update ends all the same, saying so. The
// printers are installed and print, and nothing waits. With the media gone
// or holding another file, the installed Setup's folder serves when it holds
// the very file staged, else the note's own copy of a small file (Setup.ini);
// without the uninstaller program the staged Setup is started itself, by the
// logon or by the command a door names. With no whole copy of its Setup.exe
// left anywhere, the logon and every door start nothing and name two ways
// that work: the media put back (the logon after takes the file from it),
// or the printers installed from the staging with their saved settings,
// which ends the update on the driver it downloaded. (Before, the
// continuation failed at every logon, and the way on that every message
// named was that same continuation: the person was left without a driver.)
class StagingLost : public ::testing::TestWithParam<StagingLoss> {
protected:
    rxtest::TempRoot root_;
};

TEST_P(StagingLost, TheUpdateGoesOnToItsEnd) {
    RX_NEED_INTERPRETER();
    const std::string r = root_.path();
    const std::string staging = FromWizardUpdate(r);
    if (staging.empty() || HasFatalFailure()) return;
    const std::string windows = "C:\\WINDOWS\\Temp\\" + fs::path(staging).filename().string();
    GetParam().change(staging);
    if (HasFatalFailure()) return;
    MediaBecomes(r, staging, GetParam());
    if (HasFatalFailure()) return;
    if (GetParam().road == StagingLoss::ByRxprint) {
        const walk::RunEnd printed = Through(Door::Printer, r);
        ExpectNoSignal(printed);
        EXPECT_EQ(printed.code, 0) << printed.out;
        EXPECT_TRUE(Contains(printed.out, "the file " + windows + GetParam().said + windows + GetParam().taken))
            << printed.out;
        EXPECT_TRUE(Contains(printed.out, "finished the driver update that Setup began")) << printed.out;
    } else if (GetParam().road != StagingLoss::None) {
        TakeTheNamedRoad(r, staging, windows, GetParam());
        if (HasFatalFailure()) return;
    } else if (GetParam().byNamedCommand) {
        // A door names the staged Setup as the way on, not the program that
        // went; run as it names it, it finishes the update.
        const Outcome listed = RxInstall({"list"});
        const std::string command = FinishCommand(listed.out);
        ASSERT_FALSE(command.empty()) << listed.out;
        EXPECT_EQ(command.rfind(staging + "/Setup.exe ", 0), 0u) << command;
        const Outcome finished = RunAsTyped(r, command);
        EXPECT_EQ(finished.code, 0) << command << "\n" << finished.out;
    } else if (GetParam().bySetup) {
        // Licence, readme, then yes to the question of the update that did
        // not finish: Setup ends, and the staged Setup it started (which
        // waits for it) finishes the update; the run's output is read to
        // its end, the staged Setup's included.
        const walk::RunEnd setup = walk::RunIn(r, {}, walk::Wizard("click 1006\nclick 1143\nyes\n"));
        ExpectNoSignal(setup);
        EXPECT_EQ(setup.code, 0) << setup.out;
        EXPECT_TRUE(Contains(setup.out, "Do you want to finish it now?")) << setup.out;
        EXPECT_TRUE(Contains(setup.out, "the file " + windows + GetParam().said + windows + GetParam().taken))
            << setup.out;
        for (int i = 0; i < 120 && fs::exists(staging); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    } else {
        // A staged Setup.exe or Setup.ini not as staged, with a whole copy
        // left: the staged Setup started as it is would fail, so rxinstall
        // list names the file, where its copy is and rxlogon, which takes it
        // again first; not the continuation. That logon, run as named,
        // finishes the update.
        const std::string said = GetParam().said;
        if (Contains(said, "\\Setup.exe of") || Contains(said, "\\Setup.ini of")) {
            const Outcome listed = RxInstall({"list"});
            EXPECT_EQ(listed.code, 0) << listed.out;
            const std::string file = said.substr(0, said.find(" of the driver update"));
            const std::string how = Contains(GetParam().taken, "was missing")            ? " is missing"
                                    : Contains(GetParam().taken, "was changed in place") ? " is changed in place"
                                                                                          : " is cut short";
            const std::string where = GetParam().taken;
            EXPECT_TRUE(Contains(listed.out, "did not finish: its staged " + windows + file + how +
                                                 " (a whole copy is left in " +
                                                 where.substr(where.find("taken again from ") + 17)))
                << listed.out;
            EXPECT_TRUE(Contains(listed.out, ": the next logon takes it again before the update goes on, so run " +
                                                 rx::ShellWord(fs::weakly_canonical(RXLOGON_PATH).string()) +
                                                 " to finish it now\n"))
                << listed.out;
            EXPECT_FALSE(Contains(listed.out, "finish it now with")) << listed.out;
        }
        const walk::RunEnd logon = walk::RunIn(r, {}, walk::Logon());
        ExpectNoSignal(logon);
        EXPECT_EQ(logon.code, 0) << logon.out;
        if (std::string(GetParam().name) == "NoteCut") {
            EXPECT_FALSE(Contains(logon.out, "Setup.exe of the driver update staged in")) << logon.out;
        } else if (std::string(GetParam().name) == "Settings") {
            EXPECT_TRUE(Contains(logon.out, "were not restored: the settings file " + windows + "\\UPI")) << logon.out;
            EXPECT_TRUE(Contains(logon.out,
                                 "; it is back with the new driver and prints with the driver's own settings"))
                << logon.out;
        } else {
            EXPECT_TRUE(Contains(logon.out, "!1: the file " + windows + GetParam().said + windows + GetParam().taken))
                << logon.out;
        }
        if (std::string(GetParam().name) == "ParvexMediaDiffers")
            EXPECT_TRUE(Contains(logon.out, "!1: the continuation goes on without " + windows +
                                                "\\Parvex.exe, which only starts the staged Setup: " + windows +
                                                "\\Setup.exe /LANG:0409 Setup.ini was started itself"))
                << logon.out;
        EXPECT_FALSE(Contains(logon.out, "finish it now with")) << logon.out;
        EXPECT_FALSE(Contains(logon.out, "runs again at the next logon")) << logon.out;
    }
    EXPECT_FALSE(fs::exists(staging)) << "the finished update's staging stayed";
    const Outcome listed = RxInstall({"list"});
    EXPECT_TRUE(Contains(listed.out, "printer\t" + std::string(walk::kPrinter) + "\tLPT1:\tRXA PCL Driver"))
        << listed.out;
    EXPECT_FALSE(Contains(listed.out, "did not finish")) << listed.out;
    ExpectThePackagesDriverInstalled(r, staging);
    // Nothing waits for the next logon.
    const walk::RunEnd next = walk::RunIn(r, {}, walk::Logon());
    EXPECT_EQ(next.code, 0) << next.out;
    EXPECT_FALSE(Contains(next.out, "!1")) << next.out;
}

INSTANTIATE_TEST_SUITE_P(Staging, StagingLost, ::testing::ValuesIn(kStagingLosses), LossName);

namespace {

// Setup's update whose two staged programs are both lost with no whole copy
// left: its Setup.exe and the uninstaller program that starts it removed
// from the staging, the media Setup ran from gone, the installed Setup's
// copies others. Setup, started from another media (another build of it,
// in a language of the row), says on its menu which programs were lost and
// the ways on, asks nothing and starts nothing; then the row takes the way
// it names.
struct BothLost {
    const char* name;
    const char* lang;
    enum Road { MediaBack, FromStaging } road;
};

void PrintTo(const BothLost& c, std::ostream* os) { *os << c.name; }

const BothLost kBothLost[] = {
    {"MediaBackEnglish", "0409", BothLost::MediaBack},
    {"FromStagingJapanese", "0411", BothLost::FromStaging},
};

// Setup from a media folder of the root in the row's language, answering
// as typed; with RX_UI_PNG_DIR set, a picture of each screen is kept in
// its folder of the row.
walk::RunEnd SetupFrom(const std::string& r, const std::string& media, const char* lang, const std::string& typed,
                       const std::string& pictures) {
    std::vector<std::string> vars = {"RX_UI_RESPONDER=terminal"};
    if (const char* dir = std::getenv("RX_UI_PNG_DIR")) vars.push_back(std::string("RX_UI_PNG_DIR=") + dir + "/" + pictures);
    return walk::RunIn(r, {}, {media + "/Setup.exe", {std::string("/LANG:") + lang}, media, typed, vars});
}

// The lines of a message after "- NAME: " that are commands of rxinstall
// (by its path).
std::vector<std::string> ListedInstalls(const std::string& out) {
    std::vector<std::string> commands;
    const std::string lead = ": " + walk::RxinstallTyped() + " install --media ";
    for (size_t at = out.find(lead); at != std::string::npos; at = out.find(lead, at + 1)) {
        const size_t end = out.find('\n', at);
        commands.push_back(out.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2));
    }
    return commands;
}

// Both staged programs of Setup's waiting update lost with no whole copy
// left: its Setup.exe and Parvex.exe removed from the staging, the media
// Setup ran from gone, the installed Setup's copies others.
void LoseBothStagedPrograms(const std::string& r, const std::string& staging) {
    for (const char* program : {"Setup.exe", "Parvex.exe"}) ASSERT_TRUE(fs::remove(staging + "/" + program)) << program;
    StagingLoss gone{"", "", nullptr, "", nullptr, "Setup.exe", MediaThen::Gone, true};
    MediaBecomes(r, staging, gone);
    if (::testing::Test::HasFatalFailure()) return;
    DamageFile(r + "/drive_c/Program Files/VARSEL TORDANE/Printer Setup/Parvex.exe", Damage::FlipMiddle);
}

class StagedProgramsLost : public ::testing::TestWithParam<BothLost> {
protected:
    rxtest::TempRoot root_;
};

}  // namespace

TEST_P(StagedProgramsLost, SetupsMenuNamesThemAndTheWayOnItNamesWorks) {
    RX_NEED_INTERPRETER();
    const BothLost& row = GetParam();
    const std::string r = root_.path();
    const std::string staging = FromWizardUpdate(r);
    if (staging.empty() || HasFatalFailure()) return;
    const std::string windows = "C:\\WINDOWS\\Temp\\" + fs::path(staging).filename().string();
    LoseBothStagedPrograms(r, staging);
    if (HasFatalFailure()) return;
    // Another build of Setup and of the uninstaller program, on a media of
    // its own.
    const std::string other = r + "/other-media";
    fs::create_directories(other);
    ASSERT_EQ(Shell("cp -a " + walk::Quote(walk::WizardMedia()) + "/. " + walk::Quote(other)).code, 0);
    for (const char* program : {"Setup.exe", "Parvex.exe"})
        ASSERT_EQ(Shell("printf 'another build' >>" + walk::Quote(other + "/" + program)).code, 0);

    const walk::RunEnd menu = SetupFrom(r, other, row.lang, "click 1006\nclick 1143\nok\n", row.name);
    ExpectNoSignal(menu);
    const bool japanese = std::string(row.lang) == "0411";
    EXPECT_TRUE(Contains(menu.out, japanese ? "更新を完了するプログラムが更新のフォルダーから失われ"
                                            : "the programs that finish it are lost from the update's folder"))
        << menu.out;
    for (const char* program : {"\\Setup.exe", "\\Parvex.exe"})
        EXPECT_TRUE(Contains(menu.out, "- " + windows + program + "\n")) << program << "\n" << menu.out;
    std::string mediaThen = "Z:" + r + "/media-then";
    std::replace(mediaThen.begin(), mediaThen.end(), '/', '\\');
    EXPECT_TRUE(Contains(menu.out, "(" + mediaThen + ")")) << menu.out;
    EXPECT_TRUE(Contains(menu.out, "- RX PCL 5e Printer" + std::string(japanese ? " (" : ", which printed to ")))
        << menu.out;
    const std::vector<std::string> installs = ListedInstalls(menu.out);
    ASSERT_EQ(installs.size(), 1u) << menu.out;
    EXPECT_TRUE(Contains(menu.out, "- " + std::string(walk::kPrinter) + ": " + installs[0])) << menu.out;
    // Nothing is asked that would start what fails, and nothing started.
    EXPECT_FALSE(Contains(menu.out, japanese ? "今すぐ完了しますか" : "Do you want to finish it now?")) << menu.out;
    EXPECT_FALSE(Contains(menu.out, "Parvex:")) << menu.out;
    EXPECT_TRUE(fs::exists(staging + "/Restart.dat"));

    if (row.road == BothLost::MediaBack) {
        // The media put back where the message says: Setup started from
        // there asks to finish the update, takes both programs again from
        // it, and the staged Setup finishes the update.
        fs::create_directories(r + "/media-then");
        ASSERT_EQ(Shell("cp -a " + walk::Quote(walk::WizardMedia()) + "/. " + walk::Quote(r + "/media-then")).code, 0);
        const walk::RunEnd setup = SetupFrom(r, r + "/media-then", row.lang, "click 1006\nclick 1143\nyes\n",
                                             std::string(row.name) + "-back");
        ExpectNoSignal(setup);
        EXPECT_EQ(setup.code, 0) << setup.out;
        EXPECT_TRUE(Contains(setup.out, "Do you want to finish it now?")) << setup.out;
        for (const char* program : {"\\Setup.exe", "\\Parvex.exe"})
            EXPECT_TRUE(Contains(setup.out, "the file " + windows + program + " of the driver update staged in " +
                                                windows + " was missing: it was taken again from the media Setup ran "
                                                          "from ("))
                << program << "\n" << setup.out;
        for (int i = 0; i < 120 && fs::exists(staging); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    } else {
        // The printer installed from the staging by the command as the
        // message gives it, then rxprint's own printer made again.
        const Outcome installed = RunAsTyped(r, installs[0]);
        EXPECT_EQ(installed.code, 0) << installs[0] << "\n" << installed.out;
        EXPECT_TRUE(Contains(installed.out, "ended the driver update that Setup began")) << installed.out;
        const walk::RunEnd own = Through(Door::OwnPrinter, r);
        ExpectNoSignal(own);
        EXPECT_EQ(own.code, 0) << own.out;
        EXPECT_TRUE(Contains(RxInstall({"list"}).out, "printer\tRX PCL 5e Printer\t" + r + "/own.prn\tRXA PCL Driver"));
    }
    EXPECT_FALSE(fs::exists(staging)) << "the finished update's staging stayed";
    const Outcome listed = RxInstall({"list"});
    EXPECT_TRUE(Contains(listed.out, "printer\t" + std::string(walk::kPrinter) + "\tLPT1:\tRXA PCL Driver"))
        << listed.out;
    EXPECT_FALSE(Contains(listed.out, "did not finish")) << listed.out;
    ExpectThePackagesDriverInstalled(r, staging);
    const walk::RunEnd next = walk::RunIn(r, {}, walk::Logon());
    EXPECT_EQ(next.code, 0) << next.out;
    EXPECT_FALSE(Contains(next.out, "!1")) << next.out;
}

INSTANTIATE_TEST_SUITE_P(Staging, StagedProgramsLost, ::testing::ValuesIn(kBothLost),
                         [](const ::testing::TestParamInfo<BothLost>& i) { return std::string(i.param.name); });

// Stagings of updates that will not go on, beside Setup's update that
// waits: one that holds its record and no run-once entry continues (its
// update stopped before it removed anything), one that holds no record (its
// update ended, or stopped before it was staged whole), and one of Setup's
// own work folders. Each door whose sweep removes a staging says which went,
// and why, in its output: rxinstall, the continuation of the waiting update
// started by the command a door names (in its message too, when it shows
// one), and the logon; a work folder that held no staging goes without a
// word. (Before, every door removed them
// without a word.)
TEST_F(UpdateFiles, EachDoorNamesTheAbandonedStagingsItsSweepRemoved) {
    RX_NEED_INTERPRETER();
    const std::string r = root_.path();
    const std::string staging = FromWizardUpdate(r);
    if (staging.empty() || HasFatalFailure()) return;
    // A folder in the temporary folder with its owner file, which no run
    // holds; its Windows path.
    auto left = [&](const std::string& name, bool setup, bool record) {
        const std::string folder = r + "/temp/" + name;
        fs::create_directories(folder + "/LatestDriver");
        if (setup) rxtest::WriteFile(folder + "/Setup.ini", rxtest::ReadFile(walk::WizardMedia() + "/Setup.ini"));
        if (record) rxtest::WriteFile(folder + "/Restart.dat", "PRT:RXA PCL Driver!0409!Office!LPT1:\r\n");
        rxtest::WriteFile(folder + ".owner", "");
        return "C:\\WINDOWS\\Temp\\" + name;
    };
    const std::string stopped = "of a driver update was removed: its update had stopped before it removed anything "
                                "(no run-once entry continues it), so the driver and printers stay as they were";
    const std::string ended = "of a driver update was removed: it holds no record of an update to continue";
    struct Door {
        const char* name;
        std::function<std::string()> run;  // its output
        const char* prefix;
    };
    std::string command;
    const Door doors[] = {
        {"rxinstall list",
         [&] {
             const Outcome listed = RxInstall({"list"});
             command = FinishCommand(listed.out);
             return listed.out;
         },
         "rxinstall: "},
        {"the continuation by the command a door names",
         [&] {
             // Its printers' settings files cut: the continuation ends the
             // update and shows its message, which names the stagings
             // removed as well.
             for (const std::string& f : SettingsFiles(staging)) DamageFile(f, Damage::Cut);
             const Outcome finished = RunAsTyped(r, "RX_UI_RESPONDER=terminal " + command);
             EXPECT_EQ(finished.code, 0) << command << "\n" << finished.out;
             const size_t box = finished.out.find("[VARSEL TORDANE Printer Driver Setup] ");
             EXPECT_NE(box, std::string::npos) << finished.out;
             if (box != std::string::npos)
                 EXPECT_TRUE(Contains(finished.out.substr(box), "The staging C:\\WINDOWS\\Temp\\Quillet00000a01 " +
                                                                     stopped + "."))
                     << finished.out;
             return finished.out;
         },
         ""},
        {"rxlogon", [&] { return walk::RunIn(r, {}, walk::Logon()).out; }, "rxlogon: "},
    };
    for (size_t k = 0; k < std::size(doors); ++k) {
        SCOPED_TRACE(doors[k].name);
        const std::string tag = std::to_string(k);
        const std::string withRecord = left("Quillet00000a0" + tag, true, true);
        const std::string withoutRecord = left("Quillet00000b0" + tag, true, false);
        const std::string own = left("Quillet00000c0" + tag, false, false);
        const std::string out = doors[k].run();
        EXPECT_TRUE(Contains(out, doors[k].prefix + std::string("the staging ") + withRecord + " " + stopped + "\n"))
            << out;
        EXPECT_TRUE(Contains(out, doors[k].prefix + std::string("the staging ") + withoutRecord + " " + ended))
            << out;
        EXPECT_FALSE(Contains(out, own)) << out;
        for (const char* name : {"Quillet00000a0", "Quillet00000b0", "Quillet00000c0"})
            EXPECT_FALSE(fs::exists(r + "/temp/" + name + tag)) << name << tag;
        if (k == 0) ASSERT_FALSE(command.empty()) << out;
    }
    EXPECT_FALSE(fs::exists(staging)) << "the finished update's staging stayed";
}

namespace {

constexpr char16_t kUninstallEntry[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VARSEL TORDANE RX Printer Driver";

// A value of a key of the machine's registry; empty when there is none.
std::u16string MachineValue(const std::u16string& path, const char16_t* name) {
    HKEY k = nullptr;
    WCHAR buf[2048] = {};
    DWORD size = sizeof buf - 2, type = 0;
    const bool ok = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS &&
                    RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS;
    if (k) RegCloseKey(k);
    return ok ? std::u16string(buf) : std::u16string();
}

// The root of Setup's update that waits for the next logon, made once per
// process (its staging names this process's media) and copied; its
// staging, empty when none is found.
std::string FromStagedUpdate(const std::string& r) {
    const std::string prepared = walk::Prepared(
        "updatefiles-staged-xp", [](const std::string& p) { EXPECT_FALSE(FromWizardUpdate(p).empty()); }, false);
    if (prepared.empty()) {
        ADD_FAILURE() << "the staged update could not be prepared";
        return {};
    }
    EXPECT_EQ(Shell("cp -a " + walk::Quote(prepared) + "/. " + walk::Quote(r)).code, 0);
    rx::ResetStateRoot();
    rxtest::WriteFile(r + "/spooler.ini", "[Devices]\r\nLPT1:=" + r + "/lpt1.prn\r\n");
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(r + "/temp", ec))
        if (e.path().filename().string().rfind("Quillet", 0) == 0 && fs::exists(e.path() / "Restart.dat"))
            return e.path().string();
    ADD_FAILURE() << "no staging waits for the next logon";
    return {};
}

// Where a person stands after the staging road, and the door they take to
// remove the driver.
struct UninstallDoor {
    const char* name;
    // Setup's update waiting for the next logon (the old driver gone, its
    // printers to come back); or, its two staged programs lost with no whole
    // copy left, its printers installed from the staging as Setup's menu
    // names it (the install folder then holds no Setup program: it was only
    // staged).
    enum State { Waiting, FromStaging } state;
    // rxinstall's uninstall; Setup started from the media, its menu's
    // uninstall; the command of the uninstall entry, as the system runs it.
    enum Kind { Rxinstall, SetupsMenu, EntryCommand } kind;
};

void PrintTo(const UninstallDoor& d, std::ostream* os) { *os << d.name; }

const UninstallDoor kUninstallDoors[] = {
    {"WaitingRxinstall", UninstallDoor::Waiting, UninstallDoor::Rxinstall},
    {"FromStagingRxinstall", UninstallDoor::FromStaging, UninstallDoor::Rxinstall},
    {"FromStagingSetupsMenu", UninstallDoor::FromStaging, UninstallDoor::SetupsMenu},
    {"FromStagingEntryCommand", UninstallDoor::FromStaging, UninstallDoor::EntryCommand},
};

class UninstallAfterStaging : public ::testing::TestWithParam<UninstallDoor> {
protected:
    rxtest::TempRoot root_;
};

}  // namespace

// The driver removed through each door after the staging road: the
// uninstall ends with 0 and leaves nothing behind: no printer, no driver, no
// uninstall entry nor install folder, no staging, nothing for the next
// logon to run. The uninstall entry of printers installed from a staging
// that lost its Setup runs a program that is there: rxinstall's uninstall
// with the install folder as its media. (Before, it named the install
// folder's Setup.exe, which the staging could not give: it could not start,
// and the driver, its printer and the entry stayed.)
TEST_P(UninstallAfterStaging, LeavesNothingBehind) {
    RX_NEED_INTERPRETER();
    const UninstallDoor& door = GetParam();
    const std::string r = root_.path();
    const std::string staging = FromStagedUpdate(r);
    if (staging.empty() || HasFatalFailure()) return;
    const std::string installed = r + "/drive_c/Program Files/VARSEL TORDANE/Printer Setup";
    if (door.state == UninstallDoor::FromStaging) {
        LoseBothStagedPrograms(r, staging);
        if (HasFatalFailure()) return;
        const Outcome named = RxInstall({"list"});
        const std::vector<std::string> installs = InstallsNamed(named.out);
        ASSERT_EQ(installs.size(), 1u) << named.out;
        const Outcome back = RunAsTyped(r, installs[0]);
        ASSERT_EQ(back.code, 0) << installs[0] << "\n" << back.out;
        ASSERT_FALSE(fs::exists(staging)) << back.out;
        ASSERT_FALSE(fs::exists(installed + "/Setup.exe")) << "the install folder holds a Setup.exe";
        // The entry names a program that is there.
        const std::vector<std::u16string> words = rx::SplitCommandLine(MachineValue(kUninstallEntry, u"UninstallString"));
        ASSERT_FALSE(words.empty()) << "no uninstall entry";
        EXPECT_TRUE(fs::is_regular_file(rx::MapPath(std::u16string_view(words[0])))) << rx::ToUtf8(words[0]);
    }
    walk::RunEnd gone;
    switch (door.kind) {
    case UninstallDoor::Rxinstall: gone = walk::RunIn(r, {}, walk::Rx({"uninstall", "--media", walk::kMedia})); break;
    case UninstallDoor::SetupsMenu:
        gone = walk::RunIn(r, {}, walk::Wizard(std::string(walk::kWizardUninstall) + "ok\n"));
        break;
    case UninstallDoor::EntryCommand: {
        const std::vector<std::u16string> words = rx::SplitCommandLine(MachineValue(kUninstallEntry, u"UninstallString"));
        ASSERT_FALSE(words.empty()) << "no uninstall entry";
        walk::Run run{rx::MapPath(std::u16string_view(words[0])), {}, r, {}, {"RX_UI_RESPONDER=terminal"}};
        for (size_t i = 1; i < words.size(); ++i) run.args.push_back(rx::ToUtf8(words[i]));
        gone = walk::RunIn(r, {}, run);
        break;
    }
    }
    ExpectNoSignal(gone);
    EXPECT_EQ(gone.code, 0) << gone.out;
    const Outcome listed = RxInstall({"list"});
    EXPECT_FALSE(Contains(listed.out, "printer\t")) << listed.out;
    EXPECT_FALSE(Contains(listed.out, "driver\t")) << listed.out;
    EXPECT_FALSE(Contains(listed.out, "did not finish")) << listed.out;
    EXPECT_EQ(MachineValue(kUninstallEntry, u"UninstallString"), u"") << "the uninstall entry stayed";
    EXPECT_FALSE(fs::exists(installed)) << "the install folder stayed";
    EXPECT_FALSE(fs::exists(staging)) << "the staging stayed";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(r + "/temp", ec))
        EXPECT_NE(e.path().filename().string().rfind("Quillet", 0), 0u) << "a work folder stayed: " << e.path();
    const walk::RunEnd next = walk::RunIn(r, {}, walk::Logon());
    EXPECT_EQ(next.code, 0) << next.out;
    EXPECT_FALSE(Contains(next.out, "!1")) << next.out;
}

INSTANTIATE_TEST_SUITE_P(Staging, UninstallAfterStaging, ::testing::ValuesIn(kUninstallDoors),
                         [](const ::testing::TestParamInfo<UninstallDoor>& i) { return std::string(i.param.name); });

namespace {

enum class Harm { FlipMiddle, Cut, Removed };

const char* NameOf(Harm h) {
    switch (h) {
    case Harm::FlipMiddle: return "16 bytes flipped in its middle";
    case Harm::Cut: return "cut to half its size";
    case Harm::Removed: return "removed";
    }
    return "";
}

void HarmFile(const std::string& path, Harm h) {
    if (h == Harm::Removed) {
        ASSERT_TRUE(fs::remove(path)) << path;
        return;
    }
    DamageFile(path, h == Harm::Cut ? Damage::Cut : Damage::FlipMiddle);
}

// The registry damaged as a disk fault leaves it (its header written
// over): the next door sets it aside and makes a new one, and every value
// it held goes with it.
void DamageRegistry(const std::string& r) {
    const std::string db = r + "/registry.db";
    std::error_code ec;
    fs::remove(db + "-wal", ec);
    fs::remove(db + "-shm", ec);
    std::string bytes = rxtest::ReadFile(db);
    ASSERT_GE(bytes.size(), 100u) << db;
    std::memset(bytes.data(), 'X', 100);
    rxtest::WriteFile(db, bytes);
}

struct NotesLoss {
    const char* name;
    bool updated;       // the update's driver (else the media's)
    bool registryLost;  // the registry damaged before each change
};

std::string NotesLossName(const ::testing::TestParamInfo<NotesLoss>& p) { return p.param.name; }

class DriverFileNotesLost : public ::testing::TestWithParam<NotesLoss> {
protected:
    rxtest::TempRoot root_;
};

const NotesLoss kNotesLosses[] = {
    {"UpdatedDriver", true, false},
    {"UpdatedDriverAfterARegistryLoss", true, true},
    {"MediasDriver", false, false},
    {"MediasDriverAfterARegistryLoss", false, true},
};

constexpr char kNotesCopy[] = "/installer/driver-file-notes";

}  // namespace

// A driver library flipped in its middle, cut to half or removed, with the
// registry damaged before the change or not: every door finds it before it
// loads anything of the driver and names it as it does without the loss
// (the registry made anew gets the notes of the installed files back from
// their copy outside it), and the way back it names brings the file back.
// The update's driver with its library changed in the copy its
// installation keeps as well: rxprint and rxinstall refuse it and name the
// update run again, which installs it again from the update's package. The
// media's driver: each door installs it again from the media.
TEST_P(DriverFileNotesLost, AChangedLibraryIsFoundBeforeItIsLoadedAsWithoutTheLoss) {
    RX_NEED_INTERPRETER();
    const NotesLoss& p = GetParam();
    const std::string r = root_.path();
    // Updated here: the address the update notes is this program's source.
    FromRoot(r, false);
    if (HasFatalFailure()) return;
    if (p.updated) {
        ASSERT_FALSE(walk::UpdateSource::Get().url().empty()) << "the loopback update source did not start";
        const walk::RunEnd updated = Through(Door::Update, r);
        ASSERT_EQ(updated.code, 0) << updated.out;
    }
    ASSERT_EQ(InstalledVersion(), p.updated ? "2.58.0.1" : "2.57.0.1");
    ASSERT_TRUE(fs::is_regular_file(r + kNotesCopy)) << "no copy of the notes beside the registry";
    const char* name = p.updated ? "RUVA5G2.DLL" : "RUVA6T2.DLL";
    const std::string file = r + "/drivers/w32x86/3/" + name;
    const std::string kept = r + "/drivers/w32x86/varselrxa_pcl_drivere1f0/" + name;
    const std::string bytes = rxtest::ReadFile(file);
    for (Harm h : {Harm::FlipMiddle, Harm::Cut, Harm::Removed}) {
        SCOPED_TRACE(std::string(name) + " " + NameOf(h));
        const std::string named =
            "its file " + kWinDir + name + (h == Harm::Removed ? " is missing" : " was changed since its installation (");
        if (p.updated) {
            // Both copies changed: no door loads it, each names the update
            // run again; the update run as named brings it back.
            if (p.registryLost) DamageRegistry(r);
            HarmFile(file, h);
            HarmFile(kept, h);
            if (HasFatalFailure()) return;
            const std::string lead = "The update to 2.58.0.1 run again brings the file back: ";
            std::string told;
            for (Door d : {Door::OwnPrinter, Door::Install}) {
                SCOPED_TRACE(NameOf(d));
                const walk::RunEnd end = Through(d, r);
                ExpectNoSignal(end);
                if (p.registryLost && d == Door::OwnPrinter)
                    EXPECT_TRUE(Contains(end.out, r + "/registry.db is damaged")) << end.out;
                EXPECT_EQ(end.code, 1) << end.out;
                EXPECT_TRUE(Contains(end.out, "he installed driver RXA PCL Driver 2.58.0.1 is not whole (" + named))
                    << end.out;
                EXPECT_TRUE(Contains(end.out, lead + walk::RxinstallTyped() + " update --media " + walk::kMedia + " --url ")) << end.out;
                EXPECT_FALSE(Contains(end.out, "device context")) << "the driver was loaded:\n" << end.out;
                EXPECT_FALSE(Contains(end.out, "once (its own printer, without --printer)")) << end.out;
                told = end.out;
            }
            const walk::RunEnd again = walk::RunNamedRxinstall(r, told, lead);
            ExpectNoSignal(again);
            EXPECT_EQ(again.code, 0) << again.out;
            EXPECT_TRUE(Contains(again.out, "the installed driver RXA PCL Driver 2.58.0.1 was not whole (" + named))
                << again.out;
            EXPECT_TRUE(Contains(again.out, "it was installed again from the update's package")) << again.out;
            EXPECT_FALSE(Contains(again.out, "nothing to update")) << again.out;
        } else {
            // The media's driver: each door installs it again from the
            // media before it loads it.
            for (Door d : {Door::OwnPrinter, Door::Install}) {
                SCOPED_TRACE(NameOf(d));
                if (p.registryLost) DamageRegistry(r);
                HarmFile(file, h);
                if (HasFatalFailure()) return;
                const walk::RunEnd end = Through(d, r);
                ExpectNoSignal(end);
                if (p.registryLost) EXPECT_TRUE(Contains(end.out, r + "/registry.db is damaged")) << end.out;
                EXPECT_EQ(end.code, 0) << end.out;
                if (d == Door::OwnPrinter) {
                    EXPECT_TRUE(Contains(end.out, "rxprint: installed the driver RXA PCL Driver from the media"))
                        << end.out;
                } else {
                    EXPECT_TRUE(Contains(end.out, named)) << end.out;
                    EXPECT_TRUE(Contains(end.out, "it was installed again from the media")) << end.out;
                }
                EXPECT_TRUE(rxtest::ReadFile(file) == bytes) << "not as installed";
            }
        }
        EXPECT_TRUE(rxtest::ReadFile(file) == bytes) << "not as installed";
        EXPECT_EQ(InstalledVersion(), p.updated ? "2.58.0.1" : "2.57.0.1");
        const walk::RunEnd printed = Through(Door::OwnPrinter, r);
        ExpectNoSignal(printed);
        ASSERT_EQ(printed.code, 0) << printed.out;
        ExpectPrintedJob(r + "/own.prn");
    }
}

INSTANTIATE_TEST_SUITE_P(Notes, DriverFileNotesLost, ::testing::ValuesIn(kNotesLosses), NotesLossName);

namespace {

class DamagedNotesCopy : public ::testing::TestWithParam<bool> {
protected:
    rxtest::TempRoot root_;
};

}  // namespace

// The copy of the notes outside the registry damaged (a line of it
// changed in place, or cut short), then the registry lost: the door gives
// back what can be read of it, and names the copy as found damaged, what
// was read and the way back, another command than the door: for the
// update's driver the update run again, which holds the files whose notes
// went against the update's package and notes them anew; for the media's,
// the installation from the media, which holds them against the media's.
// Run as named, it ends the notice, and a library changed after it is
// found as before.
TEST_P(DamagedNotesCopy, IsNamedWithAWayBackThatNotesTheFilesAnew) {
    RX_NEED_INTERPRETER();
    const bool updated = GetParam();
    const std::string r = root_.path();
    // Updated here: the address the update notes is this program's source.
    FromRoot(r, false);
    if (HasFatalFailure()) return;
    if (updated) {
        ASSERT_FALSE(walk::UpdateSource::Get().url().empty()) << "the loopback update source did not start";
        const walk::RunEnd done = Through(Door::Update, r);
        ASSERT_EQ(done.code, 0) << done.out;
    }
    const std::string copy = r + kNotesCopy;
    const std::string whole = rxtest::ReadFile(copy);
    ASSERT_TRUE(Contains(whole, "RUVA6T2.DLL")) << whole;
    struct Case {
        const char* name;
        std::string text;
        const char* how;
    };
    std::string changed = whole;
    const size_t at = changed.find("RUVA6T2.DLL\t");
    ASSERT_NE(at, std::string::npos) << whole;
    changed[at + 14] = changed[at + 14] == '1' ? '2' : '1';  // a digit of its size
    const Case cases[] = {
        {"a note changed in place", changed, "1 line of it cannot be read"},
        {"cut short in its middle", whole.substr(0, whole.size() / 2), "it was cut short or changed at its end"},
    };
    const std::string file = r + "/drivers/w32x86/3/RUVA6T2.DLL";
    const std::string bytes = rxtest::ReadFile(file);
    const std::string way = updated ? "Run the update of the driver again, which holds its files against the update's "
                                      "package and notes them anew: "
                                    : "which holds its files against the media's and notes them anew: ";
    const std::string command = updated ? walk::RxinstallTyped() + " update --media " + std::string(walk::kMedia) +
                                              " --url " + walk::UpdateSource::Get().url()
                                        : walk::RxinstallTyped() + " install --media " + std::string(walk::kMedia) +
                                              " --printer LPT1:";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rxtest::WriteFile(copy, c.text);
        DamageRegistry(r);
        if (HasFatalFailure()) return;
        const walk::RunEnd met = Through(Door::Printer, r);
        ExpectNoSignal(met);
        EXPECT_TRUE(Contains(met.out, r + "/registry.db is damaged")) << met.out;
        const std::string lead = "the copy of the driver files' notes kept outside the registry " + copy +
                                 ", found damaged on ";
        EXPECT_TRUE(Contains(met.out, lead)) << met.out;
        EXPECT_TRUE(Contains(met.out, c.how)) << met.out;
        EXPECT_TRUE(Contains(met.out, "read and given back")) << met.out;
        EXPECT_TRUE(Contains(met.out, "(the damaged copy is " + copy + ".damaged-")) << met.out;
        ASSERT_TRUE(Contains(met.out, way + "`" + command + "`")) << met.out;
        // The next door still tells it: nothing gave it back yet.
        const walk::RunEnd next = Through(Door::OwnPrinter, r);
        EXPECT_TRUE(Contains(next.out, lead)) << next.out;
        // The command between its quotes, run as it stands.
        const size_t from = next.out.find(way + "`");
        ASSERT_NE(from, std::string::npos) << next.out;
        std::string named = next.out.substr(from + way.size() + 1);
        named = named.substr(0, named.find('`'));
        EXPECT_EQ(named, command);
        const walk::RunEnd back = walk::RunNamedRxinstall(r, named + "\n", "");
        ExpectNoSignal(back);
        ASSERT_EQ(back.code, 0) << back.out;
        const walk::RunEnd after = Through(Door::OwnPrinter, r);
        EXPECT_EQ(after.code, 0) << after.out;
        EXPECT_FALSE(Contains(after.out, "driver files' notes")) << after.out;
        // Every file noted again: a library changed now is found.
        DamageFile(file, Damage::FlipMiddle);
        if (HasFatalFailure()) return;
        const walk::RunEnd found = Through(Door::Install, r);
        ExpectNoSignal(found);
        EXPECT_EQ(found.code, 0) << found.out;
        EXPECT_TRUE(Contains(found.out, "its file " + kWinDir + "RUVA6T2.DLL was changed since its installation ("))
            << found.out;
        EXPECT_TRUE(rxtest::ReadFile(file) == bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Notes, DamagedNotesCopy, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return std::string(p.param ? "UpdatedDriver" : "MediasDriver");
                         });
