// Internals of the spooler store: the database, the handle table and the
// jobs in progress in this process.
#pragma once

#include <unistd.h>

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rx/sqlitedb.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rx/winddiui.h"

namespace rx::spool {

// Where a job goes.
struct Port {
    enum Kind {
        File,    // a file or device file
        Tcp,     // raw TCP
        Lpr,     // RFC 1179 to host and queue
        Ipp,     // an IPP Print-Job request to url
        Server,  // the queue of the printer shared as share by the print server whose state root is path
    } kind = File;
    std::string path;  // File: the Linux path; Server: the server's state root
    bool device = false;  // File: a printer's device file, which is never made
    std::string host;  // Tcp, Lpr
    std::string service;
    std::string queue;  // Lpr: the queue; Server: the share name
    std::string url;    // Ipp
    std::string Describe() const {
        switch (kind) {
        case File: return path;
        case Tcp: return host + ":" + service;
        case Lpr: return "lpr://" + host + ":" + service + "/" + queue;
        case Ipp: return url;
        case Server: return "\\\\" + host + "\\" + queue;
        }
        return path;
    }
};

// A job spooled by a handle of this process.
struct Job {
    DWORD id = 0;
    int64_t printer = 0;
    std::string spoolPath;
    int fd = -1;                     // the spool file (read and written), locked while the job lives
    Port port;                       // the printer's port or the job's output file
    std::string document, user;      // UTF-8: the document's name and the person's, for the port's protocol
    std::atomic<uint64_t> size{0};
    std::atomic<DWORD> pages{0};
    std::atomic<bool> cancelled{false};
    std::atomic<DWORD> failure{0};   // the first write that failed, and why
    std::u16string printerName;      // as the printer was opened, for RxGetJobFailure
    bool inPage = false;

    // Why a call on a cancelled job fails: a write that failed first (the
    // driver cancels its job then) is the cause, else the cancellation.
    DWORD CancelledError() const {
        DWORD f = failure.load();
        return f ? f : ERROR_PRINT_CANCELLED;
    }

    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job() {
        if (fd >= 0) ::close(fd);
    }
};

struct Companion;

struct Handle {
    std::mutex mu;  // serialises the job calls of this handle
    // The companion route of a kernel-mode driver's output (companion.cpp);
    // set once, before the job starts.
    std::shared_ptr<Companion> companion;
    std::string root;
    int64_t printer = 0;
    DWORD access = 0;
    std::vector<BYTE> devmode;  // from OpenPrinterW's defaults; empty: the printer's
    std::shared_ptr<Job> job;
    std::u16string xcv;  // a data channel: "M:<monitor>" or "P:<port>"
    std::u16string remote;  // "\\server\share": a print server's shared printer
};

struct PrinterRow {
    int64_t id = 0;
    std::u16string name, driver, port, comment, location, share;
    std::vector<BYTE> devmode;
    DWORD attributes = 0;
};

// One driver of one environment and version; file names are bare names in
// the version folder.
struct DriverRow {
    std::u16string name, driverFile, dataFile, configFile;
    std::u16string environment = u"Windows NT x86";
    DWORD version = 3;
    std::u16string helpFile;
    std::vector<std::u16string> dependentFiles;
    std::u16string monitor, datatype, manufacturer, oemUrl, hardwareId, provider;
    uint64_t driverDate = 0, driverVersion = 0;
};

inline constexpr char kDriverColumns[] =
    "SELECT name, environment, version, driver_file, data_file, config_file, help_file, dependent_files, monitor, "
    "datatype, manufacturer, oem_url, hardware_id, provider, driver_date, driver_version FROM driver_versions ";
DriverRow ReadDriver(sql::Stmt& st);
// Stores (inserts or replaces) a driver row; runs inside the caller's write.
void StoreDriver(sql::Db& db, const DriverRow& d);

// The environments: canonical name, folder below the driver tree, versions.
struct Environment {
    const char16_t* name;
    const char* folder;
    DWORD versions[2];  // 0xFFFFFFFF: none
};
// Null for an unknown environment; an empty one is "Windows NT x86".
const Environment* FindEnvironment(std::u16string_view name);
// "C:\WINDOWS\system32\spool\drivers\<folder>" and the version folder below.
std::u16string EnvironmentDirectoryW(const Environment& env);
std::u16string VersionDirectoryW(const Environment& env, DWORD version);

class Spooler {
public:
    // Guards everything below; taken after a Handle's mu. Taken again by
    // the thread that holds it when a printer is made (MakePrinter): the
    // driver's calls into the spooler while it initialises the printer.
    std::recursive_mutex mu;

    sql::Db& Database();  // of the current state root
    // The store is opened again at its next use (RxSpoolerOpenStoreAgain),
    // unless a transaction or a job of this process is under way on it.
    void OpenAgain();
    std::string SpoolDirectory();

    std::shared_ptr<Handle> Find(HANDLE h);  // null when unknown or of another root
    HANDLE Add(std::shared_ptr<Handle> h);
    std::shared_ptr<Handle> Remove(HANDLE h);

    std::optional<PrinterRow> Printer(int64_t id);
    std::optional<PrinterRow> PrinterByName(std::u16string_view name);
    std::optional<DriverRow> Driver(std::u16string_view name);
    // The spooler service is stopped (RxSetSpoolerState): its calls fail.
    bool Stopped();

    // The installed monitors (name, environment, DLL) by folded name, with
    // the system's LPR Port monitor where it has one. The list is kept and
    // read from the store again only when the store changed since (a
    // commit here or by another process), so that the installer's repeated
    // "is this monitor installed?" costs no table read.
    using MonitorRow = std::array<std::u16string, 3>;
    const std::vector<MonitorRow>& Monitors();
    // The same in the ANSI code page `cp`.
    const std::vector<std::array<std::string, 3>>& MonitorsAnsi(UINT cp);

    void Register(const std::shared_ptr<Job>& job);
    void Unregister(DWORD id);
    std::shared_ptr<Job> Active(DWORD id);  // a job of this process in progress
    std::vector<std::shared_ptr<Job>> ActiveJobs();  // every one

private:
    void CleanUpAbandonedJobs();

    std::unique_ptr<sql::Db> db_;
    pid_t pid_ = 0;
    std::string root_;
    std::unordered_map<ULONG_PTR, std::shared_ptr<Handle>> handles_;
    std::unordered_map<DWORD, std::weak_ptr<Job>> jobs_;
    ULONG_PTR next_ = 0;
    bool monitorsRead_ = false;
    bool monitorsTcpIpPrinting_ = false;  // the list holds the LPR Port monitor of the system
    sql::Db::Version monitorsVersion_;
    std::vector<MonitorRow> monitors_;
    UINT monitorsAnsiCp_ = 0;  // 0: no ANSI form for the list held
    std::vector<std::array<std::string, 3>> monitorsAnsi_;
};

Spooler& Instance();

// The companion route (companion.cpp). Each answers false when the call is
// not routed: the handle has no companion, or this thread runs inside one of
// the companion's own calls; otherwise the call ran there and *result holds
// its answer.
bool CompanionWrite(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten, BOOL* result);
bool CompanionPage(HANDLE hPrinter, bool start, BOOL* result);
// Ends (or aborts) the companion's document before the job ends.
void CompanionEndDoc(HANDLE hPrinter, bool abort);
// Ends a document still open and unloads the companion.
void ReleaseCompanion(Handle& h);
// The companion table of a driver: (renderer image, companion) by bare
// names. Store replaces the driver's table, Delete drops it; both run inside
// the caller's write.
using CompanionTable = std::vector<std::pair<std::u16string, std::u16string>>;
void StoreCompanions(sql::Db& db, const DriverRow& d, const CompanionTable& table);
void DeleteCompanions(sql::Db& db, const DriverRow& d);
// The table the INI file of a kernel-mode driver added with AddPrinterDriver
// gives (its driver file's name with the extension "INI", in the version
// folder verDir): each key of section [UMPD Module] that names a file of the
// driver, with its value when that names another file of the driver.
CompanionTable CompanionsOfDriverIni(const std::string& verDir, const DriverRow& d);
// The version of "Windows NT x86" whose drivers run in kernel mode.
inline constexpr DWORD kKernelDriverVersion = 2;

// ---- helpers ---------------------------------------------------------------

inline constexpr DWORD kServiceStopped = 1, kServiceRunning = 4;

// The USB monitor, whose ports lead to the device files of USB printers.
inline constexpr char16_t kUsbMonitor[] = u"Dynamic Print Monitor";

// The monitors of a fresh store: name and DLL.
inline constexpr std::pair<const char*, const char*> kStandardMonitors[] = {
    {"Standard TCP/IP Port", "tcpmon.dll"},
    {"Local Port", "localspl.dll"},
    {"Dynamic Print Monitor", "usbmon.dll"},
    {"Internet Port", "inetpp.dll"},
};

inline std::u16string_view View(LPCWSTR s) {
    if (!s) return {};
    size_t n = 0;
    while (s[n]) ++n;
    return std::u16string_view(s, n);
}

// Sets the last error and answers FALSE (or 0).
inline BOOL Fail(DWORD err) {
    SetLastError(err);
    return FALSE;
}

// Runs a BOOL call; a store failure becomes FALSE with a Windows error: the
// disk is full, or the store could not be written (ERROR_WRITE_FAULT: the
// registry's own code would name the registry; rx::sql::LastFailure names
// the store's file and what went wrong).
template <class F>
BOOL Guard(F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    } catch (const sql::Error& e) {
        OutputDebugStringA(("spooler: " + std::string(e.what()) + "\n").c_str());
        return Fail(e.full() ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    } catch (const std::exception& e) {
        OutputDebugStringA(("spooler: " + std::string(e.what()) + "\n").c_str());
        return Fail(ERROR_CANTWRITE);
    }
}

template <class F>
DWORD GuardCode(F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (const sql::Error& e) {
        OutputDebugStringA(("spooler: " + std::string(e.what()) + "\n").c_str());
        return e.full() ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
    } catch (const std::exception& e) {
        OutputDebugStringA(("spooler: " + std::string(e.what()) + "\n").c_str());
        return ERROR_CANTWRITE;
    }
}

// The whole DEVMODE (public part and driver extra) as bytes, or nothing
// when its sizes are not plausible.
std::optional<std::vector<BYTE>> DevmodeBytes(const DEVMODEW* dm);

// Lays Windows info records out in a caller's buffer: the records first,
// strings and blobs after them. Run once without a buffer for the size and
// once with it to fill. Ch is char for the narrow ("A") records and
// char16_t for the wide ones.
template <class Ch>
class PackerT {
public:
    PackerT(LPBYTE buf, size_t fixed) : buf_(buf), off_(fixed) {}
    Ch* Str(std::basic_string_view<Ch> s) {
        off_ = (off_ + sizeof(Ch) - 1) & ~(sizeof(Ch) - 1);
        Ch* p = nullptr;
        if (buf_) {
            p = reinterpret_cast<Ch*>(buf_ + off_);
            std::memcpy(p, s.data(), s.size() * sizeof(Ch));
            std::memset(buf_ + off_ + s.size() * sizeof(Ch), 0, sizeof(Ch));
        }
        off_ += (s.size() + 1) * sizeof(Ch);
        return p;
    }
    // A multi-string: each item ended by a zero, the whole by one more.
    Ch* Multi(const std::vector<std::basic_string<Ch>>& items) {
        std::basic_string<Ch> all;
        for (const auto& i : items) {
            all += i;
            all.push_back(0);
        }
        return Str(all);
    }
    BYTE* Blob(const std::vector<BYTE>& b) {
        if (b.empty()) return nullptr;
        off_ = (off_ + 7) & ~size_t{7};
        BYTE* p = nullptr;
        if (buf_) {
            p = buf_ + off_;
            std::memcpy(p, b.data(), b.size());
        }
        off_ += b.size();
        return p;
    }
    size_t size() const { return off_; }

private:
    LPBYTE buf_;
    size_t off_;
};
using Packer = PackerT<char16_t>;

// Answers a sized query: fill(nullptr) gives the size, fill(buf) writes.
template <class F>
BOOL PackInto(LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded, F&& fill) {
    size_t need = fill(nullptr);
    if (need > 0xFFFFFFFFu) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    *pcbNeeded = static_cast<DWORD>(need);
    if (!buf || cbBuf < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
    fill(buf);
    return TRUE;
}

// The users' own DEVMODEs of a printer (their printing preferences), kept
// per printer and user name (GetUserNameW, without regard to case) and
// removed with the printer. Called with the spooler's mu held.
// The current user's own DEVMODE of the printer; empty when there is none.
std::vector<BYTE> UserDevmode(Spooler& sp, int64_t printer);
// Keeps it (empty: removes it); inside the caller's write. With a user
// (a name as UserDevmodes gives it, or any case of one), that user's.
void StoreUserDevmode(Spooler& sp, int64_t printer, const std::vector<BYTE>& devmode,
                      const std::u16string* user = nullptr);
// Every user's own DEVMODE of the printer, by user name (as kept: folded),
// in the order of the names.
std::vector<std::pair<std::u16string, std::vector<BYTE>>> UserDevmodes(Spooler& sp, int64_t printer);
// The DEVMODE of a level-2 record: the current user's own, when there is
// one, in place of the printer's default.
void UseUserDevmode(Spooler& sp, PrinterRow& p);

// ---- ports and delivery ----------------------------------------------------

// A port text: "host:port" (raw TCP) or a file path (Linux or Windows,
// mapped with rx::MapPath). Relative paths only when allowRelative.
std::optional<Port> ParsePort(std::u16string_view text, bool allowRelative);

// A port of a monitor: its name, the monitor's name and, for ports kept in
// the store (not the Standard TCP/IP monitor's), what the port leads to.
struct PortRow {
    std::u16string name, monitor, target;
};
// Every port of every monitor (the store's table, the registry keys of the
// Standard TCP/IP monitor and, from Windows 2000 on, the USB monitor's ports
// of the USB printers attached now). Called with the spooler's mu held.
std::vector<PortRow> ListPorts(Spooler& sp);
std::optional<PortRow> FindPort(Spooler& sp, std::u16string_view name);
bool PortInUse(Spooler& sp, std::u16string_view name);
// Inserts or replaces a port of the store's table; inside the caller's write.
void StorePort(Spooler& sp, std::u16string_view name, std::u16string_view monitor, std::u16string_view target);
// Whether a monitor of that name is installed (Spooler::Monitors).
bool MonitorInstalled(Spooler& sp, std::u16string_view monitor);

// Windows' LPR Port monitor (NT 4.0's "Microsoft TCP/IP Printing"): its
// ports "<server>:<queue>" are rows of the store's table, and the monitor
// keeps each one's server and queue under HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Control\Print\Monitors\LPR Port\Ports\<port>"
// ("Server Name", "Printer Name"); a job goes there by RFC 1179 (port 515).
// A port is the monitor's only with both: a row whose values went (with a
// registry replaced after damage) is no port of it, as on Windows, where
// the monitor lists its ports from those keys; its AddPort makes it again.
inline constexpr char16_t kLprMonitor[] = u"LPR Port";
void DeleteLprPortKey(std::u16string_view port);
bool LprPortKept(std::u16string_view port);

// A port of the Standard TCP/IP monitor, from its registry values.
std::optional<Port> MonitorPort(std::u16string_view name);
// A port a printer may use: a monitor's port or a port text of ParsePort.
// Called with the spooler's mu held.
bool KnownPort(Spooler& sp, std::u16string_view text);
// "http://..." or "https://...": a port of the Internet Port monitor.
bool IsInternetPort(std::u16string_view text);
// Where a printer's port leads: a Standard TCP/IP port (raw or LPR), a port
// of the Local Port monitor (a file, a device named in the state root's
// settings, a print server's share), a USB port (its device file), an
// Internet port, else a port text of ParsePort. Called with the spooler's mu held.
std::optional<Port> PrinterPort(Spooler& sp, std::u16string_view text);

// A local device port ("LPT1:", "COM2:"): the file the state root's
// spooler.ini names for it in [Devices], else its default device file,
// LPTn: the parallel port /dev/lp<n-1>, COMn: the serial port
// /dev/ttyS<n-1>. A file under /dev is a device, which a job is written
// into while it is there and which is never made. Nothing for another name
// that spooler.ini does not name ("FILE:" asks for a file per job).
std::optional<Port> DevicePort(std::u16string_view port);
// Whether the port is "FILE:", which takes the output file each job names.
bool AsksForFile(std::u16string_view port);
// The default device file of "LPTn:" or "COMn:"; empty for another name.
std::string DefaultDeviceFile(std::u16string_view port);
// A setting of the state root's "spooler.ini": [Devices] "LPT1:=<file>",
// [Servers] "<name>=<state root of that print server>". Empty when unset.
std::string SpoolerSetting(const char16_t* section, std::u16string_view key);
// The store of another state root (a print server's), opened on its own.
std::unique_ptr<sql::Db> OpenStore(const std::string& root);
// The printers of a store in listing order.
std::vector<PrinterRow> StorePrinters(sql::Db& db);
// "\\server\share" split into its two names; false for any other form.
bool SplitUnc(std::u16string_view text, std::u16string& server, std::u16string& share);

// The names a port's protocol gives the printer: the document's (the
// LPD job name, IPP's job-name) and the person's who printed it (the LPD
// user, IPP's requesting-user-name).
struct JobNames {
    std::string document, user;
};
// The print server's side of a job for its share (in a child process that
// has taken the server's state root).
DWORD ServerJob(const Port& port, int spoolFd, const JobNames& names);
// Whether a living process holds the spool file (locked for the life of
// its job): only that process removes it, at the end of its job.
bool SpoolFileHeld(const std::string& path);
// Sends the job's spool file (read through spoolFd, the job's own open
// descriptor, from its beginning; spoolPath names the job to the protocols
// that carry a name) to the port; ERROR_SUCCESS or a Windows error.
DWORD Deliver(const Port& port, int spoolFd, const std::string& spoolPath, const JobNames& names);
// The Windows error for a failed file call.
DWORD FileError(int err);
// Keeps, for RxGetJobFailure, that a job of this process (jobId 0: one that
// could not start) failed with error at place (RX_JOB_PLACE_*), the file path.
void NoteJobFailure(std::u16string_view printer, DWORD jobId, DWORD error, DWORD place, const std::string& path);

// ---- printer data (registry keys of the printers) ---------------------------------

// "SYSTEM\CurrentControlSet\Control\Print\Printers\<printer>[\<key>]"
// under HKEY_LOCAL_MACHINE.
std::u16string PrinterDataKey(std::u16string_view printer, std::u16string_view key);
void DeletePrinterData(std::u16string_view printer);
// Text of the narrow ("A") calls in the system's code page (empty for null).
std::u16string FromAnsi(LPCSTR s);
std::string ToAnsi(std::u16string_view w);
std::string ToAnsi(std::u16string_view w, UINT cp);  // with the code page resolved already
// Printer data kept in the spooler's own table by earlier versions move into
// the registry once, when the store is opened.
void MoveStoredPrinterData(sql::Db& db);
// A renamed printer keeps its data.
void MovePrinterData(std::u16string_view from, std::u16string_view to);
// A renamed printer that is the user's default printer stays the default,
// under its new name.
void KeepDefaultAcrossRename(std::u16string_view from, const std::u16string& to, const std::u16string& port);
// A deleted printer that was the default leaves no default behind.
void ForgetDefaultOf(std::u16string_view name);
// A printer goes in two stores: its row (and jobs, preferences) in the
// caller's write transaction of the spooler's store, its data and the
// user's default naming it in the registry once that has committed. The
// row's deletion writes the name down in the same transaction, and
// FinishDepartedPrinters, called after the commit and at every opening of
// the store, removes what the registry holds of each name written down:
// a run killed between the two never leaves a printer without its data
// nor data of a printer that is gone.
void RemovePrinterRow(sql::Db& db, const PrinterRow& p);
void FinishDepartedPrinters(sql::Db& db);
// The printer's port and driver, kept beside its data in the registry
// ("Port", "Printer Driver" under its key, as Windows keeps them) whenever
// the store adds or changes the printer and at every opening of the store:
// what the spooler's store held of its printers is known when the store
// itself is lost (rx::detail::NoteStoreLoss names each printer that went).
// Written only when they differ; a write that fails is made at the next
// opening.
void RecordPrinterPlace(const PrinterRow& p);

// ---- the printer-interface library -----------------------------------------------

// Calls DrvPrinterEvent of the driver's configuration file (loaded from the
// driver directory by file name); TRUE when the library has no such entry.
BOOL SendPrinterEvent(std::u16string_view printerName, std::u16string_view configFile, int event);
// The driver's own DEVMODE for a printer, through DrvConvertDevMode of its
// configuration file: the driver's default (CDM_DRIVER_DEFAULT) when `in`
// is null; `in` itself when it is of the driver's version and size; else
// `in` converted into the driver's default (CDM_CONVERT). nullopt when the
// library has no such entry or the driver refuses: the caller keeps what
// it has. Called without the spooler's mu, or by the thread that holds it
// (the driver opens the printer).
std::optional<std::vector<BYTE>> DriverDevmode(std::u16string_view printerName, std::u16string_view configFile,
                                               const DEVMODEW* in);
// Stores the DEVMODE of a printer added without one: the driver's default
// (nothing when the driver gives none). ERROR_SUCCESS, or why the store did
// not take it (ERROR_DISK_FULL on a full disk).
DWORD StoreDriverDefaultDevmode(std::u16string_view printerName, std::u16string_view configFile);
// Adds or changes a printer and makes it whole as one transaction of the
// store, held (with the spooler's mu) across the driver's initialisation
// of a new printer and the storing of its default DEVMODE, so that no other
// process ever sees it half made. `row` writes the printer's row inside
// the transaction: it answers ERROR_SUCCESS, or why it did not (the call
// then fails with nothing changed), and sets whether the printer is new
// and its driver's configuration file. `storeDefault`: the printer takes
// its driver's default DEVMODE. `opened`, when given, gets a handle of the
// printer with all access. ERROR_SUCCESS, or why the printer was not made
// (nothing of it stays).
DWORD MakePrinter(std::u16string_view name, const std::function<DWORD(bool& added, std::u16string& configFile)>& row,
                  bool storeDefault, HANDLE* opened);

// ---- jobs --------------------------------------------------------------------

// Ends the handle's job: delivers it unless it was cancelled. Called with
// the handle's mu held and without the spooler's.
BOOL FinishJob(Handle& h);
// Drops the handle's job without delivering anything (AbortPrinter, a
// handle closed after the state root moved).
void DiscardJob(Handle& h, bool record);

}  // namespace rx::spool
