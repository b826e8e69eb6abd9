// IP Helper over getifaddrs and rtnetlink; see rx/iphlpapi.h.
#include "rx/iphlpapi.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Reads the host's IPv4 addresses from getifaddrs and adds or replaces IPv4 routes by sending
// rtnetlink requests to the kernel. The route path checks the caller's row, builds one
// RTM_NEWROUTE message in a stack buffer, appends attributes to it and hands it to Talk, whose
// errno is then turned into a Windows error code. Addresses and masks stay in network byte order
// and are converted only where they are ordered or counted as numbers. No state is kept between
// calls.
DWORD FromErrno(int e) {
    switch (e) {
    case EPERM:
    case EACCES: return ERROR_ACCESS_DENIED;
    case EINVAL:
    case ENODEV:
    case ENETUNREACH:
    case ERANGE: return ERROR_INVALID_PARAMETER;
    case ENOMEM:
    case ENOBUFS: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
    }
}

// The prefix length of a contiguous mask (network byte order); -1 when the
// mask has holes.
int PrefixLength(DWORD mask) {
    uint32_t m = ntohl(mask);
    int n = 0;
    while (n < 32 && (m & (0x80000000u >> n))) ++n;
    return (n == 32 || (m << n) == 0) ? n : -1;
}

// The interface's own IPv4 addresses.
bool IsOwnAddress(DWORD ifIndex, DWORD address) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool own = false;
    for (const ifaddrs* a = list; a && !own; a = a->ifa_next)
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET && if_nametoindex(a->ifa_name) == ifIndex)
            own = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr == address;
    freeifaddrs(list);
    return own;
}

// Appends a route attribute of a 32-bit value to the request.
void AddAttr(nlmsghdr* h, size_t room, unsigned short type, uint32_t value) {
    const size_t len = RTA_LENGTH(sizeof value);
    // The message stays unchanged when the attribute does not fit. SetIpForwardEntry needs 28
    // bytes for the headers and 8 for each of at most four attributes, 60 of its 256.
    if (NLMSG_ALIGN(h->nlmsg_len) + RTA_ALIGN(len) > room) return;
    auto* rta = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(h) + NLMSG_ALIGN(h->nlmsg_len));
    rta->rta_type = type;
    rta->rta_len = static_cast<unsigned short>(len);
    std::memcpy(RTA_DATA(rta), &value, sizeof value);
    h->nlmsg_len = static_cast<uint32_t>(NLMSG_ALIGN(h->nlmsg_len) + RTA_ALIGN(len));
}

// Sends one request to the kernel and reads its acknowledgement: 0, or the
// errno the kernel answered with.
int Talk(nlmsghdr* request) {
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return errno;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    int result = 0;
    if (sendto(fd, request, request->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        result = errno;
    } else {
        alignas(nlmsghdr) char answer[4096];
        ssize_t n;
        do n = recv(fd, answer, sizeof answer, 0);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            result = errno;
        } else {
            // Stands unless the answer holds an acknowledgement with the request's sequence
            // number.
            result = EPROTO;
            for (auto* h = reinterpret_cast<nlmsghdr*>(answer); NLMSG_OK(h, static_cast<unsigned>(n));
                 h = NLMSG_NEXT(h, n)) {
                if (h->nlmsg_seq != request->nlmsg_seq || h->nlmsg_type != NLMSG_ERROR) continue;
                const auto* err = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                // The kernel acknowledges with an NLMSG_ERROR message too: error is 0 on success
                // and a negative errno on failure.
                result = -err->error;
                break;
            }
        }
    }
    close(fd);
    return result;
}

}  // namespace

// Meant to be called twice: first with no buffer or a short one to learn the size, then with one
// that is large enough. The list is read afresh each time, so the needed size can change in
// between. *pdwSize is written only when the buffer is refused.
DWORD GetIpAddrTable(PMIB_IPADDRTABLE pIpAddrTable, PULONG pdwSize, BOOL bOrder) {
    if (!pdwSize) return ERROR_INVALID_PARAMETER;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return FromErrno(errno);
    std::vector<MIB_IPADDRROW> rows;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
        MIB_IPADDRROW r{};
        r.dwAddr = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        r.dwIndex = if_nametoindex(a->ifa_name);
        if (a->ifa_netmask) r.dwMask = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr;
        if ((a->ifa_flags & IFF_BROADCAST) && a->ifa_broadaddr)
            r.dwBCastAddr = reinterpret_cast<const sockaddr_in*>(a->ifa_broadaddr)->sin_addr.s_addr;
        r.dwReasmSize = 65535;
        r.wType = MIB_IPADDR_PRIMARY;
        rows.push_back(r);
    }
    freeifaddrs(list);
    if (bOrder)
        std::stable_sort(rows.begin(), rows.end(), [](const MIB_IPADDRROW& x, const MIB_IPADDRROW& y) {
            return ntohl(x.dwAddr) < ntohl(y.dwAddr);
        });
    // Room for one row is asked for even when there are no addresses.
    const ULONG needed =
        static_cast<ULONG>(offsetof(MIB_IPADDRTABLE, table) + std::max<size_t>(rows.size(), 1) * sizeof(MIB_IPADDRROW));
    if (!pIpAddrTable || *pdwSize < needed) {
        *pdwSize = needed;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    pIpAddrTable->dwNumEntries = static_cast<DWORD>(rows.size());
    if (!rows.empty()) std::memcpy(pIpAddrTable->table, rows.data(), rows.size() * sizeof(MIB_IPADDRROW));
    return NO_ERROR;
}

DWORD SetIpForwardEntry(PMIB_IPFORWARDROW pRoute) {
    if (!pRoute) return ERROR_INVALID_PARAMETER;
    const int prefix = PrefixLength(pRoute->dwForwardMask);
    if (prefix < 0 || (pRoute->dwForwardDest & ~pRoute->dwForwardMask) != 0 || !pRoute->dwForwardIfIndex)
        return ERROR_INVALID_PARAMETER;
    // A next hop that is the interface's own address means the network is attached directly. Such
    // a route gets link scope and no gateway attribute.
    const bool onLink = pRoute->dwForwardType == MIB_IPROUTE_TYPE_DIRECT || pRoute->dwForwardNextHop == 0 ||
                        IsOwnAddress(pRoute->dwForwardIfIndex, pRoute->dwForwardNextHop);
    alignas(nlmsghdr) char buf[256] = {};
    auto* h = reinterpret_cast<nlmsghdr*>(buf);
    h->nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    h->nlmsg_type = RTM_NEWROUTE;
    // CREATE with REPLACE lets the same call add a route or overwrite the matching one, and ACK
    // makes the kernel send the answer Talk waits for.
    h->nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | NLM_F_CREATE | NLM_F_REPLACE;
    h->nlmsg_seq = 1;
    auto* rt = static_cast<rtmsg*>(NLMSG_DATA(h));
    rt->rtm_family = AF_INET;
    rt->rtm_dst_len = static_cast<unsigned char>(prefix);
    rt->rtm_table = RT_TABLE_MAIN;
    rt->rtm_protocol = RTPROT_STATIC;
    rt->rtm_scope = onLink ? RT_SCOPE_LINK : RT_SCOPE_UNIVERSE;
    rt->rtm_type = RTN_UNICAST;
    AddAttr(h, sizeof buf, RTA_DST, pRoute->dwForwardDest);
    AddAttr(h, sizeof buf, RTA_OIF, pRoute->dwForwardIfIndex);
    if (!onLink) AddAttr(h, sizeof buf, RTA_GATEWAY, pRoute->dwForwardNextHop);
    AddAttr(h, sizeof buf, RTA_PRIORITY, pRoute->dwForwardMetric1);
    const int e = Talk(h);
    return e ? FromErrno(e) : NO_ERROR;
}
