// The printer record of a typed address.
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "drvmang.h"
#include "drvnet.h"
#include "drvsnmp.h"
#include "ltlib.h"
#include "rx/wstr.h"

namespace {

bool StartsWith(const std::u16string& s, const char16_t* prefix) {
    return s.compare(0, std::char_traits<char16_t>::length(prefix), prefix) == 0;
}

// The SNMP answer of the device behind text; the number of records, -3 when
// the text names no address. *literal6 is set for a literal IPv6 text.
int Probe(const std::u16string& text, SNMPDEVINFO** records, bool* literal6) {
    *records = nullptr;
    *literal6 = false;
    OSCODE code = LTgetOSCode();
    bool legacy = LTis9x(code) || LTisNT4(code) || code == OSCODE_WIN2000 || code == OSCODE_NT3;
    bool v6 = (code & 0xC000) != 0;  // Vista and later
    std::string narrow = rx::ToUtf8(text);
    if (legacy) {
        DWORD a = InetAddrW(text.c_str());
        if (a == 0 || a == 0xFFFFFFFFu) {
            if (narrow.size() > 1000) return -3;
            addrinfo hints{};
            hints.ai_family = AF_INET;
            addrinfo* res = nullptr;
            if (getaddrinfo(narrow.c_str(), nullptr, &hints, &res) != 0 || !res) return -3;
            a = reinterpret_cast<const sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
            freeaddrinfo(res);
        }
        return DrvSNMP_SearchIPv4(records, a);
    }
    sockaddr_storage ss{};
    in_addr a4{};
    in6_addr a6{};
    if (inet_pton(AF_INET, narrow.c_str(), &a4) == 1) {
        auto* sin = reinterpret_cast<sockaddr_in*>(&ss);
        sin->sin_family = AF_INET;
        sin->sin_addr = a4;
    } else if (v6 && inet_pton(AF_INET6, narrow.c_str(), &a6) == 1) {
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(&ss);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_addr = a6;
        *literal6 = true;
    } else {
        if (narrow.empty() || narrow.size() > 255) return -3;
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        if ((getaddrinfo(narrow.c_str(), nullptr, &hints, &res) != 0 || !res) && v6) {
            hints.ai_family = AF_INET6;
            res = nullptr;
            if (getaddrinfo(narrow.c_str(), nullptr, &hints, &res) != 0) res = nullptr;
        }
        if (!res) return -3;
        std::memcpy(&ss, res->ai_addr, std::min<size_t>(res->ai_addrlen, sizeof ss));
        freeaddrinfo(res);
    }
    return DrvSNMP_SearchAddr(records, reinterpret_cast<const sockaddr*>(&ss));
}

// The address a Standard TCP/IP port's name carries: "IP_" and an IPv4 or
// IPv6 address, as the installation names the port it makes for an address;
// empty for any other name.
std::u16string AddressOfPortName(const std::u16string& port) {
    if (port.size() <= 3 || port.compare(0, 3, u"IP_") != 0) return {};
    const std::string address = rx::ToUtf8(port.substr(3));
    unsigned char probe[16];
    if (inet_pton(AF_INET, address.c_str(), probe) != 1 && inet_pton(AF_INET6, address.c_str(), probe) != 1) return {};
    return port.substr(3);
}

// The address an LPR port's name carries on NT 4.0: "<address>:<queue>",
// as the installation names the port it makes for an IPv4 address (the
// setup's queue text with the address put in, "print" without one); empty
// for any other name, so that the port made for the address is the port
// named.
std::u16string AddressOfLprPortName(const DrvMang* m, const std::u16string& port) {
    if (!LTisNT4(LTgetOSCode())) return {};
    const size_t colon = port.find(u':');
    if (colon == std::u16string::npos || colon == 0) return {};
    const std::string address = rx::ToUtf8(port.substr(0, colon));
    in_addr probe{};
    if (inet_pton(AF_INET, address.c_str(), &probe) != 1) return {};
    std::string queue = m ? m->GetNT4LPRPort() : std::string();
    for (size_t at; (at = queue.find("%IPADDR%")) != std::string::npos;) queue.replace(at, 8, address);
    if (queue.empty()) queue = "print";
    return rx::ToUtf8(port) == address + ":" + queue ? port.substr(0, colon) : std::u16string();
}

}  // namespace

PRINTERENTRY* ResolvePrinterAddress(DrvMang* m, const WCHAR* textIn, int* status) {
    int dummy = 0;
    if (!status) status = &dummy;
    *status = -1;
    if (!m || !textIn || !*textIn) return nullptr;
    std::u16string typed(textIn), text(textIn);
    int kind = 0;
    bool existingPort = false;
    PRINTER_INFO_2A* server = nullptr;

    if (StartsWith(text, u"\\\\")) {
        std::string unc;
        if (!LTansiTextChecked(text, unc) || unc.size() > 1000 || LTgetSharedPrinterInfoA(unc.c_str(), &server) != 1)
            return nullptr;
        kind = PRTKIND_SHARE;
    } else if (StartsWith(text, u"http:") || StartsWith(text, u"https:")) {
        if (!ProbeHttpUrl(rx::ToUtf8(text).c_str())) return nullptr;
        kind = StartsWith(text, u"https:") ? PRTKIND_IPPS : PRTKIND_IPP;
    } else {
        LTPORTNAMEW* ports = nullptr;
        int n = LTgetPortNamesW(&ports);
        for (int i = 0; i < n; ++i) {
            if (!ports[i].portName || text != ports[i].portName) continue;
            std::string monitor = LTansiText(ports[i].monitor ? ports[i].monitor : u"");
            if (!LTisNetworkPortMonitor(monitor.c_str())) {
                kind = PRTKIND_LOCALPORT;
            } else {
                WCHAR addr[260] = {};
                if (LTconnectedAddrW(ports[i].portName, addr, nullptr) && addr[0]) {
                    text = addr;
                    existingPort = true;
                }
            }
            break;
        }
        if (ports) LTreleasePortNamesW(ports);
        // A Standard TCP/IP port gone with a registry found damaged (or
        // whose settings went): its name still tells the address it was
        // made for, and the printer is installed as for that address
        // typed, which makes the port again.
        // So is an LPR port of NT 4.0 whose server and queue went with it.
        if (!kind && !existingPort)
            if (std::u16string named = AddressOfPortName(text); !named.empty()) text = typed = named;
        if (!kind && !existingPort)
            if (std::u16string named = AddressOfLprPortName(m, text); !named.empty()) text = typed = named;
        // A file named by its full path, as rxprint's own printer prints to
        // one: the spooler takes it as the printer's port.
        if (!kind && !existingPort && LTisFilePortNameW(text.c_str())) kind = PRTKIND_LOCALPORT;
    }

    SNMPDEVINFO* records = nullptr;
    int answered = 0;
    bool literal6 = false;
    if (!kind) {
        answered = Probe(text, &records, &literal6);
        if (answered == -3) return nullptr;
        if (answered > 0) {
            auto ini = m->SnapshotDriverIni();
            if (!IsSearchSNMPID(ini.get(), records[0].objectId)) {
                std::free(records);
                *status = -2;
                return nullptr;
            }
        }
        kind = PRTKIND_TYPED;
    }

    auto* e = new PRINTERENTRY;
    e->owner = m;
    e->kind = kind;
    e->address = DupStrW(typed.c_str());
    e->serverPrinter = server;
    e->useExistingPort = existingPort ? 1 : 0;
    if (kind == PRTKIND_TYPED || kind == PRTKIND_IPP || kind == PRTKIND_IPPS) {
        const SNMPDEVINFO* d = answered > 0 ? &records[0] : nullptr;
        e->deviceName = DupStrW(d ? d->name : nullptr);
        e->deviceDesc = DupStrW(d ? d->description : nullptr);
        e->deviceLocation = DupStrW(d ? d->location : nullptr);
        if (d) {
            if (m->GetAutoIPHandling()) e->autoIP = static_cast<BYTE>(d->reserved != 0);
            if (m->IsProtocolSupported(0x18))
                e->ippLevel = d->ippsEnabled ? 2 : (d->ippEnabled ? 1 : 0);
            WORD family = 0;
            std::memcpy(&family, d->address, sizeof family);
            if (family == 2) {
                std::memcpy(&e->ipv4, d->address + 4, 4);
            } else if (family == 23) {
                std::memcpy(e->ipv6, d->address + 8, 16);
                if (literal6) {
                    char buf[INET6_ADDRSTRLEN] = {};
                    if (inet_ntop(AF_INET6, e->ipv6, buf, sizeof buf)) {
                        FreeAndNull(e->address);
                        e->address = DupStrW(rx::FromUtf8(buf).c_str());
                    }
                }
            }
        }
        if (e->deviceName[0]) {
            e->displayName = DupStrW(e->deviceName);
            e->baseName = TruncateToBytes(e->deviceName, 31);
            e->shortName = TruncateToBytes(e->deviceName, 15);
        } else if (e->deviceDesc[0]) {
            e->displayName = DupStrW(e->deviceDesc);
            if (m->GetUseSysDesc() == 1) e->baseName = TruncateToBytes(e->deviceDesc, 31);
        }
        e->duplexCap = 1;
    }
    if (!e->displayName) {
        auto ini = m->SnapshotDriverIni();
        e->displayName = DupStrW(ini->printerName.c_str());
    }
    std::free(records);
    *status = (kind == PRTKIND_TYPED && answered <= 0) ? -1 : 0;
    return e;
}
