// Ports and printers: the Standard TCP/IP port through its monitor's data
// channel, printer creation under a unique name with its print processor
// and colour profiles, and the removal of printers and their driver.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ltlib.h"
#include "rx/faults.h"
#include "rx/winreg.h"
#include "rx/wstr.h"

namespace {

constexpr char kStdTcpMonitor[] = "Standard TCP/IP Port";

// The local printers at level 2 (empty on failure; ok tells which).
std::vector<BYTE> ListPrinters(DWORD flags, DWORD& count, bool& ok) {
    DWORD need = 0;
    count = 0;
    ok = true;
    if (EnumPrintersA(flags, nullptr, 2, nullptr, 0, &need, &count)) return {};
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        ok = false;
        return {};
    }
    std::vector<BYTE> buf(need);
    if (!EnumPrintersA(flags, nullptr, 2, buf.data(), need, &need, &count)) {
        ok = false;
        count = 0;
        return {};
    }
    return buf;
}

void AppendText(char*& list, size_t& used, size_t& cap, const char* text) {
    size_t n = std::strlen(text ? text : "") + 1;
    if (used + n + 1 > cap) {
        size_t grown = std::max(cap + 1024, used + n + 1024);
        list = static_cast<char*>(std::realloc(list, grown));
        cap = grown;
    }
    std::memcpy(list + used, text ? text : "", n);
    used += n;
    list[used] = 0;
}

// The Standard TCP/IP port that already leads to address (raw, port 9100):
// its name, or empty. The address compares as the port keeps it, a host
// name without regard to case.
std::string StdTcpPortOf(const char* address) {
    std::string found;
    if (!address || !*address) return found;
    LTPORTNAME* list = nullptr;
    int n = LTgetPortNames(&list);
    for (int i = 0; i < n && found.empty(); ++i) {
        // Only the Standard TCP/IP monitor's ports answer its configuration.
        if (!list[i].portName || !*list[i].portName) continue;
        std::string channel = std::string(",XcvPort ") + list[i].portName;
        HANDLE xcv = nullptr;
        PRINTER_DEFAULTSA access{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
        if (!OpenPrinterA(channel.data(), &xcv, &access)) continue;
        CONFIG_INFO_DATA_1 in{};
        std::u16string wide = LTwideText(list[i].portName);
        std::memcpy(in.Reserved, wide.data(), std::min<size_t>(wide.size(), 63) * 2);  // the port's wide name
        in.dwVersion = 1;
        PORT_DATA_1 d{};
        DWORD needed = 0, status = 0;
        if (XcvDataW(xcv, u"GetConfigInfo", reinterpret_cast<PBYTE>(&in), sizeof in, reinterpret_cast<PBYTE>(&d),
                     sizeof d, &needed, &status) &&
            status == 0 && d.dwProtocol == PROTOCOL_RAWTCP_TYPE && (d.dwPortNumber == 9100 || d.dwPortNumber == 0)) {
            auto text = [](const WCHAR* f, size_t cch) {
                size_t len = 0;
                while (len < cch && f[len]) ++len;
                return LTansiText(std::u16string(f, len));
            };
            if (text(d.sztIPAddress, 16) == address || LTmbsICmp(text(d.sztHostAddress, 49).c_str(), address) == 0)
                found = list[i].portName;
        }
        ClosePrinter(xcv);
    }
    if (list) LTreleasePortNames(list);
    return found;
}

// The name makePrinterName tries as its candidate n for the requested name
// (as it makes it): the suffix "(n)" at its end (none for 0), written over
// the end of a name that would pass 31 characters on Windows 9x.
std::string NameCandidate(const std::string& requested, int n, bool win9x) {
    char tail[16] = "";
    if (n) std::snprintf(tail, sizeof tail, "(%d)", n);
    std::string candidate = requested;
    if (win9x && requested.size() + std::strlen(tail) > 31) candidate = requested.substr(0, 31 - std::strlen(tail));
    return candidate + tail;
}

// The printer that a second installation of the same device asks for: a
// local printer of that driver on that port whose name is the requested one
// or one makePrinterName made of it ("Name(1)" when "Name" was taken
// elsewhere), without regard to case, as the spooler compares names. The
// requested name itself comes first, then the lowest suffix; *number tells
// the suffix. halfMade tells one that an installation cut short (a full
// disk) left without the default DEVMODE that its driver gives every
// printer it initialises.
//
// With taken (a list ended by a null), the device installed again: when
// none has a name of the request, a printer of the driver on the port that
// none of those names names is the one asked for whatever its name
// (Setup's Rename, or the spooler's, renamed it), the first made (the
// spooler lists printers in the order made); *number is then 0.
std::string SamePrinter(const char* name, const char* driver, const std::string& port, const char* const* taken,
                        bool* halfMade, int* number) {
    if (!name || !driver) return std::string();
    DWORD count = 0;
    bool ok = false;
    std::vector<BYTE> buf = ListPrinters(PRINTER_ENUM_LOCAL, count, ok);
    const auto* list = reinterpret_cast<const PRINTER_INFO_2A*>(buf.data());
    const bool win9x = LTis9x(LTgetOSCode());
    const PRINTER_INFO_2A* best = nullptr;
    const PRINTER_INFO_2A* renamed = nullptr;
    int bestNumber = 101;
    auto isTaken = [taken](const char* printer) {
        for (const char* const* t = taken; t && *t; ++t)
            if (LTmbsICmp(*t, printer) == 0) return true;
        return false;
    };
    for (DWORD i = 0; i < count; ++i) {
        const PRINTER_INFO_2A& p = list[i];
        if (!p.pPrinterName || !p.pDriverName || std::strcmp(p.pDriverName, driver) != 0 || !p.pPortName ||
            LTmbsICmp(p.pPortName, port.c_str()) != 0)
            continue;
        if (taken && !renamed && !isTaken(p.pPrinterName)) renamed = &p;
        for (int n = 0; n < bestNumber; ++n) {
            if (LTmbsICmp(p.pPrinterName, NameCandidate(name, n, win9x).c_str()) != 0) continue;
            best = &p;
            bestNumber = n;
            break;
        }
    }
    if (!best && renamed) {
        best = renamed;
        bestNumber = 0;
    }
    if (!best) return std::string();
    if (halfMade) *halfMade = best->pDevMode == nullptr;
    if (number) *number = bestNumber;
    return best->pPrinterName;
}

}  // namespace

char* LTaddPort_StdTCP(const char* address, int snmpEnabled, int snmpIndex, const char* community) {
    thread_local char result[201];
    if (!LTisNTFamily(LTgetOSCode())) return nullptr;  // the monitor is one of the NT family
    if (!address || !*address) {
        LTsetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HANDLE xcv = nullptr;
    char name[] = ",XcvMonitor Standard TCP/IP Port";
    PRINTER_DEFAULTSA access{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    if (!OpenPrinterA(name, &xcv, &access)) {
        LTsetLastError(static_cast<int>(GetLastError()));
        LTtrace(2, "LTaddPort_StdTCP() OpenPrinter failed (%u)\n", static_cast<unsigned>(GetLastError()));
        return nullptr;
    }
    // An address is named "IP_<address>"; a host name stands alone.
    unsigned char probe[16];
    const bool numeric = inet_pton(AF_INET, address, probe) == 1 || inet_pton(AF_INET6, address, probe) == 1;
    const char* prefix = numeric ? "IP_" : "";
    PORT_DATA_1 d{};
    d.dwVersion = 1;
    d.dwProtocol = PROTOCOL_RAWTCP_TYPE;
    d.cbSize = sizeof d;
    d.dwPortNumber = 9100;
    d.dwSNMPEnabled = snmpEnabled ? 1 : 0;
    d.dwSNMPDevIndex = static_cast<DWORD>(snmpIndex);
    auto put = [](WCHAR* f, size_t cch, const std::string& v) {
        std::u16string w = LTwideText(v.c_str());
        if (w.size() >= cch) w.resize(cch - 1);
        std::memset(f, 0, cch * 2);
        std::memcpy(f, w.data(), w.size() * 2);
    };
    put(d.sztHostAddress, 49, address);
    if (numeric) put(d.sztIPAddress, 16, address);
    put(d.sztSNMPCommunity, 33, community ? community : "public");
    char* made = nullptr;
    for (int n = 0; n < 255; ++n) {
        char candidate[300];
        if (n == 0)
            std::snprintf(candidate, sizeof candidate, "%s%s", prefix, address);
        else
            std::snprintf(candidate, sizeof candidate, "%s%s_(%d)", prefix, address, n);
        candidate[63] = 0;
        put(d.sztPortName, 64, candidate);
        DWORD needed = 0, status = 0;
        if (!XcvDataW(xcv, u"AddPort", reinterpret_cast<PBYTE>(&d), sizeof d, nullptr, 0, &needed, &status)) {
            LTsetLastError(static_cast<int>(GetLastError()));
            break;
        }
        if (status == ERROR_ALREADY_EXISTS || status == ERROR_DUP_NAME) continue;
        if (status != 0) {
            LTsetLastError(static_cast<int>(status));
            LTtrace(2, "LTaddPort_StdTCP() AddPort(%s) status %u\n", candidate, static_cast<unsigned>(status));
            break;
        }
        LTmbsNBCpy(result, candidate, 200);
        made = result;
        break;
    }
    // Every name taken: nothing was made, which is a failure.
    if (!made && LTgetLastError() == 0) LTsetLastError(ERROR_ALREADY_EXISTS);
    ClosePrinter(xcv);
    return made;
}

int makePrinterName(char* name, int* suffix) {
    DWORD count = 0;
    bool ok = false;
    std::vector<BYTE> buf = ListPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, count, ok);
    if (count == 0) return 1;
    const auto* list = reinterpret_cast<const PRINTER_INFO_2A*>(buf.data());
    const std::string requested = name;
    const bool win9x = LTis9x(LTgetOSCode());
    for (int n = 0; n <= 100; ++n) {
        char tail[16] = "";
        if (n) std::snprintf(tail, sizeof tail, "(%d)", n);
        std::string candidate = requested;
        if (win9x && requested.size() + std::strlen(tail) > 31)
            candidate = requested.substr(0, 31 - std::strlen(tail));
        candidate += tail;
        std::strcpy(name, candidate.c_str());
        bool taken = false;
        // The spooler's names ignore case: so does the search for a free one.
        for (DWORD i = 0; i < count && !taken; ++i)
            taken = list[i].pPrinterName && LTmbsICmp(list[i].pPrinterName, name) == 0;
        if (!taken) {
            if (suffix) *suffix = n;
            return 1;
        }
    }
    return 0;
}

namespace {

// Adds a printer through `add`, a second time when the first fails; 1, or
// 0 with the error kept.
template <typename Add>
int AddPrinterTwice(const char* who, Add add) {
    HANDLE h = add();
    DWORD first = ERROR_SUCCESS;
    if (!h) {
        first = GetLastError();
        LTtrace(2, "%s() AddPrinter failed (%u)\n", who, static_cast<unsigned>(first));
        h = add();
    }
    if (!h) {
        // A first attempt that failed half way (its printer could not be
        // made whole, nor taken away on a full disk) is the cause, not the
        // printer it left that the second attempt meets.
        DWORD error = GetLastError();
        if (error == ERROR_PRINTER_ALREADY_EXISTS && first != ERROR_SUCCESS && first != ERROR_PRINTER_ALREADY_EXISTS)
            error = first;
        LTsetLastError(static_cast<int>(error));
        return 0;
    }
    ClosePrinter(h);
    return 1;
}

}  // namespace

int RPDaddLocalPrinterIndirect(PRINTER_INFO_2A* printer, char* name, int* suffix) {
    if (name) {
        makePrinterName(name, suffix);
        printer->pPrinterName = name;
    }
    return AddPrinterTwice("RPDaddLocalPrinterIndirect",
                           [printer] { return AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(printer)); });
}

int RPDaddLocalPrinter(const char* driver, const char* processor, const char* datatype, const char* port,
                       const char* location, char* name, int* suffix) {
    makePrinterName(name, suffix);
    PRINTER_INFO_2A p{};
    p.pPrinterName = name;
    p.pPortName = const_cast<LPSTR>(port);
    p.pDriverName = const_cast<LPSTR>(driver);
    p.pLocation = const_cast<LPSTR>(location);
    p.pPrintProcessor = const_cast<LPSTR>(processor);
    p.pDatatype = const_cast<LPSTR>(datatype);
    p.Attributes = 0x240;
    if (port && (std::strncmp(port, "http://", 7) == 0 || std::strncmp(port, "https://", 8) == 0)) p.Attributes |= 0x10;
    return RPDaddLocalPrinterIndirect(&p, nullptr, nullptr);
}

namespace {

// RPDaddLocalPrinter with a port and location in UTF-16, as the spooler
// keeps them (a file path or location the ANSI code page cannot hold);
// the name, chosen as makePrinterName chooses it, and the driver's texts
// are narrow.
int AddLocalPrinterWide(const DRIVERFROMINF* record, const std::u16string& port, const std::u16string& location,
                        char* name, int* suffix) {
    makePrinterName(name, suffix);
    std::u16string wname = LTwideText(name), driver = LTwideText(record->modelName),
                   processor = LTwideText(record->printerTemplate.pPrintProcessor),
                   datatype = LTwideText(record->printerTemplate.pDatatype), wport = port, where = location;
    PRINTER_INFO_2W p{};
    p.pPrinterName = wname.data();
    p.pPortName = wport.data();
    p.pDriverName = driver.data();
    p.pLocation = where.data();
    p.pPrintProcessor = processor.data();
    p.pDatatype = datatype.data();
    p.Attributes = 0x240;
    return AddPrinterTwice("AddLocalPrinterWide", [&p] { return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p)); });
}

}  // namespace

int LTensureRecordedPort(const char* port, int snmpEnabled, int snmpIndex, const char* community) {
    if (!port || !*port) return 0;
    LTPORTNAME* list = nullptr;
    const int n = LTgetPortNames(&list);
    bool found = false;
    for (int i = 0; i < n && !found; ++i) found = LTmbsICmp(list[i].portName, port) == 0;
    LTreleasePortNames(list);
    if (found) return 1;
    // An LPR port of NT 4.0 is named by its server and queue,
    // "<address>:<queue>", as LTaddPort_P2PNT4 makes it.
    if (LTisNT4(LTgetOSCode()) && std::strchr(port, ':')) {
        const char* colon = std::strchr(port, ':');
        const std::string server(port, static_cast<size_t>(colon - port)), queue(colon + 1);
        in_addr probe{};
        if (inet_pton(AF_INET, server.c_str(), &probe) != 1 || queue.empty()) return 0;
        LTclearFailure();
        const char* made = LTaddPort_P2PNT4(LTgetOwnerWindow(), server.c_str(), 1, queue.c_str());
        if (!made || LTmbsICmp(made, port) != 0) {
            const std::string detail = LTgetFailureDetail();
            LTsetFailureDetail("the port %s cannot be made again for %s%s%s", port, server.c_str(),
                               detail.empty() ? "" : ": ", detail.c_str());
            return 0;
        }
        LTtrace(0, "LTensureRecordedPort() the port %s was made again\n", port);
        return 1;
    }
    // Only the name of a Standard TCP/IP port of an address tells how it
    // was made: "IP_" and the address, as LTaddPort_StdTCP names it.
    if (std::strncmp(port, "IP_", 3) != 0) return 0;
    const std::string address = port + 3;
    unsigned char probe[16];
    if (inet_pton(AF_INET, address.c_str(), probe) != 1 && inet_pton(AF_INET6, address.c_str(), probe) != 1) return 0;
    LTclearFailure();
    const char* made = LTaddPort_StdTCP(address.c_str(), snmpEnabled, snmpIndex, community);
    if (!made) {
        const std::string detail = LTgetFailureDetail();
        LTsetFailureDetail("the port %s cannot be made again for %s%s%s", port, address.c_str(),
                           detail.empty() ? "" : ": ", detail.c_str());
        return 0;
    }
    if (LTmbsICmp(made, port) != 0) {
        // Another port of that address came about at the same time: the
        // one made here beside it goes again.
        delPort(kStdTcpMonitor, made);
        LTsetLastError(ERROR_UNKNOWN_PORT);
        LTsetFailureDetail("the port %s cannot be made again for %s (it came out as %s)", port, address.c_str(), made);
        return 0;
    }
    LTtrace(0, "LTensureRecordedPort() the port %s was made again\n", port);
    return 1;
}

int LTsetColorProfiles(const char* printer, DRIVERFROMINF* record) {
    if (!record || !record->colorProfiles || !*record->colorProfiles) return 1;
    int all = 1;
    char folder[MAX_PATH] = "";
    DWORD size = sizeof folder;
    if (!LTgetColorDirectory(nullptr, folder, &size)) {
        LTsetFailureDetail("the colour folder is not known (the colour management library is missing)");
        return 0;
    }
    for (const char* p = record->colorProfiles; *p; p += std::strlen(p) + 1) {
        // A profile is a plain file name of the colour folder.
        if (!LTisPlainName(p)) {
            LTtrace(2, "LTsetColorProfiles() refused profile name %s\n", p);
            LTsetFailureDetail("the colour profile name %s is no plain file name", p);
            all = 0;
            continue;
        }
        const std::string path = std::string(folder) + "\\" + p;
        // The INF's copy puts the driver's profiles into the colour folder.
        // A driver that was there already (installed by another road) had
        // its files, but perhaps not its profiles: they come from the
        // driver package, as the INF would have copied them.
        if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            const std::string source =
                record->packageFolder ? std::string(record->packageFolder) + "\\" + p : std::string();
            if (source.empty() || GetFileAttributesA(source.c_str()) == INVALID_FILE_ATTRIBUTES) {
                LTsetLastError(ERROR_FILE_NOT_FOUND);
                LTsetFailureDetail("the colour profile %s is neither in the colour folder %s nor in the driver "
                                   "package %s",
                                   p, folder, record->packageFolder ? record->packageFolder : "(unknown)");
                all = 0;
                continue;
            }
            if (!CopyFileA(source.c_str(), path.c_str(), TRUE) && GetLastError() != ERROR_FILE_EXISTS) {
                LTsetLastError(static_cast<int>(GetLastError()));
                LTsetFailureDetail("the colour profile %s cannot be copied from %s into the colour folder %s", p,
                                   source.c_str(), folder);
                all = 0;
                continue;
            }
            LTtrace(0, "LTsetColorProfiles() copied %s from the driver package\n", p);
        }
        if (!LTinstallColorProfile(nullptr, path.c_str())) {
            LTsetFailureDetail("the colour profile %s cannot be installed", path.c_str());
            all = 0;
        } else if (!LTassociateColorProfile(nullptr, p, printer)) {
            LTsetFailureDetail("the colour profile %s cannot be associated with the printer", p);
            all = 0;
        }
    }
    return all;
}

int LTcolorProfilesAssociated(const char* printer, const DRIVERFROMINF* record) {
    if (!record || !record->colorProfiles || !*record->colorProfiles) return 1;
    if (!printer || !*printer) return 0;
    HANDLE h = nullptr;
    if (!OpenPrinterA(const_cast<LPSTR>(printer), &h, nullptr)) return 0;
    int all = 1;
    for (const char* p = record->colorProfiles; *p && all; p += std::strlen(p) + 1) {
        DWORD type = 0, value = 0, needed = 0;
        all = GetPrinterDataExW(h, u"ColorProfiles", LTwideText(p).c_str(), &type, reinterpret_cast<LPBYTE>(&value),
                                sizeof value, &needed) == ERROR_SUCCESS
                  ? 1
                  : 0;
    }
    ClosePrinter(h);
    return all;
}

int LTAddPrinter(HWND owner, DRIVERFROMINF* record, const char* printerName, const char* port, int makePort,
                 const char* location, int snmpEnabled, int snmpIndex, const char* community, char* finalName,
                 int* suffix, const char* lprQueue, const char* oemIni, const char* oemPrefix, int autoConfirm,
                 char* portOut, const char* const* taken, const WCHAR* widePort, const WCHAR* wideLocation) {
    if (!record) return -1;
    if (owner && owner != reinterpret_cast<HWND>(~ULONG_PTR{0})) LTsetOwnerWindow(owner);
    const int type = record->installType;
    std::string portName = port ? port : "";
    // The monitor of a port this call made, which goes again when the
    // printer cannot be made; empty when the port was there or given.
    std::string madeBy;
    if (makePort) {
        const char* made = nullptr;
        const bool existed = [&] {
            LTPORTNAME* list = nullptr;
            int n = LTgetPortNames(&list);
            bool found = false;
            for (int i = 0; i < n && !found; ++i) found = port && LTmbsICmp(list[i].portName, port) == 0;
            LTreleasePortNames(list);
            return found;
        }();
        // A Standard TCP/IP port that already leads to the device is the
        // device's port: a second installation uses it rather than a port
        // "_(1)" beside it.
        thread_local std::string reused;
        switch (type) {
        case 0: made = LTaddPort_USB(port); break;
        case 2:
            reused = StdTcpPortOf(port);
            if (!reused.empty()) {
                made = reused.c_str();
                break;
            }
            made = LTaddPort_StdTCP(port, snmpEnabled, snmpIndex, community);
            if (made) {
                madeBy = kStdTcpMonitor;
                // An installation of the same device at the same time that
                // made its port first: its port is the device's port, and
                // the one made here beside it ("_(1)") goes again.
                reused = StdTcpPortOf(port);
                if (!reused.empty() && LTmbsICmp(reused.c_str(), made) != 0) {
                    LTtrace(0, "LTAddPrinter() the port %s made at the same time leads to %s\n", reused.c_str(), port);
                    delPort(kStdTcpMonitor, made);
                    made = reused.c_str();
                    madeBy.clear();
                }
            }
            break;
        case 3:
            made = LTaddPort_P2POSTREL(port);
            if (made && !existed) madeBy = "OSTREL Port+";
            break;
        case 4:
            made = oemIni && *oemIni && oemPrefix && *oemPrefix
                       ? LTaddPort_P2P98_OEM(port, record->modelName, oemIni, nullptr, oemPrefix)
                       : LTaddPort_P2P98(port, record->modelName);
            break;
        case 5: made = LTaddPort_P2PNT4(LTgetOwnerWindow(), port, autoConfirm, lprQueue); break;
        case 6: made = LTaddPort_NET(port) ? port : nullptr; break;
        case 7: made = LTaddPort_LocalNT4(LTgetOwnerWindow(), port, autoConfirm); break;
        default: made = port; break;
        }
        if (!made) {
            const std::string detail = LTgetFailureDetail();
            LTsetFailureDetailUtf8("the port for %s cannot be made%s%s", LTshownText(port).c_str(),
                                   detail.empty() ? "" : ": ", detail.c_str());
            return -1;
        }
        portName = made;
        rx::FaultStep("printer.port-added");
    }
    std::string name = printerName ? printerName : "";
    name.resize(name.size() + 8, '\0');
    const std::string where = location ? location : "";
    if (record->printProcessorDll && *record->printProcessorDll) {
        if (!AddPrintProcessorA(nullptr, record->driverInfo.pEnvironment, record->printProcessorDll,
                                record->printerTemplate.pPrintProcessor))
            LTsetLastError(static_cast<int>(GetLastError()));
    }
    int added = 0;
    // The printer of this name, driver and port is there already (the same
    // device installed again), perhaps under the suffix the first
    // installation gave it or renamed since: it is the printer asked for,
    // not a "(2)" beside it.
    bool halfMade = false;
    int sameNumber = 0;
    std::string same = SamePrinter(printerName, record->modelName, portName, taken, &halfMade, &sameNumber);
    if (!same.empty() && halfMade) {
        // Made again whole: it never got its settings, so nothing is lost.
        LTtrace(0, "LTAddPrinter() the printer %s an installation cut short left is made again\n", same.c_str());
        if (LTDeletePrinter(same.c_str()) == 0) same.clear();
    }
    if (!same.empty()) {
        name = same;
        if (suffix) *suffix = sameNumber;
        added = 1;
        LTtrace(0, "LTAddPrinter() the printer %s is there already\n", same.c_str());
    } else {
        auto addNew = [&] {
            name = printerName ? printerName : "";
            name.resize(name.size() + 8, '\0');
            if (type == 6 && record->sharedPrinter) {
                // The server's record, made a local printer on the UNC port.
                PRINTER_INFO_2A p = *record->sharedPrinter;
                p.Attributes = (p.Attributes & ~DWORD{PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK}) |
                               PRINTER_ATTRIBUTE_LOCAL;
                p.pServerName = nullptr;
                p.pPortName = portName.data();
                p.pDriverName = record->driverInfo.pName;
                p.pLocation = const_cast<LPSTR>(where.c_str());
                return RPDaddLocalPrinterIndirect(&p, name.data(), suffix);
            }
            // The port and location as they were, where the narrow texts
            // would lose a character.
            if ((widePort && !makePort) || wideLocation)
                return AddLocalPrinterWide(record, widePort && !makePort ? std::u16string(widePort) : LTwideText(portName.c_str()),
                                           wideLocation ? std::u16string(wideLocation) : LTwideText(where.c_str()),
                                           name.data(), suffix);
            return RPDaddLocalPrinter(record->modelName, record->printerTemplate.pPrintProcessor,
                                      record->printerTemplate.pDatatype, portName.c_str(), where.c_str(), name.data(),
                                      suffix);
        };
        added = addNew();
        // The name was free when it was chosen and taken before the printer
        // was added: by an installation at the same time. Of the same device,
        // its printer is the one asked for (whole: the spooler shows a
        // printer only once it is made); of another, a free name is chosen
        // again.
        for (int again = 0; !added && again < 3 && LTgetLastError() == ERROR_PRINTER_ALREADY_EXISTS; ++again) {
            same = SamePrinter(printerName, record->modelName, portName, taken, &halfMade, &sameNumber);
            if (!same.empty() && !halfMade) {
                name = same;
                if (suffix) *suffix = sameNumber;
                added = 1;
                LTtrace(0, "LTAddPrinter() the printer %s was made at the same time\n", same.c_str());
                break;
            }
            added = addNew();
        }
    }
    int rc = 0;
    if (!added) {
        rc = LTgetLastError() ? LTgetLastError() : -99;
        LTsetFailureDetail("the printer %s cannot be added on the port %s", name.c_str(), portName.c_str());
        // Only the port this call made goes again, by its own monitor; a
        // UNC port (type 6) always stays.
        if (type != 6 && !madeBy.empty()) delPort(madeBy.c_str(), portName.c_str());
    } else {
        rx::FaultStep("printer.added");
        if (finalName) std::strcpy(finalName, name.c_str());
        LTclearFailure();
        if (!LTsetColorProfiles(name.c_str(), record)) {
            rc = -99;
            const std::string why = LTgetFailureDetail();
            LTsetFailureDetailUtf8("the colour profiles of the printer %s cannot be installed%s%s",
                                   LTshownText(name.c_str()).c_str(), why.empty() ? "" : ": ", why.c_str());
        }
    }
    if (portOut) std::strcpy(portOut, portName.c_str());
    return rc;
}

int LTDeletePrinter(const char* printer) {
    if (!printer) return ERROR_INVALID_PARAMETER;
    const bool unc = printer[0] == '\\' && printer[1] == '\\';
    if (unc && DeletePrinterConnectionA(const_cast<LPSTR>(printer))) return 0;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterA(const_cast<LPSTR>(printer), &h, &all)) {
        int e = static_cast<int>(GetLastError());
        return DeletePrinterConnectionA(const_cast<LPSTR>(printer)) ? 0 : e;
    }
    SetPrinterA(h, 0, nullptr, PRINTER_CONTROL_PURGE);
    int rc = DeletePrinter(h) ? 0 : static_cast<int>(GetLastError());
    ClosePrinter(h);
    if (rc == 0) rx::FaultStep("printer.removed");
    return rc;
}

int LTDeletePrinterW(const WCHAR* printer) {
    if (!printer) return ERROR_INVALID_PARAMETER;
    // A connection ("\\server\printer") goes as one; its name is in the
    // ANSI code page only when the page holds it.
    std::string ansi;
    const bool narrow = LTansiTextChecked(printer, ansi);
    const bool unc = printer[0] == u'\\' && printer[1] == u'\\';
    if (unc && narrow && DeletePrinterConnectionA(ansi.data())) return 0;
    std::u16string name(printer);
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name.data(), &h, &all)) {
        int e = static_cast<int>(GetLastError());
        return narrow && DeletePrinterConnectionA(ansi.data()) ? 0 : e;
    }
    SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_PURGE);
    int rc = DeletePrinter(h) ? 0 : static_cast<int>(GetLastError());
    ClosePrinter(h);
    if (rc == 0) rx::FaultStep("printer.removed");
    return rc;
}

int LTgetPrintersOfDriverW(const WCHAR* driver, WCHAR** names, WCHAR** ports, WCHAR** locations) {
    DWORD need = 0, count = 0;
    SetLastError(0);
    std::vector<BYTE> buf;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    bool ok = EnumPrintersW(flags, nullptr, 2, nullptr, 0, &need, &count) != 0;
    if (!ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        buf.resize(need);
        ok = EnumPrintersW(flags, nullptr, 2, buf.data(), need, &need, &count) != 0;
    } else if (ok) {
        count = 0;
    }
    if (!ok) {
        const DWORD error = GetLastError();
        LTsetLastError(static_cast<int>(error ? error : ERROR_CANTREAD));
        LTsetFailureDetail("the spooler's printers cannot be read");
        return -1;
    }
    if (!driver) return 0;
    const auto* list = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
    std::u16string lists[3];
    int found = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (!list[i].pDriverName || std::u16string_view(list[i].pDriverName) != std::u16string_view(driver)) continue;
        const WCHAR* texts[3] = {list[i].pPrinterName, list[i].pPortName, list[i].pLocation};
        for (int k = 0; k < 3; ++k) {
            lists[k] += texts[k] ? texts[k] : u"";
            lists[k] += u'\0';
        }
        ++found;
    }
    WCHAR** outs[3] = {names, ports, locations};
    for (int k = 0; k < 3; ++k) {
        if (!outs[k]) continue;
        lists[k] += u'\0';
        auto* copy = static_cast<WCHAR*>(std::malloc(lists[k].size() * sizeof(WCHAR)));
        if (copy) std::memcpy(copy, lists[k].data(), lists[k].size() * sizeof(WCHAR));
        *outs[k] = copy;
    }
    return found;
}

int LTgetPrintersOfDriver(const char* driver, char** names, char** ports, char** locations) {
    // The wide lists, each text given back in the ANSI code page.
    WCHAR* wide[3] = {nullptr, nullptr, nullptr};
    const std::u16string wideDriver = LTwideText(driver);
    const int found = LTgetPrintersOfDriverW(driver ? wideDriver.c_str() : nullptr, &wide[0], &wide[1], &wide[2]);
    char** outs[3] = {names, ports, locations};
    for (int k = 0; k < 3; ++k) {
        char* list = nullptr;
        size_t used = 0, cap = 0;
        for (const WCHAR* t = wide[k]; found > 0 && t && *t; t += std::char_traits<char16_t>::length(t) + 1)
            AppendText(list, used, cap, LTansiText(t).c_str());
        std::free(wide[k]);
        if (outs[k])
            *outs[k] = list;
        else
            std::free(list);
    }
    return found;
}

int LTDeletePrintersAndDriver(const char* driver) {
    if (!driver) return -99;
    DWORD count = 0;
    bool ok = false;
    std::vector<BYTE> buf = ListPrinters(PRINTER_ENUM_LOCAL, count, ok);
    if (!ok) return -99;
    const auto* list = reinterpret_cast<const PRINTER_INFO_2A*>(buf.data());
    for (DWORD i = 0; i < count; ++i) {
        if (!list[i].pDriverName || LTmbsICmp(list[i].pDriverName, driver) != 0) continue;
        const char* name = list[i].pPrinterName;
        if (name[0] == '\\' && name[1] == '\\' && DeletePrinterConnectionA(const_cast<LPSTR>(name))) continue;
        HANDLE h = nullptr;
        PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!OpenPrinterA(const_cast<LPSTR>(name), &h, &all)) return static_cast<int>(GetLastError());
        if (list[i].Attributes & PRINTER_ATTRIBUTE_SHARED) {
            PRINTER_INFO_2A unshared = list[i];
            unshared.Attributes &= ~DWORD{PRINTER_ATTRIBUTE_SHARED};
            BOOL done = SetPrinterA(h, 2, reinterpret_cast<LPBYTE>(&unshared), 0);
            int e = done ? 0 : static_cast<int>(GetLastError());
            ClosePrinter(h);
            if (e) return e;
            if (!OpenPrinterA(const_cast<LPSTR>(name), &h, &all)) return static_cast<int>(GetLastError());
        }
        SetPrinterA(h, 0, nullptr, PRINTER_CONTROL_PURGE);
        int e = DeletePrinter(h) ? 0 : static_cast<int>(GetLastError());
        ClosePrinter(h);
        if (e) return e;
    }
    // A restart lets the spooler release the driver's files.
    if (ServiceStop()) ServiceStart();
    LTBOUND ex = LTbindEntry("winspool.drv", "DeletePrinterDriverExA");
    if (!ex.module) return -99;
    const char* env = LTgetEnvironment(LTgetOSIndex(LTgetOSCode()));
    BOOL done;
    if (ex.entry) {
        using Proc = BOOL (*)(LPSTR, LPSTR, LPSTR, DWORD, DWORD);
        done = reinterpret_cast<Proc>(ex.entry)(nullptr, const_cast<LPSTR>(env), const_cast<LPSTR>(driver),
                                                DPD_DELETE_UNUSED_FILES, 0);
    } else {
        done = DeletePrinterDriverA(nullptr, const_cast<LPSTR>(env), const_cast<LPSTR>(driver));
    }
    int rc = done ? 0 : static_cast<int>(GetLastError());
    LTunbindEntry(&ex);
    return rc;
}

int LTfindPrinterByAddress(const char* address, char* portNames, char* printer) {
    if (!address || !portNames || !printer) return 0;
    portNames[0] = printer[0] = 0;
    const OSCODE os = LTgetOSCode();
    if (!LTis9x(os) && !LTis2000OrLater(os)) return 0;
    HKEY ports = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                      u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports", 0,
                      KEY_READ, &ports) != ERROR_SUCCESS)
        return 0;
    std::string found;
    for (DWORD i = 0;; ++i) {
        WCHAR sub[260];
        DWORD cch = 260;
        if (RegEnumKeyExW(ports, i, sub, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY key = nullptr;
        if (RegOpenKeyExW(ports, sub, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        WCHAR value[64] = {};
        DWORD type = 0, size = sizeof value - 2;
        if (RegQueryValueExW(key, u"IPAddress", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
            type == REG_SZ && LTansiText(value) == address) {
            if (!found.empty()) found += '\n';
            found += LTansiText(sub);
        }
        RegCloseKey(key);
    }
    RegCloseKey(ports);
    if (found.empty()) return 0;
    LTmbsNBCpy(portNames, found.c_str(), 259);
    DWORD count = 0;
    bool ok = false;
    std::vector<BYTE> buf = ListPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, count, ok);
    const auto* list = reinterpret_cast<const PRINTER_INFO_2A*>(buf.data());
    // Two ports of one address match no printer's single port: no answer
    // rather than a guess.
    for (DWORD i = 0; i < count; ++i)
        if (list[i].pPortName && found == list[i].pPortName) {
            LTmbsNBCpy(printer, list[i].pPrinterName, 259);
            return 1;
        }
    return 0;
}
