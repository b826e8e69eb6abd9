// Spooler and port queries: the ports and their monitors, the address behind
// a port, the printers, the default printer, renaming and sharing, and the
// shared printers of a print server; with the wide forms the installer
// application calls.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ltlib.h"
#include "rx/paths.h"
#include "rx/profile.h"
#include "rx/winreg.h"
#include "rx/wstr.h"

namespace {

// Narrow text in the system's code page, and back.
std::string Narrow(const WCHAR* w, size_t limit = 260) {
    // Null gives an empty text. The limit counts bytes after the conversion, not characters, and
    // is 260 unless the caller says otherwise. A character the code page lacks is replaced rather
    // than refused, so names that must stay exact go through NarrowName instead.
    std::string s = w ? LTansiText(w) : std::string();
    if (s.size() > limit) s.resize(limit);
    return s;
}

// A printer's name for the narrow calls: whole, or false (the failure
// detail says why, the last error is ERROR_INVALID_PRINTER_NAME) when the
// ANSI code page cannot hold it; a '?' in its place would name another
// printer, and a cut one too.
bool NarrowName(const WCHAR* w, std::string& out) {
    // A null name converts as an empty text and passes, so callers test for null themselves. On
    // failure both error stores are set, the library's own and the system's, because callers may
    // read either one.
    std::string why;
    if (LTansiTextChecked(w ? std::u16string_view(w) : std::u16string_view(), out, &why)) return true;
    LTsetFailureDetailUtf8("the printer name %s", why.c_str());
    LTsetLastError(ERROR_INVALID_PRINTER_NAME);
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return false;
}

std::u16string Wide(const char* s) { return LTwideText(s); }

char* Dup(const char* s) { return strdup(s ? s : ""); }

// The counterpart of Dup for wide text: the block comes from malloc and is given back with
// std::free, as LTreleasePrinterNamesW does. Null s gives an empty string, so a null result means
// only that memory ran out.
WCHAR* DupW(const char* s) {
    std::u16string w = Wide(s);
    auto* p = static_cast<WCHAR*>(std::malloc((w.size() + 1) * sizeof(WCHAR)));
    if (p) std::memcpy(p, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
    return p;
}

// Copies a narrow text into a wide buffer of cch characters.
void PutWide(WCHAR* out, size_t cch, const char* s) {
    // cch counts the terminating null and must be at least 1, since cch - 1 would wrap at 0. With
    // cch 260 a longer text is cut to 259 characters, and the copy of size + 1 characters then
    // brings the null along.
    std::u16string w = Wide(s);
    if (w.size() >= cch) w.resize(cch - 1);
    std::memcpy(out, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
}

// One enumeration sized first and then filled: empty when there is nothing
// (the size query succeeded or failed otherwise than for the size); ok is
// cleared when the fill failed.
template <class Fn>
std::vector<BYTE> Enumerate(Fn&& call, DWORD& count, bool& ok) {
    // The callable takes buffer, size, needed bytes and record count, as the spooler's Enum calls
    // do, and must leave its reason in the last error. ok stays true when there is nothing to
    // list, so a caller can tell an empty spooler from a fill that failed; in both cases count is
    // 0 and the buffer is empty, so loops over count never touch it.
    DWORD need = 0;
    count = 0;
    ok = true;
    if (call(nullptr, 0, &need, &count) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        count = 0;
        return {};
    }
    std::vector<BYTE> buf(need + 1);
    if (!call(buf.data(), need, &need, &count)) {
        ok = false;
        count = 0;
        return {};
    }
    // The records hold pointers to strings placed further on in this same buffer. Returning the
    // vector by value hands over its memory block, so those pointers stay good; they end with the
    // vector, and a copy of it would still point into the old block.
    return buf;
}

// The level-2 record of a printer opened with all access; false when either step failed.
bool PrinterRecord(const char* printer, HANDLE& h, std::vector<BYTE>& buf) {
    // On true the caller owns h and must close it, either with ClosePrinter or by passing it to
    // SetRecord. On false nothing is left open and the library's last error has been set. The
    // strings of the record lie in buf, so buf must live as long as they are used.
    h = nullptr;
    PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!printer || !OpenPrinterA(const_cast<LPSTR>(printer), &h, &all)) {
        LTsetLastError(static_cast<int>(GetLastError()));
        return false;
    }
    DWORD need = 0;
    // This call is expected to fail; only the size it leaves in need matters. A need still at 0
    // means the query failed for another reason, and the test below then reports that error
    // without trying to fill.
    GetPrinterA(h, 2, nullptr, 0, &need);
    buf.assign(need ? need : 1, 0);
    if (!need || !GetPrinterA(h, 2, buf.data(), need, &need)) {
        LTsetLastError(static_cast<int>(GetLastError()));
        ClosePrinter(h);
        h = nullptr;
        return false;
    }
    return true;
}

// Closes h whether or not the change was accepted, so callers must not touch the handle
// afterwards. The error is read before ClosePrinter, which could replace it.
int SetRecord(HANDLE h, PRINTER_INFO_2A* p) {
    int ok = SetPrinterA(h, 2, reinterpret_cast<LPBYTE>(p), 0) ? 1 : 0;
    if (!ok) LTsetLastError(static_cast<int>(GetLastError()));
    ClosePrinter(h);
    return ok;
}

// Tells running programs that printer settings changed, so that they read them again. section is
// the name of the changed win.ini section, or null for no particular one. The time limit of 1000
// ms applies to each window, so a hung program delays the installer but does not block it.
void Broadcast(const char* section) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(section), SMTO_NORMAL, 1000,
                        &result);
}

}  // namespace

// Gives the first character of text that the code page cannot hold, or 0 when it holds them all;
// cp 0 stands for the system's ANSI code page. Converting one character at a time is what tells
// which one failed, as a call for the whole text only reports that some character did.
char32_t LTcharacterLacking(std::u16string_view text, UINT cp) {
    if (!cp) cp = GetACP();
    if (cp == CP_UTF8) return 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A high surrogate followed by a low one is a single character and must be converted in
        // one call. An unpaired surrogate is tested by itself like any other unit.
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                          text[i + 1] <= 0xDFFF;
        BOOL lacks = FALSE;
        char probe[8];
        // Without WC_NO_BEST_FIT_CHARS the system may put a look-alike letter in place of a
        // missing one and not set lacks. For a pair the code point is put together from both
        // halves: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, text.data() + i, pair ? 2 : 1, probe, sizeof probe, nullptr,
                                &lacks) <= 0 ||
            lacks)
            return pair ? 0x10000 + ((static_cast<char32_t>(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00)
                        : text[i];
        if (pair) ++i;
    }
    return 0;
}

// The forgiving form: the result of the check is dropped and out is returned as the conversion
// left it, with the code page's default character in place of those it lacks.
std::string LTansiText(std::u16string_view text, UINT cp) {
    std::string out;
    LTansiTextChecked(text, out, nullptr, cp);
    return out;
}

// Returns true only when every character was carried over. On false, out may still hold the text
// with replacements in it, which LTansiText uses and NarrowName's callers ignore. why may be null
// when no explanation is wanted.
bool LTansiTextChecked(std::u16string_view text, std::string& out, std::string* why, UINT cp) {
    out.clear();
    text = text.substr(0, text.find(u'\0'));  // a text buffer ends at its first null
    if (text.empty()) return true;
    if (!cp) cp = GetACP();
    // UTF-8 holds every character (and takes no default-character flag).
    const DWORD flags = cp == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    // For UTF-8 the system demands a null pointer here and fails the call otherwise; for other
    // code pages this flag is the only sign that a character was replaced.
    BOOL usedDefault = FALSE;
    BOOL* used = cp == CP_UTF8 ? nullptr : &usedDefault;
    const int len = static_cast<int>(std::min<size_t>(text.size(), 0x3FFFFFFF));
    // The first call only measures. As the length is passed explicitly, n does not include a
    // terminating null and out can be sized to exactly n bytes.
    int n = WideCharToMultiByte(cp, flags, text.data(), len, nullptr, 0, nullptr, used);
    if (n > 0) {
        out.resize(static_cast<size_t>(n));
        n = WideCharToMultiByte(cp, flags, text.data(), len, out.data(), n, nullptr, used);
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    if (n > 0 && !usedDefault) return true;
    if (why) {
        // LTcharacterLacking may find nothing, as it does for UTF-8, when the conversion failed
        // for another reason; the message then speaks of "a character that" without naming it. The
        // code is padded to at least four digits: 0xE9 is shown as U+00E9, 0x1F600 as U+1F600.
        const char32_t lacking = LTcharacterLacking(text, cp);
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(lacking));
        std::string shown;
        if (lacking) rx::AppendUtf8(lacking, shown);
        *why = "\"" + LTshownDeviceTextUtf8(text) + "\" holds " +
               (lacking ? "the character \"" + shown + "\" (" + code + "), which" : std::string("a character that")) +
               " the ANSI code page " + std::to_string(cp) + " cannot hold";
    }
    return false;
}

// The result is empty both for an empty text and for one the system refuses to convert;
// LTshownText relies on this to notice the failure.
std::u16string LTwideText(const char* text, UINT cp) {
    if (!text || !*text) return {};
    if (!cp) cp = GetACP();
    // With length -1 the count includes the terminating null: "abc" gives n = 4. The string takes
    // all four characters during the conversion and is then cut to n - 1 = 3, so that no null
    // remains inside it.
    int n = MultiByteToWideChar(cp, 0, text, -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(cp, 0, text, -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

std::string LTshownText(const char* text) {
    if (!text || !*text) return {};
    // text is known not to be empty at this point, so an empty w can only mean that the conversion
    // failed.
    const std::u16string w = LTwideText(text);
    // Bytes that are no text of the code page: as UTF-8 takes them.
    return rx::ToUtf8(w.empty() ? rx::FromUtf8(text) : w);
}

// Makes control characters visible for messages: a line feed (0x0A) becomes the four characters
// \x0A. Two digits suffice because the highest code treated this way is 0x9F. A backslash already
// in the text is left alone, so the result is for reading and cannot be turned back with
// certainty.
std::u16string LTshownDeviceText(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            static const char16_t kHex[] = u"0123456789ABCDEF";
            out += u"\\x";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string LTshownDeviceTextUtf8(std::u16string_view text) { return rx::ToUtf8(LTshownDeviceText(text)); }

// The monitor matches a name of the table by its own name or its DLL.
bool MonitorIs(const char* monitor, const char* wanted) {
    // A direct match of the name saves asking the spooler. Otherwise the installed monitors are
    // listed to find the DLL behind the name: a port reports "Standard TCP/IP Port", for instance,
    // while the table names TCPMON.DLL. If the list cannot be had, count is 0 and the answer is
    // false.
    if (!monitor || !wanted) return false;
    if (LTmbsICmp(monitor, wanted) == 0) return true;
    DWORD count = 0;
    bool ok = false;
    std::vector<BYTE> buf = Enumerate(
        [](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD n) { return EnumMonitorsA(nullptr, 2, b, cb, need, n); }, count,
        ok);
    const auto* m = reinterpret_cast<const MONITOR_INFO_2A*>(buf.data());
    for (DWORD i = 0; i < count; ++i)
        if (m[i].pName && m[i].pDLLName && LTmbsICmp(m[i].pName, monitor) == 0 && LTmbsICmp(m[i].pDLLName, wanted) == 0)
            return true;
    return false;
}

// ---- ports ------------------------------------------------------------------------------

int LTisNetworkPortMonitor(const char* monitor) {
    // The system cannot change while the program runs, so its code is asked for once and kept; 0
    // marks it as not yet known.
    static OSCODE os = 0;
    if (!os) os = LTgetOSCode();
    if (!monitor || !*monitor) return 0;
    static const char* const k9x[] = {"Network Printer Redirector", "OSTREL Port+", nullptr};
    static const char* const kNt4[] = {"OSTREL Port+", "LPR Port", nullptr};
    static const char* const kOther[] = {"TCPMON.DLL", nullptr};
    // Each table ends with a null, which stops the loop below; a new name must go in before it. A
    // system that is neither 9x nor NT 4.0 falls to the last table.
    const char* const* names = LTis9x(os) ? k9x : LTisNT4(os) ? kNt4 : kOther;
    for (; *names; ++names)
        if (MonitorIs(monitor, *names)) return 1;
    return 0;
}

// Tells a full file path from an ordinary port name. "/tmp/out.prn" and "C:\out.prn" pass;
// "LPT1:", "FILE:", a bare "C:\" and names beginning with two slashes or backslashes do not. The
// length must be 2 to 259 characters, and control characters rule a name out.
int LTisFilePortNameW(const WCHAR* port) {
    if (!port) return 0;
    const std::u16string_view p(port);
    if (p.size() < 2 || p.size() > 259) return 0;
    for (char16_t c : p)
        if (c < 0x20 || c == 0x7F) return 0;
    if (p[0] == u'/') return p[1] != u'/';
    const bool letter = (p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z');
    return letter && p.size() > 3 && p[1] == u':' && (p[2] == u'\\' || p[2] == u'/') ? 1 : 0;
}

// Returns the number of ports and hands over a list that the caller frees with LTreleasePortNames.
// When there are no ports or something fails, the result is 0 and the list is null.
int LTgetPortNames(LTPORTNAME** list) {
    if (!list) return 0;
    *list = nullptr;
    DWORD count = 0;
    bool ok = false;
    std::vector<BYTE> buf = Enumerate(
        [](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD n) { return EnumPortsA(nullptr, 2, b, cb, need, n); }, count, ok);
    if (!count) return 0;
    // One entry more than there are ports: calloc leaves it zeroed, and its null portName is the
    // end mark that the release function looks for.
    auto* out = static_cast<LTPORTNAME*>(std::calloc(count + 1, sizeof(LTPORTNAME)));
    if (!out) return 0;
    const auto* p = reinterpret_cast<const PORT_INFO_2A*>(buf.data());
    for (DWORD i = 0; i < count; ++i) {
        // Dup turns a null from the spooler into an empty string, so a null member after these
        // lines can only mean that memory ran out, and a real entry never looks like the end mark.
        out[i].portName = Dup(p[i].pPortName);
        out[i].description = Dup(p[i].pDescription);
        out[i].monitor = Dup(p[i].pMonitorName);
        if (!out[i].portName || !out[i].description || !out[i].monitor) {
            // The entries not reached yet are still zeroed, so the release works on a half-filled
            // list too and stops where the filling stopped.
            LTreleasePortNames(out);
            return 0;
        }
        out[i].network = LTisNetworkPortMonitor(out[i].monitor);
    }
    *list = out;
    return static_cast<int>(count);
}

// Takes null, or a list from LTgetPortNames; the walk depends on that list's zeroed last entry.
void LTreleasePortNames(LTPORTNAME* list) {
    if (!list) return;
    for (LTPORTNAME* e = list; e->portName; ++e) {
        std::free(e->portName);
        std::free(e->description);
        std::free(e->monitor);
    }
    std::free(list);
}

// The spooler's own texts, whatever the ANSI code page holds (a port that
// is a file path may hold any character).
static WCHAR* DupWide(const WCHAR* s) {
    // No code page is involved, unlike DupW. Null becomes an empty string, so here too a null
    // result stands for lack of memory and not for a missing text.
    const std::u16string w = s ? std::u16string(s) : std::u16string();
    auto* p = static_cast<WCHAR*>(std::malloc((w.size() + 1) * sizeof(WCHAR)));
    if (p) std::memcpy(p, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
    return p;
}

// Asks the spooler's wide call directly instead of widening the result of LTgetPortNames, which
// would already have lost characters outside the code page. List, end mark and ownership follow
// the narrow form, with LTreleasePortNamesW to free it.
int LTgetPortNamesW(LTPORTNAMEW** list) {
    if (!list) return 0;
    *list = nullptr;
    DWORD count = 0;
    bool ok = false;
    std::vector<BYTE> buf = Enumerate(
        [](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD n) { return EnumPortsW(nullptr, 2, b, cb, need, n); }, count, ok);
    if (!count) return 0;
    auto* out = static_cast<LTPORTNAMEW*>(std::calloc(count + 1, sizeof(LTPORTNAMEW)));
    if (!out) return 0;
    const auto* p = reinterpret_cast<const PORT_INFO_2W*>(buf.data());
    for (DWORD i = 0; i < count; ++i) {
        out[i].portName = DupWide(p[i].pPortName);
        out[i].description = DupWide(p[i].pDescription);
        out[i].monitor = DupWide(p[i].pMonitorName);
        if (!out[i].portName || !out[i].description || !out[i].monitor) {
            LTreleasePortNamesW(out);
            return 0;
        }
        // Only the monitor's name is narrowed, for the comparison with the table; the wide text in
        // the list stays as the spooler gave it.
        out[i].network = LTisNetworkPortMonitor(LTansiText(out[i].monitor).c_str());
    }
    *list = out;
    return static_cast<int>(count);
}

void LTreleasePortNamesW(LTPORTNAMEW* list) {
    if (!list) return;
    for (LTPORTNAMEW* e = list; e->portName; ++e) {
        std::free(e->portName);
        std::free(e->description);
        std::free(e->monitor);
    }
    std::free(list);
}

// ---- the address behind a port --------------------------------------------------------------

namespace {

// Returns 1 with the text in address, or 0 with address empty when the key or value is missing, is
// not a plain string, or is longer than the buffer. Up to 259 bytes are copied, so address needs
// room for those and a null; the callers in this file pass 261 bytes.
int RegistryText(const std::string& key, const char16_t* value, char* address) {
    address[0] = 0;
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(key.c_str()).c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return 0;
    WCHAR buf[261] = {};
    // The size is in bytes: 520 bytes are 260 characters of two bytes, one fewer than buf holds. A
    // registry string need not be stored with its null, so the last element is kept out of the
    // query's reach and ends the text in any case.
    DWORD type = 0, size = 520;
    LONG rc = RegQueryValueExW(k, value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return 0;
    buf[260] = 0;
    LTmbsNBCpy(address, Narrow(buf).c_str(), 259);
    return 1;
}

// The profile (win.ini) in narrow text.
std::string ProfileText(const char16_t* section, const char* key, const char16_t* fallback) {
    // Without a file name the system reads win.ini. A missing entry comes back as fallback, so
    // callers choose one that no real entry would equal, such as "**", and can then tell that
    // nothing was there.
    WCHAR buf[251] = {};
    GetPrivateProfileStringW(section, Wide(key).c_str(), fallback, buf, 250, nullptr);
    return Narrow(buf, 250);
}

}  // namespace

// The port's name is used as the name of a subkey under the monitor's Ports key, so it has to be
// the exact name the port was created with.
int LTconnectedAddrOSTREL(const char* port, char* address) {
    if (!port || !address) return 0;
    return RegistryText(std::string("SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\OSTREL Port+\\Ports\\") + port,
                        u"IPAddress", address);
}

int LTconnectedAddrNT4(const char* port, char* address) {
    if (!port || !address) return 0;
    return RegistryText(std::string("SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\LPR Port\\Ports\\") + port,
                        u"Server Name", address);
}

// Looks the port up in a text file in the Windows directory. Null or an empty p2pFile selects the
// default file name. A file that does not exist gives 0 with address empty, the same as a port
// that is not listed.
int LTconnectedAddr98(const char* p2pFile, const char* port, char* address) {
    if (!port || !address) return 0;
    address[0] = 0;
    char dir[MAX_PATH] = "";
    GetWindowsDirectoryA(dir, sizeof dir);
    std::string path = std::string(dir) + "\\" + (p2pFile && *p2pFile ? p2pFile : "ztp-p2p.ini");
    std::string local = rx::MapExistingPath(Wide(path.c_str()));
    FILE* f = local.empty() ? nullptr : std::fopen(local.c_str(), "rb");
    if (!f) return 0;
    // fgets takes at most 1024 characters at a time, so a longer line arrives in pieces and each
    // piece is parsed as a line of its own.
    char line[1025];
    int found = 0;
    // The last line of the port wins.
    while (std::fgets(line, sizeof line, f))
        if (LTparseP2PLine(line, port, address)) found = 1;
    std::fclose(f);
    return found;
}

// Asks the port's monitor itself, through the spooler's XcvData call, instead of reading its
// registry keys. The entry is looked up at run time and the answer is 0 when it is absent. Each
// way out has to release the binding, and once the port is open the handle as well.
int LTconnectedAddr2KOVER(const char* port, char* address) {
    if (!port || !address) return 0;
    address[0] = 0;
    LTBOUND xcv = LTbindEntry("winspool.drv", "XcvDataW");
    if (!xcv.entry) {
        LTunbindEntry(&xcv);
        LTtrace(2, "LTconnectedAddr2KOVER() XcvDataW not found\n");
        return 0;
    }
    using XcvProc = BOOL (*)(HANDLE, LPCWSTR, PBYTE, DWORD, PBYTE, DWORD, PDWORD, PDWORD);
    // This name form opens a channel to the monitor of one port instead of a printer: for port
    // IP_1 the name is ",XcvPort IP_1". The spooler grants it with the right to administer the
    // server, which is asked for below.
    std::string name = std::string(",XcvPort ") + port;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSA access{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    if (!OpenPrinterA(name.data(), &h, &access)) {
        LTtrace(2, "LTconnectedAddr2KOVER() OpenPrinter(%s) failed (%u)\n", name.c_str(),
                static_cast<unsigned>(GetLastError()));
        LTunbindEntry(&xcv);
        return 0;
    }
    // 261 characters with 520 bytes offered to the call: the last element stays null, so the
    // answer is terminated even if it fills the space.
    WCHAR answer[261] = {};
    DWORD needed = 0, status = 0;
    // Two results have to be checked: the return value says whether the request reached the
    // monitor, and status is the monitor's own verdict on it. The entry lies in the bound library,
    // so the binding must last until the call is over.
    BOOL ok = reinterpret_cast<XcvProc>(xcv.entry)(h, u"IPAddress", nullptr, 0, reinterpret_cast<PBYTE>(answer), 520,
                                                   &needed, &status);
    ClosePrinter(h);
    LTunbindEntry(&xcv);
    if (!ok || status != 0) {
        LTtrace(2, "LTconnectedAddr2KOVER() IPAddress of %s: status %u\n", port, static_cast<unsigned>(status));
        return 0;
    }
    LTmbsNBCpy(address, Narrow(answer).c_str(), 259);
    return 1;
}

// Picks the source by system. On 9x and NT 4.0 the OSTREL monitor is tried first, and only when it
// does not know the port is the system's own place searched: the file on 9x, the LPR monitor's
// keys on NT 4.0. p2pFile matters on 9x alone.
int LTconnectedAddrA(const char* port, char* address, const char* p2pFile) {
    if (!port || !address) return 0;
    address[0] = 0;
    const OSCODE os = LTgetOSCode();
    if ((LTis9x(os) || LTisNT4(os)) && LTconnectedAddrOSTREL(port, address)) return 1;
    if (LTis9x(os)) return LTconnectedAddr98(p2pFile, port, address);
    if (LTisNT4(os)) return LTconnectedAddrNT4(port, address);
    if (LTis2000OrLater(os)) return LTconnectedAddr2KOVER(port, address);
    return 0;
}

// address must have room for 260 characters. A null p2pFile is passed on as null so that the
// default file is still chosen. The copy is made whatever the result, which leaves address a
// terminated text on failure too.
int LTconnectedAddrW(const WCHAR* port, WCHAR* address, const WCHAR* p2pFile) {
    if (!port || !address) return 0;
    address[0] = 0;
    char narrow[261] = "";
    std::string file = Narrow(p2pFile);
    int rc = LTconnectedAddrA(Narrow(port).c_str(), narrow, p2pFile ? file.c_str() : nullptr);
    PutWide(address, 260, narrow);
    return rc;
}

namespace {

// Two address texts of one device: the same text, or the same numeric
// address (a link-local IPv6 address given with its zone's name and with
// its index, "fe80::1%eth0" and "fe80::1%2", are one).
bool SameAddress(const char* a, const char* b) {
    // Equal texts settle the matter for host names and IPv4 addresses too. What follows concerns
    // IPv6 only, where one address has several spellings, such as ::1 and 0:0:0:0:0:0:0:1.
    if (std::strcmp(a, b) == 0) return true;
    addrinfo hints{};
    // Numeric texts only: a host name makes getaddrinfo fail at once instead of starting a name
    // lookup that could hold up the caller. As the family is fixed as well, the results can be
    // read as sockaddr_in6.
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = AF_INET6;
    addrinfo *x = nullptr, *y = nullptr;
    bool same = false;
    if (getaddrinfo(a, nullptr, &hints, &x) == 0 && getaddrinfo(b, nullptr, &hints, &y) == 0 && x && y) {
        const auto* p = reinterpret_cast<const sockaddr_in6*>(x->ai_addr);
        const auto* q = reinterpret_cast<const sockaddr_in6*>(y->ai_addr);
        // The zone counts as part of the address, because the same link-local address may belong
        // to different devices on two networks. "%eth0" and "%2" agree when eth0 is the interface
        // with index 2.
        same = std::memcmp(&p->sin6_addr, &q->sin6_addr, sizeof p->sin6_addr) == 0 && p->sin6_scope_id == q->sin6_scope_id;
    }
    // When the first text is not an address the second is never resolved and y stays null; not
    // every system's freeaddrinfo accepts null.
    if (x) freeaddrinfo(x);
    if (y) freeaddrinfo(y);
    return same;
}

}  // namespace

// An address that cannot be found counts as not connected, so 0 does not prove that the port leads
// elsewhere.
int LTisConnectedToA(const char* port, const char* address, const char* p2pFile) {
    if (!address) return 0;
    char found[261] = "";
    return LTconnectedAddrA(port, found, p2pFile) && SameAddress(found, address) ? 1 : 0;
}

int LTisConnectedToW(const WCHAR* port, const WCHAR* address, const char* p2pFile) {
    if (!port || !address) return 0;
    return LTisConnectedToA(Narrow(port).c_str(), Narrow(address).c_str(), p2pFile);
}

// Both output buffers must hold 260 characters. They are written whatever the result, and as the
// narrow buffers start empty they end up as terminated texts.
int LTfindPrinterByAddressW(const WCHAR* address, WCHAR* portNames, WCHAR* printer) {
    if (!address || !portNames || !printer) return 0;
    char ports[261] = "", name[261] = "";
    int rc = LTfindPrinterByAddress(Narrow(address).c_str(), ports, name);
    PutWide(portNames, 260, ports);
    PutWide(printer, 260, name);
    return rc;
}

// ---- printers --------------------------------------------------------------------------------

int LTgetPrinterNames(char*** names) {
    if (!names) return 0;
    *names = nullptr;
    struct Pass {
        DWORD flags, level;
    };
    // Level 5 is asked for local printers and level 1 for the others. The loop below must read the
    // records with the type of the same level, since their sizes and the place of the name differ.
    // The passes are simply joined, so a printer reported by two of them appears twice.
    const Pass passes[] = {{PRINTER_ENUM_LOCAL, 5}, {PRINTER_ENUM_NETWORK, 1}, {PRINTER_ENUM_CONNECTIONS, 1}};
    std::vector<std::string> all;
    for (const Pass& p : passes) {
        DWORD count = 0;
        bool ok = false;
        std::vector<BYTE> buf = Enumerate(
            [&](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD n) {
                return EnumPrintersA(p.flags, nullptr, p.level, b, cb, need, n);
            },
            count, ok);
        // A pass that finds nothing leaves ok true and the next one follows. One whose fill failed
        // ends the whole call, so that a partial list is not taken for a complete one.
        if (!ok) return 0;
        for (DWORD i = 0; i < count; ++i) {
            const char* n = p.level == 5 ? reinterpret_cast<const PRINTER_INFO_5A*>(buf.data())[i].pPrinterName
                                         : reinterpret_cast<const PRINTER_INFO_1A*>(buf.data())[i].pName;
            all.emplace_back(n ? n : "");
        }
    }
    // The extra null pointer ends the list. With no printers at all the caller still receives an
    // array holding just that null, together with a return of 0, and has to release it.
    auto** out = static_cast<char**>(std::calloc(all.size() + 1, sizeof(char*)));
    if (!out) return 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (!(out[i] = Dup(all[i].c_str()))) {
            LTreleasePrinterNames(out);
            return 0;
        }
    *names = out;
    return static_cast<int>(all.size());
}

void LTreleasePrinterNames(char** names) {
    if (!names) return;
    for (char** p = names; *p; ++p) std::free(*p);
    std::free(names);
}

// Built from the narrow list, so names pass through the ANSI code page on the way. Unlike the
// narrow form it hands over no array when there are no names: names is then null, as it is on
// failure.
int LTgetPrinterNamesW(WCHAR*** names) {
    if (!names) return 0;
    *names = nullptr;
    char** narrow = nullptr;
    int n = LTgetPrinterNames(&narrow);
    if (!n) {
        LTreleasePrinterNames(narrow);  // an empty list is still a list
        return 0;
    }
    auto** out = static_cast<WCHAR**>(std::calloc(static_cast<size_t>(n) + 1, sizeof(WCHAR*)));
    // The test of out serves twice: it skips the loop when the array could not be allocated, and
    // stops it after a failed copy has released the array. The narrow list is freed afterwards on
    // either path.
    for (int i = 0; out && i < n; ++i)
        if (!(out[i] = DupW(narrow[i]))) {
            LTreleasePrinterNamesW(out);
            out = nullptr;
        }
    LTreleasePrinterNames(narrow);
    if (!out) return 0;
    *names = out;
    return n;
}

void LTreleasePrinterNamesW(WCHAR** names) {
    if (!names) return;
    for (WCHAR** p = names; *p; ++p) std::free(*p);
    std::free(names);
}

// Covers the local printers only. Since a return of 0 can mean no printers or a failure, ok tells
// them apart: 1 with a count of 0 means the spooler was asked and had none. In that case list
// still points to an end mark that must be released.
int LTgetPrintersInfo(LTPRINTERINFO** list, int* ok) {
    if (ok) *ok = 0;
    if (!list) return 0;
    *list = nullptr;
    DWORD count = 0;
    bool filled = false;
    std::vector<BYTE> buf = Enumerate(
        [](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD n) {
            return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, b, cb, need, n);
        },
        count, filled);
    if (!filled) return 0;
    auto* out = static_cast<LTPRINTERINFO*>(std::calloc(count + 1, sizeof(LTPRINTERINFO)));
    if (!out) return 0;
    const auto* p = reinterpret_cast<const PRINTER_INFO_2A*>(buf.data());
    for (DWORD i = 0; i < count; ++i) {
        // The values are assigned by position, so their order has to follow the members of
        // LTPRINTERINFO.
        out[i] = {Dup(p[i].pPrinterName), Dup(p[i].pPortName), Dup(p[i].pDriverName), Dup(p[i].pShareName)};
        if (!out[i].printerName || !out[i].portName || !out[i].driverName || !out[i].shareName) {
            LTreleasePrintersInfo(out);
            return 0;
        }
    }
    *list = out;
    if (ok) *ok = 1;
    return static_cast<int>(count);
}

// The walk ends at the first null printerName, which the getter leaves in the extra entry. A
// printer without a share has an empty shareName and not a null one, so every string can be freed
// alike.
void LTreleasePrintersInfo(LTPRINTERINFO* list) {
    if (!list) return;
    for (LTPRINTERINFO* e = list; e->printerName; ++e) {
        std::free(e->printerName);
        std::free(e->portName);
        std::free(e->driverName);
        std::free(e->shareName);
    }
    std::free(list);
}

// Like LTgetPortNamesW this goes straight to the wide spooler call, so printer, port and share
// names keep characters that the ANSI code page lacks.
int LTgetPrintersInfoW(LTPRINTERINFOW** list, int* ok) {
    if (ok) *ok = 0;
    if (!list) return 0;
    *list = nullptr;
    DWORD count = 0;
    bool filled = false;
    std::vector<BYTE> buf = Enumerate(
        [](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD n) {
            return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, b, cb, need, n);
        },
        count, filled);
    if (!filled) return 0;
    auto* out = static_cast<LTPRINTERINFOW*>(std::calloc(count + 1, sizeof(LTPRINTERINFOW)));
    if (!out) return 0;
    const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
    for (DWORD i = 0; i < count; ++i) {
        out[i] = {DupWide(p[i].pPrinterName), DupWide(p[i].pPortName), DupWide(p[i].pDriverName),
                  DupWide(p[i].pShareName)};
        if (!out[i].printerName || !out[i].portName || !out[i].driverName || !out[i].shareName) {
            LTreleasePrintersInfoW(out);
            return 0;
        }
    }
    *list = out;
    if (ok) *ok = 1;
    return static_cast<int>(count);
}

void LTreleasePrintersInfoW(LTPRINTERINFOW* list) {
    if (!list) return;
    for (LTPRINTERINFOW* e = list; e->printerName; ++e) {
        std::free(e->printerName);
        std::free(e->portName);
        std::free(e->driverName);
        std::free(e->shareName);
    }
    std::free(list);
}

// ---- the default printer ----------------------------------------------------------------------

int LTgetDefaultPrinterA(char* name, DWORD* size) {
    // size counts the terminating null. It gives the room in name on entry and the room needed on
    // return, so a first call with a null name returns 0 but yields the size for a second. The
    // default is kept in different places: the spooler's list on 9x, win.ini on NT 4.0, and a
    // system call from Windows 2000 on.
    if (!size) return 0;
    const OSCODE os = LTgetOSCode();
    if (LTis9x(os)) {
        DWORD count = 0;
        bool ok = false;
        std::vector<BYTE> buf = Enumerate(
            [](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD n) {
                return EnumPrintersA(PRINTER_ENUM_DEFAULT, nullptr, 2, b, cb, need, n);
            },
            count, ok);
        if (!count) return 0;
        const char* def = reinterpret_cast<const PRINTER_INFO_2A*>(buf.data())->pPrinterName;
        DWORD need = static_cast<DWORD>(std::strlen(def) + 1);
        if (!name || *size < need) {
            *size = need;
            return 0;
        }
        std::memcpy(name, def, need);
        *size = need;
        return 1;
    }
    if (!LTis2000OrLater(os)) {
        std::string device = ProfileText(u"windows", "device", u",,,");
        // The entry reads "printer,driver,port" and only the part before the first comma is
        // wanted: "Laser,winspool,LPT1:" gives "Laser" and need = 6. The fallback of commas alone
        // is cut to nothing, which makes need 1 and means that no default is set.
        device.resize(std::min(device.size(), device.find(',')));
        DWORD need = static_cast<DWORD>(device.size() + 1);
        if (need == 1) return 0;
        if (!name || *size < need) {
            *size = need;
            return 0;
        }
        std::memcpy(name, device.c_str(), need);
        *size = need;
        return 1;
    }
    return GetDefaultPrinterA(name, size) ? 1 : 0;
}

int LTgetDefaultPrinterW(WCHAR* name, DWORD* size) {
    if (!size) return 0;
    // In this form size is in bytes: 520 on entry stands for 260 characters. The narrow call works
    // in single bytes, hence the halving here and the doubling afterwards; "Laser" needs 6 there
    // and is reported as 12.
    DWORD narrowSize = *size / 2;
    std::vector<char> buf(narrowSize + 1);
    int rc = LTgetDefaultPrinterA(name ? buf.data() : nullptr, &narrowSize);
    *size = narrowSize * 2;
    if (!rc) return 0;
    std::u16string w = Wide(buf.data());
    if ((w.size() + 1) * 2 > *size) return 0;
    std::memcpy(name, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
    return 1;
}

// Follows the same division by system as LTgetDefaultPrinterA, and each branch writes where that
// function reads. Running programs are notified only after the change has been made, because they
// read the setting again on receiving the message.
int LTSetDefaultPrinterA(const char* printer) {
    if (!printer || !*printer) return 0;
    const OSCODE os = LTgetOSCode();
    if (LTis9x(os)) {
        HANDLE h = nullptr;
        std::vector<BYTE> buf;
        if (!PrinterRecord(printer, h, buf)) return 0;
        auto* p = reinterpret_cast<PRINTER_INFO_2A*>(buf.data());
        // On 9x the default is an attribute of the printer's own record, so the record is read,
        // given the extra bit and written back whole.
        p->Attributes |= PRINTER_ATTRIBUTE_DEFAULT;
        if (!SetRecord(h, p)) return 0;
        Broadcast("windows");
        return 1;
    }
    if (!LTis2000OrLater(os)) {
        HANDLE h = nullptr;
        std::vector<BYTE> buf;
        if (!PrinterRecord(printer, h, buf)) return 0;
        const auto* p = reinterpret_cast<const PRINTER_INFO_2A*>(buf.data());
        // Opening the printer also proves that it exists before win.ini is changed. Port and
        // driver are copied here for the case that the Devices section has no usable entry.
        std::string port = p->pPortName ? p->pPortName : "", driver = p->pDriverName ? p->pDriverName : "";
        ClosePrinter(h);
        if (port.empty() || driver.empty()) return 0;
        std::string entry = ProfileText(u"Devices", printer, u"**");
        std::string device = std::string(printer) + ",";
        // The Devices entry already has the form "driver,port" and is preferred: printer "Laser"
        // with the entry "winspool,Ne00:" makes "Laser,winspool,Ne00:". Only when it is missing or
        // has no comma are the driver and port of the spooler's record used.
        if (entry != "**" && entry.find(',') != std::string::npos)
            device += entry;
        else
            device += driver + "," + port;
        if (!WritePrivateProfileStringW(u"windows", u"device", Wide(device.c_str()).c_str(), nullptr)) return 0;
        Broadcast(nullptr);
        return 1;
    }
    if (!SetDefaultPrinterA(printer)) {
        LTsetLastError(static_cast<int>(GetLastError()));
        return 0;
    }
    Broadcast(nullptr);
    return 1;
}

int LTSetDefaultPrinterW(const WCHAR* printer) {
    std::string name;
    if (!printer || !*printer || !NarrowName(printer, name)) return 0;
    return LTSetDefaultPrinterA(name.c_str());
}

// ---- rename and share ----------------------------------------------------------------------------

int LTRenamePrinterA(HWND, const char* oldName, const char* newName) {
    if (!newName || !*newName) return 0;
    HANDLE h = nullptr;
    std::vector<BYTE> buf;
    if (!PrinterRecord(oldName, h, buf)) return 0;
    auto* p = reinterpret_cast<PRINTER_INFO_2A*>(buf.data());
    // The record's field is a pointer to writable text, so it gets a copy that lives until
    // SetRecord has returned. All other fields go back as they were read.
    std::string name = newName;
    p->pPrinterName = name.data();
    return SetRecord(h, p);
}

// Both names are converted before the spooler is touched, so a new name the code page cannot hold
// leaves the printer unchanged, with the failure detail already set.
int LTRenamePrinterW(HWND owner, const WCHAR* oldName, const WCHAR* newName) {
    std::string from, to;
    if (!oldName || !newName || !NarrowName(oldName, from) || !NarrowName(newName, to)) return 0;
    return LTRenamePrinterA(owner, from.c_str(), to.c_str());
}

// Works on the NT family only. size is the room in share including the null, hence the copy of at
// most size - 1 bytes; shared may be null. The handle can be closed early because the record has
// already been copied into buf.
int LTgetShareInfoA(const char* printer, char* share, DWORD size, int* shared) {
    if (!LTisNTFamily(LTgetOSCode()) || !share || !size) return 0;
    HANDLE h = nullptr;
    std::vector<BYTE> buf;
    if (!PrinterRecord(printer, h, buf)) return 0;
    ClosePrinter(h);
    const auto* p = reinterpret_cast<const PRINTER_INFO_2A*>(buf.data());
    LTmbsNBCpy(share, p->pShareName ? p->pShareName : "", size - 1);
    if (shared) *shared = (p->Attributes & PRINTER_ATTRIBUTE_SHARED) ? 1 : 0;
    return 1;
}

int LTgetShareInfoW(const WCHAR* printer, WCHAR* share, DWORD size, int* shared) {
    if (!printer || !share || !size) return 0;
    std::vector<char> narrow(size / 2 + 1);
    std::string name;
    if (!NarrowName(printer, name)) return 0;
    int rc = LTgetShareInfoA(name.c_str(), narrow.data(), size / 2 ? size / 2 : 1, shared);
    if (rc && shared) PutWide(share, size, narrow.data());
    return rc;
}

int LTsetShareInfoA(const char* printer, const char* share, int shared) {
    if (!LTisNTFamily(LTgetOSCode())) return 0;
    HANDLE h = nullptr;
    std::vector<BYTE> buf;
    if (!PrinterRecord(printer, h, buf)) return 0;
    auto* p = reinterpret_cast<PRINTER_INFO_2A*>(buf.data());
    // A null descriptor tells SetPrinter to leave the printer's security as it is; otherwise the
    // call would try to set the one just read along with the share.
    p->pSecurityDescriptor = nullptr;
    std::string name = share ? share : "";
    if (shared) {
        p->pShareName = name.data();
        p->Attributes |= PRINTER_ATTRIBUTE_SHARED;
    } else {
        // Only the attribute is cleared. The share name in the record goes back unchanged, and the
        // share argument is not used when sharing is turned off.
        p->Attributes &= ~DWORD{PRINTER_ATTRIBUTE_SHARED};
    }
    return SetRecord(h, p);
}

int LTsetShareInfoW(const WCHAR* printer, const WCHAR* share, int shared) {
    std::string name;
    if (!printer || !NarrowName(printer, name)) return 0;
    std::string s = Narrow(share);
    return LTsetShareInfoA(name.c_str(), share ? s.c_str() : nullptr, shared);
}

// ---- a printer shared by a server ---------------------------------------------------------------

int LTgetSharedPrinterInfoA(const char* uncName, PRINTER_INFO_2A** record) {
    // A return of 1 does not promise a record: it is also given when the printer opened but no
    // record was found for its share, and record is then null. Callers have to test both. A record
    // that was found is released with LTreleaseSharedPrinterInfo.
    if (!uncName || !record) return 0;
    *record = nullptr;
    HANDLE h = nullptr;
    // The handle itself is not needed; opening shows that the name leads to a printer that can be
    // reached before its server is asked for a list.
    if (!OpenPrinterA(const_cast<LPSTR>(uncName), &h, nullptr)) return 0;
    ClosePrinter(h);
    const char* last = std::strrchr(uncName, '\\');
    if (!last) return 0;
    // The last backslash separates the two parts: "\\srv\laser" gives the server "\\srv" and the
    // share "laser". The comparison with the share names below is exact, including upper and lower
    // case.
    std::string server(uncName, static_cast<size_t>(last - uncName)), share = last + 1;
    DWORD need = 0, count = 0;
    if (EnumPrintersA(PRINTER_ENUM_SHARED | PRINTER_ENUM_NAME, server.data(), 2, nullptr, 0, &need, &count) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return 1;
    auto* buf = static_cast<BYTE*>(std::malloc(need));
    if (!buf) return 0;
    if (!EnumPrintersA(PRINTER_ENUM_SHARED | PRINTER_ENUM_NAME, server.data(), 2, buf, need, &need, &count)) {
        std::free(buf);
        return 0;
    }
    auto* p = reinterpret_cast<PRINTER_INFO_2A*>(buf);
    for (DWORD i = 0; i < count; ++i)
        if (p[i].pShareName && share == p[i].pShareName) {
            // The record points into the enumeration, which the caller frees
            // through it: the first record opens the buffer.
            if (i != 0) std::memmove(&p[0], &p[i], sizeof p[0]);
            *record = &p[0];
            return 1;
        }
    std::free(buf);
    return 1;
}

// The pointer is the start of the whole enumeration buffer, so this one call frees the record and
// the strings it points to. Null is accepted.
void LTreleaseSharedPrinterInfo(PRINTER_INFO_2A* record) { std::free(record); }

// ---- properties, printing preferences and the test page ---------------------------------------

namespace {

using ShellPrinterCommand = BOOL (*)(HWND, UINT, LPCSTR, LPCSTR, BOOL);

// The shell's printer command, else that of "sh471.dll" beside the program.
int ShellCommand(HWND owner, UINT action, const char* printer) {
    LTBOUND shell = LTbindEntry("shell32.dll", "SHInvokePrinterCommandA");
    if (!shell.entry) {
        LTunbindEntry(&shell);
        shell = LTbindEntry("sh471.dll", "SHInvokePrinterCommandA");
    }
    if (!shell.entry) {
        LTunbindEntry(&shell);
        return 0;
    }
    // The last argument makes the command modal: the call returns when it is completed, so the
    // library is not released while its dialog is still in use.
    BOOL ok = reinterpret_cast<ShellPrinterCommand>(shell.entry)(owner, action, printer, nullptr, TRUE);
    LTunbindEntry(&shell);
    return ok ? 1 : 0;
}

}  // namespace

int LTshowPrinterPropertiesA(HWND owner, const char* printer) {
    if (!printer) return 0;
    return ShellCommand(owner, 1 /* properties */, printer);
}

int LTshowPrinterPropertiesW(HWND owner, const WCHAR* printer) {
    std::string name;
    if (!printer || !NarrowName(printer, name)) return 0;
    return LTshowPrinterPropertiesA(owner, name.c_str());
}

// Returns 1 when the new settings were stored and -1 when a step of this function failed;
// otherwise it passes on what the dialog returned, such as IDCANCEL.
int LTeditPrinterDefaultsA(HWND owner, const char* printer) {
    HANDLE h = nullptr;
    std::vector<BYTE> record;
    if (!PrinterRecord(printer, h, record)) return -1;
    // With mode 0 the call returns the bytes the driver needs for its settings, including private
    // data behind the public DEVMODE. A buffer of sizeof(DEVMODE) could be too small, so both
    // buffers below use this size.
    LONG size = DocumentPropertiesA(owner, h, const_cast<LPSTR>(printer), nullptr, nullptr, 0);
    if (size <= 0) {
        ClosePrinter(h);
        return -1;
    }
    auto* p = reinterpret_cast<PRINTER_INFO_2A*>(record.data());
    std::vector<BYTE> edited(static_cast<size_t>(size)), stored(static_cast<size_t>(size));
    // The dialog starts from the printer's present settings if the record has them. DM_IN_BUFFER
    // may only be given together with such a buffer, so without one the driver begins with its own
    // defaults.
    LONG rc = DocumentPropertiesA(owner, h, const_cast<LPSTR>(printer), edited.data(), p->pDevMode,
                                  DM_IN_PROMPT | DM_OUT_BUFFER | (p->pDevMode ? DM_IN_BUFFER : 0));
    int result = rc;
    if (rc == IDOK) {
        // The user's OK is not yet success: the result stays -1 until the driver has accepted the
        // settings and the spooler has stored them.
        result = -1;
        // A second call without the prompt lets the driver check the edited settings and merge
        // them into a complete set, and it is this set that is stored.
        if (DocumentPropertiesA(owner, h, const_cast<LPSTR>(printer), stored.data(), edited.data(),
                                DM_IN_BUFFER | DM_OUT_BUFFER) == IDOK) {
            // The printer's own record with only its settings changed: a
            // level-2 call sets every field it carries.
            p->pDevMode = stored.data();
            // As in LTsetShareInfoA, null leaves the printer's security untouched.
            p->pSecurityDescriptor = nullptr;
            if (SetPrinterA(h, 2, record.data(), 0))
                result = 1;
            else
                LTsetLastError(static_cast<int>(GetLastError()));
        }
    }
    ClosePrinter(h);
    return result;
}

int LTeditPrinterDefaultsW(HWND owner, const WCHAR* printer) {
    std::string name;
    if (!printer || !NarrowName(printer, name)) return -1;
    return LTeditPrinterDefaultsA(owner, name.c_str());
}

int LTprintTestPageA(HWND owner, const char* printer) {
    if (!printer) return 0;
    const OSCODE os = LTgetOSCode();
    // NT 4.0 has no PrintUI: its shell's printer command prints the page,
    // as on 9x.
    if (LTis9x(os) || LTisNT4(os)) {
        // Cleared first so that an error left by some earlier call is not reported as the reason.
        // If the command fails without setting one, ERROR_PROC_NOT_FOUND is recorded instead, so a
        // failure never carries the code for success.
        SetLastError(ERROR_SUCCESS);
        if (ShellCommand(owner, 4 /* test page */, printer)) return 1;
        const DWORD error = GetLastError();
        LTsetLastError(static_cast<int>(error ? error : DWORD{ERROR_PROC_NOT_FOUND}));
        return 0;
    }
    // The name goes into a quoted argument of the command line: a quote in
    // it would end the argument and add others.
    if (std::strchr(printer, '"')) {
        LTsetLastError(ERROR_INVALID_PRINTER_NAME);
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return 0;
    }
    // Bound at run time, so a system without this entry gets ERROR_PROC_NOT_FOUND here instead of
    // a program that does not start.
    LTBOUND ui = LTbindEntry("PrintUI.dll", "PrintUIEntryW");
    if (!ui.entry) {
        LTunbindEntry(&ui);
        LTsetLastError(ERROR_PROC_NOT_FOUND);
        return 0;
    }
    char line[1100];
    // For a printer called Laser the line is /n "Laser" /k, where /n names the printer and /k asks
    // for the test page. The quotes keep a name with spaces in one piece.
    std::snprintf(line, sizeof line, "/n \"%s\" /k", printer);
    std::u16string wide = Wide(line);
    if (wide.size() > 1024) wide.resize(1024);
    using Entry = DWORD (*)(HWND, HINSTANCE, LPCWSTR, int);
    // The entry returns 0 on success and an error code otherwise, the reverse of this function's
    // own result; the code is kept as the last error.
    DWORD rc = reinterpret_cast<Entry>(ui.entry)(owner, nullptr, wide.c_str(), SW_SHOWNORMAL);
    if (rc) LTsetLastError(static_cast<int>(rc));
    LTunbindEntry(&ui);
    // A page that did not go out is not said to have gone.
    return rc ? 0 : 1;
}

// The name has to convert exactly, as a replaced character could send the page to another printer.
int LTprintTestPageW(HWND owner, const WCHAR* printer) {
    std::string name;
    if (!printer || !NarrowName(printer, name)) return 0;
    return LTprintTestPageA(owner, name.c_str());
}
