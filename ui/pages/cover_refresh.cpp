// Page 200: the refresh handler, the update and its fillers, the list view
// (columns, icons, rows and their owner drawing) and the chapter pages.
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "pages/cover_page.h"
#include "pages/inputcheck.h"
#include "pages/pagecalc.h"
#include "pages/pagelist_ops.h"
#include "rx/commctrl.h"
#include "rx/winbase.h"
#include "settings/features.h"
#include "settings/pagelist.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

namespace rxpi {

namespace {

// Moves page 200 between its parameter block and its controls. A changed control goes to
// CoverPageRefreshItem, which sets one bit in the block's redraw word and calls CoverPageUpdate;
// that function clears each set bit it knows and refreshes the controls behind it. The list view
// is filled by vFillPageSettingsList, with the document in row 0 and entry n in row n + 1, and
// vDrawPageListRow later reads the texts back from the control to paint them. Chapter pages travel
// between edit 315 and slot 2 of pagenumStr, and are stored only after every check has passed.
COVERPAGECTX* Ctx(HWND h) { return pWindowContext<COVERPAGECTX>(h); }
// Gives null for a window without a context, so the refresh and update functions can return early
// instead of reading through it.
UIPARAMBLOCK* BlockOf(HWND h)
{
    COVERPAGECTX* c = Ctx(h);
    return c != nullptr ? c->page.pBlock : nullptr;
}

// The options must be in the combo before the current value can be selected. The selection goes by
// value, l->sCurrent, not by position in the combo. A null list leaves the combo untouched.
void Fill(HWND hPage, UIPARAMBLOCK* b, OPTIONLIST* l, WORD id)
{
    if (l == nullptr)
        return;
    FILLSPEC fill{id, false, nullptr, nullptr, nullptr, nullptr};
    wFillOptionCombo(hPage, b, l, fill);
    vSelectComboValue(hPage, id, l, l->sCurrent);
}

// The cover tray list while the covers are off: the list is not active, so
// the rules that tie a tray to the installed paper-source unit pass it by;
// it still lists only the trays the printer has, as it does with a cover on.
void InstalledTraysOnly(UIPARAMBLOCK* b, WORD wControl, OPTIONLIST*, WORD wIndex)
{
    // An enabled control needs no help here; the work below is only for the disabled case.
    if (IsControlEnabled(wControl) != 0)
        return;
    // The enabled flag is raised just for the one CheckPairRules call and then put back to 0.
    // Leaving it raised would make the tray list count as active while the covers are off.
    SetControlEnabled(wControl, 1);
    CheckPairRules(b, wControl, wIndex);
    SetControlEnabled(wControl, 0);
}

// The one cover tray list (212): both covers print from its tray. Where the
// page has no list of its own for the back cover (214), the back cover's
// tray follows it, with the media of that tray.
void FillCoverTray(HWND hPage, UIPARAMBLOCK* b)
{
    if (b->lpFrontCoverTray == nullptr)
        return;
    FILLSPEC fill{212, false, InstalledTraysOnly, nullptr, nullptr, nullptr};
    wFillOptionCombo(hPage, b, b->lpFrontCoverTray, fill);
    vSelectComboValue(hPage, 212, b->lpFrontCoverTray, b->lpFrontCoverTray->sCurrent);
    // Comes last so that the back cover copies the front tray as it stands after the fill.
    vBackCoverFollowsCoverTray(hPage, b);
}

void Check(HWND hPage, int id, bool on) { CheckDlgButton(hPage, id, on ? BST_CHECKED : BST_UNCHECKED); }

std::u16string Str(UINT id)
{
    LPCWSTR p = GetResourceString(id);
    return p != nullptr ? std::u16string(p) : std::u16string();
}

// Turns an item id and a value into display text. A value without text becomes an empty string, so
// a list cell stays blank rather than receiving a null pointer.
std::u16string ValueText(WORD item, SHORT v)
{
    LPCWSTR p = GetItemValueText(static_cast<SHORT>(item), v);
    return p != nullptr ? std::u16string(p) : std::u16string();
}

// Print types 2 and 3 count as two-sided. A missing list is taken as 0, which is one-sided.
bool DocTwoSided(UIPARAMBLOCK* b)
{
    const SHORT t = b->lpPRNType != nullptr ? b->lpPRNType->sCurrent : 0;
    return t == 2 || t == 3;
}

// The sheet count is the first two bytes of abZero. It is copied out with memcpy because a byte
// array need not be aligned for a WORD.
WORD SheetCount(const PAGERECORD& e)
{
    WORD w = 0;
    std::memcpy(&w, e.abZero, sizeof w);
    return w;
}

}  // namespace

// A page that has combo 214 keeps its own back cover tray. A null hPage skips that test, so the
// tray then follows 212 whatever the page holds.
void vBackCoverFollowsCoverTray(HWND hPage, UIPARAMBLOCK* b)
{
    if (b == nullptr || b->lpFrontCoverTray == nullptr || b->lpBackCoverTray == nullptr ||
        (hPage != nullptr && GetDlgItem(hPage, 214) != nullptr))
        return;
    // With equal trays nothing is reloaded, which leaves the back cover's media as it was.
    if (b->lpBackCoverTray->sCurrent == b->lpFrontCoverTray->sCurrent)
        return;
    // Value and index change together, and the media is loaded after them because it belongs to
    // the new tray.
    b->lpBackCoverTray->sCurrent = b->lpFrontCoverTray->sCurrent;
    b->lpBackCoverTray->sCurrentIndex = b->lpFrontCoverTray->sCurrentIndex;
    vLoadTrayMediaBackCover(b, b->lpBackCoverTray->sCurrent);
}

// ---- refresh and update -------------------------------------------------------------------------------

INT CoverPageRefreshItem(HWND hPage, WORD wControl, WORD)
{
    UIPARAMBLOCK* b = BlockOf(hPage);
    if (b == nullptr)
        return 0;
    // The word is overwritten, not added to, so bits still pending from earlier are dropped and
    // one call refreshes one group. An id not listed below leaves the word at 0 and returns 0
    // without an update.
    DWORD* w = pRedrawWord(b, REDRAW_COVER);
    *w = 0;
    DWORD bit = 0;
    // Radio buttons of a pair share a bit, since choosing one changes the other: 202 and 203 both
    // give 0x2, and the update then sets both buttons.
    switch (wControl) {
    case 163: case 164: bit = 0x80000; break;
    case 201: bit = 0x1; break;
    case 202: case 203: bit = 0x2; break;
    case 205: bit = 0x4; break;
    case 206: case 207: bit = 0x8; break;
    case 212: bit = 0x2000; break;
    case 214: bit = 0x4000; break;
    case 215: bit = 0x1000; break;
    case 247: bit = 0x40000; break;
    case 314: bit = 0x100000; break;
    default: return 0;
    }
    *w = bit;
    CoverPageUpdate(hPage);
    return 1;
}

void CoverPageUpdate(HWND hPage)
{
    UIPARAMBLOCK* b = BlockOf(hPage);
    if (b == nullptr)
        return;
    BindItemsToState(b);
    DWORD* w = pRedrawWord(b, REDRAW_COVER);
    // Tests a bit and clears it before the work is done, so each request is served once. With the
    // word at 0x3, box 201 and the pair 202/203 are refreshed and the word ends at 0.
    auto take = [&](DWORD bit) {
        const bool set = (*w & bit) != 0;
        *w &= ~bit;
        return set;
    };
    if (take(0x1))
        Check(hPage, 201, b->Front_Check.sCurrent == 1);
    if (take(0x2)) {
        // Value 2 means a blank cover. Any other value, or a missing list, shows as printed, so
        // exactly one button of the pair is checked.
        const bool blank = b->lpFrontCover != nullptr && b->lpFrontCover->sCurrent == 2;
        Check(hPage, 202, blank);
        Check(hPage, 203, !blank);
    }
    if (take(0x4))
        Check(hPage, 205, b->Back_Check.sCurrent == 1);
    if (take(0x8)) {
        const bool blank = b->lpBackCover != nullptr && b->lpBackCover->sCurrent == 2;
        Check(hPage, 206, blank);
        Check(hPage, 207, !blank);
    }
    if (take(0x10))
        Fill(hPage, b, b->lpCoverSource, 210);
    if (take(0x2000))
        FillCoverTray(hPage, b);
    if (take(0x4000))
        Fill(hPage, b, b->lpBackCoverTray, 214);
    if (take(0x1000))
        Check(hPage, 215, b->InterSheet_Check.sCurrent == 1);
    // The user's list names must be in the option records before the combo is filled from them, or
    // it would show the old names.
    if (take(0x40000)) {
        bFillPageListNames(b);
        Fill(hPage, b, b->lpInterSheetList, 247);
    }
    if (take(0x10000)) {
        Check(hPage, 233, b->FrontCoverSheet_Check.sCurrent == 1);
        Fill(hPage, b, b->lpFrontPITray, 234);
        SetDlgItemInt(hPage, 262, static_cast<UINT>(b->FrontMaisu.sCurrent), FALSE);
    }
    if (take(0x20000)) {
        Check(hPage, 235, b->BackCoverSheet_Check.sCurrent == 1);
        Fill(hPage, b, b->lpBackPITray, 236);
        SetDlgItemInt(hPage, 266, static_cast<UINT>(b->BackMaisu.sCurrent), FALSE);
    }
    if (take(0x100000)) {
        Check(hPage, 314, b->Chapter_Check.sCurrent == 1);
        vShowChapterPages(hPage, b);
    }
    // A preview value other than 1 or 2 leaves both buttons as they are.
    if (take(0x80000)) {
        const SHORT v = b->lpPreviewView != nullptr ? b->lpPreviewView->sCurrent : 0;
        if (v == 1 || v == 2) {
            Check(hPage, 163, v == 1);
            Check(hPage, 164, v == 2);
        }
    }
    // A disabled count shows 1 whatever the block holds. This has to follow the blocks above,
    // which write the stored count into the same fields, and it changes the display only.
    if (IsControlEnabled(262) == 0)
        SetDlgItemInt(hPage, 262, 1, FALSE);
    if (IsControlEnabled(266) == 0)
        SetDlgItemInt(hPage, 266, 1, FALSE);
    // The arrows are redone on every update, whatever bits were set, because whether a move is
    // possible depends on the list and not on one control. The bits 0x400 and 0x800 are then
    // cleared, as no block above takes them.
    vSetMoveButtonImages(hPage, 253, 254);
    *w &= ~0xC00u;
}

// Shows the normal or the greyed bitmap for each button as the command is possible or not. The
// bitmaps belong to the page context and are swapped back and forth, so the image being replaced
// must not be deleted here.
void vSetMoveButtonImages(HWND hPage, WORD wUp, WORD wDown)
{
    COVERPAGECTX* c = Ctx(hPage);
    if (c == nullptr)
        return;
    UIPARAMBLOCK* b = c->page.pBlock;
    const bool up = bIsPageListCommandEnabled(hPage, b, wUp, kCoverPageId) == 1;
    const bool down = bIsPageListCommandEnabled(hPage, b, wDown, kCoverPageId) == 1;
    SendDlgItemMessageW(hPage, wUp, BM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(up ? c->hbmUp : c->hbmUpOff));
    SendDlgItemMessageW(hPage, wDown, BM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(down ? c->hbmDown : c->hbmDownOff));
}

// ---- the list names and the working list's tab texts --------------------------------------------------

BOOL bFillPageListNames(UIPARAMBLOCK* b)
{
    // FALSE means the option names were left alone: feature switch 2 is off, or the user lists are
    // not there.
    if (b == nullptr || b->lpInterSheetList == nullptr || lGetFeatureSwitch(2) == 0 || b->pUserLists == nullptr ||
        b->pUserLists->pInterSheet == nullptr || b->pUserLists->pInterSheet->pEntries == nullptr)
        return FALSE;
    OPTIONRECORD* r = pOptionRecords(b->lpInterSheetList);
    // Bounded by both the option count and the number of stored lists, since either may be the
    // smaller.
    for (int i = 0; i < b->lpInterSheetList->sCount && i < INTERSHEET_ENTRIES; ++i) {
        const INTERSHEETENTRY& e = b->pUserLists->pInterSheet->pEntries[i];
        if (e.szName[0] == 0)
            continue;   // an unnamed list keeps its default name
        // The zero fill also ends the string: the loop copies at most INTERSHEET_NAME_CCH - 1
        // characters and writes no terminator itself.
        std::memset(r[i].szName, 0, sizeof r[i].szName);
        for (int k = 0; k < INTERSHEET_NAME_CCH - 1 && e.szName[k] != 0; ++k)
            r[i].szName[k] = e.szName[k];
    }
    return TRUE;
}

// Takes over the list names by position, for as many lists as both blocks have, then sets the
// header of the current list and loads its entries. Names go into the option records only; the
// stored names in pUserLists are not written here.
BOOL bRecallPageLists(UIPARAMBLOCK* b, UIPARAMBLOCK* pRecalled)
{
    if (b == nullptr || pRecalled == nullptr || b->lpInterSheetList == nullptr || pRecalled->lpInterSheetList == nullptr)
        return FALSE;
    OPTIONRECORD* to = pOptionRecords(b->lpInterSheetList);
    const OPTIONRECORD* from = pOptionRecords(pRecalled->lpInterSheetList);
    for (int i = 0; i < b->lpInterSheetList->sCount && i < pRecalled->lpInterSheetList->sCount; ++i)
        std::memcpy(to[i].szName, from[i].szName, sizeof to[i].szName);
    INTERSHEETENTRY* e = pCurrentPageListEntry(b);
    if (e != nullptr && e->pTabSetting != nullptr)
        vSetPageListHeader(b, e->pTabSetting);
    return vLoadCurrentPageList(nullptr, b);
}

// Copies the tab text settings of the current list into the block; bStoreListTabSettings is the
// way back. An option list the block does not have is skipped, and FALSE means there is no current
// list or it has no tab text record.
BOOL bLoadListTabSettings(UIPARAMBLOCK* b)
{
    INTERSHEETENTRY* e = pCurrentPageListEntry(b);
    if (e == nullptr || e->pTabText == nullptr)
        return FALSE;
    const TABTEXTRECORD& t = *e->pTabText;
    if (b->lpTabTextOrient != nullptr)
        b->lpTabTextOrient->sCurrent = t.sTabTextOrient;
    if (b->lpTabTextAlign != nullptr)
        b->lpTabTextAlign->sCurrent = t.sTabTextAlign;
    std::memcpy(b->TabTextFontName, t.szTabTextFontName, sizeof b->TabTextFontName);
    // Ends the name even when the record fills the whole field without a terminator.
    b->TabTextFontName[31] = 0;
    if (b->lpTabTextFontStyle != nullptr)
        b->lpTabTextFontStyle->sCurrent = t.sTabTextFontStyle;
    b->TabTextFontSize.sCurrent = t.sTabTextFontSize;
    return TRUE;
}

// Unlike loading, which skips a missing option list, storing writes 0 for it and so replaces what
// the record held.
BOOL bStoreListTabSettings(UIPARAMBLOCK* b)
{
    INTERSHEETENTRY* e = pCurrentPageListEntry(b);
    if (e == nullptr || e->pTabText == nullptr)
        return FALSE;
    TABTEXTRECORD& t = *e->pTabText;
    t.sTabTextOrient = b->lpTabTextOrient != nullptr ? b->lpTabTextOrient->sCurrent : 0;
    t.sTabTextAlign = b->lpTabTextAlign != nullptr ? b->lpTabTextAlign->sCurrent : 0;
    std::memcpy(t.szTabTextFontName, b->TabTextFontName, sizeof t.szTabTextFontName);
    t.sTabTextFontStyle = b->lpTabTextFontStyle != nullptr ? b->lpTabTextFontStyle->sCurrent : 0;
    t.sTabTextFontSize = b->TabTextFontSize.sCurrent;
    return TRUE;
}

// ---- the list view ------------------------------------------------------------------------------------

namespace {

// Picks an index from 0 to 14 into the image list. Row r shows entry r - 1, and there is no upper
// check, so a caller must pass a row that the list really has.
INT IconOf(UIPARAMBLOCK* b, int row)
{
    const bool two = DocTwoSided(b);
    if (row <= 0)
        return two ? 10 : 9;
    const PAGERECORD& e = b->InterSheetListData_Entries[row - 1];
    const bool tab = e.sPrnTabIndex == 1, text = e.szTabText[0] != 0;
    // Column 0 is a tab sheet without text, column 1 a tab sheet with text, column 2 any other
    // sheet.
    const int col = tab ? (text ? 1 : 0) : 2;
    // One line per sType. Type 1 on a tab sheet with text gives 8. Type 4 on an ordinary sheet
    // gives -1, which stands for the document's own icon, 10 or 9.
    static const int kIcons[7][3] = {{3, 6, 0}, {5, 8, 2}, {11, 12, 9}, {10, 10, 10},
                                     {11, 12, -1}, {13, 13, 13}, {4, 7, 1}};
    // Must come before the table lookup, which would otherwise read outside it.
    if (e.sType < 0 || e.sType > 6)
        return 0;
    // For these three types more than one sheet takes precedence over the tab columns: type 0 with
    // a count of 3 gives 14, tab or not.
    if ((e.sType == 0 || e.sType == 1 || e.sType == 6) && SheetCount(e) > 1)
        return 14;
    int icon = kIcons[e.sType][col];
    if (icon < 0)
        icon = two ? 10 : 9;
    return icon;
}

}  // namespace

// This and the next two functions open the file-local helpers to code outside the namespace, such
// as vFillPageSettingsList.
INT iPageListRowIcon(UIPARAMBLOCK* b, int row) { return IconOf(b, row); }
std::u16string sPageListText(UINT id) { return Str(id); }
std::u16string sPageListValueText(WORD item, SHORT v) { return ValueText(item, v); }

// Meant to run once per list view and before any rows go in: each call inserts the three columns
// again, while the images are guarded by hImages. The second and third cells of a row have no
// place until their columns exist.
void vInitPageListColumns(HWND hPage, UIPARAMBLOCK* b)
{
    HWND lv = GetDlgItem(hPage, 249);
    COVERPAGECTX* c = Ctx(hPage);
    if (lv == nullptr || b == nullptr)
        return;
    // The headers in the words of the sheet's labels (pages, print type,
    // paper source).
    static const UINT kHeads[3] = {28520, 28521, 28522};
    static const int kWidths[3] = {160, 77, 77};
    for (int i = 0; i < 3; ++i) {
        std::u16string t = Str(kHeads[i]);
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        col.cx = kWidths[i];
        col.pszText = t.data();
        col.iSubItem = i;
        SendMessageW(lv, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
    }
    if (c != nullptr && c->hImages == nullptr) {
        c->hImages = ImageList_Create(16, 16, ILC_MASK | ILC_COLOR24, 15, 0);
        HMODULE res = LoadResourceLibrary();
        // Icons are appended in id order, so icon 14000 + k lands at index k. IconOf depends on
        // this: its 14 must be icon 14014.
        for (int k = 0; k < 15; ++k) {
            HICON icon = static_cast<HICON>(
                hLoadImage(res, MAKEINTRESOURCEW(14000 + k), IMAGE_ICON, 16, 16, 0));
            // The image list keeps the icon itself: it lives as long as the page.
            ImageList_ReplaceIcon(c->hImages, -1, icon);
            c->ahIcons[k] = icon;
        }
        FreeResourceLibrary();
        SendMessageW(lv, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(c->hImages));
    }
}

void vDrawPageListRow(HWND hPage, UIPARAMBLOCK* b, const DRAWITEMSTRUCT* d)
{
    COVERPAGECTX* c = Ctx(hPage);
    // An itemID of -1 means there is no row to draw, as when an empty list gets the focus.
    if (d == nullptr || b == nullptr || d->itemID == static_cast<UINT>(-1))
        return;
    HWND lv = d->hwndItem;
    HDC dc = d->hDC;
    const int row = static_cast<int>(d->itemID);
    const bool selected = (d->itemState & ODS_SELECTED) != 0;
    // Entries in state 4 are drawn in grey. Row 0 has no entry, so both ends of the range are
    // tested before the array is read.
    const bool conflict = row > 0 && row - 1 < kMaxPageEntries && b->InterSheetListData_Entries[row - 1].wStat == 4;
    // Paired with RestoreDC at the end, which takes out the font and colours set here. A font made
    // below can be deleted only after that.
    const int saved = SaveDC(dc);
    // The rows take the list view's font (the page's).
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(lv, WM_GETFONT, 0, 0));
    if (font == nullptr)
        font = reinterpret_cast<HFONT>(SendMessageW(hPage, WM_GETFONT, 0, 0));
    HFONT made = nullptr;
    // The height is negative, asking for character height, and 36 is half of 72 for rounding. At
    // 96 dpi this is -(864 + 36) / 72, which gives -12.
    if (font == nullptr) {
        // The page's face at 9 points.
        made = CreateFontW(-(9 * GetDeviceCaps(dc, LOGPIXELSY) + 36) / 72, 0, 0, 0, FW_NORMAL, 0, 0, 0,
                           DEFAULT_CHARSET, 0, 0, 0, 0, u"ＭＳ Ｐゴシック");
        font = made;
    }
    if (font != nullptr)
        SelectObject(dc, font);
    HBRUSH brush = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : conflict ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    RECT bounds{}, label{};
    // LVM_GETITEMRECT reads the wanted part of the row from the left member, so it must be set
    // before the message is sent.
    bounds.left = LVIR_BOUNDS;
    SendMessageW(lv, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds));
    label.left = LVIR_LABEL;
    SendMessageW(lv, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&label));
    RECT client{};
    GetClientRect(lv, &client);
    // The label rectangle starts to the right of the icon. Widening it by the icon's 16 pixels
    // lets the background cover the icon area too.
    RECT first = label;
    first.left -= 16;
    FillRect(dc, &first, brush);
    if (c != nullptr && c->hImages != nullptr)
        ImageList_Draw(c->hImages, IconOf(b, row), dc, bounds.left + 3, bounds.top, ILD_TRANSPARENT);
    // One character more than the control is told about, so the text stays terminated even at full
    // length.
    WCHAR text[513] = {};
    LVITEMW it{};
    it.iSubItem = 0;
    it.pszText = text;
    it.cchTextMax = 512;
    SendMessageW(lv, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
    ExtTextOutW(dc, label.left + 3, label.top + 2, ETO_CLIPPED, &label, text,
                static_cast<UINT>(std::char_traits<char16_t>::length(text)), nullptr);
    int left = label.right;
    for (int s = 1; s <= 2; ++s) {
        const int width = static_cast<int>(SendMessageW(lv, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(s), 0));
        // The last cell runs to the edge of the client area, so the highlight leaves no gap there.
        // With the label ending at 160 and widths of 77, the cells are 160 to 237 and 237 to the
        // edge.
        RECT cell{left, label.top, s == 2 ? client.right : left + width, label.bottom};
        FillRect(dc, &cell, brush);
        WCHAR sub[513] = {};
        LVITEMW si{};
        si.iSubItem = s;
        si.pszText = sub;
        si.cchTextMax = 512;
        SendMessageW(lv, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&si));
        ExtTextOutW(dc, cell.left + 3, cell.top + 2, ETO_CLIPPED, &cell, sub,
                    static_cast<UINT>(std::char_traits<char16_t>::length(sub)), nullptr);
        left += width;
    }
    // Drawn after all fills, because DrawFocusRect inverts what is already there and a later fill
    // would wipe it out.
    if ((d->itemState & ODS_FOCUS) != 0) {
        RECT f{first.left, bounds.top, client.right, bounds.bottom};
        DrawFocusRect(dc, &f);
    }
    DeleteObject(brush);
    RestoreDC(dc, saved);
    if (made != nullptr)
        DeleteObject(made);
}

// ---- chapter pages ------------------------------------------------------------------------------------

void vShowChapterPages(HWND hPage, UIPARAMBLOCK* b)
{
    if (b == nullptr || GetDlgItem(hPage, 315) == nullptr)
        return;
    SHORT pages[PAGELIST_SLOT_PAGES] = {};
    int n = 0;
    if (!bGetPageListSlot(&b->pagenumStr, 2, &n, pages))
        return;
    // With no pages the text stays empty, which clears the edit. A slot that cannot be read leaves
    // the edit as it was.
    WCHAR text[151] = {};
    if (n > 0)
        cchFormatPageRanges(pages, n, text, 151);
    SetDlgItemTextW(hPage, 315, text);
}

// Compares text, not pages: another spelling of the same pages counts as a change.
BOOL bChapterPagesChanged(HWND hPage, UIPARAMBLOCK* b)
{
    if (b == nullptr || GetDlgItem(hPage, 315) == nullptr)
        return FALSE;
    SHORT pages[PAGELIST_SLOT_PAGES] = {};
    int n = 0;
    if (!bGetPageListSlot(&b->pagenumStr, 2, &n, pages))
        return FALSE;
    WCHAR typed[151] = {}, slot[151] = {};
    // An empty edit is reported as unchanged, even when the slot holds pages.
    if (GetDlgItemTextW(hPage, 315, typed, 151) == 0)
        return FALSE;
    if (n > 0)
        cchFormatPageRanges(pages, n, slot, 151);
    return std::u16string(typed) != std::u16string(slot);
}

void vClearChapterPages(HWND hPage, UIPARAMBLOCK* b)
{
    SetDlgItemTextW(hPage, 315, u"");
    if (b != nullptr)
        bClearPageListSlot(&b->pagenumStr, 2);
}

// The chapter pages are checked, stored and required only where the page
// has edit 315: without it a chapter list recalled from a setting file or a
// DEVMODE must survive leaving the page.
BOOL bValidateChapterPages(HWND hPage, UIPARAMBLOCK* b)
{
    if (b == nullptr || GetDlgItem(hPage, 315) == nullptr)
        return TRUE;
    WCHAR text[154] = {};
    GetDlgItemTextW(hPage, 315, text, 154);
    const int len = static_cast<int>(std::char_traits<char16_t>::length(text));
    auto refuse = [&](BYTE type, BYTE kind) {
        MessageBeep(MB_ICONEXCLAMATION);
        bShowInputErrorMessage(hPage, 20210, type, kind);
        vRefocusInvalidField(hPage, 315);
        return FALSE;
    };
    // Empty text skips the syntax check, since having no chapter pages is allowed here.
    // bCheckChapterPagesGiven is the one that asks for them.
    if (len > 0) {
        const BYTE problem = bPageTextProblem(text, len, cCheckPageNumberSyntax(text, len, 4));
        if (problem != 0)
            return refuse(problem, 3);
    }
    SHORT pages[PAGELIST_SLOT_PAGES] = {};
    const int n = cExpandEntryPages(text, pages, PAGELIST_SLOT_PAGES);
    // A negative count is a failed expansion, kept apart from 0, which means no pages were found.
    if (n < 0)
        return refuse(5, 2);
    // Text that yields no page is an error, while truly empty text goes on and clears the slot.
    if (n == 0 && len > 0)
        return refuse(1, 3);
    // Up to 14 repeated pages are gathered for the message; a single one is enough to refuse the
    // input.
    SHORT dups[14] = {};
    const int d = cCollectDuplicatePages(pages, n, dups, 14);
    if (d > 0) {
        MessageBeep(MB_ICONEXCLAMATION);
        bShowDuplicatePagesMessage(hPage, 20210, dups, d);
        vRefocusInvalidField(hPage, 315);
        return FALSE;
    }
    // Reached only when nothing was refused, so rejected input leaves the stored pages as they
    // were.
    if (n == 0)
        bClearPageListSlot(&b->pagenumStr, 2);
    else
        bSetPageListSlot(&b->pagenumStr, n, 2, pages);
    return TRUE;
}

BOOL bCheckChapterPagesGiven(HWND hPage, UIPARAMBLOCK* b)
{
    if (b == nullptr || GetDlgItem(hPage, 315) == nullptr)
        return TRUE;
    // Room for one character is enough, as the question is only whether the edit is empty.
    WCHAR text[2] = {};
    GetDlgItemTextW(hPage, 315, text, 2);
    if (b->Chapter_Check.sCurrent != 1 || text[0] != 0)
        return TRUE;
    const std::u16string msg = Str(29002);
    MessageBoxW(hPage, msg.c_str(), Str(20210).c_str(), MB_ICONEXCLAMATION);
    // The option is switched off before the refresh, which then shows the box unticked. The user
    // must tick it again to give pages.
    b->Chapter_Check.sCurrent = 0;
    CoverPageRefreshItem(hPage, 314, 0);
    SetFocus(GetDlgItem(hPage, 314));
    // A property sheet that sent PSN_KILLACTIVE takes a nonzero result as a request to keep this
    // page active.
    SetWindowLongPtrW(hPage, DWLP_MSGRESULT, 1);
    return FALSE;
}

}  // namespace rxpi

// The list view of the working list (declared with the per-page list computations).
void vFillPageSettingsList(HWND hPage, UIPARAMBLOCK* b)
{
    HWND lv = hPage != nullptr ? GetDlgItem(hPage, 249) : nullptr;
    if (lv == nullptr || b == nullptr)
        return;
    BindItemsToState(b);
    // Emptying the control also loses the selection, so a caller that needs it must read it first
    // and set it again.
    SendMessageW(lv, LVM_DELETEALLITEMS, 0, 0);
    auto add = [&](int row, const std::u16string& c0, const std::u16string& c1, const std::u16string& c2) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
        item.iItem = row;
        item.lParam = row;
        item.iImage = rxpi::iPageListRowIcon(b, row);
        item.pszText = const_cast<LPWSTR>(c0.c_str());
        // Inserting sets the first column only; the other two texts need a message each, and the
        // row must exist by then.
        SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        const std::u16string* sub[2] = {&c1, &c2};
        for (int s = 1; s <= 2; ++s) {
            LVITEMW si{};
            si.iSubItem = s;
            si.pszText = const_cast<LPWSTR>(sub[s - 1]->c_str());
            SendMessageW(lv, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&si));
        }
    };
    add(0, rxpi::sPageListText(28511), rxpi::sPageListValueText(176, b->lpPRNType != nullptr ? b->lpPRNType->sCurrent : 0),
        rxpi::sPageListValueText(120, b->lpMediaSource != nullptr ? b->lpMediaSource->sCurrent : 0));
    // Without a current list the view still shows the document row.
    if (pCurrentPageListEntry(b) == nullptr)
        return;
    for (int i = 0; i < b->InterSheetListData_PageListNum && i < rxpi::kMaxPageEntries; ++i) {
        const PAGERECORD& e = b->InterSheetListData_Entries[i];
        // The zeroed buffer ends the text even if the record's page field is full.
        WCHAR pages[22] = {};
        std::memcpy(pages, e.szPage, sizeof e.szPage);
        add(i + 1, pages, rxpi::sPageListValueText(2405, e.sType), rxpi::sPageListValueText(2407, e.sTray));
    }
}

// Turns the selected row into an entry index: row 1 gives 0. The document row and no selection
// both give -1, so a caller cannot tell them apart.
INT iGetSelectedPageEntry(HWND hPage, UIPARAMBLOCK*)
{
    HWND lv = hPage != nullptr ? GetDlgItem(hPage, 249) : nullptr;
    if (lv == nullptr)
        return -1;
    const int row = static_cast<int>(SendMessageW(lv, LVM_GETNEXTITEM, 0, LVNI_SELECTED));
    return row > 0 ? row - 1 : -1;
}

