// The renderer framework shared by the PCL 5e and the PCL XL renderer
// (library rxrenderfw): the driver-file and INI queries on the one renderer
// INI file beside the graphics library, and the allocation chain a device
// record and its blocks live in. It needs nothing of either renderer's
// device record.
#pragma once

#include "rx/winddi.h"
#include "rx/wintypes.h"

// =====================================================================================
// Driver-file and INI queries
// =====================================================================================

// Query types of HV_GetPrinterInfo.
#define PI_DRIVERNAME 1
#define PI_MODELID 2
#define PI_DRIVERDIR 3
#define PI_ININAME 4
#define PI_INIPATH 5
#define PI_GFXNAME 6
#define PI_GFXPATH 7
#define PI_CONFIGNAME 8
#define PI_CONFIGPATH 9
#define PI_UMPDNAME 10
#define PI_UMPDPATH 11
#define PI_FMRCNAME 12
#define PI_FMRCPATH 13
#define PI_WIN9XNAME 14
#define PI_WIN9XPATH 15
#define PI_DATANAME 16
#define PI_DATAPATH 17
// Result codes.
#define PIR_OK 0
#define PIR_MISSINGARG 1
#define PIR_BADTYPE 2
#define PIR_SMALLBUFFER 3
#define PIR_NOTFOUND 4
#define PIR_FAILED 5

DWORD HV_GetPrinterInfo(HANDLE hPrinter, PVOID pBuffer, DWORD cbBuffer, DWORD dwType);
void HV_GETPRIVATEPROFILESTRING(LPCWSTR pSection, LPCWSTR pKey, LPCWSTR pDefault, LPWSTR pBuffer, DWORD cch,
                                LPCWSTR pIniPath);
INT HV_GETPRIVATEPROFILEINT(LPCWSTR pSection, LPCWSTR pKey, INT iDefault, LPCWSTR pIniPath);
LPCWSTR HV_CreateProfilePath(LPCWSTR pPath, LPWSTR pScratch);

// =====================================================================================
// Allocation chain
// =====================================================================================

// Every block is one movable global allocation, locked for its lifetime;
// destroying the chain frees every block still in it.
PVOID HEAPCREATE();
PVOID HEAPALLOC(PVOID pHead, DWORD cb);
void HEAPFREE(PVOID pHead, PVOID pBlock);
void HEAPDESTROY(PVOID pHead);

// =====================================================================================
// Small helpers both renderers call
// =====================================================================================

// Exchanges the x and y members of a GDIINFO for a landscape page.
void AdjustForLandScape(GDIINFO* pgi);

// The colour information both renderers report in GDIINFO.
extern const COLORINFO kRendererColorInfo;

// ---- DDI entry of a renderer ----------------------------------------------------------------

// DrvQueryDriverInfo: user mode only, answered with 1.
BOOL HV_DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded);
// DrvEnableDriver: hands out the renderer's table (version 0x20000).
BOOL HV_DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded, const DRVFN* pTable, ULONG cTable);
// DrvDrawEscape: QUERYESCSUPPORT for itself only.
ULONG HV_DrvDrawEscape(SURFOBJ* pso, ULONG iEsc, CLIPOBJ* pco, RECTL* prcl, ULONG cjIn, PVOID pvIn);
