// Text helpers of the front end: ANSI code page, base names and the
// short-number format (UTF-8 is the run time's: vqcmn/runtime.h).
#include <cstring>

#include "rx/winbase.h"
#include "vqcmn/frontend.h"

LPWSTR pszAnsiToWide(LPWSTR pOut, const char* pText, INT cch) {
    if (!pOut) return nullptr;
    if (!pText) {
        if (cch > 0) pOut[0] = 0;
        return pOut;
    }
    if (cch < 1) cch = static_cast<INT>(std::strlen(pText)) + 1;
    INT n = MultiByteToWideChar(CP_ACP, 0, pText, -1, pOut, cch);
    if (n <= 0) {
        // Too long for the buffer: convert what fits.
        INT len = static_cast<INT>(std::strlen(pText));
        n = MultiByteToWideChar(CP_ACP, 0, pText, len < cch ? len : cch, pOut, cch);
        if (n < 0) n = 0;
    }
    pOut[n < cch ? n : cch - 1] = 0;
    pOut[cch - 1] = 0;
    return pOut;
}

char* pszWideToAnsi(char* pOut, LPCWSTR pText, INT cch) {
    if (!pOut) return nullptr;
    if (!pText) {
        if (cch > 0) pOut[0] = '\0';
        return pOut;
    }
    INT len = 0;
    while (pText[len]) ++len;
    if (cch < 1) cch = len + 1;
    INT n = WideCharToMultiByte(CP_ACP, 0, pText, -1, pOut, cch, nullptr, nullptr);
    if (n <= 0) {
        // Convert character by character until the buffer is full.
        n = 0;
        for (INT i = 0; i < len; ++i) {
            char tmp[8];
            INT k = WideCharToMultiByte(CP_ACP, 0, pText + i, 1, tmp, sizeof(tmp), nullptr, nullptr);
            if (k <= 0 || n + k > cch - 1) break;
            std::memcpy(pOut + n, tmp, static_cast<size_t>(k));
            n += k;
        }
        pOut[n] = '\0';
    }
    pOut[cch - 1] = '\0';
    return pOut;
}

LPCWSTR pszBaseName(LPCWSTR pPath) {
    if (!pPath) return nullptr;
    LPCWSTR p = pPath;
    for (LPCWSTR q = pPath; *q; ++q) {
        if (*q == u'\\') p = q + 1;
    }
    return p;
}

INT iFormatShort(LONG lValue, LPWSTR pOut) {
    if (!pOut) return 0;
    return RxFormatW(pOut, 8, u"%d", static_cast<INT>(static_cast<SHORT>(lValue)));
}
