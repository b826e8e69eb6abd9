// Query workers of single records and row counts.
#include <cstring>

#include "query.h"

namespace ztbd {
namespace {

// Asks the device over SNMP for single records and for the number of rows in a table. A worker
// builds a WorkerFrame from its target, reads with GET or a GETNEXT walk, and writes its answer to
// out or *rows; Guarded turns a thrown failure into -1. Count workers return the number of rows,
// so 0 means an empty table, while record workers return 0 for success. BdcWorkerTable at the end
// ties the workers to the slots by which they are called.
constexpr int INT = SNMPACCESS_TYPE_INTEGER;
constexpr int STR = SNMPACCESS_TYPE_OCTETSTRING;
constexpr SNMP_OPCODE GET = SNMP_OPCODE_GET;
constexpr SNMP_OPCODE NEXT = SNMP_OPCODE_GETNEXT;

// Valid for workers that receive a device record; iQueryCommInfo gets a host text and must not use
// this.
const DEVQUERYTARGET& Target(const void* target) { return *static_cast<const DEVQUERYTARGET*>(target); }

// Runs body and turns a thrown failure into -1.
template <class F>
int Guarded(F body) {
    // The frame is built inside body, so a host that does not resolve is caught here as well.
    try {
        return body();
    } catch (...) {
        return -1;
    }
}

// Rows of one INTEGER column of a table.
uint32_t CountRows(WorkerFrame& f, BdcOidName table, uint32_t indexCount, int column) {
    TableWalk w(indexCount);
    int32_t value = 0;
    // The arguments are type and pointer for an index part, then column, type and pointer for a
    // value; Ask adds the closing 0. The value is read but not used, since the walk just needs a
    // column to follow.
    if (indexCount == 1) {
        while (w.Next(f.Ask(NEXT, table, 1, INT, &w.index[0], column, INT, &value))) {
        }
    } else {
        while (w.Next(f.Ask(NEXT, table, 2, INT, &w.index[0], INT, &w.index[1], column, INT, &value))) {
        }
    }
    // A walk that fails before its first row throws, while one that fails later still returns the
    // rows counted so far.
    w.RequireEnd();
    return w.rows();
}

// *rows is written after the walk has succeeded, so a failed count leaves it as the caller set it.
int CountWorker(const void* target, uint32_t* rows, BdcOidName table, uint32_t indexCount) {
    return Guarded([&] {
        WorkerFrame f(Target(target));
        *rows = CountRows(f, table, indexCount, 1);
        return static_cast<int>(*rows);
    });
}

}  // namespace

// Example: 13 in base 2 gives 1, 0, 1, 1 and returns 4. The value 0 needs no digit and returns 0.
int toDigits(int32_t value, int32_t base, int maxDigits, int32_t* digits) {
    // With base 1 the division would not shrink the value and the loop would not end; base 0 would
    // divide by zero.
    if (base < 2) return -1;
    int n = 0;
    while (value != 0) {
        if (n >= maxDigits) return -1;
        digits[n++] = value % base;
        value /= base;
    }
    return n;
}

// The device function mask, split into its ten binary digits.
int FunctionDigits(WorkerFrame& f, int32_t digits[10]) {
    int32_t zero = 0, mask = 0;
    if (f.Ask(GET, kOidDeviceGroup, 1, INT, &zero, 8, INT, &mask) != SNMPACCESS_OK) throw kFailure;
    // digits is a pointer here despite its array form, so the size is spelled out. Clearing it
    // leaves zeros above the highest set bit, where toDigits writes nothing.
    std::memset(digits, 0, sizeof(int32_t) * 10);
    // Ten digits hold masks up to 1023; 1024 needs an eleventh and fails the call.
    int n = toDigits(mask, 2, 10, digits);
    if (n < 0) throw kFailure;
    return n;
}

// Finds out whether a device answers at the host, using the probe community, and then builds the
// record that later calls pass in as their device.
int iQueryCommInfo(const void* target, uint32_t*, uint32_t*, unsigned char* out) {
    return Guarded([&] {
        const char* host = static_cast<const char*>(target);
        std::string probe = ProbeCommunity();
        WorkerFrame f(host, probe.c_str());
        uint8_t value[256];
        uint32_t length = sizeof value;
        int32_t zero = 0;
        // The answer itself is not used: that the GET succeeds is the whole test. length goes in
        // as the size of the buffer.
        if (f.Ask(GET, kOidProbe, 1, INT, &zero, 1, STR, &length, value) != SNMPACCESS_OK) throw kFailure;
        BDCCOMMINFO info{};
        info.version = 1;
        info.kind = BDC_KIND_SNMP;
        // BdcGetDevCommInfo has checked that the host fits this field with its terminator, so
        // nothing is cut.
        CopyText(info.host, sizeof info.host, reinterpret_cast<const uint8_t*>(host),
                 static_cast<uint32_t>(std::strlen(host)));
        info.port = BDC_SNMP_PORT;
        std::memcpy(out, &info, sizeof info);
        return 0;
    });
}

// Both texts are required: if either GET fails the call returns -1, and out is untouched because
// the record is copied at the end.
int iQueryDevName(const void* target, uint32_t*, uint32_t*, unsigned char* out) {
    return Guarded([&] {
        WorkerFrame f(Target(target));
        uint8_t descr[256], name[256];
        uint32_t descrLength = sizeof descr, nameLength = sizeof name;
        int32_t zero = 0;
        if (f.Ask(GET, kOidSystem, 1, INT, &zero, 1, STR, &descrLength, descr) != SNMPACCESS_OK) throw kFailure;
        // The index is passed by pointer, so it is set again and the second GET asks for instance
        // 0 whatever the first call left there.
        zero = 0;
        if (f.Ask(GET, kOidDeviceName, 1, INT, &zero, 1, STR, &nameLength, name) != SNMPACCESS_OK) throw kFailure;
        BDCDEVNAME rec{};
        rec.version = 1;
        CopyText(rec.sysDescr, sizeof rec.sysDescr, descr, descrLength);
        CopyText(rec.deviceName, sizeof rec.deviceName, name, nameLength);
        std::memcpy(out, &rec, sizeof rec);
        return 0;
    });
}

int iCountMemory(const void* t, uint32_t* rows, uint32_t*, unsigned char*) {
    return CountWorker(t, rows, kOidHrStorageEntry, 1);
}
int iCountFirmware(const void* t, uint32_t* rows, uint32_t*, unsigned char*) {
    return CountWorker(t, rows, kOidFirmware, 1);
}
int iCountInputTrays(const void* t, uint32_t* rows, uint32_t*, unsigned char*) {
    return CountWorker(t, rows, kOidInputTrays, 1);
}
int iCountOutputTrays(const void* t, uint32_t* rows, uint32_t*, unsigned char*) {
    return CountWorker(t, rows, kOidOutputTrays, 1);
}
int iCountFinishers(const void* t, uint32_t* rows, uint32_t*, unsigned char*) {
    return CountWorker(t, rows, kOidFinishers, 1);
}
int iCountJobHistory(const void* t, uint32_t* rows, uint32_t*, unsigned char*) {
    int n = CountWorker(t, rows, kOidJobHistory, 2);
    if (n < 0) *rows = 0;
    return n;
}

// Options come from two sources: the rows of the option table and the functions set in the device
// mask. With 3 rows and a mask of 5, whose digits are 1, 0, 1, the result is 5. Both must be
// readable, or the call fails.
int iCountOptions(const void* target, uint32_t* rows, uint32_t*, unsigned char*) {
    return Guarded([&] {
        WorkerFrame f(Target(target));
        uint32_t n = CountRows(f, kOidOptions, 1, 1);
        int32_t digits[10];
        int count = FunctionDigits(f, digits);
        for (int i = 0; i < count; ++i) n += digits[i] == 1 ? 1 : 0;
        *rows = n;
        return static_cast<int>(n);
    });
}

// Reports whether the device has more than one media path, not how many. A table without rows is a
// failure here, even when the walk ended normally.
int iQueryMediaPaths(const void* target, uint32_t*, uint32_t*, unsigned char* out) {
    return Guarded([&] {
        WorkerFrame f(Target(target));
        TableWalk w(2);
        int32_t value = 0;
        while (w.Next(f.Ask(NEXT, kOidPrtMediaPathEntry, 2, INT, &w.index[0], INT, &w.index[1], 2, INT, &value))) {
            if (w.rows() >= 2) break;  // two are enough to know
        }
        if (w.rows() == 0) throw kFailure;
        // The second field is 1 for two or more rows and 0 for a single one.
        BDCMEDIAPATH rec{1, w.rows() >= 2 ? 1u : 0u};
        std::memcpy(out, &rec, sizeof rec);
        return 0;
    });
}

int iQueryStatus(const void* target, uint32_t*, uint32_t*, unsigned char* out) {
    auto* rec = reinterpret_cast<BDCSTATUS*>(out);
    uint32_t version = 1;
    // Written before the query, so the version is set even when the call fails. The fields are
    // copied as bytes because out may be unaligned.
    std::memcpy(&rec->version, &version, sizeof version);
    return Guarded([&] {
        WorkerFrame f(Target(target));
        TableWalk w(1);
        int32_t c1 = 0, part = 0, state = 0;
        while (w.Next(f.Ask(NEXT, kOidStatus, 1, INT, &w.index[0], 1, INT, &c1, 2, INT, &part, 3, INT, &state))) {
            // A state outside 1 to 16 is reported as 2, so 0 and 17 both become 2.
            uint32_t s = state >= 1 && state <= 16 ? static_cast<uint32_t>(state) : 2u;
            // The second column tells which field a row belongs to: 2 goes to state2, 3 to state3,
            // and other rows are skipped. If a part occurs twice, the later row wins.
            if (part == 2) std::memcpy(&rec->state2, &s, sizeof s);
            if (part == 3) std::memcpy(&rec->state3, &s, sizeof s);
        }
        if (w.rows() == 0) throw kFailure;
        return 0;
    });
}

int iQueryAlerts(const void* target, uint32_t*, uint32_t*, unsigned char* out) {
    // The caller's buffer need not be aligned: build the record here.
    BDCALERTS rec{};
    rec.version = 1;
    // Writes the fields before codes1 and then count2 up front, so after a failure the caller
    // finds a version of 1 and an empty second list instead of old contents.
    std::memcpy(out, &rec, offsetof(BDCALERTS, codes1));
    std::memcpy(out + offsetof(BDCALERTS, count2), &rec.count2, sizeof rec.count2);
    return Guarded([&] {
        WorkerFrame f(Target(target));
        TableWalk w(2);
        int32_t code = 0;
        // Column 7 is prtAlertCode (column 6 is prtAlertLocation).
        while (w.Next(f.Ask(NEXT, kOidPrtAlertEntry, 2, INT, &w.index[0], INT, &w.index[1], 7, INT, &code))) {
            uint32_t c = static_cast<uint32_t>(code);
            // The code's range picks the list: 0x0FFFFFFF goes to the first, 0x10000000 to
            // 0x1FFFFFFF to the second, and higher codes are dropped. When one list is full its
            // further codes are skipped, but the walk goes on for the other.
            if (c < 0x10000000u) {
                if (rec.count1 < BDC_ALERT_CAPACITY) rec.codes1[rec.count1++] = c;
            } else if (c < 0x20000000u) {
                if (rec.count2 < BDC_ALERT_CAPACITY) rec.codes2[rec.count2++] = c;
            }
            // Both lists full: nothing more can be reported.
            if (rec.count1 == BDC_ALERT_CAPACITY && rec.count2 == BDC_ALERT_CAPACITY) break;
        }
        // After at least one row, a walk that broke off still reports the alerts read so far.
        if (w.rows() == 0) throw kFailure;
        std::memcpy(out, &rec, sizeof rec);
        return 0;
    });
}

// Fill workers (table fills).
int iFillMemory(const void*, uint32_t*, uint32_t*, unsigned char*);
int iFillFirmware(const void*, uint32_t*, uint32_t*, unsigned char*);
int iFillOptions(const void*, uint32_t*, uint32_t*, unsigned char*);
int iFillInputTrays(const void*, uint32_t*, uint32_t*, unsigned char*);
int iFillOutputTrays(const void*, uint32_t*, uint32_t*, unsigned char*);
int iFillFinishers(const void*, uint32_t*, uint32_t*, unsigned char*);
int iFillJobHistory(const void*, uint32_t*, uint32_t*, unsigned char*);

// Indexed by BdcSlot without a check, so the entries must follow the enum exactly, each count
// worker directly before its fill worker. A missing entry would leave a null pointer in the last
// slot. The extern declaration in query.h gives this const table external linkage, so other
// sources can use it.
const BdcWorker BdcWorkerTable[kSlotCount] = {
    iQueryCommInfo,   iQueryDevName,   iCountMemory,      iFillMemory,     iCountFirmware,
    iFillFirmware,    iCountOptions,   iFillOptions,      iCountInputTrays, iFillInputTrays,
    iCountOutputTrays, iFillOutputTrays, iQueryMediaPaths, iCountFinishers, iFillFinishers,
    iQueryStatus,     iQueryAlerts,    iCountJobHistory,  iFillJobHistory,
};

}  // namespace ztbd
