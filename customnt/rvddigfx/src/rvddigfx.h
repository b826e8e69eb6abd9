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
// 26 entries; the NT 4.0 graphics image offers 24: its engine draws gradients
// and ROP stretches itself.
#if defined(RX_NT4_KERNEL)
#define FRONT_DDI_ENTRIES 24
#else
#define FRONT_DDI_ENTRIES 26
#endif
extern const DRVFN g_FrontDrvFn[FRONT_DDI_ENTRIES];
