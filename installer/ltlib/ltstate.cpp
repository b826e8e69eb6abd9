// The library frame: OS code and index, the state record, progress, time
// text, trace, reboot, run-time binding and the multibyte string operations.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ltlib.h"
#include "rx/wstr.h"

namespace {

// The record behind the setters and getters below. It is cleared with memset, so its type must
// stay plain data.
LTSTATE g_state;
// Cached answer of LTgetOSCode(); 0 means not determined yet.
OSCODE g_osCode = 0;
HWND g_progressWindow = nullptr;
UINT g_progressMessage = 0;
LTTRACESINK g_traceSink = nullptr;
void* g_traceContext = nullptr;

using GetNativeSystemInfoProc = void (*)(SYSTEM_INFO*);

// The processor architecture of the native system, or -1 when it cannot be
// read (a missing library or entry).
int NativeArchitecture() {
    LTBOUND b = LTbindEntry("Kernel32.dll", "GetNativeSystemInfo");
    if (!b.entry) {
        // The module may have loaded even though the entry is missing, so it is released on this
        // path too.
        LTunbindEntry(&b);
        return -1;
    }
    SYSTEM_INFO si{};
    reinterpret_cast<GetNativeSystemInfoProc>(b.entry)(&si);
    LTunbindEntry(&b);
    return si.wProcessorArchitecture;
}

// Maps the reported platform and version numbers to one OSCODE. 0 means the version could not be
// read or matched no case, and LTgetOSCode() will then ask again.
OSCODE DetermineOSCode() {
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (!GetVersionExA(&v)) return 0;
    if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        if (v.dwMinorVersion == 0) return OSCODE_WIN95;
        if (v.dwMinorVersion == 10) return v.szCSDVersion[0] == 'A' ? OSCODE_WIN98SE : OSCODE_WIN98;
        if (v.dwMinorVersion == 90) return OSCODE_WINME;
        return OSCODE_WIN9X_OTHER;
    }
    if (v.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        if (v.dwMajorVersion == 3) return OSCODE_NT3;
        if (v.dwMajorVersion == 4) return OSCODE_NT4;
        if (v.dwMajorVersion == 5) {
            if (v.dwMinorVersion == 0) return OSCODE_WIN2000;
            if (v.dwMinorVersion == 1) return OSCODE_WINXP;
            if (v.dwMinorVersion == 2) {
                // Version 5.2 is shared by several systems, so the number alone does not decide:
                // the architecture is asked first and, for AMD64, the product type as well.
                int arch = NativeArchitecture();
                if (arch == PROCESSOR_ARCHITECTURE_AMD64) {
                    OSVERSIONINFOEXA ex{};
                    // The size tells GetVersionExA that the longer structure is passed. It begins
                    // with the same fields as the short one, which makes the cast below work, and
                    // only it carries wProductType.
                    ex.dwOSVersionInfoSize = sizeof ex;
                    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex))) return 0;
                    return ex.wProductType == VER_NT_WORKSTATION ? OSCODE_WINXP_X64 : OSCODE_WIN2003_X64;
                }
                if (arch == PROCESSOR_ARCHITECTURE_INTEL) return OSCODE_WIN2003;
                return 0;
            }
            return OSCODE_NT_OTHER;
        }
        if (v.dwMajorVersion == 6 && v.dwMinorVersion == 0) {
            int arch = NativeArchitecture();
            return arch == PROCESSOR_ARCHITECTURE_INTEL ? OSCODE_VISTA : OSCODE_VISTA_X64;
        }
        // Later versions such as 6.1 or 10.0 land here; LTknownOSCode() turns this code into one
        // the index table can place.
        return OSCODE_NT_OTHER;
    }
    if (v.dwPlatformId == VER_PLATFORM_WIN32s) return OSCODE_WIN32S;
    return 0;
}

bool IsLead(unsigned char c) { return IsDBCSLeadByte(c) != 0; }

// Folds ASCII letters only, so 'A' (65) becomes 97 and bytes above 127 stay as they are. The int
// result lets callers subtract without wrapping.
int FoldByte(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

}  // namespace

OSCODE LTgetOSCode() {
    if (g_osCode) return g_osCode;
    OSCODE c = DetermineOSCode();
    g_osCode = c;  // 0 stays 0: the next call determines it again
    return c;
}

void LTforgetOSCode() { g_osCode = 0; }

// Treats an unlisted NT system as the Vista code of its architecture and passes other codes
// through unchanged.
OSCODE LTknownOSCode(OSCODE code) {
    if (code != OSCODE_NT_OTHER) return code;
    return NativeArchitecture() == PROCESSOR_ARCHITECTURE_AMD64 ? OSCODE_VISTA_X64 : OSCODE_VISTA;
}

// The limits are upper bounds tested in ascending order, so the first match wins and the order
// must be kept: 0x500 gives 2, while 0x501 falls through to 3.
OSINDEX LTgetOSIndex(OSCODE code) {
    code = LTknownOSCode(code);
    if (code <= 13) return 0;
    if (code <= 255) return 1;
    if (code <= 0x500) return 2;
    if (code <= 0x900) return 3;
    if (code <= 0x1100) return 4;
    if (code <= 0x2100) return 5;
    if (code <= 0x4100) return 6;
    if (code <= 0x801100) return 7;
    if (code <= 0x802100) return 8;
    return 9;
}

int LTgetServicePack() {
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (!GetVersionExA(&v)) return 0;
    // The prefix is 13 bytes long, so "Service Pack 6" leaves "6" for atoi. Without a service pack
    // the text does not match and the answer is 0.
    if (std::memcmp(v.szCSDVersion, "Service Pack ", 13) != 0) return 0;
    return std::atoi(v.szCSDVersion + 13);
}

int LTisNt4BeforeSp6() {
    // Asked of the system itself each time: a door may switch its profile.
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (!GetVersionExA(&v) || v.dwPlatformId != VER_PLATFORM_WIN32_NT || v.dwMajorVersion != 4) return 0;
    // An NT 4 without any service pack reports 0 and so counts as before 6.
    return LTgetServicePack() < 6 ? 1 : 0;
}

// Returns the print environment name for an index from LTgetOSIndex(). The strings are literals,
// so nothing is freed; an index outside 0 to 9 gives null.
const char* LTgetEnvironment(OSINDEX index) {
    if (index == 0 || index == 1) return "Windows 4.0";
    if (index >= 2 && index <= 6) return "Windows NT x86";
    if (index >= 7 && index <= 9) return "Windows x64";
    return nullptr;
}

void LTsetLastError(int error) { g_state.lastError = error; }
int LTgetLastError() { return g_state.lastError; }

namespace {
// The failure detail: set by a worker thread, read by the window it reports
// to, so it has a lock of its own.
std::mutex g_detailLock;
std::string g_detail;
}  // namespace

void LTsetFailureDetail(const char* format, ...) {
    // vsnprintf cuts longer texts to 1023 bytes and always terminates them.
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // Narrow texts here are the ANSI code page's; the detail is kept as
    // the terminal and the logs take it.
    std::string text = LTshownText(buf);
    // Formatting and conversion are done before the lock is taken, so it covers no more than the
    // move.
    std::lock_guard<std::mutex> lock(g_detailLock);
    g_detail = std::move(text);
}

// For arguments that are already UTF-8; LTsetFailureDetail() would convert them from the ANSI code
// page a second time.
void LTsetFailureDetailUtf8(const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // A text cut in the middle of a character loses that character.
    std::string text = rx::ToUtf8(rx::FromUtf8(buf));
    std::lock_guard<std::mutex> lock(g_detailLock);
    g_detail = std::move(text);
}

namespace {
std::vector<std::string> g_notes;  // under g_detailLock
}  // namespace

void LTaddNote(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_detailLock);
    g_notes.push_back(text);
}

std::vector<std::string> LTtakeNotes() {
    std::lock_guard<std::mutex> lock(g_detailLock);
    // The exchange empties the list under the same lock, so a note is handed out once and none
    // added in between is lost.
    return std::exchange(g_notes, {});
}

std::string LTgetFailureDetail() {
    // The text is returned as a copy made under the lock, so a later setter cannot change it in
    // the caller's hands.
    std::lock_guard<std::mutex> lock(g_detailLock);
    return g_detail;
}

void LTclearFailure() {
    g_state.lastError = 0;
    std::lock_guard<std::mutex> lock(g_detailLock);
    g_detail.clear();
}

// Joins the stored detail and the system's text for the last error. With detail "copy" and error 5
// on an English system the result is "copy: Access is denied (5)". An error of 0 or below adds
// nothing.
std::string LTdescribeFailure() {
    std::string text = LTgetFailureDetail();
    const int error = g_state.lastError;
    if (error > 0) {
        WCHAR message[512] = {};
        DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 static_cast<DWORD>(error), 0, message, 512, nullptr);
        std::string system = n ? rx::ToUtf8(std::u16string(message, n)) : std::string();
        // System messages end in a full stop and a line break, which would otherwise stand before
        // the number in brackets.
        while (!system.empty() && (system.back() == '\n' || system.back() == '\r' || system.back() == ' ' ||
                                   system.back() == '.'))
            system.pop_back();
        // A code without a system message still shows its number, for instance "error 70000".
        if (system.empty()) system = "error " + std::to_string(error);
        else system += " (" + std::to_string(error) + ")";
        text += text.empty() ? system : ": " + system;
    }
    return text;
}
void LTsetStage(int stage) { g_state.stage = stage; }
int LTgetStage() { return g_state.stage; }
void LTsetOwnerWindow(HWND window) { g_state.ownerWindow = window; }

// A stored window may have been destroyed since it was set, so it is checked at each call. The
// desktop window stands in for it, but the stored value is left alone.
HWND LTgetOwnerWindow() {
    if (g_state.ownerWindow && (IsWindow(g_state.ownerWindow) || g_state.ownerWindow == GetDesktopWindow()))
        return g_state.ownerWindow;
    LTtrace(0, "--- Owner Window[%08x] is invalid.\n",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(g_state.ownerWindow)));
    return GetDesktopWindow();
}

void LTsetOption(int option) { g_state.option = option; }
int LTgetOption() { return g_state.option; }

HMODULE LTloadColorModule(int clear) {
    // A zero argument wipes the whole record, including the last error, stage, option and owner
    // window; nonzero keeps it and only replaces the module.
    if (!clear) std::memset(&g_state, 0, sizeof g_state);
    g_state.colorModule = LoadLibraryA("mscms.dll");
    return g_state.colorModule;
}

// The colour module (and with it the colour engine's libraries) is loaded
// when a step first asks for it (LTcolorModule): most runs of the library
// install no colour profile and load none of it.
void LTinitState() { g_state.ownerWindow = GetDesktopWindow(); }

void LTreleaseState() {
    if (g_state.colorModule) {
        FreeLibrary(g_state.colorModule);
        // Back to null, so a second release does nothing and LTcolorModule() can load the library
        // again.
        g_state.colorModule = nullptr;
    }
}

HMODULE LTcolorModule() {
    // Passes 1 so that loading on demand keeps the rest of the state. After a failed load the
    // field stays null and the next call tries again.
    if (!g_state.colorModule) LTloadColorModule(1);
    return g_state.colorModule;
}

void LTsetProgressTarget(HWND window, UINT message) {
    g_progressWindow = window;
    g_progressMessage = message;
}

LRESULT LTreportProgress(unsigned int percent) {
    if (!g_progressWindow || !g_progressMessage || !IsWindow(g_progressWindow)) return 0;
    // SendMessageW returns only when the window has handled the message, so the caller waits for
    // it and receives its answer.
    return SendMessageW(g_progressWindow, g_progressMessage, static_cast<WPARAM>(percent), 0);
}

const char* LTgetTimeText() {
    // One buffer per thread: the pointer stays valid, but the next call on the same thread
    // overwrites the text.
    thread_local char text[64];
    SYSTEMTIME st;
    // This is UTC, not local time. The year is cut to two digits, so 5 March 2024 begins with
    // "24/03/05".
    GetSystemTime(&st);
    std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d.%03d", st.wYear % 100, st.wMonth, st.wDay,
                  st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    return text;
}

void LTsetTraceSink(LTTRACESINK sink, void* context) {
    g_traceSink = sink;
    g_traceContext = context;
}

void LTtrace(int level, const char* format, ...) {
    // Without a sink and without RX_DEBUG in the environment the call ends before any formatting.
    if (!g_traceSink && !std::getenv("RX_DEBUG")) return;
    char line[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (g_traceSink)
        g_traceSink(level, line, g_traceContext);
    else
        OutputDebugStringA(line);
}

int LTrebootSystem() {
    OSCODE code = LTgetOSCode();
    // NT systems grant a reboot only to a process whose token has the shutdown privilege enabled.
    // The 9x systems have no such privilege and go straight to the call below; any other code is
    // refused.
    if (LTisNTFamily(code)) {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return 0;
        TOKEN_PRIVILEGES tp{};
        if (!LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &tp.Privileges[0].Luid)) return 0;
        tp.PrivilegeCount = 1;
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr)) return 0;
    } else if (!LTis9x(code)) {
        return 0;
    }
    // Success means the shutdown has begun, not finished; the process runs on for a while after
    // the return.
    return ExitWindowsEx(EWX_REBOOT, 0) ? 1 : 0;
}

// The module stays loaded for as long as the caller keeps the result, because the entry is valid
// only that long. Pair it with LTunbindEntry(), also when the entry came back null.
LTBOUND LTbindEntry(const char* library, const char* entry) {
    LTBOUND b{nullptr, nullptr};
    b.module = LoadLibraryA(library);
    if (b.module) b.entry = GetProcAddress(b.module, entry);
    return b;
}

void LTunbindEntry(LTBOUND* bound) {
    if (bound && bound->module) FreeLibrary(bound->module);
    // Clearing both fields makes a second unbind of the same record harmless.
    if (bound) *bound = LTBOUND{nullptr, nullptr};
}

int LTmbsCmp(const char* a, const char* b) { return std::strcmp(a, b); }

// The largest size_t serves as no limit; the terminator ends the comparison.
int LTmbsICmp(const char* a, const char* b) { return LTmbsNBICmp(a, b, static_cast<size_t>(-1)); }

int LTmbsNBICmp(const char* a, const char* b, size_t bytes) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (size_t i = 0; i < bytes; ++i) {
        unsigned char cx = x[i], cy = y[i];
        if (IsLead(cx) && x[i + 1] && i + 1 < bytes) {
            // A double-byte character compares exactly.
            if (cx != cy || x[i + 1] != y[i + 1]) return cx != cy ? cx - cy : x[i + 1] - y[i + 1];
            // Together with the loop's own step this passes both bytes, so a trail byte in the
            // range of 'A' to 'Z' is never folded as a letter.
            ++i;
            continue;
        }
        int fx = FoldByte(cx), fy = FoldByte(cy);
        if (fx != fy) return fx - fy;
        // Both bytes are equal here, so a zero means both strings ended together.
        if (!cx) return 0;
    }
    return 0;
}

// Finds the last occurrence of a character. A double-byte one is given as lead byte times 256 plus
// trail byte, so 0x83 followed by 0x5C is sought as 0x835C.
char* LTmbsRChr(const char* s, unsigned int ch) {
    const char* found = nullptr;
    for (const char* p = s;; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (IsLead(c) && p[1]) {
            if (ch == (static_cast<unsigned>(c) << 8 | static_cast<unsigned char>(p[1]))) found = p;
            // Stepping over the trail byte keeps a search for the backslash, 0x5C, from matching
            // the second half of such a character.
            ++p;
            continue;
        }
        // Compared before the end test, so a search for 0 finds the terminator, as strrchr does.
        if (c == ch) found = p;
        if (!c) break;
    }
    return const_cast<char*>(found);
}

// Works in place and leaves double-byte characters untouched, so the length never changes.
char* LTmbsLwr(char* s) {
    for (char* p = s; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (IsLead(c) && p[1]) {
            ++p;
            continue;
        }
        *p = static_cast<char>(FoldByte(c));
    }
    return s;
}

// Copies at most the given number of bytes without splitting a double-byte character. The
// terminator comes on top, so dst needs room for bytes + 1.
char* LTmbsNBCpy(char* dst, const char* src, size_t bytes) {
    size_t i = 0;
    while (i < bytes && src[i]) {
        unsigned char c = static_cast<unsigned char>(src[i]);
        if (IsLead(c)) {
            // A pair that no longer fits is dropped whole: with a limit of 3, two single bytes and
            // then a pair copy as just the two. A lead byte right before the terminator is dropped
            // as well.
            if (i + 1 >= bytes || !src[i + 1]) break;
            dst[i] = src[i];
            dst[i + 1] = src[i + 1];
            i += 2;
            continue;
        }
        dst[i] = src[i];
        ++i;
    }
    dst[i] = 0;
    return dst;
}
