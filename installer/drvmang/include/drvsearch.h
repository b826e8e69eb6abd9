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

struct DRVINI_DATA;
struct PRINTERENTRY;
class DrvMang;

// 1 when a printer of a driver of ini already serves the device of
// entries[index] (its kind, the device address text for network kinds);
// the printer's name is then copied into *slot when slot is given. Kinds
// other than USB count a printer only once over the entries before index.
// monitorKind: the setup's port monitor (0 peer-to-peer, 1 OSTREL), which
// decides the port kind of a network printer on 9x and NT 4.0.
// p2pFile: the 9x peer-to-peer port information file, or null.
BYTE IsInstalled(const DRVINI_DATA* ini, int monitorKind, int kind, const WCHAR* address, const PRINTERENTRY* entries,
                 int index, WCHAR** slot, const char* p2pFile = nullptr);

// The USB search worker's body: lists the USB printers that the Driver.ini
// names and sends them to the manager's search window; 0.
DWORD threadSrchUSB(DrvMang* manager);
// The network search: the devices answering the broadcast (to the other
// subnet when that search is enabled) whose sysObjectID Driver.ini searches,
// once per device and address, to the search window.
DWORD threadSrchSNMP(DrvMang* manager);
