// SNMP answers turned into device records: every query of the device query
// library (name, communication probe, memory, firmware, options, trays,
// media path, finishers, status, alerts, job history; count and fill steps)
// against a loopback agent whose answers the input writes: error statuses,
// bindings of any name (rows that advance, stand still, go back or leave
// the table), values of any type and length, missing or extra bindings,
// unanswered requests. Whatever the device answers, a query returns 0, -1
// or a row count, writes nothing beyond the rows the caller gave room for,
// and terminates every text inside its field.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fuzzroot.h"
#include "osnmp.h"
#include "ruvaqbc.h"

// The agent uses the system's own socket calls, not the Windows Sockets layer.
#undef recvfrom

using fuzzsupport::Check;

namespace {

// ---- the answers' script -----------------------------------------------------------

std::mutex g_lock;
// The part of the input not yet used as script. The fuzz thread sets and clears it and the agent
// thread consumes it, so both variables are touched only under g_lock, and they always change
// together.
const uint8_t* g_p = nullptr;
size_t g_n = 0;

// Reads little-endian and never fails: missing bytes count as zero. With 34 12 left, Take(2) gives
// 0x1234; with only 34 left it gives 0x34. It does not lock by itself, so the caller must hold
// g_lock, as Answer does for itself and for Value.
uint32_t Take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v |= static_cast<uint32_t>(g_n ? *g_p : 0) << (8 * i);
        if (g_n) ++g_p, --g_n;
    }
    return v;
}

// ---- BER --------------------------------------------------------------------------

void Length(std::string& out, size_t n) {
    // BER length: one octet below 128, otherwise 0x81 or 0x82 followed by one or two octets, high
    // octet first. 300 becomes 82 01 2C. The two-octet form reaches up to 65535.
    if (n < 0x80) {
        out += static_cast<char>(n);
    } else if (n < 0x100) {
        out += '\x81';
        out += static_cast<char>(n);
    } else {
        out += '\x82';
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n & 0xFF);
    }
}

std::string Tlv(uint8_t tag, const std::string& content) {
    std::string out(1, static_cast<char>(tag));
    Length(out, content.size());
    return out + content;
}

std::string Integer(uint8_t tag, int64_t v) {
    std::string bytes;
    // Eight big-endian octets first; the loop below then drops leading octets that only repeat the
    // sign, because BER wants the shortest form. 128 keeps its zero octet (00 80), as 80 alone
    // would read as -128; -1 shrinks to FF.
    for (int i = 0; i < 8; ++i) bytes.insert(bytes.begin(), static_cast<char>((v >> (8 * i)) & 0xFF));
    while (bytes.size() > 1 && ((bytes[0] == 0 && !(bytes[1] & 0x80)) || (bytes[0] == '\xFF' && (bytes[1] & 0x80))))
        bytes.erase(0, 1);
    return Tlv(tag, bytes);
}

std::string Oid(const SNMPOID& oid) {
    std::string out;
    // BER packs the first two sub-identifiers into one octet, so 1.3 becomes 43 (0x2B).
    if (oid.count >= 2) {
        out += static_cast<char>(oid.ids[0] * 40 + oid.ids[1]);
    } else if (oid.count == 1) {
        out += static_cast<char>(oid.ids[0] * 40);
    }
    for (int i = 2; i < oid.count; ++i) {
        uint32_t x = oid.ids[i];
        std::string chunk(1, static_cast<char>(x & 0x7F));
        // Base 128, high group first, with the top bit set on every octet but the last: 300
        // becomes 82 2C.
        for (x >>= 7; x; x >>= 7) chunk.insert(chunk.begin(), static_cast<char>(0x80 | (x & 0x7F)));
        out += chunk;
    }
    return Tlv(0x06, out);
}

// The value of one binding, as the script says.
std::string Value() {
    // The type comes from the whole byte modulo 10, while bits 0x10 and 0x20 of the same byte
    // choose the width or the way of filling. For example, 0 gives a one-byte integer, and 20
    // (0x14) is also case 0 but has bit 0x10 set, so it gives a four-byte one.
    const uint32_t t = Take(1);
    switch (t % 10) {
    case 0:
    case 1: return Integer(0x02, static_cast<int32_t>(Take(t & 0x10 ? 4 : 1)));
    case 2:
    case 3: {
        // A text: from the script, or one octet repeated (long texts cheaply).
        size_t len = (t & 0x10) ? Take(2) % 4100 : Take(1);
        std::string s;
        if (t & 0x20) {
            s.assign(len, static_cast<char>(Take(1)));
        } else {
            // Stops when the script runs out. Tlv takes its length from the string as built, so a
            // cut text is still well-formed BER.
            for (size_t i = 0; i < len && g_n; ++i) s += static_cast<char>(Take(1));
        }
        return Tlv(0x04, s);
    }
    // The unsigned cast keeps the value positive in 64 bits, so 0xFFFFFFFF is sent as 00 FF FF FF
    // FF and not as -1.
    case 4: return Integer(0x41 + (t >> 4) % 3, static_cast<uint32_t>(Take(4)));  // Counter, Gauge, TimeTicks
    case 5: return Tlv(0x05, "");
    case 6: {
        SNMPOID o{};
        o.count = static_cast<USHORT>(2 + Take(1) % 12);
        o.ids[0] = 1;
        o.ids[1] = 3;
        for (int i = 2; i < o.count; ++i) o.ids[i] = Take(1);
        return Oid(o);
    }
    case 7: return Tlv(0x40, std::string(4, static_cast<char>(Take(1))));  // IpAddress
    case 8: return Tlv(static_cast<uint8_t>(0x80 + (t >> 4) % 3), "");       // v2c exceptions
    // Small integers from 1 to 16, the range where enumerated columns tend to lie: t = 9 gives 1,
    // t = 249 gives 16.
    default: return Integer(0x02, 1 + static_cast<int>(t >> 4));
    }
}

// The answer to one request, empty when the script drops it.
std::string Answer(const SNMPMSG& req) {
    // Held for the whole answer, so that the fuzz thread cannot replace or clear the script
    // halfway through.
    std::lock_guard<std::mutex> g(g_lock);
    // Used up: the device says noSuchName (a walk ends, a GET fails).
    if (g_n == 0) {
        std::string binds;
        for (DWORD i = 0; i < req.pdu.bindings.count; ++i)
            binds += Tlv(0x30, Oid(req.pdu.bindings.list[i]->name) + Tlv(0x05, ""));
        // The request's id is echoed, since a client matches answers to requests by it. Status 2
        // is noSuchName and index 1 blames the first binding.
        std::string pdu = Integer(0x02, req.pdu.requestId) + Integer(0x02, 2) + Integer(0x02, 1) + Tlv(0x30, binds);
        return Tlv(0x30, Integer(0x02, 0) + Tlv(0x04, std::string(req.community, req.communityLength)) +
                             Tlv(0xA2, pdu));
    }
    // Of the 32 values of c % 32, 0 to 28 answer with the bindings asked for, 29 may change their
    // number, 30 sets an error and 31 sends nothing.
    const uint32_t c = Take(1);
    if (c % 32 == 31) return std::string();  // no answer
    LONG status = 0, index = 0;
    // Status 0 to 5 and index 0 to 3 are drawn independently, so an index may come with status 0
    // or point behind the last binding.
    if (c % 32 == 30) {
        status = static_cast<LONG>(Take(1) % 6);
        index = static_cast<LONG>(Take(1) % 4);
    }
    int count = static_cast<int>(req.pdu.bindings.count);
    // Adds -1, 0 or 1: a request with one binding can get none, one or two back.
    if (c % 32 == 29) count = count + static_cast<int>(Take(1) % 3) - 1;
    std::string binds;
    for (int i = 0; i < count; ++i) {
        // A surplus binding starts from the name of the first one asked for.
        SNMPOID name = req.pdu.bindings.list[i < static_cast<int>(req.pdu.bindings.count) ? i : 0]->name;
        const uint32_t e = Take(1);
        switch (e % 4) {
        case 0: break;  // as asked
        case 1:         // the next row (GETNEXT walks)
            // Advances the last sub-identifier by 1 to 64: e = 1 adds 1, e = 0xFD adds 1 + 63.
            if (name.count) name.ids[name.count - 1] += 1 + (e >> 2);
            break;
        case 2:         // index parts of the input
            if (name.count >= 2) {
                name.ids[name.count - 2] = Take(1);
                name.ids[name.count - 1] = Take(1);
            }
            break;
        default: {      // one sub-identifier changed, or the name cut or grown
            const uint32_t at = Take(1);
            if (e & 0x80) {
                // Any length from 0 to OSNMP_MAX_RECV_SUBIDS, the most the ids are filled to here.
                // Zeros from the third sub-identifier on become 1.
                name.count = static_cast<USHORT>(at % (OSNMP_MAX_RECV_SUBIDS + 1));
                for (int k = 0; k < name.count; ++k)
                    if (k >= 2 && name.ids[k] == 0) name.ids[k] = 1;
            } else if (name.count) {
                name.ids[at % name.count] = Take(4);
            }
            break;
        }
        }
        // Oid packs two sub-identifiers into its first octet, so a name cut shorter than that is
        // replaced by 1.3.
        if (name.count < 2) {
            name.count = 2;
            name.ids[0] = 1;
            name.ids[1] = 3;
        }
        binds += Tlv(0x30, Oid(name) + Value());
    }
    std::string pdu = Integer(0x02, req.pdu.requestId) + Integer(0x02, status) + Integer(0x02, index) +
                      Tlv(0x30, binds);
    return Tlv(0x30, Integer(0x02, 0) + Tlv(0x04, std::string(req.community, req.communityLength)) + Tlv(0xA2, pdu));
}

// ---- the agent ---------------------------------------------------------------------

int g_agent = -1;

// Runs on a detached thread until the process ends and handles one datagram at a time. A request
// that does not decode, or whose answer is empty, is left unanswered, and the query then runs into
// its timeout.
void Agent() {
    BYTE in[OSNMP_DATAGRAM_MAX];
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(g_agent, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) continue;
        SNMPMSG req{};
        if (OSnmpDecodeMessage(&req, in, static_cast<int>(n)) != 0) continue;
        const std::string out = Answer(req);
        // Freed only now, because Answer reads the names out of these bindings.
        OSnmpFreeVarbinds(&req.pdu.bindings);
        if (!out.empty())
            ::sendto(g_agent, out.data(), out.size(), 0, reinterpret_cast<const sockaddr*>(&from), len);
    }
}

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    const std::string root = fuzzsupport::StateRoot("devquery_snmp");
    g_agent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the system picks a free one and parallel fuzz processes do not
    // collide. getsockname then reads it back for the ini file below.
    Check(::bind(g_agent, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0);
    socklen_t len = sizeof a;
    Check(::getsockname(g_agent, reinterpret_cast<sockaddr*>(&a), &len) == 0);
    const std::string windows = rx::MapPath(std::string_view("C:\\WINDOWS"));
    std::filesystem::create_directories(windows);
    // An unanswered request costs 10 ms; a table walk reads at most 300 rows.
    std::ofstream(windows + "/ruvaqsn.ini") << "[SNMPAccess]\nPort=" << ntohs(a.sin_port)
                                            << "\nTimeout=10\nRetries=0\n";
    std::ofstream(windows + "/ruvaqbc.ini") << "[DeviceQuery]\nMaxRows=300\n";
    // Started last, when the socket is bound and the settings are written. The thread is never
    // joined and so outlives each input, which is why the script is cleared at the end of each
    // run.
    std::thread(Agent).detach();
}

// A text field ends inside it.
bool Terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

// Room for the library's rows followed by 32 guard bytes: Buffer(100) holds 132 bytes and guards
// 100 to 131. The rows start as 0xA5 as well, not as zero, so a text the library leaves without a
// terminator is not hidden by a zero that was there before.
struct Buffer {
    std::vector<unsigned char> bytes;
    size_t room;
    Buffer(size_t n) : bytes(n + 32, 0xA5), room(n) {}
    unsigned char* data() { return bytes.data(); }
    void CheckGuard() const {
        for (size_t i = room; i < bytes.size(); ++i) Check(bytes[i] == 0xA5);
    }
};

template <class T>
const T* Rows(Buffer& b) {
    return reinterpret_cast<const T*>(b.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    if (size < 2) return 0;
    // The first byte chooses the query, the second the room in rows (0 to 5, where 0 is the count
    // step); the rest is the agent's script.
    const uint8_t which = data[0] % 12;
    uint32_t rows = data[1] % 6;
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_p = data + 2;
        g_n = size - 2;
    }
    DEVQUERYTARGET d{};
    d.version = 1;
    d.kind = BDC_KIND_SNMP;
    std::strcpy(d.host, "127.0.0.1");
    std::strcpy(d.community, "public");
    unsigned char* dev = reinterpret_cast<unsigned char*>(&d);
    Ztbdct q;
    uint32_t count = 1;
    // Runs one step of a table query and checks its result. n goes in as the room and comes back
    // as the number of rows stored; check looks at each stored row.
    auto table = [&](auto method, size_t rowSize, auto check) {
        Buffer b(rowSize * (rows ? rows : 1));
        uint32_t n = rows;
        const int rc = (q.*method)(dev, &n, &count, b.data());
        b.CheckGuard();
        // Count step: the rows or -1. Fill step: 0 (n rows stored), -1, or
        // the device's row count when they do not fit (the room is filled).
        Check(rc >= -1);
        if (rows != 0 && rc >= 0) {
            // With room for 3 rows, a device with 2 gives rc 0 and n = 2, while one with 7 gives
            // rc 7 and n at most 3. A positive rc that would have fitted is therefore an error.
            Check(n <= rows && (rc == 0 || static_cast<uint32_t>(rc) > rows));
            for (uint32_t i = 0; i < n; ++i) check(b, i);
        }
    };
    switch (which) {
    case 0: {
        Buffer b(sizeof(BDCDEVNAME));
        // The texts are looked at only on success; the guard is checked after a failure too.
        if (q.BdcGetDevName(dev, &count, b.data()) == 0) {
            const BDCDEVNAME* r = Rows<BDCDEVNAME>(b);
            Check(Terminated(r->sysDescr, sizeof r->sysDescr) && Terminated(r->deviceName, sizeof r->deviceName));
        }
        b.CheckGuard();
        break;
    }
    case 1: {
        Buffer b(sizeof(BDCCOMMINFO));
        if (q.BdcGetDevCommInfo("127.0.0.1", &count, b.data()) == 0)
            Check(Terminated(Rows<BDCCOMMINFO>(b)->host, sizeof(BDCCOMMINFO::host)));
        b.CheckGuard();
        break;
    }
    case 2: table(&Ztbdct::BdcGetDevMemoryCapacity, sizeof(BDCMEMORY), [](Buffer&, uint32_t) {}); break;
    case 3:
        table(&Ztbdct::BdcGetDevFirmwareVersion, sizeof(BDCFIRMWARE), [](Buffer& b, uint32_t i) {
            const BDCFIRMWARE& r = Rows<BDCFIRMWARE>(b)[i];
            Check(Terminated(r.column2, sizeof r.column2) && Terminated(r.column3, sizeof r.column3));
        });
        break;
    case 4:
        table(&Ztbdct::BdcGetDevOptionInfo, sizeof(BDCOPTION), [](Buffer& b, uint32_t i) {
            Check(Terminated(Rows<BDCOPTION>(b)[i].name, sizeof(BDCOPTION::name)));
        });
        break;
    case 5:
        table(&Ztbdct::BdcGetDevInputTrayInfo, sizeof(BDCINPUTTRAY), [](Buffer& b, uint32_t i) {
            const BDCINPUTTRAY& r = Rows<BDCINPUTTRAY>(b)[i];
            Check(Terminated(r.column3, sizeof r.column3) && r.paperLevel <= 4);
        });
        break;
    case 6:
        table(&Ztbdct::BdcGetDevOutputTrayInfo, sizeof(BDCOUTPUTTRAY), [](Buffer& b, uint32_t i) {
            const BDCOUTPUTTRAY& r = Rows<BDCOUTPUTTRAY>(b)[i];
            Check(Terminated(r.name, sizeof r.name) && r.fillLevel <= 5);
        });
        break;
    case 7: {
        Buffer b(sizeof(BDCMEDIAPATH));
        q.BdcGetDevMediaPathInfo(dev, &count, b.data());
        b.CheckGuard();
        break;
    }
    case 8:
        table(&Ztbdct::BdcGetDevFinisherInfo, sizeof(BDCFINISHER), [](Buffer& b, uint32_t i) {
            Check(Terminated(Rows<BDCFINISHER>(b)[i].column2, sizeof(BDCFINISHER::column2)));
        });
        break;
    case 9: {
        Buffer b(sizeof(BDCSTATUS));
        q.BdcGetDevStatus(dev, &count, b.data());
        b.CheckGuard();
        break;
    }
    case 10: {
        Buffer b(sizeof(BDCALERTS));
        if (q.BdcGetDevAlert(dev, &count, b.data()) == 0) {
            const BDCALERTS* r = Rows<BDCALERTS>(b);
            // Whoever walks the alerts up to these counts must stay inside the record's arrays.
            Check(r->count1 <= BDC_ALERT_CAPACITY && r->count2 <= BDC_ALERT_CAPACITY);
        }
        b.CheckGuard();
        break;
    }
    default:
        table(&Ztbdct::BdcGetDevJobHistoryList, sizeof(BDCJOBHISTORY), [](Buffer& b, uint32_t i) {
            const BDCJOBHISTORY& r = Rows<BDCJOBHISTORY>(b)[i];
            // The first pair spells out its type, and the list takes its element type from there.
            // The sizes are written by hand and must follow the record's fields.
            for (auto [field, n] : {std::pair<const char*, size_t>{r.column17, 32}, {r.column5, 128}, {r.column6, 64},
                                    {r.column7, 64}, {r.column9, 64}, {r.column10, 128}, {r.column12, 128},
                                    {r.column16, 128}})
                Check(Terminated(field, n));
        });
        break;
    }
    // Waits for an answer in progress, then drops the pointer, because the input belongs to the
    // caller and may be gone after the return. A late request from a query that timed out then
    // finds an empty script and gets noSuchName.
    std::lock_guard<std::mutex> g(g_lock);
    g_p = nullptr;
    g_n = 0;
    return 0;
}
