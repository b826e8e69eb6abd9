// What the search workers decide about a device: the destination code its
// font lists choose, and the port monitor a printer of an install type uses.
#pragma once

#include "rx/wintypes.h"

struct SNMPDEVINFO;

// Condition words of Setup.ini [Dest] "DestCond.<code>".
enum : int { DESTCOND_NONE = 0, DESTCOND_PCL = 1, DESTCOND_PS = 2, DESTCOND_PCLANDPS = 3, DESTCOND_PCLORPS = 4 };
int DestCondFromWord(const WCHAR* word);

// Whether the device satisfies the code's condition: a code of 0 accepts
// any device, a null device is refused. pclIds and psIds hold up to 32
// wanted ids, ended by 0.
bool CheckDestCode(const SNMPDEVINFO* device, int code, int condition, const int* pclIds, const int* psIds);
// The destination code the setup INI file's [Dest] section chooses for the
// device; 0 when none.
int GetDeviceDestCode(const WCHAR* setupIniPath, const SNMPDEVINFO* device);

// The monitor a printer of an install type uses on an OS index; null when
// the table has none.
const char* GetPortMonitorName(int osIndex, int installType);

// The IPv4 address (network order) of a dotted text, else of the host name;
// 0 or 0xFFFFFFFF when neither works.
DWORD ResolveIPv4Addr(const WCHAR* text);
