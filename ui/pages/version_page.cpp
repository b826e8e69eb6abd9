// The version page: the logo, the model family, the version text and two
// rights notices. It changes no setting.
#include "pages/version_page.h"

#include "engine/resolve.h"
#include "rx/prsht.h"
#include "rx/userres.h"
#include "rx/wingdi.h"
#include "setlib/pictures.h"
#include "settings/country.h"
#include "settings/regpath.h"
#include "settings/uiblock.h"

namespace rxpi {

namespace {

const WCHAR kRightsMaker[] = u"Copyright (C) Varsel Imaging Systems. All rights reserved.";
const WCHAR kRightsCoMaker[] = u"Portions Copyright (C) Tordane Print Technologies.";

constexpr DWORD C = WS_CHILD | WS_VISIBLE;
// The texts left null are filled in at WM_INITDIALOG. Button 1007 is one unit in size and shows
// nothing useful itself: being owner-drawn, it produces a WM_DRAWITEM when the page is painted,
// and the page procedure uses that as the moment for the conflict notice.
const rx::ui::DialogItem kItems[] = {
    {u"BUTTON", nullptr, 1006, C | BS_OWNERDRAW, 12, 12, 92, 120},
    {u"STATIC", nullptr, 1001, C | SS_CENTER, 112, 30, 330, 12},
    {u"STATIC", u"PCL Driver", 1002, C | SS_CENTER, 112, 48, 330, 12},
    {u"STATIC", nullptr, 1003, C | SS_CENTER, 112, 66, 330, 12},
    {u"STATIC", nullptr, 1004, C | SS_CENTER, 112, 100, 330, 12},
    {u"STATIC", nullptr, 1005, C | SS_CENTER, 112, 116, 330, 12},
    {u"BUTTON", nullptr, 1007, C | BS_OWNERDRAW, 0, 0, 1, 1},
};

VERSIONPAGECTX* Ctx(HWND h) { return pWindowContext<VERSIONPAGECTX>(h); }

void Frame(HDC dc, const RECT& rc, int colour)
{
    HBRUSH br = CreateSolidBrush(GetSysColor(colour));
    FrameRect(dc, &rc, br);
    DeleteObject(br);
}

void Fill(HDC dc, RECT rc, COLORREF cr)
{
    HBRUSH br = CreateSolidBrush(cr);
    FillRect(dc, &rc, br);
    DeleteObject(br);
}

}  // namespace

rx::ui::DialogTemplate VersionTemplate()
{
    return {u"ﾊﾞｰｼﾞｮﾝ", WS_CHILD | WS_CAPTION, 0, 0, 454, 255, u"ＭＳ Ｐゴシック", 9, kItems};
}

void vBuildVersionText(LPWSTR out, int cch)
{
    if (out == nullptr || cch < 1)
        return;
    // The helper appends to what is already there, so the buffer must start as an empty string.
    out[0] = 0;
    const int limit = cch < 64 ? cch : 64;
    pAppendBounded(out, u"Version : ", limit);
    pAppendBounded(out, u"02.57", limit);
    pAppendBounded(out, u".00.00", limit);
}

void vDrawVersionLogo(HWND hPage, const DRAWITEMSTRUCT* pdis)
{
    // Both bitmaps belong to this function. If either fails to load, the other is deleted and
    // nothing is drawn, so every path frees what it loaded.
    HBITMAP image = hLoadPictureBitmap(12000), mask = hLoadPictureBitmap(12001);
    if (image == nullptr || mask == nullptr) {
        if (image != nullptr)
            DeleteObject(image);
        if (mask != nullptr)
            DeleteObject(mask);
        return;
    }
    int w = 0, h = 0;
    bBitmapSize(image, &w, &h);
    (void)hPage;
    // The item's DC is the control's own: the frame starts at its corner.
    RECT rc{0, 0, w + 4, h + 4};
    HDC dc = pdis->hDC;
    // Later frames overwrite parts of earlier ones, so the order makes the sunken edge. The shadow
    // frame leaves the highlight only at the right and bottom, and the black fills cover the left
    // and top of the face frame. With w = 100 the frame spans 0 to 104 and the picture 2 to 102.
    Frame(dc, rc, COLOR_BTNHIGHLIGHT);
    Frame(dc, RECT{rc.left, rc.top, rc.right - 1, rc.bottom - 1}, COLOR_BTNSHADOW);
    Frame(dc, RECT{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1}, COLOR_BTNFACE);
    Fill(dc, RECT{rc.left + 1, rc.top + 1, rc.left + 2, rc.bottom - 2}, RGB(0, 0, 0));
    Fill(dc, RECT{rc.left + 1, rc.top + 1, rc.right - 2, rc.top + 2}, RGB(0, 0, 0));
    HDC mem = CreateCompatibleDC(dc);
    if (mem != nullptr) {
        int mw = 0, mh = 0;
        bBitmapSize(mask, &mw, &mh);
        HGDIOBJ old = SelectObject(mem, mask);
        // OR with the mask turns the picture area white, then AND with the image puts the picture
        // there. Where the mask is black and the image white, the background is left as it was.
        // The two steps can't be swapped.
        BitBlt(dc, rc.left + 2, rc.top + 2, mw, mh, mem, 0, 0, SRCPAINT);
        SelectObject(mem, image);
        BitBlt(dc, rc.left + 2, rc.top + 2, w, h, mem, 0, 0, SRCAND);
        // A bitmap can't be deleted while it is selected into a DC, so the old object goes back
        // before the deletes below.
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    DeleteObject(image);
    DeleteObject(mask);
}

INT_PTR CALLBACK VersionPageProc(HWND hPage, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    if (uMsg == WM_INITDIALOG) {
        UIPARAMBLOCK** field = ppBlockFieldOfPageInit(lParam);
        VERSIONPAGECTX* c = pCreateWindowContext<VERSIONPAGECTX>(hPage);
        // Without a context the page stays up with its texts unfilled, and later messages leave
        // through the null check below.
        if (c == nullptr)
            return TRUE;
        c->page.pBlock = field != nullptr ? *field : nullptr;
        c->page.ppBlockField = field;
        WCHAR text[64] = {};
        vBuildVersionText(text, 64);
        SetDlgItemTextW(hPage, 1003, text);
        WCHAR family[64] = {};
        pAppendBounded(family, pGetModelFamilyName(), 64);
        SetDlgItemTextW(hPage, 1001, family);
        if (kRightsMaker[0] != 0)
            SetDlgItemTextW(hPage, 1004, kRightsMaker);
        if (kRightsCoMaker[0] != 0)
            SetDlgItemTextW(hPage, 1005, kRightsCoMaker);
        return TRUE;
    }
    VERSIONPAGECTX* c = Ctx(hPage);
    if (c == nullptr)
        return FALSE;
    switch (uMsg) {
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (dis->CtlID == 1006)
            vDrawVersionLogo(hPage, dis);
        else if (dis->CtlID == 1007)
            vShowPendingConflictNotice(hPage, c->page.pBlock);
        else
            return FALSE;
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        switch (nm->code) {
        case static_cast<UINT>(PSN_HELP):
            // The block may be null when the page was opened without one; help then gets an empty
            // path.
            WinHelpW(hPage, c->page.pBlock != nullptr ? c->page.pBlock->szHelpPath : u"", HELP_CONTEXT,
                     kVersionHelpContext);
            SetWindowLongPtrW(hPage, DWLP_MSGRESULT, 0);
            return TRUE;
        case static_cast<UINT>(PSN_SETACTIVE):
        case static_cast<UINT>(PSN_KILLACTIVE):
        case static_cast<UINT>(PSN_APPLY):
        case static_cast<UINT>(PSN_RESET):
            // A dialog procedure passes a notification's result through DWLP_MSGRESULT. Zero
            // accepts activation, allows leaving the page and reports a successful apply, which
            // fits a page with nothing to validate or save.
            SetWindowLongPtrW(hPage, DWLP_MSGRESULT, 0);
            return TRUE;
        default: return TRUE;
        }
    }
    case WM_COMMAND:
    case WM_HELP:
    case WM_CONTEXTMENU: return TRUE;
    case WM_DESTROY: vFreeWindowContext(hPage); return TRUE;
    default: return FALSE;
    }
}

}  // namespace rxpi
