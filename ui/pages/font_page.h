// The font page (template 700): whether TrueType fonts are replaced by
// printer fonts, the substitution table (one line per installed TrueType
// family, stored as the per-user list FontSubTbl) and the download format.
// The page has no refresh handler and no redraw word.
#pragma once

#include "pages/pagepattern.h"

struct FONTSUBSTLIST;

namespace rxpi {

constexpr WORD kFontPageId = 700;
constexpr DWORD kFontHelpContext = 2009;
constexpr int kFontSubstPairs = 500;

struct FONTPAGECTX {
    PAGECONTEXT page;   // first: the block
    HWND hPage;
};

INT_PTR CALLBACK FontPageProc(HWND hPage, UINT uMsg, WPARAM wParam, LPARAM lParam);
rx::ui::DialogTemplate FontTemplate();
const rx::ui::DialogItem* pFontTemplateItems(int* pc);

FONTSUBSTLIST* pGetFontSubstList(UIPARAMBLOCK* pBlock);
// List 705 from the stored pairs (mode 1) or the built-in table (mode 0).
void vFillFontTable(HWND hPage, UIPARAMBLOCK* pBlock, int iMode);
// List 709: text 31000 and the built-in printer fonts; the selected line's
// font selected.
void vFillPrinterFontList(HWND hPage);
void vShowSelectedFontLine(HWND hPage, UIPARAMBLOCK* pBlock);
void vApplyFontCheck(HWND hPage, UIPARAMBLOCK* pBlock);
void vUpdateFontPage(HWND hPage, UIPARAMBLOCK* pBlock);
// Stores the lines with a printer font as pairs (at most 500); the number of
// lines left out for want of room.
int iStoreFontTable(HWND hPage, UIPARAMBLOCK* pBlock);

}  // namespace rxpi
