// The NT 4.0 printer's copy of the secret-text cipher's settings.
#include "nt4/cipherdata.h"

#include "rx/winreg.h"
#include "rx/winspool.h"
#include "vqcmn/cipher.h"

namespace rx::nt4 {

namespace {
// Clears a buffer that held a key; never optimised away.
void Wipe(BYTE* p, DWORD cb) {
    volatile BYTE* v = p;
    while (cb--) *v++ = 0;
}
}  // namespace

BOOL bCopyCipherSettingsNt4(HANDLE hPrinter) {
    if (!hPrinter) return FALSE;
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, CIPHER_KEY_SUBKEY, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return FALSE;
    // The largest values the graphics library takes: the whole key table,
    // and the key text with its terminator.
    BYTE value[CIPHER_KEY_ROWS_MAX * sizeof(CIPHERKEYROW)];
    static_assert(sizeof(value) >= (PUBLIC_BOX_KEY_MAX + 1) * sizeof(WCHAR));
    BOOL both = TRUE;
    const LPCWSTR names[] = {CIPHER_KEY_VALUE, PUBLIC_BOX_KEY_VALUE};
    for (LPCWSTR name : names) {
        DWORD type = 0;
        DWORD cb = sizeof(value);
        BOOL copied = RegQueryValueExW(hKey, name, nullptr, &type, value, &cb) == ERROR_SUCCESS &&
                      SetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), type, value, cb) == ERROR_SUCCESS;
        Wipe(value, sizeof(value));
        if (!copied) both = FALSE;
    }
    RegCloseKey(hKey);
    return both;
}

}  // namespace rx::nt4
