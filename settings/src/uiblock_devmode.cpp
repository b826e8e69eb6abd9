// The UI parameter block written back into a DEVMODE, the fax print-list
// file and the "TempPlistID" ring of print-list file numbers.
#include <cstring>

#include "devmode_util.h"
#include "rx/winbase.h"
#include "rx/winreg.h"
#include "settings/country.h"
#include "settings/feature_data.h"
#include "settings/regpath.h"
#include "settings/uiblock.h"

namespace {

// The slots are registry values named "1" to "10" beside "idx", and "idx" names the slot written
// last. Slots therefore count from 1, and an "idx" of 0 points at none.
#define RING_SLOTS 10
// This must stay outside 1 to RING_SLOTS, so that a missing index takes the same restart path as a
// damaged one.
#define RING_EMPTY 999

BYTE* pb(DRVDEVMODE* pdm) { return pbDrvBytes(pdm); }

void vPut(DRVDEVMODE* pdm, SIZE_T off, SIZE_T cb, LONG l) { vPutDrvField(pdm, off, cb, l); }

// An unbound list pointer reads as 0, so the steps of the writer need no null checks and put 0
// into the field.
SHORT sApplied(const OPTIONLIST* p) { return p != nullptr ? p->sApplied : 0; }
SHORT sApplied(const VALUELIST* p) { return p != nullptr ? p->sApplied : 0; }

// A text member into its DEVMODE field: at most cchMax characters and the
// terminator, the rest of the field cleared.
void vPutText(DRVDEVMODE* pdm, SIZE_T off, SIZE_T cbField, const WCHAR* pText, SIZE_T cchMax)
{
    BYTE* p = pb(pdm) + off;
    std::memset(p, 0, cbField);
    SIZE_T n = 0;
    // The second test keeps one character free for the terminator whatever cchMax says. With a
    // 14-byte field and cchMax 6, cbField / 2 is 7 and n stops at 6.
    while (n < cchMax && n + 1 < cbField / 2 && pText[n] != 0)
        ++n;
    // The terminator comes from the memset above, not from this copy. As the field is cleared
    // before the text is read, pText must not point into that field.
    std::memcpy(p, pText, n * sizeof(WCHAR));
}

// The applied value of a class 1, 2, 4 or 8 row of the block.
bool bAppliedOfRow(UIPARAMBLOCK* pBlock, SHORT sRow, SHORT* psValue)
{
    // sRow is not checked here, so the caller must keep it below cParams. On a FALSE return
    // *psValue is left as it was.
    const UIPARAMENTRY& e = pBlock->pParams[sRow];
    if (e.pfnAccessor == nullptr)
        return false;
    void* pPlace = nullptr;
    PARAMCONTEXT ctx = {};
    ctx.wParamId = e.wParamId;
    ctx.wIndex = static_cast<WORD>(sRow);
    ctx.pBlock = pBlock;
    ctx.ppPlace = &pPlace;
    // The zeroed context carries no DEVMODE and no bind request. The accessor therefore only
    // reports where the member lies; it neither rebinds a list pointer nor rewrites a DEVMODE
    // byte.
    e.pfnAccessor(&ctx);
    if (pPlace == nullptr)
        return false;
    // Both list classes are read through OPTIONLIST and the other two through SCALARITEM, so
    // sApplied must keep the same offset in the types that share a branch.
    if (e.dwClass == PCLASS_OPTIONS || e.dwClass == PCLASS_VALUES)
        *psValue = static_cast<OPTIONLIST*>(pPlace)->sApplied;
    else
        *psValue = static_cast<SCALARITEM*>(pPlace)->sApplied;
    return true;
}

// Rows whose fields are written by the steps, not by the plain rule.
bool bWrittenBySteps(WORD wParamId)
{
    // An id listed here is skipped by vWriteByRule. Unless a step of bDevmodeFromUiParamBlock
    // writes its field, the field keeps the value it was read with.
    switch (wParamId) {
    case 142:  // 1964 holds lpUDPaperType (140)
    case 155:  // 1951 and 1953 hold UDPaperWidth and UDPaperLength
    case 156:
    case 580:  // LongPaper_Check and the checks 234, 238 stay as read
    case 234:
    case 238:
    case 213:  // copied only when not empty
    case 225:  // 3011 and 3015 take rows 226 and 228
    case 227:
        return true;
    default:
        return false;
    }
}

// The plain rule: every class 1, 2, 4 or 8 row with a DEVMODE field takes
// the applied value, every copied member goes back to its field.
void vWriteByRule(UIPARAMBLOCK* pBlock, DRVDEVMODE* pdm)
{
    for (SHORT i = 0; i < pBlock->cParams; ++i) {
        const UIPARAMENTRY& e = pBlock->pParams[i];
        if (e.wParamId == 0)
            break;
        if (e.pfnAccessor == nullptr || bWrittenBySteps(e.wParamId))
            continue;
        WORD wOffset = 0;
        WORD cbField = 0;
        SHORT sKind = 0;
        BOOL bComputed = FALSE;
        // Offset 0 means the row has no DEVMODE field. Computed rows are skipped because their
        // value is derived, not stored: the colour-depth check reads 1 when the mode is 2, and
        // writing that 1 back would change the mode to 1.
        if (!bGetParamDevmodeField(e.wParamId, &wOffset, &cbField, &sKind, &bComputed) || wOffset == 0 ||
            bComputed)
            continue;
        // A field that would run past the end of the driver DEVMODE is left out, not cut short.
        if (static_cast<DWORD>(wOffset) + cbField > DRVDEVMODE_SIZE)
            continue;
        if (e.dwClass == PCLASS_OPTIONS || e.dwClass == PCLASS_VALUES || e.dwClass == PCLASS_CHECK ||
            e.dwClass == PCLASS_RANGE) {
            SHORT s = 0;
            // A row without a bound place leaves its field untouched, unlike the sApplied helpers,
            // which turn a null list into 0.
            if (bAppliedOfRow(pBlock, i, &s))
                vPut(pdm, wOffset, cbField, s);
            continue;
        }
        void* pPlace = nullptr;
        LONG cbPlace = 0;
        SHORT sPlaceKind = 0;
        PARAMCONTEXT ctx = {};
        ctx.wParamId = e.wParamId;
        ctx.wIndex = static_cast<WORD>(i);
        ctx.pBlock = pBlock;
        ctx.ppPlace = &pPlace;
        ctx.pcbPlace = &cbPlace;
        ctx.psPlaceKind = &sPlaceKind;
        e.pfnAccessor(&ctx);
        if (pPlace == nullptr)
            continue;
        if (sKind == PKIND_TEXT) {
            // cbPlace counts bytes while vPutText takes characters, hence the division by 2.
            vPutText(pdm, wOffset, cbField, static_cast<const WCHAR*>(pPlace),
                     static_cast<SIZE_T>(cbPlace) / 2);
        } else if (sKind == PKIND_BLOCK) {
            // A block is copied whole or not at all; when the member and the field differ in size,
            // the field stays as it was.
            if (static_cast<WORD>(cbPlace) == cbField)
                std::memcpy(pb(pdm) + wOffset, pPlace, cbField);
        } else {
            DWORD cb = sizeof(LONG);
            LONG l = 0;
            // The member's own kind is converted to a signed 32-bit number first, since the member
            // and the field may differ in width. vPut then stores it at the field's width.
            lReadFieldValue(pPlace, static_cast<DWORD>(cbPlace), &l, &cb, sPlaceKind, PKIND_S32);
            vPut(pdm, wOffset, cbField, l);
        }
    }
}

// Width and length (0.1 mm) of a user paper entry of the block.
bool bUserPaperTenthMm(UIPARAMBLOCK* pBlock, SHORT sPaper, SHORT* psWidth, SHORT* psLength)
{
    // The index counts from 1, so entry n lies at aEntry[n - 1]. On failure the two outputs are
    // not touched.
    const INT n = iUserPaperIndex(sPaper);
    if (n < 1 || n > USERPAPER_COUNT || pBlock->pUserLists == nullptr || pBlock->pUserLists->pUserPapers == nullptr)
        return false;
    const USERPAPER& u = pBlock->pUserLists->pUserPapers->aEntry[n - 1];
    // Entries are in thousandths of an inch: 8500 * 2540 / 1000 / 10 gives 2159, that is 215.9 mm.
    // The product is 64-bit because a LONG above about 845000 would overflow when multiplied by
    // 2540.
    const std::int64_t w = static_cast<std::int64_t>(u.lWidth) * 2540 / 1000 / 10;
    const std::int64_t l = static_cast<std::int64_t>(u.lLength) * 2540 / 1000 / 10;
    // The divisions truncate, so a side below 4 thousandths also ends as 0 and is refused: 3 gives
    // 7620, then 7, then 0.
    if (w <= 0 || l <= 0)
        return false;
    *psWidth = sSatShort(w);
    *psLength = sSatShort(l);
    return true;
}

}  // namespace

// ---- paper size ----------------------------------------------------------------------------

void vGetPaperSizeFromDb(OPTIONDB* pdb, WORD wPaper, LONG* plSize2)
{
    if (plSize2 == nullptr)
        return;
    // The result is cleared before anything can fail, so a caller sees 0 by 0 when there is no
    // database.
    plSize2[0] = 0;
    plSize2[1] = 0;
    if (pdb == nullptr)
        return;
    LONG n = lQueryOption(pdb, 0, OPTDB_COUNT, nullptr, 0, 0);
    OPTDBPAPERSIZE size = {};
    // With no values, or no memory to hold them, the database's default paper size is used in
    // place of a lookup.
    LONG* pValues = n > 0 ? static_cast<LONG*>(pAllocDrvBlock(sizeof(LONG) * static_cast<SIZE_T>(n))) : nullptr;
    if (pValues == nullptr) {
        lQueryOption(pdb, 0, OPTDB_DEFPAPERSIZE, &size, 0, 0);
    } else {
        lQueryOption(pdb, 0, OPTDB_VALUES, pValues, 0, 0);
        // A paper code the database does not list keeps index 0 and so gets the size of the first
        // entry, not an error.
        LONG iFound = 0;
        for (LONG i = 0; i < n; ++i)
            if (pValues[i] == static_cast<SHORT>(wPaper)) {
                iFound = i;
                break;
            }
        vFreeDrvBlock(pValues);
        lQueryOption(pdb, 0, OPTDB_PAPERSIZE, &size, iFound, 0);
    }
    plSize2[0] = size.lWidth;
    plSize2[1] = size.lLength;
}

// ---- the print-list file and its ring -------------------------------------------------------

BOOL bRecordPrintListFile(UIPARAMBLOCK* pBlock, DRVDEVMODE* pdm, DWORD dwNumber)
{
    (void)pdm;
    LPCWSTR pName = pUiBlockPrinterKeyName(pBlock);
    WCHAR szKey[RV_REGISTRY_PATH_CCH];
    if (pName == nullptr || !bBuildPrinterUserKey(szKey, pName, u"TempPlistID", nullptr, RV_REGISTRY_PATH_CCH))
        return FALSE;
    DWORD dwIdx = RING_EMPTY;
    if (!bRegGetValue(HKEY_CURRENT_USER, szKey, REG_DWORD, u"idx", &dwIdx, sizeof(dwIdx)))
        dwIdx = RING_EMPTY;
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    // The key is created if absent and closed at once; the registry helpers below take the path,
    // not this handle.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, szKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &hKey,
                        &dwDisposition) != ERROR_SUCCESS)
        return FALSE;
    RegCloseKey(hKey);
    auto slotName = [](DWORD n, WCHAR* p) { RxFormatW(p, 8, u"%d", static_cast<int>(n)); };
    DWORD dwSlot = 1;
    // A stored index outside the ring starts it again.
    if (dwIdx == RING_EMPTY || dwIdx < 1 || dwIdx > RING_SLOTS) {
        // A restart zeroes every slot. The numbers held there are forgotten and their files are
        // not deleted; the new number then goes into slot 1.
        DWORD dwZero = 0;
        bRegSetValue(HKEY_CURRENT_USER, szKey, REG_DWORD, u"idx", &dwZero, sizeof(dwZero));
        for (DWORD n = 1; n <= RING_SLOTS; ++n) {
            WCHAR sz[8];
            slotName(n, sz);
            bRegSetValue(HKEY_CURRENT_USER, szKey, REG_DWORD, sz, &dwZero, sizeof(dwZero));
        }
    } else {
        WCHAR sz[8];
        slotName(dwIdx, sz);
        DWORD dwCurrent = 0;
        // Only the low 16 bits are compared, as GetTempFileNameW puts no more of the number into
        // the name. A repeat of the current number returns FALSE with the ring unchanged, so FALSE
        // does not always mean failure.
        if (bRegGetValue(HKEY_CURRENT_USER, szKey, REG_DWORD, sz, &dwCurrent, sizeof(dwCurrent)) &&
            (dwCurrent & 0xFFFF) == (dwNumber & 0xFFFF))
            return FALSE;
        // The ring moves on by one and wraps: index 4 leads to slot 5, index 10 back to slot 1.
        dwSlot = dwIdx >= RING_SLOTS ? 1 : dwIdx + 1;
    }
    WCHAR szSlot[8];
    slotName(dwSlot, szSlot);
    DWORD dwOld = 0;
    // The slot about to be reused holds the oldest number, and its file is deleted to bound how
    // many files pile up. Zero means an unused slot, and a slot with the new number is spared
    // because that file has just been written.
    if (bRegGetValue(HKEY_CURRENT_USER, szKey, REG_DWORD, szSlot, &dwOld, sizeof(dwOld)) && (dwOld & 0xFFFF) != 0 &&
        (dwOld & 0xFFFF) != (dwNumber & 0xFFFF)) {
        WCHAR szFile[MAX_PATH];
        if (bPrintListFileName(dwOld & 0xFFFF, szFile))
            DeleteFileW(szFile);
    }
    bRegSetValue(HKEY_CURRENT_USER, szKey, REG_DWORD, u"idx", &dwSlot, sizeof(dwSlot));
    bRegSetValue(HKEY_CURRENT_USER, szKey, REG_DWORD, szSlot, &dwNumber, sizeof(dwNumber));
    return TRUE;
}

// The DEVMODE carries only the file's number, and the entries go into the file. Once the arguments
// pass the null check, each failure leaves dwPrintListId at 0, so the DEVMODE never names a file
// that is missing or incomplete.
BOOL bWritePrintListFile(UIPARAMBLOCK* pBlock, DRVDEVMODE* pdm)
{
    if (pBlock == nullptr || pdm == nullptr)
        return FALSE;
    ENVEXTRA& env = pdm->priv.env;
    const DWORD dwNumber = env.dwPrintListId;
    const FAXPRINTLIST& l = pBlock->FaxPrintList;
    WCHAR szFile[MAX_PATH];
    if (l.cEntries == 0) {
        // An empty list removes the file of the earlier list. This counts as success, and the ring
        // is not touched.
        if (dwNumber != 0) {
            if (bPrintListFileName(dwNumber, szFile))
                DeleteFileW(szFile);
            env.dwPrintListId = 0;
        }
        return TRUE;
    }
    WCHAR szTemp[MAX_PATH];
    // GetTempPathW returns 0 on failure and the needed length when the buffer is too small, so
    // both ends are tested.
    DWORD n = GetTempPathW(MAX_PATH, szTemp);
    UINT uUsed = 0;
    // A number other than 0 gives back the same name, so a job that has a file overwrites it. With
    // 0 the system picks an unused number and creates the file.
    if (n != 0 && n < MAX_PATH)
        uUsed = GetTempFileNameW(szTemp, u"kpb", dwNumber, szFile);
    HANDLE hFile = INVALID_HANDLE_VALUE;
    if (uUsed != 0)
        hFile = CreateFileW(szFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed temporary path, a failed name and a failed open all arrive here, because hFile
    // starts as INVALID_HANDLE_VALUE.
    if (hFile == INVALID_HANDLE_VALUE || hFile == nullptr) {
        env.dwPrintListId = 0;
        return FALSE;
    }
    env.dwPrintListId = uUsed;
    BYTE* pImage = static_cast<BYTE*>(pAllocDrvBlock(PRINTLIST_FILE_SIZE));
    if (pImage == nullptr) {
        // Nothing half-written stays behind.
        CloseHandle(hFile);
        DeleteFileW(szFile);
        env.dwPrintListId = 0;
        return FALSE;
    }
    // The count is clamped before it is stored, so the number in the file agrees with the entries
    // that follow it.
    const DWORD cEntries = l.cEntries > FAXLIST_ENTRIES ? FAXLIST_ENTRIES : l.cEntries;
    std::memcpy(pImage, &cEntries, 4);
    for (DWORD i = 0; i < cEntries; ++i) {
        // The image is a 4-byte count followed by fixed-size entries, so entry 2 starts at 4 + 2 *
        // PRINTLIST_ENTRY_SIZE. In an entry the text columns come first and the flag bytes start
        // at 176.
        BYTE* pEntry = pImage + 4 + PRINTLIST_ENTRY_SIZE * i;
        for (INT c = 0; c < FAXLIST_COLUMNS; ++c) {
            const WCHAR* pText = l.aszText[c][i];
            int cch = 0;
            // A text that fills its column may lack a terminator, so the length is bounded by
            // FAXLIST_TEXT_CCH.
            while (cch < FAXLIST_TEXT_CCH && pText[cch] != 0)
                ++cch;
            char ab[PRINTLIST_TEXT_BYTES * 2] = {};
            // An empty text skips the call, since WideCharToMultiByte treats a length of 0 as an
            // error.
            int cb = cch > 0 ? WideCharToMultiByte(CP_ACP, 0, pText, cch, ab, sizeof(ab), nullptr, nullptr) : 0;
            if (cb < 0)
                cb = 0;
            // The column keeps its terminator; a double-byte character is
            // never split.
            int keep = 0;
            const UINT acp = GetACP();
            while (keep < cb) {
                // A lead byte and its trail byte count as one step. If only one byte is left
                // before the terminator, a double-byte character is dropped whole and the text
                // ends there.
                int step = (keep + 1 < cb && IsDBCSLeadByteEx(acp, static_cast<BYTE>(ab[keep]))) ? 2 : 1;
                if (keep + step > PRINTLIST_TEXT_BYTES - 1)
                    break;
                keep += step;
            }
            std::memcpy(pEntry + PRINTLIST_TEXT_BYTES * c, ab, static_cast<size_t>(keep));
        }
        pEntry[176] = static_cast<BYTE>(l.aEcm[i].sApplied);
        pEntry[177] = static_cast<BYTE>(l.aIntlCom[i].sApplied);
        pEntry[178] = static_cast<BYTE>(l.aV34[i].sApplied);
        pEntry[179] = 0;
    }
    DWORD cbWritten = 0;
    // The full fixed size is written however few entries are used, which lets the check below
    // compare against one constant.
    BOOL bWrite = WriteFile(hFile, pImage, PRINTLIST_FILE_SIZE, &cbWritten, nullptr);
    BOOL bClose = CloseHandle(hFile);
    vFreeDrvBlock(pImage);
    // The handle is closed before the delete because the file was opened without sharing. A failed
    // close counts as a failed write.
    if (!bWrite || !bClose || cbWritten != PRINTLIST_FILE_SIZE) {
        DeleteFileW(szFile);
        env.dwPrintListId = 0;
        return FALSE;
    }
    // The ring is updated only once the file is complete. Its result is ignored, as it is also
    // FALSE when the number is already the current one.
    bRecordPrintListFile(pBlock, pdm, uUsed);
    return TRUE;
}

// ---- the writer ------------------------------------------------------------------------------

BOOL bDevmodeFromUiParamBlock(UIPARAMBLOCK* pBlock, DRVDEVMODE* pdm, OPTIONDB* pdb)
{
    if (pBlock == nullptr || pdm == nullptr || pBlock->pParams == nullptr)
        return FALSE;
    DEVMODEW& dm = pdm->dm;
    PRIVATEDEVMODE& pv = pdm->priv;
    ENVEXTRA& env = pv.env;

    // The rule runs first: the steps below read fields it has filled, such as dmPaperSize, and
    // overwrite others.
    vWriteByRule(pBlock, pdm);

    // 1. and 2. Copies, orientation and paper by the rule; output paper.
    pv.lpOutputPaper = pBlock->ZoomCheck.sApplied == 1 ? sApplied(pBlock->lpOutputPaper) : dm.dmPaperSize;
    env.sZoomPaperSize = dm.dmPaperSize;

    // 3. Paper dimensions. No size of 0 is written: a missing database is
    // replaced by one for the user's country, and a custom or user paper
    // outside a restricted host takes the size of its user paper entry.
    const SHORT sUdWidth = pBlock->UDPaperWidth.sApplied;
    const SHORT sUdLength = pBlock->UDPaperLength.sApplied;
    if (!bIsUserPaperCode(dm.dmPaperSize)) {
        // A database opened here is also closed here; one passed in by the caller stays open.
        OPTIONDB* pOwn = pdb == nullptr ? pOpenOptionDB(dwGetUserCountryCode()) : nullptr;
        LONG aSize[2] = {};
        vGetPaperSizeFromDb(pdb != nullptr ? pdb : pOwn, static_cast<WORD>(dm.dmPaperSize), aSize);
        if (pOwn != nullptr)
            vCloseOptionDB(pOwn);
        // The database gives hundredths of a millimetre and the DEVMODE takes tenths, so 21000
        // becomes 2100 for 210 mm. If either side comes to 0, the old dimensions remain.
        if (aSize[0] / 10 > 0 && aSize[1] / 10 > 0) {
            dm.dmPaperWidth = sSatShort(aSize[0] / 10);
            dm.dmPaperLength = sSatShort(aSize[1] / 10);
        }
        // With these flags clear, dmPaperSize alone selects the paper; the dimensions are still
        // filled in for readers of the fields.
        dm.dmFields &= ~static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH);
    } else {
        SHORT w = sUdWidth;
        SHORT l = sUdLength;
        // Under a restricted host the sizes typed in the block win if both are positive. Otherwise
        // the user paper entry is tried first, and the typed sizes serve when it has none.
        if (pBlock->dwRestrictedHost == 0 || w <= 0 || l <= 0) {
            SHORT uw = 0;
            SHORT ul = 0;
            if (bUserPaperTenthMm(pBlock, dm.dmPaperSize, &uw, &ul)) {
                w = uw;
                l = ul;
            }
        }
        if (w > 0 && l > 0) {
            dm.dmPaperWidth = w;
            dm.dmPaperLength = l;
        }
        dm.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
    }
    env.sCustomPaperWidth = sUdWidth;
    env.sCustomPaperLength = sUdLength;
    env.lpUDPaperUnit = static_cast<BYTE>(sApplied(pBlock->lpUDPaperUnit));
    env.UDMediaWidth = pBlock->UDMediaWidth.sApplied;
    env.UDMediaLength = pBlock->UDMediaLength.sApplied;
    env.lpUDMediaUnit = static_cast<BYTE>(sApplied(pBlock->lpUDMediaUnit));

    // 4. Paper source.
    env.sPaperSource = sApplied(pBlock->lpMediaSource);
    dm.dmDefaultSource = env.sPaperSource;

    // 5. Layout sheets.
    if (pBlock->Layout_Check.sApplied != 0 && sApplied(pBlock->lpLayout_Select) == 2) {
        pv.bLayoutSheets = 4;
        pv.sLayoutFlag = 1;
    } else {
        pv.bLayoutSheets = 1;
        pv.sLayoutFlag = 0;
    }

    // 6. Covers.
    env.lpFrontCover = pBlock->Front_Check.sApplied != 0 ? static_cast<BYTE>(sApplied(pBlock->lpFrontCover)) : 1;
    // Mode 1 stands for no cover, matching the cover check of the parameter table, which reads any
    // other mode as switched on.
    env.lpBackCover = pBlock->Back_Check.sApplied != 0 ? static_cast<BYTE>(sApplied(pBlock->lpBackCover)) : 1;

    // 7.
    pv.bSetting779 = 5;

    // 8. Overlay.
    if (pv.lpOverlay == 1) {
        pv.bOverlayIndex = 0;
        std::memset(pv.szOverlayFile, 0, sizeof(pv.szOverlayFile));
    } else if (pv.lpOverlay == 2 || pv.lpOverlay == 3) {
        // Mode 3 turns into 4 before the name is chosen, and both take their file from the list by
        // index. Mode 2 takes the create file instead.
        if (pv.lpOverlay == 3 && pBlock->sFormCheck2Applied == 1)
            pv.lpOverlay = 4;
        pv.bOverlayIndex = pBlock->bOverlayIndex;
        // The default name goes in first, so it remains when there is no form list or no file
        // table.
        vPutText(pdm, 882, sizeof(pv.szOverlayFile), u"HV_DEFAULT", 259);
        const FORMLIST* pForm = pBlock->pUserLists != nullptr ? pBlock->pUserLists->pForm : nullptr;
        if (pForm != nullptr) {
            if (pv.lpOverlay == 2) {
                vPutText(pdm, 882, sizeof(pv.szOverlayFile), pForm->szCreateFile, 259);
            } else if (pForm->Files.pFiles != nullptr && pv.bOverlayIndex < FORM_FILES) {
                // An index beyond the 100 names keeps "HV_DEFAULT".
                vPutText(pdm, 882, sizeof(pv.szOverlayFile), pForm->Files.pFiles[pv.bOverlayIndex], 259);
            }
        }
    }

    // 9. Watermark.
    pv.bWatermarkIndex = pBlock->bWatermarkFixed;

    // 10. The text of row 213 only when not empty.
    if (pBlock->p213[0] != 0)
        vPutText(pdm, 2794, 32, pBlock->p213, 15);

    // 11. Fax fields and the print-list file.
    const DWORD cEntries = pBlock->FaxPrintList.cEntries > FAXLIST_ENTRIES ? FAXLIST_ENTRIES
                                                                          : pBlock->FaxPrintList.cEntries;
    // Step 15 tests this count to choose between fax quality and resolution, so it has to be set
    // before then.
    env.sFaxQualityFlag = static_cast<SHORT>(cEntries);
    // A failed file does not stop the writer. The remaining fields are still filled, and the
    // failure is reported only by the return value.
    const BOOL bListWritten = bWritePrintListFile(pBlock, pdm);
    vPutText(pdm, 2623, 14, pBlock->szFaxGroup, 6);

    // 12.
    pv.bColorDepthMode = pBlock->EnableBPPChange_Check.sApplied != 0 ? 2 : 1;
    env.lpHalftoneType = static_cast<BYTE>(sApplied(pBlock->lpHalftoneType));

    // 13.
    env.bSetting1457 = static_cast<BYTE>(sApplied(pBlock->p100));
    env.bSetting2504 = static_cast<BYTE>(sApplied(pBlock->lpPrnTabIndexNo));

    // 14. Raw pairs.
    env.dwParam225 = pBlock->p226;
    env.bParam227 = pBlock->p228;
    env.bParam235 = static_cast<BYTE>(pBlock->p235);
    env.bParam239 = static_cast<BYTE>(pBlock->p239);

    // 15. Resolution.
    const SHORT sResolution = env.lpOutput == 1 && env.sFaxQualityFlag != 0 ? sApplied(pBlock->lpQuality)
                                                                             : sApplied(pBlock->lpResolution);
    dm.dmPrintQuality = sResolution;
    dm.dmYResolution = sResolution;
    env.lpResolution = sResolution;

    // 16.
    dm.dmColor = 1;
    // The bind position is worked out from the DEVMODE as filled so far, and step 17 depends on
    // it, so this call belongs between the two.
    env.bBindPosition = static_cast<BYTE>(wGetBindPosition(pdm));

    // 17. Duplex.
    if (env.lpPRNType == 1) {
        // The dmDuplex values are those of Windows: 1 is simplex, 2 vertical and 3 horizontal.
        dm.dmDuplex = 1;
    } else {
        SHORT o = dm.dmOrientation;
        auto swap = [](SHORT s) -> SHORT { return s == 2 ? 1 : 2; };
        if (env.Nup_Check == 1 && (pv.lpLayout == 5 || pv.lpLayout == 8))
            o = swap(o);
        // The two swaps are independent and cancel out when both apply. Portrait (1) with
        // Nup_Check 1 and lpLayout 5 becomes 2; if POD_OnePerSheet_Check is 1 as well, it returns
        // to 1.
        if (env.POD_OnePerSheet_Check == 1)
            o = swap(o);
        if (o == 2)
            dm.dmDuplex = (env.bBindPosition == 2 || env.bBindPosition == 3) ? 3 : 2;
        else
            dm.dmDuplex = env.bBindPosition == 4 ? 3 : 2;
    }

    // 18. Media type list (Max_Cnt stays).
    env.sSetting3172 = pBlock->MediaTypeList.index;
    // The length is that of the destination, so aRow must be at least as large as aSourceMedia.
    std::memcpy(env.aSourceMedia, pBlock->MediaTypeList.aRow, sizeof(env.aSourceMedia));

    // 19. The colour groups went by the rule.
    return bListWritten;
}
