// The service control manager: handles of the manager and of the spooler
// service, over the service state of the spooler store.
#include "rx/winsvc.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// What one open handle stands for. The access mask is kept exactly as asked for at open time and
// is tested later, when a call uses the handle.
struct Object {
    bool manager = false;
    DWORD access = 0;
};

class Handles {
public:
    SC_HANDLE Add(Object o) {
        std::lock_guard<std::mutex> lock(mu_);
        // Values run 0x5C000000, 0x5C000004, 0x5C000008 and so on. The counter does not go back on
        // a close, so a stale handle fails the lookup instead of reaching a newer object.
        uintptr_t v = kFirst + 4 * next_++;
        objects_[v] = o;
        return reinterpret_cast<SC_HANDLE>(v);
    }
    // Copies the entry out under the lock, so the caller keeps no reference that a concurrent
    // Remove could invalidate.
    bool Find(SC_HANDLE h, Object& o) {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = objects_.find(reinterpret_cast<uintptr_t>(h));
        if (it == objects_.end()) return false;
        o = it->second;
        return true;
    }
    bool Remove(SC_HANDLE h) {
        std::lock_guard<std::mutex> lock(mu_);
        return objects_.erase(reinterpret_cast<uintptr_t>(h)) == 1;
    }

private:
    static constexpr uintptr_t kFirst = 0x5C000000u;
    std::mutex mu_;
    std::unordered_map<uintptr_t, Object> objects_;
    uintptr_t next_ = 0;
};

// The table belongs to one process, unlike the service state, which is shared through the store.
Handles& Table() {
    static Handles t;
    return t;
}

BOOL Fail(DWORD e) {
    SetLastError(e);
    return FALSE;
}

// Folds ASCII letters only, independent of the locale. The loop stops at the shorter string's end,
// so the last comparison rejects prefixes: "Spool" against "Spooler" compares the terminator with
// 'e'.
bool IEquals(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
        char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

// The service of a handle with the access a call needs.
bool Service(SC_HANDLE h, DWORD need) {
    Object o;
    if (!h || !Table().Find(h, o) || o.manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Every needed bit must be present: a handle opened with 0x0004 and asked for SERVICE_STOP
    // (0x0020) yields 0 and is denied.
    if ((o.access & need) != need) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// A null target is accepted, which lets ControlService callers pass no status buffer.
void Status(DWORD state, LPSERVICE_STATUS s) {
    if (!s) return;
    *s = SERVICE_STATUS{};
    s->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    s->dwCurrentState = state;
    s->dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
}

}  // namespace

SC_HANDLE OpenSCManagerA(LPCSTR lpMachineName, LPCSTR, DWORD dwDesiredAccess) {
    if (lpMachineName && *lpMachineName) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return nullptr;
    }
    return Table().Add(Object{true, dwDesiredAccess});
}

SC_HANDLE OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess) {
    Object m;
    if (!hSCManager || !Table().Find(hSCManager, m) || !m.manager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!lpServiceName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!IEquals(lpServiceName, "Spooler")) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    return Table().Add(Object{false, dwDesiredAccess});
}

BOOL CloseServiceHandle(SC_HANDLE hSCObject) {
    // Entries are not linked, so closing the manager leaves service handles opened through it
    // usable.
    return Table().Remove(hSCObject) ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

BOOL StartServiceA(SC_HANDLE hService, DWORD, LPCSTR*) {
    if (!Service(hService, SERVICE_START)) return FALSE;
    if (RxGetSpoolerState() == SERVICE_RUNNING) return Fail(ERROR_SERVICE_ALREADY_RUNNING);
    return RxSetSpoolerState(SERVICE_RUNNING);
}

BOOL ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus) {
    if (dwControl == SERVICE_CONTROL_INTERROGATE) {
        if (!Service(hService, SERVICE_QUERY_STATUS)) return FALSE;
        DWORD state = RxGetSpoolerState();
        Status(state, lpServiceStatus);
        // A stopped service fails here, but the status has already been filled in.
        return state == SERVICE_RUNNING ? TRUE : Fail(ERROR_SERVICE_NOT_ACTIVE);
    }
    // Checked before the handle, so an unknown control gives this error even with a bad handle.
    if (dwControl != SERVICE_CONTROL_STOP) return Fail(ERROR_INVALID_SERVICE_CONTROL);
    if (!Service(hService, SERVICE_STOP)) return FALSE;
    if (RxGetSpoolerState() != SERVICE_RUNNING) {
        Status(SERVICE_STOPPED, lpServiceStatus);
        return Fail(ERROR_SERVICE_NOT_ACTIVE);
    }
    // The status is written only once the new state is stored.
    if (!RxSetSpoolerState(SERVICE_STOPPED)) return FALSE;
    Status(SERVICE_STOPPED, lpServiceStatus);
    return TRUE;
}

// Unlike the interrogate control, this succeeds for a stopped service.
BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus) {
    if (!lpServiceStatus) return Fail(ERROR_INVALID_PARAMETER);
    if (!Service(hService, SERVICE_QUERY_STATUS)) return FALSE;
    Status(RxGetSpoolerState(), lpServiceStatus);
    return TRUE;
}
