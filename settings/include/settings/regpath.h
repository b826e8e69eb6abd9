// The per-user registry paths of the driver and two one-value helpers.
//
// All per-user data lies under HKEY_CURRENT_USER below the base key
// "Software\VARSEL TORDANE\PCL\VARSEL TORDANE RXA/RXB/RXCJPNUS\"; a
// printer's key is the base key, the printer key name, and optionally "\"
// key and "\" subkey. Every path is built within the caller's maximum: a
// path that does not fit is not written at all (the output is left empty),
// so that no value lands under a shorter, wrong key.
#pragma once

#include "rx/wintypes.h"

#define RV_PRINTER_KEY_NAME_CCH 32  // buffer of vGetPrinterKeyName
#define RV_REGISTRY_PATH_CCH 260    // the buffers callers pass

HKEY hGetUserSettingsRoot();  // HKEY_CURRENT_USER

// Opens subkey below root (KEY_ALL_ACCESS), reads or writes one value and
// closes the key. An empty or null subkey path is refused (FALSE).
BOOL bRegGetValue(HKEY hRoot, LPCWSTR pSubKey, DWORD dwType, LPCWSTR pValueName, LPVOID pData, DWORD cbData);
BOOL bRegSetValue(HKEY hRoot, LPCWSTR pSubKey, DWORD dwType, LPCWSTR pValueName, LPCVOID pData, DWORD cbData);

// Appends pAppend when both lengths together stay below cchMax; returns
// pText, or null when nothing was appended (also for null arguments and a
// maximum of 0).
LPWSTR pAppendBounded(LPWSTR pText, LPCWSTR pAppend, int cchMax);

// Writes the base key (each part appended while the whole stays shorter
// than cchMax).
void vBuildUserBaseKey(LPWSTR pOut, int cchMax);
// The printer key name: the printer name cut to 31 bytes of the ANSI code
// page (never inside a double-byte character), widened again and cut to 30
// characters. pOut holds RV_PRINTER_KEY_NAME_CCH characters.
void vGetPrinterKeyName(LPCWSTR pPrinterName, LPWSTR pOut);
// The key name of a printer's per-user key. A name that its key name holds
// whole keeps it. A longer name (cut to its key name) records itself as the
// owner of that key (value "KeyOwner"); when the key belongs to another
// printer (another owner, or a printer whose whole name is the key name),
// the name takes the first free key "<first characters>~n" (n = 1 to 99),
// so that two printers whose names share their first 30 characters never
// share their lists. A name of 31 characters (the DEVMODE's form) stands
// for the printer a CallerPrinterScope of this thread names when it begins
// that printer's name; without one it finds the key of a longer name it
// begins. pOut holds RV_PRINTER_KEY_NAME_CCH characters.
void vResolvePrinterKeyName(LPCWSTR pPrinterName, LPWSTR pOut);
#define RV_KEY_OWNER_VALUE u"KeyOwner"

// The printer that an entry of the printer-interface library works for on
// this thread, named whole (as its handle names it), while the scope lives.
// The job's readers and the settings' version check know the printer by a
// DEVMODE, whose device name keeps only the first 31 characters; two
// printers whose names share those would otherwise take each other's key.
// Within the scope such a name resolves as the whole name does, so that the
// job and the printer's sheets use the same key. Scopes nest; a null or
// empty name names no printer.
#define RV_CALLER_PRINTER_CCH 260
class CallerPrinterScope {
public:
    explicit CallerPrinterScope(LPCWSTR pPrinterName);
    ~CallerPrinterScope();
    CallerPrinterScope(const CallerPrinterScope&) = delete;
    CallerPrinterScope& operator=(const CallerPrinterScope&) = delete;

private:
    WCHAR m_szName[RV_CALLER_PRINTER_CCH];
    const CallerPrinterScope** m_ppSlot;
    const CallerPrinterScope* m_pOuter;
    friend LPCWSTR pCallerPrinterName();
};
// The whole name of the innermost scope's printer, or null.
LPCWSTR pCallerPrinterName();

// The printer's per-user key path. A name "\\server\printer" gives the two
// levels "server\printer". FALSE, with an empty output, when the whole path
// does not fit in cchMax characters (terminator included) or an argument is
// missing.
BOOL bBuildPrinterUserKey(LPWSTR pOut, LPCWSTR pPrinterName, LPCWSTR pKey, LPCWSTR pSubKey, int cchMax);
void vBuildPrinterUserKey(LPWSTR pOut, LPCWSTR pPrinterName, LPCWSTR pKey, LPCWSTR pSubKey, int cchMax);
