// The device option query over RUVAQBD.DLL (see devquery.h).
#include "setlib/devquery.h"

#include <cstring>
#include <initializer_list>

#include "engine/engine.h"
#include "rx/winbase.h"
#include "rx/profile.h"
#include "settings/regpath.h"
#include "settings/uiblock.h"

namespace rxpi {

namespace {

// ---- the constant tables ---------------------------------------------------------------

struct OPTIONQUERYROW {
    WORD wOption;
    // Selects the evidence lOptionBitsOf uses: 4 counts accessory rows by name, 2 counts memory
    // rows by kind, 15 compares the device's description.
    int iKind;
};
const OPTIONQUERYROW OptionQueryList[] = {
    {802, 4}, {804, 4}, {886, 4}, {828, 4}, {842, 4}, {840, 4}, {808, 4}, {838, 2}, {834, 15}, {0, 0},
};

#pragma pack(push, 1)
struct OPTIONNAMEROW {
    WORD wOption;
    char szName[64];
};
// A row applies when the device reports the name exactly dwCount times, so a row with count 0
// stands for a missing accessory.
struct ACCESSORYROW {
    uint32_t dwGroup;
    char szName[64];
    uint32_t dwCount;
    uint32_t dwBits;
};
struct MODELROW {
    char szName[256];
    uint32_t dwBits;
};
struct VALUEMAPROW {
    uint32_t dwBits;
    uint32_t dwValue;
};
#pragma pack(pop)
static_assert(sizeof(OPTIONNAMEROW) == 66 && sizeof(ACCESSORYROW) == 76 && sizeof(MODELROW) == 260);

// An option may have several names, and the bits found for each are ORed together; a name listed
// twice therefore changes nothing. A wOption of 0 ends the table.
const OPTIONNAMEROW OptionNameTable[] = {
    {808, "Bdc_Function_Fax"}, {838, "MEM_HDD"}, {883, "Bdc_Function_Copy"}, {883, "Bdc_Function_Print"},
    {802, "RW-310"}, {802, "RW-320"}, {802, "RW-320"}, {802, "RW-340"}, {804, "GN-760"}, {828, "HB-730"},
    {886, "LV-730"}, {842, "NE-740"}, {840, "Duplex"}, {834, "VARSEL TORDANE RXA"}, {834, "VARSEL TORDANE RXB"},
    {834, "VARSEL TORDANE RXC"}, {0, ""},
};

// Duplex has a row for count 0 and so gets a definite value when absent. The other accessories
// then yield no bits, and their option takes its default. Bit 0x10000000 in the HB-730 row asks
// for the finisher flags to be added.
const ACCESSORYROW AccessoryBitTable[] = {
    {3, "RW-310", 1, 0x1}, {3, "RW-320", 1, 0x2}, {3, "RW-320", 1, 0x2}, {3, "RW-340", 1, 0x4},
    {5, "GN-760", 1, 0x10}, {6, "HB-730", 1, 0x10000020}, {6, "YJ-850", 1, 0x40}, {6, "LV-730", 1, 0x80},
    {6, "NE-740", 1, 0x100}, {7, "Duplex", 1, 0x200}, {7, "Duplex", 0, 0x400}, {0, "", 0, 0},
};

const ACCESSORYROW MemoryOptionTable[] = {
    {3, "MEM_HDD", 1, 0x40000}, {3, "MEM_HDD", 0, 0x80000}, {0, "", 0, 0},
};

const MODELROW ModelBitTable[] = {
    {"VARSEL TORDANE RXA", 0x100000}, {"VARSEL TORDANE RXB", 0x200000}, {"VARSEL TORDANE RXC", 0x400000}, {"", 0},
};

// The whole bit set must match, so combinations need rows of their own: RW-310 with RW-320 gives
// 0x3 and value 3. 0x10000020 alone has no row; HB-730 counts only together with at least one
// finisher flag, as in 0x30000020.
const VALUEMAPROW OptionValueMap[] = {
    {0x1, 2}, {0x2, 3}, {0x3, 3}, {0x4, 4}, {0x10, 2}, {0x80, 2}, {0x40, 2}, {0x30000020, 2}, {0x50000020, 2},
    {0x90000020, 2}, {0x70000020, 2}, {0xB0000020, 2}, {0xF0000020, 2}, {0x100, 2}, {0x400, 1}, {0x200, 2},
    {0x10000, 2}, {0x40000, 2}, {0x80000, 1}, {0x100000, 1}, {0x200000, 2}, {0x400000, 3}, {0, 0},
};

// The rows are padded with zeros to their full 256 bytes, which the model check compares whole.
const char kModelNames[3][256] = {"VARSEL TORDANE RXA", "VARSEL TORDANE RXB", "VARSEL TORDANE RXC"};
const char kShortModelNames[3][64] = {"VARSEL TORDANE RXA", "VARSEL TORDANE RXB", "VARSEL TORDANE RXC"};

// ---- the entry points ---------------------------------------------------------------------

const char* const kEntryNames[kDevQueryEntryCount] = {
    "BdcGetLibVersion",        "BdcGetDevIpAddress",      "BdcGetDevCommInfo",       "BdcGetDevName",
    "BdcGetDevMemoryCapacity", "BdcGetDevFirmwareVersion", "BdcGetDevOptionInfo",    "BdcGetDevInputTrayInfo",
    "BdcGetDevOutputTrayInfo", "BdcGetDevMediaPathInfo",  "BdcGetDevFinisherInfo",   "BdcGetDevStatus",
    "BdcBeginDevEventNotify",  "BdcEndDevEventNotify",    "BdcBeginNotifyPrint",     "BdcGetDevJobHistoryList",
    "BdcEndNotifyPrint",       "BdcBeginNotifyJobCompletion", "BdcGetReceiveAddress", "BdcEndNotifyJobCompletion",
};
// These are positions in kEntryNames; the two must be changed together.
enum { E_LIBVERSION = 0, E_COMMINFO = 2, E_NAME = 3, E_MEMORY = 4, E_FIRMWARE = 5, E_OPTIONS = 6, E_INTRAYS = 7,
       E_OUTTRAYS = 8, E_MEDIAPATH = 9, E_FINISHERS = 10 };

using PFNLIBVERSION = int (*)(uint32_t*, unsigned char*);
using PFNCOMMINFO = int (*)(const char*, uint32_t*, unsigned char*);
using PFNRECORD = int (*)(unsigned char*, uint32_t*, unsigned char*);
using PFNTABLE = int (*)(unsigned char*, uint32_t*, uint32_t*, unsigned char*);

// The cast is unchecked: the caller must pair each index with the matching function type.
template <class F> F Entry(const DEVQUERYFUNCS* f, int i)
{
    return f != nullptr ? reinterpret_cast<F>(f->apfn[i]) : nullptr;
}

// A null source gives an empty string. The last byte is kept out of the conversion and set to 0,
// so the result is terminated even when the text does not fit.
void ToAnsi(LPCWSTR src, char* out, int cb)
{
    std::memset(out, 0, static_cast<size_t>(cb));
    if (src != nullptr)
        WideCharToMultiByte(CP_ACP, 0, src, -1, out, cb - 1, nullptr, nullptr);
    out[cb - 1] = 0;
}

bool SameText(const char* a, const char* b, size_t cb)
{
    return std::strncmp(a, b, cb) == 0;
}

// GPTR memory is fixed, so the handle is also the address of the rows.
const BYTE* Rows(const DEVQUERYROWS& r) { return static_cast<const BYTE*>(static_cast<void*>(r.hRows)); }

// Resets the record as well, so freeing it again does nothing.
void FreeRows(DEVQUERYROWS& r)
{
    if (r.hRows != nullptr)
        GlobalFree(r.hRows);
    r = {};
}

// How a table step ended: rows kept, a table the device reports empty, or
// no answer to trust (the device did not answer or failed the query).
enum TableStepResult { kTableRows, kTableEmpty, kTableFailed };

// Count step, then fill step; the rows stay with the context.
TableStepResult eTableStep(DeviceQuery* q, int iEntry, DWORD cbRow, DEVQUERYROWS& out)
{
    auto fn = q != nullptr ? Entry<PFNTABLE>(q->pFuncs, iEntry) : nullptr;
    if (fn == nullptr)
        return kTableFailed;
    auto* dev = reinterpret_cast<unsigned char*>(&q->Target);
    uint32_t rows = 0;
    // The library writes to this count, so it is set afresh before each call.
    uint32_t count = q->dwRecordCount;
    // Without a buffer the call reports only how many rows there are. Here only a negative result
    // is a failure; the fill step below also rejects 1.
    int r = fn(dev, &rows, &count, nullptr);
    q->dwLastRecordCount = count;
    if (r < 0)
        return kTableFailed;
    if (rows == 0)
        return kTableEmpty;
    HGLOBAL h = GlobalAlloc(GPTR, static_cast<SIZE_T>(rows) * cbRow);
    if (h == nullptr)
        return kTableFailed;
    count = q->dwRecordCount;
    r = fn(dev, &rows, &count, static_cast<unsigned char*>(static_cast<void*>(h)));
    q->dwLastRecordCount = count;
    if (r < 0 || r == 1) {
        GlobalFree(h);
        return kTableFailed;
    }
    // The old rows are given up only once the new table is complete; after a failed or empty step
    // the context keeps what it had.
    FreeRows(out);
    out.hRows = h;
    out.cRows = rows;
    return kTableRows;
}

// Reports an empty table and a failed one alike as FALSE; callers that must tell them apart use
// eTableStep.
BOOL bTableStep(DeviceQuery* q, int iEntry, DWORD cbRow, DEVQUERYROWS& out)
{
    return eTableStep(q, iEntry, cbRow, out) == kTableRows;
}

}  // namespace

// ---- binding ----------------------------------------------------------------------------

int BindDeviceQueryLibrary(DEVQUERYFUNCS* f, LPCWSTR pszPath)
{
    // A null table asks for the size to allocate, which OpenDeviceQuery uses.
    if (f == nullptr)
        return static_cast<int>(sizeof(DEVQUERYFUNCS));
    std::memset(f, 0, sizeof *f);
    if (pszPath == nullptr)
        return FALSE;
    HMODULE h = LoadLibraryW(pszPath);
    // A failed load returns null, which this test covers.
    if (reinterpret_cast<UINT_PTR>(h) <= 32)
        return FALSE;
    f->hModule = h;
    for (int i = 0; i < kDevQueryEntryCount; ++i) {
        f->apfn[i] = GetProcAddress(h, kEntryNames[i]);
        // Binding is all or nothing: one missing entry unloads the library and clears the table,
        // so a bound table has no null entries.
        if (f->apfn[i] == nullptr) {
            FreeLibrary(h);
            std::memset(f, 0, sizeof *f);
            return FALSE;
        }
    }
    return TRUE;
}

void vUnbindDeviceQueryLibrary(DEVQUERYFUNCS* f)
{
    if (f != nullptr && f->hModule != nullptr) {
        FreeLibrary(f->hModule);
        // Clearing the table drops pointers into the unloaded library and makes a second call do
        // nothing.
        std::memset(f, 0, sizeof *f);
    }
}

void vDeviceQueryLibraryPath(LPCWSTR pszDriverDir, LPWSTR pszOut)
{
    pszOut[0] = 0;
    int n = 0;
    for (LPCWSTR piece : {pszDriverDir, static_cast<LPCWSTR>(u"\\"), static_cast<LPCWSTR>(u"RUVAQBD.DLL")}) {
        const int k = piece != nullptr ? lstrlenW(piece) : 0;
        // A piece that would bring the path to MAX_PATH characters is left out whole, so a buffer
        // of MAX_PATH is enough and the string stays terminated.
        if (k == 0 || n + k >= MAX_PATH)
            continue;
        lstrcpynW(pszOut + n, piece, k + 1);
        n += k;
    }
}

// ---- the context ------------------------------------------------------------------------

DeviceQuery* OpenDeviceQuery(LPCWSTR pszAddress, LPCWSTR pszSecondName, LPCWSTR pszCommunity, LPCWSTR pszDriverDir)
{
    if (pszAddress == nullptr)
        return nullptr;
    char address[64], second[64], community[32];
    ToAnsi(pszAddress, address, 64);
    ToAnsi(pszSecondName, second, 64);
    ToAnsi(pszCommunity, community, 32);
    // The zeroed memory makes all row records start empty, so CloseDeviceQuery can free them
    // whether or not they were filled.
    auto* q = static_cast<DeviceQuery*>(static_cast<void*>(GlobalAlloc(GPTR, sizeof(DeviceQuery))));
    if (q == nullptr)
        return nullptr;
    q->pFuncs = static_cast<DEVQUERYFUNCS*>(
        static_cast<void*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(BindDeviceQueryLibrary(nullptr, nullptr)))));
    WCHAR path[MAX_PATH];
    vDeviceQueryLibraryPath(pszDriverDir, path);
    // A failed bind has already unloaded the library, so only the two memory blocks are left to
    // free.
    if (q->pFuncs == nullptr || !BindDeviceQueryLibrary(q->pFuncs, path)) {
        if (q->pFuncs != nullptr)
            GlobalFree(q->pFuncs);
        GlobalFree(q);
        return nullptr;
    }
    q->dwRecordCount = 1;
    q->dwVersion = 1;
    q->dwKind = 1;
    std::memcpy(q->szAddress, address, 64);
    std::memcpy(q->szSecondName, second, 64);
    std::memcpy(q->szCommunity, community, 32);
    q->cModelNames = static_cast<DWORD>(iSupportedModelCount());
    q->cShortModelNames = static_cast<DWORD>(iSupportedModelCount());
    for (int i = 0; i < iSupportedModelCount(); ++i) {
        std::memcpy(q->aszModelNames[i], pSupportedModelName(i), 256);
        std::memcpy(q->aszShortModelNames[i], pSupportedModelShortName(i), 64);
    }
    // These point to static tables; closing the context does not free them.
    q->apTables[0] = OptionQueryList;
    q->apTables[1] = OptionValueMap;
    q->apTables[2] = AccessoryBitTable;
    q->apTables[3] = MemoryOptionTable;
    q->apTables[4] = ModelBitTable;
    // Target is what the library receives with each record and table query. Its port stays 0 until
    // bQueryCommInfo fills it in, so that query has to come first.
    q->Target.version = q->dwVersion;
    q->Target.kind = q->dwKind;
    std::memcpy(q->Target.host, q->szAddress, 64);
    q->Target.port = 0;
    std::memcpy(q->Target.secondName, q->szSecondName, 64);
    std::memcpy(q->Target.community, q->szCommunity, 32);
    return q;
}

BOOL CloseDeviceQuery(DeviceQuery* q)
{
    if (q == nullptr)
        return FALSE;
    for (DEVQUERYROWS* r : {&q->Firmware, &q->Memory, &q->Options, &q->InputTrays, &q->OutputTrays, &q->MediaPath,
                            &q->Finishers})
        FreeRows(*r);
    if (q->pFuncs != nullptr) {
        // The library is released before the table, since its module handle is stored there.
        vUnbindDeviceQueryLibrary(q->pFuncs);
        GlobalFree(q->pFuncs);
    }
    GlobalFree(q);
    return TRUE;
}

BOOL bQueryLibVersion(DeviceQuery* q)
{
    auto fn = q != nullptr ? Entry<PFNLIBVERSION>(q->pFuncs, E_LIBVERSION) : nullptr;
    if (fn == nullptr)
        return FALSE;
    uint32_t count = q->dwRecordCount;
    unsigned char out[16] = {};
    const int r = fn(&count, out);
    q->dwLastRecordCount = count;
    // Unlike the device queries, this one accepts a result of 1.
    if (r < 0)
        return FALSE;
    std::memcpy(q->adwLibVersion, out, 16);
    return TRUE;
}

// Asks by address and not through Target, because it supplies the port that Target still lacks. On
// failure the earlier reply and port stay.
BOOL bQueryCommInfo(DeviceQuery* q, const char* pszAddress)
{
    auto fn = q != nullptr ? Entry<PFNCOMMINFO>(q->pFuncs, E_COMMINFO) : nullptr;
    if (fn == nullptr || pszAddress == nullptr)
        return FALSE;
    uint32_t count = q->dwRecordCount;
    unsigned char out[kCommReplySize] = {};
    const int r = fn(pszAddress, &count, out);
    q->dwLastRecordCount = count;
    if (r < 0 || r == 1)
        return FALSE;
    std::memcpy(q->abCommReply, out, kCommReplySize);
    std::memcpy(&q->Target.port, out + 72, 4);
    return TRUE;
}

BOOL bQueryDevName(DeviceQuery* q)
{
    auto fn = q != nullptr ? Entry<PFNRECORD>(q->pFuncs, E_NAME) : nullptr;
    if (fn == nullptr)
        return FALSE;
    uint32_t count = q->dwRecordCount;
    unsigned char out[kNameReplySize] = {};
    const int r = fn(reinterpret_cast<unsigned char*>(&q->Target), &count, out);
    q->dwLastRecordCount = count;
    if (r < 0 || r == 1)
        return FALSE;
    // The description starts at byte 4 of this reply; the model check and the mapping read it
    // there.
    std::memcpy(q->abNameReply, out, kNameReplySize);
    return TRUE;
}

// The null test must come first here, because the row record passed along is itself a member of q.
BOOL bQueryFirmware(DeviceQuery* q) { return q != nullptr && bTableStep(q, E_FIRMWARE, kFirmwareRow, q->Firmware); }
BOOL bQueryMemory(DeviceQuery* q) { return q != nullptr && bTableStep(q, E_MEMORY, kMemoryRow, q->Memory); }
BOOL bQueryOptions(DeviceQuery* q) { return q != nullptr && bTableStep(q, E_OPTIONS, kOptionRow, q->Options); }
BOOL bQueryInputTrays(DeviceQuery* q) { return q != nullptr && bTableStep(q, E_INTRAYS, kInputTrayRow, q->InputTrays); }
BOOL bQueryOutputTrays(DeviceQuery* q)
{
    return q != nullptr && bTableStep(q, E_OUTTRAYS, kOutputTrayRow, q->OutputTrays);
}
BOOL bQueryFinishers(DeviceQuery* q) { return q != nullptr && bTableStep(q, E_FINISHERS, kFinisherRow, q->Finishers); }

BOOL bQueryMediaPath(DeviceQuery* q)
{
    auto fn = q != nullptr ? Entry<PFNRECORD>(q->pFuncs, E_MEDIAPATH) : nullptr;
    if (fn == nullptr)
        return FALSE;
    // This reply is a single record of fixed size, so there is no count step and the row count is
    // simply 1.
    HGLOBAL h = GlobalAlloc(GPTR, kMediaPathSize);
    if (h == nullptr)
        return FALSE;
    uint32_t count = q->dwRecordCount;
    const int r = fn(reinterpret_cast<unsigned char*>(&q->Target), &count, static_cast<unsigned char*>(static_cast<void*>(h)));
    q->dwLastRecordCount = count;
    if (r < 0 || r == 1) {
        GlobalFree(h);
        return FALSE;
    }
    FreeRows(q->MediaPath);
    q->MediaPath = {h, 1};
    return TRUE;
}

// ---- the mapping ---------------------------------------------------------------------------

DWORD dwFinisherFlagsOf(const DeviceQuery* q)
{
    // Joins the flags at byte 136 of every finisher row and moves three of them to the top bits.
    // Rows with 0x10 and 0x40 give 0xA0000000; added to 0x10000020 that is 0xB0000020, which maps
    // to value 2.
    DWORD flags = 0;
    const BYTE* rows = Rows(q->Finishers);
    for (DWORD i = 0; rows != nullptr && i < q->Finishers.cRows; ++i) {
        uint32_t f = 0;
        std::memcpy(&f, rows + i * kFinisherRow + 136, 4);
        flags |= f;
    }
    DWORD bits = 0;
    if (flags & 0x10) bits |= 0x20000000;
    if (flags & 0x20) bits |= 0x40000000;
    if (flags & 0x40) bits |= 0x80000000;
    return bits;
}

LONG lOptionBitsOf(const DeviceQuery* q, WORD wOption, int iKind, DWORD dwFinisherFlags)
{
    DWORD bits = 0;
    for (const OPTIONNAMEROW* n = OptionNameTable; n->wOption != 0; ++n) {
        if (n->wOption != wOption)
            continue;
        if (iKind == 4) {
            // j counts the rows bearing the name and g takes the group of the last one found. Both
            // stay 0 when the name is not reported.
            uint32_t j = 0, g = 0;
            const BYTE* rows = Rows(q->Options);
            for (DWORD i = 0; rows != nullptr && i < q->Options.cRows; ++i) {
                const BYTE* row = rows + i * kOptionRow;
                if (SameText(reinterpret_cast<const char*>(row + 8), n->szName, 64)) {
                    ++j;
                    std::memcpy(&g, row + 4, 4);
                }
            }
            // A group of 0 means not found and lets any group match, so the rows with count 0 can
            // apply: an unreported Duplex gives 0x400.
            for (const ACCESSORYROW* a = AccessoryBitTable; a->dwGroup != 0; ++a)
                if ((g == 0 || a->dwGroup == g) && SameText(a->szName, n->szName, 64) && a->dwCount == j)
                    bits |= a->dwBits;
            if (bits & 0x10000000)
                bits |= dwFinisherFlags;
        } else if (iKind == 2) {
            // The group comes from the table and is then compared with the kind at byte 8 of each
            // memory row. One row of kind 3 gives 0x40000, none gives 0x80000, and two match no
            // row and give no bits.
            uint32_t g = 0;
            for (const ACCESSORYROW* m = MemoryOptionTable; m->dwGroup != 0; ++m)
                if (SameText(m->szName, n->szName, 64)) {
                    g = m->dwGroup;
                    break;
                }
            uint32_t j = 0;
            const BYTE* rows = Rows(q->Memory);
            for (DWORD i = 0; rows != nullptr && i < q->Memory.cRows; ++i) {
                uint32_t kind = 0;
                std::memcpy(&kind, rows + i * kMemoryRow + 8, 4);
                j += kind == g ? 1 : 0;
            }
            for (const ACCESSORYROW* m = MemoryOptionTable; m->dwGroup != 0; ++m)
                if (m->dwGroup == g && SameText(m->szName, n->szName, 64) && m->dwCount == j)
                    bits |= m->dwBits;
        } else if (iKind == 15) {
            const char* descr = reinterpret_cast<const char*>(q->abNameReply + 4);
            if (std::strncmp(descr, n->szName, 64) != 0 || std::strlen(n->szName) != strnlen(descr, 256))
                continue;
            for (const MODELROW* m = ModelBitTable; m->szName[0] != 0; ++m)
                if (std::strcmp(m->szName, n->szName) == 0)
                    bits |= m->dwBits;
        }
    }
    // The top bit may make this negative, so callers turn it back into a DWORD before looking it
    // up.
    return static_cast<LONG>(bits);
}

// Returns -1 for a set without a row, including an empty one; the values in the table are all 1 or
// more.
LONG lOptionValueOfBits(DWORD dwBits)
{
    for (const VALUEMAPROW* r = OptionValueMap; r->dwBits != 0; ++r)
        if (r->dwBits == dwBits)
            return static_cast<LONG>(r->dwValue);
    return -1;
}

BOOL bMapDeviceOptions(DeviceQuery* q, UIPARAMBLOCK* pBlock)
{
    if (q == nullptr || pBlock == nullptr)
        return FALSE;
    const DWORD finisher = dwFinisherFlagsOf(q);
    for (const OPTIONQUERYROW* o = OptionQueryList; o->wOption != 0; ++o) {
        // For Duplex, one reported row gives 0x200 and value 2, none gives 0x400 and value 1. A
        // value of -1 makes the option take its default below.
        const LONG value = lOptionValueOfBits(static_cast<DWORD>(lOptionBitsOf(q, o->wOption, o->iKind, finisher)));
        auto* item = static_cast<BYTE*>(pBindDeviceOptionItem(pBlock, o->wOption));
        if (item == nullptr)
            continue;
        // An option list: current value first, the default 6 bytes in; the
        // record may sit at an odd offset of the block.
        SHORT s = 0;
        if (value >= 0)
            s = static_cast<SHORT>(value);
        else
            std::memcpy(&s, item + offsetof(OPTIONLIST, sDefault), sizeof s);
        std::memcpy(item, &s, sizeof s);
    }
    return TRUE;
}

// Must equal the number of rows in both name arrays. OpenDeviceQuery copies 256 and 64 bytes for
// each index below it, more than the empty string returned for other indexes holds.
int iSupportedModelCount() { return 3; }
const char* pSupportedModelName(int i) { return i >= 0 && i < 3 ? kModelNames[i] : ""; }
const char* pSupportedModelShortName(int i) { return i >= 0 && i < 3 ? kShortModelNames[i] : ""; }

// ---- what the page uses ----------------------------------------------------------------------

void vGetQueryCommunity(LPWSTR pszOut, int cch)
{
    GetPrivateProfileStringW(u"DeviceQuery", u"QueryCommunity", u"mervok", pszOut, static_cast<DWORD>(cch),
                             u"ruvaqbc.ini");
    // The default above applies only when the entry is missing; an entry that is present but empty
    // is caught here.
    if (pszOut[0] == 0)
        lstrcpynW(pszOut, u"mervok", cch);
}

// Tests only that the libraries can be loaded and the entry points found; the device is not
// contacted. Each library is released again at once.
BOOL IsDeviceQueryAvailable(UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr)
        return FALSE;
    DEVQUERYFUNCS f{};
    WCHAR path[MAX_PATH];
    vDeviceQueryLibraryPath(pBlock->szDriverDirectory, path);
    if (!BindDeviceQueryLibrary(&f, path))
        return FALSE;
    vUnbindDeviceQueryLibrary(&f);
    BOOL ok = TRUE;
    for (LPCWSTR lib : {u"KERNEL32.DLL", u"WS2_32.DLL", u"WSOCK32.DLL"}) {
        HMODULE h = LoadLibraryW(lib);
        if (reinterpret_cast<UINT_PTR>(h) <= 32) {
            ok = FALSE;
            continue;
        }
        FreeLibrary(h);
    }
    return ok;
}

// Opens and closes a context without sending a query, so TRUE does not mean that the device
// answers.
BOOL bCanOpenDeviceQuery(UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr)
        return FALSE;
    WCHAR community[32];
    vGetQueryCommunity(community, 32);
    DeviceQuery* q = OpenDeviceQuery(pBlock->szDeviceAddress, nullptr, community, pBlock->szDriverDirectory);
    if (q == nullptr)
        return FALSE;
    CloseDeviceQuery(q);
    return TRUE;
}

// pbReached lets the caller tell a device that did not answer from one that answered with an
// unlisted model.
BOOL bIsSupportedDeviceModel(UIPARAMBLOCK* pBlock, BOOL* pbReached)
{
    if (pbReached != nullptr)
        *pbReached = FALSE;
    if (pBlock == nullptr)
        return FALSE;
    WCHAR community[32];
    vGetQueryCommunity(community, 32);
    DeviceQuery* q = OpenDeviceQuery(pBlock->szDeviceAddress, nullptr, community, pBlock->szDriverDirectory);
    if (q == nullptr)
        return FALSE;
    // The order matters: the second query supplies the port that the third one sends. The chain
    // stops at the first failure.
    BOOL ok = bQueryLibVersion(q) && bQueryCommInfo(q, q->szAddress) && bQueryDevName(q);
    if (pbReached != nullptr)
        *pbReached = ok;
    if (ok) {
        ok = FALSE;
        const char* descr = reinterpret_cast<const char*>(q->abNameReply + 4);
        // Compares all 256 bytes, so the reply must also be zero after the name. The reply buffer
        // is cleared before the call for this reason.
        for (DWORD i = 0; i < q->cModelNames && !ok; ++i)
            ok = std::memcmp(descr, q->aszModelNames[i], 256) == 0;
    }
    CloseDeviceQuery(q);
    return ok;
}

BOOL QueryDeviceOptions(UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr)
        return FALSE;
    WCHAR address[64] = {};
    lstrcpynW(address, pBlock->szDeviceAddress, 64);
    WCHAR community[32];
    vGetQueryCommunity(community, 32);
    DeviceQuery* q = OpenDeviceQuery(address, nullptr, community, pBlock->szDriverDirectory);
    if (q == nullptr)
        return FALSE;
    char ansi[64];
    ToAnsi(address, ansi, 64);
    // The result is ignored, since the mapping does not use the version.
    bQueryLibVersion(q);
    // A device that does not answer these two questions gives nothing to
    // map: the settings stay as they are.
    const BOOL reached = bQueryCommInfo(q, ansi);
    const BOOL named = reached && bQueryDevName(q);
    // The tables the mapping reads must have been read whole: a device that
    // stopped answering in them would have its accessories taken for
    // missing ones (a duplex unit or hard disk set to not installed).
    BOOL answered = named;
    if (named) {
        bQueryFirmware(q);
        answered = eTableStep(q, E_MEMORY, kMemoryRow, q->Memory) != kTableFailed;
        // The query stands before the && so that it runs even when the memory table has failed. An
        // empty table counts as an answer, so a device without accessories is still mapped.
        answered = eTableStep(q, E_OPTIONS, kOptionRow, q->Options) != kTableFailed && answered;
        // The mapping does not read the trays, the media path or the firmware, so a failure there
        // does not stop it.
        bQueryInputTrays(q);
        bQueryOutputTrays(q);
        bQueryMediaPath(q);
        answered = eTableStep(q, E_FINISHERS, kFinisherRow, q->Finishers) != kTableFailed && answered;
        if (answered)
            bMapDeviceOptions(q, pBlock);
    }
    CloseDeviceQuery(q);
    // TRUE exactly when the options were mapped into the block; otherwise the block is unchanged.
    return answered;
}

}  // namespace rxpi
