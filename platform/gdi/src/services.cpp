// Engine memory, last error and debug output.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "objects.h"
#include "rx/winbase.h"

PVOID EngAllocMem(ULONG Flags, ULONG MemSize, ULONG Tag) {
    (void)Tag;
    size_t n = MemSize ? MemSize : 1;
    void* p = (Flags & FL_ZERO_MEMORY) ? std::calloc(1, n) : std::malloc(n);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

void EngFreeMem(PVOID Mem) { std::free(Mem); }

PVOID EngAllocUserMem(SIZE_T cj, ULONG tag) { return EngAllocMem(FL_ZERO_MEMORY, cj > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(cj), tag); }

void EngFreeUserMem(PVOID pv) { std::free(pv); }

void EngDebugPrint(PCHAR StandardPrefix, PCHAR DebugMessage, va_list ap) {
    char text[1024];
    int n = std::snprintf(text, sizeof text, "%s", StandardPrefix ? StandardPrefix : "");
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) < sizeof text && DebugMessage)
        std::vsnprintf(text + n, sizeof text - static_cast<size_t>(n), DebugMessage, ap);
    OutputDebugStringA(text);
}

void EngSetLastError(ULONG iError) { SetLastError(iError); }
ULONG EngGetLastError() { return GetLastError(); }
