// Country codes, the double-byte lead-byte test, the constant names of the
// driver family and the unchecked decimal reader.
#pragma once

#include "rx/wintypes.h"
#include "settings/runtime.h"

// (dwGetUserCountryCode, the user's locale, is the run time's:
// settings/runtime.h.)
// The printer's stored country code (printer data "CountryCode"). A printer
// without one gets the user's code stored and returned. A null handle gives 1.
DWORD dwGetPrinterCountryCode(HANDLE hPrinter);
BOOL bSetPrinterCountryCode(HANDLE hPrinter, DWORD dwCode);

// TRUE when the ANSI code page is 932, 936, 949 or 950 and the low byte of
// ch is a lead byte of it.
BOOL bIsDbcsLeadByte(WCHAR ch);

LPCWSTR pGetPdlKeyName();       // "PCL"
LPCWSTR pGetModelFamilyName();  // "VARSEL TORDANE RXA/RXB/RXC"

// Each character c at position i of an n-character text adds
// (c - 48) x 10^(n - 1 - i); characters are not checked (modulo 2^32).
LONG lParseDecimal(LPCWSTR text);

// ---- printer data ----------------------------------------------------------
// 0 when the value was read; 1 when an argument is missing or the read failed.
LONG ReadPrinterDataValue(HANDLE hPrinter, DWORD dwReserved, LPCWSTR pValueName, LPVOID pData,
                          DWORD cbData, LPDWORD pcbNeeded);
// TRUE when the spooler stored the value.
BOOL bWritePrinterDataValue(HANDLE hPrinter, DWORD dwReserved, LPCWSTR pValueName, LPCVOID pData,
                            DWORD cbData, DWORD dwType);
