// Country codes, lead bytes, the family's constant names, the decimal
// reader and the printer-data helpers.
#include "settings/country.h"

#include "rx/winbase.h"
#include "rx/winspool.h"

namespace {
const WCHAR kPdlKeyName[] = u"PCL";
const WCHAR kModelFamilyName[] = u"VARSEL TORDANE RXA/RXB/RXC";
const WCHAR kCountryCodeValue[] = u"CountryCode";
}  // namespace

// Returns 0 on success and 1 for a bad argument or any spooler error, the reverse of
// bWritePrinterDataValue, which returns TRUE on success. The value's registry type is fetched but
// not checked.
LONG ReadPrinterDataValue(HANDLE hPrinter, DWORD, LPCWSTR pValueName, LPVOID pData, DWORD cbData,
                          LPDWORD pcbNeeded) {
    if (!hPrinter || !pValueName || !pData || cbData == 0) return 1;
    DWORD type = 0, needed = 0;
    DWORD rc = GetPrinterDataW(hPrinter, const_cast<LPWSTR>(pValueName), &type, static_cast<LPBYTE>(pData), cbData,
                               &needed);
    // The size is passed on even when the read failed, so a caller can compare it with the size it
    // expected.
    if (pcbNeeded) *pcbNeeded = needed;
    return rc == ERROR_SUCCESS ? 0 : 1;
}

BOOL bWritePrinterDataValue(HANDLE hPrinter, DWORD, LPCWSTR pValueName, LPCVOID pData, DWORD cbData,
                            DWORD dwType) {
    if (!pValueName || !pData || cbData == 0) return FALSE;
    DWORD rc = SetPrinterDataW(hPrinter, const_cast<LPWSTR>(pValueName), dwType,
                               static_cast<LPBYTE>(const_cast<LPVOID>(pData)), cbData);
    return rc == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL bSetPrinterCountryCode(HANDLE hPrinter, DWORD dwCode) {
    return bWritePrinterDataValue(hPrinter, 0, kCountryCodeValue, &dwCode, sizeof(dwCode), REG_DWORD);
}

// When the value cannot be read, the user's country code is returned and also stored, so a later
// call can find it. A failed store is ignored.
DWORD dwGetPrinterCountryCode(HANDLE hPrinter) {
    if (!hPrinter) return 1;
    DWORD code = 0, needed = 0;
    if (ReadPrinterDataValue(hPrinter, 0, kCountryCodeValue, &code, sizeof(code), &needed) == 0) return code;
    code = dwGetUserCountryCode();
    bSetPrinterCountryCode(hPrinter, code);
    return code;
}

BOOL bIsDbcsLeadByte(WCHAR ch) {
    UINT acp = GetACP();
    if (acp != 932 && acp != 936 && acp != 949 && acp != 950) return FALSE;
    // Only the low byte of ch is tested; 0x0181 is looked up as 0x81.
    return IsDBCSLeadByteEx(acp, static_cast<BYTE>(ch & 0xFF)) ? TRUE : FALSE;
}

LPCWSTR pGetPdlKeyName() { return kPdlKeyName; }
LPCWSTR pGetModelFamilyName() { return kModelFamilyName; }

// Null and empty text give 0. "42" runs 52 - 48 = 4, then 4 * 10 + 50 - 48 = 42. The sum is
// unsigned, so long input wraps instead of overflowing a signed value.
LONG lParseDecimal(LPCWSTR text) {
    if (!text) return 0;
    DWORD v = 0;
    for (const WCHAR* p = text; *p; ++p) v = v * 10u + static_cast<DWORD>(*p) - 48u;
    return static_cast<LONG>(v);
}
