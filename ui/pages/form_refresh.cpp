// The form page's refresh handler, its page update and its state pictures.
#include "pages/form_page.h"

#include "rx/winuser.h"
#include "setlib/pictures.h"
#include "setlib/previews.h"
#include "settings/uiblock.h"

namespace rxpi {

namespace {

// Brings the form page's controls into line with its parameter block, steered by the bits of one
// redraw word. FormPageRefreshItem turns a control id into a bit, adds it to the word and calls
// vUpdateFormPage, which serves the bits in numbered steps; an early step may set 0x80 to make the
// later ones run too. The pictures live in the page context: vCreateFormPictures fills the array,
// vPaintFormPictures picks three of its entries by mode, and vFreeFormPictures empties it.
SHORT Mode(const UIPARAMBLOCK* b) { return b->lpOverlay != nullptr ? b->lpOverlay->sCurrent : 0; }

void Check(HWND hPage, int id, bool on) { CheckDlgButton(hPage, id, on ? BST_CHECKED : BST_UNCHECKED); }

}  // namespace

INT FormPageRefreshItem(HWND hPage, WORD wControl, WORD)
{
    FORMPAGECTX* c = pWindowContext<FORMPAGECTX>(hPage);
    if (c == nullptr || c->pBlock == nullptr)
        return 0;
    DWORD bits = 0;
    switch (wControl) {
    case 163:
    case 164: bits = 0x40; break;
    case 401:
    case 402:
    case 403: bits = 0x01; break;
    case 404: bits = 0x02; break;
    case 405: bits = 0x08; break;
    case 418: bits = 0x400; break;
    default: return 0;
    }
    *pRedrawWord(c->pBlock, REDRAW_FORM) |= bits;
    // The bit was added to the word, not written over it, so requests still pending there are
    // served in the same pass.
    vUpdateFormPage(hPage, c->pBlock);
    return 1;
}

void vUpdateFormPage(HWND hPage, UIPARAMBLOCK* pBlock)
{
    FORMPAGECTX* c = hPage != nullptr ? pWindowContext<FORMPAGECTX>(hPage) : nullptr;
    UIPARAMBLOCK* b = c != nullptr ? c->pBlock : pBlock;
    if (c == nullptr || b == nullptr)
        return;
    // A reference into the block: bits cleared or set below are kept there for the next call. A
    // bit held back by 0x10 in steps 1, 3 or 4 stays set, and since 0x10 is dropped at the end,
    // the next update can serve it.
    DWORD& w = *pRedrawWord(b, REDRAW_FORM);
    // 1. The mode radios, the edit boxes, the list selection and the pictures.
    if (((w & 0x01) && !(w & 0x10)) || (w & (0x20 | 0x80 | 0x100 | 0x200))) {
        w &= ~0x01u;
        int radio = 0;
        switch (Mode(b)) {
        case 1: b->sFormCheck2Current = 0; w |= 0x80; radio = 401; break;
        case 2: b->sFormCheck2Current = 0; w |= 0x80; radio = 402; break;
        case 3: radio = 403; break;
        // Mode 4 is stored as mode 3 plus the first-page flag. The 0x80 set here makes step 4 show
        // that flag in the same pass.
        case 4:
            b->lpOverlay->sCurrent = 3;
            b->sFormCheck2Current = 1;
            w |= 0x80;
            radio = 403;
            break;
        default: break;
        }
        for (int id : {401, 402, 403})
            Check(hPage, id, id == radio);
        // The mode is read again because the switch may just have turned 4 into 3.
        if (Mode(b) == 3) {
            if (c->bSelected == 255)
                c->bSelected = 0;
            vFillFormEditBoxes(c, 1);
            vSelectFormRow(c);
        } else {
            vFillFormEditBoxes(c, 2);
        }
        vPaintFormPictures(c);
    }
    // 2. The order check box.
    if (w & (0x08 | 0x80)) {
        w &= ~0x08u;
        Check(hPage, 405, b->OverlayOrder_Check.sCurrent == 1);
        vPaintFormPictures(c);
    }
    // 3. Confirmation before printing.
    if (((w & 0x02) && !(w & 0x10)) || (w & 0x80)) {
        w &= ~0x02u;
        Check(hPage, 404, b->OverlayPrompt.sCurrent == 1);
    }
    // 4. The first-page flag.
    if (((w & 0x400) && !(w & 0x10)) || (w & 0x80)) {
        w &= ~0x400u;
        Check(hPage, 418, b->sFormCheck2Current == 1);
    }
    // 5. The view radios.
    if (w & (0x40 | 0x80)) {
        w &= ~0x40u;
        const SHORT v = b->lpPreviewView != nullptr ? b->lpPreviewView->sCurrent : 0;
        if (v == 1 || v == 2) {
            Check(hPage, 163, v == 1);
            Check(hPage, 164, v == 2);
        }
    }
    // Cleared only now, since steps 2 to 5 all test 0x80.
    w &= ~(0x80u | 0x10u | 0x20u | 0x100u);
    vInvalidatePreviews(hPage, b);
}

// ---- the state pictures -----------------------------------------------------------------------------

void vCreateFormPictures(FORMPAGECTX* c)
{
    struct Picture {
        int control;
        UINT image, mask;
    };
    // The row order is fixed: vPaintFormPictures addresses the pictures by index, 0 and 1, 2 to 4,
    // then 5 and 6.
    static const Picture kPictures[7] = {
        {2366, 15830, 15833}, {2366, 15836, 15833},                        // none: active, inactive
        {2367, 15831, 15834}, {2367, 15841, 15842}, {2367, 15837, 15834},  // print: active, ordered, inactive
        {2368, 15832, 15835}, {2368, 15838, 15835},                        // create: active, inactive
    };
    for (int i = 0; i < 7; ++i) {
        HWND h = GetDlgItem(c->hPage, kPictures[i].control);
        c->ahPictures[i] = h != nullptr ? hCreatePictureCtrl(c->hResources, c->hPage, h, kPictures[i].image,
                                                             kPictures[i].mask, 0, 0, 0, 0)
                                        : nullptr;
    }
}

void vPaintFormPictures(FORMPAGECTX* c)
{
    if (c == nullptr || c->pBlock == nullptr)
        return;
    const SHORT mode = Mode(c->pBlock);
    const bool ordered = c->pBlock->OverlayOrder_Check.sCurrent == 1;
    // One picture is chosen per control. Mode 3 with the order box set, for example, paints
    // entries 1, 3 and 6.
    HGLOBAL none = c->ahPictures[mode == 1 ? 0 : 1];
    HGLOBAL print = c->ahPictures[mode == 3 ? (ordered ? 3 : 2) : 4];
    HGLOBAL create = c->ahPictures[mode == 2 ? 5 : 6];
    for (HGLOBAL p : {none, print, create})
        if (p != nullptr)
            PaintPictureCtrl(p, nullptr);
}

// Each entry is nulled after it is freed, so a second call or a late paint finds nothing to use.
void vFreeFormPictures(FORMPAGECTX* c)
{
    for (HGLOBAL& p : c->ahPictures) {
        if (p != nullptr)
            FreePictureCtrl(p);
        p = nullptr;
    }
}

}  // namespace rxpi
