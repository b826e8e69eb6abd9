// The print spooler service: stop, start and the running test, through the
// service control manager's entry points looked up in "advapi32.dll" at
// every call.
#include <chrono>

#include "ltlib.h"
#include "rx/faults.h"
#include "rx/winsvc.h"

namespace {

using OpenSCManagerProc = SC_HANDLE (*)(LPCSTR, LPCSTR, DWORD);
using OpenServiceProc = SC_HANDLE (*)(SC_HANDLE, LPCSTR, DWORD);
using CloseServiceHandleProc = BOOL (*)(SC_HANDLE);
using StartServiceProc = BOOL (*)(SC_HANDLE, DWORD, LPCSTR*);
using ControlServiceProc = BOOL (*)(SC_HANDLE, DWORD, LPSERVICE_STATUS);
using QueryServiceStatusProc = BOOL (*)(SC_HANDLE, LPSERVICE_STATUS);

// The service control manager's entries; complete() tells whether all were found.
struct Scm {
    HMODULE module = nullptr;
    OpenSCManagerProc openManager = nullptr;
    OpenServiceProc openService = nullptr;
    CloseServiceHandleProc close = nullptr;
    StartServiceProc start = nullptr;
    ControlServiceProc control = nullptr;
    QueryServiceStatusProc query = nullptr;
    // Both stay null until Open() succeeds for them; the destructor closes whichever was set, so
    // no caller closes them by hand.
    SC_HANDLE manager = nullptr, service = nullptr;

    // A failed lookup raises nothing and just leaves its pointer null, so complete() has to be
    // asked before any of the pointers is called.
    Scm() {
        module = LoadLibraryA("advapi32.dll");
        if (!module) return;
        openManager = reinterpret_cast<OpenSCManagerProc>(GetProcAddress(module, "OpenSCManagerA"));
        openService = reinterpret_cast<OpenServiceProc>(GetProcAddress(module, "OpenServiceA"));
        close = reinterpret_cast<CloseServiceHandleProc>(GetProcAddress(module, "CloseServiceHandle"));
        start = reinterpret_cast<StartServiceProc>(GetProcAddress(module, "StartServiceA"));
        control = reinterpret_cast<ControlServiceProc>(GetProcAddress(module, "ControlService"));
        query = reinterpret_cast<QueryServiceStatusProc>(GetProcAddress(module, "QueryServiceStatus"));
    }
    // The order matters: the close entry lives in the loaded module, so both handles go before
    // FreeLibrary. A handle can only be set after complete() held, which is why close is not
    // tested here.
    ~Scm() {
        if (service) close(service);
        if (manager) close(manager);
        if (module) FreeLibrary(module);
    }
    bool complete() const { return openManager && openService && close && start && control && query; }
    // Opens the manager and "Spooler"; false when either failed.
    bool Open(DWORD managerAccess, DWORD serviceAccess) {
        // The two null names mean the local machine and its active service database. If the
        // service then fails to open, the manager handle stays in the object for the destructor.
        manager = openManager(nullptr, nullptr, managerAccess);
        if (!manager) return false;
        service = openService(manager, "Spooler", serviceAccess);
        return service != nullptr;
    }
    // 1 state reached, 0 query failed, -1 not yet.
    int Reached(DWORD state) {
        SERVICE_STATUS s{};
        if (!query(service, &s)) return 0;
        // A pending state counts as not yet: waiting for SERVICE_STOPPED while the service reports
        // SERVICE_STOP_PENDING gives -1, and the caller polls again.
        return s.dwCurrentState == state ? 1 : -1;
    }
};

constexpr auto kDeadline = std::chrono::milliseconds(60000);

}  // namespace

// Returns 1 once the spooler reports stopped, and 0 on an open, control or query failure or when
// the deadline passes. On the 9x systems it answers 1 at once and touches no service.
int ServiceStop() {
    if (LTis9x(LTgetOSCode())) return 1;
    int rc = 0;
    {
        // The inner block ends the life of the handles and the module before the closing wait
        // below.
        Scm scm;
        // complete() must come first, because Open() calls through the pointers it tests.
        if (!scm.complete() || !scm.Open(SC_MANAGER_ALL_ACCESS, SERVICE_ALL_ACCESS)) {
            LTtrace(2, "ServiceStop() cannot open the spooler service (%u)\n", static_cast<unsigned>(GetLastError()));
            return 0;
        }
        SERVICE_STATUS s{};
        // The control manager also refuses a stop for a service that is not running, so an already
        // stopped spooler takes the else branch and the result stays 0.
        if (scm.control(scm.service, SERVICE_CONTROL_STOP, &s)) {
            // A monotonic clock: the deadline holds across any wrap of the tick count.
            const auto deadline = std::chrono::steady_clock::now() + kDeadline;
            while (std::chrono::steady_clock::now() < deadline) {
                int r = scm.Reached(SERVICE_STOPPED);
                // Both final answers leave the loop: 1 becomes the success result and 0, a failed
                // query, the failure result. Only -1 goes on to the sleep.
                if (r >= 0) {
                    rc = r;
                    if (rc) rx::FaultStep("spooler.stopped");
                    break;
                }
                // With half a second between polls, the 60000 ms deadline allows about 120
                // queries.
                Sleep(500);
            }
        } else {
            LTtrace(0, "ServiceStop() ControlService failed (%u)\n", static_cast<unsigned>(GetLastError()));
        }
    }
    // The files the spooler held are free only a moment after it stopped.
    Sleep(2000);
    return rc;
}

int ServiceStart() {
    if (LTis9x(LTgetOSCode())) return 1;
    Scm scm;
    if (!scm.complete() || !scm.Open(SC_MANAGER_ALL_ACCESS, SERVICE_ALL_ACCESS)) {
        LTtrace(2, "ServiceStart() cannot open the spooler service (%u)\n", static_cast<unsigned>(GetLastError()));
        return 0;
    }
    // StartService only launches the service; it may still be pending on return, so the loop below
    // waits for the running state.
    if (!scm.start(scm.service, 0, nullptr)) {
        LTtrace(0, "ServiceStart() StartService failed (%u)\n", static_cast<unsigned>(GetLastError()));
        return 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        SERVICE_STATUS s{};
        if (!scm.query(scm.service, &s)) return 0;
        if (s.dwCurrentState == SERVICE_RUNNING) return 1;
        // A service that fell back to stopped during the wait is started again. The result is
        // ignored because the next poll shows the state, and the deadline bounds the attempts.
        if (s.dwCurrentState == SERVICE_STOPPED) scm.start(scm.service, 0, nullptr);
        Sleep(1000);
    }
    return 0;
}

int ServiceIsRunning() {
    if (LTis9x(LTgetOSCode())) return 1;
    Scm scm;
    if (!scm.module) {
        MessageBoxW(nullptr, u"advapi32.dll", u"advapi32.dll", MB_OK);
        return 0;
    }
    if (!scm.complete()) {
        MessageBoxW(nullptr, u"GetProcAddress", u"GetProcAddress", MB_OK);
        return 0;
    }
    // A status query needs far fewer rights than stop and start, so this asks only for those.
    if (!scm.Open(SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE, SERVICE_QUERY_STATUS)) return 0;
    // Folds the three answers into two: a failed query and a service still starting both count as
    // not running.
    return scm.Reached(SERVICE_RUNNING) == 1 ? 1 : 0;
}
