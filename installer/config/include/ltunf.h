// Uninstall descriptors (".unf"): an INF-syntax file beside each driver that
// names the driver, its date and version, its driver code and what removes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rx/wintypes.h"

struct LANGINFO;

struct UNFINFO {
    char path[1024];     // full path; empty when none was found
    char version[100];   // text after the first comma of DriverVer, or "-"
    int32_t date;        // yyyymmdd; 1 when missing or malformed
    uint32_t driverCode; // destination << 16 | language
    int32_t oscode;      // the family it was read for; 0 ends an array
    int32_t updateType;  // 0, 1 or 2
};
static_assert(sizeof(UNFINFO) == 1140, "UNFINFO layout");
static_assert(offsetof(UNFINFO, date) == 1124, "UNFINFO layout");

struct UPDATEREC {
    int32_t oscode;  // 0: empty record
    const WCHAR* path;
    const WCHAR* version;
    int32_t date;
    int32_t driverCode;
};
static_assert(sizeof(UPDATEREC) == 32, "UPDATEREC layout");
static_assert(offsetof(UPDATEREC, date) == 24, "UPDATEREC layout");

// Reads one descriptor of driverName (compared without regard to case); 0
// when it is another driver's, has no DriverName, or its path does not fit
// the record whole. oscode 0: the running system's.
int LTloadUnf(const char* driverName, const char* path, UNFINFO* info, int oscode);
// "0409" or "0409-0001" (either case) to destination << 16 | language; 0 when
// unreadable.
uint32_t LTparseDriverCode(const char* text);

// Whether driverName is installed for the family of oscode (13, 0x500, 0x900
// or 0x801100); info gets its descriptor in the driver directory, or a
// placeholder (empty path) when none matches, and *notFound says which.
// When the spooler cannot list its drivers, 0 with *notFound -1 and the
// library's last error and failure detail saying why.
int LTenumUnfs(const char* driverName, UNFINFO* info, int oscode, int* notFound);
// The descriptor a removal of the driver left behind in the running
// system's versioned driver folder: the driver is no longer installed for
// the running family, and a descriptor naming it is still there (the removal
// was cut short before it replayed it). 1 with info, 0 when the driver is
// installed, nothing was left or the spooler cannot list its drivers.
int LTfindLeftoverUnf(const char* driverName, UNFINFO* info);
// LTenumUnfs for the four families: the running family's record (new, or
// null), the others (a new array ended by an empty record, or null; free both
// with delete[]), whether the running family's descriptor was found (written
// only when installed) and whether the driver is installed for it. 0 when
// the spooler cannot list its drivers (LTenumUnfs), with nothing returned.
int LTscanUnfs(const char* driverName, UNFINFO** running, UNFINFO** others, int* found, int* installed);

void FillUpdateRecord(UPDATEREC* rec, int oscode, const WCHAR* path, const WCHAR* version, int date, int driverCode);
void ClearUpdateRecord(UPDATEREC* rec);

const WCHAR* GetOSDisplayName(int oscode);
// The language name of the code's primary language from langs, followed by
// " (dddd)" with a destination; "Unknown (llll)" or "Unknown (llll-dddd)".
void GetDriverCodeName(uint32_t code, const LANGINFO* langs, WCHAR* out, size_t cch);
