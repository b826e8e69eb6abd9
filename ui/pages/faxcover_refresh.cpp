// The fax cover sheet dialog's refresh handler and update, and the cover
// image file checks of the commit.
#include "pages/faxcover_page.h"

#include <cstring>

#include "rx/winbase.h"
#include "settings/feature_data.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"

namespace rxpi {

namespace {

// Brings the fax cover settings and the per-user cover data into the dialog's controls, and checks
// the cover image file. Dlg1237RefreshItem looks up a control's bits in a table, puts them into
// the block's redraw word and calls vUpdateDlg1237, which clears each bit it serves. The check
// boxes follow the block, while texts, positions and paper come from the cover data, which can be
// absent. The file checks read the same data but need no window.
struct BITROW {
    WORD wControl;
    DWORD dwBits;
};
// A control may carry several bits so that what depends on it is redrawn too: 1210 has 0x8001, its
// own bit 0x1 and 0x8000 for the subject text. 1287 and 1289 share one bit because they are two
// sides of one choice.
const BITROW kBits[] = {
    {1200, 0x8000},   {1201, 0x10000},  {1203, 0x40000},  {1204, 0x80000},    {1205, 0x100000},
    {1206, 0x200000}, {1210, 0x8001},   {1211, 0x2},      {1212, 0x4},        {1213, 0x8},
    {1214, 0x10},     {1216, 0x200},    {1217, 0x20},     {1218, 0x40},       {1219, 0x80},
    {1220, 0x100},    {1221, 0x400},    {1222, 0x800},    {1223, 0x11000},    {1224, 0x2000},
    {1225, 0x84000},  {1226, 0x400000}, {1231, 0x300000}, {1287, 0x1000000},  {1289, 0x1000000},
    {1288, 0x2000000}, {1300, 0x4000000}, {1301, 0x8000000},
};

void Check(HWND h, int id, SHORT v) { CheckDlgButton(h, id, v != 0 ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND h, int id, bool on)
{
    if (HWND c = GetDlgItem(h, id))
        EnableWindow(c, on ? TRUE : FALSE);
}
void Focus(HWND h, int id)
{
    if (HWND c = GetDlgItem(h, id))
        SetFocus(c);
}
// A text of the record (not always NUL-ended at its full length) into a control.
void SetText(HWND h, int id, const WCHAR* text, int cch)
{
    // At most 641 of the 642 elements are filled, so the text always ends in a NUL.
    WCHAR buf[642] = {};
    for (int i = 0; i < cch && i < 641 && text[i] != 0; ++i)
        buf[i] = text[i];
    SetDlgItemTextW(h, id, buf);
}

}  // namespace

// Returns null when any link on the way to the cover data is missing; callers must test for it.
FAXCOVERDATA* pGetFaxCoverData(UIPARAMBLOCK* b)
{
    return b != nullptr && b->pUserLists != nullptr ? b->pUserLists->pFaxCover : nullptr;
}

DWORD dwDlg1237RedrawBits(WORD wControl, BOOL* pbSet)
{
    if (pbSet != nullptr)
        *pbSet = FALSE;
    // 1140 stands for the whole dialog. Its mask replaces the redraw word, so pending bits outside
    // the mask are dropped.
    if (wControl == 1140) {
        if (pbSet != nullptr)
            *pbSet = TRUE;
        return kFaxCoverRedrawAll;
    }
    for (const BITROW& r : kBits)
        if (r.wControl == wControl)
            return r.dwBits;
    return 0;
}

// Returns 1 after an update, and 0 when there is no context or the control has no bits.
INT Dlg1237RefreshItem(HWND hDlg, WORD wControl, WORD)
{
    FAXCOVERCTX* c = pWindowContext<FAXCOVERCTX>(hDlg);
    if (c == nullptr || c->page.pBlock == nullptr)
        return 0;
    BOOL set = FALSE;
    const DWORD bits = dwDlg1237RedrawBits(wControl, &set);
    if (bits == 0)
        return 0;
    DWORD* w = pRedrawWord(c->page.pBlock, REDRAW_DLG1237);
    *w = set ? bits : (*w | bits);
    vUpdateDlg1237(hDlg, c->page.pBlock);
    return 1;
}

// Counts up to the first NUL or the end of the 640 characters and stores the result in the cover
// data.
void vCountFaxCoverTextLines(FAXCOVERDATA* d)
{
    if (d == nullptr)
        return;
    WCHAR copy[641] = {};
    std::memcpy(copy, d->szText, 640 * sizeof(WCHAR));
    DWORD n = 0;
    for (int i = 0; i < 640 && copy[i] != 0; ++i)
        if (copy[i] == u'\n') {
            ++n;
            ++i;   // the character after a line feed is not examined
        }
    d->dwLineNum = n;
}

void vUpdateDlg1237(HWND hDlg, UIPARAMBLOCK* pBlock)
{
    FAXCOVERCTX* c = hDlg != nullptr ? pWindowContext<FAXCOVERCTX>(hDlg) : nullptr;
    // The block in the context wins; pBlock is used only when the window has none.
    UIPARAMBLOCK* b = c != nullptr && c->page.pBlock != nullptr ? c->page.pBlock : pBlock;
    if (b == nullptr)
        return;
    DWORD& w = *pRedrawWord(b, REDRAW_DLG1237);
    FAXCOVERDATA* d = pGetFaxCoverData(b);
    // Without a window there is nothing to redraw, so the requests are dropped.
    if (hDlg == nullptr) {
        w = 0;
        return;
    }
    // Here the bits stay set, so the requests are still pending for an update that finds both
    // context and cover data.
    if (c == nullptr || d == nullptr)
        return;
    auto take = [&](DWORD bit) {
        if (!(w & bit))
            return false;
        w &= ~bit;
        return true;
    };
    const HWND h = hDlg;
    if (take(0x1)) {
        Check(h, 1210, b->FaxCover_Subject.sCurrent);
        Enable(h, 1200, b->FaxCover_Subject.sCurrent != 0);
        if (b->FaxCover_Subject.sCurrent == 1)
            Focus(h, 1200);
    }
    if (take(0x8000))
        SetText(h, 1200, d->szSubject, 65);
    if (take(0x2))
        Check(h, 1211, b->FaxCover_ReceiveName.sCurrent);
    if (take(0x4))
        Check(h, 1212, b->FaxCover_ReceiveFaxnum.sCurrent);
    if (take(0x8))
        Check(h, 1213, b->FaxCover_ReceiveCompany1.sCurrent);
    if (take(0x10))
        Check(h, 1214, b->FaxCover_ReceiveCompany2.sCurrent);
    // Value 0 checks 1287 and opens the fixed text 1288; any other value checks 1289 and opens the
    // receiver check boxes instead.
    if (take(0x1000000)) {
        const SHORT v = b->lpFaxCover_ReceiveSetup != nullptr ? b->lpFaxCover_ReceiveSetup->sCurrent : 0;
        Check(h, 1287, v == 0);
        Check(h, 1289, v != 0);
        Enable(h, 1288, v == 0);
        for (int id : {1213, 1214, 1211, 1212, 1234})
            Enable(h, id, v != 0);
    }
    if (take(0x2000000))
        SetText(h, 1288, d->szFixedform, 41);
    if (take(0x20))
        Check(h, 1217, b->FaxCover_SenderCompany1.sCurrent);
    if (take(0x40))
        Check(h, 1218, b->FaxCover_SenderCompany2.sCurrent);
    if (take(0x200))
        Check(h, 1216, b->FaxCover_SenderName.sCurrent);
    if (take(0x80))
        Check(h, 1219, b->FaxCover_SenderTelnum.sCurrent);
    if (take(0x100))
        Check(h, 1220, b->FaxCover_SenderFaxnum.sCurrent);
    if (take(0x400))
        Check(h, 1221, b->FaxCover_SenderEmail.sCurrent);
    if (take(0x800))
        Check(h, 1222, b->FaxCover_Date.sCurrent);
    if (take(0x1000)) {
        Check(h, 1223, b->FaxCover_Pagenum.sCurrent);
        Enable(h, 1201, b->FaxCover_Pagenum.sCurrent != 0);
        Enable(h, 1249, b->FaxCover_Pagenum.sCurrent != 0);
        if (b->FaxCover_Pagenum.sCurrent == 1)
            Focus(h, 1201);
    }
    if (take(0x8000000)) {
        // The setting is derived from the paper: 5 gives 0, all others give 1.
        b->FaxCover_A4PFix.sCurrent = d->dwFCSPaper == 5 ? 0 : 1;
        SendDlgItemMessageW(h, 1301, CB_SETCURSEL, static_cast<WPARAM>(d->dwFCSPaper & 0xFFFF), 0);
    }
    if (take(0x10000))
        SetDlgItemInt(h, 1201, static_cast<WORD>(d->dwPagenum), FALSE);
    // No control in the table has this bit, so Dlg1237RefreshItem sets it only through the full
    // refresh of 1140.
    if (take(0x20000)) {
        SetText(h, 1202, d->szText, 641);
        vCountFaxCoverTextLines(d);
    }
    // The zoom controls need both the image and the zoom switched on. Both switches are read here
    // because either block below may have to set those controls.
    const bool image = b->FaxCover_Image.sCurrent != 0;
    const bool zoom = b->FaxCover_Zoom.sCurrent != 0;
    if (take(0x2000)) {
        Check(h, 1224, b->FaxCover_Image.sCurrent);
        Enable(h, 1225, image);
        for (int id : {1204, 1227, 1280})
            Enable(h, id, image && zoom);
        for (int id : {1255, 1205, 1228, 1247, 1256, 1206, 1229, 1248, 1254, 1203, 1233})
            Enable(h, id, image);
    }
    if (take(0x40000)) {
        SetText(h, 1203, d->szFilename, 260);
        // Copies the whole array, so the context's name ends in a NUL only if the record's does.
        std::memcpy(c->szFilename, d->szFilename, sizeof(c->szFilename));
    }
    if (take(0x4000)) {
        Check(h, 1225, b->FaxCover_Zoom.sCurrent);
        for (int id : {1204, 1227, 1280})
            Enable(h, id, image && zoom);
        if (b->FaxCover_Zoom.sCurrent == 1)
            Focus(h, 1204);
    }
    if (take(0x80000)) {
        c->dwZoom = static_cast<WORD>(d->dwZoom);
        SetDlgItemInt(h, 1204, static_cast<WORD>(d->dwZoom), FALSE);
    }
    if (take(0x100000)) {
        const DWORD x = static_cast<WORD>(d->dwXPosition);
        // Adding half the divisor rounds to the nearest unit. With x = 1250 and a scale of 5000
        // the result is 625, and the field below shows (1250 + 50) / 100 = 13. As x is cut to 16
        // bits, the product fits in 32 bits for scales up to 65535.
        c->dwX = (x * c->dwXScale + 5000) / 10000;
        SetDlgItemInt(h, 1205, (x + 50) / 100, FALSE);
    }
    if (take(0x200000)) {
        const DWORD y = static_cast<WORD>(d->dwYPosition);
        c->dwY = (y * c->dwYScale + 5000) / 10000;
        SetDlgItemInt(h, 1206, (y + 50) / 100, FALSE);
    }
    if (take(0x400000)) {
        // Styles count from 1 and combo positions from 0, so style 3 selects position 2.
        c->dwStylePosition = static_cast<WORD>(d->dwStyle - 1);
        SendDlgItemMessageW(h, 1226, CB_SETCURSEL, c->dwStylePosition, 0);
    }
}

// ---- the cover image file ----------------------------------------------------------------------

BOOL bFaxCoverImageFileOpens(LPCWSTR path)
{
    // A share mode of 0 makes the call fail while another program has the file open; the error
    // test below counts that case as success.
    HANDLE h = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return TRUE;
    }
    // The error code must be read right after the failed call, before another call can replace it.
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

BOOL bFaxCoverFileExists(UIPARAMBLOCK* b)
{
    const FAXCOVERDATA* d = pGetFaxCoverData(b);
    // Without cover data the feature is off: there is no image to print.
    if (d == nullptr)
        return TRUE;
    // The extra element keeps a name of the full 260 characters terminated.
    WCHAR path[261] = {};
    for (int i = 0; i < 260 && d->szFilename[i] != 0; ++i)
        path[i] = d->szFilename[i];
    return path[0] == 0 || bFaxCoverImageFileOpens(path);
}

BOOL bGetFaxCoverFileName(LPWSTR out, UIPARAMBLOCK* b, int n)
{
    const FAXCOVERDATA* d = pGetFaxCoverData(b);
    if (d == nullptr || out == nullptr || n <= 0)
        return FALSE;
    const int cch = n < 260 ? n : 260;
    int i = 0;
    for (; i < cch && d->szFilename[i] != 0; ++i)
        out[i] = d->szFilename[i];
    // The NUL is written only if room is left: with n = 4, "abcdef" gives "abcd" without one. A
    // caller that needs a terminated string must provide it.
    if (i < n)
        out[i] = 0;
    return TRUE;
}

}  // namespace rxpi
