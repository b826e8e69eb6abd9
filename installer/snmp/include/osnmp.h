// The installer's SNMP engine: SNMPv1 records and their BER codec, object
// identifier helpers, and the single session with its UDP transport.
//
// Every operation returns 0 or a non-negative count on success and a small
// negative code on failure; nothing is thrown.
//
// Codec codes:
//   -1  a received OBJECT IDENTIFIER has more than 30 sub-identifiers
//   -4  unsupported: PDU type above 4 when encoding, a received Trap, an
//       unknown binding type code, a number longer than it may be, a length
//       of more than 4 octets, a tag number too large, an IpAddress whose
//       length is not 4
//   -8  no message record given
//   -9  no room: the message or a part of it exceeds its work area or the
//       caller's room; a received community longer than 32 octets or a
//       value longer than its target
//   -11 malformed: wrong tag, a length or content that runs past the
//       datagram, a datagram size different from the outer SEQUENCE, a PDU
//       tag without its context and constructed bits, PDU type above 4
// Session codes: see OSnmpOpen and the functions below.
#pragma once

#include "rx/winsock2.h"
#include "rx/wintypes.h"

#define OSNMP_MAX_SUBIDS 31      // sub-identifiers an SNMPOID holds
#define OSNMP_MAX_RECV_SUBIDS 30 // sub-identifiers accepted in a datagram
#define OSNMP_MAX_VARBINDS 32    // bindings per message
#define OSNMP_COMMUNITY_MAX 32   // community octets sent and accepted
#define OSNMP_VALUE_SIZE 64      // standard value area of a binding
#define OSNMP_DATAGRAM_MAX 4096  // largest datagram sent or received

// PDU types.
#define SNMP_PDU_GET 0
#define SNMP_PDU_GETNEXT 1
#define SNMP_PDU_RESPONSE 2
#define SNMP_PDU_SET 3
#define SNMP_PDU_TRAP 4

// Value type codes of a binding.
#define SNMP_TYPE_INTEGER 0x1001u
#define SNMP_TYPE_OCTETSTRING 0x1002u
#define SNMP_TYPE_OID 0x1003u
#define SNMP_TYPE_NULL 0x1004u
#define SNMP_TYPE_IPADDRESS 0x2001u
#define SNMP_TYPE_COUNTER 0x2002u
#define SNMP_TYPE_GAUGE 0x2003u
#define SNMP_TYPE_TIMETICKS 0x2004u
#define SNMP_TYPE_OTHER 0xFFFFFFFFu  // any other tag: no value

// Session modes.
#define OSNMP_MODE_AGENT 1
#define OSNMP_MODE_MANAGER 2

// Stop values of the receive loop used by the searches and queries.
#define OSNMP_STOP_FINISHED 1
#define OSNMP_STOP_ABANDONED 2
#define OSNMP_STOP_NEXTSTEP 99

// An object identifier. Sub-identifiers are 32 bits wide; those beyond the
// count hold 0.
struct SNMPOID {
    USHORT count;
    DWORD ids[OSNMP_MAX_SUBIDS];
};

// One variable binding, allocated on the heap with `extra` value octets
// after the standard area. The value area holds: INTEGER, Counter, Gauge,
// TimeTicks a 32-bit number; OCTET STRING a 16-bit length then the octets
// (then a zero octet when there is room); OBJECT IDENTIFIER an SNMPOID
// (which needs OSNMP_OID_VALUE_EXTRA extra octets); IpAddress 4 octets in
// network order; NULL and other types nothing.
struct SNMPVARBIND {
    LONG extra;
    SNMPOID name;
    DWORD type;
    DWORD access;  // agent side: bit 0 readable, bit 1 writable
    BYTE value[OSNMP_VALUE_SIZE];
};
#define OSNMP_OID_VALUE_EXTRA (static_cast<int>(sizeof(SNMPOID)) - OSNMP_VALUE_SIZE)

struct SNMPVARBINDLIST {
    DWORD count;
    SNMPVARBIND* list[OSNMP_MAX_VARBINDS];
};

struct SNMPPDU {
    LONG requestId;
    LONG errorStatus;
    LONG errorIndex;
    SNMPVARBINDLIST bindings;
};

struct SNMPTRAPPDU {
    SNMPOID enterprise;
    BYTE agentAddress[6];  // 4 octets in network order used
    LONG genericTrap;
    LONG specificTrap;
    DWORD timeStamp;  // hundredths of a second
    SNMPVARBINDLIST bindings;
};

// One message. It holds no pointer other than those of its binding list,
// whose bindings belong to it.
struct SNMPMSG {
    DWORD pduType;
    DWORD version;  // 0 SNMPv1, 1 SNMPv2c
    USHORT communityLength;
    char community[OSNMP_COMMUNITY_MAX];  // not terminated when 32 long
    union {
        SNMPPDU pdu;        // PDU types 0 to 3
        SNMPTRAPPDU trap;  // PDU type 4
    };
};

// ---- codec -----------------------------------------------------------------

// Encodes a message. `length` in: the room of `output`; out: the octets
// written (or, with no output, the octets the message needs). 0, -4, -9.
int OSnmpEncodeMessage(const SNMPMSG* message, BYTE* output, int* length);
// Decodes one datagram into `message` (whose bindings it allocates).
// 0, -1, -4, -8, -9, -11; on failure the message holds no bindings.
int OSnmpDecodeMessage(SNMPMSG* message, const BYTE* datagram, int size);
// The head of a message of which only the first `size` octets are at hand
// (a datagram larger than the receive buffer): its PDU type, version,
// community, request-id, error-status and error-index into `head` (which
// holds no bindings), and in `declared` the octets the whole message says
// it has, its outer header included. 0, -4, -8, -9, -11.
int OSnmpDecodeHead(SNMPMSG* head, DWORD* declared, const BYTE* octets, int size);
// The SEQUENCE of one binding; its length or a negative code.
int OSnmpEncodeVarbind(const SNMPVARBIND* binding, BYTE* output, int room);
// The PDU body after the PDU tag and length: request-id, error-status,
// error-index and at most `count` (up to 32) bindings, into `body`. The
// octets read or a negative code; on failure `body` holds no bindings.
int OSnmpDecodePdu(SNMPPDU* body, int count, const BYTE* octets, int size);

// A new zeroed binding with at least `size` extra value octets; with a
// template, a copy of it (extra octets included). Null when out of memory.
SNMPVARBIND* OSnmpNewVarbind(int size, const SNMPVARBIND* templ);
void OSnmpFreeVarbinds(SNMPVARBINDLIST* list);
void OSnmpRemoveVarbind(SNMPVARBINDLIST* list, int index);
// Fills `target` (whose bindings are not released) with copies of the
// bindings of `source`, each with 1000 extra octets. The count or -9.
int OSnmpCopyVarbinds(SNMPVARBINDLIST* target, const SNMPVARBINDLIST* source);
// A copy of a whole message with its own copies of the bindings. 0 or -9.
int OSnmpCopyMessage(SNMPMSG* target, const SNMPMSG* source);
// The binding list of a message (the Trap's for a Trap).
SNMPVARBINDLIST* OSnmpMessageVarbinds(SNMPMSG* message);

// ---- object identifiers ----------------------------------------------------

void OSnmpOidCopy(SNMPOID* target, const SNMPOID* source);
// The new count, or -1 (target unchanged) when the result would exceed 31.
int OSnmpOidAppend(SNMPOID* target, const SNMPOID* source);
// Copies the first n (at most 31) sub-identifiers; returns n.
int OSnmpOidCopyN(SNMPOID* target, const SNMPOID* source, int n);
// Sets every sub-identifier from `start` to the 31st to `value`.
void OSnmpOidFill(int start, DWORD value, SNMPOID* oid);
// Difference of the first unequal pair; when one is a prefix of the other,
// the first further sub-identifier of the longer one (negated when b is
// longer), so sysName and sysName.0 compare equal. Clamped to the int range.
int OSnmpOidCompare(const SNMPOID* a, const SNMPOID* b);
int OSnmpOidCompareN(const SNMPOID* a, const SNMPOID* b, int n);
// Reads "1.3.6.1.2.1.1.5" (an optional leading dot); 0 or -1.
int OSnmpOidFromText(SNMPOID* oid, const char* text);

// ---- session and transport -------------------------------------------------

// The receive callback: (session, message, answer list or null, peer
// address or null, user pointer, user value). Called with the session
// lock held: for the first GetResponse from one address to a pending
// request, for every request that expires (the copy of the request, no
// address), and on the agent side for a resolved request (its non-zero
// result becomes the answer's error-status).
using OSNMPCALLBACK = int (*)(int session, SNMPMSG* message, SNMPVARBINDLIST* answer, const sockaddr* peer,
                              void* user, LONG_PTR value);

// Opens the session (index 0) on an open UDP socket, or with -AF_INET or
// -AF_INET6 (or -23, the Windows number) on a new one bound to port 161.
// 0, -1 when already open, the code of OSnmpBindSocket, -8 for another
// negative socket. Mode & 3; 0 means manager.
int OSnmpOpen(LONG_PTR socket, int mode);
void OSnmpClose(int session, int closeSocket);
// Sends a request with a new request-id (written into the message) and, in
// manager mode, registers it for `timeout` milliseconds. The octets sent,
// -2, -8 (family), -12 (send failed) or a codec code.
int OSnmpSendEx(int session, SNMPMSG* message, const sockaddr* destination, int timeout);
// The same for a request to a group of agents (the broadcast address of any
// subnet, a multicast address): answers are taken from every address, once
// each. OSnmpSendEx tells a group only by the address (multicast, one ending
// in .255, a broadcast address of this host's networks), so a directed
// broadcast of a subnet smaller than /24 must be sent with this call.
int OSnmpSendGroupEx(int session, SNMPMSG* message, const sockaddr* destination, int timeout);
// Encodes and sends a message unchanged (agent answers). 0 or a code.
int OSnmpSend(int session, const SNMPMSG* message, const sockaddr* destination);
// Runs until the stop value becomes non-zero or the session closes; the
// stop value, or a negative code.
int OSnmpRecvLoop(int session, OSNMPCALLBACK callback, void* user, LONG_PTR value);
void OSnmpStop(int session, int value);
// Decodes and dispatches one datagram. With `copy` the decoded message is
// copied there (its bindings then belong to the caller).
int OSnmpReceived(int session, SNMPMSG* copy, const BYTE* datagram, int size, OSNMPCALLBACK callback,
                  const sockaddr* peer, void* user, LONG_PTR value);
// An answer the receive loop could not read: a datagram larger than its
// buffer (OSNMP_DATAGRAM_MAX octets), which is dropped, whose head is a
// GetResponse to a request still pending from an address that was asked.
struct OSNMPUNREAD {
    sockaddr_in6 peer;  // an IPv4 address in its first 16 octets
    LONG requestId;
    DWORD octets;  // the octets its message declares, its outer header included
};
// Copies up to `room` of the session's unread answers (one per request and
// address, oldest first) to `out` and returns how many there are; -2 for a
// bad session. The list starts empty when the session opens.
int OSnmpUnreadAnswers(int session, OSNMPUNREAD* out, int room);
// The session's socket; -2 for a bad session, -1 when it has none.
LONG_PTR OSnmpGetSocket(int session);
// sendto with the length of the family's address; the octets sent, -8, -12.
int OSnmpSendTo(int session, const BYTE* octets, int size, const sockaddr* destination);
// A UDP socket of the family (AF_INET, AF_INET6 or 23) bound to `port` on
// every local address (no bind for IPv6 with a negative port); the socket,
// or -1 (IPv6 address lookup failed), -3 (no socket or bind failed), -4
// (another family).
LONG_PTR OSnmpBindSocket(int family, int port);

// The trace hook: receives the engine's trace texts; none by default.
using OSNMPTRACEHOOK = void (*)(const char* text);
void OSnmpSetTraceHook(OSNMPTRACEHOOK hook);

// ---- agent side --------------------------------------------------------------
// The local MIB that a session opened in agent mode answers from: a compiled
// table of objects in identifier order (installer/snmp/mib/agent_mib.txt),
// the agent variables and the rows of its tables. One walker, used under the
// session lock.

// Walker results.
#define OSNMP_MIB_NOT_VALUE (-1)   // not a value-bearing instance
#define OSNMP_MIB_NOT_FOUND (-2)
#define OSNMP_MIB_END (-3)
// Last-error codes of the walker.
#define OSNMP_MIBERR_KEY_TYPE 1101      // index type not 1 to 4, encoding a key
#define OSNMP_MIBERR_KEY_SHORT 1102     // index shorter than the key needs
#define OSNMP_MIBERR_KEY_LONG 1103      // index longer than the key needs
#define OSNMP_MIBERR_ROW_TYPE 1111      // index type not 1 to 4, reading a row
#define OSNMP_MIBERR_ROW_LONGER 1112    // a row's key is longer than the index
#define OSNMP_MIBERR_ROW_SHORTER 1113   // a row's key is shorter than the index
#define OSNMP_MIBERR_INDEX_LONG 1114    // an index of more than 30 sub-identifiers

// Marks the session's start (sysUpTime counts from it).
void OSnmpMibStart();
// Releases every row and counted value and the agent variables' texts.
void OSnmpMibRelease();
// The walker's core step: with `start` from the first entry, else from the
// current one; with `next` the first instance at or after `name`, else only
// an exact match. 0 found, -2 not found, -3 end of the MIB.
int MibWalker(int start, const SNMPOID* name, int next);
// Positions exactly on `name`: the value size of the instance, or < 0.
int OSnmpMibGet(const SNMPOID* name);
// Positions on the first instance at or after `name`: its value size, -3 at the end.
int OSnmpMibGetNext(const SNMPOID* name);
// Moves to the next instance; copies its identifier to `copy` when given.
int OSnmpMibNext(SNMPOID* copy);
// Copies the value of `name` (or the current instance) in its stored form:
// a number or IpAddress 4 octets; an OCTET STRING a 16-bit length and the
// octets; an OBJECT IDENTIFIER a 16-bit count and 32-bit sub-identifiers.
// At most `room` octets; the access bits into `access`. Octets copied or -1.
int OSnmpMibRead(const SNMPOID* name, int room, BYTE* value, DWORD* access);
// Writes the value of a binding (of the type of the object) into `name`; a
// column instance of a missing row creates the row in key order. Octets
// written, or -1 (not a value, a wrong type, longer than the object holds).
int OSnmpMibWrite(const SNMPOID* name, const SNMPVARBIND* value);
// Removes the row a column instance addresses; 0 or -1.
int OSnmpMibDeleteRow(const SNMPOID* name);
// The walker's last-error code (0, or 1101 to 1114).
int OSnmpMibLastError();
// The identifier and kind of compiled entry `index`; -1 past the end.
int OSnmpMibEntry(int index, SNMPOID* identifier);
int OSnmpMibEntryCount();

// Resolves the request's bindings into `answer` (copies named after the
// instances found). `next`: 0 GetRequest, 1 GetNextRequest, 2 SetRequest
// (a column instance of a missing row resolves, so a set can create it).
// 0, 2 (noSuchName) or 5 (genErr).
int OSnmpResolveVarbinds(SNMPVARBINDLIST* answer, const SNMPVARBINDLIST* request, int next);
// Reads the value of every binding of an answer from the MIB.
int OSnmpReadValues(SNMPVARBINDLIST* answer);
// Applies the values of a SetRequest: 0, or the error-status (3 badValue:
// wrong type or too long; 4 readOnly) with nothing written.
int OSnmpMibApplySet(const SNMPVARBINDLIST* request);
// Fills `list` with the instances under `base` (suffix appended to where the
// walk starts), in order, at most 32; the count, or 0 (list emptied) when the
// walk ran to the end of the MIB or past 32 instances.
int OSnmpWalkSubtree(const SNMPOID* base, const SNMPOID* suffix, SNMPVARBINDLIST* list);
// Replaces `index` by the index of the row after it in the column's table:
// its length, 0 when there is none.
int OSnmpNextIndex(const SNMPOID* column, SNMPOID* index);
// The agent variables: empty sysDescr, sysName, sysLocation; sysObjectID
// 1.3.6.1.4.1.32473.1.1.1.1.1.24; one row (index 1) of the address table
// with address, mask and gateway 0.0.0.0. 0, or -1 out of memory.
int OSnmpMibInitVars();
void OSnmpMibFreeVars();

// ---- settings ----------------------------------------------------------------

#define OSNMP_COMMUNITY_GET 0
#define OSNMP_COMMUNITY_SET 1
// The community for reading (GET) or writing (SET): the value of
// "GetCommunity" or "SetCommunity" in section [SNMP] of the INI file
// "snmp.ini" in the Windows folder of the state root when it is present and
// not empty, else the default "mervok" or "tandiqo". At most 32 octets are
// used. Copies it (terminated, cut to size - 1) and returns its length, or
// -1 for a bad argument.
int OSnmpReadCommunity(int which, char* buffer, int size);
// Fills a message's version (0, SNMPv1) and community for a request.
void OSnmpSetCommunity(SNMPMSG* message, int which);
// The UDP port of the agents that searches and queries ask: "AgentPort" in
// [SNMP] of snmp.ini, 161 when absent or not a port number.
int OSnmpReadAgentPort();
