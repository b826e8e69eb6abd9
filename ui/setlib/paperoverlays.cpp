// The small pictures drawn onto the paper view's page bitmap (cells, reduced
// page, borders, binding and margin marks, order arrows, staples, punch
// holes, two-sided marks) and the zoom marks over the sheet.
#include "setlib/pictures.h"
#include "setlib/previews.h"

namespace {

void Masked(HDC hdc, int x, int y, UINT mask, UINT image) {
    if (mask && image) vBlitMaskedBitmap(hdc, x, y, mask, image);
}

// The default SRCAND keeps what is dark on either side, so white parts of the picture let the page
// show through without needing a mask.
void Single(HDC hdc, int x, int y, UINT id, DWORD rop = SRCAND) {
    if (id) vBlitBitmap(hdc, x, y, id, rop);
}

// Loads the picture just to measure it and deletes the handle again. A picture that cannot be
// loaded or measured counts as 0 by 0, so places worked out from the right edge then lie at the
// edge itself.
SIZE PictureSize(UINT id) {
    SIZE s{0, 0};
    if (HBITMAP bm = hLoadPictureBitmap(id)) {
        int w = 0, h = 0;
        if (bBitmapSize(bm, &w, &h)) s = {w, h};
        DeleteObject(bm);
    }
    return s;
}

// Moves a position away from the binding edge when the margin is on.
POINT Shifted(const PAPERVIEWDESC* d, int x, int y, int by) {
    // Side 1 moves right, 2 left and 3 down; side 0 leaves the place alone. For example (8, 9) by
    // 4 becomes (4, 9) on side 2 and (8, 13) on side 3.
    if (d->margin) {
        if (d->marginSide == 1) x += by;
        else if (d->marginSide == 2) x -= by;
        else if (d->marginSide == 3) y += by;
    }
    return {x, y};
}

}  // namespace

// Draws the page contents: codes up to 5 give one picture, codes 8 to 13 give two half-size ones
// for one-per-sheet output. The code and the orientation pick the number, even for portrait and
// odd for landscape, so code 3 in landscape is 15087. Codes 6 and 7 draw nothing.
void vDrawPageCells(HDC hdc, const PAPERVIEWDESC* d) {
    const int n = d->nupCode;
    const bool land = d->landscape != 0;
    UINT first = 0;
    if (n <= 5) first = UINT(15080 + 2 * n + (land ? 1 : 0));
    else if (n >= 8 && n <= 13) first = UINT(15092 + 2 * (n - 8) + (land ? 1 : 0));
    if (!first) return;
    if (n < 8) {
        POINT p = Shifted(d, 8, 9, 4);
        Single(hdc, p.x, p.y, first);
        return;
    }
    UINT second = first;
    const int k = n - 8;
    // One half of the pair may take a variant picture: the first for layouts 3 and 5, the second
    // for 4 and 6. Layouts 3 and 4 count in landscape, 5 and 6 in portrait. Code 10 in landscape
    // with layout 3 gives 15992 and then 15097.
    if (land && d->podLayout == 3) first = UINT(15990 + k), second = UINT(15093 + 2 * k);
    else if (land && d->podLayout == 4) first = UINT(15093 + 2 * k), second = UINT(15990 + k);
    else if (!land && d->podLayout == 5) first = UINT(15984 + k), second = UINT(15092 + 2 * k);
    else if (!land && d->podLayout == 6) first = UINT(15092 + 2 * k), second = UINT(15984 + k);
    POINT a = Shifted(d, 8, 8, 4);
    // The second half lies 45 pixels further on, beside the first for landscape with layouts 1 to
    // 4 and below it otherwise.
    POINT b = (land && d->podLayout >= 1 && d->podLayout <= 4) ? Shifted(d, 53, 8, 4) : Shifted(d, 8, 53, 4);
    Single(hdc, a.x, a.y, first);
    Single(hdc, b.x, b.y, second);
}

// Stands in for vDrawPageCells when the margin is made by reducing the page; vDrawPaperView calls
// it for codes 0 and 8, and code 8 gives the two-page form. After the page pictures comes a margin
// mark for the binding side.
void vDrawReducedPage(HDC hdc, const PAPERVIEWDESC* d) {
    const bool land = d->landscape != 0;
    const bool two = d->nupCode == 8;
    const UINT id = two ? (land ? 15112u : 15113u) : (land ? 15111u : 15110u);
    POINT at[2];
    int count = 1;
    if (!two) at[0] = land ? POINT{15, 10} : POINT{11, 14};
    else {
        count = 2;
        at[0] = land ? POINT{9, 11} : POINT{10, 10};
        at[1] = land ? POINT{56, 11} : POINT{10, 57};
    }
    for (int i = 0; i < count; ++i) {
        POINT p = d->marginSide == 0 ? POINT{0, 0} : Shifted(d, at[i].x, at[i].y, 3);
        // SRCCOPY replaces the page bitmap under the picture instead of darkening it as the cell
        // pictures do.
        Single(hdc, p.x, p.y, id, SRCCOPY);
    }
    struct Mark {
        int x, y;
        UINT mask, image;
    };
    const int side = d->marginSide;
    // The tables below are indexed with side - 1, so any side outside 1 to 3 has to leave here.
    if (side < 1 || side > 3) return;
    if (!two) {
        static const Mark kPortrait[3] = {{7, 1, 15250, 15252}, {1, 1, 15250, 15252}, {1, 7, 15251, 15253}};
        static const Mark kLandscape[3] = {{7, 1, 15254, 15256}, {1, 1, 15254, 15256}, {1, 7, 15255, 15257}};
        const Mark& m = (land ? kLandscape : kPortrait)[side - 1];
        Masked(hdc, m.x, m.y, m.mask, m.image);
        return;
    }
    // First index is the binding side, second the half of the sheet, so each half gets a mark of
    // its own.
    static const Mark kPortrait2[3][2] = {{{7, 1, 15258, 15263}, {7, 48, 15258, 15263}},
                                          {{1, 1, 15258, 15263}, {1, 48, 15258, 15263}},
                                          {{1, 7, 15259, 15264}, {1, 48, 15260, 15265}}};
    static const Mark kLandscape2[3][2] = {{{7, 1, 15268, 15273}, {48, 1, 15269, 15274}},
                                           {{1, 1, 15270, 15275}, {48, 1, 15271, 15276}},
                                           {{1, 7, 15272, 15277}, {48, 7, 15272, 15277}}};
    for (const Mark& m : (land ? kLandscape2 : kPortrait2)[side - 1]) Masked(hdc, m.x, m.y, m.mask, m.image);
}

// The mask carries the pattern for the cell count, while one image serves each orientation and
// form. Border 2 uses the masks 20 numbers higher: code 3 in landscape is mask 15207, or 15227
// with border 2. Codes 0 and 8, which have no cells to divide, draw nothing.
void vDrawCellBorders(HDC hdc, const PAPERVIEWDESC* d) {
    const int n = d->nupCode;
    const bool land = d->landscape != 0;
    const UINT add = d->nupBorder == 2 ? 20 : 0;
    if (n >= 1 && n <= 5) {
        POINT p = Shifted(d, 0, 0, 4);
        Masked(hdc, p.x, p.y, UINT((land ? 15205 : 15200) + n - 1) + add, land ? 15241 : 15240);
    } else if (n >= 9 && n <= 13) {
        const UINT mask = UINT((land ? 15215 : 15210) + n - 9) + add;
        const UINT image = land ? 15243 : 15242;
        POINT a = Shifted(d, 6, 6, 4);
        POINT b = land ? Shifted(d, 51, 6, 4) : Shifted(d, 6, 51, 4);
        Masked(hdc, a.x, a.y, mask, image);
        Masked(hdc, b.x, b.y, mask, image);
    }
}

// BuildPaperViewDesc sets bindSide only while the margin is off, so this mark and vDrawMarginMark
// do not appear together.
void vDrawBindSideMark(HDC hdc, const PAPERVIEWDESC* d) {
    const bool land = d->landscape != 0;
    switch (d->bindSide) {
    case 1: Single(hdc, 0, 0, land ? 15403 : 15402); break;
    // Side 2 is the right edge, so its place depends on the page width, which differs between the
    // orientations.
    case 2: Single(hdc, land ? 91 : 63, 0, land ? 15405 : 15404); break;
    case 3: Single(hdc, 0, 0, land ? 15407 : 15406); break;
    default: break;
    }
}

void vDrawMarginMark(HDC hdc, const PAPERVIEWDESC* d) {
    // Side 0 passes and has pictures of its own, 15060 and 15061. Side 2 in landscape gives 15065
    // at x 88.
    if (d->marginSide > 3) return;
    const bool land = d->landscape != 0;
    const UINT id = UINT(15060 + 2 * d->marginSide + (land ? 1 : 0));
    Single(hdc, d->marginSide == 2 ? (land ? 88 : 60) : 0, 0, id);
}

// Shows the order in which the cells are filled. A single page takes one arrow from a table
// indexed by order - 1; the two-page form works out a picture and a place for each half, then
// applies the margin shift to both.
void vDrawOrderArrows(HDC hdc, const PAPERVIEWDESC* d) {
    const int order = d->nupOrder;
    if (order < 1 || order > 6) return;
    const bool land = d->landscape != 0;
    struct Arrow {
        int x, y;
        UINT mask, image;
    };
    if (d->nupCode <= 7) {
        static const Arrow kPortrait[6] = {{26, 22, 15136, 15137}, {26, 22, 15138, 15139}, {13, 16, 15120, 15121},
                                           {13, 16, 15122, 15123}, {13, 15, 15124, 15125}, {10, 15, 15126, 15127}};
        static const Arrow kLandscape[6] = {{22, 26, 15140, 15141}, {22, 26, 15142, 15143}, {15, 12, 15128, 15129},
                                            {15, 12, 15130, 15131}, {16, 13, 15132, 15133}, {13, 13, 15134, 15135}};
        const Arrow& a = (land ? kLandscape : kPortrait)[order - 1];
        POINT p = Shifted(d, a.x, a.y, 4);
        Masked(hdc, p.x, p.y, a.mask, a.image);
        return;
    }
    // Tells which half takes the variant arrow: 17 is the first, 16 the second, 0 neither. The
    // layouts match those that change a half in vDrawPageCells, so the arrows and the cells have
    // to be altered together.
    const int v = (d->podLayout == 4 || d->podLayout == 6) ? 16 : (d->podLayout == 3 || d->podLayout == 5) ? 17 : 0;
    struct Pair {
        UINT mask, image;
    };
    Pair first, second;
    POINT pa, pb;
    // Orders 1 and 2 are each other's variant, so the changed half simply takes the other order's
    // arrow. Order 1 in portrait with layout 5 draws 15168 in the first half and 15166 in the
    // second.
    if (order <= 2) {
        const Pair P = land ? Pair{15170, 15171} : Pair{15166, 15167};
        const Pair Q = land ? Pair{15172, 15173} : Pair{15168, 15169};
        pa = land ? POINT{19, 18} : POINT{18, 19};
        pb = land ? POINT{64, 18} : POINT{18, 64};
        if (order == 1) {
            first = v == 17 ? Q : P;
            second = v == 16 ? Q : P;
        } else {
            first = v == 17 ? P : Q;
            second = v == 16 ? P : Q;
        }
    } else {
        // Orders 3 to 6 have a separate variant set. Order 4 in portrait gives k = 1, so the
        // normal mask is 15152 and the variant 15998, each with its image one number higher.
        const int k = order - 3;
        const Pair N = land ? Pair{UINT(15158 + 2 * k), UINT(15159 + 2 * k)} : Pair{UINT(15150 + 2 * k), UINT(15151 + 2 * k)};
        const Pair A = land ? Pair{UINT(16005 + 2 * k), UINT(16006 + 2 * k)} : Pair{UINT(15996 + 2 * k), UINT(15997 + 2 * k)};
        first = v == 17 ? A : N;
        second = v == 16 ? A : N;
        if (!land) {
            const int x = order == 6 ? 8 : 10;
            pa = {x, 10};
            pb = {x, 55};
        } else {
            const bool low = order <= 4;
            // In landscape the half with the variant arrow sits two pixels higher, at y 8 instead
            // of 10.
            pa = {low ? 10 : 9, v == 17 ? 8 : 10};
            pb = {low ? 55 : 54, v == 16 ? 8 : 10};
        }
    }
    POINT a = Shifted(d, pa.x, pa.y, 4), b = Shifted(d, pb.x, pb.y, 4);
    Masked(hdc, a.x, a.y, first.mask, first.image);
    Masked(hdc, b.x, b.y, second.mask, second.image);
}

void vDrawOnePerSheetMark(HDC hdc, const PAPERVIEWDESC* d) {
    const bool land = d->landscape != 0;
    POINT p = land ? Shifted(d, 37, 26, 4) : Shifted(d, 26, 37, 4);
    Masked(hdc, p.x, p.y, land ? 15872 : 15870, land ? 15873 : 15871);
}

namespace {

// Codes 1 and 2 share their shadows between the orientations; 3 to 5 have a set for each. A code
// out of range gives 0, and the caller then draws nothing.
UINT ShadowId(int staple, bool land) {
    static const UINT kPortrait[] = {0, 15040, 15041, 15042, 15043, 15044};
    static const UINT kLandscape[] = {0, 15040, 15041, 15045, 15046, 15047};
    return (staple >= 1 && staple <= 5) ? (land ? kLandscape : kPortrait)[staple] : 0;
}

void StapleIds(int staple, bool land, UINT* mask, UINT* image) {
    *mask = *image = 0;
    if (staple < 1 || staple > 5) return;
    // Landscape codes 3 to 5 continue after the portrait numbers: code 3 is mask 15032 in portrait
    // and 15035 in landscape.
    if (land && staple >= 3) {
        *mask = UINT(15032 + staple);
        *image = UINT(15022 + staple);
    } else {
        *mask = UINT(15029 + staple);
        *image = UINT(15019 + staple);
    }
}

// Gives the top left corner of a staple or shadow picture. Codes 2 and 4 belong to the right edge,
// so they are placed back from the page width W by the picture width w. Placement 0 is flush with
// the page corner; any other value moves the picture inwards by an amount that depends on the
// orientation.
POINT StaplePlace(int staple, bool land, int W, int w, int placement, bool shadow) {
    const bool right = staple == 2 || staple == 4;
    if (placement == 0) return right ? POINT{W - w, 0} : POINT{0, 0};
    if (right) return land ? POINT{W - w - 3, 28} : POINT{W - w - 30, 0};
    // On the left the shadow lies one pixel to the right of its staple, 9 against 8 or 10 against
    // 9.
    if (shadow) return land ? POINT{9, 28} : POINT{10, 0};
    return land ? POINT{8, 28} : POINT{9, 0};
}

}  // namespace

// Split from vDrawStaples so that the punch holes can be drawn between the shadow and the staple.
void vDrawStapleShadow(HDC hdc, const PAPERVIEWDESC* d, int W, int, int placement) {
    const bool land = d->landscape != 0;
    const UINT id = ShadowId(d->staple, land);
    if (!id) return;
    POINT p = StaplePlace(d->staple, land, W, PictureSize(id).cx, placement, true);
    Single(hdc, p.x, p.y, id);
}

void vDrawStaples(HDC hdc, const PAPERVIEWDESC* d, int W, int, int placement) {
    const bool land = d->landscape != 0;
    UINT mask, image;
    StapleIds(d->staple, land, &mask, &image);
    if (!mask) return;
    // Measured from the staple's own image, since the shadow picture may have another width.
    POINT p = StaplePlace(d->staple, land, W, PictureSize(image).cx, placement, false);
    Masked(hdc, p.x, p.y, mask, image);
}

// Works in two directions: along the punched edge, where the holes are spread, and across it, the
// distance from the edge. Sides 1 and 2 spread them down the page height, side 3 over the width.
void vDrawPunchHoles(HDC hdc, const PAPERVIEWDESC* d, int W, int H, int placement) {
    const int side = d->punchSide;
    if (side < 1 || side > 3) return;
    const bool land = d->landscape != 0;
    const SIZE hole = PictureSize(15050);
    const int w = hole.cx, h = hole.cy;
    // Any count other than 3 or 4 is drawn as two holes, which also keeps the loops inside the
    // four-entry array.
    const int holes = d->punchHoles == 3 ? 3 : d->punchHoles == 4 ? 4 : 2;
    int along[4] = {};  // y of the holes for sides 1 and 2, x for side 3
    const bool top = side == 3;
    const int S = top ? W : H;
    const int s = top ? w : h;
    if (holes == 2) {
        // Leaves 12 pixels between the two holes around the middle: an edge of 100 with a hole of
        // 6 puts them at 38 and 56.
        along[0] = S / 2 - s - 6;
        along[1] = S / 2 + 6;
    } else if (holes == 3) {
        static const int kSideP[3] = {-15, -3, 9}, kSideL[3] = {-11, -3, 5};
        static const int kTopP[3] = {-10, -3, 5}, kTopL[3] = {-15, -2, 10};
        const int* add = top ? (land ? kTopL : kTopP) : (land ? kSideL : kSideP);
        // Starts from the quarter points and corrects each one. On a portrait side edge of 100 the
        // holes go to 25 - 15 = 10, 50 - 3 = 47 and 75 + 9 = 84.
        for (int k = 0; k < 3; ++k) along[k] = (k + 1) * (S / 4) + add[k];
    } else {
        const int add = top ? (land ? -14 : -11) : (land ? -11 : -14);
        // Four holes share one correction, so they stay evenly spaced: an edge of 100 with -14
        // gives 11, 36, 61 and 86.
        for (int k = 0; k < 4; ++k) along[k] = (k + 1) * (S / 4) + add;
    }
    int across = side == 1 ? 1 : side == 2 ? W - w - 1 : 2;
    // Placement 1 corrects both directions after the normal places are known. The step tables have
    // four entries, one for each possible hole.
    if (placement == 1) {
        static const int kPortraitSteps[4] = {-3, -6, -9, -9};
        static const int kTopLandscapeSteps[4] = {5, 2, -1, -1};
        for (int k = 0; k < holes; ++k) {
            if (holes == 2) {
                if (side == 2) along[k] += land ? 6 : -5;
                else if (side == 1) along[k] += land ? 7 : -5;
                else if (!land) along[k] -= 11;
            } else if (side == 3) {
                along[k] += land ? kTopLandscapeSteps[k] : -11;
            } else {
                along[k] += land ? (side == 2 ? 6 : 7) : kPortraitSteps[k];
            }
        }
        // The same inward distance, 3 or 30, that StaplePlace uses on the right edge.
        if (side == 2) across += land ? -3 : -30;
        else if (side == 1) across += land ? 8 : 9;
        else if (land) across += holes == 2 ? 28 : 27;
    }
    for (int k = 0; k < holes; ++k) {
        if (top) Masked(hdc, along[k], across, 15051, 15050);
        else Masked(hdc, across, along[k], 15051, 15050);
    }
}

// Works from the pair of flip and binding codes set by BuildPaperViewDesc. That function gives
// flip 4 to side bindings in landscape and to the unstapled top binding in portrait, and flip 5 to
// the rest. Each branch tests the binding, so a binding of 0 draws nothing.
void vDrawDuplexMarks(HDC hdc, const PAPERVIEWDESC* d) {
    const bool flip4 = d->duplexFlip == 4;
    if (!d->landscape) {
        if (flip4) {
            if (d->duplexBind >= 1 && d->duplexBind <= 3) Masked(hdc, 0, 74, 15180, 15181);
        } else if (d->duplexBind == 1) {
            Masked(hdc, 45, 1, 15182, 15183);
        } else if (d->duplexBind == 2) {
            Masked(hdc, 0, 1, 15184, 15185);
        }
        return;
    }
    if (flip4) {
        if (d->duplexBind == 1) Masked(hdc, 74, 0, 15186, 15187);
        else if (d->duplexBind == 2) Masked(hdc, 0, 0, 15190, 15191);
    } else if (d->duplexBind >= 1 && d->duplexBind <= 3) {
        Masked(hdc, 1, 45, 15188, 15189);
    }
}

void vDrawZoomMark(HDC hdc, int x, int y, const PAPERVIEWDESC* d, BOOL fAdhesive) {
    if (d->zoomClass != 1 && d->zoomClass != 2) return;
    const bool land = d->landscape != 0;
    UINT z;
    if (fAdhesive) z = d->zoomClass == 1 ? (land ? 16038 : 16037) : (land ? 16040 : 16039);
    else z = d->zoomClass == 1 ? (land ? 15015 : 15014) : (land ? 15017 : 15016);
    // Each zoom picture has its image four numbers below its mask: enlarging in landscape without
    // adhesive is mask 15015 with image 15011.
    Masked(hdc, x, y, z, z - 4);
}
