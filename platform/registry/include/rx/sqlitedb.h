// A small SQLite layer shared by the registry and the spooler store (not a
// Windows interface). One connection per database file and process, in WAL
// mode with a busy timeout; every write runs inside BEGIN IMMEDIATE, so that
// two processes writing at once wait for each other instead of losing data.
// A read-modify-write step reads inside the write's transaction (Db::Write):
// a connection whose read is still open when it writes is not let wait for
// the write lock (SQLite fails it at once), which the test build refuses.
// Errors are thrown as rx::sql::Error and turned into Windows result codes at
// the API boundary by the callers.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "rx/wintypes.h"

namespace rx::sql {

class RXAPI Error : public std::runtime_error {
public:
    Error(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }
    // The file system is full (SQLITE_FULL, or an I/O error for lack of space).
    bool full() const { return (code_ & 0xff) == SQLITE_FULL; }

private:
    int code_;
};

class Stmt;

class RXAPI Db {
public:
    // Opens (creating) the database file, switches it to WAL mode, sets the
    // busy timeout and runs the schema script inside one write transaction.
    // A file found damaged is moved aside and replaced by a new one.
    Db(const std::string& path, std::string_view schema);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    sqlite3* get() const { return db_; }
    const std::string& path() const { return path_; }
    void Exec(const char* sql);
    int64_t LastInsertId() const;
    int Changes() const;

    // Which contents the database has, for answers kept between calls: the
    // token differs whenever a transaction was committed since, by this
    // connection (counted as it commits) or by any other connection or
    // process (PRAGMA data_version). Tokens of different Db objects never
    // match, so a reopened database is read afresh.
    struct Version {
        uint64_t db = 0;       // this Db object's serial number, from 1
        uint64_t commits = 0;  // transactions committed on this connection
        int64_t data = 0;      // PRAGMA data_version
        bool operator==(const Version&) const = default;
    };
    Version CurrentVersion();

    // Runs fn() inside BEGIN IMMEDIATE .. COMMIT; any exception rolls the
    // transaction back and is passed on. Nested calls join the outer one.
    template <class F>
    auto Write(F&& fn) -> decltype(fn()) {
        if (depth_ > 0) return fn();
        Begin();
        ++depth_;
        try {
            if constexpr (std::is_void_v<decltype(fn())>) {
                fn();
                --depth_;
                Commit();
            } else {
                auto r = fn();
                --depth_;
                Commit();
                return r;
            }
        } catch (...) {
            if (depth_ > 0) --depth_;
            Rollback();
            throw;
        }
    }

    // An outer transaction held open across calls: BeginHeld starts it
    // (Write calls made meanwhile join it), EndHeld commits it (a failed
    // commit rolls back and throws) or rolls it back.
    void BeginHeld();
    void EndHeld(bool commit);

private:
    friend class Stmt;
    struct StmtCache;

    // One try of the constructor's open.
    void Open(std::string_view schema);
    void Begin();
    void Commit();
    void Rollback();
    // Prepared statements are kept, reset, for the next Stmt of the same
    // text: preparing (parsing) costs far more than running most of them.
    sqlite3_stmt* TakeCached(const char* sql);
    void GiveBack(sqlite3_stmt* st);
    void DropCache();

    sqlite3* db_ = nullptr;
    std::string path_;
    int depth_ = 0;
    std::unique_ptr<StmtCache> cache_;
    uint64_t serial_ = 0;
    uint64_t commits_ = 0;
    bool logReused_ = false;  // the write-ahead log's room was made free for this connection's writes
};

// A prepared statement; parameters are bound by position from 1.
class RXAPI Stmt {
public:
    Stmt(Db& db, const char* sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& Bind(int i, int64_t v);
    Stmt& Bind(int i, std::string_view text);
    Stmt& BindBlob(int i, const void* data, size_t size);
    Stmt& BindNull(int i);
    // true while a row is available.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();
    void Reset();

    int64_t Int(int col) const;
    std::string Text(int col) const;
    std::vector<BYTE> Blob(int col) const;
    bool IsNull(int col) const;

private:
    Db& db_;
    sqlite3_stmt* st_ = nullptr;
};

// The text of the last damaged database this process met (which file, what
// was wrong, where it was moved and how to recover), or empty. A database
// found damaged when it is opened is moved aside and the open goes on with a
// new, empty one in its place; only when it cannot be moved does the open
// fail with SQLITE_CORRUPT.
RXAPI std::string LastDamage();

// A store found damaged and moved aside: the store's file, the damaged
// copy (empty when it could not be moved) and what LastDamage said of it.
struct Replacement {
    std::string store;
    std::string aside;
    std::string text;
};
// The stores this process found damaged, in the order met.
RXAPI std::vector<Replacement> DamagesMet();
// A store that was moved aside stays noted beside it ("<store>.replaced",
// one line naming the damaged copy) from then on, in every process, until
// ForgetReplacement: what was lost with it is known to be gone until the
// set-up that made it runs again. The damaged copy the note names, or empty
// when there is no note.
RXAPI std::string ReplacedCopy(const std::string& store);
RXAPI void ForgetReplacement(const std::string& store);
// A store found missing when it is opened (removed, alone or with its
// write-ahead log and index or its folder, while the state root's record
// of the stores made names it, or the log and index that only a store
// leaves were still beside it) is noted and told as a damaged one is, and replaced by a new, empty one the same way;
// its "damaged copy" is then a mark that names no file. Whether `aside`
// (Replacement::aside, ReplacedCopy, rx::Loss::aside) is such a mark.
RXAPI bool FoundMissing(std::string_view aside);

// The text of the last failure of a database this process met (its file,
// the step and what SQLite said), or empty. Every rx::sql::Error thrown for
// a failed step carries the same text.
RXAPI std::string LastFailure();

// Gives up a connection without closing it: after fork() a child must not
// use or close the connection it inherited (SQLite's rule); the object is
// kept, unused, for the life of the process.
RXAPI void Abandon(std::unique_ptr<Db> db);

// The calling process's id, for telling an inherited connection from one's
// own: kept after the first call and renewed in the child at fork(), so that
// the check costs no system call.
RXAPI int ProcessId();

// Folds a name for case-insensitive lookups the way Windows compares key,
// value and printer names (ASCII, Latin-1, Latin Extended-A, Greek,
// Cyrillic and full-width Latin letters to lower case); UTF-8 result.
RXAPI std::string Fold(std::u16string_view s);

}  // namespace rx::sql
