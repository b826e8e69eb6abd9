// Small helpers shared by the DEVMODE, feature data and driver information
// sources: movable global blocks, bounded wide-text copies and
// little-endian field access by byte offset.
#pragma once

#include <cstdint>
#include <cstring>

#include "settings/devmode.h"
#include "rx/winbase.h"

// A zeroed movable global block, locked; null when memory is short.
inline void* pAllocDrvBlock(SIZE_T cb)
{
    HGLOBAL h = GlobalAlloc(GHND, cb);
    if (h == nullptr)
        return nullptr;
    void* p = GlobalLock(h);
    if (p == nullptr)
        GlobalFree(h);
    return p;
}

inline void vFreeDrvBlock(void* p)
{
    if (p == nullptr)
        return;
    HGLOBAL h = GlobalHandle(p);
    if (h != nullptr) {
        GlobalUnlock(h);
        GlobalFree(h);
    }
}

// Length of a wide text, at most cchMax characters.
inline SIZE_T cchDrvText(LPCWSTR p, SIZE_T cchMax)
{
    SIZE_T n = 0;
    if (p == nullptr)
        return 0;
    while (n < cchMax && p[n] != 0)
        ++n;
    return n;
}

// Copies at most cchDest - 1 characters and terminates (cchDest > 0).
inline void vCopyDrvText(WCHAR* pDest, SIZE_T cchDest, LPCWSTR pSrc)
{
    if (pDest == nullptr || cchDest == 0)
        return;
    SIZE_T n = cchDrvText(pSrc, cchDest - 1);
    if (n != 0)
        std::memcpy(pDest, pSrc, n * sizeof(WCHAR));
    pDest[n] = 0;
}

// Appends with the same bound (the whole text stays below cchDest).
inline void vAppendDrvText(WCHAR* pDest, SIZE_T cchDest, LPCWSTR pSrc)
{
    if (pDest == nullptr || cchDest == 0)
        return;
    SIZE_T n = cchDrvText(pDest, cchDest - 1);
    vCopyDrvText(pDest + n, cchDest - n, pSrc);
}

inline BYTE* pbDrvBytes(DRVDEVMODE* pdm) { return reinterpret_cast<BYTE*>(pdm); }
inline const BYTE* pbDrvBytes(const DRVDEVMODE* pdm) { return reinterpret_cast<const BYTE*>(pdm); }

// Stores a value of 1, 2 or 4 bytes little-endian at a byte offset.
inline void vPutDrvField(DRVDEVMODE* pdm, SIZE_T off, SIZE_T cb, LONG lValue)
{
    std::uint32_t u = static_cast<std::uint32_t>(lValue);
    BYTE* p = pbDrvBytes(pdm) + off;
    for (SIZE_T i = 0; i < cb; ++i)
        p[i] = static_cast<BYTE>(u >> (8 * i));
}

// Saturating narrowing of a wide intermediate result.
inline LONG lSatLong(std::int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<LONG>(v);
}

inline SHORT sSatShort(std::int64_t v)
{
    if (v > INT16_MAX)
        return INT16_MAX;
    if (v < INT16_MIN)
        return INT16_MIN;
    return static_cast<SHORT>(v);
}
