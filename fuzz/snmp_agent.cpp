// Request datagrams through the agent side's dispatch (resolution, reading
// and writing of the MIB; no answer leaves, as there is no peer), and every
// decoded answer through the search's record builder.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "drvsnmp.h"
#include "osnmp.h"

namespace {

bool Open() {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) std::abort();
    if (OSnmpOpen(static_cast<LONG_PTR>(s), OSNMP_MODE_AGENT | OSNMP_MODE_MANAGER) != 0) std::abort();
    return OSnmpMibInitVars() == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool opened = Open();
    (void)opened;
    if (size > 65536) return 0;
    const int n = static_cast<int>(size);
    SNMPMSG copy;
    std::memset(&copy, 0, sizeof(copy));
    if (OSnmpReceived(0, &copy, data, n, nullptr, nullptr, nullptr, 0) == 0) {
        if (copy.pduType <= SNMP_PDU_SET) {
            sockaddr_in peer{};
            peer.sin_family = AF_INET;
            SNMPDEVINFO* info = MakeSnmpDevInfo(reinterpret_cast<sockaddr*>(&peer), &copy.pdu.bindings);
            std::free(info);
        }
        OSnmpFreeVarbinds(OSnmpMessageVarbinds(&copy));
    }
    return 0;
}
