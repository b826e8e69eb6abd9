// rxinstall: the installation's command-line front door. It runs as if
// started from the media folder, and searches for printers, resolves a typed
// address, installs the media's driver with printers, and lists what the
// spooler holds. Exit codes: 0 done, 1 failed, 2 bad arguments, 3 done with
// a restart needed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drvini.h"
#include "drvinstall.h"
#include "drvmang.h"
#include "drvnet.h"
#include "drvsnmp.h"
#include "drvuninst.h"
#include "drvcompare.h"
#include "drvupdate.h"
#include "fileutil.h"
#include "installeddriver.h"
#include "workdirs.h"
#include "ltconfig.h"
#include "osnmp.h"
#include "pendingupdate.h"
#include "restartdat.h"
#include "setupmang.h"
#include "storenotes.h"
#include "usbhelper.h"
#include "uninstallpages.h"
#include "rx/shlobj.h"
#include "rx/uiresponder.h"
#include "rx/profile.h"
#include "ltlib.h"
#include "rx/faults.h"
#include "rx/fulldisk.h"
#include "rx/ini.h"
#include "rx/losses.h"
#include "rx/sqlitedb.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/stopsignals.h"
#include "rx/usbview.h"
#include "rx/winbase.h"
#include "rx/winuser.h"
#include "rx/winspool.h"
#include "rx/wstr.h"

namespace {

namespace fs = std::filesystem;

std::string U(const WCHAR* s) { return s ? rx::ToUtf8(s) : std::string(); }

constexpr char kUsage[] =
    "usage: rxinstall search [--media DIR] [--subnet ADDR/MASK]\n"
    "       rxinstall resolve [--media DIR] TEXT\n"
    "       rxinstall install --media DIR (--printer TEXT | --found N [--subnet ADDR/MASK])\n"
    "                 [--component N ...] [--economy 2in1,duplex,duplex2in1] [--latest]\n"
    "                 [--settings FOLDER] [--name NAME]\n"
    "       rxinstall uninstall --media DIR [--driver N ...] [--keep-settings FOLDER]\n"
    "       rxinstall update --media DIR --url URL\n"
    "       rxinstall register --media DIR [--restart]\n"
    "       rxinstall list\n"
    "       rxinstall help\n";

int Usage(const char* why) {
    std::fprintf(stderr, "rxinstall: %s\n%s(rxinstall --help says more)\n", why, kUsage);
    return 2;
}

int Help() {
    std::printf(
        "rxinstall: installs the media's printer driver and printers on this system (the state root\n"
        "RX_ROOT), as the media's Setup does.\n\n"
        "%s\n"
        "Commands:\n"
        "  search     lists the printers of the media's driver that answer, numbered for --found: on the\n"
        "             network an SNMP broadcast on the local networks (with --subnet to the subnet's\n"
        "             broadcast address) looks for Driver.ini's SearchSNMPID; on USB the media's helper\n"
        "             TAVRIN64.dll lists the USB printers with Driver.ini's SearchUSBID; USB printers come\n"
        "             first, then the network's by address, so that a search again numbers them alike\n"
        "  resolve    shows what an address, host name, URL or port name stands for\n"
        "  install    installs the media's driver and a printer for the device, then registers the\n"
        "             uninstaller; with --settings the printers get back the settings that an uninstall\n"
        "             with --keep-settings saved\n"
        "  register   copies what an uninstall needs into the install folder and writes the uninstall\n"
        "             entry and the start-menu items\n"
        "  uninstall  removes the media's installed drivers, their printers and files (the ports stay)\n"
        "  update     replaces the installed driver by the newer one of a signed Driver.ini\n"
        "  list       shows the spooler's printers and ports\n"
        "  help       shows this text (also --help, -h)\n\n"
        "Options:\n"
        "  --media DIR               the media folder (Setup.ini, Lang, Drivers\\Driver.ini, the driver package)\n"
        "  --subnet ADDR/MASK        search the subnet (dotted address and mask) through its broadcast address\n"
        "  --printer TEXT            the device: IPv4 or IPv6 address, host name, IPP URL or port name\n"
        "  --found N                 the device numbered N by search (with the same --subnet)\n"
        "  --component N             installs Driver.ini's component N (repeatable; default: the media's choice)\n"
        "  --economy LIST            adds the economy printers: 2in1, duplex, duplex2in1 (comma-separated); a\n"
        "                            printer given by its address (--printer) is taken as one-sided: 2in1 only\n"
        "  --latest                  runs in the wizard's latest-driver mode (after a web update's download)\n"
        "  --driver N                uninstalls component N's driver only (repeatable; default: all)\n"
        "  --keep-settings FOLDER    saves the printers' settings in FOLDER before the uninstall\n"
        "  --settings FOLDER         restores the settings saved in FOLDER (by uninstall --keep-settings) in the\n"
        "                            installed printers of the same names: installed options, document settings\n"
        "  --name NAME               the printer's name (without it the device's name or the model's, with \"(2)\"\n"
        "                            and so on when that is taken); a name another printer has is refused\n"
        "  --url URL                 the signed Driver.ini of the update\n"
        "  --restart                 registers as the installer does after a restart (keeps the install folder)\n\n"
        "Exit codes: 0 done, 1 failed, 2 bad arguments, 3 done with a restart needed.\n",
        kUsage);
    return 0;
}

const char* KindName(int kind) {
    switch (kind) {
        case PRTKIND_USB: return "usb";
        case PRTKIND_SNMP: return "network";
        case PRTKIND_SHARE: return "share";
        case PRTKIND_TYPED: return "typed";
        case PRTKIND_IPP: return "ipp";
        case PRTKIND_IPPS: return "ipps";
        case PRTKIND_LOCALPORT: return "port";
        default: return "unknown";
    }
}

// The system's text of an error code ("There is not enough space on the
// disk (112)").
std::string SystemText(DWORD error) {
    LTclearFailure();
    LTsetLastError(static_cast<int>(error));
    std::string text = LTdescribeFailure();
    LTclearFailure();
    LTsetLastError(0);
    return text;
}

// A failure this run told that the disk was full, without saying where to
// make room: the command ends naming the state root's disk and the way on
// (make room, run the command again), as rxprint does.
bool g_fullDiskUntold = false;

// `said` as told, noted when it is a full disk.
const std::string& NoteFullDisk(const std::string& said) {
    if (said.find("make room") == std::string::npos &&
        (said.find("space on the disk") != std::string::npos ||
         said.find("No space left on device") != std::string::npos))
        g_fullDiskUntold = true;
    return said;
}

// A box of the driver update's download, as it is printed: a failure (its
// stop icon) on standard error, what it tells else on standard output.
rx::ui::Response SayDownloadBox(const rx::ui::Request& q) {
    if (q.kind == rx::ui::RequestKind::MessageBox) {
        FILE* to = (q.style & MB_ICONMASK) == MB_ICONERROR ? stderr : stdout;
        std::fprintf(to, "%s\n", NoteFullDisk(U(q.text.c_str())).c_str());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return rx::ui::DefaultResponse(q);
}

// The folder given with --keep-settings, whose disk may be another than the
// state root's.
std::string g_settingsFolder;

// The full disk a failure told, with the room it has and the way on: of the
// state root, its temporary folder (where an update downloads) and the
// settings folder, the one with the least room when it lies on a disk of
// its own, else the state root's.
std::string FullDiskWayOn() {
    const std::string root = rx::StateRoot();
    struct stat rootStat {};
    if (::stat(root.c_str(), &rootStat) != 0) return rx::StateRootFullText();
    auto roomOf = [](const std::string& path) -> std::optional<unsigned long long> {
        struct statvfs v {};
        if (::statvfs(path.c_str(), &v) != 0) return std::nullopt;
        return static_cast<unsigned long long>(v.f_bavail) * v.f_frsize;
    };
    std::optional<unsigned long long> least = roomOf(root);
    std::string named;
    for (const auto& [what, path] : {std::pair<std::string, std::string>{"the temporary folder", root + "/temp"},
                                     {"the settings folder", g_settingsFolder}}) {
        struct stat st {};
        std::error_code ec;
        std::string folder = path.empty() ? std::string() : fs::absolute(path, ec).lexically_normal().string();
        // A folder not made yet is on the disk of the folder that holds it.
        while (!folder.empty() && ::stat(folder.c_str(), &st) != 0 && folder != "/")
            folder = fs::path(folder).parent_path().string();
        if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || st.st_dev == rootStat.st_dev) continue;
        const std::optional<unsigned long long> room = roomOf(folder);
        if (room && (!least || *room < *least)) {
            least = room;
            named = "the disk of " + what + " " + folder + " is full (" + std::to_string(*room / 1024) +
                    " KB free): make room there and run the command again";
        }
    }
    return named.empty() ? rx::StateRootFullText() : named;
}

// ---- a run told to stop ----

// SIGTERM and SIGINT end a run as a kill would, but said: a thread of its
// own (the handler only writes the signal's number into a pipe) removes the
// work folders this run holds that no update's record is in yet and the
// temporary files it made, says what stays and the way on, and exits with
// 128 + the signal's number. A second signal ends the process as the signal
// does by default.
std::string g_programTyped;   // this command's program, as a shell runs it
std::string g_typedCommand;   // this run's command, as a shell runs it again
std::string g_commandName;    // install, uninstall, update, ...

void EndStopped(int sig) {
    RemoveOwnWorkDirsWithoutRecord();
    rx::RemoveOwnTemporaries();
    const char* name = rx::StopSignalName(sig);
    const bool changes = g_commandName == "install" || g_commandName == "uninstall" || g_commandName == "update" ||
                         g_commandName == "register";
    std::string what;
    if (OwnUpdateRecordWaits())
        what = g_commandName == "update"
                   ? "the driver update did not finish: it goes on at the next logon (rxlogon), or finish it now "
                     "with: " + g_typedCommand
                   : "a driver update under way did not finish: " + g_programTyped +
                         " list names the command that finishes it";
    else if (changes)
        what = "what it began is finished by the same command run again: " + g_typedCommand;
    else
        what = "nothing was changed";
    std::fflush(stdout);
    std::fprintf(stderr, "rxinstall: stopped by %s: %s\n", name, what.c_str());
    std::fflush(stderr);
    ::_exit(128 + sig);
}

void WatchStopSignals(int argc, char** argv) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    g_programTyped = rx::ShellWord(ec ? std::string(argv[0]) : self.string());
    g_typedCommand = g_programTyped;
    for (int i = 1; i < argc; ++i) g_typedCommand += " " + rx::ShellWord(argv[i]);
    if (argc > 1) g_commandName = argv[1];
    rx::WatchStopSignals(EndStopped);
}

// Why the spooler cannot list its printers (or its ports); empty when it can.
std::string SpoolerUnreadable(bool printers) {
    DWORD need = 0, count = 0;
    SetLastError(0);
    const BOOL ok = printers ? EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &need, &count)
                             : EnumPortsA(nullptr, 2, nullptr, 0, &need, &count);
    const DWORD e = GetLastError();
    return ok || e == ERROR_INSUFFICIENT_BUFFER || e == 0 ? std::string() : SystemText(e);
}

// Why the spooler cannot list the drivers of the running system; empty
// when it can.
std::string DriversUnreadable() {
    char environment[64];
    if (!LTgetEnvironmentName(LTgetOSCode(), environment)) return {};
    DWORD need = 0, count = 0;
    SetLastError(0);
    const BOOL ok = EnumPrinterDriversA(nullptr, environment, 3, nullptr, 0, &need, &count);
    const DWORD e = GetLastError();
    return ok || e == ERROR_INSUFFICIENT_BUFFER || e == 0 ? std::string() : SystemText(e);
}

// Every door that reads or changes the driver meets an update under way
// first (pendingupdate.h): what it says goes to standard output as it goes,
// a refusal to standard error. false when the command does not go on.
bool MeetUpdates(UpdateDoor door, UpdateMeeting& meeting, const std::u16string& endedHere = {}) {
    meeting = MeetUpdatesUnderWay(
        door,
        [](const std::string& step) {
            std::printf("%s\n", step.c_str());
            std::fflush(stdout);
        },
        true, endedHere);
    // What an update it finished installed is read afresh.
    FreeDriverNameCache();
    if (meeting.go) return true;
    std::fprintf(stderr, "rxinstall: %s\n", meeting.refusal.c_str());
    return false;
}

// One found printer; what the device gave is shown with its control
// characters escaped (a tab in a name would split the line's fields).
void PrintEntry(const PRINTERENTRY& e) {
    auto shown = [](const WCHAR* s) { return LTshownDeviceTextUtf8(s ? s : u""); };
    std::printf("%s\t%s\t%s\t%s\t%s\n", KindName(e.kind), shown(e.address).c_str(), shown(e.displayName).c_str(),
                e.installed ? "installed" : "new", shown(e.installedName).c_str());
}

// ---- the window the workers report to ----
struct Progress {
    const DrvMangMessages* msgs = nullptr;
    std::vector<std::unique_ptr<PRINTERENTRY>> found;  // copies of the search results
    int searchesDone = 0;
    int result = -1;  // the end message's value
    bool uninstall = false;  // the uninstall messages are printed as they come
    bool restart = false;    // the program asked to be started again
};
Progress g_progress;

LRESULT CALLBACK Receiver(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    const DrvMangMessages* m = g_progress.msgs;
    if (!m || msg < 0xC000) return DefWindowProcW(h, msg, wp, lp);
    int value = static_cast<int>(wp);
    if (g_progress.uninstall && (msg == m->installing1 || msg == m->installing2)) {
        // The removal's steps: the printers (20 to 100 %), the spooler
        // letting go of them (0, 5, 15 %), the drivers.
        if (msg == m->installing2) std::printf("removing drivers: %d%%\n", value);
        else if (value >= 20) std::printf("removing printers: %d%%\n", value);
        else if (value == 0) std::printf("restarting the spooler\n");
        std::fflush(stdout);
        return 0;
    }
    if (msg == m->srchUSB || msg == m->srchSNMP) {
        const auto* entries = reinterpret_cast<const PRINTERENTRY*>(lp);
        for (int i = 0; i < value && entries; ++i) {
            auto copy = std::make_unique<PRINTERENTRY>();
            copy->CopyFrom(entries[i]);
            g_progress.found.push_back(std::move(copy));
        }
        ++g_progress.searchesDone;
    } else if (msg == m->installing1) {
        if (value < 0) std::printf("port monitor: failed\n");
    } else if (msg == m->installing2) {
        if (value < 0) std::printf("drivers: failed\n");
        else std::printf("drivers: %d%%\n", value);
    } else if (msg == m->installing3) {
        if (value < 0) std::printf("printers: failed\n");
        else std::printf("printers: %d%%\n", value);
    } else if (msg == m->installing4) {
        std::printf("tools\n");
    } else if (msg == m->installingF) {
        std::printf("end: %d\n", value);
        g_progress.result = value;
    }
    std::fflush(stdout);
    return 0;
}

HWND MakeWindow(DrvMang& m) {
    g_progress.msgs = &m.Messages();
    WNDCLASSW wc{};
    wc.lpfnWndProc = Receiver;
    wc.lpszClassName = u"RxInstallFrontDoor";
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"RxInstallFrontDoor", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// The folders given on the command line, by the Windows path the workers
// know them by, so that their failures name them as they were typed.
std::vector<std::pair<std::string, std::string>> g_typedFolders;

// `said` with every Windows path of a folder of g_typedFolders in the form
// it was typed: the folder, and the names the worker put after it
// ("...\UPI0001.ini" becomes ".../UPI0001.ini"), so that no path is shown
// half in one form and half in the other. The names run to the end of the
// path: a quote, a blank, a colon, a semicolon, a comma or a parenthesis.
std::string InTypedForm(std::string said) {
    for (const auto& [windows, typed] : g_typedFolders) {
        if (windows.empty()) continue;
        for (size_t at = said.find(windows); at != std::string::npos; at = said.find(windows, at)) {
            said.replace(at, windows.size(), typed);
            at += typed.size();
            for (; at < said.size() && std::string_view("\"' :;,()\n").find(said[at]) == std::string_view::npos;
                 ++at)
                if (said[at] == '\\') said[at] = '/';
        }
    }
    return said;
}

// What the library's installations did besides (leftovers of runs cut
// short they removed): one line each.
void SayLibraryNotes() {
    for (const std::string& note : LTtakeNotes()) std::fprintf(stderr, "rxinstall: %s\n", note.c_str());
}

// Why the worker failed, as the library recorded it: one line each.
void TellFailures(const DrvMang& m) {
    const std::vector<std::string> why = m.Failures();
    for (const std::string& w : why) std::fprintf(stderr, "rxinstall: %s\n", NoteFullDisk(InTypedForm(w)).c_str());
    if (why.empty()) std::fprintf(stderr, "rxinstall: a step failed without a reason\n");
    std::fflush(stderr);
}

// The exit code of a worker's end message: 0 done, 1 failed, 3 done with a
// restart needed (the end value 1182, or a driver installation that left
// files to be replaced at the next restart).
int ExitCodeOf(int endValue, const DrvMang& m) {
    if (endValue == 1182 || (endValue == 0 && m.IsRebootNeeded())) {
        std::printf("restart needed\n");
        return 3;
    }
    if (endValue == 0) return 0;
    TellFailures(m);
    return 1;
}

// Options of the command line.
struct Args {
    std::string command, media, printer, subnet, economy, text;
    std::string keepSettings, settings, url;
    std::string name;  // install: the printer's own name (--name)
    bool named = false;
    std::vector<int> drivers;
    int found = -1;
    std::vector<int> components;
    bool latest = false;
    bool restart = false;  // register: the program runs in its restart mode
};

bool Parse(int argc, char** argv, Args& a, std::string& error) {
    if (argc < 2) {
        error = "no command";
        return false;
    }
    a.command = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string o = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = o + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        auto number = [&](int& out) {
            std::string v;
            if (!value(v)) return false;
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || n < 0 || n > 1000) {
                error = o + ": not a number: " + v;
                return false;
            }
            out = static_cast<int>(n);
            return true;
        };
        bool ok = true;
        if (o == "--media") ok = value(a.media);
        else if (o == "--printer") ok = value(a.printer);
        else if (o == "--subnet") ok = value(a.subnet);
        else if (o == "--economy") ok = value(a.economy);
        else if (o == "--found") ok = number(a.found);
        else if (o == "--component") {
            int n = 0;
            ok = number(n);
            a.components.push_back(n);
        } else if (o == "--latest") a.latest = true;
        else if (o == "--driver") {
            int n = 0;
            ok = number(n);
            a.drivers.push_back(n);
        } else if (o == "--keep-settings") ok = value(a.keepSettings);
        else if (o == "--settings") ok = value(a.settings);
        else if (o == "--url") ok = value(a.url);
        else if (o == "--name") {
            ok = value(a.name);
            a.named = ok;
        } else if (o == "--restart") a.restart = true;
        else if (!o.empty() && o[0] != '-' && a.text.empty()) a.text = o;
        else {
            error = "unknown option: " + o;
            return false;
        }
        if (!ok) return false;
    }
    return true;
}

// The media folder (anywhere: a folder outside the state root is one of
// drive Z:), the program answering as its Setup: the setup manager reads
// its Setup.ini and hands its settings to the driver manager, as the
// wizard's start does.
bool UseMedia(const std::string& media, DrvMang& m, std::string& error) {
    std::error_code ec;
    fs::path dir = fs::absolute(media.empty() ? fs::path(".") : fs::path(media), ec).lexically_normal();
    if (dir.has_filename() == false) dir = dir.parent_path();
    if (ec || !fs::is_regular_file(dir / "Setup.ini", ec)) {
        error = "no Setup.ini in the media folder " + dir.string();
        return false;
    }
    const std::u16string win = rx::UnmapPath(dir.string());
    if (rx::MapPath(std::u16string_view(win)) != dir.string()) {
        error = "the media folder " + dir.string() + " has no Windows path";
        return false;
    }
    RxSetProgramPathW((win + u"\\Setup.exe").c_str());
    SetupMang& setup = TheSetupMang();
    if (!setup.Load(nullptr)) {
        error = "the media's Setup.ini (" + (dir / "Setup.ini").string() +
                ") names no language of its Lang folder, or no print protocol";
        return false;
    }
    // A system the media do not serve is refused before anything is
    // written, with Setup's message (Setup asks the same).
    if (const int refusal = setup.SystemRefusal()) {
        error = U(LangMessage(setup, refusal,
                              refusal == SetupMang::kRefusedSystem
                                  ? u"Unsupported OS"
                                  : u"Execute this program with Service Pack 6 or over on NT4.0.")
                      .c_str());
        return false;
    }
    const std::u16string drivers = setup.GetDrvDir();
    if (!fs::is_regular_file(rx::MapPath(std::u16string_view(drivers + u"\\Driver.ini")), ec)) {
        error = "no Driver.ini in the media's driver folder " + rx::MapPath(std::u16string_view(drivers));
        return false;
    }
    if (!m.LoadDriverIni(drivers.c_str(), setup.GetLangId())) {
        const std::string& problem = DrvIniLastProblem();
        error = "the media's Driver.ini (" + rx::MapPath(std::u16string_view(drivers + u"\\Driver.ini")) +
                ") cannot be used: " + (problem.empty() ? std::string("it cannot be read") : problem);
        return false;
    }
    // And so is media whose Driver.ini names no driver for this system.
    std::u16string why;
    if (DriverIniRefusal(setup, m.GetDriverIni(), &why)) {
        error = U(why.c_str());
        return false;
    }
    m.LoadToolIni(setup.GetToolDir().c_str(), setup.GetLangId());
    HandSetupToDrvMang(setup, m);
    return true;
}

// What a --subnet that names no subnet is told.
constexpr char kSubnetUsage[] =
    "--subnet wants ADDR/MASK of a subnet in dotted form, neither of them 0.0.0.0 or 255.255.255.255";

// Whether a found printer comes before another in the numbering of
// --found: USB printers first, then by address (IPv4 addresses by their
// value, before the other texts). Devices answer a broadcast in any order,
// so the order of the reports would number them anew at every search.
bool FoundBefore(const std::unique_ptr<PRINTERENTRY>& a, const std::unique_ptr<PRINTERENTRY>& b) {
    if (a->IsNetwork() != b->IsNetwork()) return !a->IsNetwork();
    const std::string x = a->address ? U(a->address) : std::string(), y = b->address ? U(b->address) : std::string();
    in_addr ax{}, by{};
    const bool xv4 = inet_pton(AF_INET, x.c_str(), &ax) == 1, yv4 = inet_pton(AF_INET, y.c_str(), &by) == 1;
    if (xv4 != yv4) return xv4;
    if (xv4 && ax.s_addr != by.s_addr) return ntohl(ax.s_addr) < ntohl(by.s_addr);
    return x < y;
}

// The USB and network searches of the wizard's selection page, to the
// subnet of --subnet when given; the entries in g_progress.found, in the
// order of FoundBefore. False for a --subnet that is not ADDR/MASK of a
// subnet.
bool RunSearches(DrvMang& m, const Args& a) {
    if (!a.subnet.empty()) {
        size_t slash = a.subnet.find('/');
        if (slash == std::string::npos ||
            !m.SetSNMPSearchUC(1, a.subnet.substr(0, slash).c_str(), a.subnet.substr(slash + 1).c_str()))
            return false;
    }
    HWND w = MakeWindow(m);
    m.StartSearch(w);
    m.WaitForWorkers();
    DestroyWindow(w);
    std::stable_sort(g_progress.found.begin(), g_progress.found.end(), FoundBefore);
    return true;
}

std::string Dotted(DWORD address) {
    in_addr in{};
    in.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

// Where a search that found nothing looked, one line for the network and
// one for USB.
void TellWhereSearched(DrvMang& m) {
    const SetupMang& setup = TheSetupMang();
    const DRVINI_DATA* ini = m.GetDriverIni();
    std::string ids;
    for (int i = 0; ini && i < ini->snmpIdCount; ++i) ids += (ids.empty() ? "" : ", ") + U(ini->snmpIds[i].c_str());
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    GetVersionExW(&v);
    std::string to;
    if (m.IsSubnetSearchEnabled())
        to = Dotted(m.GetSearchSubnet() | ~m.GetSearchMask()) + ", the broadcast address of the subnet " +
             Dotted(m.GetSearchSubnet()) + "/" + Dotted(m.GetSearchMask());
    else if (const std::vector<DWORD> local = DrvSNMP_LocalBroadcasts(); local.empty())
        to = "255.255.255.255 (no network of this computer has a broadcast address)";
    else {
        for (DWORD address : local) to += (to.empty() ? "" : ", ") + Dotted(address);
        to += local.size() == 1 ? " (the broadcast address of this computer's network)"
                                : " (the broadcast addresses of this computer's networks)";
    }
    const DWORD ipMode = setup.GetIPMode();
    const bool ipv6 = v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion >= 6 && ipMode != 4;
    if (ipMode == 6 && ipv6) to = "ff02::1 (IPv6, the local link)";
    else if (ipv6) to += " and ff02::1 (IPv6, the local link)";
    std::printf("network: an SNMP request (community \"%s\") to %s, UDP port %d: no device with the media's "
                "sysObjectID (%s) answered\n",
                setup.GetCommunity().c_str(), to.c_str(), OSnmpReadAgentPort(), ids.c_str());
    ids.clear();
    for (int i = 0; ini && i < ini->usbIdCount; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "%04X:%04X", static_cast<WORD>(ini->usbVid[static_cast<size_t>(i)]),
                      static_cast<WORD>(ini->usbPid[static_cast<size_t>(i)]));
        ids += (ids.empty() ? "" : ", ") + std::string(id);
    }
    const bool oldSystem = v.dwPlatformId == VER_PLATFORM_WIN32_NT
                               ? v.dwMajorVersion <= 4
                               : v.dwMajorVersion < 4 || (v.dwMajorVersion == 4 && v.dwMinorVersion == 0);
    USBDEVINFO* list = nullptr;
    const int n = m.IsProtocolSupported(1) && !oldSystem ? GetUSBDeviceList(&list) : 0;
    int printers = 0;
    for (int i = 0; i < n && list; ++i)
        if (list[i].port[0]) ++printers;
    if (list) FreeUSBDeviceList(list);
    if (!m.IsProtocolSupported(1))
        std::printf("USB: not searched: the media's Setup.ini lists no USB among its protocols\n");
    else if (oldSystem)
        std::printf("USB: not searched: this system (before Windows 98 and 2000) has no USB printing\n");
    else if (n < 0)
        std::printf("USB: not searched: the media folder has no USB helper TAVRIN64.dll\n");
    else
        std::printf("USB: the media's TAVRIN64.dll listed %d USB printer%s (the devices of %s/bus/usb/devices): "
                    "none with the media's ids (%s)\n",
                    printers, printers == 1 ? "" : "s", rx::UsbSysfsRoot().c_str(), ids.c_str());
}

int Search(DrvMang& m, const Args& a) {
    if (!RunSearches(m, a)) return Usage(kSubnetUsage);
    // A device whose answer was too large to read is not listed: it is named.
    for (const std::string& text : m.UnreadAnswers()) std::fprintf(stderr, "rxinstall: %s\n", text.c_str());
    for (size_t i = 0; i < g_progress.found.size(); ++i) {
        std::printf("%zu\t", i + 1);
        PrintEntry(*g_progress.found[i]);
    }
    if (g_progress.found.empty()) {
        std::printf("no printer of the media's driver was found\n");
        TellWhereSearched(m);
    }
    return 0;
}

// The answers the last search on this thread could not read, as lines for
// stderr ("what answered with how much"); empty when it read every answer.
std::string UnreadAnswers(const std::string& typed) {
    std::string lines;
    for (const std::string& text : DrvSNMP_UnreadAnswerTexts(typed)) lines += "rxinstall: " + text + "\n";
    return lines;
}

int Resolve(DrvMang& m, const std::string& text) {
    int status = -1;
    std::u16string t = rx::FromUtf8(text);
    std::unique_ptr<PRINTERENTRY> e(ResolvePrinterAddress(&m, t.c_str(), &status));
    std::printf("status\t%d\n", status);
    if (status == -1) std::fputs(UnreadAnswers(text).c_str(), stderr);
    if (e) PrintEntry(*e);
    return e && status == 0 ? 0 : 1;
}

int Register(DrvMang& m);
int RemoveRegistration(DrvMang& m);

// The folder of --settings: an existing folder with a settings index that
// names at least one printer; its index path, or empty with why.
std::u16string SettingsIndex(const std::string& folder, std::string& why) {
    std::error_code ec;
    const fs::path dir = fs::absolute(folder, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        why = "the settings folder " + folder + " does not exist";
        return {};
    }
    // What a writer killed in the folder left (its own temporary files, of
    // a process that ended) goes.
    rx::RemoveAbandonedTemporaries(dir.string());
    if (!fs::is_regular_file(dir / rx::ToUtf8(kSettingsIndexName), ec)) {
        why = "the settings folder " + folder + " holds no " + rx::ToUtf8(kSettingsIndexName) +
              " (the index that uninstall --keep-settings writes)";
        return {};
    }
    const std::u16string index = rx::UnmapPath((dir / rx::ToUtf8(kSettingsIndexName)).string());
    if (SavedPrinterNames(index).empty()) {
        why = "the settings index " + (dir / rx::ToUtf8(kSettingsIndexName)).string() + " names no printer";
        return {};
    }
    return index;
}

// The port a saved printer printed to, as its settings file (`name`, as the
// index names it) keeps it ([Printer] Port); empty when the file keeps none
// (one saved before it did).
std::u16string SavedPort(const std::u16string& index, const std::u16string& name) {
    const std::u16string folder = index.substr(0, index.find_last_of(u'\\') + 1);
    if (name.empty() || name.find_first_of(u"\\/:") != std::u16string::npos) return {};
    std::ifstream in(rx::MapPath(folder + name), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const rx::IniFile file = rx::IniFile::Parse(bytes);
    const std::u16string* port = file.Find(u"Printer", u"Port");
    return port ? *port : std::u16string();
}

// The port of an installed printer; empty when it cannot be read.
std::u16string PortOf(const std::u16string& printer) {
    WCHAR port[1024] = {};
    return RxGetPrinterPortW(printer.c_str(), port, 1024) ? std::u16string(port) : std::u16string();
}

// A saved printer that this installation did not bring back, and how it
// comes back: installing its port with the same folder, when the spooler
// has that port or the port is a file (rxprint's own printer prints to
// one); a printer on a port no installation makes keeps its settings in the
// folder only.
// `holder` is the printer this installation made on that port, when it made
// one: the port has had its installation, and a port brings back the
// settings of one saved printer (two saved printers printed to one file,
// rxprint's own printer and its NT 4.0 one), so those of the other stay in
// the folder.
void TellNotRestored(const std::u16string& index, const std::u16string& saved, const std::u16string& file,
                     const std::string& media, const std::string& folder, const std::u16string& holder) {
    const std::u16string port = SavedPort(index, file);
    const std::string name = U(saved.c_str()), at = U(port.c_str());
    const std::string quotedFolder = rx::ShellWord(folder);
    if (!port.empty() && !holder.empty())
        std::fprintf(stderr,
                     "rxinstall: the saved settings of the printer %s did not come back: its port %s has the printer "
                     "%s of this installation, and an installation of a port brings back the settings of one saved "
                     "printer; they stay in %s (%s)\n",
                     name.c_str(), at.c_str(), U(holder.c_str()).c_str(), folder.c_str(), U(file.c_str()).c_str());
    else if (port.empty())
        std::fprintf(stderr,
                     "rxinstall: the saved settings of the printer %s did not come back: this installation made no "
                     "printer of that name, and its settings file keeps no port; they come back when a printer of that "
                     "name is installed with --settings %s\n",
                     name.c_str(), quotedFolder.c_str());
    else if (SpoolerHasPort(port) || LTisFilePortNameW(port.c_str()))
        std::fprintf(stderr,
                     "rxinstall: the saved settings of the printer %s did not come back: this installation made no "
                     "printer of that name or on its port %s; they come back with the installation of that port: "
                     "%s install --media %s --printer %s --settings %s\n",
                     name.c_str(), at.c_str(), rx::ProgramAsTyped("rxinstall").c_str(), rx::ShellWord(media).c_str(),
                     rx::ShellWord(at).c_str(),
                     quotedFolder.c_str());
    else
        std::fprintf(stderr,
                     "rxinstall: the saved settings of the printer %s did not come back: it printed to %s, which is no "
                     "port of the spooler, so no installation brings them back; they stay in %s (%s)\n",
                     name.c_str(), at.c_str(), folder.c_str(), U(file.c_str()).c_str());
}

// A printer whose saved settings came back on its port: the notice of it
// as a printer a driver update's damaged record lost ends (rxprint's own
// printer is back only so: its next run would make it again on its file,
// with the driver's defaults).
void SettingsBack(const std::u16string& saved, const std::u16string& port) {
    const std::string topic = "update-printer\t" + U(port.c_str()) + "\t" + U(saved.c_str());
    for (const rx::Loss& l : rx::OpenLosses())
        if (rx::WIEquals(rx::FromUtf8(l.topic), rx::FromUtf8(topic)))
            rx::MadeGood(l.topic, rx::LossScope::OfMachine(), l.source);
}

// The saved settings back in each installed printer the index names (the
// driver-interface library's SPRINST_SettingImport); 0 when every one of
// them came back and at least one printer had saved settings. A saved
// printer that no installed one is named like (it was renamed, at Setup's
// finish page or since) is the installed printer on its port that no
// saved one is named like, the first made first: that printer takes the
// saved name back ("renamed" line), then its settings.
int RestoreSettings(DrvMang& m, const std::u16string& index, const std::vector<std::u16string>& installed,
                    const std::string& media, const std::string& folder) {
    std::vector<std::u16string> files;
    const std::vector<std::u16string> saved = SavedPrinterNames(index, &files);
    std::vector<std::pair<std::u16string, std::u16string>> targets;  // (installed name, saved name)
    std::vector<bool> savedTaken(saved.size(), false), installedTaken(installed.size(), false);
    // A saved printer of the same name is that printer unless it printed on
    // another port (the device's name on another port is another printer).
    for (size_t i = 0; i < installed.size(); ++i)
        for (size_t k = 0; k < saved.size(); ++k)
            if (!savedTaken[k] && rx::WIEquals(saved[k], installed[i])) {
                const std::u16string port = SavedPort(index, files[k]);
                if (!port.empty() && !rx::WIEquals(PortOf(installed[i]), port)) continue;
                savedTaken[k] = installedTaken[i] = true;
                targets.emplace_back(installed[i], saved[k]);
                break;
            }
    for (size_t k = 0; k < saved.size(); ++k) {
        if (savedTaken[k]) continue;
        const std::u16string port = SavedPort(index, files[k]);
        if (port.empty()) continue;
        for (size_t i = 0; i < installed.size(); ++i) {
            if (installedTaken[i] || !rx::WIEquals(PortOf(installed[i]), port)) continue;
            savedTaken[k] = installedTaken[i] = true;
            targets.emplace_back(installed[i], saved[k]);
            break;
        }
    }
    int restored = 0, failed = 0;
    for (const auto& [printer, name] : targets) {
        LTclearFailure();
        if (!rx::WIEquals(printer, name)) {
            // The saved name is another printer's (on another port): the
            // printer made for the port keeps its own name and takes the
            // settings, so that the installation of that port brings them
            // back whatever printer has the name now.
            if (const std::u16string port = PortOf(name); !port.empty()) {
                if (const int rc = importPrinterInfoInto(m, index.c_str(), name.c_str(), printer.c_str()); rc != 0) {
                    const std::string why = LTdescribeFailure();
                    std::fprintf(stderr, "rxinstall: the settings of the printer %s were not restored%s\n",
                                 U(name.c_str()).c_str(), why.empty() ? "" : (": " + why).c_str());
                    ++failed;
                    continue;
                }
                std::fprintf(stderr,
                             "rxinstall: the settings of the printer %s went to the printer %s made for its port %s, "
                             "which keeps its name: %s is the name of the printer on %s\n",
                             U(name.c_str()).c_str(), U(printer.c_str()).c_str(), U(PortOf(printer).c_str()).c_str(),
                             U(name.c_str()).c_str(), U(port.c_str()).c_str());
                std::printf("settings\t%s\trestored\n", U(printer.c_str()).c_str());
                ++restored;
                continue;
            }
            if (!LTRenamePrinterW(nullptr, printer.c_str(), name.c_str())) {
                const std::string why = LTdescribeFailure();
                std::fprintf(stderr,
                             "rxinstall: the settings of the printer %s were not restored: the printer %s made for "
                             "its port cannot take its name back%s\n",
                             U(name.c_str()).c_str(), U(printer.c_str()).c_str(),
                             why.empty() ? "" : (": " + why).c_str());
                ++failed;
                continue;
            }
            std::printf("renamed\t%s\t%s\n", U(printer.c_str()).c_str(), U(name.c_str()).c_str());
        }
        if (const int rc = importPrinterInfo(m, index.c_str(), name.c_str()); rc != 0) {
            const std::string why = LTdescribeFailure();
            std::fprintf(stderr, "rxinstall: the settings of the printer %s were not restored%s\n",
                         U(name.c_str()).c_str(), why.empty() ? "" : (": " + why).c_str());
            ++failed;
            continue;
        }
        std::printf("settings\t%s\trestored\n", U(name.c_str()).c_str());
        SettingsBack(name, PortOf(name));
        ++restored;
    }
    // The saved printers of other devices (or of rxprint) are named, with
    // how they come back; not one that is back on its port already (an
    // earlier installation with the folder brought it back).
    for (size_t k = 0; k < saved.size(); ++k) {
        if (savedTaken[k]) continue;
        const std::u16string port = SavedPort(index, files[k]);
        if (!port.empty() && rx::WIEquals(PortOf(saved[k]), port)) continue;
        // The printer this installation made on that port, by the name it
        // has now (one that took a saved name back has that).
        std::u16string holder;
        std::vector<std::u16string> made = installed;
        for (const auto& target : targets) made.push_back(target.second);
        for (size_t i = 0; i < made.size() && holder.empty() && !port.empty(); ++i)
            if (rx::WIEquals(PortOf(made[i]), port)) holder = made[i];
        TellNotRestored(index, saved[k], files[k], media, folder, holder);
    }
    if (restored == 0 && failed == 0) {
        std::string names;
        for (const std::u16string& s : saved) names += (names.empty() ? "" : ", ") + U(s.c_str());
        std::fprintf(stderr, "rxinstall: no installed printer has settings saved in %s (it holds %s)\n",
                     rx::MapPath(std::u16string_view(index)).c_str(), names.c_str());
        return 1;
    }
    return failed ? 1 : 0;
}

// The update of Setup whose staging is the media folder, when its staged
// Setup is lost (no whole copy left): an installation from the staging
// brings its printers back in its place.
std::optional<PendingUpdate> StagingWithoutSetup(const std::string& media) {
    std::error_code ec;
    const fs::path dir = fs::absolute(media, ec).lexically_normal();
    for (const PendingUpdate& p : FindPendingUpdates()) {
        if (p.byCommand || LostStagedSetup(p.command).empty()) continue;
        const std::string local = rx::MapPath(std::u16string_view(p.folder));
        if (!local.empty() && fs::equivalent(local, dir, ec)) return p;
    }
    return std::nullopt;
}

// Whether the media folder is the staging of an update whose damaged
// record lost printers that are not back yet.
bool StagingOfLostPrinters(const std::string& media) {
    std::error_code ec;
    const fs::path dir = fs::absolute(media, ec).lexically_normal();
    for (const PendingUpdate& p : FindLostPrinterStagings()) {
        const std::string local = rx::MapPath(std::u16string_view(p.folder));
        if (!p.printers.empty() && !local.empty() && fs::equivalent(local, dir, ec)) return true;
    }
    return false;
}

// After an installation from the staging of such an update: once every
// printer of its record that prints to a port of the spooler is back, the
// update ends (its run-once entry and staging go); the saved settings of
// printers still not back are kept in the temporary folder's
// KeptUpdateSettings first. Else it waits, named with the ways on.
// 1 when it cannot be ended.
int EndUpdateFromStaging(const PendingUpdate& p);

// Why a name given with --name is none this system gives a printer (a
// character no printer name holds, a control character, one the ANSI code
// page lacks, too long); empty for a name it takes as it is.
std::string NameRefusal(const std::string& name) {
    if (name.empty()) return "it is empty";
    const std::u16string wide = rx::FromUtf8(name);
    if (rx::PrintableText(name) != name || rx::ToUtf8(wide) != name)
        return "it holds a control character or is no UTF-8 text";
    for (char16_t c : wide)
        if (c == u'\\' || c == u',') return "a printer's name holds no \"\\\" and no \",\"";
    if (wide.size() > 220) return "a printer's name holds at most 220 characters";
    std::string narrow, why;
    if (!LTansiTextChecked(wide, narrow, &why)) return why.empty() ? "the ANSI code page cannot hold it" : why;
    return {};
}

// The port and driver of the printer of that name there now (the spooler's
// names are alike whatever their case); false when there is none.
bool PrinterNamed(const std::u16string& name, std::u16string& port, std::u16string& driver) {
    LTPRINTERINFOW* printers = nullptr;
    int ok = 0;
    const int n = LTgetPrintersInfoW(&printers, &ok);
    bool found = false;
    for (int i = 0; ok && i < n && !found; ++i) {
        if (!printers[i].printerName || rx::sql::Fold(printers[i].printerName) != rx::sql::Fold(name)) continue;
        found = true;
        port = printers[i].portName ? printers[i].portName : u"";
        driver = printers[i].driverName ? printers[i].driverName : u"";
    }
    if (printers) LTreleasePrintersInfoW(printers);
    return found;
}

// Whether a spooler's port is the one an installation for the device given
// makes or takes: the port named, the Standard TCP/IP port of an address,
// or the NT 4.0 LPR port of an address.
bool PortOfDevice(const std::u16string& port, const std::string& device) {
    const std::string p = rx::sql::Fold(port), d = rx::sql::Fold(rx::FromUtf8(device));
    return !d.empty() && (p == d || p == rx::sql::Fold(u"IP_" + rx::FromUtf8(device)) || p.rfind(d + ":", 0) == 0);
}

int Install(DrvMang& m, const Args& a) {
    // A printer's own name is one a printer can have, and not another
    // printer's: it is refused with why, never given as "NAME(2)".
    if (a.named) {
        if (const std::string why = NameRefusal(a.name); !why.empty()) {
            std::fprintf(stderr, "rxinstall: --name: the name \"%s\" cannot be a printer's: %s\n",
                         rx::PrintableText(a.name).c_str(), why.c_str());
            return 2;
        }
        std::u16string port, driver;
        if (PrinterNamed(rx::FromUtf8(a.name), port, driver) && (a.printer.empty() || !PortOfDevice(port, a.printer))) {
            std::fprintf(stderr,
                         "rxinstall: --name: the name \"%s\" is taken by the printer on the port %s (its driver "
                         "%s), so no printer of %s is installed under it: its jobs would go to that port. Remove or "
                         "rename that printer first, or install this one without --name (it then gets a free "
                         "name)\n",
                         a.name.c_str(), rx::PrintableText(rx::ToUtf8(port)).c_str(),
                         rx::PrintableText(rx::ToUtf8(driver)).c_str(),
                         a.printer.empty() ? "the found device" : rx::PrintableText(a.printer).c_str());
            return 1;
        }
    }
    // The saved settings are checked first: a folder that holds none
    // installs nothing.
    std::u16string settingsIndex;
    if (!a.settings.empty()) {
        std::string why;
        settingsIndex = SettingsIndex(a.settings, why);
        if (settingsIndex.empty()) {
            std::fprintf(stderr, "rxinstall: --settings: %s\n", why.c_str());
            return 2;
        }
    }
    // An update under way is finished first: the installation then meets
    // the driver it installed.
    const std::optional<PendingUpdate> staged = StagingWithoutSetup(a.media);
    if (staged) {
        // The staged Setup, cut short or changed, is of no use, and would be copied into
        // the install folder as the uninstaller's program: it goes (the
        // media put back brings it again all the same).
        const std::string cut = rx::MapPath(std::u16string_view(LostStagedSetup(staged->command)));
        std::error_code ec;
        if (!cut.empty() && fs::exists(cut, ec)) {
            if (!fs::remove(cut, ec) || ec) {
                std::fprintf(stderr, "rxinstall: the staged Setup %s, not whole, cannot be removed: %s\n",
                             cut.c_str(), ec ? ec.message().c_str() : "it stays");
                return 1;
            }
            std::printf("the staged Setup %s, not whole, was removed: it is not installed with the staging's files\n",
                        cut.c_str());
        }
    }
    UpdateMeeting meeting;
    if (!MeetUpdates(UpdateDoor::Change, meeting, staged ? staged->folder : std::u16string())) return 1;
    // The media are the staging of an update whose printers come back from
    // it: its driver takes the place of an older one installed meanwhile
    // (rxprint's own printer set up on the media's), as the update would
    // have, rather than the printers coming back on the older driver.
    if (staged || StagingOfLostPrinters(a.media)) m.Options().replaceOlder = 1;
    std::unique_ptr<PRINTERENTRY> entry;
    if (!a.printer.empty()) {
        int status = -1;
        std::u16string t = rx::FromUtf8(a.printer);
        entry.reset(ResolvePrinterAddress(&m, t.c_str(), &status));
        if (!entry || status != 0) {
            if (status == -2)
                std::fprintf(stderr, "rxinstall: %s answers SNMP, but not as a printer of this driver (its "
                                     "sysObjectID is none of the media's SearchSNMPID)\n",
                             a.printer.c_str());
            else if (!entry && a.printer.rfind("\\\\", 0) == 0)
                std::fprintf(stderr, "rxinstall: %s is no printer that its server shares\n", a.printer.c_str());
            else if (!entry && (a.printer.rfind("http:", 0) == 0 || a.printer.rfind("https:", 0) == 0))
                std::fprintf(stderr, "rxinstall: %s does not answer as an IPP printer\n", a.printer.c_str());
            else if (!entry && !SpoolerUnreadable(false).empty())
                std::fprintf(stderr, "rxinstall: %s cannot be looked up: the spooler's ports cannot be read: %s\n",
                             a.printer.c_str(), NoteFullDisk(SpoolerUnreadable(false)).c_str());
            else if (!entry)
                std::fprintf(stderr, "rxinstall: the host name %s cannot be resolved to an address\n",
                             a.printer.c_str());
            else if (const std::string unread = UnreadAnswers(a.printer); !unread.empty())
                std::fputs(unread.c_str(), stderr);
            else {
                char community[64] = {};
                OSnmpReadCommunity(OSNMP_COMMUNITY_GET, community, sizeof community);
                std::fprintf(stderr, "rxinstall: %s does not answer SNMP (UDP port %d, community \"%s\")\n",
                             a.printer.c_str(), OSnmpReadAgentPort(), community);
            }
            return 1;
        }
    } else {
        // The same search as search with the same options, so that N numbers
        // the printers it lists.
        if (!RunSearches(m, a)) return Usage(kSubnetUsage);
        if (a.found < 1 || static_cast<size_t>(a.found) > g_progress.found.size()) {
            std::fprintf(stderr, "rxinstall: no found printer %d (the search found %zu)\n", a.found,
                         g_progress.found.size());
            return 2;
        }
        entry = std::make_unique<PRINTERENTRY>();
        entry->CopyFrom(*g_progress.found[static_cast<size_t>(a.found - 1)]);
    }
    // The components asked for (numbered from 1), else the media's defaults.
    if (!a.components.empty()) {
        const DRVINI_DATA* ini = m.GetDriverIni();
        for (int i = 0; i < ini->componentCount; ++i)
            if (auto* c = ini->components[static_cast<size_t>(i)].get()) c->selected = 0;
        for (int n : a.components) {
            if (n < 1 || n > ini->componentCount || !ini->components[static_cast<size_t>(n - 1)])
                return Usage("--component: no such component");
            ini->components[static_cast<size_t>(n - 1)]->selected = 1;
        }
    }
    if (!a.economy.empty()) {
        DrvMang::OptionFlags& o = m.Options();
        o.economy = 1;
        std::string list = a.economy + ",";
        for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1) {
            std::string v = list.substr(at, comma - at);
            if (v == "2in1") o.economy2in1 = 1;
            else if (v == "duplex") o.economyDuplex = 1;
            else if (v == "duplex2in1") o.economyDuplex2in1 = 1;
            else return Usage(("--economy: unknown printer " + v).c_str());
        }
    }
    if (a.named) {
        // The printer under the name given, as an update puts a printer back
        // under its own: no device's name and no component's suffix on it.
        FreeAndNull(entry->baseName);
        FreeAndNull(entry->shortName);
        FreeAndNull(entry->deviceName);
        FreeAndNull(entry->deviceDesc);
        entry->baseName = DupStrW(rx::FromUtf8(a.name).c_str());
        entry->shortName = DupStrW(rx::FromUtf8(a.name).c_str());
        m.Options().ownNames = 1;
    }
    entry->owner = &m;
    m.SetPrinterEntry(entry.get());
    HWND w = MakeWindow(m);
    if (!m.StartInstall(w)) {
        std::fprintf(stderr, "rxinstall: the installation cannot be started\n");
        return 1;
    }
    m.WaitForWorkers();
    DestroyWindow(w);
    const PRINTERENTRY* done = m.GetPrinterList().GetAt(0);
    std::vector<std::u16string> installed;
    for (DWORD r = 0; done && r < done->driverCount; ++r) {
        if (done->printerName[r]) installed.emplace_back(done->printerName[r]);
        for (WCHAR* e : done->economyName[r])
            if (e) installed.emplace_back(e);
    }
    for (const std::u16string& p : installed) std::printf("printer\t%s\n", U(p.c_str()).c_str());
    // A printer named otherwise than asked says so, and why.
    for (const std::string& n : m.Notices()) std::fprintf(stderr, "rxinstall: %s\n", n.c_str());
    // The two-sided economy printers are made only for a device that is not
    // taken as printing one side only; one given by its address is.
    const DrvMang::OptionFlags& options = m.Options();
    if (done && options.economy && (options.economyDuplex || options.economyDuplex2in1) && done->duplexCap == 1)
        std::fprintf(stderr,
                     "rxinstall: no two-sided economy printer was added: %s, a printer given by its address, is "
                     "taken as printing on one side only\n",
                     U(done->address).c_str());
    const int code = ExitCodeOf(g_progress.result, m);
    if (code != 0 && code != 3) return code;
    // The name given is the printer's, or the run says which it got.
    if (a.named && (installed.empty() || rx::sql::Fold(installed.front()) != rx::sql::Fold(rx::FromUtf8(a.name)))) {
        std::fprintf(stderr, "rxinstall: --name: the printer was installed as \"%s\", not under the name \"%s\"\n",
                     installed.empty() ? "" : rx::PrintableText(U(installed.front().c_str())).c_str(), a.name.c_str());
        return 1;
    }
    // A successful installation registers the uninstaller; a registration
    // that fails leaves the installation as it is, and the run fails with
    // why (an installation without its uninstall entry is not done).
    const int registered = Register(m);
    if (registered != 0) return registered;
    // The printers are installed: saved settings that do not come back
    // fail the run, and say so, with the printers in place.
    if (!settingsIndex.empty() && RestoreSettings(m, settingsIndex, installed, a.media, a.settings) != 0) return 1;
    if (staged && EndUpdateFromStaging(*staged) != 0) return 1;
    return code;
}

// The chosen drivers (numbered from 1; all installed ones by default) and
// their printers go; with --keep-settings their settings are saved first
// and the ports stay.
// After an uninstall that failed: a printer of a driver it was removing
// that came after it had removed the printers it found (installed meanwhile
// by another door) holds the driver; the same command again removes the
// printer with it, and is named.
void TellUninstallAgain(DrvMang& m, const Args& a) {
    std::string holders;
    for (const std::u16string& name : m.PrintersAddedMeanwhile())
        holders += (holders.empty() ? "" : ", ") + ("\"" + U(name.c_str()) + "\"");
    if (holders.empty()) return;
    std::string again = rx::ProgramAsTyped("rxinstall") + " uninstall --media " + rx::ShellWord(a.media);
    for (int n : a.drivers) again += " --driver " + std::to_string(n);
    if (!a.keepSettings.empty()) again += " --keep-settings " + rx::ShellWord(a.keepSettings);
    const bool one = holders.find("\", \"") == std::string::npos;
    std::fprintf(stderr, "rxinstall: the printer%s %s came while the uninstall ran and %s the driver: run %s to remove %s too\n",
                 one ? "" : "s", holders.c_str(), one ? "keeps" : "keep", again.c_str(), one ? "it" : "them");
}

int Uninstall(DrvMang& m, const Args& a, const std::string& media) {
    const DRVINI_DATA* ini = m.GetDriverIni();
    std::vector<int> chosen = a.drivers;
    if (chosen.empty())
        for (int i = 1; i <= ini->componentCount; ++i) chosen.push_back(i);
    std::vector<std::u16string> names;  // of the chosen drivers
    for (int n : chosen) {
        if (n < 1 || n > ini->componentCount || n > kUnfMangCount) return Usage("--driver: no such component");
        const auto* c = ini->components[static_cast<size_t>(n - 1)].get();
        if (c && c->kind == COMPKIND_INF) names.push_back(static_cast<const DRVINI_COMP_INF*>(c)->driverName);
    }
    // An update of the chosen drivers that waits goes with them once they
    // are removed: its printers would otherwise come back at the next
    // logon. One that runs now keeps the uninstall from starting.
    UpdateMeeting meeting;
    if (!MeetUpdates(UpdateDoor::Uninstall, meeting)) return 1;
    std::vector<PendingUpdate> dropped;
    for (const PendingUpdate& p : meeting.pending) {
        bool ours = true;
        for (const std::u16string& d : p.drivers)
            ours = ours &&
                   std::any_of(names.begin(), names.end(), [&](const std::u16string& n) { return rx::WIEquals(n, d); });
        if (ours) dropped.push_back(p);
    }
    // So go the stagings a damaged update record kept for the printers it
    // lost: once the driver is gone, no one wants them back.
    for (const PendingUpdate& p : FindLostPrinterStagings()) dropped.push_back(p);
    // Held from here until they are gone: a logon meanwhile leaves them
    // rather than going on with the drivers this removes.
    UpdatesHeld held;
    if (std::string why; !held.Take(dropped, &why)) {
        std::fprintf(stderr, "rxinstall: %s: nothing was removed\n", why.c_str());
        return 1;
    }
    // The settings folder, made when it is first needed. The folders this
    // run made go again when the run ends with nothing kept in them (the
    // uninstall refused before a printer's settings were saved, say).
    fs::path keepDir, madeFrom;
    struct EmptyFoldersGo {
        const fs::path &dir, &from;
        ~EmptyFoldersGo() {
            if (from.empty()) return;
            std::error_code ec;
            for (fs::path d = dir; !d.empty(); d = d.parent_path()) {
                if (!fs::is_empty(d, ec) || ec || !fs::remove(d, ec) || d == from) break;
            }
        }
    } emptyFoldersGo{keepDir, madeFrom};
    auto settingsFolder = [&]() -> bool {
        if (a.keepSettings.empty() || !keepDir.empty()) return true;
        std::error_code ec;
        fs::path dir = fs::absolute(a.keepSettings, ec).lexically_normal();
        if (!dir.empty() && !dir.has_filename()) dir = dir.parent_path();
        fs::path outermost;
        for (fs::path d = dir; !d.empty() && d != d.parent_path() && !fs::exists(d, ec); d = d.parent_path())
            outermost = d;
        fs::create_directories(dir, ec);
        if (ec || !fs::is_directory(dir, ec)) {
            const bool full = ec.value() == ENOSPC || ec.value() == EDQUOT;
            const std::string why = full ? SystemText(ERROR_DISK_FULL) : ec ? ec.message() : "not a folder";
            std::fprintf(stderr, "rxinstall: cannot use the settings folder %s: %s; nothing was removed\n",
                         a.keepSettings.c_str(), NoteFullDisk(why).c_str());
            return false;
        }
        keepDir = dir;
        madeFrom = outermost;
        return true;
    };
    // The dropped updates, once the drivers are gone: the settings they
    // saved go into the settings folder (theirs win over what the uninstall
    // saved of a printer they had brought back), then their entry and
    // folder. 1 when one stays.
    auto drop = [&]() {
        int failed = 0;
        for (const PendingUpdate& p : dropped) {
            int carried = 0;
            if (!keepDir.empty()) {
                std::string why;
                const std::u16string index = rx::UnmapPath((keepDir / rx::ToUtf8(kSettingsIndexName)).string());
                carried = CarrySavedSettings(p.settings, index, &why);
                if (carried < 0) {
                    std::fprintf(stderr,
                                 "rxinstall: %s was kept: the printers' settings it saved cannot be kept in %s: %s\n",
                                 DescribeUpdate(p).c_str(), a.keepSettings.c_str(), why.c_str());
                    failed = 1;
                    continue;
                }
            }
            std::string why;
            if (!DropPendingUpdate(p, &why, &held)) {
                std::fprintf(stderr, "rxinstall: %s could not be dropped: %s\n", DescribeUpdate(p).c_str(),
                             why.c_str());
                failed = 1;
                continue;
            }
            std::printf("dropped %s: it does not go on at the next logon%s\n", DescribeUpdate(p).c_str(),
                        carried > 0 ? ("; the printers' settings it saved are in " + keepDir.string()).c_str() : "");
        }
        return failed;
    };
    int selected = 0;
    for (int n : chosen) {
        UnfMang* u = m.GetAt(n - 1);
        // An installed driver, or the files of one whose removal was cut short.
        LTclearFailure();
        if (!u->LoadForComponent(*ini, n - 1)) {
            // A spooler that cannot list its drivers or printers (a full
            // disk) tells nothing of what is installed: nothing is removed.
            if (LTgetLastError() != 0) {
                std::fprintf(stderr, "rxinstall: nothing was removed: %s\n", NoteFullDisk(LTdescribeFailure()).c_str());
                return 1;
            }
            continue;
        }
        // The media's driver for another system that the spooler keeps as
        // well (the NT 4.0 client driver that rxprint --nt4 installs on
        // 2000/XP) goes with it, or alone when it is all that is left.
        bool others = false;
        for (const UNFINFO* o = u->GetOtherUnfs(); o && o->oscode; ++o)
            others = u->SelectOtherOs(o->oscode, true) != 0 || others;
        const bool running = u->IsDriverInstalled() || u->GetLeftoverUnf();
        if (!running && !others) continue;
        u->SetSelected(running);
        ++selected;
        std::printf("driver\t%s\n", U(u->GetDriverName().c_str()).c_str());
    }
    if (!selected) {
        // An update that had removed the driver before it was cut short.
        if (!dropped.empty()) {
            if (!settingsFolder()) return 1;
            if (drop() != 0) return 1;
            return InstallerRegistrationLeft() ? RemoveRegistration(m) : 0;
        }
        // An uninstall cut short after its drivers went finishes here.
        if (a.drivers.empty() && InstallerRegistrationLeft()) return RemoveRegistration(m);
        std::fprintf(stderr, "rxinstall: none of the drivers is installed\n");
        return 1;
    }
    std::u16string setupIni = rx::UnmapPath((fs::absolute(media) / "Setup.ini").string());
    m.SetEnableDeletePort(static_cast<int>(GetPrivateProfileIntW(u"Version", u"EnableDeletePort", 0, setupIni.c_str())));
    if (!a.keepSettings.empty()) {
        if (!settingsFolder()) return 1;
        m.ExportFolder() = rx::UnmapPath(keepDir.string());
        g_typedFolders.emplace_back(U(m.ExportFolder().c_str()), keepDir.string());
    }
    g_progress.uninstall = true;
    HWND w = MakeWindow(m);
    if (!m.StartUninstall(w)) {
        std::fprintf(stderr, "rxinstall: the uninstall cannot be started\n");
        return 1;
    }
    m.WaitForWorkers();
    DestroyWindow(w);
    for (const std::string& n : m.Notices()) std::fprintf(stderr, "rxinstall: %s\n", n.c_str());
    const int code = ExitCodeOf(g_progress.result, m);
    if (code == 1) TellUninstallAgain(m, a);
    if (code != 0 && code != 3) return code;
    if (drop() != 0) return 1;
    return RemoveRegistration(m) ? 1 : code;
}

// The update works in a folder of its own below the temporary folder,
// "QuilletUpdate" (one update at a time): the installed drivers and their
// printers are looked at first, then the newer driver is downloaded and
// checked into the folder. Before anything is removed the printers to come
// back are written down there (Restart.dat), then their settings are saved
// there, the printers and the old driver go (the ports stay), the new driver
// is installed from the download, the printers are added again on their
// ports (the default printer stays the default), their settings are
// imported, and the folder goes. A run that stopped half way (killed, a full
// disk) leaves its record, download and saved settings: the same command
// then finishes that update first, and says so.
constexpr char kUpdateFolder[] = "QuilletUpdate";

struct UpdatePrinter {
    std::u16string name, port, location;
    bool isDefault = false;
};

// Whether the installed driver is the package's own (its descriptor's date,
// version and driver code).
bool SameDescriptor(const UNFINFO* installed, const UNFINFO& package) {
    return installed && installed->date == package.date && installed->driverCode == package.driverCode &&
           std::strcmp(installed->version, package.version) == 0;
}

// Whether the package replaces the installed driver: another driver code
// (language), or a later date, as the wizard's update list has it.
bool ReplacesInstalled(const UNFINFO* installed, const UNFINFO& package) {
    return installed && !SameDescriptor(installed, package) &&
           (installed->driverCode != package.driverCode || installed->date < package.date);
}

// The command of the next logon that finishes this update (the same
// command); empty when it cannot be written in the ANSI code page.
std::string ResumeCommand(const fs::path& media, const std::string& url) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    std::u16string line = rx::QuoteArgument(rx::UnmapPath(self.string())) + u" update --media " +
                          rx::QuoteArgument(rx::FromUtf8(media.string())) + u" --url " +
                          rx::QuoteArgument(rx::FromUtf8(url));
    std::string ansi;
    return LTansiTextChecked(line, ansi) ? ansi : std::string();
}

// The driver update that Setup staged and that waits for the next logon
// (killed, or ended before the restart) is finished first, as that logon
// would: the update of rxinstall takes the printers from the driver that
// update installs. 0 when none waits or it finished; 1 when it did not.
int FinishSetupsUpdate(DrvMang& m) {
    for (const PendingUpdate& p : FindPendingUpdates()) {
        if (p.byCommand) continue;
        const std::u16string printers = JoinedPrinters(p);
        std::printf("finishing the driver update that Setup began (%s%s): its staged installer in %s\n",
                    printers.empty() ? "no printers" : "the printers ", U(printers.c_str()).c_str(),
                    U(p.folder.c_str()).c_str());
        std::fflush(stdout);
        long code = -1;
        if (!FinishPendingUpdate(p, &code)) {
            if (!LostStagedSetup(p.command).empty())
                std::fprintf(stderr,
                             "rxinstall: the driver update that Setup began did not finish, and no other update was "
                             "made: %s\n",
                             HowToGoOnWith(p.command).c_str());
            else
                std::fprintf(stderr,
                             "rxinstall: the driver update that Setup began did not finish (%s ended with %ld); it "
                             "goes on at the next logon, and no other update was made\n",
                             U(p.command.c_str()).c_str(), code);
            return 1;
        }
        FreeDriverNameCache();
        std::printf("finished the driver update that Setup began\n");
    }
    (void)m;
    return 0;
}

// The INF of a driver component of a Driver.ini and its record for the
// system of os (LTGetDriverData), the folders of its INF and of its files
// in inf and source; null when its INF cannot be read.
DRIVERFROMINF* ComponentRecord(const DRVINI_COMP_INF& comp, OSCODE os, std::string& inf, std::string& source) {
    std::string folder = LTansiText(comp.infPath);
    if (const size_t semi = folder.find(';'); semi != std::string::npos) {
        const size_t slash = folder.rfind('\\', semi);
        if (slash != std::string::npos) folder.resize(slash);
    }
    char path[1024] = {};
    if (!LTGetInfFile(folder.c_str(), "Printer", path, nullptr)) return nullptr;
    inf = path;
    source = comp.srcDir.empty() ? folder : LTansiText(comp.srcDir);
    DRIVERFROMINF* r = nullptr;
    if (LTGetDriverData(path, "", LTgetOSIndex(os), 1, &r) <= 0 || !r) {
        if (r) LTFreeDriverData(r);
        return nullptr;
    }
    return r;
}

// The NT 4.0 client drivers of a Driver.ini's components that the spooler
// keeps beside the running system's driver on 2000/XP (rxprint --nt4 and
// the sharing dialog add them): each with its installed version, the
// version the Driver.ini's package of it holds (0 when it cannot be read)
// and what is not whole of the installed one (a file missing or changed
// since its installation; empty when it is whole).
struct ClientDriver {
    std::string name, inf, source, incomplete;
    uint64_t installed = 0, offered = 0;
};

// With media (the media's Driver.ini, ini being a download's), only the
// download's own component for NT 4.0 counts: a Driver.ini without NT 4.0
// sections of its own gives NT 4.0 the 2000/XP driver, which is none
// (IsOwnComponentOfSystem).
std::vector<ClientDriver> InstalledClientDrivers(const DRVINI_DATA* ini, const DRVINI_DATA* media = nullptr) {
    std::vector<ClientDriver> out;
    const OSCODE running = LTgetOSCode();
    constexpr int kNt4List = 2;  // kOsListCodes[2], OSCODE_NT4
    if (!ini || LTis9x(running) || LTisNT4(running)) return out;
    for (int i = 0; i < ini->osComponentCount[kNt4List] && i < kMaxComponents; ++i) {
        const DRVINI_COMP_INF* comp = ini->osComponents[kNt4List][static_cast<size_t>(i)].get();
        if (!comp || !comp->valid || comp->kind != COMPKIND_INF) continue;
        if (media && media != ini &&
            !IsOwnComponentOfSystem(i < media->osComponentCount[kNt4List]
                                        ? media->osComponents[kNt4List][static_cast<size_t>(i)].get()
                                        : nullptr,
                                    *comp))
            continue;
        ClientDriver c;
        c.name = LTansiText(comp->driverName);
        if (LTfindPrinterDriver(c.name.c_str(), OSCODE_NT4) <= 0) continue;
        if (DRIVERFROMINF* r = ComponentRecord(*comp, OSCODE_NT4, c.inf, c.source)) {
            c.offered = r->driverVersion;
            c.installed = InstalledDriverVersion(r);
            c.incomplete = LTincompleteInstalledDriver(r, false);
            LTFreeDriverData(r);
        }
        out.push_back(c);
    }
    return out;
}

// The installed NT 4.0 client drivers that the download (the manager's
// latest Driver.ini) holds a later version of, installed from it: the
// update takes every system's driver of the media along. One of the
// download's own version that is not whole (a file missing or changed
// since) is installed again from it: the update run again brings its file
// back, as it does for the running system's driver. A client driver left
// older than the driver beside it (the download offers no later package of
// it) is named, with the update that takes it along. 0 when each of them is
// done, 1 when one failed (named), -1 when none is older or lacking.
int UpdateClientDrivers(DrvMang& m, const fs::path& media, const std::string& url) {
    m.SetLatestDriverMode(true);
    const std::vector<ClientDriver> clients = InstalledClientDrivers(m.GetDriverIni(), m.GetLocalDriverIni());
    m.SetLatestDriverMode(false);
    int older = 0, failed = 0;
    for (const ClientDriver& c : clients) {
        if (!c.offered || !c.installed || c.offered < c.installed) continue;
        const bool again = c.offered == c.installed;
        if (again && c.incomplete.empty()) continue;
        ++older;
        LTclearFailure();
        DWORD reboot = 0;
        const int installFailed = LTInstallPrinterDriver(c.source.c_str(), c.inf.c_str(), "", LTgetOSIndex(OSCODE_NT4),
                                                         1, &reboot, 0, nullptr, nullptr, 0, 0);
        SayLibraryNotes();
        if (installFailed != 0) {
            if (again)
                std::fprintf(stderr, "rxinstall: the NT 4.0 client driver %s %s is not whole (%s), and the update's "
                                     "package did not make it whole: %s\n",
                             c.name.c_str(), DriverVersionText(c.installed).c_str(), c.incomplete.c_str(),
                             LTdescribeFailure().c_str());
            else
                std::fprintf(stderr, "rxinstall: the NT 4.0 client driver %s was not updated from %s to %s: %s\n",
                             c.name.c_str(), DriverVersionText(c.installed).c_str(),
                             DriverVersionText(c.offered).c_str(), LTdescribeFailure().c_str());
            ++failed;
            continue;
        }
        if (again)
            std::printf("the NT 4.0 client driver %s %s was not whole (%s): it was installed again from the update's "
                        "package\n",
                        c.name.c_str(), DriverVersionText(c.installed).c_str(), c.incomplete.c_str());
        else
            std::printf("client driver\t%s\t%s\t%s\n", c.name.c_str(), DriverVersionText(c.offered).c_str(),
                        U(GetOSDisplayName(OSCODE_NT4)).c_str());
    }
    // What stays older than the driver it serves clients of.
    const DRVINI_DATA* ini = m.GetDriverIni();
    for (const ClientDriver& c : InstalledClientDrivers(ini)) {
        uint64_t driver = 0;
        for (int i = 0; ini && i < ini->componentCount && !driver; ++i) {
            const auto* comp = ini->components[static_cast<size_t>(i)].get();
            if (!comp || !comp->valid || comp->kind != COMPKIND_INF ||
                LTansiText(static_cast<const DRVINI_COMP_INF*>(comp)->driverName) != c.name)
                continue;
            std::string inf, source;
            if (DRIVERFROMINF* r =
                    ComponentRecord(*static_cast<const DRVINI_COMP_INF*>(comp), LTgetOSCode(), inf, source)) {
                driver = InstalledDriverVersion(r);
                LTFreeDriverData(r);
            }
        }
        if (!c.installed || !driver || c.installed >= driver) continue;
        std::printf("the NT 4.0 client driver %s stays at %s beside the driver's %s: the Driver.ini of %s offers no "
                    "later package of it. An update from a Driver.ini that offers one takes it along by itself: "
                    "%s update --media %s --url URL, with URL the address of that Driver.ini\n",
                    c.name.c_str(), DriverVersionText(c.installed).c_str(), DriverVersionText(driver).c_str(),
                    url.c_str(), rx::ProgramAsTyped("rxinstall").c_str(), rx::ShellWord(media.string()).c_str());
    }
    return failed ? 1 : older ? 0 : -1;
}

// The installed drivers of the download's own version that are not whole
// (a file deleted since the update), installed again from it: the update
// run again brings their files back. 0 when none was lacking or each came
// back; 1 when one did not (named); -1 when none was lacking.
int RepairFromDownload(DrvMang& m) {
    m.SetLatestDriverMode(true);
    const DRVINI_DATA* fresh = m.GetDriverIni();
    int lacking = 0, failed = 0;
    for (int i = 0; fresh && i < fresh->componentCount; ++i) {
        const auto* c = fresh->components[static_cast<size_t>(i)].get();
        if (!c || !c->valid || c->kind != COMPKIND_INF) continue;
        std::string inf, source;
        DRIVERFROMINF* r = ComponentRecord(*static_cast<const DRVINI_COMP_INF*>(c), LTgetOSCode(), inf, source);
        if (!r) continue;
        const uint64_t installed = InstalledDriverVersion(r);
        const std::string name = r->driverInfo.pName ? r->driverInfo.pName : "";
        const std::string incomplete = installed == r->driverVersion ? LTincompleteInstalledDriver(r) : std::string();
        LTFreeDriverData(r);
        if (incomplete.empty()) continue;
        ++lacking;
        LTclearFailure();
        DWORD reboot = 0;
        const int installFailed = LTInstallPrinterDriver(source.c_str(), inf.c_str(), "", LTgetOSIndex(LTgetOSCode()),
                                                         1, &reboot, 0, nullptr, nullptr, 0, 0);
        SayLibraryNotes();
        if (installFailed != 0) {
            std::fprintf(stderr, "rxinstall: the installed driver %s %s is not whole (%s), and the update's package "
                                 "did not make it whole: %s\n",
                         name.c_str(), DriverVersionText(installed).c_str(), incomplete.c_str(),
                         LTdescribeFailure().c_str());
            ++failed;
            continue;
        }
        std::printf("the installed driver %s %s was not whole (%s): it was installed again from the update's "
                    "package\n",
                    name.c_str(), DriverVersionText(installed).c_str(), incomplete.c_str());
    }
    m.SetLatestDriverMode(false);
    return failed ? 1 : lacking ? 0 : -1;
}

// The drivers of the download (the running system's and the NT 4.0 client
// drivers) installed at its own version, noted with the media folder and
// the address the update ran with: a door that later finds one of them
// not whole, and cannot make it whole, names this update's command.
// Before the new driver goes in (installedOnly false), every driver the
// download offers is noted at its version: a door reads a note only for the
// version installed, and a run stopped after the installation by a full
// disk, which the next run finds with nothing newer to do, leaves it noted.
void NoteDownloadSources(DrvMang& m, const fs::path& media, const std::string& url, bool installedOnly = true) {
    m.SetLatestDriverMode(true);
    const DRVINI_DATA* fresh = m.GetDriverIni();
    auto note = [&](const DRVINI_COMPBASE* c, OSCODE os) {
        if (!c || !c->valid || c->kind != COMPKIND_INF) return;
        std::string inf, source;
        if (DRIVERFROMINF* r = ComponentRecord(*static_cast<const DRVINI_COMP_INF*>(c), os, inf, source)) {
            if (r->driverVersion && (!installedOnly || InstalledDriverVersion(r) == r->driverVersion))
                NoteUpdateSource(r, r->driverVersion, media.string(), url);
            LTFreeDriverData(r);
        }
    };
    const OSCODE running = LTgetOSCode();
    for (int i = 0; fresh && i < fresh->componentCount; ++i) note(fresh->components[static_cast<size_t>(i)].get(), running);
    constexpr int kNt4List = 2;  // kOsListCodes[2], OSCODE_NT4
    if (fresh && !LTis9x(running) && !LTisNT4(running))
        for (int i = 0; i < fresh->osComponentCount[kNt4List] && i < kMaxComponents; ++i)
            note(fresh->osComponents[kNt4List][static_cast<size_t>(i)].get(), OSCODE_NT4);
    m.SetLatestDriverMode(false);
}

// Where the saved settings of printers that an update cannot bring back
// are kept once its work folder goes: beside it, in the temporary folder
// (no work folder: no sweep takes it).
constexpr char kKeptSettingsFolder[] = "KeptUpdateSettings";
// Where what an update saved of a printer's settings and found damaged is
// kept once its work folder goes (beside it, as above).
constexpr char kDamagedSettingsFolder[] = "DamagedUpdateSettings";

std::vector<std::u16string> SavedPrintersNotInstalled(const std::u16string& index);

int EndUpdateFromStaging(const PendingUpdate& p) {
    std::string bytes;
    std::vector<std::u16string> waiting;
    if (ReadRestartBytes(p.folder + u"\\" + kRestartFileName, bytes))
        for (const std::string& text : ReadRestartRecord(bytes).lines) {
            const RestartLine line = ParseRestartLine(text);
            if (line.kind != RestartLine::Printer || !SpoolerHasPort(line.port)) continue;
            std::u16string name = line.printer;
            HANDLE h = nullptr;
            if (OpenPrinterW(name.data(), &h, nullptr)) {
                ClosePrinter(h);
                continue;
            }
            waiting.push_back(line.printer);
        }
    if (!waiting.empty()) {
        std::printf("%s waits for the rest of its printers: %s\n", DescribeUpdate(p).c_str(),
                    HowToGoOnWith(p.command).c_str());
        return 0;
    }
    std::string kept;
    if (!SavedPrintersNotInstalled(p.settings).empty()) {
        const fs::path folder = fs::path(rx::TempDirectory()) / kKeptSettingsFolder;
        std::error_code ec;
        fs::create_directories(folder, ec);
        std::string why;
        if (ec || CarrySavedSettings(p.settings, rx::UnmapPath((folder / rx::ToUtf8(kSettingsIndexName)).string()),
                                     &why) < 0) {
            std::fprintf(stderr, "rxinstall: %s was kept: the saved settings of its printers not back cannot be kept "
                                 "in %s: %s\n",
                         DescribeUpdate(p).c_str(), folder.string().c_str(), ec ? ec.message().c_str() : why.c_str());
            return 1;
        }
        kept = "; the saved settings of its printers not back are kept in " + folder.string();
    }
    std::string why;
    if (!DropPendingUpdate(p, &why)) {
        std::fprintf(stderr, "rxinstall: %s could not be ended: %s\n", DescribeUpdate(p).c_str(), why.c_str());
        return 1;
    }
    std::printf("ended %s: its printers are back from its staging, and nothing of it waits for the next logon%s\n",
                DescribeUpdate(p).c_str(), kept.c_str());
    return 0;
}

// The download's drivers for the running system that are not installed,
// installed without a printer (the manager's latest Driver.ini is the
// download's). 0 when each is in place; 1 when one failed (named).
int InstallDownloadedDrivers(DrvMang& m) {
    const DRVINI_DATA* fresh = m.GetDriverIni();
    int failed = 0;
    for (int i = 0; fresh && i < fresh->componentCount; ++i) {
        const auto* c = fresh->components[static_cast<size_t>(i)].get();
        if (!c || !c->valid || c->kind != COMPKIND_INF) continue;
        std::string inf, source;
        DRIVERFROMINF* r = ComponentRecord(*static_cast<const DRVINI_COMP_INF*>(c), LTgetOSCode(), inf, source);
        if (!r) continue;
        const std::string name = r->driverInfo.pName ? r->driverInfo.pName : "";
        const uint64_t offered = r->driverVersion, installed = InstalledDriverVersion(r);
        LTFreeDriverData(r);
        if (installed && installed == offered) continue;
        LTclearFailure();
        DWORD reboot = 0;
        const int installFailed = LTInstallPrinterDriver(source.c_str(), inf.c_str(), "", LTgetOSIndex(LTgetOSCode()),
                                                         1, &reboot, 0, nullptr, nullptr, 0, 0);
        SayLibraryNotes();
        if (installFailed != 0) {
            std::fprintf(stderr, "rxinstall: the driver %s was not installed: %s\n", name.c_str(),
                         NoteFullDisk(LTdescribeFailure()).c_str());
            ++failed;
            continue;
        }
        std::printf("driver\t%s\t%s\n", name.c_str(), DriverVersionText(offered).c_str());
    }
    return failed ? 1 : 0;
}

// The printers whose settings an update saved (its settings index) that
// the spooler does not have.
std::vector<std::u16string> SavedPrintersNotInstalled(const std::u16string& index) {
    std::vector<std::u16string> out;
    for (std::u16string name : SavedPrinterNames(index)) {
        HANDLE h = nullptr;
        if (OpenPrinterW(name.data(), &h, nullptr)) {
            ClosePrinter(h);
            continue;
        }
        out.push_back(name);
    }
    return out;
}

// The record of an update that stopped half way, found damaged: what it
// still names comes back, and the rest from what else the update kept: the
// printers of the old driver still installed (its removal had not reached
// them) and the printers whose settings it saved before it removed them
// (each on the port its settings file keeps). A saved printer whose
// settings file keeps no port (one an earlier version saved) cannot come
// back by itself: its settings are carried out of the work folder, which
// goes when the update ends, and the command that brings them back with
// the printer is named. What could not be read is told, the damaged record
// is kept beside ("Restart.damaged") and the record is written again
// whole, so that a run stopped again finds it whole. false when it cannot
// be written.
bool RecoverDamagedRecord(const RestartRecord& record, const fs::path& journal, const fs::path& settings,
                          const std::u16string& driver, const std::vector<UpdatePrinter>& installedNow,
                          std::vector<UpdatePrinter>& printers, const fs::path& media, bool gone) {
    if (gone) {
        std::string names;
        for (const std::u16string& n : record.notNamed) names += (names.empty() ? "" : ", ") + U(n.c_str());
        std::fprintf(stderr,
                     "rxinstall: the update's record %s is missing, while its run-once entry waits and the printers "
                     "%s, whose settings the update saved, are not installed: the update goes on from what else it "
                     "kept\n",
                     journal.string().c_str(), names.c_str());
    } else {
        std::fprintf(stderr, "rxinstall: the update's record %s cannot be read whole: %s\n", journal.string().c_str(),
                     DescribeRestartDamage(record).c_str());
    }
    auto named = [&printers](const std::u16string& name) {
        return std::any_of(printers.begin(), printers.end(),
                           [&](const UpdatePrinter& p) { return rx::WIEquals(p.name, name); });
    };
    for (const UpdatePrinter& p : installedNow)
        if (!named(p.name)) {
            printers.push_back(p);
            std::printf("from what is installed: the printer %s on %s\n", U(p.name.c_str()).c_str(),
                        U(p.port.c_str()).c_str());
        }
    const std::u16string index = rx::UnmapPath(settings.string()) + u"\\" + kSettingsIndexName;
    std::vector<std::u16string> files;
    const std::vector<std::u16string> saved = SavedPrinterNames(index, &files);
    for (size_t k = 0; k < saved.size(); ++k) {
        if (named(saved[k])) continue;
        const std::u16string port = files[k].empty() ? std::u16string() : SavedPort(index, files[k]);
        if (files[k].empty()) {
            std::fprintf(stderr,
                         "rxinstall: the printer %s does not come back: the update was stopped while it saved its "
                         "settings, and nothing of them was kept\n",
                         U(saved[k].c_str()).c_str());
            continue;
        }
        if (port.empty()) {
            const fs::path kept = journal.parent_path().parent_path() / kKeptSettingsFolder;
            const std::u16string keptIndex = rx::UnmapPath(kept.string()) + u"\\" + kSettingsIndexName;
            std::error_code made;
            fs::create_directories(kept, made);
            // This printer alone: an index of its own beside its file.
            const std::u16string one = rx::UnmapPath((settings / "KEEPONE.DAT").string());
            DeleteFileW(one.c_str());
            std::string why;
            if (!made && (!WritePrivateProfileStringW(u"INFO", u"PRTNAME1", saved[k].c_str(), one.c_str()) ||
                          !WritePrivateProfileStringW(u"INFO", u"PRTINFO1", files[k].c_str(), one.c_str())))
                why = "its index cannot be written";
            if (made || !why.empty() || CarrySavedSettings(one, keptIndex, &why) < 1) {
                if (why.empty()) why = "nothing of it was carried";
                std::fprintf(stderr,
                             "rxinstall: the printer %s, whose settings the update saved, does not come back: its "
                             "settings file keeps no port, and they cannot be kept in %s (%s); they stay in %s until "
                             "the update ends\n",
                             U(saved[k].c_str()).c_str(), kept.string().c_str(),
                             made ? made.message().c_str() : why.c_str(), settings.string().c_str());
                DeleteFileW(one.c_str());
                continue;
            }
            DeleteFileW(one.c_str());
            const std::string folder = rx::ShellWord(kept.string());
            std::fprintf(stderr,
                         "rxinstall: the printer %s, whose settings the update saved, does not come back: its settings "
                         "file keeps no port; its settings are kept in %s and come back with a printer of that name "
                         "installed on the port it printed to: %s install --media %s --printer PORT "
                         "--settings %s\n",
                         U(saved[k].c_str()).c_str(), kept.string().c_str(), rx::ProgramAsTyped("rxinstall").c_str(),
                         rx::ShellWord(media.string()).c_str(), folder.c_str());
            continue;
        }
        printers.push_back({saved[k], port, u"", false});
        std::printf("from its saved settings: the printer %s on %s (its location and whether it was the default "
                    "printer were in what cannot be read)\n",
                    U(saved[k].c_str()).c_str(), U(port.c_str()).c_str());
    }
    // The damaged bytes are kept beside, the record written again whole.
    std::error_code ec;
    if (!gone)
        fs::copy_file(journal, journal.parent_path() / rx::ToUtf8(kRestartDamagedName),
                      fs::copy_options::overwrite_existing, ec);
    std::string lines;
    for (const UpdatePrinter& p : printers) {
        RestartLine line;
        line.kind = RestartLine::Printer;
        line.driver = driver;
        line.printer = p.name;
        line.port = p.port;
        line.location = p.location;
        line.isDefault = p.isDefault;
        lines += FormatRestartLine(line);
    }
    return !ec && ReplaceRestartFile(rx::UnmapPath(journal.string()), SealRestartLines(lines));
}

// The update's run; when it ends without keeping its folder and the folder
// went but the run-once entry could not be removed, *entryLeft says why.
int UpdateRun(DrvMang& m, const Args& a, std::string* entryLeft) {
    const fs::path media = fs::absolute(a.media);
    const fs::path work = fs::path(rx::TempDirectory()) / kUpdateFolder;
    const std::u16string workWin = rx::UnmapPath(work.string());
    const fs::path journal = work / "Restart.dat", latest = work / "LatestDriver", settings = work / "Settings";
    std::error_code ec;
    fs::create_directories(rx::TempDirectory(), ec);
    if (!CreateDirectoryW(workWin.c_str(), RxOwnerOnlySecurity()) && GetLastError() != ERROR_ALREADY_EXISTS) {
        std::fprintf(stderr, "rxinstall: the update's folder %s cannot be made: %s\n", work.string().c_str(),
                     SystemText(GetLastError()).c_str());
        return 1;
    }
    if (!HoldWorkDir(workWin.c_str())) {
        std::fprintf(stderr, "rxinstall: another update is running (its folder %s is in use)\n", work.string().c_str());
        return 1;
    }
    // The folder goes on every road but one that stopped after the record
    // was written: then what the same command needs to finish stays, and
    // the next logon runs it (the run-once entry, written with the record).
    // Otherwise the record goes first, then the entry, then the folder.
    bool keep = false;
    const std::string resume = ResumeCommand(media, a.url);
    struct WorkFolder {
        const std::u16string& folder;
        const fs::path& journal;
        const std::string& resume;
        const bool& keep;
        std::string* entryLeft;
        ~WorkFolder() {
            if (keep) return;
            std::error_code ec;
            fs::remove(journal, ec);
            // An entry that stays (a full disk) runs the same command at the
            // next logon, which finds nothing left to do and removes it.
            if (!resume.empty()) {
                SetLastError(0);
                LTRemoveRunOnce(resume.c_str());
                const DWORD e = GetLastError();
                if (LTHasRunOnce(resume.c_str()) && entryLeft)
                    *entryLeft = e ? SystemText(e) : std::string("it is still there");
            }
            DelFilesInDir(folder.c_str(), 1);
        }
    } cleanUp{workWin, journal, resume, keep, entryLeft};
    auto stopped = [&](const char* what) {
        keep = true;
        std::fprintf(stderr, "rxinstall: %s; the update's record, download and the printers' saved settings are "
                             "kept in %s: run the same command again to finish it\n",
                     what, work.string().c_str());
        return 1;
    };
    // A record that nothing finishes (no run-once entry holds the update:
    // it was killed before it wrote one, so it removed nothing) is an
    // earlier run's and not this one's to follow: its printers may have
    // been uninstalled or moved since.
    // A record gone while the entry waits and printers whose settings the
    // update saved are not installed: it was lost after the update removed
    // them (the record is written before the entry, and goes only once the
    // update is done), and the update goes on from what else it kept, as
    // from a damaged record. (Before, its folder was swept with those
    // settings, and the printers were gone unnamed.)
    const bool recordLost = !fs::exists(journal, ec) && CommandUpdateWaits() &&
                            !SavedPrintersNotInstalled(rx::UnmapPath(settings.string()) + u"\\" + kSettingsIndexName)
                                 .empty();
    const bool resuming = (fs::is_regular_file(journal, ec) || recordLost) && CommandUpdateWaits();
    if (!resuming)
        for (const auto& e : fs::directory_iterator(work, ec)) fs::remove_all(e.path(), ec);  // a download cut short
    if (!resuming && FinishSetupsUpdate(m) != 0) return 1;

    // 1. What is installed: the media's drivers and their printers.
    const DRVINI_DATA* ini = m.GetDriverIni();
    std::vector<UpdatePrinter> printers;
    std::vector<std::string> drivers;
    int installedDate = 0;  // the earliest of the installed drivers (yyyymmdd)
    bool brokenOrLeft = false;  // a driver not whole, or one whose removal was cut short
    WCHAR def[1024] = {};
    DWORD defSize = sizeof def;
    if (!LTgetDefaultPrinterW(def, &defSize)) def[0] = 0;
    auto earliest = [&installedDate](int date) {
        if (date > 1 && (!installedDate || date < installedDate)) installedDate = date;
    };
    // An installed driver of the media's own version with a file cut or
    // written over in place (its uninstall descriptor among them) gets it
    // back from the media first: the update removes the driver as its
    // descriptor says. (A missing file stays missing: the update replaces
    // the driver.)
    for (int i = 0; i < ini->componentCount; ++i) {
        const auto* c = ini->components[static_cast<size_t>(i)].get();
        if (!c || !c->valid || c->kind != COMPKIND_INF) continue;
        std::string inf, source, what, why;
        DRIVERFROMINF* r = ComponentRecord(*static_cast<const DRVINI_COMP_INF*>(c), LTgetOSCode(), inf, source);
        if (!r) continue;
        const std::string incomplete =
            InstalledDriverVersion(r) == r->driverVersion ? LTincompleteInstalledDriver(r, false) : std::string();
        if (!incomplete.empty() && RestoreDriverFilesFrom(r, source, false, what, why))
            std::printf("the installed driver %s was not whole (%s): its files came back from the media (%s)\n",
                        r->driverInfo.pName ? r->driverInfo.pName : "", incomplete.c_str(), what.c_str());
        LTFreeDriverData(r);
    }
    for (int i = 0; i < ini->componentCount && i < kUnfMangCount; ++i) {
        UnfMang* u = m.GetAt(i);
        if (!u->LoadForComponent(*ini, i) || (!u->IsDriverInstalled() && !u->GetLeftoverUnf())) continue;
        drivers.push_back(U(u->GetDriverName().c_str()));
        // A driver that is not whole (a file deleted since) does not hold
        // back a source of its own version: the update run again brings
        // the file back.
        bool whole = true;
        if (const auto* c = ini->components[static_cast<size_t>(i)].get(); c && c->kind == COMPKIND_INF) {
            std::string inf, source;
            if (DRIVERFROMINF* r = ComponentRecord(*static_cast<const DRVINI_COMP_INF*>(c), LTgetOSCode(), inf, source)) {
                whole = LTincompleteInstalledDriver(r, false).empty();
                LTFreeDriverData(r);
            }
        }
        if (const UNFINFO* cur = u->IsDriverInstalled() ? u->GetCurUnf() : nullptr)
            if (whole) earliest(cur->date);
        if (!whole || !u->IsDriverInstalled()) brokenOrLeft = true;
        for (int k = 0; k < u->GetPrinterCount(); ++k) {
            UpdatePrinter p;
            p.name = u->GetPrinterName(k);
            p.port = u->GetPrinterPort(k) ? u->GetPrinterPort(k) : u"";
            p.location = k < static_cast<int>(u->printerLocations.size()) ? u->printerLocations[static_cast<size_t>(k)] : u"";
            p.isDefault = p.name == def;
            printers.push_back(p);
        }
    }
    // The NT 4.0 client drivers beside it are updated too when the source
    // offers their own package; one that is not whole is made whole from a
    // source of its own version, as the driver is.
    const std::vector<ClientDriver> clients = InstalledClientDrivers(ini);
    for (const ClientDriver& c : clients) {
        if (!c.incomplete.empty()) {
            brokenOrLeft = true;
            continue;
        }
        UNFINFO unf{};
        int notFound = 1;
        if (LTenumUnfs(c.name.c_str(), &unf, OSCODE_NT4, &notFound) && notFound == 0) earliest(unf.date);
    }
    const std::string key = [&] {
        std::u16string keySetting = rx::SystemSetting(u"UpdateKey");
        return keySetting.empty() ? (media / "UpdateKey.pem").string() : rx::MapPath(keySetting);
    }();
    // What the download is asked, and what a later run checks it against.
    auto downloadRequest = [&] {
        // Every transfer has 60 s on the root's clock (a test root runs faster),
        // at least 2 s; [System] UpdateTransferTimeout=<s> gives it that many
        // seconds of real time instead (a test root whose runs are traced, or
        // share the machine with other work, still runs on a fast clock).
        unsigned scale =
            static_cast<unsigned>(std::strtoul(U(rx::SystemSetting(u"TimeScale").c_str()).c_str(), nullptr, 10));
        unsigned timeout = 60000 / (scale ? scale : 1);
        if (timeout < 2000) timeout = 2000;
        const unsigned long given =
            std::strtoul(U(rx::SystemSetting(u"UpdateTransferTimeout").c_str()).c_str(), nullptr, 10);
        if (given > 0 && given <= 3600) timeout = static_cast<unsigned>(given) * 1000;
        WebDownloadRequest request;
        request.url = a.url;
        request.keyFile = key;
        request.mediaDrivers = rx::MapPath(std::u16string_view(TheSetupMang().GetDrvDir()));
        request.latest = latest.string();
        request.packages = (work / "Packages").string();
        request.timeoutMs = timeout;
        // A driver that is not whole beside a whole one of a later date
        // (the client driver and the driver, either way) is not held back
        // by that date: a source of its own version makes it whole.
        request.installedDate = brokenOrLeft ? 0 : installedDate;
        if (!clients.empty()) request.clientSuffixes.push_back(OsCodeSuffix(OSCODE_NT4));
        return request;
    };
    if (resuming) {
        // 2'. The update that stopped half way: its printers, its download.
        std::printf("finishing the update that stopped half way (its record: %s)\n", journal.string().c_str());
        std::string bytes;
        if (!recordLost && !ReadRestartBytes(rx::UnmapPath(journal.string()), bytes))
            return stopped("its record cannot be read");
        const std::vector<UpdatePrinter> installedNow = printers;
        printers.clear();
        RestartRecord record = ReadRestartRecord(bytes);
        // A record without a seal that does not name a printer whose
        // settings the update saved and that is not installed was cut short.
        {
            std::vector<std::u16string> lost;
            for (const std::u16string& name :
                 SavedPrinterNames(rx::UnmapPath(settings.string()) + u"\\" + kSettingsIndexName))
                if (std::none_of(installedNow.begin(), installedNow.end(),
                                 [&](const UpdatePrinter& p) { return rx::WIEquals(p.name, name); }))
                    lost.push_back(name);
            NoteUnsealedRecordLacks(record, lost);
        }
        for (const std::string& text : record.lines) {
            const RestartLine line = ParseRestartLine(text);
            if (line.kind == RestartLine::Printer)
                printers.push_back({line.printer, line.port, line.location, line.isDefault});
        }
        // The driver its lines name: a readable line's, else the media's.
        std::u16string driver;
        for (const std::string& text : record.lines)
            if (driver.empty()) driver = ParseRestartLine(text).driver;
        for (int i = 0; driver.empty() && i < ini->componentCount; ++i)
            if (const auto* c = ini->components[static_cast<size_t>(i)].get(); c && c->kind == COMPKIND_INF)
                driver = static_cast<const DRVINI_COMP_INF*>(c)->driverName;
        if (record.damaged() &&
            !RecoverDamagedRecord(record, journal, settings, driver, installedNow, printers, media, recordLost))
            return stopped("its record is damaged and cannot be written again whole");
        // What the download brought, checked against its packages again
        // before anything of it is installed: a file changed since is
        // written again from its package; a download that does not pass
        // is fetched again.
        {
            WebDownloadRequest request = downloadRequest();
            std::vector<std::string> restored;
            std::string why;
            if (RecheckDownload(request, restored, why)) {
                for (const std::string& rel : restored)
                    std::printf("the update's download %s was not as downloaded: it was written again from its "
                                "checked package\n",
                                (latest / rel).string().c_str());
            } else {
                std::printf("the update's download cannot be used as it is (%s): it is downloaded again from %s\n",
                            why.c_str(), a.url.c_str());
                std::fflush(stdout);
                request.installedDate = 0;
                int newer = 0;
                {
                    rx::ui::ScopedResponder say(SayDownloadBox);
                    newer = m.WebDownloadFrom(request);
                }
                if (!newer)
                    return stopped(("its download cannot be fetched again from " + a.url +
                                    (request.nothingNewer ? std::string(" (it holds no newer driver now)") : std::string()))
                                       .c_str());
                std::printf("downloaded\n");
            }
        }
        const std::u16string latestIni = rx::UnmapPath(latest.string()) + u"\\Driver.ini";
        if (!m.LoadLatestDriverIni(latestIni.c_str(), DriverLangId(TheSetupMang(), m)))
            return stopped("its downloaded driver (LatestDriver) cannot be read");
        // Started otherwise than by its entry: the entry stays until it is done.
        if (!resume.empty()) LTSetRunOnceUntilDone(resume.c_str());
    } else {
        if (drivers.empty()) {
            // The spooler's driver list that cannot be read (a full disk
            // under its store) is not "nothing installed".
            DWORD needed = 0, count = 0;
            if (!EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &needed, &count) &&
                GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
                std::fprintf(stderr, "rxinstall: the installed printer drivers cannot be read: %s\n",
                             SystemText(GetLastError()).c_str());
                return 1;
            }
            std::fprintf(stderr, "rxinstall: no driver of the media is installed: there is nothing to update "
                                 "(install it with %s install)\n",
                         rx::ProgramAsTyped("rxinstall").c_str());
            return 1;
        }
        if (printers.empty()) {
            std::fprintf(stderr, "rxinstall: the installed driver %s has no printer: the update takes its printers "
                                 "over to the new driver, so install a printer first\n",
                         drivers.front().c_str());
            return 1;
        }
        // 2. The download, into the update's folder.
        WebDownloadRequest request = downloadRequest();
        // Whether the source offers an update is Setup's one comparison
        // (DecideUpdate, drvcompare.h), which its check, its update choice
        // and its update list read: a later DriverDate than the media's,
        // and a component of an installed driver's system (the client
        // drivers of other systems too) that replaces it and is newer than
        // the media's. A driver that is not whole (or left half removed)
        // is made whole from a source of its own version, so then the
        // dates decide.
        std::string notOffered;
        request.offersUpdate = [&m, &notOffered, &a, ini, brokenOrLeft](const std::u16string& path,
                                                                          std::vector<std::u16string>& packages,
                                                                          std::string& why) {
            if (brokenOrLeft) return 2;
            DRVINI_DATA web;
            if (!web.LoadDriverIni(path.c_str(), DriverLangId(TheSetupMang(), m))) return -1;
            const UpdateVerdict v = DecideUpdate(m, *ini, web, static_cast<unsigned>(LTgetOSCode()));
            switch (v.offer) {
            case UpdateOffer::Offered:
                // Only the packages the comparison offers are fetched, so
                // only the systems' drivers it found newer are replaced.
                for (const UpdatePackage& p : v.packages) packages.push_back(p.url);
                return 1;
            case UpdateOffer::BadCompDate:
                why = "the CompDate \"" + U(v.compDateText.c_str()) + "\" of [" + U(v.compDateSection.c_str()) +
                      "] of the update's Driver.ini (" + a.url +
                      ") is not a date such as 20060715-1, so whether its driver is newer than the installed one "
                      "cannot be told";
                return -3;
            case UpdateOffer::Unreadable: return -2;
            // A Driver.ini of none of the installed drivers is named as
            // such once it is downloaded, and a date that does not read
            // where the dates are read: the dates decide.
            case UpdateOffer::NoneInstalled:
            case UpdateOffer::BadDate: return 2;
            case UpdateOffer::NotLater:
                notOffered = "the DriverDate " + U(web.dateText.c_str()) + " of " + a.url +
                             " is not later than the media's (" + U(ini->dateText.c_str()) +
                             "): the media hold the newest driver";
                return 0;
            case UpdateOffer::MediaHoldsIt:
                notOffered = a.url + " holds no driver newer than the media's for this system";
                return 0;
            case UpdateOffer::NothingNewer: break;
            }
            notOffered = a.url + " holds no driver newer than the installed one";
            return 0;
        };
        // The download's message boxes are printed; a restart it asks for ends
        // the run with code 3.
        SetRestartHandler([] { g_progress.restart = true; });
        int newer = 0;
        {
            rx::ui::ScopedResponder say(SayDownloadBox);
            newer = m.WebDownloadFrom(request);
        }
        if (!newer && request.nothingNewer) {
            std::printf("nothing to update: %s\n",
                        notOffered.empty() ? (a.url + " holds no driver newer than the installed one").c_str()
                                           : notOffered.c_str());
            return 0;
        }
        if (!newer) {
            if (g_progress.restart) {
                std::printf("restart needed\n");
                return 3;
            }
            // The download told why (its message above).
            std::fprintf(stderr, "rxinstall: no update was made\n");
            return 1;
        }
        // The package against the installed driver, not the media's: a
        // driver that is the package's already (an update run twice), or
        // later, stays as it is.
        {
            m.SetLatestDriverMode(true);
            const DRVINI_DATA* fresh = m.GetDriverIni();
            std::string installed;
            bool replaces = false;
            for (int i = 0; fresh && i < fresh->componentCount && i < kUnfMangCount; ++i) {
                UnfMang* u = m.GetAt(i);
                if (!u->LoadForComponent(*fresh, i)) continue;
                if (!u->IsDriverInstalled()) {
                    replaces = replaces || u->GetLeftoverUnf();
                    continue;
                }
                replaces = replaces || ReplacesInstalled(u->GetCurUnf(), *u->GetUnfInfo());
                if (installed.empty() && u->GetCurUnf())
                    installed = U(u->GetDriverName().c_str()) + " " + u->GetCurUnf()->version;
            }
            m.SetLatestDriverMode(false);
            if (!replaces && installed.empty()) {
                // The Driver.ini is of another driver: none of its drivers
                // is installed here.
                std::string named;
                for (int i = 0; fresh && i < fresh->componentCount; ++i) {
                    const DRVINI_COMPBASE* c = fresh->components[static_cast<size_t>(i)].get();
                    if (!c || c->kind != COMPKIND_INF) continue;
                    const std::string name = U(static_cast<const DRVINI_COMP_INF*>(c)->driverName.c_str());
                    if (!name.empty() && named.find("\"" + name + "\"") == std::string::npos)
                        named += (named.empty() ? "\"" : ", \"") + name + "\"";
                }
                std::string ours;
                for (const std::string& d : drivers) ours += (ours.empty() ? "\"" : ", \"") + d + "\"";
                std::printf("nothing to update: the Driver.ini of %s is for the driver %s, which is not installed here "
                            "(the installed driver is %s)\n",
                            a.url.c_str(), named.empty() ? "(none named)" : named.c_str(), ours.c_str());
                return 0;
            }
            if (!replaces) {
                // Nothing replaced; what is there of the download's own
                // version made whole, and the client drivers updated.
                const int repaired = RepairFromDownload(m), updated = UpdateClientDrivers(m, media, a.url);
                NoteDownloadSources(m, media, a.url);
                if (repaired >= 0 || updated >= 0) return repaired == 1 || updated == 1 ? 1 : 0;
                std::printf("nothing to update: the installed driver %s is not older than the one of %s\n",
                            installed.c_str(), a.url.c_str());
                return 0;
            }
        }
        std::printf("downloaded\n");
        // 3. The record of what comes back, before anything is removed.
        std::string lines;
        for (const UpdatePrinter& p : printers) {
            RestartLine line;
            line.kind = RestartLine::Printer;
            line.driver = rx::FromUtf8(drivers.front());
            line.printer = p.name;
            line.port = p.port;
            line.location = p.location;
            line.isDefault = p.isDefault;
            lines += FormatRestartLine(line);
        }
        if (!ReplaceRestartFile(rx::UnmapPath(journal.string()), SealRestartLines(lines))) {
            std::fprintf(stderr, "rxinstall: no update was made: the update's record %s cannot be written: %s\n",
                         journal.string().c_str(), std::strerror(errno));
            return 1;
        }
        rx::FaultStep("update.recorded");
        // The next logon finishes what a run stopped half way leaves: the
        // entry is written before anything is removed, and noted in the
        // folder (a registry found damaged before the logon loses it).
        SetLastError(0);
        if (!resume.empty() && !NoteContinuation(workWin, LTwideText(resume.c_str()))) {
            const DWORD e = GetLastError();
            std::fprintf(stderr,
                         "rxinstall: no update was made: the update cannot be registered to go on at the next logon "
                         "(its note %s cannot be written%s)\n",
                         (work / rx::ToUtf8(kContinuationNoteName)).string().c_str(),
                         e ? (": " + SystemText(e)).c_str() : "");
            return 1;
        }
        if (resume.empty() || !LTSetRunOnceUntilDone(resume.c_str())) {
            const DWORD e = GetLastError();
            std::fprintf(stderr,
                         "rxinstall: no update was made: the update cannot be registered to go on at the next logon "
                         "(its run-once entry cannot be written%s)\n",
                         e ? (": " + SystemText(e)).c_str() : "");
            return 1;
        }
    }

    // 4. The old driver and its printers go (their settings saved first),
    // unless the new driver is in place already.
    std::vector<bool> inPlace(kUnfMangCount, false);
    m.SetLatestDriverMode(true);
    const DRVINI_DATA* fresh = m.GetDriverIni();
    for (int i = 0; fresh && i < fresh->componentCount && i < kUnfMangCount; ++i) {
        UnfMang* u = m.GetAt(i);
        inPlace[static_cast<size_t>(i)] =
            u->LoadForComponent(*fresh, i) && u->IsDriverInstalled() && SameDescriptor(u->GetCurUnf(), *u->GetUnfInfo());
    }
    m.SetLatestDriverMode(false);
    int going = 0;
    for (int i = 0; i < ini->componentCount && i < kUnfMangCount; ++i) {
        UnfMang* u = m.GetAt(i);
        const bool old = u->IsLoaded() && ((u->IsDriverInstalled() && !inPlace[static_cast<size_t>(i)]) ||
                                           (!u->IsDriverInstalled() && u->GetLeftoverUnf()));
        u->SetSelected(old);
        going += old ? 1 : 0;
    }
    fs::create_directories(settings, ec);
    if (ec) {
        const std::string why = (ec.value() == ENOSPC || ec.value() == EDQUOT) ? SystemText(ERROR_DISK_FULL)
                                                                                : ec.message();
        if (resuming) return stopped(("its settings folder cannot be made: " + why).c_str());
        std::fprintf(stderr, "rxinstall: no update was made: the settings folder %s cannot be made: %s\n",
                     settings.string().c_str(), why.c_str());
        return 1;
    }
    m.ExportFolder() = rx::UnmapPath(settings.string());
    m.SetKeepSavedSettings(true);
    m.SetPrintersComeBack(true);
    const std::u16string index = m.ExportFolder() + u"\\" + kSettingsIndexName;
    HWND w = MakeWindow(m);
    struct Window {
        HWND w;
        ~Window() { DestroyWindow(w); }
    } window{w};
    if (going) {
        g_progress.uninstall = true;
        if (!m.StartUninstall(w)) {
            if (resuming) return stopped("the removal of the old driver cannot be started");
            std::fprintf(stderr, "rxinstall: the removal of the old driver cannot be started\n");
            return 1;
        }
        m.WaitForWorkers();
        g_progress.uninstall = false;
        for (const std::string& n : m.Notices()) std::fprintf(stderr, "rxinstall: %s\n", n.c_str());
        if (g_progress.result != 0 && g_progress.result != 1182) {
            TellFailures(m);
            // Nothing was removed (a printer's settings could not be saved):
            // the installation is as it was, and nothing needs finishing.
            bool allThere = !resuming;
            for (const UpdatePrinter& p : printers) {
                HANDLE h = nullptr;
                std::u16string n = p.name;
                if (OpenPrinterW(n.data(), &h, nullptr)) ClosePrinter(h);
                else allThere = false;
            }
            if (allThere) {
                std::fprintf(stderr, "rxinstall: no update was made: the installed driver and its printers are as "
                                     "they were\n");
                return 1;
            }
            return stopped("the old driver could not be removed");
        }
    }
    // 5. The new driver, from the download (its Driver.ini is the manager's
    // latest record now), for every printer; where it comes from noted first.
    NoteDownloadSources(m, media, a.url, false);
    m.SetLatestDriverMode(true);
    // A Standard TCP/IP port that went since the printers did (with a
    // registry found damaged and replaced) is made again, as the
    // installation makes it; the printer then comes back on it.
    for (const UpdatePrinter& p : printers) {
        std::string narrow;
        if (!LTansiTextChecked(p.port, narrow) || SpoolerHasPort(p.port)) continue;
        const DRVINI_DATA* latestIni = m.GetDriverIni();
        const std::string community = latestIni ? U(latestIni->snmpCommunity.c_str()).substr(0, 32) : "public";
        LTclearFailure();
        if (LTensureRecordedPort(narrow.c_str(), latestIni ? latestIni->snmpStatus : 0,
                                 latestIni ? latestIni->snmpDeviceIndex : 1, community.c_str()))
            std::printf("port\t%s\tmade again\n", narrow.c_str());
        LTclearFailure();
    }
    std::vector<std::unique_ptr<PRINTERENTRY>> entries;
    for (const UpdatePrinter& p : printers) {
        auto e = std::make_unique<PRINTERENTRY>();
        e->owner = &m;
        e->kind = PRTKIND_LOCALPORT;
        e->useExistingPort = 1;
        e->displayName = DupStrW(p.name.c_str());
        e->baseName = DupStrW(p.name.c_str());
        e->address = DupStrW(p.port.c_str());
        m.SetPrinterEntry(e.get());
        entries.push_back(std::move(e));
    }
    if (printers.empty()) {
        // No printer comes back (an update that stopped half way whose
        // record named none that can): the installation of printers would
        // install no driver, so the new driver is installed by itself.
        if (InstallDownloadedDrivers(m) != 0) return stopped("the new driver was not installed");
    } else {
        g_progress.result = -1;
        if (!m.StartInstall(w)) return stopped("the new driver's installation cannot be started");
        m.WaitForWorkers();
        if (g_progress.result != 0) {
            TellFailures(m);
            return stopped("the new driver was not installed");
        }
    }
    // 6. Each printer's saved settings, back in the new driver's printer;
    // the default printer stays the default.
    bool restored = true;
    // What the update saved, found damaged (its index not as written, a
    // printer's settings file gone, cut or not one the export writes): each
    // printer whose saved settings read whole gets them back (an entry of
    // the index past a damaged line, or one whose name a damaged line took,
    // by the port its settings file keeps, when one printer of the update
    // printed there); one whose settings do not read whole stays on the new
    // driver with the driver's defaults and is named, with how its
    // installed options come back, until they do; every file the update
    // saved is kept whole aside and named; and the update goes on to its
    // end. (A damaged record would stop the update at every run for good.)
    std::vector<std::u16string> readable;
    const std::string indexDamage = SettingsIndexDamage(index, &readable);
    std::vector<SavedEntry> savedEntries = ReadableSavedEntries(index);
    if (!indexDamage.empty()) {
        // A settings file of the export's form that no entry that reads
        // names (both keys of its entry damaged) is one more nameless entry.
        std::error_code ec;
        for (fs::directory_iterator it(settings, ec), endIt; !ec && it != endIt; it.increment(ec)) {
            const std::string leaf = it->path().filename().string();
            if (leaf.size() != 17 || leaf.rfind("UPI", 0) != 0 || leaf.compare(13, 4, ".ini") != 0 ||
                leaf.find_first_not_of("0123456789abcdefABCDEF", 3) != 13)
                continue;
            const std::u16string file = rx::FromUtf8(leaf);
            if (std::none_of(savedEntries.begin(), savedEntries.end(),
                             [&](const SavedEntry& e) { return rx::WIEquals(e.file, file); }))
                savedEntries.push_back({0, {}, file});
        }
    }
    std::vector<std::u16string> savedFiles;
    const std::vector<std::u16string> savedNames = SavedPrinterNames(index, &savedFiles);
    const fs::path indexFile = settings / rx::ToUtf8(kSettingsIndexName);
    std::vector<int> entryOf(printers.size(), -1);
    std::vector<bool> entryTaken(savedEntries.size(), false);
    for (size_t i = 0; i < printers.size(); ++i)
        for (size_t k = 0; k < savedEntries.size() && entryOf[i] < 0; ++k)
            if (!entryTaken[k] && !savedEntries[k].name.empty() && rx::WIEquals(savedEntries[k].name, printers[i].name)) {
                entryOf[i] = static_cast<int>(k);
                entryTaken[k] = true;
            }
    if (!indexDamage.empty())
        for (size_t k = 0; k < savedEntries.size(); ++k) {
            if (entryTaken[k] || !savedEntries[k].name.empty() || savedEntries[k].file.empty()) continue;
            const std::u16string port = SavedPort(index, savedEntries[k].file);
            int only = -1, count = 0;
            for (size_t i = 0; i < printers.size(); ++i)
                if (entryOf[i] < 0 && !port.empty() && rx::WIEquals(printers[i].port, port)) {
                    only = static_cast<int>(i);
                    ++count;
                }
            if (count == 1) {
                entryOf[static_cast<size_t>(only)] = static_cast<int>(k);
                entryTaken[k] = true;
            }
        }
    struct NotBack {
        std::u16string name;
        std::string damage;
    };
    std::vector<NotBack> notBack;
    std::vector<std::u16string> backFromDamaged;
    std::string indexSaid = "the settings index " + indexFile.string() + " " + indexDamage;
    {
        std::string names;
        for (const std::u16string& n : readable) names += (names.empty() ? "" : ", ") + LTshownDeviceTextUtf8(n);
        if (!indexDamage.empty())
            indexSaid += names.empty() ? std::string("; no printer's name could be read of it")
                                       : "; the printers read of it: " + names;
    }
    for (size_t i = 0; i < printers.size(); ++i) {
        const UpdatePrinter& p = printers[i];
        LTclearFailure();
        const SavedEntry* e = entryOf[i] >= 0 ? &savedEntries[static_cast<size_t>(entryOf[i])] : nullptr;
        const fs::path file = e && !e->file.empty() ? settings / rx::ToUtf8(e->file) : fs::path();
        std::string damage;
        std::error_code fileEc;
        bool imported = false;
        if ((!e || e->file.empty()) && !indexDamage.empty()) {
            damage = indexSaid;
        } else if (!e) {
            // The index whole, but naming none of the update's printers
            // where it names others: a name changed in place.
            std::string others;
            for (const std::u16string& n : savedNames)
                if (std::none_of(printers.begin(), printers.end(),
                                 [&](const UpdatePrinter& q) { return rx::WIEquals(q.name, n); }))
                    others += (others.empty() ? "\"" : ", \"") + LTshownDeviceTextUtf8(n) + "\"";
            if (!others.empty())
                damage = "the settings index " + indexFile.string() + " does not name it, but names " + others +
                         ", which the update did not remove";
        } else if (e->file.empty()) {
            // An entry cut short before its file was named: nothing was saved of it.
        } else if (!fs::exists(file, fileEc)) {
            damage = "its settings file " + file.string() + ", which the settings index " + indexFile.string() +
                     " names, is missing";
        } else {
            // The export ends every line of the file: one that does not end
            // so was cut short (what is left would be taken as all).
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (in && (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)) {
                const rx::IniFile read = rx::IniFile::Parse(bytes);
                size_t values = 0;
                for (const std::u16string& section : read.Sections()) values += read.Entries(section).size();
                damage = "the settings file " + file.string() + " is cut short: its last line is not whole; " +
                         std::to_string(values) + " of its values could be read, and none is taken";
            }
        }
        if (damage.empty() && e && !e->file.empty()) {
            if (const int rc = importSavedSettingsFile(m, index, e->file, p.name); rc == 4 || rc == 5) {
                damage = LTdescribeFailure();
            } else if (rc != 0) {
                const std::string why = LTdescribeFailure();
                std::fprintf(stderr, "rxinstall: the settings of the printer %s were not restored%s\n",
                             U(p.name.c_str()).c_str(), why.empty() ? "" : (": " + why).c_str());
                restored = false;
            } else {
                imported = true;
            }
        }
        if (!damage.empty()) notBack.push_back({p.name, damage});
        if (imported) {
            // The installed options saved before a store took them are back.
            struct stat st{};
            if (::stat(file.c_str(), &st) == 0) rxtools::InstalledOptionsRestored(p.name, st.st_mtime);
            backFromDamaged.push_back(p.name);
        }
        LTclearFailure();
        rx::FaultStep("update.settings-restored");
        if (p.isDefault) LTSetDefaultPrinterA(LTansiText(p.name).c_str());
    }
    if (!indexDamage.empty() || !notBack.empty()) {
        // Every file the update saved, kept whole where the update's folder
        // going does not take it (what could be read of it is back; the
        // rest is there to be looked at).
        const fs::path aside = fs::path(rx::TempDirectory()) / kDamagedSettingsFolder;
        std::error_code ec;
        fs::create_directories(aside, ec);
        std::string kept;
        for (fs::directory_iterator it(settings, ec), endIt; !ec && it != endIt; it.increment(ec)) {
            std::error_code one;
            if (!it->is_regular_file(one)) continue;
            fs::copy_file(it->path(), aside / it->path().filename(), fs::copy_options::overwrite_existing, one);
            if (one) {
                ec = one;
                break;
            }
            kept += (kept.empty() ? "" : ", ") + it->path().filename().string();
        }
        const std::string keptSaid = ec ? "what the update saved cannot be kept in " + aside.string() + ": " + ec.message()
                                        : "what the update saved is kept in " + aside.string() + " (" + kept + ")";
        if (!indexDamage.empty()) {
            std::string back;
            for (const std::u16string& n : backFromDamaged) back += (back.empty() ? "" : ", ") + U(n.c_str());
            std::fprintf(stderr, "rxinstall: %s: %s; %s\n", indexSaid.c_str(),
                         back.empty() ? "no printer's saved settings came back"
                                      : ("the printers whose saved settings read whole have them back: " + back).c_str(),
                         keptSaid.c_str());
        }
        for (const NotBack& n : notBack) {
            const std::string name = U(n.name.c_str());
            const std::string door = rx::ProgramAsTyped("rxprint") + " --printer " + rx::ShellWord(name) +
                                     " --device NAME=VALUE";
            std::fprintf(stderr,
                         "rxinstall: the saved settings of the printer %s cannot be read (%s): the printer is back on "
                         "the new driver with the driver's default settings, and the update goes on; %s. Its "
                         "installed options come back when they are given again in its device sheet: `%s` (such as "
                         "--device 804=Installed for the finisher); until then each door says so\n",
                         name.c_str(), n.damage.c_str(), keptSaid.c_str(), door.c_str());
            rx::NoteLoss(rx::LossScope::OfMachine(),
                         "the installed options and default settings of the printer " + name +
                             ", which the printer driver update saved in a file found damaged",
                         "rxprint --printer " + rx::ShellWord(name) + " --device NAME=VALUE",
                         "update-settings\t" + name, aside.string(), aside.string());
        }
    }
    for (const UpdatePrinter& p : printers)
        std::printf("printer\t%s\t%s\n", U(p.name.c_str()).c_str(), U(p.port.c_str()).c_str());
    // 7. The NT 4.0 client drivers beside it, from the download.
    const int clientsUpdated = UpdateClientDrivers(m, media, a.url);
    NoteDownloadSources(m, media, a.url);
    if (!restored) return stopped("the settings of a printer were not restored");
    if (clientsUpdated == 1) {
        std::fprintf(stderr, "rxinstall: the driver and its printers were updated; run the same command again to "
                             "update the client driver\n");
        return 1;
    }
    return 0;
}

int Update(DrvMang& m, const Args& a) {
    std::string entryLeft;
    const int code = UpdateRun(m, a, &entryLeft);
    if (entryLeft.empty()) return code;
    // The update's own work is told above; what stays is its entry, which
    // would start the update again at the next logon.
    std::fprintf(stderr,
                 "rxinstall: the update's run-once entry cannot be removed (%s): the next logon runs the same "
                 "command again, which finishes it; or run the same command again now\n",
                 entryLeft.c_str());
    return code == 0 ? 1 : code;
}

// The uninstaller registration after an installation: the install folder,
// the uninstall entry and the start-menu items.
int Register(DrvMang& m) {
    SetupMang& setup = TheSetupMang();
    CoInitialize(nullptr);
    if (!setup.Load(nullptr)) {
        std::fprintf(stderr, "rxinstall: cannot read the media's setup INI\n");
        return 1;
    }
    const DRVINI_DATA* ini = m.GetDriverIni();
    for (int i = 0; i < ini->componentCount && i < kUnfMangCount; ++i) m.GetAt(i)->LoadForComponent(*ini, i);
    // A media without the Setup program (the staging of an update whose
    // staged Setup was lost) leaves none in the install folder: the entry
    // then runs this program's uninstall, with the install folder as its
    // media.
    std::error_code ec;
    if (const fs::path self = fs::read_symlink("/proc/self/exe", ec); !ec)
        m.SetUninstallerWithoutSetup(rx::UnmapPath(self.string()), u"uninstall --media");
    std::string why;
    int r = m.installUninstaller(&why);
    if (!r) {
        std::fprintf(stderr, "rxinstall: the uninstaller was not registered: %s\n",
                     why.empty() ? "the language file lacks the uninstall entry's texts" : NoteFullDisk(why).c_str());
        return 1;
    }
    std::printf("registered\n");
    return 0;
}

int List() {
    // An update under way is named after the list: what it lists is not
    // what the update leaves.
    UpdateMeeting meeting;
    if (!MeetUpdates(UpdateDoor::Read, meeting)) return 1;
    struct Notes {
        const std::vector<std::string>& notes;
        ~Notes() {
            std::fflush(stdout);
            for (const std::string& n : notes) std::fprintf(stderr, "rxinstall: %s\n", n.c_str());
        }
    } told{meeting.notes};
    DWORD needed = 0, count = 0;
    LTPRINTERINFOW* printers = nullptr;
    int ok = 0;
    int np = LTgetPrintersInfoW(&printers, &ok);
    if (!ok) {
        const std::string why = SpoolerUnreadable(true);
        std::fprintf(stderr, "rxinstall: the spooler's printers cannot be read: %s\n",
                     why.empty() ? "they cannot be held in memory" : why.c_str());
        return 1;
    }
    for (int i = 0; i < np; ++i)
        std::printf("printer\t%s\t%s\t%s\n", U(printers[i].printerName).c_str(), U(printers[i].portName).c_str(),
                    U(printers[i].driverName).c_str());
    if (printers) LTreleasePrintersInfoW(printers);
    // The installed drivers with their version, as Setup's update list
    // shows it: the uninstall descriptor's, else the spooler's; and the
    // system each is for.
    if (!EnumPrinterDriversW(nullptr, nullptr, 6, nullptr, 0, &needed, &count) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        std::fprintf(stderr, "rxinstall: the spooler's drivers cannot be read: %s\n", SystemText(GetLastError()).c_str());
        return 1;
    }
    std::vector<BYTE> drivers(needed ? needed : 1);
    if (needed && !EnumPrinterDriversW(nullptr, nullptr, 6, drivers.data(), needed, &needed, &count)) {
        std::fprintf(stderr, "rxinstall: the spooler's drivers cannot be read: %s\n", SystemText(GetLastError()).c_str());
        return 1;
    }
    const auto* info = reinterpret_cast<const DRIVER_INFO_6W*>(drivers.data());
    for (DWORD i = 0; needed && i < count; ++i) {
        const std::string name = U(info[i].pName);
        std::string version;
        UNFINFO unf{};
        int notFound = 1;
        // The family of the system the driver is for (its environment and
        // driver version): the same driver's name may be there for
        // 2000/XP and for NT 4.0 clients.
        const std::string environment = U(info[i].pEnvironment);
        const int family = DriverFamilyOf(environment.c_str(), info[i].cVersion);
        if (family && LTenumUnfs(LTansiText(info[i].pName).c_str(), &unf, family, &notFound) && notFound == 0 &&
            std::strcmp(unf.version, "-") != 0)
            version = unf.version;
        const DWORDLONG v = info[i].dwlDriverVersion;
        if (version.empty() && v)
            version = std::to_string(v >> 48) + "." + std::to_string((v >> 32) & 0xFFFF) + "." +
                      std::to_string((v >> 16) & 0xFFFF) + "." + std::to_string(v & 0xFFFF);
        const std::string system = family ? U(GetOSDisplayName(family)) : environment;
        std::printf("driver\t%s\t%s\t%s\n", name.c_str(), version.empty() ? "-" : version.c_str(), system.c_str());
    }
    LTPORTNAMEW* ports = nullptr;
    int nports = LTgetPortNamesW(&ports);
    if (nports == 0) {
        if (const std::string why = SpoolerUnreadable(false); !why.empty()) {
            std::fprintf(stderr, "rxinstall: the spooler's ports cannot be read: %s\n", why.c_str());
            return 1;
        }
    }
    for (int i = 0; i < nports; ++i)
        std::printf("port\t%s\t%s\n", U(ports[i].portName).c_str(), U(ports[i].monitor).c_str());
    if (ports) LTreleasePortNamesW(ports);
    return 0;
}

// After an uninstall that left no driver of the media installed, the
// installer's registration goes as the wizard's uninstall removes it: the
// uninstall entry, the start-menu items and the install folder.
int RemoveRegistration(DrvMang& m) {
    const DRVINI_DATA* ini = m.GetDriverIni();
    // Drivers the spooler cannot list may be installed still: the
    // registration stays, and the run fails with why.
    if (const std::string why = DriversUnreadable(); !why.empty()) {
        std::fprintf(stderr, "rxinstall: the uninstall entry was kept: the spooler's drivers cannot be read: %s\n",
                     why.c_str());
        return 1;
    }
    for (int i = 0; ini && i < ini->componentCount; ++i) {
        const auto* c = ini->components[static_cast<size_t>(i)].get();
        if (!c || c->kind != COMPKIND_INF) continue;
        const std::string name = LTansiText(static_cast<const DRVINI_COMP_INF*>(c)->driverName);
        if (LTfindPrinterDriver(name.c_str(), LTgetOSCode()) > 0) return 0;  // still in use: kept
    }
    DWORD error = 0;
    if (!RemoveInstallerRegistration(&error)) {
        // The entry kept says so; the next uninstall finishes the removal.
        if (error)
            std::fprintf(stderr, "rxinstall: the uninstall entry cannot be removed: %s\n", SystemText(error).c_str());
        else
            std::fprintf(stderr, "rxinstall: the uninstall entry or the start-menu items cannot be removed (the "
                                 "media's Lang.ini lacks their names)\n");
        return 1;
    }
    DeleteInstallFolder();
    std::printf("unregistered\n");
    return 0;
}

// uninstall, update and register: the media's configuration, then the command.
int Maintain(DrvMang& m, const Args& a) {
    if (a.media.empty()) return Usage((a.command + " needs --media DIR").c_str());
    if (a.command == "update" && a.url.empty()) return Usage("update needs --url URL");
    std::string error;
    if (!UseMedia(a.media, m, error)) {
        std::fprintf(stderr, "rxinstall: %s\n", error.c_str());
        return 2;
    }
    if (a.command == "uninstall") return Uninstall(m, a, a.media);
    if (a.command == "update") return Update(m, a);
    m.SetRestartMode(a.restart);
    return Register(m);
}

int Run(int argc, char** argv);

}  // namespace

// A store the run found damaged and replaced is said at the end, every
// time (and one replaced earlier when the run fails); an installation that
// went through makes again what went with it.
int main(int argc, char** argv) {
    // A state root that cannot be used is said as such before anything
    // fails in it.
    if (const std::string problem = rx::StateRootProblem(); !problem.empty()) {
        std::fprintf(stderr, "rxinstall: %s\n", problem.c_str());
        return 1;
    }
    rxtools::StoreReport stores("rxinstall");
    WatchStopSignals(argc, argv);
    const int code = Run(argc, argv);
    if (code == 1 && g_fullDiskUntold) std::fprintf(stderr, "rxinstall: %s\n", FullDiskWayOn().c_str());
    if (argc > 1 && !std::strcmp(argv[1], "install") && (code == 0 || code == 3)) rxtools::SetUpAgain();
    return stores.Exit(code);
}

namespace {

int Run(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") || (i == 1 && !std::strcmp(argv[i], "help")))
            return Help();
    Args a;
    std::string error;
    if (!Parse(argc, argv, a, error)) return Usage(error.c_str());
    g_settingsFolder = a.keepSettings;
    LTinitLibrary();
    // The work folders that killed or stopped runs of any door left behind
    // go, but for an update still to be finished.
    SweepTempWorkDirs();
    SweepStaleCommandRecord();
    for (const SweptStaging& swept : TakeSweptStagings())
        std::fprintf(stderr, "rxinstall: %s\n", DescribeSweptStaging(swept).c_str());
    DrvMang m;
    if (a.command == "list") return List();
    if (a.command == "uninstall" || a.command == "update" || a.command == "register") return Maintain(m, a);
    if (a.command != "search" && a.command != "resolve" && a.command != "install")
        return Usage(("unknown command: " + a.command).c_str());
    if (a.command == "install" && a.media.empty()) return Usage("install needs --media DIR");
    if (a.command == "install" && a.printer.empty() == (a.found < 0))
        return Usage("install needs one of --printer TEXT and --found N");
    if (a.command == "resolve" && a.text.empty()) return Usage("resolve needs a TEXT");
    if (a.named && a.command != "install") return Usage("--name is an option of install");
    if (a.named && !a.economy.empty()) return Usage("--name gives one printer its name: not with --economy");
    if (!UseMedia(a.media, m, error)) {
        std::fprintf(stderr, "rxinstall: %s\n", error.c_str());
        return 2;
    }
    if (a.latest) m.SetLatestDriverMode(true);
    if (a.command == "search") return Search(m, a);
    if (a.command == "resolve") return Resolve(m, a.text);
    return Install(m, a);
}

}  // namespace
