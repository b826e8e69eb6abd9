// Parameter values by id, the default value block, the list default block
// and the check of a recalled block.
#include "settings/paramvalues.h"

#include <cstring>

#include "rx/winbase.h"
#include "settings/regstore.h"
#include "settings/country.h"
#include "settings/driver_info.h"
#include "settings/feature_data.h"
#include "settings/uiblock.h"

namespace {

// Reads and writes parameter values by id, builds packed blocks of default values, and checks
// values after a recall. A value is reached by finding its row, running the row's accessor to get
// its place, and choosing the current or default slot there. Each default block is made in two
// passes: the layout pass stores an offset in every row that has a default, and the fill pass
// writes to those offsets, so the rows and the block belong together. The recall check goes
// through the settings items and replaces values that the option database does not allow.
#define DEFAULT_TEXT_BYTES 512

// Classes whose values are checked against the database as a 16-bit choice or range in
// bValidateRecalledValues.
bool bIsOptionClass(DWORD dwClass)
{
    return dwClass == PCLASS_OPTIONS || dwClass == PCLASS_VALUES || dwClass == PCLASS_CHECK ||
           dwClass == PCLASS_RANGE;
}

// Classes where the accessor's place is the value itself, with no separate current and default
// slot.
bool bIsDirectClass(DWORD dwClass)
{
    return dwClass == PCLASS_TEXT || dwClass == PCLASS_RAW || dwClass == PCLASS_TEXT2 ||
           dwClass == PCLASS_PAGELIST || dwClass == PCLASS_LISTFIELD;
}

bool bIsNumericKind(WORD k)
{
    return k == PKIND_U8 || k == PKIND_U16 || k == PKIND_I16 || k == PKIND_I32 || k == PKIND_U32 ||
           k == PKIND_S32;
}

// Builds the number byte by byte, low byte first, so the field needs no alignment. Bytes FE FF
// give 65534 as PKIND_U16 and -2 as PKIND_I16. Every kind not listed reads four bytes, so callers
// check bIsNumericKind first.
LONG lLoadNumber(const void* p, WORD k)
{
    const BYTE* b = static_cast<const BYTE*>(p);
    switch (k) {
    case PKIND_U8: return b[0];
    case PKIND_U16: return static_cast<WORD>(b[0] | (b[1] << 8));
    case PKIND_I16: return static_cast<SHORT>(static_cast<WORD>(b[0] | (b[1] << 8)));
    default: {
        DWORD u = static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) | (static_cast<DWORD>(b[2]) << 16) |
                  (static_cast<DWORD>(b[3]) << 24);
        return static_cast<LONG>(u);
    }
    }
}

// Stores a default text into a field of the given kind and size.
void vStoreDefaultText(BYTE* pEntry, DWORD cbEntry, WORD wKind, LPCWSTR pText)
{
    if (bIsNumericKind(wKind)) {
        // A signed 32-bit field keeps its sign.
        bParseSignedNumber(pEntry, static_cast<SHORT>(wKind == PKIND_S32 ? PKIND_I32 : wKind), pText);
    } else if (wKind == PKIND_TEXT && cbEntry >= sizeof(WCHAR)) {
        // One character is held back for the terminator: an 8-byte entry has room for 4
        // characters, so "Letter" is stored as "Let".
        const DWORD cch = cbEntry / sizeof(WCHAR);
        DWORD n = 0;
        while (n + 1 < cch && pText[n] != 0)
            ++n;
        // No terminator is written; the entry relies on the block having been allocated
        // zero-filled. Kinds that are neither numeric nor text also stay zero.
        std::memcpy(pEntry, pText, n * sizeof(WCHAR));
    }
}

}  // namespace

void vFreeAndNull(void** pp)
{
    if (pp == nullptr || *pp == nullptr)
        return;
    // Callers keep only the locked pointer, so the handle is looked up from it. That works for the
    // start of an allocation, not for a pointer inside one.
    HGLOBAL h = GlobalHandle(*pp);
    if (h != nullptr) {
        // One unlock matches the single GlobalLock made at allocation.
        GlobalUnlock(h);
        GlobalFree(h);
    }
    *pp = nullptr;
}

// Moves a value between a field and a buffer in the direction asked for; any other direction gives
// -1.
LONG lConvertFieldValue(void* pField, DWORD cbField, void* pBuffer, DWORD* pcbBuffer, WORD wSourceKind,
                        WORD wTargetKind, WORD wDirection)
{
    if ((pField == nullptr && cbField == 0) || pcbBuffer == nullptr)
        return -1;
    if (wDirection == FIELDXFER_READ)
        return lReadFieldValue(pField, cbField, pBuffer, pcbBuffer, static_cast<SHORT>(wSourceKind),
                               static_cast<SHORT>(wTargetKind));
    if (wDirection == FIELDXFER_WRITE) {
        // The buffer may not be larger than the field: writing 4 bytes to a 2-byte field gives -1
        // before anything is touched.
        if (pBuffer == nullptr || *pcbBuffer > cbField)
            return -1;
        LONG l = lWriteFieldValue(pField, cbField, pBuffer, *pcbBuffer, static_cast<SHORT>(wSourceKind),
                                  static_cast<SHORT>(wTargetKind));
        // After a successful write the caller's size becomes that of the field, which may be
        // larger than what was passed in.
        if (l == 0)
            *pcbBuffer = cbField;
        return l;
    }
    return -1;
}

// ---- single values -----------------------------------------------------------------------

SHORT sFindParamRow(const UIPARAMBLOCK* pBlock, WORD wParamId)
{
    // Id 0 marks the end row of the tables, so it is never accepted as a parameter.
    if (pBlock == nullptr || pBlock->pParams == nullptr || wParamId == 0)
        return -1;
    for (SHORT i = 0; i < pBlock->cParams; ++i)
        if (pBlock->pParams[i].wParamId == wParamId)
            return i;
    return -1;
}

// Asks a row's accessor where its value lies, how large it is and of what kind. Each output
// pointer may be null. The early FALSE returns leave the outputs untouched, while after the
// accessor has run they are written even if it reports failure.
BOOL bRunParamAccessor(WORD wParamId, WORD wRowIndex, UIPARAMBLOCK* pBlock, void** ppField, DWORD* pcbField,
                       WORD* pwKind)
{
    // The WORD comparison also catches a negative row: -1 arrives as 65535, which is beyond any
    // positive SHORT count.
    if (pBlock == nullptr || pBlock->pParams == nullptr || wRowIndex >= static_cast<WORD>(pBlock->cParams))
        return FALSE;
    const UIPARAMENTRY& e = pBlock->pParams[wRowIndex];
    if (e.pfnAccessor == nullptr)
        return FALSE;
    void* pPlace = nullptr;
    LONG cbPlace = 0;
    SHORT sKind = 0;
    // dwBind stays 0, so this is a lookup and not the binding that BindAllParams asks for.
    PARAMCONTEXT ctx = {};
    ctx.wParamId = wParamId;
    ctx.wIndex = wRowIndex;
    ctx.pBlock = pBlock;
    ctx.ppPlace = &pPlace;
    ctx.pcbPlace = &cbPlace;
    ctx.psPlaceKind = &sKind;
    BOOL b = e.pfnAccessor(&ctx);
    if (ppField != nullptr)
        *ppField = pPlace;
    if (pcbField != nullptr)
        *pcbField = static_cast<DWORD>(cbPlace);
    if (pwKind != nullptr)
        *pwKind = static_cast<WORD>(sKind);
    return b;
}

// Turns a row and a slot into the exact field to read or write. The outputs are set only on
// success.
BOOL bGetParamField(UIPARAMBLOCK* pBlock, SHORT sRow, WORD wSlot, void** ppField, DWORD* pcbField, WORD* pwKind)
{
    if (pBlock == nullptr || pBlock->pParams == nullptr || sRow < 0 || sRow >= pBlock->cParams)
        return FALSE;
    const UIPARAMENTRY& e = pBlock->pParams[sRow];
    void* pPlace = nullptr;
    DWORD cb = 0;
    WORD k = 0;
    if (!bRunParamAccessor(e.wParamId, static_cast<WORD>(sRow), pBlock, &pPlace, &cb, &k) || pPlace == nullptr)
        return FALSE;
    BYTE* p = static_cast<BYTE*>(pPlace);
    // The accessor's place is the start of an OPTIONLIST, so the slot's offset is added and the
    // size and kind are replaced by those of the 16-bit value. Any slot other than PSLOT_DEFAULT
    // means the current value.
    if (e.dwClass == PCLASS_OPTIONS || e.dwClass == PCLASS_VALUES) {
        p += wSlot == PSLOT_DEFAULT ? offsetof(OPTIONLIST, sDefault) : offsetof(OPTIONLIST, sCurrent);
        cb = 2;
        k = PKIND_I16;
    } else if (e.dwClass == PCLASS_CHECK || e.dwClass == PCLASS_RANGE) {
        p += wSlot == PSLOT_DEFAULT ? offsetof(SCALARITEM, sDefault) : offsetof(SCALARITEM, sCurrent);
        cb = 2;
        // Classes with neither slots nor a direct value are refused, as is an empty field. For
        // direct classes the slot is ignored, so both slots lead to the same field.
        k = PKIND_I16;
    } else if (!bIsDirectClass(e.dwClass) || cb == 0) {
        return FALSE;
    }
    if (ppField != nullptr)
        *ppField = p;
    if (pcbField != nullptr)
        *pcbField = cb;
    if (pwKind != nullptr)
        *pwKind = k;
    return TRUE;
}

// Finds the field of a parameter and converts its value into the caller's buffer. -1 means that
// there is no such row or field; otherwise the result is that of lReadFieldValue.
LONG lGetParamValue(WORD wParamId, void* pBuffer, DWORD* pcbBuffer, WORD wBufferKind, void** ppField,
                    DWORD* pcbField, WORD* pwKind, UIPARAMBLOCK* pBlock, WORD wSlot)
{
    SHORT sRow = sFindParamRow(pBlock, wParamId);
    void* pField = nullptr;
    DWORD cbField = 0;
    WORD wKind = 0;
    if (sRow < 0 || !bGetParamField(pBlock, sRow, wSlot, &pField, &cbField, &wKind))
        return -1;
    // The field's place, size and kind are handed out before the read, so the caller has them even
    // if the conversion fails.
    if (ppField != nullptr)
        *ppField = pField;
    if (pcbField != nullptr)
        *pcbField = cbField;
    if (pwKind != nullptr)
        *pwKind = wKind;
    return lReadFieldValue(pField, cbField, pBuffer, pcbBuffer, static_cast<SHORT>(wKind),
                           static_cast<SHORT>(wBufferKind));
}

// Counterpart of lGetParamValue. The kinds swap roles: here the buffer's kind is the source and
// the field's kind the target.
LONG lSetParamValue(WORD wParamId, const void* pBuffer, DWORD cbBuffer, WORD wBufferKind, UIPARAMBLOCK* pBlock,
                    WORD wSlot)
{
    SHORT sRow = sFindParamRow(pBlock, wParamId);
    void* pField = nullptr;
    DWORD cbField = 0;
    WORD wKind = 0;
    if (sRow < 0 || !bGetParamField(pBlock, sRow, wSlot, &pField, &cbField, &wKind))
        return -1;
    return lWriteFieldValue(pField, cbField, pBuffer, cbBuffer, static_cast<SHORT>(wBufferKind),
                            static_cast<SHORT>(wKind));
}

// ---- default value block ----------------------------------------------------------------------

DWORD cbLayoutDefaultValueBlock(UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr || pBlock->pParams == nullptr)
        return 0;
    // Offsets are packed without padding. A feature row, a linked 64-byte text and another feature
    // row get offsets 0, 2 and 66, for a total of 68 bytes.
    DWORD dwOffset = 0;
    for (SHORT i = 0; i < pBlock->cParams; ++i) {
        UIPARAMENTRY& e = pBlock->pParams[i];
        // Marks from an earlier layout are cleared first, so a row that no longer qualifies does
        // not keep an old offset.
        e.dwHasDefault = 0;
        e.dwDefaultOffset = 0;
        if (e.wFeatureId != PARAM_NO_FEATURE) {
            e.dwHasDefault = 1;
            e.dwDefaultOffset = dwOffset;
            // Parameters with a feature store their default as a 16-bit option value, whatever
            // their class.
            dwOffset += 2;
        } else if (e.pfnAccessor != nullptr && wFindDefaultLink(g_ParamDefaultLinks, e.wParamId) != 0) {
            DWORD cb = 0;
            // Other parameters need both a default link and a field of known size; without them
            // they get no entry.
            if (bRunParamAccessor(e.wParamId, static_cast<WORD>(i), pBlock, nullptr, &cb, nullptr) && cb != 0) {
                e.dwHasDefault = 1;
                e.dwDefaultOffset = dwOffset;
                dwOffset += cb;
            }
        }
    }
    return dwOffset;
}

BOOL bFillDefaultValueBlock(OPTIONDB* pdb, UIPARAMBLOCK* pBlock, BYTE* pDefaults)
{
    if (pBlock == nullptr || pBlock->pParams == nullptr || pDefaults == nullptr)
        return FALSE;
    // If this fails, only the rows that need a default text are skipped; feature rows are still
    // filled.
    WCHAR* pText = static_cast<WCHAR*>(GlobalLock(GlobalAlloc(GHND, DEFAULT_TEXT_BYTES)));
    for (SHORT i = 0; i < pBlock->cParams; ++i) {
        const UIPARAMENTRY& e = pBlock->pParams[i];
        if (e.dwHasDefault == 0)
            continue;
        BYTE* pEntry = pDefaults + e.dwDefaultOffset;
        if (e.wFeatureId != PARAM_NO_FEATURE) {
            void* pField = nullptr;
            // Copied with memcpy because a packed entry may start at an odd offset. If the field
            // cannot be reached, the entry keeps the zeros of the allocation.
            if (e.pfnAccessor != nullptr && bGetParamField(pBlock, i, PSLOT_DEFAULT, &pField, nullptr, nullptr))
                std::memcpy(pEntry, pField, 2);
            continue;
        }
        DWORD cb = 0;
        WORD wKind = 0;
        if (pText == nullptr || !bRunParamAccessor(e.wParamId, static_cast<WORD>(i), pBlock, nullptr, &cb, &wKind))
            continue;
        // Cleared for each row so that no text from the row before can be left over.
        std::memset(pText, 0, DEFAULT_TEXT_BYTES);
        lQueryOption(pdb, wFindDefaultLink(g_ParamDefaultLinks, e.wParamId), OPTDB_DEFNAME, pText, 0,
                     DEFAULT_TEXT_BYTES);
        // Forces an end at character 255, the last of the 256 in the buffer, so the copy in
        // vStoreDefaultText stops inside it.
        pText[DEFAULT_TEXT_BYTES / sizeof(WCHAR) - 1] = 0;
        vStoreDefaultText(pEntry, cb, wKind, pText);
    }
    vFreeAndNull(reinterpret_cast<void**>(&pText));
    return TRUE;
}

// Compares the stored default of each feature row with the one now in the parameter block. Rows
// whose value cannot be read are passed over, and the first difference gives FALSE.
BOOL bCheckDefaultValueBlock(UIPARAMBLOCK* pBlock, const BYTE* pDefaults)
{
    if (pBlock == nullptr || pBlock->pParams == nullptr || pDefaults == nullptr)
        return FALSE;
    for (SHORT i = 0; i < pBlock->cParams; ++i) {
        const UIPARAMENTRY& e = pBlock->pParams[i];
        if (e.wFeatureId == PARAM_NO_FEATURE || e.pfnAccessor == nullptr || e.dwHasDefault == 0)
            continue;
        SHORT sValue = 0;
        DWORD cb = sizeof(sValue);
        if (lGetParamValue(e.wParamId, &sValue, &cb, PKIND_I16, nullptr, nullptr, nullptr, pBlock, PSLOT_DEFAULT) !=
            0)
            continue;
        SHORT sStored = 0;
        std::memcpy(&sStored, pDefaults + e.dwDefaultOffset, 2);
        if (sStored != sValue)
            return FALSE;
    }
    return TRUE;
}

// Lays out, fills and checks the block of parameter defaults. The caller owns the result and frees
// it with vFreeAndNull. Null means bad arguments, no memory or a failed check.
void* pCreateDefaultValueBlock(OPTIONDB* pdb, UIPARAMBLOCK* pBlock)
{
    if (pBlock == nullptr || pBlock->pParams == nullptr)
        return nullptr;
    DWORD cb = cbLayoutDefaultValueBlock(pBlock);
    // At least one byte is requested, because a movable allocation of 0 bytes cannot be locked,
    // and having no defaults would then look like a failure.
    BYTE* p = static_cast<BYTE*>(GlobalLock(GlobalAlloc(GHND, cb != 0 ? cb : 1)));
    if (p == nullptr)
        return nullptr;
    bFillDefaultValueBlock(pdb, pBlock, p);
    if (!bCheckDefaultValueBlock(pBlock, p))
        vFreeAndNull(reinterpret_cast<void**>(&p));
    return p;
}

// Finds one row's default in the block. TRUE only says that the arguments were usable; dwExists
// tells whether the row has a default. wRowIndex must be a row of pRows, and pDefaults the block
// laid out from those same rows.
BOOL bGetParamDefaultEntry(UIPARAMENTRY* pRows, WORD wRowIndex, DEFAULTENTRY* pOut, void* pDefaults)
{
    if (pRows == nullptr || pOut == nullptr || pDefaults == nullptr)
        return FALSE;
    pOut->dwExists = pRows[wRowIndex].dwHasDefault;
    pOut->pEntry = pOut->dwExists ? static_cast<BYTE*>(pDefaults) + pRows[wRowIndex].dwDefaultOffset : nullptr;
    return TRUE;
}

// ---- list default block ---------------------------------------------------------------------

DWORD cbLayoutListDefaultBlock(USERLISTS* pLists, REGENTRYTABLE* pTable)
{
    if (pLists == nullptr || pTable == nullptr || pTable->all.pRows == nullptr)
        return 0;
    // Same packing as for the parameters: fields of 4 and 64 bytes get offsets 0 and 4, for a
    // total of 68.
    DWORD dwOffset = 0;
    for (SHORT r = 0; r < pTable->all.cRows; ++r) {
        REGENTRY& g = pTable->all.pRows[r];
        g.dwHasDefault = 0;
        g.lDefaultOffset = 0;
        if (wFindDefaultLink(g_RegParamLinks, g.wId) == 0)
            continue;
        DWORD cb = 0;
        // Each registry row gets one default, sized from a single lookup with both indices 0, not
        // one for every entry of a list.
        if (bGetListField(g.wFeatureId, g.wId, 0, 0, pLists, nullptr, &cb, nullptr) && cb != 0) {
            g.dwHasDefault = 1;
            g.lDefaultOffset = static_cast<LONG>(dwOffset);
            dwOffset += cb;
        }
    }
    return dwOffset;
}

BOOL bFillListDefaultBlock(OPTIONDB* pdb, USERLISTS* pLists, REGENTRYTABLE* pTable, BYTE* pDefaults)
{
    if (pLists == nullptr || pTable == nullptr || pTable->all.pRows == nullptr || pDefaults == nullptr)
        return FALSE;
    // Every entry here comes from a default text, so without this buffer nothing can be filled.
    WCHAR* pText = static_cast<WCHAR*>(GlobalLock(GlobalAlloc(GHND, DEFAULT_TEXT_BYTES)));
    if (pText == nullptr)
        return FALSE;
    for (SHORT r = 0; r < pTable->all.cRows; ++r) {
        const REGENTRY& g = pTable->all.pRows[r];
        if (g.dwHasDefault == 0)
            continue;
        DWORD cb = 0;
        WORD wKind = 0;
        // Size and kind are asked for again because the layout pass kept only the offset.
        if (!bGetListField(g.wFeatureId, g.wId, 0, 0, pLists, nullptr, &cb, &wKind))
            continue;
        std::memset(pText, 0, DEFAULT_TEXT_BYTES);
        lQueryOption(pdb, wFindDefaultLink(g_RegParamLinks, g.wId), OPTDB_DEFNAME, pText, 0, DEFAULT_TEXT_BYTES);
        pText[DEFAULT_TEXT_BYTES / sizeof(WCHAR) - 1] = 0;
        vStoreDefaultText(pDefaults + g.lDefaultOffset, cb, wKind, pText);
    }
    vFreeAndNull(reinterpret_cast<void**>(&pText));
    return TRUE;
}

// Lays out and fills the block of list defaults, which the caller owns. The offsets go into the
// rows of pTable, so that table is needed to read the block. Unlike the parameter defaults, no
// comparison follows.
void* pCreateListDefaultBlock(OPTIONDB* pdb, USERLISTS* pLists, REGENTRYTABLE* pTable)
{
    if (pLists == nullptr || pTable == nullptr || pTable->all.pRows == nullptr)
        return nullptr;
    DWORD cb = cbLayoutListDefaultBlock(pLists, pTable);
    BYTE* p = static_cast<BYTE*>(GlobalLock(GlobalAlloc(GHND, cb != 0 ? cb : 1)));
    if (p == nullptr)
        return nullptr;
    bFillListDefaultBlock(pdb, pLists, pTable, p);
    return p;
}

// Same contract as bGetParamDefaultEntry, for the registry rows.
BOOL bGetListDefaultEntry(REGENTRY* pRows, WORD wRowIndex, DEFAULTENTRY* pOut, void* pDefaults)
{
    if (pRows == nullptr || pOut == nullptr || pDefaults == nullptr)
        return FALSE;
    pOut->dwExists = pRows[wRowIndex].dwHasDefault;
    pOut->pEntry = pOut->dwExists ? static_cast<BYTE*>(pDefaults) + pRows[wRowIndex].lDefaultOffset : nullptr;
    return TRUE;
}

// ---- validation after a recall ---------------------------------------------------------------

BOOL bValidateRecalledValues(UIPARAMBLOCK* pBlock, WORD wRecallGroup)
{
    // Passes a default-constructed callback, which the tests of fix below take as absent, so
    // values are corrected without being reported.
    return bValidateRecalledValues(pBlock, wRecallGroup, RECALLEDVALUEFIX());
}

// Checks the parameters behind the settings items of one recall group, or of all items if the
// group is 0, and replaces values that are not allowed by their default. TRUE means that the check
// ran, not that every value was valid. fix gets the item's index, the old value and the new one,
// after the replacement.
BOOL bValidateRecalledValues(UIPARAMBLOCK* pBlock, WORD wRecallGroup, const RECALLEDVALUEFIX& fix)
{
    if (pBlock == nullptr || pBlock->pParams == nullptr || pBlock->pSetFileEntries == nullptr)
        return FALSE;
    // The database is opened just for this check. The loop below has no early return, so the close
    // at the end is always reached.
    OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
    if (pdb == nullptr)
        return FALSE;
    WCHAR* pText = static_cast<WCHAR*>(GlobalLock(GlobalAlloc(GHND, DEFAULT_TEXT_BYTES)));
    for (SHORT s = 0; s < pBlock->cSetFileEntries; ++s) {
        const SETFILEENTRY& it = pBlock->pSetFileEntries[s];
        if (it.wId == 0)
            break;
        if (wRecallGroup != 0 && it.sRecall != static_cast<SHORT>(wRecallGroup))
            continue;
        // The index comes from LinkParamTables; -1 marks an item that no parameter uses.
        if (it.sParamIndex < 0 || it.sParamIndex >= pBlock->cParams)
            continue;
        const UIPARAMENTRY& e = pBlock->pParams[it.sParamIndex];
        if (e.pfnAccessor == nullptr)
            continue;
        // Parameters without a feature of their own are checked through the feature linked to
        // them, and only if they are numeric.
        if (e.wFeatureId == PARAM_NO_FEATURE) {
            WORD wFeature = wFindDefaultLink(g_ParamDefaultLinks, e.wParamId);
            void* pField = nullptr;
            DWORD cb = 0;
            WORD wKind = 0;
            if (wFeature == 0 || pText == nullptr ||
                !bRunParamAccessor(e.wParamId, static_cast<WORD>(it.sParamIndex), pBlock, &pField, &cb, &wKind) ||
                pField == nullptr || !bIsNumericKind(wKind))
                continue;
            LONG lMin = lQueryOption(pdb, wFeature, OPTDB_MIN, nullptr, 0, 0);
            LONG lMax = lQueryOption(pdb, wFeature, OPTDB_MAX, nullptr, 0, 0);
            // A limit of -1 is taken as "no limit known", and the value is left as it is.
            if (lMin == -1 || lMax == -1)
                continue;
            LONG lValue = lLoadNumber(pField, wKind);
            if (lValue < lMin || lValue > lMax) {
                std::memset(pText, 0, DEFAULT_TEXT_BYTES);
                lQueryOption(pdb, wFeature, OPTDB_DEFNAME, pText, 0, DEFAULT_TEXT_BYTES);
                pText[DEFAULT_TEXT_BYTES / sizeof(WCHAR) - 1] = 0;
                // The default comes as text and is parsed straight into the field. With limits 1
                // and 99 and the default "10", a recalled 150 becomes 10 and fix receives 150 and
                // 10.
                bParseSignedNumber(pField, static_cast<SHORT>(wKind), pText);
                if (fix)
                    fix(s, lValue, lLoadNumber(pField, wKind));
            }
            continue;
        }
        if (!bIsOptionClass(e.dwClass))
            continue;
        SHORT sValue = 0;
        DWORD cb = sizeof(sValue);
        if (lGetParamValue(e.wParamId, &sValue, &cb, PKIND_I16, nullptr, nullptr, nullptr, pBlock, PSLOT_CURRENT) != 0)
            continue;
        // Without options no value could match, and each one would be replaced, so such a feature
        // is skipped.
        const LONG n = lQueryOption(pdb, e.wFeatureId, OPTDB_COUNT, nullptr, 0, 0);
        if (n <= 0)
            continue;
        bool bAllowed = false;
        // A range allows every value between its limits, while the other classes allow only listed
        // values: with options 1, 5 and 9, a recalled 7 is refused.
        if (e.dwClass == PCLASS_RANGE) {
            LONG lMin = lQueryOption(pdb, e.wFeatureId, OPTDB_MIN, nullptr, 0, 0);
            LONG lMax = lQueryOption(pdb, e.wFeatureId, OPTDB_MAX, nullptr, 0, 0);
            bAllowed = sValue >= lMin && sValue <= lMax;
        } else {
            for (LONG i = 0; i < n && !bAllowed; ++i)
                bAllowed = lQueryOption(pdb, e.wFeatureId, OPTDB_VALUE, nullptr, i, 0) == sValue;
        }
        if (!bAllowed) {
            SHORT sDefault = static_cast<SHORT>(lQueryOption(pdb, e.wFeatureId, OPTDB_DEFVALUE, nullptr, 0, 0));
            // Only the current slot is written; the default slot in the block is not touched.
            lSetParamValue(e.wParamId, &sDefault, sizeof(sDefault), PKIND_I16, pBlock, PSLOT_CURRENT);
            if (fix)
                fix(s, sValue, sDefault);
        }
    }
    vFreeAndNull(reinterpret_cast<void**>(&pText));
    vCloseOptionDB(pdb);
    return TRUE;
}
