// The UI parameter block: construction from a DEVMODE, destruction, the
// fillers of the value records and the fax print-list read.
#include "settings/uiblock.h"

#include <cstring>

#include "devmode_util.h"
#include "rx/winbase.h"
#include "settings/driver_info.h"
#include "settings/feature_data.h"
#include "settings/regpath.h"
#include "settings/strcache.h"
#include "settings/paramvalues.h"
#include "settings/regstore.h"

namespace {

// Turns a DEVMODE into the block of lists, checks, ranges and texts that the UI works on, and
// takes that block down again. bCreateUiParamBlock sizes and allocates the memory, binds the
// parameters, then fills them from the DEVMODE and the option database, loads the user lists and
// finally attaches the engine and the rule index. From the moment the block holds its tables,
// vDestroyUiParamBlock is the one way to release them. The functions at the end gather current
// values from the block and pass them to the shared DEVMODE helpers.
#define PRINTLIST_PREFIX u"kpb"
#define PERPAGE_INDEX_NAME_ID 28531

// The index is shared three ways: feature c here, column c of pFaxItemColumn and byte c after an
// entry's texts in the print-list file. Reordering one means reordering the others.
const WORD kFaxItemFeatures[3] = {69, 70, 183};

SCALARITEM* pFaxItemColumn(FAXPRINTLIST& l, INT c)
{
    return c == 0 ? l.aEcm : c == 1 ? l.aIntlCom : l.aV34;
}

}  // namespace

// ---- fillers --------------------------------------------------------------------------------

SHORT cFillOptionList(OPTIONDB* pdb, WORD wFeatureId, OPTIONLIST* pList, SHORT sValue)
{
    // A negative answer is taken as no options, so the list ends up empty but still enabled.
    LONG n = lQueryOption(pdb, wFeatureId, OPTDB_COUNT, nullptr, 0, 0);
    if (n < 0)
        n = 0;
    // Without a list the call just tells how many records are needed.
    if (pList == nullptr)
        return static_cast<SHORT>(n);
    // The room behind the list is not checked here: the caller must have laid out n records.
    OPTIONRECORD* pRec = pOptionRecords(pList);
    for (LONG i = 0; i < n; ++i) {
        pRec[i].sIndex = static_cast<SHORT>(i);
        pRec[i].sState = 1;
        pRec[i].sValue = static_cast<SHORT>(lQueryOption(pdb, wFeatureId, OPTDB_VALUE, nullptr, i, 0));
        std::memset(pRec[i].szName, 0, sizeof(pRec[i].szName));
        lQueryOption(pdb, wFeatureId, OPTDB_NAME, pRec[i].szName, i, 64);
        pRec[i].szName[63] = 0;
        // With the values 1, 5, 9 and sValue 5 the index becomes 1. If no option matches,
        // sCurrentIndex keeps what it held, while sCurrent below still takes sValue; among equal
        // values the last one wins.
        if (pRec[i].sValue == sValue)
            pList->sCurrentIndex = static_cast<SHORT>(i);
    }
    pList->sCurrent = sValue;
    pList->sApplied = sValue;
    pList->sCount = static_cast<SHORT>(n);
    pList->sEnabled = 1;
    pList->sDefault = static_cast<SHORT>(lQueryOption(pdb, wFeatureId, OPTDB_DEFVALUE, nullptr, 0, 0));
    return static_cast<SHORT>(n);
}

SHORT cFillValueList(OPTIONDB* pdb, WORD wFeatureId, VALUELIST* pList, SHORT sValue)
{
    LONG n = lQueryOption(pdb, wFeatureId, OPTDB_COUNT, nullptr, 0, 0);
    if (n < 0)
        n = 0;
    if (pList == nullptr)
        return static_cast<SHORT>(n);
    // Works like cFillOptionList, but these records carry neither a name nor an index.
    VALUERECORD* pRec = pValueRecords(pList);
    for (LONG i = 0; i < n; ++i) {
        pRec[i].sState = 1;
        pRec[i].sValue = static_cast<SHORT>(lQueryOption(pdb, wFeatureId, OPTDB_VALUE, nullptr, i, 0));
        if (pRec[i].sValue == sValue)
            pList->sCurrentIndex = static_cast<SHORT>(i);
    }
    pList->sCurrent = sValue;
    pList->sApplied = sValue;
    pList->sCount = static_cast<SHORT>(n);
    pList->sEnabled = 1;
    pList->sDefault = static_cast<SHORT>(lQueryOption(pdb, wFeatureId, OPTDB_DEFVALUE, nullptr, 0, 0));
    return static_cast<SHORT>(n);
}

void vFillScalarItem(OPTIONDB* pdb, WORD wFeatureId, SCALARITEM* pItem, SHORT sValue)
{
    if (pItem == nullptr)
        return;
    pItem->sCurrent = sValue;
    pItem->sApplied = sValue;
    // The default comes from the option database and is independent of sValue, which is the value
    // in force now.
    pItem->sDefault = static_cast<SHORT>(lQueryOption(pdb, wFeatureId, OPTDB_DEFVALUE, nullptr, 0, 0));
    pItem->sEnabled = 1;
}

void vFillRangeItem(OPTIONDB* pdb, WORD wFeatureId, RANGEITEM* pItem, SHORT sValue)
{
    if (pItem == nullptr)
        return;
    pItem->sCurrent = sValue;
    pItem->sApplied = sValue;
    pItem->sEnabled = 1;
    pItem->sDefault = static_cast<SHORT>(lQueryOption(pdb, wFeatureId, OPTDB_DEFVALUE, nullptr, 0, 0));
    pItem->sMin = static_cast<SHORT>(lQueryOption(pdb, wFeatureId, OPTDB_MIN, nullptr, 0, 0));
    pItem->sMax = static_cast<SHORT>(lQueryOption(pdb, wFeatureId, OPTDB_MAX, nullptr, 0, 0));
}

INT vFillParamOptionLists(OPTIONDB* pdb, UIPARAMBLOCK* pBlock, DRVDEVMODE* pdm)
{
    if (pBlock == nullptr || pBlock->pParams == nullptr)
        return 0;
    // Counts the rows passed up to the one with id 0 or the end of the table. Skipped rows count
    // too, since continue still runs both increments.
    INT cRows = 0;
    for (SHORT i = 0; i < pBlock->cParams; ++i, ++cRows) {
        const UIPARAMENTRY& e = pBlock->pParams[i];
        if (e.wParamId == 0)
            break;
        // List parameters are left out here; bCreateUiParamBlock loads the user lists separately.
        if (bIsListParam(&e.wParamId) || e.pfnAccessor == nullptr)
            continue;
        SHORT sValue = 0;
        void* pField = nullptr;
        LONG cbField = 0;
        SHORT sFieldKind = 0;
        void* pPlace = nullptr;
        LONG cbPlace = 0;
        SHORT sPlaceKind = 0;
        // The context hands the accessor addresses of the locals above. It answers through them
        // with the value, the field and the place in the block, and these stay zero or null where
        // it sets nothing.
        PARAMCONTEXT ctx = {};
        ctx.wParamId = e.wParamId;
        ctx.wIndex = static_cast<WORD>(i);
        ctx.pBlock = pBlock;
        ctx.pdm = pdm;
        ctx.pdm2 = pdm;
        ctx.psValue = &sValue;
        ctx.ppField = &pField;
        ctx.pcbField = &cbField;
        ctx.psFieldKind = &sFieldKind;
        ctx.ppPlace = &pPlace;
        ctx.pcbPlace = &cbPlace;
        ctx.psPlaceKind = &sPlaceKind;
        e.pfnAccessor(&ctx);
        // The class decides what pPlace is cast to, so a row's class must match the type its
        // accessor points at. A null place is harmless: the fillers return before writing and the
        // text case tests for it.
        switch (e.dwClass) {
        case PCLASS_OPTIONS:
            cFillOptionList(pdb, e.wFeatureId, static_cast<OPTIONLIST*>(pPlace), sValue);
            break;
        case PCLASS_VALUES:
            cFillValueList(pdb, e.wFeatureId, static_cast<VALUELIST*>(pPlace), sValue);
            break;
        case PCLASS_CHECK:
            vFillScalarItem(pdb, e.wFeatureId, static_cast<SCALARITEM*>(pPlace), sValue);
            break;
        case PCLASS_RANGE:
            vFillRangeItem(pdb, e.wFeatureId, static_cast<RANGEITEM*>(pPlace), sValue);
            break;
        case PCLASS_TEXT:
        case PCLASS_RAW:
        case PCLASS_TEXT2:
        case PCLASS_PAGELIST:
            if (pField != nullptr && pPlace != nullptr)
                lWriteFieldValue(pPlace, static_cast<DWORD>(cbPlace), pField, static_cast<DWORD>(cbField),
                                 sFieldKind, sPlaceKind);
            break;
        default:
            break;
        }
    }
    return cRows;
}

// ---- paths and the print list -----------------------------------------------------------------

BOOL bPrintListFileName(DWORD dwNumber, LPWSTR pOut)
{
    if (pOut == nullptr)
        return FALSE;
    // Emptied first, so a failure to get the temporary path leaves an empty name. The buffer must
    // hold MAX_PATH characters, as GetTempFileNameW expects.
    pOut[0] = 0;
    WCHAR szTemp[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, szTemp);
    // GetTempPathW returns the size it needs when the buffer is too small, so a large result is a
    // failure as well as 0.
    if (n == 0 || n >= MAX_PATH)
        return FALSE;
    // With a non-zero number GetTempFileNameW builds the name without creating a file, so the same
    // number leads back to the same file. Zero would make it pick a number and create one.
    return GetTempFileNameW(szTemp, PRINTLIST_PREFIX, dwNumber, pOut) != 0;
}

BOOL bReadPrintListFile(OPTIONDB* pdb, UIPARAMBLOCK* pBlock, DRVDEVMODE* pdm)
{
    if (pBlock == nullptr || pdm == nullptr)
        return FALSE;
    FAXPRINTLIST& l = pBlock->FaxPrintList;
    ENVEXTRA& env = pdm->priv.env;
    const DWORD dwNumber = env.dwPrintListId;
    // No print list was saved: this is success, and the block's list is left as it is.
    if (dwNumber == 0)
        return TRUE;
    BYTE* pImage = static_cast<BYTE*>(pAllocDrvBlock(PRINTLIST_FILE_SIZE));
    if (pImage == nullptr)
        return FALSE;
    WCHAR szName[MAX_PATH];
    HANDLE hFile = INVALID_HANDLE_VALUE;
    // If no name can be built the handle stays invalid, and the case is handled like a missing
    // file.
    if (bPrintListFileName(dwNumber, szName))
        hFile = CreateFileW(szName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
    DWORD cbRead = 0;
    if (hFile == INVALID_HANDLE_VALUE || hFile == nullptr) {
        // The file has gone: the list starts empty and the DEVMODE forgets it.
        l.cEntries = 0;
        l.cSaved = 0;
        env.sFaxQualityFlag = 0;
        env.dwPrintListId = 0;
        vFreeDrvBlock(pImage);
        return TRUE;
    }
    // What counts from here on is cbRead: with fewer than 4 bytes there is no count and the list
    // has no entries.
    ReadFile(hFile, pImage, PRINTLIST_FILE_SIZE, &cbRead, nullptr);
    CloseHandle(hFile);
    DWORD cEntries = 0;
    if (cbRead >= 4)
        std::memcpy(&cEntries, pImage, 4);
    // A damaged count is not honoured beyond the entries the file holds.
    DWORD cInFile = cbRead >= 4 ? (cbRead - 4) / PRINTLIST_ENTRY_SIZE : 0;
    // Two limits apply, the room in the block and the whole entries read. A count of 9 in a file
    // that holds two and a half entries gives 2, as the division drops the half.
    if (cEntries > FAXLIST_ENTRIES)
        cEntries = FAXLIST_ENTRIES;
    if (cEntries > cInFile)
        cEntries = cInFile;
    l.cEntries = cEntries;
    l.cSaved = cEntries;
    for (DWORD i = 0; i < cEntries; ++i) {
        // After the 4-byte count, an entry is FAXLIST_COLUMNS texts of PRINTLIST_TEXT_BYTES each,
        // followed by three option bytes.
        const BYTE* pEntry = pImage + 4 + PRINTLIST_ENTRY_SIZE * i;
        for (INT c = 0; c < FAXLIST_COLUMNS; ++c) {
            const char* pText = reinterpret_cast<const char*>(pEntry + PRINTLIST_TEXT_BYTES * c);
            int cb = 0;
            // A text may fill its column with no terminator, so the scan also stops at the
            // column's width.
            while (cb < PRINTLIST_TEXT_BYTES && pText[cb] != 0)
                ++cb;
            WCHAR* pOut = l.aszText[c][i];
            std::memset(pOut, 0, sizeof(l.aszText[c][i]));
            // An explicit length makes MultiByteToWideChar write no terminator; the cleared buffer
            // and the last character supply it. A length of 0 would be an error, so an empty text
            // skips the call.
            if (cb > 0)
                MultiByteToWideChar(CP_ACP, 0, pText, cb, pOut, FAXLIST_TEXT_CCH - 1);
            pOut[FAXLIST_TEXT_CCH - 1] = 0;
        }
        for (INT c = 0; c < 3; ++c)
            vFillScalarItem(pdb, kFaxItemFeatures[c], &pFaxItemColumn(l, c)[i],
                            static_cast<SHORT>(pEntry[FAXLIST_COLUMNS * PRINTLIST_TEXT_BYTES + c]));
    }
    vFreeDrvBlock(pImage);
    return TRUE;
}

void vSetUiBlockPaths(OPTIONDB* pdb, UIPARAMBLOCK* pBlock, DRVDEVMODE* pdm)
{
    if (pBlock == nullptr || pdm == nullptr)
        return;
    LPWSTR pDir = pAllocDriverDirectory(pBlock->hPrinter);
    if (pDir != nullptr) {
        WCHAR szDir[MAX_PATH];
        vCopyDrvText(szDir, MAX_PATH, pDir);
        SIZE_T n = cchDrvText(szDir, MAX_PATH);
        vCopyDrvText(pBlock->szDriverDirectory, MAX_PATH, szDir);
        if (n > 0 && pBlock->szDriverDirectory[n - 1] == u'\\')
            pBlock->szDriverDirectory[n - 1] = 0;
        vCopyDrvText(pBlock->szCompanionPath, MAX_PATH, szDir);
        vAppendDrvText(pBlock->szCompanionPath, MAX_PATH, u"RUVAPB.DLL");
        vCopyDrvText(pBlock->szHelpPath, MAX_PATH, szDir);
        vAppendDrvText(pBlock->szHelpPath, MAX_PATH, u"RUVA6HZ.hlp");
        GlobalFree(pDir);
    }
    bReadPrintListFile(pdb, pBlock, pdm);
    if (pBlock->p204 != nullptr) {
        WCHAR szKey[RV_PRINTER_KEY_NAME_CCH];
        // Needs szPrinterName, so the caller must set the printer name before it calls this
        // function.
        vResolvePrinterKeyName(pBlock->szPrinterName, szKey);
        // 64 bytes are the 32 characters of the copy below; clearing them leaves nothing of an
        // older, longer name.
        std::memset(pBlock->p204, 0, 64);
        vCopyDrvText(pBlock->p204, 32, szKey);
    }
}

LPCWSTR pUiBlockPrinterKeyName(const UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr)
        return nullptr;
    // Falls back to the printer name while no key name is stored. Either result points into the
    // block and ends with it.
    if (pBlock->p204 != nullptr && pBlock->p204[0] != 0)
        return pBlock->p204;
    return pBlock->szPrinterName;
}

void vInitUiBlockExtras(OPTIONDB* pdb, UIPARAMBLOCK* pBlock, DRVDEVMODE* pdm)
{
    if (pBlock == nullptr || pdm == nullptr)
        return;
    std::memcpy(pBlock->p233, pdm->priv.env.abParam233, sizeof(pBlock->p233));
    pBlock->InterSheetListData_PageListNum = 0;
    // Copies the list's current value, so the list has to be filled before this runs.
    pBlock->InterSheetListData_nCurrent = pBlock->lpInterSheetList != nullptr ? pBlock->lpInterSheetList->sCurrent : 0;
    if (pBlock->p206 != nullptr) {
        pBlock->p206[44] = 0;
        pBlock->p206[45] = 0;
    }
    // This list starts at the option database's default, not at a value from the DEVMODE; the next
    // one does the same.
    cFillOptionList(pdb, 154, pBlock->lpTabPaperSize,
                    static_cast<SHORT>(lQueryOption(pdb, 154, OPTDB_DEFVALUE, nullptr, 0, 0)));
    cFillOptionList(pdb, 155, pBlock->lpTabIndexNum,
                    static_cast<SHORT>(lQueryOption(pdb, 155, OPTDB_DEFVALUE, nullptr, 0, 0)));
    OPTIONLIST* pIndex = pBlock->lpPrnTabIndexNo;
    if (pIndex != nullptr) {
        // Records run from 0 to the largest option value, so m + 1 of them need room. For m = 5
        // they are the resource text for 0, then 1/5 to 5/5, and the count is 6.
        const SHORT m = sLargestOptionValue(pdb, 155);
        const SHORT sCurrent = pdm->priv.env.bSetting2504;
        OPTIONRECORD* pRec = pOptionRecords(pIndex);
        for (SHORT k = 0; k <= m; ++k) {
            pRec[k].sValue = k;
            pRec[k].sIndex = k;
            pRec[k].sState = 1;
            // GetResourceString returns an empty text unless the string library is loaded, so this
            // must run before the caller releases it. The text is copied, since the cache may be
            // emptied on that release.
            if (k == 0)
                vCopyDrvText(pRec[k].szName, 64, GetResourceString(PERPAGE_INDEX_NAME_ID));
            else
                RxFormatW(pRec[k].szName, 64, u"%d/%d", static_cast<int>(k), static_cast<int>(m));
            if (k == sCurrent)
                pIndex->sCurrentIndex = k;
        }
        pIndex->sCurrent = sCurrent;
        pIndex->sApplied = sCurrent;
        pIndex->sCount = static_cast<SHORT>(m + 1);
        pIndex->sEnabled = 1;
        pIndex->sDefault = 0;
    }
    pBlock->bWatermarkCurrent = pdm->priv.bWatermarkIndex;
    pBlock->bWatermarkFixed = pdm->priv.bWatermarkIndex;
    pBlock->bWatermarkDefault = 0;
    cFillValueList(pdb, 131, pBlock->p100, static_cast<SHORT>(lQueryOption(pdb, 131, OPTDB_DEFVALUE, nullptr, 0, 0)));
}

// ---- construction and destruction ------------------------------------------------------------

BOOL bCreateUiParamBlock(OPTIONDB* pdb, UIPARAMBLOCK** ppBlock, DRVDEVMODE* pdm, DWORD dwUnused, HANDLE hPrinter)
{
    (void)dwUnused;
    if (ppBlock == nullptr)
        return FALSE;
    *ppBlock = nullptr;
    if (pdm == nullptr)
        return FALSE;
    // LoadResourceLibrary builds its path from the driver directory, hence this order. The load is
    // paired with a release on the failure path and another after the user lists are loaded.
    bInitDriverDirectory(hPrinter);
    LoadResourceLibrary();

    // The private copy of the header: name (31 characters) and version. The
    // version check resolves that name as the printer's whole name.
    WCHAR szWhole[MAX_PATH] = {};
    // Declared after szWhole so that the name outlives the scope object, which lasts until this
    // function returns.
    const CallerPrinterScope caller(
        hPrinter != nullptr && bGetPrinterNameOfHandle(hPrinter, szWhole, MAX_PATH) ? szWhole : nullptr);
    PRIVATEDEVMODE& pv = pdm->priv;
    std::memset(pv.dmPublic.dmDeviceName, 0, sizeof(pv.dmPublic.dmDeviceName));
    vCopyDrvText(pv.dmPublic.dmDeviceName, CCHDEVICENAME, pdm->dm.dmDeviceName);
    pv.dmPublic.dmDriverVersion = pdm->dm.dmDriverVersion;
    // Default lists that cannot be stored (the disk full), and a kept
    // watermark whose entry is not stored any more (the check puts the
    // list's first entry in its place), are told by the sheet the block is
    // made for.
    const BYTE bKeptWatermark = pv.bWatermarkIndex;
    // The index was saved just above because this check can reset it. The error is read at once,
    // before another call can replace it.
    const DWORD dwListsError = bCheckDriverVersion(&pv) ? ERROR_SUCCESS : GetLastError();
    // Stored as one more than the lost index, so that 0 can mean nothing was lost: a kept index of
    // 3 that the check reset to 0 gives 4.
    const SHORT sLostWatermark =
        pv.Watermark_Use != 0 && bKeptWatermark != 0 && pv.bWatermarkIndex == 0 ? SHORT(bKeptWatermark + 1) : SHORT(0);

    UIPARAMENTRY* pParams = nullptr;
    SHORT cParams = 0;
    REGENTRYTABLE regEntries = {};
    SETFILEENTRY* pItems = nullptr;
    SHORT cItems = 0;
    bBuildParamTables(&pParams, &cParams, &regEntries, &pItems, &cItems);
    const DWORD cbBlock = LayoutOptionListArea(pdb, pdm, pParams, cParams);
    const DWORD cbListArea = LayoutListParamArea(pdb, pdm, pParams, cParams);
    UIPARAMBLOCK* pBlock = static_cast<UIPARAMBLOCK*>(pAllocDrvBlock(cbBlock));
    // At least one byte is asked for, so a null result means the allocation failed and not that
    // there are no list parameters.
    BYTE* pListArea = static_cast<BYTE*>(pAllocDrvBlock(cbListArea != 0 ? cbListArea : 1));
    // The block does not own the tables yet, so the pieces are released one by one here; after the
    // assignments below, vDestroyUiParamBlock does it.
    if (pBlock == nullptr || pListArea == nullptr || pParams == nullptr || pItems == nullptr) {
        FreeResourceLibrary();
        vFreeDrvBlock(pBlock);
        vFreeDrvBlock(pListArea);
        vFreeParamTables(&pParams, &regEntries, &pItems);
        return FALSE;
    }
    pBlock->pListArea = pListArea;
    pBlock->cbListArea = cbListArea;
    pBlock->cbBlock = cbBlock;
    pBlock->cbTotal = cbBlock + cbListArea;
    pBlock->RegEntries = regEntries;
    pBlock->pParams = pParams;
    pBlock->cParams = cParams;
    pBlock->pSetFileEntries = pItems;
    pBlock->cSetFileEntries = cItems;
    pBlock->hPrinter = hPrinter;
    pBlock->dwDefaultListsError = dwListsError;
    pBlock->sLostWatermarkEntry = sLostWatermark;
    // Without a name from the handle the DEVMODE's device name is used, which holds at most
    // CCHDEVICENAME - 1 characters.
    if (hPrinter == nullptr || !bGetPrinterNameOfHandle(hPrinter, pBlock->szPrinterName, MAX_PATH))
        vCopyDrvText(pBlock->szPrinterName, CCHDEVICENAME, pdm->dm.dmDeviceName);

    // Binding comes first because the steps below write through the block's pointers.
    // vInitUiBlockExtras follows the option fill because it reads a list's current value.
    BindAllParams(pBlock, pdm);
    vResetPageListState(pBlock);
    std::memcpy(&pBlock->MediaTypeList, pbDrvBytes(pdm) + 3170, sizeof(MEDIATYPELIST));
    vSetUiBlockPaths(pdb, pBlock, pdm);
    vFillParamOptionLists(pdb, pBlock, pdm);
    vInitUiBlockExtras(pdb, pBlock, pdm);
    std::memset(pBlock->adwRefreshMask, 0, sizeof(pBlock->adwRefreshMask));

    pBlock->pUserLists = pCreateUserLists();
    bLoadUserLists(pBlock);
    if (pBlock->pUserLists != nullptr && pBlock->pUserLists->pInterSheet != nullptr &&
        pBlock->pUserLists->pInterSheet->pEntries != nullptr && pBlock->lpInterSheetList != nullptr) {
        // The current value counts from 1 and the entries from 0: 3 selects slot 2, while 0 gives
        // -1 and sets no header.
        const SHORT slot = static_cast<SHORT>(pBlock->lpInterSheetList->sCurrent - 1);
        if (slot >= 0 && slot < INTERSHEET_ENTRIES)
            vSetPageListHeader(pBlock, pBlock->pUserLists->pInterSheet->pEntries[slot].pTabSetting);
    }
    FreeResourceLibrary();

    pBlock->pDefaultValues = pCreateDefaultValueBlock(pdb, pBlock);
    // Built from the loaded user lists and the block's own registry table, so both must be in
    // place by now.
    pBlock->pListDefaults = pCreateListDefaultBlock(pdb, pBlock->pUserLists, &pBlock->RegEntries);

    // The constraint engine's tables and the rule index: a block whose rules
    // could not be indexed would silently stop applying them.
    if (!bAttachUiEngine(pBlock) || !BuildRuleIndexes(pBlock)) {
        // The caller's pointer is still null here, as pBlock is a local. Detaching also runs when
        // attaching failed, so a detach hook must accept such a block.
        vDestroyUiParamBlock(&pBlock);
        return FALSE;
    }
    *ppBlock = pBlock;
    return TRUE;
}

void vDestroyUiParamBlock(UIPARAMBLOCK** ppBlock)
{
    if (ppBlock == nullptr || *ppBlock == nullptr)
        return;
    UIPARAMBLOCK* pBlock = *ppBlock;
    // The index and the engine go first, while the block's tables are still there for the detach
    // hook. The printer handle is not closed; it stays the caller's.
    FreeRuleIndexes(pBlock);
    vDetachUiEngine(pBlock);
    vFreeUserLists(&pBlock->pUserLists);
    vFreeParamTables(&pBlock->pParams, &pBlock->RegEntries, &pBlock->pSetFileEntries);
    vFreeAndNull(&pBlock->pDefaultValues);
    vFreeAndNull(&pBlock->pListDefaults);
    // The list area is an allocation of its own, and its pointer is in the block, so it must be
    // freed before the block.
    vFreeDrvBlock(pBlock->pListArea);
    vFreeDrvBlock(pBlock);
    *ppBlock = nullptr;
}

// ---- the block's forms of the DEVMODE helpers --------------------------------------------------

namespace {

// A parameter without a list reads as 0, so the callers below need no null tests of their own.
SHORT sCurrentOf(const OPTIONLIST* p) { return p != nullptr ? p->sCurrent : 0; }
SHORT sCurrentOf(const VALUELIST* p) { return p != nullptr ? p->sCurrent : 0; }

}  // namespace

WORD wGetBindPositionUi(UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr)
        return 1;
    BINDINPUTS in = {};
    in.sPaper = sCurrentOf(pBlock->lpOutputPaper);
    // An output paper of 257 is not passed on: the current media size takes its place.
    if (in.sPaper == 257)
        in.sPaper = sCurrentOf(pBlock->lpMediaSize);
    in.sOrientation = sCurrentOf(pBlock->lpOrientation);
    in.sPrnType = sCurrentOf(pBlock->lpPRNType);
    in.sBindPosit = sCurrentOf(pBlock->lpBindPosit);
    in.sNupCheck = pBlock->Nup_Check.sCurrent;
    in.sLayout = sCurrentOf(pBlock->lpLayout);
    in.sOnePerSheetCheck = pBlock->POD_OnePerSheet_Check.sCurrent;
    in.sFoldCheck = pBlock->Fold_Check.sCurrent;
    in.sFold = sCurrentOf(pBlock->lpFold);
    in.sAdhesiveBindCheck = pBlock->AdhesiveBind_Check.sCurrent;
    return wBindPositionOfInputs(&in);
}

WORD wGetBindSideUi(UIPARAMBLOCK* pBlock)
{
    // A null block is handled one step earlier, where the position becomes 1, and the side is
    // derived from that.
    return wBindSideOfPosition(wGetBindPositionUi(pBlock));
}

INT cUiColorClass(UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr || pBlock->lpColorMode == nullptr)
        return 1;
    const SHORT s = pBlock->lpColorMode->sCurrent;
    // Color modes 1 and 3 give class 2; other modes, like a missing block or list, give class 1.
    return (s == 1 || s == 3) ? 2 : 1;
}

BOOL vFillDriverInfoFromUi(UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr)
        return FALSE;
    // A block without a PDL list passes 0 as the type.
    return vFillDriverInfoValues(static_cast<BYTE>(sCurrentOf(pBlock->lpPDLType)), cUiColorClass(pBlock));
}

BOOL bCanSaveUserPapers(UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr)
        return TRUE;
    return bCanSaveUserPapersFor(pBlock->p204, pBlock->dwRestrictedHost);
}
