// Per-user registry paths and the one-value helpers.
#include "settings/regpath.h"

#include <cstring>

#include "rx/winbase.h"
#include "rx/winreg.h"

namespace {

const WCHAR* const kBaseKeyParts[] = {
    u"Software", u"\\", u"VARSEL TORDANE", u"\\", u"PCL", u"\\", u"VARSEL TORDANE RXA/RXB/RXC", u"JPN", u"US", u"\\",
};

int Len(const WCHAR* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}

int BaseKeyLength() {
    int n = 0;
    for (const WCHAR* part : kBaseKeyParts) n += Len(part);
    return n;
}

}  // namespace

HKEY hGetUserSettingsRoot() { return HKEY_CURRENT_USER; }

BOOL bRegGetValue(HKEY hRoot, LPCWSTR pSubKey, DWORD, LPCWSTR pValueName, LPVOID pData, DWORD cbData) {
    if (!pSubKey || !pSubKey[0]) return FALSE;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(hRoot, pSubKey, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) return FALSE;
    DWORD type = 0, cb = cbData;
    LONG rc = RegQueryValueExW(hKey, pValueName, nullptr, &type, static_cast<LPBYTE>(pData), &cb);
    RegCloseKey(hKey);
    return rc == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL bRegSetValue(HKEY hRoot, LPCWSTR pSubKey, DWORD dwType, LPCWSTR pValueName, LPCVOID pData, DWORD cbData) {
    if (!pSubKey || !pSubKey[0]) return FALSE;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(hRoot, pSubKey, 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) return FALSE;
    LONG rc = RegSetValueExW(hKey, pValueName, 0, dwType, static_cast<const BYTE*>(pData), cbData);
    RegCloseKey(hKey);
    return rc == ERROR_SUCCESS ? TRUE : FALSE;
}

LPWSTR pAppendBounded(LPWSTR pText, LPCWSTR pAppend, int cchMax) {
    if (!pText || !pAppend || cchMax <= 0) return nullptr;
    int a = Len(pText), b = Len(pAppend);
    if (a + b >= cchMax) return nullptr;
    std::memcpy(pText + a, pAppend, static_cast<size_t>(b + 1) * sizeof(WCHAR));
    return pText;
}

void vBuildUserBaseKey(LPWSTR pOut, int cchMax) {
    if (!pOut || cchMax <= 0) return;
    pOut[0] = 0;
    for (const WCHAR* part : kBaseKeyParts) pAppendBounded(pOut, part, cchMax);
}

void vGetPrinterKeyName(LPCWSTR pPrinterName, LPWSTR pOut) {
    if (!pOut) return;
    pOut[0] = 0;
    if (!pPrinterName) return;
    // The name in the ANSI code page, at most 31 bytes, cut only between
    // characters: a double-byte character at the cut is left out whole.
    int cb = WideCharToMultiByte(CP_ACP, 0, pPrinterName, -1, nullptr, 0, nullptr, nullptr);
    if (cb <= 0) return;
    constexpr int kStack = 1024;
    char stackBuf[kStack];
    char* narrow = stackBuf;
    HGLOBAL heap = nullptr;
    if (cb > kStack) {
        heap = GlobalAlloc(GPTR, static_cast<SIZE_T>(cb));
        if (!heap) return;
        narrow = static_cast<char*>(heap);
    }
    char cut[RV_PRINTER_KEY_NAME_CCH] = {};
    if (WideCharToMultiByte(CP_ACP, 0, pPrinterName, -1, narrow, cb, nullptr, nullptr) > 0) {
        UINT acp = GetACP();
        int n = 0;
        while (narrow[n]) {
            int step = (narrow[n + 1] && IsDBCSLeadByteEx(acp, static_cast<BYTE>(narrow[n]))) ? 2 : 1;
            if (n + step > RV_PRINTER_KEY_NAME_CCH - 1) break;
            n += step;
        }
        std::memcpy(cut, narrow, static_cast<size_t>(n));
    }
    if (heap) GlobalFree(heap);
    WCHAR wide[RV_PRINTER_KEY_NAME_CCH] = {};
    if (cut[0] && MultiByteToWideChar(CP_ACP, 0, cut, -1, wide, RV_PRINTER_KEY_NAME_CCH) <= 0) wide[0] = 0;
    int n = 0;
    while (n < 30 && wide[n]) {
        pOut[n] = wide[n];
        ++n;
    }
    pOut[n] = 0;
}

BOOL bBuildPrinterUserKey(LPWSTR pOut, LPCWSTR pPrinterName, LPCWSTR pKey, LPCWSTR pSubKey, int cchMax) {
    if (!pOut || cchMax <= 0) return FALSE;
    pOut[0] = 0;
    WCHAR keyName[RV_PRINTER_KEY_NAME_CCH];
    vGetPrinterKeyName(pPrinterName, keyName);
    const WCHAR* name = keyName;
    if (name[0] == u'\\' && name[1] == u'\\') name += 2;  // "\\server\printer": two key levels
    vBuildUserBaseKey(pOut, cchMax);
    bool ok = Len(pOut) == BaseKeyLength() && pAppendBounded(pOut, name, cchMax);
    if (ok && pKey) {
        ok = pAppendBounded(pOut, u"\\", cchMax) && pAppendBounded(pOut, pKey, cchMax);
        if (ok && pSubKey) ok = pAppendBounded(pOut, u"\\", cchMax) && pAppendBounded(pOut, pSubKey, cchMax);
    }
    if (!ok) {
        pOut[0] = 0;
        return FALSE;
    }
    return TRUE;
}

void vBuildPrinterUserKey(LPWSTR pOut, LPCWSTR pPrinterName, LPCWSTR pKey, LPCWSTR pSubKey, int cchMax) {
    bBuildPrinterUserKey(pOut, pPrinterName, pKey, pSubKey, cchMax);
}
