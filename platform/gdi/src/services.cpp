// Engine memory, last error and debug output.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "objects.h"
#include "rx/winbase.h"

namespace {

// The live blocks of every non-zero pool tag (untagged blocks are not
// looked up), so that tests can see what a driver left behind.
struct TaggedBlocks {
    // Guards both maps, which change together: live counts the addresses that tagOf lists under a
    // tag, and a tag whose count falls to zero is erased.
    std::mutex mutex;
    std::unordered_map<const void*, ULONG> tagOf;
    std::map<ULONG, size_t> live;
};
TaggedBlocks& Tagged() {
    // Allocated once and never destroyed, so blocks can still be freed while static objects are
    // torn down at exit.
    static TaggedBlocks* t = new TaggedBlocks;
    return *t;
}

}  // namespace

namespace {
std::atomic<ULONG> g_failTag{0};
// Requests still to be let through before the refusal; -1 when none is pending.
std::atomic<LONG> g_failAfter{-1};

// The refusal RxEngFailTaggedBlock asked for.
bool Refused(ULONG tag) {
    if (!tag || g_failTag.load() != tag) return false;
    LONG n = g_failAfter.load();
    // The exchange lets one caller take each count. With 2 stored, two requests pass, the third
    // finds 0 and is refused, and the -1 it leaves lets later ones through. A failed exchange
    // reloads n.
    while (n >= 0) {
        if (g_failAfter.compare_exchange_weak(n, n - 1)) return n == 0;
    }
    return false;
}
}  // namespace

void RxEngFailTaggedBlock(ULONG Tag, LONG after) {
    // The count is stored before the tag, so a thread that sees the new tag does not pair it with
    // the old count.
    g_failAfter.store(after < 0 ? -1 : after);
    g_failTag.store(after < 0 ? 0 : Tag);
}

PVOID EngAllocMem(ULONG Flags, ULONG MemSize, ULONG Tag) {
    if (Refused(Tag)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // malloc(0) may return null, which would look like a failure, so an empty request gets one
    // byte.
    size_t n = MemSize ? MemSize : 1;
    void* p = (Flags & FL_ZERO_MEMORY) ? std::calloc(1, n) : std::malloc(n);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (Tag) {
        TaggedBlocks& t = Tagged();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto [it, added] = t.tagOf.emplace(p, Tag);
        if (!added) {
            // An address freed outside EngFreeMem and handed out again.
            if (--t.live[it->second] == 0) t.live.erase(it->second);
            it->second = Tag;
        }
        ++t.live[Tag];
    }
    return p;
}

void EngFreeMem(PVOID Mem) {
    if (!Mem) return;
    {
        // The entry is removed before the memory is freed; otherwise another thread could be
        // handed the same address and lose its new entry here.
        TaggedBlocks& t = Tagged();
        std::lock_guard<std::mutex> lock(t.mutex);
        if (auto it = t.tagOf.find(Mem); it != t.tagOf.end()) {
            if (--t.live[it->second] == 0) t.live.erase(it->second);
            t.tagOf.erase(it);
        }
    }
    std::free(Mem);
}

SIZE_T RxEngLiveBlocks(ULONG Tag) {
    TaggedBlocks& t = Tagged();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.live.find(Tag);
    return it == t.live.end() ? 0 : it->second;
}

PVOID EngAllocUserMem(SIZE_T cj, ULONG tag) { return EngAllocMem(FL_ZERO_MEMORY, cj > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(cj), tag); }

void EngFreeUserMem(PVOID pv) { std::free(pv); }

void EngDebugPrint(PCHAR StandardPrefix, PCHAR DebugMessage, va_list ap) {
    char text[1024];
    // snprintf returns the length it wanted, so n can exceed the buffer when the prefix is cut;
    // the message is then left out.
    int n = std::snprintf(text, sizeof text, "%s", StandardPrefix ? StandardPrefix : "");
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) < sizeof text && DebugMessage)
        std::vsnprintf(text + n, sizeof text - static_cast<size_t>(n), DebugMessage, ap);
    OutputDebugStringA(text);
}

// A semaphore handle is its mutex, owned by the handle until
// EngDeleteSemaphore.
HSEMAPHORE EngCreateSemaphore() { return reinterpret_cast<HSEMAPHORE>(std::make_unique<std::recursive_mutex>().release()); }

void EngAcquireSemaphore(HSEMAPHORE hsem) {
    // The mutex is recursive: its owner may acquire it again and must release it as often.
    if (hsem) reinterpret_cast<std::recursive_mutex*>(hsem)->lock();
}

void EngReleaseSemaphore(HSEMAPHORE hsem) {
    if (hsem) reinterpret_cast<std::recursive_mutex*>(hsem)->unlock();
}

void EngDeleteSemaphore(HSEMAPHORE hsem) { std::unique_ptr<std::recursive_mutex>(reinterpret_cast<std::recursive_mutex*>(hsem)); }

void EngSetLastError(ULONG iError) { SetLastError(iError); }
ULONG EngGetLastError() { return GetLastError(); }
