// The settings summary of the library dialogs (see summary.h).
#include "setlib/summary.h"

#include <string>

#include "engine/engine.h"
#include "pages/pagecalc.h"
#include "pages/setupdialogs.h"
#include "rx/commctrl.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "rx/wstr.h"
#include "settings/devmode.h"
#include "settings/features.h"
#include "settings/papercat.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"
#include "setlib/previews.h"

namespace {

// The separator fills both the caption column and the first value column, so one constant serves
// every call of Separator.
const WCHAR kSeparator[] = u"-------------------------------------------------------------------";
const WCHAR kUnknown[] = u"--";

// Copies the string out of the cache, so the result stays usable whatever later happens to the
// cache's pointer. An id without a string gives an empty text instead of null, so callers can pass
// the result on unchecked.
std::u16string Text(UINT id) {
    LPCWSTR p = GetResourceString(id);
    return p ? std::u16string(p) : std::u16string();
}

// The format must hold exactly one %s. Cutting the argument to 1000 characters leaves 99 of the
// 1100 for the format's own text, plus the terminating null.
std::u16string Format(LPCWSTR fmt, const std::u16string& s) {
    WCHAR out[1100];
    wsprintfW(out, fmt, s.substr(0, 1000).c_str());
    return out;
}

// The format takes one int; a null format falls back to a plain number. With the format of item
// 116, a value of 85 becomes "85 %".
std::u16string Number(LPCWSTR fmt, int v) {
    WCHAR out[64];
    wsprintfW(out, fmt ? fmt : u"%d", v);
    return out;
}

// Tests for exactly 1, so a value of -1 shows the same text as 0.
std::u16string OnOff(SHORT v) { return Text(v == 1 ? 21110 : 21111); }

// Creates the row and fills its caption column. It has to come before any Column call for the same
// row, because setting the text of a subitem needs an existing item. The list view copies the
// text, so a temporary string is enough.
void Insert(HWND hList, WORD wRow, const std::u16string& caption) {
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = wRow;
    it.pszText = const_cast<LPWSTR>(caption.c_str());
    it.lParam = 0;
    SendMessageW(hList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

// LVM_SETITEMTEXTW takes the row from wParam and reads just iSubItem and pszText from the
// structure, so neither mask nor iItem is set.
void Column(HWND hList, WORD wRow, int col, const std::u16string& text) {
    LVITEMW it{};
    it.iSubItem = col;
    it.pszText = const_cast<LPWSTR>(text.c_str());
    SendMessageW(hList, LVM_SETITEMTEXTW, wRow, reinterpret_cast<LPARAM>(&it));
}

void Separator(HWND hList, WORD wRow) {
    Insert(hList, wRow, kSeparator);
    Column(hList, wRow, 1, kSeparator);
}

// Reads from the item model and not from a block, so the result belongs to whichever block was
// bound last. FillSummaryList binds its block before it forms the first row.
SHORT Value(SHORT item) { return ItemCurrentValue(item); }

// A missing list gives -1, which matches no case in the formatters, so they show "--" or leave the
// value column empty.
template <class T> SHORT Cur(const T* p) { return p ? p->sCurrent : -1; }

// A value without a caption leaves an empty column here, whereas kinds 2 and 3 in AddSummaryRow
// drop the whole row.
std::u16string ValueCaption(SHORT item, SHORT value) {
    LPCWSTR p = GetItemValueText(item, value);
    return p ? std::u16string(p) : std::u16string();
}

// ---- formatters --------------------------------------------------------------------------

WORD PaperRow(UIPARAMBLOCK* b, SHORT item, HWND h, WORD row, UINT caption, int mode) {
    Insert(h, row, Text(caption));
    const SHORT code = Value(item);
    // The row exists by now, so a user paper has to be formatted with a mode other than 1, which
    // would insert a second row. Name and size then go to columns 1 and 2.
    if (bIsUserPaperCode(code)) FormatUserPaperSize(b, code, mode, h, row);
    else Column(h, row, 1, ValueCaption(item, code));
    return 1;
}

WORD FormatDocumentSizeRow(UIPARAMBLOCK* b, SHORT item, HWND h, WORD row) { return PaperRow(b, item, h, row, 20007, 2); }
WORD FormatOutputSizeRow(UIPARAMBLOCK* b, SHORT item, HWND h, WORD row) { return PaperRow(b, item, h, row, 20008, 3); }

// Each formatter returns the number of rows it inserted, and the caller places the next row by
// that count. Here the heading takes two rows and each user paper one.
WORD FormatUserPaperRows(UIPARAMBLOCK* b, SHORT, HWND h, WORD row) {
    WORD n = 0;
    Separator(h, row + n++);
    Insert(h, row + n++, Text(26404));
    // Mode 1 makes each call insert its own row. A code that is refused returns 0, so the next
    // paper takes its place without a gap.
    for (SHORT code : {513, 514, 515, 516, 517, 518, 519, 520, 521, 256})
        n += FormatUserPaperSize(b, code, 1, h, row + n);
    return n;
}

WORD FormatPaperTypeRows(UIPARAMBLOCK* b, SHORT, HWND h, WORD row) {
    if (!IsControlEnabled(182)) return 0;
    Insert(h, row, Text(20010));
    const WORD tray = GetCurrentTrayListIndex(b);
    // A tray index beyond the media type table gives type -1 instead of reading past the last row.
    const SHORT type = tray < MEDIATYPELIST_ROWS ? b->MediaTypeList.aRow[tray].MediaType : -1;
    Column(h, row, 1, ValueCaption(122, type));
    // The two indented rows belong to type 2 with interleaving switched on; the return value, 1 or
    // 3, has to match the rows inserted.
    if (type != 2 || b->OHPInterLeave_Check.sCurrent == 0) return 1;
    Insert(h, row + 1, Format(u"  %s", Text(26402)));
    const SHORT kind = Cur(b->lpOhpIntlvType);
    Column(h, row + 1, 1, kind == 0 ? Text(26400) : kind == 1 ? Text(26401) : std::u16string(kUnknown));
    Insert(h, row + 2, Format(u"  %s", Text(20009)));
    Column(h, row + 2, 1, ValueCaption(2024, Value(2024)));
    return 3;
}

WORD FormatNupOrderRow(UIPARAMBLOCK* b, SHORT, HWND h, WORD row) {
    if (b->Nup_Check.sCurrent != 1) return 0;
    Insert(h, row, Format(u" %s", Text(21426)));
    // The orientation matters for orders 1 and 2 alone: order 2 shows text 21428 when the
    // orientation is 1 and 21430 otherwise, also when the orientation list is missing.
    const bool portrait = Cur(b->lpOrientation) == 1;
    UINT id = 0;
    switch (Cur(b->lpOrder)) {
    case 1: id = portrait ? 21427 : 21429; break;
    case 2: id = portrait ? 21428 : 21430; break;
    case 3: id = 21431; break;
    case 4: id = 21432; break;
    case 5: id = 21433; break;
    case 6: id = 21434; break;
    default: break;
    }
    // An unknown order keeps the row with its caption and leaves the value empty.
    if (id) Column(h, row, 1, Text(id));
    return 1;
}

// Shared by the front and back cover: one row while the cover is off, two when it is on. The kind
// goes beside the on/off text in column 2, with "--" for a kind other than 2 and 3 or a missing
// list.
WORD CoverRows(UIPARAMBLOCK* b, SHORT item, HWND h, WORD row, UINT caption, const VALUELIST* kind) {
    Insert(h, row, Text(caption));
    const SHORT on = Value(item);
    Column(h, row, 1, OnOff(on));
    if (on != 1) return 1;
    const SHORT k = Cur(kind);
    Column(h, row, 2, k == 2 ? Text(20102) : k == 3 ? Text(20103) : std::u16string(kUnknown));
    Insert(h, row + 1, Format(u" %s", Text(20009)));
    Column(h, row + 1, 1, ValueCaption(212, Value(212)));
    (void)b;
    return 2;
}

WORD FormatFrontCoverRows(UIPARAMBLOCK* b, SHORT item, HWND h, WORD row) {
    return CoverRows(b, item, h, row, 20100, b->lpFrontCover);
}
WORD FormatBackCoverRows(UIPARAMBLOCK* b, SHORT item, HWND h, WORD row) {
    return CoverRows(b, item, h, row, 20101, b->lpBackCover);
}

// The position of the current value within the option list.
int PositionOf(const OPTIONLIST* l) {
    if (!l) return -1;
    // The cast is there because pOptionRecords takes a non-const list; the records are just read.
    const OPTIONRECORD* r = pOptionRecords(const_cast<OPTIONLIST*>(l));
    for (SHORT i = 0; i < l->sCount; ++i)
        if (r[i].sValue == l->sCurrent) return i;
    return -1;
}

WORD SheetRow(HWND h, WORD row, UINT caption, const SCALARITEM& check, const OPTIONLIST* tray, const RANGEITEM& count) {
    Insert(h, row, Text(caption));
    if (check.sCurrent != 1) {
        Column(h, row, 1, Text(21111));
        return 1;
    }
    Column(h, row, 1, Text(21110));
    // The caption follows the record's place in the list and not its value. If the records hold 7
    // and 9 and the current value is 9, the position is 1 and text 20132 is shown. A missing list
    // or a value not found gives -1 and text 21111.
    const int pos = PositionOf(tray);
    Column(h, row, 2, pos == 0 ? Text(20131) : pos == 1 ? Text(20132) : Text(21111));
    Column(h, row, 3, Number(u"%d", count.sCurrent));
    return 1;
}

WORD FormatFrontSheetRow(UIPARAMBLOCK* b, SHORT, HWND h, WORD row) {
    return SheetRow(h, row, 20127, b->FrontCoverSheet_Check, b->lpFrontPITray, b->FrontMaisu);
}
WORD FormatBackSheetRow(UIPARAMBLOCK* b, SHORT, HWND h, WORD row) {
    return SheetRow(h, row, 20128, b->BackCoverSheet_Check, b->lpBackPITray, b->BackMaisu);
}

// Null when feature switch 2 is zero or the block has no page lists. The callers then add no rows,
// so this is the one place that decides whether page lists appear.
INTERSHEETENTRY* PageLists(UIPARAMBLOCK* b) {
    if (lGetFeatureSwitch(2) == 0 || !b->pUserLists || !b->pUserLists->pInterSheet) return nullptr;
    return b->pUserLists->pInterSheet->pEntries;
}

WORD FormatPageListNameRow(UIPARAMBLOCK* b, HWND h, WORD row, SHORT list) {
    INTERSHEETENTRY* e = PageLists(b);
    if (!e) return 0;
    Insert(h, row, Text(26424));
    // List numbers start at 1, so list 1 is entry 0. A number outside the range leaves the name
    // empty, but the row stays and is counted.
    if (list >= 1 && list <= INTERSHEET_ENTRIES) Column(h, row, 1, e[list - 1].szName);
    return 1;
}

WORD FormatPageListSlotRows(UIPARAMBLOCK* b, HWND h, WORD row) {
    INTERSHEETENTRY* e = PageLists(b);
    if (!e) return 0;
    WORD n = 0;
    Separator(h, row + n++);
    Insert(h, row + n++, Text(26425));
    for (int i = 0; i < INTERSHEET_ENTRIES; ++i) {
        // A page count above the limit ends the listing: the entries behind it are not shown
        // either.
        if (e[i].sPageCount > INTERSHEET_PAGES) break;
        Insert(h, row + n, Format(u"  %s", e[i].szName));
        Column(h, row + n, 1, Text(e[i].sPageCount > 0 ? 26427 : 26426));
        ++n;
    }
    return n;
}

WORD FormatPageListEntryRows(UIPARAMBLOCK* b, HWND h, WORD row, SHORT list) {
    INTERSHEETENTRY* lists = PageLists(b);
    if (!lists || list < 1 || list > INTERSHEET_ENTRIES) return 0;
    const INTERSHEETENTRY& e = lists[list - 1];
    WORD n = 0;
    Separator(h, row + n++);
    Insert(h, row + n++, Text(26428));
    // The separator and the heading are already in the list, so this returns 2 and not 0;
    // otherwise the next row would be written over their positions.
    if (e.sPageCount > INTERSHEET_PAGES || !e.pPages) return n;
    // At most 20 pages are written out, three rows each. A list of 3 pages gives 2 + 9 = 11 rows;
    // one of 25 gives 2 + 60 + 2 = 64, the last two being the text that stands for the rest and an
    // empty row.
    const bool more = e.sPageCount > 20;
    const int shown = more ? 20 : e.sPageCount;
    for (int i = 0; i < shown; ++i) {
        const PAGERECORD& p = e.pPages[i];
        Insert(h, row + n, Format(u"  %s", Text(21002)));
        // The increment sits in the Column call, so the caption inserted just before and this
        // value share one row.
        Column(h, row + n++, 1, p.szPage);
        Insert(h, row + n, Format(u"    %s", Text(20154)));
        UINT kind = 0;
        switch (p.sType) {
        case 0: kind = 20122; break;
        case 2: kind = 20123; break;
        case 3: kind = 20124; break;
        case 4: kind = 33009; break;
        default: break;
        }
        Column(h, row + n++, 1, kind ? Text(kind) : std::u16string(kUnknown));
        Insert(h, row + n, Format(u"    %s", Text(20009)));
        Column(h, row + n++, 1, ValueCaption(2407, p.sTray));
    }
    if (more) {
        Insert(h, row + n++, Format(u"      %s", Text(26531)));
        Insert(h, row + n++, u"");
    }
    return n;
}

WORD FormatPageListRows(UIPARAMBLOCK* b, SHORT item, HWND h, WORD row) {
    Insert(h, row, Text(20156));
    const SHORT on = Value(item);
    Column(h, row, 1, OnOff(on));
    WORD n = 1;
    if (on == 1) {
        // The selected list matters only while the item is on; the overview of all lists is shown
        // in both cases. Each part starts at row + n, so n has to be brought up to date before the
        // next call.
        const SHORT list = Cur(b->lpInterSheetList);
        n += FormatPageListNameRow(b, h, row + n, list);
        n += FormatPageListSlotRows(b, h, row + n);
        n += FormatPageListEntryRows(b, h, row + n, list);
    } else {
        n += FormatPageListSlotRows(b, h, row + n);
    }
    return n;
}

WORD FormatFormPromptRow(UIPARAMBLOCK*, SHORT, HWND h, WORD row) {
    Insert(h, row, Format(u" %s", Text(20303)));
    // The table row names item 401, which decides whether the row appears; the value shown is that
    // of item 404.
    Column(h, row, 1, OnOff(Value(404)));
    return 1;
}

WORD FormatFormFileRows(UIPARAMBLOCK* b, SHORT, HWND h, WORD row) {
    if (!b->pUserLists || !b->pUserLists->pForm || !b->pUserLists->pForm->Files.pFiles) return 0;
    const FORMFILERECORD& f = b->pUserLists->pForm->Files;
    WORD n = 0;
    Separator(h, row + n++);
    Insert(h, row + n++, Text(26412));
    // The count is held to the size of the file table. An empty table still gets one row, with
    // text 21202, so the heading does not stand alone.
    const WORD count = f.wCount <= FORM_FILES ? f.wCount : FORM_FILES;
    for (WORD i = 0; i < count; ++i) Insert(h, row + n++, Format(u"  %s", f.pFiles[i]));
    if (count == 0) Insert(h, row + n++, Format(u"  %s", Text(21202)));
    return n;
}

WORD FormatWatermarkRows(UIPARAMBLOCK* b, SHORT item, HWND h, WORD row) {
    Insert(h, row, Text(20400));
    const SHORT on = Value(item);
    Column(h, row, 1, OnOff(on));
    WORD n = 1;
    const WATERMARKLIST* l = b->pUserLists ? b->pUserLists->pWatermark : nullptr;
    // The count is 0 without a list and is limited to the table size; both the choice of the
    // current entry and the name list below rely on it.
    const WORD count = l && l->pEntries ? (l->wCount <= WATERMARK_ENTRIES ? l->wCount : WATERMARK_ENTRIES) : 0;
    if (on == 1 && l && l->pEntries) {
        // An index beyond the list shows its first entry.
        const WATERMARKENTRY& e = l->pEntries[b->bWatermarkCurrent < count ? b->bWatermarkCurrent : 0];
        // Adds one indented row and moves n on, so the order of the calls below is the order on
        // screen.
        auto sub = [&](UINT caption, const std::u16string& value) {
            Insert(h, row + n, Format(u"  %s", Text(caption)));
            Column(h, row + n++, 1, value);
        };
        sub(26414, e.szText[0] ? std::u16string(e.szText) : Text(20403));
        const SHORT order = Cur(b->lpWatermarkOrder);
        sub(20401, order == 1 ? Text(26415) : order == 2 ? Text(26416) : std::u16string(kUnknown));
        sub(20402, OnOff(Value(506)));
        sub(26417, e.szFont);
        // Styles 1 to 4 map to the consecutive texts 21115 to 21118.
        sub(20153, e.dwStyle >= 1 && e.dwStyle <= 4 ? Text(21114 + e.dwStyle) : std::u16string(kUnknown));
        WCHAR v[300];
        wsprintfW(v, u"%d %s", static_cast<int>(e.dwSize), Text(26418).c_str());
        sub(21119, v);
        // The angle is divided by 10 for display and the remainder dropped: 450 shows as 45, and
        // -455 as -45.
        wsprintfW(v, u"%d %s", static_cast<int>(e.lAngle / 10), Text(26420).c_str());
        sub(26419, v);
        // The low byte of the colour stands for the grey level and is turned into a percentage,
        // darker being higher: 0 gives 100, 255 gives 0, and 192 gives 63 * 100 / 255 = 24.
        const int density = static_cast<int>(e.dwColor & 0xFF);
        wsprintfW(v, u"%d %s", (255 - density) * 100 / 255, Text(26422).c_str());
        sub(26421, v);
        // The centre fields are cast to LONG before the division, so a negative position keeps its
        // sign instead of becoming a huge number. The vertical value is negated as well: 305 shows
        // as -30.
        wsprintfW(v, u"(%d, %d)", static_cast<int>(static_cast<LONG>(e.dwCenterX) / 10),
                  static_cast<int>(-(static_cast<LONG>(e.dwCenterY) / 10)));
        sub(20152, v);
    }
    Separator(h, row + n++);
    Insert(h, row + n++, Text(26423));
    // Starts at 1, so entry 0 is left out of this list of names, although it can be the current
    // entry shown above.
    for (WORD i = 1; i < count; ++i) Insert(h, row + n++, Format(u"  %s", l->pEntries[i].szText));
    Separator(h, row + n++);
    return n;
}

// ---- tables ----------------------------------------------------------------------------------

const SUMMARYROW kTab0[] = {
    {3, 106, nullptr, nullptr, 0, nullptr},
    {5, 111, nullptr, nullptr, 0, FormatDocumentSizeRow},
    {5, 114, nullptr, nullptr, 0, FormatOutputSizeRow},
    {4, 116, u"", u"%d %%", 0, nullptr},
    {2, 120, u"", nullptr, 0, nullptr},
    {5, 182, nullptr, nullptr, 0, FormatPaperTypeRows},
    {2, 174, nullptr, nullptr, 0, nullptr},
    {2, 176, nullptr, nullptr, 0, nullptr},
    {7, 125, nullptr, nullptr, 124, nullptr},
    {5, 127, nullptr, nullptr, 0, FormatNupOrderRow},
    {2, 129, u" ", nullptr, 124, nullptr},
    {1, 155, nullptr, nullptr, 0, nullptr},
    {1, 2315, u"  ", nullptr, 155, nullptr},
    {4, 2306, u"  ", nullptr, 155, nullptr},
    {4, 2310, u"  ", nullptr, 155, nullptr},
    {3, 2301, u"  ", nullptr, 155, nullptr},
    {7, 131, nullptr, nullptr, 130, nullptr},
    {7, 186, nullptr, nullptr, 136, nullptr},
    {1, 177, nullptr, nullptr, 0, nullptr},
    {2, 172, nullptr, nullptr, 0, nullptr},
    {4, 103, nullptr, u"%d", 0, nullptr},
    {2, 139, nullptr, nullptr, 0, nullptr},
    {1, 142, nullptr, nullptr, 0, nullptr},
    {1, 143, nullptr, nullptr, 0, nullptr},
    {1, 157, nullptr, nullptr, 0, nullptr},
    {5, 114, nullptr, nullptr, 0, FormatUserPaperRows},
    {0, 0, nullptr, nullptr, 0, nullptr},
};
// A row of kind 0 ends each table. FillSummaryList looks for nothing else, so new rows must go
// before it.
const SUMMARYROW kTab1[] = {
    {5, 201, nullptr, nullptr, 0, FormatFrontCoverRows},
    {5, 205, nullptr, nullptr, 0, FormatBackCoverRows},
    {5, 234, nullptr, nullptr, 0, FormatFrontSheetRow},
    {5, 236, nullptr, nullptr, 0, FormatBackSheetRow},
    {5, 215, nullptr, nullptr, 0, FormatPageListRows},
    {0, 0, nullptr, nullptr, 0, nullptr},
};
// All three rows name item 401 and so appear or disappear together with its control.
const SUMMARYROW kTab2[] = {
    {3, 401, nullptr, nullptr, 0, nullptr},
    {5, 401, u" ", nullptr, 0, FormatFormPromptRow},
    {5, 401, nullptr, nullptr, 0, FormatFormFileRows},
    {0, 0, nullptr, nullptr, 0, nullptr},
};
// The fifth field is the gate: when 511 is 0, for example, the rows of 513, 515 and 533 are left
// out, while the row of 511 itself stays and shows the off text.
const SUMMARYROW kTab3[] = {
    {5, 501, nullptr, nullptr, 0, FormatWatermarkRows},
    {1, 508, nullptr, nullptr, 0, nullptr},
    {2, 510, u" ", nullptr, 508, nullptr},
    {1, 511, nullptr, nullptr, 0, nullptr},
    {2, 513, u" ", nullptr, 511, nullptr},
    {4, 515, u" ", u"%d", 511, nullptr},
    {4, 533, u" ", u"%d", 511, nullptr},
    {1, 518, nullptr, nullptr, 0, nullptr},
    {2, 520, u" ", nullptr, 518, nullptr},
    {2, 522, u" ", nullptr, 518, nullptr},
    {4, 524, u" ", u"%d", 518, nullptr},
    {2, 538, u" ", nullptr, 518, nullptr},
    {2, 540, u" ", nullptr, 540, nullptr},
    {0, 0, nullptr, nullptr, 0, nullptr},
};
// In the kind 7 row the gate, 637, supplies the caption and the on/off text, and item 638 just
// fills column 2. Item 671 also depends on the job's output, see UseInJob.
const SUMMARYROW kTab4[] = {
    {7, 638, nullptr, nullptr, 637, nullptr},
    {3, 671, nullptr, nullptr, 0, nullptr},
    {2, 614, nullptr, nullptr, 0, nullptr},
    {0, 0, nullptr, nullptr, 0, nullptr},
};
const SUMMARYROW kTab5[] = {
    {1, 701, nullptr, nullptr, 0, nullptr},
    {2, 713, nullptr, nullptr, 0, nullptr},
    {0, 0, nullptr, nullptr, 0, nullptr},
};

// Runs parallel to the table array in pSummaryTable: caption i must belong to table i, because the
// tab's index selects the table.
const UINT kTabCaptions[SUMMARY_TABS] = {21138, 21139, 21142, 21143, 21144, 21155};

// The gate passes when it is absent, unknown to the item model or non-zero.
bool GateOpen(SHORT gate) { return gate == 0 || Value(gate) != 0; }

// The prefix consists of blanks that indent a row below the setting it belongs to; a null prefix
// works like an empty one.
std::u16string RowCaption(const SUMMARYROW& r) {
    LPCWSTR c = GetItemCaption(static_cast<WORD>(r.sItem));
    return std::u16string(r.pPrefix ? r.pPrefix : u"") + (c ? c : u"");
}

}  // namespace

const SUMMARYROW* pSummaryTable(int iTab) {
    static const SUMMARYROW* const tables[SUMMARY_TABS] = {kTab0, kTab1, kTab2, kTab3, kTab4, kTab5};
    // A tab outside the range gives null, which ShowSummaryTab turns into FALSE without touching
    // the rows in the list.
    return iTab >= 0 && iTab < SUMMARY_TABS ? tables[iTab] : nullptr;
}

WORD FormatUserPaperSize(UIPARAMBLOCK* pBlock, SHORT sPaper, int nMode, HWND hList, WORD wRow) {
    if (!pBlock || !bIsUserPaperCode(sPaper)) return 0;
    // The index counts from 1, the entry used by the calls below from 0.
    const int entry = iUserPaperIndex(sPaper) - 1;
    const WORD unit = rxpi::wGetUserPaperUnit(pBlock, entry);
    WCHAR name[33] = {};
    rxpi::iGetUserPaperName(pBlock, entry, name, 33);
    const ULONG w = static_cast<ULONG>(ToMmTenths(unit, rxpi::lGetUserPaperDimension(pBlock, entry, u"User Defined Width")));
    const ULONG l = static_cast<ULONG>(ToMmTenths(unit, rxpi::lGetUserPaperDimension(pBlock, entry, u"User Defined Length")));
    WCHAR size[128];
    // Unit 1 prints tenths of a millimetre, so 2100 by 2970 becomes "(210.0 x 297.0mm)". Any other
    // unit prints thousandths of an inch, where the padding to three digits matters: 8050 is 8.050
    // and not 8.50.
    if (unit == 1)
        wsprintfW(size, u"(%ld.%01ld x %ld.%01ldmm)", static_cast<long>(w / 10), static_cast<long>(w % 10),
                  static_cast<long>(l / 10), static_cast<long>(l % 10));
    else
        wsprintfW(size, u"(%ld.%03ld x %ld.%03ldinch)", static_cast<long>(w / 1000), static_cast<long>(w % 1000),
                  static_cast<long>(l / 1000), static_cast<long>(l % 1000));
    // Mode 1 creates its own row with the name as caption. In the other modes the caller must have
    // inserted the row already, and its caption stays.
    if (nMode == 1) {
        Insert(hList, wRow, name);
        Column(hList, wRow, 1, size);
    } else {
        Column(hList, wRow, 1, name);
        Column(hList, wRow, 2, size);
    }
    return 1;
}

// Returns 1 if a row was inserted and 0 if not; FillSummaryList adds the result to its index.
// Kinds 5 and 6 are not formed here and give 0.
WORD AddSummaryRow(int iRow, const SUMMARYROW* pTable, HWND hList, WORD wIndex) {
    if (!pTable) return 0;
    const SUMMARYROW& r = pTable[iRow];
    const SHORT value = Value(r.sItem);
    switch (r.sKind) {
    case 1:
        if (!GateOpen(r.sGate)) return 0;
        Insert(hList, wIndex, RowCaption(r));
        Column(hList, wIndex, 1, OnOff(value));
        return 1;
    case 4:
        if (!GateOpen(r.sGate)) return 0;
        Insert(hList, wIndex, RowCaption(r));
        Column(hList, wIndex, 1, Number(r.pFormat, value));
        return 1;
    case 2:
    case 3: {
        if (!GateOpen(r.sGate)) return 0;
        // The caption is looked up before the insert, so a value without one leaves no half-filled
        // row behind.
        LPCWSTR caption = GetItemValueText(r.sItem, value);
        if (!caption) return 0;
        Insert(hList, wIndex, RowCaption(r));
        Column(hList, wIndex, 1, caption);
        return 1;
    }
    case 7: {
        // The caption comes from the gate item, and the table's prefix is not used. The gate does
        // not hide this row: when it is off, the row shows the off text and column 2 stays empty.
        LPCWSTR gate = GetItemCaption(static_cast<WORD>(r.sGate));
        Insert(hList, wIndex, gate ? gate : u"");
        const SHORT on = Value(r.sGate);
        Column(hList, wIndex, 1, OnOff(on));
        if (on == 1) Column(hList, wIndex, 2, ValueCaption(r.sItem, value));
        return 1;
    }
    default: return 0;
    }
}

namespace {

// What the job does with a setting that its page greys out for the job's
// output (the pages decide these themselves, beside the control table):
// the printer fonts are not used in raster output, which draws text as
// graphics (the fonts page shows them off); the download format and the
// brush pattern pitch reach the PCL XL renderer's vector output only. A
// row shows what the job does: the printer fonts off, the other two not
// at all.
enum class JobUse { AsSet, Off, Unused };
JobUse UseInJob(const UIPARAMBLOCK* b, SHORT item) {
    // A block without a graphics mode list counts as not raster, so item 701 then shows its set
    // value.
    const bool raster = b->lpGraphicsMode != nullptr && b->lpGraphicsMode->sCurrent == 1;
    if (item == 701 && raster) return JobUse::Off;
    if ((item == 713 || item == 671) && !bPclXlVectorOutput(b)) return JobUse::Unused;
    return JobUse::AsSet;
}

}  // namespace

// The control states must already have been computed for this block, as ShowSummaryTab does,
// because IsControlEnabled decides which rows appear. On return the item model is still bound to
// pBlock; going back to an earlier block is the caller's task.
BOOL FillSummaryList(UIPARAMBLOCK* pBlock, const SUMMARYROW* pTable, HWND hList) {
    if (!pBlock || !pTable) return FALSE;
    SendMessageW(hList, LVM_DELETEALLITEMS, 0, 0);
    // Has to come before the loop, since Value and the caption lookups take no block of their own.
    BindItemsToState(pBlock);
    // The next free row. It grows by what each formatter reports, so a wrong count there would put
    // the column texts of later settings into the wrong rows.
    WORD index = 0;
    for (int i = 0; pTable[i].sKind != 0; ++i) {
        const SUMMARYROW& r = pTable[i];
        const JobUse use = UseInJob(pBlock, r.sItem);
        if (use == JobUse::Unused) continue;
        // This row skips the enable test below: it shows the off text even if the control is
        // disabled, whatever value is stored.
        if (use == JobUse::Off && r.sKind == 1) {
            Insert(hList, index, RowCaption(r));
            Column(hList, index, 1, OnOff(0));
            ++index;
            continue;
        }
        if (IsControlEnabled(static_cast<WORD>(r.sItem)) == 1) {
            if (r.sKind == 5) index += r.pfnFormat ? r.pfnFormat(pBlock, r.sItem, hList, index) : 0;
            else if (r.sKind != 6) index += AddSummaryRow(i, pTable, hList, index);
        } else if (r.sKind == 7 && IsControlEnabled(static_cast<WORD>(r.sGate)) == 1) {
            // A kind 7 row survives a disabled item as long as its gate is enabled, because the
            // on/off text of the gate is still worth showing.
            index += AddSummaryRow(i, pTable, hList, index);
        }
    }
    return TRUE;
}

// Shows a block that need not be the one being edited. The enable states and the item binding are
// shared, so both are saved, replaced while the list is filled and then put back; an early return
// in between would leave the open pages working with this block's states.
BOOL ShowSummaryTab(int iTab, UIPARAMBLOCK* pBlock, HWND hList) {
    if (!pBlock) return FALSE;
    // Read before the fill, which binds the model to pBlock.
    UIPARAMBLOCK* bound = pBoundUiBlock();
    CONTROLSTATE *controls = nullptr, *gates = nullptr, *gates2 = nullptr;
    SaveControlEnableStates(&controls, &gates, &gates2);
    vComputeControlEnableStates(nullptr, pBlock);
    const SUMMARYROW* table = pSummaryTable(iTab);
    BOOL ok = table ? FillSummaryList(pBlock, table, hList) : FALSE;
    // Restores only from a complete set of three saved arrays.
    if (controls && gates && gates2) RestoreControlEnableStates(controls, gates, gates2);
    FreeControlEnableStates(controls, gates, gates2);
    // Skipped when the same block was bound before. If none was bound, there is nothing to go back
    // to and the model stays as the fill left it.
    if (bound && bound != pBlock) BindItemsToState(bound);
    return ok;
}

BOOL RefreshSummaryList(HWND hDlg, WORD wTab, UIPARAMBLOCK* pBlock, int iTab) {
    // The list's control id is fixed at three above that of the tab control; dialogs using these
    // functions have to keep that distance.
    HWND list = GetDlgItem(hDlg, wTab + 3);
    if (!list) return FALSE;
    if (!pBlock) {
        SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
        return FALSE;
    }
    return ShowSummaryTab(iTab, pBlock, list);
}

BOOL OnSummaryTabChange(HWND hDlg, WORD wTab, UIPARAMBLOCK* pBlock) {
    if (!pBlock) {
        RefreshSummaryList(hDlg, wTab, nullptr, 0);
        return FALSE;
    }
    const int tab = static_cast<int>(SendMessageW(GetDlgItem(hDlg, wTab), TCM_GETCURSEL, 0, 0));
    // TCM_GETCURSEL gives -1 when no tab is selected; the first tab is shown then.
    return RefreshSummaryList(hDlg, wTab, pBlock, tab < 0 ? 0 : tab);
}

void InitSummaryColumns(HWND hDlg, WORD wTab) {
    HWND list = GetDlgItem(hDlg, wTab + 3);
    if (!list) return;
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    const std::u16string first = Text(21147), other = Text(21148);
    // Four columns are needed because SheetRow writes up to column 3. The first has its own
    // heading and the other three share one.
    for (int c = 0; c < 4; ++c) {
        LVCOLUMNW col{};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = LVCFMT_LEFT;
        col.cx = 100;
        // Both strings are locals declared outside the loop, so the pointer stays valid during the
        // message.
        col.pszText = const_cast<LPWSTR>((c == 0 ? first : other).c_str());
        col.iSubItem = c;
        SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
    }
}

BOOL InitSummaryTabs(HWND hDlg, UIPARAMBLOCK* pBlock, WORD wTab) {
    HWND tab = GetDlgItem(hDlg, wTab);
    if (!tab) return FALSE;
    for (int i = 0; i < SUMMARY_TABS; ++i) {
        std::u16string caption = Text(kTabCaptions[i]);
        TCITEMW item{};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.pszText = caption.data();
        item.iImage = -1;
        if (SendMessageW(tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item)) < 0) {
            // A failed tab removes the whole control, including the tabs already added, and the
            // list gets no columns.
            DestroyWindow(tab);
            return FALSE;
        }
    }
    // The columns must exist before the first fill, which writes into subitems. The result of the
    // fill is ignored: without a block the list is just empty and the setup still succeeds.
    InitSummaryColumns(hDlg, wTab);
    OnSummaryTabChange(hDlg, wTab, pBlock);
    return TRUE;
}

void DrawEmptyPictureFrame(HWND hDlg, int idCtrl) {
    HWND item = GetDlgItem(hDlg, idCtrl);
    if (!item) return;
    RECT rc{};
    GetWindowRect(item, &rc);
    // Converts from screen to dialog coordinates, treating the rectangle as its two corner points.
    // The frame is drawn straight into the dialog's DC, so it lasts only until that area is
    // painted again.
    MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
    HDC dc = GetDC(hDlg);
    vDrawEmptyPictureFrame(dc, &rc);
    ReleaseDC(hDlg, dc);
}

BOOL RefreshLibraryPictures(HWND hDlg, UIPARAMBLOCK* pBlock) {
    if (!pBlock) {
        DrawEmptyPictureFrame(hDlg, 166);
        DrawEmptyPictureFrame(hDlg, 167);
        return FALSE;
    }
    // The user papers are refreshed before the invalidation, so that the pictures, which are
    // rebuilt from the block when drawn, use the new sizes.
    if (pBlock->pUserLists) vRefreshUserPapers(pBlock->pUserLists->pUserPapers);
    vInvalidatePaperViewParts(hDlg, 166, pBlock);
    vInvalidatePictureFrame(hDlg, 166, pBlock);
    vInvalidateOutputPicture(hDlg, 167, pBlock);
    return TRUE;
}
