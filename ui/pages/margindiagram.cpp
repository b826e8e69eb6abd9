/*
 * Reduces the session's settings to a small state, derives bitmap ids from it by arithmetic and
 * composes the picture off screen. GetMarginDiagramState has to run first, as the id and piece
 * functions read that state and not the block. The pieces go into an overlay, the overlay into the
 * sheet image, the image through its mask onto a canvas, and the canvas into the dialog in a
 * single copy. A piece without a usable side or id draws nothing. Nothing is kept between redraws:
 * bitmaps are loaded and freed each time.
 */
#include "pages/margindiagram.h"

#include "rx/winuser.h"
#include "setlib/blockvalues.h"
#include "setlib/pictures.h"
#include "settings/driver_info.h"
#include "settings/uiblock.h"

using setlib::Cur;
using setlib::On;

// Clears the state first, so a null block yields all zeros. The result is s itself.
MARGINDIAGRAM* GetMarginDiagramState(MARGINDIAGRAM* s, UIPARAMBLOCK* b) {
    *s = MARGINDIAGRAM{};
    if (!b) return s;
    const bool nup = On(b->Nup_Check);
    const int layout = Cur(b->lpLayout);
    const bool pod = On(b->POD_OnePerSheet_Check);
    // Each condition turns the sheet once, so two cancel out. Orientation 2 with N-up layout 8
    // counts 2 and gives landscape 0; one page per sheet on top makes 3 and gives 1.
    int odd = 0;
    if (Cur(b->lpOrientation) == 2) ++odd;
    if (nup && (layout == 5 || layout == 8)) ++odd;
    if (pod) ++odd;
    s->landscape = odd & 1;
    if (nup) {
        switch (layout) {
        case 8: s->layout = 1; break;
        case 10: s->layout = 2; break;
        case 5: s->layout = 3; break;
        case 6: s->layout = 4; break;
        case 7: s->layout = 5; break;
        default: s->layout = 0;
        }
    }
    if (pod) s->layout += 8;
    s->margin = On(b->BindMargin_Check);
    // Without a margin the mode is 1 and the side 0, which keeps the reduction branch and all
    // pieces that need a side from drawing.
    s->shiftMode = s->margin ? BYTE(Cur(b->lpMarginMode)) : 1;
    s->side = s->margin ? BYTE(Cur(b->lpBindMargin)) : 0;
    s->booklet = Cur(b->lpPRNType) == 3;
    int pos = s->booklet ? wGetBindPositionUi(b) : 1;
    // Folds the booklet positions onto those that have pictures: upright, 4 becomes 2; landscape,
    // 2 and 3 become 4.
    if (!s->landscape && pos == 4) pos = 2;
    if (s->landscape && (pos == 2 || pos == 3)) pos = 4;
    s->bindPos = BYTE(pos);
    return s;
}

namespace {

// Offsets 0 and 1 are the plain sheet by orientation, 2 to 4 the booklet by position. From base
// 15290, a booklet at position 4 gives 15294; a booklet at position 1 gives 0, no picture.
WORD ByPosition(const MARGINDIAGRAM* s, WORD base) {
    if (s->booklet != 1) return WORD(base + s->landscape);
    if (s->bindPos >= 2 && s->bindPos <= 4) return WORD(base + s->bindPos);
    return 0;
}

}  // namespace

WORD wMarginDiagramCanvasId(const MARGINDIAGRAM* s) { return WORD(15280 + s->landscape); }
WORD wMarginDiagramImageId(const MARGINDIAGRAM* s) { return ByPosition(s, 15290); }
WORD wMarginDiagramMaskId(const MARGINDIAGRAM* s) { return ByPosition(s, 15390); }
WORD wMarginDiagramOverlayId(const MARGINDIAGRAM* s) { return ByPosition(s, 15300); }
WORD wReduceMarkId(const MARGINDIAGRAM* s) { return ByPosition(s, 15380); }

// Eight ids: booklet adds 4, mode 2 adds 2, landscape adds 1. A landscape booklet in mode 2 gives
// 15310 + 4 + 2 + 1 = 15317. Modes other than 1 and 2 give 0.
WORD wMarginMarkId(const MARGINDIAGRAM* s) {
    const int mode = s->shiftMode > 2 ? 0 : s->shiftMode;
    if (mode == 0) return 0;
    const int booklet = s->booklet ? 1 : 0;
    return WORD(15310 + booklet * 4 + (mode - 1) * 2 + (s->landscape ? 1 : 0));
}

// Two ids for each side: side 3 in landscape gives 15320 + 4 + 1 = 15325.
WORD wBindingEdgeId(const MARGINDIAGRAM* s) {
    if (s->side < 1 || s->side > 4) return 0;
    return WORD(15320 + (s->side - 1) * 2 + (s->landscape ? 1 : 0));
}

// Image and mask share the offset k, so they stay a pair: side 2 of an upright booklet gives 15352
// and 15362. Both are 0 without a side, and pMask may be null.
WORD wReduceOverlayId(const MARGINDIAGRAM* s, WORD* pMask) {
    WORD image = 0, mask = 0;
    if (s->side >= 1 && s->side <= 4) {
        const int k = (s->side - 1) * 2 + (s->landscape ? 1 : 0);
        image = WORD((s->booklet ? 15350 : 15330) + k);
        mask = WORD((s->booklet ? 15360 : 15340) + k);
    }
    if (pMask) *pMask = mask;
    return image;
}

WORD wShiftArrowId(const MARGINDIAGRAM* s) {
    return WORD(15370 + (s->booklet ? 2 : 0) + (s->landscape ? 1 : 0));
}

namespace {

// Shifts a point away from the bound edge: sides 1 to 4 are left, right, top and bottom, and y
// grows downwards.
POINT Moved(POINT p, int side, int by) {
    switch (side) {
    case 1: p.x += by; break;
    case 2: p.x -= by; break;
    case 3: p.y += by; break;
    case 4: p.y -= by; break;
    default: break;
    }
    return p;
}

}  // namespace

void vDrawMarginMarkShift(HDC hdc, HBITMAP, const MARGINDIAGRAM* s) {
    const WORD id = wMarginMarkId(s);
    if (!id || s->side < 1 || s->side > 4) return;
    // Upright, side 2 moves the mark from (8, 7) to (4, 7).
    POINT p = Moved(s->landscape ? POINT{7, 8} : POINT{8, 7}, s->side, 4);
    vBlitBitmap(hdc, p.x, p.y, id, SRCCOPY);
}

void vDrawMarginMarkReduce(HDC hdc, HBITMAP, const MARGINDIAGRAM* s) {
    const WORD id = wMarginMarkId(s);
    if (!id || s->side < 1 || s->side > 4) return;
    POINT p = Moved(s->landscape ? POINT{9, 10} : POINT{10, 9}, s->side, 2);
    vBlitBitmap(hdc, p.x, p.y, id, SRCCOPY);
}

void vDrawShiftArrow(HDC hdc, HBITMAP, const MARGINDIAGRAM* s) {
    // Indexed by side; entry 0 is a filler, since sides start at 1.
    static const POINT kAt[5] = {{0, 0}, {6, 4}, {2, 4}, {4, 6}, {4, 2}};
    if (s->side < 1 || s->side > 4) return;
    vBlitBitmap(hdc, kAt[s->side].x, kAt[s->side].y, wShiftArrowId(s), SRCCOPY);
}

void vDrawReduceArrows(HDC hdc, HBITMAP, const MARGINDIAGRAM* s) {
    static const POINT kAt[5] = {{0, 0}, {6, 0}, {-6, 0}, {0, 6}, {0, -6}};
    const WORD id = wReduceMarkId(s);
    if (!id || s->side < 1 || s->side > 4) return;
    // SRCAND lets white parts of the arrows leave the overlay as it is. At an offset of -6 the
    // first six columns or rows fall outside and are clipped.
    vBlitBitmap(hdc, kAt[s->side].x, kAt[s->side].y, id, SRCAND);
}

void vDrawBindingEdge(HDC hdc, HBITMAP, const MARGINDIAGRAM* s) {
    const WORD id = wBindingEdgeId(s);
    if (!id) return;
    // Where the far edge lies along the sheet's long direction; across it, the far edge is at 52.
    const int E = s->booklet ? 65 : 72;
    const POINT portrait[5] = {{0, 0}, {0, 0}, {52, 0}, {1, 0}, {1, E}};
    const POINT landscape[5] = {{0, 0}, {0, 1}, {E, 1}, {0, 0}, {0, 52}};
    // side is a valid index here, because wBindingEdgeId has returned 0 for anything outside 1 to
    // 4.
    const POINT p = (s->landscape ? landscape : portrait)[s->side];
    vBlitBitmap(hdc, p.x, p.y, id, SRCAND);
}

void vDrawReduceOverlay(HDC hdc, HBITMAP, const MARGINDIAGRAM* s) {
    WORD mask = 0;
    const WORD image = wReduceOverlayId(s, &mask);
    if (image && mask) vBlitMaskedBitmap(hdc, 0, 0, mask, image);
}

namespace {

// A bitmap of the library in a memory DC of its own.
struct Layer {
    HBITMAP bm = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    int w = 0, h = 0;
    // A failed step leaves dc or old null, which is what ok() tests.
    Layer(HDC ref, WORD id) {
        bm = hLoadPictureBitmap(id);
        if (!bm) return;
        dc = CreateCompatibleDC(ref);
        if (dc) old = SelectObject(dc, bm);
        bBitmapSize(bm, &w, &h);
    }
    ~Layer() {
        if (dc) {
            // GDI does not delete a bitmap that is still selected into a DC, so the old object
            // goes back first.
            SelectObject(dc, old);
            DeleteDC(dc);
        }
        if (bm) DeleteObject(bm);
    }
    // A copy would free the same handles twice.
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
    bool ok() const { return dc && old; }
};

}  // namespace

void vDrawBindingMarginDiagram(HWND hDlg, UIPARAMBLOCK* b) {
    if (!b) return;
    MARGINDIAGRAM s;
    GetMarginDiagramState(&s, b);
    HDC hdc = GetDC(hDlg);
    if (!hdc) return;
    {
        // The surrounding braces destroy the layers before hdc is released.
        Layer canvas(hdc, wMarginDiagramCanvasId(&s));
        if (canvas.ok()) {
            RECT all{0, 0, canvas.w, canvas.h};
            HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
            FillRect(canvas.dc, &all, face);
            DeleteObject(face);
            Layer image(hdc, wMarginDiagramImageId(&s));
            Layer mask(hdc, wMarginDiagramMaskId(&s));
            if (image.ok() && mask.ok()) {
                Layer overlay(hdc, wMarginDiagramOverlayId(&s));
                if (overlay.ok()) {
                    if (s.shiftMode == 2) {
                        vDrawReduceArrows(overlay.dc, overlay.bm, &s);
                        vDrawShiftArrow(overlay.dc, overlay.bm, &s);
                        vDrawMarginMarkReduce(overlay.dc, overlay.bm, &s);
                    } else {
                        vDrawMarginMarkShift(overlay.dc, overlay.bm, &s);
                    }
                    vDrawBindingEdge(overlay.dc, overlay.bm, &s);
                    // Copied into the image before masking, so the pieces are cut to the sheet's
                    // shape too. If the overlay fails to load, the bare image is still drawn.
                    BitBlt(image.dc, 0, 0, overlay.w, overlay.h, overlay.dc, 0, 0, SRCCOPY);
                }
                const int x = s.landscape ? 4 : 7, y = s.landscape ? 7 : 4;
                // The AND blackens the canvas where the mask is black and keeps it where it is
                // white; the XOR then puts the image into the black area.
                BitBlt(canvas.dc, x, y, mask.w, mask.h, mask.dc, 0, 0, SRCAND);
                BitBlt(canvas.dc, x, y, image.w, image.h, image.dc, 0, 0, SRCINVERT);
            }
            if (s.shiftMode == 2) vDrawReduceOverlay(canvas.dc, canvas.bm, &s);
            const int x = s.landscape ? MARGINDIAGRAM_X_LANDSCAPE : MARGINDIAGRAM_X;
            const int y = s.landscape ? MARGINDIAGRAM_Y_LANDSCAPE : MARGINDIAGRAM_Y;
            BitBlt(hdc, x, y, canvas.w, canvas.h, canvas.dc, 0, 0, SRCCOPY);
        }
    }
    ReleaseDC(hDlg, hdc);
}

void vPaintBindingMarginDiagram(HWND hDlg, UIPARAMBLOCK* b) {
    if (!b) return;
    PAINTSTRUCT ps{};
    BeginPaint(hDlg, &ps);
    // Draws through its own GetDC, not ps.hdc, so the update region does not clip it. BeginPaint
    // is still needed to validate that region, or WM_PAINT would keep coming.
    vDrawBindingMarginDiagram(hDlg, b);
    EndPaint(hDlg, &ps);
}
