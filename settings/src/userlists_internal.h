// Registry helpers of the per-user list store: one value below the
// printer's per-user key, read or written by kind.
#pragma once

#include "rx/wintypes.h"

struct FAXCOVERDATA;

// Path of the printer's per-user key, optionally with "\" key and "\"
// subkey (260 characters). FALSE when it does not fit.
BOOL bUserListKeyPath(LPWSTR pOut, LPCWSTR pPrinterName, LPCWSTR pKey, LPCWSTR pSubKey);
// Creates the key path below HKEY_CURRENT_USER (KEY_ALL_ACCESS).
BOOL bUserListCreateKey(LPCWSTR pPath);
// Writes one value under an existing key path.
BOOL bUserListSetDword(LPCWSTR pPath, LPCWSTR pValueName, DWORD dwValue);
BOOL bUserListSetText(LPCWSTR pPath, LPCWSTR pValueName, LPCWSTR pText);
BOOL bUserListSetBinary(LPCWSTR pPath, LPCWSTR pValueName, const void* pData, DWORD cbData);
// Reads one value; FALSE when the key or value is missing or the stored data
// does not fit the field (the field is then left as it was).
BOOL bUserListGetDword(LPCWSTR pPath, LPCWSTR pValueName, DWORD* pdwValue);
BOOL bUserListGetBytes(LPCWSTR pPath, LPCWSTR pValueName, void* pField, DWORD cbField);
// The fax cover data between a block and the printer's "Fax Cover Sheet"
// key: mode 1 reads, 2 and 3 write.
BOOL bTransferFaxCoverWithRegistry(FAXCOVERDATA* pData, LPCWSTR pPrinterName, WORD wMode);
