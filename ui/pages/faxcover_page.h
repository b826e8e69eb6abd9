// The fax cover sheet dialog (1237): its refresh handler and update, which
// bring the per-user cover data and the cover check settings into the
// dialog's controls, and the checks of the cover image file that the commit
// of an apply runs. The dialog's template and procedure are not part of the
// library; the update serves any window with the dialog's controls.
#pragma once

#include "pages/pagepattern.h"

struct FAXCOVERDATA;

namespace rxpi {

constexpr DWORD kFaxCoverRedrawAll = 0x0B7FFFFF;

// The dialog's context: the block first, then what the update leaves for
// the dialog's own procedure.
struct FAXCOVERCTX {
    PAGECONTEXT page;
    DWORD dwZoom;
    DWORD dwStylePosition;
    WCHAR szFilename[260];
    DWORD dwXScale, dwYScale;     // the procedure's scale factors (10000 = 1:1)
    DWORD dwX, dwY;
};

INT Dlg1237RefreshItem(HWND hDlg, WORD wControl, WORD wValue);
// The redraw bits of a control (0 when it has none); *pbSet: the word is set,
// not ORed.
DWORD dwDlg1237RedrawBits(WORD wControl, BOOL* pbSet);
void vUpdateDlg1237(HWND hDlg, UIPARAMBLOCK* pBlock);
// "LineNum" := line feeds among the first 640 characters of "Text".
void vCountFaxCoverTextLines(FAXCOVERDATA* pData);
BOOL bFaxCoverImageFileOpens(LPCWSTR pszPath);
FAXCOVERDATA* pGetFaxCoverData(UIPARAMBLOCK* pBlock);

// The cover image file as the commit checks it: it exists when the cover
// data has an empty file name, when the file opens (a sharing violation
// counts as open), and when there is no cover data at all (the feature is
// off: nothing to print, nothing to check).
BOOL bFaxCoverFileExists(UIPARAMBLOCK* pBlock);
// Copies at most n characters of the cover data's file name (n at most 260);
// FALSE without writing when there is no cover data.
BOOL bGetFaxCoverFileName(LPWSTR pszOut, UIPARAMBLOCK* pBlock, int n);

}  // namespace rxpi
