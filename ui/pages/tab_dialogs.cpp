// The tab paper dialog (2720: tab paper size, tab count, margins, spacing,
// text position of the current per-page list) and the tab text font dialog
// (2450: orientation, alignment, face, style and size of the tab text).
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "pages/cover_page.h"
#include "pages/inputcheck.h"
#include "pages/pagecalc.h"
#include "pages/pagelist_ops.h"
#include "rx/commctrl.h"
#include "rx/winbase.h"
#include "setlib/previews.h"
#include "settings/papercat.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

namespace rxpi {

namespace {

// Runs two modal dialogs that edit tab paper settings in a shared parameter block. The tab paper
// dialog loads the current page-list entry into the block, edits it there, and on OK stores the
// block back into the entry, while Cancel loads the entry again. The tab font dialog edits the
// block directly and keeps a snapshot in its window context for Cancel. Both set bits in a redraw
// word to choose which controls are refilled, and both subclass their number edits, so the old
// procedures must be put back before the context is freed.
const WCHAR kDefaultFace[] = u"ＭＳ Ｐゴシック";

// A missing string becomes an empty one, so the c_str() passed to wsprintfW and MessageBoxW is
// never null.
std::u16string Str(UINT id)
{
    LPCWSTR p = GetResourceString(id);
    return p != nullptr ? std::u16string(p) : std::u16string();
}

// WM_CHAR codes for Ctrl+C, Backspace, Ctrl+V, Ctrl+X and Ctrl+Z. They skip the character filters,
// so pasted text is judged only by the later checks on focus loss and OK.
bool IsPassChar(WPARAM c) { return c == 3 || c == 8 || c == 22 || c == 24 || c == 26; }

// A list that does not exist reads as value 0.
SHORT Cur(const OPTIONLIST* l) { return l != nullptr ? l->sCurrent : 0; }

// Selects by value rather than by index, so it is enough for callers to set sCurrent before a
// refill.
void FillPlain(HWND hDlg, UIPARAMBLOCK* b, OPTIONLIST* l, WORD id)
{
    if (l == nullptr)
        return;
    FILLSPEC fill{id, false, nullptr, nullptr, nullptr, nullptr};
    wFillOptionCombo(hDlg, b, l, fill);
    vSelectComboValue(hDlg, id, l, l->sCurrent);
}

void SelChange(HWND hDlg, WORD id, OPTIONLIST* l)
{
    const WORD i = wSelectedComboOption(GetDlgItem(hDlg, id), l);
    // 0xFFFF means no selection; the list then keeps its old choice.
    if (l == nullptr || i == 0xFFFF || i >= l->sCount)
        return;
    // Index and value are stored together so that they describe the same record.
    l->sCurrentIndex = static_cast<SHORT>(i);
    l->sCurrent = pOptionRecords(l)[i].sValue;
}

// The cast restores the sign: "-5" comes back as 0xFFFFFFFB and becomes -5. Empty or non-numeric
// text gives 0, since the success flag is not passed on.
LONG ReadSigned(HWND hDlg, int id)
{
    BOOL ok = FALSE;
    return static_cast<LONG>(GetDlgItemInt(hDlg, id, &ok, TRUE));
}

// ---- dialog 2720 ----

struct TABSETTINGCTX {
    DIALOGCONTEXT dlg;
    // The edits' original window procedures, in kEdits order; the filter forwards to them and
    // DestroyTabSetting puts them back.
    WNDPROC apfnEdit[4];
    // Nonzero while OK checks the fields, which keeps the focus-loss check in the edit filter
    // quiet.
    BYTE bOkGuard;
    SHORT asMax[4], asMin[4];   // top, bottom, spacing, text position
};

// These four arrays, Field() and the context's arrays share one index: 0 top, 1 bottom, 2 spacing,
// 3 text position. Reordering one means reordering them all. Index 3 is the only field that
// accepts a minus sign.
constexpr WORD kEdits[4] = {2729, 2732, 2735, 2738};
constexpr WORD kSpins[4] = {2730, 2733, 2736, 2739};
constexpr WORD kRangeLabels[4] = {2744, 2745, 2746, 2747};
constexpr UINT kFieldNames[4] = {28571, 28572, 28573, 28574};

TABSETTINGCTX* TabCtx(HWND h) { return pWindowContext<TABSETTINGCTX>(h); }

// Any index other than 0 to 2 gives the text position, so a -1 from FieldOf has to be caught
// before calling this.
RANGEITEM* Field(UIPARAMBLOCK* b, int k)
{
    switch (k) {
    case 0: return &b->TabTopMargin;
    case 1: return &b->TabBottomMargin;
    case 2: return &b->TabIndexSpace;
    default: return &b->TabTextPosition;
    }
}

int FieldOf(WORD id)
{
    for (int k = 0; k < 4; ++k)
        if (kEdits[k] == id)
            return k;
    return -1;
}

// Takes the block's ranges, then refits the spacing maximum to the paper length, the margin maxima
// and the tab count. Run it again after the paper size or tab count changes, otherwise the labels,
// spins and clamping use the old spacing limit.
void ComputeRanges(HWND hDlg, TABSETTINGCTX* c)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    for (int k = 0; k < 4; ++k) {
        c->asMax[k] = Field(b, k)->sMax;
        c->asMin[k] = Field(b, k)->sMin;
    }
    LONG w = 0, l = 0;
    GetPaperSizeHundredthMm(Cur(b->lpTabPaperSize), &w, &l);
    // The length arrives in hundredths of a millimetre and is passed on in whole millimetres, so
    // 29700 becomes 297.
    c->asMax[2] = sFitTabSpacingMax(l / 100, c->asMax[0], c->asMax[1], c->asMax[2], Cur(b->lpTabIndexNum));
    const std::u16string format = Str(20162);
    for (int k = 0; k < 4; ++k) {
        WCHAR text[128] = {};
        wsprintfW(text, format.c_str(), c->asMin[k], c->asMax[k]);
        SetDlgItemTextW(hDlg, kRangeLabels[k], text);
        // The maximum goes in the low word and the minimum in the high word. The text position
        // spin is left out here and keeps the range given in InitTabSetting.
        if (k < 3)
            SendDlgItemMessageW(hDlg, kSpins[k], UDM_SETRANGE, 0, MAKELPARAM(c->asMax[k], c->asMin[k]));
    }
}

void ShowNumbers(HWND hDlg, UIPARAMBLOCK* b)
{
    // Only the text position is written as signed; an unsigned write would show -5 as 4294967291.
    for (int k = 0; k < 4; ++k)
        SetDlgItemInt(hDlg, kEdits[k], static_cast<UINT>(Field(b, k)->sCurrent), k == 3);
}

// Bit 1 refills the paper size combo and bit 2 the tab count combo, so 3 refills both. The word is
// cleared afterwards, so a second call does nothing until bits are set again.
void UpdateTabSetting(HWND hDlg, UIPARAMBLOCK* b)
{
    DWORD* w = pRedrawWord(b, REDRAW_TABSETTING);
    if (*w & 1)
        FillPlain(hDlg, b, b->lpTabPaperSize, 2724);
    if (*w & 2)
        FillPlain(hDlg, b, b->lpTabIndexNum, 2726);
    *w = 0;
}

// Mode 1 also returns paper size and tab count to their defaults; mode 2 keeps them, because it
// runs right after the user has picked one of them.
void ResetTabValues(HWND hDlg, TABSETTINGCTX* c, int iMode)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    for (int k = 0; k < 4; ++k)
        Field(b, k)->sCurrent = Field(b, k)->sDefault;
    if (iMode == 1) {
        if (b->lpTabPaperSize != nullptr)
            b->lpTabPaperSize->sCurrent = b->lpTabPaperSize->sDefault;
        if (b->lpTabIndexNum != nullptr)
            b->lpTabIndexNum->sCurrent = b->lpTabIndexNum->sDefault;
    }
    // The block already holds the defaults at this point, so the EN_CHANGE raised by these writes
    // finds equal values and stops. The ranges come last because they depend on the paper size and
    // tab count just settled.
    ShowNumbers(hDlg, b);
    *pRedrawWord(b, REDRAW_TABSETTING) = 3;
    UpdateTabSetting(hDlg, b);
    ComputeRanges(hDlg, c);
}

void RejectField(HWND hDlg, TABSETTINGCTX* c, int k)
{
    MessageBeep(MB_ICONWARNING);
    WCHAR text[512] = {};
    wsprintfW(text, Str(21014).c_str(), Str(kFieldNames[k]).c_str(), c->asMin[k], c->asMax[k]);
    MessageBoxW(hDlg, text, Str(21009).c_str(), MB_ICONEXCLAMATION);
    // Writing the default raises EN_CHANGE, which carries it on into the block.
    SetDlgItemInt(hDlg, kEdits[k], static_cast<UINT>(Field(c->dlg.pBlock, k)->sDefault), TRUE);
    vRefocusInvalidField(hDlg, kEdits[k]);
}

// The field passes when it holds digits (a leading "-" in the signed one);
// "-" and "-0" alone become the default.
BOOL CheckField(HWND hDlg, TABSETTINGCTX* c, int k)
{
    // Room for three characters and the terminator, matching the longest edit limit set in
    // InitTabSetting.
    WCHAR t[4] = {};
    GetDlgItemTextW(hDlg, kEdits[k], t, 4);
    const std::u16string s(t);
    if (k == 3 && (s == u"-" || s == u"-0")) {
        SetDlgItemInt(hDlg, kEdits[k], static_cast<UINT>(Field(c->dlg.pBlock, k)->sDefault), TRUE);
        return TRUE;
    }
    // Checks the form only; the range is enforced by the clamp in the EN_CHANGE handler. In the
    // signed field "-12" passes, while "1-2" fails at its second character. Empty text fails in
    // all four fields.
    bool ok = !s.empty();
    for (size_t i = 0; i < s.size() && ok; ++i)
        ok = (s[i] >= u'0' && s[i] <= u'9') || (k == 3 && i == 0 && s[i] == u'-' && s.size() > 1);
    if (!ok)
        RejectField(hDlg, c, k);
    return ok ? TRUE : FALSE;
}

// One procedure serves all four edits: the control id gives the index, and the index gives the
// rules and the saved procedure.
LRESULT CALLBACK TabNumberEditFilter(HWND hEdit, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hDlg = GetParent(hEdit);
    TABSETTINGCTX* c = TabCtx(hDlg);
    const int k = FieldOf(static_cast<WORD>(GetDlgCtrlID(hEdit)));
    WNDPROC old = c != nullptr && k >= 0 ? c->apfnEdit[k] : nullptr;
    if (c != nullptr && k >= 0 && msg == WM_KILLFOCUS) {
        const HWND to = reinterpret_cast<HWND>(wParam);
        // Focus moving to Cancel is let through unchecked, so a bad value can still be abandoned.
        // A null target, as when focus leaves for another program, is checked.
        if ((to == nullptr || GetDlgCtrlID(to) != IDCANCEL) && c->bOkGuard == 0 && !CheckField(hDlg, c, k))
            return 0;
    }
    if (c != nullptr && k >= 0 && msg == WM_CHAR && !IsPassChar(wParam)) {
        WCHAR t[4] = {};
        GetWindowTextW(hEdit, t, 4);
        const std::u16string s(t);
        // Asks the original procedure for the selection; the start is in the low word and the end
        // in the high word.
        const DWORD sel = static_cast<DWORD>(CallWindowProcW(old, hEdit, EM_GETSEL, 0, 0));
        const size_t caret = LOWORD(sel);
        const bool emptySel = LOWORD(sel) == HIWORD(sel);
        const WCHAR ch = static_cast<WCHAR>(wParam);
        // Works on the text before the key is applied. A minus passes only at the very start of
        // the text position. A zero is refused after a leading "0" or "-0", and in front of
        // existing text when nothing is selected, so "5" cannot become "05". Another digit is
        // refused right after a leading "0". A fully selected "0" can be typed over, because the
        // caret then counts as 0.
        bool refuse;
        if (ch == u'-')
            refuse = !(k == 3 && caret == 0);
        else if (ch < u'0' || ch > u'9')
            refuse = true;
        else if (ch == u'0')
            refuse = (caret == 1 && s.size() >= 1 && s[0] == u'0') || (caret == 2 && s.rfind(u"-0", 0) == 0) ||
                     (caret == 0 && emptySel && !s.empty());
        else
            refuse = caret == 1 && s.size() >= 1 && s[0] == u'0';
        // Returning without forwarding the message keeps the character out of the edit.
        if (refuse) {
            MessageBeep(10);
            return 0;
        }
    }
    return old != nullptr ? CallWindowProcW(old, hEdit, msg, wParam, lParam) : DefWindowProcW(hEdit, msg, wParam, lParam);
}

// The procedures go back first, because the filter can find them only through the context that is
// freed at the end.
void DestroyTabSetting(HWND hDlg, TABSETTINGCTX* c)
{
    for (int k = 0; k < 4; ++k)
        if (HWND h = GetDlgItem(hDlg, kEdits[k]); h != nullptr && c->apfnEdit[k] != nullptr)
            SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c->apfnEdit[k]));
    vFreeWindowContext(hDlg);
}

BOOL InitTabSetting(HWND hDlg, UIPARAMBLOCK* b)
{
    INTERSHEETENTRY* e = pCurrentPageListEntry(b);
    // Without a tab setting to edit, no context is created, and the dialog procedure then ignores
    // later messages.
    if (b == nullptr || e == nullptr || e->pTabSetting == nullptr)
        return FALSE;   // inert
    TABSETTINGCTX* c = pCreateWindowContext<TABSETTINGCTX>(hDlg);
    if (c == nullptr)
        return FALSE;
    c->dlg.hDlg = hDlg;
    c->dlg.pBlock = b;
    // Has to come before the ranges and numbers are read, since it puts this entry's values into
    // the block.
    vSetPageListHeader(b, e->pTabSetting);
    // Character limits: two for the spacing, three for the others, which leaves the text position
    // room for a minus and two digits.
    static const int kLimits[4] = {3, 3, 2, 3};
    for (int k = 0; k < 4; ++k) {
        if (HWND spin = GetDlgItem(hDlg, kSpins[k])) {
            SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(hDlg, kEdits[k])), 0);
            // For the text position this is the only range its spin gets; ComputeRanges later
            // resets the other three.
            SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(Field(b, k)->sMax, Field(b, k)->sMin));
        }
        SendDlgItemMessageW(hDlg, kEdits[k], EM_LIMITTEXT, static_cast<WPARAM>(kLimits[k]), 0);
    }
    *pRedrawWord(b, REDRAW_TABSETTING) = 3;
    UpdateTabSetting(hDlg, b);
    ComputeRanges(hDlg, c);
    ShowNumbers(hDlg, b);
    // Looks up the current sheet in the list so that its name can follow the caption text; with no
    // list or no match the caption stays without a name.
    const WORD pos = b->lpInterSheetList != nullptr ? ComboIndexOfValue(b->lpInterSheetList, Cur(b->lpInterSheetList))
                                                    : 0xFFFF;
    std::u16string caption = Str(20158);
    if (pos != 0xFFFF && pos < b->lpInterSheetList->sCount)
        caption += pOptionRecords(b->lpInterSheetList)[pos].szName;
    SetDlgItemTextW(hDlg, 2721, caption.c_str());
    // SetWindowLongPtrW returns the procedure it replaces, which is stored at the field's own
    // index for forwarding and for the restore.
    for (int k = 0; k < 4; ++k)
        if (HWND h = GetDlgItem(hDlg, kEdits[k]))
            c->apfnEdit[k] = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TabNumberEditFilter)));
    c->bOkGuard = 0;
    vInvalidateTabSettingPicture(hDlg, 2743, b);
    return TRUE;
}

BOOL TabSettingCommand(HWND hDlg, WPARAM wParam)
{
    TABSETTINGCTX* c = TabCtx(hDlg);
    if (c == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    INTERSHEETENTRY* e = pCurrentPageListEntry(b);
    switch (id) {
    case 2724:
    case 2726:
        // A new paper size or tab count puts the four numbers back to their defaults and
        // recomputes the ranges; mode 2 keeps the choice just made.
        if (code == CBN_SELCHANGE) {
            SelChange(hDlg, id, id == 2724 ? b->lpTabPaperSize : b->lpTabIndexNum);
            ResetTabValues(hDlg, c, 2);
            if (id == 2726)
                vInvalidateTabSettingPicture(hDlg, 2743, b);
        }
        return TRUE;
    case 2729: case 2732: case 2735: case 2738: {
        if (code != EN_CHANGE)
            return TRUE;
        const int k = FieldOf(id);
        LONG v = ReadSigned(hDlg, id);
        RANGEITEM* f = Field(b, k);
        // Stops the echo of the dialog's own writes, such as those from ShowNumbers, where the
        // edit only repeats what the block holds.
        if (v == f->sCurrent)
            return TRUE;
        const LONG typed = v;
        if (v < c->asMin[k])
            v = c->asMin[k];
        if (v > c->asMax[k])
            v = c->asMax[k];
        // Rewrites the edit only when clamping changed the number. With a maximum of 20, typing 25
        // writes back 20; leaving valid input alone keeps the caret in place during typing.
        if (v != typed) {
            SetDlgItemInt(hDlg, id, static_cast<UINT>(v), TRUE);
            SetFocus(GetDlgItem(hDlg, id));
            // Position 8 lies beyond the longest text, so the whole number is selected and the
            // next key replaces it.
            SendDlgItemMessageW(hDlg, id, EM_SETSEL, 0, 8);
        }
        f->sCurrent = static_cast<SHORT>(v);
        return TRUE;
    }
    case 2741:
        ResetTabValues(hDlg, c, 1);
        vInvalidateTabSettingPicture(hDlg, 2743, b);
        return TRUE;
    case 2752: WinHelpW(hDlg, b->szHelpPath, HELP_CONTEXT, 3109); return TRUE;
    case IDOK:
        if (e == nullptr || e->pTabSetting == nullptr)
            return TRUE;
        // A message box takes focus away from the edit, and without the guard that focus loss
        // would start a second check. Only zero or nonzero is tested.
        c->bOkGuard = 2;
        for (int k = 0; k < 4; ++k)
            if (!CheckField(hDlg, c, k)) {
                c->bOkGuard = 0;
                return TRUE;
            }
        c->bOkGuard = 0;
        // Reads the edits again, because CheckField may have replaced a lone "-" with the default.
        for (int k = 0; k < 4; ++k)
            Field(b, k)->sCurrent = static_cast<SHORT>(ReadSigned(hDlg, kEdits[k]));
        // Must follow the loop above: this is where the edited block values reach the page-list
        // entry.
        vGetPageListHeader(b, e->pTabSetting);
        DestroyTabSetting(hDlg, c);
        EndDialog(hDlg, IDOK);
        return TRUE;
    case IDCANCEL:
        if (e == nullptr || e->pTabSetting == nullptr)
            return TRUE;
        // The entry was not touched during editing, so loading it again discards the changes made
        // in the block.
        vSetPageListHeader(b, e->pTabSetting);
        DestroyTabSetting(hDlg, c);
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
    default: return TRUE;
    }
}

// ---- dialog 2450 ----

struct TABFONTCTX {
    DIALOGCONTEXT dlg;
    // The snapshot for Cancel: orientation, alignment, face, style and size as they stood once the
    // dialog was filled.
    SHORT sOrient, sAlign;
    WCHAR szFace[32];
    SHORT sStyle, sSize;
    BYTE bOkGuard;
    WNDPROC pfnSizeEdit;
};

TABFONTCTX* FontCtx(HWND h) { return pWindowContext<TABFONTCTX>(h); }

// Bits 0x01 orientation, 0x02 alignment, 0x04 face, 0x08 style and 0x10 size choose what is
// refreshed. With a null window it only clamps the size into its range and leaves the word as it
// is, so pending refreshes survive for a real dialog.
void UpdateTabFont(HWND hDlg, UIPARAMBLOCK* b)
{
    DWORD* w = pRedrawWord(b, REDRAW_TABFONT);
    if (hDlg != nullptr) {
        if (*w & 0x01)
            FillPlain(hDlg, b, b->lpTabTextOrient, 2453);
        if (*w & 0x02)
            FillPlain(hDlg, b, b->lpTabTextAlign, 2455);
        if (*w & 0x04) {
            HWND combo = GetDlgItem(hDlg, 2458);
            // CB_SELECTSTRING matches the beginning of an item, so a longer name starting with the
            // stored face can be chosen. If nothing matches, the default face is tried, then the
            // first entry.
            LRESULT pos = SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(b->TabTextFontName));
            if (pos == CB_ERR)
                pos = SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(kDefaultFace));
            if (pos == CB_ERR)
                pos = 0;
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(pos), 0);
            WCHAR face[256] = {};
            // Writes the selected item back, so the block names a face that is really in the list.
            // An empty list returns CB_ERR and leaves the stored name alone.
            if (SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(pos), reinterpret_cast<LPARAM>(face)) != CB_ERR) {
                std::memset(b->TabTextFontName, 0, sizeof b->TabTextFontName);
                // Copies 31 characters into a cleared buffer, which leaves the terminator at index
                // 31.
                std::memcpy(b->TabTextFontName, face, 31 * sizeof(WCHAR));
            }
        }
        if (*w & 0x08)
            FillPlain(hDlg, b, b->lpTabTextFontStyle, 2460);
    }
    if ((*w & 0x10) != 0 || hDlg == nullptr) {
        RANGEITEM& s = b->TabTextFontSize;
        if (s.sCurrent > s.sMax)
            s.sCurrent = s.sMax;
        if (s.sCurrent < s.sMin)
            s.sCurrent = s.sMin;
        if (hDlg != nullptr)
            SetDlgItemInt(hDlg, 2462, static_cast<UINT>(s.sCurrent), FALSE);
    }
    if (hDlg != nullptr)
        *w = 0;
}

// Accepts one or two digits within the size range. Anything else brings a message, a replacement
// value and the focus back in the edit.
BOOL CheckTabFontSize(HWND hDlg, UIPARAMBLOCK* b)
{
    WCHAR t[4] = {};
    GetDlgItemTextW(hDlg, 2462, t, 4);
    const std::u16string s(t);
    bool ok = !s.empty() && s.size() <= 2;
    for (WCHAR ch : s)
        ok = ok && ch >= u'0' && ch <= u'9';
    const LONG v = ReadSigned(hDlg, 2462);
    const RANGEITEM& r = b->TabTextFontSize;
    ok = ok && v >= r.sMin && v <= r.sMax;
    if (ok)
        return TRUE;
    WCHAR text[512] = {};
    wsprintfW(text, Str(21014).c_str(), Str(28504).c_str(), r.sMin, r.sMax);
    MessageBoxW(hDlg, text, Str(28550).c_str(), MB_ICONEXCLAMATION);
    // Too large becomes the maximum, anything else the minimum. With a range of 6 to 40, 55 turns
    // into 40, while 3 or an empty edit, which reads as 0, turns into 6.
    SetDlgItemInt(hDlg, 2462, static_cast<UINT>(v >= r.sMin && v > r.sMax ? r.sMax : r.sMin), FALSE);
    vRefocusInvalidField(hDlg, 2462);
    return FALSE;
}

// Applies the same focus rule as the tab number filter, with a simpler key rule: digits only, and
// no second zero after a leading one.
LRESULT CALLBACK TabFontSizeEditProc(HWND hEdit, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hDlg = GetParent(hEdit);
    TABFONTCTX* c = FontCtx(hDlg);
    WNDPROC old = c != nullptr ? c->pfnSizeEdit : nullptr;
    if (c != nullptr && msg == WM_KILLFOCUS) {
        const HWND to = reinterpret_cast<HWND>(wParam);
        if ((to == nullptr || GetDlgCtrlID(to) != IDCANCEL) && c->bOkGuard == 0 && !CheckTabFontSize(hDlg, c->dlg.pBlock))
            return 0;
    }
    if (msg == WM_CHAR && !IsPassChar(wParam)) {
        const WCHAR ch = static_cast<WCHAR>(wParam);
        WCHAR t[4] = {};
        GetWindowTextW(hEdit, t, 4);
        const DWORD sel = static_cast<DWORD>(CallWindowProcW(old, hEdit, EM_GETSEL, 0, 0));
        if (ch < u'0' || ch > u'9' || (ch == u'0' && LOWORD(sel) == 1 && t[0] == u'0')) {
            MessageBeep(10);
            return 0;
        }
    }
    return old != nullptr ? CallWindowProcW(old, hEdit, msg, wParam, lParam) : DefWindowProcW(hEdit, msg, wParam, lParam);
}

void DestroyTabFont(HWND hDlg, TABFONTCTX* c)
{
    // Put back before the context goes, as the edit procedure reads the old one from there.
    if (HWND h = GetDlgItem(hDlg, 2462); h != nullptr && c->pfnSizeEdit != nullptr)
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c->pfnSizeEdit));
    vFreeWindowContext(hDlg);
}

BOOL InitTabFont(HWND hDlg, UIPARAMBLOCK* b)
{
    TABFONTCTX* c = b != nullptr ? pCreateWindowContext<TABFONTCTX>(hDlg) : nullptr;
    if (c == nullptr)
        return FALSE;
    c->dlg.hDlg = hDlg;
    c->dlg.pBlock = b;
    if (HWND spin = GetDlgItem(hDlg, 2463)) {
        SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(hDlg, 2462)), 0);
        SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(b->TabTextFontSize.sMax, b->TabTextFontSize.sMin));
    }
    // Two characters agree with the two-digit limit in CheckTabFontSize.
    SendDlgItemMessageW(hDlg, 2462, EM_LIMITTEXT, 2, 0);
    *pRedrawWord(b, REDRAW_TABFONT) = 0x1F;
    HWND combo = GetDlgItem(hDlg, 2458);
    if (combo != nullptr) {
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        // The dialog's own DC; a memory DC where the window has none to give.
        HDC dc = GetDC(hDlg);
        // Remembers where the DC came from: one from GetDC has to be released, one from
        // CreateCompatibleDC deleted.
        const bool own = dc == nullptr;
        if (own)
            dc = CreateCompatibleDC(nullptr);
        EnumFontFamiliesW(dc, nullptr, AddTrueTypeFaceProc, reinterpret_cast<LPARAM>(combo));
        if (own)
            DeleteDC(dc);
        else
            ReleaseDC(hDlg, dc);
    }
    // Needs the face list filled first, because it selects the stored face in that list.
    UpdateTabFont(hDlg, b);
    // Taken after UpdateTabFont, which may have replaced the face or clamped the size, so Cancel
    // returns to those adjusted values.
    c->sOrient = Cur(b->lpTabTextOrient);
    c->sAlign = Cur(b->lpTabTextAlign);
    std::memcpy(c->szFace, b->TabTextFontName, sizeof c->szFace);
    c->sStyle = Cur(b->lpTabTextFontStyle);
    c->sSize = b->TabTextFontSize.sCurrent;
    if (HWND h = GetDlgItem(hDlg, 2462))
        c->pfnSizeEdit = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TabFontSizeEditProc)));
    vInvalidateTabTextPicture(hDlg, 2466, b);
    return TRUE;
}

BOOL TabFontCommand(HWND hDlg, WPARAM wParam)
{
    TABFONTCTX* c = FontCtx(hDlg);
    if (c == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    b->wActiveDialogId = 2400;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case 2453: case 2455: case 2460:
        if (code == CBN_SELCHANGE) {
            SelChange(hDlg, id, id == 2453 ? b->lpTabTextOrient : id == 2455 ? b->lpTabTextAlign : b->lpTabTextFontStyle);
            // Refills just the combo that changed; the other controls keep what they show.
            TabFontDialogRefreshItem(hDlg, id, 0);
            vInvalidateTabTextPicture(hDlg, 2466, b);
        }
        return TRUE;
    case 2458:
        if (code == CBN_SELCHANGE) {
            HWND combo = GetDlgItem(hDlg, 2458);
            const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
            WCHAR face[256] = {};
            if (sel != CB_ERR && SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(face)) != CB_ERR) {
                std::memset(b->TabTextFontName, 0, sizeof b->TabTextFontName);
                std::memcpy(b->TabTextFontName, face, 31 * sizeof(WCHAR));
            }
            TabFontDialogRefreshItem(hDlg, 2458, 0);
            vInvalidateTabTextPicture(hDlg, 2466, b);
        }
        return TRUE;
    case 2462:
        if (code == EN_CHANGE) {
            LONG v = static_cast<LONG>(uReadEditNumber(hDlg, 2462));
            RANGEITEM& r = b->TabTextFontSize;
            if (v != r.sCurrent) {
                // Only a number above the maximum is corrected during typing. One below the
                // minimum is stored as it stands, because the 1 may be the start of 12; the check
                // on focus loss or OK raises it.
                if (v >= r.sMin && v > r.sMax) {
                    v = r.sMax;
                    SetDlgItemInt(hDlg, 2462, static_cast<UINT>(v), FALSE);
                    SetFocus(GetDlgItem(hDlg, 2462));
                    SendDlgItemMessageW(hDlg, 2462, EM_SETSEL, 0, 8);
                }
                r.sCurrent = static_cast<SHORT>(v);
            }
            vInvalidateTabTextPicture(hDlg, 2466, b);
        }
        return TRUE;
    case 2464:
        // Sets only the values; the full redraw mask 0x1F makes UpdateTabFont show them in the
        // controls.
        for (OPTIONLIST* l : {b->lpTabTextOrient, b->lpTabTextAlign, b->lpTabTextFontStyle})
            if (l != nullptr)
                l->sCurrent = l->sDefault;
        b->TabTextFontSize.sCurrent = b->TabTextFontSize.sDefault;
        std::memset(b->TabTextFontName, 0, sizeof b->TabTextFontName);
        std::memcpy(b->TabTextFontName, kDefaultFace, sizeof kDefaultFace);
        *pRedrawWord(b, REDRAW_TABFONT) = 0x1F;
        vInvalidateTabTextPicture(hDlg, 2466, b);
        UpdateTabFont(hDlg, b);
        return TRUE;
    case 2465: WinHelpW(hDlg, b->szHelpPath, HELP_CONTEXT, 3111); return TRUE;
    case IDOK:
        // Guards the check against the focus loss its own message box causes, as in the tab paper
        // dialog. Nothing is copied on success, since the edits are already in the block.
        c->bOkGuard = 2;
        if (!CheckTabFontSize(hDlg, b)) {
            c->bOkGuard = 0;
            return TRUE;
        }
        c->bOkGuard = 0;
        DestroyTabFont(hDlg, c);
        EndDialog(hDlg, IDOK);
        return TRUE;
    // Puts the snapshot back into the block; this must happen before DestroyTabFont frees the
    // context that holds it.
    case IDCANCEL:
        if (b->lpTabTextOrient != nullptr)
            b->lpTabTextOrient->sCurrent = c->sOrient;
        if (b->lpTabTextAlign != nullptr)
            b->lpTabTextAlign->sCurrent = c->sAlign;
        std::memcpy(b->TabTextFontName, c->szFace, sizeof b->TabTextFontName);
        if (b->lpTabTextFontStyle != nullptr)
            b->lpTabTextFontStyle->sCurrent = c->sStyle;
        b->TabTextFontSize.sCurrent = c->sSize;
        DestroyTabFont(hDlg, c);
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
    default: return TRUE;
    }
}

}  // namespace

// Adds a face to the combo whose handle comes in lParam. Returning 1 in every case continues the
// enumeration, so a font that is not TrueType is skipped without ending the list.
int CALLBACK AddTrueTypeFaceProc(const LOGFONTW* plf, const TEXTMETRICW*, DWORD dwType, LPARAM lParam)
{
    if (plf != nullptr && (dwType & TRUETYPE_FONTTYPE) != 0 && lParam != 0)
        SendMessageW(reinterpret_cast<HWND>(lParam), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plf->lfFaceName));
    return 1;
}

// Replaces the redraw word with the one bit of the given control, then refreshes. Returns 0
// without a context or for an unknown control id, and in the latter case the word stays cleared.
INT TabFontDialogRefreshItem(HWND hDlg, WORD wControl, WORD)
{
    TABFONTCTX* c = FontCtx(hDlg);
    if (c == nullptr)
        return 0;
    DWORD* w = pRedrawWord(c->dlg.pBlock, REDRAW_TABFONT);
    *w = 0;
    switch (wControl) {
    case 2453: *w = 0x01; break;
    case 2455: *w = 0x02; break;
    case 2458: *w = 0x04; break;
    case 2460: *w = 0x08; break;
    case 2462: *w = 0x10; break;
    default: return 0;
    }
    UpdateTabFont(hDlg, c->dlg.pBlock);
    return 1;
}

INT_PTR CALLBACK TabSettingDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        // lParam carries the parameter block. The result is not used here: if no context was
        // created, the test below turns later messages away.
        InitTabSetting(hDlg, reinterpret_cast<UIPARAMBLOCK*>(lParam));
        return TRUE;
    }
    TABSETTINGCTX* c = TabCtx(hDlg);
    if (c == nullptr)
        return FALSE;   // inert without the per-page lists: OK and Cancel do nothing
    switch (uMsg) {
    case WM_COMMAND: return TabSettingCommand(hDlg, wParam);
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Only the picture control is drawn here; other owner-drawn items are reported as not
        // handled.
        if (dis->CtlID != 2743)
            return FALSE;
        vDrawTabSettingPicture(dis, c->dlg.pBlock);
        return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hDlg, c->dlg.pBlock, uMsg, wParam, lParam, 0);
    default: return FALSE;
    }
}

INT_PTR CALLBACK TabFontDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Gets each message first, before the context is looked up; TRUE ends the handling here.
    if (bEndDialogWithoutContext(hDlg, uMsg, wParam))
        return TRUE;
    if (uMsg == WM_INITDIALOG)
        return InitTabFont(hDlg, reinterpret_cast<UIPARAMBLOCK*>(lParam));
    TABFONTCTX* c = FontCtx(hDlg);
    if (c == nullptr)
        return FALSE;
    switch (uMsg) {
    case WM_COMMAND: return TabFontCommand(hDlg, wParam);
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (dis->CtlID != 2466)
            return FALSE;
        vDrawTabTextPicture(hDlg, dis, c->dlg.pBlock, 2466);
        return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hDlg, c->dlg.pBlock, uMsg, wParam, lParam, 0);
    default: return FALSE;
    }
}

}  // namespace rxpi
