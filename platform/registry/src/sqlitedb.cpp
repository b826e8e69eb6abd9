#include "rx/sqlitedb.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace rx::sql {
namespace {

constexpr int kBusyTimeoutMs = 30000;

[[noreturn]] void Fail(sqlite3* db, int rc, std::string_view what) {
    std::string msg(what);
    msg += ": ";
    msg += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw Error(rc, msg);
}

// Statements that take the write lock outside the busy handler's reach
// (journal mode switch on a fresh file) are retried here for a while.
void ExecRetrying(sqlite3* db, const char* sql) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) return;
        if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) Fail(db, rc, sql);
        if (std::chrono::steady_clock::now() > deadline) Fail(db, rc, sql);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

Db::Db(const std::string& path, std::string_view schema) : path_(path) {
    int rc = sqlite3_open_v2(path.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = "cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error(rc, msg);
    }
    try {
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        sqlite3_extended_result_codes(db_, 1);
        ExecRetrying(db_, "PRAGMA journal_mode=WAL");
        ExecRetrying(db_, "PRAGMA synchronous=NORMAL");
        ExecRetrying(db_, "PRAGMA foreign_keys=ON");
        std::string script(schema);
        Write([&] { Exec(script.c_str()); });
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

Db::~Db() {
    if (db_) sqlite3_close_v2(db_);
}

void Db::Exec(const char* sql) {
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Fail(db_, rc, "exec");
}

void Abandon(std::unique_ptr<Db> db) {
    static std::mutex mu;
    static std::vector<std::unique_ptr<Db>>* kept = nullptr;
    std::lock_guard<std::mutex> lock(mu);
    if (!kept) kept = std::make_unique<std::vector<std::unique_ptr<Db>>>().release();  // never destroyed
    kept->push_back(std::move(db));
}

int64_t Db::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Db::Changes() const { return sqlite3_changes(db_); }

void Db::Begin() { ExecRetrying(db_, "BEGIN IMMEDIATE"); }

void Db::Commit() {
    // COMMIT can meet SQLITE_BUSY while readers finish; the transaction
    // stays open then and the commit is tried again.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) return;
        if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() > deadline) {
            Rollback();
            Fail(db_, rc, "commit");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Db::Rollback() {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Stmt::Stmt(Db& db, const char* sql) : db_(db) {
    int rc = sqlite3_prepare_v2(db.get(), sql, -1, &st_, nullptr);
    if (rc != SQLITE_OK) Fail(db.get(), rc, sql);
}

Stmt::~Stmt() { sqlite3_finalize(st_); }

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
