// INI-file calls with Windows behaviour: section and key names match
// case-insensitively, the first match wins, values are trimmed and one pair
// of surrounding quotes is stripped, results are cut to the buffer size - 1,
// a null key (WritePrivateProfileStringW) deletes a section and a null value
// deletes a key, files are written with CRLF lines and every other line of
// the file is kept as it was. File names go through rx::MapPath; a bare name
// lies in the Windows directory of the state root.
#pragma once

#include "rx/wintypes.h"

// A null section lists the section names, a null key the keys of a section
// (each terminated, the list closed by a second zero). Returns the number of
// characters copied, not counting the terminator.
RXAPI DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                     LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
// The leading decimal number of the value ("12abc" -> 12, "-3" -> -3,
// "0x10" -> 0), the default when the key is missing.
RXAPI UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);
RXAPI BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                      LPCWSTR lpFileName);
// All "key=value" lines of a section, each terminated, closed by a second zero.
RXAPI DWORD GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                      LPCWSTR lpFileName);
