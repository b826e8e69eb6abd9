// NetBIOS adapters over getifaddrs; see rx/nb30.h.
#include "rx/nb30.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

// Answers NetBIOS commands by listing the host's network interfaces as adapters. Netbios
// dispatches on the command byte, and each handler builds the adapter list anew, so an adapter
// number is just a position in the current list and can shift when an interface goes up or down
// between calls. Handlers report through their return code, which Netbios also stores in the
// command block.
struct Adapter {
    int index = 0;  // interface index
    std::array<UCHAR, 6> address{};
};

// The host's adapters in the order of their interface index: interfaces
// that are up, with a six-byte hardware address that is not all zero, but
// not the loopback interface.
std::vector<Adapter> Adapters() {
    std::vector<Adapter> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
        if ((a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP)) continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        if (ll->sll_halen != 6) continue;
        Adapter ad;
        ad.index = ll->sll_ifindex;
        std::memcpy(ad.address.data(), ll->sll_addr, 6);
        if (std::all_of(ad.address.begin(), ad.address.end(), [](UCHAR b) { return b == 0; })) continue;
        // An interface index is taken once, even if the list names it again.
        if (std::none_of(out.begin(), out.end(), [&](const Adapter& o) { return o.index == ad.index; }))
            out.push_back(ad);
    }
    freeifaddrs(list);
    std::sort(out.begin(), out.end(), [](const Adapter& x, const Adapter& y) { return x.index < y.index; });
    // Cut after sorting, so the interfaces with the lowest indexes are the ones kept.
    if (out.size() > MAX_LANA + 1) out.resize(MAX_LANA + 1);
    return out;
}

// Writes the count and then the adapter numbers: two adapters give the bytes 2, 0, 1 and a length
// of 3. A buffer too short for the whole list is refused and left untouched.
UCHAR Enumerate(NCB& n) {
    const std::vector<Adapter> adapters = Adapters();
    if (!n.ncb_buffer || n.ncb_length < 1 + adapters.size()) return NRC_BUFLEN;
    n.ncb_buffer[0] = static_cast<UCHAR>(adapters.size());
    for (size_t i = 0; i < adapters.size(); ++i) n.ncb_buffer[1 + i] = static_cast<UCHAR>(i);
    n.ncb_length = static_cast<WORD>(1 + adapters.size());
    return NRC_GOODRET;
}

// Changes nothing; it only checks that the adapter number exists.
UCHAR Reset(const NCB& n) { return n.ncb_lana_num < Adapters().size() ? NRC_GOODRET : NRC_BRIDGE; }

UCHAR AdapterStatus(NCB& n) {
    const std::vector<Adapter> adapters = Adapters();
    if (n.ncb_lana_num >= adapters.size()) return NRC_BRIDGE;
    if (n.ncb_callname[0] != '*') return NRC_CMDTMO;  // only the local adapter answers
    // Six bytes are the least accepted, enough for the hardware address at the start of the
    // status.
    if (!n.ncb_buffer || n.ncb_length < 6) return NRC_BUFLEN;
    ADAPTER_STATUS status{};
    std::memcpy(status.adapter_address, adapters[n.ncb_lana_num].address.data(), 6);
    status.adapter_type = 0xFE;  // Ethernet
    // A shorter buffer gets the leading part and NRC_INCOMP; ncb_length then tells how many bytes
    // were written.
    const size_t copied = std::min<size_t>(n.ncb_length, sizeof status);
    std::memcpy(n.ncb_buffer, &status, copied);
    n.ncb_length = static_cast<WORD>(copied);
    return copied < sizeof status ? NRC_INCOMP : NRC_GOODRET;
}

}  // namespace

UCHAR Netbios(PNCB pncb) {
    if (!pncb) return NRC_INVADDRESS;
    NCB& n = *pncb;
    UCHAR rc = NRC_ILLCMD;
    switch (n.ncb_command) {
    case NCBENUM: rc = Enumerate(n); break;
    case NCBRESET: rc = Reset(n); break;
    case NCBASTAT: rc = AdapterStatus(n); break;
    default: break;  // asynchronous and other commands are not offered
    }
    n.ncb_retcode = rc;
    n.ncb_cmd_cplt = rc;
    return rc;
}
