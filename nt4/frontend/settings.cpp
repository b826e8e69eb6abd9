// The NT 4.0 graphics image's variants of the settings core's handles and
// lists: memory from the engine (tag "Dhvd"), no string library, printer
// data through EngGetPrinterData; with them the image's side of the settings
// core's run-time seam (settings/runtime.h).
#include <cstring>

#include "nt4/frontnt4.h"
#include "nt4/krt.h"
#include "rx/winddi.h"
#include "settings/feature_data.h"
#include "settings/features.h"
#include "settings/optiondb.h"
#include "settings/runtime.h"

namespace rx::nt4 {

namespace {
constexpr WORD kUserPaperFeature = 8198;
bool UserPapersOn() { return IsFeatureEnabled(kUserPaperFeature) != 0; }
}  // namespace

OPTIONDB* pOpenOptionDBNt4(DWORD dwCountryCode) {
    auto* db = static_cast<OPTIONDB*>(EngAllocMem(0, sizeof(OPTIONDB), kPoolTagDhvd));
    if (!db) return nullptr;
    db->hModule = nullptr;  // no string library in kernel mode
    db->dwReserved = 0;
    db->dwRegion = dwRegionOfCountry(dwCountryCode);
    return db;
}

void vCloseOptionDBNt4(OPTIONDB* pDb) {
    if (!pDb) return;
    pDb->hModule = nullptr;
    EngFreeMem(pDb);
}

USERPAPERLIST* pAllocUserPaperListNt4() {
    if (!UserPapersOn()) return nullptr;
    auto* list = static_cast<USERPAPERLIST*>(EngAllocMem(0, sizeof(USERPAPERLIST), kPoolTagDhvd));
    if (list) std::memset(list, 0, sizeof *list);
    return list;
}

void vFreeUserPaperListNt4(USERPAPERLIST** ppList) {
    if (!UserPapersOn() || !ppList) return;
    if (*ppList) EngFreeMem(*ppList);
    *ppList = nullptr;
}

BOOL bReadUserPapersNt4(USERPAPERLIST* pList, DWORD, HANDLE hPrinter) {
    if (!UserPapersOn()) return TRUE;
    if (!pList || !hPrinter) return FALSE;
    const USERPAPERDEFAULT* defaults = pGetUserPaperDefaults();
    for (LONG i = 1; i <= USERPAPER_COUNT; ++i) {
        WCHAR name[16] = {};
        krt::swprintf(name, u"UDPaper%ld", i);
        USERPAPER& entry = pList->aEntry[i - 1];
        DWORD type = 0, needed = 0;
        if (EngGetPrinterData(hPrinter, name, &type, reinterpret_cast<LPBYTE>(&entry), sizeof entry, &needed) != 0) {
            // No string library: the name stays as it is.
            const USERPAPERDEFAULT& d = defaults[i - 1];
            entry.lWidth = d.lWidth;
            entry.lLength = d.lLength;
            entry.sUnit = d.sUnit;
            entry.sLongPaper = d.sLongPaper;
        }
    }
    return TRUE;
}

}  // namespace rx::nt4

// ---- the settings core's run-time seam ------------------------------------------------------

DWORD dwGetUserCountryCode() { return 1; }  // kernel mode has no locale

DWORD dwRegionCountryCode(HANDLE hPrinter) { return rx::nt4::dwGetPrinterCountryCodeNt4(hPrinter); }

const CallerPrinterScope** ppCallerPrinterSlot() { return nullptr; }  // no thread-local storage in the kernel

USERPAPERLIST* pAllocUserPaperList() { return rx::nt4::pAllocUserPaperListNt4(); }

void vFreeUserPaperList(USERPAPERLIST** ppList) { rx::nt4::vFreeUserPaperListNt4(ppList); }

BOOL bLoadUserPapers(HANDLE hPrinter, USERPAPERLIST* pList) { return rx::nt4::bReadUserPapersNt4(pList, 0, hPrinter); }
