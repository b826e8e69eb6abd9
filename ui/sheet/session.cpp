// The property-sheet session: the document and device sheet callbacks that
// the common property-sheet host calls, the page creation and the write-back
// of an OK.
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/resolve.h"
#include "pages/cover_page.h"
#include "pages/pagecalc.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "settings/country.h"
#include "settings/papercat.h"
#include "settings/strcache.h"
#include "settings/usertypes.h"
#include "setlib/libfile.h"
#include "sheet.h"

namespace rxpi {

namespace {

constexpr DWORD kDmNoPermission = 0x20;   // DM_NOPERMISSION
constexpr DWORD kDpsNoPermission = 0x1;   // DPS_NOPERMISSION
constexpr DWORD kUnrestrictedMode = 0x4E;  // DM_COPY | DM_PROMPT | DM_MODIFY | DM_USER_DEFAULT

void vFreeSession(SHEETSESSION* s, int iKind)
{
    if (s == nullptr)
        return;
    if (s->pBlock != nullptr)
        vDestroyUiParamBlock(&s->pBlock);
    if (s->pdb != nullptr)
        vCloseOptionDB(s->pdb);
    if (s->pRequest != nullptr) {
        delete[] reinterpret_cast<BYTE*>(s->pRequest->pBuffer);
        delete s->pRequest->pKept;
        delete s->pRequest->pKeptFitted;
        delete s->pRequest;
    }
    if (iKind == kDeviceSheet)
        delete[] reinterpret_cast<BYTE*>(s->pdm);
    if (iKind == kDocumentSheet)
        delete[] reinterpret_cast<BYTE*>(s);
    else
        delete s;
}

// The stored default of the printer; a printer without one starts from the
// defaults of the option database.
BOOL bReadStoredDefault(SHEETSESSION* s, LPCWSTR pName)
{
    DWORD type = 0, cb = 0;
    if (GetPrinterDataW(s->hPrinter, const_cast<LPWSTR>(u"HOLVE NT"), &type, reinterpret_cast<LPBYTE>(s->pdm),
                        DRVDEVMODE_SIZE, &cb) == ERROR_SUCCESS &&
        cb == DRVDEVMODE_SIZE && bIsValidDevmode(s->pdm))
        return TRUE;
    std::memset(s->pdm, 0, DRVDEVMODE_SIZE);
    return bInitDefaultDevmode(s->pdb, s->pdm, pName, s->hPrinter);
}

void vTakeHeaderInfo(PROPSHEETUI_INFO_HEADER* h, LPWSTR pName)
{
    h->Flags = PSUIHDRF_PROPTITLE;
    h->pTitle = pName;
    h->hInst = hModuleOfLibrary();
    h->IconID = kSheetIconId;
}

// Items that follow another setting (the paper types of a tray follow the
// tray, the back cover's tray the front cover's, the shown pictures and
// views follow nothing a person keeps): a line for the setting they follow
// says it.
bool bFollowsAnotherSetting(WORD w)
{
    return (w >= 3310 && w <= 3313) || (w >= 3330 && w <= 3333) || (w >= 3350 && w <= 3353) ||
           (w >= 2921 && w <= 2927) || w == 214 || w == 163 || w == 164 || w == 100;
}

// The value of each item as the settings were kept: a block made from
// them, with the output size and zoom check shown as the sheet shows them.
std::vector<std::pair<WORD, SHORT>> KeptItemValues(OPTIONDB* pdb, HANDLE hPrinter, const DRVDEVMODE* pKept)
{
    std::vector<std::pair<WORD, SHORT>> values;
    UIPARAMBLOCK* pBound = pBoundUiBlock();
    auto copy = std::make_unique<DRVDEVMODE>(*pKept);
    UIPARAMBLOCK* k = nullptr;
    if (!bCreateUiParamBlock(pdb, &k, copy.get(), 0, hPrinter) || k == nullptr) {
        BindItemsToState(pBound);
        return values;
    }
    if (k->lpOutputPaper != nullptr && OptionIndexOfValue(k->lpOutputPaper, k->RVOutputPaperSize) != 0xFFFF)
        k->lpOutputPaper->sCurrent = k->RVOutputPaperSize;
    k->ZoomCheck.sCurrent = k->p232;
    BindItemsToState(k);
    if (const UITABLES* t = pUiTablesOf(k); t != nullptr && t->pItems != nullptr)
        for (SHORT i = 0; i < t->cItems; ++i) {
            const WORD w = t->pItems[i].wId;
            if (GetItemDialogId(w) == 800 || bFollowsAnotherSetting(w))
                continue;
            bool seen = false;
            for (const auto& v : values)
                seen = seen || v.first == w;
            const SHORT sValue = ItemCurrentValue(static_cast<SHORT>(w));
            if (!seen && sValue != -1)
                values.emplace_back(w, sValue);
        }
    vDestroyUiParamBlock(&k);
    BindItemsToState(pBound);
    return values;
}

}  // namespace

void vNoteKeptSettings(UIPARAMBLOCK* b, OPTIONDB* pdb, HANDLE hPrinter, const DRVDEVMODE* pKept,
                       const DRVDEVMODE* pKeptFitted)
{
    if (b == nullptr || pdb == nullptr)
        return;
    std::vector<std::pair<WORD, SHORT>> kept =
        pKept != nullptr ? KeptItemValues(pdb, hPrinter, pKept) : std::vector<std::pair<WORD, SHORT>>();
    // Opened on a DEVMODE made for the printer's units (an application's
    // copy of the settings, with what it chose): the settings that fitting
    // the person's kept ones changed are compared; what the caller chose
    // otherwise is its own.
    if (pKept != nullptr && pKeptFitted != nullptr) {
        const std::vector<std::pair<WORD, SHORT>> fitted = KeptItemValues(pdb, hPrinter, pKeptFitted);
        std::vector<std::pair<WORD, SHORT>> changed;
        for (const auto& [w, sKept] : kept)
            for (const auto& [f, sFitted] : fitted)
                if (f == w) {
                    if (sFitted != sKept)
                        changed.emplace_back(w, sKept);
                    break;
                }
        kept = std::move(changed);
    }
    BindItemsToState(b);
    auto* d = static_cast<DEFERREDOUTCOME*>(b->pDeferredOutcome);
    CHANGELIST l{};
    RESOLVECONTEXT c{};
    RESOLVECONTEXT* ctx = d != nullptr ? &d->Context : nullptr;
    if (ctx == nullptr) {
        if (!bCreateChangeList(&l) || !bCreateResolveContext(&c)) {
            vFreeChangeList(&l);
            vFreeResolveContext(&c);
            return;
        }
        ctx = &c;
    }
    const WORD wFirstNew = ctx->cAdjustments;
    bool marked = false;
    for (const auto& [w, sKept] : kept) {
        const SHORT sNow = ItemCurrentValue(static_cast<SHORT>(w));
        if (sNow == -1 || sNow == sKept)
            continue;
        // Named whatever the state of its control: a setting whose unit
        // went is shown off and disabled, and is named all the same.
        bool told = false;
        for (WORD i = 0; i < ctx->cAdjustments && !told; ++i) {
            ADJUSTMENT& a = ctx->pAdjustments[i];
            if (a.wItem != w)
                continue;
            told = true;
            if (a.sCause != ADJUST_CAUSE_KEPT) {
                a.sCause = ADJUST_CAUSE_KEPT;
                marked = true;
            }
        }
        if (!told)
            bAppendAdjustment(ctx, w, sNow, ADJUST_CAUSE_KEPT);
    }
    // The entries of the per-page list in use, fitted to the printer as
    // the settings are: each setting changed is named beside them.
    FitPageListToPrinter(b, ctx);
    if (ctx == &c) {
        if (c.cAdjustments > wFirstNew) {
            vStoreDeferredOutcome(b, &l, &c);
            b->bDeferredOutcomePending = b->pDeferredOutcome != nullptr;
        }
        vFreeChangeList(&l);
        vFreeResolveContext(&c);
    } else if (ctx->cAdjustments > wFirstNew || marked) {
        b->bDeferredOutcomePending = TRUE;
    }
}

void vPrepareUiState(UIPARAMBLOCK* b, int iKind)
{
    if (b == nullptr)
        return;
    // 1. The shown output size and zoom check of the last apply.
    if (b->lpOutputPaper != nullptr && OptionIndexOfValue(b->lpOutputPaper, b->RVOutputPaperSize) != 0xFFFF)
        b->lpOutputPaper->sCurrent = b->RVOutputPaperSize;
    b->ZoomCheck.sCurrent = b->p232;
    // 2. The user papers of this printer.
    if (b->pUserLists != nullptr)
        vRefreshUserPapers(b->pUserLists->pUserPapers);
    // 3. Margins of user papers.
    if (b->lpMediaSize != nullptr && bIsUserPaperCode(b->lpMediaSize->sCurrent))
        ComputePaperMargins(b, 111, b->lpMediaSize->sCurrent);
    if (b->lpOutputPaper != nullptr && bIsUserPaperCode(b->lpOutputPaper->sCurrent))
        ComputePaperMargins(b, 114, b->lpOutputPaper->sCurrent);
    // 4. Tray media of the paper source and the cover trays.
    if (b->lpMediaSource != nullptr)
        vLoadTrayMediaMain(b, b->lpMediaSource->sCurrent);
    if (b->lpFrontCoverTray != nullptr)
        vLoadTrayMediaFrontCover(b, b->lpFrontCoverTray->sCurrent);
    if (b->lpBackCoverTray != nullptr)
        vLoadTrayMediaBackCover(b, b->lpBackCoverTray->sCurrent);
    // 5. A page-description language or copier hard disk changed since the
    // last apply (on another sheet of the printer) is marked for the rules
    // of the resolution below; the marks go again before the pages show.
    if (b->lpPDLType != nullptr && b->lpPDLType->sCurrent != b->p235)
        b->p234.sCurrent = 1;
    if (b->lpCopierHardDisk != nullptr && b->lpCopierHardDisk->sCurrent != b->p239)
        b->p238.sCurrent = 1;
    // 6. The names of the per-page lists (the options of the list choice)
    // and the per-page list in work.
    bFillPageListNames(b);
    vLoadCurrentPageList(nullptr, b);
    // 7.-9. Binding, enable pass and availability.
    BindItemsToState(b);
    vComputeControlEnableStates(nullptr, b);
    EvaluateAllComboItems(b);
    // 10. What the starting DEVMODE does not allow is resolved now; its
    // notice waits for the first page to paint.
    if (iKind == kDocumentSheet) {
        ResolveInitialSettings(nullptr, b);
        b->bDeferredOutcomePending = b->pDeferredOutcome != nullptr;
    }
    // 11.-12.
    b->dwUserCheckStatus = wCheckRecordedUser(b);
    vResetUserBoundSettings(b);
    CountConflictingPageEntries(nullptr, b, 1);
    // 13.
    b->p234.sCurrent = 0;
    b->p238.sCurrent = 0;
}

BOOL bSettleAsDocumentSheet(OPTIONDB* pdb, HANDLE hPrinter, DRVDEVMODE* pdm, SETTLENOTICE* pNotice,
                            const DRVDEVMODE* pKept)
{
    if (pNotice != nullptr) {
        pNotice->szTitle[0] = 0;
        pNotice->szText[0] = 0;
    }
    if (pdb == nullptr || pdm == nullptr)
        return FALSE;
    // A block of its own; the block bound on this thread (a sheet open
    // there) is bound again afterwards.
    UIPARAMBLOCK* pBound = pBoundUiBlock();
    UIPARAMBLOCK* b = nullptr;
    if (!bCreateUiParamBlock(pdb, &b, pdm, 0, hPrinter) || b == nullptr) {
        BindItemsToState(pBound);
        return FALSE;
    }
    LoadResourceLibrary();
    vPrepareUiState(b, kDocumentSheet);
    vNoteKeptSettings(b, pdb, hPrinter, pKept);
    // What the sheet would tell when its first page paints, and what the
    // units alone kept off (the sheet shows those off; a job does not).
    if (pNotice != nullptr)
        bPendingConflictNoticeText(b, TRUE, pNotice->szText, static_cast<INT>(std::size(pNotice->szText)), pNotice->szTitle,
                                   static_cast<INT>(std::size(pNotice->szTitle)));
    // The sheet's OK, without a page: the shown values become the settings
    // (the person's lists are not written).
    CommitCurrentValues(b);
    vCommitRecallScope(b);
    // Taken only when whole.
    auto settled = std::make_unique<DRVDEVMODE>(*pdm);
    const BOOL ok = bDevmodeFromUiParamBlock(b, settled.get(), pdb);
    if (ok)
        *pdm = *settled;
    vDestroyUiParamBlock(&b);
    FreeResourceLibrary();
    BindItemsToState(pBound);
    return ok;
}

BOOL bFitPageListAsDocumentSheet(OPTIONDB* pdb, HANDLE hPrinter, const DRVDEVMODE* pdm, PAGERECORD* pRecords,
                                 SHORT cRecords, SETTLENOTICE* pNotice)
{
    if (pNotice != nullptr) {
        pNotice->szTitle[0] = 0;
        pNotice->szText[0] = 0;
    }
    if (pdb == nullptr || pdm == nullptr || cRecords < 0 || cRecords > INTERSHEET_PAGES)
        return FALSE;
    UIPARAMBLOCK* pBound = pBoundUiBlock();
    auto copy = std::make_unique<DRVDEVMODE>(*pdm);
    UIPARAMBLOCK* b = nullptr;
    if (!bCreateUiParamBlock(pdb, &b, copy.get(), 0, hPrinter) || b == nullptr) {
        BindItemsToState(pBound);
        return FALSE;
    }
    LoadResourceLibrary();
    vPrepareUiState(b, kDocumentSheet);
    BOOL changed = FALSE;
    if (pRecords != nullptr && pCurrentPageListEntry(b) != nullptr) {
        std::memcpy(b->InterSheetListData_Entries, pRecords, sizeof(PAGERECORD) * static_cast<size_t>(cRecords));
        b->InterSheetListData_PageListNum = cRecords;
    }
    CHANGELIST l{};
    RESOLVECONTEXT c{};
    if (bCreateChangeList(&l) && bCreateResolveContext(&c)) {
        changed = FitPageListToPrinter(b, &c) > 0 ? TRUE : FALSE;
        if (changed && pRecords != nullptr)
            std::memcpy(pRecords, b->InterSheetListData_Entries, sizeof(PAGERECORD) * static_cast<size_t>(cRecords));
        if (changed && pNotice != nullptr)
            bInitialResolveNoticeText(b, &c, TRUE, pNotice->szText, static_cast<INT>(std::size(pNotice->szText)),
                                      pNotice->szTitle, static_cast<INT>(std::size(pNotice->szTitle)));
    }
    vFreeChangeList(&l);
    vFreeResolveContext(&c);
    vDestroyUiParamBlock(&b);
    FreeResourceLibrary();
    BindItemsToState(pBound);
    return changed;
}

namespace {

// The message of installed options the printer's data did not take, and its
// caption (the device sheet's page).
constexpr UINT kDeviceSettingsNotStored = 20938, kDeviceSheetCaption = 21206;

// The preparation of the session's block, with what belongs to the session:
// the restricted-host flag of its opening mode and the recorded user.
void vPrepareSessionState(SHEETSESSION* s, int iKind)
{
    UIPARAMBLOCK* b = s->pBlock;
    vPrepareUiState(b, iKind);
    // Settings kept with other installed units than the printer has: the
    // first page names each one shown otherwise than it was kept.
    if (iKind == kDocumentSheet)
        vNoteKeptSettings(b, s->pdb, s->hPrinter, s->pRequest != nullptr ? s->pRequest->pKept : nullptr,
                          s->pRequest != nullptr ? s->pRequest->pKeptFitted : nullptr);
    // 14. Only a document sheet opened for the user's own defaults runs
    // unrestricted.
    b->dwRestrictedHost = (iKind == kDocumentSheet && s->fMode == kUnrestrictedMode) ? 0 : 1;
    // 15. The recorded user.
    if (b->p229[0] == 0) {
        DWORD cch = 66;
        WCHAR sz[66] = {};
        if (GetUserNameW(sz, &cch))
            lstrcpynW(b->p229, sz, 66);
    }
}

LONG lSetResultDocument(PROPSHEETUI_INFO* pInfo, SHEETSESSION* s, const SETRESULT_INFO* r)
{
    if (s != nullptr && r->Result == CPSUI_OK && (s->fMode & (DM_UPDATE | DM_COPY)) && s->pdmOut != nullptr) {
        bDevmodeFromUiParamBlock(s->pBlock, s->pdm, s->pdb);
        // The whole DEVMODE the sheet made (dmSize + dmDriverExtra bytes),
        // whatever the size of the DEVMODE the caller passed in: the output
        // holds what the size query answered. Never more than the caller
        // said its output holds.
        CopyDevmodeToCallerSize(s->pdm, nullptr, s->pdmOut, s->cbOut);
    }
    pInfo->Result = static_cast<ULONG_PTR>(r->Result);
    return 1;
}

LONG lSetResultDevice(PROPSHEETUI_INFO* pInfo, SHEETSESSION* s, const SETRESULT_INFO* r)
{
    pInfo->Result = static_cast<ULONG_PTR>(r->Result);
    if (s == nullptr || r->Result != CPSUI_OK)
        return 1;
    bDevmodeFromUiParamBlock(s->pBlock, s->pdm, s->pdb);
    // The installed options last only in the printer's data: a store that
    // takes no write (a full disk) is told, the printer keeping what it had.
    // The message names the spooler's reason (a full disk as such).
    if (const DWORD rc = SetPrinterDataW(s->hPrinter, const_cast<LPWSTR>(u"HOLVE NT"), REG_BINARY,
                                         reinterpret_cast<LPBYTE>(s->pdm),
                                         DWORD{s->pdm->dm.dmSize} + s->pdm->dm.dmDriverExtra);
        rc != ERROR_SUCCESS) {
        std::u16string text(2048, u'\0');
        RxFormatW(text.data(), text.size(), GetResourceString(kDeviceSettingsNotStored), SystemErrorText(rc).c_str());
        MessageBoxW(nullptr, text.c_str(), GetResourceString(kDeviceSheetCaption), MB_OK | MB_ICONWARNING);
    }
    const DWORD user = dwGetUserCountryCode();
    if (user != dwGetPrinterCountryCode(s->hPrinter))
        bSetPrinterCountryCode(s->hPrinter, user);
    return 1;
}

}  // namespace

BOOL SetSheetPermission(SHEETSESSION* s, DWORD dwFlags, int iKind)
{
    const BOOL bDenied = (iKind == kDeviceSheet && (dwFlags & kDpsNoPermission)) ||
                         (iKind == kDocumentSheet && (dwFlags & kDmNoPermission));
    s->dwPermission = bDenied ? 0 : 1;
    if (s->pBlock != nullptr)
        s->pBlock->dwChangePermission = s->dwPermission;
    return bDenied;
}

int FillPageDescriptors(SHEETSESSION* s, PROPSHEETUI_INFO*, int iKind, PROPSHEETPAGEW* pPages)
{
    int c = 0;
    const WORD* pIds = pPageTemplates(iKind, &c);
    for (int i = 0; i < c; ++i) {
        PROPSHEETPAGEW& p = pPages[i];
        std::memset(&p, 0, sizeof p);
        p.dwSize = 48;
        p.dwFlags = PSP_HASHELP;
        p.hInstance = hModuleOfLibrary();
        p.pszTemplate = MAKEINTRESOURCEW(pIds[i]);
        p.pfnDlgProc = pfnPageProcOf(pIds[i]);
        p.lParam = reinterpret_cast<LPARAM>(&s->pBlock);
    }
    return c;
}

BOOL CreateDriverPages(SHEETSESSION* s, PROPSHEETUI_INFO* pInfo, int iKind)
{
    vRegisterPageTemplates(hModuleOfLibrary());
    vLoadPaperNames();
    PROPSHEETPAGEW pages[8];
    const int c = FillPageDescriptors(s, pInfo, iKind, pages);
    HPROPSHEETPAGE hLast = nullptr;
    for (int i = 0; i < c; ++i) {
        HPROPSHEETPAGE h = CreatePropertySheetPageW(&pages[i]);
        LONG_PTR added = h ? pInfo->pfnComPropSheet(pInfo->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                                    reinterpret_cast<LPARAM>(h), 0)
                           : 0;
        if (added == 0) {
            if (h != nullptr)
                DestroyPropertySheetPage(h);
            pInfo->Result = 0;
            return FALSE;
        }
        hLast = reinterpret_cast<HPROPSHEETPAGE>(added);
    }
    s->hLastPage = hLast;
    s->pfnComPropSheet = pInfo->pfnComPropSheet;
    s->hComPropSheet = pInfo->hComPropSheet;
    pInfo->UserData = reinterpret_cast<ULONG_PTR>(s);
    pInfo->Result = 1;
    vPrepareSessionState(s, iKind);
    return TRUE;
}

SHEETSESSION* pSessionOfBlockField(UIPARAMBLOCK** ppBlock)
{
    return reinterpret_cast<SHEETSESSION*>(reinterpret_cast<BYTE*>(ppBlock) - offsetof(SHEETSESSION, pBlock));
}

namespace {

// The last steps of INIT for both sheets: the block of the session's
// DEVMODE, the permission and the pages.
LONG lOpenSheet(SHEETSESSION* s, PROPSHEETUI_INFO* pInfo, DWORD dwFlags, int iKind)
{
    if (!bCreateUiParamBlock(s->pdb, &s->pBlock, s->pdm, 0, s->hPrinter) || s->pBlock == nullptr)
        return -1;
    LoadResourceLibrary();
    SetSheetPermission(s, dwFlags, iKind);
    return CreateDriverPages(s, pInfo, iKind) ? 1 : 0;
}

// DESTROY for both sheets (also after a failed INIT).
void vCloseSheet(SHEETSESSION* s, PROPSHEETUI_INFO* pInfo, int iKind)
{
    if (s == nullptr)
        return;
    if (s->pBlock != nullptr)
        FreeResourceLibrary();
    vFreeSession(s, iKind);
    pInfo->UserData = 0;
}

}  // namespace

LONG DocumentSheetsCallback(PROPSHEETUI_INFO* pInfo, LPARAM lParam)
{
    if (pInfo == nullptr)
        return -1;
    auto* pHeader = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(pInfo->lParamInit);
    if (pHeader == nullptr)
        return -1;
    StoreUserModeFlag(pHeader->hPrinter);
    bInitDriverDirectory(pHeader->hPrinter);
    auto* s = reinterpret_cast<SHEETSESSION*>(pInfo->UserData);
    switch (pInfo->Reason) {
    case PROPSHEETUI_REASON_INIT: {
        auto* req = new (std::nothrow) DEVMODEREQUEST{};
        BYTE* buf = new (std::nothrow) BYTE[kRequestBufferSize]();
        if (req == nullptr || buf == nullptr) {
            delete req;
            delete[] buf;
            return -1;
        }
        req->hPrinter = pHeader->hPrinter;
        req->pPrinterName = pHeader->pszPrinterName;
        req->pdmIn = pHeader->pdmIn;
        req->pdmOut = pHeader->pdmOut;
        req->fMode = pHeader->fMode;
        req->pBuffer = reinterpret_cast<DRVDEVMODE*>(buf);
        req->pResult = req->pBuffer;
        req->bForSheet = TRUE;
        if (!MergeDevModeForUi(req)) {
            delete[] buf;
            delete req;
            return -1;
        }
        BYTE* mem = new (std::nothrow) BYTE[sizeof(SHEETSESSION) + kRequestBufferSize]();
        if (mem == nullptr) {
            vCloseOptionDB(req->pdb);
            delete[] buf;
            delete req->pKept;
            delete req->pKeptFitted;
            delete req;
            return -1;
        }
        s = reinterpret_cast<SHEETSESSION*>(mem);
        s->hPrinter = pHeader->hPrinter;
        s->pRequest = req;
        s->pdb = req->pdb;
        req->pdb = nullptr;
        s->pdm = reinterpret_cast<DRVDEVMODE*>(mem + sizeof(SHEETSESSION));
        std::memcpy(s->pdm, buf, kRequestBufferSize);
        s->pdmOut = pHeader->pdmOut;
        s->cbOut = pHeader->cbOut;
        s->fMode = pHeader->fMode;
        // The host calls DESTROY after a failed INIT too: the session is
        // reachable from there.
        pInfo->UserData = reinterpret_cast<ULONG_PTR>(s);
        return lOpenSheet(s, pInfo, pHeader->fMode, kDocumentSheet);
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
        vTakeHeaderInfo(reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam), pHeader->pszPrinterName);
        return 1;
    case PROPSHEETUI_REASON_DESTROY:
        vCloseSheet(s, pInfo, kDocumentSheet);
        return 1;
    case PROPSHEETUI_REASON_SET_RESULT:
        return lSetResultDocument(pInfo, s, reinterpret_cast<const SETRESULT_INFO*>(lParam));
    default:
        return -1;
    }
}

LONG DeviceSheetsCallback(PROPSHEETUI_INFO* pInfo, LPARAM lParam)
{
    if (pInfo == nullptr)
        return -1;
    auto* pHeader = reinterpret_cast<DEVICEPROPERTYHEADER*>(pInfo->lParamInit);
    if (pHeader == nullptr)
        return -1;
    StoreUserModeFlag(pHeader->hPrinter);
    bInitDriverDirectory(pHeader->hPrinter);
    auto* s = reinterpret_cast<SHEETSESSION*>(pInfo->UserData);
    switch (pInfo->Reason) {
    case PROPSHEETUI_REASON_INIT: {
        s = new (std::nothrow) SHEETSESSION{};
        if (s == nullptr)
            return -1;
        s->hPrinter = pHeader->hPrinter;
        pInfo->UserData = reinterpret_cast<ULONG_PTR>(s);
        s->pdb = pOpenOptionDB(dwGetUserCountryCode());
        if (s->pdb == nullptr)
            return -1;
        s->pdm = reinterpret_cast<DRVDEVMODE*>(new (std::nothrow) BYTE[DRVDEVMODE_SIZE]());
        if (s->pdm == nullptr || !bReadStoredDefault(s, pHeader->pszPrinterName))
            return -1;
        return lOpenSheet(s, pInfo, pHeader->Flags, kDeviceSheet);
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
        vTakeHeaderInfo(reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam), pHeader->pszPrinterName);
        return 1;
    case PROPSHEETUI_REASON_DESTROY:
        vCloseSheet(s, pInfo, kDeviceSheet);
        return 1;
    case PROPSHEETUI_REASON_SET_RESULT:
        return lSetResultDevice(pInfo, s, reinterpret_cast<const SETRESULT_INFO*>(lParam));
    default:
        return -1;
    }
}

}  // namespace rxpi
