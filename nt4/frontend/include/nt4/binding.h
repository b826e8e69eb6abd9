// The renderer binding of the NT 4.0 graphics image (pLoadRendererNt4 and
// its release in vFwdDisablePDEV).
#pragma once

#include "rx/winddi.h"
#include "settings/devmode.h"
#include "vqcmn/frontpdev.h"

namespace rx::nt4 {

// The DDI indices taken from a renderer, in this order; 63 and 64 are its two
// private entries.
inline constexpr ULONG kRendererIndicesNt4[] = {0,  7,  1,  2,  3,  4,  35, 34, 33, 32, 57, 58, 24, 25,
                                                19, 18, 20, 14, 15, 16, 23, 37, 12, 13, 63, 64, 17, 31};

// What the front end does around the renderer's DrvEnablePDEV: build the
// settings image handed to it in place of the DEVMODE, and set up its own
// record in the renderer's PDEV (false: the PDEV is given up).
struct FRONTBINDINGNT4 {
    void (*buildImage)(const DRVDEVMODE* pdm, RENDERDEVMODE* pImage, BOOL bPcl5);
    BOOL (*initFront)(DRVDEVMODE* pdm, const RENDERDEVMODE* pImage, DHPDEV dhpdev, BOOL bPcl5);
};

// Binds the renderer that the DEVMODE's PDL byte (offset 1410) chooses: 1
// RUVA5G1.DLL, else RUVAXG1.DLL, from the folder of the device's printer
// data file (EngGetPrinterDataFileName of hdev). The first PDEV of a
// renderer loads it and calls its DrvEnableDriver (engine version 0x20000);
// every PDEV counts one use. Null when the image cannot be loaded, has no
// "DrvEnableDriver", the folder and file name do not fit 260 characters, the
// renderer refuses the PDEV or the front's set-up fails: then no use is
// counted and an image no PDEV uses is unloaded.
DHPDEV pLoadRendererNt4(DRVDEVMODE* pdm, const FRONTBINDINGNT4& front, LPWSTR pwszLogAddress, ULONG cPat,
                        HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                        LPWSTR pwszDeviceName, HANDLE hDriver);
// Forwards DrvDisablePDEV and releases one use; the last unloads the image.
void vFwdDisablePDEVNt4(BOOL bPcl5, DHPDEV dhpdev);
// A bound renderer's entry by DDI index (null when not bound or absent).
PFN pfnRendererEntryNt4(BOOL bPcl5, ULONG index);
USHORT usRendererLoadsNt4(BOOL bPcl5);
// The bound renderer's DrvEnableDriver answer (null when not bound).
const DRVENABLEDATA* pRendererEnableDataNt4(BOOL bPcl5);

}  // namespace rx::nt4
