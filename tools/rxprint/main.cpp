// rxprint: prints the built-in sample document through the application-side
// device context to the printer "RX PCL 5e Printer" and writes the job to a
// file. Exit codes: 0 printed, 1 the job failed, 2 bad options, 128 + the
// signal's number when told to stop by SIGTERM or SIGINT.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "rx/filestamp.h"
#include "rx/fulldisk.h"
#include "rx/pagesapart.h"
#include "rx/paths.h"
#include "rx/persons.h"
#include "rx/process.h"
#include "rx/stopsignals.h"
#include "rx/sqlitedb.h"
#include "rx/uirender.h"
#include "rx/uiresponder.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/winddiui.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "ltlib.h"
#include "pendingupdate.h"
#include "rxprint.h"
#include "vqcmn/renderdm.h"
#include "sample_document.h"
#include "rx/printable.h"
#include "storenotes.h"
#include "settings/country.h"
#include "settings/devmode.h"
#include "settings/driver_info.h"
#include "settings/optiondb.h"
#include "settings/pagelist.h"

namespace {

namespace fs = std::filesystem;
using rxprint::ErrorText;

std::string BinDir() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// The language the command's printer speaks is a setting of the printer (its
// stored default), which each run sets for its job. Runs at once on one
// printer must not change it under one another's jobs: a run holds this lock
// shared from the moment the printer speaks its job's language to the end
// of the run, and takes it alone only to change the language, which so
// waits until the jobs of the other language are done.
class LanguageLock {
public:
    LanguageLock() = default;
    LanguageLock(const LanguageLock&) = delete;
    LanguageLock& operator=(const LanguageLock&) = delete;
    ~LanguageLock() {
        GiveBack();
        if (fd_ >= 0) ::close(fd_);
    }
    // The lock file of the printer in the state root; false when it cannot
    // be opened (the run then goes on unguarded).
    bool Open(const std::u16string& printer) {
        std::error_code ec;
        const fs::path dir = fs::path(rx::StateRoot()) / "ipc";
        fs::create_directories(dir, ec);
        std::string name = "rxprint-language-" + rx::ToUtf8(printer) + ".lock";
        for (char& c : name)
            if (c == '/' || c == ' ') c = '_';
        fd_ = ::open((dir / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        return fd_ >= 0;
    }
    void Shared() { Take(LOCK_SH); }
    void Alone() { Take(LOCK_EX); }
    void Release() {
        if (fd_ >= 0) ::flock(fd_, LOCK_UN);
    }
    // What gives the printer its own language back at the end of the run
    // (an installed printer whose language --pdl changed for this job).
    void GiveBackAtEnd(std::function<void()> giveBack) { giveBack_ = std::move(giveBack); }
    // The printer's own language given back, once the run's job is done.
    void GiveBack() {
        if (!giveBack_) return;
        Release();
        Alone();
        std::function<void()> f = std::move(giveBack_);
        giveBack_ = nullptr;
        f();
        Release();
    }

private:
    void Take(int how) {
        if (fd_ < 0) return;
        while (::flock(fd_, how) != 0 && errno == EINTR) {
        }
    }
    int fd_ = -1;
    std::function<void()> giveBack_;
};

// The printer's stored language set back to `own` where it is still the
// `asked` a run set for its job.
void GiveLanguageBack(const std::u16string& printer, BYTE own, BYTE asked) {
    WCHAR name[260] = {};
    rx::WCopy(name, 260, printer);
    HANDLE hPrinter = nullptr;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name, &hPrinter, &access)) return;
    if (OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode())) {
        DRVDEVMODE held{};
        bReadStoredDevmode(hPrinter, &held, 0, name, 0, pdb);
        if (held.priv.lpPDLType == asked) {
            held.priv.lpPDLType = own;
            SetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"HOLVE NT"), REG_BINARY, reinterpret_cast<LPBYTE>(&held),
                            sizeof held);
        }
        vCloseOptionDB(pdb);
    }
    ClosePrinter(hPrinter);
}

// Why the printer cannot be used where it is not there (any more): a
// printer named on the command line that is not installed, or one another
// command (an uninstall, an update) removed, or removed and made again,
// while this run set up its job. Empty when the printer is there and the
// failure was not its being gone, or when it went with the spooler's store.
std::string PrinterGone(const std::u16string& printer, bool named, bool meanwhile) {
    // A printer that went with the spooler's store replaced by an empty one
    // is said so, with what went and what brings it back (ErrorText).
    if (rxtools::SpoolerStoreReplaced()) return {};
    WCHAR name[260] = {};
    rx::WCopy(name, 260, printer);
    HANDLE h = nullptr;
    const std::string quoted = "\"" + rx::ToUtf8(printer) + "\"";
    if (OpenPrinterW(name, &h, nullptr)) {
        ClosePrinter(h);
        return meanwhile ? "the printer " + quoted +
                               " was removed and made again while this job was set up (by another command, such as "
                               "an update): run the command again"
                         : std::string();
    }
    if (GetLastError() != ERROR_INVALID_PRINTER_NAME) return {};
    const std::string wayOn = named ? ": `" + rx::ProgramAsTyped("rxinstall") + " list` names the printers installed"
                                    : ": run the command again, which sets it up again";
    return meanwhile ? "the printer " + quoted +
                           " was removed while this job was set up (by another command, such as an uninstall or an "
                           "update) and is not installed now" + wayOn
                     : "there is no printer " + quoted + wayOn;
}

// The DEVMODE an application starts a document from (DocumentPropertiesW
// without an input DEVMODE: the person's kept printing preferences, else
// the printer's default), with the command's options applied for this job.
bool JobDevmode(const rxprint::Options& o, const std::u16string& printer, DRVDEVMODE& dm, LanguageLock& lock,
                std::string& error) {
    std::memset(&dm, 0, sizeof(dm));
    WCHAR name[260] = {};
    rx::WCopy(name, 260, printer);
    HANDLE hPrinter = nullptr;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name, &hPrinter, &access)) {
        const DWORD why = GetLastError();
        error = PrinterGone(printer, !o.printer.empty(), false);
        if (error.empty()) error = "cannot open the printer: " + ErrorText(why);
        return false;
    }
    // PCL 5e is 1; PCL XL 2, 3 or 4 for the protocol classes 1.1, 2.0 and 2.1.
    const BYTE classPdl = o.pclxlClass == "1.1" ? 2 : o.pclxlClass == "2.1" ? 4 : 3;
    const BYTE pdl = o.pdl == "pclxl" ? classPdl : 1;
    // The printer speaks the language asked for: its stored default (written
    // when it was added), whose device options every job takes, says so. An
    // installed printer keeps its own unless --pdl or --pclxl-class names
    // one, and of the two, what is not given stays the printer's: --pdl
    // pclxl keeps the class of a printer that speaks PCL XL, --pclxl-class
    // alone changes only the class of such a printer.
    const bool ownLanguage = !o.pdlGiven && !o.classGiven && !o.printer.empty();
    auto wanted = [&](BYTE held) -> BYTE {
        const bool heldXl = held >= 2 && held <= 4;
        if (o.printer.empty()) return pdl;
        if (!o.pdlGiven) return heldXl ? classPdl : held;
        if (pdl != 1 && !o.classGiven && heldXl) return held;
        return pdl;
    };
    BYTE chosen = pdl;
    BOOL ok = TRUE;
    if (!ownLanguage) {
        OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
        ok = pdb != nullptr;
        if (ok) {
            // Shared while the printer speaks the language; alone to change it.
            lock.Open(printer);
            DWORD stored = ERROR_SUCCESS;
            for (bool alone = false; stored == ERROR_SUCCESS; alone = !alone) {
                alone ? lock.Alone() : lock.Shared();
                DRVDEVMODE held{};
                bReadStoredDevmode(hPrinter, &held, 0, name, 0, pdb);
                chosen = wanted(held.priv.lpPDLType);
                if (held.priv.lpPDLType == chosen) {
                    if (!alone) break;
                } else if (alone) {
                    // A language that cannot be stored (the disk full) ends
                    // the run: the printer would never speak it.
                    const BYTE own = held.priv.lpPDLType;
                    held.priv.lpPDLType = chosen;
                    stored = SetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"HOLVE NT"), REG_BINARY,
                                             reinterpret_cast<LPBYTE>(&held), sizeof held);
                    // --pdl is this job's alone: an installed printer speaks
                    // its own language again for the jobs after it (unless
                    // another run has changed it since).
                    if (stored == ERROR_SUCCESS && !o.printer.empty() && own != 0)
                        lock.GiveBackAtEnd([printer, own, chosen] { GiveLanguageBack(printer, own, chosen); });
                }
                lock.Release();
            }
            vCloseOptionDB(pdb);
            if (stored != ERROR_SUCCESS) {
                ClosePrinter(hPrinter);
                if (stored == ERROR_INVALID_PRINTER_NAME || stored == ERROR_INVALID_HANDLE) {
                    error = PrinterGone(printer, !o.printer.empty(), true);
                    if (!error.empty()) return false;
                }
                error = std::string("cannot set the printer's language to ") +
                        (chosen == 1 ? "PCL 5e" : "PCL XL") + ": its settings cannot be stored: " + ErrorText(stored);
                return false;
            }
        }
    }
    const LONG size = ok ? DocumentPropertiesW(nullptr, hPrinter, name, nullptr, nullptr, 0) : 0;
    ok = size == static_cast<LONG>(sizeof dm) &&
         DocumentPropertiesW(nullptr, hPrinter, name, &dm.dm, nullptr, DM_OUT_BUFFER) == 1;
    const DWORD why = GetLastError();
    ClosePrinter(hPrinter);
    if (!ok && size <= 0 && (why == ERROR_INVALID_PRINTER_NAME || why == ERROR_INVALID_HANDLE)) {
        error = PrinterGone(printer, !o.printer.empty(), true);
        if (!error.empty()) return false;
    }
    if (!ok) {
        error = size > 0 && size != static_cast<LONG>(sizeof dm)
                    ? "the printer's driver is not this driver (its DEVMODE has " + std::to_string(size) + " bytes)"
                    : "cannot get the printer's settings: " + ErrorText(why);
        return false;
    }
    if (!ownLanguage && chosen != 0) dm.priv.lpPDLType = chosen;
    // The NT 4.0 driver's DEVMODE has its own version word (its layout is
    // the 2000/XP one).
    if (o.nt4) dm.dm.dmDriverVersion = rxprint::kNt4DriverVersion;
    // The graphics mode is no control of the sheets: it comes with the
    // application's DEVMODE, which every sheet the command opens reads and
    // hands back, and which the job is printed with; without --mode it is
    // the printer's setting.
    if (o.modeGiven) {
        dm.priv.lpGraphicsMode = o.vector ? 2 : 1;
        dm.priv.bGraphicsClass = o.vector ? 2 : 3;
    }
    // Paper, orientation, copies, duplex and pages per sheet that the command
    // was given are chosen in the document sheet afterwards, as a person
    // would; the others keep the printer's settings.
    dm.dm.dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION | DM_DUPLEX;
    dm.dm.dmPrintQuality = o.resolution;
    dm.dm.dmYResolution = o.resolution;
    return true;
}

// The language and output of the settled DEVMODE, as the options name them.
void TakeLanguageAndOutput(const DRVDEVMODE& dm, rxprint::Options& o) {
    const BYTE pdl = dm.priv.lpPDLType;
    o.pdl = pdl == 1 ? "pcl5e" : "pclxl";
    if (pdl != 1) o.pclxlClass = pdl == 2 ? "1.1" : pdl == 4 ? "2.1" : "2.0";
    o.vector = dm.priv.lpGraphicsMode != 1;
}

// Pages a sheet of the settled DEVMODE, as the renderers lay them out.
int PagesPerSheet(const DRVDEVMODE& dm) {
    if (dm.priv.Layout_Check != 1 || dm.priv.bLayoutSheets == 4) return 1;
    const int pages = sLayoutPagesPerSheet(dm.priv.lpLayout);
    return pages > 1 ? pages : 1;
}

// The sheets that the job's page list inserts among the document's `pages`
// (blank or tab sheets, one side each), as the page program inserts them:
// one for every page that an enabled entry of the list inserts a sheet
// before or after and that the document has.
int InsertedSheets(const std::u16string& printer, const DRVDEVMODE& dm, int pages) {
    const ENVEXTRA& e = dm.priv.env;
    if (e.InterSheet_Check != 1 || e.lpInterSheetList == 0) return 0;
    constexpr int kEntrySize = 280, kKind = 42, kEnabled = 46, kMaxEntries = 30;
    constexpr SHORT kInsertAfter = 0, kInsertBefore = 6;
    SHORT count = 0;
    if (!bGetInterSheetPageCount(printer.c_str(), e.lpInterSheetList, &count)) return 0;
    std::vector<SHORT> numbers(9999);
    int sheets = 0;
    for (int i = 0; i < count && i < kMaxEntries; ++i) {
        BYTE entry[kEntrySize] = {};
        if (!bGetInterSheetPageData(printer.c_str(), e.lpInterSheetList, i, entry) || entry[kEnabled] != 1) continue;
        SHORT kind = 0;
        std::memcpy(&kind, entry + kKind, sizeof kind);
        if (kind != kInsertAfter && kind != kInsertBefore) continue;
        WCHAR list[22] = {};
        std::memcpy(list, entry, 21 * sizeof(WCHAR));
        const int n = cExpandPageRanges(list, numbers.data(), static_cast<int>(numbers.size()));
        for (int k = 0; k < n; ++k)
            if (numbers[static_cast<size_t>(k)] >= 1 && numbers[static_cast<size_t>(k)] <= pages) ++sheets;
    }
    return sheets;
}

// The two-sided printing of the settled DEVMODE as the job's header asks
// it: two-sided printing bound at the long or short edge; a booklet is the
// printer's own layout, which asks for no two-sided printing of the job.
std::string SidesName(const DRVDEVMODE& dm) {
    if (dm.priv.env.lpPRNType == 3) return "duplex none (a booklet, laid out by the printer)";
    if (dm.priv.env.lpPRNType != 2) return "duplex none";
    return dm.dm.dmDuplex == DMDUP_HORIZONTAL ? "duplex short edge" : "duplex long edge";
}

// A printer's port as the spooler keeps it (empty when it cannot be read).
std::u16string PortOf(const std::u16string& printer) {
    WCHAR port[1024] = {};
    return RxGetPrinterPortW(printer.c_str(), port, 1024) ? std::u16string(port) : std::u16string();
}

// The folder of the printer's driver files (the version folder of its
// driver: w32x86/3, or w32x86/2 for an NT 4.0 driver); the spooler's
// driver directory when the printer cannot be asked.
std::string DriverFolderOf(const std::u16string& printer) {
    std::u16string name = printer;
    std::string folder;
    HANDLE h = nullptr;
    if (OpenPrinterW(name.data(), &h, nullptr)) {
        DWORD need = 0;
        GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &need);
        std::vector<uint64_t> buf(need / 8 + 1);
        if (need && GetPrinterDriverW(h, nullptr, 2, reinterpret_cast<LPBYTE>(buf.data()), need, &need)) {
            const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buf.data());
            const std::u16string path = info->pDriverPath ? info->pDriverPath : u"";
            const size_t sep = path.find_last_of(u"\\/");
            if (sep != std::u16string::npos) folder = rx::MapPath(std::u16string_view(path).substr(0, sep));
        }
        ClosePrinter(h);
    }
    return folder.empty() ? rx::DriverDirectory() : folder;
}

bool IsFilePort(const std::u16string& port) { return rx::WIEquals(port, u"FILE:"); }

// The plain file an output names, as the spooler delivers to it (the file a
// link leads to); empty when it names none: a printer's address, a device
// or a pipe, which take the job's bytes as they come.
std::string OutputFileOf(const std::string& output) {
    namespace fs = std::filesystem;
    if (output.empty()) return {};
    if (output.find_first_of("/\\") == std::string::npos && output.find(':') != std::string::npos) return {};
    const std::string mapped = rx::MapPath(std::string_view(output));
    if (mapped.empty()) return {};
    std::error_code ec;
    fs::path path = fs::absolute(fs::path(mapped), ec);
    if (ec) return {};
    if (fs::is_symlink(path, ec)) {
        path = fs::weakly_canonical(path, ec);
        if (ec) return {};
    }
    const fs::file_status st = fs::status(path, ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) return {};
    return path.string();
}

// ---- a run told to stop ----

// SIGTERM and SIGINT end a run cleanly: a thread of its own (the handler
// only writes the signal's number into a pipe) ends the run's jobs with
// the spooler, removes what its job put beside the output file, says that
// the run stopped and what became of the output, and exits with 128 + the
// signal's number. A second signal while that runs ends the process as the
// signal does by default.
struct StopState {
    std::mutex mu;           // held while the job's bytes take the output's place
    std::string output;      // the output file as the person named it
    std::string beside;      // the job's file beside it (empty once kept or gone)
    std::string besidePath;  // the same, for the spooler's own files beside it
    bool existed = false;    // the output file was there before the job
    bool kept = false;       // the job's bytes took its place
    std::string instead;     // what a run that prints no job was doing, as said when it stops
};

StopState& Stop() {
    static StopState* s = new StopState();  // lives for the whole process
    return *s;
}

// The files a job's delivery to `beside` makes next to it (the spooler's
// ".<name>.rxspool-XXXXXX"), in the folder `folder`.
std::vector<std::string> DeliveryFilesOf(const fs::path& folder, const std::string& besideName) {
    std::vector<std::string> found;
    const std::string prefix = "." + besideName + ".rxspool-";
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            found.push_back(it->path().string());
    }
    return found;
}

// A run told to stop: its job ended, its files removed, what became of
// the job said.
void EndStopped(int sig) {
    StopState& s = Stop();
    // No rename into the output's place after this (one under way ends).
    s.mu.lock();
    RxEndOwnJobs();
    if (!s.beside.empty()) {
        ::unlink(s.beside.c_str());
        const fs::path p(s.beside);
        for (const std::string& f : DeliveryFilesOf(p.parent_path(), p.filename().string())) ::unlink(f.c_str());
    }
    // The working copies and stages the run's library and profiles made.
    rx::RemoveOwnTemporaries();
    const char* name = rx::StopSignalName(sig);
    std::string what;
    if (!s.instead.empty()) what = s.instead;
    else if (s.output.empty()) what = "the job was not printed";
    else if (s.kept) what = "the job had been written to " + s.output;
    else if (s.existed) what = "the job was not printed, " + s.output + " is left as it was";
    else what = "the job was not printed, no " + s.output + " was made";
    std::fflush(stdout);
    std::fprintf(stderr, "rxprint: stopped by %s: %s\n", name, what.c_str());
    std::fflush(stderr);
    ::_exit(128 + sig);
}

// The output file a printing run is to replace, noted before its job: a
// stop before the job names it as left as it was (or as not made).
void NoteOutputBeforeJob(const std::string& shown) {
    const std::string file = OutputFileOf(shown);
    if (file.empty()) return;
    std::error_code ec;
    const bool existed = std::filesystem::exists(file, ec);
    std::lock_guard<std::mutex> g(Stop().mu);
    Stop().output = shown;
    Stop().existed = existed;
}

// Whether the process `pid` is gone (a process we may not signal is alive).
bool ProcessGone(long pid) {
    return pid > 0 && pid <= INT32_MAX && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// The output of a job to a file: the spooler delivers it beside the file,
// and it takes the file's place only once it holds something. A job that
// fails, or sends nothing (one that makes a form, one whose output the
// driver dropped), leaves the earlier file as it was. What a run that was
// killed left beside the same file (its own file, and the spooler's file
// it was delivered into) goes first, once its process is gone.
class OutputBeside {
public:
    OutputBeside(std::string file, const std::string& shown) : file_(std::move(file)) {
        if (file_.empty()) return;
        std::error_code ec;
        existed_ = std::filesystem::exists(file_, ec);
        const std::filesystem::path p(file_);
        SweepStopped(p);
        beside_ = (p.parent_path() / ("." + p.filename().string() + ".rxprint-" + std::to_string(::getpid()))).string();
        std::lock_guard<std::mutex> g(Stop().mu);
        Stop().output = shown;
        Stop().beside = beside_;
        Stop().existed = existed_;
    }
    ~OutputBeside() { Drop(); }
    OutputBeside(const OutputBeside&) = delete;
    OutputBeside& operator=(const OutputBeside&) = delete;
    // The output the job is given: the file beside, or `output` as it stands.
    std::u16string JobOutput(const std::u16string& output) const {
        return beside_.empty() ? output : rx::FromUtf8(beside_);
    }
    // The job's bytes take the file's place: false, with the cause in errno.
    bool Keep() {
        if (beside_.empty()) return true;
        std::lock_guard<std::mutex> g(Stop().mu);
        if (::rename(beside_.c_str(), file_.c_str()) != 0) return false;
        beside_.clear();
        Stop().beside.clear();
        Stop().kept = true;
        return true;
    }
    // What the job delivered goes; the file stays as it was.
    void Drop() {
        if (beside_.empty()) return;
        std::lock_guard<std::mutex> g(Stop().mu);
        ::unlink(beside_.c_str());
        beside_.clear();
        Stop().beside.clear();
    }
    // Whether the file was there before the job (and so is left as it was
    // by a job that sends nothing).
    bool Existed() const { return existed_; }

private:
    // The files of runs killed during a job to the same file:
    // ".NAME.rxprint-PID" and the spooler's "..NAME.rxprint-PID.rxspool-XXXXXX",
    // of processes that are gone.
    static void SweepStopped(const std::filesystem::path& file) {
        const std::string own = "." + file.filename().string() + ".rxprint-";
        std::vector<std::pair<std::string, long>> found;  // a file, and the run that made it
        std::error_code ec;
        for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const bool delivery = name.size() > 1 && name[0] == '.' && name.compare(1, own.size(), own) == 0;
            const size_t digits = delivery ? own.size() + 1 : own.size();
            if (!delivery && name.compare(0, own.size(), own) != 0) continue;
            size_t last = digits;
            while (last < name.size() && std::isdigit(static_cast<unsigned char>(name[last]))) ++last;
            if (last == digits || last - digits > 9) continue;
            const std::string rest = name.substr(last);
            if (delivery ? !(rest.size() == 15 && rest.compare(0, 9, ".rxspool-") == 0) : !rest.empty()) continue;
            found.emplace_back(it->path().string(), std::atol(name.c_str() + digits));
        }
        for (const auto& [path, pid] : found) {
            if (pid == ::getpid() || !ProcessGone(pid)) continue;
            if (::unlink(path.c_str()) == 0)
                std::printf("rxprint: removed %s, left by a run that was stopped (process %ld)\n", path.c_str(), pid);
        }
    }

    std::string file_, beside_;
    bool existed_ = false;
};

// A regular file's stamp (inode, size, times: a file put in another's
// place has another); none when there is no such file.
std::optional<rx::FileStamp> FileVersion(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return rx::StampOf(st);
}

// Whether the system is Windows NT 4.0 (the state root's profile).
bool RunsOnNt4() {
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    return GetVersionExW(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion == 4;
}

// Why a job to an installed printer's local port went nowhere, and how to
// give the port somewhere to go: FILE: asks for each document's file, a
// device port ("LPT1:") writes to its device file (the state root's
// spooler.ini [Devices] names another). Empty when the port is not one of
// them or the failure is another.
std::string PortAdvice(const std::u16string& printer, const std::u16string& port, DWORD error,
                       const std::string& target) {
    const std::string p = rx::ToUtf8(port), name = rx::ToUtf8(printer);
    if (IsFilePort(port) && (error == ERROR_CANCELLED || error == ERROR_INVALID_NAME))
        return "the printer " + name + " prints to FILE:, which asks for the file of each document, and none was "
               "given: name it with --output FILE, or type it at the prompt (RX_UI_RESPONDER=terminal)";
    const bool device = port.size() >= 2 && port.back() == u':' && !IsFilePort(port);
    if (!device || target.empty()) return {};
    if (error != ERROR_DEV_NOT_EXIST && error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND &&
        error != ERROR_ACCESS_DENIED)
        return {};
    const std::string why = error == ERROR_ACCESS_DENIED ? "which cannot be written" : "which is not there";
    return "the port " + p + " of the printer " + name + " leads to " + target + ", " + why +
           ": name the device (or a file) for " + p + " in the state root's spooler.ini, section [Devices]: " + p +
           "=PATH (" + rx::StateRoot() + "/spooler.ini)";
}


// The pages of the document: the sample's (or `numbered` numbered sample
// pages), or of the frame document one frame, or one for each cell of a
// sheet with several pages to a sheet.
int DocumentPages(bool frame, int pagesPerSheet, int numbered) {
    return frame ? std::max(pagesPerSheet, 1) : numbered ? numbered : rx::sample::kSamplePageCount;
}

// Prints `pages` pages of the sample document (numbered when `numbered`),
// or of the frame document, as one job whose output is `output`; the job's
// id is returned in jobId (0 when the job did not start).
bool PrintJob(HDC hdc, const std::u16string& output, bool frame, bool numbered, int pages, DWORD& jobId) {
    jobId = 0;
    SIZE page{GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES)};
    if (page.cx <= 0 || page.cy <= 0) return false;
    // No output file: the job goes to the printer's port.
    DOCINFOW di{sizeof(DOCINFOW), frame ? u"RX frame" : u"RX sample document",
                output.empty() ? nullptr : output.c_str(), nullptr, 0};
    const int started = StartDocW(hdc, &di);
    if (started <= 0) return false;
    jobId = static_cast<DWORD>(started);
    for (int p = 0; p < pages; ++p) {
        auto draw = [&] {
            return frame      ? rx::sample::DrawFramePage(hdc, page)
                   : numbered ? rx::sample::DrawNumberedPage(hdc, p + 1, page)
                              : rx::sample::DrawSamplePage(hdc, p, page);
        };
        if (StartPage(hdc) <= 0 || !draw() || EndPage(hdc) <= 0) {
            const DWORD err = GetLastError();
            AbortDoc(hdc);
            SetLastError(err);
            return false;
        }
    }
    return EndDoc(hdc) > 0;
}

// What the printer offers, asked as an application's print dialog asks it
// (DeviceCapabilitiesW, answered by the driver): the job's paper,
// resolution, copies and two-sided printing must be among its offers.
// Answers 0, 1 when the printer cannot be asked, 2 when it does not offer
// what was asked (error says what it offers).
int CheckCapabilities(const rxprint::Options& o, const std::u16string& printer, const DRVDEVMODE& dm,
                      std::string& summary, std::string& error) {
    const LPCWSTR name = printer.c_str();
    const int papers = DeviceCapabilitiesW(name, nullptr, DC_PAPERS, nullptr, &dm.dm);
    const int resolutions = DeviceCapabilitiesW(name, nullptr, DC_ENUMRESOLUTIONS, nullptr, &dm.dm);
    const int copies = DeviceCapabilitiesW(name, nullptr, DC_COPIES, nullptr, &dm.dm);
    const int duplex = DeviceCapabilitiesW(name, nullptr, DC_DUPLEX, nullptr, &dm.dm);
    if (papers <= 0 || resolutions <= 0 || copies <= 0 || duplex < 0) {
        error = "cannot ask the printer what it offers: " + ErrorText(GetLastError());
        return 1;
    }
    std::vector<WORD> codes(static_cast<size_t>(papers));
    std::vector<LONG> dpi(static_cast<size_t>(resolutions) * 2);
    if (DeviceCapabilitiesW(name, nullptr, DC_PAPERS, reinterpret_cast<LPWSTR>(codes.data()), &dm.dm) != papers ||
        DeviceCapabilitiesW(name, nullptr, DC_ENUMRESOLUTIONS, reinterpret_cast<LPWSTR>(dpi.data()), &dm.dm) !=
            resolutions) {
        error = "cannot ask the printer what it offers: " + ErrorText(GetLastError());
        return 1;
    }
    std::string offered;
    bool resolutionOffered = false;
    for (int i = 0; i < resolutions; ++i) {
        offered += (i ? ", " : "") + std::to_string(dpi[2 * i]);
        resolutionOffered = resolutionOffered || (dpi[2 * i] == o.resolution && dpi[2 * i + 1] == o.resolution);
    }
    summary = "the printer offers " + std::to_string(papers) + " papers, " + offered + " dpi, up to " +
              std::to_string(copies) + " copies, " + (duplex ? "two-sided printing" : "one side only");
    if (std::find(codes.begin(), codes.end(), static_cast<WORD>(dm.dm.dmPaperSize)) == codes.end()) {
        error = "the printer does not offer paper " + std::to_string(dm.dm.dmPaperSize) + " (" + summary + ")";
        return 2;
    }
    if (!resolutionOffered) {
        error = "the printer does not print at " + std::to_string(o.resolution) + " dpi (it offers " + offered + " dpi)";
        return 2;
    }
    if (dm.dm.dmCopies > copies) {
        error = "the printer makes at most " + std::to_string(copies) + " copies";
        return 2;
    }
    if (dm.dm.dmDuplex != DMDUP_SIMPLEX && !duplex) {
        error = "the printer prints one side only (it has no two-sided unit)";
        return 2;
    }
    return 0;
}

// What the spooler knows of the job: its status, size and target.
struct JobResult {
    DWORD status = 0;
    ULONGLONG bytes = 0;
    std::u16string target;
};

bool GetJobResult(const std::u16string& printer, DWORD jobId, JobResult& r) {
    DWORD need = 0;
    if (!RxGetJobResult(printer.c_str(), jobId, &r.status, &r.bytes, nullptr, 0, &need)) return false;
    r.target.assign(need, u'\0');
    if (!RxGetJobResult(printer.c_str(), jobId, &r.status, &r.bytes, r.target.data(), need, &need)) return false;
    r.target.resize(need ? need - 1 : 0);
    return true;
}

// For a setting the sheets refused: what it rested on that may have gone
// with the registry, when the registry was replaced (the run then says at
// its end what went with it).
void ReportLostSettings(const std::u16string& printer, const std::string& door) {
    const rxprint::RefusalCauses causes = rxprint::LastRefusalCauses();
    for (const std::string& lost : {causes.installedOption
                                        ? rxtools::LostInstalledOptions(printer, door, causes.installedNeeded)
                                        : std::string(),
                                    causes.listEntry ? rxtools::LostUserLists() : std::string()})
        if (!lost.empty()) std::fprintf(stderr, "rxprint: %s\n", lost.c_str());
}

// For a run that failed: the last failure of a store (its file and what
// went wrong), as the platform said. A damaged store the run replaced is
// said at the end of every run (rxtools::StoreReport).
void ReportStores() {
    if (!rx::sql::DamagesMet().empty()) return;
    const std::string failure = rx::sql::LastFailure();
    if (!failure.empty()) std::fprintf(stderr, "rxprint: a store failed: %s\n", failure.c_str());
}

// The room left on the disk that holds path (a file, or the folder it is
// to be made in), in bytes; nullopt when it cannot be asked.
std::optional<unsigned long long> RoomAt(const std::string& path) {
    struct statvfs s {};
    std::filesystem::path p(path);
    for (int up = 0; up < 64 && !p.empty(); ++up, p = p.parent_path()) {
        if (::statvfs(p.c_str(), &s) == 0) return static_cast<unsigned long long>(s.f_bavail) * s.f_frsize;
        if (p == p.parent_path()) break;
    }
    return std::nullopt;
}

constexpr unsigned long long kNearlyFull = 512 * 1024;

// What a person is told of the disk of the file a job is written to: the
// --output file, or the file of an installed printer's port (which
// --output cannot replace unless the port is FILE:).
std::string OutputFull(const std::string& file, bool outputCanMove) {
    const std::string folder = std::filesystem::path(file).parent_path().string();
    const std::optional<unsigned long long> room = RoomAt(folder.empty() ? file : folder);
    return "the disk of " + (folder.empty() ? file : folder) + ", where " + file + " is written, is full" +
           (room ? " (" + std::to_string(*room / 1024) + " KB free)" : std::string()) + ": make room there" +
           (outputCanMove ? ", or give --output a file on another disk," : "") + " and run the command again";
}

// The state root's disk when it is full ("the disk ... is full (12 KB
// free)"); empty when it has room. Said beside a failure whose call gave
// another error (a store that could not be written).
std::string FullDiskNote() {
    const std::optional<unsigned long long> room = RoomAt(rx::StateRoot());
    if (!room || *room >= kNearlyFull) return {};
    return rx::StateRootFullText();
}

// For a set-up or a driver check that failed: the state root's full disk,
// when the failure was one (whatever error its call gave, or its call said
// so: the set-up writes in the state root alone), unless the failure
// already says where to make room.
std::string FullDiskNoteFor(const std::string& failure) {
    if (failure.find("make room") != std::string::npos) return {};
    if (failure.find("space on the disk") != std::string::npos ||
        failure.find("No space left on device") != std::string::npos)
        return rx::StateRootFullText();
    return FullDiskNote();
}

// Which disk a job that failed for want of room (ERROR_DISK_FULL) filled,
// as the spooler noted it: the state root's (its spool file, or its row in
// the spooler's store) or that of the file the job went to (`file`, the
// --output file, else the port's file the spooler names). Without a note the
// disk with next to no room is named; empty when neither is.
std::string FullDiskOfJob(const std::u16string& printer, DWORD jobId, const std::string& file, bool outputCanMove) {
    DWORD error = 0, place = 0, need = 0;
    std::string noted;
    if (RxGetJobFailure(printer.c_str(), jobId, &error, &place, nullptr, 0, &need)) {
        std::u16string path(need, u'\0');
        if (RxGetJobFailure(printer.c_str(), jobId, &error, &place, path.data(), need, &need))
            noted = rx::ToUtf8(path.c_str());
    }
    const std::string target = !file.empty() ? file : noted;
    if (place == RX_JOB_PLACE_TARGET && !target.empty()) return OutputFull(target, outputCanMove);
    if (place == RX_JOB_PLACE_SPOOL) return rx::StateRootFullText();
    if (const std::string root = FullDiskNote(); !root.empty()) return root;
    const std::optional<unsigned long long> room = target.empty() ? std::nullopt : RoomAt(target);
    if (room && *room < kNearlyFull) return OutputFull(target, outputCanMove);
    return {};
}

// Why the form file `file` (the person's Windows path `shown`) could not be
// made: a folder of its name, a file there that cannot be written (left as
// it is), a folder that is not there or takes no file, or a disk with next
// to no room (its folder and the room left); empty when it is none of these.
std::string WhyNoFormFile(const std::string& file, const std::string& shown, bool writeFoundNoRoom = false) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path(file);
    const std::string folder = path.parent_path().string();
    const size_t slash = shown.find_last_of('\\');
    const std::string folderShown =
        (slash == std::string::npos ? folder : shown.substr(0, slash == 2 ? 3 : slash) + " (" + folder + ")");
    if (fs::is_directory(path, ec)) return shown + " is a folder, not a file";
    if (fs::exists(path, ec)) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return "the file " + shown + " cannot be written (" + std::strerror(errno) + "), and it is left as it was";
        ::close(fd);
    }
    if (!fs::is_directory(folder, ec)) return "its folder " + folderShown + " is not there";
    const std::optional<unsigned long long> room = RoomAt(folder);
    if (room && *room < kNearlyFull)
        return "the disk of its folder " + folderShown + " is full (" + std::to_string(*room / 1024) +
               " KB free): make room there and run the command again";
    // The form writer's own write found the disk full (its last bytes, a
    // quota), though the room is back now that its copy went.
    if (writeFoundNoRoom)
        return "the disk of its folder " + folderShown + " had no room for it (" +
               (room ? std::to_string(*room / 1024) + " KB free now" : std::string("its room unknown")) +
               "): make room there and run the command again";
    std::string probe = folder + "/.rxprint-form-XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return "its folder " + folderShown + " takes no file (" + std::strerror(errno) + ")";
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

int Run(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
    // A run reads a few of the functions and constant data of the program
    // and of its libraries (a print, or the set-up and a print): only the
    // pages it reads are kept in memory (rx/pagesapart.h).
    rx::KeepOwnImagesApart();
    // Told to stop (SIGTERM, SIGINT), the run ends its job and removes its
    // files before it exits.
    rx::WatchStopSignals(EndStopped);
    // A run that only chooses the default printer prints no job: told to
    // stop, even before its options are read (the stores are met first), it
    // says what became of the choice.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--make-default") {
            std::lock_guard<std::mutex> g(Stop().mu);
            Stop().instead = "the default printer was not changed";
        }
    // A state root that cannot be used is said as such before anything
    // fails in it.
    if (const std::string problem = rx::StateRootProblem(); !problem.empty()) {
        std::fprintf(stderr, "rxprint: %s\n", problem.c_str());
        return 1;
    }
    rxtools::StoreReport stores("rxprint");
    return stores.Exit(Run(argc, argv));
}

std::string rxprint::ErrorText(unsigned long code) {
    // A printer or port that went with a store replaced by an empty one is
    // said so (the report at the end of the run says what else went).
    if (code == ERROR_INVALID_PRINTER_NAME && rxtools::SpoolerStoreReplaced())
        return "the printer is not there: it went with the spooler's store, which was " +
               rxtools::HowReplaced("spooler/spooler.db") + " (error " + std::to_string(code) + ")";
    if (code == ERROR_UNKNOWN_PORT && rxtools::RegistryReplaced())
        return "the port's settings are not there: they went with the registry, which was " +
               rxtools::HowReplaced("registry.db") + " (error " + std::to_string(code) + ")";
    WCHAR text[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(code), 0, text, 512, nullptr);
    while (n > 0 && (text[n - 1] == u'\r' || text[n - 1] == u'\n' || text[n - 1] == u' ')) --n;
    // A library that is there but cannot be loaded has no text of the
    // system's own here: it is said in words.
    std::string message = n                              ? rx::ToUtf8(std::u16string_view(text, n))
                          : code == ERROR_BAD_EXE_FORMAT ? "a library of the driver is no library this system can load"
                                                         : "unknown error";
    return message + " (error " + std::to_string(code) + ")";
}

namespace {

// A step that failed for the printer's driver: a library of it that is
// missing or cannot be loaded is named, with what installs it again.
void TellDriverLibraries(const std::u16string& printer, bool installed) {
    if (const std::string problem = rxprint::DriverLibraryProblem(printer, installed); !problem.empty())
        std::fprintf(stderr, "rxprint: %s\n", problem.c_str());
}

int Run(int argc, char** argv) {
    rxprint::Options o;
    std::string error;
    rxprint::Offers offers;
    if (!rxprint::ReadOffers(offers, error)) {
        std::fprintf(stderr, "rxprint: %s\n", error.c_str());
        return 1;
    }
    if (!rxprint::ParseOptions(argc, argv, offers, o, error)) {
        std::fprintf(stderr, "rxprint: %s\n", error.c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(rxprint::UsageText(offers).c_str(), stdout);
        return 0;
    }
    // A person at the terminal (RX_UI_RESPONDER=terminal) answers what the
    // system asks during the job (the file of a printer on FILE:).
    rx::ui::UseEnvironmentResponder();
    {
        std::error_code dirEc;
        if (fs::is_directory(o.output, dirEc)) {
            std::fprintf(stderr, "rxprint: --output %s is a folder; name a file\n", o.output.c_str());
            return 2;
        }
    }
    // On Windows NT 4.0 the command's own printer is the NT 4.0 one: the
    // 2000/XP driver does not run there, and added under its name (the
    // media's driver's) it would take the place of the NT 4.0 driver that
    // the printers installed from the media run.
    // A system no driver of the media runs on is refused before the set-up
    // writes anything, as Setup and rxinstall refuse it.
    if (o.printer.empty()) {
        if (const std::string unserved = rxprint::UnservedSystem(); !unserved.empty()) {
            std::fprintf(stderr, "rxprint: %s\n", unserved.c_str());
            return 1;
        }
    }
    const bool nt4System = RunsOnNt4();
    if (nt4System && !o.nt4 && o.printer.empty() && o.driver.empty()) {
        o.nt4 = true;
        std::printf("rxprint: this system is Windows NT 4.0: printing through the NT 4.0 printer (as --nt4)\n");
    }
    // The NT 4.0 printer prints on NT 4.0 with service pack 6 (on NT 4.0
    // itself, with the system's own service pack).
    // The installation library keeps the system it saw first (the check
    // above asked it): it looks again, so that the set-up installs the NT
    // 4.0 driver.
    if (o.nt4 && !nt4System) {
        RxSetProcessOsProfile(u"nt4", 6);
        LTforgetOSCode();
    }
    const bool installed = !o.printer.empty();
    // A print told to stop before its job begins (in its set-up, its
    // sheets) says what became of the output it was to replace.
    if (!o.listSettings && o.sheetPngDir.empty() && !o.sheetTerminal && !o.makeDefault &&
        (!installed || o.outputGiven))
        NoteOutputBeforeJob(o.output);
    const std::u16string printer = installed ? rx::FromUtf8(o.printer)
                                   : o.nt4  ? std::u16string(rxprint::kNt4PrinterName)
                                            : std::u16string(rxprint::kPrinterName);
    // An installed printer's driver under an update is finished first too.
    if (installed) {
        const UpdateMeeting m = MeetUpdatesUnderWay(UpdateDoor::Change, [](const std::string& step) {
            std::printf("rxprint: %s\n", step.c_str());
            std::fflush(stdout);
        });
        if (!m.go) {
            std::fprintf(stderr, "rxprint: %s\n", m.refusal.c_str());
            return 1;
        }
        // A driver file cut short or written over is found before anything
        // of the driver is loaded.
        if (!rxprint::WholeDriverOf(printer, BinDir(), error)) {
            std::fprintf(stderr, "rxprint: %s\n", error.c_str());
            if (const std::string full = FullDiskNoteFor(error); !full.empty())
                std::fprintf(stderr, "rxprint: %s\n", full.c_str());
            ReportStores();
            return 1;
        }
    }
    if (!installed && !rxprint::SetUp(o, BinDir(), error)) {
        std::fprintf(stderr, "rxprint: set-up failed: %s\n", error.c_str());
        // A full disk is said as such, with where it is and what to do.
        if (const std::string full = FullDiskNoteFor(error); !full.empty())
            std::fprintf(stderr, "rxprint: %s\n", full.c_str());
        ReportStores();
        return 1;
    }
    std::printf("rxprint: state root %s, driver directory %s\n", rx::StateRoot().c_str(), DriverFolderOf(printer).c_str());
    // An installed printer prints to its port; --output names the file of a
    // printer on FILE:, which asks for one.
    const std::u16string port = installed ? PortOf(printer) : std::u16string();
    // (A printer that cannot be asked is named by the steps below.)
    if (installed && o.outputGiven && !port.empty() && !IsFilePort(port)) {
        std::fprintf(stderr,
                     "rxprint: --output can be used with --printer only for a printer on the port FILE: (%s prints "
                     "to its port %s)\n",
                     o.printer.c_str(), rx::ToUtf8(port).c_str());
        return 2;
    }

    // The command that opens the printer's sheets, for what the run advises.
    // (as a person runs it here, each word quoted for the shell).
    const std::string rxprintTyped = rx::ProgramAsTyped("rxprint");
    const std::string door = installed ? rxprintTyped + " --printer " + rx::ShellWord(o.printer)
                             : o.nt4   ? rxprintTyped + " --nt4"
                                       : rxprintTyped;
    // The printer's installed options, changed in its device sheet and
    // stored with the printer before the job's settings are made.
    if (const int rc = rxprint::ApplyDeviceSettings(o, printer, error); rc != 0) {
        std::fprintf(stderr, "rxprint: %s\n", error.c_str());
        TellDriverLibraries(printer, installed);
        ReportLostSettings(printer, door);
        ReportStores();
        return rc;
    }
    if (!o.deviceSettings.empty()) rxtools::InstalledOptionsGiven(printer);
    if (o.makeDefault) {
        // A stop while the choice is stored waits for it, and says it.
        std::unique_lock<std::mutex> stopping(Stop().mu);
        const bool made = SetDefaultPrinterW(printer.c_str());
        if (made)
            Stop().instead = rx::ToUtf8(printer) + " is now the default printer of " + rx::ToUtf8(rx::UserName());
        stopping.unlock();
        if (!made) {
            std::fprintf(stderr, "rxprint: the printer %s cannot be made the default printer: %s\n",
                         rx::ToUtf8(printer).c_str(), ErrorText(GetLastError()).c_str());
            ReportStores();
            return 1;
        }
        std::printf("rxprint: %s is now the default printer of %s\n", rx::ToUtf8(printer).c_str(),
                    rx::ToUtf8(rx::UserName()).c_str());
        return 0;
    }
    DRVDEVMODE dm;
    LanguageLock languageLock;   // held to the end of the run
    if (!JobDevmode(o, printer, dm, languageLock, error)) {
        std::fprintf(stderr, "rxprint: %s\n", error.c_str());
        TellDriverLibraries(printer, installed);
        ReportStores();
        return 1;
    }
    // Settings changed through the document sheet, as a person would.
    if (const int rc = rxprint::ApplySheetSettings(o, printer, dm, error); rc != 0) {
        std::fprintf(stderr, "rxprint: %s\n", error.c_str());
        // A list the sheet could not store for want of room: where to make it.
        if (rc == 1)
            if (const std::string full = FullDiskNoteFor(error); !full.empty())
                std::fprintf(stderr, "rxprint: %s\n", full.c_str());
        TellDriverLibraries(printer, installed);
        ReportLostSettings(printer, door);
        // A form that is not in the person's list: the command that adds it
        // (the forms page's browse button, given the file) and prints with it
        // -- only for a whole form file; a list with no form of the job's
        // language names no file to add.
        if (const std::string form = rxprint::LastRefusalCauses().formNotListed; !form.empty()) {
            if (form.find_first_of("*?") != std::string::npos)
                std::fprintf(stderr,
                             "rxprint: your form list holds no form of this job's language: make one with the "
                             "forms page's create mode (402 and the file name 410), or add a form file of this "
                             "language with its browse button (411, given the file's path)\n");
            else if (iCheckFormFile(rx::FromUtf8(form).c_str()) == FORMFILE_WHOLE)
                std::fprintf(stderr,
                             "rxprint: to add the form to your form list and print with it, choose it with the forms "
                             "page's browse button (411): %s%s --set 403=on --set %s\n",
                             door.c_str(), o.pdlGiven ? (" --pdl " + rx::ShellWord(o.pdl)).c_str() : "",
                             rx::ShellWord("411=" + form).c_str());
        }
        ReportStores();
        return rc;
    }
    TakeLanguageAndOutput(dm, o);
    // The sheet for a person, its list or its pictures: with no setting given
    // the printing preferences as kept, else the job's own DEVMODE (with the
    // settings of --set and --mode made): what the job would print.
    const DRVDEVMODE* shown = o.sheetSettings.empty() && !o.modeGiven ? nullptr : &dm;
    if (o.sheetTerminal || o.listSettings || !o.sheetPngDir.empty()) {
        std::lock_guard<std::mutex> g(Stop().mu);
        // (The printing preferences are stored when the sheet closes, an
        // Apply's too.)
        // A stop that comes while the OK stores them waits for that store,
        // which is made whole.
        Stop().instead = o.sheetTerminal ? "the sheet was closed without OK: the printing preferences stay as they "
                                           "were when it opened (what Apply took is kept only when the sheet is "
                                           "closed), the settings library as last saved; an OK already storing "
                                           "them was finished first (`" + door + " --list-settings` lists the "
                                           "printing preferences kept)"
                                         : "the sheet was closed, nothing was printed";
    }
    if (o.sheetTerminal) {
        // A person works the sheet as long as they like: the printer's
        // language is not held for them (a run that changes it, such as one
        // that makes the printer again or prints in the other language,
        // would wait on the person without a word). The sheet prints nothing.
        languageLock.Release();
        std::string text;
        const int rc = rxprint::WorkSheetOnTerminal(printer, shown, text, error);
        if (rc != 0) std::fprintf(stderr, "rxprint: %s\n", error.c_str());
        if (rc != 0) TellDriverLibraries(printer, installed);
        std::fputs(text.c_str(), stdout);
        return rc;
    }
    if (o.listSettings || !o.sheetPngDir.empty()) {
        std::string text;
        const int rc = rxprint::ListSheetSettings(printer, shown, o.sheetPngDir, o.sheetDialogs, text, error);
        errno = 0;
        std::fputs(text.c_str(), stdout);
        const int putError = errno;
        // The list that cannot be written is said with its cause.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            const int e = errno ? errno : putError;
            std::fprintf(stderr, "rxprint: its output could not be written to standard output%s%s\n",
                         e ? ": " : "", e ? std::strerror(e) : "");
            std::clearerr(stdout);
            return 1;
        }
        if (rc != 0) std::fprintf(stderr, "rxprint: %s\n", error.c_str());
        if (rc != 0) TellDriverLibraries(printer, installed);
        return rc;
    }
    // The settled job against what the printer offers.
    std::string capabilities;
    if (const int rc = CheckCapabilities(o, printer, dm, capabilities, error); rc != 0) {
        std::fprintf(stderr, "rxprint: %s\n", error.c_str());
        ReportStores();
        return rc;
    }
    // The zoom of the DEVMODE (the front end prints it as a scaled page). The
    // renderers lay out several pages a sheet at the layout's own scale, and
    // the document sheet offers the zoom for one page a sheet only: the
    // zoom would not print, so it is refused.
    if (o.zoom && PagesPerSheet(dm) > 1) {
        std::fprintf(stderr,
                     "rxprint: --zoom cannot be used with %d pages per sheet (the pages are scaled to their cells; "
                     "the zoom is offered for one page per sheet only)\n",
                     PagesPerSheet(dm));
        ReportStores();
        return 2;
    }
    if (o.zoom) {
        dm.priv.ZoomCheck = 1;
        dm.priv.Zoom = static_cast<SHORT>(o.zoom);
    }
    // What the sheet settled on, for the summary.
    o.paperName = rxprint::PaperName(dm.dm.dmPaperSize, printer);
    o.paper = dm.dm.dmPaperSize;
    o.landscape = dm.dm.dmOrientation == DMORIENT_LANDSCAPE;
    o.copies = dm.dm.dmCopies;
    o.duplex = dm.dm.dmDuplex;
    o.nup = PagesPerSheet(dm);
    // The page scaled by the DEVMODE's zoom, on the output paper (the fit
    // to another output paper included).
    const bool zoomed = dm.priv.ZoomCheck == 1;
    // What the job meets of a store replaced earlier (the person's printing
    // preferences, installed options its kept settings were made with).
    for (const std::string& lost : rxprint::StoreLossesOfJob(printer, door))
        std::fprintf(stderr, "rxprint: %s\n", lost.c_str());
    // The previous output stays until this job is complete: the spooler
    // writes the job under a temporary name and renames it over the file.
    HDC hdc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, &dm.dm);
    if (!hdc) {
        const DWORD why = GetLastError();
        std::fprintf(stderr, "rxprint: cannot create the printer's device context: %s\n", ErrorText(why).c_str());
        // A driver file that is not there is named, with where it should be.
        if (const std::string missing = rxprint::MissingDriverFiles(printer); !missing.empty())
            std::fprintf(stderr, "rxprint: the printer's driver lacks %s: install the driver again\n",
                         missing.c_str());
        else
            TellDriverLibraries(printer, installed);
        ReportStores();
        return 1;
    }
    const int width = GetDeviceCaps(hdc, HORZRES), height = GetDeviceCaps(hdc, VERTRES);
    const int dpi = GetDeviceCaps(hdc, LOGPIXELSX);
    const int offsetX = GetDeviceCaps(hdc, PHYSICALOFFSETX), offsetY = GetDeviceCaps(hdc, PHYSICALOFFSETY);
    const int paperW = GetDeviceCaps(hdc, PHYSICALWIDTH), paperH = GetDeviceCaps(hdc, PHYSICALHEIGHT);
    // The job carries its own output file, so that runs at once on one
    // printer each deliver to the file they were started with.
    const std::u16string given = !installed || o.outputGiven ? rx::FromUtf8(o.output) : std::u16string();
    OutputBeside beside(given.empty() ? std::string() : OutputFileOf(o.output), o.output);
    const std::u16string output = beside.JobOutput(given);
    DWORD jobId = 0;
    SetLastError(ERROR_SUCCESS);
    // What the driver tells the person during the job (a form it leaves out,
    // a confirmation) is shown, and answered by whoever answers the job's
    // questions (the person at the terminal, else each default button).
    rx::ui::Responder answering = rx::ui::SetResponder(nullptr);
    // The driver stopped a job that would have written over a form file
    // another job made since the person chose it.
    bool formTakenSince = false;
    rx::ui::SetResponder([&answering, &formTakenSince](const rx::ui::Request& q) {
        if (q.kind == rx::ui::RequestKind::MessageBox) {
            const std::string text = rx::ToUtf8(q.text), title = rx::ToUtf8(q.title);
            formTakenSince = formTakenSince || text.rfind("Another job made this form file since you chose it", 0) == 0;
            std::printf("rxprint: the driver says: %s\n",
                        rxprint::OneLine(title.empty() ? text : title + ": " + text).c_str());
        }
        return answering ? answering(q) : rx::ui::DefaultResponse(q);
    });
    // The form file a job that makes a form is to write, as it was before.
    const std::string formPath = dm.priv.lpOverlay == 2 ? rx::MapPath(std::u16string_view(dm.priv.szOverlayFile))
                                                        : std::string();
    const std::optional<rx::FileStamp> formBefore = FileVersion(formPath);
    const bool printed = PrintJob(hdc, output, o.frame, o.pages != 0, DocumentPages(o.frame, o.nup, o.pages), jobId);
    rx::ui::SetResponder(std::move(answering));
    DWORD printError = printed ? 0 : GetLastError();
    DeleteDC(hdc);

    // The job is judged by its own id: its status and where it went.
    JobResult result;
    const bool known = jobId != 0 && GetJobResult(printer, jobId, result);
    if (!printed) {
        // The failure the spooler noted for the job (a write of its spool
        // file) is its reason when the driver's calls after it left none.
        if (DWORD noted = 0; printError == ERROR_SUCCESS && jobId != 0 &&
                             RxGetJobFailure(printer.c_str(), jobId, &noted, nullptr, nullptr, 0, nullptr) && noted)
            printError = noted;
        if (printError == ERROR_SUCCESS && known && (result.status & JOB_STATUS_ERROR)) printError = ERROR_WRITE_FAULT;
        // A local port with nowhere to go says so, and how to give it one
        // (FILE: with --output has its file: a cancel there is the driver's).
        const std::string advice =
            installed && !(IsFilePort(port) && o.outputGiven) ? PortAdvice(printer, port, printError, known ? rx::ToUtf8(result.target) : std::string())
                      : std::string();
        // A secret the driver cannot encipher: what is missing and what
        // brings it back.
        const std::string refused = rxprint::RefusedSecret(printer, dm, printError);
        // The driver cancelled the job (its reason was said above, or the
        // person cancelled at its question): nothing went out, and the
        // port, or the output file, keeps what it had.
        const std::string kept = installed && !o.outputGiven ? std::string("the printer's port got nothing")
                                 : beside.Existed()          ? o.output + " is left as it was"
                                                             : "no " + o.output + " was made";
        // A job that was to make a form and made none: the form's file and
        // why (its disk full, with its folder and the room left), not the
        // output's.
        // A full disk the spooler did not meet (at the spool file or the
        // output) is the one the form writer met.
        DWORD notedError = 0, notedPlace = 0;
        const bool spoolerMetIt = jobId != 0 && RxGetJobFailure(printer.c_str(), jobId, &notedError, &notedPlace,
                                                               nullptr, 0, nullptr) && notedError != 0;
        const bool formFoundNoRoom =
            !spoolerMetIt && printError == ERROR_DISK_FULL;
        const std::string whyNoForm =
            formPath.empty() || printError == ERROR_CANCELLED || FileVersion(formPath) != formBefore
                ? std::string()
                : WhyNoFormFile(formPath, rx::ToUtf8(dm.priv.szOverlayFile), formFoundNoRoom);
        // A device (--output /dev/full) is written as the bytes come: it is
        // no file to be made or left, and its "disk" is none.
        struct stat outputStat {};
        const bool device = !given.empty() && ::stat(o.output.c_str(), &outputStat) == 0 &&
                            !S_ISREG(outputStat.st_mode) && !S_ISDIR(outputStat.st_mode);
        // A full disk the job met is named: the output's, or the state root's.
        auto tellFullDisk = [&] {
            if (printError != ERROR_DISK_FULL) return;
            const std::string full = FullDiskOfJob(printer, jobId, given.empty() ? std::string() : o.output,
                                                   !installed || IsFilePort(port));
            if (!full.empty()) std::fprintf(stderr, "rxprint: %s\n", full.c_str());
        };
        if (formTakenSince && printError == ERROR_CANCELLED) {
            std::fprintf(stderr,
                         "rxprint: the job failed: it made no form file %s: another job made that file since you "
                         "chose it, and this job does not write over it; the printer got nothing%s. To replace the "
                         "file, choose it again: rxprint --sheet-terminal, on the form page (tab 2) press OK and "
                         "answer yes, then run the command again\n",
                         rx::ToUtf8(dm.priv.szOverlayFile).c_str(),
                         !given.empty() && beside.Existed() ? (" (" + o.output + " is left as it was)").c_str() : "");
            ReportStores();
            return 1;
        }
        // A job that was to make a form and failed with the form's folder
        // able to take it: the form, or the note in the person's registry
        // that keeps the form theirs (written before the form takes its
        // path), could not be written; nothing took the file's place.
        if (whyNoForm.empty() && !formPath.empty() && !device && printError != ERROR_CANCELLED &&
            printError != ERROR_SUCCESS && refused.empty() && FileVersion(formPath) == formBefore) {
            std::fprintf(stderr,
                         "rxprint: the job failed: it made no form file %s: %s: the form, or the note in your "
                         "registry that the form is yours, could not be written, and the file at its path is left "
                         "as it was; the printer got nothing%s\n",
                         rx::ToUtf8(dm.priv.szOverlayFile).c_str(), ErrorText(printError).c_str(),
                         !given.empty() && beside.Existed() ? (" (" + o.output + " is left as it was)").c_str() : "");
            tellFullDisk();
            ReportStores();
            return 1;
        }
        if (!whyNoForm.empty()) {
            std::fprintf(stderr, "rxprint: the job failed: it made no form file %s: %s; the printer got nothing%s\n",
                         rx::ToUtf8(dm.priv.szOverlayFile).c_str(), whyNoForm.c_str(),
                         !given.empty() && beside.Existed() ? (" (" + o.output + " is left as it was)").c_str() : "");
            ReportStores();
            return 1;
        }
        if (device && refused.empty() && printError != ERROR_CANCELLED && printError != ERROR_SUCCESS) {
            std::fprintf(stderr,
                         "rxprint: the job failed: the device %s did not take the job: %s%s; give --output a file, "
                         "or a device that takes the job\n",
                         o.output.c_str(), ErrorText(printError).c_str(),
                         printError == ERROR_DISK_FULL ? " (the device answers that it is full)" : "");
            ReportStores();
            return 1;
        }
        if (!refused.empty())
            std::fprintf(stderr, "rxprint: the job failed: %s\n", refused.c_str());
        else if (printError == ERROR_CANCELLED && advice.empty())
            std::fprintf(stderr, "rxprint: the driver cancelled the job, nothing was printed (%s)\n", kept.c_str());
        else if (printError == ERROR_SUCCESS)
            std::fprintf(stderr, "rxprint: the job failed (the driver gave no reason)\n");
        else if (!advice.empty() && IsFilePort(port))
            std::fprintf(stderr, "rxprint: the job failed: %s\n", advice.c_str());
        else if (!given.empty())
            // The job's file went with it: the earlier output is as it was.
            std::fprintf(stderr, "rxprint: the job failed: %s; %s\n", ErrorText(printError).c_str(), kept.c_str());
        else
            std::fprintf(stderr, "rxprint: the job failed: %s\n", ErrorText(printError).c_str());
        if (!advice.empty() && !IsFilePort(port)) std::fprintf(stderr, "rxprint: %s\n", advice.c_str());
        // A port the spooler names but whose settings are not there (gone
        // with the registry, whether or not its loss was noted): the
        // command that sets it up again.
        if (printError == ERROR_UNKNOWN_PORT && installed && !IsFilePort(port))
            std::fprintf(stderr, "rxprint: the port %s of the printer is not set up on this computer: %s sets it up "
                                 "again\n",
                         rx::PrintableText(rx::ToUtf8(port)).c_str(),
                         rxtools::PortSetUpCommand(rx::ToUtf8(port)).c_str());
        // A full disk is named: the output's, or the state root's.
        tellFullDisk();
        ReportStores();
        return 1;
    }
    if (!known) {
        std::fprintf(stderr, "rxprint: the spooler knows nothing of job %u: %s\n", static_cast<unsigned>(jobId),
                     ErrorText(GetLastError()).c_str());
        ReportStores();
        return 1;
    }
    const std::string target = installed && !o.outputGiven ? rx::ToUtf8(result.target) : o.output;
    if (!(result.status & JOB_STATUS_PRINTED) ||
        rx::ToUtf8(result.target) != (installed && !o.outputGiven ? target : rx::ToUtf8(output))) {
        std::fprintf(stderr, "rxprint: job %u did not reach %s (status 0x%x, target %s)\n",
                     static_cast<unsigned>(jobId), target.c_str(), static_cast<unsigned>(result.status),
                     rx::ToUtf8(result.target).c_str());
        return 1;
    }
    const ULONGLONG bytes = result.bytes;
    // A job always opens with its header: one of no bytes is one the driver
    // dropped, never a printed one (a job that makes a form sends its pages
    // into the form's file, and nothing to the printer). An output file
    // that was there before is left as it was; none is made.
    const std::string keptAsItWas =
        given.empty() || !beside.Existed() ? std::string() : " (" + o.output + " is left as it was)";
    if (bytes == 0) beside.Drop();
    const bool formMade = bytes == 0 && dm.priv.lpOverlay == 2;
    if (bytes == 0 && dm.priv.lpOverlay != 2) {
        std::fprintf(stderr, "rxprint: job %u reached %s with nothing in it: the driver dropped its output%s\n",
                     static_cast<unsigned>(jobId), target.c_str(), keptAsItWas.c_str());
        return 1;
    }
    if (bytes != 0 && !beside.Keep()) {
        const int e = errno;
        std::fprintf(stderr, "rxprint: job %u cannot take the place of %s: %s (the file is left as it was)\n",
                     static_cast<unsigned>(jobId), o.output.c_str(),
                     e == ENOSPC || e == EDQUOT ? OutputFull(o.output, !installed || IsFilePort(port)).c_str()
                                                : std::strerror(e));
        return 1;
    }
    const int pages = DocumentPages(o.frame, o.nup, o.pages);
    // The sides the job prints: its pages' sides and the sheets its page
    // list inserts.
    const int inserted = InsertedSheets(printer, dm, pages);
    const int sides = (pages + o.nup - 1) / o.nup + inserted;
    const std::string insertedText = inserted == 0   ? std::string()
                                     : inserted == 1 ? std::string(", 1 of them an inserted sheet")
                                                     : ", " + std::to_string(inserted) + " of them inserted sheets";
    const char* document = o.frame ? "frame document" : o.pages ? "numbered sample pages" : "sample document";
    // A job that makes a form prints nothing: its pages are the form's.
    const std::string formFile = rx::ToUtf8(dm.priv.szOverlayFile);
    if (formMade) {
        // The form file is made anew (written beside and put in the place
        // of any earlier one), and never empty.
        const std::optional<rx::FileStamp> now = FileVersion(formPath);
        if (!now || now->size == 0 || now == formBefore) {
            const std::string why = WhyNoFormFile(formPath, formFile);
            std::fprintf(stderr, "rxprint: job %u made no form file %s, and the printer got nothing%s%s\n",
                         static_cast<unsigned>(jobId), formFile.c_str(), keptAsItWas.c_str(),
                         why.empty() ? "" : (": " + why).c_str());
            return 1;
        }
        std::printf("rxprint: made the form file %s from the %s: %d page%s (%d per sheet: %d side%s%s)\n",
                    formFile.c_str(), document, pages, pages == 1 ? "" : "s", o.nup, sides, sides == 1 ? "" : "s",
                    insertedText.c_str());
    } else {
        std::printf("rxprint: printed the %s: %d page%s (%d per sheet: %d side%s%s), %d cop%s\n", document, pages,
                    pages == 1 ? "" : "s", o.nup, sides, sides == 1 ? "" : "s", insertedText.c_str(), o.copies,
                    o.copies == 1 ? "y" : "ies");
    }
    const std::string language = o.pdl == "pclxl" ? "PCL XL class " + o.pclxlClass : std::string("PCL 5e");
    std::printf("rxprint: %s, %s output, %s %s, %d dpi (page %d x %d pixels), %s\n",
                language.c_str(), dm.priv.lpGraphicsMode == 2 ? "vector" : "raster", o.paperName.c_str(), o.landscape ? "landscape" : "portrait", dpi,
                width, height, SidesName(dm).c_str());
    std::printf("rxprint: printable area at %d,%d of a paper of %d x %d pixels\n", offsetX, offsetY, paperW, paperH);
    // Pages several a sheet are scaled to their cells on the output paper:
    // the zoom is not theirs.
    if (zoomed && o.nup > 1)
        std::printf("rxprint: the sheets on %s paper\n", rxprint::PaperName(dm.priv.lpOutputPaper, printer).c_str());
    else if (zoomed)
        std::printf("rxprint: the page zoomed to %d %% on %s paper\n", dm.priv.Zoom,
                    rxprint::PaperName(dm.priv.lpOutputPaper, printer).c_str());
    std::printf("rxprint: %s\n", capabilities.c_str());
    if (dpi > 0 && dpi != o.resolution) {
        std::fprintf(stderr, "rxprint: the job printed at %d dpi instead of %d dpi\n", dpi, o.resolution);
        return 1;
    }
    // A job that makes a form sends its pages into the form's file.
    if (formMade) {
        std::printf("rxprint: nothing was sent to the printer%s (job %u)\n", keptAsItWas.c_str(),
                    static_cast<unsigned>(jobId));
        return 0;
    }
    std::printf("rxprint: job of %llu bytes written to %s (job %u)\n", static_cast<unsigned long long>(bytes),
                target.c_str(), static_cast<unsigned>(jobId));
    return 0;
}

}  // namespace
