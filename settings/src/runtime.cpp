// The user-mode side of the settings core's run-time seam
// (settings/runtime.h): the user's locale, the spooler's printer data and
// the string library's names. The NT 4.0 graphics image leaves this file out.
#include "settings/runtime.h"

#include <cstdlib>

#include "devmode_util.h"
#include "rx/winbase.h"
#include "rx/wstr.h"
#include "settings/country.h"
#include "settings/feature_data.h"
#include "settings/features.h"
#include "settings/strcache.h"

namespace {
bool bUserPapersOn() { return IsFeatureEnabled(RV_FEATURE_USERPAPER) != 0; }
}  // namespace

DWORD dwGetUserCountryCode() {
    int cch = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0);
    constexpr int kMax = 32;  // a country code is a few digits
    if (cch <= 0 || cch > kMax) return 1;
    WCHAR wide[kMax + 1] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, wide, kMax + 1) <= 0) return 1;
    char narrow[2 * kMax + 2] = {};
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof(narrow) - 1, nullptr, nullptr) <= 0) return 1;
    return static_cast<DWORD>(std::strtol(narrow, nullptr, 10));
}

DWORD dwRegionCountryCode(HANDLE) { return dwGetUserCountryCode(); }

const CallerPrinterScope** ppCallerPrinterSlot()
{
    thread_local const CallerPrinterScope* slot = nullptr;
    return &slot;
}

USERPAPERLIST* pAllocUserPaperList()
{
    if (!bUserPapersOn())
        return nullptr;
    return static_cast<USERPAPERLIST*>(pAllocDrvBlock(sizeof(USERPAPERLIST)));
}

void vFreeUserPaperList(USERPAPERLIST** ppList)
{
    if (!bUserPapersOn() || ppList == nullptr)
        return;
    vFreeDrvBlock(*ppList);
    *ppList = nullptr;
}

BOOL bLoadUserPapers(HANDLE hPrinter, USERPAPERLIST* pList)
{
    if (!bUserPapersOn())
        return TRUE;
    if (pList == nullptr)
        return FALSE;
    bInitDriverDirectory(hPrinter);
    LoadResourceLibrary();
    for (INT n = 1; n <= USERPAPER_COUNT; ++n) {
        WCHAR szValue[16];
        RxFormatW(szValue, 16, u"UDPaper%ld", static_cast<long>(n));
        USERPAPER stored = {};
        DWORD cbStored = 0;
        LONG lErr = ReadPrinterDataValue(hPrinter, 0, szValue, &stored, sizeof(stored), &cbStored);
        // A value of another size, or a paper of no extent, is not taken.
        if (lErr == 0 && cbStored == sizeof(stored) && stored.lWidth > 0 && stored.lLength > 0) {
            stored.szName[31] = 0;
            pList->aEntry[n - 1] = stored;
        } else {
            vGetBuiltinUserPaper(n, &pList->aEntry[n - 1]);
        }
    }
    FreeResourceLibrary();
    return TRUE;
}
