// The renderer framework shared by the PCL 5e and the PCL XL renderer
// (library rxrenderfw): the driver-file and INI queries on the one renderer
// INI file beside the graphics library, the allocation chain a device
// record and its blocks live in, and the small helpers both renderers call.
// It needs nothing of either renderer's device record. The TrueType reader
// is renderfw/ttreader.h.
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

// The intersection of two rectangles; FALSE (and an empty rectangle) when
// they do not overlap or an argument is missing.
BOOL sub_IntersectRect(RECTL* prclOut, const RECTL* pa, const RECTL* pb);
// TRUE when the foreground mix reads the destination (anything but
// R2_COPYPEN and R2_NOTCOPYPEN).
BOOL MixUseDestination(MIX mix);

// The length of (a, b), exact for every 32-bit pair (held at 0x7FFFFFFF).
LONG iHipot(LONG a, LONG b);
// b / a x 10000 in the precision the size of b allows (0 when either is 0).
LONG gradient10000(LONG a, LONG b);
// The quadrant (1 to 4) of a point, counterclockwise from the positive x axis.
LONG compute_CoordArea(LONG x, LONG y);
// The angle of the direction (x, y) of device space (y down) in tenths of a
// degree, 0 to 3599, counterclockwise.
LONG grad_to_theta10(LONG x, LONG y);

// The code page of a string: 42 (symbol) for private-use characters
// 0xF000 to 0xF0FF, else the string's, else the system's.
DWORD HVGetCodePage(STROBJ* pstro);

// The gray level (0 black, 255 white) of a colour after the front's colour
// mapping (none without a callback): 30 % red, 59 % green, 11 % blue.
struct FRONTPDEV;
using PFN_RENDERMAPCOLORS = BOOL (*)(FRONTPDEV*, ULONG* pulColors, ULONG cColors, ULONG_PTR ulIgnored);
INT GrayScaleEX(BYTE r, BYTE g, BYTE b, PFN_RENDERMAPCOLORS pfnMap, FRONTPDEV* pfp);

// The colour information both renderers report in GDIINFO.
extern const COLORINFO kRendererColorInfo;

// ---- DDI entry of a renderer ----------------------------------------------------------------

// DrvQueryDriverInfo: user mode only, answered with 1.
BOOL HV_DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded);
// DrvEnableDriver: hands out the renderer's table (version 0x20000).
BOOL HV_DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded, const DRVFN* pTable, ULONG cTable);
// DrvDrawEscape: QUERYESCSUPPORT for itself only.
ULONG HV_DrvDrawEscape(SURFOBJ* pso, ULONG iEsc, CLIPOBJ* pco, RECTL* prcl, ULONG cjIn, PVOID pvIn);
