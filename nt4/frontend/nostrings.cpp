// The string library of the NT 4.0 graphics image: there is none (kernel
// mode loads no string-resource library). The settings core's kernel build
// takes these in place of its text cache (settings/src/strcache.cpp): every
// text is the empty one, as for a library that is missing.
#include "settings/strcache.h"

namespace {
const WCHAR g_szEmpty[1] = {0};
}  // namespace

HMODULE AcquireStringLibrary(LPCWSTR) { return nullptr; }
void ReleaseStringLibrary(HMODULE) {}
HMODULE LoadResourceLibrary() { return nullptr; }
void FreeResourceLibrary() {}
LPCWSTR GetResourceString(UINT) { return g_szEmpty; }
int GetResourceStringLength(UINT) { return 0; }
HBITMAP hLoadBitmap(HINSTANCE, LPCWSTR) { return nullptr; }
HCURSOR hLoadCursor(HINSTANCE, LPCWSTR) { return nullptr; }
HICON hLoadIcon(HINSTANCE, LPCWSTR) { return nullptr; }
HANDLE hLoadImage(HINSTANCE, LPCWSTR, UINT, int, int, UINT) { return nullptr; }

void vGetResourceCacheInfo(RESOURCECACHEINFO* pInfo) {
    if (!pInfo) return;
    pInfo->hModule = nullptr;
    pInfo->lReferences = 0;
    pInfo->bCacheExists = FALSE;
    pInfo->cbUsed = 0;
    pInfo->cbCapacity = 0;
}
