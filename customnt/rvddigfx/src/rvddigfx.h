// Internal interfaces of the graphics library's DDI layer.
#pragma once

#include "rx/winddi.h"
#include "settings/devmode.h"
#include "vqcmn/frontpdev.h"

// DrvEnablePDEV.
DHPDEV FrontEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                       ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                       HANDLE hDriver);

// The renderer binding: a seam of the DDI layer that each build of the
// graphics library supplies, called with the bindings locked (vLockBindings,
// vqcmn/runtime.h). The 2000/XP library (binding.cpp) loads RUVA5G2.DLL or
// RUVAXG2.DLL from the printer driver's folder (GetPrinterDriverW) as a kept
// library; the NT 4.0 image (nt4/frontend) loads RUVA5G1.DLL or RUVAXG1.DLL as
// kernel images from the folder of the printer's data file
// (pLoadRendererNt4). Either way the bound renderer's entries stand in the
// binding record of vqcmn/binding.h, which the forwarding reads.
//
// Binds the renderer the DEVMODE's PDL byte chooses (one use), enables its
// PDEV with the settings image and sets up the front's record in it
// (vInitFrontPdev); null, and no use counted, when any step fails.
DHPDEV pLoadRenderer(DRVDEVMODE* pJob, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                     ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                     HANDLE hDriver);
// Forwards DrvDisablePDEV to the renderer of the kind and releases one use;
// the last lets go of the renderer.
void vReleaseRenderer(BOOL bPcl5, DHPDEV dhpdev);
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
