// The image quality page (template 600): printing in black, the
// fill-pattern pitch, smoothing and a picture of their effect. Its
// procedure and refresh handler also serve the image quality controls that
// template 600 leaves out (toner save, dithering, sliders, graphics mode,
// resolution, colour mode, error diffusion, halftone, hair lines).
#pragma once

#include "pages/pagepattern.h"
#include "setlib/pictures.h"

namespace rxpi {

constexpr WORD kQualityPageId = 600;
constexpr DWORD kQualityHelpContext = 2008;
constexpr DWORD kQualityRedrawAll = 0x187FF1F;

struct QUALITYPAGECTX {
    PAGECONTEXT page;             // first: the block
    BOOL bListFocus;              // list 616 has the focus
    HGLOBAL ahPictures[3];        // over 601: bitmaps 11202, 11203, 11204
    HMODULE hResources;
};

INT_PTR CALLBACK ImageQualityPageProc(HWND hPage, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT ImageQualityPageRefreshItem(HWND hPage, WORD wControl, WORD wValue);
// The redraw bit of a control; 0 when it has none.
DWORD dwQualityRedrawBit(WORD wControl);
void vUpdateImageQualityPage(HWND hPage, UIPARAMBLOCK* pBlock);
void vApplyImageQualityPage(UIPARAMBLOCK* pBlock);
// Lists 614 (smoothing) and 669 (halftone): every option, whatever the
// constraint engine says; the current value is not corrected.
void vFillAllOptionsCombo(HWND hPage, WORD wControl, OPTIONLIST* pList);
// What the quality picture shows: the bitmap and the density settings.
UINT uQualityPictureId(const UIPARAMBLOCK* pBlock);
void vQualityDensitySettings(const UIPARAMBLOCK* pBlock, DENSITYSETTINGS* pOut);
void vDrawQualityPicture(HWND hPage);
rx::ui::DialogTemplate ImageQualityTemplate();
const rx::ui::DialogItem* pImageQualityTemplateItems(int* pc);

}  // namespace rxpi
