// The query class: argument checks and the dispatch to the workers; the
// frame, the table walk and the helpers the workers share.
#include "query.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "rx/profile.h"

namespace ztbd {

// ---- object identifiers ------------------------------------------------------

#define OID(...) {static_cast<uint16_t>(std::initializer_list<int>{__VA_ARGS__}.size()), {__VA_ARGS__}}
// Checks the arguments of the public query methods, picks a worker by slot and turns failures into
// -1. Single() serves one-record queries; Table() runs the count worker when *rows is 0 and the
// fill worker otherwise. The workers rely on the helpers here: WorkerFrame resolves the address
// and holds the community, TableWalk decides when a GETNEXT walk ends, and EndFill hands the rows
// to the caller. This table is indexed by BdcOidName, so its entries must keep the order of that
// enum, and an entry left out at the end would be zero with a count of 0.
const BdcOid BdcOidTable[kOidCount] = {
    OID(1, 3, 6, 1, 2, 1, 1),                                 // system
    OID(1, 3, 6, 1, 2, 1, 25, 2, 3, 1),                       // hrStorageEntry
    OID(1, 3, 6, 1, 2, 1, 43, 8, 2, 1),                       // prtInputEntry
    OID(1, 3, 6, 1, 2, 1, 43, 9, 2, 1),                       // prtOutputEntry
    OID(1, 3, 6, 1, 2, 1, 43, 13, 4, 1),                      // prtMediaPathEntry
    OID(1, 3, 6, 1, 2, 1, 43, 18, 1, 1),                      // prtAlertEntry
    OID(1, 3, 6, 1, 4, 1, 32473, 1, 1, 1, 5),                 // probe object
    OID(1, 3, 6, 1, 4, 1, 32473, 1, 1, 1, 1, 6, 2),           // device name object
    OID(1, 3, 6, 1, 4, 1, 32473, 1, 1, 1, 5, 5, 1, 1),        // firmware table
    OID(1, 3, 6, 1, 4, 1, 32473, 1, 1, 1, 5, 6, 5, 1),        // option table
    OID(1, 3, 6, 1, 4, 1, 32473, 1, 1, 1, 5, 6, 2, 1),        // input tray table
    OID(1, 3, 6, 1, 4, 1, 32473, 1, 1, 1, 5, 6, 3, 1),        // output tray table
    OID(1, 3, 6, 1, 4, 1, 32473, 1, 1, 1, 5, 6, 4, 1),        // finisher table
    OID(1, 3, 6, 1, 4, 1, 32473, 1, 1, 1, 5, 2, 1, 1),        // status table
    OID(1, 3, 6, 1, 4, 1, 32473, 1, 1, 1, 5, 2),              // device object group
    OID(1, 3, 6, 1, 4, 1, 32473, 1, 1, 4, 1, 3, 1, 1),        // job history table
};
#undef OID

// ---- settings ------------------------------------------------------------------

namespace {
// The u literals are made of 16-bit units whatever the size of wchar_t, and the cast gives them
// the type the profile functions take.
const LPCWSTR kIniFile = reinterpret_cast<LPCWSTR>(u"ruvaqbc.ini");
const LPCWSTR kSection = reinterpret_cast<LPCWSTR>(u"DeviceQuery");
constexpr uint32_t kDefaultMaxRows = 2048;
}  // namespace

// Reads the community used to probe a device that has no record yet. At most 32 characters are
// kept, which is what WorkerFrame::community holds besides its terminator; an empty setting or a
// non-ASCII character among those read gives the built-in default.
std::string ProbeCommunity() {
    WCHAR value[64] = {};
    GetPrivateProfileStringW(kSection, reinterpret_cast<LPCWSTR>(u"ProbeCommunity"), reinterpret_cast<LPCWSTR>(u""),
                             value, 64, kIniFile);
    std::string text;
    for (const WCHAR* p = value; *p && text.size() < 32; ++p) {
        if (*p > 0x7F) return "mervok";  // a community is ASCII
        text += static_cast<char>(*p);
    }
    return text.empty() ? "mervok" : text;
}

// A setting out of range is replaced by the default, not clamped: 0 and 65537 both give 2048,
// while 65536 is accepted.
uint32_t MaxWalkRows() {
    UINT v = GetPrivateProfileIntW(kSection, reinterpret_cast<LPCWSTR>(u"MaxRows"), kDefaultMaxRows, kIniFile);
    return v < 1 || v > 65536 ? kDefaultMaxRows : v;
}

// ---- address, frame, walk ---------------------------------------------------------

BdcSnmpAccess::~BdcSnmpAccess() = default;

GENADDR makeGenAddr(const char* host, uint16_t /*port: not stored*/, const uint8_t* extension) {
    in_addr a{};
    if (!host || !*host) throw kFailure;
    if (inet_aton(host, &a) == 0) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* list = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) throw kFailure;
        // The first address of the list is taken, and it is copied out before the list is freed.
        a = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr;
        freeaddrinfo(list);
    }
    // A host that gives no single device is a failed query, never a broadcast.
    if (a.s_addr == INADDR_NONE || a.s_addr == INADDR_ANY) throw kFailure;
    GENADDR g{};
    g.family = 2;
    g.address = a.s_addr;
    if (extension) std::memcpy(g.extension, extension, sizeof g.extension);
    return g;
}

namespace {
// A text field of a caller's record, terminated within its size.
bool Terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }
}  // namespace

// A field without a NUL inside its own size is passed on as null, which makes the other
// constructor throw before the text is read past its end.
WorkerFrame::WorkerFrame(const DEVQUERYTARGET& device)
    : WorkerFrame(Terminated(device.host, sizeof device.host) ? device.host : nullptr,
                  Terminated(device.community, sizeof device.community) ? device.community : nullptr) {}

WorkerFrame::WorkerFrame(const char* host, const char* text) {
    if (!host || !text) throw kFailure;
    addr = makeGenAddr(host, BDC_SNMP_PORT, nullptr);
    // Copies at most 32 characters; the 33rd byte stays zero from the member's initialiser, so the
    // text is terminated even when it was cut.
    std::strncpy(community, text, sizeof community - 1);
    access = std::make_unique<BdcSnmpAccess>();
}

TableWalk::TableWalk(uint32_t indexCount) : indexCount_(indexCount), cap_(MaxWalkRows()) {}

// Judges the result of one GETNEXT, whose index values the query has put in index. An error or the
// end of the table is kept in last_ for the Require checks and EndFill.
bool TableWalk::Next(int rc) {
    last_ = rc;
    if (rc != SNMPACCESS_OK) return false;
    // The row must come after the one before it (index values compared as
    // sub-identifiers), else the device would be asked for ever.
    bool after = false;
    for (uint32_t i = 0; i < indexCount_; ++i) {
        // Compared unsigned, because a sub-identifier may use the top bit: an index read as -1
        // counts as 4294967295, after 1. The first differing part decides, so {2, 1} comes after
        // {1, 3}, and an equal row is not after.
        uint32_t v = static_cast<uint32_t>(index[i]);
        if (v != previous_[i]) {
            after = v > previous_[i];
            break;
        }
    }
    // Reaching the cap counts as a normal end. With a cap of 2048 the 2049th row is fetched but
    // not accepted, and the checks below pass.
    if (!after || rows_ >= cap_) {
        last_ = SNMPACCESS_ENDOFTABLE;
        return false;
    }
    for (uint32_t i = 0; i < indexCount_; ++i) previous_[i] = static_cast<uint32_t>(index[i]);
    ++rows_;
    return true;
}

// The lenient check: an empty table passes, and so does a walk that failed after at least one row.
void TableWalk::RequireEnd() const {
    if (rows_ == 0 && last_ != SNMPACCESS_ENDOFTABLE) throw kFailure;
}

// A loop left early by the caller also throws here, since last_ still holds the result of the last
// good row.
void TableWalk::RequireWholeTable() const {
    if (last_ != SNMPACCESS_ENDOFTABLE) throw kFailure;
}

// size must be at least 1, as size - 1 would wrap at 0. With size 4 and length 10, three bytes are
// copied and the fourth stays zero.
void CopyText(char* field, size_t size, const uint8_t* value, uint32_t length) {
    std::memset(field, 0, size);
    size_t n = std::min<size_t>(length, size - 1);
    if (n) std::memcpy(field, value, n);
}

// Gives the caller as many rows as fit. Capacity 8 with 5 rows read sets *capacity to 5 and
// returns 0; capacity 3 copies the first 3 rows, leaves *capacity at 3 and returns 5, the size
// needed.
int EndFill(const void* rows, size_t rowSize, size_t rowCount, int last, uint32_t* capacity, unsigned char* out) {
    // A device that stopped answering (or answered with an error) in the
    // middle of its table: the rows read would pass for all it has.
    if (last != SNMPACCESS_ENDOFTABLE) throw kFailure;
    if (rowCount == 0) {
        *capacity = 0;
        return 0;
    }
    int result = 0;
    if (*capacity >= rowCount)
        *capacity = static_cast<uint32_t>(rowCount);
    else
        result = static_cast<int>(rowCount);
    std::memcpy(out, rows, rowSize * *capacity);
    return result;
}

// ---- the query class ----------------------------------------------------------------

namespace {

// Step 1 of every method: a count of 0 fails; any other becomes 1.
bool TakeCount(uint32_t* count) {
    // The count becomes 1 before the other arguments are checked, so it is changed even when the
    // method then returns -1.
    if (!count || *count == 0) return false;
    *count = 1;
    return true;
}

// Accepts a record only with a non-zero version and the SNMP kind; otherwise the callers return -1
// without running a worker.
const DEVQUERYTARGET* Device(const unsigned char* device) {
    if (!device) return nullptr;
    const auto* d = reinterpret_cast<const DEVQUERYTARGET*>(device);
    return d->version != 0 && d->kind == BDC_KIND_SNMP ? d : nullptr;
}

// Catches whatever is thrown, including a failed allocation of the dispatcher, so that no
// exception leaves a public method.
int Run(BdcSlot slot, const void* target, uint32_t* rows, uint32_t* count, unsigned char* out) {
    try {
        auto impl = std::make_unique<BdcQueryImpl>(BdcWorkerTable);
        return impl->Run(slot, target, rows, count, out);
    } catch (...) {
        return -1;
    }
}

int Single(BdcSlot slot, unsigned char* device, uint32_t* count, unsigned char* out) {
    if (!TakeCount(count)) return -1;
    const DEVQUERYTARGET* d = Device(device);
    if (!d || !out) return -1;
    return Run(slot, d, nullptr, count, out);
}

// A caller usually calls twice: with *rows 0 to learn the number of rows, then with *rows as the
// capacity of out. In the first call out may be null.
int Table(BdcSlot countSlot, unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out) {
    if (!TakeCount(count)) return -1;
    const DEVQUERYTARGET* d = Device(device);
    if (!d || !rows) return -1;
    if (*rows == 0) return Run(countSlot, d, rows, count, out);
    if (!out) return -1;
    // Relies on BdcSlot placing a fill slot right after its count slot, as kCountMemory is 2 and
    // kFillMemory 3. A new pair must keep this.
    return Run(static_cast<BdcSlot>(countSlot + 1), d, rows, count, out);
}

}  // namespace
}  // namespace ztbd

using namespace ztbd;

Ztbdct::Ztbdct() = default;
Ztbdct& Ztbdct::operator=(const Ztbdct&) { return *this; }

int Ztbdct::BdcGetLibVersion(uint32_t* count, unsigned char* out) {
    if (!TakeCount(count) || !out) return -1;
    BDCLIBVERSION v{{1, 1, 1, 1}};
    // Copied as bytes, so out needs no particular alignment.
    std::memcpy(out, &v, sizeof v);
    return 0;
}

int Ztbdct::BdcGetDevCommInfo(const char* host, uint32_t* count, unsigned char* out) {
    if (!TakeCount(count)) return -1;
    // The host must fit BDCCOMMINFO.host with its terminator.
    if (!host || !out || std::strlen(host) >= sizeof(BDCCOMMINFO::host)) return -1;
    // This slot gets the host text itself as its target, not a DEVQUERYTARGET, because the device
    // record is what the call produces.
    return Run(kQueryCommInfo, host, nullptr, count, out);
}

int Ztbdct::BdcGetDevIpAddress(uint32_t, uint32_t*, unsigned char*, int (*)(const char*, uint32_t), const char*) {
    return -1;
}

int Ztbdct::BdcGetDevName(unsigned char* device, uint32_t* count, unsigned char* out) {
    return Single(kQueryDevName, device, count, out);
}
int Ztbdct::BdcGetDevMemoryCapacity(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out) {
    return Table(kCountMemory, device, rows, count, out);
}
int Ztbdct::BdcGetDevFirmwareVersion(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out) {
    return Table(kCountFirmware, device, rows, count, out);
}
int Ztbdct::BdcGetDevOptionInfo(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out) {
    return Table(kCountOptions, device, rows, count, out);
}
int Ztbdct::BdcGetDevInputTrayInfo(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out) {
    return Table(kCountInputTrays, device, rows, count, out);
}
int Ztbdct::BdcGetDevOutputTrayInfo(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out) {
    return Table(kCountOutputTrays, device, rows, count, out);
}
int Ztbdct::BdcGetDevMediaPathInfo(unsigned char* device, uint32_t* count, unsigned char* out) {
    return Single(kQueryMediaPaths, device, count, out);
}
int Ztbdct::BdcGetDevFinisherInfo(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out) {
    return Table(kCountFinishers, device, rows, count, out);
}
int Ztbdct::BdcGetDevStatus(unsigned char* device, uint32_t* count, unsigned char* out) {
    return Single(kQueryStatus, device, count, out);
}
int Ztbdct::BdcGetDevAlert(unsigned char* device, uint32_t* count, unsigned char* out) {
    return Single(kQueryAlerts, device, count, out);
}
int Ztbdct::BdcGetDevJobHistoryList(unsigned char* device, uint32_t* rows, uint32_t* count, unsigned char* out) {
    return Table(kCountJobHistory, device, rows, count, out);
}
