// The printers the installer found or was given, the registered messages its
// workers send, the install type of a printer, and the string helpers of the
// install library.
#pragma once

#include <cstddef>

#include "rx/wintypes.h"

class DrvMang;
struct DRIVERFROMINF;
struct DRVINI_COMP_INF;

inline constexpr int kMaxEntryDrivers = 10;

// Kinds of PRINTERENTRY.
enum : int {
    PRTKIND_USB = 1,
    PRTKIND_SNMP = 2,      // network device found by the search
    PRTKIND_SHARE = 3,     // shared printer of a print server
    PRTKIND_TYPED = 4,     // network device typed by address
    PRTKIND_IPP = 6,       // "http://"
    PRTKIND_IPPS = 7,      // "https://"
    PRTKIND_LOCALPORT = 8, // an existing local port
};

// Economy printers of a driver slot.
enum : int { ECONOMY_2IN1 = 0, ECONOMY_DUPLEX = 1, ECONOMY_DUPLEX2IN1 = 2 };

// One found or typed printer. Strings are owned (malloc'ed wide texts) and
// freed by Release; the server printer record is shared, never freed here.
struct PRINTERENTRY {
    DrvMang* owner;
    BYTE pageFlags[2];  // kept for the wizard pages
    int kind;
    BYTE installed;
    BYTE installedIPP;
    BYTE installedIPPS;
    WCHAR* displayName;
    WCHAR* baseName;
    WCHAR* shortName;
    WCHAR* printerName[kMaxEntryDrivers];
    WCHAR* economyName[kMaxEntryDrivers][3];
    WCHAR* address;
    WCHAR* installedName;
    void* serverPrinter;  // PRINTER_INFO_2 of the server, not owned
    DWORD duplexCap;      // 2 default, 1 one-sided only
    BYTE useExistingPort;
    WCHAR* deviceName;
    WCHAR* deviceDesc;
    WCHAR* deviceLocation;
    int ippLevel;  // 0 none, 1 IPP, 2 IPPS
    BYTE autoIP;
    DWORD ipv4;  // network byte order; 0 for IPv6 devices
    BYTE ipv6[16];
    BYTE pageFlag2;  // kept for the wizard pages
    BYTE added[kMaxEntryDrivers][4];  // basic, 2in1, DoubleSided, DoubleSided2in1
    struct DriverSlot {
        DRIVERFROMINF* driver;          // owned
        const DRVINI_COMP_INF* component;  // not owned
    } drivers[kMaxEntryDrivers];
    DWORD driverCount;

    PRINTERENTRY();
    ~PRINTERENTRY();
    PRINTERENTRY(const PRINTERENTRY&) = delete;
    PRINTERENTRY& operator=(const PRINTERENTRY&) = delete;

    // Frees every owned string and driver record; the entry is empty after.
    void Release();
    // Copies everything but the driver slots, the added bytes and the count.
    void CopyFrom(const PRINTERENTRY& other);
    bool IsNetwork() const { return kind == PRTKIND_SNMP || kind == PRTKIND_TYPED; }
    // Gives the device at the entry's IPv4 address a new address, mask and
    // gateway (dotted texts) by SNMP, after the Auto-IP route was added
    // (SetAutoIPRoute). 1 on success, 0 when the route or the SNMP set fails.
    int SetIPAddress(const WCHAR* newAddress, const WCHAR* mask, const WCHAR* gateway);
};

#if defined(__LP64__) || defined(_WIN64)
static_assert(sizeof(PRINTERENTRY) == 664, "PRINTERENTRY is 664 bytes on 64-bit builds");
static_assert(offsetof(PRINTERENTRY, kind) == 12);
static_assert(offsetof(PRINTERENTRY, displayName) == 24);
static_assert(offsetof(PRINTERENTRY, address) == 368);
static_assert(offsetof(PRINTERENTRY, duplexCap) == 392);
static_assert(offsetof(PRINTERENTRY, ipv4) == 432);
static_assert(offsetof(PRINTERENTRY, drivers) == 496);
static_assert(offsetof(PRINTERENTRY, driverCount) == 656);
#endif

// The chosen or found printers: owned entries in order of addition.
struct PRINTERLIST {
    int count = 0;
    PRINTERENTRY** entries = nullptr;
    DrvMang* owner = nullptr;

    PRINTERLIST() = default;
    explicit PRINTERLIST(DrvMang* o) : owner(o) {}
    ~PRINTERLIST() { Clear(); }
    PRINTERLIST(const PRINTERLIST&) = delete;
    PRINTERLIST& operator=(const PRINTERLIST&) = delete;

    // Appends a copy of entry; its index, or the count unchanged for a null
    // entry or when the list cannot grow.
    int Add(const PRINTERENTRY* entry);
    PRINTERENTRY* GetAt(int i) const { return i >= 0 && i < count ? entries[i] : nullptr; }
    int GetCount() const { return count; }
    void Clear();
    bool HasNetworkEntry() const;
};

// The worker messages, registered once per process.
struct DrvMangMessages {
    UINT srchUSB, srchSNMP, installing1, installing2, installing3, installing4, installingF;
};
// Registers the seven names on the first call; the same numbers after.
const DrvMangMessages& GetDrvMangMessages();

// The install type of an entry kind for the OS index the driver is for and
// the setup's monitor kind (0 peer-to-peer, 1 OSTREL); -1 for an invalid kind.
int GetInstallType(int kind, int osIndex, int monitorKind);

// String helpers of the install library (malloc'ed texts).
WCHAR* DupStrW(const WCHAR* s);        // null gives an empty copy
WCHAR* DupStrOrNullW(const WCHAR* s);  // null stays null
void FreeAndNull(WCHAR*& s);
const char* FindCharA(const char* s, int c);
const char* FindLastCharA(const char* s, int c);
const char* FindStrA(const char* s, const char* sub);
