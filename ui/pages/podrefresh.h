// The refresh side (refresh handlers, updates and fillers) of page 300 and
// dialogs 3000, 3120, 3500, 2320 and 2355, whose templates and procedures
// are not part of the library. A window of one of these ids that supplies
// the controls and a context with the block in the field named below works
// with them.
#pragma once

#include "pages/pagepattern.h"
#include "settings/uiparam.h"

namespace rxpi {

// Page 300: the block in the third field.
struct PAGE300CTX {
    void* pReserved0;
    void* pReserved1;
    UIPARAMBLOCK* pBlock;
    RECT rcScratch;
    HBRUSH hbrScratch;
    WORD awValueMaps[11][64];
};
// Dialog 3000: the block in the ninth field; the colour record the dialog
// shows (0 "Simple Data", 1 "Text Data", 2 "Photo Data").
struct DLG3000CTX {
    void* apReserved[8];
    UIPARAMBLOCK* pBlock;
    BYTE bColorRecordSelector;
};
// Dialogs 3120, 3500 and 2320: DIALOGCONTEXT (window, block). Dialog 2355:
// the block first.
struct DLG2355CTX {
    UIPARAMBLOCK* pBlock;
};

// The settings of one colour record.
struct COLORRECORDREF {
    OPTIONLIST* pMatching;
    OPTIONLIST* pScreen;
    OPTIONLIST* pSmoothing;
    OPTIONLIST* pPureBlack;
    RANGEITEM *pBright, *pContrast, *pSaturation, *pCyan, *pMgenta, *pYellow, *pBlack;
};
COLORRECORDREF ColorRecordOf(UIPARAMBLOCK* pBlock, int iRecord);

INT Page300RefreshItem(HWND hWnd, WORD wControl, WORD wValue);
void vUpdatePage300(HWND hWnd, UIPARAMBLOCK* pBlock);
DWORD dwPage300RedrawBits(WORD wControl);
void vFillLayoutCombo300(HWND hWnd);
void vFillOrderCombo300(HWND hWnd);
void vFillBorderCombo300(HWND hWnd);
void vFillOnePerSheetCombo(HWND hWnd);
void vFillDuplexCombo300(HWND hWnd);
void vFillPodBookletCombo(HWND hWnd);
void vFillFoldCombo300(HWND hWnd);
void vFillStapleCombo300(HWND hWnd);
void vFillPunchCombo300(HWND hWnd);
void vFillTandemModeCombo(HWND hWnd);
void vFillBindMarginCombo300(HWND hWnd);

INT Dlg3000RefreshItem(HWND hWnd, WORD wControl, WORD wValue);
void vUpdateDlg3000(HWND hWnd, UIPARAMBLOCK* pBlock);
void vFillMatchingCombo(HWND hWnd);
void vFillScreenCombo(HWND hWnd);
void vFillColorSmoothingCombo(HWND hWnd);
void vFillPureBlackCombo(HWND hWnd);
void vEnableDlg3000Group(HWND hWnd, BOOL bEnable, int iGroup, UIPARAMBLOCK* pBlock);

INT Dlg3120RefreshItem(HWND hWnd, WORD wControl, WORD wValue);
void vUpdateDlg3120(HWND hWnd, UIPARAMBLOCK* pBlock);
void vFillGraphColorCombo(HWND hWnd);
void vFillGraphScreenCombo(HWND hWnd);

INT Dlg3500RefreshItem(HWND hWnd, WORD wControl, WORD wValue);
void vUpdateDlg3500(HWND hWnd, UIPARAMBLOCK* pBlock);
void vFillPbCoverPrintModeCombo(HWND hWnd);
void vFillPbCoverTrayCombo(HWND hWnd);

INT Dlg2320RefreshItem(HWND hWnd, WORD wControl, WORD wValue);
void vUpdateDlg2320(HWND hWnd, UIPARAMBLOCK* pBlock);
void vEnableDlg2320Controls(HWND hWnd, UIPARAMBLOCK* pBlock);

INT Dlg2355RefreshItem(HWND hWnd, WORD wControl, WORD wValue);
void vUpdateDlg2355(HWND hWnd, UIPARAMBLOCK* pBlock);

}  // namespace rxpi
