// The watermark edit dialog (1100): the per-user watermark list on a
// snapshot of the block (new, delete, text, face, style, size, angle,
// density, position), its own preview and dragging of the text.
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "pages/cover_page.h"
#include "pages/watermark_page.h"
#include "rx/commctrl.h"
#include "rx/winbase.h"
#include "setlib/previews.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"

namespace rxpi {

namespace {

WATERMARKEDITCTX* Ctx(HWND h) { return pWindowContext<WATERMARKEDITCTX>(h); }

// Looks the entry up afresh from wIndex on each call, so adding, deleting or selecting needs no
// pointer update. The result is null without a list or with an index past the capacity, and a
// pointer taken before wIndex changes still refers to the old entry.
WATERMARKENTRY* Entry(WATERMARKEDITCTX* c)
{
    WATERMARKENTRY* e = pGetWatermarkEntries(c->pBlock);
    return e != nullptr && c->wIndex < WATERMARK_ENTRIES ? &e[c->wIndex] : nullptr;
}

// Passing FALSE skips erasing the background before the repaint. bSample adds the density swatch,
// needed when the colour may have changed.
void RedrawPreview(HWND h, WATERMARKEDITCTX* c, bool bSample = false)
{
    InvalidateRect(h, &c->preview.rcInner, FALSE);
    if (bSample)
        InvalidateRect(h, &c->rcDensity, FALSE);
}

// Writes into an edit without its change being read back as typing.
void WriteInt(HWND h, WATERMARKEDITCTX* c, int id, int v, bool bSigned)
{
    // The edit sends EN_CHANGE before SetDlgItemInt returns, so the flag covers it. Restoring the
    // former value instead of FALSE keeps an outer writer's flag set.
    const BOOL was = c->bWriting;
    c->bWriting = TRUE;
    SetDlgItemInt(h, id, static_cast<UINT>(v), bSigned);
    c->bWriting = was;
}

void ShowMm(HWND h, int id, LONG tenths)
{
    // Integer division drops the fraction towards zero: 125 shows as "12mm" and -5 as "0mm".
    WCHAR text[16] = {};
    wsprintfW(text, u"%dmm", static_cast<int>(tenths / 10));
    SetDlgItemTextW(h, id, text);
}

void SelectAll(HWND h, int id)
{
    if (HWND e = GetDlgItem(h, id)) {
        SetFocus(e);
        SendMessageW(e, EM_SETSEL, 0, 8);
    }
}

// Controls that make sense only for a real entry. The list 1103, the add button 1104, OK and
// Cancel are left out, so they stay usable while the empty entry 0 is selected.
const WORD kEditing[] = {1105, 1101, 1106, 1138, 1107, 1108, 1109, 1110, 1111, 1114, 1116, 1115, 1112,
                         1113, 1119, 1117, 1118, 1124, 1120, 1121, 1122, 1123, 1139, 1130, 1131, 1126,
                         1127, 1128, 1129, 1132, 1137, 1133, 1134, 1135, 1136, 1140, 1142};

void EnableEditing(HWND h, BOOL bOn)
{
    for (WORD id : kEditing)
        if (HWND w = GetDlgItem(h, id))
            EnableWindow(w, bOn);
}

void FillListBox(HWND h, WATERMARKEDITCTX* c)
{
    WATERMARKLIST* l = pGetWatermarkList(c->pBlock);
    SendDlgItemMessageW(h, 1103, LB_RESETCONTENT, 0, 0);
    const WORD n = l->wCount < WATERMARK_ENTRIES ? l->wCount : WATERMARK_ENTRIES;
    // Starts at 1 because entry 0 is shown with a resource string, inserted at the top below. List
    // box position and entry index are then the same number, which the selection, delete and
    // rename code depends on.
    for (WORD i = 1; i < n; ++i)
        SendDlgItemMessageW(h, 1103, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(l->pEntries[i].szText));
    if (l->wCount >= WATERMARK_ENTRIES)
        EnableWindow(GetDlgItem(h, 1104), FALSE);
    LoadResourceLibrary();
    SendDlgItemMessageW(h, 1103, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(GetResourceString(20403)));
    FreeResourceLibrary();
    const LRESULT item = SendDlgItemMessageW(h, 1103, LB_GETITEMHEIGHT, 0, 0);
    if (item > 0)
        SendDlgItemMessageW(h, 1103, LB_SETITEMHEIGHT, 0, item + 2);
    SendDlgItemMessageW(h, 1103, LB_SETCURSEL, c->wIndex, 0);
}

// Copies the current entry's numbers into the context. Call it after each change of wIndex:
// SizeEntry and AngleEntry compare against these copies to detect a change, and stale ones would
// make them ignore a real edit or store a false one.
void Cache(WATERMARKEDITCTX* c, const WATERMARKENTRY* e)
{
    c->wSize = static_cast<WORD>(e->dwSize);
    c->sAngle = static_cast<SHORT>(e->lAngle);
    c->wDensity = static_cast<WORD>(e->dwColor & 0xFF);
    c->sCenterX = static_cast<SHORT>(e->dwCenterX);
    c->sCenterY = static_cast<SHORT>(e->dwCenterY);
}

// Keeps the cached value, the entry, the drawing offset, the scroll bar and the label in step, so
// position changes should go through here. The entry holds the signed value in a DWORD: -50 is
// stored as 0xFFFFFFCE and becomes -50 again when cast to LONG. The preview geometry must already
// be set.
void SetCentreX(HWND h, WATERMARKEDITCTX* c, WATERMARKENTRY* e, LONG v)
{
    c->sCenterX = static_cast<SHORT>(v);
    e->dwCenterX = static_cast<DWORD>(v);
    c->lOffsetX = lWatermarkOffset(c->preview, v, FALSE);
    SetScrollPos(GetDlgItem(h, 1131), SB_CTL, v, TRUE);
    ShowMm(h, 1127, v);
}

void SetCentreY(HWND h, WATERMARKEDITCTX* c, WATERMARKENTRY* e, LONG v)
{
    c->sCenterY = static_cast<SHORT>(v);
    e->dwCenterY = static_cast<DWORD>(v);
    c->lOffsetY = lWatermarkOffset(c->preview, v, TRUE);
    SetScrollPos(GetDlgItem(h, 1130), SB_CTL, v, TRUE);
    // Upwards is positive on screen; the stored value grows downwards.
    ShowMm(h, 1129, -v);
}

// ---- edit filters ----

LRESULT Pass(WNDPROC old, HWND h, UINT m, WPARAM w, LPARAM l)
{
    return old != nullptr ? CallWindowProcW(old, h, m, w, l) : DefWindowProcW(h, m, w, l);
}

// Returning without calling the edit's own procedure drops the typed character.
LRESULT Refuse()
{
    MessageBeep(10);
    return 0;
}

LRESULT CALLBACK WatermarkTextEditProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    WATERMARKEDITCTX* c = Ctx(GetParent(h));
    return Pass(c != nullptr ? c->pfnText : nullptr, h, m, w, l);
}

LRESULT CALLBACK WatermarkSizeEditProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    HWND dlg = GetParent(h);
    WATERMARKEDITCTX* c = Ctx(dlg);
    WNDPROC old = c != nullptr ? c->pfnSize : nullptr;
    if (m == WM_CHAR && !bNumberCharAllowed(h, static_cast<WCHAR>(w)))
        return Refuse();
    // bValidating is nonzero while OK runs its own check. That check moves the focus, and without
    // this test the focus loss would start a second check inside the first.
    if (m == WM_KILLFOCUS && c != nullptr && c->bValidating == 0) {
        HWND to = reinterpret_cast<HWND>(w);
        // Focus going to another window, such as a message box or another program, gives id 0 and
        // skips the check.
        const int id = to != nullptr && GetParent(to) == dlg ? GetDlgCtrlID(to) : 0;
        // Cancel, reset and delete may be reached with a bad size in the field, since they abandon
        // or replace the value. On failure the message is swallowed, as bCheckWatermarkSize has
        // already sent the focus back.
        if (id != 0 && id != IDCANCEL && id != 1140 && id != 1105 && !bCheckWatermarkSize(dlg))
            return 0;
    }
    return Pass(old, h, m, w, l);
}

LRESULT CALLBACK WatermarkAngleEditProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    WATERMARKEDITCTX* c = Ctx(GetParent(h));
    WNDPROC old = c != nullptr ? c->pfnAngle : nullptr;
    if (m != WM_CHAR)
        return Pass(old, h, m, w, l);
    const WCHAR ch = static_cast<WCHAR>(w);
    DWORD from = 0, to = 0;
    SendMessageW(h, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    WCHAR text[8] = {};
    GetWindowTextW(h, text, 8);
    const bool selected = from != to;
    // With the caret in front of an existing minus sign, any character would land before the sign.
    if (text[0] == u'-' && from == 0 && !selected)
        return Refuse();
    // Control characters such as backspace pass, and so do 1 to 9 without a range test; AngleEntry
    // limits the number once it is in the field.
    if (ch < 32 || (ch >= u'1' && ch <= u'9'))
        return Pass(old, h, m, w, l);
    if (ch == u'-') {
        int number = 0;
        for (const WCHAR* p = text; *p >= u'0' && *p <= u'9'; ++p)
            number = number * 10 + (*p - u'0');
        // A minus is accepted in an empty field, over a selection that starts at the beginning, or
        // in front of a number up to 90. So 45 can become -45, while a minus before 91 is refused.
        const bool ok = text[0] == 0 || (from == 0 && selected) || (from == 0 && text[0] != u'-' && number <= 90);
        return ok ? Pass(old, h, m, w, l) : Refuse();
    }
    if (ch == u'0') {
        if (selected)
            return Pass(old, h, m, w, l);
        // Turns down a zero typed in front of existing text, or straight after a leading "0" or
        // "-". A zero after another digit, as in "90", passes.
        if ((from == 0 && text[0] != 0) || (from == 1 && (text[0] == u'0' || text[0] == u'-')))
            return Refuse();
        return Pass(old, h, m, w, l);
    }
    return Refuse();
}

// Returns the previous procedure, which the caller must keep both for forwarding messages and for
// DestroyContext to put back. Null means the control does not exist.
WNDPROC Subclass(HWND h, int id, WNDPROC proc)
{
    HWND e = GetDlgItem(h, id);
    return e != nullptr ? reinterpret_cast<WNDPROC>(SetWindowLongPtrW(e, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)))
                        : nullptr;
}

void DestroyContext(HWND h)
{
    WATERMARKEDITCTX* c = Ctx(h);
    if (c == nullptr)
        return;
    const struct {
        int id;
        WNDPROC old;
    } edits[] = {{1106, c->pfnText}, {1114, c->pfnSize}, {1117, c->pfnAngle}};
    // The filters find their original procedures through the context, so the edits get those back
    // before the context is freed at the end.
    for (const auto& e : edits)
        if (HWND w = GetDlgItem(h, e.id); w != nullptr && e.old != nullptr)
            SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(e.old));
    // Only the two cursors loaded from the resource library are destroyed. hcArrow is a shared
    // system cursor and must not be.
    for (HCURSOR cur : {c->hcOver, c->hcDrag})
        if (cur != nullptr)
            DestroyCursor(cur);
    vFreeWindowContext(h);
}

// ---- initialisation ----

void SetupTrackbar(HWND h, int id, int page, int tic, int lo, int hi, int pos)
{
    HWND t = GetDlgItem(h, id);
    if (t == nullptr)
        return;
    SendMessageW(t, TBM_SETPAGESIZE, 0, page);
    SendMessageW(t, TBM_SETLINESIZE, 0, 1);
    SendMessageW(t, TBM_SETTICFREQ, static_cast<WPARAM>(tic), 0);
    // The range comes before the position because a trackbar clips the position to its current
    // range. The WORD casts keep the sign in 16 bits: -90 travels as 0xFFA6 and is read back as
    // -90.
    SendMessageW(t, TBM_SETRANGE, TRUE, MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi)));
    SendMessageW(t, TBM_SETPOS, TRUE, pos);
}

void SetupSpin(HWND h, int spin, int edit, int lo, int hi, int limit)
{
    if (HWND s = GetDlgItem(h, spin)) {
        SendMessageW(s, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(h, edit)), 0);
        // UDM_SETRANGE wants the upper limit in the low word and the lower limit in the high word,
        // hence hi before lo.
        SendMessageW(s, UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(hi), static_cast<WORD>(lo)));
    }
    SendDlgItemMessageW(h, edit, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
}

BOOL InitDialog(HWND h, UIPARAMBLOCK* b)
{
    WATERMARKLIST* l = pGetWatermarkList(b);
    // Returning here leaves the dialog without a context, a state the dialog procedure and the
    // public functions below test for.
    if (l == nullptr || l->pEntries == nullptr)
        return TRUE;
    WATERMARKEDITCTX* c = pCreateWindowContext<WATERMARKEDITCTX>(h);
    if (c == nullptr)
        return TRUE;
    c->pBlock = b;
    // A stored index beyond the list selects the empty entry.
    c->wIndex = b->bWatermarkCurrent < l->wCount && b->bWatermarkCurrent < WATERMARK_ENTRIES ? b->bWatermarkCurrent : 0;
    WATERMARKENTRY* e = Entry(c);
    Cache(c, e);
    SetupTrackbar(h, 1120, 10, 10, -90, 90, static_cast<int>(e->lAngle / 10));
    // The trackbar runs opposite to the stored value: 0 sits at position 255 and 255 at position
    // 0. Scroll and the update function use the same reversal.
    SetupTrackbar(h, 1134, 10, 32, 0, 255, 255 - static_cast<int>(e->dwColor & 0xFF));
    SetupSpin(h, 1116, 1114, 8, 400, 3);
    SetupSpin(h, 1118, 1117, -90, 90, 3);
    // 32 characters plus the terminator fill the 33-character buffers used for the text.
    SendDlgItemMessageW(h, 1106, EM_LIMITTEXT, 32, 0);
    SetScrollRange(GetDlgItem(h, 1115), SB_CTL, 8, 400, FALSE);
    SetScrollPos(GetDlgItem(h, 1115), SB_CTL, static_cast<int>(e->dwSize), TRUE);
    *pRedrawWord(b, REDRAW_WATERMARKEDIT) = kWatermarkEditRedrawAll;
    FillListBox(h, c);
    if (HWND combo = GetDlgItem(h, 1108)) {
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        HDC dc = GetDC(h);
        // Records where the DC came from: one from GetDC must be released, one from
        // CreateCompatibleDC deleted.
        bool own = false;
        if (dc == nullptr) {
            dc = CreateCompatibleDC(nullptr);
            own = true;
        }
        if (dc != nullptr) {
            EnumFontFamiliesW(dc, nullptr, AddTrueTypeFaceProc, reinterpret_cast<LPARAM>(combo));
            if (own)
                DeleteDC(dc);
            else
                ReleaseDC(h, dc);
        }
    }
    LoadResourceLibrary();
    // Added in id order so that combo position plus one is the entry's dwStyle.
    for (UINT id = 21115; id <= 21118; ++id)
        SendDlgItemMessageW(h, 1110, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GetResourceString(id)));
    FreeResourceLibrary();
    EnableEditing(h, c->wIndex != 0);
    // Fills the preview geometry that the scroll ranges and SetCentreX and SetCentreY below read,
    // so it has to run before them.
    vWatermarkPreviewGeometry(h, b, &c->preview, 1125);
    if (HWND s = GetDlgItem(h, 1133)) {
        // Kept in client coordinates, as both InvalidateRect and the painting code need.
        GetWindowRect(s, &c->rcDensity);
        vScreenToClientRect(h, &c->rcDensity);
    }
    const LONG W = c->preview.lPaperWidth, L = c->preview.lPaperLength;
    // The range is half the paper each way, in the units of the stored centre. A width of 21000
    // gives -1050 to 1050, which ShowMm displays as -105mm to 105mm. The cast back to int precedes
    // the minus because negating an unsigned value would wrap.
    SetScrollRange(GetDlgItem(h, 1131), SB_CTL, -static_cast<int>(static_cast<DWORD>(W) / 20),
                   static_cast<int>(static_cast<DWORD>(W) / 20), FALSE);
    SetScrollRange(GetDlgItem(h, 1130), SB_CTL, -static_cast<int>(static_cast<DWORD>(L) / 20),
                   static_cast<int>(static_cast<DWORD>(L) / 20), FALSE);
    SetCentreX(h, c, e, static_cast<LONG>(e->dwCenterX));
    SetCentreY(h, c, e, static_cast<LONG>(e->dwCenterY));
    HMODULE res = LoadResourceLibrary();
    // The cursors are loaded while the library handle is held, and DestroyContext frees them.
    c->hcOver = hLoadCursor(res, MAKEINTRESOURCEW(11000));
    c->hcDrag = hLoadCursor(res, MAKEINTRESOURCEW(11001));
    FreeResourceLibrary();
    c->hcArrow = LoadCursorW(nullptr, IDC_ARROW);
    vUpdateWatermarkEditDialog(h, nullptr);
    // The filters reach their old procedures through the context, so subclassing needs it to exist
    // already.
    c->pfnText = Subclass(h, 1106, WatermarkTextEditProc);
    c->pfnSize = Subclass(h, 1114, WatermarkSizeEditProc);
    c->pfnAngle = Subclass(h, 1117, WatermarkAngleEditProc);
    return TRUE;
}

// ---- list commands ----

void AddEntry(HWND h, WATERMARKEDITCTX* c)
{
    WATERMARKLIST* l = pGetWatermarkList(c->pBlock);
    if (l->wCount >= WATERMARK_ENTRIES)
        return;
    SendDlgItemMessageW(h, 1103, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
    // The new entry takes the first free slot, the same position the empty string just received in
    // the list box.
    c->wIndex = l->wCount;
    l->wCount = static_cast<WORD>(l->wCount + 1);
    SendDlgItemMessageW(h, 1103, LB_SETCURSEL, c->wIndex, 0);
    // A new entry starts as a copy of the default entry, or as zeros if there is none; the update
    // function later raises a zero size to 8.
    if (l->pEdit != nullptr)
        l->pEntries[c->wIndex] = *l->pEdit;
    else
        std::memset(&l->pEntries[c->wIndex], 0, sizeof(WATERMARKENTRY));
    Cache(c, &l->pEntries[c->wIndex]);
}

void DeleteEntry(HWND h, WATERMARKEDITCTX* c)
{
    WATERMARKLIST* l = pGetWatermarkList(c->pBlock);
    // Entry 0 stands for no watermark and can't be deleted.
    if (c->wIndex == 0 || c->wIndex >= l->wCount)
        return;
    SendDlgItemMessageW(h, 1103, LB_DELETESTRING, c->wIndex, 0);
    // Closes the gap, clears the freed last slot and selects the entry before the deleted one.
    // With wCount 4 and index 2, entry 3 moves to 2, slot 3 is zeroed, wCount becomes 3 and index
    // 1 is selected. Deleting entry 1 selects the empty entry.
    for (WORD i = c->wIndex; i + 1 < l->wCount && i + 1 < WATERMARK_ENTRIES; ++i)
        l->pEntries[i] = l->pEntries[i + 1];
    std::memset(&l->pEntries[l->wCount - 1], 0, sizeof(WATERMARKENTRY));
    l->wCount = static_cast<WORD>(l->wCount - 1);
    c->wIndex = static_cast<WORD>(c->wIndex - 1);
    SendDlgItemMessageW(h, 1103, LB_SETCURSEL, c->wIndex, 0);
    Cache(c, &l->pEntries[c->wIndex]);
}

// Copies the default values for the fields named in mask and does nothing without a default entry.
// These bits are not those of the redraw word: size is 0x4 here but 0x10 there.
void ResetFields(WATERMARKEDITCTX* c, DWORD mask)
{
    WATERMARKLIST* l = pGetWatermarkList(c->pBlock);
    WATERMARKENTRY* e = Entry(c);
    if (l->pEdit == nullptr || e == nullptr)
        return;
    const WATERMARKENTRY& d = *l->pEdit;
    if (mask & 0x1)
        lstrcpynW(e->szText, d.szText, 33);
    if (mask & 0x2)
        lstrcpynW(e->szFont, d.szFont, 32);
    if (mask & 0x4)
        e->dwSize = d.dwSize;
    if (mask & 0x8)
        e->lAngle = d.lAngle;
    if (mask & 0x10)
        e->dwStyle = d.dwStyle;
    if (mask & 0x20)
        e->dwSelectColor = d.dwSelectColor;
    if (mask & 0x40)
        e->dwColor = d.dwColor;
    if (mask & 0x80)
        e->dwCenterX = d.dwCenterX;
    if (mask & 0x100)
        e->dwCenterY = d.dwCenterY;
    Cache(c, e);
}

void SizeEntry(HWND h, WATERMARKEDITCTX* c)
{
    WATERMARKENTRY* e = Entry(c);
    WORD v = static_cast<WORD>(GetDlgItemInt(h, 1114, nullptr, FALSE));
    // An unchanged value ends here, so a scroll bar or spin control writing back the same number
    // causes no further work.
    if (e == nullptr || v == c->wSize)
        return;
    // Only the upper limit is enforced while typing. Typing 12 passes through 1, so a value below
    // 8 has to be tolerated until bCheckWatermarkSize looks at it.
    if (v > 400) {
        v = 400;
        WriteInt(h, c, 1114, v, FALSE);
        // With the whole number selected, the next digit typed replaces it.
        SelectAll(h, 1114);
    }
    SetScrollPos(GetDlgItem(h, 1115), SB_CTL, v, TRUE);
    c->wSize = v;
    e->dwSize = v;
    RedrawPreview(h, c);
}

void AngleEntry(HWND h, WATERMARKEDITCTX* c)
{
    WATERMARKENTRY* e = Entry(c);
    if (e == nullptr)
        return;
    // The field holds degrees, the entry tenths of a degree: -45 becomes -450. Typing 99 gives
    // 990, which is cut to 900 and written back as 90.
    SHORT v = static_cast<SHORT>(static_cast<INT>(GetDlgItemInt(h, 1117, nullptr, TRUE)) * 10);
    if (v == c->sAngle)
        return;
    if (v < -900 || v > 900) {
        v = v < 0 ? -900 : 900;
        WriteInt(h, c, 1117, v / 10, TRUE);
        SelectAll(h, 1117);
    }
    SendDlgItemMessageW(h, 1120, TBM_SETPOS, TRUE, v / 10);
    c->sAngle = v;
    e->lAngle = v;
    // lfEscapement is also in tenths of a degree, so the value goes in unconverted.
    c->lfPreview.lfEscapement = v;
    RedrawPreview(h, c);
}

void Command(HWND h, WATERMARKEDITCTX* c, WORD id, WORD code)
{
    UIPARAMBLOCK* b = c->pBlock;
    // The dialog's own id: it reaches the session's block with the snapshot.
    b->wActiveDialogId = kWatermarkEditId;
    WATERMARKENTRY* e = Entry(c);
    DWORD& w = *pRedrawWord(b, REDRAW_WATERMARKEDIT);
    switch (id) {
    case 1103:
        if (code == LBN_SELCHANGE) {
            const LRESULT sel = SendDlgItemMessageW(h, 1103, LB_GETCURSEL, 0, 0);
            WATERMARKLIST* l = pGetWatermarkList(b);
            // No selection, or one beyond the list, falls back to the empty entry.
            c->wIndex = sel >= 0 && static_cast<WORD>(sel & 0xFF) < l->wCount ? static_cast<WORD>(sel & 0xFF) : 0;
            Cache(c, Entry(c));
            // Requests each part the update function serves, from 0x2 for the text to 0x200 for
            // the vertical position. The list box needs no refill for a mere selection.
            w = 0x3FE;
            vUpdateWatermarkEditDialog(h, nullptr);
            EnableEditing(h, c->wIndex != 0);
            RedrawPreview(h, c, true);
        }
        return;
    case 1104:
        AddEntry(h, c);
        w = kWatermarkEditRedrawAll;
        vUpdateWatermarkEditDialog(h, nullptr);
        EnableEditing(h, TRUE);
        // Written without bWriting on purpose: the EN_CHANGE it causes runs case 1106, which also
        // empties the text in the new entry and its list line.
        SetDlgItemTextW(h, 1106, u"");
        if (HWND t = GetDlgItem(h, 1106))
            SetFocus(t);
        if (c->wIndex >= 50)
            EnableWindow(GetDlgItem(h, 1104), FALSE);
        RedrawPreview(h, c, true);
        return;
    case 1105:
        DeleteEntry(h, c);
        w = kWatermarkEditRedrawAll;
        vUpdateWatermarkEditDialog(h, nullptr);
        // The focus moves to the list before EnableEditing disables the delete button. Disabling
        // the button that holds the focus would leave the keyboard without a target.
        if (SendDlgItemMessageW(h, 1103, LB_GETCURSEL, 0, 0) == 0) {
            if (HWND lb = GetDlgItem(h, 1103))
                SetFocus(lb);
            EnableEditing(h, FALSE);
        }
        if (c->wIndex < 50)
            EnableWindow(GetDlgItem(h, 1104), TRUE);
        RedrawPreview(h, c, true);
        return;
    case 1106:
        // Text is taken over only when the user typed it and a real entry is selected; otherwise
        // filling the field or choosing entry 0 would overwrite stored text.
        if (code == EN_CHANGE && c->wIndex != 0 && e != nullptr && !c->bWriting) {
            WCHAR text[33] = {};
            GetDlgItemTextW(h, 1106, text, 33);
            // A list box has no message for changing a line, so the line is removed and inserted
            // again at the same position. Removing it also loses the selection, which is set again
            // afterwards.
            SendDlgItemMessageW(h, 1103, LB_DELETESTRING, c->wIndex, 0);
            SendDlgItemMessageW(h, 1103, LB_INSERTSTRING, c->wIndex, reinterpret_cast<LPARAM>(text));
            SendDlgItemMessageW(h, 1103, LB_SETCURSEL, c->wIndex, 0);
            std::memset(e->szText, 0, sizeof e->szText);
            std::memcpy(e->szText, text, sizeof text);
            RedrawPreview(h, c);
        }
        return;
    case 1108:
        if (code == CBN_SELCHANGE && e != nullptr) {
            WCHAR face[32] = {};
            GetDlgItemTextW(h, 1108, face, 32);
            std::memset(e->szFont, 0, sizeof e->szFont);
            std::memcpy(e->szFont, face, sizeof face);
            // Sets the face bit and runs the update at once, which also puts the new face into the
            // preview font.
            WatermarkEditDialogRefreshItem(h, 1108, 0);
            RedrawPreview(h, c);
        }
        return;
    case 1110:
        if (code == CBN_SELCHANGE && e != nullptr) {
            const LRESULT sel = SendDlgItemMessageW(h, 1110, CB_GETCURSEL, 0, 0);
            // Positions 0 to 3 are stored as styles 1 to 4. With no selection the old style stays.
            if (sel >= 0 && sel <= 3)
                e->dwStyle = static_cast<DWORD>(sel + 1);
            WatermarkEditDialogRefreshItem(h, 1110, 0);
            RedrawPreview(h, c);
        }
        return;
    case 1114:
        if (code == EN_CHANGE && !c->bWriting)
            SizeEntry(h, c);
        return;
    case 1117:
        if (code == EN_CHANGE && !c->bWriting)
            AngleEntry(h, c);
        return;
    case 1132:
        if (e != nullptr) {
            SetCentreX(h, c, e, 0);
            SetCentreY(h, c, e, 0);
            RedrawPreview(h, c);
        }
        return;
    case 1140:
        // 0x1FE is each field but the text, so a reset keeps what the user typed. The redraw bits
        // below leave out 0x2 for the same reason.
        ResetFields(c, 0x1FE);
        w = 0x3FC;
        vUpdateWatermarkEditDialog(h, nullptr);
        EnableEditing(h, c->wIndex != 0);
        RedrawPreview(h, c, true);
        return;
    case 1142:
        if (code == CBN_SELCHANGE && e != nullptr) {
            const LRESULT sel = SendDlgItemMessageW(h, 1142, CB_GETCURSEL, 0, 0);
            // Unlike the style, this position is stored as it is, without adding one.
            if (sel >= 0 && sel <= 6)
                e->dwSelectColor = static_cast<DWORD>(sel);
            WatermarkEditDialogRefreshItem(h, 1142, 0);
            RedrawPreview(h, c);
        }
        return;
    case 2465: WinHelpW(h, b->szHelpPath, HELP_CONTEXT, 3111); return;
    case IDOK: {
        // Keeps the size edit's focus handler from validating again while this check runs and
        // moves the focus.
        c->bValidating = 2;
        const BOOL ok = bCheckWatermarkSize(h);
        c->bValidating = 0;
        if (!ok)
            return;
        // Read from the context before DestroyContext frees it. Only OK stores the selected index;
        // the entries themselves were already changed in place in the block this dialog was given.
        b->bWatermarkCurrent = static_cast<BYTE>(c->wIndex);
        DestroyContext(h);
        EndDialog(h, IDOK);
        return;
    }
    case IDCANCEL:
        DestroyContext(h);
        EndDialog(h, IDCANCEL);
        return;
    default: return;
    }
}

// Works for both directions because the left and right codes have the same values as up and down.
// Other codes, such as the end of scrolling, leave the position alone.
int Step(int code, int line, int page, int thumb, int pos)
{
    switch (code) {
    case SB_LINELEFT: return pos - line;
    case SB_LINERIGHT: return pos + line;
    case SB_PAGELEFT: return pos - page;
    case SB_PAGERIGHT: return pos + page;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return thumb;
    default: return pos;
    }
}

void Scroll(HWND h, WATERMARKEDITCTX* c, HWND from, WPARAM wParam)
{
    WATERMARKENTRY* e = Entry(c);
    if (from == nullptr || e == nullptr)
        return;
    const int id = GetDlgCtrlID(from);
    // The position is taken as signed, since the two centre scroll bars go below zero.
    const int code = LOWORD(wParam), thumb = static_cast<SHORT>(HIWORD(wParam));
    if (id == 1120) {
        const int p = static_cast<int>(SendMessageW(from, TBM_GETPOS, 0, 0));
        SetDlgItemInt(h, 1117, static_cast<UINT>(p), TRUE);
        c->sAngle = static_cast<SHORT>(p * 10);
        e->lAngle = p * 10;
        c->lfPreview.lfEscapement = p * 10;
        RedrawPreview(h, c);
        return;
    }
    if (id == 1134) {
        const int p = static_cast<int>(SendMessageW(from, TBM_GETPOS, 0, 0));
        c->wDensity = static_cast<WORD>(255 - p);
        // Replaces the whole colour value, not just its low byte: position 55 stores 200.
        e->dwColor = static_cast<DWORD>(255 - p);
        RedrawPreview(h, c, true);
        return;
    }
    if (id != 1115 && id != 1130 && id != 1131)
        return;
    const bool size = id == 1115;
    // Size moves by 1 or 10. The centre moves by 10 or 100 tenths, which is 1 or 10 mm.
    const int pos = Step(code, size ? 1 : 10, size ? 10 : 100, thumb, GetScrollPos(from, SB_CTL));
    SetScrollPos(from, SB_CTL, pos, TRUE);
    // Step may go past the end, and the scroll bar clips it. Reading the position back gives the
    // legal value: a step right from size 400 asks for 401 and yields 400.
    const int now = GetScrollPos(from, SB_CTL);
    if (size) {
        SetDlgItemInt(h, 1114, static_cast<UINT>(now), FALSE);
        c->wSize = static_cast<WORD>(now);
        e->dwSize = static_cast<DWORD>(now);
    } else if (id == 1131) {
        SetCentreX(h, c, e, now);
    } else {
        SetCentreY(h, c, e, now);
    }
    RedrawPreview(h, c);
}

void Mouse(HWND h, WATERMARKEDITCTX* c, UINT msg, WPARAM keys, LPARAM lParam)
{
    WATERMARKENTRY* e = Entry(c);
    // With the empty entry selected there is no text to drag.
    if (e == nullptr || SendDlgItemMessageW(h, 1103, LB_GETCURSEL, 0, 0) == 0)
        return;
    const int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
    const RECT& P = c->preview.rcPage;
    const bool inside = P.left < x && x < P.right && P.top < y && y < P.bottom;
    // The mouse is not captured, so a drag that leaves the page stops there, with the text at its
    // last position inside.
    const bool drag = inside && (msg == WM_LBUTTONDOWN || (msg == WM_MOUSEMOVE && (keys & MK_LBUTTON)));
    if (drag) {
        SetCursor(c->hcDrag);
        const LONG ox = x - c->preview.ptCentre.x, oy = y - c->preview.ptCentre.y;
        const LONG pw = P.right - P.left, ph = P.bottom - P.top;
        // Converts pixels from the page centre into the stored unit. With ox = 50, a page 200
        // pixels wide and a paper width of 21000, the result is 50 * 21000 / 200 / 10 = 525. A
        // page without width gives 0 instead of a division by zero.
        SetCentreX(h, c, e, pw > 0 ? ox * c->preview.lPaperWidth / pw / 10 : 0);
        SetCentreY(h, c, e, ph > 0 ? oy * c->preview.lPaperLength / ph / 10 : 0);
        // The drawn offset is where the mouse is.
        c->lOffsetX = ox;
        c->lOffsetY = oy;
        RedrawPreview(h, c);
    } else if (inside) {
        SetCursor(c->hcOver);
    } else if (msg == WM_MOUSEMOVE) {
        SetCursor(c->hcArrow);
    }
}

void Paint(HWND h, WATERMARKEDITCTX* c)
{
    PAINTSTRUCT ps{};
    // BeginPaint and EndPaint run even when nothing can be drawn. Otherwise the area stays invalid
    // and WM_PAINT keeps coming.
    HDC dc = BeginPaint(h, &ps);
    WATERMARKENTRY* e = c != nullptr ? Entry(c) : nullptr;
    if (dc != nullptr && e != nullptr && c->preview.rcPage.right > c->preview.rcPage.left) {
        FrameRect(dc, &c->preview.rcPage, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        HBRUSH sample = CreateSolidBrush(crWatermarkColor(e));
        FillRect(dc, &c->rcDensity, sample);
        DeleteObject(sample);
        // The size comes from the edit, so the preview follows the number as displayed.
        const UINT size = GetDlgItemInt(h, 1114, nullptr, FALSE);
        vDrawWatermarkText(dc, c->preview, &c->lfPreview, e, size, crWatermarkColor(e), c->lOffsetX, c->lOffsetY,
                           TRUE);
    }
    EndPaint(h, &ps);
}

}  // namespace

// Returns a list only if its entry array exists too, so callers need to test one pointer before
// using pEntries.
WATERMARKLIST* pGetWatermarkList(UIPARAMBLOCK* b)
{
    WATERMARKLIST* l = b != nullptr && b->pUserLists != nullptr ? b->pUserLists->pWatermark : nullptr;
    return l != nullptr && l->pEntries != nullptr ? l : nullptr;
}

WATERMARKENTRY* pGetWatermarkEntries(UIPARAMBLOCK* b)
{
    WATERMARKLIST* l = pGetWatermarkList(b);
    return l != nullptr ? l->pEntries : nullptr;
}

// Checks the size stored in the entry, which SizeEntry keeps in step with the field. On FALSE the
// focus is back in the size field and the caller must stop what it was doing. Without a context or
// entry there is nothing to check, and the result is TRUE.
BOOL bCheckWatermarkSize(HWND h)
{
    WATERMARKEDITCTX* c = Ctx(h);
    WATERMARKENTRY* e = c != nullptr ? Entry(c) : nullptr;
    if (e == nullptr)
        return TRUE;
    WORD s = static_cast<WORD>(e->dwSize);
    if (s >= 8 && s <= 400)
        return TRUE;
    HWND focus = GetFocus();
    const int fid = focus != nullptr && GetParent(focus) == h ? GetDlgCtrlID(focus) : 0;
    // If one of these scroll bars or trackbars has the focus, the user gets no message box and the
    // value is put back uncorrected.
    if (fid != 1115 && fid != 1120 && fid != 1130 && fid != 1131 && fid != 1134) {
        LoadResourceLibrary();
        WCHAR text[512] = {};
        wsprintfW(text, GetResourceString(21014), GetResourceString(30001), 8, 400);
        // The caption is copied into a string so that it outlives FreeResourceLibrary; the message
        // text is already in its own buffer.
        const std::u16string caption = GetResourceString(30000);
        FreeResourceLibrary();
        MessageBoxW(h, text, caption.c_str(), MB_OK | MB_ICONWARNING);
        // Takes the nearer limit: 5 becomes 8.
        s = s < 8 ? 8 : 400;
    }
    if (HWND edit = GetDlgItem(h, 1114))
        SetFocus(edit);
    SetWindowLongPtrW(h, DWLP_MSGRESULT, 1);
    // Written without bWriting, so EN_CHANGE lets SizeEntry store the corrected size.
    SetDlgItemInt(h, 1114, s, FALSE);
    SendDlgItemMessageW(h, 1114, EM_SETSEL, 0, -1);
    return FALSE;
}

INT WatermarkEditDialogRefreshItem(HWND h, WORD wControl, WORD)
{
    WATERMARKEDITCTX* c = Ctx(h);
    if (c == nullptr)
        return 0;
    // Translates a control into its bit of the redraw word. A control without a bit returns 0 and
    // triggers no update.
    const DWORD bit = wControl == 1103 ? 0x1 : wControl == 1108 ? 0x4 : wControl == 1110 ? 0x8 : wControl == 1142 ? 0x40 : 0;
    if (bit == 0)
        return 0;
    *pRedrawWord(c->pBlock, REDRAW_WATERMARKEDIT) |= bit;
    vUpdateWatermarkEditDialog(h, nullptr);
    return 1;
}

// Brings the controls and the preview font in line with the entry, but only for the parts whose
// bits are set in the redraw word. Set the bits first, then call. Without a context or entry it
// returns early and the bits stay pending.
void vUpdateWatermarkEditDialog(HWND h, UIPARAMBLOCK*)
{
    WATERMARKEDITCTX* c = Ctx(h);
    WATERMARKENTRY* e = c != nullptr ? Entry(c) : nullptr;
    if (e == nullptr)
        return;
    DWORD& w = *pRedrawWord(c->pBlock, REDRAW_WATERMARKEDIT);
    // Clears the bit as it reports it, so each request is served once and other bits survive.
    auto take = [&](DWORD bit) {
        if (!(w & bit))
            return false;
        w &= ~bit;
        return true;
    };
    const BOOL was = c->bWriting;
    // Filling the edits sends EN_CHANGE, which must not be taken as typing and stored again.
    c->bWriting = TRUE;
    if (take(0x2))
        SetDlgItemTextW(h, 1106, e->szText);
    if (take(0x4)) {
        // CB_SELECTSTRING matches the beginning of an item, searching from the top. If the stored
        // face is not installed, the default face is tried, then the first item. The preview font
        // is still built from the stored name.
        LRESULT pos = SendDlgItemMessageW(h, 1108, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(e->szFont));
        if (pos < 0)
            pos = SendDlgItemMessageW(h, 1108, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(u"ＭＳ Ｐゴシック"));
        SendDlgItemMessageW(h, 1108, CB_SETCURSEL, pos < 0 ? 0 : static_cast<WPARAM>(pos), 0);
        HDC dc = GetDC(h);
        vFaceWatermarkFont(dc, &c->lfPreview, e->szFont);
        if (dc != nullptr)
            ReleaseDC(h, dc);
    }
    if (take(0x8)) {
        SendDlgItemMessageW(h, 1110, CB_SETCURSEL, static_cast<WPARAM>(e->dwStyle - 1), 0);
        vStyleWatermarkFont(&c->lfPreview, e->dwStyle);
    }
    if (take(0x10)) {
        // Corrects the entry itself, not just the display: a stored 0 becomes 8 and 500 becomes
        // 400.
        e->dwSize = e->dwSize > 400 ? 400 : e->dwSize < 8 ? 8 : e->dwSize;
        c->wSize = static_cast<WORD>(e->dwSize);
        SetDlgItemInt(h, 1114, e->dwSize, FALSE);
        SetScrollPos(GetDlgItem(h, 1115), SB_CTL, static_cast<int>(e->dwSize), TRUE);
    }
    if (take(0x20)) {
        // The limits are tenths of a degree, and the controls below get whole degrees.
        e->lAngle = e->lAngle > 900 ? 900 : e->lAngle < -900 ? -900 : e->lAngle;
        c->sAngle = static_cast<SHORT>(e->lAngle);
        SetDlgItemInt(h, 1117, static_cast<UINT>(e->lAngle / 10), TRUE);
        SendDlgItemMessageW(h, 1120, TBM_SETPOS, TRUE, e->lAngle / 10);
        c->lfPreview.lfEscapement = e->lAngle;
    }
    if (take(0x40)) {
        SendDlgItemMessageW(h, 1142, CB_SETCURSEL, e->dwSelectColor, 0);
        InvalidateRect(h, &c->rcDensity, FALSE);
    }
    if (take(0x80)) {
        SendDlgItemMessageW(h, 1134, TBM_SETPOS, TRUE, 255 - static_cast<LPARAM>(e->dwColor & 0xFF));
        InvalidateRect(h, &c->rcDensity, FALSE);
    }
    if (take(0x100))
        SetCentreX(h, c, e, static_cast<LONG>(e->dwCenterX));
    if (take(0x200))
        SetCentreY(h, c, e, static_cast<LONG>(e->dwCenterY));
    c->bWriting = was;
}

INT_PTR CALLBACK WatermarkEditDialogProc(HWND h, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG)
        return InitDialog(h, reinterpret_cast<UIPARAMBLOCK*>(lParam));
    // InitDialog may have given up without creating a context, so this call sees each message
    // before the code that needs one.
    if (bEndDialogWithoutContext(h, uMsg, wParam))
        return TRUE;
    WATERMARKEDITCTX* c = Ctx(h);
    if (c == nullptr)
        return FALSE;
    switch (uMsg) {
    case WM_PAINT: Paint(h, c); return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(h, c->pBlock, uMsg, wParam, lParam, 0);
    case WM_COMMAND: Command(h, c, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL: Scroll(h, c, reinterpret_cast<HWND>(lParam), wParam); return TRUE;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: Mouse(h, c, uMsg, wParam, lParam); return TRUE;
    default: return FALSE;
    }
}

}  // namespace rxpi
