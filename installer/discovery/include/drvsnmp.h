// The printer search over SNMP: one GetNextRequest for five MIB-II objects
// to a broadcast address, ff02::1, one address or a range of addresses, and
// one SNMPDEVINFO record per answering device.
//
// Every entry point holds one process-wide lock while it runs (the engine
// has a single session), so a second caller waits and then runs.
#pragma once

#include <string>
#include <vector>

#include "osnmp.h"
#include "rx/winsock2.h"
#include "rx/wintypes.h"

#pragma pack(push, 4)
struct SNMPDEVINFO {
    BYTE address[28];      // the answering socket address (IPv4 family 2, IPv6 family 23)
    WCHAR mac[64];         // "%02X:%02X:%02X:%02X:%02X:%02X" or empty
    WCHAR objectId[200];   // sysObjectID in dotted decimal
    WCHAR name[200];       // sysName (UTF-8; octets that are no UTF-8: ANSI code page, else Latin-1)
    WCHAR description[500];  // sysDescr (ANSI code page)
    WCHAR location[500];   // sysLocation (as the name)
    DWORD reserved;
    DWORD ippEnabled;
    DWORD ippsEnabled;
    DWORD duplexStatus;
    LONG pclFonts[500];
    LONG psFonts[500];
};
#pragma pack(pop)
static_assert(sizeof(SNMPDEVINFO) == 6972, "SNMPDEVINFO is 6,972 bytes");

// The settings the setup manager fills before the searches run.
struct DISCOVERYSETTINGS {
    DWORD ipMode;                            // 4, 6, 46 or 64 (default 46)
    char getCommunity[OSNMP_COMMUNITY_MAX + 1];  // empty: the engine's setting
    char setCommunity[OSNMP_COMMUNITY_MAX + 1];  // empty: the engine's setting
    WCHAR mediaFolder[260];                  // empty: the program's folder
};
// Copies the record (null restores the defaults).
void SetDiscoverySettings(const DISCOVERYSETTINGS* settings);
DISCOVERYSETTINGS GetDiscoverySettings();

// Most records one search keeps; further answers are dropped with a trace line.
#define DRVSNMP_MAX_RECORDS 4096
// Largest range DrvSNMP_SearchUC sweeps.
#define DRVSNMP_MAX_RANGE 65536

// The five discovery bindings with NULL values. 0 or -9.
int BuildDiscoveryVarbinds(SNMPVARBINDLIST* list);
// Version 0 and the get (write 0) or set (write 1) community.
void InitSnmpRequest(SNMPMSG* message, int write);
// A new zeroed record from the answer of `peer`; null out of memory.
SNMPDEVINFO* MakeSnmpDevInfo(const sockaddr* peer, const SNMPVARBINDLIST* bindings);

// Each search returns the number of records and sets *records to an array
// of them allocated with malloc (null with none); the caller frees it.
// Addresses as 32-bit numbers are in network byte order.
// DrvSNMP_SearchBC with 255.255.255.255 (the local networks) asks the
// broadcast address of each of this computer's networks
// (DrvSNMP_LocalBroadcasts), and the limited broadcast only where none has
// one; a device that two of them reach gives one record.
int DrvSNMP_SearchBC(SNMPDEVINFO** records, DWORD broadcast);
int DrvSNMP_SearchIPv4(SNMPDEVINFO** records, DWORD address);
int DrvSNMP_SearchAddr(SNMPDEVINFO** records, const sockaddr* address);
// Every address from first to last inclusive; a range of more than 65,536
// addresses gives 0 records and ERROR_INVALID_PARAMETER.
int DrvSNMP_SearchUC(SNMPDEVINFO** records, DWORD first, DWORD last);

// An answer a search could not read: a datagram larger than the
// OSNMP_DATAGRAM_MAX octets the engine receives, from a device asked.
struct DRVSNMPUNREAD {
    BYTE address[28];  // the answering socket address, as in SNMPDEVINFO
    DWORD octets;      // the octets the answer declares
};
// The answers that the last search run on this thread could not read: up to
// `room` of them to `out`; their number (0 when every answer was read).
int DrvSNMP_UnreadAnswers(DRVSNMPUNREAD* out, int room);
// The unread answers of the last search on this thread as sentences for a
// person, one each: "ADDRESS answered SNMP with N octets, more than the 4096
// octets the search reads: its answer was not read"; ADDRESS is `asked` when
// the answer came from the address asked for by that text (a host name or
// an address), else "asked (address)", or the address alone without `asked`.
// A form, when given, is the sentence in another language (the wizard's):
// its %ADDRESS%, %OCTETS% and %MAX% are filled in.
std::vector<std::string> DrvSNMP_UnreadAnswerTexts(const std::string& asked = std::string(),
                                                   const std::u16string& form = std::u16string());

// The IPv4 broadcast addresses of this computer's networks (network byte
// order): one for each address of an interface that is up and has one,
// each once, in the order of the addresses.
std::vector<DWORD> DrvSNMP_LocalBroadcasts();
// The requests of the last search on this thread that could not be sent,
// as sentences for a person, one each: "the search request to ADDRESS
// could not be sent: REASON" (the system's words, "Network is
// unreachable"). A form, when given, is the sentence in another language
// (the wizard's): its %ADDRESS% and %REASON% are filled in.
std::vector<std::string> DrvSNMP_SendFailureTexts(const std::u16string& form = std::u16string());

// ---- device queries and address setting -------------------------------------
// Each opens the engine session on a socket of its own, sends one request at
// a time to the record's address (the agent port of snmp.ini) and closes it.

// Sets the record's IPP and IPPS flags (an IPv6 record keeps both at 0).
void DrvSNMP_GetIPPStatus(SNMPDEVINFO* record);
// Fills the PCL (which 1) or PS (which 0) font table; -1 from the first row
// the device did not give. Over IPv4, and over IPv6.
void DrvSNMP_GetFontList(int which, SNMPDEVINFO* record);
void DrvSNMP_GetFontListIPv6(int which, SNMPDEVINFO* record);
// Sets the address mode (0), mask, gateway and address of the device at
// `current` (network byte order); 1 when the mode, mask and gateway were each
// accepted and the address was accepted or not answered, else 0.
int DrvSNMP_SetIPAddress(DWORD current, DWORD address, DWORD mask, DWORD gateway);
// The duplex status: 0 a duplex media path, 1 only other paths, 2 none reported.
void DrvSNMP_GetDuplexStatus(SNMPDEVINFO* record);
