// The binding-margin diagram of the binding margin dialog: a small sheet with
// its binding edge, the margin and the shift mode, composed at every redraw
// from bitmaps of the string-resource library and copied into the dialog at
// a fixed pixel position. User-interface thread only.
#pragma once

#include "rx/wingdi.h"
#include "rx/wintypes.h"

struct UIPARAMBLOCK;

#pragma pack(push, 1)
struct MARGINDIAGRAM {
    BYTE landscape;   // an odd number of the turning conditions
    BYTE layout;      // N-up code, plus 8 for one page per sheet
    BYTE margin;      // binding margin on
    BYTE shiftMode;   // 1 parallel shift, 2 automatic reduction
    BYTE side;        // binding margin side 1 to 4, 0 without a margin
    BYTE booklet;     // print type 3
    BYTE bindPos;     // binding position (booklet), else 1
};
#pragma pack(pop)
static_assert(sizeof(MARGINDIAGRAM) == 7);

// Where the canvas lands in the dialog.
#define MARGINDIAGRAM_X 217
#define MARGINDIAGRAM_Y 9
#define MARGINDIAGRAM_X_LANDSCAPE 210
#define MARGINDIAGRAM_Y_LANDSCAPE 16

MARGINDIAGRAM* GetMarginDiagramState(MARGINDIAGRAM* pState, UIPARAMBLOCK* pBlock);

WORD wMarginDiagramCanvasId(const MARGINDIAGRAM* s);
WORD wMarginDiagramImageId(const MARGINDIAGRAM* s);
WORD wMarginDiagramMaskId(const MARGINDIAGRAM* s);
WORD wMarginDiagramOverlayId(const MARGINDIAGRAM* s);
WORD wMarginMarkId(const MARGINDIAGRAM* s);
WORD wBindingEdgeId(const MARGINDIAGRAM* s);
// The image id; the mask id through pMask.
WORD wReduceOverlayId(const MARGINDIAGRAM* s, WORD* pMask);
WORD wShiftArrowId(const MARGINDIAGRAM* s);
WORD wReduceMarkId(const MARGINDIAGRAM* s);

// The pieces, drawn into a memory DC (the bitmap selected into it is passed
// along and not otherwise used).
void vDrawMarginMarkShift(HDC hdcMem, HBITMAP hbm, const MARGINDIAGRAM* s);
void vDrawMarginMarkReduce(HDC hdcMem, HBITMAP hbm, const MARGINDIAGRAM* s);
void vDrawShiftArrow(HDC hdcMem, HBITMAP hbm, const MARGINDIAGRAM* s);
void vDrawReduceArrows(HDC hdcMem, HBITMAP hbm, const MARGINDIAGRAM* s);
void vDrawBindingEdge(HDC hdcMem, HBITMAP hbm, const MARGINDIAGRAM* s);
void vDrawReduceOverlay(HDC hdcMem, HBITMAP hbm, const MARGINDIAGRAM* s);

// Composes the diagram and copies it into the dialog's DC (GetDC).
void vDrawBindingMarginDiagram(HWND hDlg, UIPARAMBLOCK* pBlock);
// BeginPaint, the diagram, EndPaint; nothing without a block.
void vPaintBindingMarginDiagram(HWND hDlg, UIPARAMBLOCK* pBlock);
