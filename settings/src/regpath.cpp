// Per-user registry paths and the one-value helpers.
#include "settings/regpath.h"

#include <cstring>

#include "rx/winbase.h"
#include "rx/winreg.h"
#include "rx/winspool.h"
#include "settings/runtime.h"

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

namespace {

constexpr int kKeyOwnerCch = 260;

bool PrinterExists(const WCHAR* name) {
    WCHAR copy[RV_PRINTER_KEY_NAME_CCH];
    int n = Len(name);
    if (n >= RV_PRINTER_KEY_NAME_CCH) return false;
    std::memcpy(copy, name, static_cast<size_t>(n + 1) * sizeof(WCHAR));
    HANDLE h = nullptr;
    if (!OpenPrinterW(copy, &h, nullptr)) return false;
    ClosePrinter(h);
    return true;
}

// A recorded owner names this printer: the same name, or the DEVMODE's
// 31-character form of it (which the caller's printer, when it has one,
// has made whole before). A 31-character text that is itself the whole name
// of a printer is that printer, not the form of a longer name beginning
// with it.
bool OwnerMatches(const WCHAR* owner, const WCHAR* name) {
    int a = Len(owner), b = Len(name);
    if (a == b) return std::memcmp(owner, name, static_cast<size_t>(a) * sizeof(WCHAR)) == 0;
    int n = a < b ? a : b;
    if (n != CCHDEVICENAME - 1) return false;
    if (std::memcmp(owner, name, static_cast<size_t>(n) * sizeof(WCHAR)) != 0) return false;
    return !PrinterExists(a < b ? owner : name);
}

// 1: the key is this printer's (claimed now or before); 0: another's;
// -1: the registry cannot be used. `whole`: the printer name is the key
// name itself.
int ClaimKey(const WCHAR* keyName, const WCHAR* printerName, bool checkSpooler, bool whole) {
    WCHAR path[RV_REGISTRY_PATH_CCH];
    vBuildUserBaseKey(path, RV_REGISTRY_PATH_CCH);
    const WCHAR* part = keyName;
    if (part[0] == u'\\' && part[1] == u'\\') part += 2;
    if (!pAppendBounded(path, part, RV_REGISTRY_PATH_CCH)) return -1;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &hKey) == ERROR_SUCCESS) {
        WCHAR owner[kKeyOwnerCch] = {};
        DWORD cb = sizeof(owner) - sizeof(WCHAR);
        LONG rc = RegQueryValueExW(hKey, RV_KEY_OWNER_VALUE, nullptr, nullptr, reinterpret_cast<BYTE*>(owner), &cb);
        // A key without an owner belongs to the printer whose whole name
        // is the key name.
        if (rc != ERROR_SUCCESS) {
            RegCloseKey(hKey);
            return whole ? 1 : 0;
        }
        if (OwnerMatches(owner, printerName)) {
            // An owner recorded in the 31-character form stands for every
            // longer name that begins with it: the first whole name to come
            // takes the key and is recorded whole, so that another name
            // sharing those characters finds the key taken.
            LONG set = ERROR_SUCCESS;
            if (Len(owner) < Len(printerName))
                set = RegSetValueExW(hKey, RV_KEY_OWNER_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(printerName),
                                     static_cast<DWORD>(Len(printerName) + 1) * sizeof(WCHAR));
            RegCloseKey(hKey);
            return set == ERROR_SUCCESS ? 1 : 0;
        }
        RegCloseKey(hKey);
        // Claimed by a longer name cut to this key. A printer of this very
        // name gets a key of its own; a name that is no printer is a key
        // name resolved before and passed on, and names this key.
        return whole && !PrinterExists(printerName) ? 1 : 0;
    }
    // A whole name's key without an owner is its own: it is made when
    // something is first stored, not here.
    if (whole) return 1;
    if (checkSpooler && PrinterExists(keyName)) return 0;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &hKey,
                        &disposition) != ERROR_SUCCESS)
        return -1;
    LONG rc = RegSetValueExW(hKey, RV_KEY_OWNER_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(printerName),
                             static_cast<DWORD>(Len(printerName) + 1) * sizeof(WCHAR));
    RegCloseKey(hKey);
    return rc == ERROR_SUCCESS ? 1 : -1;
}

}  // namespace

// The scopes of a thread are kept in the slot of the run-time seam (none in
// the NT 4.0 graphics image: there a scope does nothing).
CallerPrinterScope::CallerPrinterScope(LPCWSTR pPrinterName)
    : m_szName{}, m_ppSlot(ppCallerPrinterSlot()), m_pOuter(m_ppSlot ? *m_ppSlot : nullptr) {
    int n = 0;
    if (pPrinterName)
        while (n < RV_CALLER_PRINTER_CCH - 1 && pPrinterName[n]) {
            m_szName[n] = pPrinterName[n];
            ++n;
        }
    // A name that does not fit names no printer rather than another one.
    if (pPrinterName && pPrinterName[n]) n = 0;
    m_szName[n] = 0;
    if (m_ppSlot) *m_ppSlot = this;
}

CallerPrinterScope::~CallerPrinterScope() {
    if (m_ppSlot) *m_ppSlot = m_pOuter;
}

LPCWSTR pCallerPrinterName() {
    const CallerPrinterScope* const* slot = ppCallerPrinterSlot();
    const CallerPrinterScope* scope = slot ? *slot : nullptr;
    return scope && scope->m_szName[0] ? scope->m_szName : nullptr;
}

void vResolvePrinterKeyName(LPCWSTR pPrinterName, LPWSTR pOut) {
    if (!pOut) return;
    // A DEVMODE's device name (the first 31 characters of the name) that
    // begins the name of the printer this thread works for is that printer.
    const WCHAR* caller = pCallerPrinterName();
    if (pPrinterName && caller && Len(pPrinterName) == CCHDEVICENAME - 1 && Len(caller) > CCHDEVICENAME - 1 &&
        std::memcmp(caller, pPrinterName, (CCHDEVICENAME - 1) * sizeof(WCHAR)) == 0)
        pPrinterName = caller;
    vGetPrinterKeyName(pPrinterName, pOut);
    if (!pPrinterName || !pOut[0]) return;
    // A name that fits whole is checked too: a longer name cut to the same
    // key may have claimed it first.
    const bool whole = Len(pPrinterName) == Len(pOut);
    WCHAR cut[RV_PRINTER_KEY_NAME_CCH];
    std::memcpy(cut, pOut, sizeof(cut));
    for (int n = 0; n < 100; ++n) {
        WCHAR candidate[RV_PRINTER_KEY_NAME_CCH];
        if (n == 0) {
            std::memcpy(candidate, cut, sizeof(candidate));
        } else {
            WCHAR suffix[8];
            RxFormatW(suffix, 8, u"~%d", n);
            int keep = 30 - Len(suffix);
            int len = Len(cut) < keep ? Len(cut) : keep;
            std::memcpy(candidate, cut, static_cast<size_t>(len) * sizeof(WCHAR));
            candidate[len] = 0;
            pAppendBounded(candidate, suffix, RV_PRINTER_KEY_NAME_CCH);
        }
        int r = ClaimKey(candidate, pPrinterName, n == 0 && !whole, whole && n == 0);
        if (r < 0) break;  // no registry: the plain key name
        if (r == 1) {
            std::memcpy(pOut, candidate, sizeof(candidate));
            return;
        }
    }
    std::memcpy(pOut, cut, sizeof(cut));
}

BOOL bBuildPrinterUserKey(LPWSTR pOut, LPCWSTR pPrinterName, LPCWSTR pKey, LPCWSTR pSubKey, int cchMax) {
    if (!pOut || cchMax <= 0) return FALSE;
    pOut[0] = 0;
    WCHAR keyName[RV_PRINTER_KEY_NAME_CCH];
    vResolvePrinterKeyName(pPrinterName, keyName);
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
