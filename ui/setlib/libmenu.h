// The owner-drawn items of the pages' library menu and the library-full
// message. Both item calls answer 0 for items that are not the library's,
// so that the pages can forward every owner-drawn menu item.
#pragma once

#include "rx/winuser.h"

BOOL IsLibraryMenuItem(UINT id);  // 2580 to 2587 and 2600 to 2649
// Width = text width (9-point menu font) + 24, height 20.
BOOL MeasureLibraryMenuItem(HWND hWnd, MEASUREITEMSTRUCT* pItem);
BOOL DrawLibraryMenuItem(const DRAWITEMSTRUCT* pItem);
// Text 21010 with the number 25 in a warning box (caption 21103).
void ShowLibraryFullMessage(HWND hWnd);
