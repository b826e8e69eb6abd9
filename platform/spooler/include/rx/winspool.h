// The print spooler: printers and their drivers, printer data and jobs, kept
// in spooler/spooler.db under the state root. Each finished job is delivered
// to its printer's port: a file path, or "host:port" for raw TCP (the 9100
// printing port of network printers).
#pragma once

#include "rx/wintypes.h"

// Result codes of the spooler calls not in rx/wintypes.h.
#ifndef ERROR_BAD_NETPATH
#define ERROR_BAD_NETPATH 53L
#endif
#ifndef ERROR_PRINT_CANCELLED
#define ERROR_PRINT_CANCELLED 63L
#endif
#ifndef ERROR_INVALID_LEVEL
#define ERROR_INVALID_LEVEL 124L
#endif
#ifndef ERROR_CONNECTION_REFUSED
#define ERROR_CONNECTION_REFUSED 1225L
#endif
#ifndef ERROR_NETWORK_UNREACHABLE
#define ERROR_NETWORK_UNREACHABLE 1231L
#endif
#ifndef ERROR_INVALID_PRINTER_STATE
#define ERROR_INVALID_PRINTER_STATE 1906L
#endif
#ifndef ERROR_SPL_NO_STARTDOC
#define ERROR_SPL_NO_STARTDOC 3003L
#endif

struct PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    LPDEVMODEW pDevMode;
    DWORD DesiredAccess;
};
using LPPRINTER_DEFAULTSW = PRINTER_DEFAULTSW*;
#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
#define PRINTER_ALL_ACCESS 0x000F000C

// PRINTER_INFO_1W.Flags and PRINTER_INFO_2W.Attributes.
#define PRINTER_ENUM_ICON8 0x00800000
#define PRINTER_ATTRIBUTE_QUEUED 0x00000001
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_SHARED 0x00000008
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_HIDDEN 0x00000020
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040
#define PRINTER_ATTRIBUTE_RAW_ONLY 0x00001000

struct PRINTER_INFO_1W {
    DWORD Flags;
    LPWSTR pDescription;
    LPWSTR pName;
    LPWSTR pComment;
};
struct PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    LPDEVMODEW pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    void* pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};
struct DRIVER_INFO_1W {
    LPWSTR pName;
};
struct DRIVER_INFO_2W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;   // the graphics library, e.g. ...\3\RUVA6G2.DLL
    LPWSTR pDataFile;
    LPWSTR pConfigFile;   // the printer-interface library, e.g. ...\3\RUVA6U2.DLL
};
struct DOC_INFO_1W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
};
struct JOB_INFO_1W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pDatatype;
    LPWSTR pStatus;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
};
struct JOB_INFO_2W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pNotifyName;
    LPWSTR pDatatype;
    LPWSTR pPrintProcessor;
    LPWSTR pParameters;
    LPWSTR pDriverName;
    LPDEVMODEW pDevMode;
    LPWSTR pStatus;
    void* pSecurityDescriptor;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD TotalPages;
    DWORD Size;
    SYSTEMTIME Submitted;
    DWORD Time;
    DWORD PagesPrinted;
};

#define JOB_CONTROL_PAUSE 1
#define JOB_CONTROL_RESUME 2
#define JOB_CONTROL_CANCEL 3
#define JOB_CONTROL_RESTART 4
#define JOB_CONTROL_DELETE 5
#define JOB_STATUS_PAUSED 0x00000001
#define JOB_STATUS_ERROR 0x00000002
#define JOB_STATUS_DELETING 0x00000004
#define JOB_STATUS_SPOOLING 0x00000008
#define JOB_STATUS_PRINTING 0x00000010
#define JOB_STATUS_PRINTED 0x00000080
#define JOB_STATUS_DELETED 0x00000100

// Printers and drivers. Buffers follow the Windows rule: the record first,
// its strings after it in the same buffer; a short buffer fails with
// ERROR_INSUFFICIENT_BUFFER and the needed size in *pcbNeeded.
//
// OpenPrinterW: printer names are case-insensitive; an unknown name fails
// with ERROR_INVALID_PRINTER_NAME. Without pDefault (or with DesiredAccess 0)
// the handle has PRINTER_ACCESS_USE; calls that change the printer
// (SetPrinterW, SetPrinterData(Ex)W, DeletePrinterDataW) need
// PRINTER_ACCESS_ADMINISTER and fail with ERROR_ACCESS_DENIED otherwise.
// pDefault->pDevMode becomes the DEVMODE of the jobs started on the handle.
// ClosePrinter of a handle with a document in progress ends the document
// as EndDocPrinter does.
RXAPI BOOL OpenPrinterW(LPWSTR pPrinterName, HANDLE* phPrinter, LPPRINTER_DEFAULTSW pDefault);
RXAPI BOOL ClosePrinter(HANDLE hPrinter);
// Levels 1 and 2; PRINTER_INFO_2W.pDevMode points into the buffer, at the
// printer's DEVMODE with its dmDriverExtra bytes (null when it has none).
RXAPI BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Level 2: printer name, port, driver, comment, location, attributes and
// (when pDevMode is not null) the DEVMODE.
RXAPI BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
// Levels 1 and 2 for the environment "Windows NT x86" (or null): version 3,
// file paths in the driver directory
// "C:\WINDOWS\system32\spool\drivers\w32x86\3".
RXAPI BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                             DWORD cbBuf, LPDWORD pcbNeeded);

// Printer data: values of the printer's driver data key ("PrinterDriverData"
// for the calls without a key name). Get returns a Windows error code
// (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA when nSize is
// smaller than the value, with its size in *pcbNeeded).
RXAPI DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                            LPDWORD pcbNeeded);
RXAPI DWORD SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
RXAPI DWORD GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType,
                              LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded);
RXAPI DWORD SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                              LPBYTE pData, DWORD cbData);
RXAPI DWORD DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName);

// Jobs. StartDocPrinterW (level 1) returns the job id (0 on failure) and
// spools into <root>/spooler/spool; DOC_INFO_1W.pOutputFile, when given,
// replaces the printer's port for that job. StartPagePrinter counts the
// pages. WritePrinter fails with ERROR_PRINT_CANCELLED once the job was
// cancelled. SetJobW: JOB_CONTROL_PAUSE and _RESUME set and clear
// JOB_STATUS_PAUSED (a paused job is still delivered at EndDocPrinter);
// _CANCEL and _DELETE discard the job, so that nothing is delivered;
// levels 1 and 2 also set pDocument and Priority (level 2 pDevMode).
// GetJobW answers levels 1 and 2 for jobs in progress and the recent
// finished ones.
RXAPI DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
RXAPI BOOL StartPagePrinter(HANDLE hPrinter);
RXAPI BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
RXAPI BOOL EndPagePrinter(HANDLE hPrinter);
// Ends the job and delivers it to the port (a cancelled job delivers nothing).
// A file port is written whole or not at all (a temporary file renamed into
// place); "host:port" is sent over raw TCP. A failed delivery fails the
// call (GetLastError says why), marks the job JOB_STATUS_ERROR and keeps its
// spool file.
RXAPI BOOL EndDocPrinter(HANDLE hPrinter);
RXAPI BOOL AbortPrinter(HANDLE hPrinter);
RXAPI BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded);
RXAPI BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);

// ---- calls that reach the printer-interface library --------------------------
// Each loads the printer's configuration file by name from the driver
// directory (as a printer DC does) and calls its entry point.
// DocumentPropertiesW: fMode 0 answers the DEVMODE size, which the caller
// then allocates for the output. Without DM_PROMPT the settings are merged
// without a dialog (1, or -1 on failure); with it the library's document
// sheet opens through the registered host and the call answers IDOK or
// IDCANCEL, -1 on failure (without a host no dialog is shown).
// The common property-sheet host (CommonPropertySheetUIW of the dialog
// layer, which registers itself when it loads): DocumentPropertiesW opens
// the library's sheet through it. pfnSheets is the library's
// DrvDocumentPropertySheets.
using PFN_RxPropertySheetHost = LONG (*)(HWND hWndOwner, void* pfnSheets, LPARAM lParam, LPDWORD pResult);
RXAPI void RxSetPropertySheetHost(PFN_RxPropertySheetHost pfn);
// PrinterProperties: the library's device sheet through the registered
// host (DrvDevicePropertySheets); TRUE when it ran, FALSE without a host or
// when the sheet could not open.
RXAPI BOOL PrinterProperties(HWND hWnd, HANDLE hPrinter);
RXAPI LONG DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pDevModeOutput,
                               DEVMODEW* pDevModeInput, DWORD fMode);
RXAPI LONG AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pDevModeOutput,
                                       DEVMODEW* pDevModeInput);
// pDevice names the printer; pPort is not used. -1 on failure.
RXAPI int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                              const DEVMODEW* pDevMode);

// ---- platform calls (not Windows): setting up the store -------------------
// RxAddPrinter: a printer that did not exist gets DrvPrinterEvent
// PRINTER_EVENT_INITIALIZE from its driver's configuration file.
// Adds a driver: its name and the file names (in the driver directory) of
// the graphics library, data file and printer-interface library.
RXAPI BOOL RxAddPrinterDriver(LPCWSTR name, LPCWSTR driverFile, LPCWSTR dataFile, LPCWSTR configFile);
// Adds (or replaces) a printer on a driver and a port ("/path/file",
// "C:\\out\\job.prn" or "host:port"). pDevMode may be null.
RXAPI BOOL RxAddPrinter(LPCWSTR printerName, LPCWSTR driverName, LPCWSTR portName, const DEVMODEW* pDevMode);
RXAPI BOOL RxDeletePrinter(LPCWSTR printerName);
// Where the last finished job of a printer went, and its size (tests and the
// print command report it). Returns FALSE when no job finished yet.
RXAPI BOOL RxGetLastDelivery(LPCWSTR printerName, LPWSTR target, DWORD cchTarget, ULONGLONG* bytes);
// The outcome of one job of a printer, by its id: its status (JOB_STATUS_*;
// JOB_STATUS_PRINTED once delivered whole, JOB_STATUS_ERROR when delivery
// failed), its size in bytes and its delivery target (the file path or
// "host:port" it was started with). *cchNeeded gets the target's length with
// its closing zero, so that a target of any length can be fetched; a
// smaller buffer fails with ERROR_INSUFFICIENT_BUFFER. Unknown job:
// ERROR_INVALID_PARAMETER.
RXAPI BOOL RxGetJobResult(LPCWSTR printerName, DWORD jobId, DWORD* status, ULONGLONG* bytes, LPWSTR target,
                          DWORD cchTarget, DWORD* cchNeeded);
