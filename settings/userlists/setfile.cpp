// Transfer of the settings items between a block and a setting file or
// another block: one walk over the settings-item table.
#include "settings/setfile.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "rx/winbase.h"
#include "settings/paramtables.h"
#include "settings/paramvalues.h"
#include "settings/regstore.h"
#include "settings/setfiletext.h"
#include "settings/driver_info.h"
#include "settings/papercat.h"
#include "settings/feature_data.h"
#include "settings/features.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"

namespace {

#define TEXT_BUFFER_BYTES 2048
#define NAME_CCH 64

#define ITEM_PAGELIST_NAME 256
#define ITEM_USERPAPER_NAME 248
#define ITEM_FAX_FIXEDFORM 209

struct WALK {
    UIPARAMBLOCK* pBlock;
    UIPARAMBLOCK* pSource;
    LPCWSTR pPath;
    const LOADEDSETTINGFILE* pFile;
    SETFILEWRITER* pWriter;
    WORD wDirection;
    WCHAR* pText;       // TEXT_BUFFER_BYTES
    BOOL bWrote;
    SETFILEFAULT* pFault;   // reading: the first fault of the file, or null
    SETFILEUNREAD* pUnread; // reading: general settings that are no number, or null (then faults)
    DWORD dwListsHeld;      // reading: the lists of which the file holds a value (dwListBit)
    BYTE* pRowsRead;        // reading: per settings row, 1 when a value of it was taken from the file (or null)
    // Reading with pUnread only:
    std::vector<std::u16string>* pRowTexts;  // per settings row, the file's text of its value
    // The count of a counted list as the file has it, by count row and
    // section index: the outcome (XFER_*) and the text.
    std::map<std::pair<SHORT, SHORT>, std::pair<int, std::u16string>>* pCountsRead;
    // The entries a counted list of the file holds (by count row and
    // section index), as its first counted row holds them.
    std::map<std::pair<SHORT, SHORT>, LONG>* pEntries;
    std::vector<std::u16string>* pSectionsNamed;  // the missing sections named so far
    // The values not taken as they stand, with the list (dwListBit) each
    // belongs to (0 for none), noted in pUnread once the walk knows which
    // lists the file holds.
    struct NOTE {
        DWORD dwList;
        WORD wWhy;
        SHORT sRecall;
        WORD wParamId;
        std::u16string section, key, text, now;
        LONG lValue;
    };
    std::vector<NOTE>* pNotes;
};

// The bit of a user list (by its FeatureId) in WALK::dwListsHeld.
DWORD dwListBit(WORD wFeatureId)
{
    switch (wFeatureId) {
    case RV_FEATURE_INTERSHEET: return 0x01;
    case RV_FEATURE_FORM: return 0x02;
    case RV_FEATURE_WATERMARK: return 0x04;
    case RV_FEATURE_FONTSUBST: return 0x08;
    case RV_FEATURE_FAXCOVER: return 0x10;
    case RV_FEATURE_USERPAPER: return 0x20;
    default: return 0;
    }
}

// Outcome of one value.
#define XFER_NONE 0        // not transferred (no field, a kind the file does not keep)
#define XFER_DONE 1
#define XFER_MISSING 2     // reading: the key is not in the file
#define XFER_ERRORTEXT 3   // reading: the value reads "error", which counts as missing
#define XFER_BAD 4         // reading: no number, or a text longer than its field

// The default of a read that no line of the file can give (values end at
// the line end), so that a missing key is told from a value "error".
const WCHAR kMissing[] = u"\n";

struct FIELDREF {
    void* pField;
    DWORD cbField;
    WORD wKind;
    const void* pDefault;   // null: none
    LPCWSTR pDefaultText;   // a resource text default, or null
    WORD wListEntryId;      // registry-entry id of a list field, 0 for a parameter
    WORD wListFeature;      // FeatureId of the list of a list field
    SHORT sListIndex;       // first list index of a list field
};

bool bNumericKind(WORD k)
{
    return k == PKIND_U8 || k == PKIND_U16 || k == PKIND_I16 || k == PKIND_I32 || k == PKIND_U32 ||
           k == PKIND_S32;
}

DWORD cbKindWidth(WORD k)
{
    return k == PKIND_U8 ? 1 : (k == PKIND_U16 || k == PKIND_I16) ? 2 : 4;
}

// Whether the digits of a number's text fit the field's width: a value the
// width cannot hold would be stored cut to its low bytes (65539 in two
// bytes is 3), a value the file did not hold.
bool bDigitsFitWidth(LPCWSTR pText, WORD k)
{
    const std::uint64_t uMax = k == PKIND_U8 ? 0xFFu : (k == PKIND_U16 || k == PKIND_I16) ? 0xFFFFu : 0xFFFFFFFFu;
    std::uint64_t u = 0;
    for (LPCWSTR q = pText; *q; ++q) {
        if (*q < u'0' || *q > u'9')
            continue;
        u = u * 10 + static_cast<std::uint64_t>(*q - u'0');
        if (u > uMax)
            return false;
    }
    return true;
}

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

void vStoreNumber(void* p, DWORD cb, LONG l)
{
    BYTE* b = static_cast<BYTE*>(p);
    for (DWORD i = 0; i < cb; ++i)
        b[i] = static_cast<BYTE>(static_cast<DWORD>(l) >> (8 * i));
}

// Copies a text into a text field; TRUE when it fitted whole. The field
// always ends with a terminator.
BOOL bStoreText(void* pField, DWORD cbField, LPCWSTR pText)
{
    if (cbField < sizeof(WCHAR))
        return FALSE;
    std::memset(pField, 0, cbField);
    DWORD cch = 0;
    while (pText != nullptr && pText[cch] != 0)
        ++cch;
    const DWORD cbText = cch * sizeof(WCHAR);
    if (cbText < cbField) {
        std::memcpy(pField, pText, cbText);
        return TRUE;
    }
    std::memcpy(pField, pText, cbField - sizeof(WCHAR));
    return FALSE;
}

// The section row of an item: the nearest row at or above it with a section.
SHORT sSectionRow(const UIPARAMBLOCK* pBlock, SHORT r)
{
    for (SHORT i = r; i >= 0; --i)
        if (pBlock->pSetFileEntries[i].szSection[0] != 0)
            return i;
    return -1;
}

SHORT sFindItemRow(const UIPARAMBLOCK* pBlock, WORD wId)
{
    if (wId == 0)
        return -1;
    for (SHORT r = 0; r < pBlock->cSetFileEntries; ++r)
        if (pBlock->pSetFileEntries[r].wId == wId)
            return r;
    return -1;
}

// The field behind an item in a block at section index j and key index k.
BOOL bGetSetFileEntryField(UIPARAMBLOCK* pBlock, SHORT sRow, SHORT j, SHORT k, FIELDREF* pRef)
{
    std::memset(pRef, 0, sizeof(*pRef));
    if (pBlock == nullptr || pBlock->pSetFileEntries == nullptr || pBlock->pParams == nullptr || sRow < 0 ||
        sRow >= pBlock->cSetFileEntries)
        return FALSE;
    const SETFILEENTRY& e = pBlock->pSetFileEntries[sRow];
    if (e.sParamIndex < 0 || e.sParamIndex >= pBlock->cParams)
        return FALSE;
    const UIPARAMENTRY& p = pBlock->pParams[e.sParamIndex];
    if (p.wRegEntryId != 0 && p.sRegEntry >= 0 && pBlock->RegEntries.all.pRows != nullptr &&
        p.sRegEntry < pBlock->RegEntries.all.cRows) {
        const REGENTRY& g = pBlock->RegEntries.all.pRows[p.sRegEntry];
        SHORT i1 = 0;
        switch (g.wFeatureId) {
        case RV_FEATURE_INTERSHEET: i1 = static_cast<SHORT>(e.wId == ITEM_PAGELIST_NAME ? k - 1 : j - 1); break;
        case RV_FEATURE_FORM: i1 = k; break;
        case RV_FEATURE_WATERMARK: i1 = k; break;
        case RV_FEATURE_USERPAPER: i1 = static_cast<SHORT>(k - 1); break;
        default: break;
        }
        const SHORT i2 = g.wFeatureId == RV_FEATURE_INTERSHEET ? k : 0;
        if (!bGetListField(g.wFeatureId, g.wId, i1, i2, pBlock->pUserLists, &pRef->pField, &pRef->cbField,
                           &pRef->wKind))
            return FALSE;
        pRef->wListEntryId = g.wId;
        pRef->wListFeature = g.wFeatureId;
        pRef->sListIndex = i1;
        if (e.wId == ITEM_PAGELIST_NAME)
            pRef->pDefaultText = GetResourceString(static_cast<UINT>(28587 + k - 1));
        else if (e.wId == ITEM_USERPAPER_NAME)
            pRef->pDefaultText = GetResourceString(static_cast<UINT>(21550 + k - 1));
        else if (e.wId == ITEM_FAX_FIXEDFORM)
            pRef->pDefaultText = GetResourceString(20703);
        else {
            DEFAULTENTRY d = {};
            if (bGetListDefaultEntry(pBlock->RegEntries.all.pRows, static_cast<WORD>(p.sRegEntry), &d,
                                     pBlock->pListDefaults) &&
                d.dwExists)
                pRef->pDefault = d.pEntry;
        }
        return TRUE;
    }
    if (!bGetParamField(pBlock, e.sParamIndex, PSLOT_CURRENT, &pRef->pField, &pRef->cbField, &pRef->wKind))
        return FALSE;
    DEFAULTENTRY d = {};
    if (bGetParamDefaultEntry(pBlock->pParams, static_cast<WORD>(e.sParamIndex), &d, pBlock->pDefaultValues) &&
        d.dwExists)
        pRef->pDefault = d.pEntry;
    return TRUE;
}

// One value between the field and the file (XFER_*).
int iTransferSetFileField(WALK& w, const SETFILEPATH& path, WORD wItemId, LPCWSTR pSection, LPCWSTR pKey,
                          FIELDREF& ref)
{
    if (w.wDirection == SETXFER_READ) {
        if (!bNumericKind(ref.wKind) && ref.wKind != PKIND_TEXT)
            return XFER_NONE;
        bReadProfileValue(&path, wItemId, pSection, pKey, kMissing, w.pText, TEXT_BUFFER_BYTES, w.pFile);
        const bool bMissing = lstrcmpW(w.pText, kMissing) == 0;
        if (!bMissing && lstrcmpW(w.pText, u"error") != 0) {
            if (ref.wKind == PKIND_TEXT)
                return bStoreText(ref.pField, ref.cbField, w.pText) ? XFER_DONE : XFER_BAD;
            BYTE ab[4] = {};
            // A signed 32-bit field keeps its sign.
            const WORD wParseKind = ref.wKind == PKIND_S32 ? PKIND_I32 : ref.wKind;
            if (ref.cbField < cbKindWidth(ref.wKind))
                return XFER_NONE;
            // The file writes every number with its digits: an empty value is none.
            if (w.pText[0] == 0)
                return XFER_BAD;
            if (!bParseSignedNumber(ab, static_cast<SHORT>(wParseKind), w.pText) ||
                !bDigitsFitWidth(w.pText, ref.wKind))
                return XFER_BAD;
            std::memcpy(ref.pField, ab, cbKindWidth(ref.wKind));
            return XFER_DONE;
        }
        if (ref.pDefaultText != nullptr) {
            if (ref.wKind == PKIND_TEXT)
                bStoreText(ref.pField, ref.cbField, ref.pDefaultText);
        } else if (ref.pDefault != nullptr) {
            if (ref.wKind == PKIND_TEXT) {
                // The default entry has the field's size and is terminated.
                std::memcpy(ref.pField, ref.pDefault, ref.cbField);
                static_cast<BYTE*>(ref.pField)[ref.cbField - 1] = 0;
                static_cast<BYTE*>(ref.pField)[ref.cbField - 2] = 0;
            } else if (ref.cbField >= cbKindWidth(ref.wKind)) {
                std::memcpy(ref.pField, ref.pDefault, cbKindWidth(ref.wKind));
            }
        }
        return bMissing ? XFER_MISSING : XFER_ERRORTEXT;
    }
    // Writing.
    if (bNumericKind(ref.wKind)) {
        if (ref.cbField < cbKindWidth(ref.wKind))
            return XFER_NONE;
        RxFormatW(w.pText, TEXT_BUFFER_BYTES / sizeof(WCHAR), u"%d",
                  static_cast<int>(lLoadNumber(ref.pField, ref.wKind)));
    } else if (ref.wKind == PKIND_TEXT) {
        const DWORD cchField = ref.cbField / sizeof(WCHAR);
        const DWORD cchMax = TEXT_BUFFER_BYTES / sizeof(WCHAR) - 1;
        const WCHAR* pSrc = static_cast<const WCHAR*>(ref.pField);
        DWORD n = 0;
        while (n < cchField && n < cchMax && pSrc[n] != 0) {
            WCHAR c = pSrc[n];
            // A line break cannot stand in one value of the file.
            if (wGetTextItemWrap(wItemId) == 0 && !bIsNumberedTextItem(wItemId) && (c == u'\r' || c == u'\n'))
                c = u' ';
            w.pText[n++] = c;
        }
        w.pText[n] = 0;
    } else {
        return XFER_NONE;
    }
    BOOL b = bWriterPutValue(w.pWriter, wItemId, pSection, pKey, w.pText);
    w.bWrote = TRUE;
    return b ? XFER_DONE : XFER_NONE;
}

// The text of a number as the file writes it.
void vNumberText(LPWSTR pOut, DWORD cch, LONG l)
{
    RxFormatW(pOut, cch, u"%d", static_cast<int>(l));
}

// The value a field holds as the file writes it.
void vFieldText(const FIELDREF& ref, LPWSTR pOut, DWORD cch)
{
    pOut[0] = 0;
    if (ref.pField == nullptr)
        return;
    if (ref.wKind == PKIND_TEXT)
        lstrcpynW(pOut, static_cast<LPCWSTR>(ref.pField), static_cast<int>(cch));
    else if (bNumericKind(ref.wKind) && ref.cbField >= cbKindWidth(ref.wKind))
        vNumberText(pOut, cch, lLoadNumber(ref.pField, ref.wKind));
}

// Whether a number of a list's entry is one this system writes there (the
// ranges of the list's editing dialog). Values of fields not listed here
// are taken as the field holds them.
bool bListNumberTaken(WORD wFeature, WORD wListEntryId, LONG l)
{
    if (wFeature != RV_FEATURE_WATERMARK)
        return true;
    switch (wListEntryId) {
    case 19: return l >= 1 && l <= 4;                          // the style
    case 21: return l >= 8 && l <= 400;                        // the size, points
    case 23: return l >= -900 && l <= 900 && l % 10 == 0;      // the angle, whole degrees in tenths
    case 99: return l >= 0 && l <= 6;                          // the colour chosen
    case 25: return l >= 0 && l <= 255;                        // the density
    case 27:
    case 29: {
        // The centre moves at most half the largest paper's extent.
        DWORD dwW = 0, dwL = 0;
        vGetLargestPaperExtent(nullptr, &dwW, &dwL);
        const LONG lMax = static_cast<LONG>((dwW > dwL ? dwW : dwL) / 20);
        return l >= -lMax && l <= lMax;
    }
    default: return true;
    }
}

// The list (dwListBit) a value of a section belongs to: 0 for the general
// section, whose items that name a list's field are settings of the sheet.
DWORD dwNoteList(const WALK& w, const SETFILEPATH& path, const FIELDREF& ref)
{
    if (ref.wListEntryId == 0 ||
        lstrcmpW(w.pBlock->pSetFileEntries[path.sSectionRow].szSection, u"IP_SETTING LIBRARY UIPARAM") == 0)
        return 0;
    return dwListBit(ref.wListFeature);
}

// Notes a value not taken as it stands, with the list it belongs to (so
// that the values of a list the file does not hold at all are dropped).
void vNoteInWalk(WALK& w, DWORD dwList, WORD wWhy, SHORT sRecall, WORD wParamId, LPCWSTR pSection, LPCWSTR pKey,
                 LPCWSTR pText, LPCWSTR pNow, LONG lValue = 0)
{
    if (w.pUnread == nullptr || w.pNotes == nullptr)
        return;
    auto text = [](LPCWSTR p) { return std::u16string(p != nullptr ? p : u""); };
    w.pNotes->push_back({dwList, wWhy, sRecall, wParamId, text(pSection), text(pKey), text(pText), text(pNow), lValue});
}

// One value of the walk (XFER_*). A read that finds the file at fault
// notes it: a value a list count of the file promises (bCounted) that is
// missing, a list count outside its list, and, when the walk does not note
// unread values (pUnread null), a value that cannot be read. Other values
// the file lacks, and whole sections, take their defaults. With pUnread a
// value that cannot be read as it stands is named there, and its setting
// keeps its value (a general setting), takes its standard value (a list's
// number) or holds the text cut to its field.
int iTransferSetFileValue(WALK& w, SHORT sRow, const SETFILEPATH& path, LPCWSTR pSection, LPCWSTR pKey,
                          bool bCounted)
{
    const SETFILEENTRY& e = w.pBlock->pSetFileEntries[sRow];
    FIELDREF ref;
    if (!bGetSetFileEntryField(w.pBlock, sRow, path.j, path.k, &ref) || ref.pField == nullptr)
        return XFER_NONE;
    const LONG lCapacity = ref.wListEntryId != 0 ? lListCountCapacity(ref.wListEntryId) : 0;
    if (w.wDirection == SETXFER_COPY) {
        FIELDREF src;
        if (!bGetSetFileEntryField(w.pSource, sRow, path.j, path.k, &src) || src.pField == nullptr)
            return XFER_NONE;
        BOOL b = lWriteFieldValue(ref.pField, ref.cbField, src.pField, src.cbField, static_cast<SHORT>(src.wKind),
                                  static_cast<SHORT>(ref.wKind)) == 0;
        if (b && lCapacity != 0)
            vClampListCount(w.pBlock->pUserLists, ref.wListEntryId, ref.sListIndex);
        return b ? XFER_DONE : XFER_NONE;
    }
    int iResult = iTransferSetFileField(w, path, e.wId, pSection, pKey, ref);
    if (w.wDirection == SETXFER_READ) {
        const DWORD dwList = dwNoteList(w, path, ref);
        // The file holds a list when it holds any value of it in the list's
        // own sections (the general section's items that name a list's
        // field are settings of the sheet, not the list).
        if (iResult != XFER_MISSING && iResult != XFER_NONE)
            w.dwListsHeld |= dwList;
        const WORD wParamId =
            e.sParamIndex >= 0 && e.sParamIndex < w.pBlock->cParams ? w.pBlock->pParams[e.sParamIndex].wParamId : 0;
        WCHAR szNow[64];
        if (w.pUnread != nullptr && iResult != XFER_NONE) {
            if (w.pRowTexts != nullptr && static_cast<size_t>(sRow) < w.pRowTexts->size())
                (*w.pRowTexts)[sRow] = iResult == XFER_MISSING ? std::u16string() : std::u16string(w.pText);
            if (e.dwCountProvider != 0 && w.pCountsRead != nullptr)
                (*w.pCountsRead)[{sRow, path.j}] = {iResult, iResult == XFER_MISSING ? u"" : w.pText};
        }
        // A number of a list's entry this system never writes there takes
        // its standard value.
        if (iResult == XFER_DONE && w.pUnread != nullptr && ref.wListEntryId != 0 && lCapacity == 0 &&
            bNumericKind(ref.wKind) && !bListNumberTaken(ref.wListFeature, ref.wListEntryId,
                                                         lLoadNumber(ref.pField, ref.wKind))) {
            if (ref.pDefault != nullptr)
                std::memcpy(ref.pField, ref.pDefault, cbKindWidth(ref.wKind));
            vFieldText(ref, szNow, 64);
            vNoteInWalk(w, dwList, SETFILE_UNREAD_RANGE, e.sRecall, 0, pSection, pKey, w.pText, szNow);
            iResult = XFER_BAD;
            if (w.pRowsRead != nullptr)
                w.pRowsRead[sRow] = 0;
            return iResult;
        }
        if (iResult == XFER_DONE && w.pRowsRead != nullptr)
            w.pRowsRead[sRow] = 1;
        if (iResult == XFER_MISSING && w.pUnread != nullptr) {
            // A list's count the file lacks is told with the entries the
            // file holds; a missing section is named once.
            if (e.dwCountProvider == 0) {
                if (pFindSectionStart(&path, w.pFile) == nullptr) {
                    bool bNamed = false;
                    if (w.pSectionsNamed != nullptr) {
                        for (const std::u16string& n : *w.pSectionsNamed)
                            bNamed = bNamed || n == pSection;
                        if (!bNamed)
                            w.pSectionsNamed->push_back(pSection);
                    }
                    if (!bNamed)
                        vNoteInWalk(w, dwList, SETFILE_UNREAD_SECTION, e.sRecall, 0, pSection, u"", u"", u"");
                } else {
                    vFieldText(ref, szNow, 64);
                    vNoteInWalk(w, dwList, SETFILE_UNREAD_MISSING, e.sRecall,
                                ref.wListEntryId == 0 ? wParamId : 0, pSection, pKey, u"", szNow);
                }
            }
        } else if (iResult == XFER_MISSING && bCounted) {
            vNoteSetFileFault(w.pFault, SETFILE_FAULT_MISSING, pSection, pKey);
        } else if (iResult == XFER_ERRORTEXT && w.pUnread != nullptr) {
            // "error" stands where a value failed to be written: the
            // standard value in its place.
            vFieldText(ref, szNow, 64);
            vNoteInWalk(w, dwList, SETFILE_UNREAD_RANGE, e.sRecall, ref.wListEntryId == 0 ? wParamId : 0, pSection,
                        pKey, w.pText, szNow);
        } else if (iResult == XFER_BAD && w.pUnread == nullptr) {
            vNoteSetFileFault(w.pFault, SETFILE_FAULT_VALUE, pSection, pKey);
        } else if (iResult == XFER_BAD && ref.wKind == PKIND_TEXT) {
            // Cut to its field, which holds this many characters.
            const LONG lChars = static_cast<LONG>(ref.cbField / sizeof(WCHAR)) - 1;
            vNoteInWalk(w, dwList, SETFILE_UNREAD_TEXT_CUT, e.sRecall, 0, pSection, pKey, w.pText,
                        static_cast<LPCWSTR>(ref.pField), lChars);
        } else if (iResult == XFER_BAD && e.dwCountProvider != 0) {
            // The list's entries are read as far as the file holds them,
            // and their number becomes the count.
            vNoteInWalk(w, dwList, SETFILE_UNREAD_COUNT, e.sRecall, 0, pSection, pKey, w.pText, u"");
        } else if (iResult == XFER_BAD && ref.wListEntryId != 0 && ref.pDefault != nullptr &&
                   ref.cbField >= cbKindWidth(ref.wKind)) {
            // A list's value: no value of the sheet's to keep; its standard value.
            std::memcpy(ref.pField, ref.pDefault, cbKindWidth(ref.wKind));
            vNumberText(szNow, 64, lLoadNumber(ref.pField, ref.wKind));
            vNoteInWalk(w, dwList, SETFILE_UNREAD_NUMBER_DEFAULT, e.sRecall, 0, pSection, pKey, w.pText, szNow);
        } else if (iResult == XFER_BAD) {
            vNoteInWalk(w, dwList, SETFILE_UNREAD_NUMBER, e.sRecall, ref.wListEntryId == 0 ? wParamId : 0,
                        pSection, pKey, w.pText, u"");
        }
        if (lCapacity != 0) {
            // With pUnread a count is weighed against the entries the file
            // holds, once they are read.
            if (iResult == XFER_DONE && w.pUnread == nullptr) {
                const LONG lCount = lLoadNumber(ref.pField, ref.wKind);
                if (lCount < 0 || lCount > lCapacity)
                    vNoteSetFileFault(w.pFault, SETFILE_FAULT_COUNT, pSection, pKey, lCount, lCapacity);
            }
            vClampListCount(w.pBlock->pUserLists, ref.wListEntryId, ref.sListIndex);
        }
    }
    return iResult;
}

// Last index of a counted range: first + count - 1 of the count item in
// section j (first - 1 when empty), never beyond the row's own last index.
LONG lGetSetFileListCount(UIPARAMBLOCK* pBlock, SHORT sRow, SHORT j)
{
    const SETFILEENTRY& e = pBlock->pSetFileEntries[sRow];
    SHORT c = sFindItemRow(pBlock, static_cast<WORD>(e.sCountId));
    FIELDREF ref;
    if (c < 0 || !bGetSetFileEntryField(pBlock, c, j, 1, &ref) || ref.pField == nullptr ||
        !bNumericKind(ref.wKind) || ref.cbField < cbKindWidth(ref.wKind))
        return e.sFirst - 1;
    LONG lCount = lLoadNumber(ref.pField, ref.wKind);
    if (lCount <= 0)
        return e.sFirst - 1;
    LONG lLast = e.sFirst + lCount - 1;
    return lLast < e.sLast ? lLast : e.sLast;
}

// Stores a number of values read as the count item's value of section j.
void bStoreReadItemCount(UIPARAMBLOCK* pBlock, SHORT sCountRow, SHORT j, LONG lCount)
{
    FIELDREF ref;
    if (!bGetSetFileEntryField(pBlock, sCountRow, j, 1, &ref) || ref.pField == nullptr || !bNumericKind(ref.wKind) ||
        ref.cbField < cbKindWidth(ref.wKind))
        return;
    vStoreNumber(ref.pField, cbKindWidth(ref.wKind), lCount);
    if (ref.wListEntryId != 0 && lListCountCapacity(ref.wListEntryId) != 0)
        vClampListCount(pBlock->pUserLists, ref.wListEntryId, ref.sListIndex);
}

// The walk; a read takes the file given (already loaded for the block's
// tables) or loads the one at the path, and notes the file's first fault.
BOOL bWalkSettingFile(UIPARAMBLOCK* pBlock, LPCWSTR pPath, const LOADEDSETTINGFILE* pLoaded, UIPARAMBLOCK* pSource,
                      WORD wRecallGroup, WORD wDirection, SETFILEFAULT* pFault, DWORD* pdwListsHeld = nullptr,
                      SETFILEUNREAD* pUnread = nullptr, BYTE* pRowsRead = nullptr,
                      std::vector<std::u16string>* pRowTexts = nullptr)
{
    if (pBlock == nullptr || pBlock->pSetFileEntries == nullptr || pBlock->pParams == nullptr)
        return FALSE;
    if (wDirection == SETXFER_READ && pLoaded != nullptr) {
        // The file is given.
    } else if (wDirection == SETXFER_COPY) {
        // The source's tables have the block's rows (blocks build the same
        // tables), so that a row index names the same item in both.
        if (pSource == nullptr || pSource->pSetFileEntries == nullptr || pSource->pParams == nullptr ||
            pSource->cSetFileEntries != pBlock->cSetFileEntries || pSource->cParams != pBlock->cParams)
            return FALSE;
    } else if (wDirection == SETXFER_READ || wDirection == SETXFER_WRITE) {
        if (pPath == nullptr || pPath[0] == 0)
            return FALSE;
    } else {
        return FALSE;
    }
    SETFILEENTRY* pRows = pBlock->pSetFileEntries;
    const SHORT cRows = pBlock->cSetFileEntries;
    for (SHORT r = 0; r < cRows; ++r) {
        pRows[r].dwValueRead = 0;
        pRows[r].dwCountKnown = 0;
    }
    WALK w = {};
    w.pBlock = pBlock;
    w.pSource = pSource;
    w.pPath = pPath;
    w.wDirection = wDirection;
    w.pFault = pFault;
    w.pUnread = pUnread;
    w.pRowsRead = pRowsRead;
    w.pRowTexts = pRowTexts;
    std::map<std::pair<SHORT, SHORT>, std::pair<int, std::u16string>> countsRead;
    std::map<std::pair<SHORT, SHORT>, LONG> entries;
    std::vector<std::u16string> sectionsNamed;
    std::vector<WALK::NOTE> notes;
    w.pCountsRead = &countsRead;
    w.pEntries = &entries;
    w.pSectionsNamed = &sectionsNamed;
    w.pNotes = &notes;
    LOADEDSETTINGFILE* pOwnFile = nullptr;
    if (wDirection == SETXFER_READ) {
        if (pLoaded == nullptr)
            pOwnFile = pLoadSettingFile(pBlock, pPath);
        w.pFile = pLoaded != nullptr ? pLoaded : pOwnFile;
        if (w.pFile == nullptr) {
            vNoteSetFileFault(pFault, SETFILE_FAULT_UNREADABLE, nullptr, nullptr);
            return FALSE;
        }
    } else if (wDirection == SETXFER_WRITE) {
        w.pWriter = pOpenSettingFileWriter(pPath);
        if (w.pWriter == nullptr)
            return FALSE;
    }
    HGLOBAL hText = GlobalAlloc(GHND, TEXT_BUFFER_BYTES);
    w.pText = static_cast<WCHAR*>(GlobalLock(hText));
    if (w.pText == nullptr) {
        if (hText != nullptr)
            GlobalFree(hText);
        vFreeLoadedSettingFile(pOwnFile);
        if (w.pWriter != nullptr)
            bCloseSettingFileWriter(&w.pWriter);
        return FALSE;
    }
    const bool bWrite = wDirection == SETXFER_WRITE;
    const INT cPasses = bWrite ? 1 : 2;
    WCHAR szSection[NAME_CCH];
    WCHAR szKey[NAME_CCH];
    for (INT pass = 1; pass <= cPasses; ++pass) {
        for (SHORT r = 0; r < cRows; ++r) {
            SETFILEENTRY& e = pRows[r];
            if (e.wId == 0)
                break;
            if (wRecallGroup != 0 && e.sRecall != static_cast<SHORT>(wRecallGroup))
                continue;
            if (IsSettingGroupEnabled(static_cast<WORD>(e.sGroup)) == 0 || e.szKey[0] == 0)
                continue;
            if (!bWrite && (pass == 1) != (e.dwCountProvider != 0))
                continue;
            const SHORT s = sSectionRow(pBlock, r);
            if (s < 0)
                continue;
            const SETFILEENTRY& sec = pRows[s];
            const SHORT sCountRow = sFindItemRow(pBlock, static_cast<WORD>(e.sCountId));
            const bool bCounted =
                e.sCountId != 0 && sCountRow >= 0 && (bWrite || e.dwCountKnown != 0);
            LONG lDone = 0;
            BOOL bLastDone = FALSE;
            // Naming what it does not take, a read takes a counted list's
            // entries up to the last one the file holds in the list's first
            // counted row, whatever the count says; the list's rows are read
            // for as many entries, and a value missing among them is named.
            const bool bByEntries = !bWrite && w.pUnread != nullptr && w.pEntries != nullptr && e.sCountId != 0 &&
                                    sCountRow >= 0;
            for (LONG j = sec.sFirst; j <= sec.sLast; ++j) {
                RxFormatW(szSection, NAME_CCH, sec.szSection, static_cast<int>(j));
                LONG lLast = bCounted ? lGetSetFileListCount(pBlock, r, static_cast<SHORT>(j)) : e.sLast;
                const std::pair<SHORT, SHORT> list = {sCountRow, static_cast<SHORT>(j)};
                bool bFirstRow = false;
                if (bByEntries) {
                    const auto it = w.pEntries->find(list);
                    bFirstRow = it == w.pEntries->end();
                    if (bFirstRow) {
                        lLast = e.sFirst - 1;
                        for (LONG k = e.sLast; k >= e.sFirst && lLast < e.sFirst; --k) {
                            RxFormatW(szKey, NAME_CCH, e.szKey, static_cast<int>(k));
                            SETFILEPATH path = {s, r, static_cast<SHORT>(j), static_cast<SHORT>(k)};
                            bReadProfileValue(&path, e.wId, szSection, szKey, kMissing, w.pText, TEXT_BUFFER_BYTES,
                                              w.pFile);
                            if (lstrcmpW(w.pText, kMissing) != 0)
                                lLast = k;
                        }
                    } else {
                        lLast = e.sFirst + it->second - 1;
                    }
                }
                lDone = 0;
                bLastDone = FALSE;
                for (LONG k = e.sFirst; k <= lLast; ++k) {
                    RxFormatW(szKey, NAME_CCH, e.szKey, static_cast<int>(k));
                    SETFILEPATH path = {s, r, static_cast<SHORT>(j), static_cast<SHORT>(k)};
                    const int iResult = iTransferSetFileValue(w, r, path, szSection, szKey, bByEntries || bCounted);
                    bLastDone = iResult == XFER_DONE;
                    // A value that is there but cannot be read as it stands
                    // keeps its place in its list: the range goes on.
                    if (iResult == XFER_DONE || (iResult == XFER_BAD && !e.dwCountProvider))
                        ++lDone;
                    else if (bByEntries && iResult != XFER_NONE)
                        ++lDone;
                    else if (e.sCountId != 0 || e.dwCountProvider != 0)
                        break;
                }
                if (bByEntries && bFirstRow) {
                    (*w.pEntries)[list] = lDone;
                    bStoreReadItemCount(pBlock, sCountRow, static_cast<SHORT>(j), lDone);
                    // The count as the file has it, weighed against them.
                    const auto c = w.pCountsRead->find(list);
                    WCHAR szCountSection[NAME_CCH];
                    const SHORT sCountSection = sSectionRow(pBlock, sCountRow);
                    if (c != w.pCountsRead->end() && sCountSection >= 0) {
                        RxFormatW(szCountSection, NAME_CCH, pRows[sCountSection].szSection, static_cast<int>(j));
                        WCHAR szCountKey[NAME_CCH];
                        RxFormatW(szCountKey, NAME_CCH, pRows[sCountRow].szKey, 1);
                        FIELDREF cref;
                        const DWORD dwList =
                            bGetSetFileEntryField(pBlock, sCountRow, static_cast<SHORT>(j), 1, &cref)
                                ? dwListBit(cref.wListFeature)
                                : 0;
                        WCHAR szEntries[16];
                        vNumberText(szEntries, 16, lDone);
                        LONG lCount = -1;
                        if (c->second.first == XFER_DONE)
                            bParseSignedNumber(&lCount, PKIND_I32, c->second.second.c_str());
                        if (c->second.first == XFER_MISSING)
                            vNoteInWalk(w, dwList, SETFILE_UNREAD_COUNT_MISSING, pRows[sCountRow].sRecall, 0,
                                        szCountSection, szCountKey, u"", szEntries, lDone);
                        else if ((c->second.first == XFER_DONE && lCount != lDone) ||
                                 c->second.first == XFER_ERRORTEXT)
                            vNoteInWalk(w, dwList, SETFILE_UNREAD_COUNT_WRONG, pRows[sCountRow].sRecall, 0,
                                        szCountSection, szCountKey, c->second.second.c_str(), szEntries, lDone);
                    }
                }
            }
            if (!bWrite && pass == 1 && e.dwCountProvider != 0) {
                e.dwValueRead = bLastDone ? 1 : 0;
                if (bLastDone)
                    for (SHORT i = 0; i < cRows; ++i)
                        if (pRows[i].sCountId == static_cast<SHORT>(e.wId))
                            pRows[i].dwCountKnown = 1;
            }
            if (!bWrite && !bByEntries && e.sCountId != 0 && sCountRow >= 0 && pRows[sCountRow].dwValueRead == 0 &&
                lDone > 0)
                bStoreReadItemCount(pBlock, sCountRow, sec.sLast, lDone);
        }
    }
    GlobalUnlock(hText);
    GlobalFree(hText);
    vFreeLoadedSettingFile(pOwnFile);
    if (pdwListsHeld != nullptr)
        *pdwListsHeld = w.dwListsHeld;
    // A list the file does not hold at all stays as the block has it: what
    // the walk noted of its values does not apply.
    for (const WALK::NOTE& n : notes) {
        // A value of a list's own sections, or an item recalled with a list
        // (a per-page list's tab settings).
        DWORD dwList = n.dwList;
        if (dwList == 0) {
            switch (n.sRecall) {
            case RECALL_USERPAPERS: dwList = dwListBit(RV_FEATURE_USERPAPER); break;
            case RECALL_WATERMARKS: dwList = dwListBit(RV_FEATURE_WATERMARK); break;
            case RECALL_PAGELISTS: dwList = dwListBit(RV_FEATURE_INTERSHEET); break;
            case RECALL_FAXCOVER: dwList = dwListBit(RV_FEATURE_FAXCOVER); break;
            case RECALL_FORMS: dwList = dwListBit(RV_FEATURE_FORM); break;
            default: break;
            }
        }
        if (dwList != 0 && (w.dwListsHeld & dwList) == 0)
            continue;
        vNoteUnreadValue(pUnread, n.wWhy, n.sRecall, n.wParamId, n.section.c_str(), n.key.c_str(), n.text.c_str(),
                         n.now.c_str(), n.lValue);
    }
    if (bWrite) {
        // The file is written once; a failed write fails the walk.
        BOOL bFile = bCloseSettingFileWriter(&w.pWriter);
        return w.bWrote && bFile;
    }
    return TRUE;
}

}  // namespace

void vNoteSetFileFault(SETFILEFAULT* pFault, WORD wKind, LPCWSTR pSection, LPCWSTR pKey, LONG lValue,
                       LONG lCapacity)
{
    if (pFault == nullptr || pFault->wKind != SETFILE_FAULT_NONE)
        return;
    pFault->wKind = wKind;
    lstrcpynW(pFault->szSection, pSection != nullptr ? pSection : u"", 64);
    lstrcpynW(pFault->szKey, pKey != nullptr ? pKey : u"", 64);
    pFault->lValue = lValue;
    pFault->lCapacity = lCapacity;
}

void vNoteUnreadValue(SETFILEUNREAD* pUnread, WORD wWhy, SHORT sRecall, WORD wParamId, LPCWSTR pSection,
                      LPCWSTR pKey, LPCWSTR pText, LPCWSTR pNow, LONG lValue)
{
    if (pUnread == nullptr)
        return;
    if (pUnread->cValues < 0xFFFF)
        ++pUnread->cValues;
    if (pUnread->cNamed >= SETFILE_UNREAD_NAMED)
        return;
    auto& v = pUnread->aValue[pUnread->cNamed++];
    lstrcpynW(v.szSection, pSection != nullptr ? pSection : u"", 64);
    lstrcpynW(v.szKey, pKey != nullptr ? pKey : u"", 64);
    // A text longer than the record's room is kept as its start and "...".
    auto copy = [](WCHAR* pTo, LPCWSTR pFrom) {
        pFrom = pFrom != nullptr ? pFrom : u"";
        lstrcpynW(pTo, pFrom, 64);
        if (lstrlenW(pFrom) > 63)
            lstrcpynW(pTo + 60, u"...", 4);
    };
    copy(v.szText, pText);
    copy(v.szNow, pNow);
    v.wWhy = wWhy;
    v.sRecall = sRecall;
    v.wParamId = wParamId;
    v.lValue = lValue;
}

void vNoteLoadedFileCut(const LOADEDSETTINGFILE* pFile, SETFILEFAULT* pFault)
{
    WCHAR szLine[64];
    if (bLoadedFileLastLineCut(pFile, szLine, 64))
        vNoteSetFileFault(pFault, SETFILE_FAULT_CUT, nullptr, szLine);
}

BOOL TransferListsWithSettingFile(UIPARAMBLOCK* pBlock, LPCWSTR pPath, UIPARAMBLOCK* pSource, WORD wRecallGroup,
                                  WORD wDirection)
{
    return bWalkSettingFile(pBlock, pPath, nullptr, pSource, wRecallGroup, wDirection, nullptr);
}

BOOL TransferSettingsWithFile(UIPARAMBLOCK* pBlock, LPCWSTR pPath, WORD wRecallGroup, WORD wDirection)
{
    LoadResourceLibrary();
    BOOL b = TransferListsWithSettingFile(pBlock, pPath, nullptr, wRecallGroup, wDirection);
    FreeResourceLibrary();
    return b;
}

BOOL TransferSettingsWithBlock(UIPARAMBLOCK* pBlock, UIPARAMBLOCK* pSource, WORD wRecallGroup, WORD wDirection)
{
    LoadResourceLibrary();
    BOOL b = TransferListsWithSettingFile(pBlock, nullptr, pSource, wRecallGroup, wDirection);
    FreeResourceLibrary();
    return b;
}

BOOL bReadSettingFileGroup(UIPARAMBLOCK* pBlock, LPCWSTR pPath, WORD wRecallGroup)
{
    BOOL b = TransferSettingsWithFile(pBlock, pPath, wRecallGroup, SETXFER_READ);
    bValidateRecalledValues(pBlock, wRecallGroup);
    return b;
}

BOOL bWriteSettingFileGroup(UIPARAMBLOCK* pBlock, LPCWSTR pPath, WORD wRecallGroup)
{
    return TransferSettingsWithFile(pBlock, pPath, wRecallGroup, SETXFER_WRITE);
}

BOOL bRecallSettingsFromBlock(UIPARAMBLOCK* pBlock, UIPARAMBLOCK* pSource, WORD wRecallGroup)
{
    BOOL b = TransferSettingsWithBlock(pBlock, pSource, wRecallGroup, SETXFER_COPY);
    bValidateRecalledValues(pBlock, wRecallGroup);
    return b;
}

BOOL bReadLoadedSettingFile(UIPARAMBLOCK* pBlock, const LOADEDSETTINGFILE* pFile, SETFILEFAULT* pFault,
                            SETFILEUNREAD* pUnread)
{
    if (pUnread != nullptr)
        std::memset(pUnread, 0, sizeof(*pUnread));
    SETFILEFAULT local = {};
    if (pFault == nullptr)
        pFault = &local;
    std::memset(pFault, 0, sizeof(*pFault));
    if (pBlock == nullptr || pFile == nullptr) {
        vNoteSetFileFault(pFault, SETFILE_FAULT_UNREADABLE, nullptr, nullptr);
        return FALSE;
    }
    vNoteLoadedFileCut(pFile, pFault);
    // Each list the file holds replaces the block's whole; a list the file
    // does not hold at all (a file of an earlier version, or one edited by
    // hand, without its sections) stays as the block has it.
    USERLISTS* pKept = pCreateUserLists();
    USERLISTS* pEmpty = pCreateUserLists();
    if (pKept == nullptr || pEmpty == nullptr) {
        vFreeUserLists(&pKept);
        vFreeUserLists(&pEmpty);
        return FALSE;
    }
    vCopyUserLists(pKept, pBlock->pUserLists);
    vCopyUserLists(pBlock->pUserLists, pEmpty);
    vFreeUserLists(&pEmpty);
    LoadResourceLibrary();
    DWORD dwHeld = 0;
    std::vector<BYTE> abRowsRead(static_cast<size_t>(pBlock->cSetFileEntries > 0 ? pBlock->cSetFileEntries : 0));
    std::vector<std::u16string> rowTexts(abRowsRead.size());
    const BOOL b = bWalkSettingFile(pBlock, nullptr, pFile, nullptr, 0, SETXFER_READ, pFault, &dwHeld, pUnread,
                                    abRowsRead.data(), &rowTexts);
    FreeResourceLibrary();
    USERLISTS* pTo = pBlock->pUserLists;
    if (pTo != nullptr) {
        if ((dwHeld & dwListBit(RV_FEATURE_INTERSHEET)) == 0)
            vCopyInterSheetList(pTo->pInterSheet, pKept->pInterSheet);
        else
            pBlock->sFittedPageList = 0;   // the per-page lists are the file's now
        if ((dwHeld & dwListBit(RV_FEATURE_FORM)) == 0)
            vCopyFormList(pTo->pForm, pKept->pForm);
        if ((dwHeld & dwListBit(RV_FEATURE_WATERMARK)) == 0)
            vCopyWatermarkList(pTo->pWatermark, pKept->pWatermark);
        if ((dwHeld & dwListBit(RV_FEATURE_FONTSUBST)) == 0)
            vCopyFontSubstList(pTo->pFontSubst, pKept->pFontSubst);
        if ((dwHeld & dwListBit(RV_FEATURE_FAXCOVER)) == 0)
            vCopyFaxCoverData(pTo->pFaxCover, pKept->pFaxCover);
        if ((dwHeld & dwListBit(RV_FEATURE_USERPAPER)) == 0)
            vCopyUserPaperList(pTo->pUserPapers, pKept->pUserPapers);
    }
    vFreeUserLists(&pKept);
    // A number of the file the setting does not take is put back to its
    // standard value; with pUnread it is named (a value the file did not
    // hold took its default, which needs no word).
    bValidateRecalledValues(pBlock, 0, [&](SHORT sRow, LONG lWas, LONG lNow) {
        if (pUnread == nullptr || sRow < 0 || static_cast<size_t>(sRow) >= abRowsRead.size() || !abRowsRead[sRow])
            return;
        const SETFILEENTRY& e = pBlock->pSetFileEntries[sRow];
        const SHORT sSection = sSectionRow(pBlock, sRow);
        if (sSection < 0)
            return;
        const SETFILEENTRY& sec = pBlock->pSetFileEntries[sSection];
        WCHAR szSection[NAME_CCH], szKey[NAME_CCH], szNow[16];
        RxFormatW(szSection, NAME_CCH, sec.szSection, static_cast<int>(sec.sFirst));
        RxFormatW(szKey, NAME_CCH, e.szKey, static_cast<int>(e.sFirst));
        // The value is quoted as the file has it (a row named here was read).
        (void)lWas;
        vNumberText(szNow, 16, lNow);
        const std::u16string& was = rowTexts[static_cast<size_t>(sRow)];
        const WORD wParamId =
            e.sParamIndex >= 0 && e.sParamIndex < pBlock->cParams ? pBlock->pParams[e.sParamIndex].wParamId : 0;
        vNoteUnreadValue(pUnread, SETFILE_UNREAD_RANGE, e.sRecall, wParamId, szSection, szKey,
                         was.c_str(), szNow);
    });
    return b && pFault->wKind == SETFILE_FAULT_NONE;
}

BOOL bReadSettingFileChecked(UIPARAMBLOCK* pBlock, LPCWSTR pPath, SETFILEFAULT* pFault)
{
    SETFILEFAULT local = {};
    if (pFault == nullptr)
        pFault = &local;
    std::memset(pFault, 0, sizeof(*pFault));
    if (pBlock == nullptr)
        return FALSE;
    LOADEDSETTINGFILE* pFile = pLoadSettingFile(pBlock, pPath);
    if (pFile == nullptr) {
        vNoteSetFileFault(pFault, SETFILE_FAULT_UNREADABLE, nullptr, nullptr);
        return FALSE;
    }
    // Read into a copy: the block and its lists change only when the whole
    // file was read and found whole.
    UIPARAMBLOCK* pCopy = pSnapshotUiBlock(pBlock);
    BOOL b = pCopy != nullptr && bReadLoadedSettingFile(pCopy, pFile, pFault);
    if (b)
        RestoreUiBlockSnapshot(pBlock, pCopy);
    vFreeUiBlockSnapshot(&pCopy);
    vFreeLoadedSettingFile(pFile);
    return b;
}

BOOL bReadSettingFile(UIPARAMBLOCK* pBlock, LPCWSTR pPath)
{
    return bReadSettingFileChecked(pBlock, pPath, nullptr);
}

BOOL bWriteSettingFile(UIPARAMBLOCK* pBlock, LPCWSTR pPath)
{
    return bWriteSettingFileGroup(pBlock, pPath, 0);
}
