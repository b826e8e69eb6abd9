// Jobs: spooling into a file of the spool folder, page counting, job
// control and delivery at the end of the document.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>

#include "rx/faults.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "spooler.h"

namespace rx::spool {
namespace {

// TrimFinished uses this as the OFFSET of its query: with 53 finished jobs on a printer, the three
// with the lowest ids are deleted.
constexpr int kFinishedJobsKept = 50;  // per printer, for GetJobW after the end

// The person who prints: the user the system names (GetUserNameW).
std::u16string UserName() {
    // Room for 256 characters and the terminating null; n counts characters, not bytes. If the
    // call fails the name is empty, and the job is stored all the same.
    WCHAR name[257] = {};
    DWORD n = 257;
    return GetUserNameW(name, &n) ? std::u16string(name) : std::u16string();
}

std::u16string MachineName() {
    char host[256] = {};
    // The buffer starts zeroed and its last byte is held back, so the name ends in a null even
    // when a long one is cut. On failure just the two leading backslashes are left.
    if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    return u"\\\\" + FromUtf8(host);
}

// Wall-clock time in milliseconds since the start of 1970, UTC. The submitted column holds this
// value and ToSystemTime turns it back for GetJobW.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Splits the stored time into whole seconds and a rest: 1500 gives second 1 and 500 milliseconds.
// The result is UTC, with no shift to local time.
SYSTEMTIME ToSystemTime(int64_t ms) {
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    SYSTEMTIME st{};
    // tm counts years from 1900 and months from 0, while SYSTEMTIME wants the plain year and
    // months from 1: tm_year 124 and tm_mon 0 become 2024 and 1.
    st.wYear = static_cast<WORD>(tm.tm_year + 1900);
    st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    st.wDay = static_cast<WORD>(tm.tm_mday);
    st.wHour = static_cast<WORD>(tm.tm_hour);
    st.wMinute = static_cast<WORD>(tm.tm_min);
    // tm allows a second of 60 for a leap second, but SYSTEMTIME ends at 59.
    st.wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    st.wMilliseconds = static_cast<WORD>(ms % 1000);
    return st;
}

// Holds the spooler lock for the lookup alone. The shared pointer keeps the Handle object alive
// afterwards, so a caller can go on to lock h->mu without sp.mu being held.
std::shared_ptr<Handle> FindHandle(HANDLE hPrinter) {
    Spooler& sp = Instance();
    std::lock_guard lock(sp.mu);
    return sp.Find(hPrinter);
}

void CloseSpool(Job& job) {
    if (job.fd >= 0) {
        ::close(job.fd);
        // With -1 stored, a second call does nothing. Otherwise it could close an unrelated file
        // that had been given the same descriptor number since.
        job.fd = -1;
    }
}

// The spool file of a job that ends without being delivered (or whose
// delivery failed) gives its room back at once: on a full state root that
// room is what the store needs to record the job's end. The file itself
// stays, locked, until the row is final, so that no other process takes
// the job for one of a process that died.
void EmptySpool(Job& job) {
    // A failure here is only logged, because the job has to end whether or not its room could be
    // freed early.
    if (job.fd >= 0 && ::ftruncate(job.fd, 0) != 0)
        OutputDebugStringA(("spooler: cannot empty " + job.spoolPath + ": " + std::strerror(errno) + "\n").c_str());
}

// The end of a job of this process: its spool file goes and it is no
// longer in progress.
void EndJob(Spooler& sp, Job& job) {
    ::unlink(job.spoolPath.c_str());
    // Closing the descriptor also gives up the lock taken in StartDocPrinterW. The name is
    // unlinked first, so the file is not left in the folder unlocked.
    CloseSpool(job);
    sp.Unregister(job.id);
}

// Runs EndJob on every way out of a scope, an exception from the store included. Declare it after
// the lock on sp.mu: locals are destroyed in reverse order, so the job then ends while the lock is
// still held.
struct EndOnExit {
    Spooler& sp;
    Job& job;
    ~EndOnExit() { EndJob(sp, job); }
};

// Replaces the whole status, so a caller must pass each bit that is to survive. Size and pages
// come from the live counters. The printed count changes only with JOB_STATUS_PRINTED: a
// three-page job keeps its old count while PRINTING and gets 3 once PRINTED.
void SetJobState(Spooler& sp, const Job& job, DWORD status, bool finished) {
    sql::Stmt st(sp.Database(),
                 "UPDATE jobs SET status = ?, finished = ?, size = ?, pages = ?, "
                 "printed = CASE WHEN ? THEN ? ELSE printed END WHERE id = ?");
    bool printed = (status & JOB_STATUS_PRINTED) != 0;
    st.Bind(1, status).Bind(2, finished ? 1 : 0).Bind(3, static_cast<int64_t>(job.size.load()));
    st.Bind(4, job.pages.load()).Bind(5, printed ? 1 : 0).Bind(6, job.pages.load()).Bind(7, job.id).Run();
}

// Keeps the newest finished jobs of a printer; older ones go with any spool
// file they kept.
void TrimFinished(Spooler& sp, int64_t printer) {
    // Ids grow with each new job, so descending order puts the newest first and the OFFSET skips
    // those to keep. The LIMIT of -1 stands for no limit and is there to carry the OFFSET.
    sql::Stmt old(sp.Database(),
                  "SELECT id, spool FROM jobs WHERE printer = ? AND finished = 1 ORDER BY id DESC "
                  "LIMIT -1 OFFSET ?");
    old.Bind(1, printer).Bind(2, kFinishedJobsKept);
    // The rows are gathered before the first delete, so the table is not changed while the query
    // is still stepping through it.
    std::vector<std::pair<int64_t, std::string>> rows;
    while (old.Step()) rows.emplace_back(old.Int(0), old.Text(1));
    sql::Stmt del(sp.Database(), "DELETE FROM jobs WHERE id = ?");
    for (const auto& [id, spool] : rows) {
        ::unlink(spool.c_str());
        del.Bind(1, id).Run();
    }
}

// A copy of one row of the jobs table with its text turned into UTF-16. It shows what the store
// holds; for a job in progress GetJobW puts the live size and page count over it.
struct JobRow {
    DWORD id = 0;
    int64_t printer = 0;
    std::u16string document, user, machine, datatype;
    DWORD status = 0, pages = 0, printed = 0, priority = 1;
    uint64_t size = 0;
    int64_t submitted = 0;
    std::vector<BYTE> devmode;
    bool finished = false;
};

// Both id and printer must match, so the id of another printer's job gives nothing, just like an
// unknown id. The column numbers below follow the order of the SELECT list from 0; a column added
// in the middle shifts all those after it.
std::optional<JobRow> ReadJob(Spooler& sp, DWORD id, int64_t printer) {
    sql::Stmt st(sp.Database(),
                 "SELECT document, user, machine, datatype, status, pages, printed, size, submitted, devmode, "
                 "priority, finished FROM jobs WHERE id = ? AND printer = ?");
    st.Bind(1, id).Bind(2, printer);
    if (!st.Step()) return std::nullopt;
    JobRow j;
    j.id = id;
    j.printer = printer;
    j.document = FromUtf8(st.Text(0));
    j.user = FromUtf8(st.Text(1));
    j.machine = FromUtf8(st.Text(2));
    j.datatype = FromUtf8(st.Text(3));
    j.status = static_cast<DWORD>(st.Int(4));
    j.pages = static_cast<DWORD>(st.Int(5));
    j.printed = static_cast<DWORD>(st.Int(6));
    j.size = static_cast<uint64_t>(st.Int(7));
    j.submitted = st.Int(8);
    j.devmode = st.Blob(9);
    j.priority = static_cast<DWORD>(st.Int(10));
    j.finished = st.Int(11) != 0;
    return j;
}

}  // namespace

namespace {

// The failures RxGetJobFailure tells of, the latest last.
struct JobFailure {
    std::string printer;  // folded
    // A jobId of 0 marks a job that failed in StartDocPrinterW, whose caller never got an id.
    DWORD jobId = 0, error = 0, place = 0;
    std::string path;
};
// The list is a sliding window: noting a 33rd failure drops the oldest.
constexpr size_t kFailuresKept = 32;
// Separate from sp.mu because NoteJobFailure is called both with that lock held, as in FinishJob's
// first stage, and without it, as in WritePrinter.
std::mutex g_failuresMu;
std::deque<JobFailure> g_failures;

}  // namespace

void NoteJobFailure(std::u16string_view printer, DWORD jobId, DWORD error, DWORD place, const std::string& path) {
    std::lock_guard lock(g_failuresMu);
    // The name is folded when stored and again when looked up, so RxGetJobFailure can compare the
    // two strings directly.
    g_failures.push_back(JobFailure{sql::Fold(printer), jobId, error, place, path});
    if (g_failures.size() > kFailuresKept) g_failures.pop_front();
}

// Ends the handle's job without delivering it; with no job it does nothing. The job is moved out
// of the handle first, so the handle is free for a new document even if the store throws. With
// record false the job's row is left as it is.
void DiscardJob(Handle& h, bool record) {
    std::shared_ptr<Job> job = std::move(h.job);
    if (!job) return;
    EmptySpool(*job);
    Spooler& sp = Instance();
    std::lock_guard lock(sp.mu);
    EndOnExit end{sp, *job};
    if (record) SetJobState(sp, *job, JOB_STATUS_DELETED, true);
}

// Works in three stages: under sp.mu it settles whether the job was cancelled and marks it
// PRINTING, then it delivers without that lock, then it takes the lock again to write the final
// row. The job leaves the handle at the start, so whatever the outcome, a second call finds none
// and fails with ERROR_SPL_NO_STARTDOC.
BOOL FinishJob(Handle& h) {
    std::shared_ptr<Job> job = std::move(h.job);
    if (!job) return Fail(ERROR_SPL_NO_STARTDOC);
    Spooler& sp = Instance();
    {
        std::lock_guard lock(sp.mu);
        // Covers a cancel made in this process. The transaction below adds the one another process
        // can make, which shows only in the row's status or in the row being gone.
        bool cancelled = job->cancelled.load();
        try {
            // Its state is read and the next one written in one transaction,
            // so that a cancel by another process is not lost in between.
            cancelled = sp.Database().Write([&] {
                DWORD status = 0;
                bool exists = false;
                {
                    // Its document's name as it is now (SetJobW may have changed it).
                    sql::Stmt st(sp.Database(), "SELECT status, document, user FROM jobs WHERE id = ?");
                    st.Bind(1, job->id);
                    exists = st.Step();
                    if (exists) {
                        status = static_cast<DWORD>(st.Int(0));
                        job->document = st.Text(1);
                        job->user = st.Text(2);
                    }
                }
                // Cancelled here or by another process, or its printer is
                // gone: nothing is delivered.
                if (cancelled || !exists || (status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED))) {
                    if (exists) SetJobState(sp, *job, JOB_STATUS_DELETED, true);
                    return true;
                }
                // Of the old status only the PAUSED bit is carried over: SPOOLING with PAUSED
                // becomes PRINTING with PAUSED. SPOOLING has to go, as the document is complete.
                SetJobState(sp, *job, (status & JOB_STATUS_PAUSED) | JOB_STATUS_PRINTING, false);
                return false;
            });
        } catch (const sql::Error& e) {
            // The state root had no room for the job's row.
            if (e.full()) NoteJobFailure(job->printerName, job->id, ERROR_DISK_FULL, RX_JOB_PLACE_SPOOL, job->spoolPath);
            // The handle has already given up the job, so it must be ended here before the
            // exception travels on; no later call on the handle could reach it to remove the file
            // and the registration.
            EndJob(sp, *job);
            throw;
        } catch (...) {
            EndJob(sp, *job);
            throw;
        }
        // A cancelled job is a normal end: the caller gets TRUE, nothing is sent and the row, if
        // it still exists, says DELETED.
        if (cancelled) {
            EndJob(sp, *job);
            return TRUE;
        }
    }
    // The spool file stays locked (the job is alive) until its row is final.
    // A job whose spool file could not be written whole is not sent.
    const DWORD failure = job->failure.load();
    // Runs without sp.mu, so a slow target does not hold up calls on other printers and jobs. A
    // failure kept by WritePrinter takes the place of the delivery's result: after a full disk
    // nothing is sent and the caller gets ERROR_DISK_FULL.
    const DWORD err =
        failure ? failure : Deliver(job->port, job->fd, job->spoolPath, JobNames{job->document, job->user});
    // A delivery that failed names its target (the spool file's failure was
    // noted where it was met).
    if (!failure && err != ERROR_SUCCESS)
        NoteJobFailure(job->printerName, job->id, err, RX_JOB_PLACE_TARGET,
                       job->port.kind == Port::File ? job->port.path : job->port.Describe());
    std::lock_guard lock(sp.mu);
    if (err != ERROR_SUCCESS) {
        // Nothing can send the job again: its spool file goes, and its row
        // keeps the error, the size and the target for a later look. The
        // delivery's failure is the one reported, also when the store could
        // not record it (a full state root); the next start marks the row.
        EmptySpool(*job);
        try {
            SetJobState(sp, *job, JOB_STATUS_ERROR, true);
        } catch (const sql::Error& e) {
            OutputDebugStringA(("spooler: " + std::string(e.what()) + "\n").c_str());
        }
        EndJob(sp, *job);
        return Fail(err);
    }
    // Set up before the transaction, because the document has been delivered by now: its spool
    // file must go even if the final write to the store throws.
    EndOnExit end{sp, *job};
    // One transaction, so the finished state, the printer's last target and the trimming take
    // effect together or not at all. The trimming comes last so that this job counts among the
    // finished ones kept.
    sp.Database().Write([&] {
        SetJobState(sp, *job, JOB_STATUS_PRINTED, true);
        sql::Stmt st(sp.Database(), "UPDATE printers SET last_target = ?, last_bytes = ? WHERE id = ?");
        st.Bind(1, job->port.Describe()).Bind(2, static_cast<int64_t>(job->size.load())).Bind(3, job->printer).Run();
        TrimFinished(sp, job->printer);
    });
    return TRUE;
}

}  // namespace rx::spool

using namespace rx::spool;
namespace sql = rx::sql;

// Checks the request, picks the target, then creates the row and the locked spool file together.
// The job is handed to the handle only when all of that has worked. Returns the job id, or 0 on
// failure.
DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
    DWORD jobId = 0;
    // The printer, and the spool folder or file once the job is being made
    // there: a failure from then on is the state root's.
    std::u16string printerName;
    // Stays empty until the spool folder is known, so a bad argument or an unknown port is not
    // noted as a spool failure. It holds the folder first and the file's full path once the id is
    // known.
    std::string spoolAt;
    BOOL ok = Guard([&]() -> BOOL {
        auto h = FindHandle(hPrinter);
        if (!h) return Fail(ERROR_INVALID_HANDLE);
        if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
        if (!pDocInfo) return Fail(ERROR_INVALID_PARAMETER);
        DOC_INFO_1W di;
        // Copied out because a byte pointer promises no alignment for the structure.
        std::memcpy(&di, pDocInfo, sizeof di);
        // The handle's lock is taken before sp.mu, the same order as in WithJob followed by
        // FinishJob, DiscardJob or StorePages. Taking them the other way round could deadlock with
        // those calls.
        std::lock_guard<std::mutex> hl(h->mu);
        if (h->job) return Fail(ERROR_INVALID_PRINTER_STATE);
        Spooler& sp = Instance();
        auto job = std::make_shared<Job>();
        job->printer = h->printer;
        std::u16string docName(View(di.pDocName));
        // A null or empty datatype counts as RAW. It is stored with the job and reported by
        // GetJobW.
        std::u16string datatype(di.pDatatype && *di.pDatatype ? View(di.pDatatype) : u"RAW");
        std::lock_guard lock(sp.mu);
        auto printer = sp.Printer(h->printer);
        if (!printer) return Fail(ERROR_INVALID_PRINTER_NAME);
        // An output file named by the caller takes precedence over the printer's own port.
        bool toFile = di.pOutputFile && *di.pOutputFile;
        auto port = toFile ? ParsePort(View(di.pOutputFile), true) : PrinterPort(sp, printer->port);
        // "FILE:" leads to the file each job names (RxStartDocDialog asks
        // for it); a job that names none has nowhere to go.
        if (!port) return Fail(toFile || AsksForFile(printer->port) ? ERROR_INVALID_NAME : ERROR_UNKNOWN_PORT);
        if (port->kind == Port::File) {
            std::error_code ec;
            // Delivery happens only in EndDocPrinter, and the process may have changed its current
            // directory by then. Fixing the path now means "out.prn" given in /home/a stays
            // /home/a/out.prn.
            port->path = std::filesystem::absolute(port->path, ec).string();
            if (ec) return Fail(ERROR_INVALID_NAME);
        }
        job->port = *port;
        job->printerName = printer->name;
        printerName = printer->name;
        // The handle's DEVMODE, else the user's own, else the printer's.
        if (h->devmode.empty()) UseUserDevmode(sp, *printer);
        const std::vector<BYTE>& devmode = h->devmode.empty() ? printer->devmode : h->devmode;
        std::string dir = sp.SpoolDirectory();
        spoolAt = dir;
        // A spool file made in a transaction that then fails (a full disk at
        // the commit) has no job: it goes at once.
        struct Unmade {
            Job& job;
            // True while the file has no committed row. If the transaction throws, the line that
            // clears this is never reached and the destructor removes the file.
            bool armed = true;
            ~Unmade() {
                if (armed && job.fd >= 0) {
                    ::unlink(job.spoolPath.c_str());
                    ::close(job.fd);
                    job.fd = -1;
                }
            }
        } unmade{*job};
        // The row comes first because its id names the spool file; the path is then written by a
        // second statement. Both are in one transaction, so other processes never see the row with
        // its spool column still empty.
        sp.Database().Write([&] {
            sql::Stmt st(sp.Database(),
                         "INSERT INTO jobs(printer, document, user, machine, datatype, target, status, spool, "
                         "submitted, devmode) VALUES(?, ?, ?, ?, ?, ?, ?, '', ?, ?)");
            st.Bind(1, h->printer).Bind(2, rx::ToUtf8(docName)).Bind(3, rx::ToUtf8(UserName()));
            st.Bind(4, rx::ToUtf8(MachineName())).Bind(5, rx::ToUtf8(datatype)).Bind(6, port->Describe());
            st.Bind(7, JOB_STATUS_SPOOLING).Bind(8, NowMs());
            if (devmode.empty())
                st.BindNull(9);
            else
                st.BindBlob(9, devmode.data(), devmode.size());
            st.Run();
            job->id = static_cast<DWORD>(sp.Database().LastInsertId());
            char name[32];
            // Id 42 gives "/00042.SPL". Five digits are a minimum, not a limit: 123456 gives
            // "/123456.SPL", and the longest 32-bit id still fits in the buffer.
            std::snprintf(name, sizeof name, "/%05u.SPL", static_cast<unsigned>(job->id));
            job->spoolPath = dir + name;
            spoolAt = job->spoolPath;
            sql::Stmt sp2(sp.Database(), "UPDATE jobs SET spool = ? WHERE id = ?");
            sp2.Bind(1, job->spoolPath).Bind(2, job->id).Run();
            // Made and locked before the row is seen by others, so that a
            // starting process never takes it for the file of a dead one.
            // Read back from this descriptor for the delivery.
            job->fd = ::open(job->spoolPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            // Does not wait for the lock, since sp.mu and the transaction are held here. A file
            // that cannot be locked is treated like one that could not be opened.
            if (job->fd >= 0 && ::flock(job->fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(job->fd);
                job->fd = -1;
            }
        });
        unmade.armed = false;
        if (job->fd < 0) {
            DWORD err = FileError(errno);
            ::unlink(job->spoolPath.c_str());
            // A failed open does not throw, so the transaction has committed the row by now and it
            // has to be deleted by hand.
            sql::Stmt del(sp.Database(), "DELETE FROM jobs WHERE id = ?");
            del.Bind(1, job->id).Run();
            return Fail(err);
        }
        // From here on other calls can reach the job: GetJobW and SetJobW through the register,
        // WritePrinter and the page calls through the handle.
        sp.Register(job);
        h->job = job;
        jobId = job->id;
        return TRUE;
    });
    if (!ok && !spoolAt.empty()) {
        // Read before the failure is noted and set again afterwards, so that the work in between
        // cannot change the error the caller sees.
        const DWORD err = GetLastError();
        NoteJobFailure(printerName, 0, err, RX_JOB_PLACE_SPOOL, spoolAt);
        SetLastError(err);
    }
    return ok ? jobId : 0;
}

namespace {

// Runs a call on the handle's job in progress.
template <class F>
BOOL WithJob(HANDLE hPrinter, F&& body) {
    // Holds the handle's lock for the whole call, so page, write and end calls on one handle run
    // one after another. The body also gets the handle because FinishJob and DiscardJob take the
    // job out of it; after either of them the Job reference must not be used.
    return Guard([&]() -> BOOL {
        auto h = FindHandle(hPrinter);
        if (!h) return Fail(ERROR_INVALID_HANDLE);
        std::lock_guard<std::mutex> hl(h->mu);
        if (!h->job) return Fail(ERROR_SPL_NO_STARTDOC);
        return body(*h, *h->job);
    });
}

// Updates the counters and leaves the status alone, so a pause or cancel set meanwhile by SetJobW
// is kept. It runs at page starts and ends, not on each write, so between them the stored size
// lags behind the live one.
void StorePages(const Job& job) {
    Spooler& sp = Instance();
    std::lock_guard lock(sp.mu);
    sql::Stmt st(sp.Database(), "UPDATE jobs SET pages = ?, size = ? WHERE id = ?");
    st.Bind(1, job.pages.load()).Bind(2, static_cast<int64_t>(job.size.load())).Bind(3, job.id).Run();
}

}  // namespace

BOOL StartPagePrinter(HANDLE hPrinter) {
    // A true result means the call was dealt with there, and routed is then what the caller gets;
    // the handle's own job is not touched.
    if (BOOL routed = FALSE; CompanionPage(hPrinter, true, &routed)) return routed;
    return WithJob(hPrinter, [](Handle&, Job& job) -> BOOL {
        if (job.cancelled) return Fail(job.CancelledError());
        // A page counts when it starts: with two pages ended and a third open, the job reports 3.
        ++job.pages;
        job.inPage = true;
        StorePages(job);
        return TRUE;
    });
}

BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    // A null buffer is accepted only with a length of 0; such a call writes nothing and succeeds
    // if the job can still be written to.
    if (!pcWritten || (!pBuf && cbBuf)) return Fail(ERROR_INVALID_PARAMETER);
    *pcWritten = 0;
    if (BOOL routed = FALSE; CompanionWrite(hPrinter, pBuf, cbBuf, pcWritten, &routed)) return routed;
    return WithJob(hPrinter, [&](Handle&, Job& job) -> BOOL {
        if (job.cancelled) return Fail(job.CancelledError());
        const char* p = static_cast<const char*>(pBuf);
        size_t left = cbBuf;
        // When the check answers true, the call fails as on a full disk before a byte is written.
        // FaultWrite is asked with the path while the job is still empty, FaultDiskFull once it
        // holds data; a write of 0 bytes asks neither.
        if (left && (job.size == 0 ? rx::FaultWrite(job.spoolPath) : rx::FaultDiskFull())) {
            DWORD none = 0;
            if (job.failure.compare_exchange_strong(none, ERROR_DISK_FULL))
                NoteJobFailure(job.printerName, job.id, ERROR_DISK_FULL, RX_JOB_PLACE_SPOOL, job.spoolPath);
            return Fail(ERROR_DISK_FULL);
        }
        while (left > 0) {
            // write may take less than it was offered, so the loop goes on with the rest: of 10000
            // bytes with 4096 taken, 5904 are left. A call interrupted by a signal is simply
            // repeated.
            ssize_t w = ::write(job.fd, p, left);
            if (w < 0) {
                if (errno == EINTR) continue;
                const DWORD err = FileError(errno);
                DWORD none = 0;
                // Only the first failure is kept and noted, as the exchange succeeds just while
                // the value is 0. FinishJob reads it later and then refuses to send the job, even
                // if further writes succeeded.
                if (job.failure.compare_exchange_strong(none, err))
                    NoteJobFailure(job.printerName, job.id, err, RX_JOB_PLACE_SPOOL, job.spoolPath);
                return Fail(err);
            }
            p += w;
            left -= static_cast<size_t>(w);
            // Both counts grow with each piece, so when a later piece fails the caller still
            // learns how many bytes reached the file.
            job.size += static_cast<uint64_t>(w);
            *pcWritten += static_cast<DWORD>(w);
        }
        return TRUE;
    });
}

BOOL EndPagePrinter(HANDLE hPrinter) {
    if (BOOL routed = FALSE; CompanionPage(hPrinter, false, &routed)) return routed;
    return WithJob(hPrinter, [](Handle&, Job& job) -> BOOL {
        if (job.cancelled) return Fail(job.CancelledError());
        job.inPage = false;
        StorePages(job);
        return TRUE;
    });
}

BOOL EndDocPrinter(HANDLE hPrinter) {
    CompanionEndDoc(hPrinter, false);
    return WithJob(hPrinter, [](Handle& h, Job&) -> BOOL { return FinishJob(h); });
}

BOOL AbortPrinter(HANDLE hPrinter) {
    CompanionEndDoc(hPrinter, true);
    return WithJob(hPrinter, [](Handle& h, Job&) -> BOOL {
        DiscardJob(h, true);
        return TRUE;
    });
}

// Builds its answer from the stored row, with the live counters on top for a job in progress in
// this process. Finished jobs can be asked for until TrimFinished deletes their rows.
BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (!pcbNeeded) return Fail(ERROR_INVALID_PARAMETER);
    return Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        auto h = sp.Find(hPrinter);
        if (!h) return Fail(ERROR_INVALID_HANDLE);
        if (Level != 1 && Level != 2) return Fail(ERROR_INVALID_LEVEL);
        auto j = ReadJob(sp, JobId, h->printer);
        if (!j) return Fail(ERROR_INVALID_PARAMETER);
        auto printer = sp.Printer(h->printer);
        if (!printer) return Fail(ERROR_INVALID_PRINTER_NAME);
        if (auto live = sp.Active(JobId)) {
            j->size = live->size.load();
            j->pages = live->pages.load();
        }
        DWORD position = 0;
        if (!j->finished) {
            // The place in the queue counts this job and the unfinished ones before it: with 5, 8
            // and 9 waiting, job 8 is at position 2. A finished job has position 0.
            sql::Stmt st(sp.Database(), "SELECT count(*) FROM jobs WHERE printer = ? AND finished = 0 AND id <= ?");
            st.Bind(1, h->printer).Bind(2, JobId);
            if (st.Step()) position = static_cast<DWORD>(st.Int(0));
        }
        // The structure has 32 bits for the size, so a larger job reports the highest value
        // instead of a wrapped one: 5 GB shows as 0xFFFFFFFF.
        DWORD size = j->size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(j->size);
        if (Level == 1) {
            // The same steps serve with and without a buffer: when buf is null the structure is
            // not copied out and only the needed size counts. Variable data is packed behind the
            // fixed part, which goes in last, once its pointers are known.
            return PackInto(pJob, cbBuf, pcbNeeded, [&](LPBYTE buf) {
                JOB_INFO_1W info{};
                Packer pk(buf, sizeof info);
                info.JobId = j->id;
                info.pPrinterName = pk.Str(printer->name);
                info.pMachineName = pk.Str(j->machine);
                info.pUserName = pk.Str(j->user);
                info.pDocument = pk.Str(j->document);
                info.pDatatype = pk.Str(j->datatype);
                info.pStatus = nullptr;
                info.Status = j->status;
                info.Priority = j->priority;
                info.Position = position;
                info.TotalPages = j->pages;
                info.PagesPrinted = j->printed;
                info.Submitted = ToSystemTime(j->submitted);
                if (buf) std::memcpy(buf, &info, sizeof info);
                return pk.size();
            });
        }
        return PackInto(pJob, cbBuf, pcbNeeded, [&](LPBYTE buf) {
            JOB_INFO_2W info{};
            Packer pk(buf, sizeof info);
            info.JobId = j->id;
            info.pPrinterName = pk.Str(printer->name);
            info.pMachineName = pk.Str(j->machine);
            info.pUserName = pk.Str(j->user);
            info.pDocument = pk.Str(j->document);
            info.pNotifyName = pk.Str(j->user);
            info.pDatatype = pk.Str(j->datatype);
            info.pPrintProcessor = pk.Str(u"winprint");
            info.pParameters = pk.Str(u"");
            info.pDriverName = pk.Str(printer->driver);
            info.pDevMode = reinterpret_cast<LPDEVMODEW>(pk.Blob(j->devmode));
            info.pStatus = nullptr;
            info.pSecurityDescriptor = nullptr;
            info.Status = j->status;
            info.Priority = j->priority;
            info.Position = position;
            info.TotalPages = j->pages;
            info.Size = size;
            info.Submitted = ToSystemTime(j->submitted);
            info.PagesPrinted = j->printed;
            if (buf) std::memcpy(buf, &info, sizeof info);
            return pk.size();
        });
    });
}

// Checks the arguments before taking the lock, then reads and updates the row in one transaction,
// so a change by another process cannot slip in between. Level 0 carries no data and applies the
// command alone.
BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
    return Guard([&]() -> BOOL {
        if (Level > 2) return Fail(ERROR_INVALID_LEVEL);
        if (Level != 0 && !pJob) return Fail(ERROR_INVALID_PARAMETER);
        if (Command > JOB_CONTROL_DELETE) return Fail(ERROR_INVALID_PARAMETER);
        if (Command == JOB_CONTROL_RESTART) return Fail(ERROR_NOT_SUPPORTED);
        // Without a value here the row keeps its DEVMODE or document name; the UPDATE below tells
        // that apart from a new value.
        std::optional<std::vector<BYTE>> devmode;
        std::optional<std::u16string> document;
        DWORD priority = 0;
        if (Level == 1) {
            JOB_INFO_1W info;
            std::memcpy(&info, pJob, sizeof info);
            if (info.pDocument) document = std::u16string(View(info.pDocument));
            priority = info.Priority;
        } else if (Level == 2) {
            JOB_INFO_2W info;
            std::memcpy(&info, pJob, sizeof info);
            if (info.pDocument) document = std::u16string(View(info.pDocument));
            priority = info.Priority;
            if (info.pDevMode) {
                devmode = DevmodeBytes(info.pDevMode);
                if (!devmode) return Fail(ERROR_INVALID_PARAMETER);
            }
        }
        // Zero passes this check and means that the stored priority stays; 1 to 99 replace it.
        if (priority > 99) return Fail(ERROR_INVALID_PARAMETER);
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        auto h = sp.Find(hPrinter);
        if (!h) return Fail(ERROR_INVALID_HANDLE);
        return sp.Database().Write([&]() -> BOOL {
            auto j = ReadJob(sp, JobId, h->printer);
            if (!j) return Fail(ERROR_INVALID_PARAMETER);
            DWORD status = j->status;
            switch (Command) {
                case JOB_CONTROL_PAUSE:
                    if (!j->finished) status |= JOB_STATUS_PAUSED;
                    break;
                case JOB_CONTROL_RESUME:
                    status &= ~static_cast<DWORD>(JOB_STATUS_PAUSED);
                    break;
                case JOB_CONTROL_CANCEL:
                case JOB_CONTROL_DELETE:
                    if (j->finished) {
                        status |= JOB_STATUS_DELETED;
                    } else {
                        // An unfinished job is only marked, since the process that owns it has to
                        // end it: FinishJob finds the bit in the row. If the job belongs to this
                        // process, the live flag also makes the next page or write call fail at
                        // once.
                        status |= JOB_STATUS_DELETING;
                        if (auto live = sp.Active(JobId)) live->cancelled = true;
                    }
                    break;
                default:
                    break;
            }
            // A null document keeps the old name through coalesce. Priority and DEVMODE are each
            // bound with a condition in front, so 0 or no value leaves the column alone, while an
            // empty DEVMODE is stored as NULL.
            sql::Stmt st(sp.Database(),
                         "UPDATE jobs SET status = ?, document = coalesce(?, document), "
                         "priority = CASE WHEN ? > 0 THEN ? ELSE priority END, "
                         "devmode = CASE WHEN ? THEN ? ELSE devmode END WHERE id = ?");
            st.Bind(1, status);
            if (document)
                st.Bind(2, rx::ToUtf8(*document));
            else
                st.BindNull(2);
            st.Bind(3, priority).Bind(4, priority).Bind(5, devmode ? 1 : 0);
            if (devmode && !devmode->empty())
                st.BindBlob(6, devmode->data(), devmode->size());
            else
                st.BindNull(6);
            st.Bind(7, JobId).Run();
            return TRUE;
        });
    });
}

// Marks each job in progress in this process as deleted and removes its file's name, but leaves
// the descriptor open and the job on its handle, whose lock is not taken here. A write under way
// therefore keeps a valid descriptor, and a later EndDocPrinter sees the cancel and closes it.
BOOL RxEndOwnJobs() {
    return Guard([]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        for (const std::shared_ptr<Job>& job : sp.ActiveJobs()) {
            job->cancelled = true;
            ::unlink(job->spoolPath.c_str());
            sp.Database().Write([&] { SetJobState(sp, *job, JOB_STATUS_DELETED, true); });
            sp.Unregister(job->id);
        }
        return TRUE;
    });
}

// TRUE with an empty file means no name has to be asked for; TRUE with a name gives the file the
// document should go to. On failure the buffer is left empty, unless the buffer itself was not
// usable.
BOOL RxStartDocDialog(HANDLE hPrinter, LPCWSTR docName, LPWSTR file, DWORD cchFile) {
    if (!file || cchFile == 0) return Fail(ERROR_INVALID_PARAMETER);
    file[0] = 0;
    std::u16string printerName;
    bool ask = false;
    BOOL ok = Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        auto h = sp.Find(hPrinter);
        if (!h || !h->printer) return Fail(ERROR_INVALID_HANDLE);
        auto printer = sp.Printer(h->printer);
        if (!printer) return Fail(ERROR_INVALID_PRINTER_NAME);
        printerName = printer->name;
        // Both conditions count: the port must be one that asks, and it must not already lead to a
        // usable target.
        ask = AsksForFile(printer->port) && !PrinterPort(sp, printer->port);
        return TRUE;
    });
    if (!ok || !ask) return ok;
    // The Local Port monitor's UI asks; the spooler is not held meanwhile.
    HMODULE lib = LoadLibraryW(u"localui.dll");
    if (!lib) return Fail(ERROR_MOD_NOT_FOUND);
    using PrintToFileUiFn = BOOL (*)(HWND, LPCWSTR, LPCWSTR, LPWSTR, DWORD);
    auto ui = reinterpret_cast<PrintToFileUiFn>(GetProcAddress(lib, "PrintToFileUI"));
    if (!ui) {
        FreeLibrary(lib);
        return Fail(ERROR_PROC_NOT_FOUND);
    }
    const BOOL named = ui(nullptr, printerName.c_str(), docName, file, cchFile);
    // Read before FreeLibrary, which could change the last error.
    const DWORD err = named ? ERROR_SUCCESS : GetLastError();
    FreeLibrary(lib);
    // A success with an empty name counts as no answer. If the dialog left no error code either,
    // the caller gets ERROR_CANCELLED.
    if (named && file[0]) return TRUE;
    file[0] = 0;
    return Fail(err ? err : ERROR_CANCELLED);
}

// Looks the job up by printer name and id in the store, so it also works for jobs of other
// processes. The target is the one recorded when the job started, whether or not delivery
// succeeded.
BOOL RxGetJobResult(LPCWSTR printerName, DWORD jobId, DWORD* status, ULONGLONG* bytes, LPWSTR target,
                    DWORD cchTarget, DWORD* cchNeeded) {
    return Guard([&]() -> BOOL {
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        sql::Stmt st(sp.Database(),
                     "SELECT jobs.status, jobs.size, jobs.target FROM jobs JOIN printers "
                     "ON printers.id = jobs.printer WHERE printers.folded = ? AND jobs.id = ?");
        st.Bind(1, sql::Fold(View(printerName))).Bind(2, jobId);
        if (!st.Step()) return Fail(ERROR_INVALID_PARAMETER);
        std::u16string t = rx::FromUtf8(st.Text(2));
        // Counts the terminating null: "/tmp/a" needs 7. Length, status and size are handed out
        // before the buffer is checked, so a caller can pass no target, or one too small, and
        // still learn them.
        const DWORD need = static_cast<DWORD>(t.size() + 1);
        if (cchNeeded) *cchNeeded = need;
        if (status) *status = static_cast<DWORD>(st.Int(0));
        if (bytes) *bytes = static_cast<ULONGLONG>(st.Int(1));
        if (target) {
            if (cchTarget < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
            rx::WCopy(target, cchTarget, t);
        }
        return TRUE;
    });
}

BOOL RxGetJobFailure(LPCWSTR printerName, DWORD jobId, DWORD* error, DWORD* place, LPWSTR path, DWORD cchPath,
                     DWORD* cchNeeded) {
    return Guard([&]() -> BOOL {
        if (!printerName) return Fail(ERROR_INVALID_PARAMETER);
        const std::string folded = sql::Fold(View(printerName));
        JobFailure found;
        {
            std::lock_guard lock(g_failuresMu);
            // Searches from the newest end, so the latest failure wins. That matters most for job
            // id 0, which all failed starts on a printer share.
            auto it = std::find_if(g_failures.rbegin(), g_failures.rend(), [&](const JobFailure& f) {
                return f.jobId == jobId && f.printer == folded;
            });
            if (it == g_failures.rend()) return Fail(ERROR_NOT_FOUND);
            // Copied while the lock is held, because a new failure may push the entry out of the
            // list as soon as it is released.
            found = *it;
        }
        const std::u16string p = rx::FromUtf8(found.path);
        const DWORD need = static_cast<DWORD>(p.size() + 1);
        if (cchNeeded) *cchNeeded = need;
        if (error) *error = found.error;
        if (place) *place = found.place;
        if (path) {
            if (cchPath < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
            rx::WCopy(path, cchPath, p);
        }
        return TRUE;
    });
}
