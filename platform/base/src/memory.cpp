// GlobalAlloc and LocalAlloc over malloc.
//
// Every block is registered, so that a bad or already freed handle gives
// ERROR_INVALID_HANDLE instead of damaging the heap. Fixed blocks are their
// own handle (the pointer); movable blocks get a separate handle value that
// stays the same when GlobalReAlloc moves the memory. Global and local
// blocks share one heap, as they do on Windows NT.
//
// Blocks of kMappedBlock bytes and more get pages of their own (as the NT
// heap takes large blocks straight from virtual memory): they read as zero
// without a fill, take memory only where written, and go back to the
// system when freed. Through malloc, the first free of such a block would
// raise the C library's mmap threshold, and every later one would come from
// the process heap, dirty, and keep that heap grown after the free.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "internal.h"
#include "rx/winbase.h"

namespace {

struct Block {
    void* data = nullptr;
    SIZE_T size = 0;
    bool movable = false;
    UINT locks = 0;
    bool mapped = false;  // pages of its own (mmap), not malloc
};

constexpr SIZE_T kMappedBlock = SIZE_T(512) << 10;

void* MapBlock(SIZE_T bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void FreeData(void* data, SIZE_T size, bool mapped) {
    if (mapped)
        ::munmap(data, size);
    else
        std::free(data);
}

struct Heap {
    std::mutex mutex;
    std::unordered_map<void*, Block> byHandle;  // handle -> block
    std::unordered_map<void*, void*> byData;    // data pointer -> handle
    uintptr_t nextMovable = 0x10;
};

Heap& TheHeap() { return rx::detail::Immortal<Heap>(); }

// Movable handles: even values in a range no allocation returns.
// Movable handles are small values below 0x10000, where nothing is ever
// mapped, so they never collide with the address of a fixed block. When
// every one is in use the allocation fails instead of searching forever.
void* NewMovableHandle(Heap& h) {
    constexpr uintptr_t kFirst = 0x18, kLimit = 0x10000, kStep = 4;
    for (uintptr_t tries = 0; tries < (kLimit - kFirst) / kStep + 1; ++tries) {
        h.nextMovable += kStep;
        if (h.nextMovable >= kLimit) h.nextMovable = kFirst;
        void* handle = reinterpret_cast<void*>(h.nextMovable);
        if (!h.byHandle.count(handle)) return handle;
    }
    return nullptr;
}

HGLOBAL Alloc(UINT flags, SIZE_T bytes) {
    if (bytes > (SIZE_T(1) << 40)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const bool mapped = bytes >= kMappedBlock;
    void* data = mapped ? MapBlock(bytes)
                 : (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1)
                                           : std::malloc(bytes ? bytes : 1);
    if (!data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Heap& h = TheHeap();
    std::lock_guard<std::mutex> lock(h.mutex);
    bool movable = (flags & GMEM_MOVEABLE) != 0;
    void* handle = movable ? NewMovableHandle(h) : data;
    if (!handle) {
        FreeData(data, bytes, mapped);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    h.byHandle[handle] = Block{data, bytes, movable, 0, mapped};
    h.byData[data] = handle;
    return handle;
}

LPVOID Lock(HGLOBAL mem) {
    Heap& h = TheHeap();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto it = h.byHandle.find(mem);
    if (it == h.byHandle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (it->second.movable && it->second.locks < 0xFF) ++it->second.locks;
    return it->second.data;
}

BOOL Unlock(HGLOBAL mem) {
    Heap& h = TheHeap();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto it = h.byHandle.find(mem);
    if (it == h.byHandle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Block& b = it->second;
    if (!b.movable || b.locks == 0) {
        SetLastError(b.movable ? ERROR_NOT_LOCKED : NO_ERROR);
        return FALSE;
    }
    if (--b.locks == 0) {
        SetLastError(NO_ERROR);
        return FALSE;
    }
    return TRUE;
}

HGLOBAL Free(HGLOBAL mem) {
    if (!mem) return nullptr;
    Block b;
    {
        Heap& h = TheHeap();
        std::lock_guard<std::mutex> lock(h.mutex);
        auto it = h.byHandle.find(mem);
        if (it == h.byHandle.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return mem;
        }
        b = it->second;
        h.byData.erase(b.data);
        h.byHandle.erase(it);
    }
    FreeData(b.data, b.size, b.mapped);
    return nullptr;
}

SIZE_T Size(HGLOBAL mem) {
    Heap& h = TheHeap();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto it = h.byHandle.find(mem);
    if (it == h.byHandle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return it->second.size;
}

HGLOBAL ReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
    if (bytes > (SIZE_T(1) << 40)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Heap& h = TheHeap();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto it = h.byHandle.find(mem);
    if (it == h.byHandle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Block b = it->second;
    const bool mapped = bytes >= kMappedBlock;
    void* data = nullptr;
    // Where the new size's memory reads as zero already (pages added to a
    // mapping), the zero fill stops.
    SIZE_T zeroEnd = bytes;
    if (!b.mapped && !mapped) {
        data = std::realloc(b.data, bytes ? bytes : 1);
    } else if (b.mapped && mapped) {
        data = ::mremap(b.data, b.size, bytes, MREMAP_MAYMOVE);
        if (data == MAP_FAILED) data = nullptr;
        const SIZE_T page = static_cast<SIZE_T>(::sysconf(_SC_PAGESIZE));
        zeroEnd = std::min(bytes, (b.size + page - 1) / page * page);
    } else {
        data = mapped ? MapBlock(bytes) : std::malloc(bytes ? bytes : 1);
        if (data) {
            std::memcpy(data, b.data, std::min(b.size, bytes));
            FreeData(b.data, b.size, b.mapped);
        }
        if (mapped) zeroEnd = b.size;
    }
    if (!data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;  // the old block is still valid
    }
    if ((flags & GMEM_ZEROINIT) && zeroEnd > b.size)
        std::memset(static_cast<char*>(data) + b.size, 0, zeroEnd - b.size);
    h.byData.erase(b.data);
    h.byHandle.erase(it);
    void* handle = b.movable ? mem : data;
    h.byHandle[handle] = Block{data, bytes, b.movable, b.locks, mapped};
    h.byData[data] = handle;
    return handle;
}

}  // namespace

namespace {
std::atomic<unsigned long> g_allocCalls{0};
std::atomic<unsigned long> g_failAt{0};  // call number that fails, 0 none
}  // namespace

void rx::FailNthGlobalAlloc(unsigned long n) { g_failAt = n == 0 ? 0 : g_allocCalls.load() + n; }
unsigned long rx::GlobalAllocCalls() { return g_allocCalls.load(); }

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    const unsigned long call = ++g_allocCalls;
    unsigned long expected = call;
    if (g_failAt.load() == call && g_failAt.compare_exchange_strong(expected, 0)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return Alloc(uFlags, dwBytes);
}
LPVOID GlobalLock(HGLOBAL hMem) { return Lock(hMem); }
BOOL GlobalUnlock(HGLOBAL hMem) { return Unlock(hMem); }
HGLOBAL GlobalFree(HGLOBAL hMem) { return Free(hMem); }
SIZE_T GlobalSize(HGLOBAL hMem) { return Size(hMem); }
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) { return ReAlloc(hMem, dwBytes, uFlags); }

HGLOBAL GlobalHandle(LPCVOID pMem) {
    Heap& h = TheHeap();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto it = h.byData.find(const_cast<void*>(pMem));
    if (it == h.byData.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) { return Alloc(uFlags, uBytes); }
LPVOID LocalLock(HLOCAL hMem) { return Lock(hMem); }
BOOL LocalUnlock(HLOCAL hMem) { return Unlock(hMem); }
HLOCAL LocalFree(HLOCAL hMem) { return Free(hMem); }
SIZE_T LocalSize(HLOCAL hMem) { return Size(hMem); }
