// The system the platform pretends to be: the OS profile of the state root,
// the system folders in narrow form, file times and the shutdown calls.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>

#include <unistd.h>

#include "internal.h"
#include "rx/ini.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

namespace {

// The two defaulted members let the NT rows stop after productType; only rows of another platform,
// or with a text of their own, spell them out.
struct Profile {
    const char16_t* name;
    DWORD major, minor, build;
    WORD arch;
    BYTE productType;
    DWORD platform = VER_PLATFORM_WIN32_NT;
    const char* csd = nullptr;  // the service-pack text of the system itself
};

constexpr WORD kIA64 = 6;
// The first two rows are also reached by index: row 0 for the Version value 5.0 and row 1 as the
// default in Current. New rows belong after them.
constexpr Profile kProfiles[] = {
    {u"2000", 5, 0, 2195, PROCESSOR_ARCHITECTURE_INTEL, VER_NT_WORKSTATION},
    {u"xp", 5, 1, 2600, PROCESSOR_ARCHITECTURE_INTEL, VER_NT_WORKSTATION},
    {u"xpx64", 5, 2, 3790, PROCESSOR_ARCHITECTURE_AMD64, VER_NT_WORKSTATION},
    {u"2003x64", 5, 2, 3790, PROCESSOR_ARCHITECTURE_AMD64, VER_NT_SERVER},
    {u"vista", 6, 0, 6000, PROCESSOR_ARCHITECTURE_INTEL, VER_NT_WORKSTATION},
    {u"vistax64", 6, 0, 6000, PROCESSOR_ARCHITECTURE_AMD64, VER_NT_WORKSTATION},
    {u"2003", 5, 2, 3790, PROCESSOR_ARCHITECTURE_INTEL, VER_NT_SERVER},
    {u"2003ia64", 5, 2, 3790, kIA64, VER_NT_SERVER},
    {u"win7", 6, 1, 7600, PROCESSOR_ARCHITECTURE_INTEL, VER_NT_WORKSTATION},
    {u"win7x64", 6, 1, 7600, PROCESSOR_ARCHITECTURE_AMD64, VER_NT_WORKSTATION},
    {u"nt4", 4, 0, 1381, PROCESSOR_ARCHITECTURE_INTEL, VER_NT_WORKSTATION},
    {u"nt3", 3, 51, 1057, PROCESSOR_ARCHITECTURE_INTEL, VER_NT_WORKSTATION},
    {u"95", 4, 0, 950, PROCESSOR_ARCHITECTURE_INTEL, 0, VER_PLATFORM_WIN32_WINDOWS},
    {u"98", 4, 10, 1998, PROCESSOR_ARCHITECTURE_INTEL, 0, VER_PLATFORM_WIN32_WINDOWS},
    {u"98se", 4, 10, 2222, PROCESSOR_ARCHITECTURE_INTEL, 0, VER_PLATFORM_WIN32_WINDOWS, "A"},
    {u"me", 4, 90, 3000, PROCESSOR_ARCHITECTURE_INTEL, 0, VER_PLATFORM_WIN32_WINDOWS},
    {u"9x", 4, 50, 1500, PROCESSOR_ARCHITECTURE_INTEL, 0, VER_PLATFORM_WIN32_WINDOWS},
    {u"win32s", 3, 10, 0, PROCESSOR_ARCHITECTURE_INTEL, 0, VER_PLATFORM_WIN32s},
};

// The initial values are the answer when system.ini is absent or names no known profile: xp
// without a service pack, and no shutdown refusal or hidden exports.
struct Current {
    const Profile* profile = &kProfiles[1];
    WORD servicePack = 0;
    std::u16string csdText;        // [System] ServicePackText, else built
    bool hasCsdText = false;
    bool shutdownRefused = false;  // [System] ShutdownPrivilege=0
    std::u16string hiddenExports;  // [System] HiddenExports, comma separated
};

// The process's own profile (RxSetProcessOsProfile): null for none.
std::atomic<const Profile*> g_processProfile{nullptr};
std::atomic<WORD> g_processServicePack{0};

// Read at every call: tests switch profiles between calls.
Current ReadProfile() {
    Current c;
    // A process profile wins outright. The early return skips system.ini, so ServicePackText,
    // ShutdownPrivilege and HiddenExports have no effect while one is set.
    if (const Profile* p = g_processProfile.load()) {
        c.profile = p;
        c.servicePack = g_processServicePack.load();
        return c;
    }
    std::ifstream in(rx::StateRoot() + "/system.ini", std::ios::binary);
    if (!in) return c;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rx::IniFile ini = rx::IniFile::Parse(bytes);
    if (const auto* p = ini.Find(u"System", u"Profile")) {
        // An unknown name leaves the xp default in place. The older Version key is looked at only
        // when there is no Profile key.
        for (const auto& k : kProfiles)
            if (rx::IniFile::NameEquals(*p, k.name)) c.profile = &k;
    } else if (const auto* v = ini.Find(u"System", u"Version"); v && *v == u"5.0") {
        c.profile = &kProfiles[0];  // Windows 2000
    }
    if (const auto* sp = ini.Find(u"System", u"ServicePack")) {
        unsigned long v = 0;
        for (char16_t ch : *sp) {
            // Reading stops at the first non-digit or once three significant digits are in, so the
            // value always fits a WORD: "2" gives 2, "2a" gives 2, and "12345" stops at 123.
            if (ch < u'0' || ch > u'9' || v > 99) break;
            v = v * 10 + (ch - u'0');
        }
        c.servicePack = static_cast<WORD>(v);
    }
    if (const auto* t = ini.Find(u"System", u"ServicePackText")) {
        c.csdText = *t;
        // The flag is separate from the text so that a key present with an empty value can blank
        // the service-pack text instead of falling back to the built one.
        c.hasCsdText = true;
    }
    if (const auto* sp = ini.Find(u"System", u"ShutdownPrivilege")) c.shutdownRefused = *sp == u"0";
    if (const auto* h = ini.Find(u"System", u"HiddenExports")) c.hiddenExports = *h;
    return c;
}

// Rec is the basic record, Ex its extended form that begins with the same fields, and Ch the
// character type of the text. The caller must set dwOSVersionInfoSize first, since it alone tells
// which of the two records was passed.
template <class Rec, class Ex, class Ch>
BOOL FillVersion(Rec* v) {
    if (!v || (v->dwOSVersionInfoSize != sizeof(Rec) && v->dwOSVersionInfoSize != sizeof(Ex))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    Current c = ReadProfile();
    v->dwMajorVersion = c.profile->major;
    v->dwMinorVersion = c.profile->minor;
    v->dwBuildNumber = c.profile->build;
    v->dwPlatformId = c.profile->platform;
    char text[32] = "";
    // A service-pack number takes precedence over the profile's own text: 98se reports "A" with
    // pack 0 but "Service Pack 1" with pack 1. ServicePackText overrides both.
    if (c.servicePack) std::snprintf(text, sizeof text, "Service Pack %u", static_cast<unsigned>(c.servicePack));
    else if (c.profile->csd) std::snprintf(text, sizeof text, "%s", c.profile->csd);
    std::u16string csd = c.hasCsdText ? c.csdText : rx::FromUtf8(text);
    // The field holds 128 characters; stopping at 127 leaves the last one as the terminator that
    // the memset below supplies.
    if (csd.size() > 127) csd.resize(127);
    std::memset(v->szCSDVersion, 0, sizeof v->szCSDVersion);
    // The text is ASCII in every profile; other characters become '?' in
    // the narrow record.
    for (size_t i = 0; i < csd.size(); ++i)
        v->szCSDVersion[i] = sizeof(Ch) == 1 && csd[i] > 0x7F ? Ch('?') : static_cast<Ch>(csd[i]);
    // The extended fields are written only when the caller's size announces room for them; with
    // the basic record they would land past its end.
    if (v->dwOSVersionInfoSize == sizeof(Ex)) {
        auto* ex = reinterpret_cast<Ex*>(v);
        ex->wServicePackMajor = c.servicePack;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0;
        ex->wProductType = c.profile->productType;
        ex->wReserved = 0;
    }
    return TRUE;
}

// Returns the length without the terminator on success, but the needed size with it when the
// buffer is null or too small, and then writes nothing. For the 10 characters of C:\WINDOWS, size
// 11 returns 10 and size 10 returns 11.
DWORD CopyOutA(const char* text, LPSTR buf, UINT size) {
    size_t n = std::strlen(text);
    if (!buf || size <= n) return static_cast<DWORD>(n + 1);
    std::memcpy(buf, text, n + 1);
    return static_cast<DWORD>(n);
}

}  // namespace

namespace rx::detail {

// The time scale of the state root: [System] TimeScale (1 to 1000, default
// 1), which only tests set. Re-read at most every 100 ms.
unsigned TimeScale() {
    static std::mutex mu;
    static std::string root;
    static unsigned scale = 1;
    // Lies far enough before zero that the first call reads the file even if the monotonic clock
    // has just started.
    static long long checked = -1000;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    long long now = static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    std::lock_guard<std::mutex> lock(mu);
    std::string r = rx::StateRoot();
    // Comparing the root as well means that a switch of state root takes effect at once, not after
    // the 100 ms.
    if (r == root && now - checked < 100) return scale;
    root = r;
    checked = now;
    // Reset before reading, so a file or key that has since been removed brings back the default
    // instead of keeping the last scale.
    scale = 1;
    std::ifstream in(r + "/system.ini", std::ios::binary);
    if (!in) return scale;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const rx::IniFile ini = rx::IniFile::Parse(bytes);
    if (const auto* v = ini.Find(u"System", u"TimeScale")) {
        unsigned long n = 0;
        for (char16_t ch : *v) {
            // The limit stops the number from overflowing yet still lets it pass 1000, so that the
            // range test below can reject it: "20x" gives 20, while "0" and "5000" leave the scale
            // at 1.
            if (ch < u'0' || ch > u'9' || n > 1000) break;
            n = n * 10 + (ch - u'0');
        }
        if (n >= 1 && n <= 1000) scale = static_cast<unsigned>(n);
    }
    return scale;
}

// An export the profile's system lacks: [System] HiddenExports lists the
// names (comma separated, case-sensitive as GetProcAddress is).
bool ExportHidden(const char* name) {
    if (!name) return false;
    // Goes through ReadProfile, so the list is empty, and nothing is hidden, while a process
    // profile is set.
    const std::u16string list = ReadProfile().hiddenExports;
    const std::u16string want = rx::FromUtf8(name);
    size_t pos = 0;
    // For "A, B" the first pass takes "A" and sets pos to 2, the second trims " B" to "B" and sets
    // pos to 5, which ends the loop. A pos equal to the size is still valid for substr and yields
    // an empty item, which is skipped.
    while (pos <= list.size()) {
        size_t end = list.find(u',', pos);
        if (end == std::u16string::npos) end = list.size();
        std::u16string item = list.substr(pos, end - pos);
        while (!item.empty() && item.front() == u' ') item.erase(0, 1);
        while (!item.empty() && item.back() == u' ') item.pop_back();
        if (!item.empty() && item == want) return true;
        pos = end + 1;
    }
    return false;
}

}  // namespace rx::detail

namespace rx {
// Reads the file directly, so a process profile does not affect it. A missing file, a missing key
// and an empty value all come back as an empty string, and callers cannot tell them apart.
std::u16string SystemSetting(std::u16string_view key) {
    std::ifstream in(rx::StateRoot() + "/system.ini", std::ios::binary);
    if (!in) return std::u16string();
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rx::IniFile ini = rx::IniFile::Parse(bytes);
    const auto* v = ini.Find(u"System", key);
    return v ? *v : std::u16string();
}
}  // namespace rx

BOOL GetVersionExA(OSVERSIONINFOA* v) { return FillVersion<OSVERSIONINFOA, OSVERSIONINFOEXA, char>(v); }

BOOL GetVersionExW(OSVERSIONINFOW* v) { return FillVersion<OSVERSIONINFOW, OSVERSIONINFOEXW, char16_t>(v); }

void GetNativeSystemInfo(SYSTEM_INFO* si) {
    if (!si) return;
    std::memset(si, 0, sizeof *si);
    // Taken from the same profile as the version calls, so the architecture and the version number
    // agree.
    si->wProcessorArchitecture = ReadProfile().profile->arch;
    si->dwPageSize = 4096;
    si->dwNumberOfProcessors = 1;
    si->dwProcessorType = si->wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? 8664 : 586;
    si->dwAllocationGranularity = 65536;
}

DWORD GetWindowsDirectoryA(LPSTR buf, UINT size) { return CopyOutA("C:\\WINDOWS", buf, size); }

DWORD GetSystemDirectoryA(LPSTR buf, UINT size) { return CopyOutA("C:\\WINDOWS\\system32", buf, size); }

// The path comes back unchanged, with no short form made and no check that it exists. The return
// value follows the same convention as CopyOutA.
DWORD GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer) {
    if (!lpszLongPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = std::strlen(lpszLongPath);
    if (!lpszShortPath || cchBuffer <= n) return static_cast<DWORD>(n + 1);
    // memmove, because callers may pass the same buffer as source and destination.
    std::memmove(lpszShortPath, lpszLongPath, n + 1);
    return static_cast<DWORD>(n);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
    // The month must be checked here, before it indexes kDays below. The lower year limit keeps
    // the day count from going negative, and the upper one keeps the result below 2^63. The day of
    // the week is not looked at.
    if (!st || !ft || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > 31 || st->wYear < 1601 ||
        st->wYear > 30827 || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Days since 1601-01-01 (proleptic Gregorian).
    auto daysFromCivil = [](long y, unsigned m, unsigned d) {
        // January and February count as the end of the previous year, so the leap day falls last
        // in a year and needs no special case in the day sum.
        y -= m <= 2;
        const long era = (y >= 0 ? y : y - 399) / 400;
        const unsigned yoe = static_cast<unsigned>(y - era * 400);
        const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        // Each era is 400 years, or 146097 days. 2000-02-29 becomes year 1999, era 4, yoe 399, doy
        // 365 and doe 146096, giving 730484; 2000-03-01 opens era 5 with doe 0, giving 730485, one
        // day later.
        return era * 146097 + static_cast<long>(doe);
    };
    static const unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (st->wYear % 4 == 0 && st->wYear % 100 != 0) || st->wYear % 400 == 0;
    // The table allows 29 days in February, and the second test takes the 29th away in common
    // years: 1900-02-29 fails, 2000-02-29 passes.
    if (st->wDay > kDays[st->wMonth - 1] || (st->wMonth == 2 && st->wDay == 29 && !leap)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    long days = daysFromCivil(st->wYear, st->wMonth, st->wDay) - daysFromCivil(1601, 1, 1);
    unsigned long long t = static_cast<unsigned long long>(days) * 86400ull + st->wHour * 3600ull +
                           st->wMinute * 60ull + st->wSecond;
    // From seconds to units of 100 ns, 10000 to the millisecond. 1601-01-02 00:00:00.001 gives
    // 86400 seconds and so 864000010000.
    t = t * 10000000ull + st->wMilliseconds * 10000ull;
    ft->dwLowDateTime = static_cast<DWORD>(t);
    ft->dwHighDateTime = static_cast<DWORD>(t >> 32);
    return TRUE;
}

// A pseudo handle with no entry in the object table; AddObject never gives out this value.
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

BOOL OpenProcessToken(HANDLE, DWORD, HANDLE* token) {
    if (!token) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A pseudo handle: the process token needs no closing here.
    *token = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));
    return TRUE;
}

// The name is tested only for null: whatever privilege is asked for, the caller gets the same
// LUID. The system name is ignored.
BOOL LookupPrivilegeValueA(LPCSTR, LPCSTR name, LUID* luid) {
    if (!name || !luid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    luid->LowPart = 19;  // the shutdown privilege's usual value
    luid->HighPart = 0;
    return TRUE;
}

BOOL LookupPrivilegeValueW(LPCWSTR, LPCWSTR name, LUID* luid) {
    if (!name || !luid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    luid->LowPart = 19;
    luid->HighPart = 0;
    return TRUE;
}

// The token and the requested changes are ignored; only the ShutdownPrivilege setting decides the
// result. No previous state is written, hence the returned length of 0.
BOOL AdjustTokenPrivileges(HANDLE, BOOL, TOKEN_PRIVILEGES*, DWORD, TOKEN_PRIVILEGES*, LPDWORD ret) {
    if (ret) *ret = 0;
    if (ReadProfile().shutdownRefused) {
        SetLastError(ERROR_PRIVILEGE_NOT_HELD);
        return FALSE;
    }
    // Set on success too, because Windows callers check GetLastError after a TRUE result to learn
    // whether all the privileges were assigned; an old error would look like a refusal.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Nothing is shut down: the request is appended to the log as a line of flags and reason, such as
// "1 0", and the process goes on.
BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason) {
    std::ofstream out(rx::StatePath("shutdown.log"), std::ios::app);
    out << uFlags << ' ' << dwReason << '\n';
    // Closing first flushes the buffered line, so the test below catches a failed write as well as
    // a failed open.
    out.close();
    if (!out) {
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    return TRUE;
}

BOOL RxSetProcessOsProfile(LPCWSTR profile, WORD servicePack) {
    if (!profile) {
        // Null hands control back to system.ini; the stored service pack may stay, since it is
        // read only while a profile is set.
        g_processProfile = nullptr;
        return TRUE;
    }
    for (const auto& k : kProfiles)
        if (rx::IniFile::NameEquals(profile, k.name)) {
            // Stored before the pointer, while ReadProfile loads the pointer first, so a thread
            // that sees the new profile does not pair it with an earlier pack. The pointer refers
            // to the static table and stays valid.
            g_processServicePack = servicePack;
            g_processProfile = &k;
            return TRUE;
        }
    // An unknown name changes nothing: the profile set earlier, if there is one, stays in force.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
