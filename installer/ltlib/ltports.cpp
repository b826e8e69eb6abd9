// Port creation and removal: one function for each kind of port, the
// configuration of a Standard TCP/IP port, the peer-to-peer monitor's INI
// file of Windows 9x, and the removal of ports.
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ltlib.h"
#include "rx/paths.h"
#include "rx/cfgmgr32.h"
#include "rx/winreg.h"
#include "rx/wstr.h"

namespace {

// The file used when a caller names none.
constexpr char kP2PFile[] = "ZTP-P2P.INI";
// The start of each port line. Its "$" is already the first field mark, so the port name follows
// directly.
constexpr char kPortLine[] = "IP  $";

std::u16string Wide(const std::string& s) {
    if (s.empty()) return {};
    // With length -1 the count includes the terminating zero. The second call writes that zero
    // too, and the resize below takes it off again.
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, w.data(), n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

// cch counts characters including the terminating zero and must be at least 1: a field of 33 takes
// up to 32, and the rest is cut.
void PutField(WCHAR* f, size_t cch, const std::string& v) {
    std::u16string w = Wide(v);
    if (w.size() >= cch) w.resize(cch - 1);
    // The whole field is cleared first, so the text is always terminated and nothing of a longer
    // old value stays behind it.
    std::memset(f, 0, cch * 2);
    std::memcpy(f, w.data(), w.size() * 2);
}

// The port names of the spooler; empty on failure.
std::vector<std::string> PortNames() {
    std::vector<std::string> out;
    LTPORTNAME* list = nullptr;
    int n = LTgetPortNames(&list);
    for (int i = 0; i < n; ++i) out.emplace_back(list[i].portName);
    LTreleasePortNames(list);
    return out;
}

// Exact comparison serves to tell new names from old ones; the other form ignores case and serves
// to find a port that a caller asks for.
bool HasPort(const std::vector<std::string>& names, const std::string& name, bool exact) {
    for (const auto& n : names)
        if (exact ? n == name : LTmbsICmp(n.c_str(), name.c_str()) == 0) return true;
    return false;
}

// The first name of now that before does not hold (exact comparison).
std::string NewName(const std::vector<std::string>& before, const std::vector<std::string>& now) {
    for (const auto& n : now)
        if (!HasPort(before, n, true)) return n;
    return {};
}

// The Linux path of a file of the Windows folder.
std::string WindowsFile(const char* name) {
    char dir[MAX_PATH] = "";
    GetWindowsDirectoryA(dir, sizeof dir);
    // Callers must test for an empty path before they open the file.
    return rx::MapExistingPath(Wide(std::string(dir) + "\\" + name));
}

// A text that goes into a field of a peer-to-peer port line: a line break,
// a "$" (the field mark) or another control character would add a line or
// a field to the monitor's file.
bool FieldText(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == '$' || c == 0x7F) return false;
    return true;
}

// The monitor of a port by its name or by its DLL (the DLL without regard to case).
bool PortOfMonitor(const PORT_INFO_2A& port, const char* monitor) {
    if (!port.pMonitorName) return false;
    if (std::strcmp(port.pMonitorName, monitor) == 0) return true;
    DWORD need = 0, count = 0;
    // A call without a buffer is expected to fail and report the size. If it succeeds, there are
    // no monitors to compare with.
    if (EnumMonitorsA(nullptr, 2, nullptr, 0, &need, &count) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    std::vector<BYTE> buf(need + 1);
    if (!EnumMonitorsA(nullptr, 2, buf.data(), need, &need, &count)) return false;
    const auto* m = reinterpret_cast<const MONITOR_INFO_2A*>(buf.data());
    // The DLL name alone is not enough: it must belong to the monitor that the port itself names.
    for (DWORD i = 0; i < count; ++i)
        if (m[i].pName && m[i].pDLLName && std::strcmp(m[i].pName, port.pMonitorName) == 0 &&
            LTmbsICmp(m[i].pDLLName, monitor) == 0)
            return true;
    return false;
}

// The thread that fills in an NT 4.0 monitor's add-port dialog: it looks
// for a top-level window of another process owned by the owner window
// every 100 ms, sets the controls and confirms when asked. It ends when
// the dialog was filled, when told to stop, or after 10 seconds.
struct DialogTask {
    // The first three fields are set before the thread starts and only read afterwards. stop is
    // the one field written while it runs, hence the atomic.
    HWND owner = nullptr;
    // Pairs of a dialog control's id and the text to put in it.
    std::vector<std::pair<int, std::string>> controls;
    int autoConfirm = 0;
    std::atomic<bool> stop{false};
};

// Travels through the LPARAM of EnumWindows: owner goes in, found comes back and stays null
// without a match.
struct DialogSearch {
    HWND owner;
    HWND found;
};

BOOL CALLBACK SearchAddPortUI(HWND hwnd, LPARAM lParam) {
    auto* s = reinterpret_cast<DialogSearch*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    // For an owned top-level window GetParent gives the owner. The process test passes over
    // windows of this program that have the same owner.
    if (pid != static_cast<DWORD>(::getpid()) && GetParent(hwnd) == s->owner) {
        s->found = hwnd;
        // FALSE ends the enumeration, so the first match is the one used.
        return FALSE;
    }
    return TRUE;
}

void threadCheckAddPortUI(DialogTask* task) {
    // A steady clock, so that a change of the system time neither shortens nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!task->stop && std::chrono::steady_clock::now() < deadline) {
        DialogSearch s{task->owner, nullptr};
        EnumWindows(SearchAddPortUI, reinterpret_cast<LPARAM>(&s));
        if (s.found) {
            for (const auto& [id, text] : task->controls) {
                std::u16string w = Wide(text);
                // SendMessageW returns only after the window has handled the message, so all texts
                // are set before the confirmation is sent.
                SendMessageW(GetDlgItem(s.found, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()));
            }
            // Sends what a click on OK would send. Without autoConfirm the filled dialog stays
            // open for the user.
            if (task->autoConfirm)
                SendMessageW(s.found, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(s.found, IDOK)));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// AddPortA on a monitor that asks in a dialog, with the thread beside it;
// the new port's name, or empty.
std::string AddPortThroughDialog(HWND owner, const char* monitor, std::vector<std::pair<int, std::string>> controls,
                                 int autoConfirm) {
    // AddPortA does not tell the name of the port it makes, so the names before and after the call
    // are compared.
    const std::vector<std::string> before = PortNames();
    DialogTask task;
    task.owner = owner;
    task.controls = std::move(controls);
    task.autoConfirm = autoConfirm;
    // The thread must run before AddPortA is called, because that call does not return until the
    // dialog is closed.
    std::thread dialog(threadCheckAddPortUI, &task);
    DWORD failed = 0;
    if (!AddPortA(nullptr, owner, const_cast<LPSTR>(monitor))) {
        // Saved at once: the join and the listing of ports below may change the last error.
        failed = GetLastError();
        LTtrace(0, "AddPortA(%s) failed (%u)\n", monitor, static_cast<unsigned>(failed));
    }
    // The call is over: the dialog can no longer appear.
    task.stop = true;
    // The thread works on task, a local of this function, and so must have ended before the
    // function returns.
    dialog.join();
    // The comparison decides, not the result of AddPortA: a new name is returned even if the call
    // reported an error.
    std::string made = NewName(before, PortNames());
    // No new port: why, for the caller's report.
    if (made.empty() && failed) {
        LTsetLastError(static_cast<int>(failed));
        if (failed == ERROR_UNKNOWN_PRINT_MONITOR)
            LTsetFailureDetail("the port monitor \"%s\" is not installed", monitor);
        else
            LTsetFailureDetail("the port monitor \"%s\" made no port", monitor);
    }
    return made;
}

}  // namespace

// ---- the P2P port lines (pure parts, on files) ---------------------------------------------

int LTformatP2PLine(const char* port, const char* model, char* line, size_t size) {
    if (!port || !model || !line || !FieldText(port) || !FieldText(model)) return 0;
    // Port HOST:ZTP0 and model M1 give "IP  $HOST:ZTP0 $M1 $9100". The blank before each later "$"
    // belongs to the format, and both readers of the line count on it.
    int n = std::snprintf(line, size, "%s%s $%s $9100\n", kPortLine, port, model);
    // snprintf returns the length the full line would have, so a line that was cut is refused
    // rather than written.
    return n > 0 && static_cast<size_t>(n) < size ? 1 : 0;
}

int LTparseP2PLine(const char* line, const char* port, char* address) {
    if (!line || !port || !address) return 0;
    // The blank at the end makes the port name match as a whole; without it ZTP1 would also match
    // a line for ZTP10.
    const std::string prefix = std::string(kPortLine) + port + " ";
    if (std::strncmp(line, prefix.c_str(), prefix.size()) != 0) return 0;
    // The address: the port name's text before its first ':'.
    const char* start = line + std::strlen(kPortLine);
    const char* colon = std::strchr(start, ':');
    if (!colon) return 0;
    // For port HOST:ZTP0 this yields HOST. The limit is 259 characters, so the caller's buffer
    // needs room for those and the terminating zero.
    LTmbsNBCpy(address, std::string(start, static_cast<size_t>(colon - start)).c_str(), 259);
    return 1;
}

// ---- the port functions -------------------------------------------------------------------

PORT_INFO_2A* LTenumPorts(DWORD* count, int level) {
    // The caller releases the result with std::free. The return type fits level 2 only; for level
    // 1 the memory holds PORT_INFO_1A records and has to be cast back before it is indexed.
    if (level != 1 && level != 2) return nullptr;
    DWORD need = 0, n = 0;
    // A first call that succeeds without a buffer means there are no ports. That gives null as
    // well, so null does not always mean an error.
    if (EnumPortsA(nullptr, static_cast<DWORD>(level), nullptr, 0, &need, &n) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return nullptr;
    auto* buf = static_cast<BYTE*>(std::malloc(need));
    if (!buf) return nullptr;
    if (!EnumPortsA(nullptr, static_cast<DWORD>(level), buf, need, &need, &n)) {
        std::free(buf);
        return nullptr;
    }
    // Set on success only; after a null result the caller's variable is unchanged.
    if (count) *count = n;
    return reinterpret_cast<PORT_INFO_2A*>(buf);
}

// Deletes a port only when it belongs to the given monitor, which may be named by its name or by
// its DLL.
int delPort(const char* monitor, const char* port) {
    if (!monitor || !port) return 0;
    DWORD count = 0;
    PORT_INFO_2A* ports = LTenumPorts(&count, 2);
    if (!ports) return 0;
    bool match = false;
    // The port name must match exactly. PortOfMonitor reads strings inside the list, so the list
    // is released only after the loop.
    for (DWORD i = 0; i < count && !match; ++i)
        if (ports[i].pPortName && std::strcmp(ports[i].pPortName, port) == 0) match = PortOfMonitor(ports[i], monitor);
    std::free(ports);
    if (!match) return 0;
    if (!DeletePortA(nullptr, LTgetOwnerWindow(), const_cast<LPSTR>(port))) {
        LTsetLastError(static_cast<int>(GetLastError()));
        return 0;
    }
    return 1;
}

// Unlike delPort this does not ask which monitor the port belongs to, but it refuses a port that a
// local printer uses.
int LTDeletePort(const char* port) {
    if (!port) return 0;
    DWORD need = 0, count = 0;
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &need, &count) &&
        GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        std::vector<BYTE> buf(need + 1);
        if (EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, buf.data(), need, &need, &count)) {
            const auto* p = reinterpret_cast<const PRINTER_INFO_5A*>(buf.data());
            for (DWORD i = 0; i < count; ++i)
                if (p[i].pPortName && std::strcmp(p[i].pPortName, port) == 0) return 0;  // in use
        }
    }
    return DeletePortA(nullptr, nullptr, const_cast<LPSTR>(port)) ? 1 : 0;
}

// Leaves the dialog to the user and finds the new port by comparing names, as AddPortThroughDialog
// does. When no name was added, the result is 0 even though AddPortA succeeded.
int addPort(const char* monitor, char* portName) {
    if (!monitor || !portName) return 0;
    const std::vector<std::string> before = PortNames();
    if (!AddPortA(nullptr, LTgetOwnerWindow(), const_cast<LPSTR>(monitor))) {
        LTsetLastError(static_cast<int>(GetLastError()));
        return 0;
    }
    std::string made = NewName(before, PortNames());
    if (made.empty()) return 0;
    // The copy has no limit, so the caller's buffer must hold the whole port name and its
    // terminating zero.
    std::strcpy(portName, made.c_str());
    return 1;
}

char* LTaddPort_USB(const char* port) {
    // Keeps its value between calls: after a call with "USB002", a call with null or "USB" returns
    // "USB002" again. The pointer returned leads to this buffer, which a later call can change.
    static char kept[64] = "USB001";
    if (port && std::strcmp(port, "USB") != 0) {
        // A name that does not fit is refused rather than cut.
        if (std::strlen(port) >= sizeof kept || !*port) {
            LTsetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::strcpy(kept, port);
    }
    // Looked up by DLL, so the monitor is found under whatever name it was registered. If adding
    // it fails, that is traced and the port name is returned all the same.
    if (!EnumMonitorsByDLL("USBMON.DLL")) {
        MONITOR_INFO_2A m{const_cast<LPSTR>("USBMON.DLL"), const_cast<LPSTR>("Windows 4.0"),
                          const_cast<LPSTR>("USBMON.DLL")};
        if (!AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&m)))
            LTtrace(0, "LTaddPort_USB() AddMonitor failed (%u)\n", static_cast<unsigned>(GetLastError()));
    }
    return kept;
}

// Reads the port's settings, changes six of them and writes the whole record back, so the fields
// not touched here keep their values.
int StdTcpPortConfig(const char* port, const STDTCPCONFIG* config) {
    if (!port || !config || !LTisNTFamily(LTgetOSCode())) return 0;
    // The ",XcvPort " prefix opens the port itself rather than a printer, which is what the
    // XcvDataW calls need.
    std::string name = std::string(",XcvPort ") + port;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSA access{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    if (!OpenPrinterA(name.data(), &h, &access)) return 0;
    CONFIG_INFO_DATA_1 in{};
    // The query names its port in the Reserved bytes, used here as 64 wide characters, so up to 63
    // of the name are passed.
    PutField(reinterpret_cast<WCHAR*>(in.Reserved), 64, port);
    in.dwVersion = 1;
    PORT_DATA_1 d{};
    DWORD need = 0, status = 0;
    // Two results count: the return value says whether the call got through, status what the
    // monitor made of it. Either can fail while the other looks good.
    int ok = XcvDataW(h, u"GetConfigInfo", reinterpret_cast<PBYTE>(&in), sizeof in, reinterpret_cast<PBYTE>(&d),
                      sizeof d, &need, &status) &&
             status == 0;
    if (ok) {
        d.dwProtocol = config->protocol;
        // A null community or queue clears the field; it does not keep the old value. Longer texts
        // are cut to 32 characters.
        PutField(d.sztSNMPCommunity, 33, config->community ? config->community : "");
        PutField(d.sztQueue, 33, config->queue ? config->queue : "");
        d.dwPortNumber = config->portNumber;
        d.dwSNMPEnabled = config->snmpEnabled;
        d.dwSNMPDevIndex = config->snmpIndex;
        ok = XcvDataW(h, u"ConfigPort", reinterpret_cast<PBYTE>(&d), sizeof d, nullptr, 0, &need, &status) &&
             status == 0;
    }
    ClosePrinter(h);
    return ok ? 1 : 0;
}

int LTaddPort_NET(const char* unc) {
    // On Windows 9x nothing is created and the call reports success, even for a null name.
    if (LTis9x(LTgetOSCode())) return 1;
    if (!unc) return 0;
    std::u16string w = Wide(unc);
    if (w.empty() || w.size() > 255) return 0;
    HANDLE h = nullptr;
    // An array rather than a literal, because OpenPrinterA takes a pointer to writable text.
    char name[] = ",XcvMonitor Local Port";
    PRINTER_DEFAULTSA access{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    if (!OpenPrinterA(name, &h, &access)) return 0;
    DWORD need = 0, status = 0;
    // The size is in bytes and includes the terminating zero, hence the + 1 and the factor 2.
    BOOL ok = XcvDataW(h, u"AddPort", reinterpret_cast<PBYTE>(w.data()), static_cast<DWORD>((w.size() + 1) * 2),
                       nullptr, 0, &need, &status);
    // Joins the two kinds of failure: the monitor's own status if the call got through, otherwise
    // the error of the call. It is read before ClosePrinter can change the last error.
    DWORD error = ok ? status : GetLastError();
    ClosePrinter(h);
    // Only a port made or already there is a success.
    if (error == 0 || error == ERROR_ALREADY_EXISTS) return 1;
    LTsetLastError(static_cast<int>(error));
    return 0;
}

char* LTaddPort_P2POSTREL(const char* address) {
    static char result[261];
    if (!address || !*address || std::strlen(address) > 259) return nullptr;
    char found[261];
    // A port that is already connected needs no new one. Only the answer counts; the text put into
    // found is not used.
    if (LTconnectedAddrOSTREL(address, found)) return LTmbsNBCpy(result, address, 259);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tordane-PELLIN\\OSTREL Print Monitor+\\AddPort", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    std::u16string w = Wide(address);
    const DWORD port = 9100;
    // AddPortA below passes only the monitor's name. The port's name, address and number are
    // therefore stored under the AddPort key, and the key closed, before that call.
    RegSetValueExW(key, u"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                   static_cast<DWORD>((w.size() + 1) * 2));
    RegSetValueExW(key, u"IPAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                   static_cast<DWORD>((w.size() + 1) * 2));
    RegSetValueExW(key, u"Port", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), sizeof port);
    RegCloseKey(key);
    if (!AddPortA(nullptr, GetDesktopWindow(), const_cast<LPSTR>("OSTREL Port+"))) {
        LTsetLastError(static_cast<int>(GetLastError()));
        return nullptr;
    }
    return LTmbsNBCpy(result, address, 259);
}

char* LTaddPort_P2PNT4(HWND owner, const char* address, int autoConfirm, const char* queue) {
    static char result[261];
    // Runs only where the code has one of the bits 0x100 and 0x400.
    if (!address || !(LTgetOSCode() & 0x500)) return nullptr;
    const std::string q = queue && *queue ? queue : "print";
    // Address and queue joined by a colon: HOST without a queue is looked up as "HOST:print". If
    // that port exists in any case of letters, it is returned and no dialog opens.
    const std::string candidate = std::string(address) + ":" + q;
    if (candidate.size() > 259) return nullptr;
    if (HasPort(PortNames(), candidate, false)) return LTmbsNBCpy(result, candidate.c_str(), 259);
    std::string made = AddPortThroughDialog(owner, "LPR Port", {{101, address}, {102, q}}, autoConfirm);
    if (made.empty()) return nullptr;
    // The name the spooler really lists is returned, which need not equal the candidate.
    return LTmbsNBCpy(result, made.c_str(), 259);
}

char* LTaddPort_LocalNT4(HWND owner, const char* port, int autoConfirm) {
    static char result[261];
    if (!port || !(LTgetOSCode() & 0x500) || std::strlen(port) > 259) return nullptr;
    // The existing port is returned in the caller's spelling, which may differ in case from the
    // spooler's.
    if (HasPort(PortNames(), port, false)) return LTmbsNBCpy(result, port, 259);
    std::string made = AddPortThroughDialog(owner, "Local Port", {{202, port}}, autoConfirm);
    if (made.empty()) return nullptr;
    return LTmbsNBCpy(result, made.c_str(), 259);
}

char* LTaddPort_P2P98_OEM(const char* address, const char* model, const char* iniFile, const char* unused,
                          const char* prefix) {
    (void)unused;
    static char result[261];
    if (!address || !model) return nullptr;
    // The device's IPv4 address: as given, else the host's first.
    std::string ip;
    in_addr a{};
    // Addresses of all zeros or all ones name no device. They are not taken as given but go on to
    // the name lookup like any other text.
    if (inet_pton(AF_INET, address, &a) == 1 && a.s_addr != 0 && a.s_addr != INADDR_NONE) {
        ip = address;
    } else {
        addrinfo hints{};
        // Restricts the answer to IPv4, which the cast to sockaddr_in below depends on.
        hints.ai_family = AF_INET;
        addrinfo* res = nullptr;
        if (getaddrinfo(address, nullptr, &hints, &res) == 0 && res) {
            char text[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, text, sizeof text);
            ip = text;
            freeaddrinfo(res);
        }
    }
    // File and prefix count only together. If either is missing or empty, the default file and the
    // name part "ZTP" are used.
    const bool oem = iniFile && *iniFile && prefix && *prefix;
    // All texts are checked before the file is opened, so a refused one leaves it unchanged.
    if (ip.empty() || !FieldText(model) || (oem && !FieldText(prefix))) {
        LTsetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string path = WindowsFile(oem ? iniFile : kP2PFile);
    // "r+" opens only a file that exists: without the monitor's file the call fails and does not
    // create one.
    FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "r+");
    if (!f) return nullptr;
    const std::vector<std::string> names = PortNames();
    char port[300] = "";
    // Takes the lowest free number: with ZTP0 and ZTP1 in use for this address, the new port ends
    // in ZTP2.
    for (int n = 0; n <= 255; ++n) {
        if (oem)
            std::snprintf(port, sizeof port, "%s:%s%d", ip.c_str(), prefix, n);
        else
            std::snprintf(port, sizeof port, "%s:ZTP%d", ip.c_str(), n);
        if (!HasPort(names, port, true)) break;
    }
    char line[1100];
    bool written = LTformatP2PLine(port, model, line, sizeof line) && std::fseek(f, 0, SEEK_END) == 0 &&
                   std::fputs(line, f) >= 0;
    // Buffered text may reach the file only at closing, so the result of fclose counts too. It
    // stands first so that the file is closed even after a failed write.
    written = (std::fclose(f) == 0) && written;
    if (!written) return nullptr;
    PortNames();  // the monitor takes the new line when the ports are listed
    return LTmbsNBCpy(result, port, 259);
}

char* LTaddPort_P2P98(const char* address, const char* model) {
    return LTaddPort_P2P98_OEM(address, model, nullptr, nullptr, nullptr);
}

// The return value is always 0; the outcome goes to count, if given: -1 on failure, 0 when the
// file is absent or has no header before its first port line, otherwise the number of port lines
// kept.
int LTdelUnusedPort_P2P98(const char* iniFile, int* count) {
    auto report = [&](int n) {
        if (count) *count = n;
        return 0;
    };
    report(-1);
    LTPRINTERINFO* printers = nullptr;
    int ok = 0;
    const int printerCount = LTgetPrintersInfo(&printers, &ok);
    // A failed query must not pass for "no printers", since every port would then look unused and
    // be removed.
    if (!ok) return report(-1);
    std::vector<std::string> used;
    for (int i = 0; i < printerCount; ++i) used.emplace_back(printers[i].portName);
    LTreleasePrintersInfo(printers);

    const std::string path = WindowsFile(iniFile && *iniFile ? iniFile : kP2PFile);
    if (path.empty() || access(path.c_str(), F_OK) != 0) return report(0);
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return report(-1);
    std::string kept;
    bool sawPortLine = false, sawHeader = false;
    int portLines = 0;
    char line[1025];
    while (std::fgets(line, sizeof line, in)) {
        const bool isPort = std::strncmp(line, kPortLine, std::strlen(kPortLine)) == 0;
        // Everything before the first port line is the header and is kept unchanged. After it,
        // only port lines that a printer uses are kept.
        if (!sawPortLine && !isPort) {
            kept += line;
            sawHeader = true;
            continue;
        }
        if (!sawPortLine && !sawHeader) {
            // A port line before any header: not the monitor's file.
            std::fclose(in);
            return report(0);
        }
        sawPortLine = true;
        if (!isPort) continue;
        // The port is the text between the first "$" and the blank before the second.
        const char* first = std::strchr(line, '$');
        const char* second = first ? std::strchr(first + 1, '$') : nullptr;
        // The length computed below is the distance less 2, for the "$" and the blank. A shorter
        // distance would wrap to a huge size, so such a line is dropped first.
        if (!second || second - first < 2) continue;
        // In "IP  $HOST:ZTP0 $M1 $9100" the marks are at 4 and 15, which gives 9 characters,
        // "HOST:ZTP0".
        const std::string port(first + 1, static_cast<size_t>(second - first - 2));
        if (std::find(used.begin(), used.end(), port) != used.end()) {
            kept += line;
            ++portLines;
        }
    }
    // fgets returns null at the end and on an error alike. Without this test a file read only in
    // part would replace the whole one.
    const bool readFailed = std::ferror(in) != 0;
    std::fclose(in);
    if (readFailed) return report(-1);
    // A new file renamed over the old one: a failure midway loses nothing.
    const std::string tmp = path + ".rxnew";
    FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out) return report(-1);
    bool written = std::fwrite(kept.data(), 1, kept.size(), out) == kept.size();
    // The data is forced to disk before the rename, or a crash could leave the final name on an
    // incomplete file. written stands last so that an earlier failure does not skip the calls.
    written = std::fflush(out) == 0 && fsync(fileno(out)) == 0 && written;
    written = std::fclose(out) == 0 && written;
    if (!written || std::rename(tmp.c_str(), path.c_str()) != 0) {
        // On failure the old file is still in place and only the temporary one is removed.
        std::remove(tmp.c_str());
        return report(-1);
    }
    // Listing the ports makes the monitor take up the changed file.
    PortNames();
    return report(portLines);
}

int LTRescanHW() {
    DEVINST root = 0;
    // A null device id stands for the root of the device tree, so the call below covers all
    // devices.
    if (CM_Locate_DevNodeA(&root, nullptr, 0) != CR_SUCCESS) return 0;
    if (CM_Reenumerate_DevNode(root, 0) != CR_SUCCESS) return 0;
    DWORD_PTR result = 0;
    // The timeout of 1000 ms keeps a window that does not answer from blocking the broadcast for
    // good. Its result is not checked, since the rescan has already been requested.
    SendMessageTimeoutA(HWND_BROADCAST, WM_WININICHANGE, 0, 0, SMTO_NORMAL, 1000, &result);
    return 1;
}
