// The pages' settings-library popup menu: built over the library of the
// block's printer, tracked under the page's library button, its owner-drawn
// items measured and drawn here; the recall of an entry chosen in it, the
// recall scope of the block, and the library-full and limit messages.
// Both item calls answer 0 for items that are not the library's, so that
// the pages can forward every owner-drawn menu item.
#pragma once

#include "rx/winuser.h"

struct UIPARAMBLOCK;

// Shows the menu under the button: title 2580, save 2582 (2586 when the
// library is full), recall 2583, organize 2584, the count line 2581, one
// item per entry (2600 + i for a preset, 2625 + i for other kinds) and the
// recall scope 2585; 1 when shown.
BOOL bShowLibraryMenu(HWND hPage, UIPARAMBLOCK* pBlock, WORD wButton);
// Called first with every message of the pages that have the button: the
// click on the button that closed the menu does not open it again.
void vTrackLibraryMenuClick(INT iMessage, LONG lParam);
BOOL bIsLibraryMenuCommand(WORD wCommand);   // 2600 to 2649
// Recalls the entry of the command into the block within the block's
// recall scope; 1 when recalled.
BOOL bRecallLibraryEntryFromMenu(HWND hPage, UIPARAMBLOCK* pBlock, WORD wCommand);
// The seven scope flags from the block's recall-scope items 177, 178, 180,
// 179, 183, 181, 182; custom sizes 0 when they cannot be recalled.
void vGetRecallScope(BYTE* pScope, UIPARAMBLOCK* pBlock);
// 0 for a restricted host or a printer whose data cannot be written.
BOOL bCanRecallCustomSizes(UIPARAMBLOCK* pBlock);

BOOL IsLibraryMenuItem(UINT id);  // 2580 to 2587 and 2600 to 2649
// Width = text width (9-point menu font) + 24, height 20.
BOOL MeasureLibraryMenuItem(HWND hWnd, MEASUREITEMSTRUCT* pItem);
BOOL DrawLibraryMenuItem(const DRAWITEMSTRUCT* pItem);
// Text 21010 with the number 25 in a warning box (caption 21103).
void ShowLibraryFullMessage(HWND hWnd);
// Text 21020 with the number 25 in a warning box (caption 21103).
void ShowLibraryLimitMessage(HWND hWnd);
