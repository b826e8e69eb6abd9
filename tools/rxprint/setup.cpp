// The set-up of the state root for the print command: the driver installed
// from the built media as the media's installation installs it, the
// temporary folder and the printer with a file port.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <strings.h>
#include <system_error>
#include <vector>

#include "drvini.h"
#include "installeddriver.h"
#include "ltlib.h"
#include "ltunf.h"
#include "pendingupdate.h"
#include "rx/faults.h"
#include "rx/filestamp.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxprint.h"
#include "settings/devmode.h"

namespace rxprint {

namespace fs = std::filesystem;

namespace {

// Driver files are compared a piece at a time: the largest is several
// megabytes, and the command's peak memory should be the job's.
constexpr size_t kPiece = 64 * 1024;

// A descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads up to n bytes (fewer only at the end of the file); -1 with errno on
// an error.
ssize_t ReadFull(int fd, char* p, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

// Whether two files hold the same bytes. An unreadable file differs.
bool SameContent(const std::string& a, const std::string& b) {
    Fd x(::open(a.c_str(), O_RDONLY | O_CLOEXEC)), y(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sa {}, sb {};
    if (x.fd < 0 || y.fd < 0 || ::fstat(x.fd, &sa) != 0 || ::fstat(y.fd, &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    std::vector<char> p(kPiece), q(kPiece);
    for (;;) {
        ssize_t n = ReadFull(x.fd, p.data(), kPiece);
        ssize_t m = ReadFull(y.fd, q.data(), kPiece);
        if (n < 0 || m != n || std::memcmp(p.data(), q.data(), static_cast<size_t>(n)) != 0) return false;
        if (n == 0) return true;
    }
}

// Runs started at once make the driver and the printer one after the
// other: a run that finds another one making them waits until they are
// made (a killed run's lock goes with its process).
class MakingLock {
public:
    MakingLock() {
        std::error_code ec;
        const fs::path dir = fs::path(rx::StateRoot()) / "ipc";
        fs::create_directories(dir, ec);
        fd_ = ::open((dir / "rxprint-making.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~MakingLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    MakingLock(const MakingLock&) = delete;
    MakingLock& operator=(const MakingLock&) = delete;

private:
    int fd_ = -1;
};

// The driver of the built media (build/<kind>/media beside bin/) for the
// system the command runs on, as its Driver.ini names it and its INF
// describes it.
struct MediaDriver {
    MediaDriver() = default;
    MediaDriver(const MediaDriver&) = delete;
    MediaDriver& operator=(const MediaDriver&) = delete;
    ~MediaDriver() {
        if (record) LTFreeDriverData(record);
    }
    std::u16string name;     // the component's driver name
    std::string inf;         // the INF (Windows path, in the code page)
    std::string source;      // the driver package's folder (Windows path)
    std::string package;     // the same, a path of this system
    int osIndex = 0;
    DRIVERFROMINF* record = nullptr;
};

// The folder part of a component's INF path: the text up to its last
// backslash when the path lists several files with ";".
std::u16string InfFolder(std::u16string p) {
    if (const size_t semi = p.find(u';'); semi != std::u16string::npos) {
        const size_t slash = p.rfind(u'\\', semi);
        if (slash != std::u16string::npos) p.resize(slash);
    }
    return p;
}

bool FindMediaDriver(const std::string& binDir, MediaDriver& md, std::string& error) {
    const fs::path media = fs::path(binDir).parent_path() / "media";
    std::error_code ec;
    if (!fs::is_regular_file(media / "Drivers" / "Driver.ini", ec)) {
        error = "the built media are not there (no " + (media / "Drivers" / "Driver.ini").string() +
                "): the driver is installed from them; build them (the build's target rx_media)";
        return false;
    }
    LTinitLibrary();
    // The components for the running system alone (the installer reads the
    // other systems' too, and the package's texts, for its pages), the
    // driver language left to the installer: their driver and INF are
    // those of every language.
    DRVINI_DATA ini;
    ini.iniPath = rx::UnmapPath((media / "Drivers" / "Driver.ini").string());
    if (!ini.LoadComponents(0, 1)) {
        error = "the media's Driver.ini (" + (media / "Drivers" / "Driver.ini").string() + ") cannot be read" +
                (DrvIniLastProblem().empty() ? std::string() : ": " + DrvIniLastProblem());
        return false;
    }
    const DRVINI_COMP_INF* comp = nullptr;
    for (int i = 0; i < ini.componentCount && !comp; ++i) {
        const DRVINI_COMPBASE* c = ini.components[static_cast<size_t>(i)].get();
        if (c && c->valid && c->kind == COMPKIND_INF) comp = static_cast<const DRVINI_COMP_INF*>(c);
    }
    if (!comp) {
        error = "the media's Driver.ini (" + (media / "Drivers" / "Driver.ini").string() +
                ") names no driver for this system";
        return false;
    }
    md.name = comp->driverName;
    const std::string infFolder = LTansiText(InfFolder(comp->infPath));
    md.source = comp->srcDir.empty() ? infFolder : LTansiText(comp->srcDir);
    md.package = rx::MapPath(std::string_view(md.source));
    char inf[MAX_PATH] = {};
    LTclearFailure();
    if (!LTGetInfFile(infFolder.c_str(), "Printer", inf, nullptr)) {
        error = "the media's driver package has no INF: " + LTdescribeFailure();
        return false;
    }
    md.inf = inf;
    md.osIndex = LTgetOSIndex(LTgetOSCode());
    if (LTGetDriverData(md.inf.c_str(), "", md.osIndex, 1, &md.record) <= 0 || !md.record) {
        error = "the media's INF " + md.inf + " describes no driver: " + LTdescribeFailure();
        return false;
    }
    return true;
}

// One file of the installed driver beside the built media's copy: the
// installed file's Windows path, and both as paths of this system.
struct FilePair {
    std::string shown, built, installed;
};

// The files of the installed driver that the built media carry, the
// renderer INI file (which a person may edit) left out.
std::vector<FilePair> MediaFiles(const MediaDriver& md) {
    const DRIVER_INFO_6A& want = md.record->driverInfo;
    char dir[MAX_PATH] = {};
    DWORD need = 0;
    if (!GetPrinterDriverDirectoryA(nullptr, want.pEnvironment, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &need))
        return {};
    const std::string folder = std::string(dir) + "\\" + LTversionFolderOf(want.cVersion == 2 ? 0x500 : 0x900);
    std::vector<const char*> names{want.pDriverPath, want.pDataFile, want.pConfigFile, want.pHelpFile};
    for (const char* p = want.pDependentFiles; p && *p; p += std::strlen(p) + 1) names.push_back(p);
    std::vector<FilePair> pairs;
    for (const char* n : names) {
        if (!n || !*n) continue;
        const std::string name = n, base = name.substr(name.find_last_of('\\') + 1);
        if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".INI") == 0) continue;
        const std::string built = md.package + "/" + base;
        std::error_code ec;
        if (!fs::is_regular_file(built, ec)) continue;
        pairs.push_back({folder + "\\" + name, built, rx::MapPath(std::string_view(folder + "\\" + name))});
    }
    return pairs;
}

// A file as the system keeps it: its size, the time its content last
// changed, the time its inode last changed (which no program can set back:
// a file written in place with its size and time put back still shows
// it), its inode and device. Empty when it cannot be read.
std::string StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    auto time = [](const timespec& t) { return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec); };
    return std::to_string(st.st_size) + " " + time(st.st_mtim) + " " + time(st.st_ctim) + " " +
           std::to_string(st.st_ino) + " " + std::to_string(st.st_dev);
}

// What runs found of the installed driver's files: each installed file and
// the built media's copy, with their stamps when they were last found
// alike (an installation from the media, or a comparison byte for byte).
// A pair whose stamps are still those is alike without reading either file;
// a pair whose stamps changed is read and compared. Kept in the state root
// (rxprint/driver-files-alike); a record that is missing, damaged or cannot
// be written only costs the next run the reading.
class AlikeRecord {
public:
    AlikeRecord() : path_(fs::path(rx::StateRoot()) / "rxprint" / "driver-files-alike") {
        for (const auto& l : rx::ReadStampRecord(path_.string(), 4)) pairs_[{l[0], l[1]}] = {l[2], l[3]};
    }
    bool Alike(const FilePair& p, const std::string& built, const std::string& installed) const {
        const auto it = pairs_.find({p.built, p.installed});
        return it != pairs_.end() && it->second.first == built && it->second.second == installed;
    }
    void Note(const FilePair& p, const std::string& built, const std::string& installed) {
        if (built.empty() || installed.empty()) return;
        for (const std::string* s : {&p.built, &p.installed})
            if (s->find_first_of("\t\n") != std::string::npos) return;
        auto& kept = pairs_[{p.built, p.installed}];
        if (kept.first == built && kept.second == installed) return;
        kept = {built, installed};
        changed_ = true;
    }
    void Save() const {
        if (!changed_) return;
        std::vector<std::string> lines;
        for (const auto& [files, stamps] : pairs_)
            lines.push_back(files.first + "\t" + files.second + "\t" + stamps.first + "\t" + stamps.second);
        rx::WriteStampRecord(path_.string(), lines);
    }

private:
    fs::path path_;
    std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> pairs_;
    bool changed_ = false;
};

// The first file of the installed driver that is not the built media's
// own (a library of another build); the renderer INI file, which a person
// may edit, is not compared. A file whose stamps are as a run found them
// alike last is not read. Empty when all are the media's.
std::string DifferingFile(const MediaDriver& md) {
    AlikeRecord record;
    std::string differs;
    for (const FilePair& p : MediaFiles(md)) {
        // The stamps before the reading: a change meanwhile shows next time.
        const std::string built = StampOf(p.built), installed = StampOf(p.installed);
        if (!installed.empty() && record.Alike(p, built, installed)) continue;
        if (!SameContent(p.built, p.installed)) {
            differs = p.shown;
            break;
        }
        record.Note(p, built, installed);
    }
    record.Save();
    return differs;
}

// After an installation from the built media: its files are the media's.
void NoteInstalledFromMedia(const MediaDriver& md) {
    AlikeRecord record;
    for (const FilePair& p : MediaFiles(md)) record.Note(p, StampOf(p.built), StampOf(p.installed));
    record.Save();
}

// What the set-up does with the installed driver: keeps it as it is,
// installs it from the built media (why says why), or stops (why says what
// is not whole and what brings it back); repair asks it to make an
// update's driver whole from its own kept files, which needs the making
// lock: without it such a driver is Repair.
struct Verdict {
    enum Kind { Keep, Install, Repair, Refuse } kind = Keep;
    std::string why;
    std::vector<std::string> notes;
};

Verdict Judge(const MediaDriver& md, bool repair) {
    Verdict v;
    const std::string name = LTansiText(md.name);
    if (LTfindPrinterDriver(name.c_str(), LTgetOSCode()) <= 0) return {Verdict::Install, "it is not installed", {}};
    std::string what;
    switch (KeepInstalledDriver(md.record, repair, what)) {
    case KeptDriver::FromINF:
        // A library of the media's own version that is not the built one
        // is said as such.
        if (InstalledDriverVersion(md.record) == md.record->driverVersion)
            if (std::string differs = DifferingFile(md); !differs.empty())
                return {Verdict::Install, "its file " + differs + " is not the built one", {}};
        return {Verdict::Install, what, {}};
    case KeptDriver::Refused: return {Verdict::Refuse, what, {}};
    case KeptDriver::NotWhole: return {Verdict::Repair, what, {}};
    case KeptDriver::MadeWhole: v.notes.push_back(what); break;
    case KeptDriver::Whole: break;
    }
    // The driver of the media's own version (or of none, as a driver that
    // was not installed from an INF) gets the built files; one of another
    // version (an update's) is the installed driver, as it is.
    const uint64_t built = md.record->driverVersion, installed = InstalledDriverVersion(md.record);
    if (installed != 0 && installed != built) {
        v.notes.push_back("the installed driver " + rx::ToUtf8(md.name) + " is version " + DriverVersionText(installed) +
                          ", not the built media's " + DriverVersionText(built) + ": it prints as installed");
        return v;
    }
    if (std::string differs = DifferingFile(md); !differs.empty())
        return {Verdict::Install, "its file " + differs + " is not the built one", v.notes};
    return v;
}

// A name of this command's own temporaries: ".NAME.new-PID-N" (NAME not
// empty, PID and N decimal digits); the writer's process ID in pid.
bool OwnTemporary(const std::string& name, long& pid) {
    if (name.empty() || name[0] != '.') return false;
    const size_t at = name.rfind(".new-");
    if (at == std::string::npos || at < 2) return false;
    const auto digits = [&](size_t from) {
        size_t end = from;
        while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
        return end;
    };
    const size_t pidStart = at + 5, pidEnd = digits(pidStart);
    if (pidEnd == pidStart || pidEnd >= name.size() || name[pidEnd] != '-') return false;
    const size_t nEnd = digits(pidEnd + 1);
    if (nEnd == pidEnd + 1 || nEnd != name.size()) return false;
    pid = std::strtol(name.substr(pidStart, pidEnd - pidStart).c_str(), nullptr, 10);
    return true;
}

// What runs that were killed left in the driver folders (said): the
// staging folders of installations, the temporary files of the spooler's
// and the installation's copies (whose writer has ended), and those of
// earlier versions of this command (".NAME.new-PID-N", of a process that
// ended; "NAME.new" beside NAME). Another run's files and folders, still
// being written, stay.
void RemoveLeftovers(const char* driverFolder) {
    LTremoveAbandonedStaging(driverFolder);
    for (const std::string& note : LTtakeNotes()) std::printf("rxprint: %s\n", note.c_str());
    const std::string environmentFolder = rx::MapPath(std::string_view(driverFolder));
    // The environment folder, its version folders and their sub-folders.
    std::vector<std::pair<fs::path, int>> folders{{environmentFolder, 0}};
    for (size_t i = 0; i < folders.size(); ++i) {
        const auto [dir, depth] = folders[i];
        rx::RemoveAbandonedTemporaries(dir.string());
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code kind;
            if (it->is_directory(kind)) {
                if (depth < 2 && name[0] != '.') folders.emplace_back(it->path(), depth + 1);
                continue;
            }
            bool gone = false;
            if (long pid = 0; OwnTemporary(name, pid)) {
                gone = pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
            } else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".new") == 0) {
                gone = fs::is_regular_file(dir / name.substr(0, name.size() - 4), kind);
            }
            if (gone) fs::remove(it->path(), kind);
        }
    }
}

// The driver installed from the built media when it is not there, not
// whole, or not the built one (an update's driver of a later version that
// is not whole is made whole from its own kept files, or the set-up stops
// naming what is missing: the media's older driver does not replace it);
// else the INF's registry entries written again (a registry replaced since
// keeps none of them). The driver's name in name.
bool InstallDriver(const std::string& binDir, std::u16string& name, std::string& error) {
    MediaDriver md;
    if (!FindMediaDriver(binDir, md, error)) return false;
    name = md.name;
    {
        char dir[MAX_PATH] = {};
        DWORD need = 0;
        if (GetPrinterDriverDirectoryA(nullptr, md.record->driverInfo.pEnvironment, 1, reinterpret_cast<LPBYTE>(dir),
                                       sizeof dir, &need))
            RemoveLeftovers(dir);
    }
    Verdict v = Judge(md, false);
    if (v.kind != Verdict::Keep) {
        MakingLock making;
        v = Judge(md, true);  // another run may have installed it meanwhile
        if (v.kind == Verdict::Refuse) {
            error = v.why;
            return false;
        }
        if (v.kind == Verdict::Install) {
            for (const std::string& note : v.notes) std::printf("rxprint: %s\n", note.c_str());
            LTclearFailure();
            DWORD reboot = 0;
            const int failed = LTInstallPrinterDriver(md.source.c_str(), md.inf.c_str(), "", md.osIndex, 1, &reboot,
                                                      0, nullptr, nullptr, 0, 0);
            for (const std::string& note : LTtakeNotes()) std::printf("rxprint: %s\n", note.c_str());
            if (failed != 0) {
                error = "cannot install the driver " + rx::ToUtf8(md.name) + " from the media (" + md.inf +
                        "): " + LTdescribeFailure();
                return false;
            }
            NoteInstalledFromMedia(md);
            std::printf("rxprint: installed the driver %s from the media (%s), as %s\n", rx::ToUtf8(md.name).c_str(),
                        md.package.c_str(), v.why.c_str());
            return true;
        }
    }
    for (const std::string& note : v.notes) std::printf("rxprint: %s\n", note.c_str());
    LTclearFailure();
    if (!LTinstallDriverRegistryEntries(md.inf.c_str(), "", md.osIndex, 1)) {
        error = "cannot write the registry entries of the driver " + rx::ToUtf8(md.name) + ": " + LTdescribeFailure();
        return false;
    }
    return true;
}

// The printers whose making a run has begun and not finished: a value
// named after the printer, set before the printer is added and removed
// once its default document settings are in place. A run stopped between
// the two (killed, or a full disk) leaves it, and the next run makes the
// printer again instead of printing on a printer half made.
constexpr char16_t kMakingKey[] = u"SOFTWARE\\VARSEL TORDANE\\PCL\\rxprint\\Printers being made";

bool BeingMade(const char16_t* printer) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMakingKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, cb = 0;
    const bool there = RegQueryValueExW(key, printer, nullptr, &type, nullptr, &cb) == ERROR_SUCCESS;
    RegCloseKey(key);
    return there;
}

LONG MarkBeingMade(const char16_t* printer, bool making) {
    HKEY key = nullptr;
    LONG rc = making ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMakingKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                       nullptr)
                     : RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMakingKey, 0, KEY_ALL_ACCESS, &key);
    if (!making && rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    const DWORD one = 1;
    rc = making ? RegSetValueExW(key, printer, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one)
                : RegDeleteValueW(key, printer);
    RegCloseKey(key);
    return !making && rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// The driver of a printer (empty when it cannot be asked).
std::u16string DriverOf(HANDLE printer) {
    DWORD need = 0;
    GetPrinterW(printer, 2, nullptr, 0, &need);
    std::vector<uint64_t> buf(need / 8 + 1);
    if (!need || !GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(buf.data()), need, &need)) return {};
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
    return info->pDriverName ? std::u16string(info->pDriverName) : std::u16string();
}

}  // namespace

std::string UnservedSystem() {
    // As Setup and rxinstall see the system: the media carry drivers for
    // the 32-bit Windows NT family only.
    const OSCODE code = LTgetOSCode();
    const char* what = nullptr;
    if (code == 0)
        what = "an edition of Windows for a processor the media have no driver for";
    else if (code == OSCODE_WIN32S)
        what = "Win32s";
    else if (code == OSCODE_NT3)
        what = "Windows NT 3.x";
    else if (LTis9x(code))
        what = "Windows 95, 98 or Me";
    else if (const char* env = LTgetEnvironment(LTgetOSIndex(code)); !env || std::strcmp(env, "Windows NT x86") != 0)
        what = "a 64-bit edition of Windows";
    // NT 4.0 before its Service Pack 6, by the rule Setup and rxinstall ask.
    if (!what && LTisNt4BeforeSp6())
        return "Setup needs Service Pack 6 or later on Windows NT 4.0. (This system is Windows NT 4.0 " +
               (LTgetServicePack() > 0 ? "with Service Pack " + std::to_string(LTgetServicePack())
                                       : std::string("without a service pack")) +
               "; the media's NT 4.0 driver runs on Service Pack 6 or later.)";
    if (!what) return {};
    return std::string("This printer driver does not support this version of Windows. (This system is ") + what +
           "; the media's drivers run on 32-bit Windows NT 4.0, 2000, XP, Server 2003, Vista and 7.)";
}

bool SetUp(const Options& opts, const std::string& binDir, std::string& error) {
    // An update of the driver under way is finished first, or named.
    const UpdateMeeting met = MeetUpdatesUnderWay(UpdateDoor::Change, [](const std::string& step) {
        std::printf("rxprint: %s\n", step.c_str());
        std::fflush(stdout);
    });
    if (!met.go) {
        error = met.refusal;
        return false;
    }
    std::error_code ec;
    // The command's own driver is the media's, installed as the media's
    // installation installs it (on Windows NT 4.0, and with --nt4, the NT
    // 4.0 driver of the media): one driver, whichever door installed it.
    std::u16string driverName = opts.driver.empty() ? std::u16string() : rx::FromUtf8(opts.driver);
    if (opts.driver.empty() && !InstallDriver(binDir, driverName, error)) return false;

    fs::create_directories(rx::MapPath(std::u16string_view(u"C:\\WINDOWS\\Temp")), ec);
    if (ec) {
        error = "cannot create C:\\WINDOWS\\Temp: " + ec.message();
        return false;
    }
    fs::path outDir = fs::path(opts.output).parent_path();
    fs::create_directories(outDir, ec);
    if (ec || !fs::is_directory(outDir)) {
        error = "cannot create the output folder " + outDir.string() + (ec ? ": " + ec.message() : "");
        return false;
    }

    // Each job names its own output file; the printer is added once, with
    // the first run's output as its port, and then kept as it is, so that a
    // run never changes where another run's job goes.
    HANDLE existing = nullptr;
    WCHAR printerName[64] = {};
    const char16_t* printer = opts.nt4 ? kNt4PrinterName : kPrinterName;
    rx::WCopy(printerName, 64, printer);
    MakingLock making;
    const bool halfMade = BeingMade(printer);
    if (OpenPrinterW(printerName, &existing, nullptr)) {
        const std::u16string itsDriver = DriverOf(existing);
        ClosePrinter(existing);
        // A printer on another driver (an earlier version's own) is made
        // again on this one.
        const bool otherDriver = !itsDriver.empty() && !rx::WIEquals(itsDriver, driverName);
        if (!halfMade && !otherDriver) return true;
        // An earlier run was stopped while it made the printer: made again.
        if (!RxDeletePrinter(printer)) {
            error = std::string("cannot remove the printer ") +
                    (halfMade ? "an earlier run left half made" : "made on another driver") + " (" +
                    ErrorText(GetLastError()) + ")";
            return false;
        }
    }
    if (LONG rc = MarkBeingMade(printer, true); rc != ERROR_SUCCESS) {
        error = "cannot note the printer being made (" + ErrorText(static_cast<DWORD>(rc)) + ")";
        return false;
    }
    std::u16string port = rx::FromUtf8(opts.output);
    if (!RxAddPrinter(printer, driverName.c_str(), port.c_str(), nullptr)) {
        error = "cannot add the printer (" + ErrorText(GetLastError()) + ")";
        return false;
    }
    rx::FaultStep("rxprint.printer-added");
    // The command prints raster output unless the person's preferences or
    // --mode say otherwise: the printer's default document settings, made
    // by its driver, say raster.
    PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE made = nullptr;
    if (!OpenPrinterW(printerName, &made, &admin)) {
        error = "cannot open the printer just added (" + ErrorText(GetLastError()) + ")";
        return false;
    }
    DWORD need = 0;
    GetPrinterW(made, 8, nullptr, 0, &need);
    std::vector<uint64_t> record(need / 8 + 1);
    bool raster = need && GetPrinterW(made, 8, reinterpret_cast<LPBYTE>(record.data()), need, &need);
    auto* info = reinterpret_cast<PRINTER_INFO_8W*>(record.data());
    auto* dm = raster ? reinterpret_cast<DRVDEVMODE*>(info->pDevMode) : nullptr;
    if (dm && dm->dm.dmSize + dm->dm.dmDriverExtra == sizeof(DRVDEVMODE)) {
        dm->priv.lpGraphicsMode = 1;
        dm->priv.bGraphicsClass = 3;
        raster = SetPrinterW(made, 8, reinterpret_cast<LPBYTE>(info), 0);
    }
    const DWORD why = GetLastError();
    ClosePrinter(made);
    if (!raster) {
        error = "cannot set the printer's default document settings (" + ErrorText(why) + ")";
        return false;
    }
    rx::FaultStep("rxprint.printer-defaults-set");
    if (LONG rc = MarkBeingMade(printer, false); rc != ERROR_SUCCESS) {
        error = "cannot note the printer made (" + ErrorText(static_cast<DWORD>(rc)) + ")";
        return false;
    }
    return true;
}

namespace {

// The driver of a printer as the spooler lists it (level 3); empty when it
// cannot be asked.
std::vector<uint64_t> DriverRecord(const std::u16string& printer) {
    std::u16string n = printer;
    HANDLE h = nullptr;
    if (!OpenPrinterW(n.data(), &h, nullptr)) return {};
    DWORD need = 0;
    GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &need);
    std::vector<uint64_t> record(need / 8 + 1);
    const bool read = need && GetPrinterDriverW(h, nullptr, 3, reinterpret_cast<LPBYTE>(record.data()), need, &need);
    ClosePrinter(h);
    if (!read || reinterpret_cast<const DRIVER_INFO_3W*>(record.data())->pDriverPath == nullptr) return {};
    return record;
}

// The driver's files as the spooler lists them (its help file with
// `help`), and the renderers the graphics library loads from its folder.
std::vector<std::u16string> DriverFiles(const DRIVER_INFO_3W* info, bool help) {
    std::vector<std::u16string> files;
    for (LPCWSTR f : {info->pDriverPath, info->pDataFile, info->pConfigFile, help ? info->pHelpFile : nullptr})
        if (f != nullptr && f[0] != 0) files.emplace_back(f);
    for (LPCWSTR f = info->pDependentFiles; f != nullptr && f[0] != 0; f += std::char_traits<char16_t>::length(f) + 1)
        files.emplace_back(f);
    const std::u16string driver(info->pDriverPath);
    const std::u16string folder = driver.substr(0, driver.rfind(u'\\') + 1);
    const bool kernel = info->cVersion == 2;
    for (const char16_t* renderer : {kernel ? u"RUVA5G1.DLL" : u"RUVA5G2.DLL", kernel ? u"RUVAXG1.DLL" : u"RUVAXG2.DLL"})
        files.push_back(folder + renderer);
    return files;
}

// The libraries among the driver's files, each once: what the device
// context loads.
std::vector<std::u16string> DriverLibraries(const DRIVER_INFO_3W* info) {
    std::vector<std::u16string> libraries;
    for (const std::u16string& f : DriverFiles(info, false)) {
        if (f.size() < 4 || !rx::WIEquals(std::u16string_view(f).substr(f.size() - 4), u".DLL")) continue;
        bool again = false;
        for (const std::u16string& t : libraries) again = again || rx::WIEquals(t, f);
        if (!again) libraries.push_back(f);
    }
    return libraries;
}

}  // namespace

std::string DamagedDriverFile(const std::u16string& printer) {
    const std::vector<uint64_t> record = DriverRecord(printer);
    if (record.empty()) return {};
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(record.data());
    const std::u16string driver(info->pDriverPath);
    for (const std::u16string& f : DriverFiles(info, true)) {
        const std::string path = LTansiText(f);
        std::string detail;
        switch (LTinstalledFileState(path.c_str(), &detail)) {
        case LTFILE_MISSING:
            // The help file and the renderers are not every driver's.
            if (f == driver || (info->pConfigFile && f == info->pConfigFile)) return "its file " + rx::ToUtf8(f) + " is missing";
            break;
        case LTFILE_CHANGED:
            return "its file " + rx::ToUtf8(f) + " was changed since its installation (" + detail + ")";
        default: break;
        }
    }
    return {};
}

bool WholeDriverOf(const std::u16string& printer, const std::string& binDir, std::string& error) {
    std::string damaged = DamagedDriverFile(printer);
    if (damaged.empty()) return true;
    const std::vector<uint64_t> record = DriverRecord(printer);
    const auto* info = record.empty() ? nullptr : reinterpret_cast<const DRIVER_INFO_3W*>(record.data());
    const std::u16string name = info && info->pName ? std::u16string(info->pName) : std::u16string();
    // The media's own driver is made whole as the set-up makes it whole.
    MediaDriver md;
    std::string why;
    const bool media = info && FindMediaDriver(binDir, md, why) && !name.empty() && rx::WIEquals(name, md.name) &&
                       info->cVersion == md.record->driverInfo.cVersion;
    if (media) {
        std::u16string made;
        if (!InstallDriver(binDir, made, why)) {
            // The set-up's refusal names the file, why it cannot come back
            // here and what brings it back.
            error = "the printer's driver cannot be used: " + why;
            return false;
        }
        damaged = DamagedDriverFile(printer);
        if (damaged.empty()) return true;
    }
    error = "the printer's driver " + rx::ToUtf8(name) + " is not whole (" + damaged +
            "), and none of it is loaded: install the driver again";
    return false;
}

std::string DriverLibraryProblem(const std::u16string& printer, bool installedPrinter) {
    const std::vector<uint64_t> record = DriverRecord(printer);
    if (record.empty()) return {};
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(record.data());
    std::string missing, damaged;
    for (const std::u16string& f : DriverLibraries(info)) {
        std::error_code ec;
        const std::string path = rx::MapPath(std::u16string_view(f));
        const std::string shown = rx::ToUtf8(f) + " (" + path + ")";
        if (!fs::exists(path, ec)) {
            missing += (missing.empty() ? "" : ", ") + shown;
            continue;
        }
        // A library there that the system cannot load (cut short, written
        // over): what the device context would meet.
        SetLastError(ERROR_SUCCESS);
        if (HMODULE m = LoadLibraryW(f.c_str())) {
            FreeLibrary(m);
            continue;
        }
        const DWORD why = GetLastError();
        damaged += (damaged.empty() ? "" : ", ") + shown +
                   (why == ERROR_BAD_EXE_FORMAT ? std::string(" is no library this system can load (error 193)")
                                                : " cannot be loaded: " + ErrorText(why));
    }
    if (missing.empty() && damaged.empty()) return {};
    // The print command's own printer of the same system installs the
    // driver's files again (its set-up compares them with the built ones).
    const bool nt4 = info->cVersion == 2;
    const std::string again = rx::ProgramAsTyped("rxprint") + (nt4 ? " --nt4" : "");
    std::string text = "the printer's driver " + rx::ToUtf8(info->pName ? info->pName : u"") + " is not whole: ";
    if (!missing.empty()) text += "its library " + missing + (missing.find(", ") != std::string::npos ? " are" : " is") + " missing";
    if (!missing.empty() && !damaged.empty()) text += "; ";
    if (!damaged.empty()) text += "its library " + damaged;
    text += ". Run `" + again + "` once" + std::string(installedPrinter ? " (its own printer, without --printer)" : "") +
            ": its set-up installs the driver's files again";
    return text;
}

std::string MissingDriverFiles(const std::u16string& printer) {
    const std::vector<uint64_t> record = DriverRecord(printer);
    if (record.empty()) return {};
    std::string missing;
    for (const std::u16string& f : DriverLibraries(reinterpret_cast<const DRIVER_INFO_3W*>(record.data()))) {
        std::error_code ec;
        const std::string path = rx::MapPath(std::u16string_view(f));
        if (fs::exists(path, ec)) continue;
        missing += (missing.empty() ? "" : ", ") + rx::ToUtf8(f) + " (" + path + ")";
    }
    return missing;
}

}  // namespace rxprint
