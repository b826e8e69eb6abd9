#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/process.h"
#include "rx/wstr.h"
#include "spooler.h"

namespace rx::spool {
namespace {

// "drivers" is the table of stores made before drivers had environments and
// versions; its rows move into driver_versions as "Windows NT x86" 3. (The
// WHERE keeps SQLite from emptying the table by rewriting it: opening a
// store writes nothing when nothing is to change, so that a full disk still
// lets it be read.)
constexpr char kSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS drivers(
  folded TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  driver_file TEXT NOT NULL,
  data_file TEXT NOT NULL,
  config_file TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS driver_versions(
  folded TEXT NOT NULL,
  environment TEXT NOT NULL,
  version INTEGER NOT NULL,
  name TEXT NOT NULL,
  driver_file TEXT NOT NULL,
  data_file TEXT NOT NULL,
  config_file TEXT NOT NULL,
  help_file TEXT NOT NULL DEFAULT '',
  dependent_files TEXT NOT NULL DEFAULT '',
  monitor TEXT NOT NULL DEFAULT '',
  datatype TEXT NOT NULL DEFAULT '',
  manufacturer TEXT NOT NULL DEFAULT '',
  oem_url TEXT NOT NULL DEFAULT '',
  hardware_id TEXT NOT NULL DEFAULT '',
  provider TEXT NOT NULL DEFAULT '',
  driver_date INTEGER NOT NULL DEFAULT 0,
  driver_version INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(folded, environment, version)) WITHOUT ROWID;
INSERT OR IGNORE INTO driver_versions(folded, environment, version, name, driver_file, data_file, config_file)
  SELECT folded, 'Windows NT x86', 3, name, driver_file, data_file, config_file FROM drivers;
DELETE FROM drivers WHERE rowid IS NOT NULL;
CREATE TABLE IF NOT EXISTS driver_companions(
  folded TEXT NOT NULL,
  environment TEXT NOT NULL,
  version INTEGER NOT NULL,
  renderer_folded TEXT NOT NULL,
  companion TEXT NOT NULL,
  PRIMARY KEY(folded, environment, version, renderer_folded)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS monitors(
  folded TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  environment TEXT NOT NULL,
  dll TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS print_processors(
  folded TEXT NOT NULL,
  environment TEXT NOT NULL,
  name TEXT NOT NULL,
  dll TEXT NOT NULL,
  PRIMARY KEY(folded, environment)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS printers(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  folded TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  driver TEXT NOT NULL,
  port TEXT NOT NULL,
  devmode BLOB,
  attributes INTEGER NOT NULL DEFAULT 64,
  comment TEXT NOT NULL DEFAULT '',
  location TEXT NOT NULL DEFAULT '',
  last_target TEXT,
  last_bytes INTEGER);
CREATE TABLE IF NOT EXISTS printer_data(
  printer INTEGER NOT NULL REFERENCES printers(id) ON DELETE CASCADE,
  key_folded TEXT NOT NULL,
  key TEXT NOT NULL,
  folded TEXT NOT NULL,
  name TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(printer, key_folded, folded)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS user_devmodes(
  printer INTEGER NOT NULL REFERENCES printers(id) ON DELETE CASCADE,
  user TEXT NOT NULL,
  devmode BLOB NOT NULL,
  PRIMARY KEY(printer, user)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS jobs(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  printer INTEGER NOT NULL REFERENCES printers(id) ON DELETE CASCADE,
  document TEXT NOT NULL,
  user TEXT NOT NULL,
  machine TEXT NOT NULL,
  datatype TEXT NOT NULL,
  target TEXT NOT NULL,
  status INTEGER NOT NULL,
  pages INTEGER NOT NULL DEFAULT 0,
  printed INTEGER NOT NULL DEFAULT 0,
  size INTEGER NOT NULL DEFAULT 0,
  spool TEXT NOT NULL,
  submitted INTEGER NOT NULL,
  devmode BLOB,
  priority INTEGER NOT NULL DEFAULT 1,
  finished INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS jobs_printer ON jobs(printer, finished);
CREATE TABLE IF NOT EXISTS ports(
  folded TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  monitor TEXT NOT NULL,
  target TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS service(
  name TEXT PRIMARY KEY,
  state INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS departed_printers(
  folded TEXT PRIMARY KEY,
  name TEXT NOT NULL);
)sql";

// What a store gets once, on its first opening by a build that has ports and
// shares: the standard monitors and the ports of "Local Port", and the share
// name of the printers.
void Upgrade(sql::Db& db) {
    int64_t version = 0;
    {
        sql::Stmt v(db, "PRAGMA user_version");
        if (v.Step()) version = v.Int(0);
    }
    if (version >= 2) return;
    // The process that stopped the spooler: a stopped spooler does not
    // outlive it.
    auto addOwner = [&] {
        bool ownerColumn = false;
        {
            sql::Stmt cols(db, "PRAGMA table_info(service)");
            while (cols.Step())
                if (cols.Text(1) == "owner") ownerColumn = true;
        }
        if (!ownerColumn) db.Exec("ALTER TABLE service ADD COLUMN owner TEXT NOT NULL DEFAULT ''");
        db.Exec("PRAGMA user_version = 2");
    };
    if (version == 1) {
        db.Write(addOwner);
        return;
    }
    db.Write([&] {
        bool shareColumn = false;
        {
            sql::Stmt cols(db, "PRAGMA table_info(printers)");
            while (cols.Step())
                if (cols.Text(1) == "share_name") shareColumn = true;
        }
        if (!shareColumn) db.Exec("ALTER TABLE printers ADD COLUMN share_name TEXT NOT NULL DEFAULT ''");
        sql::Stmt m(db, "INSERT OR IGNORE INTO monitors(folded, name, environment, dll) VALUES(?, ?, 'Windows NT x86', ?)");
        for (const auto& [name, dll] : kStandardMonitors) {
            m.Bind(1, sql::Fold(FromUtf8(name))).Bind(2, name).Bind(3, dll).Run();
        }
        sql::Stmt p(db, "INSERT OR IGNORE INTO ports(folded, name, monitor) VALUES(?, ?, 'Local Port')");
        for (const char* port : {"LPT1:", "LPT2:", "LPT3:", "COM1:", "COM2:", "FILE:"}) {
            p.Bind(1, sql::Fold(FromUtf8(port))).Bind(2, port).Run();
        }
        addOwner();
    });
}

constexpr ULONG_PTR kFirstHandle = 0x50000000u;

// A stored DEVMODE is handed out only when it is whole: its header reaches
// dmFields and the row holds the dmSize + dmDriverExtra bytes it declares.
// A damaged row reads as none, so the printer's default (or the driver's)
// is used and no reader runs past the bytes that are there.
std::vector<BYTE> WholeDevmode(std::vector<BYTE> blob) {
    constexpr size_t kHeader = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
    if (blob.size() < kHeader) return {};
    WORD size = 0, extra = 0;
    std::memcpy(&size, blob.data() + offsetof(DEVMODEW, dmSize), sizeof size);
    std::memcpy(&extra, blob.data() + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
    if (size < kHeader || size_t{size} + extra > blob.size()) return {};
    return blob;
}

PrinterRow ReadPrinter(sql::Stmt& st) {
    PrinterRow p;
    p.id = st.Int(0);
    p.name = FromUtf8(st.Text(1));
    p.driver = FromUtf8(st.Text(2));
    p.port = FromUtf8(st.Text(3));
    p.devmode = WholeDevmode(st.Blob(4));
    p.attributes = static_cast<DWORD>(st.Int(5));
    p.comment = FromUtf8(st.Text(6));
    p.location = FromUtf8(st.Text(7));
    p.share = FromUtf8(st.Text(8));
    return p;
}

constexpr char kPrinterColumns[] = "SELECT id, name, driver, port, devmode, attributes, comment, location, share_name FROM printers ";

}  // namespace

sql::Db& Spooler::Database() {
    std::string root = StateRoot();
    if (db_ && pid_ != sql::ProcessId()) sql::Abandon(std::move(db_));  // inherited over fork()
    if (!db_ || root != root_) {
        db_.reset();
        pid_ = sql::ProcessId();
        root_ = root;
        db_ = std::make_unique<sql::Db>(StatePath("spooler/spooler.db"), kSchema);
        // A store whose set-up did not go through (a full disk under its
        // upgrade) is not kept: each later call tries again and fails as
        // this one did, not on a store without its newer columns.
        try {
            Upgrade(*db_);
            MoveStoredPrinterData(*db_);
            FinishDepartedPrinters(*db_);
            CleanUpAbandonedJobs();
            for (const PrinterRow& p : StorePrinters(*db_)) RecordPrinterPlace(p);
        } catch (...) {
            db_.reset();
            throw;
        }
    }
    return *db_;
}

// A job's spool file is locked by the process that writes and delivers it
// for as long as the job lives. A spool file nobody locks belongs to a job
// that ended, or to a process that died (killed during a job): the file
// goes, and a job row it leaves unfinished is marked failed and deleted.
// This runs inside a write transaction: a living process creates and locks
// its spool file inside the transaction that adds the job's row, so it is
// never caught between the two.
void Spooler::CleanUpAbandonedJobs() {
    const std::string dir = SpoolDirectory();
    db_->Write([&] {
        std::vector<std::pair<int64_t, std::string>> open;
        {
            sql::Stmt st(*db_, "SELECT id, spool FROM jobs WHERE finished = 0");
            while (st.Step()) open.emplace_back(st.Int(0), st.Text(1));
        }
        auto unowned = [](const std::string& path) {
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) return errno == ENOENT;
            ::close(fd);
            return !SpoolFileHeld(path);
        };
        sql::Stmt mark(*db_, "UPDATE jobs SET status = ?, finished = 1 WHERE id = ?");
        for (const auto& [id, spool] : open) {
            if (!spool.empty() && !unowned(spool)) continue;
            if (!spool.empty()) ::unlink(spool.c_str());
            mark.Bind(1, JOB_STATUS_ERROR | JOB_STATUS_DELETED).Bind(2, id).Run();
        }
        // Files of jobs that ended (earlier versions kept the file of a
        // failed delivery) and files without a row (their process died
        // before the row was kept).
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d)) {
                std::string name = e->d_name;
                if (name.size() < 5 || name.compare(name.size() - 4, 4, ".SPL") != 0) continue;
                std::string path = dir + "/" + name;
                if (unowned(path)) ::unlink(path.c_str());
            }
            ::closedir(d);
        }
    });
}

bool SpoolFileHeld(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

std::string Spooler::SpoolDirectory() {
    std::string marker = StatePath("spooler/spool/.");  // creates the folder
    return marker.substr(0, marker.size() - 2);
}

std::shared_ptr<Handle> Spooler::Find(HANDLE h) {
    Database();  // follows a change of the state root
    auto it = handles_.find(reinterpret_cast<ULONG_PTR>(h));
    if (it == handles_.end() || it->second->root != root_) return nullptr;
    return it->second;
}

HANDLE Spooler::Add(std::shared_ptr<Handle> h) {
    h->root = root_;
    ULONG_PTR v = kFirstHandle + 4 * next_++;
    handles_[v] = std::move(h);
    return reinterpret_cast<HANDLE>(v);
}

std::shared_ptr<Handle> Spooler::Remove(HANDLE h) {
    auto it = handles_.find(reinterpret_cast<ULONG_PTR>(h));
    if (it == handles_.end()) return nullptr;
    auto p = it->second;
    handles_.erase(it);
    return p;
}

std::optional<PrinterRow> Spooler::Printer(int64_t id) {
    sql::Stmt st(Database(), (std::string(kPrinterColumns) + "WHERE id = ?").c_str());
    st.Bind(1, id);
    if (!st.Step()) return std::nullopt;
    return ReadPrinter(st);
}

std::optional<PrinterRow> Spooler::PrinterByName(std::u16string_view name) {
    sql::Stmt st(Database(), (std::string(kPrinterColumns) + "WHERE folded = ?").c_str());
    st.Bind(1, sql::Fold(name));
    if (!st.Step()) return std::nullopt;
    return ReadPrinter(st);
}

DriverRow ReadDriver(sql::Stmt& st) {
    DriverRow d;
    d.name = FromUtf8(st.Text(0));
    d.environment = FromUtf8(st.Text(1));
    d.version = static_cast<DWORD>(st.Int(2));
    d.driverFile = FromUtf8(st.Text(3));
    d.dataFile = FromUtf8(st.Text(4));
    d.configFile = FromUtf8(st.Text(5));
    d.helpFile = FromUtf8(st.Text(6));
    std::u16string deps = FromUtf8(st.Text(7));
    for (size_t start = 0; start < deps.size();) {
        size_t nl = deps.find(u'\n', start);
        if (nl == std::u16string::npos) nl = deps.size();
        if (nl > start) d.dependentFiles.push_back(deps.substr(start, nl - start));
        start = nl + 1;
    }
    d.monitor = FromUtf8(st.Text(8));
    d.datatype = FromUtf8(st.Text(9));
    d.manufacturer = FromUtf8(st.Text(10));
    d.oemUrl = FromUtf8(st.Text(11));
    d.hardwareId = FromUtf8(st.Text(12));
    d.provider = FromUtf8(st.Text(13));
    d.driverDate = static_cast<uint64_t>(st.Int(14));
    d.driverVersion = static_cast<uint64_t>(st.Int(15));
    return d;
}

std::optional<DriverRow> Spooler::Driver(std::u16string_view name) {
    // The printers of this spooler run drivers of "Windows NT x86", the
    // newest version the system runs first: Windows NT 4.0 runs the
    // kernel-mode drivers (version 2) alone, so that a process of an NT 4.0
    // profile (rxprint --nt4) prints on the NT 4.0 driver of a name that
    // has a 2000/XP driver beside it, as a client driver.
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    const bool nt4 = GetVersionExW(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion == 4;
    sql::Stmt st(Database(), (std::string(kDriverColumns) + "WHERE folded = ? AND environment = 'Windows NT x86' " +
                              (nt4 ? "AND version <= 2 " : "") + "ORDER BY version DESC")
                                 .c_str());
    st.Bind(1, sql::Fold(name));
    if (!st.Step()) return std::nullopt;
    return ReadDriver(st);
}

// Stopped by a process that still runs: the service control manager starts
// a spooler again whose stopper ended (killed in the middle of an
// uninstall, say) rather than leave every later call failing.
bool Spooler::Stopped() {
    sql::Stmt st(Database(), "SELECT state, owner FROM service WHERE name = 'Spooler'");
    return st.Step() && st.Int(0) == kServiceStopped && rx::ProcessMarkAlive(st.Text(1));
}

namespace {

// The user whose own DEVMODEs are read and kept (GetUserNameW), folded.
std::string UserKey() {
    WCHAR name[257] = {};
    DWORD n = 257;
    return GetUserNameW(name, &n) ? sql::Fold(View(name)) : std::string();
}

}  // namespace

std::vector<BYTE> UserDevmode(Spooler& sp, int64_t printer) {
    sql::Stmt st(sp.Database(), "SELECT devmode FROM user_devmodes WHERE printer = ? AND user = ?");
    st.Bind(1, printer).Bind(2, UserKey());
    return st.Step() ? WholeDevmode(st.Blob(0)) : std::vector<BYTE>();
}

void StoreUserDevmode(Spooler& sp, int64_t printer, const std::vector<BYTE>& devmode, const std::u16string* user) {
    const std::string key = user ? sql::Fold(*user) : UserKey();
    if (devmode.empty()) {
        sql::Stmt st(sp.Database(), "DELETE FROM user_devmodes WHERE printer = ? AND user = ?");
        st.Bind(1, printer).Bind(2, key).Run();
        return;
    }
    sql::Stmt st(sp.Database(),
                 "INSERT INTO user_devmodes(printer, user, devmode) VALUES(?, ?, ?) "
                 "ON CONFLICT(printer, user) DO UPDATE SET devmode = excluded.devmode");
    st.Bind(1, printer).Bind(2, key).BindBlob(3, devmode.data(), devmode.size()).Run();
}

std::vector<std::pair<std::u16string, std::vector<BYTE>>> UserDevmodes(Spooler& sp, int64_t printer) {
    std::vector<std::pair<std::u16string, std::vector<BYTE>>> out;
    sql::Stmt st(sp.Database(), "SELECT user, devmode FROM user_devmodes WHERE printer = ? ORDER BY user");
    st.Bind(1, printer);
    while (st.Step()) {
        std::vector<BYTE> dm = WholeDevmode(st.Blob(1));
        if (!dm.empty() && !st.Text(0).empty()) out.emplace_back(FromUtf8(st.Text(0)), std::move(dm));
    }
    return out;
}

void UseUserDevmode(Spooler& sp, PrinterRow& p) {
    std::vector<BYTE> own = UserDevmode(sp, p.id);
    if (!own.empty()) p.devmode = std::move(own);
}

std::unique_ptr<sql::Db> OpenStore(const std::string& root) {
    std::error_code ec;
    std::filesystem::create_directories(root + "/spooler", ec);
    auto db = std::make_unique<sql::Db>(root + "/spooler/spooler.db", kSchema);
    Upgrade(*db);
    return db;
}

std::vector<PrinterRow> StorePrinters(sql::Db& db) {
    std::vector<PrinterRow> out;
    sql::Stmt st(db, (std::string(kPrinterColumns) + "ORDER BY id").c_str());
    while (st.Step()) out.push_back(ReadPrinter(st));
    return out;
}

bool SplitUnc(std::u16string_view text, std::u16string& server, std::u16string& share) {
    if (text.size() < 5 || text[0] != u'\\' || text[1] != u'\\') return false;
    size_t sep = text.find(u'\\', 2);
    if (sep == std::u16string_view::npos || sep == 2 || sep + 1 >= text.size()) return false;
    server = std::u16string(text.substr(2, sep - 2));
    share = std::u16string(text.substr(sep + 1));
    return share.find(u'\\') == std::u16string::npos;
}

void Spooler::Register(const std::shared_ptr<Job>& job) { jobs_[job->id] = job; }

void Spooler::Unregister(DWORD id) { jobs_.erase(id); }

std::shared_ptr<Job> Spooler::Active(DWORD id) {
    auto it = jobs_.find(id);
    return it == jobs_.end() ? nullptr : it->second.lock();
}

std::vector<std::shared_ptr<Job>> Spooler::ActiveJobs() {
    std::vector<std::shared_ptr<Job>> jobs;
    for (const auto& [id, weak] : jobs_)
        if (auto job = weak.lock()) jobs.push_back(std::move(job));
    return jobs;
}

void Spooler::OpenAgain() {
    if (!db_ || !sqlite3_get_autocommit(db_->get())) return;
    for (const auto& [id, job] : jobs_)
        if (!job.expired()) return;
    db_.reset();
}

Spooler& Instance() {
    static Spooler s;
    return s;
}

std::optional<std::vector<BYTE>> DevmodeBytes(const DEVMODEW* dm) {
    if (!dm) return std::vector<BYTE>();
    // The public part must reach at least dmFields; both sizes are WORDs.
    if (dm->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return std::nullopt;
    size_t total = size_t{dm->dmSize} + dm->dmDriverExtra;
    const BYTE* p = reinterpret_cast<const BYTE*>(dm);
    return std::vector<BYTE>(p, p + total);
}

}  // namespace rx::spool
