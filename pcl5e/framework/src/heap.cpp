// A device record's allocation chain: every block is one movable global
// allocation, locked for its lifetime, with a link to the next older block
// in front of the caller's bytes; destroying the chain frees every block.
// Large blocks (tables and work areas of which a job often uses a small
// part) are committed virtual memory in user mode instead: they read as
// zero like the others, but only the pages written take memory.
#include <cstring>

#include "renderfw/renderfw.h"
#include "rx/winbase.h"

namespace {

struct alignas(16) CHAINLINK {
    CHAINLINK* pOlder;
    HGLOBAL hMem;  // null for a block of virtual memory
};

#if !defined(RX_NT4_KERNEL)
constexpr DWORD kVirtualFrom = 64 * 1024;
#endif

struct CHAINHEAD {
    CHAINLINK* pNewest;
    HGLOBAL hMem;
};

BYTE* UserOf(CHAINLINK* p) { return reinterpret_cast<BYTE*>(p) + sizeof(CHAINLINK); }

void FreeLink(CHAINLINK* p) {
    HGLOBAL h = p->hMem;
#if !defined(RX_NT4_KERNEL)
    if (!h) {
        VirtualFree(p, 0, MEM_RELEASE);
        return;
    }
#endif
    GlobalUnlock(h);
    GlobalFree(h);
}

// A new zeroed block of cb bytes behind its link, or null.
CHAINLINK* NewLink(DWORD cb) {
#if !defined(RX_NT4_KERNEL)
    if (cb >= kVirtualFrom) {
        auto* link = static_cast<CHAINLINK*>(
            VirtualAlloc(nullptr, sizeof(CHAINLINK) + cb, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (link) link->hMem = nullptr;
        return link;
    }
#endif
    HGLOBAL h = GlobalAlloc(GHND, sizeof(CHAINLINK) + cb);
    if (!h) return nullptr;
    auto* link = static_cast<CHAINLINK*>(GlobalLock(h));
    if (!link) {
        GlobalFree(h);
        return nullptr;
    }
    link->hMem = h;
    return link;
}

}  // namespace

PVOID HEAPCREATE() {
    HGLOBAL h = GlobalAlloc(GHND, sizeof(CHAINHEAD));
    if (!h) return nullptr;
    auto* p = static_cast<CHAINHEAD*>(GlobalLock(h));
    if (!p) {
        GlobalFree(h);
        return nullptr;
    }
    p->pNewest = nullptr;
    p->hMem = h;
    return p;
}

PVOID HEAPALLOC(PVOID pHead, DWORD cb) {
    auto* head = static_cast<CHAINHEAD*>(pHead);
    if (!head) return nullptr;
    if (cb > 0x7FFFFFFFu - sizeof(CHAINLINK)) return nullptr;
    CHAINLINK* link = NewLink(cb);
    if (!link) return nullptr;
    link->pOlder = head->pNewest;
    head->pNewest = link;
    return UserOf(link);
}

void HEAPFREE(PVOID pHead, PVOID pBlock) {
    auto* head = static_cast<CHAINHEAD*>(pHead);
    if (!head || !pBlock) return;
    CHAINLINK** pp = &head->pNewest;
    while (*pp) {
        CHAINLINK* link = *pp;
        if (UserOf(link) == pBlock) {
            *pp = link->pOlder;
            FreeLink(link);
            return;
        }
        pp = &link->pOlder;
    }
}

void HEAPDESTROY(PVOID pHead) {
    auto* head = static_cast<CHAINHEAD*>(pHead);
    if (!head) return;
    CHAINLINK* link = head->pNewest;
    while (link) {
        CHAINLINK* older = link->pOlder;
        FreeLink(link);
        link = older;
    }
    HGLOBAL h = head->hMem;
    GlobalUnlock(h);
    GlobalFree(h);
}
