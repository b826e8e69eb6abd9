// The font page: the substitution table of the installed TrueType families,
// the printer-font choice of a line, the download format, restore defaults
// and apply into FontSubTbl.
#include "pages/font_page.h"

#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/resolve.h"
#include "rx/prsht.h"
#include "rx/winbase.h"
#include "rx/wingdi.h"
#include "settings/regpath.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"
#include "sheet/sheet.h"

namespace rxpi {

namespace {

// A row of the list box is "face, tab, printer font". Each part has at most 32 characters when
// read back, so the row buffers of twice this size have room to spare.
constexpr int kLineCch = 80;
// What the check 701 switches on and off. The check itself is left out, or it could not be set
// again, and so are 712 and 713, whose state depends on the renderer.
const WORD kTableControls[] = {702, 703, 704, 705, 706, 707, 708, 710, 709};

FONTPAGECTX* Ctx(HWND h) { return pWindowContext<FONTPAGECTX>(h); }

void Enable(HWND h, int id, bool on)
{
    if (HWND c = GetDlgItem(h, id))
        EnableWindow(c, on ? TRUE : FALSE);
}

LRESULT List(HWND h, UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendDlgItemMessageW(h, 705, msg, w, l); }

// Gets the list box as its parameter and adds the face to it. It returns 1 in every case, because
// 0 would end the enumeration at the first font passed over. Faces starting with '@' are the
// variants for vertical text.
int CALLBACK CollectFamily(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM l)
{
    HWND list = reinterpret_cast<HWND>(l);
    if (!(type & TRUETYPE_FONTTYPE) || lf->lfFaceName[0] == u'@' || lf->lfFaceName[0] == 0)
        return 1;
    // One place longer than the face name and zeroed, so the copy is terminated even when the name
    // fills its field.
    WCHAR face[LF_FACESIZE + 1] = {};
    for (int i = 0; i < LF_FACESIZE && lf->lfFaceName[i] != 0; ++i)
        face[i] = lf->lfFaceName[i];
    // Each family once.
    if (SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(face)) < 0)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face));
    return 1;
}

// A 32-character field as a terminated text.
void Field(LPWSTR out, const WCHAR* in)
{
    // A name of exactly 32 characters has no terminator in its field, hence the bound. out needs
    // 33 places.
    int i = 0;
    for (; i < 32 && in[i] != 0; ++i)
        out[i] = in[i];
    out[i] = 0;
}

// Splits a line at its tab.
void SplitLine(LPCWSTR line, LPWSTR face, LPWSTR font)
{
    // Both outputs need 33 places. The rest of an overlong face is skipped up to the tab, so that
    // it does not run into the font; a line without a tab gives an empty font.
    int i = 0, k = 0;
    for (; line[i] != 0 && line[i] != u'\t' && k < 32; ++i)
        face[k++] = line[i];
    face[k] = 0;
    while (line[i] != 0 && line[i] != u'\t')
        ++i;
    k = 0;
    if (line[i] == u'\t')
        for (++i; line[i] != 0 && k < 32; ++i)
            font[k++] = line[i];
    font[k] = 0;
}

void SelectRow(HWND h, UIPARAMBLOCK* b, bool on)
{
    FONTSUBSTLIST* l = pGetFontSubstList(b);
    // Row -1 takes the selection away, which is how the table looks while it is off.
    List(h, LB_SETCURSEL, on && l != nullptr ? l->wIndex : static_cast<WPARAM>(-1));
}

void FillFormats(HWND h, UIPARAMBLOCK* b)
{
    HWND c = GetDlgItem(h, 713);
    OPTIONLIST* l = b->lpDLFontFormat;
    if (c == nullptr || l == nullptr)
        return;
    SendMessageW(c, CB_RESETCONTENT, 0, 0);
    OPTIONRECORD* r = pOptionRecords(l);
    for (SHORT i = 0; i < l->sCount; ++i) {
        r[i].sIndex = i;
        r[i].sState = 1;
        SendMessageW(c, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(r[i].szName));
        // The position i fits the entry just added, because CB_INSERTSTRING with -1 appends and
        // does not sort.
        SendMessageW(c, CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(r[i].sValue));
    }
}

BOOL InitPage(HWND h, LPARAM lParam)
{
    // The address of the caller's block pointer is kept as well as the block, since Apply hands it
    // to vReportApplyResult.
    UIPARAMBLOCK** field = ppBlockFieldOfPageInit(lParam);
    UIPARAMBLOCK* b = field != nullptr ? *field : nullptr;
    if (b == nullptr)
        return TRUE;
    FONTPAGECTX* c = pCreateWindowContext<FONTPAGECTX>(h);
    if (c == nullptr)
        return TRUE;
    c->page.pBlock = b;
    c->page.ppBlockField = field;
    c->hPage = h;
    vSetRestrictedHostFlag(h, b);
    // Must come before vApplyFontCheck, which reads the button and makes its state the current
    // value.
    CheckDlgButton(h, 701, b->FontUseFlg.sApplied == 1 ? BST_CHECKED : BST_UNCHECKED);
    vApplyFontCheck(h, b);
    FillFormats(h, b);
    // Fills and selects the first row. The next two calls read the selected row, so they have to
    // follow.
    vFillFontTable(h, b, 1);
    vFillPrinterFontList(h);
    vShowSelectedFontLine(h, b);
    vUpdateFontPage(h, b);
    // Comes last, as vUpdateFontPage enables controls again. PSN_SETACTIVE skips that update for
    // the same reason.
    if (b->dwChangePermission == 0)
        for (int id = 701; id <= 713; ++id)
            Enable(h, id, false);
    return TRUE;
}

// Puts the chosen printer font into the selected row of the list box. The pairs in the block stay
// as they are until iStoreFontTable reads the rows on apply.
void ChoosePrinterFont(HWND h, UIPARAMBLOCK* b)
{
    const LRESULT row = List(h, LB_GETCURSEL);
    const LRESULT sel = SendDlgItemMessageW(h, 709, CB_GETCURSEL, 0, 0);
    if (row < 0 || sel < 0)
        return;
    WCHAR face[33] = {}, font[kLineCch] = {}, line[kLineCch * 2] = {};
    GetDlgItemTextW(h, 710, face, 33);
    SendDlgItemMessageW(h, 709, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(font));
    RxFormatW(line, kLineCch * 2, u"%s\t%s", face, font);
    // A list box cannot change the text of a row, so the row is deleted and inserted again at its
    // place. That loses the selection, which is set anew below.
    List(h, LB_DELETESTRING, static_cast<WPARAM>(row));
    List(h, LB_INSERTSTRING, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(line));
    List(h, LB_SETCURSEL, static_cast<WPARAM>(row));
    // Kept in step, since SelectRow goes back to this row whenever the page is updated.
    if (FONTSUBSTLIST* l = pGetFontSubstList(b))
        l->wIndex = static_cast<WORD>(row);
    NotifySheetChanged(h);
}

void DownloadFormat(HWND h, UIPARAMBLOCK* b)
{
    OPTIONLIST* l = b->lpDLFontFormat;
    if (l == nullptr)
        return;
    // The option whose name the selected entry shows.
    const WORD i = ComboSelectionOptionIndex(GetDlgItem(h, 713), l);
    // Covers both an entry without an option (0xFFFF) and an index past the records read below.
    if (i == 0xFFFF || i >= static_cast<WORD>(l->sCount))
        return;
    l->sCurrentIndex = static_cast<SHORT>(i);
    l->sCurrent = pOptionRecords(l)[i].sValue;
    vUpdateFontPage(h, b);
    NotifySheetChanged(h);
}

// Brings the defaults into the controls and the current values. The applied values and the stored
// pairs change when the page is applied.
void RestoreDefaults(HWND h, UIPARAMBLOCK* b)
{
    CheckDlgButton(h, 701, b->FontUseFlg.sDefault == 1 ? BST_CHECKED : BST_UNCHECKED);
    vApplyFontCheck(h, b);
    if (OPTIONLIST* l = b->lpDLFontFormat) {
        l->sCurrent = l->sDefault;
        // The index follows the default value; if no option has that value, the old index stays.
        for (SHORT i = 0; i < l->sCount; ++i)
            if (pOptionRecords(l)[i].sValue == l->sDefault)
                l->sCurrentIndex = i;
    }
    // Mode 0 builds the rows from the default table instead of the stored pairs. Refilling also
    // moves the selection to the first row, so the controls for the selected line are set again
    // after it.
    vFillFontTable(h, b, 0);
    vShowSelectedFontLine(h, b);
    vUpdateFontPage(h, b);
    NotifySheetChanged(h);
}

BOOL Command(HWND h, FONTPAGECTX* c, WPARAM wParam)
{
    UIPARAMBLOCK* b = c->page.pBlock;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case 701:
        vApplyFontCheck(h, b);
        NotifySheetChanged(h);
        return TRUE;
    case 705:
        if (code == LBN_SELCHANGE) {
            vShowSelectedFontLine(h, b);
            NotifySheetChanged(h);
        }
        return TRUE;
    case 709:
        if (code == CBN_SELCHANGE)
            ChoosePrinterFont(h, b);
        return TRUE;
    case 713:
        if (code == CBN_SELCHANGE)
            DownloadFormat(h, b);
        return TRUE;
    case 711: RestoreDefaults(h, b); return TRUE;
    default: return FALSE;
    }
}

// The order counts: the current values are made the applied ones, then the rows become pairs, then
// the lists are saved, and the result is reported last.
void Apply(HWND h, FONTPAGECTX* c)
{
    UIPARAMBLOCK* b = c->page.pBlock;
    b->FontUseFlg.sApplied = b->FontUseFlg.sCurrent;
    if (b->lpDLFontFormat != nullptr)
        b->lpDLFontFormat->sApplied = b->lpDLFontFormat->sCurrent;
    CommitCurrentValues(b);
    vCommitRecallScope(b);
    b->bApplied = 1;
    const int left = iStoreFontTable(h, b);
    // More lines have a printer font than the table has pairs. The rest is stored all the same,
    // and the person is told how many lines were left out.
    if (left > 0) {
        WCHAR text[256] = {};
        RxFormatW(text, 256, GetResourceString(31001), left);
        MessageBoxW(h, text, GetResourceString(31002), MB_OK | MB_ICONINFORMATION);
    }
    // After iStoreFontTable, because the table belongs to the user lists and its pairs are new
    // only from there on.
    vSaveUserListsOnApply(b, 2);
    vReportApplyResult(c->page.ppBlockField);
}

}  // namespace

// Gives the list only together with its pairs, so a caller that tests the answer for null may use
// pPairs at once.
FONTSUBSTLIST* pGetFontSubstList(UIPARAMBLOCK* b)
{
    FONTSUBSTLIST* l = b != nullptr && b->pUserLists != nullptr ? b->pUserLists->pFontSubst : nullptr;
    return l != nullptr && l->pPairs != nullptr ? l : nullptr;
}

// Mode 1 takes the printer fonts from the stored pairs, any other mode from the default table. The
// list box does two jobs: it first collects the family names, with doubles left out, and is then
// emptied and filled with the finished rows.
void vFillFontTable(HWND h, UIPARAMBLOCK* b, int mode)
{
    FONTSUBSTLIST* l = pGetFontSubstList(b);
    HWND list = GetDlgItem(h, 705);
    if (l == nullptr || list == nullptr)
        return;
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    // The screen's fonts; a memory DC of the screen where no screen DC is handed out.
    HDC dc = GetDC(nullptr);
    HDC mem = dc == nullptr ? CreateCompatibleDC(nullptr) : nullptr;
    EnumFontFamiliesW(dc != nullptr ? dc : mem, nullptr, CollectFamily, reinterpret_cast<LPARAM>(list));
    if (dc != nullptr)
        ReleaseDC(nullptr, dc);
    if (mem != nullptr)
        DeleteDC(mem);
    const int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    const FONTSUBSTPAIR* table = mode == 1 ? l->pPairs : pGetDefaultFontSubst();
    // The stored count is held to the size of the table, so a larger one does not lead past the
    // pairs.
    const int rows = mode == 1 ? (l->wCount <= kFontSubstPairs ? l->wCount : kFontSubstPairs) : iCountDefaultFontSubst();
    // Holds the rows while the list box is emptied. It is freed below, so a way out added in
    // between has to free it too.
    std::u16string* lines = new std::u16string[n > 0 ? n : 1];
    for (int i = 0; i < n; ++i) {
        WCHAR face[LF_FACESIZE + 1] = {};
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(face));
        WCHAR font[33] = {};
        // The text for "no printer font" stands in the row unless a pair names the face.
        // iStoreFontTable recognises it by comparing with the same text.
        pAppendBounded(font, GetResourceString(31000), 33);
        for (int r = 0; table != nullptr && r < rows; ++r) {
            WCHAR tt[33];
            Field(tt, table[r].szTrueType);
            if (lstrcmpW(tt, face) == 0) {
                Field(font, table[r].szDevice);
                break;
            }
        }
        WCHAR line[kLineCch * 2] = {};
        RxFormatW(line, kLineCch * 2, u"%s\t%s", face, font);
        lines[i] = line;
    }
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    RECT rc{};
    GetClientRect(list, &rc);
    const int width = rc.right - rc.left;
    // Tab stops are given in dialog units, and one unit is a quarter of the average character
    // width.
    const int unit = LOWORD(GetDialogBaseUnits()) / 4;
    // The font column starts a little right of the middle: a list 400 pixels wide with a base
    // width of 8 gives a unit of 2 and a stop at 200 / 2 + 20 = 120.
    INT tab = (width / 2) / (unit > 0 ? unit : 1) + width / 20;
    SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
    for (int i = 0; i < n; ++i)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lines[i].c_str()));
    delete[] lines;
    SendMessageW(list, LB_SETCURSEL, 0, 0);
}

void vFillPrinterFontList(HWND h)
{
    HWND c = GetDlgItem(h, 709);
    if (c == nullptr)
        return;
    SendMessageW(c, CB_RESETCONTENT, 0, 0);
    // The text for no font is entry 0, and row r of the default table is entry r + 1.
    // vShowSelectedFontLine counts on this order, so the combo box must not sort.
    SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GetResourceString(31000)));
    const FONTSUBSTPAIR* t = pGetDefaultFontSubst();
    for (int r = 0, n = iCountDefaultFontSubst(); t != nullptr && r < n; ++r) {
        WCHAR font[33];
        Field(font, t[r].szDevice);
        SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(font));
    }
    const LRESULT row = List(h, LB_GETCURSEL);
    // Cleared first, so a font that is not among the entries leaves the box without a choice.
    SendMessageW(c, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    if (row >= 0) {
        WCHAR line[kLineCch * 2] = {}, face[33], font[33];
        List(h, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(line));
        SplitLine(line, face, font);
        const LRESULT k = SendMessageW(c, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(font));
        if (k >= 0)
            SendMessageW(c, CB_SETCURSEL, static_cast<WPARAM>(k), 0);
    }
}

// Brings the selected row into the controls 710 and 709 and remembers the row. Without a selection
// nothing changes, so the last line stays on show.
void vShowSelectedFontLine(HWND h, UIPARAMBLOCK* b)
{
    FONTSUBSTLIST* l = pGetFontSubstList(b);
    const LRESULT row = List(h, LB_GETCURSEL);
    if (l == nullptr || row < 0)
        return;
    WCHAR line[kLineCch * 2] = {}, face[33], font[33];
    List(h, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(line));
    SplitLine(line, face, font);
    SetDlgItemTextW(h, 710, face);
    // Entry 0 also stands for a font that the default table does not have. It ends the loop too:
    // the first match makes it nonzero, for instance 3 for row 2.
    int entry = 0;
    const FONTSUBSTPAIR* t = pGetDefaultFontSubst();
    for (int r = 0, n = iCountDefaultFontSubst(); t != nullptr && r < n && entry == 0; ++r) {
        WCHAR dev[33];
        Field(dev, t[r].szDevice);
        if (lstrcmpW(dev, font) == 0)
            entry = r + 1;
    }
    SendDlgItemMessageW(h, 709, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    // A switched-off table loses its selection; this index lets SelectRow bring it back.
    l->wIndex = static_cast<WORD>(row);
}

// Takes the state from the button into the block, the opposite way to vUpdateFontPage. Without a
// substitution list neither the controls nor the current value are touched.
void vApplyFontCheck(HWND h, UIPARAMBLOCK* b)
{
    if (pGetFontSubstList(b) == nullptr)
        return;
    const bool on = IsDlgButtonChecked(h, 701) == BST_CHECKED;
    for (WORD id : kTableControls)
        Enable(h, id, on);
    b->FontUseFlg.sCurrent = on ? 1 : 0;
    SelectRow(h, b, on);
}

// Makes the controls show what the block holds. It runs after the page is filled, after changes of
// the format and whenever the page becomes active, since settings it depends on may have changed
// meanwhile.
void vUpdateFontPage(HWND h, UIPARAMBLOCK* b)
{
    if (h == nullptr || b == nullptr)
        return;
    // The download format shows its value whatever the graphics mode: it
    // stays a setting of the job while the substitution table is off.
    if (b->lpDLFontFormat != nullptr)
        SendDlgItemMessageW(h, 713, CB_SETCURSEL, ComboIndexOfValue(b->lpDLFontFormat, b->lpDLFontFormat->sCurrent),
                            0);
    // The download format reaches the PCL XL renderer's vector output
    // only: raster output draws text as graphics, and the PCL 5e renderer
    // downloads bitmaps.
    const bool format = bPclXlVectorOutput(b) != FALSE;
    Enable(h, 712, format);
    Enable(h, 713, format);
    // With this mode the table is shown as off, but FontUseFlg keeps its current value. Once the
    // mode changes, the lines below bring the check and the row back. 712 and 713 keep the state
    // set above.
    if (b->lpGraphicsMode != nullptr && b->lpGraphicsMode->sCurrent == 1) {
        for (int id = 701; id <= 708; ++id)
            Enable(h, id, false);
        Enable(h, 710, false);
        Enable(h, 709, false);
        CheckDlgButton(h, 701, BST_UNCHECKED);
        List(h, LB_SETCURSEL, static_cast<WPARAM>(-1));
        return;
    }
    const bool on = b->FontUseFlg.sCurrent == 1;
    Enable(h, 701, true);
    for (WORD id : kTableControls)
        Enable(h, id, on);
    SelectRow(h, b, on);
    CheckDlgButton(h, 701, on ? BST_CHECKED : BST_UNCHECKED);
}

// Turns the rows of the list box back into pairs and returns how many found no place. Rows without
// a printer font are not stored; vFillFontTable gives their faces the text for no font again.
int iStoreFontTable(HWND h, UIPARAMBLOCK* b)
{
    FONTSUBSTLIST* l = pGetFontSubstList(b);
    if (l == nullptr || GetDlgItem(h, 705) == nullptr)
        return 0;
    // All pairs are cleared, not just those in use, so a shorter table leaves no old rows behind
    // its end.
    std::memset(l->pPairs, 0, sizeof(FONTSUBSTPAIR) * kFontSubstPairs);
    const LPCWSTR none = GetResourceString(31000);
    int stored = 0, left = 0;
    for (int i = 0, n = static_cast<int>(List(h, LB_GETCOUNT)); i < n; ++i) {
        WCHAR line[kLineCch * 2] = {}, face[33], font[33];
        List(h, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
        SplitLine(line, face, font);
        if (lstrcmpW(font, none) == 0 || font[0] == 0)
            continue;
        // Goes on counting when the table is full: three more lines with a font than there are
        // pairs give 3.
        if (stored >= kFontSubstPairs) {
            ++left;
            continue;
        }
        std::memcpy(l->pPairs[stored].szTrueType, face, sizeof(l->pPairs[stored].szTrueType));
        std::memcpy(l->pPairs[stored].szDevice, font, sizeof(l->pPairs[stored].szDevice));
        ++stored;
    }
    l->wCount = static_cast<WORD>(stored);
    return left;
}

INT_PTR CALLBACK FontPageProc(HWND hPage, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG)
        return InitPage(hPage, lParam);
    // The context is created by InitPage, so messages before it, or after a failed start, are left
    // to the default handling.
    FONTPAGECTX* c = Ctx(hPage);
    if (c == nullptr || c->page.pBlock == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->page.pBlock;
    switch (uMsg) {
    case WM_COMMAND: return Command(hPage, c, wParam);
    case WM_NOTIFY: {
        const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        switch (nm->code) {
        case static_cast<UINT>(PSN_HELP): return bHandleHelp(hPage, b, uMsg, wParam, lParam, kFontHelpContext);
        case static_cast<UINT>(PSN_SETACTIVE):
            // Without permission to change, InitPage has disabled the controls, and the update
            // would enable some of them again.
            if (b->dwChangePermission != 0)
                vUpdateFontPage(hPage, b);
            // A property page gives its answer in DWLP_MSGRESULT, and TRUE says that it is there.
            // Here 0 accepts the activation.
            SetWindowLongPtrW(hPage, DWLP_MSGRESULT, 0);
            return TRUE;
        case static_cast<UINT>(PSN_APPLY):
            Apply(hPage, c);
            // 0 is PSNRET_NOERROR: the sheet may go on with applying.
            SetWindowLongPtrW(hPage, DWLP_MSGRESULT, 0);
            return TRUE;
        case static_cast<UINT>(PSN_KILLACTIVE):
        case static_cast<UINT>(PSN_RESET): SetWindowLongPtrW(hPage, DWLP_MSGRESULT, 0); return TRUE;
        default: return FALSE;
        }
    }
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hPage, b, uMsg, wParam, lParam, kFontHelpContext);
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Nothing is drawn into control 714; its request to be drawn is the moment to show a
        // waiting notice, when the page is coming up on the screen.
        if (dis->CtlID != 714)
            return FALSE;
        vShowPendingConflictNotice(hPage, b);
        return TRUE;
    }
    // The block belongs to the caller and is not released here.
    case WM_DESTROY: vFreeWindowContext(hPage); return TRUE;
    default: return FALSE;
    }
}

}  // namespace rxpi
