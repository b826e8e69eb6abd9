// The custom paper size dialog (2200): one of the ten user papers chosen,
// renamed and sized in millimetres or inches. Every change is written into
// the entry at once (the Setup page runs the dialog on a snapshot and keeps
// it only on OK); the target set of the block is written by OK only. Also
// the unit conversion, the entry accessors, the captions, the write probe
// and the Setup page's out-of-range warning.
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/resolve.h"
#include "pages/pagecalc.h"
#include "pages/setup_page.h"
#include "pages/setupdialogs.h"
#include "rx/commctrl.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "setlib/pictures.h"
#include "settings/papercat.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "settings/userpaper.h"

namespace rxpi {

namespace {

// One bit for each part of the dialog that Update can refresh: the name, the two size texts, the
// paper list, the unit buttons and the two spins. They are collected in the block's
// REDRAW_CUSTOMSIZE word, and Init sets all seven at once with 0x70F.
constexpr DWORD kName = 0x2, kWidthText = 0x4, kLengthText = 0x8, kList = 0x1, kUnit = 0x100, kWidthSpin = 0x200,
                kLengthSpin = 0x400;

// State that lives as long as the dialog window. It holds the former edit procedures, the map from
// list position to entry value, the name last written and the limits now in force. The limits are
// in the entry's own unit, so they must be reloaded by LoadEntry whenever the entry, its unit or
// its long paper flag changes.
struct CUSTOMSIZECTX {
    DIALOGCONTEXT dlg;
    WNDPROC pfnName, pfnWidth, pfnLength;
    WORD awValueMap[16];
    WCHAR szLastName[32];
    LONG lMinWidth, lMaxWidth, lMinLength, lMaxLength;
    HGLOBAL hPicture;
    HMODULE hResources;
    BYTE bValidating;
};

CUSTOMSIZECTX* Ctx(HWND h) { return pWindowContext<CUSTOMSIZECTX>(h); }
// A missing list reads as 0. Edited then yields -1, which Entry refuses, so the accessors fall
// back to 0 or do nothing.
SHORT Cur(const OPTIONLIST* l) { return l != nullptr ? l->sCurrent : 0; }
SHORT Cur(const VALUELIST* l) { return l != nullptr ? l->sCurrent : 0; }

// A missing resource gives an empty string, so c_str() can be passed to wsprintfW and MessageBoxW
// without a null test.
std::u16string Str(UINT id)
{
    LPCWSTR p = GetResourceString(id);
    return p != nullptr ? std::u16string(p) : std::u16string();
}

// The single gate to the paper table: every accessor below goes through it with a 0-based index
// and treats null as "no such entry".
USERPAPER* Entry(UIPARAMBLOCK* b, INT i)
{
    if (b == nullptr || b->pUserLists == nullptr || b->pUserLists->pUserPapers == nullptr || i < 0 ||
        i >= USERPAPER_COUNT)
        return nullptr;
    return &b->pUserLists->pUserPapers->aEntry[i];
}

// The edited entry, 0-based.
INT Edited(UIPARAMBLOCK* b) { return Cur(b->lpUDEditEntry) - 1; }

struct TARGETSET {
    OPTIONLIST* pType;
    RANGEITEM* pWidth;
    RANGEITEM* pLength;
    VALUELIST* pUnit;
};
// Picks which of the block's two paper settings is meant. The width and length pointers refer to
// members of the block and are not null; the type and unit lists can be, so users of the result
// test those two.
TARGETSET Target(UIPARAMBLOCK* b, bool original)
{
    if (original)
        return {b->lpUDPaperType, &b->UDPaperWidth, &b->UDPaperLength, b->lpUDPaperUnit};
    return {b->lpUDMediaType, &b->UDMediaWidth, &b->UDMediaLength, b->lpUDMediaUnit};
}

// Limits depend on the paper source and on the unit. Any unit other than 1 asks for the inch row,
// which also covers the 0 that a missing entry reports.
USERSIZELIMIT Limits(UIPARAMBLOCK* b, SHORT unit)
{
    USERSIZELIMIT row{};
    pGetUserSizeLimit(&row, Cur(b->lpMediaSource), Cur(b->lpSourceUnit), unit == 1 ? 1 : 2);
    return row;
}

// Takes tenths of a millimetre for unit 1 and thousandths of an inch otherwise: 2970 becomes
// "297.0mm" and 11690 becomes "11.690inch". lParseSizeText reads the same text back.
void FormatSize(LPWSTR out, SHORT unit, LONG v)
{
    if (unit == 1)
        wsprintfW(out, u"%ld.%01ldmm", v / 10, v % 10);
    else
        wsprintfW(out, u"%ld.%03ldinch", v / 1000, v % 1000);
}

// Reloads the work values and limits from the edited entry. UDWorkLongPaper must already be right,
// because it decides which width limits apply; Init gets it from MakePicture, and LongPaperSwitch
// sets it itself.
void LoadEntry(HWND hDlg, CUSTOMSIZECTX* c)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    const INT e = Edited(b);
    b->UDWorkUnit = static_cast<SHORT>(wGetUserPaperUnit(b, e));
    const USERSIZELIMIT row = Limits(b, b->UDWorkUnit);
    c->lMinLength = row.lMinLength;
    c->lMaxLength = row.lMaxLength;
    // Long paper takes its width range from the extra columns of the row, while the length range
    // is the same column pair for both kinds.
    c->lMinWidth = b->UDWorkLongPaper == 1 ? row.alExtra[1] : row.lMinWidth;
    c->lMaxWidth = b->UDWorkLongPaper == 1 ? row.alExtra[2] : row.lMaxWidth;
    b->UDWorkMinWidth = c->lMinWidth;
    b->UDWorkMaxWidth = c->lMaxWidth;
    b->UDWorkMinLength = c->lMinLength;
    b->UDWorkMaxLength = c->lMaxLength;
    const WORD unit = static_cast<WORD>(b->UDWorkUnit);
    // The entry keeps thousandths of an inch whatever its unit; the work values are in the entry's
    // unit.
    b->UDWorkWidth = ToMmTenths(unit, lGetUserPaperDimension(b, e, u"User Defined Width"));
    b->UDWorkLength = ToMmTenths(unit, lGetUserPaperDimension(b, e, u"User Defined Length"));
    // 31 characters plus the terminator fill the 32-character buffers that the name is read into
    // and remembered in.
    SendDlgItemMessageW(hDlg, 2215, EM_LIMITTEXT, 31, 0);
    // UDM_SETRANGE wants the upper bound in the low word and the lower bound in the high word, so
    // the maximum comes first.
    SendDlgItemMessageW(hDlg, 2205, UDM_SETRANGE, 0,
                        MAKELPARAM(static_cast<WORD>(c->lMaxWidth), static_cast<WORD>(c->lMinWidth)));
    SendDlgItemMessageW(hDlg, 2208, UDM_SETRANGE, 0,
                        MAKELPARAM(static_cast<WORD>(c->lMaxLength), static_cast<WORD>(c->lMinLength)));
    // Enough for "297.0mm" and "11.690inch". The limit holds for typing only: a longer text set by
    // the program, such as "1200.0mm", still appears in full.
    const WPARAM limit = unit == 1 ? 7 : 10;
    SendDlgItemMessageW(hDlg, 2204, EM_LIMITTEXT, limit, 0);
    SendDlgItemMessageW(hDlg, 2207, EM_LIMITTEXT, limit, 0);
}

// Rebuilds the paper list, whose captions contain the sizes, so it is run after each change of a
// name, size or unit. Refilling and selecting by message sends no CBN_SELCHANGE, so Command is not
// entered again from here.
void FillEntries(HWND hDlg, CUSTOMSIZECTX* c)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    OPTIONLIST* l = b->lpUDEditEntry;
    if (l == nullptr)
        return;
    // Looked up first, as the fallback for a current value that is not in the list.
    const WORD defaultPos = ComboIndexOfValue(l, l->sDefault);
    OPTIONRECORD* rec = pOptionRecords(l);
    for (SHORT i = 0; i < l->sCount; ++i) {
        rec[i].sIndex = i;
        rec[i].sState = 1;
        if (i < 16)
            c->awValueMap[i] = static_cast<WORD>(rec[i].sValue);
    }
    HWND h = GetDlgItem(hDlg, 2201);
    if (h != nullptr)
        SendMessageW(h, CB_RESETCONTENT, 0, 0);
    for (SHORT i = 0; i < l->sCount; ++i) {
        WCHAR caption[64] = {};
        // On failure the record keeps its former caption, and that one is shown.
        if (bGetUserPaperCaption(b, i + 1, caption, sizeof caption, 2))
            std::memcpy(rec[i].szName, caption, sizeof caption);
        // Index -1 appends without sorting, even in a sorted combo box. The positions must match
        // the record order, because awValueMap translates them back to values.
        if (h != nullptr)
            SendMessageW(h, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(rec[i].szName));
    }
    WORD pos = ComboIndexOfValue(l, l->sCurrent);
    // The current value is unknown, so the default is taken over as the current one. If that is
    // not in the list either, the position stays 0xFFFF and the selection is cleared with -1.
    if (pos == 0xFFFF) {
        l->sCurrent = l->sDefault;
        pos = defaultPos;
    }
    l->sCurrentIndex = static_cast<SHORT>(pos);
    if (h != nullptr)
        SendMessageW(h, CB_SETCURSEL, pos == 0xFFFF ? static_cast<WPARAM>(-1) : pos, 0);
}

// Refreshes the controls whose bits are set. Each bit is cleared before its control is touched,
// because SetDlgItemTextW sends EN_CHANGE at once and can lead back here through Command and Mark;
// a bit still set would then be handled again.
void Update(HWND hDlg, CUSTOMSIZECTX* c)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    DWORD* w = pRedrawWord(b, REDRAW_CUSTOMSIZE);
    WCHAR text[1025] = {};
    if (*w & kWidthSpin) {
        *w &= ~kWidthSpin;
        SendDlgItemMessageW(hDlg, 2205, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(b->UDWorkWidth), 0));
    }
    if (*w & kLengthSpin) {
        *w &= ~kLengthSpin;
        // A long paper length above the maximum is cut in the work value itself.
        if (b->UDWorkLongPaper == 1 && b->UDWorkLength > c->lMaxLength)
            b->UDWorkLength = c->lMaxLength;
        // For normal paper a length below the minimum moves only the spin to the minimum. The work
        // value keeps what was typed, so that a half-typed "2" on the way to "297" is not
        // replaced.
        const LONG pos = b->UDWorkLongPaper == 0 && b->UDWorkLength < c->lMinLength ? c->lMinLength : b->UDWorkLength;
        SendDlgItemMessageW(hDlg, 2208, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(pos), 0));
    }
    if (*w & kName) {
        *w &= ~kName;
        WCHAR name[33] = {};
        iGetUserPaperName(b, Edited(b), name, 32);
        SetDlgItemTextW(hDlg, 2215, name);
    }
    if (*w & kWidthText) {
        *w &= ~kWidthText;
        FormatSize(text, b->UDWorkUnit, b->UDWorkWidth);
        SetDlgItemTextW(hDlg, 2204, text);
    }
    if (*w & kLengthText) {
        *w &= ~kLengthText;
        FormatSize(text, b->UDWorkUnit, b->UDWorkLength);
        SetDlgItemTextW(hDlg, 2207, text);
    }
    if (*w & kList) {
        *w &= ~kList;
        FillEntries(hDlg, c);
    }
    if (*w & kUnit) {
        *w &= ~kUnit;
        CheckRadioButton(hDlg, 2218, 2219, b->UDWorkUnit == 2 ? 2219 : 2218);
    }
}

// Adds the bits to whatever is still pending and refreshes at once rather than waiting for a later
// message.
void Mark(HWND hDlg, CUSTOMSIZECTX* c, DWORD bits)
{
    *pRedrawWord(c->dlg.pBlock, REDRAW_CUSTOMSIZE) |= bits;
    Update(hDlg, c);
}

// Replaces the paper picture by the one for normal or long paper. The old handle is freed first,
// since the context has room for just one.
void MakePicture(HWND hDlg, CUSTOMSIZECTX* c)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    if (c->hPicture != nullptr) {
        FreePictureCtrl(c->hPicture);
        c->hPicture = nullptr;
    }
    // This also reloads the work flag from the entry. A new flag must therefore be stored with
    // bSetUserPaperFlag before this call, or it is lost here.
    b->UDWorkLongPaper = static_cast<SHORT>(wGetUserPaperFlag(b, Edited(b)));
    const bool longPaper = b->UDWorkLongPaper == 1;
    if (HWND place = GetDlgItem(hDlg, 2213))
        c->hPicture = hCreatePictureCtrl(c->hResources, hDlg, place, longPaper ? 10218 : 10216,
                                         longPaper ? 10219 : 10217, 0, 0, 0, 0);
}

// The range and source lines are drawn by Paint and are not control text, so a change of limits
// shows only after the dialog is invalidated.
void Repaint(HWND hDlg) { InvalidateRect(hDlg, nullptr, TRUE); }

int EditLimit(UIPARAMBLOCK* b) { return b->UDWorkUnit == 1 ? 7 : 10; }

// Reads a size field in the unit of the work values. The parser returns thousandths of the written
// unit: "297.0mm" gives 297000 and, divided by 100, 2970 tenths, while "11.690inch" gives 11690
// and is used as it is. Further decimals of a millimetre are dropped.
LONG ReadSize(HWND hDlg, UIPARAMBLOCK* b, int id)
{
    WCHAR text[40] = {};
    GetDlgItemTextW(hDlg, id, text, EditLimit(b) + 1);
    const LONG v = lParseSizeText(text);
    return b->UDWorkUnit == 1 ? v / 100 : v;
}

// ---- checks ----

void Refocus(HWND hDlg, int id)
{
    if (HWND h = GetDlgItem(hDlg, id)) {
        SetFocus(h);
        // Selects the whole text, so that the next typed character replaces the refused value.
        SendMessageW(h, EM_SETSEL, 0, -1);
    }
    SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 1);
}

void SizeWarning(HWND owner, UINT idText)
{
    const std::u16string caption = Str(21008), text = Str(idText);
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

// Tests a work value against the limits, both ends included, and on failure warns, rewrites the
// field and puts the focus back. Used when a field loses the focus and again by Ok.
BOOL CheckSize(HWND hDlg, CUSTOMSIZECTX* c, bool width)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    const LONG v = width ? b->UDWorkWidth : b->UDWorkLength;
    const LONG min = width ? c->lMinWidth : c->lMinLength, max = width ? c->lMaxWidth : c->lMaxLength;
    if (min <= v && v <= max)
        return TRUE;
    // An empty field reads as 0 and is filled with the minimum. Setting that text raises
    // EN_CHANGE, through which SizeChanged stores it, so the next check passes. The present check
    // still fails, to let the user see the new value.
    const LONG shown = v == 0 ? min : v;
    SHORT allowed = 0;
    const UINT id = bCheckTrayForCustomSize(b, &allowed) == 1 && allowed >= 2 ? 25001 : 25002;
    SizeWarning(width ? hDlg : GetActiveWindow(), id);
    WCHAR text[1025] = {};
    FormatSize(text, b->UDWorkUnit, shown);
    SetDlgItemTextW(hDlg, width ? 2204 : 2207, text);
    Refocus(hDlg, width ? 2204 : 2207);
    return FALSE;
}

// A name must be non-empty and differ from those of the other entries. The comparison respects
// case, so "Card" and "card" count as two names.
BOOL CheckName(HWND hDlg, CUSTOMSIZECTX* c)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    const INT e = Edited(b);
    WCHAR name[33] = {};
    iGetUserPaperName(b, e, name, 32);
    UINT id = 0;
    if (name[0] == 0) {
        id = 25003;
    } else {
        for (INT i = 0; i < USERPAPER_COUNT && id == 0; ++i) {
            WCHAR other[33] = {};
            // The returned count includes the terminator, so 0 stands for a missing entry and an
            // unnamed one gives 1.
            if (i != e && iGetUserPaperName(b, i, other, 32) > 0 && lstrcmpW(other, name) == 0)
                id = 25004;
        }
    }
    if (id == 0)
        return TRUE;
    SizeWarning(hDlg, id);
    Refocus(hDlg, 2215);
    return FALSE;
}

// ---- the edits ----

bool IsSuffixLetter(WCHAR ch) { return ch == u'i' || ch == u'n' || ch == u'c' || ch == u'h' || ch == u'm'; }

// Decides for one typed character whether it may enter a size field. Pasted text does not pass
// through here character by character, so lParseSizeText has to cope with any content.
bool SizeCharAllowed(HWND hEdit, UIPARAMBLOCK* b, WCHAR ch)
{
    // Control characters such as Backspace and the Ctrl+C and Ctrl+V codes must reach the edit
    // control.
    if (ch < 32)
        return true;
    const int limit = EditLimit(b);
    WCHAR text[16] = {};
    GetWindowTextW(hEdit, text, limit + 1);
    DWORD start = 0, end = 0;
    SendMessageW(hEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const int pos = static_cast<int>(start);
    // Refuses a second leading zero, as in "00".
    if (ch == u'0' && pos == 1 && text[0] == u'0')
        return false;
    // A point in front would mislead the parser, which skips everything before the first digit and
    // would read ".5" as 5.
    if ((ch == u'0' || ch == u'.') && pos == 0)
        return false;
    // No typing behind a letter of "mm" or "inch". The upper bound on the position keeps the index
    // inside the text buffer.
    if (pos >= 1 && pos <= limit + 1 && IsSuffixLetter(text[pos - 1]))
        return false;
    // What is left after this test is the digits and the point. Letters are refused too: the unit
    // suffix comes from FormatSize, not from the keyboard.
    if ((ch >= 32 && ch <= 45) || ch == u'/' || ch > u'9')
        return false;
    const WCHAR* dot = nullptr;
    for (const WCHAR* p = text; *p != 0; ++p)
        if (*p == u'.') {
            dot = p;
            break;
        }
    // One point at most.
    if (ch == u'.')
        return dot == nullptr;
    // Counts decimals only when the caret is behind the point, so whole digits can still be added
    // in front. Millimetres take one decimal and inches three, as FormatSize writes them: behind
    // "297.5" another digit is refused.
    if (dot != nullptr && pos > dot - text) {
        int digits = 0;
        for (const WCHAR* p = dot + 1; *p >= u'0' && *p <= u'9'; ++p)
            ++digits;
        if (digits >= (b->UDWorkUnit == 1 ? 1 : 3))
            return false;
    }
    return true;
}

// Shared procedure of the three edits; which is 0 for the name, 1 for the width and 2 for the
// length. It filters typed characters and checks the value when the focus leaves, then hands the
// message to the former procedure.
LRESULT EditProc(HWND hEdit, UINT msg, WPARAM wParam, LPARAM lParam, int which)
{
    HWND hDlg = GetParent(hEdit);
    CUSTOMSIZECTX* c = Ctx(hDlg);
    WNDPROC old = c == nullptr ? nullptr : which == 0 ? c->pfnName : which == 1 ? c->pfnWidth : c->pfnLength;
    if (c != nullptr && c->dlg.pBlock != nullptr) {
        UIPARAMBLOCK* b = c->dlg.pBlock;
        if (msg == WM_CHAR) {
            const WCHAR ch = static_cast<WCHAR>(wParam);
            bool ok = true;
            if (which == 0) {
                DWORD start = 0, end = 0;
                SendMessageW(hEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
                // With a selection the character replaces text, so a full field still accepts it.
                ok = ch < 32 || start != end || GetWindowTextLengthW(hEdit) < 32;
            } else {
                ok = SizeCharAllowed(hEdit, b, ch);
            }
            if (!ok) {
                MessageBeep(10);
                return 0;
            }
        } else if (msg == WM_KILLFOCUS) {
            HWND to = reinterpret_cast<HWND>(wParam);
            const int id = to != nullptr ? GetDlgCtrlID(to) : 0;
            // No check when the focus goes to no window, as when the user switches to another
            // program, or to Cancel, which must work with a bad value in the field. While Ok runs
            // its own checks bValidating is set, otherwise their warnings and focus changes would
            // start the same checks again.
            if (id != 0 && id != IDCANCEL && c->bValidating == 0) {
                const BOOL ok = which == 0 ? CheckName(hDlg, c) : CheckSize(hDlg, c, which == 1);
                // The check has already moved the focus back to a field, so the loss is not passed
                // on.
                if (!ok)
                    return 0;
            }
        }
    }
    return old != nullptr ? CallWindowProcW(old, hEdit, msg, wParam, lParam)
                          : DefWindowProcW(hEdit, msg, wParam, lParam);
}

LRESULT CALLBACK NameEditProc(HWND h, UINT m, WPARAM w, LPARAM l) { return EditProc(h, m, w, l, 0); }
LRESULT CALLBACK WidthEditProc(HWND h, UINT m, WPARAM w, LPARAM l) { return EditProc(h, m, w, l, 1); }
LRESULT CALLBACK LengthEditProc(HWND h, UINT m, WPARAM w, LPARAM l) { return EditProc(h, m, w, l, 2); }

// Returns the former procedure, which the caller must keep for EditProc to call and for Destroy to
// put back; null if the control is missing.
WNDPROC Subclass(HWND hDlg, int id, WNDPROC proc)
{
    HWND h = GetDlgItem(hDlg, id);
    return h != nullptr ? reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)))
                        : nullptr;
}

// Releases what Init set up and must come before EndDialog. The context is freed last, because the
// old edit procedures are read from it. Any pointer to the context is dead afterwards; a second
// call finds none and returns.
void Destroy(HWND hDlg)
{
    CUSTOMSIZECTX* c = Ctx(hDlg);
    if (c == nullptr)
        return;
    // The picture was made from the resource module, so it goes before the module does.
    if (c->hPicture != nullptr)
        FreePictureCtrl(c->hPicture);
    if (c->hResources != nullptr)
        FreeResourceLibrary();
    const std::pair<int, WNDPROC> procs[] = {{2215, c->pfnName}, {2204, c->pfnWidth}, {2207, c->pfnLength}};
    for (auto [id, old] : procs)
        if (HWND h = GetDlgItem(hDlg, id); h != nullptr && old != nullptr)
            SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    vFreeWindowContext(hDlg);
}

// Disables the listed controls, skipping ids the dialog does not have.
void EnableIds(HWND hDlg, std::initializer_list<int> ids)
{
    for (int id : ids)
        if (HWND h = GetDlgItem(hDlg, id))
            EnableWindow(h, FALSE);
}

// Builds the context and the first view. With a null block the context still exists, which is why
// the handlers test pBlock as well.
void Init(HWND hDlg, UIPARAMBLOCK* b)
{
    CUSTOMSIZECTX* c = pCreateWindowContext<CUSTOMSIZECTX>(hDlg);
    if (c == nullptr)
        return;
    c->dlg.hDlg = hDlg;
    c->dlg.pBlock = b;
    if (b == nullptr)
        return;
    // UDWorkTarget says which paper setting opened the dialog. The sizes, limits, unit and flag
    // taken from it are starting values, which MakePicture and LoadEntry then replace with those
    // of the entry.
    const TARGETSET t = Target(b, b->UDWorkTarget == 1);
    b->UDWorkWidth = t.pWidth->sCurrent;
    b->UDWorkMinWidth = t.pWidth->sMin;
    b->UDWorkMaxWidth = t.pWidth->sMax;
    b->UDWorkLength = t.pLength->sCurrent;
    b->UDWorkMinLength = t.pLength->sMin;
    b->UDWorkMaxLength = t.pLength->sMax;
    b->UDWorkLongPaper = b->LongPaper_Check.sCurrent;
    b->UDWorkUnit = Cur(t.pUnit);
    // Chooses the entry to edit, so it must come before the first use of Edited below.
    if (b->lpUDEditEntry != nullptr && t.pType != nullptr)
        b->lpUDEditEntry->sCurrent = t.pType->sCurrent;
    c->hResources = LoadResourceLibrary();
    // Must precede LoadEntry, since it loads the long paper flag that selects the width limits.
    MakePicture(hDlg, c);
    c->bValidating = 0;
    LoadEntry(hDlg, c);
    // Remembered before the field is filled: the EN_CHANGE raised by Update then finds the same
    // name and writes nothing.
    iGetUserPaperName(b, Edited(b), c->szLastName, 32);
    *pRedrawWord(b, REDRAW_CUSTOMSIZE) = 0x70F;
    Update(hDlg, c);
    c->pfnName = Subclass(hDlg, 2215, NameEditProc);
    c->pfnWidth = Subclass(hDlg, 2204, WidthEditProc);
    c->pfnLength = Subclass(hDlg, 2207, LengthEditProc);
    // Without the change permission the paper list is disabled along with the fields.
    if (b->dwChangePermission == 0)
        EnableIds(hDlg, {2201, 2202, 2203, 2204, 2205, 2206, 2207, 2208, 2209, 2210, 2211, 2212, 2215, 2217, 2218,
                         2219});
    // Here the list stays usable: the user can still choose among the stored papers but not alter
    // them.
    if (!ProbePrinterWriteAccess(b->hPrinter) || b->dwRestrictedHost != 0)
        EnableIds(hDlg, {2215, 2204, 2205, 2207, 2208, 2218, 2219});
}

// Moves the entry between normal and long paper as its length crosses the threshold of the limit
// row. A length equal to the threshold is still normal: with 4318, a length of 4318 is normal and
// 4319 is long. A 0 in the first extra column turns the switching off.
void LongPaperSwitch(HWND hDlg, CUSTOMSIZECTX* c)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    const USERSIZELIMIT row = Limits(b, static_cast<SHORT>(wGetUserPaperUnit(b, Edited(b))));
    const DWORD threshold = static_cast<DWORD>(row.alExtra[3]);
    const LONG sw = row.alExtra[0];
    if (sw == 0)
        return;
    if (threshold >= static_cast<DWORD>(b->UDWorkLength) && b->UDWorkLongPaper == 1) {
        // bSetUserPaperFlag copies this work value into the entry, so it is set first. LoadEntry
        // follows to fetch the limits of the new kind.
        b->UDWorkLongPaper = 0;
        bSetUserPaperFlag(b, Edited(b));
        LoadEntry(hDlg, c);
        Repaint(hDlg);
        MakePicture(hDlg, c);
    } else if (threshold < static_cast<DWORD>(b->UDWorkLength) && b->UDWorkLongPaper == 0) {
        b->UDWorkLongPaper = 1;
        bSetUserPaperFlag(b, Edited(b));
        LoadEntry(hDlg, c);
        const LONG before = b->UDWorkWidth;
        // The long paper width range differs, so the width is fitted into the limits just loaded
        // and written back to the entry.
        LONG w = before < c->lMinWidth ? c->lMinWidth : before > c->lMaxWidth ? c->lMaxWidth : before;
        b->UDWorkWidth = w;
        bSetUserPaperDimension(b, Edited(b), u"User Defined Width", ToInchThousandths(b->UDWorkUnit, w));
        Mark(hDlg, c, kWidthText | kWidthSpin);
        Repaint(hDlg);
        MakePicture(hDlg, c);
        // The message appears only if the width had to change. It names the new width, the
        // shortest length that counts as long (threshold + 1) and the permitted width range.
        if (w != before) {
            const bool mm = b->UDWorkUnit == 1;
            // Divisor that splits a value into whole and decimal part: 2159 tenths gives 215 and
            // 9, shown as 215.9.
            const LONG k = mm ? 10 : 1000;
            WCHAR a[64] = {}, t[64] = {}, range[1025] = {}, text[1025] = {};
            const LPCWSTR f = mm ? u"%ld.%01ld mm" : u"%ld.%03ld inch";
            wsprintfW(a, f, w / k, w % k);
            wsprintfW(t, f, static_cast<LONG>(threshold + 1) / k, static_cast<LONG>(threshold + 1) % k);
            wsprintfW(range, Str(mm ? 21570 : 21571).c_str(), c->lMinWidth / k, c->lMinWidth % k, c->lMaxWidth / k,
                      c->lMaxWidth % k);
            wsprintfW(text, Str(33023).c_str(), a, t, range);
            const std::u16string caption = Str(21008);
            MessageBoxW(GetActiveWindow(), text, caption.c_str(), MB_OK | MB_ICONWARNING);
        }
    }
}

// Takes a typed size into the work value and the entry, then refreshes the spin and the list
// caption.
void SizeChanged(HWND hDlg, CUSTOMSIZECTX* c, bool width)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    const LONG v = ReadSize(hDlg, b, width ? 2204 : 2207);
    LONG& work = width ? b->UDWorkWidth : b->UDWorkLength;
    // Stops the circle in which Update sets the text, EN_CHANGE arrives and the same value would
    // be stored again.
    if (v == work)
        return;
    const LONG max = width ? c->lMaxWidth : c->lMaxLength;
    DWORD bits = width ? kWidthSpin | kList : kLengthSpin | kList;
    // Too large a value is cut and the field rewritten. Too small a value is accepted and the text
    // left alone, because typing "297" passes through 2 and 29; CheckSize deals with it when the
    // focus leaves.
    if (v > max) {
        work = max;
        bits |= width ? kWidthText : kLengthText;
    } else {
        work = v;
    }
    bSetUserPaperDimension(b, Edited(b), width ? u"User Defined Width" : u"User Defined Length",
                           ToInchThousandths(static_cast<WORD>(b->UDWorkUnit), work));
    Mark(hDlg, c, bits);
}

// Checks width, length and name in that order, stopping at the first failure, which leaves the
// dialog open. Then the result goes to the target setting and the dialog ends.
BOOL Ok(HWND hDlg, CUSTOMSIZECTX* c, WPARAM wParam)
{
    UIPARAMBLOCK* b = c->dlg.pBlock;
    c->bValidating = 2;
    BOOL ok = CheckSize(hDlg, c, true);
    if (ok)
        ok = CheckSize(hDlg, c, false);
    if (ok)
        ok = CheckName(hDlg, c);
    c->bValidating = 0;
    if (!ok)
        return FALSE;
    const INT e = Edited(b);
    // The targets hold tenths of a millimetre whatever unit was edited. For millimetres the stored
    // thousandths are read from the entry; for inches the work value is already in thousandths, so
    // 11.000 inch (11000) gives 2794.
    auto tenths = [&](LONG work, LPCWSTR item) -> LONG {
        const LONG thousandths = b->UDWorkUnit == 1 ? lGetUserPaperDimension(b, e, item) : work;
        return static_cast<SHORT>(ToMmTenths(1, thousandths) & 0xFFFF);
    };
    // From here on the work sizes are no longer in the entry's unit, so no Update may follow.
    b->UDWorkWidth = tenths(b->UDWorkWidth, u"User Defined Width");
    b->UDWorkLength = tenths(b->UDWorkLength, u"User Defined Length");
    auto store = [&](const TARGETSET& t) {
        t.pWidth->sCurrent = static_cast<SHORT>(b->UDWorkWidth);
        t.pLength->sCurrent = static_cast<SHORT>(b->UDWorkLength);
        t.pWidth->sMin = static_cast<SHORT>(c->lMinWidth);
        t.pWidth->sMax = static_cast<SHORT>(c->lMaxWidth);
        t.pLength->sMin = static_cast<SHORT>(c->lMinLength);
        t.pLength->sMax = static_cast<SHORT>(c->lMaxLength);
        b->LongPaper_Check.sCurrent = b->UDWorkLongPaper;
        if (t.pUnit != nullptr)
            t.pUnit->sCurrent = b->UDWorkUnit;
        if (t.pType != nullptr)
            t.pType->sCurrent = static_cast<SHORT>(e + 1);
    };
    const bool original = b->UDWorkTarget == 1;
    store(Target(b, original));
    // If the other setting uses the same user paper it gets the new size as well; otherwise the
    // two would show different sizes for one paper.
    const TARGETSET other = Target(b, !original);
    if (other.pType != nullptr && other.pType->sCurrent == e + 1)
        store(other);
    if (b->pUserLists != nullptr && b->pUserLists->pUserPapers != nullptr)
        vRefreshUserPapers(b->pUserLists->pUserPapers);
    // Frees the context, so c must not be used below this line; the result comes from wParam.
    Destroy(hDlg);
    EndDialog(hDlg, static_cast<INT_PTR>(LOWORD(wParam)));
    return TRUE;
}

// Handles the notifications of the controls. Changes go into the edited entry first and are then
// shown through Mark.
BOOL Command(HWND hDlg, WPARAM wParam)
{
    CUSTOMSIZECTX* c = Ctx(hDlg);
    if (c == nullptr || c->dlg.pBlock == nullptr)
        return TRUE;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case IDOK: return Ok(hDlg, c, wParam);
    case IDCANCEL:
        Destroy(hDlg);
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
    case 2201: {
        OPTIONLIST* l = b->lpUDEditEntry;
        if (code != CBN_SELCHANGE || l == nullptr)
            return TRUE;
        const LRESULT pos = SendDlgItemMessageW(hDlg, 2201, CB_GETCURSEL, 0, 0);
        // Covers CB_ERR (-1) for no selection and keeps the index within awValueMap, which has 16
        // places.
        if (pos < 0 || pos >= l->sCount || pos >= 16)
            return TRUE;
        l->sCurrentIndex = static_cast<SHORT>(pos);
        // The current value decides which entry Edited returns, so it is set before LoadEntry and
        // the name lookup.
        l->sCurrent = static_cast<SHORT>(c->awValueMap[pos]);
        LoadEntry(hDlg, c);
        // As in Init, the name is remembered before the field is refilled, so the resulting
        // EN_CHANGE is ignored.
        iGetUserPaperName(b, Edited(b), c->szLastName, 32);
        Mark(hDlg, c, kList | kName | kWidthText | kLengthText | kWidthSpin | kLengthSpin | kUnit);
        Repaint(hDlg);
        return TRUE;
    }
    case 2204:
        if (code == EN_CHANGE)
            SizeChanged(hDlg, c, true);
        return TRUE;
    case 2207:
        if (code == EN_CHANGE)
            SizeChanged(hDlg, c, false);
        // Runs on every notification of the length field, after SizeChanged has brought the work
        // length up to date. Setting the text from the program raises EN_CHANGE too, so a length
        // changed by the spin can also switch the paper kind.
        LongPaperSwitch(hDlg, c);
        return TRUE;
    case 2215: {
        if (code != EN_CHANGE)
            return TRUE;
        WCHAR name[32] = {};
        GetDlgItemTextW(hDlg, 2215, name, 32);
        // Skips notifications that bring no new name, such as those caused by Update itself.
        if (lstrcmpW(name, c->szLastName) == 0)
            return TRUE;
        bSetUserPaperName(b, Edited(b), name, 32);
        lstrcpynW(c->szLastName, name, 32);
        Mark(hDlg, c, kList);
        return TRUE;
    }
    case 2218:
    case 2219: {
        const WORD unit = id == 2218 ? 1 : 2;
        if (wGetUserPaperUnit(b, Edited(b)) == unit)
            return TRUE;
        // Only the unit is changed in the entry; the dimensions stay in thousandths of an inch,
        // and LoadEntry turns them into the new unit.
        bSetUserPaperUnit(b, Edited(b), unit);
        LoadEntry(hDlg, c);
        // Rounding between the units can leave a width just under the inch minimum: 90.0 mm is
        // stored as 3543, which is too small if the inch row starts at 3544. It is raised and
        // stored.
        if (unit == 2 && b->UDWorkWidth < c->lMinWidth) {
            b->UDWorkWidth = c->lMinWidth;
            bSetUserPaperDimension(b, Edited(b), u"User Defined Width", ToInchThousandths(2, b->UDWorkWidth));
        }
        Mark(hDlg, c, kUnit | kList | kWidthText | kLengthText | kWidthSpin | kLengthSpin);
        Repaint(hDlg);
        return TRUE;
    }
    default: return TRUE;
    }
}

// Takes a new position from one of the two spins. lParam is the spin's window and the high word of
// wParam its position, which is already in the unit of the work values because LoadEntry set the
// range that way.
void Scroll(HWND hDlg, WPARAM wParam, LPARAM lParam)
{
    CUSTOMSIZECTX* c = Ctx(hDlg);
    if (c == nullptr || c->dlg.pBlock == nullptr)
        return;
    UIPARAMBLOCK* b = c->dlg.pBlock;
    const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
    if (id != 2205 && id != 2208)
        return;
    const LONG v = static_cast<LONG>(HIWORD(wParam));
    const bool width = id == 2205;
    (width ? b->UDWorkWidth : b->UDWorkLength) = v;
    bSetUserPaperDimension(b, Edited(b), width ? u"User Defined Width" : u"User Defined Length",
                           ToInchThousandths(static_cast<WORD>(b->UDWorkUnit), v));
    // The work value was set before the text is rewritten, so SizeChanged sees no difference and
    // does not store it twice.
    Mark(hDlg, c, width ? kWidthText | kWidthSpin | kList : kLengthText | kLengthSpin | kList);
}

// Draws a line in the place of a control, which serves only to give the rectangle; text beyond it
// is clipped.
void DrawTextAt(HWND hDlg, HDC dc, int id, LPCWSTR text, int height)
{
    HWND h = GetDlgItem(hDlg, id);
    if (h == nullptr || text == nullptr)
        return;
    RECT rc{};
    GetWindowRect(h, &rc);
    vScreenToClientRect(hDlg, &rc);
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = 400;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfPitchAndFamily = FF_MODERN | VARIABLE_PITCH;
    const char16_t face[] = u"ＭＳ Ｐゴシック";
    // The count includes the terminator, and the bound keeps the copy inside lfFaceName.
    for (size_t k = 0; k < sizeof(face) / sizeof(face[0]) && k < LF_FACESIZE; ++k)
        lf.lfFaceName[k] = face[k];
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT);
    // Centres the line vertically: in a rectangle 21 high, a font of 15 starts 3 below the top.
    const int y = rc.top + (rc.bottom - rc.top - height) / 2;
    ExtTextOutW(dc, rc.left, y, ETO_CLIPPED, &rc, text, lstrlenW(text), nullptr);
    // The font must be out of the device context before it can be deleted.
    if (old != nullptr)
        SelectObject(dc, old);
    if (font != nullptr)
        DeleteObject(font);
}

// BeginPaint and EndPaint run even without a context or block; otherwise the region would stay
// invalid and WM_PAINT would keep coming.
void Paint(HWND hDlg)
{
    CUSTOMSIZECTX* c = Ctx(hDlg);
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hDlg, &ps);
    if (c != nullptr && c->dlg.pBlock != nullptr && dc != nullptr) {
        UIPARAMBLOCK* b = c->dlg.pBlock;
        if (c->hPicture != nullptr)
            PaintPictureCtrl(c->hPicture, nullptr);
        SHORT allowed = 0;
        const USERSIZELIMIT row = Limits(b, b->UDWorkUnit);
        WCHAR text[1025] = {};
        if (bCheckTrayForCustomSize(b, &allowed)) {
            // Held in a variable because the formatting call below needs its characters.
            const std::u16string tray = Str(static_cast<UINT>(row.lNameId));
            wsprintfW(text, Str(25005).c_str(), tray.c_str());
            DrawTextAt(hDlg, dc, 2212, text, 15);
        }
        const bool mm = b->UDWorkUnit == 1;
        const LONG k = mm ? 10 : 1000;
        const LPCWSTR f = mm ? u"( %ld.%01ld - %ld.%01ldmm )" : u"( %ld.%03ld - %ld.%03ldinch )";
        // One template serves both ranges. In millimetres, limits of 1000 and 2970 give "( 100.0 -
        // 297.0mm )".
        wsprintfW(text, f, c->lMinWidth / k, c->lMinWidth % k, c->lMaxWidth / k, c->lMaxWidth % k);
        DrawTextAt(hDlg, dc, 2211, text, 12);
        wsprintfW(text, f, c->lMinLength / k, c->lMinLength % k, c->lMaxLength / k, c->lMaxLength % k);
        DrawTextAt(hDlg, dc, 2210, text, 12);
    }
    EndPaint(hDlg, &ps);
}

}  // namespace

// ---- conversions and accessors ------------------------------------------------------------------------

LONG ToInchThousandths(WORD wUnit, LONG v) { return wUnit == 1 ? static_cast<LONG>(static_cast<DWORD>(v) * 1000u / 254u) : v; }

// Returns the length with the terminator, so "A4" gives 3 and an empty name 1. With no entry or no
// usable buffer it returns 0 and leaves the buffer as it was, so callers clear theirs beforehand.
INT iGetUserPaperName(UIPARAMBLOCK* b, INT i, LPWSTR pszBuffer, INT cchMax)
{
    USERPAPER* e = Entry(b, i);
    if (e == nullptr || pszBuffer == nullptr || cchMax <= 0)
        return 0;
    // One character longer than the field: a name that fills the field has no terminator of its
    // own.
    WCHAR name[USERPAPER_NAME_CCH + 1] = {};
    std::memcpy(name, e->szName, sizeof e->szName);
    lstrcpynW(pszBuffer, name, cchMax);
    return lstrlenW(pszBuffer) + 1;
}

BOOL bSetUserPaperName(UIPARAMBLOCK* b, INT i, LPCWSTR pszText, INT cchMax)
{
    USERPAPER* e = Entry(b, i);
    if (e == nullptr || pszText == nullptr)
        return 0;
    // Cleared and copied whole, so nothing of a longer former name remains behind the new one.
    WCHAR name[USERPAPER_NAME_CCH] = {};
    const INT n = cchMax < USERPAPER_NAME_CCH ? cchMax : USERPAPER_NAME_CCH;
    lstrcpynW(name, pszText, n);
    std::memcpy(e->szName, name, sizeof e->szName);
    return 1;
}

// Gives thousandths of an inch whatever the entry's unit. A missing entry or an unknown item name
// gives 0, which cannot be told from a stored 0.
LONG lGetUserPaperDimension(UIPARAMBLOCK* b, INT i, LPCWSTR pszItem)
{
    USERPAPER* e = Entry(b, i);
    if (e == nullptr || pszItem == nullptr)
        return 0;
    if (lstrcmpW(pszItem, u"User Defined Width") == 0)
        return e->lWidth;
    if (lstrcmpW(pszItem, u"User Defined Length") == 0)
        return e->lLength;
    return 0;
}

// Expects thousandths of an inch and checks no range; converting and limiting are up to the
// caller. An unknown item name changes nothing and returns 0.
BOOL bSetUserPaperDimension(UIPARAMBLOCK* b, INT i, LPCWSTR pszItem, LONG lValue)
{
    USERPAPER* e = Entry(b, i);
    if (e == nullptr || pszItem == nullptr)
        return 0;
    if (lstrcmpW(pszItem, u"User Defined Width") == 0)
        e->lWidth = lValue;
    else if (lstrcmpW(pszItem, u"User Defined Length") == 0)
        e->lLength = lValue;
    else
        return 0;
    return 1;
}

// 0 means there is no entry; bSetUserPaperUnit itself stores just 1 (millimetres) or 2 (inches).
WORD wGetUserPaperUnit(UIPARAMBLOCK* b, INT i)
{
    USERPAPER* e = Entry(b, i);
    return e != nullptr ? static_cast<WORD>(e->sUnit) : 0;
}

BOOL bSetUserPaperUnit(UIPARAMBLOCK* b, INT i, WORD wUnit)
{
    USERPAPER* e = Entry(b, i);
    if (e == nullptr || (wUnit != 1 && wUnit != 2))
        return 0;
    e->sUnit = static_cast<SHORT>(wUnit);
    return 1;
}

WORD wGetUserPaperFlag(UIPARAMBLOCK* b, INT i)
{
    USERPAPER* e = Entry(b, i);
    return e != nullptr ? static_cast<WORD>(e->sLongPaper) : 0;
}

// Has no value parameter: it stores UDWorkLongPaper, which the caller must set first.
BOOL bSetUserPaperFlag(UIPARAMBLOCK* b, INT i)
{
    USERPAPER* e = Entry(b, i);
    if (e == nullptr)
        return 0;
    e->sLongPaper = b->UDWorkLongPaper;
    return 1;
}

// Counts entries from 1, unlike the accessors, and takes the buffer size in bytes. Kind 1 gives
// the name and kind 2 the name with its size, such as "Card(8.500 x 11.000inch)"; kind 3 writes
// nothing and just returns 1.
BOOL bGetUserPaperCaption(UIPARAMBLOCK* b, INT iEntry, LPWSTR pszBuffer, INT cbBuffer, INT iKind)
{
    if (pszBuffer == nullptr || cbBuffer <= 0 || iEntry > 10)
        return 0;
    const INT i = iEntry - 1;
    switch (iKind) {
    case 1: iGetUserPaperName(b, i, pszBuffer, cbBuffer / 2); return 1;
    case 2: {
        if (cbBuffer < 85)
            return 0;
        WCHAR name[33] = {};
        iGetUserPaperName(b, i, name, 32);
        const WORD unit = wGetUserPaperUnit(b, i);
        const LONG w = lGetUserPaperDimension(b, i, u"User Defined Width");
        const LONG l = lGetUserPaperDimension(b, i, u"User Defined Length");
        WCHAR text[1025] = {};
        if (unit == 1) {
            // The stored thousandths are shown as tenths of a millimetre; inches need no
            // conversion.
            const LONG wt = ToMmTenths(1, w), lt = ToMmTenths(1, l);
            wsprintfW(text, u"%s(%ld.%01ld x %ld.%01ldmm)", name, wt / 10, wt % 10, lt / 10, lt % 10);
        } else {
            wsprintfW(text, u"%s(%ld.%03ld x %ld.%03ldinch)", name, w / 1000, w % 1000, l / 1000, l % 1000);
        }
        lstrcpynW(pszBuffer, text, cbBuffer / 2);
        return 1;
    }
    case 3: return 1;
    default: return 0;
    }
}

// Reads a size text and returns thousandths of the unit it is written in. Anything before the
// first digit and after the number is skipped, so the suffix does no harm; a text without digits
// gives 0. Reaching 32 characters also gives 0.
LONG lParseSizeText(LPCWSTR p)
{
    if (p == nullptr)
        return 0;
    int read = 0;
    while (*p != 0 && (*p < u'0' || *p > u'9')) {
        ++p;
        if (++read >= 32)
            return 0;
    }
    // A whole part too large for thousandths in 32 bits is held at the
    // largest value, which every size limit lies below.
    constexpr LONG kMaxWhole = 0x7FFFFFFF / 1000 - 1;
    LONG whole = 0;
    bool tooLarge = false;
    while (*p >= u'0' && *p <= u'9') {
        const LONG digit = *p++ - u'0';
        // Asks before multiplying whether the next digit still fits. With 214748 read so far, a 2
        // is accepted and gives 2147482, the largest whole part; a 3 sets tooLarge, which stays
        // set while the remaining digits are read.
        if (whole > (kMaxWhole - digit) / 10)
            tooLarge = true;
        else
            whole = whole * 10 + digit;
        if (++read >= 32)
            return 0;
    }
    LONG fraction = 0, scale = 1;
    if (*p == u'.') {
        ++p;
        if (++read >= 32)
            return 0;
        int n = 0;
        // Five decimals at most, so that fraction * 1000 stays within 32 bits; further digits are
        // ignored.
        while (*p >= u'0' && *p <= u'9' && n < 5) {
            fraction = fraction * 10 + (*p++ - u'0');
            scale *= 10;
            ++n;
            if (++read >= 32)
                return 0;
        }
    }
    if (tooLarge)
        return 0x7FFFFFFF;
    // Rounds to the nearest thousandth: .1235 becomes 124. A fraction of .99999 rounds to a full
    // 1000, and the 1 taken off kMaxWhole leaves room for that carry.
    return whole * 1000 + (fraction * 1000 + scale / 2) / scale;
}

// Finds out whether settings may be written by writing a small value to the printer and deleting
// it again. The write alone decides the answer; the result of the deletion is not looked at.
BOOL ProbePrinterWriteAccess(HANDLE hPrinter)
{
    if (hPrinter == nullptr)
        return FALSE;
    DWORD zero = 0;
    WCHAR name[] = u"DUMMY";
    if (SetPrinterDataW(hPrinter, name, REG_DWORD, reinterpret_cast<LPBYTE>(&zero), sizeof zero) != ERROR_SUCCESS)
        return FALSE;
    DeletePrinterDataW(hPrinter, name);
    return TRUE;
}

// ---- the Setup page's warning --------------------------------------------------------------------

void vWarnCustomSizeOutOfRange(HWND hPage, UIPARAMBLOCK* b)
{
    if (b == nullptr || bIsCustomSizeInRange(hPage, b))
        return;
    // An output paper code of 257 refers to the media size, so the warning then describes that
    // paper.
    SHORT code = Cur(b->lpOutputPaper);
    if (code == 257)
        code = Cur(b->lpMediaSize);
    const INT n = iUserPaperIndex(code);
    // The index from iUserPaperIndex is used as 1-based, the accessor counts from 0.
    const SHORT unit = static_cast<SHORT>(wGetUserPaperUnit(b, n - 1));
    LONG w = 0, l = 0;
    if (unit == 1)
        GetPaperSizeHundredthMm(code, &w, &l);
    else
        GetPaperSizeThousandthInch(code, &w, &l);
    const USERSIZELIMIT row = Limits(b, unit);
    WCHAR width[64] = {}, length[64] = {}, wr[1025] = {}, lr[1025] = {}, text[1025] = {};
    if (unit == 1) {
        // Hundredths of a millimetre become tenths, the scale of the limit row: 21000 gives 2100,
        // shown as 210.0 mm.
        w /= 10;
        l /= 10;
        wsprintfW(width, u" %ld.%01ld mm", w / 10, w % 10);
        wsprintfW(length, u" %ld.%01ld mm", l / 10, l % 10);
        wsprintfW(wr, Str(21570).c_str(), row.lMinWidth / 10, row.lMinWidth % 10, row.lMaxWidth / 10,
                  row.lMaxWidth % 10);
        wsprintfW(lr, Str(21570).c_str(), row.lMinLength / 10, row.lMinLength % 10, row.lMaxLength / 10,
                  row.lMaxLength % 10);
    } else {
        wsprintfW(width, u" %ld.%03ld inch ", w / 1000, w % 1000);
        wsprintfW(length, u" %ld.%03ld inch ", l / 1000, l % 1000);
        wsprintfW(wr, Str(21571).c_str(), row.lMinWidth / 1000, row.lMinWidth % 1000, row.lMaxWidth / 1000,
                  row.lMaxWidth % 1000);
        wsprintfW(lr, Str(21571).c_str(), row.lMinLength / 1000, row.lMinLength % 1000, row.lMaxLength / 1000,
                  row.lMaxLength % 1000);
    }
    LPCWSTR paper = GetPaperName(code);
    const std::u16string source = Str(static_cast<UINT>(row.lNameId)), caption = Str(25006);
    // The string resource must take six strings in this order: paper, width, length, source, width
    // range, length range.
    wsprintfW(text, Str(25007).c_str(), paper != nullptr ? paper : u"", width, length, source.c_str(), wr, lr);
    MessageBoxW(hPage, text, caption.c_str(), MB_OK | MB_ICONWARNING);
}

// ---- the procedure --------------------------------------------------------------------------------

INT_PTR CALLBACK CustomSizeDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG) {
        Init(hDlg, reinterpret_cast<UIPARAMBLOCK*>(lParam));
        return TRUE;
    }
    if (bEndDialogWithoutContext(hDlg, uMsg, wParam))
        return TRUE;
    CUSTOMSIZECTX* c = Ctx(hDlg);
    // Messages can still arrive after Destroy has freed the context, and are then left to the
    // default handling.
    if (c == nullptr)
        return FALSE;
    switch (uMsg) {
    case WM_COMMAND: return Command(hDlg, wParam);
    case WM_VSCROLL: Scroll(hDlg, wParam, lParam); return TRUE;
    case WM_PAINT: Paint(hDlg); return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hDlg, c->dlg.pBlock, uMsg, wParam, lParam, 0);
    default: return FALSE;
    }
}

}  // namespace rxpi
