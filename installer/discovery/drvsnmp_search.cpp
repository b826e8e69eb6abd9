// The printer search: the discovery request (sysObjectID, sysName, sysDescr,
// sysLocation, ifPhysAddress with one GetNextRequest), sent on the engine's
// session as a manager to a broadcast address, ff02::1, one address or each
// address of a range; every answer without an error becomes one record.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "drvsnmp.h"
#include "ltconfig.h"
#include "rx/iphlpapi.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

std::mutex g_drvsnmpLock;  // one search or query at a time, process-wide

namespace {

std::mutex g_settingsLock;
DISCOVERYSETTINGS g_settings{46, {}, {}, {}};

DISCOVERYSETTINGS Settings() {
    std::lock_guard<std::mutex> guard(g_settingsLock);
    return g_settings;
}

// One record of the list a search builds (new records at the head).
struct DevNode {
    SNMPDEVINFO info;
    DevNode* next;
};

struct DevList {
    DevNode* head = nullptr;
    int count = 0;
    int dropped = 0;
    std::vector<DRVSNMPUNREAD> unread;  // answers too large to be read
};

// The unread answers of the last search on each thread.
thread_local std::vector<DRVSNMPUNREAD> t_unread;

// The requests of the last search on each thread that could not be sent:
// the destination and the errno of the send.
struct SendFailure {
    sockaddr_storage to;
    int error;
};
thread_local std::vector<SendFailure> t_sendFailures;

// A socket address as the records keep it: 28 octets, IPv6 as family 23.
void CopyPeer(const sockaddr* peer, BYTE (&address)[28]) {
    const size_t length = peer->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    std::memcpy(address, peer, length < sizeof(address) ? length : sizeof(address));
    if (peer->sa_family == AF_INET6) {
        USHORT family = 23;  // the Windows number of AF_INET6
        std::memcpy(address, &family, 2);
    }
}

// Adds the session's unread answers to the list (before it closes).
void TakeUnread(DevList& list) {
    const int n = OSnmpUnreadAnswers(0, nullptr, 0);
    if (n <= 0) return;
    std::vector<OSNMPUNREAD> unread(static_cast<size_t>(n));
    const int got = std::min(n, OSnmpUnreadAnswers(0, unread.data(), n));
    for (int i = 0; i < got; ++i) {
        DRVSNMPUNREAD u{};
        CopyPeer(reinterpret_cast<const sockaddr*>(&unread[static_cast<size_t>(i)].peer), u.address);
        u.octets = unread[static_cast<size_t>(i)].octets;
        list.unread.push_back(u);
    }
}

void FreeList(DevList& list) {
    while (list.head) {
        DevNode* next = list.head->next;
        std::free(list.head);
        list.head = next;
    }
    list.count = 0;
}

// The list as one malloc'd array in list order; the list is released.
int ToArray(DevList& list, SNMPDEVINFO** records) {
    *records = nullptr;
    int n = list.count;
    if (n > 0) {
        auto* array = static_cast<SNMPDEVINFO*>(std::malloc(sizeof(SNMPDEVINFO) * static_cast<size_t>(n)));
        if (array) {
            int i = 0;
            for (DevNode* d = list.head; d && i < n; d = d->next) array[i++] = d->info;
            *records = array;
        } else {
            n = 0;
        }
    }
    FreeList(list);
    return n;
}

void Trace(const char* text) { std::fprintf(stderr, "drvsnmp: %s\n", text); }

const char* kSysObjectId = "1.3.6.1.2.1.1.2";
const char* kSysName = "1.3.6.1.2.1.1.5";
const char* kSysDescr = "1.3.6.1.2.1.1.1";
const char* kSysLocation = "1.3.6.1.2.1.1.6";
const char* kIfPhysAddress = "1.3.6.1.2.1.2.2.1.6";

// How many of `length` octets to keep so that at most `limit` remain and
// no character is cut in two: a UTF-8 sequence or a double-byte character
// that would cross the limit is left out whole.
int CutOctets(UINT codePage, const BYTE* octets, int length, int limit) {
    if (length <= limit) return length;
    if (codePage == CP_UTF8) {
        // Back from the first octet left out over the continuation octets
        // of its character (at most three: longer runs are no UTF-8 anyway).
        int n = limit;
        for (int k = 0; k < 3 && n > 0 && (octets[n] & 0xC0) == 0x80; ++k) --n;
        return (octets[n] & 0xC0) == 0x80 ? limit : n;
    }
    int n = 0;
    while (n < length) {
        const int step = IsDBCSLeadByteEx(codePage, octets[n]) && n + 1 < length ? 2 : 1;
        if (n + step > limit) break;
        n += step;
    }
    return n;
}

// Latin-1 (ISO 8859-1): every octet is the character of its value.
constexpr UINT kLatin1 = 28591;

// The code page the device wrote a name, location or description in:
// UTF-8, what the MIB asks for; for octets that are no UTF-8, the system's ANSI code page
// when they are text of it, else Latin-1, which reads every octet.
UINT TextCodePage(const BYTE* octets, int length, int limit) {
    for (UINT cp : {static_cast<UINT>(CP_UTF8), GetACP()}) {
        const int n = CutOctets(cp, octets, length, limit);
        if (n <= 0 ||
            MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, reinterpret_cast<LPCSTR>(octets), n, nullptr, 0) > 0)
            return cp;
    }
    return kLatin1;
}

// Converts at most `limit` octets, cut on a character boundary, into a
// terminated wide text of `room` characters (a surrogate pair the field
// would cut is left out whole).
void ToWide(UINT codePage, const BYTE* octets, int length, int limit, WCHAR* out, int room) {
    out[0] = 0;
    if (codePage == kLatin1) {
        int n = 0;
        for (; n < length && n < limit && n < room - 1; ++n) out[n] = octets[n];
        out[n] = 0;
        return;
    }
    length = CutOctets(codePage, octets, length, limit);
    if (length <= 0) return;
    const int n = MultiByteToWideChar(codePage, 0, reinterpret_cast<LPCSTR>(octets), length, out, room - 1);
    if (n > 0) {
        out[n < room ? n : room - 1] = 0;
        return;
    }
    // Longer than the field: convert whole, then cut.
    const int need = MultiByteToWideChar(codePage, 0, reinterpret_cast<LPCSTR>(octets), length, nullptr, 0);
    if (need <= 0) return;
    WCHAR* all = static_cast<WCHAR*>(std::calloc(static_cast<size_t>(need) + 1, sizeof(WCHAR)));
    if (!all) return;
    MultiByteToWideChar(codePage, 0, reinterpret_cast<LPCSTR>(octets), length, all, need);
    int keep = room - 1;
    if (keep > 0 && all[keep - 1] >= 0xD800 && all[keep - 1] <= 0xDBFF) --keep;
    std::memcpy(out, all, sizeof(WCHAR) * static_cast<size_t>(keep));
    out[keep] = 0;
    std::free(all);
}

void AsciiToWide(const char* text, WCHAR* out, int room) {
    int i = 0;
    for (; text[i] && i < room - 1; ++i) out[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
    out[i] = 0;
}

// Whether the list holds a record from the peer's address already (a
// device that answered two requests of one search, sent to two broadcast
// addresses that both reach it).
bool Answered(const DevList& list, const sockaddr* peer) {
    BYTE address[28] = {};
    CopyPeer(peer, address);
    for (const DevNode* d = list.head; d; d = d->next)
        if (std::memcmp(d->info.address, address, sizeof address) == 0) return true;
    return false;
}

int RecvCallBack(int session, SNMPMSG* message, SNMPVARBINDLIST* /*answer*/, const sockaddr* peer, void* user,
                 LONG_PTR value) {
    auto* list = static_cast<DevList*>(user);
    if (!list) return 0;
    if (!peer) {
        // A request expired: with a count, stop once every request has.
        auto* pending = reinterpret_cast<std::atomic<LONG>*>(value);
        if (!pending || --*pending <= 0) OSnmpStop(session, OSNMP_STOP_FINISHED);
        return 0;
    }
    if (message->pduType != SNMP_PDU_RESPONSE) return 0;
    if (message->pdu.errorStatus != 0) return message->pdu.errorStatus;
    if (Answered(*list, peer)) return 0;
    if (list->count >= DRVSNMP_MAX_RECORDS) {
        if (list->dropped++ == 0) Trace("more answers than records kept; the rest are dropped");
        return 0;
    }
    SNMPDEVINFO* info = MakeSnmpDevInfo(peer, &message->pdu.bindings);
    if (!info) return 0;
    auto* node = reinterpret_cast<DevNode*>(info);  // info is the node's first member
    node->next = list->head;
    list->head = node;
    ++list->count;
    return 0;
}

int AgentPort() { return OSnmpReadAgentPort(); }

// Runs one request on a new socket of `family` to each of `destinations`
// (groups of agents, whose answers come from their own addresses, or one
// agent); the receive loop ends once every request sent has timed out. A
// request that cannot be sent is noted (t_sendFailures). The stop value of
// the receive loop, or -1 when the part could not run or no request went.
int OnePart(int family, const std::vector<sockaddr_storage>& destinations, bool group, int timeoutMs, DevList& list) {
    SOCKET s = socket(family, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) return -1;
    sockaddr_storage local{};
    int localLength;
    if (family == AF_INET6) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&local);
        a6->sin6_family = AF_INET6;
        localLength = sizeof(sockaddr_in6);
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&local);
        a4->sin_family = AF_INET;
        localLength = sizeof(sockaddr_in);
    }
    if (bind(s, reinterpret_cast<sockaddr*>(&local), localLength) != 0) {
        closesocket(s);
        return -1;
    }
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof(on));
    if (OSnmpOpen(static_cast<LONG_PTR>(s), OSNMP_MODE_MANAGER) != 0) {
        closesocket(s);
        return -1;
    }
    SNMPMSG request;
    std::memset(&request, 0, sizeof(request));
    request.pduType = SNMP_PDU_GETNEXT;
    InitSnmpRequest(&request, 0);
    int stop = -1;
    if (BuildDiscoveryVarbinds(&request.pdu.bindings) == 0) {
        LONG sent = 0;
        for (const sockaddr_storage& to : destinations) {
            const auto* destination = reinterpret_cast<const sockaddr*>(&to);
            errno = 0;
            if ((group ? OSnmpSendGroupEx(0, &request, destination, timeoutMs)
                       : OSnmpSendEx(0, &request, destination, timeoutMs)) > 0)
                ++sent;
            else
                t_sendFailures.push_back({to, errno});
        }
        std::atomic<LONG> pending{sent};
        if (sent > 0) stop = OSnmpRecvLoop(0, RecvCallBack, &list, reinterpret_cast<LONG_PTR>(&pending));
    }
    TakeUnread(list);
    OSnmpClose(0, 1);
    OSnmpFreeVarbinds(&request.pdu.bindings);
    return stop;
}

bool VistaProfile() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    return GetVersionExW(&version) && version.dwMajorVersion >= 6;
}

// One destination as the parts take it.
sockaddr_storage Destination(const sockaddr* address) {
    sockaddr_storage to{};
    std::memcpy(&to, address, address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
    return to;
}

std::string AddressText(const sockaddr_storage& a) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr, text, sizeof text);
    else
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&a)->sin_addr, text, sizeof text);
    return text;
}

}  // namespace

std::vector<DWORD> DrvSNMP_LocalBroadcasts() {
    std::vector<DWORD> found;
    ULONG size = 0;
    if (GetIpAddrTable(nullptr, &size, TRUE) != ERROR_INSUFFICIENT_BUFFER || size == 0) return found;
    std::vector<BYTE> buffer(size);
    auto* table = reinterpret_cast<MIB_IPADDRTABLE*>(buffer.data());
    if (GetIpAddrTable(table, &size, TRUE) != NO_ERROR) return found;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_IPADDRROW& row = table->table[i];
        // Loopback has no broadcast; an address of its own (a /32) none either.
        if (row.dwBCastAddr == 0 || row.dwBCastAddr == row.dwAddr || row.dwBCastAddr == INADDR_BROADCAST) continue;
        if (std::find(found.begin(), found.end(), row.dwBCastAddr) == found.end()) found.push_back(row.dwBCastAddr);
    }
    return found;
}

std::vector<std::string> DrvSNMP_SendFailureTexts(const std::u16string& form) {
    std::vector<std::string> texts;
    for (const SendFailure& f : t_sendFailures) {
        std::string reason = f.error ? std::strerror(f.error) : "the system gave no cause";
        const std::string to = AddressText(f.to);
        if (!form.empty()) {
            const std::u16string address = rx::FromUtf8(to), why = rx::FromUtf8(reason);
            texts.push_back(rx::ToUtf8(FillLangFields(form, {{u"%ADDRESS%", address}, {u"%REASON%", why}})));
            continue;
        }
        texts.push_back("the search request to " + to + " could not be sent: " + reason);
    }
    return texts;
}

DISCOVERYSETTINGS GetDiscoverySettings() { return Settings(); }

void SetDiscoverySettings(const DISCOVERYSETTINGS* settings) {
    std::lock_guard<std::mutex> guard(g_settingsLock);
    if (!settings) {
        g_settings = DISCOVERYSETTINGS{46, {}, {}, {}};
        return;
    }
    g_settings = *settings;
    g_settings.getCommunity[OSNMP_COMMUNITY_MAX] = 0;
    g_settings.setCommunity[OSNMP_COMMUNITY_MAX] = 0;
    g_settings.mediaFolder[259] = 0;
    if (g_settings.ipMode != 4 && g_settings.ipMode != 6 && g_settings.ipMode != 64) g_settings.ipMode = 46;
}

int BuildDiscoveryVarbinds(SNMPVARBINDLIST* list) {
    if (!list) return -8;
    list->count = 0;
    for (const char* name : {kSysObjectId, kSysName, kSysDescr, kSysLocation, kIfPhysAddress}) {
        SNMPVARBIND* b = OSnmpNewVarbind(0, nullptr);
        if (!b) {
            OSnmpFreeVarbinds(list);
            return -9;
        }
        OSnmpOidFromText(&b->name, name);
        b->type = SNMP_TYPE_NULL;
        list->list[list->count++] = b;
    }
    return 0;
}

void InitSnmpRequest(SNMPMSG* message, int write) {
    if (!message) return;
    const DISCOVERYSETTINGS s = Settings();
    const char* community = write ? s.setCommunity : s.getCommunity;
    if (!community[0]) {
        OSnmpSetCommunity(message, write ? OSNMP_COMMUNITY_SET : OSNMP_COMMUNITY_GET);
        return;
    }
    message->version = 0;
    std::memset(message->community, 0, sizeof(message->community));
    const size_t n = strnlen(community, OSNMP_COMMUNITY_MAX);
    std::memcpy(message->community, community, n);
    message->communityLength = static_cast<USHORT>(n);
}

SNMPDEVINFO* MakeSnmpDevInfo(const sockaddr* peer, const SNMPVARBINDLIST* bindings) {
    auto* node = static_cast<DevNode*>(std::calloc(1, sizeof(DevNode)));
    if (!node) return nullptr;
    SNMPDEVINFO* info = &node->info;
    if (peer) CopyPeer(peer, info->address);
    if (!bindings) return info;
    SNMPOID sysObjectId, sysName, sysDescr, sysLocation, ifPhys;
    OSnmpOidFromText(&sysObjectId, kSysObjectId);
    OSnmpOidFromText(&sysName, kSysName);
    OSnmpOidFromText(&sysDescr, kSysDescr);
    OSnmpOidFromText(&sysLocation, kSysLocation);
    OSnmpOidFromText(&ifPhys, kIfPhysAddress);
    for (DWORD i = 0; i < bindings->count && i < OSNMP_MAX_VARBINDS; ++i) {
        const SNMPVARBIND* b = bindings->list[i];
        if (!b) continue;
        const int room = OSNMP_VALUE_SIZE + b->extra;
        USHORT length = 0;
        if (b->type == SNMP_TYPE_OCTETSTRING) {
            std::memcpy(&length, b->value, 2);
            if (length > room - 2) length = static_cast<USHORT>(room - 2);
        }
        const BYTE* octets = b->value + 2;
        if (OSnmpOidCompare(&b->name, &sysObjectId) == 0) {
            if (b->type != SNMP_TYPE_OID || b->extra < OSNMP_OID_VALUE_EXTRA) continue;
            SNMPOID value;
            std::memcpy(&value, b->value, sizeof(value));
            if (value.count < 1 || value.count > OSNMP_MAX_SUBIDS) continue;
            char text[OSNMP_MAX_SUBIDS * 11 + 1] = {};
            int at = 0;
            for (int k = 0; k < value.count; ++k)
                at += std::snprintf(text + at, sizeof(text) - static_cast<size_t>(at), k ? ".%u" : "%u",
                                    static_cast<unsigned>(value.ids[k]));
            AsciiToWide(text, info->objectId, 200);
        } else if (OSnmpOidCompare(&b->name, &sysName) == 0) {
            if (b->type == SNMP_TYPE_OCTETSTRING)
                ToWide(TextCodePage(octets, length, 399), octets, length, 399, info->name, 200);
        } else if (OSnmpOidCompare(&b->name, &sysDescr) == 0) {
            // As the name: a description in UTF-8 is no text of the ANSI
            // code page (a device without a name is listed after it).
            if (b->type == SNMP_TYPE_OCTETSTRING)
                ToWide(TextCodePage(octets, length, 999), octets, length, 999, info->description, 500);
        } else if (OSnmpOidCompare(&b->name, &sysLocation) == 0) {
            if (b->type == SNMP_TYPE_OCTETSTRING)
                ToWide(TextCodePage(octets, length, 999), octets, length, 999, info->location, 500);
        } else if (OSnmpOidCompareN(&b->name, &ifPhys, 10) == 0 && b->name.count >= 10) {
            if (b->type != SNMP_TYPE_OCTETSTRING || length != 6) continue;
            char text[32];
            std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", octets[0], octets[1], octets[2],
                          octets[3], octets[4], octets[5]);
            AsciiToWide(text, info->mac, 64);
        }
    }
    return info;
}

int DrvSNMP_UnreadAnswers(DRVSNMPUNREAD* out, int room) {
    for (int i = 0; out && i < room && i < static_cast<int>(t_unread.size()); ++i)
        out[i] = t_unread[static_cast<size_t>(i)];
    return static_cast<int>(t_unread.size());
}

std::vector<std::string> DrvSNMP_UnreadAnswerTexts(const std::string& asked, const std::u16string& form) {
    std::vector<std::string> texts;
    for (const DRVSNMPUNREAD& u : t_unread) {
        USHORT family = 0;
        std::memcpy(&family, u.address, 2);
        char from[INET6_ADDRSTRLEN] = {};
        if (family == 23)
            inet_ntop(AF_INET6, u.address + 8, from, sizeof from);
        else
            inet_ntop(AF_INET, u.address + 4, from, sizeof from);
        const std::string who = asked.empty() || asked == from ? std::string(from) : asked + " (" + from + ")";
        if (!form.empty()) {
            const std::u16string address = rx::FromUtf8(who), octets = rx::FromUtf8(std::to_string(u.octets)),
                                 most = rx::FromUtf8(std::to_string(OSNMP_DATAGRAM_MAX));
            const std::string text =
                rx::ToUtf8(FillLangFields(form, {{u"%ADDRESS%", address}, {u"%OCTETS%", octets}, {u"%MAX%", most}}));
            texts.push_back(text);
            continue;
        }
        texts.push_back(who + " answered SNMP with " + std::to_string(u.octets) + " octets, more than the " +
                        std::to_string(OSNMP_DATAGRAM_MAX) + " octets the search reads: its answer was not read");
    }
    return texts;
}

int DrvSNMP_SearchBC(SNMPDEVINFO** records, DWORD broadcast) {
    t_unread.clear();
    t_sendFailures.clear();
    if (!records) return 0;
    *records = nullptr;
    std::lock_guard<std::mutex> guard(g_drvsnmpLock);
    WSADATA data;
    if (WSAStartup(0x0202, &data) != 0) return 0;
    const DISCOVERYSETTINGS s = Settings();
    DevList list;
    bool normal = false;
    const USHORT port = htons(static_cast<USHORT>(AgentPort()));
    if (VistaProfile() && s.ipMode != 4) {
        sockaddr_in6 all{};
        all.sin6_family = AF_INET6;
        all.sin6_port = port;
        inet_pton(AF_INET6, "ff02::1", &all.sin6_addr);
        if (OnePart(AF_INET6, {Destination(reinterpret_cast<sockaddr*>(&all))}, true, 3000, list) > 0) normal = true;
    }
    if (s.ipMode != 6 || !VistaProfile()) {
        // The local networks: the broadcast address of each of this
        // computer's networks, as a subnet's search has it. The limited
        // broadcast leaves by one interface only, the default route's, and
        // by none without a default route. It is asked for only where no
        // network has a broadcast address.
        std::vector<DWORD> addresses{broadcast};
        if (broadcast == INADDR_BROADCAST)
            if (std::vector<DWORD> local = DrvSNMP_LocalBroadcasts(); !local.empty()) addresses = std::move(local);
        std::vector<sockaddr_storage> destinations;
        for (DWORD address : addresses) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = port;
            to.sin_addr.s_addr = address;
            destinations.push_back(Destination(reinterpret_cast<sockaddr*>(&to)));
        }
        // The broadcast address of any subnet: every device of it answers
        // from its own address.
        if (OnePart(AF_INET, destinations, true, 3500, list) > 0) normal = true;
    }
    int n = 0;
    if (normal)
        n = ToArray(list, records);
    else
        FreeList(list);
    t_unread = std::move(list.unread);
    WSACleanup();
    return n;
}

int DrvSNMP_SearchIPv4(SNMPDEVINFO** records, DWORD address) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    return DrvSNMP_SearchAddr(records, reinterpret_cast<sockaddr*>(&to));
}

int DrvSNMP_SearchAddr(SNMPDEVINFO** records, const sockaddr* address) {
    t_unread.clear();
    t_sendFailures.clear();
    if (!records) return 0;
    *records = nullptr;
    if (!address) return 0;
    const int family = address->sa_family == 23 ? AF_INET6 : address->sa_family;
    if (family != AF_INET && family != AF_INET6) return 0;
    std::lock_guard<std::mutex> guard(g_drvsnmpLock);
    WSADATA data;
    if (WSAStartup(0x0202, &data) != 0) return 0;
    sockaddr_storage to{};
    const USHORT port = htons(static_cast<USHORT>(AgentPort()));
    if (family == AF_INET6) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&to);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = port;
        std::memcpy(&a6->sin6_addr, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
        // A link-local address is asked on its zone ("fe80::1%2"): without
        // it the request is not sent.
        a6->sin6_scope_id = reinterpret_cast<const sockaddr_in6*>(address)->sin6_scope_id;
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&to);
        a4->sin_family = AF_INET;
        a4->sin_port = port;
        a4->sin_addr = reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
    }
    DevList list;
    OnePart(family, {to}, false, 2000, list);
    t_unread = std::move(list.unread);
    const int n = ToArray(list, records);
    WSACleanup();
    return n;
}

int DrvSNMP_SearchUC(SNMPDEVINFO** records, DWORD first, DWORD last) {
    t_unread.clear();
    t_sendFailures.clear();
    if (!records) return 0;
    *records = nullptr;
    const DWORD from = ntohl(first), to = ntohl(last);
    if (to < from) return 0;
    if (static_cast<unsigned long long>(to) - from + 1 > DRVSNMP_MAX_RANGE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> guard(g_drvsnmpLock);
    WSADATA data;
    if (WSAStartup(0x0202, &data) != 0) return 0;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
        OSnmpOpen(static_cast<LONG_PTR>(s), OSNMP_MODE_MANAGER) != 0) {
        if (s != INVALID_SOCKET) closesocket(s);
        WSACleanup();
        return 0;
    }
    SNMPMSG request;
    std::memset(&request, 0, sizeof(request));
    request.pduType = SNMP_PDU_GETNEXT;
    InitSnmpRequest(&request, 0);
    DevList list;
    if (BuildDiscoveryVarbinds(&request.pdu.bindings) == 0) {
        std::atomic<LONG> pending{static_cast<LONG>(to - from + 1)};
        // The receive loop runs on a thread of its own, so that answers are
        // taken while the requests go out.
        std::promise<void> ended;
        std::future<void> receiverEnded = ended.get_future();
        std::thread receiver([&] {
            OSnmpRecvLoop(0, RecvCallBack, &list, reinterpret_cast<LONG_PTR>(&pending));
            ended.set_value();
        });
        const USHORT port = htons(static_cast<USHORT>(AgentPort()));
        bool failed = false;
        for (DWORD a = from;; ++a) {
            sockaddr_in dest{};
            dest.sin_family = AF_INET;
            dest.sin_port = port;
            dest.sin_addr.s_addr = htonl(a);
            errno = 0;
            if (OSnmpSendEx(0, &request, reinterpret_cast<sockaddr*>(&dest), 3000) <= 0) {
                t_sendFailures.push_back({Destination(reinterpret_cast<sockaddr*>(&dest)), errno});
                failed = true;
                break;
            }
            if (a == to) break;
        }
        // After a failed send the requests never sent cannot time out, so
        // the loop is stopped; the stop is repeated at every step of the
        // wait, since a loop that had not yet started when it was first
        // given clears it as it starts.
        if (failed) OSnmpStop(0, OSNMP_STOP_ABANDONED);
        while (receiverEnded.wait_for(std::chrono::milliseconds(1000)) != std::future_status::ready)
            if (failed) OSnmpStop(0, OSNMP_STOP_ABANDONED);
        receiver.join();
    }
    TakeUnread(list);
    OSnmpClose(0, 1);
    OSnmpFreeVarbinds(&request.pdu.bindings);
    t_unread = std::move(list.unread);
    const int n = ToArray(list, records);
    WSACleanup();
    return n;
}
