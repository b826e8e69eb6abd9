// VirtualAlloc and VirtualFree over mmap: reserved ranges are mapped without
// access, committed pages are readable and writable zero pages that the
// system provides when they are first touched, so a large block of which
// little is used costs only the pages used.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>

#include "internal.h"
#include "rx/winbase.h"

namespace {

struct Regions {
    std::mutex mutex;
    std::map<uintptr_t, size_t> bySize;  // reservation base -> its length
};

Regions& TheRegions() { return rx::detail::Immortal<Regions>(); }

size_t PageSize() {
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

// The mmap protection of a page protection, or -1 for one not supported.
int Protection(DWORD protect) {
    switch (protect) {
        case PAGE_NOACCESS: return PROT_NONE;
        case PAGE_READONLY: return PROT_READ;
        case PAGE_READWRITE: return PROT_READ | PROT_WRITE;
        default: return -1;
    }
}

// The reservation that holds [p, p + n), as base and length; false when the
// range is not inside one.
bool Within(Regions& r, uintptr_t p, size_t n, uintptr_t& base, size_t& length) {
    auto it = r.bySize.upper_bound(p);
    if (it == r.bySize.begin()) return false;
    --it;
    if (p < it->first || p - it->first > it->second || n > it->second - (p - it->first)) return false;
    base = it->first;
    length = it->second;
    return true;
}

}  // namespace

LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect) {
    const int prot = Protection(flProtect);
    const DWORD kinds = flAllocationType & (MEM_COMMIT | MEM_RESERVE);
    if (dwSize == 0 || prot < 0 || kinds == 0 || (flAllocationType & ~(MEM_COMMIT | MEM_RESERVE)) != 0 ||
        dwSize > (SIZE_T(1) << 46)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const size_t page = PageSize();
    Regions& r = TheRegions();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!lpAddress) {
        // A new reservation (committed too unless only reserved).
        const size_t length = (dwSize + page - 1) / page * page;
        const bool commit = (kinds & MEM_COMMIT) != 0;
        void* p = ::mmap(nullptr, length, commit ? prot : PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | (commit ? 0 : MAP_NORESERVE), -1, 0);
        if (p == MAP_FAILED) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        r.bySize[reinterpret_cast<uintptr_t>(p)] = length;
        return p;
    }
    // Committing pages of an existing reservation.
    if (kinds != MEM_COMMIT) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return nullptr;
    }
    const uintptr_t first = reinterpret_cast<uintptr_t>(lpAddress) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(lpAddress) + dwSize + page - 1) / page * page;
    uintptr_t base = 0;
    size_t length = 0;
    if (!Within(r, first, end - first, base, length)) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return nullptr;
    }
    if (::mprotect(reinterpret_cast<void*>(first), end - first, prot) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return reinterpret_cast<LPVOID>(first);
}

BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(lpAddress);
    Regions& r = TheRegions();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (dwFreeType == MEM_RELEASE) {
        // The whole reservation, named by its base, with no size.
        auto it = r.bySize.find(p);
        if (dwSize != 0 || it == r.bySize.end()) {
            SetLastError(it == r.bySize.end() ? ERROR_INVALID_ADDRESS : ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        ::munmap(lpAddress, it->second);
        r.bySize.erase(it);
        return TRUE;
    }
    if (dwFreeType == MEM_DECOMMIT) {
        // The pages go back to the system; the range stays reserved.
        const size_t page = PageSize();
        uintptr_t base = 0;
        size_t length = 0;
        if (!Within(r, p / page * page, 0, base, length)) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        const uintptr_t first = dwSize ? p / page * page : base;
        const uintptr_t end = dwSize ? (p + dwSize + page - 1) / page * page : base + length;
        if (end > base + length) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        void* at = reinterpret_cast<void*>(first);
        if (::mmap(at, end - first, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) ==
            MAP_FAILED) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
