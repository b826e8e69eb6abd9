// The user-list types: allocation, release, copy, defaults and the field
// accessors by registry-entry id.
#include "settings/usertypes.h"

#include <cstring>

#include "rx/winbase.h"
#include "settings/paramvalues.h"
#include "settings/country.h"
#include "settings/feature_data.h"
#include "settings/features.h"
#include "settings/optiondb.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

namespace {

// Gives a zero-filled block from GHND, locked to get its address; the handle is dropped. The code
// below counts on the zeros: the pointers of a list that is only half built are null, so the
// release functions can run on it.
void* pAllocZeroed(SIZE_T cb)
{
    HGLOBAL h = GlobalAlloc(GHND, cb);
    if (h == nullptr)
        return nullptr;
    void* p = GlobalLock(h);
    if (p == nullptr)
        GlobalFree(h);
    return p;
}

// Passes on the address of the caller's own pointer, so that it is cleared along with the release.
// The allocators rely on this: after a failure they free p and return it, now null.
template <typename T>
void vFreeBlock(T** pp)
{
    vFreeAndNull(reinterpret_cast<void**>(pp));
}

bool bOn(WORD wFeature) { return IsFeatureEnabled(wFeature) != 0; }

void vCopyText(WCHAR* pDest, SIZE_T cch, LPCWSTR pSrc)
{
    if (pDest == nullptr || cch == 0)
        return;
    SIZE_T n = 0;
    if (pSrc != nullptr)
        while (n + 1 < cch && pSrc[n] != 0) {
            pDest[n] = pSrc[n];
            ++n;
        }
    pDest[n] = 0;
}

// Tells the caller where a field lives, how big it is and of what kind; each output may be null.
// The result is TRUE without condition, so the accessors below can end a case with it. In those
// accessors kind 64 goes with whole structures and 128 with texts.
BOOL bReport(void* p, DWORD cb, WORD kind, void** ppAddress, DWORD* pcbSize, WORD* pwKind)
{
    if (ppAddress != nullptr)
        *ppAddress = p;
    if (pcbSize != nullptr)
        *pcbSize = cb;
    if (pwKind != nullptr)
        *pwKind = kind;
    return TRUE;
}

// Common end of the lRead functions. -1 stands for a field that was not found, and then the
// outputs are left untouched. Otherwise the field's place is reported first, and the result is
// that of lReadFieldValue, which gets the field with its own kind and the kind of the buffer.
LONG lReadThrough(BOOL bFound, void* pField, DWORD cbField, WORD wKind, void* pBuffer, DWORD* pcbBuffer,
                  WORD wBufferKind, void** ppAddress, DWORD* pcbSize, WORD* pwKind)
{
    if (!bFound)
        return -1;
    bReport(pField, cbField, wKind, ppAddress, pcbSize, pwKind);
    return lReadFieldValue(pField, cbField, pBuffer, pcbBuffer, static_cast<SHORT>(wKind),
                           static_cast<SHORT>(wBufferKind));
}

// Thirty pairs; all but the four Japanese names and Courier New map to a font of the same name.
// The last row, with both names empty, is the end mark that iCountDefaultFontSubst looks for, so
// new pairs go before it. The table must not outgrow FONTSUBST_PAIRS, the room in the list that
// bSetDefaultFontSubstList fills from it.
const FONTSUBSTPAIR kDefaultFontSubst[] = {
    {u"ＭＳ Ｐ明朝", u"HGPMincho-Light"},
    {u"ＭＳ 明朝", u"HGMincho-Light"},
    {u"ＭＳ Ｐゴシック", u"HGPGothic-Bold"},
    {u"ＭＳ ゴシック", u"HGGothic-Bold"},
    {u"Albertus Extra Bold", u"Albertus Extra Bold"},
    {u"Albertus Medium", u"Albertus Medium"},
    {u"Antique Olive", u"Antique Olive"},
    {u"Arial", u"Arial"},
    {u"CG Omega", u"CG Omega"},
    {u"CG Times", u"CG Times"},
    {u"Clarendon Condensed", u"Clarendon Condensed"},
    {u"Courier New", u"Courier"},
    {u"CourierPS", u"CourierPS"},
    {u"Helvetica", u"Helvetica"},
    {u"Helvetica Narrow", u"Helvetica Narrow"},
    {u"ITC Avant Garde Gothic", u"ITC Avant Garde Gothic"},
    {u"ITC Bookman", u"ITC Bookman"},
    {u"ITC Zapf Chancery", u"ITC Zapf Chancery"},
    {u"ITC Zapf Dingbats", u"ITC Zapf Dingbats"},
    {u"Letter Gothic", u"Letter Gothic"},
    {u"Marigold", u"Marigold"},
    {u"New Century Schoolbook", u"New Century Schoolbook"},
    {u"Palatino", u"Palatino"},
    {u"Symbol", u"Symbol"},
    {u"SymbolPS", u"SymbolPS"},
    {u"Times", u"Times"},
    {u"Times New Roman", u"Times New Roman"},
    {u"Univers", u"Univers"},
    {u"Univers Condensed", u"Univers Condensed"},
    {u"Wingdings", u"Wingdings"},
    {u"", u""},
};

const WCHAR kWatermarkFont[] = u"ＭＳ Ｐゴシック";
// The text of default watermark i is the resource string with the id at index i. The ids are
// listed because the first, 21200, stands apart from the rest, 30002 to 30012.
const UINT kWatermarkTextIds[WATERMARK_DEFAULTS] = {21200, 30002, 30003, 30004, 30005, 30006,
                                                    30007, 30008, 30009, 30010, 30011, 30012};

// Id of the first entry's default name. Entry i uses this plus i, so the names must have
// consecutive ids: entry 2 uses 28589.
#define INTERSHEET_NAME_ID 28587
#define FORM_STYLE_DEFAULT 0x1024

// Clears the whole entry first, so what is not set below, such as dwCenterX and dwCenterY, becomes
// 0. Serves both the default entries and the edit entry of a new list.
void vWatermarkDefaults(WATERMARKENTRY* p, LPCWSTR pText)
{
    std::memset(p, 0, sizeof(*p));
    vCopyText(p->szText, 33, pText);
    vCopyText(p->szFont, 32, kWatermarkFont);
    p->dwStyle = 1;
    p->dwSize = 72;
    p->lAngle = 0;
    p->dwSelectColor = 0;
    p->dwColor = 126;
}

// ---- InterSheet parts ----

void vFreeInterSheetEntries(INTERSHEETENTRY** ppEntries)
{
    // Also releases a half-built array. It goes by INTERSHEET_ENTRIES, not by a count of what was
    // allocated, which works because the parts not yet allocated are null.
    if (ppEntries == nullptr || *ppEntries == nullptr)
        return;
    for (INT i = 0; i < INTERSHEET_ENTRIES; ++i) {
        INTERSHEETENTRY& e = (*ppEntries)[i];
        vFreeBlock(&e.pPages);
        vFreeBlock(&e.pTabSetting);
        vFreeBlock(&e.pTabText);
        vFreeBlock(&e.pWorkArea);
    }
    vFreeBlock(ppEntries);
}

// Makes the entries together with their four separate blocks, or nothing: if one block cannot be
// had, the ones made so far are released and the result is null. Callers can thus count on the
// four pointers of a fresh entry.
INTERSHEETENTRY* pAllocInterSheetEntries()
{
    INTERSHEETENTRY* p = static_cast<INTERSHEETENTRY*>(pAllocZeroed(sizeof(INTERSHEETENTRY) * INTERSHEET_ENTRIES));
    if (p == nullptr)
        return nullptr;
    for (INT i = 0; i < INTERSHEET_ENTRIES; ++i) {
        INTERSHEETENTRY& e = p[i];
        e.pPages = static_cast<PAGERECORD*>(pAllocZeroed(PAGERECORD_BLOCK_SIZE));
        e.pTabSetting = static_cast<TABSETTINGRECORD*>(pAllocZeroed(sizeof(TABSETTINGRECORD)));
        e.pTabText = static_cast<TABTEXTRECORD*>(pAllocZeroed(sizeof(TABTEXTRECORD)));
        e.pWorkArea = static_cast<BYTE*>(pAllocZeroed(PAGELIST_WORK_SIZE));
        if (e.pPages == nullptr || e.pTabSetting == nullptr || e.pTabText == nullptr || e.pWorkArea == nullptr) {
            vFreeInterSheetEntries(&p);
            return nullptr;
        }
    }
    return p;
}

}  // namespace

// ---- font substitution table ------------------------------------------------------------

INT iCountDefaultFontSubst()
{
    // A pair counts as long as one of its names is set; only a row with both empty ends the table.
    // The end row itself is not counted, so the table above gives 30.
    INT n = 0;
    while (kDefaultFontSubst[n].szTrueType[0] != 0 || kDefaultFontSubst[n].szDevice[0] != 0)
        ++n;
    return n;
}

const FONTSUBSTPAIR* pGetDefaultFontSubst()
{
    return kDefaultFontSubst;
}

// Copies a whole block of PAGERECORD_BLOCK_SIZE bytes, not a single record, so both pointers must
// be the starts of such blocks. With null or equal pointers it does nothing.
void vCopyPageListData(PAGERECORD* pDest, const PAGERECORD* pSource)
{
    if (pDest != nullptr && pSource != nullptr && pDest != pSource)
        std::memcpy(pDest, pSource, PAGERECORD_BLOCK_SIZE);
}

// ---- InterSheet ---------------------------------------------------------------------------

INTERSHEETLIST* pAllocInterSheetList()
{
    // Null means either that the feature is off or that memory is short; the caller cannot tell
    // which, and code that uses the list has to allow for null.
    if (!bOn(RV_FEATURE_INTERSHEET))
        return nullptr;
    INTERSHEETLIST* p = static_cast<INTERSHEETLIST*>(pAllocZeroed(sizeof(INTERSHEETLIST)));
    if (p == nullptr)
        return nullptr;
    p->pEntries = pAllocInterSheetEntries();
    if (p->pEntries == nullptr)
        vFreeBlock(&p);
    return p;
}

void vFreeInterSheetList(INTERSHEETLIST** ppList)
{
    if (!bOn(RV_FEATURE_INTERSHEET) || ppList == nullptr || *ppList == nullptr)
        return;
    vFreeInterSheetEntries(&(*ppList)->pEntries);
    vFreeBlock(ppList);
}

// Deep copy between two lists that both exist already; nothing is allocated. The destination keeps
// its own blocks and takes over their content.
void vCopyInterSheetList(INTERSHEETLIST* pDest, const INTERSHEETLIST* pSource)
{
    if (!bOn(RV_FEATURE_INTERSHEET) || pDest == nullptr || pSource == nullptr || pDest == pSource ||
        pDest->pEntries == nullptr || pSource->pEntries == nullptr)
        return;
    for (INT i = 0; i < INTERSHEET_ENTRIES; ++i) {
        INTERSHEETENTRY& d = pDest->pEntries[i];
        const INTERSHEETENTRY& s = pSource->pEntries[i];
        // The plain assignment also copies the source's four pointers. The destination's own are
        // saved before and put back after; without that both lists would own the same blocks, the
        // old ones would be lost, and freeing both lists would release a block twice.
        INTERSHEETENTRY keep = d;
        d = s;
        d.pPages = keep.pPages;
        d.pTabSetting = keep.pTabSetting;
        d.pTabText = keep.pTabText;
        d.pWorkArea = keep.pWorkArea;
        if (d.pPages && s.pPages)
            std::memcpy(d.pPages, s.pPages, PAGERECORD_BLOCK_SIZE);
        if (d.pTabSetting && s.pTabSetting)
            *d.pTabSetting = *s.pTabSetting;
        if (d.pTabText && s.pTabText)
            *d.pTabText = *s.pTabText;
        if (d.pWorkArea && s.pWorkArea)
            std::memcpy(d.pWorkArea, s.pWorkArea, PAGELIST_WORK_SIZE);
    }
}

BOOL bSetDefaultInterSheetList(INTERSHEETLIST* pList)
{
    if (!bOn(RV_FEATURE_INTERSHEET))
        return TRUE;
    if (pList == nullptr || pList->pEntries == nullptr)
        return FALSE;
    // Opened once for all entries with the user's country, and closed after the loop. Without the
    // database the names and page counts are still set, while sMixplex and the tab settings keep
    // what they had, and the result is still TRUE.
    OPTIONDB* pdb = pOpenOptionDB(dwGetUserCountryCode());
    for (INT i = 0; i < INTERSHEET_ENTRIES; ++i) {
        INTERSHEETENTRY& e = pList->pEntries[i];
        vCopyText(e.szName, INTERSHEET_NAME_CCH, GetResourceString(static_cast<UINT>(INTERSHEET_NAME_ID + i)));
        e.sPageCount = 0;
        if (pdb != nullptr) {
            e.sMixplex = static_cast<SHORT>(lGetOptionDefault(pdb, 124));
            if (e.pTabSetting != nullptr) {
                e.pTabSetting->TabPaperSize = static_cast<SHORT>(lGetOptionDefault(pdb, 154));
                // This field, the two margins and the index space are single bytes, so the cast
                // keeps the low 8 bits of the option's default: 300 would become 44.
                e.pTabSetting->TabIndexNum = static_cast<BYTE>(lGetOptionDefault(pdb, 155));
                e.pTabSetting->TabTopMargin = static_cast<BYTE>(lGetOptionDefault(pdb, 220));
                e.pTabSetting->TabBottomMargin = static_cast<BYTE>(lGetOptionDefault(pdb, 221));
                e.pTabSetting->TabIndexSpace = static_cast<BYTE>(lGetOptionDefault(pdb, 222));
                e.pTabSetting->TabTextPosition = static_cast<SHORT>(lGetOptionDefault(pdb, 223));
            }
        }
    }
    if (pdb != nullptr)
        vCloseOptionDB(pdb);
    return TRUE;
}

// ---- Form ------------------------------------------------------------------------------------

FORMLIST* pAllocFormList()
{
    if (!bOn(RV_FEATURE_FORM))
        return nullptr;
    FORMLIST* p = static_cast<FORMLIST*>(pAllocZeroed(sizeof(FORMLIST)));
    if (p == nullptr)
        return nullptr;
    // Both blocks have a fixed size, FORM_FILES names and FORM_MESSAGES messages, whatever
    // Files.wCount says; copying and index checks go by the same two constants.
    p->Files.pFiles = static_cast<FORMFILENAME*>(pAllocZeroed(sizeof(FORMFILENAME) * FORM_FILES));
    p->pMessages = static_cast<FORMMESSAGE*>(pAllocZeroed(sizeof(FORMMESSAGE) * FORM_MESSAGES));
    if (p->Files.pFiles == nullptr || p->pMessages == nullptr) {
        vFreeBlock(&p->Files.pFiles);
        vFreeBlock(&p->pMessages);
        vFreeBlock(&p);
    }
    return p;
}

void vFreeFormList(FORMLIST** ppList)
{
    if (!bOn(RV_FEATURE_FORM) || ppList == nullptr || *ppList == nullptr)
        return;
    vFreeBlock(&(*ppList)->Files.pFiles);
    vFreeBlock(&(*ppList)->pMessages);
    vFreeBlock(ppList);
}

void vCopyFormList(FORMLIST* pDest, const FORMLIST* pSource)
{
    if (!bOn(RV_FEATURE_FORM) || pDest == nullptr || pSource == nullptr || pDest == pSource)
        return;
    // The structure is assigned whole, which brings over the file names in it and Files.wCount,
    // but also the source's two pointers. The destination's pointers, saved here, are put back
    // afterwards, so each list stays the owner of its own blocks.
    FORMFILENAME* pFiles = pDest->Files.pFiles;
    FORMMESSAGE* pMessages = pDest->pMessages;
    *pDest = *pSource;
    pDest->Files.pFiles = pFiles;
    pDest->pMessages = pMessages;
    if (pFiles != nullptr && pSource->Files.pFiles != nullptr)
        std::memcpy(pFiles, pSource->Files.pFiles, sizeof(FORMFILENAME) * FORM_FILES);
    if (pMessages != nullptr && pSource->pMessages != nullptr)
        std::memcpy(pMessages, pSource->pMessages, sizeof(FORMMESSAGE) * FORM_MESSAGES);
}

BOOL bSetDefaultFormList(FORMLIST* pList)
{
    if (!bOn(RV_FEATURE_FORM))
        return TRUE;
    if (pList == nullptr)
        return FALSE;
    pList->Files.wCount = 0;
    if (pList->pMessages != nullptr) {
        // Captions come only for messages 1 and 2; message 0 keeps the one it had, which is empty
        // in a new list.
        vCopyText(pList->pMessages[1].szCaption, 300, GetResourceString(29541));
        vCopyText(pList->pMessages[2].szCaption, 300, GetResourceString(29542));
        for (INT i = 0; i < FORM_MESSAGES; ++i) {
            // The message texts have consecutive ids from 29543 on, so message 2 takes 29545.
            vCopyText(pList->pMessages[i].szMessage, 300, GetResourceString(static_cast<UINT>(29543 + i)));
            pList->pMessages[i].dwStyle = FORM_STYLE_DEFAULT;
        }
    }
    return TRUE;
}

// ---- WaterMark ------------------------------------------------------------------------------

WATERMARKLIST* pAllocWatermarkList()
{
    if (!bOn(RV_FEATURE_WATERMARK))
        return nullptr;
    WATERMARKLIST* p = static_cast<WATERMARKLIST*>(pAllocZeroed(sizeof(WATERMARKLIST)));
    if (p == nullptr)
        return nullptr;
    p->pEntries = static_cast<WATERMARKENTRY*>(pAllocZeroed(sizeof(WATERMARKENTRY) * WATERMARK_ENTRIES));
    // A single entry apart from the list; bGetWatermarkField does not reach it, and
    // bSetDefaultWatermarkList leaves it as it is.
    p->pEdit = static_cast<WATERMARKENTRY*>(pAllocZeroed(sizeof(WATERMARKENTRY)));
    if (p->pEntries == nullptr || p->pEdit == nullptr) {
        vFreeBlock(&p->pEntries);
        vFreeBlock(&p->pEdit);
        vFreeBlock(&p);
        return nullptr;
    }
    vWatermarkDefaults(p->pEdit, u"");
    return p;
}

void vFreeWatermarkList(WATERMARKLIST** ppList)
{
    if (!bOn(RV_FEATURE_WATERMARK) || ppList == nullptr || *ppList == nullptr)
        return;
    vFreeBlock(&(*ppList)->pEntries);
    vFreeBlock(&(*ppList)->pEdit);
    vFreeBlock(ppList);
}

void vCopyWatermarkList(WATERMARKLIST* pDest, const WATERMARKLIST* pSource)
{
    if (!bOn(RV_FEATURE_WATERMARK) || pDest == nullptr || pSource == nullptr || pDest == pSource)
        return;
    // The count and the full WATERMARK_ENTRIES entries are copied, so entries behind the count
    // come along too. The pointers are left alone, and the two lists stay apart.
    pDest->wCount = pSource->wCount;
    if (pDest->pEntries != nullptr && pSource->pEntries != nullptr)
        std::memcpy(pDest->pEntries, pSource->pEntries, sizeof(WATERMARKENTRY) * WATERMARK_ENTRIES);
    if (pDest->pEdit != nullptr && pSource->pEdit != nullptr)
        *pDest->pEdit = *pSource->pEdit;
}

BOOL bSetDefaultWatermarkList(WATERMARKLIST* pList)
{
    if (!bOn(RV_FEATURE_WATERMARK))
        return TRUE;
    if (pList == nullptr || pList->pEntries == nullptr)
        return FALSE;
    // Only the first WATERMARK_DEFAULTS entries are written, and the count is set to match;
    // entries behind them keep their old content. WATERMARK_DEFAULTS must not exceed
    // WATERMARK_ENTRIES, the room in the block.
    pList->wCount = WATERMARK_DEFAULTS;
    for (INT i = 0; i < WATERMARK_DEFAULTS; ++i)
        vWatermarkDefaults(&pList->pEntries[i], GetResourceString(kWatermarkTextIds[i]));
    return TRUE;
}

// ---- FontSubTbl ------------------------------------------------------------------------------

FONTSUBSTLIST* pAllocFontSubstList()
{
    if (!bOn(RV_FEATURE_FONTSUBST))
        return nullptr;
    FONTSUBSTLIST* p = static_cast<FONTSUBSTLIST*>(pAllocZeroed(sizeof(FONTSUBSTLIST)));
    if (p == nullptr)
        return nullptr;
    p->pPairs = static_cast<FONTSUBSTPAIR*>(pAllocZeroed(sizeof(FONTSUBSTPAIR) * FONTSUBST_PAIRS));
    if (p->pPairs == nullptr)
        vFreeBlock(&p);
    return p;
}

void vFreeFontSubstList(FONTSUBSTLIST** ppList)
{
    if (!bOn(RV_FEATURE_FONTSUBST) || ppList == nullptr || *ppList == nullptr)
        return;
    vFreeBlock(&(*ppList)->pPairs);
    vFreeBlock(ppList);
}

void vCopyFontSubstList(FONTSUBSTLIST* pDest, const FONTSUBSTLIST* pSource)
{
    if (!bOn(RV_FEATURE_FONTSUBST) || pDest == nullptr || pSource == nullptr || pDest == pSource)
        return;
    pDest->wCount = pSource->wCount;
    pDest->wIndex = pSource->wIndex;
    if (pDest->pPairs != nullptr && pSource->pPairs != nullptr)
        std::memcpy(pDest->pPairs, pSource->pPairs, sizeof(FONTSUBSTPAIR) * FONTSUBST_PAIRS);
}

BOOL bSetDefaultFontSubstList(FONTSUBSTLIST* pList)
{
    if (!bOn(RV_FEATURE_FONTSUBST))
        return TRUE;
    if (pList == nullptr || pList->pPairs == nullptr)
        return FALSE;
    const INT n = iCountDefaultFontSubst();
    pList->wCount = static_cast<WORD>(n);
    pList->wIndex = 0;
    // The 30 default pairs are copied without the end row: in a list wCount gives the length, not
    // an empty pair. Pairs behind the thirtieth keep what they had.
    std::memcpy(pList->pPairs, kDefaultFontSubst, sizeof(FONTSUBSTPAIR) * static_cast<SIZE_T>(n));
    return TRUE;
}

// ---- USERLISTS ------------------------------------------------------------------------------

USERLISTS* pCreateUserLists()
{
    USERLISTS* p = static_cast<USERLISTS*>(pAllocZeroed(sizeof(USERLISTS)));
    if (p == nullptr)
        return nullptr;
    // A part can be null because its feature is off or memory is short, and the set is returned
    // all the same. A null result means only that USERLISTS itself could not be allocated, so
    // users of the set check the part they need.
    p->pInterSheet = pAllocInterSheetList();
    p->pForm = pAllocFormList();
    p->pWatermark = pAllocWatermarkList();
    p->pFontSubst = pAllocFontSubstList();
    p->pFaxCover = pAllocFaxCoverData();
    p->pUserPapers = pAllocUserPaperList();
    return p;
}

void vFreeUserLists(USERLISTS** ppLists)
{
    if (ppLists == nullptr || *ppLists == nullptr)
        return;
    // The parts go before the set that holds their addresses. The four release functions defined
    // above pass over a null part, so a set made with those features off goes through here too.
    USERLISTS* p = *ppLists;
    vFreeInterSheetList(&p->pInterSheet);
    vFreeFormList(&p->pForm);
    vFreeWatermarkList(&p->pWatermark);
    vFreeFontSubstList(&p->pFontSubst);
    vFreeFaxCoverData(&p->pFaxCover);
    vFreeUserPaperList(&p->pUserPapers);
    vFreeBlock(ppLists);
}

void vCopyUserLists(USERLISTS* pDest, const USERLISTS* pSource)
{
    // Both sets must exist beforehand. A list that is missing on one side is passed over by the
    // four copy functions defined above, and the destination keeps what it has for that one.
    if (pDest == nullptr || pSource == nullptr || pDest == pSource)
        return;
    vCopyInterSheetList(pDest->pInterSheet, pSource->pInterSheet);
    vCopyFormList(pDest->pForm, pSource->pForm);
    vCopyWatermarkList(pDest->pWatermark, pSource->pWatermark);
    vCopyFontSubstList(pDest->pFontSubst, pSource->pFontSubst);
    vCopyFaxCoverData(pDest->pFaxCover, pSource->pFaxCover);
    vCopyUserPaperList(pDest->pUserPapers, pSource->pUserPapers);
}

// ---- field accessors --------------------------------------------------------------------------

BOOL bGetInterSheetField(WORD wId, SHORT sEntry, SHORT sPage, void** ppAddress, DWORD* pcbSize, WORD* pwKind,
                         INTERSHEETLIST* pList)
{
    // Finds a field by its id in steps that need more and more indexes: the list itself needs
    // none, then come fields of one entry, which need sEntry, and last fields of one page, which
    // also need sPage. FALSE means an unknown id, an index out of range or a missing block. The
    // address points into the list itself, so writing through it changes the list, and it is dead
    // once the list is freed.
    if (pList == nullptr)
        return FALSE;
    if (wId == 37)
        return bReport(pList, sizeof(*pList), 64, ppAddress, pcbSize, pwKind);
    if (pList->pEntries == nullptr || sEntry < 0 || sEntry >= INTERSHEET_ENTRIES)
        return FALSE;
    INTERSHEETENTRY& e = pList->pEntries[sEntry];
    switch (wId) {
    case 38: return bReport(&e, sizeof(e), 64, ppAddress, pcbSize, pwKind);
    case 39: return bReport(e.szName, sizeof(e.szName), 128, ppAddress, pcbSize, pwKind);
    case 40: return bReport(&e.sPageCount, 2, 4, ppAddress, pcbSize, pwKind);
    case 41: return bReport(&e.sMixplex, 2, 4, ppAddress, pcbSize, pwKind);
    default: break;
    }
    // The entry's own tab text record has ids 57 to 62. The like-named fields with ids 52 to 56
    // belong to a single page and are found at the end.
    if (wId == 57 || (wId >= 58 && wId <= 62)) {
        TABTEXTRECORD* t = e.pTabText;
        if (t == nullptr)
            return FALSE;
        switch (wId) {
        case 57: return bReport(t, sizeof(*t), 64, ppAddress, pcbSize, pwKind);
        case 58: return bReport(&t->sTabTextOrient, 2, 4, ppAddress, pcbSize, pwKind);
        case 59: return bReport(&t->sTabTextAlign, 2, 4, ppAddress, pcbSize, pwKind);
        case 60: return bReport(t->szTabTextFontName, 64, 128, ppAddress, pcbSize, pwKind);
        case 61: return bReport(&t->sTabTextFontStyle, 2, 4, ppAddress, pcbSize, pwKind);
        default: return bReport(&t->sTabTextFontSize, 2, 4, ppAddress, pcbSize, pwKind);
        }
    }
    if (wId >= 63 && wId <= 69) {
        TABSETTINGRECORD* t = e.pTabSetting;
        if (t == nullptr)
            return FALSE;
        switch (wId) {
        case 63: return bReport(t, sizeof(*t), 64, ppAddress, pcbSize, pwKind);
        case 64: return bReport(&t->TabPaperSize, 2, 4, ppAddress, pcbSize, pwKind);
        case 65: return bReport(&t->TabIndexNum, 1, 1, ppAddress, pcbSize, pwKind);
        case 66: return bReport(&t->TabTopMargin, 1, 1, ppAddress, pcbSize, pwKind);
        case 67: return bReport(&t->TabBottomMargin, 1, 1, ppAddress, pcbSize, pwKind);
        case 68: return bReport(&t->TabIndexSpace, 1, 1, ppAddress, pcbSize, pwKind);
        default: return bReport(&t->TabTextPosition, 2, 4, ppAddress, pcbSize, pwKind);
        }
    }
    // sPage is looked at only from here on, so callers that ask for a field of the entry may pass
    // any page. An unknown id also gets this far and is refused here or by the default case.
    if (e.pPages == nullptr || sPage < 0 || sPage >= INTERSHEET_PAGES)
        return FALSE;
    PAGERECORD& r = e.pPages[sPage];
    switch (wId) {
    case 42: return bReport(&r, sizeof(r), 64, ppAddress, pcbSize, pwKind);
    case 43: return bReport(r.szPage, sizeof(r.szPage), 128, ppAddress, pcbSize, pwKind);
    case 44: return bReport(&r.sTray, 2, 4, ppAddress, pcbSize, pwKind);
    case 45: return bReport(&r.sType, 2, 4, ppAddress, pcbSize, pwKind);
    case 46: return bReport(&r.wStat, 2, 2, ppAddress, pcbSize, pwKind);
    case 47: return bReport(&r.sBinding, 2, 4, ppAddress, pcbSize, pwKind);
    // The ids of the page record are not one range: they are 42 to 56 and 100 to 107.
    case 100: return bReport(&r.sBindPosit, 2, 4, ppAddress, pcbSize, pwKind);
    case 101: return bReport(&r.sStaple, 2, 4, ppAddress, pcbSize, pwKind);
    case 102: return bReport(&r.sPunch, 2, 4, ppAddress, pcbSize, pwKind);
    case 103: return bReport(&r.sMediaType, 2, 4, ppAddress, pcbSize, pwKind);
    case 104: return bReport(&r.sPaperWeight, 2, 4, ppAddress, pcbSize, pwKind);
    case 105: return bReport(&r.sPaperColor, 2, 4, ppAddress, pcbSize, pwKind);
    case 106: return bReport(&r.sPunchHoles, 2, 4, ppAddress, pcbSize, pwKind);
    case 107: return bReport(&r.sStapleStop, 2, 4, ppAddress, pcbSize, pwKind);
    case 48: return bReport(&r.sPrnTabIndex, 2, 4, ppAddress, pcbSize, pwKind);
    case 49: return bReport(r.szTabText, sizeof(r.szTabText), 128, ppAddress, pcbSize, pwKind);
    case 50: return bReport(&r.sPrnTabIndexNo, 2, 4, ppAddress, pcbSize, pwKind);
    case 51: return bReport(&r.lTabIndexAutoNo, 4, 32, ppAddress, pcbSize, pwKind);
    case 52: return bReport(&r.sTabTextOrient, 2, 4, ppAddress, pcbSize, pwKind);
    case 53: return bReport(&r.sTabTextAlign, 2, 4, ppAddress, pcbSize, pwKind);
    case 54: return bReport(r.szTabTextFontName, sizeof(r.szTabTextFontName), 128, ppAddress, pcbSize, pwKind);
    case 55: return bReport(&r.sTabTextFontStyle, 2, 4, ppAddress, pcbSize, pwKind);
    case 56: return bReport(&r.sTabTextFontSize, 2, 4, ppAddress, pcbSize, pwKind);
    default: return FALSE;
    }
}

BOOL bGetFormField(WORD wId, SHORT sFile, SHORT sMessage, void** ppAddress, DWORD* pcbSize, WORD* pwKind,
                   FORMLIST* pList)
{
    // An index matters only for the ids that use it: sMessage for 5 to 7, sFile for 10. For the
    // other ids both are ignored, so a caller can pass whatever it has.
    if (pList == nullptr)
        return FALSE;
    switch (wId) {
    case 1: return bReport(pList, sizeof(*pList), 64, ppAddress, pcbSize, pwKind);
    case 3: return bReport(pList->szCreateFile, sizeof(pList->szCreateFile), 128, ppAddress, pcbSize, pwKind);
    case 4: return bReport(pList->szPrintFile, sizeof(pList->szPrintFile), 128, ppAddress, pcbSize, pwKind);
    case 8: return bReport(&pList->Files, sizeof(pList->Files), 64, ppAddress, pcbSize, pwKind);
    case 9: return bReport(&pList->Files.wCount, 2, 4, ppAddress, pcbSize, pwKind);
    case 5:
    case 6:
    case 7: {
        if (pList->pMessages == nullptr || sMessage < 0 || sMessage >= FORM_MESSAGES)
            return FALSE;
        FORMMESSAGE& m = pList->pMessages[sMessage];
        if (wId == 5)
            return bReport(m.szCaption, sizeof(m.szCaption), 128, ppAddress, pcbSize, pwKind);
        if (wId == 6)
            return bReport(m.szMessage, sizeof(m.szMessage), 128, ppAddress, pcbSize, pwKind);
        return bReport(&m.dwStyle, 4, 16, ppAddress, pcbSize, pwKind);
    }
    case 10:
        if (pList->Files.pFiles == nullptr || sFile < 0 || sFile >= FORM_FILES)
            return FALSE;
        return bReport(pList->Files.pFiles[sFile], sizeof(FORMFILENAME), 128, ppAddress, pcbSize, pwKind);
    default:
        return FALSE;
    }
}

BOOL bGetWatermarkField(WORD wId, SHORT sEntry, void** ppAddress, DWORD* pcbSize, WORD* pwKind,
                        WATERMARKLIST* pList)
{
    if (pList == nullptr)
        return FALSE;
    if (wId == 11)
        return bReport(pList, sizeof(*pList), 64, ppAddress, pcbSize, pwKind);
    if (wId == 12)
        return bReport(&pList->wCount, 2, 4, ppAddress, pcbSize, pwKind);
    // sEntry is tested against the room in the block, not against wCount, so entries behind the
    // count can be reached as well. The same holds for the pairs in bGetFontSubstField.
    if (pList->pEntries == nullptr || sEntry < 0 || sEntry >= WATERMARK_ENTRIES)
        return FALSE;
    WATERMARKENTRY& e = pList->pEntries[sEntry];
    switch (wId) {
    case 13: return bReport(&e, sizeof(e), 64, ppAddress, pcbSize, pwKind);
    case 15: return bReport(e.szText, sizeof(e.szText), 128, ppAddress, pcbSize, pwKind);
    case 17: return bReport(e.szFont, sizeof(e.szFont), 128, ppAddress, pcbSize, pwKind);
    case 19: return bReport(&e.dwStyle, 4, 16, ppAddress, pcbSize, pwKind);
    case 21: return bReport(&e.dwSize, 4, 16, ppAddress, pcbSize, pwKind);
    case 23: return bReport(&e.lAngle, 4, 8, ppAddress, pcbSize, pwKind);
    case 99: return bReport(&e.dwSelectColor, 4, 16, ppAddress, pcbSize, pwKind);
    case 25: return bReport(&e.dwColor, 4, 16, ppAddress, pcbSize, pwKind);
    case 27: return bReport(&e.dwCenterX, 4, 16, ppAddress, pcbSize, pwKind);
    case 29: return bReport(&e.dwCenterY, 4, 16, ppAddress, pcbSize, pwKind);
    default: return FALSE;
    }
}

BOOL bGetFontSubstField(WORD wId, SHORT sPair, void** ppAddress, DWORD* pcbSize, WORD* pwKind,
                        FONTSUBSTLIST* pList)
{
    if (pList == nullptr)
        return FALSE;
    switch (wId) {
    case 30: return bReport(pList, sizeof(*pList), 64, ppAddress, pcbSize, pwKind);
    case 31: return bReport(&pList->wCount, 2, 4, ppAddress, pcbSize, pwKind);
    case 32: return bReport(&pList->wIndex, 2, 4, ppAddress, pcbSize, pwKind);
    case 34:
    case 36:
        if (pList->pPairs == nullptr || sPair < 0 || sPair >= FONTSUBST_PAIRS)
            return FALSE;
        if (wId == 34)
            return bReport(pList->pPairs[sPair].szTrueType, 64, 128, ppAddress, pcbSize, pwKind);
        return bReport(pList->pPairs[sPair].szDevice, 64, 128, ppAddress, pcbSize, pwKind);
    default:
        return FALSE;
    }
}

LONG lReadInterSheetField(WORD wId, void* pBuffer, DWORD* pcbBuffer, WORD wBufferKind, SHORT sEntry, SHORT sPage,
                          void** ppAddress, DWORD* pcbSize, WORD* pwKind, INTERSHEETLIST* pList)
{
    // Finds the field first, then reads it. The place goes into locals, so the caller may leave
    // out ppAddress, pcbSize and pwKind, and when the field is not found they stay as they were.
    // The three read functions after this one work the same way.
    void* p = nullptr;
    DWORD cb = 0;
    WORD k = 0;
    BOOL b = bGetInterSheetField(wId, sEntry, sPage, &p, &cb, &k, pList);
    return lReadThrough(b, p, cb, k, pBuffer, pcbBuffer, wBufferKind, ppAddress, pcbSize, pwKind);
}

LONG lReadFormField(WORD wId, void* pBuffer, DWORD* pcbBuffer, WORD wBufferKind, SHORT sFile, SHORT sMessage,
                    void** ppAddress, DWORD* pcbSize, WORD* pwKind, FORMLIST* pList)
{
    void* p = nullptr;
    DWORD cb = 0;
    WORD k = 0;
    BOOL b = bGetFormField(wId, sFile, sMessage, &p, &cb, &k, pList);
    return lReadThrough(b, p, cb, k, pBuffer, pcbBuffer, wBufferKind, ppAddress, pcbSize, pwKind);
}

LONG lReadWatermarkField(WORD wId, void* pBuffer, DWORD* pcbBuffer, WORD wBufferKind, SHORT sEntry,
                         void** ppAddress, DWORD* pcbSize, WORD* pwKind, WATERMARKLIST* pList)
{
    void* p = nullptr;
    DWORD cb = 0;
    WORD k = 0;
    BOOL b = bGetWatermarkField(wId, sEntry, &p, &cb, &k, pList);
    return lReadThrough(b, p, cb, k, pBuffer, pcbBuffer, wBufferKind, ppAddress, pcbSize, pwKind);
}

LONG lReadFontSubstField(WORD wId, void* pBuffer, DWORD* pcbBuffer, WORD wBufferKind, SHORT sPair,
                         void** ppAddress, DWORD* pcbSize, WORD* pwKind, FONTSUBSTLIST* pList)
{
    void* p = nullptr;
    DWORD cb = 0;
    WORD k = 0;
    BOOL b = bGetFontSubstField(wId, sPair, &p, &cb, &k, pList);
    return lReadThrough(b, p, cb, k, pBuffer, pcbBuffer, wBufferKind, ppAddress, pcbSize, pwKind);
}

// ---- the per-page list state of a block -----------------------------------------------------

void vResetPageListState(UIPARAMBLOCK* pBlock)
{
    // Works only while feature switch 2 is nonzero, like the two functions below; otherwise the
    // block is left as it is.
    if (pBlock == nullptr || lGetFeatureSwitch(2) == 0)
        return;
    pBlock->InterSheetListData_PageListNum = 0;
    // The current value is taken over from lpInterSheetList; 0 stands in when that pointer is
    // null.
    pBlock->InterSheetListData_nCurrent = pBlock->lpInterSheetList != nullptr ? pBlock->lpInterSheetList->sCurrent : 0;
    if (pBlock->p206 != nullptr) {
        pBlock->p206[44] = 0;
        pBlock->p206[45] = 0;
    }
}

void vGetPageListHeader(UIPARAMBLOCK* pBlock, TABSETTINGRECORD* pRecord)
{
    // Collects the tab settings of the block in one record; vSetPageListHeader is the way back.
    // The two must cover the same six fields, or a setting is lost between them.
    if (pBlock == nullptr || pRecord == nullptr || lGetFeatureSwitch(2) == 0)
        return;
    // Paper size and index number are reached through pointers that can be null, for which the
    // record gets 0; the other four are members of the block itself.
    pRecord->TabPaperSize = pBlock->lpTabPaperSize != nullptr ? pBlock->lpTabPaperSize->sCurrent : 0;
    pRecord->TabIndexNum = static_cast<BYTE>(pBlock->lpTabIndexNum != nullptr ? pBlock->lpTabIndexNum->sCurrent : 0);
    // The record keeps this as a byte, so only the low 8 bits survive: 200 stays 200, but 300
    // becomes 44 and -1 becomes 255.
    pRecord->TabTopMargin = static_cast<BYTE>(pBlock->TabTopMargin.sCurrent);
    pRecord->TabBottomMargin = static_cast<BYTE>(pBlock->TabBottomMargin.sCurrent);
    pRecord->TabIndexSpace = static_cast<BYTE>(pBlock->TabIndexSpace.sCurrent);
    pRecord->TabTextPosition = pBlock->TabTextPosition.sCurrent;
}

void vSetPageListHeader(UIPARAMBLOCK* pBlock, const TABSETTINGRECORD* pRecord)
{
    if (pBlock == nullptr || pRecord == nullptr || lGetFeatureSwitch(2) == 0)
        return;
    // A null pointer skips just its own field; the other settings are still written.
    if (pBlock->lpTabPaperSize != nullptr)
        pBlock->lpTabPaperSize->sCurrent = pRecord->TabPaperSize;
    if (pBlock->lpTabIndexNum != nullptr)
        pBlock->lpTabIndexNum->sCurrent = pRecord->TabIndexNum;
    pBlock->TabTopMargin.sCurrent = pRecord->TabTopMargin;
    pBlock->TabBottomMargin.sCurrent = pRecord->TabBottomMargin;
    pBlock->TabIndexSpace.sCurrent = pRecord->TabIndexSpace;
    pBlock->TabTextPosition.sCurrent = pRecord->TabTextPosition;
}
