// The string-resource library and the cache of its texts.
//
// The pool of cached texts must not move while callers hold texts, so it is
// one reserved address range that is committed as the capacity grows
// (102,400 bytes at first, then in steps of 1,024). Its largest possible size
// is every id's longest cacheable text (44,001 x 2,000 bytes). The cache
// lives as long as the library is in use: only the last release empties it.
// One lock guards the library state, the index and the pool.
#include "settings/strcache.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "rx/keptlibrary.h"
#include "rx/userres.h"
#include "rx/winbase.h"
#include "rx/wstr.h"

// The string library is a kept one (rx/keptlibrary.h): loaded once and
// reused while its file is the same. (The NT 4.0 graphics image has no
// string library: its kernel build leaves this file out, settings/runtime.h.)
HMODULE AcquireStringLibrary(LPCWSTR path) { return rx::AcquireKeptLibrary(path); }

void ReleaseStringLibrary(HMODULE module) { rx::ReleaseKeptLibrary(module); }

namespace {

constexpr UINT kSlots = RV_RESOURCE_LAST_ID - RV_RESOURCE_FIRST_ID + 1;  // 44,001
constexpr int kLoadBufferChars = 2000;
constexpr size_t kPoolReserve = static_cast<size_t>(kSlots) * (2 * RV_RESOURCE_MAX_CACHED + 2);

const WCHAR g_szEmpty[1] = {0};

struct RESOURCELIBRARY {
    HMODULE hModule = nullptr;
    LONG lReferences = 0;
    // Slot id - 20000: one more than the byte offset of the text in the
    // pool, 0 while it is not cached. Untouched pages of the index take no
    // memory: a job reads a few dozen of its 44,001 slots.
    LONG* plIndex = nullptr;
    BYTE* pbPool = nullptr;
    DWORD cbUsed = 0;
    DWORD cbCapacity = 0;
    size_t cbCommitted = 0;
};

std::mutex g_lock;
RESOURCELIBRARY g_lib;

size_t PageRound(size_t cb) {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (cb + page - 1) / page * page;
}

bool CacheExists() { return g_lib.plIndex || g_lib.pbPool || g_lib.cbCapacity; }

constexpr size_t kIndexBytes = kSlots * sizeof(LONG);

void FreeCache() {
    if (g_lib.plIndex) munmap(g_lib.plIndex, PageRound(kIndexBytes));
    if (g_lib.pbPool) munmap(g_lib.pbPool, PageRound(kPoolReserve));
    g_lib.plIndex = nullptr;
    g_lib.pbPool = nullptr;
    g_lib.cbUsed = 0;
    g_lib.cbCapacity = 0;
    g_lib.cbCommitted = 0;
}

// Makes the first cb bytes of the pool usable.
bool Commit(size_t cb) {
    size_t want = PageRound(cb);
    if (want <= g_lib.cbCommitted) return true;
    if (want > PageRound(kPoolReserve)) return false;
    if (mprotect(g_lib.pbPool + g_lib.cbCommitted, want - g_lib.cbCommitted, PROT_READ | PROT_WRITE) != 0)
        return false;
    g_lib.cbCommitted = want;
    return true;
}

bool CreateCache() {
    void* index = mmap(nullptr, PageRound(kIndexBytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (index == MAP_FAILED) return false;
    void* pool = mmap(nullptr, PageRound(kPoolReserve), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pool == MAP_FAILED) {
        munmap(index, PageRound(kIndexBytes));
        return false;
    }
    g_lib.plIndex = static_cast<LONG*>(index);
    g_lib.pbPool = static_cast<BYTE*>(pool);
    g_lib.cbUsed = 0;
    g_lib.cbCapacity = 0;
    g_lib.cbCommitted = 0;
    if (!Commit(RV_RESOURCE_POOL_INITIAL)) {
        FreeCache();
        return false;
    }
    g_lib.cbCapacity = RV_RESOURCE_POOL_INITIAL;
    return true;
}

}  // namespace

HMODULE LoadResourceLibrary() {
    std::lock_guard<std::mutex> hold(g_lock);
    ++g_lib.lReferences;
    if (g_lib.hModule || CacheExists()) return g_lib.hModule;
    WCHAR path[MAX_PATH];
    const WCHAR* dir = pGetDriverDirectory();
    size_t dirLen = rx::WLen(dir);
    size_t nameLen = rx::WLen(RV_RESOURCE_LIBRARY_NAME);
    if (dirLen + nameLen >= MAX_PATH) return nullptr;
    std::memcpy(path, dir, dirLen * sizeof(WCHAR));
    std::memcpy(path + dirLen, RV_RESOURCE_LIBRARY_NAME, (nameLen + 1) * sizeof(WCHAR));
    HMODULE h = AcquireStringLibrary(path);
    if (h) {
        g_lib.hModule = h;
        CreateCache();  // without memory the texts are simply not cached yet
    }
    return h;
}

void FreeResourceLibrary() {
    HMODULE unload = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_lib.lReferences <= 0) return;  // a release without a load
        if (--g_lib.lReferences > 0) return;
        FreeCache();
        unload = g_lib.hModule;
        g_lib.hModule = nullptr;
    }
    if (unload) ReleaseStringLibrary(unload);
}

LPCWSTR GetResourceString(UINT id) {
    if (id < RV_RESOURCE_FIRST_ID || id > RV_RESOURCE_LAST_ID) return g_szEmpty;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_lib.hModule) return g_szEmpty;
    if (!CacheExists() && !CreateCache()) return g_szEmpty;
    if (id == RV_RESOURCE_NO_TEXT_ID) return g_szEmpty;
    LONG& slot = g_lib.plIndex[id - RV_RESOURCE_FIRST_ID];
    if (slot != 0) return reinterpret_cast<const WCHAR*>(g_lib.pbPool + (slot - 1));

    WCHAR buffer[kLoadBufferChars];
    int len = LoadStringW(g_lib.hModule, id, buffer, kLoadBufferChars);
    if (len <= 0 || len > RV_RESOURCE_MAX_CACHED) return g_szEmpty;
    DWORD need = 2u * static_cast<DWORD>(len) + 2u;
    DWORD capacity = g_lib.cbCapacity;
    while (capacity < g_lib.cbUsed + need) capacity += RV_RESOURCE_POOL_STEP;
    if (!Commit(capacity)) return g_szEmpty;
    g_lib.cbCapacity = capacity;
    BYTE* dst = g_lib.pbPool + g_lib.cbUsed;
    std::memcpy(dst, buffer, static_cast<size_t>(len) * sizeof(WCHAR));
    std::memset(dst + 2 * len, 0, 2);
    slot = static_cast<LONG>(g_lib.cbUsed) + 1;
    g_lib.cbUsed += need;
    return reinterpret_cast<const WCHAR*>(dst);
}

int GetResourceStringLength(UINT id) {
    if (id < RV_RESOURCE_FIRST_ID || id > RV_RESOURCE_LAST_ID) return 0;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_lib.hModule) return 0;
    const WCHAR* text = nullptr;
    int len = LoadStringW(g_lib.hModule, id, reinterpret_cast<LPWSTR>(&text), 0);
    return len > 0 ? len : 0;
}

HBITMAP hLoadBitmap(HINSTANCE hModule, LPCWSTR name) { return LoadBitmapW(hModule, name); }
HCURSOR hLoadCursor(HINSTANCE hModule, LPCWSTR name) { return LoadCursorW(hModule, name); }
HICON hLoadIcon(HINSTANCE hModule, LPCWSTR name) { return LoadIconW(hModule, name); }
HANDLE hLoadImage(HINSTANCE hModule, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    return LoadImageW(hModule, name, type, cx, cy, flags);
}

void vGetResourceCacheInfo(RESOURCECACHEINFO* pInfo) {
    if (!pInfo) return;
    std::lock_guard<std::mutex> hold(g_lock);
    pInfo->hModule = g_lib.hModule;
    pInfo->lReferences = g_lib.lReferences;
    pInfo->bCacheExists = CacheExists() ? TRUE : FALSE;
    pInfo->cbUsed = g_lib.cbUsed;
    pInfo->cbCapacity = g_lib.cbCapacity;
}
