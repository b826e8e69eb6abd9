// The Setup page (template 100): procedure, refresh handler, update, the
// fourteen fillers, the owner-drawn combos, the pictures and the template.
#pragma once

#include "pages/pagepattern.h"
#include "rx/wingdi.h"

namespace rxpi {

constexpr WORD kSetupPageId = 100;
constexpr DWORD kSetupHelpContext = 2002;
// Redraw words the page writes.
constexpr DWORD kSetupRedrawInit = 0x86FFFFFF;
constexpr DWORD kSetupRedrawActivate = 0x84FFFFFF;
constexpr DWORD kSetupRedrawAfterDialog = 0x82FFFFFF;

// Bitmaps of the owner-drawn combos: 10000 to 10013 (layout) and 10240 to
// 10253 (output method).
constexpr int kLayoutBitmaps = 14;
constexpr int kMethodBitmaps = 14;

struct SETUPPAGECTX {
    PAGECONTEXT page;                  // first: the block
    HINSTANCE hModule;                 // the library's own module
    HMODULE hResources;                // the string-resource library, held while the page lives
    // Pictures over the hidden statics 108, 146 and 147.
    HGLOBAL hpicPortrait, hpicLandscape;
    HGLOBAL hpicSortOn, hpicSortOff;
    HGLOBAL hpicCollateOn, hpicCollateOff, hpicCollate2;
    HBITMAP ahbmLayout[kLayoutBitmaps];
    HBITMAP ahbmMethod[kMethodBitmaps];
    HFONT hItemFont;                   // the page's font for the owner-drawn items (when the combo has none)
    LONG lZoomCheckResult;             // the last zoom range check: 1 refused
    LONG lZoomWarningGuard;            // 1: an out-of-range zoom is refused silently
    WNDPROC pfnCopiesEdit;
    WNDPROC pfnZoomEdit;
};

INT_PTR CALLBACK SetupPageProc(HWND hPage, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT SetupPageRefreshItem(HWND hPage, WORD wControl, WORD wValue);
void vUpdateSetupPage(HWND hPage, UIPARAMBLOCK* pBlock);
void vApplySetupPage(UIPARAMBLOCK* pBlock, HWND hPage);
// The redraw bits of a control; the second step's bits (0 without one).
DWORD dwSetupRedrawBits(WORD wControl, DWORD* pdwSecondStep);
// Controls 115 to 118 follow the zoom enable rule.
void vApplySetupZoomEnable(HWND hPage, UIPARAMBLOCK* pBlock);
// The zoom clamp and range check of the page.
void vClampZoom(HWND hPage, BOOL bForce);
BOOL bZoomOutOfRange(HWND hPage, SETUPPAGECTX* pContext);

// The warning of a custom size outside the paper source's range (with the
// custom size dialog).
void vWarnCustomSizeOutOfRange(HWND hPage, UIPARAMBLOCK* pBlock);

// Fillers (argument: the page window).
void vFillOriginalSizeCombo(HWND hPage);
void vFillOutputSizeCombo(HWND hPage);
void vFillPaperSourceCombo(HWND hPage);
void vFillMediaTypeCombo(HWND hPage);
void vFillLayoutCombo(HWND hPage);
void vFillStapleCombo(HWND hPage);
void vFillPunchCombo(HWND hPage);
void vFillOutputTrayCombo(HWND hPage);
void vFillOutputOrderCombo(HWND hPage);
void vFillOutputMethodCombo(HWND hPage);
void vFillBindPositCombo(HWND hPage);
void vFillPrintTypeCombo(HWND hPage);
void vFillPunchHolesCombo(HWND hPage);
void vFillFoldStapleCombo(HWND hPage);

// Owner drawing and pictures.
void vDrawSetupComboItem(HWND hPage, const DRAWITEMSTRUCT* pdis);
// The image and mask bitmap ids of a combo item (0 when none).
void vComboItemImageIds(WORD wControl, SHORT sValue, SHORT sOrientation, UINT* pidImage, UINT* pidMask);
void vCreateSetupPictures(HWND hPage, SETUPPAGECTX* pContext);
void vPaintSetupPictures(HWND hPage, SETUPPAGECTX* pContext, DWORD dwBits);
void vFreeSetupPictures(SETUPPAGECTX* pContext);

// Template 100 and its control table.
const rx::ui::DialogItem* pSetupTemplateItems(int* pc);
rx::ui::DialogTemplate SetupTemplate();

}  // namespace rxpi
