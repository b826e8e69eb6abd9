// The owner-drawn previews beside the settings: the paper view and the
// machine view (control 166), the output strip (control 167), the overlays
// drawn onto the paper view's page, and the pictures of the tab and per-page
// dialogs. Every picture is rebuilt from the UI parameter block at each
// WM_DRAWITEM from bitmaps of the string-resource library; what is kept
// between draws lives in the block (PICTURESTATE, the icon order p233).
// User-interface thread only.
#pragma once

#include "rx/wingdi.h"
#include "rx/wintypes.h"
#include "rx/winuser.h"

struct UIPARAMBLOCK;

#define IDC_PAPER_PICTURE 166
#define IDC_OUTPUT_PICTURE 167
#define IDC_TAB_SETTING_PICTURE 2743
#define IDC_PAGE_SETTING_PICTURE 2431
#define IDC_TAB_TEXT_PICTURE 2432
#define IDC_TAB_TEXT_PICTURE2 2466

// The empty sunken frame every picture starts with: white fill, highlight
// frame, shadow frame one pixel smaller at right and bottom, button-face
// frame inset by one, black lines down the inner left and along the inner top.
void vDrawEmptyPictureFrame(HDC hdc, const RECT* prc);

// ---- output strip -------------------------------------------------------------------
#pragma pack(push, 1)
struct OUTPUTVIEWDESC {
    BYTE stamp;
    BYTE form;
    BYTE coverLayer;
    BYTE outputLayer;
    BYTE interleave;
    BYTE imageShift;
    BYTE chapter;
    BYTE fold;
    BYTE userAuth;
    BYTE security;
    BYTE pilePermit;
    BYTE jobPartition;
    BYTE foldStaple;
    BYTE exposure;
    BYTE jimon;
    BYTE perfectBind;
    BYTE iconOrder[6];
    LONG rect[4];
};
#pragma pack(pop)
static_assert(sizeof(OUTPUTVIEWDESC) == 38);

#define OUTPUT_ICON_FEATURES 11
#define OUTPUT_ICON_SLOTS 6

void BuildOutputViewDesc(UIPARAMBLOCK* pBlock, OUTPUTVIEWDESC* pDesc);
// Whether feature code 1 to 11 is switched on by the description.
BOOL bOutputFeatureOn(const OUTPUTVIEWDESC* pDesc, int code);
// Keeps the icon order of the block: a feature switched on takes the first
// free slot (none when all six are taken), one switched off leaves its slot
// and the later ones move forward. Slots holding a code outside 1 to 11 or a
// code already held by an earlier slot count as free.
void SetOutputIcon(UIPARAMBLOCK* pBlock, BOOL fOn, int code);
// x of the feature's icon: by its slot and the spacing w / 6 (all six slots
// taken) or w / 5; 0 for a feature in no slot.
int OutputIconX(int code, const OUTPUTVIEWDESC* pDesc);
void vDrawOutputPicture(HWND hDlg, const DRAWITEMSTRUCT* pdis, UIPARAMBLOCK* pBlock, int page);
void vInvalidateOutputPicture(HWND hDlg, int idCtrl, UIPARAMBLOCK* pBlock);

// ---- paper and machine view ------------------------------------------------------------
#pragma pack(push, 1)
struct PAPERVIEWDESC {
    BYTE landscape;
    BYTE zoomClass;
    BYTE nupCode;
    BYTE staple;
    BYTE punchSide;
    BYTE punchHoles;
    BYTE bindSide;
    BYTE margin;
    BYTE marginMode;
    BYTE marginSide;
    BYTE duplexBind;
    BYTE duplexFlip;
    BYTE nupOrder;
    BYTE nupBorder;
    BYTE booklet;
    BYTE bookletSide;
    BYTE podLayout;
    BYTE adhesive;
    BYTE adhesiveSide;
};
#pragma pack(pop)
static_assert(sizeof(PAPERVIEWDESC) == 19);

void vLayoutPaperView(UIPARAMBLOCK* pBlock, const RECT* prcItem);
void BuildPaperViewDesc(UIPARAMBLOCK* pBlock, PAPERVIEWDESC* pDesc);
BYTE GetStapleCode(UIPARAMBLOCK* pBlock);
void vDrawPaperView(HWND hDlg, const DRAWITEMSTRUCT* pdis, UIPARAMBLOCK* pBlock, int page);
void vDrawMachinePicture(HWND hDlg, const DRAWITEMSTRUCT* pdis, UIPARAMBLOCK* pBlock);
void vDrawTrayMarks(HWND hDlg, const DRAWITEMSTRUCT* pdis, UIPARAMBLOCK* pBlock);
// Shortens the text in place so that it fits the box less 5 pixels: the last
// two characters of a text longer than 3 become "..", one character fewer
// each pass. Nothing for a room of 0 or less.
void FitTextToBox(HDC hdc, LPWSTR pText, const RECT* prcBox);
void vInvalidatePreviews(HWND hDlg, UIPARAMBLOCK* pBlock);
void vInvalidatePaperViewParts(HWND hDlg, int idCtrl, UIPARAMBLOCK* pBlock);
void vInvalidateMachinePicture(HWND hDlg, int idCtrl, UIPARAMBLOCK* pBlock);
void vInvalidatePictureFrame(HWND hDlg, int idCtrl, UIPARAMBLOCK* pBlock);

// ---- overlays of the paper view's page (W x H is the page bitmap) -------------------
// Placement 0: the paper view; 1: the per-page dialog picture.
void vDrawPageCells(HDC hdc, const PAPERVIEWDESC* pDesc);
void vDrawReducedPage(HDC hdc, const PAPERVIEWDESC* pDesc);
void vDrawCellBorders(HDC hdc, const PAPERVIEWDESC* pDesc);
void vDrawBindSideMark(HDC hdc, const PAPERVIEWDESC* pDesc);
void vDrawMarginMark(HDC hdc, const PAPERVIEWDESC* pDesc);
void vDrawOrderArrows(HDC hdc, const PAPERVIEWDESC* pDesc);
void vDrawOnePerSheetMark(HDC hdc, const PAPERVIEWDESC* pDesc);
void vDrawStapleShadow(HDC hdc, const PAPERVIEWDESC* pDesc, int W, int H, int placement);
void vDrawStaples(HDC hdc, const PAPERVIEWDESC* pDesc, int W, int H, int placement);
void vDrawPunchHoles(HDC hdc, const PAPERVIEWDESC* pDesc, int W, int H, int placement);
void vDrawDuplexMarks(HDC hdc, const PAPERVIEWDESC* pDesc);
void vDrawZoomMark(HDC hdc, int x, int y, const PAPERVIEWDESC* pDesc, BOOL fAdhesive);

// ---- tab and per-page dialogs --------------------------------------------------------------
void vDrawTabSettingPicture(const DRAWITEMSTRUCT* pdis, UIPARAMBLOCK* pBlock);
void vDrawPageSettingPicture(const DRAWITEMSTRUCT* pdis, UIPARAMBLOCK* pBlock);
void vDrawTabTextPicture(HWND hDlg, const DRAWITEMSTRUCT* pdis, UIPARAMBLOCK* pBlock, int idCtrl);
void vInvalidateTabSettingPicture(HWND hDlg, int idCtrl, UIPARAMBLOCK* pBlock);
void vInvalidatePageSettingPicture(HWND hDlg, int idCtrl, UIPARAMBLOCK* pBlock);
void vInvalidateTabTextPicture(HWND hDlg, int idCtrl, UIPARAMBLOCK* pBlock);
// Whether the landscape flag of the per-page picture is set (an odd count of
// the three turning conditions).
BOOL bPageSettingLandscape(UIPARAMBLOCK* pBlock);

// The character set and pitch of an installed TrueType face, found by
// enumerating the font families.
struct TRUETYPEFACE {
    LPCWSTR pszFace;     // in: the face looked for
    BOOL fFound;         // out
    BYTE lfCharSet;      // out
    BYTE lfPitchAndFamily;
};
// Enumeration callback (lParam: TRUETYPEFACE*): 0 (stop) once a TrueType
// face of that name was seen.
int FindTrueTypeFaceProc(const LOGFONTW* plf, const TEXTMETRICW* ptm, DWORD fontType, LPARAM lParam);
// Character set and pitch of the face; Shift-JIS and pitch 50 when no
// TrueType face of the name is installed.
void vGetTrueTypeFace(HDC hdc, LPCWSTR pszFace, BYTE* pCharSet, BYTE* pPitch);
