// The driver directory and the string-resource library with its text cache.
//
// Every user-visible text of the printer-interface library with an id from
// 20000 to 64000 comes from the string-resource library (RUVA6T2.DLL, or
// RUVA6T1.DLL in the NT 4.0 build) in the printer driver's directory. Each
// library image that links the settings core keeps its own state.
//
// Use: bInitDriverDirectory(printer) before the first LoadResourceLibrary;
// pair each LoadResourceLibrary with one FreeResourceLibrary; call
// GetResourceString only in between. A text handed out keeps its address and
// stays valid until the last user has released the library: the cache holds
// its texts in a pool that never moves (capacity 102,400 bytes at first,
// grown in steps of 1,024 bytes), counts its users and is guarded by a lock.
#pragma once

#include "rx/wintypes.h"
#include "settings/buildvariant.h"

#define RV_RESOURCE_FIRST_ID 20000u
#define RV_RESOURCE_LAST_ID 64000u
#define RV_RESOURCE_NO_TEXT_ID 21200u     // always the empty text
#define RV_RESOURCE_POOL_INITIAL 102400u  // bytes
#define RV_RESOURCE_POOL_STEP 1024u       // bytes
#define RV_RESOURCE_MAX_CACHED 999        // characters of the longest cached text

// ---- driver directory ------------------------------------------------------
// A new 520-byte block (free with GlobalFree) holding the directory of the
// printer's driver data file with its trailing backslash, or null.
LPWSTR pAllocDriverDirectory(HANDLE hPrinter);
// Fills the driver-directory buffer (at most 259 characters); leaves it as
// it is when no directory is found. TRUE when it was filled.
BOOL bInitDriverDirectory(HANDLE hPrinter);
// The process-wide driver-directory buffer (260 characters).
LPWSTR pGetDriverDirectory();

// ---- the string-resource library and its cache -----------------------------
// One use of the string-resource library at path (the option database and
// the text cache take theirs through these): a kept library, loaded once and
// reused while its file is the same. The NT 4.0 graphics image has none: its
// functions below answer as for a library that is not there.
HMODULE AcquireStringLibrary(LPCWSTR path);
void ReleaseStringLibrary(HMODULE module);
HMODULE LoadResourceLibrary();
// Releases one use. The last release empties the cache and lets go of the
// library, which stays loaded in the process while its file is the same
// (rx/keptlibrary.h); a release without a matching load does nothing.
void FreeResourceLibrary();
// The text of id; never null (a constant empty text on every failure, for
// id 21200, for ids outside 20000 to 64000, for missing texts and for texts
// of 1,000 characters or more).
LPCWSTR GetResourceString(UINT id);
// Length of the text in characters without caching it; 0 when missing.
int GetResourceStringLength(UINT id);

// Bitmaps, cursors, icons and images of a module (callers pass the module
// of the string-resource library).
HBITMAP hLoadBitmap(HINSTANCE hModule, LPCWSTR name);
HCURSOR hLoadCursor(HINSTANCE hModule, LPCWSTR name);
HICON hLoadIcon(HINSTANCE hModule, LPCWSTR name);
HANDLE hLoadImage(HINSTANCE hModule, LPCWSTR name, UINT type, int cx, int cy, UINT flags);

// The cache's bookkeeping, for diagnostics and tests.
struct RESOURCECACHEINFO {
    HMODULE hModule;     // the loaded library, or null
    LONG lReferences;    // loads not yet released
    BOOL bCacheExists;
    DWORD cbUsed;        // bytes of the pool in use
    DWORD cbCapacity;    // bytes of the pool allocated
};
void vGetResourceCacheInfo(RESOURCECACHEINFO* pInfo);
