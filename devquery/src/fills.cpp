// Table fill workers and the conversions they use.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "query.h"

namespace ztbd {
namespace {

// Reads printer tables over SNMP and turns their rows into the fixed records of ruvaqbc.h. Each
// fill worker opens a WorkerFrame for the target, asks for one row after another while a TableWalk
// keeps the index, and gathers records in a vector. Only after the walk are they handed to EndFill
// with the caller's row count and buffer. The tray workers first walk a standard printer table to
// work out levels, then join these to the trays of a second table; the options worker adds rows
// for device functions.
constexpr int INT = SNMPACCESS_TYPE_INTEGER;
constexpr int STR = SNMPACCESS_TYPE_OCTETSTRING;
constexpr SNMP_OPCODE NEXT = SNMP_OPCODE_GETNEXT;
constexpr int kLevelSlots = 100;  // tray indexes 0 to 99

const DEVQUERYTARGET& Target(const void* target) { return *static_cast<const DEVQUERYTARGET*>(target); }

// Passes the body's result through and turns an exception, such as a failed allocation while the
// list grows, into -1, so none reaches the caller.
template <class F>
int Guarded(F body) {
    try {
        return body();
    } catch (...) {
        return -1;
    }
}

// Hands over the status the walk ended with along with the rows.
template <class Row>
int End(const std::vector<Row>& rows, const TableWalk& w, uint32_t* capacity, unsigned char* out) {
    return EndFill(rows.data(), sizeof(Row), rows.size(), w.last(), capacity, out);
}

// A text of a fixed size read by SNMPQuery.
template <size_t N>
struct Text {
    uint8_t bytes[N];
    uint32_t length;
    Text() { Reset(); }
    // Needed before each row: length is the room offered to the request and afterwards the length
    // of the text received. Clearing the bytes keeps the end of a longer earlier text from
    // showing. A text of N bytes leaves no room for a NUL, so readers must go by length.
    void Reset() {
        std::memset(bytes, 0, N);
        length = N;
    }
};

// Gives the paperLevel codes. The negative levels are the Printer MIB's special values; -3 means
// that some paper remains, hence 4. With max 500, level 50 gives 3 (500 / 10 = 50) and 51 gives 4.
// Below a max of 10 the division yields 0, so no positive level counts as low.
uint16_t InputLevel(int32_t level, int32_t max) {
    if (level == -3) return 4;
    if (level == -2 || level == -1) return 1;
    // Tested before max, so an empty tray is reported even when its capacity is unknown.
    if (level == 0) return 2;
    if (max == -2) return 1;
    if (level == max) return 4;
    if (level <= max / 10) return 3;
    return 4;
}

// Works from the room left, not from the sheets held, so the scale runs backwards. With max 250,
// remaining 250 gives 2 (empty), 100 gives 3 and 0 gives 5 (full).
uint32_t OutputLevel(int32_t remaining, int32_t max) {
    if (remaining == -3) return 3;
    if (remaining == -2) return 1;
    if (remaining == 0) return 5;
    if (max == -2) return 1;
    if (remaining == max) return 2;
    return 3;
}

// The index comes from the device, so both ends are checked before it is used on a levels array.
bool InLevelTable(int32_t index) { return index >= 0 && index < kLevelSlots; }

}  // namespace

// Turns an SNMP DateAndTime of 8 or 11 octets into digits. The octets 7, 232, 3, 5, 14, 30, 0, 5
// give year 7 * 256 + 232 = 2024 and the text "202403051430005"; with '+', 2, 0 behind them,
// "+0200" is added. out64 must have room for 64 bytes and is zeroed first, so the text is always
// terminated.
bool formatDateAndTime(const uint8_t* octets, uint32_t length, char* out64) {
    std::memset(out64, 0, 64);
    // Octets are read as signed, so values from 128 up turn negative and fail the range checks.
    // The year's low octet is read unsigned instead: 232 would otherwise count as -24.
    auto s = [&](uint32_t i) { return static_cast<int>(static_cast<int8_t>(octets[i])); };
    // The null test comes first, and no octet is read unless this holds.
    bool valid = octets && (length == 8 || length == 11);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, deci = 0;
    if (valid) {
        year = s(0) * 256 + octets[1];
        month = s(2), day = s(3), hour = s(4), minute = s(5), second = s(6), deci = s(7);
        // Second 60 is let through for leap seconds.
        valid = year >= 0 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 && hour <= 23 &&
                minute >= 0 && minute <= 59 && second >= 0 && second <= 60 && deci >= 0 && deci <= 9;
        // Two octets can give years up to 32767; the cap keeps the year at four digits and the
        // text at its fixed width.
        if (year > 9999) year = 9999;
    }
    if (!valid) {
        // An invalid date becomes fifteen zeros, the same width as a valid one without an offset.
        std::memcpy(out64, "000000000000000", 15);
        return false;
    }
    // An offset with a bad sign or range is only left off; the date itself is kept and the result
    // is still true.
    if (length == 11 && (octets[8] == '+' || octets[8] == '-') && s(9) >= 0 && s(9) <= 11 && s(10) >= 0 &&
        s(10) <= 59) {
        char direction[2] = {static_cast<char>(octets[8]), 0};
        std::snprintf(out64, 64, "%04d%02d%02d%02d%02d%02d%1d%.1s%02d%02d", year, month, day, hour, minute, second,
                      deci, direction, s(9), s(10));
    } else {
        std::snprintf(out64, 64, "%04d%02d%02d%02d%02d%02d%1d", year, month, day, hour, minute, second, deci);
    }
    return true;
}

int iFillMemory(const void* target, uint32_t* rows, uint32_t*, unsigned char* out) {
    return Guarded([&] {
        // Looked up by the whole text, case included: "RAM" gives 2, while "ram" or an unlisted
        // text gives 1.
        const std::map<std::string, uint32_t> MemoryKindTable = {
            {"RAM", 2},          {"HDD", 3},
            {"NVRAM", 4},        {"Copy RAM", 5},
            {"Printer RAM", 6},  {"Copy Hard Disk", 7},
            {"Printer Hard Disk", 8}, {"Copy NVRAM", 9},
            {"Printer NVRAM", 10}, {"Body RAM", 11},
            {"Controller RAM", 12}, {"Body Hard Disk", 13},
            {"Controller Hard Disk", 14}, {"Body NVRAM", 15},
            {"Controller NVRAM", 16},
        };
        WorkerFrame f(Target(target));
        TableWalk w(1);
        std::vector<BDCMEMORY> list;
        Text<256> descr;
        int32_t size = 0;
        // After the OID come the number of index parts with a type and pointer for each, then for
        // each column its number, type and pointer. Text columns take the length before the bytes.
        // The pointers must keep this order.
        while (w.Next(f.Ask(NEXT, kOidHrStorageEntry, 1, INT, &w.index[0], 3, STR, &descr.length, descr.bytes, 5, INT,
                            &size))) {
            auto it = MemoryKindTable.find(std::string(reinterpret_cast<char*>(descr.bytes), descr.length));
            // The size is kept as reported, in the storage entry's allocation units rather than
            // bytes.
            list.push_back({1, static_cast<uint32_t>(size), it == MemoryKindTable.end() ? 1u : it->second});
            descr.Reset();
        }
        return End(list, w, rows, out);
    });
}

int iFillFirmware(const void* target, uint32_t* rows, uint32_t*, unsigned char* out) {
    return Guarded([&] {
        WorkerFrame f(Target(target));
        TableWalk w(1);
        std::vector<BDCFIRMWARE> list;
        Text<64> c2, c3;
        while (w.Next(f.Ask(NEXT, kOidFirmware, 1, INT, &w.index[0], 2, STR, &c2.length, c2.bytes, 3, STR, &c3.length,
                            c3.bytes))) {
            // The braces zero the record, which keeps unused parts of the caller's buffer free of
            // stray bytes.
            BDCFIRMWARE r{};
            r.version = 1;
            CopyText(r.column2, sizeof r.column2, c2.bytes, c2.length);
            CopyText(r.column3, sizeof r.column3, c3.bytes, c3.length);
            list.push_back(r);
            c2.Reset();
            c3.Reset();
        }
        return End(list, w, rows, out);
    });
}

int iFillOptions(const void* target, uint32_t* rows, uint32_t*, unsigned char* out) {
    // The position matches that of the digit in FunctionDigits. The last six share one name, so a
    // device can yield several equal rows.
    static const char* const kFunctionNames[10] = {
        "Bdc_Function_Print", "Bdc_Function_Copy",  "Bdc_Function_Scan",  "Bdc_Function_Fax",
        "Bdc_Function_Other", "Bdc_Function_Other", "Bdc_Function_Other", "Bdc_Function_Other",
        "Bdc_Function_Other", "Bdc_Function_Other",
    };
    return Guarded([&] {
        WorkerFrame f(Target(target));
        TableWalk w(1);
        std::vector<BDCOPTION> list;
        Text<64> name;
        int32_t code = 0;
        while (w.Next(f.Ask(NEXT, kOidOptions, 1, INT, &w.index[0], 2, INT, &code, 3, STR, &name.length, name.bytes))) {
            BDCOPTION r{};
            r.version = 1;
            r.code = static_cast<uint32_t>(code);
            CopyText(r.name, sizeof r.name, name.bytes, name.length);
            list.push_back(r);
            name.Reset();
        }
        // The walk has to be complete here: the function rows go behind the table's rows, and
        // EndFill below is told of a finished table whatever w.last() says.
        w.RequireWholeTable();
        int32_t digits[10];
        FunctionDigits(f, digits);
        for (int i = 0; i < 10; ++i) {
            // Only a digit of 1 adds a row; digits 1, 1 and then zeros add the print and copy
            // rows, both with code 1000.
            if (digits[i] != 1) continue;
            BDCOPTION r{};
            r.version = 1;
            r.code = BDC_FUNCTION_CODE;
            CopyText(r.name, sizeof r.name, reinterpret_cast<const uint8_t*>(kFunctionNames[i]),
                     static_cast<uint32_t>(std::strlen(kFunctionNames[i])));
            list.push_back(r);
        }
        return EndFill(list.data(), sizeof(BDCOPTION), list.size(), SNMPACCESS_ENDOFTABLE, rows, out);
    });
}

int iFillInputTrays(const void* target, uint32_t* rows, uint32_t*, unsigned char* out) {
    return Guarded([&] {
        WorkerFrame f(Target(target));
        // Zero means no level and stays for trays the standard table does not list.
        uint16_t levels[kLevelSlots] = {};
        TableWalk standard(2);
        int32_t max = 0, level = 0;
        // The index has two parts, device and tray, but levels are kept by the tray part alone.
        // Columns 9 and 10 are capacity and current level.
        while (standard.Next(f.Ask(NEXT, kOidPrtInputEntry, 2, INT, &standard.index[0], INT, &standard.index[1], 9,
                                   INT, &max, 10, INT, &level))) {
            // prtInputIndex beyond the table of levels: no level is kept.
            if (InLevelTable(standard.index[1])) levels[standard.index[1]] = InputLevel(level, max);
        }
        // The levels must be complete before the second walk looks them up.
        standard.RequireWholeTable();
        TableWalk w(1);
        std::vector<BDCINPUTTRAY> list;
        Text<64> c3;
        int32_t c1 = 0, c2 = 0, c7 = 0, c8 = 0, c11 = 0;
        while (w.Next(f.Ask(NEXT, kOidInputTrays, 1, INT, &w.index[0], 1, INT, &c1, 2, INT, &c2, 3, STR, &c3.length,
                            c3.bytes, 7, INT, &c7, 8, INT, &c8, 11, INT, &c11))) {
            BDCINPUTTRAY r{};
            r.version = 1;
            r.column1 = static_cast<uint32_t>(c1);
            r.column7 = static_cast<uint32_t>(c7);
            r.column8 = static_cast<uint16_t>(c8);
            r.column11 = static_cast<uint32_t>(c11);
            // Column 2 links the tray to the standard table: a value of 3 takes levels[3], and one
            // outside 0 to 99 gives 0.
            r.paperLevel = InLevelTable(c2) ? levels[c2] : 0;
            CopyText(r.column3, sizeof r.column3, c3.bytes, c3.length);
            list.push_back(r);
            c3.Reset();
        }
        return End(list, w, rows, out);
    });
}

int iFillOutputTrays(const void* target, uint32_t* rows, uint32_t*, unsigned char* out) {
    return Guarded([&] {
        WorkerFrame f(Target(target));
        uint32_t levels[kLevelSlots] = {};
        TableWalk standard(2);
        int32_t max = 0, remaining = 0;
        // Columns 4 and 5 are the capacity and the room still left, which is what OutputLevel
        // expects.
        while (standard.Next(f.Ask(NEXT, kOidPrtOutputEntry, 2, INT, &standard.index[0], INT, &standard.index[1], 4,
                                   INT, &max, 5, INT, &remaining))) {
            if (InLevelTable(standard.index[1])) levels[standard.index[1]] = OutputLevel(remaining, max);
        }
        standard.RequireWholeTable();
        TableWalk w(1);
        std::vector<BDCOUTPUTTRAY> list;
        Text<32> c3, c4;
        int32_t c1 = 0, c2 = 0, c5 = 0;
        while (w.Next(f.Ask(NEXT, kOidOutputTrays, 1, INT, &w.index[0], 1, INT, &c1, 2, INT, &c2, 3, STR, &c3.length,
                            c3.bytes, 4, STR, &c4.length, c4.bytes, 5, INT, &c5))) {
            BDCOUTPUTTRAY r{};
            r.version = 1;
            r.column1 = static_cast<uint32_t>(c1);
            r.column5 = static_cast<uint32_t>(c5);
            r.fillLevel = InLevelTable(c2) ? levels[c2] : 0;
            // Column 4 is the name unless it is a lone "-", when column 3 takes its place.
            const bool dash = c4.length == 1 && c4.bytes[0] == '-';
            // A reference into c3 or c4, so the name must be copied before the resets below.
            const Text<32>& name = dash ? c3 : c4;
            CopyText(r.name, sizeof r.name, name.bytes, name.length);  // at most 32 bytes
            list.push_back(r);
            c3.Reset();
            c4.Reset();
        }
        return End(list, w, rows, out);
    });
}

int iFillFinishers(const void* target, uint32_t* rows, uint32_t*, unsigned char* out) {
    return Guarded([&] {
        WorkerFrame f(Target(target));
        TableWalk w(1);
        std::vector<BDCFINISHER> list;
        Text<128> c2;
        int32_t c1 = 0, c3 = 0;
        while (w.Next(f.Ask(NEXT, kOidFinishers, 1, INT, &w.index[0], 1, INT, &c1, 2, STR, &c2.length, c2.bytes, 3,
                            INT, &c3))) {
            BDCFINISHER r{};
            r.version = 1;
            r.column1 = static_cast<uint32_t>(c1);
            CopyText(r.column2, sizeof r.column2, c2.bytes, c2.length);
            r.flags = static_cast<uint32_t>(c3);
            list.push_back(r);
            c2.Reset();
        }
        return End(list, w, rows, out);
    });
}

int iFillJobHistory(const void* target, uint32_t* rows, uint32_t*, unsigned char* out) {
    return Guarded([&] {
        WorkerFrame f(Target(target));
        TableWalk w(2);
        std::vector<BDCJOBHISTORY> list;
        Text<32> c17;
        Text<128> c5, c10, c12, c16;
        Text<64> c6, c7, c9;
        int32_t c4 = 0, c3 = 0, c8 = 0, c11 = 0, c13 = 0, c14 = 0, c15 = 0;
        // This table also has a two-part index, and both parts must be passed for the walk to move
        // on. The columns start with 17, not in rising order; what counts is that each number
        // stands before its own variables.
        while (w.Next(f.Ask(NEXT, kOidJobHistory, 2, INT, &w.index[0], INT, &w.index[1],  //
                            17, STR, &c17.length, c17.bytes, 4, INT, &c4, 3, INT, &c3,          //
                            5, STR, &c5.length, c5.bytes, 6, STR, &c6.length, c6.bytes,         //
                            7, STR, &c7.length, c7.bytes, 8, INT, &c8, 9, STR, &c9.length, c9.bytes,  //
                            10, STR, &c10.length, c10.bytes, 11, INT, &c11,                   //
                            12, STR, &c12.length, c12.bytes, 13, INT, &c13, 14, INT, &c14,      //
                            15, INT, &c15, 16, STR, &c16.length, c16.bytes))) {
            BDCJOBHISTORY r{};
            r.version = 1;
            CopyText(r.column17, sizeof r.column17, c17.bytes, c17.length);
            r.column4 = static_cast<uint32_t>(c4);
            r.column3 = static_cast<uint32_t>(c3);
            CopyText(r.column5, sizeof r.column5, c5.bytes, c5.length);
            // The result is not looked at: a job with an unreadable date keeps its row and shows
            // zeros in this field.
            formatDateAndTime(c6.bytes, c6.length, r.column6);
            formatDateAndTime(c7.bytes, c7.length, r.column7);
            r.column8 = static_cast<uint32_t>(c8);
            CopyText(r.column9, sizeof r.column9, c9.bytes, c9.length);
            CopyText(r.column10, sizeof r.column10, c10.bytes, c10.length);
            r.column11 = static_cast<uint32_t>(c11);
            CopyText(r.column12, sizeof r.column12, c12.bytes, c12.length);
            r.column13 = static_cast<uint32_t>(c13);
            r.column14 = static_cast<uint32_t>(c14);
            r.column15 = static_cast<uint32_t>(c15);
            CopyText(r.column16, sizeof r.column16, c16.bytes, c16.length);
            list.push_back(r);
            // Grouped by size because each size of Text is a type of its own and one such list can
            // hold only one type.
            for (auto* t : {&c5, &c10, &c12, &c16}) t->Reset();
            for (auto* t : {&c6, &c7, &c9}) t->Reset();
            c17.Reset();
        }
        return End(list, w, rows, out);
    });
}

}  // namespace ztbd
