// The image quality page: its procedure, initialisation, commands,
// sliders, owner drawing, activation and apply.
#include "pages/quality_page.h"

#include "engine/engine.h"
#include "engine/resolve.h"
#include "rx/commctrl.h"
#include "rx/prsht.h"
#include "rx/winbase.h"
#include "setlib/libmenu.h"
#include "setlib/previews.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "sheet/sheet.h"

namespace rxpi {

namespace {

// Callers must test for null: InitPage leaves the page without a context when it gets no block.
QUALITYPAGECTX* Ctx(HWND h) { return pWindowContext<QUALITYPAGECTX>(h); }
// A missing list reads as 0, the same as a stored 0. With lpErrDiffMode null, for example, a click
// on radio 629 (value 0) counts as no change.
template <class T> SHORT Cur(const T* l) { return l != nullptr ? l->sCurrent : 0; }

void Enables(HWND hPage, UIPARAMBLOCK* b)
{
    vComputeControlEnableStates(hPage, b);
    vApplyControlEnableStates(hPage, b);
}

// A slider that the template leaves out is skipped. The trackbar reads the two range words back as
// signed, so -2 to 2 travels as 0xFFFE and 0x0002.
void SetupSlider(HWND hPage, int id, int lo, int hi)
{
    HWND s = GetDlgItem(hPage, id);
    if (s == nullptr)
        return;
    SendMessageW(s, TBM_SETPAGESIZE, 0, 1);
    SendMessageW(s, TBM_SETLINESIZE, 0, 1);
    SendMessageW(s, TBM_SETTICFREQ, 1, 0);
    SendMessageW(s, TBM_SETRANGE, TRUE, MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi)));
}

// Builds the context first, then the controls, then fills them from the block. Without a block or
// a context it still returns TRUE, and the page stays up but ImageQualityPageProc answers FALSE to
// its later messages.
BOOL InitPage(HWND hPage, LPARAM lParam)
{
    UIPARAMBLOCK** field = ppBlockFieldOfPageInit(lParam);
    UIPARAMBLOCK* b = field != nullptr ? *field : nullptr;
    if (b == nullptr)
        return TRUE;
    QUALITYPAGECTX* c = pCreateWindowContext<QUALITYPAGECTX>(hPage);
    if (c == nullptr)
        return TRUE;
    c->page.pBlock = b;
    c->page.ppBlockField = field;
    c->hResources = LoadResourceLibrary();
    // The ranges must be set before vUpdateImageQualityPage moves the sliders: a trackbar clamps a
    // position to its range, and the default range starts at 0, which would lose negative values.
    SetupSlider(hPage, 608, -2, 2);
    SetupSlider(hPage, 631, -5, 1);
    if (HWND frame = GetDlgItem(hPage, 601)) {
        // The three pictures share the place of frame 601. Their order matters:
        // vDrawQualityPicture finds a picture at its bitmap id minus 11202.
        for (int i = 0; i < 3; ++i)
            c->ahPictures[i] =
                hCreatePictureCtrl(c->hResources, hPage, frame, static_cast<UINT>(11202 + i), 0, 0, 0, 0, 1);
        // Bitmap 11204 is loaded just to measure it for the etched frame and is deleted at once.
        // If it can't be loaded, the size stays 0 and the frame comes out 3 by 3 pixels.
        int w = 0, h = 0;
        if (HBITMAP bm = hLoadPictureBitmap(11204)) {
            bBitmapSize(bm, &w, &h);
            DeleteObject(bm);
        }
        RECT rc{};
        GetWindowRect(frame, &rc);
        // GetWindowRect gives screen coordinates, but a child window is placed in its parent's
        // client coordinates.
        POINT pt{rc.left, rc.top};
        ScreenToClient(hPage, &pt);
        CreateWindowExW(0, u"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_ETCHEDFRAME, pt.x - 1, pt.y, w + 3, h + 3,
                        hPage, reinterpret_cast<HMENU>(static_cast<INT_PTR>(-1)), hLibraryModule(), nullptr);
    }
    vSetRestrictedHostFlag(hPage, b);
    *pRedrawWord(b, REDRAW_QUALITY) = kQualityRedrawAll;
    const struct {
        int id;
        const SCALARITEM* item;
    } checks[] = {{630, &b->Density_Check},      {602, &b->SaveToner},         {635, &b->EngSaveToner_Check},
                  {637, &b->PrintCAD_Check},     {640, &b->f1Plane1Bit_Check}, {673, &b->HairLineAd_Check},
                  {667, &b->EnableBPPChange_Check}, {649, &b->DraftPrint}};
    // These marks come from the applied values. The update further down runs with all its redraw
    // bits set and marks the same boxes from the current values.
    for (const auto& k : checks)
        CheckDlgButton(hPage, k.id, k.item->sApplied == 1 ? BST_CHECKED : BST_UNCHECKED);
    b->wActiveDialogId = kQualityPageId;
    BindItemsToState(b);
    Enables(hPage, b);
    vUpdateImageQualityPage(hPage, b);
    // Must follow Enables and the update, both of which can change the enabled state of controls.
    // 636 is left out of the disabling because its draw request is what shows the pending conflict
    // notice.
    if (b->dwChangePermission == 0) {
        static const WORD keep[] = {636};
        vDisableAllControls(hPage, keep, 1);
    }
    vInvalidatePreviews(hPage, b);
    return TRUE;
}

// Releases in reverse order of creation: the pictures were made from the resource library, and the
// context holds the handles to both, so it goes last.
void DestroyPage(HWND hPage)
{
    QUALITYPAGECTX* c = Ctx(hPage);
    if (c == nullptr)
        return;
    for (HGLOBAL& p : c->ahPictures)
        if (p != nullptr)
            FreePictureCtrl(p);
    if (c->hResources != nullptr)
        FreeResourceLibrary();
    vFreeWindowContext(hPage);
}

// The setting is changed before the picture is drawn, because vDrawQualityPicture reads the
// current values from the block.
void Changed(HWND hPage, UIPARAMBLOCK* b, WORD id, bool bPicture = true)
{
    OnSettingChanged(hPage, b, static_cast<SHORT>(id));
    if (bPicture)
        vDrawQualityPicture(hPage);
    NotifySheetChanged(hPage);
}

// The value a radio stands for, and the setting it sets.
bool RadioValue(UIPARAMBLOCK* b, WORD id, SHORT* pCurrent, SHORT* pValue)
{
    struct Radio {
        WORD id;
        SHORT value;
    };
    // The values don't follow the order of the ids: 611 stands for 2 and 612 for 1, and 627 to 629
    // count down from 2 to 0.
    static const Radio kRadios[] = {{638, 1}, {639, 2}, {671, 1}, {672, 2}, {605, 2}, {606, 3}, {607, 4},
                                    {611, 2}, {612, 1}, {627, 2}, {628, 1}, {629, 0}, {642, 1}, {643, 2},
                                    {644, 3}};
    for (const Radio& r : kRadios) {
        if (r.id != id)
            continue;
        // Picks the list by id range, and what matches no range falls through to lpColorMode,
        // meant for 642 to 644. A new row in kRadios for another list needs its own branch here.
        // The outputs stay untouched when no row matches.
        const VALUELIST* l = id <= 639 && id >= 638   ? b->lpPrintCADMode
                             : id == 671 || id == 672 ? b->lpBrushPtPit
                             : id >= 605 && id <= 607 ? b->lpDither
                             : id == 611 || id == 612 ? b->lpGraphicsMode
                             : id >= 627 && id <= 629 ? b->lpErrDiffMode
                                                      : b->lpColorMode;
        *pCurrent = Cur(l);
        *pValue = r.value;
        return true;
    }
    return false;
}

void DitherButton(HWND hPage, UIPARAMBLOCK* b, WORD id)
{
    const SHORT line = id == 603 ? 0 : 1;
    if (Cur(b->lpDitherType) != line) {
        // LB_SETCURSEL sends no LBN_SELCHANGE, so this does not run the list's own change handling
        // and the setting changes once.
        SendDlgItemMessageW(hPage, 616, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
        Changed(hPage, b, id);
    }
    // The focus change comes back as LBN_SETFOCUS for 616, which sets bListFocus and redraws the
    // buttons.
    if (HWND l = GetDlgItem(hPage, 616))
        SetFocus(l);
}

BOOL Command(HWND hPage, QUALITYPAGECTX* c, WPARAM wParam)
{
    UIPARAMBLOCK* b = c->page.pBlock;
    const WORD id = LOWORD(wParam), code = HIWORD(wParam);
    // Names this page as the active one and binds the items before any handler below runs, as
    // initialisation and activation do.
    b->wActiveDialogId = kQualityPageId;
    BindItemsToState(b);
    if (bIsLibraryMenuCommand(id) || (id >= 2582 && id <= 2587))
        return bHandleLibraryCommand(hPage, b, id);
    SHORT current = 0, value = 0;
    if (RadioValue(b, id, &current, &value)) {
        // A radio acts when it is checked and its value differs from the stored one: 606 (value 3)
        // with lpDither at 2 is a change, with lpDither at 3 it is not. The colour mode radios 642
        // to 644 skip the picture, which does not depend on lpColorMode.
        if (IsDlgButtonChecked(hPage, id) == BST_CHECKED && current != value)
            Changed(hPage, b, id, id < 642 || id > 644);
        return TRUE;
    }
    switch (id) {
    case 637:
    case 602:
    case 630:
    case 635:
    case 640:
    case 649:
    case 667:
    case 673: Changed(hPage, b, id); return TRUE;
    case 614:
    case 625:
    case 669:
        // Combo boxes also report opening, closing and focus changes, which must not count as a
        // new choice.
        if (code == CBN_SELCHANGE)
            Changed(hPage, b, id);
        return TRUE;
    case 603:
    case 604: DitherButton(hPage, b, id); return TRUE;
    case 616: {
        if (code == LBN_SELCHANGE) {
            const LRESULT line = SendDlgItemMessageW(hPage, 616, LB_GETCURSEL, 0, 0);
            // With no line selected LB_GETCURSEL returns -1, which the test for 0 or 1 keeps out.
            if ((line == 0 || line == 1) && Cur(b->lpDitherType) != line) {
                OnSettingChanged(hPage, b, static_cast<SHORT>(line == 0 ? 603 : 604));
                NotifySheetChanged(hPage);
                vDrawQualityPicture(hPage);
            }
            // List 616 has no redraw bit of its own. Passing 603 raises the bit that rebuilds the
            // list, sets the dither radios and repaints both buttons, even if the selection did
            // not change.
            ImageQualityPageRefreshItem(hPage, 603, static_cast<WORD>(Cur(b->lpDitherType)));
        } else if (code == LBN_SETFOCUS || code == LBN_KILLFOCUS) {
            // The flag must be set before the refresh, since DrawDitherButton reads it to decide
            // on the focus frame.
            c->bListFocus = code == LBN_SETFOCUS;
            ImageQualityPageRefreshItem(hPage, 603, static_cast<WORD>(Cur(b->lpDitherType)));
        }
        Enables(hPage, b);
        return TRUE;
    }
    case 615:
        SetFocus(hPage);
        OnSettingChanged(hPage, b, 615);
        vDrawQualityPicture(hPage);
        if (HWND h = GetDlgItem(hPage, 615))
            SetFocus(h);
        NotifySheetChanged(hPage);
        return TRUE;
    case 163:
    // The refresh handler goes along as a callback, so the shared code can update this page's own
    // controls.
    case 164: vHandleViewRadio(hPage, b, id, ImageQualityPageRefreshItem); return TRUE;
    case 648: bShowLibraryMenu(hPage, b, 648); return TRUE;
    case 3210: iRunSubDialog(hPage, 3200, reinterpret_cast<LPARAM>(b)); return TRUE;
    default: return FALSE;
    }
}

// The owner-drawn dither buttons 603 and 604.
void DrawDitherButton(HWND hPage, QUALITYPAGECTX* c, const DRAWITEMSTRUCT* d)
{
    // The selected line of list 616 decides which button looks pressed; the buttons keep no state.
    // With no selection (-1) neither does.
    const LRESULT sel = SendDlgItemMessageW(hPage, 616, LB_GETCURSEL, 0, 0);
    const bool disabled = (d->itemState & ODS_DISABLED) != 0;
    // A disabled 604 is drawn raised even when its line is selected, whereas a disabled 603 may
    // still look pressed.
    const bool sunken = !(d->CtlID == 604 && disabled) && sel == (d->CtlID == 603 ? 0 : 1);
    const RECT& r = d->rcItem;
    auto fill = [&](RECT rc, int colour) {
        HBRUSH br = CreateSolidBrush(GetSysColor(colour));
        FillRect(d->hDC, &rc, br);
        DeleteObject(br);
    };
    fill(r, COLOR_BTNFACE);
    // A 3D frame: light above and left, dark below and right (the reverse when sunken).
    const int light = sunken ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT;
    const int dark = sunken ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW;
    fill(RECT{r.left, r.top, r.right, r.top + 1}, light);
    fill(RECT{r.left, r.top, r.left + 1, r.bottom}, light);
    // The dark strips are drawn last, so they own the top right and bottom left corners that they
    // share with the light ones.
    fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, dark);
    fill(RECT{r.right - 1, r.top, r.right, r.bottom}, dark);
    const LPCWSTR label = GetResourceString(d->CtlID == 603 ? 30500 : 30501);
    // The label moves with the pressed face: for 603 with its corner at 0, 0 it starts at 31, 5
    // when raised and at 32, 6 when sunken.
    const int shift = sunken ? 1 : 0;
    const int x = d->rcItem.left + (d->CtlID == 603 ? 31 : 20) + shift, y = d->rcItem.top + 5 + shift;
    SetBkMode(d->hDC, TRANSPARENT);
    // Disabled text looks engraved: a light copy one pixel down and right, then the grey text over
    // it. The other order would cover the grey.
    if (disabled) {
        SetTextColor(d->hDC, GetSysColor(COLOR_HIGHLIGHTTEXT));
        TextOutW(d->hDC, x + 1, y + 1, label, lstrlenW(label));
        SetTextColor(d->hDC, GetSysColor(COLOR_GRAYTEXT));
    } else {
        SetTextColor(d->hDC, GetSysColor(COLOR_BTNTEXT));
    }
    TextOutW(d->hDC, x, y, label, lstrlenW(label));
    // The keyboard focus is in list 616, not in the button, so the frame is drawn here for the
    // list. DrawFocusRect inverts pixels, which works because the whole face has just been
    // repainted.
    if (c->bListFocus && sunken) {
        RECT f = d->rcItem;
        InflateRect(&f, -3, -3);
        DrawFocusRect(d->hDC, &f);
    }
}

// The return value is the answer to the property sheet, not that of the dialog procedure;
// ImageQualityPageProc stores it as the message result.
LRESULT Notify(HWND hPage, QUALITYPAGECTX* c, const NMHDR* nm)
{
    UIPARAMBLOCK* b = c->page.pBlock;
    switch (nm->code) {
    case static_cast<UINT>(PSN_SETACTIVE):
        b->wActiveDialogId = kQualityPageId;
        BindItemsToState(b);
        // Leaves before Enables, which could otherwise undo the disabling that InitPage did for a
        // page without change permission.
        if (b->dwChangePermission == 0)
            return 0;
        *pRedrawWord(b, REDRAW_QUALITY) = kQualityRedrawAll;
        vUpdateImageQualityPage(hPage, b);
        vDrawQualityPicture(hPage);
        Enables(hPage, b);
        vInvalidatePreviews(hPage, b);
        return 0;
    case static_cast<UINT>(PSN_APPLY):
        vApplyImageQualityPage(b);
        *pRedrawWord(b, REDRAW_QUALITY) = kQualityRedrawAll;
        vReportApplyResult(c->page.ppBlockField);
        return PSNRET_NOERROR;
    // For PSN_KILLACTIVE a 0 lets the page lose activation; PSN_RESET needs no answer.
    default: return 0;
    }
}

}  // namespace

// Saves the single settings first, then runs the commits for the whole block, and sets bApplied
// last. Notify reports the result after this has returned.
void vApplyImageQualityPage(UIPARAMBLOCK* b)
{
    if (b == nullptr)
        return;
    Save(b->lpDitherType); Save(b->lpDither); Save(b->SaveToner); Save(b->DraftPrint); Save(b->lpGraphicsMode);
    Save(b->Intensity); Save(b->lpSmoothing); Save(b->lpResolution); Save(b->lpErrDiffMode);
    Save(b->Density_Check); Save(b->Density); Save(b->EngSaveToner_Check); Save(b->PrintCAD_Check);
    Save(b->lpPrintCADMode); Save(b->f1Plane1Bit_Check); Save(b->lpColorMode); Save(b->lpPreviewView);
    CommitCurrentValues(b);
    vCommitRecallScope(b);
    vSaveUserListsOnApply(b, 2);
    b->bApplied = 1;
}

// WM_INITDIALOG is handled before the context lookup because InitPage creates the context.
// Messages that arrive earlier, such as WM_SETFONT, find none and get FALSE.
INT_PTR CALLBACK ImageQualityPageProc(HWND hPage, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_INITDIALOG)
        return InitPage(hPage, lParam);
    QUALITYPAGECTX* c = Ctx(hPage);
    if (c == nullptr || c->page.pBlock == nullptr)
        return FALSE;
    UIPARAMBLOCK* b = c->page.pBlock;
    switch (uMsg) {
    case WM_COMMAND: return Command(hPage, c, wParam);
    case WM_HSCROLL: {
        HWND from = reinterpret_cast<HWND>(lParam);
        // lParam is null when the message comes from a window's own scroll bar; id 0 then fails
        // the test below.
        const int id = from != nullptr ? GetDlgCtrlID(from) : 0;
        if (id != 608 && id != 631)
            return FALSE;
        // The position goes straight into the current value without OnSettingChanged. The signed
        // type keeps negative positions.
        const SHORT pos = static_cast<SHORT>(SendMessageW(from, TBM_GETPOS, 0, 0));
        (id == 608 ? b->Intensity : b->Density).sCurrent = pos;
        NotifySheetChanged(hPage);
        vDrawQualityPicture(hPage);
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        if (nm->code == static_cast<UINT>(PSN_HELP))
            return bHandleHelp(hPage, b, uMsg, wParam, lParam, kQualityHelpContext);
        // Child controls send WM_NOTIFY too; other codes are left to default handling.
        if (nm->code != static_cast<UINT>(PSN_SETACTIVE) && nm->code != static_cast<UINT>(PSN_KILLACTIVE) &&
            nm->code != static_cast<UINT>(PSN_APPLY) && nm->code != static_cast<UINT>(PSN_RESET))
            return FALSE;
        // A dialog procedure can't return a notification result directly: it stores it in
        // DWLP_MSGRESULT and returns TRUE.
        SetWindowLongPtrW(hPage, DWLP_MSGRESULT, Notify(hPage, c, nm));
        return TRUE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: return bHandleHelp(hPage, b, uMsg, wParam, lParam, kQualityHelpContext);
    case WM_MEASUREITEM: return bMeasureSharedItem(hPage, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Nothing is painted for 636: its draw request serves as the moment to show the notice.
        if (dis->CtlID == 603 || dis->CtlID == 604)
            DrawDitherButton(hPage, c, dis);
        else if (dis->CtlID == 636)
            vShowPendingConflictNotice(hPage, b);
        else if (!bDrawSharedItem(hPage, b, dis))
            return FALSE;
        return TRUE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        // This pair marks the page as painted; without it, Windows would keep sending WM_PAINT.
        // The picture needs no device context from here, so it is drawn afterwards.
        BeginPaint(hPage, &ps);
        EndPaint(hPage, &ps);
        vDrawQualityPicture(hPage);
        return TRUE;
    }
    case WM_DESTROY: DestroyPage(hPage); return TRUE;
    default: return FALSE;
    }
}

}  // namespace rxpi
