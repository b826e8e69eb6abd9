// Address texts and name truncation of the driver manager.
#pragma once

#include "rx/wintypes.h"

// "%d.%d.%d.%d" of the four bytes of address (network byte order); out
// holds at least 16 bytes.
void FormatIPv4(DWORD address, char* out);
// The dotted text in network byte order; INADDR_NONE (0xFFFFFFFF) when it
// does not parse (the text is taken in the ANSI code page, at most 100 bytes).
DWORD InetAddrW(const WCHAR* text);
// A new text (malloc'ed) whose ANSI form is at most maxBytes bytes: cut at
// a character boundary, trailing blanks removed. A text with a character
// that has no ANSI form comes back unchanged. Null for a null text.
WCHAR* TruncateToBytes(const WCHAR* text, int maxBytes);
// 1 when an HTTP GET of the URL (http or https, naming a resource other than
// "/") answers status 200; 0 otherwise. https peers must pass the
// certificate check.
int ProbeHttpUrl(const char* url);

// The first IPv4 address of this computer's host name as dotted text into
// out (size at least 16 bytes); 1 on success, 0 on a socket error.
int GetHostAddr(char* out, int size);
// Adds a lasting route to destination/mask through gateway out of the
// interface that has interfaceAddress (dotted texts), with metric as its
// priority: a direct route of that interface. The destination must be the
// network address of the mask and the gateway in the interface's subnet.
// 1 on success; 0 on bad texts, an unknown interface, or a refusal of the
// system (no right to change routes).
int AddIpRoute(const WCHAR* destination, const WCHAR* mask, const WCHAR* gateway, const WCHAR* interfaceAddress,
               DWORD metric);
// The Auto-IP route: 169.254.0.0/16 out of the interface of this computer's
// host address (GetHostAddr), metric 1. 1 on success.
int SetAutoIPRoute();

// The installed port monitors: a null-ended array of wide names (each
// malloc'ed, the array too); their number, 0 with a null list on failure.
int GetMonitorNames(WCHAR*** names);
void FreeMonitorNames(WCHAR** names);

// The environment of an OS code's drivers: "Windows 4.0" for 9x codes (bit
// 0x1), "Windows x64" or "Windows NT x86" for NT codes (bit 0x100, x64 with
// bit 0x800000); false for any other code (the local environment is meant).
bool GetDriverEnvironment(DWORD oscode, const WCHAR** environment);
// The printer drivers installed for an OS code's environment, listed once
// and cached per OS code: their number (the array stays the cache's); 0 when
// there are none, -1 when the listing fails.
int EnumDriverNames(DWORD oscode, WCHAR*** names);
// Frees every cached listing; the driver manager does so when it goes.
void FreeDriverNameCache();

class DrvMang;
struct PRINTERENTRY;

// The printer record of a typed address: a share ("\\server\queue"), an
// existing port, or a network device (IPv4, IPv6 or host name) probed by
// SNMP. *status: 0 resolved (or no probe needed), -1 nothing resolved or a
// network record without an SNMP answer, -2 a device whose sysObjectID the
// Driver.ini does not search. A new record (delete it) or null.
// http and https URLs are not probed yet: null, -1.
PRINTERENTRY* ResolvePrinterAddress(DrvMang* manager, const WCHAR* text, int* status);
