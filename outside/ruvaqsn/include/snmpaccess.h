// RUVAQSN.DLL: the SNMP access library of another firm that the device
// query library creates and calls. This stand-in offers what the device
// query library needs of it: the class SNMPAccess with its constructor, its
// virtual destructor and SNMPQuery, built on the project's SNMP codec.
//
// Transport: one UDP socket per query, connected to the device, so that only
// the device's own answers are read and several queries may run at once on
// different threads. Each request is sent up to 1 + Retries times and waits
// Timeout ms for its answer. Settings, in "ruvaqsn.ini" of the Windows folder
// of the state root, section [SNMPAccess]:
//   Port     the device's SNMP port, default 161
//   Timeout  ms to wait for an answer, default 1000 (10 to 60000)
//   Retries  further sends of an unanswered request, default 1 (0 to 10)
// Requests are SNMPv1; an answer that is not a GetResponse to the request
// sent, from the device asked, is ignored.
#pragma once

#include <cstdint>

#define RUVAQSN_API __attribute__((visibility("default")))

// The device address of a query.
#pragma pack(push, 1)
struct GENADDR {
    int32_t family;         // 2: IPv4
    uint32_t address;       // IPv4 address in network byte order
    uint8_t reserved[10];   // zero
    uint8_t extension[6];   // optional extension, not used for IPv4
};
#pragma pack(pop)
static_assert(sizeof(GENADDR) == 24, "GENADDR is 24 bytes");

enum SNMP_OPCODE {
    SNMP_OPCODE_GET = 0,
    SNMP_OPCODE_GETNEXT = 1,
};

// Value types of the index parts and columns of SNMPQuery.
#define SNMPACCESS_TYPE_INTEGER 2      // followed by int32_t*
#define SNMPACCESS_TYPE_OCTETSTRING 4  // followed by uint32_t* length (in: room, out: stored) and the buffer

// Results of SNMPQuery.
#define SNMPACCESS_OK 0          // values stored
#define SNMPACCESS_ERROR 1       // the device answered with an error, or an answer that does not fit the request
#define SNMPACCESS_ENDOFTABLE 2  // GETNEXT: the next object lies outside the table
#define SNMPACCESS_NOANSWER 3    // no answer within the time-out and retries
#define SNMPACCESS_BADARGUMENT -1  // unusable arguments; nothing was sent

class RUVAQSN_API SNMPAccess {
public:
    SNMPAccess();
    SNMPAccess(const SNMPAccess&) = delete;
    SNMPAccess& operator=(const SNMPAccess&) = delete;
    virtual ~SNMPAccess();

    // One GET or GETNEXT of one row of a table.
    //   op         SNMP_OPCODE_GET or SNMP_OPCODE_GETNEXT
    //   address    the device (family 2)
    //   community  NUL-terminated, at most 32 octets
    //   size       room for the answer the caller expects (kept for the
    //              interface; answers of up to 4096 octets are read)
    //   base       the table's base identifier: a 16-bit count, then that
    //              many 16-bit sub-identifiers
    //   text       reserved, null
    //   indexCount number of index parts, 1 to 8
    // then for each index part: SNMPACCESS_TYPE_INTEGER and an int32_t*;
    // then for each column asked (at most 32): the column number, then
    // SNMPACCESS_TYPE_INTEGER and an int32_t*, or SNMPACCESS_TYPE_OCTETSTRING,
    // a uint32_t* length and the buffer; then the column number 0.
    //
    // GET reads base.column.index... of every column. GETNEXT reads the first
    // row after the given index values: they are replaced by that row's, its
    // values are stored, and the result is 0; SNMPACCESS_ENDOFTABLE when
    // the next object of the first column is not in that column. A text
    // longer than its buffer is cut to the buffer's size. A column that the
    // row lacks reads as 0 or as an empty text.
    virtual int SNMPQuery(SNMP_OPCODE op, GENADDR& address, const char* community, uint32_t size,
                          const uint16_t* base, const char* text, uint32_t indexCount, ...);

private:
    // The settings, read when the object is made.
    int port_;
    int timeoutMs_;
    int retries_;
};
