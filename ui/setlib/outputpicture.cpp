// The output strip (control 167): stamps, forms, the cover stack, the output
// method and a row of up to six finishing and job feature icons.
#include <cstring>

#include "setlib/blockvalues.h"
#include "setlib/pictures.h"
#include "setlib/previews.h"
#include "settings/uiblock.h"

using setlib::Cur;
using setlib::On;

// Draws the empty box that the output strip, the paper view and the machine view all start from. A
// white fill comes first, then nested one-pixel frames and a black line give a sunken edge; later
// frames overdraw parts of earlier ones, so the order of the calls decides which colours remain. A
// null DC or rectangle draws nothing.
void vDrawEmptyPictureFrame(HDC hdc, const RECT* prc) {
    if (!hdc || !prc) return;
    RECT rc = *prc;
    FillRect(hdc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    auto frame = [&](RECT r, int color) {
        HBRUSH br = CreateSolidBrush(GetSysColor(color));
        FrameRect(hdc, &r, br);
        DeleteObject(br);
    };
    frame(rc, COLOR_BTNHIGHLIGHT);
    // One pixel shorter on the right and bottom, so the highlight frame stays visible along those
    // two edges while the shadow covers its left and top.
    frame(RECT{rc.left, rc.top, rc.right - 1, rc.bottom - 1}, COLOR_BTNSHADOW);
    frame(RECT{rc.left + 1, rc.top + 1, rc.right - 2, rc.bottom - 2}, COLOR_BTNFACE);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(hdc, pen);
    // The line runs up the left side and along the top, over the face-coloured frame. LineTo
    // leaves out its end point, so the last black pixel is at right - 3, the column of that
    // frame's right edge.
    MoveToEx(hdc, rc.left + 1, rc.bottom - 3, nullptr);
    LineTo(hdc, rc.left + 1, rc.top + 1);
    LineTo(hdc, rc.right - 2, rc.top + 1);
    // The old pen goes back before the delete, because GDI must not be asked to delete a pen still
    // selected into a DC.
    SelectObject(hdc, old);
    DeleteObject(pen);
}

namespace {

// Media type of the current paper source: the row of the paper-type list
// whose source is the current lpMediaSource value.
int CurrentMediaType(UIPARAMBLOCK* b) {
    int source = Cur(b->lpMediaSource);
    const MEDIATYPELIST& list = b->MediaTypeList;
    // The row count comes with the settings data, so it is held between 0 and the array size
    // before it bounds the loop.
    int n = list.Max_Cnt < 0 ? 0 : (list.Max_Cnt > MEDIATYPELIST_ROWS ? MEDIATYPELIST_ROWS : list.Max_Cnt);
    for (int i = 0; i < n; ++i)
        if (list.aRow[i].MediaSource == source) return list.aRow[i].MediaType;
    // No row has this source. The caller compares the result with 2, so 0 leads to no interleave
    // icon.
    return 0;
}

// Whether the working per-page list holds a page of kind 2 to 5 (the block's
// working copy of the list in use).
bool PerPageListHasInserts(UIPARAMBLOCK* b) {
    // The user list is tested for presence; the entries examined below are the block's own copy,
    // with its own count held to 30.
    if (!b->pUserLists || !b->pUserLists->pInterSheet || !b->pUserLists->pInterSheet->pEntries) return false;
    int index = Cur(b->lpInterSheetList);
    if (index < 1 || index > 10) return false;
    int n = b->InterSheetListData_PageListNum < 0 ? 0 : (b->InterSheetListData_PageListNum > 30 ? 30 : b->InterSheetListData_PageListNum);
    for (int i = 0; i < n; ++i)
        if (b->InterSheetListData_Entries[i].sType >= 2 && b->InterSheetListData_Entries[i].sType <= 5) return true;
    return false;
}

// Turns a fold setting into the 1 to 15 index that vDrawOutputPicture adds to its picture numbers.
// Settings 20, 21 and 22 share index 3, and 121 gives 15 for print type 3 but 14 otherwise. An
// unlisted setting gives 0, which draws no fold icon.
BYTE FoldIndex(int fold, int prnType) {
    switch (fold) {
    case 11: return 1;
    case 12: return 2;
    case 20: case 21: case 22: return 3;
    case 31: return 4;
    case 32: return 5;
    case 33: return 6;
    case 34: return 7;
    case 41: return 8;
    case 42: return 9;
    case 51: return 10;
    case 52: return 11;
    case 111: return 12;
    case 112: return 13;
    case 121: return prnType == 3 ? 15 : 14;
    default: return 0;
    }
}

// Slots of the block read as the strip uses them: codes 1 to 11, each once,
// moved to the front; anything else a document brought is a free slot.
void NormaliseIconOrder(BYTE* order) {
    BYTE kept[OUTPUT_ICON_SLOTS] = {};
    int n = 0;
    bool seen[OUTPUT_ICON_FEATURES + 1] = {};
    for (int i = 0; i < OUTPUT_ICON_SLOTS; ++i) {
        BYTE c = order[i];
        // The range test must come before seen[c], which it keeps inside the array. For example 4,
        // 0, 4, 9, 0, 2 becomes 4, 9, 2, 0, 0, 0: the second 4 is dropped and the rest close up in
        // their old order.
        if (c < 1 || c > OUTPUT_ICON_FEATURES || seen[c]) continue;
        seen[c] = true;
        kept[n++] = c;
    }
    std::memcpy(order, kept, OUTPUT_ICON_SLOTS);
}

// Picture numbers of a mask and the image drawn through it. A zero in either one means there is
// nothing to draw, which lets the tables below use {0, 0} for an empty entry.
struct PicturePair {
    UINT mask, image;
};

void Pair(HDC hdc, int x, int y, PicturePair p) {
    if (p.mask && p.image) vBlitMaskedBitmap(hdc, x, y, p.mask, p.image);
}

// Layer 0 has its own pair; layers 1 to 9 run in step, so layer 5 is mask 15584 with image 15574.
// An unknown layer gives the empty pair.
PicturePair CoverLayer(int k) {
    if (k == 0) return {15589, 15579};
    if (k >= 1 && k <= 9) return {UINT(15579 + k), UINT(15569 + k)};
    return {0, 0};
}

// Layers 0 to 8 are numbered in step, so layer 7 is mask 15606 with image 15597; layers 9 to 11
// have separate numbers.
PicturePair OutputLayer(int k) {
    if (k >= 0 && k <= 8) return {UINT(15599 + k), UINT(15590 + k)};
    if (k == 9) return {15611, 15610};
    if (k == 10) return {15621, 15620};
    if (k == 11) return {15623, 15622};
    return {0, 0};
}

}  // namespace

// Reduces the settings to the small codes that the drawing uses as table indexes and picture
// offsets. It reads the strip's rectangle from the block, so rcOutputItem must be stored before
// the call. The block is not changed; with a null block the description stays all zero.
void BuildOutputViewDesc(UIPARAMBLOCK* b, OUTPUTVIEWDESC* d) {
    std::memset(d, 0, sizeof(*d));
    if (!b) return;
    // A watermark hides the other stamps: date, page number and copy number are looked at when it
    // is off, and any of them gives the same code 1 as a watermark of order 1.
    if (On(b->Watermark_Use)) d->stamp = Cur(b->lpWatermarkOrder) == 1 ? 1 : 2;
    else d->stamp = (On(b->Date_Time_Check) || On(b->PageNo_Check) || On(b->CopyNo_Check)) ? 1 : 0;
    int overlay = Cur(b->lpOverlay);
    d->form = overlay == 2 ? 2 : overlay == 3 ? (On(b->OverlayOrder_Check) ? 4 : 3) : 1;
    int media = CurrentMediaType(b);
    // Code 3 stands for no interleave, because 0, 1 and 2 are all real choices that are added to
    // the first picture number. Interleave applies to media type 2.
    if (media != 2) d->interleave = 3;
    else if (!On(b->OHPInterLeave_Check)) d->interleave = 0;
    else {
        int t = Cur(b->lpOhpIntlvType);
        d->interleave = t == 0 ? 1 : t == 1 ? 2 : 3;
    }
    int prn = Cur(b->lpPRNType);
    d->imageShift = On(b->ImageShift_Check);
    d->chapter = (prn == 2 || prn == 3) && On(b->Chapter_Check);
    d->fold = On(b->Fold_Check) ? FoldIndex(Cur(b->lpFold), prn) : 0;
    d->userAuth = On(b->UserAuth_Check);
    d->security = On(b->SecMana_Check);
    d->pilePermit = On(b->PilePermit_Check);
    d->jobPartition = On(b->JobPartition_Check);
    if (Cur(b->FoldStaple_Check)) {
        int fs = Cur(b->lpFoldStaple);
        d->foldStaple = (fs >= 1 && fs <= 3) ? BYTE(fs) : 0;
    }
    // Comes after the fold staple choice in order to replace it: with a fold staple of 3 and
    // saddle on, the code ends as 4 with trim or 1 without.
    if (Cur(b->Saddle_Check)) d->foldStaple = On(b->Trim_Check) ? 4 : 1;
    int exposure = Cur(b->lpExposureType);
    d->exposure = (exposure >= 1 && exposure <= 5) ? BYTE(exposure) : 0;
    d->jimon = On(b->JimonMode_Check);
    d->perfectBind = On(b->PerfectBind_Check);
    // The cover and output layers are drawn straight from the settings; the
    // description keeps the topmost of each.
    d->coverLayer = 0;
    d->outputLayer = overlay == 2 ? 8 : (Cur(b->lpOutputMethod) == 3 ? 2 : 7);
    std::memcpy(d->iconOrder, b->p233, OUTPUT_ICON_SLOTS);
    // Cleans the copy in the description; the block's own order is cleaned in SetOutputIcon.
    NormaliseIconOrder(d->iconOrder);
    d->rect[0] = b->Pictures.rcOutputItem.left;
    d->rect[1] = b->Pictures.rcOutputItem.top;
    d->rect[2] = b->Pictures.rcOutputItem.right;
    d->rect[3] = b->Pictures.rcOutputItem.bottom;
}

// The codes are the same numbers that are stored in the icon order. Security has no code here,
// since its picture has a fixed place and takes no slot.
BOOL bOutputFeatureOn(const OUTPUTVIEWDESC* d, int code) {
    switch (code) {
    case 1: return d->interleave != 3;
    case 2: return d->imageShift != 0;
    case 3: return d->chapter != 0;
    case 4: return d->fold != 0;
    case 5: return d->userAuth != 0;
    case 6: return d->pilePermit != 0;
    case 7: return d->jobPartition != 0;
    case 8: return d->foldStaple != 0;
    case 9: return d->exposure != 0;
    case 10: return d->jimon != 0;
    case 11: return d->perfectBind != 0;
    default: return FALSE;
    }
}

// Keeps the icon order in the block in step with one feature. A feature that stays on keeps its
// slot, so icons stand in the order in which they were turned on. Zeros are found only after the
// last used slot, which OutputIconX relies on when it tests the last slot alone.
void SetOutputIcon(UIPARAMBLOCK* b, BOOL fOn, int code) {
    if (!b || code < 1 || code > OUTPUT_ICON_FEATURES) return;
    BYTE* order = b->p233;
    NormaliseIconOrder(order);
    int at = -1;
    for (int i = 0; i < OUTPUT_ICON_SLOTS; ++i)
        if (order[i] == code) at = i;
    if (fOn) {
        if (at >= 0) return;
        for (int i = 0; i < OUTPUT_ICON_SLOTS; ++i)
            if (order[i] == 0) {
                order[i] = BYTE(code);
                return;
            }
        // All slots are taken, so the order stays as it is and the code is not entered.
        return;
    }
    if (at < 0) return;
    // Closes the gap: taking 9 out of 4, 9, 2, 0, 0, 0 leaves 4, 2, 0, 0, 0, 0.
    for (int i = at; i + 1 < OUTPUT_ICON_SLOTS; ++i) order[i] = order[i + 1];
    order[OUTPUT_ICON_SLOTS - 1] = 0;
}

int OutputIconX(int code, const OUTPUTVIEWDESC* d) {
    BYTE order[OUTPUT_ICON_SLOTS];
    std::memcpy(order, d->iconOrder, sizeof(order));
    NormaliseIconOrder(order);
    // The row has five columns until the last slot is filled, then six narrower ones. With a width
    // of 204 a column is 40 pixels, and slots 0 to 4 start at 3, 42, 81, 120 and 160; with six
    // icons a column is 34 and the last starts at 170.
    int n = order[OUTPUT_ICON_SLOTS - 1] != 0 ? 6 : 5;
    int w = d->rect[2] - d->rect[0];
    for (int i = 0; i < OUTPUT_ICON_SLOTS; ++i) {
        if (order[i] != code) continue;
        switch (i) {
        case 0: return 3;
        case 1: return w / n + 2;
        case 2: return (w / n) * 2 + 1;
        default: return (w / n) * i;
        }
    }
    return 0;
}

void vDrawOutputPicture(HWND, const DRAWITEMSTRUCT* pdis, UIPARAMBLOCK* b, int) {
    if (!pdis) return;
    HDC hdc = pdis->hDC;
    vDrawEmptyPictureFrame(hdc, &pdis->rcItem);
    if (!b) return;
    // Stored before the description is built, which copies it, and kept for
    // vInvalidateOutputPicture to use between paints.
    b->Pictures.rcOutputItem = pdis->rcItem;
    OUTPUTVIEWDESC d;
    BuildOutputViewDesc(b, &d);
    // Drawing also updates the block's icon order. Codes are taken in rising order, so features
    // found newly on in the same paint get their slots by code.
    for (int code = 1; code <= OUTPUT_ICON_FEATURES; ++code) SetOutputIcon(b, bOutputFeatureOn(&d, code), code);
    // The description copied the order before the loop above changed it; without this second copy,
    // new icons would be placed by the old order.
    std::memcpy(d.iconOrder, b->p233, OUTPUT_ICON_SLOTS);

    const int w = pdis->rcItem.right - pdis->rcItem.left;
    const int x0 = pdis->rcItem.left, y0 = pdis->rcItem.top;
    static const PicturePair kStamp[] = {{15503, 15500}, {15504, 15501}, {15505, 15502}};
    // The upper row has five columns of w / 5: output method, cover stack, form, stamp and
    // security. The division comes first, so a width of 204 puts the stamp at 40 * 3 = 120, not
    // 122.
    if (d.stamp <= 2) Pair(hdc, x0 + w / 5 * 3, y0 + 2, kStamp[d.stamp]);
    static const PicturePair kForm[] = {{0, 0}, {15513, 15510}, {15514, 15511}, {15515, 15512}, {15840, 15839}};
    if (d.form <= 4) Pair(hdc, x0 + w / 5 * 2 + 1, y0 + 2, kForm[d.form]);

    // The cover stack, later layers over earlier ones.
    const int cx = x0 + w / 5 + 2, cy = y0 + 3;
    if (On(b->BackCoverSheet_Check)) Pair(hdc, cx, cy, CoverLayer(9));
    if (On(b->Back_Check)) {
        int back = Cur(b->lpBackCover);
        if (back == 2) Pair(hdc, cx, cy, CoverLayer(7));
        else if (back == 3) Pair(hdc, cx, cy, CoverLayer(8));
    }
    // The middle of the stack is drawn in every case, as layer 4, 5 or 6; layer 6 needs a page of
    // kind 2 to 5 in the working list.
    if (On(b->InterSheet_Check)) Pair(hdc, cx, cy, CoverLayer(PerPageListHasInserts(b) ? 6 : 5));
    else Pair(hdc, cx, cy, CoverLayer(4));
    if (On(b->Front_Check)) {
        int front = Cur(b->lpFrontCover);
        if (front == 2) Pair(hdc, cx, cy, CoverLayer(2));
        else if (front == 3) Pair(hdc, cx, cy, CoverLayer(3));
    }
    if (On(b->FrontCoverSheet_Check)) Pair(hdc, cx, cy, CoverLayer(1));
    if (!On(b->BackCoverSheet_Check) && !On(b->Back_Check) && !On(b->InterSheet_Check) && !On(b->Front_Check) &&
        !On(b->FrontCoverSheet_Check))
        Pair(hdc, cx, cy, CoverLayer(0));

    // The output method.
    const int ox = x0 + 3, oy = y0 + 2;
    if (Cur(b->lpOverlay) == 2) {
        Pair(hdc, ox, oy, OutputLayer(8));
    } else {
        // Drawn before the base layer so that it lies underneath it.
        if (On(b->POD_Check) && On(b->TandemMode_Check)) Pair(hdc, ox, oy, OutputLayer(10));
        int method = Cur(b->lpOutputMethod);
        Pair(hdc, ox, oy, OutputLayer(method == 3 ? 2 : 7));
        // Methods 3 and 4 share top layer 6 but differ in the base below it, which is 2 for method
        // 3 and 7 for method 4. A method not listed shows its base alone.
        int top = method == 2 ? 4 : (method == 3 || method == 4) ? 6 : method == 5 ? 9 : method == 6 ? 5 : method == 7 ? 11 : -1;
        if (top >= 0) Pair(hdc, ox, oy, OutputLayer(top));
    }

    // The feature icons.
    const int iy = y0 + 44;
    auto icon = [&](int code, PicturePair p) { Pair(hdc, x0 + OutputIconX(code, &d), iy, p); };
    if (d.interleave <= 2) icon(1, PicturePair{UINT(15523 + d.interleave), UINT(15520 + d.interleave)});
    if (d.imageShift) icon(2, {15531, 15530});
    if (d.chapter) icon(3, {15541, 15540});
    // The images run on without a break but the masks come from two ranges: index 5 uses mask
    // 15569 with image 15554, index 6 mask 15630 with image 15555.
    if (d.fold >= 1 && d.fold <= 5) icon(4, {UINT(15564 + d.fold), UINT(15549 + d.fold)});
    else if (d.fold >= 6 && d.fold <= 15) icon(4, {UINT(15624 + d.fold), UINT(15549 + d.fold)});
    if (d.userAuth) icon(5, {15641, 15642});
    if (d.security) Pair(hdc, x0 + w / 5 * 4, y0 + 3, {15643, 15644});
    if (d.pilePermit) icon(6, {15645, 15646});
    if (d.jobPartition) icon(7, {15648, 15650});
    static const PicturePair kFoldStaple[] = {{0, 0}, {16240, 16245}, {16244, 16249}, {16241, 16246}, {16242, 16247}};
    if (d.foldStaple >= 1 && d.foldStaple <= 4) icon(8, kFoldStaple[d.foldStaple]);
    // The five exposure images share one mask.
    if (d.exposure >= 1 && d.exposure <= 5) icon(9, {16265, UINT(16259 + d.exposure)});
    if (d.jimon) icon(10, {15655, 15656});
    if (d.perfectBind) icon(11, {15661, 15660});
}

void vInvalidateOutputPicture(HWND hDlg, int idCtrl, UIPARAMBLOCK* b) {
    if (!b) return;
    HWND ctrl = GetDlgItem(hDlg, idCtrl);
    // Uses the rectangle kept by the last paint. No erase is asked for, because the paint begins
    // with a white fill of its own.
    if (ctrl) InvalidateRect(ctrl, &b->Pictures.rcOutputItem, FALSE);
}
