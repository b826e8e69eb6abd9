// The watermark page's refresh handler, update, fillers, number corrections,
// state picture and preview.
#include <cstring>

#include "engine/engine.h"
#include "pages/watermark_page.h"
#include "rx/commctrl.h"
#include "rx/winbase.h"
#include "setlib/pictures.h"
#include "setlib/previews.h"
#include "pages/setupdialogs.h"
#include "settings/devmode.h"
#include "settings/papercat.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"
#include "settings/usertypes.h"
#include "sheet/sheet.h"

namespace rxpi {

namespace {

// Keeps the page's controls in step with the settings block. A refresh turns a control ID into a
// redraw bit, sets it in the block's watermark redraw word and runs the update, which serves the
// sections whose bits are set and clears them. The number corrections change the block first and
// then the edit. Painting takes the selected entry, works out where the paper lies in the frame's
// square and draws the entry's text there; geometry and font stay in the page context. The drawing
// helpers take their data as arguments and need no page context.
WATERMARKPAGECTX* Ctx(HWND h) { return pWindowContext<WATERMARKPAGECTX>(h); }
// A list the block does not hold reads as 0, so callers can compare with 1 or 2 without a null
// test.
template <class T> SHORT Cur(const T* l) { return l != nullptr ? l->sCurrent : 0; }
void Check(HWND h, int id, bool on) { CheckDlgButton(h, id, on ? BST_CHECKED : BST_UNCHECKED); }

struct BITROW {
    WORD wControl;
    DWORD dwBit;
};
// The radio pairs 504/505 and 163/164 share a bit because both buttons of a pair are set together.
// Each bit has its section in vUpdateWatermarkPage, so a new row needs a section there. 0x10 is
// unused here, and kWatermarkRedrawAll leaves it out too.
const BITROW kBits[] = {
    {501, 0x1},    {502, 0x2},    {504, 0x4},    {505, 0x4},     {506, 0x8},     {163, 0x20},  {164, 0x20},
    {508, 0x40},   {510, 0x80},   {511, 0x100},  {513, 0x200},   {515, 0x400},   {518, 0x800}, {520, 0x1000},
    {522, 0x2000}, {524, 0x4000}, {533, 0x8000}, {538, 0x10000}, {540, 0x20000}, {542, 0x40000},
};

WATERMARKLIST* List(UIPARAMBLOCK* b)
{
    return b != nullptr && b->pUserLists != nullptr ? b->pUserLists->pWatermark : nullptr;
}

// Every option allowed and shown, whatever the constraint engine says; the
// update section selects.
void FillAll(HWND hPage, WORD wControl, OPTIONLIST* pList)
{
    if (pList == nullptr)
        return;
    OPTIONRECORD* r = pOptionRecords(pList);
    // The records are marked before the combo is looked up, so a list whose combo is not in the
    // template is marked as well.
    for (SHORT i = 0; i < pList->sCount; ++i) {
        r[i].sIndex = i;
        r[i].sState = 1;
    }
    HWND h = GetDlgItem(hPage, wControl);
    if (h == nullptr)
        return;
    // Inserting at -1 appends without sorting, which keeps each string's position equal to its
    // record index.
    SendMessageW(h, CB_RESETCONTENT, 0, 0);
    for (SHORT i = 0; i < pList->sCount; ++i)
        SendMessageW(h, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(r[i].szName));
}

void ComboSection(HWND hPage, WORD wControl, OPTIONLIST* pList)
{
    FillAll(hPage, wControl, pList);
    if (pList == nullptr)
        return;
    const WORD pos = ComboIndexOfValue(pList, pList->sCurrent);
    // 0xFFFF means the value is not in the list. It must become a full-width -1, which clears the
    // selection; passed as it is, it would be position 65535.
    SendDlgItemMessageW(hPage, wControl, CB_SETCURSEL, pos == 0xFFFF ? static_cast<WPARAM>(-1) : pos, 0);
}

// Forces the value into the range and writes it back to the block, so the edit and the block
// agree. With a range of 1 to 999, 1200 becomes 999 and 0 becomes 1.
void NumberSection(HWND hPage, WORD wControl, RANGEITEM& item)
{
    SHORT v = item.sCurrent < item.sMax ? item.sCurrent : item.sMax;
    item.sCurrent = v > item.sMin ? v : item.sMin;
    SetDlgItemInt(hPage, wControl, static_cast<UINT>(static_cast<WORD>(item.sCurrent)), FALSE);
}

// Changes a zero (on request) or a value above the maximum, and nothing else; raising to the
// minimum is left to NumberSection. With no page only the block is corrected.
BOOL Correct(HWND hPage, WORD wControl, RANGEITEM& item, BOOL bZeroToOne)
{
    SHORT v = item.sCurrent;
    if (bZeroToOne && v == 0)
        v = 1;
    else if (v > item.sMax)
        v = item.sMax;
    if (v == item.sCurrent)
        return FALSE;
    // The block is set before the edit, because writing the edit sends EN_CHANGE to the page
    // before SetDlgItemInt returns.
    item.sCurrent = v;
    if (hPage != nullptr) {
        SetDlgItemInt(hPage, wControl, static_cast<UINT>(static_cast<WORD>(v)), FALSE);
        if (HWND e = GetDlgItem(hPage, wControl)) {
            // Focus and selection let the user type straight over the corrected number; 8
            // characters are more than a SHORT can show.
            SetFocus(e);
            SendMessageW(e, EM_SETSEL, 0, 8);
        }
    }
    return TRUE;
}

}  // namespace

// 0 means the page has no section for the control, and the refresh handler then does nothing.
DWORD dwWatermarkRedrawBit(WORD wControl)
{
    for (const BITROW& r : kBits)
        if (r.wControl == wControl)
            return r.dwBit;
    return 0;
}

// The index must lie below both the list's count and WATERMARK_ENTRIES. Entry 0 is returned even
// for a count of 0, so null means that there is no list. The pointer leads into the list itself,
// so a write through it changes the stored entry.
WATERMARKENTRY* pSelectedWatermark(UIPARAMBLOCK* b)
{
    WATERMARKLIST* l = List(b);
    if (l == nullptr || l->pEntries == nullptr)
        return nullptr;
    // An index from a DEVMODE or a recalled file may lie beyond the list.
    const WORD i = b->bWatermarkCurrent < l->wCount && b->bWatermarkCurrent < WATERMARK_ENTRIES ? b->bWatermarkCurrent : 0;
    return &l->pEntries[i];
}

// The low byte of dwColor fills the channels that the colour kind leaves open, so a higher value
// is paler: kind 1 with 128 gives RGB(255, 128, 128), with 0 full red and with 255 white. An
// unknown kind gives a grey.
COLORREF crWatermarkColor(const WATERMARKENTRY* e)
{
    const BYTE d = static_cast<BYTE>(e->dwColor & 0xFF);
    switch (e->dwSelectColor) {
    case 1: return RGB(255, d, d);
    case 2: return RGB(d, 255, d);
    case 3: return RGB(d, d, 255);
    case 4: return RGB(255, 255, d);
    case 5: return RGB(255, d, 255);
    case 6: return RGB(d, 255, 255);
    default: return RGB(d, d, d);
    }
}

// Returns 1 when the control has a section. The bit is added to those already waiting, so the
// update may serve earlier requests as well.
INT WatermarkPageRefreshItem(HWND hPage, WORD wControl, WORD)
{
    WATERMARKPAGECTX* c = Ctx(hPage);
    if (c == nullptr || c->page.pBlock == nullptr)
        return 0;
    const DWORD bit = dwWatermarkRedrawBit(wControl);
    if (bit == 0)
        return 0;
    *pRedrawWord(c->page.pBlock, REDRAW_WATERMARK) |= bit;
    vUpdateWatermarkPage(hPage, c->page.pBlock);
    return 1;
}

// The block must not be null; the page may be, and then no control is touched.
BOOL vCorrectPageNoStartP(HWND hPage, UIPARAMBLOCK* b, BOOL bZeroToOne)
{
    return Correct(hPage, 515, b->PageNo_WM_StartP, bZeroToOne);
}
BOOL vCorrectCopyNoStartC(HWND hPage, UIPARAMBLOCK* b, BOOL)
{
    // 0 is a valid first copy number.
    return Correct(hPage, 524, b->CopyNo_WM_StartC, FALSE);
}
BOOL vCorrectPageNoPrintStartP(HWND hPage, UIPARAMBLOCK* b, BOOL bZeroToOne)
{
    return Correct(hPage, 533, b->PageNo_WM_PrintStartP, bZeroToOne);
}

void vPaintWatermarkStatePicture(HWND hPage)
{
    WATERMARKPAGECTX* c = Ctx(hPage);
    if (c == nullptr || c->page.pBlock == nullptr)
        return;
    UIPARAMBLOCK* b = c->page.pBlock;
    const SHORT order = Cur(b->lpWatermarkOrder);
    // The picture index is 0 for off, 1 for overlay and 2 for transparent. An order that is
    // neither 1 nor 2 gives -1, and nothing is painted.
    const int i = b->Watermark_Use.sCurrent != 1 ? 0 : order == 1 ? 1 : order == 2 ? 2 : -1;
    if (i >= 0 && c->ahState[i] != nullptr)
        PaintPictureCtrl(c->ahState[i], nullptr);
}

void vUpdateWatermarkPage(HWND hPage, UIPARAMBLOCK* pBlock)
{
    WATERMARKPAGECTX* c = hPage != nullptr ? Ctx(hPage) : nullptr;
    // The page's own block takes precedence over the argument, which counts only when the page has
    // no context. Without a watermark list the update stops here and the waiting bits stay set.
    UIPARAMBLOCK* b = c != nullptr ? c->page.pBlock : pBlock;
    WATERMARKLIST* l = List(b);
    if (hPage == nullptr || l == nullptr || l->pEntries == nullptr)
        return;
    DWORD& w = *pRedrawWord(b, REDRAW_WATERMARK);
    // Clears the bit before its section runs. A number section raises EN_CHANGE while it writes
    // its edit, and an update started from there finds the bit already taken.
    auto take = [&](DWORD bit) {
        if (!(w & bit))
            return false;
        w &= ~bit;
        return true;
    };
    const HWND h = hPage;
    vPaintWatermarkStatePicture(h);
    if (take(0x1)) {
        Check(h, 501, b->Watermark_Use.sCurrent == 1);
        vPaintWatermarkStatePicture(h);
    }
    if (take(0x2)) {
        SendDlgItemMessageW(h, 502, CB_RESETCONTENT, 0, 0);
        const WORD n = l->wCount < WATERMARK_ENTRIES ? l->wCount : WATERMARK_ENTRIES;
        // Entry 0 is left out here and shown under a resource string, inserted at the top
        // afterwards. With three entries the combo first holds 1 and 2 at positions 0 and 1; the
        // insertion moves them to 1 and 2, so position equals entry index again.
        for (WORD i = 1; i < n; ++i)
            SendDlgItemMessageW(h, 502, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(l->pEntries[i].szText));
        LoadResourceLibrary();
        SendDlgItemMessageW(h, 502, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(GetResourceString(20403)));
        FreeResourceLibrary();
        // Falls back to 0 as pSelectedWatermark does, so the combo and the preview show the same
        // entry.
        const WORD sel = b->bWatermarkCurrent < n ? b->bWatermarkCurrent : 0;
        SendDlgItemMessageW(h, 502, CB_SETCURSEL, sel, 0);
    }
    if (take(0x4)) {
        const bool overlay = Cur(b->lpWatermarkOrder) == 1;
        Check(h, 504, overlay);
        Check(h, 505, !overlay);
        vPaintWatermarkStatePicture(h);
    }
    if (take(0x8))
        Check(h, 506, b->FirstPageOnly.sCurrent == 1);
    if (take(0x20)) {
        const SHORT v = Cur(b->lpPreviewView);
        // Any other view value leaves both radio buttons as they are.
        if (v == 1 || v == 2) {
            Check(h, 163, v == 1);
            Check(h, 164, v == 2);
        }
    }
    if (take(0x40))
        Check(h, 508, b->Date_Time_Check.sCurrent == 1);
    if (take(0x80))
        ComboSection(h, 510, b->lpPrintPageD);
    if (take(0x100))
        Check(h, 511, b->PageNo_Check.sCurrent == 1);
    if (take(0x200))
        ComboSection(h, 513, b->lpPrintPageP);
    // Edit 515 is not in template 500, yet the section still brings the start number in the block
    // into its range.
    if (take(0x400))
        NumberSection(h, 515, b->PageNo_WM_StartP);
    if (take(0x800))
        Check(h, 518, b->CopyNo_Check.sCurrent == 1);
    if (take(0x1000))
        ComboSection(h, 520, b->lpType);
    if (take(0x2000))
        ComboSection(h, 522, b->lpPrintPageC);
    if (take(0x4000))
        NumberSection(h, 524, b->CopyNo_WM_StartC);
    if (take(0x8000))
        NumberSection(h, 533, b->PageNo_WM_PrintStartP);
    if (take(0x10000))
        ComboSection(h, 538, b->lpWMarkColor);
    if (take(0x20000))
        ComboSection(h, 540, b->lpWMNumDensity);
    if (take(0x40000))
        Check(h, 542, b->JimonMode_Check.sCurrent == 1);
    vInvalidatePreviews(h, b);
}

// ---- the preview ----

void vWatermarkPreviewGeometry(HWND hPage, UIPARAMBLOCK* b, WATERMARKPREVIEW* p, int idFrame)
{
    *p = WATERMARKPREVIEW{};
    // The output is already zeroed. With no frame or no paper size rcPage stays empty, which the
    // drawing code tests for.
    HWND frame = GetDlgItem(hPage, idFrame);
    if (frame == nullptr)
        return;
    RECT r{};
    GetWindowRect(frame, &r);
    vScreenToClientRect(hPage, &r);
    // Cuts the longer side equally at both ends to get a square. A frame of 140 by 150 has halves
    // 70 and 75, so top and bottom each move in by 5 and leave 140 by 140.
    LONG hw = (r.right - r.left) / 2, hh = (r.bottom - r.top) / 2;
    if (hw < hh) {
        r.top += hh - hw;
        r.bottom -= hh - hw;
    } else {
        r.left += hw - hh;
        r.right -= hw - hh;
    }
    hw = (r.right - r.left) / 2;
    hh = (r.bottom - r.top) / 2;
    p->rcSquare = r;
    p->lHalfWidth = hw;
    p->lHalfHeight = hh;
    p->ptCentre = POINT{r.left + hw, r.top + hh};

    LONG W = 0, L = 0;
    GetPaperSizeHundredthMm(Cur(b->lpMediaSize), &W, &L);
    // E is the paper length that the whole square stands for. A user paper with its flag set is
    // scaled to its own longer side and fills the square; the others are scaled to the largest
    // paper extent, so their sizes can be compared.
    DWORD E = 0;
    const INT user = iUserPaperIndex(Cur(b->lpMediaSize));
    if (user != 0 && wGetUserPaperFlag(b, user - 1) != 0) {
        E = static_cast<DWORD>(W > L ? W : L);
    } else {
        DWORD ew = 0, el = 0;
        vGetLargestPaperExtent(b->pUserLists != nullptr ? b->pUserLists->pUserPapers : nullptr, &ew, &el);
        E = ew > el ? ew : el;
    }
    if (Cur(b->lpOrientation) == 2)
        std::swap(W, L);
    if (E == 0 || W <= 0 || L <= 0)
        E = static_cast<DWORD>(W > L ? W : L);
    if (E == 0)
        return;
    // Gives the inset from the square's edge, in whole-number thousandths. For 21000 on an extent
    // of 42000 and a half side of 70, the share is 500, the half page 35 and the inset 35; for
    // 29700 they are 707, 49 and 21.
    const auto scaled = [E](DWORD v, DWORD half) { return half - ((((v * 1000 + E / 2) / E) * half + 500) / 1000); };
    const LONG dx = static_cast<LONG>(scaled(static_cast<DWORD>(W), static_cast<DWORD>(hw)));
    const LONG dy = static_cast<LONG>(scaled(static_cast<DWORD>(L), static_cast<DWORD>(hh)));
    p->rcPage = RECT{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
    p->rcInner = RECT{p->rcPage.left + 1, p->rcPage.top + 1, p->rcPage.right - 1, p->rcPage.bottom - 1};
    p->lPaperWidth = W;
    p->lPaperLength = L;
}

void vDrawMarkLine(HDC hdc, int x1, int y1, int x2, int y2, int iWidth)
{
    HPEN pen = CreatePen(PS_SOLID, iWidth != 0 ? iWidth : 1, RGB(0, 0, 0xFF));
    HGDIOBJ old = SelectObject(hdc, pen);
    MoveToEx(hdc, x1, y1, nullptr);
    LineTo(hdc, x2, y2);
    // The pen must be out of the device context before it can be deleted.
    SelectObject(hdc, old);
    DeleteObject(pen);
}

// The page keeps its font between paints, so an unknown style shows the weight and slant of the
// entry painted before.
void vStyleWatermarkFont(LOGFONTW* plf, DWORD dwStyle)
{
    switch (dwStyle) {
    case 1: plf->lfWeight = FW_NORMAL; plf->lfItalic = 0; break;
    case 2: plf->lfWeight = FW_BOLD; plf->lfItalic = 0; break;
    case 3: plf->lfWeight = FW_NORMAL; plf->lfItalic = 1; break;
    case 4: plf->lfWeight = FW_BOLD; plf->lfItalic = 1; break;
    default: break;   // another style keeps what the font had
    }
}

void vFaceWatermarkFont(HDC hdc, LOGFONTW* plf, LPCWSTR pszFace)
{
    std::memset(plf->lfFaceName, 0, sizeof plf->lfFaceName);
    lstrcpynW(plf->lfFaceName, pszFace, 32);
    vGetTrueTypeFace(hdc, plf->lfFaceName, &plf->lfCharSet, &plf->lfPitchAndFamily);
}

LONG lWatermarkOffset(const WATERMARKPREVIEW& p, LONG lCentre, BOOL bVertical)
{
    const LONG side = bVertical ? p.rcPage.bottom - p.rcPage.top : p.rcPage.right - p.rcPage.left;
    const LONG paper = bVertical ? p.lPaperLength : p.lPaperWidth;
    // The centre is in 0.1 mm and the paper in 0.01 mm, hence the factor 10. A centre of 300 on a
    // page 70 pixels wide for 21000 gives 300 * 70 * 10 / 21000 = 10 pixels.
    return paper > 0 ? static_cast<LONG>(static_cast<LONGLONG>(lCentre) * side * 10 / paper) : 0;
}

void vDrawWatermarkText(HDC dc, const WATERMARKPREVIEW& p, LOGFONTW* plf, const WATERMARKENTRY* e, DWORD dwSize,
                        COLORREF crText, LONG ox, LONG oy, BOOL bMark)
{
    if (p.lPaperWidth <= 0 || p.lPaperLength <= 0 || p.rcPage.right <= p.rcPage.left)
        return;
    // The size at the scale of the page rectangle: the paper width in dots at 600 dpi.
    const DWORD W = static_cast<DWORD>(p.lPaperWidth);
    // 254 units are a tenth of an inch, so 21000 gives 82 tenths and 4920 dots.
    const DWORD D = (W / 254) * 600 / 10;
    const DWORD pw = static_cast<DWORD>(p.rcPage.right - p.rcPage.left);
    const DWORD size = dwSize <= 400 ? dwSize : 400;
    // Turns points into preview pixels and rounds up: size 100 on 70 pixels for 4920 dots gives
    // 1422, then 11850 thousandths, then 12 pixels. The cap of 400 on the size also keeps the
    // product within 32 bits.
    const SHORT h = D != 0 ? static_cast<SHORT>(((size * 1000 * pw) / D * 600 / 72 + 999) / 1000) : 0;
    plf->lfHeight = -h;
    HFONT font = CreateFontIndirectW(plf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    const COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
    const COLORREF oldText = SetTextColor(dc, crText);
    const UINT oldAlign = SetTextAlign(dc, TA_BOTTOM | TA_CENTER);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // The reference point is the bottom centre: half a text height along the
    // text's downward direction puts its middle on the centre point.
    const LONG half = tm.tmHeight / 2;
    const LONG angle = plf->lfEscapement;
    // Sine and cosine count 16384 as 1. At angle 0 the reference point moves down by half the text
    // height; at 900 it moves right by the same amount.
    const LONG sx = ((SinTenthDegree(angle) * 10000 / 16384) * half) / 10000;
    const LONG sy = ((CosTenthDegree(angle) * 10000 / 16384) * half) / 10000;
    const int len = lstrlenW(e->szText);
    // The opaque flag fills the inner page with white even for an empty text, which wipes the
    // previous one; clipping to rcInner spares the page's frame.
    ExtTextOutW(dc, p.ptCentre.x + sx + ox, p.ptCentre.y + sy + oy, ETO_CLIPPED | ETO_OPAQUE, &p.rcInner, e->szText,
                static_cast<UINT>(len), nullptr);
    SetTextAlign(dc, oldAlign);
    SetBkColor(dc, oldBk);
    SetTextColor(dc, oldText);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    if (len != 0 && bMark) {
        const int x = p.ptCentre.x + ox, y = p.ptCentre.y + oy;
        HRGN clip = CreateRectRgnIndirect(&p.rcInner);
        SelectClipRgn(dc, clip);
        // LineTo leaves out its end point, so each line covers three pixels around the centre.
        vDrawMarkLine(dc, x - 1, y, x + 2, y, 1);
        vDrawMarkLine(dc, x, y - 1, x, y + 2, 1);
        SelectClipRgn(dc, nullptr);
        DeleteObject(clip);
    }
}

void vPaintWatermarkPreview(HWND hPage)
{
    WATERMARKPAGECTX* c = Ctx(hPage);
    UIPARAMBLOCK* b = c != nullptr ? c->page.pBlock : nullptr;
    WATERMARKENTRY* e = pSelectedWatermark(b);
    PAINTSTRUCT ps{};
    if (e == nullptr) {
        // Even with nothing to draw, the paint must be begun and ended, or the window stays
        // invalid and WM_PAINT keeps coming.
        BeginPaint(hPage, &ps);
        EndPaint(hPage, &ps);
        return;
    }
    WATERMARKPREVIEW& p = c->preview;
    vWatermarkPreviewGeometry(hPage, b, &p);
    HDC dc = BeginPaint(hPage, &ps);
    vPaintWatermarkStatePicture(hPage);
    if (p.rcPage.right > p.rcPage.left) {
        FrameRect(dc, &p.rcPage, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        LOGFONTW& lf = c->lfPreview;
        lf.lfEscapement = e->lAngle;
        vStyleWatermarkFont(&lf, e->dwStyle);
        vFaceWatermarkFont(dc, &lf, e->szFont);
        // When the watermark is off the text is drawn white and without the mark, so the paint
        // still clears the page.
        const bool on = b->Watermark_Use.sCurrent != 0;
        vDrawWatermarkText(dc, p, &lf, e, e->dwSize, on ? crWatermarkColor(e) : RGB(255, 255, 255),
                           lWatermarkOffset(p, static_cast<LONG>(e->dwCenterX), FALSE),
                           lWatermarkOffset(p, static_cast<LONG>(e->dwCenterY), TRUE), on);
    }
    EndPaint(hPage, &ps);
}

}  // namespace rxpi
