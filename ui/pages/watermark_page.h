// The watermark page (template 500): watermark on or off, the entry of the
// per-user watermark list, overlay or transparent, first page only, the
// copy-numbering stamp and a preview of the entry on the current paper. The
// page also serves stamp controls its template leaves out (date and time,
// page numbers, type, colour, Jimon mode).
#pragma once

#include "pages/pagepattern.h"
#include "rx/wingdi.h"

struct WATERMARKENTRY;
struct WATERMARKLIST;

namespace rxpi {

constexpr WORD kWatermarkPageId = 500;
constexpr DWORD kWatermarkHelpContext = 2006;
constexpr DWORD kWatermarkRedrawAll = 0x7FFEF;

struct WATERMARKPREVIEW {
    RECT rcSquare;     // the preview square
    RECT rcPage;       // the page in the square
    RECT rcInner;      // the page less one pixel on each side
    LONG lHalfWidth, lHalfHeight;
    POINT ptCentre;
    LONG lPaperWidth, lPaperLength;   // 0.01 mm, turned for landscape
};

struct WATERMARKPAGECTX {
    PAGECONTEXT page;
    WATERMARKPREVIEW preview;
    LOGFONTW lfPreview;        // kept from one paint to the next
    HGLOBAL ahState[3];        // state pictures: off, overlay, transparent
    HMODULE hResources;        // held while the pictures live
    WNDPROC pfnStartP, pfnStartC, pfnPrintStartP;   // edits 515, 524, 533
    BOOL bCorrecting;          // a correction is writing into a number edit
};

INT_PTR CALLBACK WatermarkPageProc(HWND hPage, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT WatermarkPageRefreshItem(HWND hPage, WORD wControl, WORD wValue);
DWORD dwWatermarkRedrawBit(WORD wControl);
void vUpdateWatermarkPage(HWND hPage, UIPARAMBLOCK* pBlock);
void vApplyWatermarkPage(UIPARAMBLOCK* pBlock);

// The entry the block selects; entry 0 when the index is not below the
// list's count. Null without a list.
WATERMARKENTRY* pSelectedWatermark(UIPARAMBLOCK* pBlock);
// The text colour of an entry (colour kind and density).
COLORREF crWatermarkColor(const WATERMARKENTRY* pEntry);

// Number corrections of 515, 524 and 533: TRUE when the value was changed.
BOOL vCorrectPageNoStartP(HWND hPage, UIPARAMBLOCK* pBlock, BOOL bZeroToOne);
BOOL vCorrectCopyNoStartC(HWND hPage, UIPARAMBLOCK* pBlock, BOOL bZeroToOne);
BOOL vCorrectPageNoPrintStartP(HWND hPage, UIPARAMBLOCK* pBlock, BOOL bZeroToOne);

// The preview: its geometry for the square of static 507 and the paint.
// The square of the frame control (507 on the page, 1125 in the edit dialog).
void vWatermarkPreviewGeometry(HWND hPage, UIPARAMBLOCK* pBlock, WATERMARKPREVIEW* pOut, int idFrame = 507);
// Weight and italic of a style 1 to 4; another style leaves the font alone.
void vStyleWatermarkFont(LOGFONTW* plf, DWORD dwStyle);
// The face with the character set and pitch of its TrueType family.
void vFaceWatermarkFont(HDC hdc, LOGFONTW* plf, LPCWSTR pszFace);
// The pixel offset of a centre value (0.1 mm) on the preview page.
LONG lWatermarkOffset(const WATERMARKPREVIEW& p, LONG lCentre, BOOL bVertical);
// The entry's text in the font (face, style, escapement set) at the size,
// its middle on the square's centre moved by the offsets, clipped to the
// page; with the centre mark when asked and the text is not empty.
void vDrawWatermarkText(HDC hdc, const WATERMARKPREVIEW& p, LOGFONTW* plf, const WATERMARKENTRY* pEntry, DWORD dwSize,
                        COLORREF crText, LONG ox, LONG oy, BOOL bMark);
void vPaintWatermarkPreview(HWND hPage);
void vPaintWatermarkStatePicture(HWND hPage);
// A blue mark line (the preview's centre mark).
void vDrawMarkLine(HDC hdc, int x1, int y1, int x2, int y2, int iWidth);

rx::ui::DialogTemplate WatermarkTemplate();
const rx::ui::DialogItem* pWatermarkTemplateItems(int* pc);

}  // namespace rxpi
