// Internals of the device query library: the worker table, the object
// identifiers, the frame every worker runs in and the table walk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ruvaqbc.h"
#include "snmpaccess.h"

namespace ztbd {

// A worker: target is the host text (slot 0) or the DEVQUERYTARGET; rows,
// count and out as the method got them (rows null for single records).
using BdcWorker = int (*)(const void* target, uint32_t* rows, uint32_t* count, unsigned char* out);

enum BdcSlot {
    kQueryCommInfo, kQueryDevName, kCountMemory, kFillMemory, kCountFirmware, kFillFirmware,
    kCountOptions, kFillOptions, kCountInputTrays, kFillInputTrays, kCountOutputTrays, kFillOutputTrays,
    kQueryMediaPaths, kCountFinishers, kFillFinishers, kQueryStatus, kQueryAlerts, kCountJobHistory,
    kFillJobHistory, kSlotCount
};

extern const BdcWorker BdcWorkerTable[kSlotCount];

// Runs one worker of the table for one call.
class BdcQueryImpl {
public:
    explicit BdcQueryImpl(const BdcWorker* table) : table_(table) {}
    int Run(BdcSlot slot, const void* target, uint32_t* rows, uint32_t* count, unsigned char* out) const {
        return table_[slot](target, rows, count, out);
    }

private:
    const BdcWorker* table_;
};

// A base identifier: a count and up to 15 sub-identifiers, as SNMPQuery takes it.
struct alignas(4) BdcOid {
    uint16_t count;
    uint16_t ids[15];
    const uint16_t* data() const { return &count; }
};

enum BdcOidName {
    kOidSystem, kOidHrStorageEntry, kOidPrtInputEntry, kOidPrtOutputEntry, kOidPrtMediaPathEntry,
    kOidPrtAlertEntry, kOidProbe, kOidDeviceName, kOidFirmware, kOidOptions, kOidInputTrays, kOidOutputTrays,
    kOidFinishers, kOidStatus, kOidDeviceGroup, kOidJobHistory, kOidCount
};

extern const BdcOid BdcOidTable[kOidCount];

// Failures inside a worker are thrown as this integer and become -1 at the
// worker's edge.
constexpr int kFailure = -1;

// SNMPAccess as the library uses it.
class BdcSnmpAccess final : public SNMPAccess {
public:
    ~BdcSnmpAccess() override;
};

// The device's address; throws when the host is neither a dotted IPv4
// address nor a name that resolves to one (never a broadcast).
GENADDR makeGenAddr(const char* host, uint16_t port, const uint8_t* extension);

// Digits of value in base (least significant first), at most maxDigits;
// their number, or -1 when more would be needed.
int toDigits(int32_t value, int32_t base, int maxDigits, int32_t* digits);

// The device function mask split into ten binary digits (throws when the
// device does not answer or the mask needs more than ten).
struct WorkerFrame;
int FunctionDigits(WorkerFrame& f, int32_t digits[10]);

// DateAndTime octets as text into a 64-byte field; false for an invalid
// value (the field then holds fifteen '0').
bool formatDateAndTime(const uint8_t* octets, uint32_t length, char* out64);

// Settings of the library.
std::string ProbeCommunity();
uint32_t MaxWalkRows();

// The frame of a worker: the device's address, its own access object and
// the community of the device record.
struct WorkerFrame {
    explicit WorkerFrame(const DEVQUERYTARGET& device);
    WorkerFrame(const char* host, const char* community);

    // SNMPQuery on a table of BdcOidTable with this frame's address and
    // community; args are the index parts and columns (the closing column
    // number 0 is added here).
    template <class... Args>
    int Ask(SNMP_OPCODE op, BdcOidName table, uint32_t indexCount, Args... args) {
        return access->SNMPQuery(op, addr, community, kQuerySize, BdcOidTable[table].data(), nullptr, indexCount,
                                 args..., 0);
    }
    static constexpr uint32_t kQuerySize = 512;

    GENADDR addr{};
    std::unique_ptr<BdcSnmpAccess> access;
    char community[33] = {};
};

// A GETNEXT walk of one table: keeps the index values, stops when the
// device leaves the table, when a row does not come after the one before
// it, or after MaxWalkRows() rows.
class TableWalk {
public:
    explicit TableWalk(uint32_t indexCount);
    int32_t index[2] = {0, 0};
    // Takes the result of one GETNEXT; true when it gave a new row.
    bool Next(int rc);
    uint32_t rows() const { return rows_; }
    // Result that ended the walk: 2 for a normal end (the device left the
    // table, a row that did not advance, or the row cap).
    int last() const { return last_; }
    // Throws when the walk read no row and ended with a failure.
    void RequireEnd() const;
    // Throws when the walk ended with a failure, also after rows: rows read
    // before the device stopped answering are not its whole table.
    void RequireWholeTable() const;

private:
    uint32_t indexCount_;
    uint32_t previous_[2] = {0, 0};
    uint32_t rows_ = 0;
    uint32_t cap_;
    int last_ = 0;
};

// Copies at most size - 1 bytes of a value and terminates it (the rest of
// the field is zero).
void CopyText(char* field, size_t size, const uint8_t* value, uint32_t length);

// Ends a fill: rows read, capacity in *rowCount. A walk that ended with a
// failure (last other than 2) fails the fill, also after rows were read.
int EndFill(const void* rows, size_t rowSize, size_t rowCount, int last, uint32_t* capacity, unsigned char* out);

}  // namespace ztbd
