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
#ifndef ERROR_DEV_NOT_EXIST
#define ERROR_DEV_NOT_EXIST 55L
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
#ifndef ERROR_PRINTER_DRIVER_IN_USE
#define ERROR_PRINTER_DRIVER_IN_USE 3001L
#endif
#ifndef ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED
#define ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED 3005L
#endif
#ifndef ERROR_PRINT_MONITOR_ALREADY_INSTALLED
#define ERROR_PRINT_MONITOR_ALREADY_INSTALLED 3006L
#endif
#ifndef ERROR_UNKNOWN_PRINT_MONITOR
#define ERROR_UNKNOWN_PRINT_MONITOR 3000L
#endif
#ifndef ERROR_INVALID_ENVIRONMENT
#define ERROR_INVALID_ENVIRONMENT 1805L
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
// The printer's global default DEVMODE (level 8) and the user's own
// (level 9, the person's printing preferences; null when there is none).
struct PRINTER_INFO_8W {
    LPDEVMODEW pDevMode;
};
struct PRINTER_INFO_9W {
    LPDEVMODEW pDevMode;
};
struct PRINTER_INFO_2A {
    LPSTR pServerName;
    LPSTR pPrinterName;
    LPSTR pShareName;
    LPSTR pPortName;
    LPSTR pDriverName;
    LPSTR pComment;
    LPSTR pLocation;
    void* pDevMode;  // DEVMODEA
    LPSTR pSepFile;
    LPSTR pPrintProcessor;
    LPSTR pDatatype;
    LPSTR pParameters;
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
// Levels 1, 2, 8 and 9; pDevMode points into the buffer, at a DEVMODE with
// its dmDriverExtra bytes (null when there is none). A printer keeps a
// global default DEVMODE (level 8) and one of each user (level 9: the
// user's printing preferences, per user name of GetUserNameW); level 2
// gives the user's own when there is one, else the global default.
RXAPI BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Level 2: printer name, port, driver, comment, location, attributes and
// (when pDevMode is not null) the global default DEVMODE; level 8: the
// global default DEVMODE (both need PRINTER_ACCESS_ADMINISTER); level 9:
// the user's own DEVMODE (PRINTER_ACCESS_USE is enough; a null pDevMode
// removes it). A DEVMODE of another version or size of the driver is
// converted into the driver's own (DrvConvertDevMode).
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
// The person's printing preferences of a printer, as the printers folder
// opens them: the library's document sheet for the user's own defaults
// (DM_USER_DEFAULT), starting from pStart when given, else from the
// printer's level-2 DEVMODE (the user's own, else the printer's default).
// OK keeps what the sheet gives back as the user's own DEVMODE (SetPrinterW
// level 9), so that later documents start from it; cancel keeps nothing.
// IDOK, IDCANCEL, or -1 on failure (the last error says why).
RXAPI LONG RxEditPrintingPreferencesW(HWND hWnd, HANDLE hPrinter, const DEVMODEW* pStart);
// pDevice names the printer; pPort is not used. -1 on failure.
RXAPI int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                              const DEVMODEW* pDevMode);

// ---- drivers, print processors and monitors --------------------------------
// Drivers are keyed by name, environment and version: "Windows 4.0" 0,
// "Windows NT x86" 2 and 3, "Windows x64" 3. The files of a driver lie in
// its version folder "C:\WINDOWS\system32\spool\drivers\<w32x86|x64|win40>\<n>"
// (<root>/drivers/<folder>/<n>); GetPrinterDriverDirectory names the
// environment folder above it, where staging folders live. A null or empty
// environment means "Windows NT x86".
#define APD_STRICT_UPGRADE 0x00000001
#define APD_STRICT_DOWNGRADE 0x00000002
#define APD_COPY_ALL_FILES 0x00000004
#define APD_COPY_NEW_FILES 0x00000008
#define APD_COPY_FROM_DIRECTORY 0x00000010
#define DPD_DELETE_UNUSED_FILES 0x00000001
#define DPD_DELETE_SPECIFIC_VERSION 0x00000002
#define DPD_DELETE_ALL_FILES 0x00000004
#define UPDP_SILENT_UPLOAD 0x00000001
#define UPDP_UPLOAD_ALWAYS 0x00000002
#define UPDP_CHECK_DRIVERSTORE 0x00000004
#define IPDFP_COPY_ALL_FILES 0x00000001

struct DRIVER_INFO_3A {
    DWORD cVersion;
    LPSTR pName, pEnvironment, pDriverPath, pDataFile, pConfigFile, pHelpFile, pDependentFiles, pMonitorName,
        pDefaultDataType;
};
struct DRIVER_INFO_6A {
    DWORD cVersion;
    LPSTR pName, pEnvironment, pDriverPath, pDataFile, pConfigFile, pHelpFile, pDependentFiles, pMonitorName,
        pDefaultDataType, pszzPreviousNames;
    FILETIME ftDriverDate;
    DWORDLONG dwlDriverVersion;
    LPSTR pszMfgName, pszOEMUrl, pszHardwareID, pszProvider;
};
struct DRIVER_INFO_3W {
    DWORD cVersion;
    LPWSTR pName, pEnvironment, pDriverPath, pDataFile, pConfigFile, pHelpFile, pDependentFiles, pMonitorName,
        pDefaultDataType;
};
struct DRIVER_INFO_6W {
    DWORD cVersion;
    LPWSTR pName, pEnvironment, pDriverPath, pDataFile, pConfigFile, pHelpFile, pDependentFiles, pMonitorName,
        pDefaultDataType, pszzPreviousNames;
    FILETIME ftDriverDate;
    DWORDLONG dwlDriverVersion;
    LPWSTR pszMfgName, pszOEMUrl, pszHardwareID, pszProvider;
};
struct DRIVER_INFO_1A {
    LPSTR pName;
};
struct MONITOR_INFO_1A {
    LPSTR pName;
};
struct MONITOR_INFO_2A {
    LPSTR pName;
    LPSTR pEnvironment;
    LPSTR pDLLName;
};
struct PRINTPROCESSOR_INFO_1A {
    LPSTR pName;
};

// Level 3: the files must lie in the environment folder or the version
// folder already (bare names or paths there). Level 6 (AddPrinterDriverExA,
// also level 3): APD_COPY_FROM_DIRECTORY takes the files from the full
// paths given (a staging folder), and bare names from the driver file's
// folder first; APD_COPY_ALL_FILES (and
// APD_COPY_NEW_FILES) copy every file into the version folder, each under a
// temporary name renamed into place. A file name with a separator, ".." or
// a drive that is not a path to an existing file is refused with
// ERROR_INVALID_PARAMETER; a missing file gives ERROR_FILE_NOT_FOUND and
// registers nothing. The entries the installer binds at run time have C
// linkage.
RXAPI BOOL AddPrinterDriverA(LPSTR pName, DWORD Level, LPBYTE pDriverInfo);
RX_EXTERN_C RXAPI BOOL AddPrinterDriverExA(LPSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags);
// A driver that a printer uses is refused with ERROR_PRINTER_DRIVER_IN_USE
// (the printers use version 3 of "Windows NT x86": a client driver of
// version 2 of the same name may go).
// Without DPD_DELETE_SPECIFIC_VERSION every version of the environment goes;
// DPD_DELETE_UNUSED_FILES (or _ALL_FILES) also deletes the files no other
// driver of the version folder names.
RXAPI BOOL DeletePrinterDriverA(LPSTR pName, LPSTR pEnvironment, LPSTR pDriverName);
RX_EXTERN_C RXAPI BOOL DeletePrinterDriverExA(LPSTR pName, LPSTR pEnvironment, LPSTR pDriverName,
                                              DWORD dwDeleteFlag, DWORD dwVersionFlag);
// Levels 1, 3 and 6 of the environment (or of every environment for "all").
RXAPI BOOL EnumPrinterDriversA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                               LPDWORD pcbNeeded, LPDWORD pcReturned);
RXAPI BOOL EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                               LPDWORD pcbNeeded, LPDWORD pcReturned);
RXAPI BOOL GetPrinterDriverDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                      DWORD cbBuf, LPDWORD pcbNeeded);
RXAPI BOOL GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                      DWORD cbBuf, LPDWORD pcbNeeded);
RXAPI BOOL GetPrintProcessorDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pPrintProcessorInfo,
                                       DWORD cbBuf, LPDWORD pcbNeeded);
// Registration only: the spooler never loads a monitor's or processor's code.
// A monitor DLL given with a path is registered by its file name.
RXAPI BOOL AddPrintProcessorA(LPSTR pName, LPSTR pEnvironment, LPSTR pPathName, LPSTR pPrintProcessorName);
RXAPI BOOL AddMonitorA(LPSTR pName, DWORD Level, LPBYTE pMonitors);
RXAPI BOOL EnumMonitorsA(LPSTR pName, DWORD Level, LPBYTE pMonitors, DWORD cbBuf, LPDWORD pcbNeeded,
                         LPDWORD pcReturned);
RXAPI BOOL DeleteMonitorA(LPSTR pName, LPSTR pEnvironment, LPSTR pMonitorName);

// The driver store of Vista, <root>/driverstore. Results are HRESULTs (0
// success, 0x8007xxxx a Windows error).
// UploadPrinterDriverPackageA copies the INF's package (the INF and the
// files its [SourceDisksFiles] and CopyFiles lists name, each where the INF
// places it below its folder) into <root>/driverstore/<inf name>_<digest>/
// and returns the INF's path there; an upload of the same INF reuses the
// folder unless UPDP_UPLOAD_ALWAYS. A name that leaves the package folder
// refuses the upload (ERROR_INVALID_DATA) and stores nothing.
RX_EXTERN_C RXAPI HRESULT UploadPrinterDriverPackageA(LPCSTR pszServer, LPCSTR pszInfPath, LPCSTR pszEnvironment,
                                                      DWORD dwFlags, HWND hwnd, LPSTR pszDestInfPath,
                                                      PULONG pcchDestInfPath);
// Installs the model named pszDriverName of a stored package: its install
// section (".NTx86"/".NTamd64"/".NT" decorated), data section, driver,
// data, configuration and help files, the files CopyFiles puts into 66000
// (dependent files) and 66003 or 23 (the colour folder), with the version
// data of [Version]; the files come from the store.
RX_EXTERN_C RXAPI HRESULT InstallPrinterDriverFromPackageA(LPCSTR pszServer, LPCSTR pszInfPath, LPCSTR pszDriverName,
                                                           LPCSTR pszEnvironment, DWORD dwFlags);
// Removes a stored package (its INF path in the store).
RX_EXTERN_C RXAPI HRESULT DeletePrinterDriverPackageA(LPCSTR pszServer, LPCSTR pszInfPath, LPCSTR pszEnvironment);


// ---- ports, port monitors and printers made by the installer ---------------
// A fresh store knows the standard monitors: "Standard TCP/IP Port"
// (tcpmon.dll), "Local Port" (localspl.dll), "Dynamic Print Monitor"
// (usbmon.dll) and "Internet Port" (inetpp.dll). A Standard TCP/IP port is
// made through the monitor's data channel (XcvDataW "AddPort"); its
// configuration lives in the registry under HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Control\Print\Monitors\Standard TCP/IP Port\Ports\<port>"
// (HostName, IPAddress, PortNumber, Protocol, Queue, SNMP Community,
// SNMP Enabled, SNMP Index), and a job for a printer on it goes over raw TCP
// to that host and port number.
#ifndef ERROR_PRINTER_ALREADY_EXISTS
#define ERROR_PRINTER_ALREADY_EXISTS 1802L
#endif
#ifndef ERROR_UNKNOWN_PRINTPROCESSOR
#define ERROR_UNKNOWN_PRINTPROCESSOR 1798L
#endif
#ifndef ERROR_BUSY
#define ERROR_BUSY 170L
#endif
#ifndef ERROR_DUP_NAME
#define ERROR_DUP_NAME 52L
#endif
#define SERVER_ACCESS_ADMINISTER 0x00000001
#define PRINTER_CONTROL_PURGE 3
#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
#define PROTOCOL_RAWTCP_TYPE 1
#define PROTOCOL_LPR_TYPE 2

struct PRINTER_DEFAULTSA {
    LPSTR pDatatype;
    void* pDevMode;
    DWORD DesiredAccess;
};
using LPPRINTER_DEFAULTSA = PRINTER_DEFAULTSA*;

// The records of the Standard TCP/IP monitor's data channel.
struct PORT_DATA_1 {
    WCHAR sztPortName[64];
    DWORD dwVersion;
    DWORD dwProtocol;
    DWORD cbSize;
    DWORD dwReserved;
    WCHAR sztHostAddress[49];
    WCHAR sztSNMPCommunity[33];
    DWORD dwDoubleSpool;
    WCHAR sztQueue[33];
    WCHAR sztIPAddress[16];
    BYTE Reserved[540];
    DWORD dwPortNumber;
    DWORD dwSNMPEnabled;
    DWORD dwSNMPDevIndex;
};
static_assert(sizeof(PORT_DATA_1) == 964, "PORT_DATA_1 keeps the Windows layout");
struct CONFIG_INFO_DATA_1 {
    BYTE Reserved[128];
    DWORD dwVersion;
};
static_assert(sizeof(CONFIG_INFO_DATA_1) == 132, "CONFIG_INFO_DATA_1 keeps the Windows layout");

// A printer name, or ",XcvMonitor <monitor>" / ",XcvPort <port>" for the
// data channel of a monitor (SERVER_ACCESS_ADMINISTER).
RX_EXTERN_C RXAPI BOOL OpenPrinterA(LPSTR pPrinterName, HANDLE* phPrinter, LPPRINTER_DEFAULTSA pDefault);
// The data channel: "AddPort" (PORT_DATA_1), "DeletePort" (the port name),
// "GetConfigInfo" (CONFIG_INFO_DATA_1 in, PORT_DATA_1 out), "ConfigPort"
// (PORT_DATA_1) and "IPAddress" (the port's address, wide text) of the
// Standard TCP/IP monitor. *pdwStatus: 0, ERROR_ALREADY_EXISTS (183) for a
// port that exists, ERROR_BUSY for deleting a port a printer uses, ERROR_INVALID_PARAMETER, ERROR_INSUFFICIENT_BUFFER,
// ERROR_UNKNOWN_PORT, ERROR_NOT_SUPPORTED.
RX_EXTERN_C RXAPI BOOL XcvDataW(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData,
                                PBYTE pOutputData, DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus);
// Level 2: names are unique without regard to case
// (ERROR_PRINTER_ALREADY_EXISTS); the port (a monitor's port or a port text
// of RxAddPrinter), the driver and the print processor ("WinPrint" or a
// registered one) must exist. Attributes, comment and location are kept.
// Returns an open handle (PRINTER_ALL_ACCESS), null on failure.
RX_EXTERN_C RXAPI HANDLE AddPrinterA(LPSTR pName, DWORD Level, LPBYTE pPrinter);
// The same with a PRINTER_INFO_2W: names, ports and paths whatever the ANSI
// code page holds.
RX_EXTERN_C RXAPI HANDLE AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter);
// Deletes the printer of the handle (PRINTER_ACCESS_ADMINISTER), its jobs
// and its printer data.
RX_EXTERN_C RXAPI BOOL DeletePrinter(HANDLE hPrinter);
// Level 0 with PRINTER_CONTROL_PURGE drops the printer's queued jobs; level
// 2 (Command 0) sets what SetPrinterW level 2 sets.
RX_EXTERN_C RXAPI BOOL SetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
// Level 2 of the local printers (PRINTER_ENUM_LOCAL, _CONNECTIONS).
RX_EXTERN_C RXAPI BOOL EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                     LPDWORD pcbNeeded, LPDWORD pcReturned);

// ---- ports, monitors, printer lists, the default printer --------------------
#ifndef RPC_S_SERVER_UNAVAILABLE
#define RPC_S_SERVER_UNAVAILABLE 1722L
#endif
#ifndef ERROR_INVALID_SHARENAME
#define ERROR_INVALID_SHARENAME 1215L
#endif
#define PRINTER_ENUM_NAME 0x00000008
#define PRINTER_ENUM_REMOTE 0x00000010
#define PRINTER_ENUM_SHARED 0x00000020
#define PRINTER_ENUM_NETWORK 0x00000040
#define PORT_TYPE_WRITE 0x0001
#define PORT_TYPE_READ 0x0002
#define PORT_TYPE_REDIRECTED 0x0004
#define PORT_TYPE_NET_ATTACHED 0x0008

struct PRINTER_INFO_1A {
    DWORD Flags;
    LPSTR pDescription;
    LPSTR pName;
    LPSTR pComment;
};
struct PRINTER_INFO_5A {
    LPSTR pPrinterName;
    LPSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
};
struct PRINTER_INFO_5W {
    LPWSTR pPrinterName;
    LPWSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
};
struct PORT_INFO_1A {
    LPSTR pName;
};
struct PORT_INFO_1W {
    LPWSTR pName;
};
struct PORT_INFO_2A {
    LPSTR pPortName;
    LPSTR pMonitorName;
    LPSTR pDescription;
    DWORD fPortType;
    DWORD Reserved;
};
struct PORT_INFO_2W {
    LPWSTR pPortName;
    LPWSTR pMonitorName;
    LPWSTR pDescription;
    DWORD fPortType;
    DWORD Reserved;
};
struct MONITOR_INFO_1W {
    LPWSTR pName;
};
struct MONITOR_INFO_2W {
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDLLName;
};

// Levels 1, 2 and 5. Flags: PRINTER_ENUM_LOCAL (and _CONNECTIONS, which
// lists the same local printers) the printers of this store;
// PRINTER_ENUM_DEFAULT the user's default printer alone; PRINTER_ENUM_SHARED
// keeps the shared ones only; PRINTER_ENUM_NAME with Name "\\server" the
// printers of that print server (a state-root setting, see the print
// servers below), PRINTER_ENUM_NETWORK nothing (no browse list).
RX_EXTERN_C RXAPI BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                     LPDWORD pcbNeeded, LPDWORD pcReturned);
// The narrow form of DocumentPropertiesW. The narrow printer records of
// this spooler carry the printer's DEVMODE as it is stored (the wide
// record), so the settings buffers here are those records too.
RX_EXTERN_C RXAPI LONG DocumentPropertiesA(HWND hWnd, HANDLE hPrinter, LPSTR pDeviceName, void* pDevModeOutput,
                                           void* pDevModeInput, DWORD fMode);
// Level 2 in narrow text (pDevMode: the stored DEVMODE bytes as they are).
RX_EXTERN_C RXAPI BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Levels 1 and 2: the ports of every monitor. Ports of "Standard TCP/IP
// Port" are its registry keys; "Local Port" has LPT1: to LPT3:, COM1:,
// COM2: and FILE: in a fresh store, and the file, device and UNC ports
// added through its data channel; "Dynamic Print Monitor" the USB ports
// (from Windows 2000 on one for every USB printer attached now, as Plug and
// Play enumerates it; on Windows 98 and Me the ports the configuration
// manager's re-enumeration stored);
// "Internet Port" the http:// and https:// ports made with their printers.
RX_EXTERN_C RXAPI BOOL EnumPortsA(LPSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                                  LPDWORD pcReturned);
RX_EXTERN_C RXAPI BOOL EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                                  LPDWORD pcReturned);
RX_EXTERN_C RXAPI BOOL EnumMonitorsW(LPWSTR pName, DWORD Level, LPBYTE pMonitors, DWORD cbBuf, LPDWORD pcbNeeded,
                                     LPDWORD pcReturned);
// The monitor's own dialog for a new port, owned by hWnd: the "LPR Port"
// monitor's (server 101, queue 102; the port "<server>:<queue>") and the
// "Local Port" monitor's (port name 202), shown by their system libraries
// lprmon.dll and localui.dll (platform/system/src/monui.cpp, which says how
// a program that fills it in and a person get it); the port is made on OK,
// a cancel answers ERROR_CANCELLED. Any other monitor answers
// ERROR_NOT_SUPPORTED (it makes its ports through its data channel or with
// the printer); a monitor that is not installed ERROR_UNKNOWN_PRINT_MONITOR.
// "LPR Port" is installed where the state root's system.ini says
// [System] TcpIpPrinting=1 (Windows' optional TCP/IP printing), or with
// AddMonitorA; its ports are listed with that monitor, it keeps each one's
// server and queue under HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Control\Print\Monitors\LPR Port\Ports\<port>"
// ("Server Name", "Printer Name"), and a job for a printer on one goes to
// that server's LPD (TCP port 515) and queue; its data channel
// (",XcvMonitor LPR Port") takes "AddPort" (the server and the queue, two
// wide texts with their terminators) and "DeletePort".
RX_EXTERN_C RXAPI BOOL AddPortA(LPSTR pName, HWND hWnd, LPSTR pMonitorName);
// Deletes a port of any monitor; a port that a printer uses is refused with
// ERROR_BUSY, an unknown one with ERROR_UNKNOWN_PORT.
RX_EXTERN_C RXAPI BOOL DeletePortA(LPSTR pName, HWND hWnd, LPSTR pPortName);
// The user's default printer, kept under HKEY_CURRENT_USER
// "Software\Microsoft\Windows NT\CurrentVersion\Windows" "Device"
// ("<printer>,winspool,<port>"). Get: sizes in characters with the
// terminator; none gives ERROR_FILE_NOT_FOUND, a short buffer
// ERROR_INSUFFICIENT_BUFFER with the size needed. Set: the printer must
// exist (a null name keeps the current default when it still exists).
RX_EXTERN_C RXAPI BOOL GetDefaultPrinterA(LPSTR pszBuffer, LPDWORD pcchBuffer);
RX_EXTERN_C RXAPI BOOL GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer);
RX_EXTERN_C RXAPI BOOL SetDefaultPrinterA(LPCSTR pszPrinter);
RX_EXTERN_C RXAPI BOOL SetDefaultPrinterW(LPCWSTR pszPrinter);
// A connection is a "\\server\share" name; this store keeps none of its
// own, so the call answers ERROR_INVALID_PRINTER_NAME for every name.
RX_EXTERN_C RXAPI BOOL DeletePrinterConnectionA(LPSTR pName);

// A port of the USB monitor ("Dynamic Print Monitor") leading to a device
// file (platform call, for the USB device view of platform/setupapi): made,
// or its device file replaced. A job for a USB port is written into the
// device file; when the printer has left (no device file), the job fails
// with ERROR_DEV_NOT_EXIST and nothing is written.
RX_EXTERN_C RXAPI BOOL RxSetUsbPort(LPCWSTR portName, LPCWSTR deviceFile);

// The state of the spooler service (platform call, for the service control
// manager of platform/svc): SERVICE_RUNNING (4) or SERVICE_STOPPED (1), kept
// in the store, so that every process sees it. While it is stopped the
// spooler calls that open printers or list or change the store fail with
// RPC_S_SERVER_UNAVAILABLE.
RX_EXTERN_C RXAPI DWORD RxGetSpoolerState();
RX_EXTERN_C RXAPI BOOL RxSetSpoolerState(DWORD state);

// ---- platform calls (not Windows): every person's printing preferences ----
// What an administrator's tools reach in each person's profile on Windows:
// the printing preferences (level-9 DEVMODEs) that the spooler keeps per
// person for a printer, so that a settings export and import keep
// everyone's, not only those of the person who runs them.
// RxEnumUserDevmodesW packs one RXUSERDEVMODEW per person who has printing
// preferences for the printer (the user name as the spooler keeps it, which
// compares without regard to case), as EnumPrinters packs its records.
// RxSetUserDevmodeW sets the named person's (a null pDevMode removes them),
// converting a DEVMODE of another version of the driver as SetPrinter level
// 9 does. Both need a handle opened with PRINTER_ACCESS_ADMINISTER
// (ERROR_ACCESS_DENIED otherwise).
struct RXUSERDEVMODEW {
    LPWSTR pUserName;
    LPDEVMODEW pDevMode;
};
RX_EXTERN_C RXAPI BOOL RxEnumUserDevmodesW(HANDLE hPrinter, LPBYTE pBuf, DWORD cbBuf, LPDWORD pcbNeeded,
                                           LPDWORD pcReturned);
RX_EXTERN_C RXAPI BOOL RxSetUserDevmodeW(HANDLE hPrinter, LPCWSTR pUserName, const DEVMODEW* pDevMode);

// ---- platform calls (not Windows): setting up the store -------------------
// RxAddPrinter: a printer that did not exist gets DrvPrinterEvent
// PRINTER_EVENT_INITIALIZE from its driver's configuration file.
// Adds a driver: its name and the file names (in the driver directory) of
// the graphics library, data file and printer-interface library.
RXAPI BOOL RxAddPrinterDriver(LPCWSTR name, LPCWSTR driverFile, LPCWSTR dataFile, LPCWSTR configFile);
// NT 4.0 kernel-mode drivers ("Windows NT x86" version 2, DRIVER_INFO_2W
// cVersion 2): the files lie in the version-2 folder
// "C:\WINDOWS\system32\spool\drivers\w32x86\2". The record names, for each
// kernel renderer image the graphics image may load, the companion library
// that runs that renderer's output in user mode (bare file names).
#ifndef ERROR_NOT_FOUND
#define ERROR_NOT_FOUND 1168L
#endif
struct RXCOMPANIONW {
    LPCWSTR pRendererImage;
    LPCWSTR pCompanion;
};
RXAPI BOOL RxAddPrinterDriverNt4(LPCWSTR name, LPCWSTR driverFile, LPCWSTR dataFile, LPCWSTR configFile,
                                 const RXCOMPANIONW* companions, DWORD count);
// A version-2 driver added with AddPrinterDriver(Ex) (an INF installation)
// takes its companion table from its INI file, the driver file's name with
// the extension "INI" among its files: each key of section [UMPD Module]
// that names a renderer image of the driver's files, with its value, the
// companion, another of its files ("RUVA5G1.DLL=RUVA5F1.DLL"). Deleting the
// driver drops its table.
// The companion the printer's driver names for a renderer image; FALSE with
// ERROR_NOT_FOUND when it names none, ERROR_INSUFFICIENT_BUFFER when cch is
// too small.
RXAPI BOOL RxGetDriverCompanion(HANDLE hPrinter, LPCWSTR rendererImage, LPWSTR companion, DWORD cch);
// The companion route of a printer handle (the graphics engine sets it up
// for a kernel-mode driver once it knows which renderer image the graphics
// image loaded): the companion is loaded from the driver's folder, and from
// then on the handle's driver output goes through it:
//   the job's first WritePrinter  -> _DrvSplStartDoc(handle, job id, null)
//   every WritePrinter            -> _DrvSplWritePrinter (its count written)
//   StartPagePrinter/EndPagePrinter -> _DrvSplStartPage/_DrvSplEndPage
//   EndDocPrinter                 -> _DrvSplEndDoc and _DrvSplClose
//   AbortPrinter                  -> _DrvSplAbort and _DrvSplClose
// Calls that the companion itself makes while it runs act on the job
// directly. ClosePrinter unloads it. FALSE (ERROR_NOT_FOUND) when the driver
// names no companion for the image, ERROR_MOD_NOT_FOUND or
// ERROR_PROC_NOT_FOUND when it cannot be loaded.
RXAPI BOOL RxRouteThroughCompanion(HANDLE hPrinter, LPCWSTR rendererImage);
// Adds (or replaces) a printer on a driver and a port ("/path/file",
// "C:\\out\\job.prn" or "host:port"). pDevMode may be null.
RXAPI BOOL RxAddPrinter(LPCWSTR printerName, LPCWSTR driverName, LPCWSTR portName, const DEVMODEW* pDevMode);
RXAPI BOOL RxDeletePrinter(LPCWSTR printerName);
// The port an installed printer prints to, as level 2 of GetPrinterW gives
// it: FALSE with ERROR_INVALID_PRINTER_NAME for no such printer and
// ERROR_INSUFFICIENT_BUFFER when cchPort cannot hold it and its end.
RXAPI BOOL RxGetPrinterPortW(LPCWSTR printerName, LPWSTR port, DWORD cchPort);
// Where the last finished job of a printer went, and its size (tests and the
// print command report it). Returns FALSE when no job finished yet.
RXAPI BOOL RxGetLastDelivery(LPCWSTR printerName, LPWSTR target, DWORD cchTarget, ULONGLONG* bytes);
// The spooler's store (spooler.db) is opened again at the next spooler
// call, as at the first: one found damaged or removed since it was opened
// is met then (set aside, replaced by an empty one and noted,
// rx::sql::DamagesMet). Nothing is done while a transaction or a job of
// this process is under way on it.
RXAPI void RxSpoolerOpenStoreAgain();
// The outcome of one job of a printer, by its id: its status (JOB_STATUS_*;
// JOB_STATUS_PRINTED once delivered whole, JOB_STATUS_ERROR when delivery
// failed), its size in bytes and its delivery target (the file path or
// "host:port" it was started with). *cchNeeded gets the target's length with
// its closing zero, so that a target of any length can be fetched; a
// smaller buffer fails with ERROR_INSUFFICIENT_BUFFER. Unknown job:
// ERROR_INVALID_PARAMETER.
RXAPI BOOL RxGetJobResult(LPCWSTR printerName, DWORD jobId, DWORD* status, ULONGLONG* bytes, LPWSTR target,
                          DWORD cchTarget, DWORD* cchNeeded);
// Where a job met the error that failed it, so that a person can be told
// which disk to make room on: its spool file, in the state root's spooler
// folder (RX_JOB_PLACE_SPOOL), or the file it was delivered to, its output
// file or its port's file or device (RX_JOB_PLACE_TARGET).
#define RX_JOB_PLACE_SPOOL 1
#define RX_JOB_PLACE_TARGET 2
// The failure of a job of this process, by its printer and id (0: the last
// job that could not be started): *error the Windows error it failed with,
// *place one of RX_JOB_PLACE_*, and path the file that could not be written
// (the spool file, or the spool folder for a job that could not start; the
// target file, not the temporary beside it). *cchNeeded gets the path's
// length with its closing zero; a smaller buffer fails with
// ERROR_INSUFFICIENT_BUFFER. A job that did not fail at a file of this
// process (or one of the many before the last few): ERROR_NOT_FOUND.
RXAPI BOOL RxGetJobFailure(LPCWSTR printerName, DWORD jobId, DWORD* error, DWORD* place, LPWSTR path, DWORD cchPath,
                           DWORD* cchNeeded);
// Ends the jobs this process has under way, for a process that stops
// before their end (a print told to stop by a signal): each spool file goes
// and each row is finished as deleted, so that nothing of them is left for
// the next start to clear. The calls of the jobs' handles fail afterwards.
// Called from a thread of its own while another may still be in a job.
RXAPI BOOL RxEndOwnJobs();
// The output file of a document started without one (Windows' StartDocDlgW,
// which GDI's StartDoc asks): a printer on "FILE:" (that the state root's
// spooler.ini does not lead to a file) asks the person for the file's name
// in the Local Port monitor's "Print to File" dialog ("localui.dll"). TRUE
// with the name in file, or with an empty name when the printer asks for
// none (another port); FALSE with ERROR_CANCELLED when no name was given
// (cancelled, or nobody to ask). A job to "FILE:" without a file fails at
// StartDocPrinterW with ERROR_INVALID_NAME.
RXAPI BOOL RxStartDocDialog(HANDLE hPrinter, LPCWSTR docName, LPWSTR file, DWORD cchFile);
