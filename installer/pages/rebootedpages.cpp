// The continuation after the restart.
#include "rebootedpages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <thread>
#include <tuple>

#include "drvini.h"
#include "drvmang.h"
#include "drvuninst.h"
#include "drvupdate.h"
#include "fileutil.h"
#include "installeddriver.h"
#include "installtemplates.h"
#include "ltlib.h"
#include "ltunf.h"
#include "osinfo.h"
#include "pagemang.h"
#include "pendingupdate.h"
#include "quilletapp.h"
#include "restartdat.h"
#include "rx/faults.h"
#include "rx/ini.h"
#include "rx/losses.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/shlobj.h"
#include "rx/uiactions.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "setupmang.h"
#include "storenotes.h"
#include "setupmenupages.h"
#include "updatecheck.h"
#include "updateworker.h"
#include "wizardtext.h"
#include "workdirs.h"
#include "wupsession.h"

namespace {

// The first failure of the last continuation.
std::mutex g_failureMu;
std::string g_failure;
// The command that finishes the update, which the failure text ends with.
std::string g_failureCommand;
// What the continuation tells beside its failure (saved settings that could
// not come back), a sentence each.
std::vector<std::string> g_notes;
bool g_pending = false;  // what is not done goes on at the next logon
// Whether a continuation that did its update tells its failure text all
// the same (saved settings that could not come back).
bool g_notice = false;
// The stagings of other updates that this start's sweep removed: told in
// its output, and with its failure text when that shows.
std::vector<std::string> g_swept;

// A text of the wizard's language with its fields, in UTF-8.
std::string LangSentence(int id, const char16_t* fallback, MessageFields fields) {
    return rx::ToUtf8(LangMessage(TheSetupMang(), id, fallback, std::move(fields)));
}

// A field's value, from UTF-8.
std::u16string F(const std::string& text) { return rx::FromUtf8(text); }

// A sentence with the cause a system call or a library gave, when it gave one.
std::string WithCause(const std::string& sentence, const std::string& cause) {
    return cause.empty() ? sentence : sentence + ": " + cause;
}

// A staging the start's sweep removed, as the continuation tells it.
std::string SweptSentence(const SweptStaging& swept) {
    return swept.record
               ? LangSentence(367,
                              u"the staging %FOLDER% of a driver update was removed: its update had stopped before it "
                              u"removed anything (no run-once entry continues it), so the driver and printers stay as "
                              u"they were",
                              {{u"FOLDER", swept.folder}})
               : LangSentence(368,
                              u"the staging %FOLDER% of a driver update was removed: it holds no record of an update to "
                              u"continue (its update had ended, or had stopped before it was staged whole)",
                              {{u"FOLDER", swept.folder}});
}

const PAGETEXT kRebootedTexts[] = {{101, kNoText, kNoText, 0}, {1170, 185, kNoText, 0}, {0, 0, 0, 0}};

int ListOfCode(int code) {
    for (int l = 0; l < kOsListCount; ++l)
        if (kOsListCodes[l] == code) return l;
    return -1;
}

int ListOfClient(int oscode) {
    switch (oscode) {
    case 13: return ListOfCode(OSCODE_WIN98);
    case 1280: return ListOfCode(OSCODE_NT4);
    case 2304: return ListOfCode(OSCODE_WIN2000);
    default: return -1;
    }
}

// Names and paths for the install library's narrow calls: in the ANSI
// code page, as the system's narrow calls read them (the messages stay in
// UTF-8).
std::string Ansi(const std::u16string& text) { return LTansiText(text); }

std::string InfFolder(const std::u16string& infPath) {
    std::string p = Ansi(infPath);
    if (p.find(';') != std::string::npos) {
        size_t slash = p.rfind('\\', p.find(';'));
        if (slash != std::string::npos) p.resize(slash);
    }
    return p;
}

// The Driver.ini data for the line's driver code.
void SelectDriverCode(uint32_t code) {
    DrvMang& dm = TheDrvMang();
    SetupMang& setup = TheSetupMang();
    const WORD destination = static_cast<WORD>(code >> 16);
    if (destination == setup.GetDestination()) {
        if (auto* data = const_cast<DRVINI_DATA*>(dm.GetDriverIni())) {
            data->LoadComponents(code, 1);
            data->LoadOsComponents(code, 1);
        }
        return;
    }
    setup.SetDestination(destination, true);
    setup.ApplySettings();
    dm.LoadDriverIni(setup.GetDrvDir().c_str(), static_cast<WORD>(code & 0xFFFF));
}

const DRVINI_COMP_INF* FindComponent(const std::u16string& driver, int oscode, bool running) {
    const DRVINI_DATA* data = TheDrvMang().GetDriverIni();
    if (!data) return nullptr;
    const int list = running ? -1 : ListOfClient(oscode);
    if (!running && list < 0) return nullptr;
    for (int k = 0; k < std::min<int>(data->componentCount, kMaxComponents); ++k) {
        const DRVINI_COMPBASE* c = data->components[k].get();
        if (!c || c->kind != COMPKIND_INF) continue;
        const DRVINI_COMP_INF* inf =
            running ? static_cast<const DRVINI_COMP_INF*>(c)
                    : (k < data->osComponentCount[list] ? data->osComponents[list][k].get() : nullptr);
        if (inf && inf->driverName == driver) return inf;
    }
    return nullptr;
}

// Whether the printer exists and uses the driver.
bool PrinterWithDriver(const std::u16string& printer, const std::u16string& driver) {
    LTPRINTERINFOW* list = nullptr;
    int ok = 0;
    bool found = false;
    if (LTgetPrintersInfoW(&list, &ok) > 0 && list)
        for (LTPRINTERINFOW* p = list; p->printerName && !found; ++p)
            found = printer == p->printerName && p->driverName && driver == p->driverName;
    if (list) LTreleasePrintersInfoW(list);
    return found;
}

// Whether a descriptor is the other's driver (date, version, driver code).
bool SameDriver(const UNFINFO* a, const UNFINFO* b) {
    return a && b && a->date == b->date && a->driverCode == b->driverCode && std::strcmp(a->version, b->version) == 0;
}

const UNFINFO* OtherUnf(const UNFINFO* list, int oscode) {
    for (const UNFINFO* o = list; o && o->oscode; ++o)
        if (o->oscode == oscode) return o;
    return nullptr;
}

const UNFINFO* MediaUnf(const UnfMang& u, int oscode) {
    const UNFINFO* os = u.GetOsUnfs();
    for (int i = 0; os && i < 4; ++i)
        if (os[i].oscode == oscode && os[i].path[0]) return &os[i];
    return nullptr;
}

// The temporary files a killed earlier start left in the driver folders
// (a file queue's copies under their temporary names) go; a live run's stay.
void RemoveAbandonedDriverTemporaries() {
    // The record of the driver files found as noted, written by a run
    // killed as it put it in place.
    rx::RemoveAbandonedTemporaries(rx::StateRoot() + "/installer");
    const std::string drivers = rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\system32\\spool\\drivers"));
    std::error_code ec;
    if (drivers.empty() || !std::filesystem::is_directory(drivers, ec)) return;
    rx::RemoveAbandonedTemporaries(drivers);
    for (auto it = std::filesystem::recursive_directory_iterator(drivers, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) rx::RemoveAbandonedTemporaries(it->path().string());
}

// The removal of the old drivers that the update began before the restart
// and that was cut short while they were still installed (the update killed
// or stopped before the old driver went): the printers of a driver that is
// still the old one, not the staged one, have their settings saved into the
// staging (those saved already stay) and go with the old driver, as the
// update would have done; the walk then installs the staged driver and
// brings them back. A printer of the old driver that Restart.dat does not
// name is added to it first. False, with why, when the removal failed:
// nothing may then be installed over the old driver.
bool FinishOldDriverRemoval(const std::u16string& base, std::string& why) {
    DrvMang& dm = TheDrvMang();
    std::string bytes;
    if (!ReadRestartBytes(base + kRestartFileName, bytes)) return true;  // the walk names it
    const RestartRecord file = ReadRestartRecord(bytes);
    std::vector<RestartLine> lines;
    for (const std::string& text : file.lines) lines.push_back(ParseRestartLine(text));
    const int running = GetOsCode();
    std::string added;
    bool any = false;
    // Only what this update replaces takes part.
    for (int k = 0; k < kUnfMangCount; ++k)
        if (UnfMang* u = dm.GetAt(k)) {
            u->SetSelected(false);
            for (int family : {13, 1280, 2304}) u->SelectOtherOs(family, false);
        }
    for (int k = 0; k < kUnfMangCount; ++k) {
        const DRVINI_DATA* data = dm.GetDriverIni();
        if (!data || k >= std::min<int>(data->componentCount, kMaxComponents)) break;
        const DRVINI_COMPBASE* c = data->components[k].get();
        if (!c || c->kind != COMPKIND_INF) continue;
        const std::u16string driver = static_cast<const DRVINI_COMP_INF*>(c)->driverName;
        const RestartLine* first = nullptr;
        for (const RestartLine& l : lines)
            if (l.kind != RestartLine::Unknown && l.driver == driver) {
                first = &l;
                break;
            }
        if (!first) continue;
        SelectDriverCode(first->code);
        data = dm.GetDriverIni();
        UnfMang* u = dm.GetAt(k);
        if (!data || !u || !u->LoadForComponent(*data, k)) continue;
        u->SetSelected(false);
        for (int family : {13, 1280, 2304}) u->SelectOtherOs(family, false);
        bool old = false;
        for (const RestartLine& l : lines) {
            if (l.kind == RestartLine::Unknown || l.driver != driver) continue;
            if (l.kind == RestartLine::Printer || l.oscode == running) {
                if (u->IsDriverInstalled() && !SameDriver(u->GetCurUnf(), u->GetUnfInfo())) {
                    u->SetSelected(true);
                    old = true;
                }
            } else if (const UNFINFO* installed = OtherUnf(u->GetOtherUnfs(), l.oscode)) {
                const UNFINFO* staged = MediaUnf(*u, l.oscode);
                if (installed->path[0] && staged && !SameDriver(installed, staged) && u->SelectOtherOs(l.oscode, true))
                    old = true;
            }
        }
        if (!old) continue;
        any = true;
        LTtrace(2, "continuation: the old driver %s is still installed: its removal is finished first\n",
                rx::ToUtf8(driver).c_str());
        // Every printer that goes must come back.
        if (u->IsSelected()) {
            WCHAR def[1024] = {};
            DWORD size = sizeof def;
            if (!LTgetDefaultPrinterW(def, &size)) def[0] = 0;
            for (int i = 0; i < u->GetPrinterCount(); ++i) {
                const std::u16string name = u->GetPrinterName(i);
                bool named = false;
                for (const RestartLine& l : lines) named = named || (l.kind == RestartLine::Printer && l.printer == name);
                if (named) continue;
                RestartLine line;
                line.kind = RestartLine::Printer;
                line.driver = driver;
                line.code = first->code;
                line.printer = name;
                line.port = u->GetPrinterPort(i) ? u->GetPrinterPort(i) : u"";
                line.location = i < static_cast<int>(u->printerLocations.size()) ? u->printerLocations[i] : u"";
                line.isDefault = name == def;
                const std::string text = FormatRestartLine(line);
                if (text.empty()) {
                    why = LangSentence(344,
                                       u"the printer %PRINTER% of the old driver %DRIVER% cannot be recorded for its "
                                       u"return",
                                       {{u"PRINTER", name}, {u"DRIVER", driver}});
                    return false;
                }
                added += text;
            }
        }
    }
    if (!any) return true;
    if (!added.empty()) {
        std::string whole;
        for (const std::string& text : file.lines) whole += text + "\r\n";
        whole += added;
        // What cannot be read stays after the seal, unreadable as it was.
        if (!ReplaceRestartFile(base + kRestartFileName, SealRestartLines(whole) + file.unreadableBytes)) {
            const std::string error = WizardSystemCause(errno);
            why = LangSentence(345, u"the record of the printers to come back (%FILE%) cannot be written: %ERROR%",
                               {{u"FILE", base + kRestartFileName}, {u"ERROR", F(error)}});
            return false;
        }
    }
    dm.ExportFolder() = base;
    dm.SetKeepSavedSettings(true);
    dm.SetPrintersComeBack(true);
    const bool started = dm.StartUninstall(nullptr) != 0;
    if (started) dm.WaitForWorkers();
    dm.ExportFolder().clear();
    dm.SetKeepSavedSettings(false);
    dm.SetPrintersComeBack(false);
    const std::vector<std::string> failures = dm.Failures();
    if (started && failures.empty()) return true;
    why = WithCause(LangSentence(346, u"the old driver could not be removed", {}),
                    failures.empty() ? std::string() : failures.front());
    return false;
}

// Marks the staging (base ends in "\\") as one whose drivers a start began
// to install.
void MarkInstalling(const std::u16string& base) {
    const std::u16string marker = base + kRestartInstallingName;
    if (GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    HANDLE h = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// A printer the update saved the settings of (before it removed it) that is
// not back, and the port its settings file says it printed to.
struct LostPrinter {
    std::u16string name, port;
};

std::vector<LostPrinter> LostPrinters(const std::u16string& folder) {
    std::vector<LostPrinter> lost;
    const std::u16string index = folder + u"\\" + kSettingsIndexName;
    std::vector<std::u16string> files;
    const std::vector<std::u16string> names = SavedPrinterNames(index, &files);
    for (size_t k = 0; k < names.size(); ++k) {
        std::u16string n = names[k];
        HANDLE h = nullptr;
        if (OpenPrinterW(n.data(), &h, nullptr)) {
            ClosePrinter(h);
            continue;
        }
        LostPrinter p{names[k], {}};
        if (!files[k].empty() && files[k].find_first_of(u"\\/:") == std::u16string::npos) {
            std::ifstream in(rx::MapPath(std::u16string_view(folder + u"\\" + files[k])), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const rx::IniFile settings = rx::IniFile::Parse(bytes);
            if (const std::u16string* port = settings.Find(u"Printer", u"Port")) p.port = *port;
        }
        lost.push_back(p);
    }
    return lost;
}

// Whether the spooler has the port (without regard to case).
bool SpoolerHasPort(const std::u16string& port) {
    LTPORTNAMEW* ports = nullptr;
    const int n = LTgetPortNamesW(&ports);
    bool found = false;
    for (int i = 0; i < n && !found; ++i) found = ports[i].portName && rx::WIEquals(ports[i].portName, port);
    if (ports) LTreleasePortNamesW(ports);
    return found;
}

// A word of a command as a person types it in this system's shell.
std::string Typed(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t'\"$`\\;&|<>()*?[]#~!") == std::string::npos) return word;
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string JoinedNames(const std::vector<std::u16string>& names) {
    std::string out;
    for (const std::u16string& n : names) out += (out.empty() ? "" : ", ") + rx::ToUtf8(n);
    return out;
}

// The topic of a printer a damaged record lost, in the record of what went:
// "update-printer", its port and its name, split by tabs.
constexpr char kLostUpdatePrinterTopic[] = "update-printer";

// What a damaged record's end says, in the wizard's language: what could not
// be read, what was done, and how each printer it lost comes back. Each
// printer that a command brings back is noted in the record of what went,
// so that every door and person meeting it later is told until it is back.
std::string DamagedRecordMessage(const std::u16string& folder, const RestartOutcome& r,
                                 const std::vector<LostPrinter>& lost) {
    const std::string local = rx::MapPath(std::u16string_view(folder));
    const std::string record = local + "/" + rx::ToUtf8(r.missing ? kRestartFileName : kRestartDamagedName);
    std::vector<std::u16string> lostNames;
    for (const LostPrinter& p : lost) lostNames.push_back(p.name);
    std::string text =
        r.missing
            ? LangSentence(337,
                           u"The record of the printer driver update %FILE% is missing, while its run-once entry waits "
                           u"and the printers %PRINTERS%, whose settings the update saved, are not installed: nothing "
                           u"of it could be read.",
                           {{u"FILE", F(record)}, {u"PRINTERS", F(JoinedNames(lostNames))}})
            : LangSentence(336,
                           u"The record of the printer driver update %FILE% cannot be read whole: %DAMAGE%. What "
                           u"could be read of it is done.",
                           {{u"FILE", F(record)}, {u"DAMAGE", F(r.damage)}});
    if (!r.back.empty())
        text += " " + LangSentence(338, u"Back: %PRINTERS%.", {{u"PRINTERS", F(JoinedNames(r.back))}});
    if (lost.empty())
        return text + " " + LangSentence(339, u"Every printer whose settings the update saved is back.", {});
    for (const LostPrinter& p : lost) {
        const std::u16string folderText = F(local);
        if (p.port.empty()) {
            text += "\n" + LangSentence(341,
                                        u"Not back: the printer %PRINTER% (its saved settings keep no port; they stay "
                                        u"in %FOLDER%).",
                                        {{u"PRINTER", p.name}, {u"FOLDER", folderText}});
            continue;
        }
        // A Standard TCP/IP port that went with a damaged registry is made
        // again first, so that the command finds it.
        std::string held;
        if (!SpoolerHasPort(p.port) && LTansiTextChecked(p.port, held)) {
            const DRVINI_DATA* ini = TheDrvMang().GetDriverIni();
            const std::string community = ini ? Ansi(ini->snmpCommunity).substr(0, 32) : std::string("public");
            LTensureRecordedPort(held.c_str(), ini ? ini->snmpStatus : 0, ini ? ini->snmpDeviceIndex : 1,
                                 community.c_str());
            LTclearFailure();
        }
        // A file named by its full path (rxprint's own printer prints to
        // one) is a port the installation takes as it is.
        if (!SpoolerHasPort(p.port) && !LTisFilePortNameW(p.port.c_str())) {
            text += "\n" + LangSentence(342,
                                        u"Not back: the printer %PRINTER%, which printed to %PORT% (no port of the "
                                        u"spooler): its settings stay in %FOLDER%.",
                                        {{u"PRINTER", p.name}, {u"PORT", p.port}, {u"FOLDER", folderText}});
            continue;
        }
        const std::string command = rx::ProgramAsTyped("rxinstall") + " install --media " + Typed(local) +
                                    " --printer " +
                                    Typed(rx::ToUtf8(p.port)) + " --settings " + Typed(local);
        text += "\n" + LangSentence(340,
                                    u"Not back: the printer %PRINTER% on %PORT%; the command %COMMAND% brings it back "
                                    u"with the new driver and its settings, kept in %FOLDER%.",
                                    {{u"PRINTER", p.name},
                                     {u"PORT", p.port},
                                     {u"FOLDER", folderText},
                                     {u"COMMAND", F(command)}});
        rx::NoteLoss(rx::LossScope::OfMachine(),
                     "the printer " + rx::ToUtf8(p.name) + " on " + rx::ToUtf8(p.port) +
                         ", which the printer driver update's record lost (the new driver and its settings are kept "
                         "in " + local + ")",
                     command, std::string(kLostUpdatePrinterTopic) + "\t" + rx::ToUtf8(p.port) + "\t" + rx::ToUtf8(p.name),
                     record);
    }
    return text;
}

// A kept package downloaded again from url: written whole under a name of
// this process's own beside it and renamed over it only when it matches its
// digest (what a killed run left there goes first). false, with why.
bool FetchKeptPackageAgain(const std::u16string& url, const std::string& file, const std::string& digest,
                           std::string& why, bool& diskFull) {
    const std::filesystem::path target(file);
    rx::RemoveAbandonedTemporaries(target.parent_path().string());
    const std::string temp = (target.parent_path() / (rx::OwnedTempPrefix() + target.filename().string())).string();
    int storeError = 0;
    const PackageFetch fetched =
        FetchPackage(url, temp, digest, 0, rx::ToUtf8(rx::UnmapPath(target.parent_path().string())), why, &storeError);
    if (storeError == ENOSPC || storeError == EDQUOT) diskFull = true;
    if (fetched == PackageFetch::Mismatch) why = LangSentence(347, u"the server gives another file now", {});
    bool got = fetched == PackageFetch::Passed;
    if (got && ::rename(temp.c_str(), file.c_str()) != 0) {
        got = false;
        const std::string error = WizardSystemCause(errno);
        why = LangSentence(348, u"the package cannot be put in place as %FILE%: %ERROR%",
                           {{u"FILE", rx::UnmapPath(file)}, {u"ERROR", F(error)}});
    }
    if (!got) ::unlink(temp.c_str());
    return got;
}

// The folders a download of the staged driver again goes into, inside the
// staging, and the one the staged driver is set aside in while the download
// takes its place.
constexpr char kDownloadedDriversName[] = "DriversDownloaded";
constexpr char kDownloadedPackagesName[] = "PackagesDownloaded";
constexpr char kReplacedDriversName[] = "DriversReplaced";

// A start killed while a download again took the staged driver's place:
// the staged driver back where it was (the check then fails again and the
// driver is downloaded again), and what that start left goes.
void PutBackReplacedDrivers(const std::string& staging, const std::string& drivers) {
    std::error_code ec;
    const std::string aside = staging + "/" + kReplacedDriversName;
    if (!std::filesystem::exists(drivers, ec) && std::filesystem::is_directory(aside, ec))
        std::filesystem::rename(aside, drivers, ec);
    for (const char* name : {kReplacedDriversName, kDownloadedDriversName, kDownloadedPackagesName})
        std::filesystem::remove_all(staging + "/" + name, ec);
}

// The staged driver downloaded again from Setup's update source, when what
// the staging kept of its download cannot pass (its Driver.ini or signature
// changed, a kept package gone, or one that cannot be fetched again): the
// signed Driver.ini and every package checked by its digest, over the staged
// driver, into folders of their own that take the staged driver's and its
// packages' places only once the whole download passed. false, with why.
bool DownloadStagedDriverAgain(const std::string& staging, const std::string& drivers, const std::string& packages,
                               const std::string& url, const std::string& keyFile, std::string& why, bool& diskFull) {
    WebDownloadRequest request;
    request.url = url;
    request.keyFile = keyFile;
    request.mediaDrivers = drivers;
    request.latest = staging + "/" + kDownloadedDriversName;
    request.packages = staging + "/" + kDownloadedPackagesName;
    // The staged driver is the one to bring back, whatever its date.
    request.offersUpdate = [](const std::u16string&, std::vector<std::u16string>&, std::string&) { return 1; };
    int newer = 0;
    std::error_code ec;
    auto dropped = [&](const std::string& cause) {
        why = cause;
        if (request.diskFull) diskFull = true;
        std::filesystem::remove_all(request.latest, ec);
        std::filesystem::remove_all(request.packages, ec);
        return false;
    };
    if (!DownloadUpdateFrom(request, &newer, why)) return dropped(why);
    if (!newer) return dropped(LangSentence(349, u"its signed Driver.ini lists no driver package", {}));
    const std::string aside = staging + "/" + kReplacedDriversName;
    std::filesystem::rename(drivers, aside, ec);
    if (!ec) std::filesystem::rename(request.latest, drivers, ec);
    if (ec) {
        if (ec.value() == ENOSPC || ec.value() == EDQUOT) diskFull = true;
        const std::string cause = WizardSystemCause(ec.value());
        if (!std::filesystem::exists(drivers)) std::filesystem::rename(aside, drivers, ec);
        return dropped(LangSentence(350, u"it cannot take the staged driver's place in %FOLDER%: %ERROR%",
                                    {{u"FOLDER", rx::UnmapPath(drivers)}, {u"ERROR", F(cause)}}));
    }
    std::filesystem::remove_all(aside, ec);
    std::filesystem::remove_all(packages, ec);
    std::filesystem::rename(request.packages, packages, ec);
    // The driver's record as it is now staged.
    TheDrvMang().ReloadDriverIni();
    return true;
}

// Where Setup downloaded the staged driver from: the staging's note, else
// the address the staged Driver.ini gives itself. Whatever it names, what
// comes from there passes only as a signed Driver.ini and the packages its
// digests name.
std::string StagedDownloadSource(const std::string& staging, const std::string& drivers) {
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string noted = bytes(staging + "/" + rx::ToUtf8(kStagedSourceName));
    noted = noted.substr(0, noted.find_first_of("\r\n"));
    if (!noted.empty()) return noted;
    const rx::IniFile ini = rx::IniFile::Parse(bytes(drivers + "/Driver.ini"));
    const std::u16string* url = ini.Find(u"Common", u"URL");
    return url ? rx::ToUtf8(*url) : std::string();
}

// A downloaded driver's staged files held against what the download
// checked, before anything of them is installed: the staged Driver.ini's
// signature, each kept package by the digest it gives, and every staged file
// a package holds compared with the package's; a file changed since is
// written again from its checked package and named. A kept package that no
// longer matches its digest is downloaded again from the address the signed
// Driver.ini gives it; a staging whose kept download cannot pass even so is
// downloaded again whole from Setup's update source. False, with why and
// how to go on, when that does not pass either (nothing is installed then,
// and the update waits). A staging of the media's driver (no kept packages,
// no signature) has nothing to check.
bool RecheckStagedDownload(const std::u16string& folder, std::string& why, std::string& command) {
    const std::string staging = rx::MapPath(std::u16string_view(folder));
    const std::string packages = staging + "/" + rx::ToUtf8(kStagedPackagesName);
    std::string drivers = rx::MapPath(std::u16string_view(TheSetupMang().GetDrvDir()));
    while (drivers.size() > 1 && drivers.back() == '/') drivers.pop_back();
    PutBackReplacedDrivers(staging, drivers);
    std::error_code ec;
    // The key the download passed with when it was staged, kept outside the
    // staging (or the installed Setup's): never the staging's own copy,
    // which whoever can write the staging could swap with the signature. A
    // staging whose download's key was kept is checked even when its
    // signature and packages went.
    const std::u16string installed = InstallerFolder();
    const std::string keyFile =
        StagedUpdateKeyFile(folder, installed.empty() ? std::string() : rx::MapPath(std::u16string_view(installed)));
    const std::string kept = KeptUpdateKeyFile(folder);
    const bool staged = !kept.empty() && std::filesystem::exists(kept, ec);
    if (!staged && !std::filesystem::is_directory(packages, ec) &&
        !std::filesystem::exists(drivers + "/Driver.ini.sig", ec))
        return true;
    WebDownloadRequest request;
    request.latest = drivers;
    request.packages = packages;
    request.keyFile = keyFile;
    const std::string shown = rx::ToUtf8(TheSetupMang().GetDrvDir());
    std::vector<std::string> restored;
    std::string cause;
    if (!RecheckDownload(request, restored, cause)) {
        std::string ini, fetchWhy, failedUrl;
        bool fetched = false, failed = false;
        // A full disk met on the way: what the server gives is not at fault.
        bool diskFull = request.diskFull;
        if (ReadSignedDriverIni(rx::UnmapPath(request.latest + "/Driver.ini"), &ini, &request.keyFile))
            for (const auto& [url, digest] : ComponentDigests(ini)) {
                const std::string file = packages + "/" + digest;
                if (failed || !std::filesystem::is_regular_file(file, ec) || Sha256OfFile(file) == digest) continue;
                if (!FetchKeptPackageAgain(url, file, digest, fetchWhy, diskFull)) {
                    failed = true;
                    failedUrl = rx::ToUtf8(url);
                    continue;
                }
                std::printf("%s\n", LangSentence(351,
                                                 u"the update's kept package %FILE% did not match its digest: it was "
                                                 u"downloaded again from %URL%",
                                                 {{u"FILE", F(file)}, {u"URL", url}})
                                        .c_str());
                fetched = true;
            }
        if (!fetched || failed || !RecheckDownload(request, restored, cause)) {
            diskFull = diskFull || request.diskFull;
            const std::string kept =
                failed ? LangSentence(352,
                                      u"its package %URL% does not match the digest its signed Driver.ini gives (its "
                                      u"kept copy changed, and it cannot be downloaded again: %CAUSE%)",
                                      {{u"URL", F(failedUrl)}, {u"CAUSE", F(fetchWhy)}})
                       : cause;
            const std::string source = StagedDownloadSource(staging, drivers);
            std::string again;
            if (!source.empty() &&
                DownloadStagedDriverAgain(staging, drivers, packages, source, keyFile, again, diskFull)) {
                std::printf("%s\n", LangSentence(353,
                                                 u"the downloaded driver staged in %FOLDER% could not be used as it "
                                                 u"was (%CAUSE%): it was downloaded again from %URL%",
                                                 {{u"FOLDER", F(shown)}, {u"CAUSE", F(kept)}, {u"URL", F(source)}})
                                        .c_str());
                std::fflush(stdout);
                return true;
            }
            // A message box holds it whole: the package by its address, not
            // by its kept copy's long name. The command that finishes the
            // update ends the message on its own, with no full stop after it.
            if (source.empty()) {
                why = LangSentence(354,
                                   u"the downloaded driver staged in %FOLDER% cannot be installed: %CAUSE%. Nothing of "
                                   u"it was installed",
                                   {{u"FOLDER", F(shown)}, {u"CAUSE", F(kept)}});
                return false;
            }
            const WayOn how = WayOnWith(ContinuationCommand(folder));
            const std::u16string folderText = F(shown), causeText = F(kept), url = F(source), againText = F(again);
            // A full disk is freed by the person, not mended by the server.
            // The command that finishes the update, when it is one line,
            // ends the message; else the way on is said in words.
            const bool oneCommand = !how.command.empty() && how.command.find('\n') == std::string::npos;
            const std::u16string lead =
                u"the downloaded driver staged in %FOLDER% cannot be installed: %CAUSE%; downloaded again from %URL%, "
                u"it does not pass either: %AGAIN%. Nothing of it was installed; ";
            const std::u16string when =
                diskFull ? u"once there is free disk space, " : u"once the server gives the signed driver, ";
            const std::u16string tail =
                oneCommand ? u"it goes on at the next logon (rxlogon), or finish it now with:" : u"%HOW%";
            const int id = diskFull ? (oneCommand ? 438 : 439) : (oneCommand ? 355 : 356);
            why = LangSentence(id, (lead + when + tail).c_str(),
                               {{u"FOLDER", folderText},
                                {u"CAUSE", causeText},
                                {u"URL", url},
                                {u"AGAIN", againText},
                                {u"HOW", F(how.text)}});
            if (oneCommand) command = how.command;
            return false;
        }
    }
    for (const std::string& rel : restored)
        std::printf("%s\n", LangSentence(369,
                                         u"the update's download %FILE% was not as downloaded: it was written again "
                                         u"from its checked package",
                                         {{u"FILE", F(request.latest + "/" + rel)}})
                                .c_str());
    std::fflush(stdout);
    return true;
}

}  // namespace

// Where a driver the continuation installed came from, noted for a door
// that later finds it not whole and cannot make it whole: the media Setup
// ran from and the address of the signed Driver.ini its download came from
// (rxinstall update with them runs the update again).
void NoteStagedSource(const std::u16string& folder, const DRIVERFROMINF* record) {
    if (!record) return;
    const std::string staging = rx::MapPath(std::u16string_view(folder));
    std::string drivers = rx::MapPath(std::u16string_view(TheSetupMang().GetDrvDir()));
    while (drivers.size() > 1 && drivers.back() == '/') drivers.pop_back();
    const std::string url = StagedDownloadSource(staging, drivers), mediaWin = StagingMediaFolder(folder);
    const std::string media = mediaWin.empty() ? std::string() : rx::MapPath(std::u16string_view(F(mediaWin)));
    if (!url.empty() && !media.empty()) NoteUpdateSource(record, record->driverVersion, media, url);
}

RestartOutcome ContinueUpdate(const std::u16string& folder, bool removeWhenDone) {
    RestartOutcome r;
    std::u16string base = folder;
    if (!base.empty() && base.back() != u'\\') base += u'\\';
    const std::u16string path = base + kRestartFileName;
    std::string bytes;
    if (!ReadRestartBytes(path, bytes)) {
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            const std::vector<LostPrinter> lost = LostPrinters(folder);
            if (!lost.empty()) {
                std::vector<std::u16string> names;
                for (const LostPrinter& p : lost) names.push_back(p.name);
                r.missing = true;
                r.damage = "is missing, while its run-once entry waits and the printers " + JoinedNames(names) +
                           ", whose settings the update saved, are not installed";
                return r;
            }
        }
        r.errors = 1;
        return r;
    }
    // The lines that cannot be read are named, not walked: nothing of them
    // can be trusted, and they are not counted as done.
    RestartRecord file = ReadRestartRecord(bytes);
    // A record without a seal that does not name a printer whose settings
    // the update saved and that is not back was cut short.
    // One without a seal whose printer line names no printer whose settings
    // the update saved was changed in place: that line is not walked.
    {
        std::vector<std::u16string> lost;
        for (const LostPrinter& p : LostPrinters(folder)) lost.push_back(p.name);
        NoteUnsealedRecordLacks(file, lost);
        DistrustUnsealedUnsavedPrinters(file, SavedPrinterNames(base + kSettingsIndexName, nullptr));
    }
    r.damage = DescribeRestartDamage(file);
    r.unterminated = file.cut;
    r.resumed = GetFileAttributesW((base + kRestartInstallingName).c_str()) != INVALID_FILE_ATTRIBUTES;
    const int running = GetOsCode();
    // A driver that fails to install stops the walk at its line: that line
    // and every later one wait for a later start.
    bool stopped = false;
    std::string keep;
    auto why = [&](const std::string& what) {
        if (!r.why.empty()) return;
        const std::string detail = LTdescribeFailure();
        r.why = what + (detail.empty() ? std::string() : ": " + detail);
    };
    for (const std::string& text : file.lines) {
        auto later = [&] {
            keep += text + "\r\n";
            ++r.kept;
        };
        if (stopped) {
            later();
            continue;
        }
        const RestartLine line = ParseRestartLine(text);
        if (line.kind == RestartLine::Unknown) continue;  // the record's reader took none
        const bool isRunning = line.kind == RestartLine::Printer || line.oscode == running;
        const int oscode = line.kind == RestartLine::Printer ? running : line.oscode;
        // A printer already back with its driver was added by an earlier
        // start: only what follows the adding (its colour profiles) is done
        // again.
        const bool back = line.kind == RestartLine::Printer && PrinterWithDriver(line.printer, line.driver);
        const int osIndex = LTgetOSIndex(oscode);
        SelectDriverCode(line.code);
        const DRVINI_COMP_INF* comp = FindComponent(line.driver, oscode, isRunning);
        DRIVERFROMINF* record = nullptr;
        LTclearFailure();
        if (comp) {
            char inf[1024] = {};
            const std::string narrow = Ansi(line.driver);
            if (LTfindPrinterDriver(narrow.c_str(), oscode) > 0) {
                if (LTGetInfFile(InfFolder(comp->infPath).c_str(), "Printer", inf, nullptr))
                    LTGetDriverData(inf, "", osIndex, 1, &record);
                // Installed by an earlier start that stopped before it
                // noted where the driver came from: noted now.
                if (record && record->driverVersion && InstalledDriverVersion(record) == record->driverVersion) {
                    NoteStagedSource(folder, record);
                    // So are its files, when it stopped before it noted them.
                    LTnoteUnnotedDriverFiles(record->driverInfo.pName, LTgetEnvironment(record->targetIndex),
                                             record->driverInfo.cVersion);
                }
            } else if (LTGetInfFile(InfFolder(comp->infPath).c_str(), "Printer", inf, nullptr)) {
                // The old driver's removal before the restart was cut short
                // after the driver went: its files and INF copy go first.
                UNFINFO left{};
                int restart = 0;
                if (isRunning && LTfindLeftoverUnf(narrow.c_str(), &left)) LTuninstFromUnf(left.path, oscode, &restart);
                MarkInstalling(base);
                DWORD reboot = 0;
                const std::string src = Ansi(comp->srcDir);
                if (LTInstallPrinterDriver(src.c_str(), inf, "", osIndex, 1, &reboot, 0, &record, nullptr,
                                           GetDrvMangMessages().installing2, 0) != 0) {
                    if (record) LTFreeDriverData(record);
                    ++r.errors;
                    why(LangSentence(357, u"the driver %DRIVER% was not installed", {{u"DRIVER", line.driver}}));
                    stopped = true;
                    later();
                    continue;
                }
                ++r.installed;
                NoteStagedSource(folder, record);
            }
        }
        bool ok = true;
        if (line.kind == RestartLine::Printer) {
            char finalName[1024] = {};
            int suffix = 0;
            const std::string name = Ansi(line.printer), port = Ansi(line.port), location = Ansi(line.location);
            const std::string shown = rx::ToUtf8(line.printer);
            // The port and location go to the spooler as the record keeps
            // them: a file path the ANSI code page cannot hold is the same
            // file, not one with "?" in its name.
            std::string held;
            const bool portHeld = LTansiTextChecked(line.port, held), locationHeld = LTansiTextChecked(line.location, held);
            if (!back && record) {
                // A Standard TCP/IP port that went with a registry found
                // damaged and replaced is made again, as the installation
                // makes it; a port of another kind is named by the failure.
                const DRVINI_DATA* ini = TheDrvMang().GetDriverIni();
                const std::string community = ini ? Ansi(ini->snmpCommunity).substr(0, 32) : std::string("public");
                if (!LTensureRecordedPort(port.c_str(), ini ? ini->snmpStatus : 0, ini ? ini->snmpDeviceIndex : 1,
                                          community.c_str()))
                    LTclearFailure();
            }
            if (back)
                ok = !record || LTsetColorProfiles(name.c_str(), record);
            else
                ok = record && LTAddPrinter(nullptr, record, name.c_str(), port.c_str(), 0, location.c_str(), 0, 0,
                                            nullptr, finalName, &suffix, nullptr, nullptr, nullptr, 1, nullptr, nullptr,
                                            portHeld ? nullptr : line.port.c_str(),
                                            locationHeld ? nullptr : line.location.c_str()) == 0;
            if (ok && line.isDefault) LTSetDefaultPrinterA(finalName[0] ? finalName : name.c_str());
            if (!ok) {
                ++r.errors;
                why(back     ? LangSentence(358, u"the colour profiles of the printer %PRINTER% were not installed",
                                            {{u"PRINTER", line.printer}})
                    : record ? LangSentence(359, u"the printer %PRINTER% was not added", {{u"PRINTER", line.printer}})
                           : LangSentence(360,
                                          u"the printer %PRINTER% was not added: the setup copy has no driver %DRIVER% "
                                          u"for it",
                                          {{u"PRINTER", line.printer}, {u"DRIVER", line.driver}}));
            }
        }
        if (record) LTFreeDriverData(record);
        if (ok) {
            ++r.done;
            if (line.kind == RestartLine::Printer) r.back.push_back(line.printer);
        } else {
            later();
        }
    }
    std::error_code ec;
    if (keep.empty()) {
        if (removeWhenDone) {
            if (file.damaged())
                SetAsideDamagedRecord(folder);
            else
                std::filesystem::remove(rx::MapPath(std::u16string_view(path)), ec);
            std::filesystem::remove(rx::MapPath(std::u16string_view(base + kRestartInstallingName)), ec);
        }
    } else if (!ReplaceRestartFile(path, SealRestartLines(keep) + file.unreadableBytes)) {
        // The lines that wait, sealed; what cannot be read stays after them
        // until the update is done, and is named then.
        ++r.errors;
    }
    return r;
}

bool SetAsideDamagedRecord(const std::u16string& folder) {
    std::u16string base = folder;
    if (!base.empty() && base.back() != u'\\') base += u'\\';
    std::error_code ec;
    std::filesystem::rename(rx::MapPath(std::u16string_view(base + kRestartFileName)),
                            rx::MapPath(std::u16string_view(base + kRestartDamagedName)), ec);
    return !ec;
}

DWORD dorestprocessThread(HWND window) {
    // The shell's shortcuts of the registration need COM on this thread.
    CoInitialize(nullptr);
    DrvMang& dm = TheDrvMang();
    dm.SetRestartMode(true);
    const std::u16string folder = GetModuleDir();
    RestartOutcome r;
    // The stagings of updates that will not go on, which the start's sweep
    // of the work folders removed, are told as the continuation's other
    // notes are.
    std::vector<std::string> swept;
    for (const SweptStaging& s : TakeSweptStagings()) {
        swept.push_back(SweptSentence(s));
        std::printf("%s\n", swept.back().c_str());
    }
    std::fflush(stdout);
    // The staging is this run's while it continues: a second start finds it
    // held and leaves it to this one.
    const bool held = HoldWorkDir(folder.c_str()) != 0;
    // The run-once entry that started this copy stays until the update is
    // done (the logon deletes it once this program ended with 0): a
    // continuation that fails or is killed runs again at the next logon. One
    // started otherwise, or by an entry the logon deleted as it started, is
    // written again first thing.
    const std::string command = ContinuationCommandA(ContinuationCommand(folder));
    const bool registered = held && !command.empty() && LTSetRunOnceUntilDone(command.c_str()) != 0;
    bool walked = false;
    // The command that finishes the update, when the failure ends with it.
    std::string finishCommand, finishCommandWhy;
    std::u16string bare = folder;
    while (!bare.empty() && bare.back() == u'\\') bare.pop_back();
    if (!held && HeldByUninstall(rx::MapPath(std::u16string_view(bare)))) {
        r.errors = 1;
        r.why = LangSentence(452,
                             u"an uninstall that removes the driver is dropping this update (its folder %FOLDER% is in "
                             u"use): nothing of it goes on",
                             {{u"FOLDER", folder}});
    } else if (!held) {
        r.errors = 1;
        r.why = LangSentence(361, u"another start of this update is finishing it (its folder %FOLDER% is in use)",
                             {{u"FOLDER", folder}});
    } else {
        RemoveAbandonedDriverTemporaries();
        std::string why;
        if (!RecheckStagedDownload(folder, why, finishCommand)) {
            r.errors = 1;
            r.why = why;
            finishCommandWhy = why;
        } else if (FinishOldDriverRemoval(folder + u"\\", why)) {
            r = ContinueUpdate(folder, false);
            walked = true;
        } else {
            r.errors = 1;
            r.why = why;
        }
    }
    LTtrace(2, "continuation: %d lines done, %d kept, %d drivers installed, %s, %d errors\n", r.done, r.kept,
            r.installed, r.resumed ? "resumed" : "first start", r.errors);
    // The drivers are registered (the setup copied to the install folder,
    // the uninstall entry, the start-menu items) whether this start installed
    // them or an earlier one that ended before it registered them.
    if (walked && (r.installed > 0 || r.resumed)) {
        const DRVINI_DATA* data = dm.GetDriverIni();
        for (int k = 0; data && k < std::min<int>(data->componentCount, kUnfMangCount); ++k) {
            const DRVINI_COMPBASE* c = data->components[k].get();
            if (!c || c->kind != COMPKIND_INF) continue;
            if (UnfMang* u = dm.GetAt(k)) u->IsUpdatable(*data);
        }
        if (data) WizardDriverCount() = data->componentCount;
        std::string why;
        if (!dm.installUninstaller(&why)) {
            ++r.errors;
            if (r.why.empty()) r.why = WithCause(LangSentence(362, u"the uninstaller was not registered", {}), why);
        }
    }
    // The saved settings of every printer that is back; one that cannot be
    // restored (a full disk) keeps the update pending with its staging,
    // which holds them, and the next logon restores them.
    std::vector<std::string> lostSettings;
    if (held) {
        rx::FaultStep("update.settings-restoring");
        const std::u16string index = folder + u"\\" + kSettingsIndexName;
        std::vector<std::u16string> readable;
        // The index found damaged (not as the update wrote it, or gone
        // while its settings files are there): named with what could be read
        // of it. Every entry that reads is taken, past a damaged line; a
        // settings file that no entry which reads names, and an entry whose
        // name a damaged line took, is the printer back on the port the file
        // keeps that no entry names (when one printer only is there).
        const std::string indexDamage = SettingsIndexDamage(index, &readable);
        std::vector<SavedEntry> entries = ReadableSavedEntries(index);
        const std::string local = rx::MapPath(std::u16string_view(folder));
        auto isSettingsFile = [](const std::string& leaf) {
            return leaf.size() == 17 && leaf.rfind("UPI", 0) == 0 && leaf.compare(13, 4, ".ini") == 0 &&
                   leaf.find_first_not_of("0123456789abcdefABCDEF", 3) == 13;
        };
        if (!indexDamage.empty()) {
            std::error_code ec;
            for (std::filesystem::directory_iterator it(local, ec), endIt; !ec && it != endIt; it.increment(ec)) {
                const std::string leaf = it->path().filename().string();
                if (!isSettingsFile(leaf)) continue;
                const std::u16string file = rx::FromUtf8(leaf);
                if (std::none_of(entries.begin(), entries.end(),
                                 [&](const SavedEntry& e) { return rx::WIEquals(e.file, file); }))
                    entries.push_back({0, {}, file});
            }
            std::vector<std::pair<std::u16string, std::u16string>> now;  // (printer, port)
            DWORD need = 0, count = 0;
            EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &need, &count);
            std::vector<uint64_t> buf(need / sizeof(uint64_t) + 1);
            if (need && EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, reinterpret_cast<LPBYTE>(buf.data()), need, &need,
                                      &count)) {
                const auto* pi = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
                for (DWORD i = 0; i < count; ++i)
                    if (pi[i].pPrinterName && pi[i].pPortName) now.emplace_back(pi[i].pPrinterName, pi[i].pPortName);
            }
            for (SavedEntry& e : entries) {
                if (!e.name.empty() || e.file.empty()) continue;
                std::ifstream in(rx::MapPath(std::u16string_view(folder + u"\\" + e.file)), std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                const rx::IniFile read = rx::IniFile::Parse(bytes);
                const std::u16string* port = read.Find(u"Printer", u"Port");
                if (!port || port->empty()) continue;
                std::u16string only;
                int found = 0;
                for (const auto& printerOn : now) {
                    const std::u16string& printer = printerOn.first;
                    if (!rx::WIEquals(printerOn.second, *port)) continue;
                    if (std::any_of(entries.begin(), entries.end(),
                                    [&printer](const SavedEntry& o) { return rx::WIEquals(o.name, printer); }))
                        continue;
                    only = printer;
                    ++found;
                }
                if (found == 1) e.name = only;
            }
            std::u16string shown;
            for (const std::u16string& p : readable) shown += (shown.empty() ? u"" : u", ") + F(LTshownDeviceTextUtf8(p));
            lostSettings.push_back(LangSentence(
                375,
                u"the update's index of the printers' saved settings %FILE% cannot be read whole (the printers read of "
                u"it: %PRINTERS%); a printer whose settings it does not name is back with the new driver and prints "
                u"with the driver's own settings",
                {{u"FILE", index},
                 {u"PRINTERS", shown.empty() ? rx::FromUtf8(LangSentence(378, u"none", {})) : shown}}));
        }
        std::vector<std::u16string> back, notBack;
        for (const SavedEntry& e : entries) {
            const std::u16string& name = e.name;
            if (name.empty() || e.file.empty()) continue;  // nothing was saved of it, or no printer is named
            std::u16string n = name;
            HANDLE h = nullptr;
            if (!OpenPrinterW(n.data(), &h, nullptr)) continue;  // not back: its line waits
            ClosePrinter(h);
            // A file the index names that is gone or cut short (the export
            // ends every line): its settings cannot come back at any start.
            const std::u16string shownFile = folder + u"\\" + e.file;
            const std::string path = rx::MapPath(std::u16string_view(shownFile));
            std::ifstream in(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::string detail;
            if (!in)
                detail = LangSentence(376, u"the settings file %FILE% is missing", {{u"FILE", shownFile}});
            else if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)
                detail = LangSentence(377, u"the settings file %FILE% is cut short", {{u"FILE", shownFile}});
            LTclearFailure();
            const int imported = detail.empty() ? importSavedSettingsFile(dm, index, e.file, name) : 5;
            if (imported == 0) {
                // The installed options saved before a store took them are back.
                struct stat st{};
                if (::stat(path.c_str(), &st) == 0) rxtools::InstalledOptionsRestored(name, st.st_mtime);
                back.push_back(name);
                continue;
            }
            if (imported == 4 || imported == 5) {
                // The driver read the saved file and refused what it holds
                // (a file cut short or written over): no later start can
                // bring those settings back. The printer is back with the new
                // driver and prints with its own settings; the update goes on
                // to its end and says so, rather than wait for a file that
                // stays as it is.
                if (detail.empty()) detail = LTdescribeFailure();
                lostSettings.push_back(
                    WithCause(LangSentence(363, u"the settings of the printer %PRINTER% were not restored",
                                           {{u"PRINTER", name}}),
                              detail) +
                    "; " +
                    LangSentence(364, u"it is back with the new driver and prints with the driver's own settings", {}));
                notBack.push_back(name);
                continue;
            }
            ++r.errors;
            ++r.kept;
            if (r.why.empty()) {
                const std::string why = LTdescribeFailure();
                r.why = WithCause(LangSentence(363, u"the settings of the printer %PRINTER% were not restored",
                                               {{u"PRINTER", name}}),
                                  why);
            }
        }
        if (!indexDamage.empty() || !notBack.empty()) {
            // Every file the update saved of the printers' settings, kept
            // whole where the staging going does not take it.
            const std::filesystem::path aside = std::filesystem::path(rx::TempDirectory()) / "DamagedUpdateSettings";
            std::error_code ec;
            std::filesystem::create_directories(aside, ec);
            for (std::filesystem::directory_iterator it(local, ec), endIt; !ec && it != endIt; it.increment(ec)) {
                const std::string leaf = it->path().filename().string();
                if (leaf != rx::ToUtf8(kSettingsIndexName) && !isSettingsFile(leaf)) continue;
                std::error_code one;
                std::filesystem::copy_file(it->path(), aside / leaf, std::filesystem::copy_options::overwrite_existing,
                                           one);
                if (one) ec = one;
                if (ec) break;
            }
            lostSettings.push_back(
                ec ? WithCause(LangSentence(458, u"what the update saved of the printers' settings cannot be kept in "
                                                 u"%FOLDER%",
                                            {{u"FOLDER", F(aside.string())}}),
                               ec.message())
                   : LangSentence(455, u"every file the update saved of the printers' settings is kept whole in %FOLDER%",
                                  {{u"FOLDER", F(aside.string())}}));
            if (!indexDamage.empty() && !back.empty()) {
                std::u16string shown;
                for (const std::u16string& p : back) shown += (shown.empty() ? u"" : u", ") + p;
                lostSettings.push_back(LangSentence(
                    456, u"the printers whose saved settings read whole have them back: %PRINTERS%",
                    {{u"PRINTERS", shown}}));
            }
            for (const std::u16string& name : notBack) {
                const std::string shownName = rx::ToUtf8(name);
                lostSettings.push_back(LangSentence(
                    457,
                    u"give the installed options of the printer %PRINTER% again in its device sheet: %COMMAND% (such "
                    u"as --device 804=Installed for the finisher)",
                    {{u"PRINTER", name},
                     {u"COMMAND", F(rx::ProgramAsTyped("rxprint") + " --printer " + rx::ShellWord(shownName) +
                                    " --device NAME=VALUE")}}));
                rx::NoteLoss(rx::LossScope::OfMachine(),
                             "the installed options and default settings of the printer " + shownName +
                                 ", which the printer driver update saved in a file found damaged",
                             "rxprint --printer " + rx::ShellWord(shownName) + " --device NAME=VALUE",
                             "update-settings\t" + shownName, aside.string(), aside.string());
            }
        }
    }
    CoUninitialize();
    // Nothing left to continue (every line done, the drivers registered, the
    // settings back): Restart.dat goes, then the entry. Until then a start
    // cut short leaves both, and the next logon walks the file again.
    const std::u16string restart = folder + u"\\" + kRestartFileName;
    // A record that could not be read whole, once every line that could be
    // read is done: walking it again would bring back nothing more, so the
    // update ends here, unfinished and said so. The printers whose settings
    // the update saved and that are not back are what its lost lines named:
    // the staging stays for them (no longer a work folder, so no sweep takes
    // it), with the new driver and their settings, and each is named with
    // the command that brings it back. So too with the record missing while
    // such printers are not back (lost after the update removed them):
    // nothing of it could be read, and there is nothing to set aside.
    bool keepStaging = false;
    if (walked && r.errors == 0 && r.kept == 0 && !r.damage.empty()) {
        const std::vector<LostPrinter> lost = LostPrinters(folder);
        keepStaging = !lost.empty();
        if (keepStaging) ::unlink(OwnerFileOf(rx::MapPath(std::u16string_view(folder))).c_str());
        ++r.errors;
        if (!r.missing && !SetAsideDamagedRecord(folder)) {
            // It cannot be set aside: the update stays under way, and the
            // next start names the same.
            keepStaging = false;
            r.why = LangSentence(365,
                                 u"the record of the update %FILE% cannot be read whole (%DAMAGE%), and it cannot be "
                                 u"set aside",
                                 {{u"FILE", F(rx::MapPath(std::u16string_view(restart)))}, {u"DAMAGE", F(r.damage)}});
        } else {
            std::error_code ec;
            std::filesystem::remove(rx::MapPath(std::u16string_view(folder + u"\\" + kRestartInstallingName)), ec);
            r.why = DamagedRecordMessage(folder, r, lost);
        }
    } else if (walked && r.errors == 0 && r.kept == 0) {
        std::error_code ec;
        std::filesystem::remove(rx::MapPath(std::u16string_view(restart)), ec);
        std::filesystem::remove(rx::MapPath(std::u16string_view(folder + u"\\" + kRestartInstallingName)), ec);
    }
    const bool pending = GetFileAttributesW(restart.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (held && !pending) LTRemoveRunOnce(command.c_str());
    if (held && pending && !registered) {
        ++r.errors;
        if (r.why.empty())
            r.why = LangSentence(366, u"the update cannot be registered to go on at the next logon", {});
    }
    // A finished update leaves no staging behind: the folder goes with its
    // owner file (the program runs on from what it has already read).
    if (held && !pending && !keepStaging) DelFilesInDir(folder.c_str(), 1);
    if (held && !pending) DropKeptUpdateKey(folder);
    {
        std::lock_guard<std::mutex> lock(g_failureMu);
        g_failure = r.why;
        g_failureCommand = r.why == finishCommandWhy ? finishCommand : std::string();
        g_pending = held && pending && registered;
        g_notes = lostSettings;
        g_notice = !lostSettings.empty();
        g_swept = swept;
    }
    const DWORD result = r.errors ? 2 : 1;
    PostMessageW(window, kRebootedDoneMessage, result, 0);
    return result;
}

const PAGETEXT* PageRebooted::GetTextTable() const { return kRebootedTexts; }

INT_PTR PageRebooted::DoModal() {
    EnsureInstallTemplates();
    result_ = 0;
    told_ = false;
    finished_ = false;
    INT_PTR r = PageCore::DoModal();
    // A dialog closed before the worker ended (no one to see it): the
    // worker may still send to this thread's windows (the uninstall of an
    // old driver looks at the windows), so they are served until it ends.
    while (worker_.joinable() && !finished_) rx::ui::WaitForSentMessages(10);
    if (worker_.joinable()) worker_.join();
    bool notice = false;
    {
        std::lock_guard<std::mutex> lock(g_failureMu);
        notice = g_notice;
    }
    if ((result_ == 2 || notice) && !told_) ShowFailure();
    // The program ends with 0 only when the update is done: the logon keeps
    // the run-once entry of a continuation that did not finish.
    if (result_ != 1)
        if (auto* app = static_cast<CQuilletApp*>(AfxGetApp())) app->m_exitCode = 2;
    return result_ ? result_.load() : r;
}

BOOL PageRebooted::OnInitDialog() {
    PageCore::OnInitDialog();
    HWND self = hwnd_;
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread([this, self] {
        result_ = static_cast<int>(dorestprocessThread(self));
        finished_ = true;
    });
    return TRUE;
}

void PageRebooted::ShowFailure() {
    told_ = true;
    std::string why, command;
    bool pending = false;
    std::vector<std::string> swept, notes;
    {
        std::lock_guard<std::mutex> lock(g_failureMu);
        why = g_failure;
        command = g_failureCommand;
        pending = g_pending;
        swept = g_swept;
        notes = g_notes;
    }
    // What failed first, then what follows: what is not done goes on at
    // the next logon. Only a failure without a known cause gets the general
    // advice.
    WCHAR text[1024];
    std::u16string advice;
    if (pending) advice = LangText(296, text, 1024) ? std::u16string(text)
                                                    : u"The printer driver update is not finished yet. It goes on at the "
                                                      u"next logon.";
    else if (why.empty() && notes.empty())
        advice = LangText(257, text, 1024) ? std::u16string(text) : u"*Failed to Upgrade*";
    // A failure that ends with the command that finishes the update keeps
    // the command as it is typed: no full stop is glued to it.
    std::u16string said;
    if (!command.empty()) {
        if (why[0] >= 'a' && why[0] <= 'z') why[0] = static_cast<char>(why[0] - 'a' + 'A');
        said = F(why + " " + command) + u"\r\n\r\n";
    } else if (!why.empty()) {
        said = MessageSentences({why});
    }
    std::u16string shown = said + MessageSentences(notes) + advice;
    if (!swept.empty())
        shown += (shown.empty() || shown.ends_with(u"\r\n\r\n") ? u"" : u"\r\n\r\n") + MessageSentences(swept);
    MessageBoxLang(shown.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
}

BOOL PageRebooted::OnMessage(UINT msg, WPARAM wp, LPARAM, INT_PTR* result) {
    if (msg != kRebootedDoneMessage) return FALSE;
    bool notice = false;
    {
        std::lock_guard<std::mutex> lock(g_failureMu);
        notice = g_notice;
    }
    if (wp == 2 || notice) {
        // The failure is told on this thread, the dialog hidden first.
        ShowWindow(hwnd_, SW_HIDE);
        ShowFailure();
    }
    EndDialog(hwnd_, static_cast<INT_PTR>(wp));
    *result = 0;
    return TRUE;
}
