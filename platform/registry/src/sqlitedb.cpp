#include "rx/sqlitedb.h"

#include "records.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>

#include "rx/faults.h"
#include "rx/folderlock.h"
#include "rx/losses.h"
#include "rx/process.h"

namespace rx::sql {
namespace {

constexpr int kBusyTimeoutMs = 30000;

std::mutex g_failureMu;
std::string g_failure;

// The error, named after the database file it met, kept as the process's
// last store failure and thrown.
[[noreturn]] void Throw(int rc, const std::string& msg) {
    {
        std::lock_guard<std::mutex> lock(g_failureMu);
        g_failure = msg;
    }
    throw Error(rc, msg);
}

// Whether a file call of SQLite on this thread found the disk full since
// the step began (FaultFile below notes it as the call returns, before
// anything else can change errno): SQLite itself names only a failed write
// of a page so; growing the shared-memory index ("-shm") or truncating
// meets a full disk as a plain I/O error.
thread_local bool t_noSpace = false;

bool NoSpace(int err) { return err == ENOSPC || err == EDQUOT; }

// A step's result code: a file call that found no room makes it SQLITE_FULL.
int FullWhenNoSpace(sqlite3* db, int rc) {
    const int primary = rc & 0xff;
    if (primary != SQLITE_IOERR && primary != SQLITE_FULL && primary != SQLITE_CANTOPEN) return rc;
    if (t_noSpace || (db && NoSpace(sqlite3_system_errno(db)))) return SQLITE_FULL;
    return rc;
}

// A new step of SQLite begins: what an earlier one met is forgotten.
void BeginStep() { t_noSpace = false; }

[[noreturn]] void Fail(sqlite3* db, int rc, std::string_view what) {
    // A write that found no room is reported as such, whatever step of
    // SQLite met it.
    rc = FullWhenNoSpace(db, rc);
    std::string msg;
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (file && *file) msg = std::string(file) + ": ";
    msg += what;
    msg += ": ";
    msg += (rc & 0xff) == SQLITE_FULL ? sqlite3_errstr(SQLITE_FULL) : db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    Throw(rc, msg);
}

#ifndef NDEBUG
// A write on a connection that still reads (a statement stepped and not yet
// finished or reset) outside a transaction must take the write lock over
// its read: SQLite then never waits for another writer (its busy handler
// is not called) and fails at once with SQLITE_BUSY, or SQLITE_BUSY_SNAPSHOT
// when another process wrote since the read began. Such code fails only now
// and then, under load; the test build refuses it every time. Reads belong
// before the write or inside its transaction (Db::Write).
void RefuseWriteOverRead(sqlite3* db, sqlite3_stmt* writing, const char* what) {
    if (!sqlite3_get_autocommit(db)) return;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
        if (s == writing || !sqlite3_stmt_busy(s)) continue;
        const char* file = sqlite3_db_filename(db, "main");
        Throw(SQLITE_MISUSE, std::string(file ? file : "") + ": " + what + " while \"" + sqlite3_sql(s) +
                                 "\" still reads: finish every read before a write, or read inside the write's "
                                 "transaction");
    }
}
#endif

// Statements that take the write lock outside the busy handler's reach
// (journal mode switch on a fresh file) are retried here for a while.
void ExecRetrying(sqlite3* db, const char* sql) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        BeginStep();
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) return;
        if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) Fail(db, rc, sql);
        if (std::chrono::steady_clock::now() > deadline) Fail(db, rc, sql);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::mutex g_damageMu;
std::string g_damage;
std::vector<Replacement> g_damages;

void KeepDamage(const std::string& text, const std::string& path, const std::string& aside) {
    std::lock_guard<std::mutex> lock(g_damageMu);
    g_damage = text;
    g_damages.push_back({path, aside, text});
}

std::string NoteOf(const std::string& store) { return store + ".replaced"; }

// A one-line note beside a store, written whole or not at all as
// "<file>.new-<mark>-1", which a writer killed before its rename leaves to
// the next open's sweep (RemoveAbandonedMakings); with `durable` its bytes
// and its name are on the disk when it returns true.
bool WriteNote(const std::string& file, const std::string& line, bool durable) {
    const std::string tmp = file + ".new-" + rx::ProcessMark() + "-1";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (f == nullptr) return false;
    bool written = std::fprintf(f, "%s\n", line.c_str()) > 0;
    if (durable) written = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0 && written;
    if (std::fclose(f) == 0 && written && ::rename(tmp.c_str(), file.c_str()) == 0) {
        if (durable) rx::records::SyncFolderOf(file);
        return true;
    }
    ::unlink(tmp.c_str());
    return false;
}

// The first line of a note (WriteNote), without its end; empty when there
// is none. *there says whether the file could be opened.
std::string ReadNote(const std::string& file, bool* there = nullptr) {
    FILE* f = std::fopen(file.c_str(), "r");
    if (there) *there = f != nullptr;
    if (f == nullptr) return {};
    char line[4096] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    std::string text = read ? line : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The note beside a store moved aside.
bool NoteReplacement(const std::string& store, const std::string& aside) {
    return WriteNote(NoteOf(store), aside, false);
}

bool IsDamage(int rc) {
    rc &= 0xff;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

// A name beside `path` that no file has yet: "<path>.<kind>-<time>[-n]".
std::string AsideName(const std::string& path, const char* kind = "damaged") {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string base = path + "." + kind + "-" + stamp;
    std::string name = base;
    struct stat st {};
    for (int n = 2; ::lstat(name.c_str(), &st) == 0; ++n) name = base + "-" + std::to_string(n);
    return name;
}

// Whether the damaged database the last Damaged() of this thread met is no
// longer at its place (moved aside by it, or by another process that
// found it first): the open may then go on with a new one.
thread_local bool t_damagedGone = false;

// The makers of the databases of a folder take turns (a lock on the
// folder): a database put in place (CreateFresh) and one set aside
// (Damaged).
rx::FolderLock MakersTurn(const std::string& path) { return rx::FolderLock(rx::FolderOf(path)); }

// The mark of a setting aside not finished yet (BeginSettingAside).
std::string SettingAsideOf(const std::string& store) { return store + ".setting-aside"; }

// A store that is not there while something shows it was: the record of
// the stores made names it (rx::detail::StoreMade, written as it was put in
// place), or what only a store leaves behind is still beside it, its
// write-ahead log and shared-memory index, which stay after its last close
// (Db::Open) and go only with it (set aside with a damaged one, removed
// before a new one is put in place; a store made before the record was
// kept is known by them alone). It was removed, by a person or a program,
// alone, with its log and index or with its whole folder, and everything
// it held went with it: noted as a damaged store's loss is (the note
// beside it, the record of what went), under a mark that names no file
// ("<store>.missing-<time>", FoundMissing), and told by this process
// (DamagesMet). A store set aside as damaged is no longer in the record
// (Damaged), and a state root where it was never made has neither: they
// are not told. Called in the makers' turn, before the new one is put in
// place.
void NoteIfRemoved(const std::string& path) {
    // A setting aside not finished yet explains it (FinishSettingAside).
    if (::access(SettingAsideOf(path).c_str(), F_OK) == 0) return;
    bool left = false;
    for (const char* extra : {"-wal", "-shm"}) left = left || ::access((path + extra).c_str(), F_OK) == 0;
    if (!left && !rx::detail::StoreMade(path)) return;
    const std::string mark = AsideName(path, "missing");
    NoteReplacement(path, mark);
    rx::detail::NoteStoreLoss(path, mark, rx::StoreMaking(path));
    KeepDamage(path + " is missing: it was removed (" +
                   (left ? std::string("the write-ahead log and index it leaves are still there")
                         : std::string("the state root's record of the stores made names it")) +
                   "), and a new, empty one took its place; set-up steps must be run again. To recover the old "
                   "contents, stop every program that uses it and copy a good backup to " + path + ".",
               path, mark);
}

// A damaged store is set aside in steps: the file itself, then its log
// and index, the note beside it, the record of what went, and the record
// of the stores made forgetting it. The name it goes to (and the making of
// the store, as the record of the stores made names it) is written first,
// whole or not at all, into "<store>.setting-aside" and removed only once
// every step is done: a process stopped between the steps, or a step that
// failed (a record that could not be written), leaves them for the next
// open to finish (FinishSettingAside), and the store is told as the
// damaged store it was, with its copy, never as a store removed. Until the
// file itself went, nothing was done: a log or index that cannot follow it
// puts it back.

bool BeginSettingAside(const std::string& store, const std::string& aside, const std::string& making) {
    return WriteNote(SettingAsideOf(store), aside + "\n" + making, true);
}

// The mark's lines: the copy's name, and the making of the store set aside
// (empty in a mark of an earlier version, or of a store never named).
struct SettingAside {
    bool there = false;
    std::string aside, making;
};
SettingAside ReadSettingAside(const std::string& store) {
    SettingAside m;
    FILE* f = std::fopen(SettingAsideOf(store).c_str(), "re");
    m.there = f != nullptr;
    if (f == nullptr) return m;
    char line[4096] = {};
    for (std::string* field : {&m.aside, &m.making}) {
        if (std::fgets(line, sizeof line, f) == nullptr) break;
        *field = line;
        while (!field->empty() && (field->back() == '\n' || field->back() == '\r')) field->pop_back();
    }
    std::fclose(f);
    return m;
}

// The copies this process set aside whose records it could not all write:
// told by it as they were, finished by a later process (not by this one
// again, which would tell them twice).
std::mutex g_leftMu;
std::vector<std::string> g_leftUnfinished;
bool LeftUnfinishedHere(const std::string& aside) {
    std::lock_guard<std::mutex> lock(g_leftMu);
    return std::count(g_leftUnfinished.begin(), g_leftUnfinished.end(), aside) > 0;
}

std::string Reason(int err) { return std::strerror(err); }

// The log and index of the store still at its place follow its copy (when
// no store is at its place, whose own they would be otherwise); false,
// with what failed in *why, when one cannot be moved.
bool MoveLogAndIndex(const std::string& path, const std::string& aside, std::string* why) {
    for (const char* extra : {"-wal", "-shm"}) {
        const std::string from = path + extra, to = aside + extra;
        if (::access(from.c_str(), F_OK) != 0) continue;
        if (::rename(from.c_str(), to.c_str()) != 0) {
            *why = "moving " + from + " to " + to + " failed: " + Reason(errno);
            return false;
        }
    }
    return true;
}

// The steps after the file and its log and index went aside: the note
// beside it, what went, and the record of the stores made forgets the
// making set aside (not one made since in its place). The mark goes only
// when each is written; false, with the record that could not be written
// and the system's reason in *why, when one is not.
bool RecordSetAside(const std::string& path, const std::string& aside, const std::string& making, std::string* why) {
    if (!NoteReplacement(path, aside)) {
        *why = "the note " + NoteOf(path) + " could not be written: " + Reason(errno);
        return false;
    }
    if (!rx::detail::NoteStoreLoss(path, aside, making)) {
        *why = "the record of what went " + rx::LossRecordPath() + " could not be written: " + Reason(errno);
        return false;
    }
    if (making.empty() || rx::StoreMaking(path) == making) {
        if (!rx::detail::ForgetStoreMade(path)) {
            *why = "the record of the stores made could not be written: " + Reason(errno);
            return false;
        }
    }
    // A mark that stays (its removal refused) is finished by the next open
    // without a word: what went is in the record already.
    if (::unlink(SettingAsideOf(path).c_str()) != 0 && errno != ENOENT) ::unlink(SettingAsideOf(path).c_str());
    return true;
}

// Whether the record of what went holds the loss of the store set aside as
// `aside` already (a process stopped, or refused, only at the mark's
// removal): nothing is left to note or tell.
bool LossRecorded(const std::string& path, const std::string& aside) {
    for (const rx::records::Line& l : rx::records::Read(rx::LossRecordPath()))
        if (l.size() >= 6 && l[0] == "item" && l[4] == path && l[5] == aside) return true;
    return false;
}

// Finishes a setting aside an earlier process began (stopped, or met a
// step that failed), in the makers' turn: when its copy is there the rest
// is done and the damage told by this process; when it is not, the file
// never went and nothing was done. False, with what failed in *why, when
// the store's log and index are still at its place and cannot follow the
// copy: no new store may be put there then.
bool FinishSettingAside(const std::string& path, std::string* why = nullptr) {
    std::string failed;
    if (why == nullptr) why = &failed;
    const SettingAside mark = ReadSettingAside(path);
    if (!mark.there) return true;
    struct stat st {};
    // Only a name beside the store, as written above.
    const std::string& aside = mark.aside;
    const bool ours = aside.rfind(path + ".damaged-", 0) == 0 && aside.find('/', path.size()) == std::string::npos;
    if (!ours || ::lstat(aside.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        ::unlink(SettingAsideOf(path).c_str());
        return true;
    }
    const bool storeThere = ::lstat(path.c_str(), &st) == 0;
    if (!storeThere && !MoveLogAndIndex(path, aside, why)) return false;
    if (LeftUnfinishedHere(aside)) return true;
    if (LossRecorded(path, aside)) {
        // Stopped after what went was noted: the doors tell it from the
        // record; the record of the stores made still forgets the making
        // set aside.
        const bool forget = mark.making.empty() ? !storeThere : rx::StoreMaking(path) == mark.making;
        if (!forget || rx::detail::ForgetStoreMade(path)) ::unlink(SettingAsideOf(path).c_str());
        return true;
    }
    const bool recorded = RecordSetAside(path, aside, mark.making, why);
    std::string text = path + " was found damaged, and setting it aside was not finished before (the program "
                              "doing it stopped, or a record could not be written). It was moved to " + aside +
                       " and a new, empty one took its place; set-up steps must be run again. To recover the old "
                       "contents, stop every program that uses it and copy a good backup over " + path + ".";
    if (!recorded) {
        text += " What went with it could not be recorded (" + *why + "): it is told again at the next command.";
        std::lock_guard<std::mutex> lock(g_leftMu);
        g_leftUnfinished.push_back(aside);
    }
    KeepDamage(text, path, aside);
    return true;
}

// Moves a damaged database (with its WAL and shared-memory files) aside,
// records what happened and how to recover, and throws. The file is only
// moved when it is still the one found damaged (`inode`), so that a fresh
// database another process has just put in its place is left alone.
[[noreturn]] void Damaged(const std::string& path, ino_t inode, const std::string& why) {
    std::string aside, failed, unrecorded;
    struct stat st {};
    {
        // The file and its log go aside in the makers' turn (CreateFresh):
        // a maker never sees the file gone with its log still there, which
        // is what a store removed leaves.
        const rx::FolderLock turn = MakersTurn(path);
        std::string blocked;
        if (!FinishSettingAside(path, &blocked)) failed = blocked;
        if (failed.empty() && ::stat(path.c_str(), &st) == 0 && st.st_ino == inode) {
            std::string name = AsideName(path);
            const std::string making = rx::StoreMaking(path);
            // In the same turn: the note beside it and what went with it
            // (for every door and person to be told), then the record of
            // the stores made forgets it, so that the new one is not taken
            // for a store found missing as well. A process stopped between,
            // or a record that cannot be written, leaves the steps to the
            // next open (FinishSettingAside). A mark that cannot be written
            // (a full disk) leaves the steps as they were before marks: the
            // store still goes aside.
            const bool marked = BeginSettingAside(path, name, making);
            if (::rename(path.c_str(), name.c_str()) != 0) {
                failed = "moving it to " + name + " failed: " + Reason(errno);
                if (marked) ::unlink(SettingAsideOf(path).c_str());
            } else if (!MoveLogAndIndex(path, name, &failed)) {
                // Its log or index cannot follow it: it is put back as it
                // was (what followed first, then the file), so that it is
                // found damaged again with its newest transactions. One
                // that cannot be put back stays marked: no new store is put
                // in its place before the next open has moved them.
                bool back = true;
                for (const char* extra : {"-shm", "-wal"})
                    if (::access((name + extra).c_str(), F_OK) == 0 && ::access((path + extra).c_str(), F_OK) != 0)
                        back = ::rename((name + extra).c_str(), (path + extra).c_str()) == 0 && back;
                back = back && ::rename(name.c_str(), path.c_str()) == 0;
                if (back && marked) ::unlink(SettingAsideOf(path).c_str());
            } else {
                aside = name;
                if (!RecordSetAside(path, aside, making, &unrecorded) && marked) {
                    std::lock_guard<std::mutex> lock(g_leftMu);
                    g_leftUnfinished.push_back(aside);
                }
            }
        }
    }
    t_damagedGone = ::stat(path.c_str(), &st) == 0 ? st.st_ino != inode : errno == ENOENT;
    std::string msg = path + " is damaged (" + why + "). ";
    if (!aside.empty()) {
        msg += "It was moved to " + aside +
               " and a new, empty one took its place; set-up steps must be run again. "
               "To recover the old contents, stop every program that uses it and copy a good backup over " +
               path + ".";
        if (!unrecorded.empty())
            msg += " What went with it could not be recorded (" + unrecorded + ")" +
                   (LeftUnfinishedHere(aside) ? ": it is told again at the next command." : ".");
    } else {
        if (!failed.empty()) msg += "It could not be set aside: " + failed + ". ";
        msg += "Stop every program that uses it, then move it away (a new, empty one is made when it is next "
               "opened) or copy a good backup over it.";
    }
    KeepDamage(msg, path, aside);
    throw Error(SQLITE_CORRUPT, msg);
}

// The fault switch's full disk inside SQLite: a file system (VFS) over the
// default one whose writes fail with SQLITE_FULL once the switch's disk is
// full, so that SQLite meets the fault where it meets a real one and rolls
// the transaction back by its own rules. A write transaction (Db::Write, or
// the making of a new database) counts as one write of the switch, at its
// first page written; a transaction that changes nothing writes nothing and
// counts nothing. A checkpoint copying committed pages into the database
// counts nothing, but fails on a full disk as well (the pages stay in the
// write-ahead log).
struct FaultTransaction {
    const std::string* path = nullptr;  // the database of the open transaction
    bool counted = false;
};
thread_local FaultTransaction t_transaction;

class TransactionScope {
public:
    explicit TransactionScope(const std::string& path) : saved_(t_transaction) { t_transaction = {&path, false}; }
    ~TransactionScope() { t_transaction = saved_; }
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

private:
    FaultTransaction saved_;
};

struct FaultFile {
    sqlite3_file base;
    sqlite3_file* real;  // the default file system's file, right after this one
    bool log;            // a write-ahead log
};

sqlite3_vfs* g_realVfs = nullptr;

// Whether a write must fail as on a full disk.
bool DiskFullAt() {
    if (!rx::FaultSwitchOn()) return false;
    if (t_transaction.path && !t_transaction.counted) {
        t_transaction.counted = true;
        return rx::FaultWrite(*t_transaction.path);
    }
    return rx::FaultDiskFull();
}

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real; }

int FaultClose(sqlite3_file* f) {
    int rc = Real(f)->pMethods ? Real(f)->pMethods->xClose(Real(f)) : SQLITE_OK;
    f->pMethods = nullptr;
    return rc;
}
int FaultRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off) { return Real(f)->pMethods->xRead(Real(f), p, n, off); }
// A file call that failed for lack of room is noted for the step (errno
// is read at once, before anything else can change it).
int Noted(int rc) {
    const int primary = rc & 0xff;
    if ((primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN) && NoSpace(errno))
        t_noSpace = true;
    return rc;
}

int FaultWriteFile(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
    if (DiskFullAt()) {
        t_noSpace = true;
        return SQLITE_FULL;
    }
    return Noted(Real(f)->pMethods->xWrite(Real(f), p, n, off));
}
// A write-ahead log keeps its room: SQLite cuts it (journal_size_limit)
// once its pages are all in the database, at the last connection's close
// and after the first commit of a restarted log. Cut to nothing, it is made
// empty in place instead: its header is zeroed, which makes it a log
// without pages (the pages behind carry another log's salts and are never
// read again), so that a restored database never meets them. Cut to a
// size, it is left as it is: the pages behind the end belong to an earlier
// round of the log and are never read either (as when no limit is set).
// The next process reuses the room, so that a store can still be written
// on a disk that filled meanwhile.
int FaultTruncate(sqlite3_file* f, sqlite3_int64 size) {
    if (reinterpret_cast<FaultFile*>(f)->log) {
        sqlite3_int64 now = 0;
        if (Real(f)->pMethods->xFileSize(Real(f), &now) == SQLITE_OK && size < now) {
            if (size > 0) return SQLITE_OK;
            static const char kNoHeader[32] = {};
            if (now >= static_cast<sqlite3_int64>(sizeof kNoHeader) &&
                Real(f)->pMethods->xWrite(Real(f), kNoHeader, sizeof kNoHeader, 0) == SQLITE_OK)
                return SQLITE_OK;
        }
    }
    return Noted(Real(f)->pMethods->xTruncate(Real(f), size));
}
int FaultSync(sqlite3_file* f, int flags) { return Noted(Real(f)->pMethods->xSync(Real(f), flags)); }
int FaultFileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int FaultLock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int FaultUnlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int FaultCheckReserved(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FaultControl(sqlite3_file* f, int op, void* arg) { return Noted(Real(f)->pMethods->xFileControl(Real(f), op, arg)); }
int FaultSectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int FaultDevice(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int FaultShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** p) {
    return Noted(Real(f)->pMethods->xShmMap(Real(f), page, size, extend, p));
}
int FaultShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void FaultShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int FaultShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
int FaultFetch(sqlite3_file* f, sqlite3_int64 off, int n, void** p) {
    return Real(f)->pMethods->xFetch(Real(f), off, n, p);
}
int FaultUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), off, p); }

const sqlite3_io_methods kFaultMethods = {
    3,           FaultClose,     FaultRead,  FaultWriteFile,     FaultTruncate,   FaultSync,
    FaultFileSize, FaultLock,    FaultUnlock, FaultCheckReserved, FaultControl,   FaultSectorSize,
    FaultDevice, FaultShmMap,    FaultShmLock, FaultShmBarrier,   FaultShmUnmap,  FaultFetch,
    FaultUnfetch};

int FaultOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* ff = reinterpret_cast<FaultFile*>(f);
    ff->real = reinterpret_cast<sqlite3_file*>(ff + 1);
    ff->real->pMethods = nullptr;
    ff->log = (flags & SQLITE_OPEN_WAL) != 0;
    int rc = Noted(g_realVfs->xOpen(g_realVfs, name, ff->real, flags, outFlags));
    // The methods of a file that opened (a failed open may leave them set:
    // SQLite then closes it through them).
    f->pMethods = ff->real->pMethods ? &kFaultMethods : nullptr;
    return rc;
}

// The fault file system, made the default once; every other call goes to
// the default file system it stands over.
void InstallFaultVfs() {
    static sqlite3_vfs vfs;
    g_realVfs = sqlite3_vfs_find(nullptr);
    if (!g_realVfs || g_realVfs->iVersion < 2) return;
    vfs = *g_realVfs;
    vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + g_realVfs->szOsFile;
    vfs.zName = "rxfault";
    vfs.pNext = nullptr;
    vfs.xOpen = FaultOpen;
    sqlite3_vfs_register(&vfs, 1);
}

// SQLite's page caches grow page by page as pages are read: without this,
// every connection takes a block of twenty pages (about 87 KB) at its
// first transaction whether its database has them or not, and the
// registry's and the spooler's databases are a few pages each. Done once,
// before the library starts; where the process started SQLite already,
// that start's setting holds.
void ConfigureOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        InstallFaultVfs();
    });
}

// A new database is made as "<path>.new-<maker>-<n>" (with its "-wal",
// "-shm" or "-journal" while it is made), <maker> the making process's
// mark (ProcessMark: "<pid>.<start time>"; stores of earlier versions name
// the process id alone).
std::string NewPrefix(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return (slash == std::string::npos ? path : path.substr(slash + 1)) + ".new-";
}

// Whether the maker a temporary name carries still runs: a process id that
// is given out again to a process started later counts as ended when the
// start time is known.
bool MakerAlive(std::string_view maker) {
    const size_t dot = maker.find('.');
    const std::string pidText(maker.substr(0, dot));
    char* end = nullptr;
    const long pid = std::strtol(pidText.c_str(), &end, 10);
    if (pidText.empty() || *end || pid <= 0) return true;  // not a name this code gives: left alone
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    const bool started = dot != std::string_view::npos && dot + 1 < maker.size();
    if (started && ::access("/proc/self/stat", R_OK) == 0) return rx::ProcessMarkAlive(maker);
    return true;
}

// Removes what makers of the database at `path` that no longer run left
// beside it (killed while they made it): their files are never used, and
// nothing else would take them away. A maker still at work keeps its own.
void RemoveAbandonedMakings(const std::string& path) {
    const std::string folder = rx::FolderOf(path);
    // The database itself, and the notes beside it written whole under a
    // temporary name (NoteReplacement, BeginSettingAside).
    const std::string prefixes[] = {NewPrefix(path), NewPrefix(NoteOf(path)), NewPrefix(SettingAsideOf(path))};
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> gone;
    while (dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        for (const std::string& prefix : prefixes) {
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string_view rest = name.substr(prefix.size());
            const size_t dash = rest.find('-');
            if (dash == std::string_view::npos || dash == 0) continue;
            if (!MakerAlive(rest.substr(0, dash))) gone.emplace_back(name);
        }
    }
    ::closedir(d);
    for (const std::string& name : gone) {
        const std::string file = folder + "/" + name;
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(file.c_str());
    }
}

// Makes a new database with its schema under a temporary name and puts it
// at `path` in one step, so that no process ever sees a half-made file
// there; an empty file at `path` is then always damage. When another
// process made it first, its file is kept.
void CreateFresh(const std::string& path, std::string_view schema) {
    ConfigureOnce();
    // Its folder first: one that cannot be made (a full disk) is said as
    // such, not as a file that cannot be opened.
    if (const size_t slash = path.find_last_of('/'); slash != std::string::npos && slash > 0) {
        std::error_code ec;
        std::filesystem::create_directories(path.substr(0, slash), ec);
        if (ec)
            Throw(NoSpace(ec.value()) ? SQLITE_FULL : SQLITE_CANTOPEN,
                  "cannot create " + path + ": " + (NoSpace(ec.value()) ? sqlite3_errstr(SQLITE_FULL) : ec.message()));
    }
    std::random_device rd;
    std::string tmp = path + ".new-" + rx::ProcessMark() + "-" + std::to_string(rd());
    sqlite3* db = nullptr;
    BeginStep();
    int rc = sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    std::string script = "PRAGMA journal_mode=WAL; BEGIN; " + std::string(schema) + " COMMIT;";
    {
        TransactionScope counted(path);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr);
    }
    // Back to a single file before it is linked into place.
    if (rc == SQLITE_OK) rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    rc = FullWhenNoSpace(db, rc);
    std::string msg = rc == SQLITE_OK                 ? std::string()
                      : (rc & 0xff) == SQLITE_FULL ? "cannot create " + path + ": " + sqlite3_errstr(SQLITE_FULL)
                                                   : "cannot create " + path + ": " +
                                                         (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    if (rc == SQLITE_OK) {
        // The log and index of a database that was at `path` before (they
        // stay when it closes) must not be read into the new one: they go
        // before it is put there. Makers of the same database take turns
        // (a lock on the folder), so that none removes the log of one that
        // another maker has put in place meanwhile.
        const rx::FolderLock turn = MakersTurn(path);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
            // A setting aside a stopped process began is finished, and
            // what they show of a store that was there is noted first. The
            // log and index of a store set aside that cannot follow it stay
            // at its place, and no new store goes there.
            std::string blocked;
            if (!FinishSettingAside(path, &blocked)) {
                rc = NoSpace(errno) ? SQLITE_FULL : SQLITE_CANTOPEN;
                msg = "cannot create " + path + ": the damaged store set aside before cannot be finished (" +
                      blocked + ")";
            } else {
                NoteIfRemoved(path);
            }
            if (rc == SQLITE_OK) {
                for (const char* extra : {"-wal", "-shm"}) ::unlink((path + extra).c_str());
                if (::link(tmp.c_str(), path.c_str()) == 0) {
                    // Noted as made in the same turn, once its name in the
                    // folder stays through a crash: a record that names a
                    // store never put in place would tell a loss that never
                    // was. A process stopped between, or a record that
                    // cannot be written, leaves it unnamed until its next
                    // open (Open).
                    rx::records::SyncFolderOf(path);
                    rx::detail::NoteStoreMade(path);
                } else if (errno != EEXIST) {
                    rc = NoSpace(errno) ? SQLITE_FULL : SQLITE_CANTOPEN;
                    msg = "cannot create " + path + ": " + std::strerror(errno);
                }
            }
        }
    }
    for (const char* extra : {"", "-wal", "-shm", "-journal"}) ::unlink((tmp + extra).c_str());
    if (rc != SQLITE_OK) Throw(rc, msg);
}

}  // namespace

std::string LastDamage() {
    std::lock_guard<std::mutex> lock(g_damageMu);
    return g_damage;
}

std::vector<Replacement> DamagesMet() {
    std::lock_guard<std::mutex> lock(g_damageMu);
    return g_damages;
}

std::string ReplacedCopy(const std::string& store) {
    bool there = false;
    const std::string aside = ReadNote(NoteOf(store), &there);
    if (!there) return {};
    return aside.empty() ? NoteOf(store) : aside;
}

void ForgetReplacement(const std::string& store) { ::unlink(NoteOf(store).c_str()); }

bool FoundMissing(std::string_view aside) {
    const size_t slash = aside.find_last_of('/');
    return aside.substr(slash == std::string_view::npos ? 0 : slash + 1).find(".missing-") != std::string_view::npos;
}

std::string LastFailure() {
    std::lock_guard<std::mutex> lock(g_failureMu);
    return g_failure;
}

// Idle prepared statements by their text (more than one when a statement
// was in use while another of the same text was made).
struct Db::StmtCache {
    static constexpr size_t kLimit = 256;
    std::unordered_multimap<std::string, sqlite3_stmt*> idle;
};

sqlite3_stmt* Db::TakeCached(const char* sql) {
    if (!cache_) return nullptr;
    auto it = cache_->idle.find(sql);
    if (it == cache_->idle.end()) return nullptr;
    sqlite3_stmt* st = it->second;
    cache_->idle.erase(it);
    return st;
}

void Db::GiveBack(sqlite3_stmt* st) {
    if (!st) return;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    const char* sql = sqlite3_sql(st);
    if (!cache_ || !sql) {
        sqlite3_finalize(st);
        return;
    }
    if (cache_->idle.size() >= StmtCache::kLimit) {   // room made by dropping any other one
        auto victim = cache_->idle.begin();
        sqlite3_finalize(victim->second);
        cache_->idle.erase(victim);
    }
    cache_->idle.emplace(sql, st);
}

void Db::DropCache() {
    if (!cache_) return;
    for (auto& [sql, st] : cache_->idle) sqlite3_finalize(st);
    cache_->idle.clear();
}

Db::Db(const std::string& path, std::string_view schema) : path_(path), cache_(std::make_unique<StmtCache>()) {
    // A database found damaged is moved aside (Damaged) and the open goes
    // on with a new, empty one in its place, so that the call that met the
    // damage works on the new store; a new one found damaged too is not
    // tried again.
    for (bool again = false;; again = true) {
        t_damagedGone = false;
        try {
            Open(schema);
            return;
        } catch (const Error& e) {
            if (again || !IsDamage(e.code()) || !t_damagedGone) throw;
        }
    }
}

void Db::Open(std::string_view schema) {
    const std::string& path = path_;
    RemoveAbandonedMakings(path);
    rx::detail::RemoveAbandonedRecordWrites(path);
    // A setting aside an earlier process left unfinished (a record it
    // could not write) is finished here, whether a new store was put in its
    // place since or not.
    if (::access(SettingAsideOf(path).c_str(), F_OK) == 0) {
        const rx::FolderLock turn = MakersTurn(path);
        struct stat now {};
        if (::lstat(path.c_str(), &now) == 0) FinishSettingAside(path);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) throw Error(SQLITE_CANTOPEN, "cannot open " + path + ": " + std::strerror(errno));
        CreateFresh(path, schema);
        if (::stat(path.c_str(), &st) != 0)
            throw Error(SQLITE_CANTOPEN, "cannot open " + path + ": " + std::strerror(errno));
    }
    if (S_ISREG(st.st_mode) && st.st_size == 0) Damaged(path, st.st_ino, "the file is empty");
    ConfigureOnce();
    BeginStep();
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        rc = FullWhenNoSpace(db_, rc);
        std::string msg = "cannot open " + path + ": " +
                          ((rc & 0xff) == SQLITE_FULL ? sqlite3_errstr(SQLITE_FULL)
                           : db_                      ? sqlite3_errmsg(db_)
                                                      : sqlite3_errstr(rc));
        sqlite3_close(db_);
        db_ = nullptr;
        Throw(rc, msg);
    }
    // The write-ahead log and its shared-memory index stay when the last
    // connection closes (the log emptied into the database and made empty
    // in place, FaultTruncate): the room they hold is taken again by the
    // next process, so that a disk filled meanwhile still lets the store be
    // opened, read and changed (an uninstall that frees room included).
    // Without it every process would have to make both files anew, and a
    // disk with less than the index's 32 KB free would refuse even a read.
    int persist = 1;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    static std::atomic<uint64_t> serials{0};
    serial_ = ++serials;
    // Every commit of this connection, autocommit statements included; a
    // commit that then fails only makes the next reader read again.
    sqlite3_commit_hook(
        db_,
        [](void* self) -> int {
            ++static_cast<Db*>(self)->commits_;
            return 0;
        },
        this);
    try {
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        sqlite3_extended_result_codes(db_, 1);
        ExecRetrying(db_, "PRAGMA journal_mode=WAL");
        ExecRetrying(db_, "PRAGMA synchronous=NORMAL");
        ExecRetrying(db_, "PRAGMA foreign_keys=ON");
        ExecRetrying(db_, "PRAGMA journal_size_limit=0");  // the log emptied at the last close (FaultTruncate)
        // Every page is read once, so that a file cut short or written over
        // is found here rather than by some later call.
        std::string check;
        {
            Stmt q(*this, "PRAGMA quick_check");
            while (q.Step())
                if (check.empty()) check = q.Text(0);
        }
        if (check != "ok") throw Error(SQLITE_CORRUPT, check.empty() ? "no result of the check" : check);
        // The check left every page of the file in the connection's cache:
        // let them go, so that the cache holds only the pages read after.
        sqlite3_db_release_memory(db_);
        std::string script(schema);
        Write([&] { Exec(script.c_str()); });
    } catch (const Error& e) {
        DropCache();
        sqlite3_close(db_);
        db_ = nullptr;
        if (IsDamage(e.code())) Damaged(path, st.st_ino, e.what());
        throw;
    } catch (...) {
        DropCache();
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
    // A store the record of the stores made does not name yet (made before
    // the record was kept, or by a process stopped before it noted it) is
    // named now, in the makers' turn while it is still the one opened: one
    // set aside meanwhile is not named again.
    if (!rx::detail::StoreMade(path)) {
        const rx::FolderLock turn = MakersTurn(path);
        struct stat now {};
        if (::stat(path.c_str(), &now) == 0 && now.st_ino == st.st_ino) rx::detail::NoteStoreMade(path);
    }
}

Db::~Db() {
    DropCache();
    if (db_) sqlite3_close_v2(db_);
}

void Db::Exec(const char* sql) {
    // Outside a transaction the statements commit as they run: one write.
    std::optional<TransactionScope> own;
    if (sqlite3_get_autocommit(db_)) own.emplace(path_);
    BeginStep();
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Fail(db_, rc, "exec");
}

namespace {
std::atomic<int> gPid{0};
void ForgetPid() { gPid.store(0, std::memory_order_relaxed); }
}  // namespace

int ProcessId() {
    int pid = gPid.load(std::memory_order_relaxed);
    if (pid != 0) return pid;
    static const bool hooked = [] { return pthread_atfork(nullptr, nullptr, ForgetPid) == 0; }();
    pid = static_cast<int>(::getpid());
    if (hooked) gPid.store(pid, std::memory_order_relaxed);
    return pid;
}

void Abandon(std::unique_ptr<Db> db) {
    static std::mutex mu;
    static std::vector<std::unique_ptr<Db>>* kept = nullptr;
    std::lock_guard<std::mutex> lock(mu);
    if (!kept) kept = std::make_unique<std::vector<std::unique_ptr<Db>>>().release();  // never destroyed
    kept->push_back(std::move(db));
}

Db::Version Db::CurrentVersion() {
    Version v;
    v.db = serial_;
    v.commits = commits_;
    Stmt st(*this, "PRAGMA data_version");
    if (st.Step()) v.data = st.Int(0);
    return v;
}

int64_t Db::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Db::Changes() const { return sqlite3_changes(db_); }

void Db::Begin() {
#ifndef NDEBUG
    RefuseWriteOverRead(db_, nullptr, "a write transaction begins");
#endif
    // Pages a process left in the log (one that ended without closing the
    // store) are read again when the store is opened, and count as not yet
    // copied into the database; copying them before the first write lets
    // that write start the log from its beginning, in the room the file
    // already has, instead of growing it. A copy that fails (a reader holds
    // the log, the database file cannot grow) leaves the log as it was.
    if (!logReused_) {
        logReused_ = true;
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    ExecRetrying(db_, "BEGIN IMMEDIATE");
    t_transaction = {&path_, false};
}

void Db::Commit() {
    // COMMIT can meet SQLITE_BUSY while readers finish; the transaction
    // stays open then and the commit is tried again.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        BeginStep();
        int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            t_transaction = {};
            return;
        }
        if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() > deadline) {
            Rollback();
            Fail(db_, rc, "commit");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Db::BeginHeld() {
    Begin();
    ++depth_;
}

void Db::EndHeld(bool commit) {
    if (depth_ > 0) --depth_;
    if (depth_ > 0) return;
    if (commit) Commit();
    else Rollback();
}

void Db::Rollback() {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    t_transaction = {};
}

Stmt::Stmt(Db& db, const char* sql) : db_(db) {
    st_ = db.TakeCached(sql);
    if (st_) return;
    BeginStep();
    int rc = sqlite3_prepare_v2(db.get(), sql, -1, &st_, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st_);
        st_ = nullptr;
        Fail(db.get(), rc, sql);
    }
}

Stmt::~Stmt() { db_.GiveBack(st_); }

Stmt& Stmt::Bind(int i, int64_t v) {
    int rc = sqlite3_bind_int64(st_, i, v);
    if (rc != SQLITE_OK) Fail(db_.get(), rc, "bind");
    return *this;
}

Stmt& Stmt::Bind(int i, std::string_view text) {
    int rc = sqlite3_bind_text64(st_, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) Fail(db_.get(), rc, "bind");
    return *this;
}

Stmt& Stmt::BindBlob(int i, const void* data, size_t size) {
    static const BYTE kEmpty = 0;
    int rc = sqlite3_bind_blob64(st_, i, size ? data : &kEmpty, size, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) Fail(db_.get(), rc, "bind");
    return *this;
}

Stmt& Stmt::BindNull(int i) {
    int rc = sqlite3_bind_null(st_, i);
    if (rc != SQLITE_OK) Fail(db_.get(), rc, "bind");
    return *this;
}

bool Stmt::Step() {
#ifndef NDEBUG
    if (!sqlite3_stmt_readonly(st_) && !sqlite3_stmt_busy(st_)) RefuseWriteOverRead(db_.get(), st_, "a write");
#endif
    std::optional<TransactionScope> own;
    if (!sqlite3_stmt_readonly(st_) && sqlite3_get_autocommit(db_.get())) own.emplace(db_.path());
    BeginStep();
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(db_.get(), rc, "step");
}

void Stmt::Run() {
    while (Step()) {
    }
    Reset();
}

void Stmt::Reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
}

int64_t Stmt::Int(int col) const { return sqlite3_column_int64(st_, col); }

std::string Stmt::Text(int col) const {
    const unsigned char* p = sqlite3_column_text(st_, col);
    int n = sqlite3_column_bytes(st_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

std::vector<BYTE> Stmt::Blob(int col) const {
    const void* p = sqlite3_column_blob(st_, col);
    int n = sqlite3_column_bytes(st_, col);
    if (!p || n <= 0) return {};
    const BYTE* b = static_cast<const BYTE*>(p);
    return std::vector<BYTE>(b, b + n);
}

bool Stmt::IsNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

}  // namespace rx::sql
