// Kernel-object handles (files and the objects of other platform
// libraries) and the 32-bit handles for pointers inside byte records.
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "internal.h"
#include "rx/handles.h"

namespace {

// The kind string is the type tag that FindObject checks before it gives out the untyped pointer,
// so a handle of one kind cannot be read as another. The shared_ptr carries the deleter with it,
// so the entry keeps the object alive until CloseHandle takes it out.
struct ObjectEntry {
    std::string kind;
    std::shared_ptr<void> object;
};

struct ObjectTable {
    std::mutex mutex;
    std::unordered_map<uintptr_t, ObjectEntry> entries;
    uintptr_t next = 0x100;
};

ObjectTable& Objects() { return rx::detail::Immortal<ObjectTable>(); }

// Handle values are multiples of 4 below 2^31, never 0 and never
// INVALID_HANDLE_VALUE; a closed value is not handed out again soon.
uintptr_t NextValue(ObjectTable& t) {
    for (;;) {
        // The caller must hold the table's mutex. From the start value 0x100 the first handle is
        // 0x104; after the wrap, values still held by open entries are skipped.
        t.next += 4;
        if (t.next >= 0x7FFFFFF0u) t.next = 0x104;
        if (!t.entries.count(t.next)) return t.next;
    }
}

struct PointerTable {
    std::mutex mutex;
    std::unordered_map<DWORD, void*> byHandle;
    // The mirror of byHandle: both maps must change together under the one lock, or a pointer
    // would map to a handle that no longer resolves.
    std::unordered_map<void*, DWORD> byPointer;
    DWORD next = 0;
};

PointerTable& Pointers() { return rx::detail::Immortal<PointerTable>(); }

}  // namespace

namespace rx::detail {

HANDLE AddObject(const char* kind, std::shared_ptr<void> object) {
    ObjectTable& t = Objects();
    std::lock_guard<std::mutex> lock(t.mutex);
    uintptr_t v = NextValue(t);
    t.entries[v] = ObjectEntry{kind, std::move(object)};
    return reinterpret_cast<HANDLE>(v);
}

std::shared_ptr<void> FindObject(HANDLE h, const char* kind) {
    ObjectTable& t = Objects();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.entries.find(reinterpret_cast<uintptr_t>(h));
    // The kind is compared by its text, not by address, so equal literals from different libraries
    // match.
    if (it == t.entries.end() || it->second.kind != kind) return nullptr;
    // The copy is made under the lock, so the caller's object survives a CloseHandle on another
    // thread.
    return it->second.object;
}

}  // namespace rx::detail

HANDLE RxCreateObjectHandle(const char* kind, void* object, RXCLOSEPROC close) {
    if (!kind || !object) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The close procedure runs when the last reference goes, which may be after CloseHandle if a
    // FindObject caller still holds one. With a null procedure the object is left to its creator.
    std::shared_ptr<void> owned(object, [close](void* p) {
        if (close) close(p);
    });
    return rx::detail::AddObject(kind, std::move(owned));
}

void* RxObjectFromHandle(HANDLE h, const char* kind) {
    if (!kind) return nullptr;
    // The temporary reference ends with this statement, so the raw pointer is borrowed and holds
    // only while the handle stays open.
    return rx::detail::FindObject(h, kind).get();
}

BOOL CloseHandle(HANDLE hObject) {
    std::shared_ptr<void> object;  // released after the lock is dropped
    {
        ObjectTable& t = Objects();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.entries.find(reinterpret_cast<uintptr_t>(hObject));
        if (it == t.entries.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Moving the reference out lets the close procedure run without the mutex; if it ran under
        // the lock and closed another handle, it would deadlock.
        object = std::move(it->second.object);
        t.entries.erase(it);
    }
    return TRUE;
}

DWORD RxHandleFromPointer(void* p) {
    if (!p) return 0;
    PointerTable& t = Pointers();
    std::lock_guard<std::mutex> lock(t.mutex);
    // A pointer already registered gets its existing handle again. Nothing is counted, so one
    // RxReleaseHandle ends it for every holder.
    if (auto it = t.byPointer.find(p); it != t.byPointer.end()) return it->second;
    DWORD h;
    do {
        h = ++t.next;
    } while (h == 0 || t.byHandle.count(h));
    t.byHandle[h] = p;
    t.byPointer[p] = h;
    return h;
}

void* RxPointerFromHandle(DWORD h) {
    if (h == 0) return nullptr;
    PointerTable& t = Pointers();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.byHandle.find(h);
    return it == t.byHandle.end() ? nullptr : it->second;
}

void RxReleaseHandle(DWORD h) {
    PointerTable& t = Pointers();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.byHandle.find(h);
    if (it == t.byHandle.end()) return;
    // The reverse entry goes first, because its key is read through the iterator that the next
    // erase invalidates.
    t.byPointer.erase(it->second);
    t.byHandle.erase(it);
}
