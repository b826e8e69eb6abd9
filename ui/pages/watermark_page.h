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

namespace rxpi {

// ---- the watermark edit dialog (1100), on a snapshot of the block ----

constexpr WORD kWatermarkEditId = 1100;
constexpr DWORD kWatermarkEditRedrawAll = 0x3FF;

struct WATERMARKEDITCTX {
    UIPARAMBLOCK* pBlock;      // the snapshot
    WORD wIndex;               // the selected entry (list-box position)
    WORD wSize;
    SHORT sAngle, sCenterX, sCenterY;
    WORD wDensity;
    WNDPROC pfnText, pfnSize, pfnAngle;   // edits 1106, 1114, 1117
    HCURSOR hcOver, hcDrag, hcArrow;      // 11000, 11001, the arrow
    WATERMARKPREVIEW preview;
    RECT rcDensity;            // the density sample (static 1133)
    LOGFONTW lfPreview;
    LONG lOffsetX, lOffsetY;   // the text's offset from the centre, pixels
    BYTE bValidating;          // 2 while OK is handled
    BOOL bWriting;             // the dialog writes into an edit itself
};

INT_PTR CALLBACK WatermarkEditDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT WatermarkEditDialogRefreshItem(HWND hDlg, WORD wControl, WORD wValue);
void vUpdateWatermarkEditDialog(HWND hDlg, UIPARAMBLOCK* pBlock);
WATERMARKLIST* pGetWatermarkList(UIPARAMBLOCK* pBlock);
WATERMARKENTRY* pGetWatermarkEntries(UIPARAMBLOCK* pBlock);
// The size check of the size edit: TRUE when 8 to 400; otherwise the warning
// (not while a bar has the focus), the clamped value in the edit, FALSE.
BOOL bCheckWatermarkSize(HWND hDlg);
rx::ui::DialogTemplate WatermarkEditTemplate();
const rx::ui::DialogItem* pWatermarkEditTemplateItems(int* pc);

}  // namespace rxpi

namespace rxpi {

// ---- the Jimon settings dialog (3400), on a snapshot of the block ----

constexpr WORD kJimonDialogId = 3400;
constexpr DWORD kJimonRedrawAll = 0x7FFF;

INT_PTR CALLBACK Dlg3400Proc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT Dlg3400RefreshItem(HWND hDlg, WORD wControl, WORD wValue);
void vUpdateDlg3400(HWND hDlg, UIPARAMBLOCK* pBlock);
// Every Jimon setting's current value := its default.
void vResetDlg3400Defaults(UIPARAMBLOCK* pBlock);
rx::ui::DialogTemplate Dlg3400Template();

}  // namespace rxpi
