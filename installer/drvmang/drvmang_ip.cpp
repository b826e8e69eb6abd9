// The Auto-IP route and the address change of a network printer: a route to
// the link-local network 169.254.0.0/16 out of this computer's interface,
// so that a printer that still has its link-local address can be reached
// while its new IPv4 address is set by SNMP.
#include <cstring>
#include <string>
#include <vector>

#include "drvnet.h"
#include "drvsnmp.h"
#include "printerentry.h"
#include "rx/iphlpapi.h"
#include "rx/wstr.h"

namespace {
constexpr DWORD kNoAddress = 0xFFFFFFFFu;  // what InetAddrW answers for a text that does not parse
}

int AddIpRoute(const WCHAR* destination, const WCHAR* mask, const WCHAR* gateway, const WCHAR* interfaceAddress,
               DWORD metric) {
    if (!destination || !mask || !gateway) return 0;
    const DWORD dest = InetAddrW(destination), gw = InetAddrW(gateway), local = InetAddrW(interfaceAddress);
    DWORD m = InetAddrW(mask);
    if (dest == kNoAddress || gw == kNoAddress || local == kNoAddress) return 0;
    if (m == kNoAddress && rx::ToUtf8(mask) != "255.255.255.255") return 0;
    if ((dest & m) != dest) return 0;  // not the network address of the mask

    ULONG size = 0;
    if (GetIpAddrTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER || !size) return 0;
    std::vector<BYTE> buf(size);
    auto* table = reinterpret_cast<MIB_IPADDRTABLE*>(buf.data());
    if (GetIpAddrTable(table, &size, FALSE) != NO_ERROR) return 0;
    const MIB_IPADDRROW* row = nullptr;
    for (DWORD i = 0; i < table->dwNumEntries && !row; ++i)
        if (table->table[i].dwAddr == local) row = &table->table[i];
    if (!row) return 0;
    if ((gw & row->dwMask) != (local & row->dwMask)) return 0;  // the gateway is not on that interface

    MIB_IPFORWARDROW route{};
    route.dwForwardDest = dest;
    route.dwForwardMask = m;
    route.dwForwardPolicy = 0;
    route.dwForwardNextHop = gw;
    route.dwForwardIfIndex = row->dwIndex;
    route.dwForwardType = MIB_IPROUTE_TYPE_DIRECT;
    route.dwForwardProto = 10002;
    route.dwForwardAge = 0;
    route.dwForwardNextHopAS = 0;
    route.dwForwardMetric1 = metric;
    route.dwForwardMetric2 = route.dwForwardMetric3 = route.dwForwardMetric4 = 0xFFFFFFFFu;
    route.dwForwardMetric5 = 0;
    // The reason of a refusal (ERROR_ACCESS_DENIED without the right to
    // change routes) is not shown: the caller reports the failed step.
    return SetIpForwardEntry(&route) == NO_ERROR ? 1 : 0;
}

int SetAutoIPRoute() {
    char host[64] = {};
    if (!GetHostAddr(host, sizeof host)) return 0;
    const std::u16string h = rx::FromUtf8(host);
    return AddIpRoute(u"169.254.0.0", u"255.255.0.0", h.c_str(), h.c_str(), 1);
}

int PRINTERENTRY::SetIPAddress(const WCHAR* newAddress, const WCHAR* mask, const WCHAR* gateway) {
    if (!SetAutoIPRoute()) return 0;
    return DrvSNMP_SetIPAddress(ipv4, InetAddrW(newAddress), InetAddrW(mask), InetAddrW(gateway)) ? 1 : 0;
}
