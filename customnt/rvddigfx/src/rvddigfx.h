// Internal interfaces of the graphics library's DDI layer.
#pragma once

#include "rx/winddi.h"
#include "settings/devmode.h"
#include "vqcmn/frontpdev.h"

// DrvEnablePDEV and the renderer binding.
DHPDEV FrontEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                       ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                       HANDLE hDriver);
DHPDEV pLoadRenderer(DRVDEVMODE* pJob, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                     ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                     HANDLE hDriver);
BOOL vInitFrontPdev(DRVDEVMODE* pJob, const RENDERDEVMODE* pImage, DHPDEV dhpdev, BOOL bPcl5);
void vSetDefaultFonts(DHPDEV dhpdev, DEVINFO* pdi);
HSURF FrontDrvEnableSurface(DHPDEV dhpdev);
BOOL bFwdResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
void vFwdDisablePDEV(DHPDEV dhpdev);
BOOL bCarryOverJob(FRONTPDEV* pOld, FRONTPDEV* pNew);
// Debug output "<file> (<line>): <text> failed.\n".
void vDebugFailed(int iLine, const char* pszWhat);

// The DDI table handed to GDI (26 entries).
extern const DRVFN g_FrontDrvFn[26];
