// The set-up of the state root for the print command: driver files, the
// renderer INI file, the key table of the secret-text cipher, the temporary
// folder and the printer with a file port.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

#include "rx/faults.h"
#include "rx/paths.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "rx/wstr.h"
#include "rxprint.h"
#include "settings/devmode.h"

namespace rxprint {

namespace fs = std::filesystem;

namespace {

// The key table as the package ships it (pdl/vqcmn/data/cipherkeys.txt,
// read and checked by the build, cmake/cipherkeys.cmake): rows of two
// little-endian 32-bit ids and 8 key bytes, the closing row last. The
// media's INF installs the same bytes.
constexpr uint8_t kCipherKeyRows[] =
#include "cipherkeys.inc"
    ;

// The public box user's key text as the package ships it
// (pdl/vqcmn/data/publicboxkey.txt, checked by the build likewise).
constexpr char kPublicBoxKey[] =
#include "publicboxkey.inc"
    ;

// The driver's files as the media's INF installs them: the device query
// interface RUVAQBD.DLL (the installed-options page's query of the device)
// and the print notification RUVAQPN.DLL (every job's registration) are
// bound from the driver folder; the preset setting file (RUVA620.qsf,
// RUVA610.qsf for NT 4.0) is the settings library's first entry.
constexpr const char* kDriverFiles[] = {"RUVA6G2.DLL", "RUVA5G2.DLL", "RUVAXG2.DLL", "RUVA6U2.DLL",
                                        "RUVA6T2.DLL", "VEDIZOZ.DLL", "RUVAQBD.DLL", "RUVAQPN.DLL",
                                        "RUVA620.qsf"};
// The NT 4.0 driver (--nt4), in the version-2 driver folder: the graphics
// library and the renderers are kernel images, each renderer with its
// companion; the INI file is named after the graphics library. Its
// printer-interface library binds the same device query interface and
// print notification.
constexpr const char* kNt4DriverFiles[] = {"RUVA6G1.DLL", "RUVA6U1.DLL", "RUVA5G1.DLL", "RUVAXG1.DLL",
                                           "RUVA5F1.DLL", "RUVAXF1.DLL", "RUVA6T1.DLL", "VEDIZOZ.DLL",
                                           "RUVAQBD.DLL", "RUVAQPN.DLL", "RUVA610.qsf"};
constexpr char16_t kNt4DriverFolder[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\2";

// The renderer INI file beside the graphics library. The module sections are
// keyed by driver name; the print command's driver has no model id and no
// companion modules, so they stay empty. The prompts carry their defaults so
// that they can be edited in place.
constexpr char kRendererIni[] =
    "[Model ID]\r\n"
    "[UMPD Module]\r\n"
    "[FMRC Module]\r\n"
    "[Win9x 32bit Module]\r\n"
    "[Finisher]\r\n"
    "MDupMsg1=Re-insert the sheets into Multi-purpose tray\r\n"
    "MDupTtl=Manual Duplex\r\n"
    "MDupStyle=4144\r\n"
    "[Overlays]\r\n"
    "Style1=4132\r\n"
    "Message1=Create Page Overlay ?\r\n"
    "Style2=4132\r\n"
    "Message2=Download new page overlay ?\r\n";

// One row of the REG_BINARY value: two little-endian 32-bit ids, 8 key bytes.
constexpr size_t kRowSize = 16;

bool StoreKeyTable(std::string& error) {
    static_assert(sizeof kCipherKeyRows % kRowSize == 0 && sizeof kCipherKeyRows >= kRowSize);
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\VARSEL TORDANE\\PCL\\Graphics", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) {
        error = "cannot create the registry key of the key table (" + ErrorText(static_cast<DWORD>(rc)) + ")";
        return false;
    }
    rc = RegSetValueExW(key, u"CipherKeyTable", 0, REG_BINARY, kCipherKeyRows, static_cast<DWORD>(sizeof kCipherKeyRows));
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        error = "cannot store the key table (" + ErrorText(static_cast<DWORD>(rc)) + ")";
        return false;
    }
    return true;
}

// A name beside `target` that no other run uses: runs at once on one state
// root each write their own temporary file.
fs::path TemporaryBeside(const fs::path& target) {
    std::random_device rd;
    return target.parent_path() /
           ("." + target.filename().string() + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
}

// Driver files are compared and copied a piece at a time: the largest is
// several megabytes, and the command's peak memory should be the job's.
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

// 0, or the errno of the failed write.
int WriteAll(int fd, const char* p, size_t left) {
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    return 0;
}

// Whether the file at `path` holds exactly what `src` holds (read from its
// start; src is left at an unknown offset). An unreadable file differs.
bool SameContent(const fs::path& path, int src) {
    Fd have(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat a {}, b {};
    if (have.fd < 0 || ::fstat(have.fd, &a) != 0 || ::fstat(src, &b) != 0 || a.st_size != b.st_size) return false;
    if (::lseek(src, 0, SEEK_SET) != 0) return false;
    std::vector<char> x(kPiece), y(kPiece);
    for (;;) {
        ssize_t n = ReadFull(src, x.data(), kPiece);
        ssize_t m = ReadFull(have.fd, y.data(), kPiece);
        if (n < 0 || m != n || std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) != 0) return false;
        if (n == 0) return true;
    }
}

// Writes what `fill` writes (fill(fd) answers 0 or an errno) to a temporary
// file beside `target` and renames it over `target`: a process that has the
// old file mapped keeps its image, and nobody sees a half-written file. A
// failure (a full disk, for one) removes the temporary file and keeps the
// error that happened.
template <typename Fill>
bool ReplaceWith(const fs::path& target, int mode, std::error_code& ec, Fill fill) {
    const fs::path tmp = TemporaryBeside(target);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        ec.assign(errno, std::generic_category());
        return false;
    }
    int err = fill(fd);
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(tmp.c_str());
        ec.assign(err, std::generic_category());
        return false;
    }
    return true;
}

bool ReplaceWhole(const fs::path& target, const std::string& bytes, int mode, std::error_code& ec) {
    return ReplaceWith(target, mode, ec, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
}

// Stores the shipped key text of the public box user unless the setting
// is there already (an administrator may have changed it).
bool StorePublicBoxKey(std::string& error) {
    const std::string text = kPublicBoxKey;
    if (text.empty() || text.size() > 64) {
        error = "the shipped public box key text is missing or longer than 64 characters";
        return false;
    }
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\VARSEL TORDANE\\PCL\\Graphics", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) {
        error = "cannot create the registry key of the public box key (" + ErrorText(static_cast<DWORD>(rc)) + ")";
        return false;
    }
    DWORD type = 0, cb = 0;
    rc = RegQueryValueExW(key, u"PublicBoxKey", nullptr, &type, nullptr, &cb);
    if (rc != ERROR_SUCCESS) {
        std::u16string wide = rx::FromUtf8(text);
        rc = RegSetValueExW(key, u"PublicBoxKey", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                            static_cast<DWORD>((wide.size() + 1) * sizeof(char16_t)));
    }
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        error = "cannot store the public box key (" + ErrorText(static_cast<DWORD>(rc)) + ")";
        return false;
    }
    return true;
}

bool WriteIfMissing(const fs::path& path, const char* text, std::string& error) {
    std::error_code ec;
    if (fs::exists(path, ec)) return true;
    if (!ReplaceWhole(path, text, 0644, ec)) {
        error = "cannot write " + path.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// Installs a built driver file when the installed one differs; a
// temporary file of an earlier failed run is never reused.
bool InstallDriverFile(const fs::path& from, const fs::path& to, std::string& error) {
    Fd src(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (src.fd < 0) {
        error = "cannot read " + from.string() + ": " + std::error_code(errno, std::generic_category()).message();
        return false;
    }
    if (SameContent(to, src.fd)) return true;
    bool readFailed = false;
    std::error_code ec;
    const bool ok = ReplaceWith(to, 0755, ec, [&](int fd) -> int {
        std::vector<char> piece(kPiece);
        ssize_t n = ::lseek(src.fd, 0, SEEK_SET) == 0 ? ReadFull(src.fd, piece.data(), kPiece) : -1;
        for (; n > 0; n = ReadFull(src.fd, piece.data(), kPiece))
            if (int err = WriteAll(fd, piece.data(), static_cast<size_t>(n))) return err;
        if (n == 0) return 0;
        readFailed = true;
        return errno;
    });
    if (!ok) {
        error = readFailed ? "cannot read " + from.string() + ": " + ec.message()
                           : "cannot install " + from.filename().string() + " into " + to.parent_path().string() +
                                 ": " + ec.message();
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

// Runs started at once make the printer one after the other: a run that
// finds another one making it waits until it is made (a killed run's lock
// goes with its process).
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

}  // namespace

bool SetUp(const Options& opts, const std::string& binDir, std::string& error) {
    std::error_code ec;
    const fs::path drivers =
        opts.nt4 ? fs::path(rx::MapPath(std::u16string_view(kNt4DriverFolder))) : fs::path(rx::DriverDirectory());
    fs::create_directories(drivers, ec);
    if (ec) {
        error = "cannot create the driver directory " + drivers.string() + ": " + ec.message();
        return false;
    }
    if (opts.driver.empty()) {
        std::vector<const char*> files(std::begin(kDriverFiles), std::end(kDriverFiles));
        if (opts.nt4) files.assign(std::begin(kNt4DriverFiles), std::end(kNt4DriverFiles));
        for (const char* name : files) {
            fs::path from = fs::path(binDir) / name;
            if (!fs::exists(from, ec)) {
                error = std::string("driver file ") + name + " is not built (looked in " + binDir + ")";
                return false;
            }
            if (!InstallDriverFile(from, drivers / name, error)) return false;
            // The fixed temporary name of earlier versions, left by a failed run.
            fs::remove(drivers / (std::string(name) + ".new"), ec);
        }
    }
    if (!WriteIfMissing(drivers / (opts.nt4 ? "RUVA6G1.INI" : "RUVA6G2.INI"), kRendererIni, error)) return false;
    if (!StoreKeyTable(error)) return false;
    if (!StorePublicBoxKey(error)) return false;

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

    const std::u16string driverName = opts.nt4             ? std::u16string(kNt4DriverName)
                                      : opts.driver.empty() ? std::u16string(kDriverName)
                                                            : rx::FromUtf8(opts.driver);
    const RXCOMPANIONW companions[] = {{u"RUVA5G1.DLL", u"RUVA5F1.DLL"}, {u"RUVAXG1.DLL", u"RUVAXF1.DLL"}};
    const bool added =
        !opts.driver.empty() ||
        (opts.nt4 ? RxAddPrinterDriverNt4(kNt4DriverName, u"RUVA6G1.DLL", u"RUVA6G1.PPD", u"RUVA6U1.DLL", companions, 2)
                  : RxAddPrinterDriver(kDriverName, u"RUVA6G2.DLL", u"RUVA6G2.PPD", u"RUVA6U2.DLL"));
    if (!added) {
        error = "cannot add the printer driver (" + ErrorText(GetLastError()) + ")";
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
        ClosePrinter(existing);
        if (!halfMade) return true;
        // An earlier run was stopped while it made the printer: made again.
        if (!RxDeletePrinter(printer)) {
            error = "cannot remove the printer an earlier run left half made (" + ErrorText(GetLastError()) + ")";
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

std::string MissingDriverFiles(const std::u16string& printer) {
    std::u16string name = printer;
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return {};
    DWORD need = 0;
    GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &need);
    std::vector<uint64_t> record(need / 8 + 1);
    const bool read = need && GetPrinterDriverW(h, nullptr, 3, reinterpret_cast<LPBYTE>(record.data()), need, &need);
    ClosePrinter(h);
    if (!read) return {};
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(record.data());
    if (info->pDriverPath == nullptr) return {};
    // The driver's files as the spooler lists them, and the renderers the
    // graphics library loads from its folder.
    std::vector<std::u16string> files;
    for (LPCWSTR f : {info->pDriverPath, info->pDataFile, info->pConfigFile})
        if (f != nullptr && f[0] != 0) files.emplace_back(f);
    for (LPCWSTR f = info->pDependentFiles; f != nullptr && f[0] != 0; f += std::char_traits<char16_t>::length(f) + 1)
        files.emplace_back(f);
    const std::u16string driver(info->pDriverPath);
    const std::u16string folder = driver.substr(0, driver.rfind(u'\\') + 1);
    const bool kernel = info->cVersion == 2;
    for (const char16_t* renderer : {kernel ? u"RUVA5G1.DLL" : u"RUVA5G2.DLL", kernel ? u"RUVAXG1.DLL" : u"RUVAXG2.DLL"})
        files.push_back(folder + renderer);
    // The libraries among them, which the device context loads.
    std::string missing;
    std::vector<std::u16string> told;
    for (const std::u16string& f : files) {
        if (f.size() < 4 || !rx::WIEquals(std::u16string_view(f).substr(f.size() - 4), u".DLL")) continue;
        bool again = false;
        for (const std::u16string& t : told) again = again || rx::WIEquals(t, f);
        if (again) continue;
        told.push_back(f);
        std::error_code ec;
        const std::string path = rx::MapPath(std::u16string_view(f));
        if (fs::exists(path, ec)) continue;
        missing += (missing.empty() ? "" : ", ") + rx::ToUtf8(f) + " (" + path + ")";
    }
    return missing;
}

}  // namespace rxprint
