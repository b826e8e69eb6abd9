// Lookups of monitors and drivers, and the removal of a driver version.
#include <cstdio>
#include <cstring>
#include <vector>

#include "ltlib.h"

namespace {

// The list into a buffer that holds most lists at once; when it is too
// small, the size the call asked for and the fill again. Empty when there
// is nothing to search. One call instead of two matters where the list is
// asked for often (the monitor check of every setup hand-over).
template <class Fn>
std::vector<BYTE> Fill(Fn&& call, DWORD& count) {
    constexpr DWORD kFirst = 4096;
    DWORD need = 0;
    count = 0;
    std::vector<BYTE> buf(kFirst);
    if (call(buf.data(), kFirst, &need, &count)) return buf;
    // The callers loop up to count and never look at the buffer's size, so it has to be 0 on each
    // path that returns an empty vector.
    count = 0;
    // Any other error ends the search here, and so does a size that already fitted: asking again
    // with no more room would fail the same way.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || need <= kFirst) return {};
    // There is one retry only. If the list grows between the two calls, the second fails too and
    // the caller sees an empty list.
    buf.assign(need, 0);
    if (!call(buf.data(), need, &need, &count)) {
        count = 0;
        return {};
    }
    // The records hold pointers to strings stored in this same buffer. Returning the vector hands
    // over its storage without moving the bytes, so those pointers stay valid.
    return buf;
}

// The environment alone does not identify a driver: "Windows NT x86" is used with version 2 and
// with version 3.
struct EnvVersion {
    const char* environment;
    DWORD version;
};

// By OS code (a later NT version as the one it counts as); null
// environment for any other code.
EnvVersion ForCode(OSCODE code) {
    switch (LTknownOSCode(code)) {
    case OSCODE_WIN98:
    case OSCODE_WIN98SE:
    case OSCODE_WINME: return {"Windows 4.0", 0};
    case OSCODE_NT4: return {"Windows NT x86", 2};
    case OSCODE_WIN2000:
    case OSCODE_WINXP:
    case OSCODE_WIN2003:
    case OSCODE_VISTA: return {"Windows NT x86", 3};
    case OSCODE_WINXP_X64:
    case OSCODE_WIN2003_X64:
    case OSCODE_VISTA_X64: return {"Windows x64", 3};
    default: return {nullptr, 0};
    }
}

// The same pairs as ForCode, chosen by index: 0 and 1, 2, 3 to 6, 7 to 9. Any other index gives
// the null environment that the caller must test for.
EnvVersion ForIndex(OSINDEX index) {
    if (index == 0 || index == 1) return {"Windows 4.0", 0};
    if (index == 2) return {"Windows NT x86", 2};
    if (index >= 3 && index <= 6) return {"Windows NT x86", 3};
    if (index >= 7 && index <= 9) return {"Windows x64", 3};
    return {nullptr, 0};
}

std::vector<BYTE> Drivers(const char* environment, DWORD& count) {
    return Fill(
        [&](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD n) {
            // Level 3 is asked for because both searches read DRIVER_INFO_3A records.
            return EnumPrinterDriversA(nullptr, const_cast<LPSTR>(environment), 3, b, cb, need, n);
        },
        count);
}

}  // namespace

// The name must match exactly, case included. A list that cannot be read also gives 0, so 0 does
// not prove that the monitor is absent.
int LTfindMonitor(const char* monitor) {
    if (!monitor) return 0;
    DWORD count = 0;
    std::vector<BYTE> buf = Fill(
        [](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD n) { return EnumMonitorsA(nullptr, 1, b, cb, need, n); }, count);
    const auto* m = reinterpret_cast<const MONITOR_INFO_1A*>(buf.data());
    for (DWORD i = 0; i < count; ++i)
        if (m[i].pName && std::strcmp(m[i].pName, monitor) == 0) return 1;
    return 0;
}

int EnumMonitorsByDLL(const char* dll) {
    if (!dll) return 0;
    DWORD count = 0;
    // Level 2 records carry the DLL name, which the level 1 records of LTfindMonitor lack.
    std::vector<BYTE> buf = Fill(
        [](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD n) { return EnumMonitorsA(nullptr, 2, b, cb, need, n); }, count);
    const auto* m = reinterpret_cast<const MONITOR_INFO_2A*>(buf.data());
    for (DWORD i = 0; i < count; ++i)
        if (m[i].pDLLName && LTmbsICmp(m[i].pDLLName, dll) == 0) return 1;
    return 0;
}

// Name and version must both match: a version 2 driver in "Windows NT x86" is no hit for
// OSCODE_WINXP, which asks for version 3.
int LTfindPrinterDriver(const char* driver, OSCODE code) {
    const EnvVersion ev = ForCode(code);
    if (!driver || !ev.environment) return 0;
    DWORD count = 0;
    std::vector<BYTE> buf = Drivers(ev.environment, count);
    const auto* d = reinterpret_cast<const DRIVER_INFO_3A*>(buf.data());
    for (DWORD i = 0; i < count; ++i)
        if (d[i].pName && std::strcmp(d[i].pName, driver) == 0 && d[i].cVersion == ev.version) return 1;
    return 0;
}

// Looser than LTfindPrinterDriver: the environment comes from the bits of the code, and a driver
// of any version counts.
int LTfindPrinterDriverByEnv(const char* driver, OSCODE code) {
    char env[64];
    if (!driver || !LTgetEnvironmentName(code, env)) return 0;
    DWORD count = 0;
    std::vector<BYTE> buf = Drivers(env, count);
    const auto* d = reinterpret_cast<const DRIVER_INFO_3A*>(buf.data());
    for (DWORD i = 0; i < count; ++i)
        if (d[i].pName && std::strcmp(d[i].pName, driver) == 0) return 1;
    return 0;
}

// A buffer passed in must hold 64 bytes, the limit used for the copy. With a null buffer the
// result lies in static storage that the next such call writes again.
char* LTgetEnvironmentName(OSCODE code, char* buffer) {
    static char shared[64];
    const char* name = nullptr;
    // The order decides: bit 0 wins over the rest, and the pair 0x100 with 0x800000 must be tested
    // before 0x100 alone, or an x64 code would be named x86.
    if (code & 1)
        name = "Windows 4.0";
    else if ((code & 0x100) && (code & 0x800000))
        name = "Windows x64";
    else if (code & 0x100)
        name = "Windows NT x86";
    if (!name) return nullptr;
    char* out = buffer ? buffer : shared;
    std::snprintf(out, sizeof shared, "%s", name);
    return out;
}

// Returns 0 on success, -1 when winspool.drv cannot be bound, and otherwise a Windows error code.
int LTDeletePrinterDriverEx(const char* driver, OSINDEX index) {
    const EnvVersion ev = ForIndex(index);
    if (!driver || !ev.environment) return ERROR_INVALID_PARAMETER;
    LTBOUND ex = LTbindEntry("winspool.drv", "DeletePrinterDriverExA");
    if (!ex.module) return -1;
    BOOL ok;
    if (ex.entry) {
        using Proc = BOOL (*)(LPSTR, LPSTR, LPSTR, DWORD, DWORD);
        ok = reinterpret_cast<Proc>(ex.entry)(nullptr, const_cast<LPSTR>(ev.environment), const_cast<LPSTR>(driver),
                                              DPD_DELETE_SPECIFIC_VERSION, ev.version);
    } else {
        // Without the Ex entry the version cannot be passed on, so ev.version plays no part here.
        ok = DeletePrinterDriverA(nullptr, const_cast<LPSTR>(ev.environment), const_cast<LPSTR>(driver));
    }
    // The error is read before the unbinding, which could replace it.
    int rc = ok ? 0 : static_cast<int>(GetLastError());
    LTunbindEntry(&ex);
    return rc;
}
