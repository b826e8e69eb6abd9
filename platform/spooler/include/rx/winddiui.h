// The printer-interface library's side of the spooler: the records and
// constants of its entry points (DrvDocumentPropertySheets,
// DrvDevicePropertySheets, DrvDocumentProperties, DrvConvertDevMode,
// DrvPrinterEvent, DrvDeviceCapabilities, DevQueryPrintEx). Pointers have
// host width.
#pragma once

#include "rx/wintypes.h"

// fMode bits beyond rx/wintypes.h's DM_UPDATE, DM_COPY, DM_PROMPT, DM_MODIFY.
#define DM_NOPERMISSION 0x00000020
// These are single bits that combine in fMode: DM_USER_DEFAULT with DM_NOPERMISSION gives 0x60, so
// test a bit with a mask and not by comparing the whole value.
#define DM_USER_DEFAULT 0x00000040
#define DM_ADVANCED 0x00000010
#define DM_REVERSE_ORDER 0x00000100

// Passed by address as the lParam of DrvDocumentPropertySheets. Its size follows the host's
// pointers, 48 bytes with 8-byte ones against 28 with 4-byte ones, so fill cbSize from sizeof and
// never from a fixed number.
struct DOCUMENTPROPERTYHEADER {
    WORD cbSize;
    WORD Reserved;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
    DEVMODEW* pdmIn;
    DEVMODEW* pdmOut;
    DWORD cbOut;
    DWORD fMode;
};

// Goes into DEVICEPROPERTYHEADER.Flags, a WORD, so a further flag must fit in the low 16 bits.
#define DPS_NOPERMISSION 0x00000001
struct DEVICEPROPERTYHEADER {
    WORD cbSize;
    WORD Flags;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
};

struct DEVQUERYPRINT_INFO {
    WORD cbSize;
    WORD Level;
    HANDLE hPrinter;
    DEVMODEW* pDevMode;
    LPWSTR pszErrorStr;
    // Both counts are in characters, not bytes: a buffer of 64 WCHARs is 64 here, though it takes
    // 128 bytes.
    DWORD cchErrorStr;
    DWORD cchNeeded;
};

// DrvConvertDevMode modes.
#define CDM_CONVERT 0x01
#define CDM_CONVERT351 0x02
#define CDM_DRIVER_DEFAULT 0x04

// DrvPrinterEvent events and flags.
#define PRINTER_EVENT_CONFIGURATION_CHANGE 0
// Events are plain numbers to compare for equality. As bits, PRINTER_EVENT_INITIALIZE (3) would
// look like adding and deleting a connection at once (1 | 2).
#define PRINTER_EVENT_ADD_CONNECTION 1
#define PRINTER_EVENT_DELETE_CONNECTION 2
#define PRINTER_EVENT_INITIALIZE 3
#define PRINTER_EVENT_DELETE 4
#define PRINTER_EVENT_CACHE_REFRESH 5
#define PRINTER_EVENT_CACHE_DELETE 6
#define PRINTER_EVENT_ATTRIBUTES_CHANGED 7
// Belongs in the Flags argument of DrvPrinterEvent, not in DriverEvent, where the same value 1
// means PRINTER_EVENT_ADD_CONNECTION.
#define PRINTER_EVENT_FLAG_NO_UI 0x00000001

// Device capability indices (DeviceCapabilitiesW, DrvDeviceCapabilities).
#define DC_FIELDS 1
// Each index is one request, passed alone as a WORD. The index also decides what the output buffer
// holds, so a caller sizes it by index: DC_PAPERS fills WORDs, DC_PAPERNAMES fixed fields of 64
// characters.
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_DUPLEX 7
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_FILEDEPENDENCIES 14
#define DC_TRUETYPE 15
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18
#define DC_BINADJUST 19
#define DC_EMF_COMPLIANT 20
#define DC_DATATYPE_PRODUCED 21
#define DC_COLLATE 22
#define DC_MANUFACTURER 23
#define DC_MODEL 24
#define DC_PERSONALITY 25
#define DC_PRINTRATE 26
#define DC_PRINTRATEUNIT 27
#define DC_PRINTERMEM 28
#define DC_MEDIAREADY 29
#define DC_STAPLE 30
#define DC_PRINTRATEPPM 31
#define DC_COLORDEVICE 32
#define DC_NUP 33
#define DC_MEDIATYPENAMES 34
#define DC_MEDIATYPES 35

// The entry points of a printer-interface library, as the spooler calls them.
using PFN_DrvDocumentPropertySheets = LONG (*)(void* pPSUIInfo, LPARAM lParam);
using PFN_DrvDocumentProperties = LONG (*)(HWND hwnd, HANDLE hPrinter, LPWSTR pszDeviceName, DEVMODEW* pdmOutput,
                                           DEVMODEW* pdmInput, DWORD fMode);
using PFN_DrvAdvancedDocumentProperties = LONG (*)(HWND hwnd, HANDLE hPrinter, LPWSTR pszDeviceName,
                                                   DEVMODEW* pdmOutput, DEVMODEW* pdmInput);
using PFN_DrvConvertDevMode = BOOL (*)(LPWSTR pPrinterName, DEVMODEW* pdmIn, DEVMODEW* pdmOut, LONG* pcbNeeded,
                                       DWORD fMode);
using PFN_DrvPrinterEvent = BOOL (*)(LPWSTR pPrinterName, int DriverEvent, DWORD Flags, LPARAM lParam);
using PFN_DrvDeviceCapabilities = DWORD (*)(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap, void* pvOutput,
                                            DEVMODEW* pDevMode);
