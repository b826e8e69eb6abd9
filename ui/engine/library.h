// The settings library as the property pages' library menu uses it: the
// library object read from the per-user index ("IP_UIPROFILE\Locate Info"),
// its entries' names and setting files, the recall scope and the recall of
// one entry into a block.
//
// This is the part of the library that the menu needs; saving, organizing,
// migrating the index and rewriting setting files belong to the setting
// library's dialogs (ui/setlib).
#pragma once

#include "rx/wintypes.h"

struct UIPARAMBLOCK;

#define LIBRARY_ENTRIES 25

struct LIBRARYENTRY {
    DWORD dwKind;                 // 0 to 3
    DWORD dwStatus;               // 0, or a driver-information check result
    WCHAR szDisplayName[65];
    WCHAR szPath[MAX_PATH];       // "folder\name.ext"
};

struct LIBRARYCONTEXT {
    SHORT cEntries;
    SHORT asOrder[LIBRARY_ENTRIES];          // slot shown at each position
    LIBRARYENTRY* apEntries[LIBRARY_ENTRIES];  // by slot
};

// Seven flags: original size, orientation and copies; custom sizes;
// watermark texts; page lists; paper type list; fax cover sheet; form list.
struct RECALLSCOPE {
    BYTE abFlag[7];
};

// The library of the block's printer and user, or null when its index is
// unusable (26 or more entries) or memory is short. Positions whose setting
// file cannot be opened are left out.
LIBRARYCONTEXT* pOpenSettingsLibraryNoRewrite(HWND hWnd, UIPARAMBLOCK* pBlock);
LIBRARYCONTEXT* pOpenSettingsLibraryRewrite(HWND hWnd, UIPARAMBLOCK* pBlock);
BOOL bFreeSettingsLibrary(LIBRARYCONTEXT* pLib);
RECALLSCOPE* pCreateRecallScope();      // flags 0, 1, 1, 1, 0, 1, 1
BOOL bFreeRecallScope(RECALLSCOPE* pScope);
// Reads the parts of the entry at the display position that the scope
// allows into the block; 1 when recalled.
BOOL bRecallLibraryEntry(LIBRARYCONTEXT* pLib, INT iPosition, UIPARAMBLOCK* pBlock, RECALLSCOPE* pScope);

// ---- the library menu of the pages ----

// Shows the menu under the button (owner-drawn items: the page measures and
// draws them); 1 when shown.
BOOL bShowLibraryMenu(HWND hPage, UIPARAMBLOCK* pBlock, WORD wButton);
// Called first with every message of the pages that have the button.
void vTrackLibraryMenuClick(INT iMessage, LONG lParam);
BOOL bIsLibraryMenuCommand(WORD wCommand);   // 2600 to 2649
BOOL bRecallLibraryEntryFromMenu(HWND hPage, UIPARAMBLOCK* pBlock, WORD wCommand);
void vGetRecallScope(BYTE* pScope, UIPARAMBLOCK* pBlock);
BOOL bCanRecallCustomSizes(UIPARAMBLOCK* pBlock);
