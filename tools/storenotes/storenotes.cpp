#include "storenotes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "installeddriver.h"
#include "rx/process.h"
#include "rx/losses.h"
#include "rx/ownprinters.h"
#include "rx/paths.h"
#include "rx/persons.h"
#include "rx/sqlitedb.h"
#include "rx/userenv.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/wstr.h"

namespace rxtools {

namespace {

enum class Kind { Registry, Spooler };

struct Store {
    Kind kind;
    const char* file;  // below the state root
    const char* what;  // how it is called
    const char* lost;  // what an empty one lacks
    const char* back;  // what does not come back with the installation, and what brings it back
};
constexpr Store kStores[] = {
    {Kind::Registry, "registry.db", "the registry",
     "the printers' installed options (such as the finisher) and kept settings, each person's lists of a printer "
     "(watermark texts, form files, per-page lists, font substitutions), the cipher's key table of the secret "
     "texts, the settings of the Standard TCP/IP and LPR ports, the setting library's registrations and the "
     "uninstall registration",
     "The installed options do not come back with it: give them again in each printer's "
     "device sheet (`%RXPRINT% --device NAME=VALUE`, with --printer NAME for a printer rxinstall installed); until "
     "then a setting or a kept setting that needs one says so. The setting files saved with the library stay in "
     "their folders: register them again in the library (Organize Library) and recall them to bring back the "
     "settings and lists they hold."},
    // A printer made again starts from the driver's stored defaults: what
    // the registry still keeps of its installed options is not taken.
    {Kind::Spooler, "spooler/spooler.db", "the spooler's store",
     "the printers, their ports and drivers, their installed options (such as the finisher) and default settings, "
     "each person's printing preferences of them, and their jobs",
     "Their installed options and the printing preferences do not "
     "come back with them: give the installed options again in each printer's device sheet (`%RXPRINT% --device "
     "NAME=VALUE`), and each person keeps theirs again in the printer's printing preferences (`%RXPRINT% "
     "--sheet-terminal`), with --printer NAME for a printer rxinstall installed; until then a setting that needs "
     "an option, and each of a person's jobs on the printer, says so."},
};

const Store& StoreOf(Kind kind) { return kStores[kind == Kind::Registry ? 0 : 1]; }

// How a store noted with `aside` went: "found damaged[ when] and replaced
// by an empty one (the damaged copy is ...)", or, for one that was removed
// (a mark naming no file, rx::sql::FoundMissing), "found missing ...".
std::string HowItWent(const std::string& aside, const char* when = "") {
    if (rx::sql::FoundMissing(aside)) return std::string("found missing (removed)") + when + " and replaced by an empty one";
    return std::string("found damaged") + when + " and replaced by an empty one" +
           (aside.empty() ? std::string() : " (the damaged copy is " + aside + ")");
}

// A text of this system's own with each program it names for a person to
// run (%RXINSTALL%, %RXPRINT%) as a person runs it here.
std::string WithPrograms(std::string text) {
    for (const auto& [field, program] : {std::pair<std::string, const char*>{"%RXINSTALL%", "rxinstall"},
                                         std::pair<std::string, const char*>{"%RXPRINT%", "rxprint"}}) {
        const std::string typed = rx::ProgramAsTyped(program);
        for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + typed.size()))
            text.replace(at, field.size(), typed);
    }
    return text;
}

const Store* StoreOf(const std::string& path) {
    for (const Store& s : kStores)
        if (path == rx::StatePath(s.file)) return &s;
    return nullptr;
}

std::string InstallationAgain(Kind kind, const std::string& path, const std::string& aside);

// What went with a replaced store and what brings it back; `said` is the
// platform's own text of the damage when it was met in this run.
std::string Paragraph(const std::string& path, const std::string& aside, const std::string& said, bool itemsTold) {
    const Store* s = StoreOf(path);
    std::string t = said.empty() ? std::string(s != nullptr ? s->what : "the store") + " " + path + " was " +
                                       HowItWent(aside, " earlier") + "."
                                 : said;
    // What went with it, when this door told it item by item already, is
    // not listed again.
    return t +
           (itemsTold ? std::string()
                      : std::string(" Lost with it: ") + (s != nullptr ? s->lost : "everything it held") + ".") +
           " " + InstallationAgain(s != nullptr ? s->kind : Kind::Registry, path, aside) +
           (s != nullptr ? " " + WithPrograms(s->back) : std::string());
}

bool Replaced(const char* file) { return !rx::sql::ReplacedCopy(rx::StatePath(file)).empty(); }

bool g_metLoss = false;

// ---- what stays lost after an installation ----------------------------------------------------
//
// "<store>.lost" beside the store, lines of "word<TAB>text":
//   copy     the damaged copy of the replacement the file belongs to
//   printers the number of printers of the store's time that follow
//   printer  a printer of the store's time (whose part may be lost)
//   set-up   an installation ran since
//   given    a printer whose installed options were given again since
// It is written whole (a new file put in place) when a replacement is
// first noted, and only added to after, one line at a time, so that a run
// stopped or a full disk never takes back what it says (what cannot be
// added stays told).

// The topic of a printer whose settings a driver update saved in a file
// found damaged: "update-settings", a tab, the printer's name.
constexpr char kUpdateSettings[] = "update-settings\t";

std::string LostFileOf(const Store& s) { return rx::StatePath(s.file) + ".lost"; }

struct Loss {
    bool lost = false;           // replaced, and the note of it is there
    bool setUp = false;          // an installation ran since
    std::string aside;           // the damaged copy
    bool printersKnown = false;  // the printers of the store's time are noted
    std::vector<std::string> printers;  // folded names
    std::vector<std::string> given;     // folded names

    bool Concerns(const std::u16string& printer) const {
        return !printersKnown || std::count(printers.begin(), printers.end(), rx::sql::Fold(printer)) > 0;
    }
    bool Given(const std::u16string& printer) const {
        return std::count(given.begin(), given.end(), rx::sql::Fold(printer)) > 0;
    }
};

Loss ReadLost(const Store& s) {
    Loss l;
    std::ifstream in(LostFileOf(s));
    std::string line;
    long count = -1;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        const std::string word = line.substr(0, tab), text = tab == std::string::npos ? "" : line.substr(tab + 1);
        if (word == "copy") l.aside = text;
        else if (word == "printers") count = std::strtol(text.c_str(), nullptr, 10);
        else if (word == "printer") l.printers.push_back(text);
        else if (word == "set-up") l.setUp = true;
        else if (word == "given") l.given.push_back(text);
    }
    l.lost = !l.aside.empty();
    // A list cut short is not taken: every printer is then concerned.
    l.printersKnown = count >= 0 && static_cast<size_t>(count) == l.printers.size();
    if (!l.printersKnown) l.printers.clear();
    return l;
}

// The printers there were when the store was replaced, folded: for the
// registry the spooler's printers, for the spooler's store the printers the
// registry keeps data of. False when they cannot be asked.
bool PrintersOfTheTime(Kind kind, std::vector<std::string>& out) {
    out.clear();
    // The other store replaced as well: what it lists now is not what was
    // there.
    if (Replaced(kind == Kind::Registry ? "spooler/spooler.db" : "registry.db")) return false;
    if (kind == Kind::Registry) {
        DWORD need = 0, n = 0;
        // None at all is an answer (success, nothing needed).
        if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &need, &n)) return true;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || need == 0) return false;
        std::vector<BYTE> buf(need);
        if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, buf.data(), need, &need, &n)) return false;
        const auto* p = reinterpret_cast<const PRINTER_INFO_1W*>(buf.data());
        for (DWORD i = 0; i < n; ++i)
            if (p[i].pName) out.push_back(rx::sql::Fold(p[i].pName));
        return true;
    }
    std::vector<std::u16string> names;
    bool whole = true;
    const LONG rc = rx::PrinterKeysOfRegistry(names, whole);
    if (rc == ERROR_FILE_NOT_FOUND) return true;
    if (rc != ERROR_SUCCESS) return false;
    for (const std::u16string& name : names) out.push_back(rx::sql::Fold(name));
    return whole;
}

bool AppendLine(const Store& s, const std::string& line) {
    const int fd = ::open(LostFileOf(s).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string l = line + "\n";
    const bool ok = ::write(fd, l.data(), l.size()) == static_cast<ssize_t>(l.size());
    return ::close(fd) == 0 && ok;
}

// The loss of the store: noted beside it after the replacement was first
// met (the printers of the time with it), or the platform's note alone
// when that cannot be written.
Loss LossOf(const Store& s) {
    const std::string aside = rx::sql::ReplacedCopy(rx::StatePath(s.file));
    Loss l = ReadLost(s);
    if (aside.empty()) {
        // No replacement waits for an installation: what stays lost after
        // one is what the file says.
        if (l.lost) l.setUp = true;
        return l;
    }
    if (l.lost && l.aside == aside) return l;
    // A replacement not yet noted (or another since): a new file.
    Loss fresh;
    fresh.lost = true;
    fresh.aside = aside;
    fresh.printersKnown = PrintersOfTheTime(s.kind, fresh.printers);
    if (!fresh.printersKnown) fresh.printers.clear();
    std::ostringstream text;
    text << "copy\t" << aside << "\n";
    if (fresh.printersKnown) {
        text << "printers\t" << fresh.printers.size() << "\n";
        for (const std::string& p : fresh.printers) text << "printer\t" << p << "\n";
    }
    const std::string file = LostFileOf(s), tmp = file + ".new";
    bool written = false;
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        const std::string t = text.str();
        written = std::fwrite(t.data(), 1, t.size(), f) == t.size();
        written = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0 && written;
        written = std::fclose(f) == 0 && written;
    }
    if (!written || std::rename(tmp.c_str(), file.c_str()) != 0) std::remove(tmp.c_str());
    return fresh;
}

// "on the printer NAME" for texts.
std::string Quoted(const std::u16string& printer) { return "\"" + rx::ToUtf8(printer) + "\""; }

std::string PersonName() {
    WCHAR name[257] = {};
    DWORD n = 257;
    return GetUserNameW(name, &n) ? rx::ToUtf8(name) : std::string("this person");
}

// A sentence on what a refused setting may have rested on, when a store
// went: the store's note and what brings it back. A run that meets what
// went with a store not set up again since says the store at its end.
std::string LossText(const Loss& l, const std::string& what, const std::string& back) {
    if (!l.setUp) MetLoss();
    return what + " kept in the registry, which was " + HowItWent(l.aside) + ": those set before then are gone. " +
           back;
}

// The printers there are now, as the spooler lists them; false when it
// cannot be asked.
bool PrintersNow(std::vector<std::u16string>& out) {
    out.clear();
    DWORD need = 0, n = 0;
    if (EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &need, &n)) return true;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || need == 0) return false;
    std::vector<BYTE> buf(need);
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, buf.data(), need, &need, &n)) return false;
    const auto* p = reinterpret_cast<const PRINTER_INFO_1W*>(buf.data());
    for (DWORD i = 0; i < n; ++i)
        if (p[i].pName) out.emplace_back(p[i].pName);
    return true;
}
std::vector<std::u16string> PrintersNow() {
    std::vector<std::u16string> out;
    PrintersNow(out);
    return out;
}

constexpr char16_t kOwnPrinter[] = u"RX PCL 5e Printer";      // rxprint's own (rxprint.h)
constexpr char16_t kOwnNt4Printer[] = u"RX PCL 5e Printer NT4";  // and its NT 4.0 one

bool IsOwnPrinter(const std::u16string& p) { return rx::IsOwnPrinterName(p); }

// The printers there now whose installed options went with the store and
// were not given again since.
std::vector<std::u16string> OptionsWaitingFor(const Store& s) {
    std::vector<std::u16string> out;
    const Loss l = ReadLost(s);
    for (const std::u16string& p : PrintersNow())
        if ((!l.lost || l.Concerns(p)) && !l.Given(p)) out.push_back(p);
    return out;
}

// The printers rxinstall installed (every printer there but rxprint's own)
// with their ports.
std::vector<std::pair<std::u16string, std::u16string>> InstalledPrinters() {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    for (const std::u16string& p : PrintersNow()) {
        if (IsOwnPrinter(p)) continue;
        std::u16string name = p;
        HANDLE h = nullptr;
        std::u16string port;
        if (OpenPrinterW(name.data(), &h, nullptr)) {
            DWORD need = 0;
            GetPrinterW(h, 2, nullptr, 0, &need);
            std::vector<BYTE> buf(need ? need : 1);
            if (need && GetPrinterW(h, 2, buf.data(), need, &need)) {
                const auto* i2 = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
                if (i2->pPortName) port = i2->pPortName;
            }
            ClosePrinter(h);
        }
        out.emplace_back(p, port);
    }
    return out;
}

// The media folder beside the folder of the running command
// (build/<kind>/media beside build/<kind>/bin), when it holds media; empty
// otherwise.
std::string BuiltMedia() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const std::filesystem::path media = exe.parent_path().parent_path() / "media";
    if (!std::filesystem::is_regular_file(media / "Setup.ini", ec)) return {};
    return std::filesystem::weakly_canonical(media, ec).string();
}


// The installation command as a person runs it here.
std::string InstallCommand() { return rx::ProgramAsTyped("rxinstall"); }

// Whether the media's Driver.ini names the driver (DriverName=), so that
// its installation brings a printer of it back.
bool MediaDriver(const std::string& media, const std::string& driver) {
    std::ifstream in(media + "/Drivers/Driver.ini");
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.rfind("DriverName=", 0) == 0 && rx::sql::Fold(rx::FromUtf8(line.substr(11))) ==
                                                     rx::sql::Fold(rx::FromUtf8(driver)))
            return true;
    }
    return false;
}

// The way back of a printer that went with the spooler's store: the
// installation of the media on its port under its own name, as it runs
// here (in any order, each printer gets its name back, never another's).
// Empty for a printer of a driver the media does not hold.
std::string LostPrinterWayBack(const rx::LostPrinter& p) {
    const std::string built = BuiltMedia();
    if (!built.empty() && !MediaDriver(built, p.driver)) return {};
    return InstallCommand() + " install --media " + (built.empty() ? std::string("MEDIA") : rx::ShellWord(built)) +
           " --printer " + rx::ShellWord(p.port) + " --name " + rx::ShellWord(p.name);
}

// The port of the printer of that name there now (not rxprint's own);
// false when there is none.
bool PortOfPrinterNamed(const std::string& name, std::u16string& port) {
    for (const auto& [printer, on] : InstalledPrinters())
        if (rx::sql::Fold(printer) == rx::sql::Fold(rx::FromUtf8(name))) {
            port = on;
            return true;
        }
    return false;
}

// Whether a printer there now (not rxprint's own, which its run makes on
// any file) prints to the port.
bool PortHasPrinter(const std::string& port) {
    for (const auto& [name, on] : InstalledPrinters())
        if (rx::sql::Fold(on) == rx::sql::Fold(rx::FromUtf8(port))) return true;
    return false;
}

// The newest version of the driver of that name installed now (0: none).
uint64_t InstalledVersionOf(const std::string& driver) {
    char environment[] = "Windows NT x86";
    DWORD need = 0, count = 0;
    EnumPrinterDriversA(nullptr, environment, 6, nullptr, 0, &need, &count);
    if (!need) return 0;
    std::vector<uint64_t> buf(need / sizeof(uint64_t) + 1);
    if (!EnumPrinterDriversA(nullptr, environment, 6, reinterpret_cast<LPBYTE>(buf.data()), need, &need, &count))
        return 0;
    const auto* d = reinterpret_cast<const DRIVER_INFO_6A*>(buf.data());
    uint64_t newest = 0;
    for (DWORD i = 0; i < count; ++i)
        if (d[i].pName && driver == d[i].pName) newest = std::max<uint64_t>(newest, d[i].dwlDriverVersion);
    return newest;
}

// The update run again that brings back the driver a lost printer had,
// when an update installed a newer version of it here than the one
// installed now (the media's, after the printer's installation from them):
// "`rxinstall update --media M --url U`"; version gets that version.
std::string DriverUpdateAgain(const rx::LostPrinter& p, std::string& version) {
    uint64_t noted = 0;
    std::string media, url;
    if (!NewestUpdateSourceOf(p.driver.c_str(), noted, media, url) || InstalledVersionOf(p.driver) >= noted) return {};
    version = DriverVersionText(noted);
    return "`" + InstallCommand() + " update --media " + rx::ShellWord(media) + " --url " + rx::ShellWord(url) + "`";
}

// Whether a printer that went with the spooler's store is back: the
// printer of its name prints to its port again, or, its name free, a
// printer does (installed under another name: jobs to its name then fail,
// naming it, rather than going elsewhere).
bool LostPrinterIsBack(const rx::LostPrinter& p) {
    if (std::u16string on; PortOfPrinterNamed(p.name, on)) return rx::sql::Fold(on) == rx::sql::Fold(rx::FromUtf8(p.port));
    return PortHasPrinter(p.port);
}

// One sentence on a printer that went with the spooler's store: which,
// on which port, and the command that installs it again.
std::string LostPrinterText(const rx::LostPrinter& p) {
    const std::string back = LostPrinterWayBack(p);
    // Its name is another port's printer's now: jobs to it go there.
    if (std::u16string on; PortOfPrinterNamed(p.name, on) && rx::sql::Fold(on) != rx::sql::Fold(rx::FromUtf8(p.port)))
        return "The printer \"" + p.name + "\" printed to the port " + p.port + "; a printer of that name on the port " +
               rx::ToUtf8(on) + " is there now, and jobs to \"" + p.name + "\" go to " + rx::ToUtf8(on) +
               ". Remove or rename that printer, then install it again on " + p.port +
               (back.empty() ? " with its driver's own installation." : ": `" + back + "`.");
    if (back.empty())
        return "The printer \"" + p.name + "\" on the port " + p.port + " had the driver " + p.driver +
               ", which this media does not hold: install it again with that driver's own installation.";
    // The driver an update installed is not the media's: the update run
    // again after the printer is back gives the printer its driver again.
    std::string version;
    const std::string update = DriverUpdateAgain(p, version);
    return "Install the printer \"" + p.name + "\" on the port " + p.port + " again" +
           (BuiltMedia().empty() ? " (MEDIA the media's folder)" : "") + ": `" + back + "`." +
           (update.empty() ? std::string()
                           : " Its driver was " + p.driver + " " + version +
                                 ", which an update installed; the media's is older: once the printer is back, run "
                                 "that update again: " + update + ".");
}

std::string StoreName(const std::string& source) {
    const Store* s = StoreOf(source);
    if (s == nullptr && source == rx::StatePath("installer/driver-file-notes"))
        return "the copy of the driver files' notes kept outside the registry";
    if (s == nullptr && source == rx::StatePath("installer/update-sources"))
        return "the copy of the updates' sources kept outside the registry";
    if (s == nullptr && std::filesystem::path(source).filename() == "DamagedUpdateSettings")
        return "the files the printer driver update saved, kept whole in";
    return s != nullptr ? s->what : "the file";
}

// The media and address each installed driver of an update's version came
// from, as the update noted them (one pair a source).
std::vector<std::pair<std::string, std::string>> UpdatesInstalled() {
    std::vector<std::pair<std::string, std::string>> out;
    char environment[] = "Windows NT x86";
    DWORD need = 0, count = 0;
    EnumPrinterDriversA(nullptr, environment, 6, nullptr, 0, &need, &count);
    if (!need) return out;
    std::vector<uint64_t> buf(need / sizeof(uint64_t) + 1);
    if (!EnumPrinterDriversA(nullptr, environment, 6, reinterpret_cast<LPBYTE>(buf.data()), need, &need, &count))
        return out;
    const auto* d = reinterpret_cast<const DRIVER_INFO_6A*>(buf.data());
    for (DWORD i = 0; i < count; ++i) {
        std::string media, url;
        if (!d[i].pName || !UpdateSourceOf(d[i].pName, environment, d[i].cVersion, d[i].dwlDriverVersion, media, url))
            continue;
        if (std::find(out.begin(), out.end(), std::make_pair(media, url)) == out.end()) out.emplace_back(media, url);
    }
    return out;
}

// The installations of the printers rxinstall installed, one a port, each
// as a command: "`rxinstall install --media M --printer PORT`, ..."; empty
// when there is none.
std::string InstallCommands(const std::vector<std::pair<std::u16string, std::u16string>>& installed,
                            const std::string& media) {
    std::string cmds;
    std::vector<std::string> seen;
    for (const auto& [name, port] : installed) {
        if (port.empty() || std::count(seen.begin(), seen.end(), rx::ToUtf8(port)) > 0) continue;
        seen.push_back(rx::ToUtf8(port));
        cmds += std::string(cmds.empty() ? "" : ", ") + "`" + InstallCommand() + " install --media " + media +
                " --printer " + rx::ShellWord(rx::ToUtf8(port)) + "`";
    }
    return cmds;
}

// The installation that brings back what went with the store replaced
// as `aside` (of the kind), as sentences with each command whole: for the
// registry, the installation of each printer rxinstall installed that is
// there, on its port; for the spooler's store, the installation named for
// each printer noted as gone with it.
std::string InstallationAgain(Kind kind, const std::string& path, const std::string& aside) {
    const std::string built = BuiltMedia();
    const std::string media = built.empty() ? std::string("MEDIA") : rx::ShellWord(built);
    const std::string mediaSaid = built.empty() ? " (MEDIA the media's folder)" : "";
    if (kind == Kind::Registry) {
        const std::string cmds = InstallCommands(InstalledPrinters(), media);
        if (cmds.empty())
            return "No printer rxinstall installed is there, so nothing its set-up writes is missed (rxprint's own "
                   "printer gets its own again at its next run).";
        return "What rxinstall's set-up writes (the cipher's key table, the ports' settings, the uninstall "
               "registration) comes back with the installation of each printer rxinstall installed, run again" +
               mediaSaid + ": " + cmds + " (rxprint's own printer gets its own again at its next run).";
    }
    for (const rx::Loss& l : rx::OpenLosses())
        if (rx::LostPrinter p; l.source == path && l.aside == aside && rx::LostSpoolerPrinterOf(l, p))
            return "Each printer rxinstall installed comes back with its port and driver by the installation named "
                   "for it at this door (rxprint makes its own printer again).";
    if (RegistryReplaced())
        return "The printers rxinstall installed come back with their ports and drivers by their installation from "
               "the media, one a port: `" + InstallCommand() + " install --media " + media +
               " --printer PORT` (" + (built.empty() ? "MEDIA the media's folder, " : "") +
               "PORT each printer's address or port, which went with the registry as well; rxprint makes its own "
               "printer again).";
    return "No printer rxinstall installed is noted as gone with it (rxprint makes its own printer again).";
}

// The way back of a record's item as it applies now; empty when none does
// (and *ended when nothing of it concerns anyone any more).
std::string WayBackNow(const rx::Loss& l, bool* ended) {
    *ended = false;
    std::vector<std::u16string> printers;
    // What cannot be checked now is told without a way back, and not ended.
    const bool asked = PrintersNow(printers);
    auto each = [&](const std::vector<std::u16string>& ps, const std::string& tail) {
        std::string cmds;
        for (size_t i = 0; i < ps.size(); ++i)
            cmds += std::string(i == 0 ? "" : i + 1 == ps.size() ? " or " : ", ") + "`" + DoorOf(ps[i]) + tail + "`";
        return cmds;
    };
    if (l.topic == "lists")
        return printers.empty() ? std::string()
                                : "Make the entries again in the printer's document sheet and apply them (ok): " +
                                      each(printers, " --sheet-terminal") + ".";
    if (l.topic == "library")
        return printers.empty() ? std::string()
                                : "Register the setting files again in the setting library (Organize Library in the "
                                  "printer's document sheet): " + each(printers, " --sheet-terminal") + ".";
    if (l.topic == "custom-sizes")
        return printers.empty() ? std::string()
                                : "Define them again in the printer's document sheet (Document Size, Custom Size "
                                  "Settings..., then ok): " + each(printers, " --sheet-terminal") + ".";
    if (l.topic == "preferences")
        return printers.empty() ? std::string()
                                : "Keep them again in the printer's printing preferences (then ok): " +
                                      each(printers, " --sheet-terminal") + ".";
    if (l.topic == "default-printer")
        return printers.empty() ? std::string()
                                : "Choose it again: " + each(printers, " --make-default") + ".";
    if (l.topic == "installed-options") {
        const Store* s = StoreOf(l.source);
        const std::vector<std::u16string> waiting = s != nullptr ? OptionsWaitingFor(*s) : printers;
        if (waiting.empty()) {
            // Given again for every printer there is: made good; with no
            // printer there yet, there is nothing to give it to now.
            *ended = asked && !printers.empty();
            return {};
        }
        return "Give them again in each printer's device sheet: " + each(waiting, " --device NAME=VALUE") +
               " (such as --device 804=Installed for the finisher).";
    }
    if (l.topic.rfind("update-printer\t", 0) == 0) {
        // A printer a driver update's damaged record lost: back once a
        // printer prints to its port again. rxprint's own printer is made
        // again on its file by its next run, with the driver's defaults: it
        // is back only when its saved settings are (the installation its
        // way back names says so).
        const size_t from = l.topic.find('\t') + 1, to = l.topic.find('\t', from);
        const std::u16string port = rx::FromUtf8(l.topic.substr(from, to == std::string::npos ? to : to - from));
        const std::u16string lostName = to == std::string::npos ? std::u16string() : rx::FromUtf8(l.topic.substr(to + 1));
        if (asked && !IsOwnPrinter(lostName) && PortHasPrinter(rx::ToUtf8(port))) {
            *ended = true;
            return {};
        }
        // The update's folder with the new driver and the printer's settings
        // gone as well: only the media's driver brings the printer back.
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::path(l.source).parent_path(), ec)) {
            const std::string built = BuiltMedia();
            const std::string media = built.empty() ? std::string("MEDIA") : rx::ShellWord(built);
            return "The update's folder with its driver and settings is gone as well: install the printer from the "
                   "media" + std::string(built.empty() ? " (MEDIA the media's folder)" : "") + ": `" +
                   InstallCommand() + " install --media " + media + " --printer " + rx::ShellWord(rx::ToUtf8(port)) +
                   "`.";
        }
    }
    if (l.topic.rfind(kUpdateSettings, 0) == 0) {
        // A printer whose saved settings a driver update found damaged:
        // back once its installed options are given again (which ends the
        // item), or when the printer is gone.
        const std::u16string name = rx::FromUtf8(l.topic.substr(std::strlen(kUpdateSettings)));
        if (asked && std::none_of(printers.begin(), printers.end(), [&](const std::u16string& p) {
                return rx::sql::Fold(p) == rx::sql::Fold(name);
            })) {
            *ended = true;
            return {};
        }
        std::string door = DoorOf(name);
        door = rx::ProgramAsTyped("rxprint") + door.substr(std::strlen("rxprint"));
        return "Give them again in the printer's device sheet: `" + door +
               " --device NAME=VALUE` (such as --device 804=Installed for the finisher).";
    }
    if (rx::LostPrinter p; rx::LostSpoolerPrinterOf(l, p)) {
        // Back once the printer of its name prints to its port again, or,
        // its name free, once a printer does (installed under another
        // name: jobs to its name then fail, naming it, rather than going
        // elsewhere).
        if (asked && LostPrinterIsBack(p)) {
            // Back on an older driver than the one an update had given
            // it: told until the update is run again.
            std::string version;
            const std::string update = DriverUpdateAgain(p, version);
            if (update.empty()) {
                *ended = true;
                return {};
            }
            return "The printer \"" + p.name + "\" is back on the port " + p.port + ", with the driver " + p.driver +
                   " " + DriverVersionText(InstalledVersionOf(p.driver)) + ", older than the " + version +
                   " an update installed here before: run that update again: " + update + ".";
        }
        return LostPrinterText(p);
    }
    if (l.topic == "driver-file-notes") {
        // The notes a damaged copy could not give back: an installed
        // update's driver is noted anew by the update run again, which
        // holds its files against the update's package (its media and
        // address as the update noted them); the media's driver by an
        // installation from the media, which holds them against the
        // media's (made good then, by that run).
        std::string updates;
        for (const auto& [media, url] : UpdatesInstalled())
            updates += std::string(updates.empty() ? "" : ", then ") + "`" + InstallCommand() +
                       " update --media " + rx::ShellWord(media) + " --url " + rx::ShellWord(url) + "`";
        if (!updates.empty())
            return "Run the update of the driver again, which holds its files against the update's package and notes "
                   "them anew: " + updates + ".";
        const std::string built = BuiltMedia();
        const std::string media = built.empty() ? "MEDIA" : rx::ShellWord(built);
        const std::string cmds = InstallCommands(InstalledPrinters(), media);
        return "Install the driver again from its media" +
               std::string(built.empty() ? " (MEDIA the media's folder)" : "") + ", which holds its files against "
               "the media's and notes them anew: " +
               (cmds.empty() ? "`" + InstallCommand() + " install --media " + media +
                                   " --printer PORT` (PORT the printer's address or port)"
                             : cmds) +
               ".";
    }
    if (l.topic == "setup" || l.topic == "printers") {
        const auto installed = InstalledPrinters();
        // The registry's part is rxinstall's set-up: with no printer it
        // installed there, nothing of it is missed (rxprint's own printer
        // gets its own again at its next run).
        if (l.topic == "setup" && asked && installed.empty() && !SpoolerStoreReplaced()) {
            *ended = true;
            return {};
        }
        // The printers of the store's time known, and none of them one
        // rxinstall installed (rxprint's own only, or none): nothing went
        // that a person could install again.
        if (l.topic == "printers" && asked && installed.empty()) {
            const Store* s = StoreOf(l.source);
            const Loss lost = s != nullptr ? LossOf(*s) : Loss{};
            if (lost.lost && lost.aside == l.aside && lost.printersKnown &&
                std::all_of(lost.printers.begin(), lost.printers.end(),
                            [](const std::string& p) { return IsOwnPrinter(rx::FromUtf8(p)); })) {
                *ended = true;
                return {};
            }
        }
        // The media the commands were built with lie beside their folder
        // (build/<kind>/media): named as they are; other media by the
        // folder a person gives.
        const std::string built = BuiltMedia();
        const std::string media = built.empty() ? "MEDIA" : rx::ShellWord(built);
        const std::string cmds = InstallCommands(installed, media);
        if (cmds.empty())
            return "Install the printers again from their media: `" + InstallCommand() + " install --media " + media +
                   " --printer PORT` (" + (built.empty() ? "MEDIA the media's folder, " : "") +
                   "PORT the printer's address or port).";
        return "Install the printers again from their media" +
               std::string(built.empty() ? " (MEDIA the media's folder)" : "") + ": " + cmds + ".";
    }
    if (l.wayBack.empty()) return {};
    return "What brings it back: `" + l.wayBack + "`.";
}

}  // namespace

std::string LostPrinterCommand(const rx::LostPrinter& printer) { return LostPrinterWayBack(printer); }

std::string PortSetUpCommand(const std::string& port) {
    const std::string built = BuiltMedia();
    return InstallCommand() + " install --media " + (built.empty() ? std::string("MEDIA") : rx::ShellWord(built)) +
           " --printer " + rx::ShellWord(port);
}

bool PrinterOnPort(const std::string& port) { return PortHasPrinter(port); }

bool LostPrinterBack(const rx::LostPrinter& printer) {
    std::string version;
    return LostPrinterIsBack(printer) && DriverUpdateAgain(printer, version).empty();
}

std::string DoorOf(const std::u16string& printer) {
    const std::string rxprint = rx::ProgramAsTyped("rxprint");
    if (rx::sql::Fold(printer) == rx::sql::Fold(kOwnPrinter)) return rxprint;
    if (rx::sql::Fold(printer) == rx::sql::Fold(kOwnNt4Printer)) return rxprint + " --nt4";
    return rxprint + " --printer " + rx::ShellWord(rx::ToUtf8(printer));
}

void PrintersUninstalled(const std::vector<std::u16string>& removed) {
    if (removed.empty()) return;
    // What cannot be checked now stays as it is.
    std::vector<std::u16string> left;
    if (!PrintersNow(left)) return;
    // The topics of what went of the printers themselves; the setting
    // library's registrations are the person's, whatever printer is there.
    constexpr const char* kOfPrinters[] = {"installed-options", "custom-sizes", "lists",  "preferences",
                                           "default-printer",   "setup",        "printers"};
    for (const rx::Loss& l : rx::OpenLosses()) {
        if (std::none_of(std::begin(kOfPrinters), std::end(kOfPrinters), [&](const char* t) { return l.topic == t; }))
            continue;
        const Store* s = StoreOf(l.source);
        if (s == nullptr) continue;
        // The printers of the store's time, when they were noted for this
        // very replacement; else every printer is concerned.
        const Loss lost = ReadLost(*s);
        const bool known = lost.lost && lost.aside == l.aside && lost.printersKnown;
        auto concerns = [&](const std::u16string& p) {
            if (!known) return true;
            return lost.Concerns(p) && !(l.topic == "installed-options" && lost.Given(p));
        };
        if (std::any_of(removed.begin(), removed.end(), concerns) && std::none_of(left.begin(), left.end(), concerns))
            rx::MadeGood(l.topic, rx::LossScope::OfMachine(), l.source);
    }
}

std::vector<std::string> g_notesToldAtStart;

// The items of what went told at this door (by this run, or by the door
// that started it: a logon's commands, a wizard's installation), and the
// stores' losses (their set-aside copies) they were of: a loss is told
// once per door.
std::vector<std::string> g_toldIds;
std::vector<std::string> g_toldAsides;
constexpr char kToldVariable[] = "RX_LOSSES_TOLD";

// The items the door that started this run told, as it handed them on
// (ids as the record of what went writes them, one word each).
std::vector<std::string> ToldByTheDoor() {
    std::vector<std::string> ids;
    const char* v = std::getenv(kToldVariable);
    std::string word;
    for (const char* c = v ? v : ""; ; ++c) {
        if (*c == ' ' || *c == '\0') {
            if (!word.empty() && word.size() <= 64 &&
                word.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-._") ==
                    std::string::npos)
                ids.push_back(word);
            word.clear();
            if (*c == '\0') break;
        } else {
            word += *c;
        }
    }
    return ids;
}

// Hands the items told on to the commands this run starts.
void HandOnTold() {
    std::string v;
    for (const std::string& id : g_toldIds) v += (v.empty() ? "" : " ") + id;
    if (!v.empty()) ::setenv(kToldVariable, v.c_str(), 1);
}

void NoteTold(const rx::Loss& l) {
    if (std::find(g_toldIds.begin(), g_toldIds.end(), l.id) == g_toldIds.end()) g_toldIds.push_back(l.id);
    if (!l.aside.empty() && std::find(g_toldAsides.begin(), g_toldAsides.end(), l.aside) == g_toldAsides.end())
        g_toldAsides.push_back(l.aside);
}

bool Told(const rx::Loss& l) { return std::find(g_toldIds.begin(), g_toldIds.end(), l.id) != g_toldIds.end(); }

// An item of what went as a person is told it, with its way back now.
std::string LossNotice(const rx::Loss& l, const std::string& person, const std::string& back) {
    const bool mine = l.kind != rx::LossScope::Machine;
    std::string t = (mine ? "what went of " + person + "'s: " : "what went of this computer's: ") + l.what +
                    ", with " + StoreName(l.source) + " " + l.source +
                    (rx::sql::FoundMissing(l.aside) ? ", found missing (removed) on " + l.since
                                                    : ", found damaged on " + l.since +
                                                          (l.aside.empty() ? std::string()
                                                                           : " (the damaged copy is " + l.aside + ")")) +
                    "; not given back yet" + (mine ? " by " + person : std::string()) + ".";
    if (!back.empty()) t += " " + back;
    return t;
}

std::vector<std::string> WhatWentOfTheirs() {
    std::vector<std::string> notes;
    // The person is one of the state root's people from their first door
    // on (their profile folder kept), so that what a store lost later takes
    // of theirs is told to them.
    {
        WCHAR folder[MAX_PATH] = {};
        DWORD n = MAX_PATH;
        GetUserProfileDirectoryW(nullptr, folder, &n);
    }
    const std::u16string me = rx::UserName();
    const std::string person = rx::ToUtf8(me);
    const std::vector<std::string> byTheDoor = ToldByTheDoor();
    for (const rx::Loss& l : rx::LossesOf(me)) {
        // Told already by the door that started this run.
        if (std::find(byTheDoor.begin(), byTheDoor.end(), l.id) != byTheDoor.end()) {
            NoteTold(l);
            continue;
        }
        bool ended = false;
        const std::string back = WayBackNow(l, &ended);
        if (ended) {
            rx::MadeGood(l.topic, rx::LossScope::OfMachine(), l.source);
            continue;
        }
        NoteTold(l);
        if (l.topic == "record") {
            // Nothing gives back what a damaged record said: told once to
            // each person it concerns.
            const std::string name = std::filesystem::path(l.source).filename().string();
            const std::string record = name == "people"   ? "the record of the people's folders"
                                       : name == "stores" ? "the record of the stores made"
                                                          : "the record of what went";
            if (rx::sql::FoundMissing(l.aside))
                notes.push_back("what went of " + person + "'s: " + l.what + ", with " + record + " " + l.source +
                                ", found missing (removed) on " + l.since +
                                ". It cannot be given back: nothing is left of it to show.");
            else
                notes.push_back("what went of " + person + "'s: " + l.what + ", with " + record + " " + l.source +
                                ", found damaged on " + l.since +
                                (l.aside.empty() ? std::string() : " (the damaged copy is " + l.aside + ")") +
                                ". It cannot be given back: what the damaged copy still shows is all that is known "
                                "of it.");
            rx::MadeGood(l.topic, rx::LossScope::OfPerson(me), l.source);
            continue;
        }
        if (l.topic == "driver-file-notes") g_notesToldAtStart.push_back(l.id);
        notes.push_back(LossNotice(l, person, back));
    }
    return notes;
}

// What went of the driver files' notes with a damaged copy of them, found
// in this run (after what went was told at its start).
std::vector<std::string> NotesLostThisRun() {
    std::vector<std::string> notes;
    const std::u16string me = rx::UserName();
    for (const rx::Loss& l : rx::LossesOf(me)) {
        if (l.topic != "driver-file-notes" ||
            std::count(g_notesToldAtStart.begin(), g_notesToldAtStart.end(), l.id) > 0)
            continue;
        bool ended = false;
        const std::string back = WayBackNow(l, &ended);
        if (!ended) notes.push_back(LossNotice(l, rx::ToUtf8(me), back));
    }
    return notes;
}

StoreReport::StoreReport(const char* program) : program_(program) {
    // What the records beside the stores hold reaches the terminal without
    // a control character.
    for (const std::string& n : WhatWentOfTheirs())
        std::fprintf(stderr, "%s: %s\n", program_, rx::PrintableText(n).c_str());
    std::fflush(stderr);
    HandOnTold();
}

namespace {

// The printers that went with the replacement of the store noted as
// `aside`, each with its way back, as sentences; empty when none is noted.
std::string LostPrintersOf(const std::string& store, const std::string& aside) {
    std::string t;
    for (const rx::Loss& l : rx::OpenLosses()) {
        rx::LostPrinter p;
        // A printer told at this door's start is not told again.
        if (l.aside != aside || !rx::LostSpoolerPrinterOf(l, p) || l.source != store || Told(l)) continue;
        t += " " + LostPrinterText(p);
    }
    return t;
}

}  // namespace

std::vector<std::string> ReplacedThisRun() {
    std::vector<std::string> notes;
    // A store that could not be moved aside was not replaced: what the
    // platform said of it is all.
    for (const rx::sql::Replacement& r : rx::sql::DamagesMet())
        notes.push_back(r.aside.empty()
                            ? r.text
                            : Paragraph(r.store, r.aside, r.text.empty() ? r.store + " is damaged." : r.text,
                                        false) +
                                  LostPrintersOf(r.store, r.aside));
    return notes;
}

std::vector<std::string> ReplacedEarlier() {
    std::vector<std::string> notes;
    const std::vector<rx::sql::Replacement> now = rx::sql::DamagesMet();
    for (const Store& s : kStores) {
        const std::string path = rx::StatePath(s.file), aside = rx::sql::ReplacedCopy(path);
        bool thisRun = false;
        for (const rx::sql::Replacement& r : now) thisRun = thisRun || r.store == path;
        // What went with it told at this door's start, item by item, is
        // not listed again.
        const bool told = std::find(g_toldAsides.begin(), g_toldAsides.end(), aside) != g_toldAsides.end();
        if (!aside.empty() && !thisRun) notes.push_back(Paragraph(path, aside, {}, told) + LostPrintersOf(path, aside));
    }
    return notes;
}

bool SpoolerStoreReplaced() { return Replaced("spooler/spooler.db"); }
bool RegistryReplaced() { return Replaced("registry.db"); }

std::string HowReplaced(const char* file) {
    // Without the damaged copy's name: the caller says where it lies.
    const std::string aside = rx::sql::ReplacedCopy(rx::StatePath(file));
    return HowItWent(rx::sql::FoundMissing(aside) ? aside : std::string());
}

void SetUpAgain() {
    // What the set-up writes is back, for everyone.
    rx::MadeGood("setup", rx::LossScope::OfMachine());
    rx::MadeGood("printers", rx::LossScope::OfMachine());
    for (const Store& s : kStores) {
        if (rx::sql::ReplacedCopy(rx::StatePath(s.file)).empty()) continue;
        // What stays lost is noted before the platform's note goes; a
        // note that cannot be written keeps the platform's.
        const Loss l = LossOf(s);
        if (ReadLost(s).aside == l.aside && AppendLine(s, "set-up")) rx::sql::ForgetReplacement(rx::StatePath(s.file));
    }
}

void MetLoss() { g_metLoss = true; }

std::string LostInstalledOptions(const std::u16string& printer, const std::string& door,
                                 const std::vector<std::string>& needed) {
    std::string give;
    for (const std::string& n : needed) give += " --device " + rx::ShellWord(n);
    if (give.empty()) give = " --device NAME=VALUE";
    const std::string back = "`rxinstall install` does not bring them back: give them again in the printer's "
                             "device sheet (" + door + give + ").";
    // The registry kept them; a printer made again after the spooler's
    // store went starts from the driver's defaults.
    const Loss registry = LossOf(StoreOf(Kind::Registry));
    if (registry.lost && registry.Concerns(printer) && !registry.Given(printer))
        return LossText(registry, "The installed options of the printer " + Quoted(printer) + " were", back);
    const Loss spooler = LossOf(StoreOf(Kind::Spooler));
    if (spooler.lost && spooler.Concerns(printer) && !spooler.Given(printer)) {
        if (!spooler.setUp) MetLoss();
        return "The installed options of the printer " + Quoted(printer) +
               " went with the spooler's store, which was " + HowItWent(spooler.aside) +
               ": the printer made again since has the driver's defaults. " + back;
    }
    return {};
}

std::string LostUserLists() {
    const Loss l = LossOf(StoreOf(Kind::Registry));
    if (!l.lost) return {};
    return LossText(l, "The person's lists of the printer (watermarks, form files, per-page lists, font "
                       "substitutions) were",
                    "Recall a setting file of the library that holds them, or make the entries again.");
}

void InstalledOptionsGiven(const std::u16string& printer) {
    // What a driver update could not give back of the printer's saved
    // settings ends with them.
    for (const rx::Loss& l : rx::OpenLosses())
        if (l.topic.rfind(kUpdateSettings, 0) == 0 &&
            rx::sql::Fold(rx::FromUtf8(l.topic.substr(std::strlen(kUpdateSettings)))) == rx::sql::Fold(printer))
            rx::MadeGood(l.topic, rx::LossScope::OfMachine(), l.source);
    for (const Store& s : kStores) {
        const Loss l = LossOf(s);
        if (l.lost && l.Concerns(printer) && !l.Given(printer)) AppendLine(s, "given\t" + rx::sql::Fold(printer));
    }
    // Given again for every printer of the time: the record's item ends
    // for everyone.
    for (const Store& s : kStores)
        if (OptionsWaitingFor(s).empty()) rx::MadeGood("installed-options", rx::LossScope::OfMachine(), rx::StatePath(s.file));
}

void InstalledOptionsRestored(const std::u16string& printer, std::time_t savedAt) {
    // The time each store's loss was noted; a save made after it holds
    // what the printer had since, not what the store took.
    bool any = false;
    for (const Store& s : kStores) {
        const Loss l = LossOf(s);
        if (!l.lost || !l.Concerns(printer) || l.Given(printer)) continue;
        std::time_t since = 0;
        for (const rx::Loss& item : rx::OpenLosses()) {
            if (item.topic != "installed-options" || item.source != rx::StatePath(s.file)) continue;
            std::tm tm{};
            if (strptime(item.since.c_str(), "%Y-%m-%d %H:%M:%S", &tm) != nullptr) since = timegm(&tm);
        }
        if (since == 0 || savedAt > since) continue;
        if (AppendLine(s, "given\t" + rx::sql::Fold(printer))) any = true;
    }
    if (!any) return;
    for (const Store& s : kStores)
        if (OptionsWaitingFor(s).empty()) rx::MadeGood("installed-options", rx::LossScope::OfMachine(), rx::StatePath(s.file));
}

std::string LostPreferences(const std::u16string& printer, const std::string& door) {
    const Loss l = LossOf(StoreOf(Kind::Spooler));
    if (!l.lost || !l.Concerns(printer)) return {};
    // The person's own printing preferences of the printer (level 9): kept
    // again since, nothing is lost.
    std::u16string name = printer;
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return {};
    DWORD need = 0;
    GetPrinterW(h, 9, nullptr, 0, &need);
    std::vector<BYTE> buf(need);
    const bool asked = need > 0 && GetPrinterW(h, 9, buf.data(), need, &need);
    ClosePrinter(h);
    if (!asked || reinterpret_cast<const PRINTER_INFO_9W*>(buf.data())->pDevMode != nullptr) return {};
    const std::string person = PersonName();
    return "the printing preferences that " + person + " kept for the printer " + Quoted(printer) +
           ", if any, went with the spooler's store, which was " + HowItWent(l.aside) + ", and " + person +
           " has kept none since: this job prints with the printer's default settings. Keep them again in the "
           "printer's printing preferences (" + door + " --sheet-terminal, then ok); until then each of " + person +
           "'s jobs on this printer says so.";
}

void PreferencesKeptAsDefaults(const std::u16string& printer) {
    const Loss l = LossOf(StoreOf(Kind::Spooler));
    if (!l.lost || !l.Concerns(printer)) return;
    std::u16string name = printer;
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return;
    auto level = [&](DWORD n) {
        DWORD need = 0;
        GetPrinterW(h, n, nullptr, 0, &need);
        std::vector<BYTE> buf(need);
        if (need == 0 || !GetPrinterW(h, n, buf.data(), need, &need)) buf.clear();
        return buf;
    };
    const std::vector<BYTE> own = level(9), printers = level(2);
    // Their own kept since stay theirs; the defaults just stored become
    // theirs (storing them makes good what went, as any keeping does).
    if (!own.empty() && reinterpret_cast<const PRINTER_INFO_9W*>(own.data())->pDevMode == nullptr &&
        !printers.empty()) {
        if (DEVMODEW* dm = reinterpret_cast<const PRINTER_INFO_2W*>(printers.data())->pDevMode) {
            PRINTER_INFO_9W info{dm};
            SetPrinterW(h, 9, reinterpret_cast<BYTE*>(&info), 0);
        }
    }
    ClosePrinter(h);
}

std::string LostUnitsOfKeptSettings(const std::u16string& printer, const std::string& door) {
    const Loss l = LossOf(StoreOf(Kind::Registry));
    if (!l.lost || !l.Concerns(printer) || l.Given(printer)) return {};
    if (!l.setUp) MetLoss();
    return "the settings kept for the printer " + Quoted(printer) +
           " were made with installed options it does not have now: its installed options were kept in the "
           "registry, which was " + HowItWent(l.aside) +
           ", and `rxinstall install` does not bring them back. If the printer has them, give them again in its "
           "device sheet (" + door + " --device NAME=VALUE, such as --device 804=Installed for the finisher); until "
           "then each job on it says so.";
}

int StoreReport::Exit(int code) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (!flushed || std::ferror(stdout)) {
        // The cause, when this flush met it (an earlier one may have).
        const int e = flushed ? 0 : errno;
        std::fprintf(stderr, "%s: its output could not be written to standard output%s%s\n", program_,
                     e ? ": " : "", e ? std::strerror(e) : "");
        std::clearerr(stdout);
        if (code != 2) code = 1;
    }
    code_ = code;
    return code;
}

StoreReport::~StoreReport() {
    std::vector<std::string> notes = ReplacedThisRun();
    // A run that failed (not one refused for its arguments, code 2) may
    // miss what went with a store replaced earlier; one that met such a
    // loss is told of it, whatever its code.
    if (code_ == 1 || g_metLoss)
        for (std::string& n : ReplacedEarlier()) notes.push_back(std::move(n));
    // A store replaced in this run: what stays lost after an installation
    // is noted now, with the printers of the time.
    for (const Store& s : kStores)
        if (Replaced(s.file)) LossOf(s);
    for (std::string& n : NotesLostThisRun()) notes.push_back(std::move(n));
    std::fflush(stdout);
    for (const std::string& n : notes) std::fprintf(stderr, "%s: %s\n", program_, rx::PrintableText(n).c_str());
    std::fflush(stderr);
}

}  // namespace rxtools
