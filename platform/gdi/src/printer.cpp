// Printer data and output of a driver through the spooler.
#include "objects.h"
#include "rx/winbase.h"
#include "rx/winspool.h"

DWORD EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                        LPDWORD pcbNeeded) {
    return GetPrinterDataW(hPrinter, pValueName, pType, pData, nSize, pcbNeeded);
}

BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    return WritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}

BOOL EngGetPrinter(HANDLE hPrinter, DWORD dwLevel, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    return GetPrinterW(hPrinter, dwLevel, pPrinter, cbBuf, pcbNeeded);
}
