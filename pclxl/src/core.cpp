// The core settings of the PCL XL renderer (XLCORESTATE): their defaults at
// enabling, the carry-over at a reset and the release.
#include <cstring>

#include "pclxl/xlrender.h"
#include "rx/winbase.h"

namespace {

// Sets up, carries over and releases the core settings record that the drawing code reads through
// p->core. Enabling writes the defaults into a record, a reset copies settings from the old record
// into an already enabled new one, and disabling frees the option table. The table handle is the
// one resource a record owns, so each step keeps it in a single record.
constexpr DWORD kQueryBufferSize = 1580;
constexpr BYTE kTonerSave[8] = {0xEE, 0x55, 0xBB, 0x55, 0xEE, 0x55, 0xBB, 0x55};

}  // namespace

DWORD dwQueryCoreOption(PVOID, PVOID) { return 0; }

// The buffer is obtained before the record is touched, so a failed allocation or lock returns
// FALSE with the record unchanged.
BOOL bEnableDEVEXTEND(XLCORESTATE* pcs, PVOID pOptionContext) {
    if (!pcs) return FALSE;
    HGLOBAL h = GlobalAlloc(GHND, kQueryBufferSize);
    auto* pb = h ? static_cast<BYTE*>(GlobalLock(h)) : nullptr;
    if (!pb) {
        if (h) GlobalFree(h);
        return FALSE;
    }
    XLCORESTATE& c = *pcs;
    // The handle is overwritten without being freed, so a record that still holds a table must go
    // through bDisableDEVEXTEND first.
    c.hOptionTable = nullptr;
    std::memset(c.abOptions, 0, sizeof(c.abOptions));
    std::memset(c.abOverlay, 0, sizeof(c.abOverlay));
    std::memcpy(c.abTonerSave, kTonerSave, sizeof(kTonerSave));
    c.lItalicShear = 309017;
    c.lBoldValue = 10000;
    c.ulDownloadLimit = 8388608;
    c.sSecondPassPaper = -1;
    c.sSecondPassTray = 4;
    c.sTrailingPaper = 0;
    c.sTrailingTray = 0;
    c.usEscapeValue = 0;
    c.usWorkBufferSize = 0;
    c.bKeepFonts = 1;
    c.bTrailingPage = 0;
    c.bHalftoneCaps = 0;
    c.bJobTail = 2;
    c.bTrueTypeForm = 1;
    c.bSubstMode = 1;
    c.bNupSetup = 1;
    c.bJobHeaderTiming = 0;
    c.bSessionPatterns = 0;
    c.bCharsetCheck = 1;
    c.bTextOptions = 0x99;
    // With every bit set, 0x02 makes HV_RealizeBrush keep a pattern's bits for later pages, and
    // 0x20 lets HV_StretchBlt stay on the vector path when bColorMode is not 5.
    c.bFeatures = 0xFF;
    c.bBoldDivisor = 40;
    c.bTextFlags = 0x35;
    // A null pfnMapColors leaves PageMap without a mapping function until a callback is installed.
    std::memset(&c.cb, 0, sizeof(c.cb));
    c.dwCallbackState = 0;
    // The option query: no options, the defaults stand.
    const DWORD adw[2] = {1, 0};
    std::memcpy(pb, adw, sizeof(adw));
    dwQueryCoreOption(pb, pOptionContext);
    GlobalUnlock(h);
    GlobalFree(h);
    return TRUE;
}

BOOL bResetDEVEXTEND(XLCORESTATE* pNew, XLCORESTATE* pOld, BOOL bDocStarted) {
    if (!pNew) return FALSE;
    if (!pOld) return TRUE;
    pNew->usEscapeValue = pOld->usEscapeValue;
    pNew->usWorkBufferSize = pOld->usWorkBufferSize;
    pNew->bKeepFonts = pOld->bKeepFonts;
    pNew->bSubstMode = pOld->bSubstMode;
    pNew->bNupSetup = pOld->bNupSetup;
    pNew->bJobHeaderTiming = pOld->bJobHeaderTiming;
    pNew->bSessionPatterns = pOld->bSessionPatterns;
    pNew->bCharsetCheck = pOld->bCharsetCheck;
    pNew->bTextOptions = pOld->bTextOptions;
    pNew->bFeatures = pOld->bFeatures;
    pNew->bBoldDivisor = pOld->bBoldDivisor;
    pNew->bTextFlags = pOld->bTextFlags;
    pNew->dwCallbackState = pOld->dwCallbackState;
    // Before the document starts, these settings keep the values pNew already holds.
    if (bDocStarted) {
        std::memcpy(pNew->abOptions, pOld->abOptions, sizeof(pNew->abOptions));
        std::memcpy(pNew->abOverlay, pOld->abOverlay, sizeof(pNew->abOverlay));
        pNew->lItalicShear = pOld->lItalicShear;
        pNew->lBoldValue = pOld->lBoldValue;
        pNew->sSecondPassPaper = pOld->sSecondPassPaper;
        pNew->sSecondPassTray = pOld->sSecondPassTray;
        pNew->sTrailingPaper = pOld->sTrailingPaper;
        pNew->sTrailingTray = pOld->sTrailingTray;
        pNew->bTrailingPage = pOld->bTrailingPage;
        pNew->bJobTail = pOld->bJobTail;
        pNew->bTrueTypeForm = pOld->bTrueTypeForm;
        std::memcpy(pNew->abTonerSave, pOld->abTonerSave, sizeof(pNew->abTonerSave));
        // The table in use moves to the new record.
        HGLOBAL h = pNew->hOptionTable;
        // Swapping rather than copying avoids a double free: if pNew held null and pOld a table,
        // pOld ends with null and its disabling returns at once.
        pNew->hOptionTable = pOld->hOptionTable;
        pOld->hOptionTable = h;
    }
    return TRUE;
}

void bDisableDEVEXTEND(XLCORESTATE* pcs) {
    if (!pcs || !pcs->hOptionTable) return;
    GlobalUnlock(pcs->hOptionTable);
    GlobalFree(pcs->hOptionTable);
    // Clearing the handle makes a second call do nothing.
    pcs->hOptionTable = nullptr;
}
