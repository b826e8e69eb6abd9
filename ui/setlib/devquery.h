// The device option query of the installed-options page: the outside device
// query interface RUVAQBD.DLL of the driver directory (twenty entry points
// bound by name), the query context, the fixed sequence of questions asked
// of the device and the constant tables that turn the replies into option
// values. No function shows a message; the page tells the user.
//
// Setting: the SNMP community of the query, "ruvaqbc.ini" in the Windows
// folder of the state root, [DeviceQuery] QueryCommunity (default "mervok").
#pragma once

#include <cstddef>
#include <cstdint>

#include "rx/wintypes.h"

struct UIPARAMBLOCK;

namespace rxpi {

#pragma pack(push, 1)
// The device record handed to every query after the communication query.
struct DEVQUERYTARGET {
    uint32_t version;        // 1
    uint32_t kind;           // 1
    char host[64];           // the device address (ANSI)
    uint32_t port;           // from the communication reply
    uint8_t reserved[256];
    char secondName[64];
    char community[32];
};
#pragma pack(pop)
static_assert(sizeof(DEVQUERYTARGET) == 428 && offsetof(DEVQUERYTARGET, port) == 72 &&
              offsetof(DEVQUERYTARGET, secondName) == 332 && offsetof(DEVQUERYTARGET, community) == 396);

constexpr int kDevQueryEntryCount = 20;
// The module of RUVAQBD and its entry points in their fixed order (a block
// of this process only: its size is what BindDeviceQueryLibrary(null)
// answers).
struct DEVQUERYFUNCS {
    HMODULE hModule;
    void (*apfn[kDevQueryEntryCount])();
};

// Reply sizes of the records and rows the query keeps.
constexpr DWORD kCommReplySize = 336, kNameReplySize = 324;
constexpr DWORD kFirmwareRow = 132, kMemoryRow = 12, kOptionRow = 72, kInputTrayRow = 88, kOutputTrayRow = 144,
                kFinisherRow = 140, kMediaPathSize = 8;

// The reply rows of one table step (movable global memory of the context).
struct DEVQUERYROWS {
    HGLOBAL hRows;
    DWORD cRows;
};

struct DeviceQuery {
    DEVQUERYFUNCS* pFuncs;
    DWORD cModelNames;
    char aszModelNames[10][256];
    DWORD cShortModelNames;
    char aszShortModelNames[10][64];
    uint32_t dwRecordCount;
    uint32_t dwVersion;
    uint32_t dwKind;
    char szAddress[64];
    char szSecondName[64];
    char szCommunity[32];
    const void* apTables[5];
    DEVQUERYTARGET Target;
    uint32_t adwLibVersion[4];
    BYTE abCommReply[kCommReplySize];
    BYTE abNameReply[kNameReplySize];
    DEVQUERYROWS Firmware, Memory, Options, InputTrays, OutputTrays, MediaPath, Finishers;
    uint32_t dwLastRecordCount;
};

// ---- binding -----------------------------------------------------------------------

// With a null block: the block's size (128). Otherwise loads the library
// from the path and finds the twenty entry points; FALSE (nothing held)
// when the library or any entry point is missing.
int BindDeviceQueryLibrary(DEVQUERYFUNCS* pFuncs, LPCWSTR pszPath);
void vUnbindDeviceQueryLibrary(DEVQUERYFUNCS* pFuncs);
// "<driver directory>\RUVAQBD.DLL", each piece only while the whole stays
// below MAX_PATH characters.
void vDeviceQueryLibraryPath(LPCWSTR pszDriverDir, LPWSTR pszOut);

// ---- the context -------------------------------------------------------------------

DeviceQuery* OpenDeviceQuery(LPCWSTR pszAddress, LPCWSTR pszSecondName, LPCWSTR pszCommunity, LPCWSTR pszDriverDir);
BOOL CloseDeviceQuery(DeviceQuery* pQuery);

BOOL bQueryLibVersion(DeviceQuery* q);
BOOL bQueryCommInfo(DeviceQuery* q, const char* pszAddress);
BOOL bQueryDevName(DeviceQuery* q);
BOOL bQueryFirmware(DeviceQuery* q);
BOOL bQueryMemory(DeviceQuery* q);
BOOL bQueryOptions(DeviceQuery* q);
BOOL bQueryInputTrays(DeviceQuery* q);
BOOL bQueryOutputTrays(DeviceQuery* q);
BOOL bQueryMediaPath(DeviceQuery* q);
BOOL bQueryFinishers(DeviceQuery* q);
// Sets the option settings of the block from the replies.
BOOL bMapDeviceOptions(DeviceQuery* q, UIPARAMBLOCK* pBlock);

// ---- the mapping -------------------------------------------------------------------

// The bits the replies give an option (kind 4 accessories, 2 memory, 15
// model) and the value of a bit set (-1 when the map has no such row).
LONG lOptionBitsOf(const DeviceQuery* q, WORD wOption, int iKind, DWORD dwFinisherFlags);
DWORD dwFinisherFlagsOf(const DeviceQuery* q);
LONG lOptionValueOfBits(DWORD dwBits);

int iSupportedModelCount();
const char* pSupportedModelName(int i);
const char* pSupportedModelShortName(int i);

// ---- what the page uses ------------------------------------------------------------

BOOL IsDeviceQueryAvailable(UIPARAMBLOCK* pBlock);
BOOL bCanOpenDeviceQuery(UIPARAMBLOCK* pBlock);
// *pbReached (when given): whether the device answered at all, so that the
// page can tell an unreachable printer from an unsupported one.
BOOL bIsSupportedDeviceModel(UIPARAMBLOCK* pBlock, BOOL* pbReached = nullptr);
// Asks the device at the block's address and sets the page's option
// settings from its replies. FALSE, and nothing changed, when the library
// cannot be bound, the device does not answer the communication or the
// name question, or a table the settings come from (memory, options,
// finishers) could not be read whole.
BOOL QueryDeviceOptions(UIPARAMBLOCK* pBlock);

// The community of the query (setting, default "mervok").
void vGetQueryCommunity(LPWSTR pszOut, int cch);

}  // namespace rxpi
