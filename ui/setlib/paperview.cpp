// The paper view and the machine view of control 166: the layout kept in the
// block, the sheet description, the composition of sheet and page bitmaps,
// the paper texts, and the invalidation of their parts.
#include <cstdio>
#include <cstring>

#include "rx/wstr.h"
#include "setlib/blockvalues.h"
#include "setlib/pictures.h"
#include "setlib/previews.h"
#include "settings/driver_info.h"
#include "settings/papercat.h"
#include "settings/strcache.h"
#include "settings/uiblock.h"

using setlib::Cur;
using setlib::On;

namespace {

// The output paper value that means no paper of its own is named. It puts a fixed text in place of
// the paper name, size and arrow, and suppresses both the zoom mark and the zoom figure.
constexpr SHORT kNoOutputPaper = 257;
constexpr UINT kNoNameText = 21200;

// Turns binding positions 2, 3 and 4 into the side codes 1, 2 and 3 that the overlay functions use
// for left, right and top; any other position is 0, no side.
BYTE BindingCode(UIPARAMBLOCK* b) {
    switch (wGetBindPositionUi(b)) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return 0;
    }
}

// A bitmap of the resource library selected into a memory DC of its own.
class MemPicture {
public:
    // Each step may fail and leaves its handle null; ok() then turns false and the destructor
    // frees just what was obtained.
    MemPicture(HDC ref, UINT id) {
        bm_ = hLoadPictureBitmap(id);
        if (!bm_) return;
        dc_ = CreateCompatibleDC(ref);
        if (dc_) old_ = SelectObject(dc_, bm_);
        bBitmapSize(bm_, &w_, &h_);
    }
    ~MemPicture() {
        if (dc_) {
            // The bitmap has to leave the DC before it can be deleted, so the old one is selected
            // back and the DC deleted first.
            SelectObject(dc_, old_);
            DeleteDC(dc_);
        }
        if (bm_) DeleteObject(bm_);
    }
    // Not copyable, because two objects holding the same handles would both delete them.
    MemPicture(const MemPicture&) = delete;
    MemPicture& operator=(const MemPicture&) = delete;
    bool ok() const { return dc_ && old_; }
    HDC dc() const { return dc_; }
    int w() const { return w_; }
    int h() const { return h_; }

private:
    HBITMAP bm_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
    int w_ = 0, h_ = 0;
};

int TextHeight(HDC hdc) {
    TEXTMETRICW tm{};
    return GetTextMetricsW(hdc, &tm) ? tm.tmHeight : 0;
}

// Transparent text at (x, y) clipped to the box.
void BoxText(HDC hdc, int x, int y, const RECT& clip, const WCHAR* text) {
    size_t n = rx::WLen(text);
    if (n == 0) return;
    ExtTextOutW(hdc, x, y, ETO_CLIPPED, &clip, text, static_cast<UINT>(n), nullptr);
}

// A box from 10 to 40 with text 14 high gives 10 + (30 - 14) / 2 = 18. If the text height cannot
// be read it counts as 0 and the text starts at the middle.
int CentredY(HDC hdc, const RECT& box) { return box.top + ((box.bottom - box.top) - TextHeight(hdc)) / 2; }

// Up to 31 characters of a catalogue text.
void CopyCut(WCHAR* out, size_t cap, LPCWSTR in) {
    // The result is terminated in every case and is empty for a null text. The smaller of the two
    // limits holds, so a buffer of 8 keeps 7 characters.
    out[0] = 0;
    if (!in) return;
    size_t i = 0;
    for (; in[i] && i < 31 && i + 1 < cap; ++i) out[i] = in[i];
    out[i] = 0;
}

}  // namespace

// Divides the control into the boxes kept in the block. vDrawPaperView places its pictures and
// texts by them, and the invalidate functions use them between paints, so they describe the
// control as it was at the last layout.
void vLayoutPaperView(UIPARAMBLOCK* b, const RECT* rc) {
    if (!b || !rc) return;
    PICTURESTATE& s = b->Pictures;
    const LONG l0 = rc->left, t0 = rc->top, r0 = rc->right, b0 = rc->bottom;
    const LONG H = b0 - t0, F = l0 + 4, R = r0 - 2, half = (R - F) / 2, mid = F + half;
    // The sheet area runs from 17 to 77 hundredths of the height less 4, as P to Q, and L is a
    // third of what remains below. For a control of 204 by 204 at the origin, P is 36, Q is 156
    // and L is 15.
    const LONG P = (H * 17 - 68) / 100 + t0 + 2;
    const LONG Q = (H - 4) * 77 / 100 + t0 + 2;
    const LONG L = (H - (H - 4) * 77 / 100 - 4) / 3;
    const LONG T = t0 + 4;
    const LONG Z = l0 + 2 + (R - F) * 3 / 4;
    s.rcFrame = {l0 + 2, t0 + 2, r0 - 2, b0 - 2};
    s.rcSheetArea = {F, P, R, Q};
    // The centre lies below the true middle of the sheet area; in the same example the area runs
    // from 36 to 156 and the centre is at 36 + 66 + 12 = 114.
    s.ptSheetCentre = {mid, P + (Q - P + 12) / 2 + 12};
    s.rcLowerArea = {F, Q, R, b0 - 2};
    s.rcUpperText = {F, T, R, P};
    s.rcZoomBox = {Z, P - 5, R, P + L};
    s.rcCopiesBox = {Z, Q - L + 24, R, Q + 24};
    s.rcDocNameBox = {F, T, mid, T + L};
    s.rcDocSizeBox = {F, T + L, mid, T + 2 * L};
    s.rcOutNameBox = {F + half + 1, T, R, T + L};
    s.rcOutSizeBox = {mid, T + L, R, T + 2 * L};
    s.arcLowerBoxes[0] = {mid, Q, R, Q + L};
    s.arcLowerBoxes[1] = {F, Q, F + half + 10, Q + L};
    s.arcLowerBoxes[2] = {F, Q + L, mid, Q + 2 * L};
    s.arcLowerBoxes[3] = {F, Q + 2 * L, R + half, b0 - 2};
    s.arcLowerBoxes[4] = {mid, Q + 2 * L, R, b0 - 2};
    s.arcFurtherBoxes[0] = {mid, Q + 2 * L, R, b0 - 2};
    s.arcFurtherBoxes[1] = {mid, Q + L, R, Q + 2 * L};
}

// Joins the staple setting and the binding position into the code 0 to 5 that selects staple and
// shadow pictures. Setting 4 gives position + 1, so position 3 becomes code 4. Settings 2 and 3
// count at position 4 alone, and a combination that does not fit gives 0, no staple.
BYTE GetStapleCode(UIPARAMBLOCK* b) {
    if (!b) return 0;
    int s = Cur(b->lpStaple);
    int p = wGetBindPositionUi(b);
    switch (s) {
    case 1:
        if (p == 2) return 1;
        if (p == 3) return 2;
        if (p == 4) return Cur(b->lpBindPosit) == 1 ? 1 : 0;
        return 0;
    case 2: return p == 4 ? 1 : 0;
    case 3: return p == 4 ? 2 : 0;
    case 4: return (p >= 2 && p <= 4) ? BYTE(p + 1) : 0;
    default: return 0;
    }
}

// Turns the settings into the codes that choose the pictures, so that the overlay functions need
// not read the block. Conflicts are settled here: a booklet drops one-per-sheet, staples, punching
// and duplex marks. Without a block the description stays zero.
void BuildPaperViewDesc(UIPARAMBLOCK* b, PAPERVIEWDESC* d) {
    std::memset(d, 0, sizeof(*d));
    if (!b) return;
    const int prn = Cur(b->lpPRNType);
    const bool booklet = prn == 3;
    const bool nup = On(b->Nup_Check);
    const int layout = Cur(b->lpLayout);
    const bool pod = On(b->POD_OnePerSheet_Check) && !booklet;
    const int p = wGetBindPositionUi(b);
    const BYTE bind = BindingCode(b);

    bool land = Cur(b->lpOrientation) == 2;
    // N-up layouts 5 and 8 turn the sheet, and one-per-sheet turns it once more, so with both a
    // portrait setting ends as portrait again.
    if (nup && (layout == 5 || layout == 8)) land = !land;
    if (pod) land = !land;
    d->landscape = land;

    const int zoom = Cur(b->Zoom);
    if (Cur(b->lpOutputPaper) == kNoOutputPaper || zoom == 100) d->zoomClass = 0;
    else d->zoomClass = zoom > 100 ? 1 : 2;

    if (nup) {
        switch (layout) {
        case 5: d->nupCode = 3; break;
        case 6: d->nupCode = 4; break;
        case 7: d->nupCode = 5; break;
        case 8: d->nupCode = 1; break;
        case 10: d->nupCode = 2; break;
        default: d->nupCode = 0;
        }
    }
    // The overlay functions tell the two-page form by codes from 8 up: layout 6 gives 4, or 12
    // with one-per-sheet, and one-per-sheet without n-up gives 8.
    if (pod) d->nupCode += 8;

    d->staple = (On(b->Staple_Check) && !booklet) ? GetStapleCode(b) : 0;
    d->punchSide = (On(b->Punch_Check) && !booklet) ? bind : 0;
    const int holes = Cur(b->lpPunchHoles);
    d->punchHoles = holes == 3 ? 3 : holes == 4 ? 4 : 2;
    const bool margin = On(b->BindMargin_Check);
    // The binding side goes either to bindSide or to marginSide, according to the margin setting,
    // so one kind of mark is drawn.
    d->bindSide = margin ? 0 : bind;
    d->margin = margin;
    // Mode 1 while the margin is off keeps vDrawPaperView out of its reduced-page branch, which
    // needs mode 2.
    d->marginMode = margin ? BYTE(Cur(b->lpMarginMode) & 0xFF) : 1;
    d->marginSide = margin ? bind : 0;

    if (prn == 2 && !booklet) {
        bool stapled = false;
        if (p == 2) d->duplexBind = 1;
        else if (p == 3) d->duplexBind = 2;
        else if (p == 4) {
            // With staple setting 1 at position 4, the mark depends on lpBindPosit being 1, the
            // same condition under which GetStapleCode yields a staple there.
            if (On(b->Staple_Check) && Cur(b->lpStaple) == 1) {
                stapled = true;
                d->duplexBind = Cur(b->lpBindPosit) == 1 ? 3 : 0;
            } else {
                d->duplexBind = 3;
            }
        }
        if (d->duplexBind) {
            // Side bindings flip as 4 in landscape and 5 in portrait. The top binding is the other
            // way round, except that a stapled one is 5 in both.
            if (p == 2 || p == 3) d->duplexFlip = land ? 4 : 5;
            else d->duplexFlip = stapled ? 5 : (land ? 5 : 4);
        }
    }
    const int order = Cur(b->lpOrder);
    d->nupOrder = (nup && order >= 1 && order <= 6) ? BYTE(order) : 0;
    const int border = Cur(b->lpBorder);
    d->nupBorder = (nup && border >= 0 && border <= 2) ? BYTE(border) : 0;
    d->booklet = booklet;
    BYTE side = 1;
    if (booklet) side = p == 2 ? 1 : p == 3 ? 0 : p == 4 ? 2 : 1;
    // The side indexes the three booklet pictures, of which the last is the landscape one. These
    // two lines force the match: portrait ends as 0 or 1, landscape as 2, whatever the binding
    // position said.
    if (!land && side == 2) side = 1;
    if (land && side <= 1) side = 2;
    d->bookletSide = side;
    const int podLayout = Cur(b->lpPOD_OnePerSheet);
    d->podLayout = (pod && podLayout >= 1 && podLayout <= 6) ? BYTE(podLayout) : 0;
    d->adhesive = prn == 2 && !booklet && On(b->AdhesiveBind_Check);
    // The default of 1 keeps the value usable as a picture offset for any binding position;
    // positions 2 to 4 give 1 to 3.
    d->adhesiveSide = (d->adhesive && p >= 2 && p <= 4) ? BYTE(p - 1) : 1;
}

// Shortens the text in its own buffer until it is narrower than the box less 5 pixels. Each pass
// makes it one character shorter, so the loop must end and no extra buffer space is needed. A box
// with no room, or a failed measurement, leaves the text as it is, to be clipped when drawn.
void FitTextToBox(HDC hdc, LPWSTR pText, const RECT* prcBox) {
    if (!hdc || !pText || !prcBox) return;
    const int room = prcBox->right - prcBox->left - 5;
    if (room <= 0) return;
    for (;;) {
        int n = static_cast<int>(rx::WLen(pText));
        if (n == 0) return;
        SIZE size{};
        if (!GetTextExtentPoint32W(hdc, pText, n, &size) || size.cx < room) return;
        pText[n - 1] = 0;
        // Two dots replace the last characters kept: "Envelope" becomes "Envel..", then "Enve..".
        // At three characters or fewer the text is just cut.
        if (n > 3) {
            pText[n - 3] = u'.';
            pText[n - 2] = u'.';
        }
    }
}

// Paints in layers: the overlays go onto the page bitmap, the page onto the sheet bitmap, the
// sheet onto the control, and the texts over that. If a bitmap cannot be had, its step is skipped
// and the texts still appear.
void vDrawPaperView(HWND, const DRAWITEMSTRUCT* pdis, UIPARAMBLOCK* b, int) {
    if (!pdis) return;
    HDC hdc = pdis->hDC;
    vDrawEmptyPictureFrame(hdc, &pdis->rcItem);
    if (!b) return;
    // Has to come before the drawing below, which takes the sheet centre and all text boxes from
    // the block.
    vLayoutPaperView(b, &pdis->rcItem);
    PAPERVIEWDESC d;
    BuildPaperViewDesc(b, &d);
    const PICTURESTATE& s = b->Pictures;

    UINT sheetId, pageId;
    if (d.booklet) {
        static const UINT kSheet[] = {15003, 15002, 15004}, kPage[] = {15072, 15073, 15074};
        int k = d.bookletSide <= 2 ? d.bookletSide : 1;
        sheetId = kSheet[k];
        pageId = kPage[k];
    } else {
        sheetId = (d.duplexBind && d.adhesive) ? UINT(16029 + d.adhesiveSide) : (d.landscape ? 15001u : 15000u);
        pageId = d.landscape ? 15071 : 15070;
    }
    MemPicture sheet(hdc, sheetId);
    if (sheet.ok()) {
        MemPicture page(hdc, pageId);
        if (page.ok()) {
            HDC g = page.dc();
            // The reduced page exists for one plain page and for two, codes 0 and 8; n-up pages
            // show their cells even in margin mode 2.
            if (d.marginMode == 2 && (d.nupCode == 0 || d.nupCode == 8)) vDrawReducedPage(g, &d);
            else vDrawPageCells(g, &d);
            if (d.nupBorder) vDrawCellBorders(g, &d);
            if (d.bindSide) vDrawBindSideMark(g, &d);
            if (d.margin) vDrawMarginMark(g, &d);
            if (d.nupOrder) vDrawOrderArrows(g, &d);
            if (d.podLayout == 1) vDrawOnePerSheetMark(g, &d);
            // The shadow goes first and the staple last, so that punch holes lie over the shadow
            // but under the staple.
            if (d.staple) vDrawStapleShadow(g, &d, page.w(), page.h(), 0);
            if (d.punchSide) vDrawPunchHoles(g, &d, page.w(), page.h(), 0);
            if (d.staple) vDrawStaples(g, &d, page.w(), page.h(), 0);
            if (d.duplexBind && !d.adhesive) vDrawDuplexMarks(g, &d);
            int ox = 0, oy = 0;
            // The adhesive sheet pictures need the page set off from the bound edge, by 7 or 3
            // pixels across or 7 down.
            if (d.duplexBind && d.adhesive) {
                if (d.adhesiveSide == 1) ox = 7;
                else if (d.adhesiveSide == 2) ox = 3;
                else if (d.adhesiveSide == 3) oy = 7;
            }
            BitBlt(sheet.dc(), ox, oy, page.w(), page.h(), g, 0, 0, SRCCOPY);
        }
        // Without adhesive binding the zoom mark goes into the sheet bitmap and is blended with
        // it; with it, the mark is drawn on the control after the sheet.
        if (d.zoomClass && !d.adhesive) vDrawZoomMark(sheet.dc(), 0, 0, &d, FALSE);
        const int left = s.ptSheetCentre.x - sheet.w() / 2, top = s.ptSheetCentre.y - sheet.h() / 2 - 2;
        // SRCAND lets the white of the frame show through the white parts of the sheet, so its
        // surroundings need no mask.
        BitBlt(hdc, left, top, sheet.w(), sheet.h(), sheet.dc(), 0, 0, SRCAND);
        if (d.zoomClass && d.duplexBind && d.adhesive)
            vDrawZoomMark(hdc, left + (d.adhesiveSide == 1 ? 7 : 0), top, &d, TRUE);
    }

    // The texts.
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    WCHAR name[64], size[64];
    const int outPaper = Cur(b->lpOutputPaper);
    if (b->pUserLists) vFormatUserPaperTexts(b->pUserLists->pUserPapers);
    if (outPaper == kNoOutputPaper) {
        CopyCut(name, 64, GetResourceString(kNoNameText));
        CopyCut(size, 64, GetResourceString(kNoNameText));
    } else {
        CopyCut(name, 64, GetPaperName(SHORT(outPaper)));
        CopyCut(size, 64, GetPaperSizeText(SHORT(outPaper)));
    }
    // Works in place on buffers that are filled again for the document paper further down, so the
    // output paper's texts must be drawn before that.
    FitTextToBox(hdc, name, &s.rcOutNameBox);
    FitTextToBox(hdc, size, &s.rcOutSizeBox);
    BoxText(hdc, s.rcOutNameBox.left + 7, CentredY(hdc, s.rcOutNameBox), s.rcOutNameBox, name);
    BoxText(hdc, s.rcOutSizeBox.left + 7, CentredY(hdc, s.rcOutSizeBox) + 1, s.rcOutSizeBox, size);

    WCHAR arrow[8] = u"=>";
    if (outPaper == kNoOutputPaper) CopyCut(arrow, 8, GetResourceString(kNoNameText));
    const int th = TextHeight(hdc);
    // Starts 6 pixels before the end of the document box and is clipped to the whole upper text
    // area, so that it can reach across the middle.
    BoxText(hdc, s.rcDocNameBox.right - 6,
            s.rcDocNameBox.bottom + ((s.rcDocSizeBox.bottom - s.rcDocSizeBox.top) - th) / 2, s.rcUpperText, arrow);

    const bool marginReduces = On(b->BindMargin_Check) && Cur(b->lpMarginMode) == 2;
    // The figure is left out where it would not describe the page shown: with a reducing margin,
    // with n-up, or without an output paper.
    if (!marginReduces && outPaper != kNoOutputPaper && !On(b->Nup_Check)) {
        char z[16];
        std::snprintf(z, sizeof z, "%3d %%", Cur(b->Zoom));
        WCHAR zoom[16];
        rx::WCopy(zoom, 16, rx::FromUtf8(z));
        BoxText(hdc, s.rcZoomBox.left + 7, CentredY(hdc, s.rcZoomBox) + 4, s.rcZoomBox, zoom);
    }
    if (Cur(b->Copies) > 1) {
        char c[16];
        std::snprintf(c, sizeof c, " X%d", Cur(b->Copies));
        WCHAR copies[16];
        rx::WCopy(copies, 16, rx::FromUtf8(c));
        BoxText(hdc, s.rcCopiesBox.left + 2, CentredY(hdc, s.rcCopiesBox), s.rcCopiesBox, copies);
    }
    const int docPaper = Cur(b->lpMediaSize);
    CopyCut(name, 64, GetPaperName(SHORT(docPaper)));
    CopyCut(size, 64, GetPaperSizeText(SHORT(docPaper)));
    FitTextToBox(hdc, name, &s.rcDocNameBox);
    FitTextToBox(hdc, size, &s.rcDocSizeBox);
    BoxText(hdc, s.rcDocNameBox.left, CentredY(hdc, s.rcDocNameBox), s.rcDocNameBox, name);
    BoxText(hdc, s.rcDocSizeBox.left, CentredY(hdc, s.rcDocSizeBox) + 1, s.rcDocSizeBox, size);
    SetBkMode(hdc, oldMode);
}

namespace {

// Used by both the machine picture and the tray marks, so that the marks fall on the same centre
// as the machine below them. For a control of 204 by 204 at the origin the centre is (99, 110),
// which includes the 8 pixels added when the bottom lies beyond 120.
void StoreMachineLayout(UIPARAMBLOCK* b, const RECT& rc) {
    RECT& m = b->Pictures.rcMachine;
    m = {rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - 2};
    POINT& c = b->Pictures.ptMachineCentre;
    c.x = m.left + (m.right - m.left) / 2 - 3;
    c.y = m.top + (m.bottom - m.top) / 2;
    if (rc.bottom > 120) c.y += 8;
}

void Centred(HDC hdc, HDC mem, POINT pt, UINT id) {
    if (id) vBlitCentred(hdc, mem, pt, id, 1);
}

}  // namespace

// Builds the machine from whole-picture layers on one centre: source unit, output unit, then
// duplex unit. The memory DC is shared by all layers and deleted at the end; if it cannot be
// created, the empty frame remains.
void vDrawMachinePicture(HWND, const DRAWITEMSTRUCT* pdis, UIPARAMBLOCK* b) {
    if (!pdis) return;
    HDC hdc = pdis->hDC;
    vDrawEmptyPictureFrame(hdc, &pdis->rcItem);
    if (!b) return;
    StoreMachineLayout(b, pdis->rcItem);
    HDC mem = CreateCompatibleDC(hdc);
    if (!mem) return;
    const POINT pt = b->Pictures.ptMachineCentre;
    static const UINT kBase[] = {0, 19001, 19007, 19008, 19000};
    const int unit = Cur(b->lpSourceUnit);
    if (unit >= 1 && unit <= 4) Centred(hdc, mem, pt, kBase[unit]);
    if (Cur(b->lpOutputUnit) == 2) {
        Centred(hdc, mem, pt, 19009);
        // The mail bin is asked first and hides a saddle unit; vDrawTrayMarks keeps the same
        // precedence.
        Centred(hdc, mem, pt, Cur(b->lpMailBinKit) == 2 ? 19003 : Cur(b->lpSaddleUnit) == 2 ? 19004 : 19002);
    } else {
        Centred(hdc, mem, pt, 19006);
    }
    if (Cur(b->lpAutoDuplexUnit) == 2) Centred(hdc, mem, pt, 19005);
    DeleteDC(mem);
}

// Draws no frame and clears nothing, so it marks trays on top of a machine picture already painted
// in the same rectangle.
void vDrawTrayMarks(HWND, const DRAWITEMSTRUCT* pdis, UIPARAMBLOCK* b) {
    if (!pdis || !b) return;
    HDC hdc = pdis->hDC;
    StoreMachineLayout(b, pdis->rcItem);
    HDC mem = CreateCompatibleDC(hdc);
    if (!mem) return;
    const POINT pt = b->Pictures.ptMachineCentre;
    if (Cur(b->lpMailBinKit) == 2) {
        const int tray = Cur(b->lpOutputTray);
        // Trays 2 to 5 map to pictures 19022 to 19025; another tray gets no mark.
        if (tray >= 2 && tray <= 5) Centred(hdc, mem, pt, UINT(19020 + tray));
    } else if (Cur(b->lpSaddleUnit) == 2 && On(b->Saddle_Check)) {
        Centred(hdc, mem, pt, 19020);
    }
    const int unit = Cur(b->lpSourceUnit), source = Cur(b->lpMediaSource);
    if (unit >= 1 && unit <= 4) {
        if (source == 1) Centred(hdc, mem, pt, 19026);
        else if (source == 2) Centred(hdc, mem, pt, 19027);
        else if (source == 4) Centred(hdc, mem, pt, 19030);
        // Sources 258, 259 and 270 count only together with a source unit that is listed for them,
        // while 1, 2 and 4 above are marked for any of the four units.
        if (unit == 2 && source == 258) Centred(hdc, mem, pt, 19028);
        if (unit == 3 && source == 258) Centred(hdc, mem, pt, 19028);
        if (unit == 3 && source == 259) Centred(hdc, mem, pt, 19029);
        if (unit == 4 && source == 270) Centred(hdc, mem, pt, 19021);
    }
    DeleteDC(mem);
}

namespace {

void InvalidateIn(HWND hDlg, int idCtrl, const RECT& rc) {
    HWND ctrl = GetDlgItem(hDlg, idCtrl);
    if (ctrl) InvalidateRect(ctrl, &rc, FALSE);
}

}  // namespace

void vInvalidatePaperViewParts(HWND hDlg, int idCtrl, UIPARAMBLOCK* b) {
    if (!b) return;
    const PICTURESTATE& s = b->Pictures;
    // The name and size boxes are not listed because they lie in the upper text area: in a control
    // 204 high they end at 34 and the area at 36.
    for (const RECT* rc : {&s.rcSheetArea, &s.rcLowerArea, &s.rcUpperText, &s.rcZoomBox, &s.rcCopiesBox})
        InvalidateIn(hDlg, idCtrl, *rc);
}

void vInvalidateMachinePicture(HWND hDlg, int idCtrl, UIPARAMBLOCK* b) {
    if (b) InvalidateIn(hDlg, idCtrl, b->Pictures.rcMachine);
}

void vInvalidatePictureFrame(HWND hDlg, int idCtrl, UIPARAMBLOCK* b) {
    if (!b) return;
    const RECT& f = b->Pictures.rcFrame;
    // An empty frame means the paper view has not been laid out yet; the machine rectangle, which
    // has the same 2-pixel inset, is used instead.
    InvalidateIn(hDlg, idCtrl, (f.right > f.left) ? f : b->Pictures.rcMachine);
}

void vInvalidatePreviews(HWND hDlg, UIPARAMBLOCK* b) {
    if (!b) return;
    vInvalidatePictureFrame(hDlg, IDC_PAPER_PICTURE, b);
    // The picture control shows either view, and p100 decides which one's rectangles are used: 1
    // takes the paper view parts, any other value the machine.
    if (Cur(b->p100) == 1) vInvalidatePaperViewParts(hDlg, IDC_PAPER_PICTURE, b);
    else vInvalidateMachinePicture(hDlg, IDC_PAPER_PICTURE, b);
    vInvalidateOutputPicture(hDlg, IDC_OUTPUT_PICTURE, b);
}
