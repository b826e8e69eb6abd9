// Address texts and name truncation of the driver manager.
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <new>
#include <vector>

#include "drvnet.h"
#include "printerentry.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

void FormatIPv4(DWORD address, char* out) {
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    std::snprintf(out, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

DWORD InetAddrW(const WCHAR* text) {
    if (!text) return 0xFFFFFFFFu;
    char narrow[101] = {};
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    if (n <= 0) return 0xFFFFFFFFu;  // empty or longer than 100 bytes
    in_addr a{};
    // inet_pton takes only the full four-part decimal form, so a short form such as "10.1" and an
    // empty text both fail here.
    if (inet_pton(AF_INET, narrow, &a) != 1) return 0xFFFFFFFFu;
    return a.s_addr;
}

// The limit counts bytes in the ANSI code page, not UTF-16 units. The result is a malloc'd string
// that the caller frees; it is null for a null text or when memory runs out.
WCHAR* TruncateToBytes(const WCHAR* text, int maxBytes) {
    if (!text) return nullptr;
    if (maxBytes < 0) maxBytes = 0;
    int len = static_cast<int>(rx::WLen(text));
    BOOL usedDefault = FALSE;
    int need = len ? WideCharToMultiByte(CP_ACP, 0, text, len, nullptr, 0, nullptr, &usedDefault) : 0;
    // A text the code page can't represent would come back from the round trip with replacement
    // characters, so it is copied whole, even if it is longer than maxBytes.
    if (usedDefault || (len && need <= 0)) return DupStrW(text);
    if (need <= maxBytes) return DupStrW(text);
    std::vector<char> ansi(static_cast<size_t>(need) + 1, 0);
    WideCharToMultiByte(CP_ACP, 0, text, len, ansi.data(), need, nullptr, nullptr);
    UINT cp = GetACP();
    // The last character boundary at or before maxBytes.
    int cut = 0;
    // The walk starts at the front because a trail byte can have the value of a lead byte, so
    // looking back from the limit could misjudge the boundary. With maxBytes 31 and sixteen
    // two-byte characters, cut stops at 30, since another step would reach 32.
    while (cut < need) {
        int step = IsDBCSLeadByteEx(cp, static_cast<BYTE>(ansi[static_cast<size_t>(cut)])) && cut + 1 < need ? 2 : 1;
        if (cut + step > maxBytes) break;
        cut += step;
    }
    while (cut > 0 && ansi[static_cast<size_t>(cut) - 1] == ' ') --cut;
    // A zero length is an error for MultiByteToWideChar, so a cut of 0 skips the conversion and
    // yields an empty string.
    int wn = cut ? MultiByteToWideChar(CP_ACP, 0, ansi.data(), cut, nullptr, 0) : 0;
    auto* out = static_cast<WCHAR*>(std::malloc((static_cast<size_t>(wn) + 1) * sizeof(WCHAR)));
    if (!out) return nullptr;
    if (wn) MultiByteToWideChar(CP_ACP, 0, ansi.data(), cut, out, wn);
    out[wn] = 0;
    return out;
}

// ---- monitors and drivers ------------------------------------------------------

#include <mutex>

#include "rx/winspool.h"
#include "rx/winsock2.h"
#include "rx/ws2tcpip.h"

#include <unistd.h>  // gethostname, as Windows Sockets has it

// The array ends at its first null pointer, so a partly filled list from GetMonitorNames can be
// freed here too.
void FreeMonitorNames(WCHAR** names) {
    if (!names) return;
    for (WCHAR** p = names; *p; ++p) std::free(*p);
    std::free(names);
}

// On success the caller owns the array and releases it with FreeMonitorNames. On failure the
// result is 0 and *names stays null.
int GetMonitorNames(WCHAR*** names) {
    if (!names) return 0;
    *names = nullptr;
    DWORD needed = 0, count = 0;
    EnumMonitorsA(nullptr, 1, nullptr, 0, &needed, &count);
    if (!needed) return 0;
    std::vector<BYTE> buf(needed);
    if (!EnumMonitorsA(nullptr, 1, buf.data(), needed, &needed, &count) || !count) return 0;
    // calloc with one extra slot keeps the list null-terminated at every stage of the filling.
    auto* list = static_cast<WCHAR**>(std::calloc(count + 1, sizeof(WCHAR*)));
    if (!list) return 0;
    const auto* info = reinterpret_cast<const MONITOR_INFO_1A*>(buf.data());
    for (DWORD i = 0; i < count; ++i) {
        const char* name = info[i].pName ? info[i].pName : "";
        int n = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
        auto* w = n > 0 ? static_cast<WCHAR*>(std::malloc(static_cast<size_t>(n) * sizeof(WCHAR))) : nullptr;
        if (!w) {
            FreeMonitorNames(list);
            return 0;
        }
        MultiByteToWideChar(CP_ACP, 0, name, -1, w, n);
        list[i] = w;
    }
    *names = list;
    return static_cast<int>(count);
}

// Bit 0x1 is tested first and wins over the others; 0x800000 counts only together with 0x100. So
// 0x800100 gives "Windows x64" and 0x100 alone "Windows NT x86".
bool GetDriverEnvironment(DWORD oscode, const WCHAR** environment) {
    if (oscode & 0x1) {
        *environment = u"Windows 4.0";
        return true;
    }
    if (oscode & 0x100) {
        *environment = (oscode & 0x800000) ? u"Windows x64" : u"Windows NT x86";
        return true;
    }
    *environment = nullptr;
    return false;
}

namespace {

struct DriverNameNode {
    DWORD oscode;
    int count;
    WCHAR** names;
    DriverNameNode* next;
};

std::mutex g_driverNamesMu;
DriverNameNode* g_driverNames = nullptr;

}  // namespace

// The returned array belongs to the cache: callers must not free it, and it is valid only until
// FreeDriverNameCache. Once a code is cached, later driver changes don't show until then. Failed
// queries aren't cached, so the next call asks the spooler again.
int EnumDriverNames(DWORD oscode, WCHAR*** names) {
    if (names) *names = nullptr;
    std::lock_guard lock(g_driverNamesMu);
    // tail ends up at the link to fill: the list head when the cache is empty, else the last
    // node's next.
    DriverNameNode** tail = &g_driverNames;
    for (DriverNameNode* n = g_driverNames; n; n = n->next) {
        if (n->oscode == oscode) {
            if (names) *names = n->names;
            return n->count;
        }
        tail = &n->next;
    }
    const WCHAR* env = nullptr;
    // For an unknown code env stays null, which makes the spooler list the drivers of its current
    // environment.
    GetDriverEnvironment(oscode, &env);
    std::u16string envText = env ? env : u"";
    LPWSTR envArg = env ? envText.data() : nullptr;
    DWORD needed = 0, count = 0;
    if (EnumPrinterDriversW(nullptr, envArg, 1, nullptr, 0, &needed, &count) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || !needed)
        return 0;
    std::vector<BYTE> buf(needed);
    if (!EnumPrinterDriversW(nullptr, envArg, 1, buf.data(), needed, &needed, &count)) return -1;
    auto* node = new (std::nothrow) DriverNameNode{oscode, 0, nullptr, nullptr};
    if (!node) return -1;
    node->names = static_cast<WCHAR**>(std::calloc(count + 1, sizeof(WCHAR*)));
    const auto* info = reinterpret_cast<const DRIVER_INFO_1W*>(buf.data());
    for (DWORD i = 0; node->names && i < count; ++i) node->names[node->count++] = DupStrW(info[i].pName);
    *tail = node;
    if (names) *names = node->names;
    return node->count;
}

// Arrays handed out earlier by EnumDriverNames dangle after this call.
void FreeDriverNameCache() {
    std::lock_guard lock(g_driverNamesMu);
    while (DriverNameNode* n = g_driverNames) {
        g_driverNames = n->next;
        for (int i = 0; i < n->count; ++i) std::free(n->names[i]);
        std::free(n->names);
        delete n;
    }
}

// Gives the first IPv4 address the resolver returns for this computer's own name; with several
// interfaces that order decides which one SetAutoIPRoute uses.
int GetHostAddr(char* out, int size) {
    if (!out || size < 16) return 0;
    char host[256] = {};
    // The last byte is held back so that a name cut to fit still ends in a zero.
    if (gethostname(host, sizeof host - 1) != 0) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return 0;
    int ok = 0;
    for (const addrinfo* a = list; a && !ok; a = a->ai_next)
        if (a->ai_family == AF_INET)
            ok = inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, out,
                           static_cast<socklen_t>(size)) != nullptr;
    freeaddrinfo(list);
    return ok;
}
