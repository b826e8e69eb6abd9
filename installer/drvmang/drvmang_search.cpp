// Destination codes, port monitor names and host addresses of the search workers.
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drvnet.h"
#include "drvsearch.h"
#include "drvsnmp.h"
#include "rx/profile.h"
#include "rx/wstr.h"

namespace {

// Tokens of a list split at blanks and commas.
std::vector<std::u16string> Tokens(const std::u16string& text) {
    std::vector<std::u16string> out;
    std::u16string cur;
    // The appended blank closes the last token, so nothing has to be pushed after the loop. Runs
    // of separators give no empty tokens.
    for (char16_t c : text + u" ") {
        if (c == u' ' || c == u',' || c == u'\t') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return out;
}

std::u16string ReadIni(const WCHAR* path, const std::u16string& key, DWORD size) {
    // One element more than the size passed on, and zero-filled, so the text stays terminated even
    // when it fills the buffer.
    std::vector<WCHAR> buf(size + 1, 0);
    GetPrivateProfileStringW(u"Dest", key.c_str(), u"", buf.data(), size, path);
    return std::u16string(buf.data());
}

// Ids of exactly three decimal digits, at most 32; the remaining slots 0.
void FontIds(const std::u16string& text, int* ids) {
    int n = 0;
    for (const auto& t : Tokens(text)) {
        if (n >= 32) break;
        if (t.size() != 3) continue;
        bool digits = true;
        for (char16_t c : t) digits = digits && c >= u'0' && c <= u'9';
        if (digits) ids[n++] = std::atoi(rx::ToUtf8(t).c_str());
    }
    // The zeros are the end mark Matches stops at, so they are written even when the text held no
    // id at all.
    for (; n < 32; ++n) ids[n] = 0;
}

// The lists end differently: wanted at its first 0, device at its first -1, both after 32 entries
// at the latest. One common id is enough.
bool Matches(const int* wanted, const LONG* device) {
    if (!wanted || !device) return false;
    for (int i = 0; i < 32 && wanted[i] != 0; ++i)
        for (int k = 0; k < 32 && device[k] != -1; ++k)
            if (device[k] == wanted[i]) return true;
    return false;
}

}  // namespace

int DestCondFromWord(const WCHAR* word) {
    if (!word) return DESTCOND_NONE;
    std::u16string w(word);
    if (w == u"PCL") return DESTCOND_PCL;
    if (w == u"PS") return DESTCOND_PS;
    if (w == u"PCLandPS") return DESTCOND_PCLANDPS;
    if (w == u"PCLorPS") return DESTCOND_PCLORPS;
    return DESTCOND_NONE;
}

// Code 0 is accepted before the device is looked at, so even a null device passes. For other codes
// a condition outside the four known ones, such as DESTCOND_NONE, refuses the device.
bool CheckDestCode(const SNMPDEVINFO* device, int code, int condition, const int* pclIds, const int* psIds) {
    if (code == 0) return true;
    if (!device) return false;
    bool pcl = Matches(pclIds, device->pclFonts);
    bool ps = Matches(psIds, device->psFonts);
    switch (condition) {
        case DESTCOND_PCL: return pcl;
        case DESTCOND_PS: return ps;
        case DESTCOND_PCLANDPS: return pcl && ps;
        case DESTCOND_PCLORPS: return pcl || ps;
        default: return false;
    }
}

// The order in DestCodes decides: the first code whose font condition the device meets is
// returned, and 0 when none fits.
int GetDeviceDestCode(const WCHAR* setupIniPath, const SNMPDEVINFO* device) {
    if (!setupIniPath) return 0;
    std::u16string codes = ReadIni(setupIniPath, u"DestCodes", 1024);
    for (const auto& token : Tokens(codes)) {
        if (token.size() != 4) continue;
        int condition = DestCondFromWord(ReadIni(setupIniPath, u"DestCond." + token, 64).c_str());
        // Read as hexadecimal, so "0010" gives 16, while the ini keys carry the token as written.
        // A token of value 0 passes CheckDestCode at once and ends the search with 0.
        int value = static_cast<int>(std::strtol(rx::ToUtf8(token).c_str(), nullptr, 16));
        int pcl[32], ps[32];
        FontIds(ReadIni(setupIniPath, u"SupportPCLFont." + token, 1024), pcl);
        FontIds(ReadIni(setupIniPath, u"SupportPSFont." + token, 1024), ps);
        if (CheckDestCode(device, value, condition, pcl, ps)) return value;
    }
    return 0;
}

// Null means that no monitor belongs to the pair: type 4 gives null for osIndex 2 and 3, but
// TCPMON.DLL from 4 to 9.
const char* GetPortMonitorName(int osIndex, int installType) {
    if (osIndex < 0 || osIndex > 9) return nullptr;
    bool win9x = osIndex <= 1, nt4 = osIndex == 2, w2000 = osIndex == 3;
    switch (installType) {
        case 0: return osIndex <= 3 ? "USB Print Monitor" : "Dynamic Print Monitor";
        case 2: return win9x ? "Network Printer Redirector" : "TCPMON.DLL";
        case 3: return win9x || nt4 ? "OSTREL Port+" : nullptr;
        case 4: return win9x ? "Network Printer Redirector" : (osIndex >= 4 ? "TCPMON.DLL" : nullptr);
        case 5: return win9x || nt4 || w2000 ? "LPR Port" : nullptr;
        case 7: return win9x || nt4 || w2000 ? "Local Port" : nullptr;
        case 9:
        case 10: return "Internet Port";
        default: return nullptr;
    }
}

// Numeric text is tried first; only a result of 0 or all ones leads to the name lookup, which can
// block. When that fails too, the first result is returned, so callers must test for both values.
DWORD ResolveIPv4Addr(const WCHAR* text) {
    DWORD a = InetAddrW(text);
    if (a != 0 && a != 0xFFFFFFFFu) return a;
    if (!text || !*text) return a;
    std::string host = rx::ToUtf8(text);
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return a;
    DWORD out = reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(res);
    return out;
}
