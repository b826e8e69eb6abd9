// The job identifier and its print-notification registration. The adapter
// part is the random "ACDE48" form (no network library is asked); the time
// part comes from the local time.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "entry.h"
#include "rx/winbase.h"
#include "settings/regpath.h"
#include "settings/strcache.h"

namespace rxpi {

namespace {

using PFN_BdcSetNotifyPrint = int (*)(const char* pJobId, const char* pPrinterName);

void vMakeRandomAdapterPart(WCHAR (&out)[13]) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    RxFormatW(out, 13, u"ACDE48%06X", std::rand() & 0x7FFF);
}

BOOL bMakeTimePart(WCHAR (&out)[15]) {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    RxFormatW(out, 15, u"%02X%02X%02X%02X%02X%04X", t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
              t.wMilliseconds);
    return TRUE;
}

}  // namespace

int MakeJobIdentifier(LPWSTR pOut, int cchMax) {
    if (!pOut || cchMax <= 0) return 0;
    WCHAR adapter[13] = {}, time[15] = {}, result[32] = {};
    vMakeRandomAdapterPart(adapter);
    if (!bMakeTimePart(time)) return 0;
    RxFormatW(result, 32, u"%s%s", adapter, time);
    lstrcpynW(pOut, result, cchMax);
    return 1;
}

int RegisterJobNotification(HANDLE hPrinter, LPCWSTR pJobId, LPCWSTR pPrinterName) {
    WCHAR szPath[MAX_PATH] = {};
    if (LPWSTR pDir = pAllocDriverDirectory(hPrinter)) {
        lstrcpynW(szPath, pDir, MAX_PATH);
        GlobalFree(pDir);
    }
    pAppendBounded(szPath, u"RUVAQPN.DLL", MAX_PATH);
    if (!pJobId || !*pJobId || !pPrinterName || !*pPrinterName) return 0;
    HMODULE h = LoadLibraryW(szPath);
    if (!h) return 0;
    int r = 0;
    if (auto fn = reinterpret_cast<PFN_BdcSetNotifyPrint>(GetProcAddress(h, "BdcSetNotifyPrint"))) {
        char id[32] = {}, name[441] = {};
        WideCharToMultiByte(CP_ACP, 0, pJobId, -1, id, 31, nullptr, nullptr);
        WideCharToMultiByte(CP_ACP, 0, pPrinterName, -1, name, 440, nullptr, nullptr);
        id[31] = 0;
        name[440] = 0;
        r = fn(id, name);
    }
    FreeLibrary(h);
    return r;
}

}  // namespace rxpi
