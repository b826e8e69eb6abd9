// The line parser of "snmp.ini" (the SNMP engine's communities): any file
// gives a community that is terminated, at most 32 octets and within the
// caller's buffer, for every buffer size.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzzroot.h"
#include "osnmp.h"

using fuzzsupport::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        fuzzsupport::StateRoot("snmp_ini");
        return rx::MapPath(std::string_view("C:\\WINDOWS\\snmp.ini"));
    }();
    if (size == 0) return 0;
    // The first byte sizes the caller's buffer; the rest is the file.
    const int room = 1 + data[0] % 40;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    for (int which : {OSNMP_COMMUNITY_GET, OSNMP_COMMUNITY_SET}) {
        // Guard bytes after the room the caller gives.
        char buffer[64];
        std::memset(buffer, 0x5A, sizeof buffer);
        const int n = OSnmpReadCommunity(which, buffer, room);
        Check(n >= 0 && n < room && n <= OSNMP_COMMUNITY_MAX && buffer[n] == 0);
        for (int i = room; i < static_cast<int>(sizeof buffer); ++i) Check(buffer[i] == 0x5A);
        SNMPMSG msg{};
        OSnmpSetCommunity(&msg, which);
        Check(msg.communityLength <= OSNMP_COMMUNITY_MAX);
    }
    Check(OSnmpReadCommunity(OSNMP_COMMUNITY_GET, nullptr, 8) == -1);
    return 0;
}
