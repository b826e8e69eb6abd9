// The library's twelve exports, each a thin forwarder to its worker.
#include <cstring>

#include "entry.h"
#include "rx/winbase.h"
#include "settings/devmode.h"
#include "settings/strcache.h"

namespace rxpi {

namespace {
// Takes the print system's calls into the driver's user-interface library and passes them to the
// workers, whose results go back unchanged. DllInitialize has to run first: at process attach it
// stores the module handle that hModuleOfLibrary later returns. Two entries simply answer TRUE,
// and DrvDeviceCapabilities looks up a missing printer name before it dispatches.
HMODULE g_hModule = nullptr;
// Usable only between process attach and process detach, where DllInitialize creates and deletes
// it.
CRITICAL_SECTION g_cs;
}  // namespace

HMODULE hModuleOfLibrary() { return g_hModule; }
void vSetModuleOfLibrary(HMODULE hModule) { g_hModule = hModule; }

}  // namespace rxpi

using namespace rxpi;

RX_EXPORT BOOL DllInitialize(HMODULE hModule, DWORD dwReason, LPVOID) {
    // Thread notices match neither branch and still get TRUE; FALSE at process attach would make
    // the loader refuse the library.
    if (dwReason == DLL_PROCESS_ATTACH) {
        vSetModuleOfLibrary(hModule);
        InitializeCriticalSection(&g_cs);
    } else if (dwReason == DLL_PROCESS_DETACH) {
        DeleteCriticalSection(&g_cs);
    }
    return TRUE;
}

RX_EXPORT BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO*) { return TRUE; }

RX_EXPORT BOOL PrinterProperties(HWND, HANDLE) { return TRUE; }

RX_EXPORT LONG DrvDocumentPropertySheets(void* pPSUIInfo, LPARAM lParam) {
    return DocumentSheetsEntry(pPSUIInfo, lParam);
}

RX_EXPORT LONG DrvDevicePropertySheets(void* pPSUIInfo, LPARAM lParam) {
    return DeviceSheetsCallback(static_cast<PROPSHEETUI_INFO*>(pPSUIInfo), lParam);
}

RX_EXPORT DWORD DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap, void* pvOutput,
                                      DEVMODEW* pDevMode) {
    // Declared outside the if because pDeviceName may point into it until the dispatch returns.
    WCHAR szName[32] = {};
    if (!pDeviceName) {
        // If the lookup writes nothing, the zeroed buffer reaches the dispatcher as an empty name
        // instead of a null pointer.
        bGetPrinterNameOfHandle(hPrinter, szName, 32);
        pDeviceName = szName;
    }
    return DeviceCapabilitiesDispatch(hPrinter, pDeviceName, iDevCap, pvOutput, pDevMode);
}

RX_EXPORT int DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                               PVOID pvOut) {
    return DocumentEventDispatch(hPrinter, hdc, iEsc, cbIn, pvIn, cbOut, pvOut);
}

RX_EXPORT LONG DrvDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pszDeviceName, DEVMODEW* pdmOutput,
                                     DEVMODEW* pdmInput, DWORD fMode) {
    return DocumentPropertiesWorker(hwnd, hPrinter, pszDeviceName, pdmOutput, pdmInput, fMode);
}

RX_EXPORT LONG DrvAdvancedDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pszDeviceName,
                                             DEVMODEW* pdmOutput, DEVMODEW* pdmInput) {
    return AdvancedDocumentPropertiesWorker(hwnd, hPrinter, pszDeviceName, pdmOutput, pdmInput);
}

RX_EXPORT BOOL DrvConvertDevMode(LPWSTR pPrinterName, DEVMODEW* pdmIn, DEVMODEW* pdmOut, LONG* pcbNeeded,
                                 DWORD fMode) {
    return ConvertDevModeWorker(pPrinterName, pdmIn, pdmOut, pcbNeeded, fMode);
}

RX_EXPORT BOOL DrvPrinterEvent(LPWSTR pPrinterName, int DriverEvent, DWORD Flags, LPARAM lParam) {
    return PrinterEventWorker(pPrinterName, DriverEvent, Flags, lParam);
}
