// IP Helper over Linux: the IPv4 address table from getifaddrs and route
// changes through rtnetlink (a NETLINK_ROUTE socket).
//
//   GetIpAddrTable lists the IPv4 addresses of the interfaces that are up.
//     dwIndex is the interface index of the system (if_nametoindex), the
//     one routes name. With bOrder the rows come in ascending address order.
//     A buffer that is missing or too small gives ERROR_INSUFFICIENT_BUFFER
//     and the needed size.
//   SetIpForwardEntry adds the route of the row, or replaces the route to
//     the same destination, mask and metric (RTM_NEWROUTE with create and
//     replace). A direct route (type 3), or one whose next hop is the
//     interface's own address, is an on-link route of the interface; any
//     other next hop becomes the route's gateway. Metric 1 is the route's
//     priority. Without the right to change the routes of the network
//     namespace (CAP_NET_ADMIN) the answer is ERROR_ACCESS_DENIED.
#pragma once

#include "rx/wintypes.h"

struct MIB_IPADDRROW {
    DWORD dwAddr;       // network byte order
    DWORD dwIndex;
    DWORD dwMask;       // network byte order
    DWORD dwBCastAddr;  // network byte order; 0 when the interface has none
    DWORD dwReasmSize;
    unsigned short unused1;
    unsigned short wType;  // MIB_IPADDR_PRIMARY
};
using PMIB_IPADDRROW = MIB_IPADDRROW*;
static_assert(sizeof(MIB_IPADDRROW) == 24);

struct MIB_IPADDRTABLE {
    DWORD dwNumEntries;
    MIB_IPADDRROW table[1];
};
using PMIB_IPADDRTABLE = MIB_IPADDRTABLE*;
static_assert(sizeof(MIB_IPADDRTABLE) == 28);

#define MIB_IPADDR_PRIMARY 0x0001

struct MIB_IPFORWARDROW {
    DWORD dwForwardDest;     // network byte order
    DWORD dwForwardMask;     // network byte order
    DWORD dwForwardPolicy;
    DWORD dwForwardNextHop;  // network byte order
    DWORD dwForwardIfIndex;
    DWORD dwForwardType;     // MIB_IPROUTE_TYPE_*
    DWORD dwForwardProto;
    DWORD dwForwardAge;
    DWORD dwForwardNextHopAS;
    DWORD dwForwardMetric1;
    DWORD dwForwardMetric2;
    DWORD dwForwardMetric3;
    DWORD dwForwardMetric4;
    DWORD dwForwardMetric5;
};
using PMIB_IPFORWARDROW = MIB_IPFORWARDROW*;
static_assert(sizeof(MIB_IPFORWARDROW) == 56);

#define MIB_IPROUTE_TYPE_OTHER 1
#define MIB_IPROUTE_TYPE_INVALID 2
#define MIB_IPROUTE_TYPE_DIRECT 3
#define MIB_IPROUTE_TYPE_INDIRECT 4

#ifndef ERROR_GEN_FAILURE
#define ERROR_GEN_FAILURE 31L
#endif

RXAPI DWORD GetIpAddrTable(PMIB_IPADDRTABLE pIpAddrTable, PULONG pdwSize, BOOL bOrder);
RXAPI DWORD SetIpForwardEntry(PMIB_IPFORWARDROW pRoute);
