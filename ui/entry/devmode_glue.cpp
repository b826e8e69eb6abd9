// The DEVMODE glue of the entry points: the merge of defaults, printer
// DEVMODE, caller DEVMODE and stored device options; the copy into a
// caller's sizes; DrvConvertDevMode; the no-dialog document properties;
// the printer events and the spooler-side companion value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "entry.h"
#include "laststep.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "settings/country.h"
#include "settings/driver_info.h"
#include "settings/feature_data.h"
#include "settings/optiondb.h"
#include "settings/strcache.h"
#include "settings/userpaper.h"

namespace rxpi {

namespace {

// The four words of DrvConvertDevMode.
struct DRIVERVERSIONS {
    WORD wCurrentVersion;
    WORD wCurrentExtra;
    WORD w351Version;
    WORD w351Extra;
};

constexpr WORD kVersion351 = 0x0351;
constexpr WORD kPublicSize351 = 188;

DRVDEVMODE* AllocDevmodes(size_t n) {
    auto* p = static_cast<DRVDEVMODE*>(::operator new(sizeof(DRVDEVMODE) * n, std::nothrow));
    if (p) std::memset(static_cast<void*>(p), 0, sizeof(DRVDEVMODE) * n);
    return p;
}

void FreeDevmodes(DRVDEVMODE* p) { ::operator delete(static_cast<void*>(p)); }

// A caller's DEVMODE of the driver's own kind (sizes checked before any
// private field is read).
bool IsOwnKind(const DEVMODEW* pdm, const DRVDEVMODE* pRef) {
    if (!pdm || pdm->dmSize != DRVDEVMODE_PUBLIC_SIZE || pdm->dmDriverExtra != DRVDEVMODE_EXTRA_SIZE) return false;
    return bIsSameDevmodeKind(reinterpret_cast<const DRVDEVMODE*>(pdm), pRef) != FALSE;
}

// TRUE when the DEVMODE was of the driver's own kind (its private part merged).
bool MergeOne(OPTIONDB* pdb, const DEVMODEW* pIn, DRVDEVMODE* pWork) {
    if (!pIn) return false;
    if (IsOwnKind(pIn, pWork)) {
        bMergeDevmode(pdb, pIn, pWork);
        return true;
    }
    vMergePublicDevmode(pdb, pIn, pWork);
    return false;
}

// Steps of the merge up to the fix-up; pBlock holds two DRVDEVMODEs. Settings
// kept with installed units other than the printer's now (a finisher, punch
// kit, saddle unit, copier hard disk or two-sided unit taken away since)
// are settled as the document sheet settles them, so that a job never asks
// for what a unit no longer there gives (unless the sheet settles them itself).
// What the person kept is compared with what the job gets in one place (the
// settling), after every step that fits the settings to the printer: the
// kept settings are taken before the first of them. For the sheet's own
// merge they go to *ppKept (a new block), for the sheet to compare. The
// person's kept settings are those of the printer's DEVMODE (PRINTER_INFO_2)
// whatever the caller's DEVMODE is: one the caller got from the printer's
// settings already fitted (an application's copy, the print command's job
// options) carries the printer's units and the fitted values, and would
// hide what the fitting changed. Then *ppKept holds the person's settings
// and *ppKeptFitted the same settings fitted as a job of them gets them.
BOOL MergeInto(HANDLE hPrinter, LPWSTR pName, const DEVMODEW* pIn, DRVDEVMODE* pBlock, OPTIONDB** ppdb,
               bool bForSheet, SETTLENOTICE* pNotice = nullptr, DRVDEVMODE** ppKept = nullptr,
               DRVDEVMODE** ppKeptFitted = nullptr) {
    if (ppKept) *ppKept = nullptr;
    if (ppKeptFitted) *ppKeptFitted = nullptr;
    if (pNotice) {
        pNotice->szTitle[0] = 0;
        pNotice->szText[0] = 0;
    }
    OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
    if (!pdb) return FALSE;
    DRVDEVMODE* pWork = &pBlock[0];
    DRVDEVMODE* pStored = &pBlock[1];
    if (!bInitDefaultDevmode(pdb, pWork, pName, hPrinter)) {
        vCloseOptionDB(pdb);
        return FALSE;
    }
    auto* pi2 = static_cast<PRINTER_INFO_2W*>(pGetPrinterInfo(hPrinter, 2));
    if (!pi2) {
        vCloseOptionDB(pdb);
        return FALSE;
    }
    bReadStoredDevmode(hPrinter, pStored, 0, pName, 0, pdb);
    const bool keptOwn = MergeOne(pdb, pi2->pDevMode, pWork);
    // The person's own kept settings, before the caller's DEVMODE.
    std::unique_ptr<DRVDEVMODE> keptAlone;
    if (bForSheet && ppKept && pIn && keptOwn && !bSameInstalledUnits(pWork, pStored))
        keptAlone.reset(new (std::nothrow) DRVDEVMODE(*pWork));
    const bool kept = MergeOne(pdb, pIn, pWork) || keptOwn;
    const bool unitsChanged = kept && !bSameInstalledUnits(pWork, pStored);
    std::unique_ptr<DRVDEVMODE> keptCopy;
    if (unitsChanged) keptCopy.reset(new (std::nothrow) DRVDEVMODE(*pWork));
    bCopyDeviceOptionSettings(pStored, pWork);
    vFitTraysToDeviceOptions(pdb, pWork);
    vFreeInfo(pi2);
    bValidateDevmode(pdb, pWork, pName);
    if (unitsChanged && !bForSheet) bSettleAsDocumentSheet(pdb, hPrinter, pWork, pNotice, keptCopy.get());
    if (unitsChanged && bForSheet && ppKept) *ppKept = keptCopy.release();
    // The caller's DEVMODE held the printer's units: the person's kept
    // settings are compared with the sheet through what fitting them alone
    // gives (the merge without the caller's DEVMODE, as a job of them gets
    // it), so that what the caller chose is not named as the printer's.
    if (!unitsChanged && keptAlone && ppKeptFitted) {
        DRVDEVMODE* pFitted = AllocDevmodes(2);
        OPTIONDB* pFittedDb = nullptr;
        if (pFitted && MergeInto(hPrinter, pName, nullptr, pFitted, &pFittedDb, false)) {
            std::unique_ptr<DRVDEVMODE> fitted(new (std::nothrow) DRVDEVMODE(pFitted[0]));
            if (fitted) {
                *ppKept = keptAlone.release();
                *ppKeptFitted = fitted.release();
            }
        }
        if (pFittedDb) vCloseOptionDB(pFittedDb);
        if (pFitted) FreeDevmodes(pFitted);
    }
    *ppdb = pdb;
    return TRUE;
}

template <class F>
void* GetInfo(F&& call) {
    DWORD need = 0;
    if (call(nullptr, 0, &need) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || need == 0) return nullptr;
    void* p = ::operator new(need, std::nothrow);
    if (!p) return nullptr;
    if (!call(static_cast<LPBYTE>(p), need, &need)) {
        ::operator delete(p);
        return nullptr;
    }
    return p;
}

}  // namespace

WORD GetDriverExtraSize() { return static_cast<WORD>(RV_GetEnvExtraSize() + 1207); }

void* pGetPrinterInfo(HANDLE hPrinter, DWORD dwLevel) {
    return GetInfo([&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterW(hPrinter, dwLevel, b, n, need); });
}

void* pGetPrinterDriverInfo(HANDLE hPrinter, DWORD dwLevel) {
    return GetInfo(
        [&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterDriverW(hPrinter, nullptr, dwLevel, b, n, need); });
}

void vFreeInfo(void* p) { ::operator delete(p); }

BOOL MergeDevModeForUi(DEVMODEREQUEST* pReq) {
    if (!pReq || !pReq->pBuffer) return FALSE;
    DRVDEVMODE* pBlock = AllocDevmodes(2);
    if (!pBlock) return FALSE;
    OPTIONDB* pdb = nullptr;
    delete pReq->pKept;
    delete pReq->pKeptFitted;
    pReq->pKept = nullptr;
    pReq->pKeptFitted = nullptr;
    if (!MergeInto(pReq->hPrinter, pReq->pPrinterName, pReq->pdmIn, pBlock, &pdb, pReq->bForSheet != FALSE, nullptr,
                   pReq->bForSheet ? &pReq->pKept : nullptr, pReq->bForSheet ? &pReq->pKeptFitted : nullptr)) {
        FreeDevmodes(pBlock);
        return FALSE;
    }
    CopyWholeDevmode(pReq->pBuffer, &pBlock[0].dm);
    pReq->pResult = pReq->pBuffer;
    pReq->pdb = pdb;
    FreeDevmodes(pBlock);
    return TRUE;
}

DRVDEVMODE* MergeCallerDevMode(HANDLE hPrinter, LPWSTR pPrinterName, const DEVMODEW* pdmIn, SETTLENOTICE* pNotice) {
    StoreUserModeFlag(hPrinter);
    DRVDEVMODE* pBlock = AllocDevmodes(2);
    if (!pBlock) return nullptr;
    OPTIONDB* pdb = nullptr;
    if (!MergeInto(hPrinter, pPrinterName, pdmIn, pBlock, &pdb, false, pNotice)) {
        FreeDevmodes(pBlock);
        return nullptr;
    }
    vCloseOptionDB(pdb);
    return pBlock;
}

BOOL bKeptSettingsNotice(HANDLE hPrinter, LPWSTR pPrinterName, SETTLENOTICE* pNotice) {
    if (!pNotice) return FALSE;
    pNotice->szTitle[0] = 0;
    pNotice->szText[0] = 0;
    // The kept settings' units against the printer's, before any merge: a
    // job whose settings were kept with the printer's units costs a read.
    auto* pi2 = static_cast<PRINTER_INFO_2W*>(pGetPrinterInfo(hPrinter, 2));
    if (!pi2) return FALSE;
    DRVDEVMODE* pBlock = AllocDevmodes(2);
    bool other = false;
    const DEVMODEW* pKept = pi2->pDevMode;
    if (pBlock && pKept && pKept->dmSize == DRVDEVMODE_PUBLIC_SIZE && pKept->dmDriverExtra == DRVDEVMODE_EXTRA_SIZE &&
        bIsValidDevmode(reinterpret_cast<const DRVDEVMODE*>(pKept))) {
        // A printer without its stored settings (the registry that kept
        // them replaced) gets them made by the merge, which compares.
        DWORD type = 0, cb = 0;
        const bool stored = GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"HOLVE NT"), &type,
                                            reinterpret_cast<LPBYTE>(&pBlock[1]), sizeof(DRVDEVMODE),
                                            &cb) == ERROR_SUCCESS &&
                            cb == sizeof(DRVDEVMODE) && bIsValidDevmode(&pBlock[1]);
        other = !stored || !bSameInstalledUnits(reinterpret_cast<const DRVDEVMODE*>(pKept), &pBlock[1]);
    }
    vFreeInfo(pi2);
    OPTIONDB* pdb = nullptr;
    const bool told = other && MergeInto(hPrinter, pPrinterName, nullptr, pBlock, &pdb, false, pNotice) &&
                      pNotice->szText[0] != 0;
    if (pdb) vCloseOptionDB(pdb);
    FreeDevmodes(pBlock);
    return told ? TRUE : FALSE;
}

void vFreeMergedBlock(DRVDEVMODE* pBlock) { FreeDevmodes(pBlock); }

namespace {

// A size in 0.1 mm as the messages give it, to the millimetre ("150 x 250
// mm"): the DEVMODE keeps it cut to 0.1 mm from the 0.001 inch it was
// defined in, so its last tenth is not the one the person typed.
std::u16string SizeText(LONG lWidth, LONG lLength) {
    WCHAR text[64];
    RxFormatW(text, 64, u"%ld x %ld mm", static_cast<long>((lWidth + 5) / 10), static_cast<long>((lLength + 5) / 10));
    return text;
}

}  // namespace

BOOL bChangedCustomSizeText(HANDLE hPrinter, SHORT sPaper, UINT uText, LPWSTR pText, int cchText) {
    if (!pText || cchText <= 0) return FALSE;
    pText[0] = 0;
    // Custom Size itself prints the DEVMODE's own size.
    const int n = nUserPaperNumber(sPaper);
    if (n < 1 || n > 9) return FALSE;
    LONG lKeptWidth = 0, lKeptLength = 0;
    if (auto* pi2 = static_cast<PRINTER_INFO_2W*>(pGetPrinterInfo(hPrinter, 2))) {
        const DEVMODEW* pKept = pi2->pDevMode;
        constexpr DWORD kSize = DM_PAPERWIDTH | DM_PAPERLENGTH;
        if (pKept && pKept->dmSize >= offsetof(DEVMODEW, dmPaperWidth) + sizeof(SHORT) &&
            pKept->dmPaperSize == sPaper && (pKept->dmFields & kSize) == kSize) {
            lKeptWidth = pKept->dmPaperWidth;
            lKeptLength = pKept->dmPaperLength;
        }
        vFreeInfo(pi2);
    }
    if (lKeptWidth <= 0 || lKeptLength <= 0) return FALSE;
    // The size stored under the number (the driver's own when none is), in
    // 0.1 mm as a job's geometry takes it.
    USERPAPER stored{};
    bGetPrinterUserPaper(hPrinter, n, &stored);
    const LONG lWidth = static_cast<LONG>(static_cast<std::int64_t>(stored.lWidth) * 2540 / 1000 / 10);
    const LONG lLength = static_cast<LONG>(static_cast<std::int64_t>(stored.lLength) * 2540 / 1000 / 10);
    auto near = [](LONG a, LONG b) { return a - b <= 1 && b - a <= 1; };
    if (near(lWidth, lKeptWidth) && near(lLength, lKeptLength)) return FALSE;
    WCHAR number[16];
    RxFormatW(number, 16, u"%d", n);
    size_t cchName = 0;
    while (cchName < USERPAPER_NAME_CCH && stored.szName[cchName] != 0) ++cchName;
    const std::u16string name(stored.szName, cchName);
    LoadResourceLibrary();
    RxFormatW(pText, static_cast<size_t>(cchText), GetResourceString(uText), number,
              SizeText(lKeptWidth, lKeptLength).c_str(), name.c_str(), SizeText(lWidth, lLength).c_str());
    FreeResourceLibrary();
    return pText[0] != 0;
}

WORD DevmodeVersionOfSize(const DEVMODEW* pdm) {
    if (!pdm) return 0;
    switch (pdm->dmSize) {
    case 188: return 0x0320;
    case 212: return 0x0400;
    case 220: return 0x0401;
    default: return pdm->dmSpecVersion;
    }
}

LONG CopyDevmodeParts(const DEVMODEW* pSource, DEVMODEW* pTarget) {
    if (DevmodeVersionOfSize(pSource) == 0 || DevmodeVersionOfSize(pTarget) == 0) return -1;
    const WORD wVersion = pTarget->dmDriverVersion, wSize = pTarget->dmSize, wExtra = pTarget->dmDriverExtra;
    const WORD wSourceSize = pSource->dmSize, wSourceExtra = pSource->dmDriverExtra;
    WORD nPublic = std::min(wSize, wSourceSize);
    std::memmove(pTarget, pSource, nPublic);
    pTarget->dmSize = wSize;
    pTarget->dmSpecVersion = DevmodeVersionOfSize(pTarget);
    pTarget->dmDriverVersion = wVersion;
    pTarget->dmDriverExtra = wExtra;
    WORD nExtra = std::min(wExtra, wSourceExtra);
    std::memmove(reinterpret_cast<BYTE*>(pTarget) + wSize, reinterpret_cast<const BYTE*>(pSource) + wSourceSize,
                 nExtra);
    return static_cast<LONG>(nPublic) + nExtra;
}

BOOL CopyDevmodeToCallerSize(const DRVDEVMODE* pMerged, const DEVMODEW* pIn, DEVMODEW* pOut, DWORD cbOut) {
    if (!pMerged || !pOut) return FALSE;
    const DEVMODEW& m = pMerged->dm;
    // The header fields must fit before anything is decided on them.
    if (cbOut < offsetof(DEVMODEW, dmFields)) return FALSE;
    WORD wSize, wExtra, wSpec, wVersion;
    if (pIn && pIn->dmSize < m.dmSize) {
        wSize = pIn->dmSize;
        wSpec = pIn->dmSpecVersion;
    } else {
        wSize = m.dmSize;
        wSpec = m.dmSpecVersion;
    }
    if (pIn && pIn->dmDriverExtra < m.dmDriverExtra) {
        wExtra = pIn->dmDriverExtra;
        wVersion = pIn->dmDriverVersion;
    } else {
        wExtra = m.dmDriverExtra;
        wVersion = m.dmDriverVersion;
    }
    // Never more than the caller's buffer holds: a smaller buffer gets a
    // smaller DEVMODE, public part first.
    if (wSize > cbOut) {
        wSize = static_cast<WORD>(std::min<DWORD>(cbOut, 0xFFFF));
        wExtra = 0;
    } else if (DWORD{wSize} + wExtra > cbOut) {
        wExtra = static_cast<WORD>(cbOut - wSize);
    }
    if (wSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return FALSE;
    if (!pIn && wSize == m.dmSize && wExtra == m.dmDriverExtra) {
        CopyWholeDevmode(pOut, &m);
        return TRUE;
    }
    pOut->dmSpecVersion = wSpec;
    pOut->dmSize = wSize;
    pOut->dmDriverVersion = wVersion;
    pOut->dmDriverExtra = wExtra;
    return CopyDevmodeParts(&m, pOut) > 0;
}

void StoreUserModeFlag(HANDLE hPrinter) {
    WCHAR szCompanion[MAX_PATH] = {};
    vGetCompanionFileName(szCompanion, 5, 1);
    WCHAR szStored[64] = {};
    DWORD cb = 0, type = 0;
    if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"SPLUserModePrinterDriver"), &type,
                        reinterpret_cast<LPBYTE>(szStored), sizeof szStored - sizeof(WCHAR), &cb) == ERROR_SUCCESS &&
        lstrcmpiW(szStored, szCompanion) == 0)
        return;
    auto* pi2 = static_cast<PRINTER_INFO_2W*>(pGetPrinterInfo(hPrinter, 2));
    if (!pi2) return;
    WCHAR szKey[256];
    RxFormatW(szKey, 256, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\%s\\PrinterDriverData",
              pi2->pPrinterName ? pi2->pPrinterName : u"");
    vFreeInfo(pi2);
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, szKey, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) return;
    RegSetValueExW(hKey, u"SPLUserModePrinterDriver", 0, REG_SZ, reinterpret_cast<const BYTE*>(szCompanion),
                   static_cast<DWORD>((lstrlenW(szCompanion) + 1) * sizeof(WCHAR)));
    RegCloseKey(hKey);
}

// ---- DrvDocumentPropertySheets without a sheet -------------------------------------

namespace {

LONG DocumentSheetsNoUi(DOCUMENTPROPERTYHEADER* pHeader) {
    // The caller's output size comes first; nothing beyond it is written.
    const DWORD cbOut = pHeader->cbOut;
    pHeader->cbOut = kDrvDevmodeSize;
    if (pHeader->fMode == 0 || !pHeader->pdmOut) return kDrvDevmodeSize;
    DRVDEVMODE buffer;
    DEVMODEREQUEST req{pHeader->hPrinter, pHeader->pszPrinterName, nullptr, pHeader->pdmIn, pHeader->pdmOut,
                       pHeader->fMode,   &buffer,                 nullptr,         FALSE,
                       nullptr,          nullptr};
    if (!MergeDevModeForUi(&req)) return -1;
    if (pHeader->fMode & (DM_UPDATE | DM_COPY)) CopyDevmodeToCallerSize(&buffer, pHeader->pdmIn, pHeader->pdmOut, cbOut);
    vCloseOptionDB(req.pdb);
    return 1;
}

}  // namespace

// A build without the property-sheet session shows no sheet.
__attribute__((weak)) BOOL bSettleAsDocumentSheet(OPTIONDB*, HANDLE, DRVDEVMODE*, SETTLENOTICE* pNotice,
                                                  const DRVDEVMODE*) {
    if (pNotice) {
        pNotice->szTitle[0] = 0;
        pNotice->szText[0] = 0;
    }
    return FALSE;
}
__attribute__((weak)) BOOL bFitPageListAsDocumentSheet(OPTIONDB*, HANDLE, const DRVDEVMODE*, PAGERECORD*, SHORT,
                                                        SETTLENOTICE* pNotice) {
    if (pNotice) {
        pNotice->szTitle[0] = 0;
        pNotice->szText[0] = 0;
    }
    return FALSE;
}
__attribute__((weak)) LONG DocumentSheetsCallback(PROPSHEETUI_INFO*, LPARAM) { return -1; }
__attribute__((weak)) LONG DeviceSheetsCallback(PROPSHEETUI_INFO*, LPARAM) { return -1; }

LONG DocumentSheetsEntry(void* pPSUIInfo, LPARAM lParam) {
    // With the host's record the sheet itself is opened (the session's callback).
    if (pPSUIInfo) return DocumentSheetsCallback(static_cast<PROPSHEETUI_INFO*>(pPSUIInfo), lParam);
    auto* pHeader = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam);
    if (!pHeader) return -1;
    bInitDriverDirectory(pHeader->hPrinter);
    WCHAR szName[32] = {};
    bool borrowedName = false;
    if (!pHeader->pszPrinterName) {
        bGetPrinterNameOfHandle(pHeader->hPrinter, szName, 32);
        pHeader->pszPrinterName = szName;
        borrowedName = true;
    }
    StoreUserModeFlag(pHeader->hPrinter);
    DEVMODEW* pOriginalIn = pHeader->pdmIn;
    DRVDEVMODE* pConverted = nullptr;
    if ((pHeader->fMode & (DM_UPDATE | DM_COPY)) && pOriginalIn && bIsHostExcel() &&
        !(pOriginalIn->dmSize == DRVDEVMODE_PUBLIC_SIZE && pOriginalIn->dmDriverExtra == DRVDEVMODE_EXTRA_SIZE &&
          bIsValidDevmode(reinterpret_cast<const DRVDEVMODE*>(pOriginalIn)))) {
        pConverted = MergeCallerDevMode(pHeader->hPrinter, pHeader->pszPrinterName, pOriginalIn);
        if (pConverted) pHeader->pdmIn = &pConverted[0].dm;
    }
    LONG r = DocumentSheetsNoUi(pHeader);
    pHeader->pdmIn = pOriginalIn;
    if (pConverted) vFreeMergedBlock(pConverted);
    if (borrowedName) pHeader->pszPrinterName = nullptr;
    return r;
}

namespace {

LONG PropertiesWorker(HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOut, DEVMODEW* pdmIn, DWORD fMode,
                      bool always) {
    DRVDEVMODE* pBuffer = AllocDevmodes(1);
    if (!pBuffer) return -1;
    DEVMODEREQUEST req{hPrinter, pDeviceName, nullptr, pdmIn, pdmOut, fMode, pBuffer, nullptr, FALSE, nullptr, nullptr};
    bInitDriverDirectory(hPrinter);
    if (!MergeDevModeForUi(&req)) {
        FreeDevmodes(pBuffer);
        return -1;
    }
    // These entries have no size argument: their callers allocate what the
    // fMode 0 call answered.
    if (pdmOut || always) {
        if (pdmOut) std::memcpy(pdmOut, pBuffer, kDrvDevmodeSize);
    }
    vCloseOptionDB(req.pdb);
    FreeDevmodes(pBuffer);
    return 1;
}

}  // namespace

LONG DocumentPropertiesWorker(HWND, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOut, DEVMODEW* pdmIn,
                              DWORD fMode) {
    if (fMode == 0) return kDrvDevmodeSize;
    if ((fMode & DM_COPY) && !pdmOut) return -1;
    // No dialog is shown here, whatever DM_PROMPT says.
    return PropertiesWorker(hPrinter, pDeviceName, pdmOut, pdmIn, fMode | DM_COPY, false);
}

LONG AdvancedDocumentPropertiesWorker(HWND, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOut,
                                      DEVMODEW* pdmIn) {
    return PropertiesWorker(hPrinter, pDeviceName, pdmOut, pdmIn, 0xFFFFFFFFu, true);
}

// ---- DrvConvertDevMode ---------------------------------------------------------------

BOOL ConvertDevModeWorker(LPWSTR pPrinterName, DEVMODEW* pdmIn, DEVMODEW* pdmOut, LONG* pcbNeeded, DWORD fMode) {
    DRIVERVERSIONS v{DRV_DRIVER_VERSION, GetDriverExtraSize(), kVersion351, 0};
    if (!pcbNeeded) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    switch (fMode) {
    case CDM_CONVERT: {
        if (pdmOut && pdmIn) {
            LONG own = LONG{pdmOut->dmSize} + pdmOut->dmDriverExtra;
            if (*pcbNeeded >= own && CopyDevmodeParts(pdmIn, pdmOut) > 0) {
                *pcbNeeded = own;
                return TRUE;
            }
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    case CDM_CONVERT351: {
        LONG need = kPublicSize351 + v.w351Extra;
        if (*pcbNeeded < need || !pdmOut) {
            *pcbNeeded = need;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        pdmOut->dmSpecVersion = 0x0320;
        pdmOut->dmSize = kPublicSize351;
        pdmOut->dmDriverVersion = v.w351Version;
        pdmOut->dmDriverExtra = v.w351Extra;
        if (pdmIn && CopyDevmodeParts(pdmIn, pdmOut) > 0) {
            *pcbNeeded = need;
            return TRUE;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    case CDM_DRIVER_DEFAULT: {
        LONG need = DRVDEVMODE_PUBLIC_SIZE + v.wCurrentExtra;
        if (*pcbNeeded < need || !pdmOut) {
            *pcbNeeded = need;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        *pcbNeeded = need;
        HANDLE hPrinter = nullptr;
        if (!OpenPrinterW(pPrinterName, &hPrinter, nullptr)) return FALSE;
        StoreUserModeFlag(hPrinter);
        void* pDriver = pGetPrinterDriverInfo(hPrinter, 2);
        if (!pDriver) {
            ClosePrinter(hPrinter);
            return FALSE;
        }
        vFreeInfo(pDriver);
        bInitDriverDirectory(hPrinter);
        OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
        if (!pdb) {
            ClosePrinter(hPrinter);
            return FALSE;
        }
        // The answer follows the builder: a failed default is no default.
        BOOL ok = bInitDefaultDevmode(pdb, reinterpret_cast<DRVDEVMODE*>(pdmOut), pPrinterName, hPrinter);
        vCloseOptionDB(pdb);
        ClosePrinter(hPrinter);
        return ok;
    }
    default:
        return FALSE;
    }
}

// ---- DrvPrinterEvent ---------------------------------------------------------------------

BOOL PrinterEventWorker(LPWSTR pPrinterName, int iEvent, DWORD, LPARAM) {
    if (iEvent != PRINTER_EVENT_ADD_CONNECTION && iEvent != PRINTER_EVENT_INITIALIZE) return TRUE;
    HANDLE hPrinter = nullptr;
    PRINTER_DEFAULTSW def{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(pPrinterName, &hPrinter, &def)) return TRUE;
    BOOL result = TRUE;
    if (iEvent == PRINTER_EVENT_INITIALIZE) {
        PrinterInitLastStep(hPrinter);
        bInitDriverDirectory(hPrinter);
        OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
        if (!pdb) {
            ClosePrinter(hPrinter);
            return FALSE;
        }
        // A failed write still adds the printer: the settings core rebuilds
        // a missing stored default at its next read.
        if (DRVDEVMODE* pdm = AllocDevmodes(1)) {
            if (bInitDefaultDevmode(pdb, pdm, pPrinterName, hPrinter))
                bWritePrinterDataValue(hPrinter, 0, u"HOLVE NT", pdm, sizeof(DRVDEVMODE), REG_BINARY);
            FreeDevmodes(pdm);
        }
        vCloseOptionDB(pdb);
    }
    ClosePrinter(hPrinter);
    return result;
}

}  // namespace rxpi
