// NT 4.0 kernel-mode drivers: their records with the companion table, and
// the companion route of a printer handle, through which the spool records
// that a kernel renderer writes reach the user-mode companion that turns
// them into the job.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "rx/ini.h"
#include "rx/keptlibrary.h"
#include "rx/paths.h"
#include "rx/wstr.h"
#include "spooler.h"

namespace rx::spool {

namespace {

using PFN_StartDoc = PVOID (*)(HANDLE, DWORD, PVOID);
using PFN_Write = BOOL (*)(PVOID, PVOID, DWORD, LPDWORD);
using PFN_Context = BOOL (*)(PVOID);
using PFN_Close = PVOID (*)(PVOID);

// The thread runs inside a call of a companion: what the companion calls
// acts on the job directly.
thread_local int t_insideCompanion = 0;

// Handles with a route, so that the calls of every other handle skip the
// look-up.
std::atomic<int> g_routed{0};

// Counts rather than flags, so nested scopes on one thread stay marked until the outermost ends.
// While the count is above zero RoutedCompanion returns null, which keeps a companion's own calls
// from being sent back to it and from locking mu a second time.
struct Inside {
    Inside() { ++t_insideCompanion; }
    ~Inside() { --t_insideCompanion; }
};

constexpr size_t kMaxName = 260;

// The file-name part of a name or a path.
std::u16string BareName(std::u16string_view path) {
    // "C:\drv\a.dll" and "drv/a.dll" both give "a.dll", a name without a separator comes back
    // whole, and a trailing separator gives an empty string, which callers that validate names
    // reject.
    size_t slash = path.find_last_of(u"\\/");
    std::u16string f(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
    // Either of these joined to a directory would name a directory rather than a file in it.
    if (f == u"." || f == u"..") f.clear();
    return f;
}

}  // namespace

// State of one route. The handle owns it, and a call in progress holds a second reference, so the
// object outlives the handle's pointer being replaced. It has no destructor that gives the library
// back: whoever drops a route must release module explicitly.
struct Companion {
    std::mutex mu;  // the document state; never held by the companion's own calls
    HMODULE module = nullptr;  // kept loaded between routes while its file stays the same
    PFN_StartDoc startDoc = nullptr;
    PFN_Write write = nullptr;
    PFN_Context startPage = nullptr, endPage = nullptr, endDoc = nullptr, abort = nullptr;
    PFN_Close close = nullptr;
    // What startDoc returned. Null while started is true means that the start failed for this job.
    PVOID context = nullptr;
    bool started = false;  // _DrvSplStartDoc ran for the job in progress
};

namespace {

// The handle's companion when this call is to be routed.
std::shared_ptr<Companion> RoutedCompanion(HANDLE hPrinter, std::shared_ptr<Handle>* handle = nullptr) {
    // The two cheap tests come first, so that with no route anywhere the spooler lock isn't taken.
    // That lock is dropped on return, before callers take the companion's mu.
    if (t_insideCompanion || g_routed.load(std::memory_order_acquire) == 0) return nullptr;
    Spooler& sp = Instance();
    std::lock_guard lock(sp.mu);
    auto h = sp.Find(hPrinter);
    if (!h || !h->companion) return nullptr;
    if (handle) *handle = h;
    return h->companion;
}

// Ends the companion's document: end (or abort) and close its context.
void EndCompanionDoc(Companion& c, bool abort) {
    // The caller holds c.mu. Clearing started and context before calling out makes a repeated call
    // do nothing. After a failed start there is no context to end, but started is still reset, so
    // the next job gets a fresh attempt.
    if (!c.started) return;
    c.started = false;
    PVOID context = c.context;
    c.context = nullptr;
    Inside inside;
    if (context) {
        (abort ? c.abort : c.endDoc)(context);
        // Close comes last, after the end or the abort, because both of those still use the
        // context.
        c.close(context);
    }
}

// The renderer may be given as a full path: just its file name is compared, without regard to
// case. No matching row gives nullopt.
std::optional<std::u16string> FindCompanion(sql::Db& db, const DriverRow& d, std::u16string_view renderer) {
    sql::Stmt st(db,
                 "SELECT companion FROM driver_companions WHERE folded = ? AND environment = ? AND version = ? "
                 "AND renderer_folded = ?");
    st.Bind(1, sql::Fold(d.name)).Bind(2, rx::ToUtf8(d.environment)).Bind(3, static_cast<int64_t>(d.version));
    st.Bind(4, sql::Fold(BareName(renderer)));
    if (!st.Step()) return std::nullopt;
    return rx::FromUtf8(st.Text(0));
}

// The driver of the handle's printer and the companion it names.
BOOL LookUp(HANDLE hPrinter, LPCWSTR rendererImage, DriverRow& driver, std::u16string& companion) {
    // Walks from handle to printer to driver to table row, with a separate error for each missing
    // link. The outputs are copies, filled only on success, so callers can use them after the lock
    // is gone.
    if (!rendererImage || !*rendererImage) return Fail(ERROR_INVALID_PARAMETER);
    Spooler& sp = Instance();
    std::lock_guard lock(sp.mu);
    auto h = sp.Find(hPrinter);
    if (!h) return Fail(ERROR_INVALID_HANDLE);
    auto p = sp.Printer(h->printer);
    if (!p) return Fail(ERROR_INVALID_PRINTER_NAME);
    auto d = sp.Driver(p->driver);
    if (!d) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    auto c = FindCompanion(sp.Database(), *d, View(rendererImage));
    if (!c) return Fail(ERROR_NOT_FOUND);
    driver = *d;
    companion = *c;
    return TRUE;
}

template <typename F>
bool Resolve(HMODULE m, const char* name, F& out) {
    out = reinterpret_cast<F>(GetProcAddress(m, name));
    return out != nullptr;
}

}  // namespace

// The return value says whether the route took the call; the outcome of the write itself is in
// *result. On false neither *result nor *pcWritten has been touched.
bool CompanionWrite(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten, BOOL* result) {
    std::shared_ptr<Handle> h;
    auto c = RoutedCompanion(hPrinter, &h);
    if (!c) return false;
    DWORD jobId = 0;
    {
        // Copies the id and lets h->mu go before the companion runs, so that a call the companion
        // makes on this same handle doesn't meet a mutex its own thread holds.
        std::lock_guard<std::mutex> hl(h->mu);
        if (h->job) jobId = h->job->id;
    }
    if (!jobId) {
        *result = Fail(ERROR_SPL_NO_STARTDOC);
        return true;
    }
    std::lock_guard<std::mutex> cl(c->mu);
    Inside inside;
    // The document starts with the job's first write. started is set even when startDoc returns
    // null, so later writes of the job fail at once instead of starting again.
    if (!c->started) {
        c->context = c->startDoc(hPrinter, jobId, nullptr);
        c->started = true;
        if (!c->context) {
            *result = Fail(ERROR_INVALID_HANDLE);
            return true;
        }
    }
    if (!c->context) {
        *result = Fail(ERROR_INVALID_HANDLE);
        return true;
    }
    // Starts at zero so that the caller gets a defined count even if the companion leaves it
    // unset.
    DWORD written = 0;
    *result = c->write(c->context, pBuf, cbBuf, &written);
    *pcWritten = written;
    return true;
}

bool CompanionPage(HANDLE hPrinter, bool start, BOOL* result) {
    std::shared_ptr<Handle> h;
    auto c = RoutedCompanion(hPrinter, &h);
    if (!c) return false;
    {
        // A page call without an open job counts as handled: it returns true, with the failure in
        // *result.
        std::lock_guard<std::mutex> hl(h->mu);
        if (!h->job) {
            *result = Fail(ERROR_SPL_NO_STARTDOC);
            return true;
        }
    }
    std::lock_guard<std::mutex> cl(c->mu);
    Inside inside;
    *result = (start ? c->startPage : c->endPage)(c->context);
    return true;
}

// Ends the document but keeps the route and its library, so the next job on the handle can start a
// new document through the same companion.
void CompanionEndDoc(HANDLE hPrinter, bool abort) {
    auto c = RoutedCompanion(hPrinter);
    if (!c) return;
    std::lock_guard<std::mutex> cl(c->mu);
    EndCompanionDoc(*c, abort);
}

// Replaces the driver's whole table instead of merging into it. If two entries have renderers that
// differ only in case, the later one wins.
void StoreCompanions(sql::Db& db, const DriverRow& d, const CompanionTable& table) {
    DeleteCompanions(db, d);
    for (const auto& [renderer, companion] : table) {
        sql::Stmt st(db,
                     "INSERT OR REPLACE INTO driver_companions(folded, environment, version, renderer_folded, "
                     "companion) VALUES(?, ?, ?, ?, ?)");
        st.Bind(1, sql::Fold(d.name)).Bind(2, rx::ToUtf8(d.environment)).Bind(3, static_cast<int64_t>(d.version));
        st.Bind(4, sql::Fold(renderer)).Bind(5, rx::ToUtf8(companion)).Run();
    }
}

// The same driver name under another environment or version keeps its rows.
void DeleteCompanions(sql::Db& db, const DriverRow& d) {
    sql::Stmt clear(db, "DELETE FROM driver_companions WHERE folded = ? AND environment = ? AND version = ?");
    clear.Bind(1, sql::Fold(d.name)).Bind(2, rx::ToUtf8(d.environment)).Bind(3, static_cast<int64_t>(d.version));
    clear.Run();
}

CompanionTable CompanionsOfDriverIni(const std::string& verDir, const DriverRow& d) {
    CompanionTable table;
    const size_t dot = d.driverFile.find_last_of(u'.');
    // "ABC.DLL" gives "ABC.INI"; a name without a dot just gets the extension appended.
    const std::u16string iniName = (dot == std::u16string::npos ? d.driverFile : d.driverFile.substr(0, dot)) + u".INI";
    const std::string path = rx::MapExistingPath(rx::UnmapPath(verDir) + u"\\" + iniName);
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file isn't an error: the driver simply has no companions.
    if (path.empty() || !in) return table;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The names the driver's record lists, without regard to case.
    std::vector<std::u16string> files = d.dependentFiles;
    // The driver file itself may also appear in an entry, not just its dependent files.
    files.push_back(d.driverFile);
    auto ofDriver = [&](const std::u16string& name) {
        for (const auto& f : files)
            if (sql::Fold(f) == sql::Fold(name)) return true;
        return false;
    };
    for (const auto& [key, value] : rx::IniFile::Parse(bytes).Entries(u"UMPD Module")) {
        const std::u16string renderer = BareName(key), companion = BareName(value);
        // An entry counts only if both names are bare, listed for the driver and different from
        // each other. "sub\a.dll" is skipped because its bare form "a.dll" differs from the key.
        // One bad entry doesn't discard the rest.
        if (renderer != key || companion != value || renderer.empty() || companion.empty() ||
            renderer.size() > kMaxName || companion.size() > kMaxName || !ofDriver(renderer) || !ofDriver(companion) ||
            sql::Fold(renderer) == sql::Fold(companion))
            continue;
        table.emplace_back(renderer, companion);
    }
    return table;
}

// Takes the pointer out of the handle first, so a second call finds nothing and g_routed drops
// exactly once per route.
void ReleaseCompanion(Handle& h) {
    std::shared_ptr<Companion> c = std::move(h.companion);
    if (!c) return;
    g_routed.fetch_sub(1, std::memory_order_acq_rel);
    // Waits for a write or page call still running on another thread before the library goes.
    std::lock_guard<std::mutex> cl(c->mu);
    // A job still open is finished (and delivered) by ClosePrinter: its
    // document ends normally.
    EndCompanionDoc(*c, false);
    // Must follow the end of the document, whose functions lie in this library.
    if (c->module) rx::ReleaseKeptLibrary(c->module);
    c->module = nullptr;
}

}  // namespace rx::spool

using namespace rx::spool;
namespace sql = rx::sql;

BOOL RxAddPrinterDriverNt4(LPCWSTR name, LPCWSTR driverFile, LPCWSTR dataFile, LPCWSTR configFile,
                           const RXCOMPANIONW* companions, DWORD count) {
    return Guard([&]() -> BOOL {
        std::u16string_view n = View(name);
        // A null array is accepted only with a count of zero.
        if (n.empty() || n.size() > kMaxName || (count && !companions) || count > 64)
            return Fail(ERROR_INVALID_PARAMETER);
        DriverRow d;
        d.name = n;
        d.version = kKernelDriverVersion;
        d.driverFile = BareName(View(driverFile));
        d.dataFile = BareName(View(dataFile));
        d.configFile = BareName(View(configFile));
        for (const auto* f : {&d.driverFile, &d.dataFile, &d.configFile})
            if (f->empty() || f->size() > kMaxName) return Fail(ERROR_INVALID_PARAMETER);
        CompanionTable table;
        // Paths are cut to their file names here, but one unusable name fails the whole call. All
        // checks finish before the database is touched, so a rejected call changes nothing.
        for (DWORD i = 0; i < count; ++i) {
            std::u16string renderer = BareName(View(companions[i].pRendererImage));
            std::u16string companion = BareName(View(companions[i].pCompanion));
            if (renderer.empty() || companion.empty() || renderer.size() > kMaxName || companion.size() > kMaxName)
                return Fail(ERROR_INVALID_PARAMETER);
            table.emplace_back(std::move(renderer), std::move(companion));
        }
        Spooler& sp = Instance();
        std::lock_guard lock(sp.mu);
        sp.Database().Write([&] {
            StoreDriver(sp.Database(), d);
            StoreCompanions(sp.Database(), d, table);
        });
        return TRUE;
    });
}

BOOL RxGetDriverCompanion(HANDLE hPrinter, LPCWSTR rendererImage, LPWSTR companion, DWORD cch) {
    return Guard([&]() -> BOOL {
        DriverRow d;
        std::u16string name;
        if (!LookUp(hPrinter, rendererImage, d, name)) return FALSE;
        // cch counts characters including the terminator: "a.dll" needs 6. A buffer that is too
        // small is left untouched.
        if (!companion || cch < name.size() + 1) return Fail(ERROR_INSUFFICIENT_BUFFER);
        name.copy(companion, name.size());
        companion[name.size()] = 0;
        return TRUE;
    });
}

BOOL RxRouteThroughCompanion(HANDLE hPrinter, LPCWSTR rendererImage) {
    return Guard([&]() -> BOOL {
        DriverRow d;
        std::u16string name;
        if (!LookUp(hPrinter, rendererImage, d, name)) return FALSE;
        const Environment* env = FindEnvironment(d.environment);
        if (!env) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
        std::u16string path = VersionDirectoryW(*env, d.version) + u"\\" + name;
        // The new route is built completely before the handle sees it, so a failure up to the
        // exchange leaves an existing route working.
        auto c = std::make_shared<Companion>();
        c->module = rx::AcquireKeptLibrary(path.c_str());
        if (!c->module) return Fail(ERROR_MOD_NOT_FOUND);
        // All seven exports are required up front because the later calls use the pointers without
        // testing them.
        if (!Resolve(c->module, "_DrvSplStartDoc", c->startDoc) || !Resolve(c->module, "_DrvSplWritePrinter", c->write) ||
            !Resolve(c->module, "_DrvSplStartPage", c->startPage) || !Resolve(c->module, "_DrvSplEndPage", c->endPage) ||
            !Resolve(c->module, "_DrvSplEndDoc", c->endDoc) || !Resolve(c->module, "_DrvSplAbort", c->abort) ||
            !Resolve(c->module, "_DrvSplClose", c->close)) {
            rx::ReleaseKeptLibrary(c->module);
            return Fail(ERROR_PROC_NOT_FOUND);
        }
        std::shared_ptr<Companion> old;
        {
            Spooler& sp = Instance();
            std::lock_guard lock(sp.mu);
            // The lock was free while the library loaded, so the handle may have been closed since
            // LookUp and has to be found again.
            auto h = sp.Find(hPrinter);
            if (!h) {
                rx::ReleaseKeptLibrary(c->module);
                return Fail(ERROR_INVALID_HANDLE);
            }
            old = std::move(h->companion);
            h->companion = c;
            // Counts the new route even when it replaces one; ReleaseCompanion takes off the old
            // one. Rerouting a single handle goes from 1 to 2 and back to 1, never through 0.
            g_routed.fetch_add(1, std::memory_order_acq_rel);
        }
        if (old) {
            // ReleaseCompanion works on a Handle, so a temporary one carries the old route. This
            // happens outside the spooler lock because ending the old document runs companion
            // code, which may call back into the spooler.
            Handle holder;
            holder.companion = std::move(old);
            ReleaseCompanion(holder);
        }
        return TRUE;
    });
}
