// RXKGFX.DLL: a small NT 4.0 kernel graphics image for the engine's kernel
// role. Like RUVA6G1 it has no entry routine and wants engine version
// 0x20000; its table holds the entries it needs and, to show that the engine
// ignores it, a DrvGradientFill. It binds its renderer image RXKREND.DLL
// from the folder of the printer's data file with EngLoadImage, counted over
// all PDEVs. Everything it prints goes through the renderer as spool
// records. The tests read what it saw through RxkState().
#include <cstring>
#include <memory>
#include <string>

#include "kernelrole.h"

namespace {

RxkGfxState g_state;

struct Renderer {
    int count = 0;
    HANDLE image = nullptr;
    PFN_RxkRecord record = nullptr;
} g_renderer;

struct PDEV {
    HDEV hdev = nullptr;
    HANDLE hPrinter = nullptr;
    HSURF hsurf = nullptr;
    HPALETTE hpal = nullptr;
    LONG cx = 850, cy = 1100;
    int pages = 0;
};

PDEV* P(DHPDEV d) { return static_cast<PDEV*>(d); }

void Record(PDEV* p, BYTE type, const std::string& payload) {
    if (g_renderer.record) g_renderer.record(p->hPrinter, type, payload.data(), static_cast<DWORD>(payload.size()));
}

bool BindRenderer(HDEV hdev) {
    if (g_renderer.count == 0) {
        LPWSTR data = EngGetPrinterDataFileName(hdev);
        LPWSTR driver = EngGetDriverName(hdev);
        if (!data || !driver) return false;
        g_state.dataFile = data;
        g_state.driverName = driver;
        std::u16string path(data);
        path = path.substr(0, path.rfind(u'\\') + 1) + u"RXKREND.DLL";
        g_renderer.image = EngLoadImage(path.data());
        if (!g_renderer.image) return false;
        char name[] = "RxkRecord";
        g_renderer.record = reinterpret_cast<PFN_RxkRecord>(EngFindImageProcAddress(g_renderer.image, name));
        if (!g_renderer.record) {
            EngUnloadImage(g_renderer.image);
            g_renderer.image = nullptr;
            return false;
        }
    }
    ++g_renderer.count;
    return true;
}

DHPDEV EnablePDEV(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi,
                  HDEV hdev, LPWSTR, HANDLE hDriver) {
    if (cjCaps < sizeof(GDIINFO) || cjDevInfo < sizeof(DEVINFO) || !BindRenderer(hdev)) return nullptr;
    auto p = std::make_unique<PDEV>();
    p->hdev = hdev;
    p->hPrinter = hDriver;
    GDIINFO gi{};
    gi.ulVersion = 0x3500;
    gi.ulTechnology = DT_RASPRINTER;
    gi.ulHorzSize = 216;
    gi.ulVertSize = 279;
    gi.ulHorzRes = static_cast<ULONG>(p->cx);
    gi.ulVertRes = static_cast<ULONG>(p->cy);
    gi.cBitsPixel = 24;
    gi.cPlanes = 1;
    gi.ulNumColors = 0xFFFFFFFFu;
    gi.ulLogPixelsX = gi.ulLogPixelsY = 100;
    gi.ulAspectX = gi.ulAspectY = 100;
    gi.ulAspectXY = 141;
    gi.xStyleStep = gi.yStyleStep = 1;
    gi.denStyleStep = 2;
    gi.szlPhysSize = SIZEL{p->cx, p->cy};
    gi.ulDevicePelsDPI = 100;
    std::memcpy(pdevcaps, &gi, sizeof gi);
    DEVINFO di{};
    di.flGraphicsCaps = GCAPS_BEZIERS | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL;
    di.iDitherFormat = BMF_24BPP;
    p->hpal = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    di.hpalDefault = p->hpal;
    std::memcpy(pdi, &di, sizeof di);
    return p.release();
}

void CompletePDEV(DHPDEV d, HDEV hdev) { P(d)->hdev = hdev; }

void DisablePDEV(DHPDEV d) {
    std::unique_ptr<PDEV> p(P(d));
    if (p->hpal) EngDeletePalette(p->hpal);
    if (--g_renderer.count == 0) {
        EngUnloadImage(g_renderer.image);
        g_renderer = Renderer{};
    }
}

HSURF EnableSurface(DHPDEV d) {
    PDEV* p = P(d);
    HBITMAP hbm = EngCreateBitmap(SIZEL{p->cx, p->cy}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    if (!hbm) return nullptr;
    p->hsurf = reinterpret_cast<HSURF>(hbm);
    // Gradients are hooked, but NT 4.0's engine never calls the entry.
    if (!EngAssociateSurface(p->hsurf, p->hdev, HOOK_GRADIENTFILL)) return nullptr;
    return p->hsurf;
}

void DisableSurface(DHPDEV d) {
    PDEV* p = P(d);
    if (p->hsurf) EngDeleteSurface(p->hsurf);
    p->hsurf = nullptr;
}

BOOL StartDoc(SURFOBJ* so, LPWSTR, DWORD) {
    PDEV* p = P(so->dhpdev);
    SPOOLREC_OPEN open{};
    open.hdr = {SR_OPEN, sizeof(SPOOLREC_OPEN), 0};
    open.wMode = DESPOOL_PASSTHROUGH;
    open.cbBuffer = 4096;
    Record(p, SR_OPEN, std::string(reinterpret_cast<const char*>(&open) + sizeof(SPOOLREC), sizeof open - sizeof(SPOOLREC)));
    return TRUE;
}

BOOL StartPage(SURFOBJ*) { return TRUE; }

BOOL SendPage(SURFOBJ* so) {
    PDEV* p = P(so->dhpdev);
    Record(p, SR_DATA, "PAGE " + std::to_string(++p->pages) + "\n");
    return TRUE;
}

BOOL EndDoc(SURFOBJ* so, FLONG) {
    PDEV* p = P(so->dhpdev);
    Record(p, SR_DATA, "END\n");
    Record(p, SR_CLOSE, "");
    return TRUE;
}

// The private escapes the NT 4.0 printer-interface library sends: those of
// the graphics library (the job context and job data come back zeroed), and
// the renderer kind and settings image of the host flag.
ULONG Escape(SURFOBJ*, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    g_state.escapes.push_back({iEsc, cjIn, cjOut});
    switch (iEsc) {
    case 0x7FFF0001:
        if (!pvOut || cjOut < 4) return 0;
        std::memcpy(pvOut, &g_state.rendererKind, 4);
        return 1;
    case 0x7FFFFFF7:
        if (!g_state.answerSettings || !pvOut || cjOut < 488) return 0;
        std::memset(pvOut, 0, 488);
        return 488;
    case 0x7FFFFFF6:
        if (!pvIn || cjIn < 488) return 0;
        g_state.hostFlag = static_cast<const BYTE*>(pvIn)[178];
        g_state.hostFlagValid = static_cast<const BYTE*>(pvIn)[179];
        return 1;
    default:
        // The graphics library's other private escapes are taken as done.
        if ((iEsc & 0xFFFF0000u) != 0x6FFF0000u) return 0;
        if (pvOut) std::memset(pvOut, 0, cjOut);
        return cjOut ? cjOut : 1;
    }
}

BOOL GradientFill(SURFOBJ*, CLIPOBJ*, XLATEOBJ*, TRIVERTEX*, ULONG, PVOID, ULONG, RECTL*, POINTL*, ULONG) {
    ++g_state.gradientCalls;
    return TRUE;
}

#define ENTRY(index, fn) {index, reinterpret_cast<PFN>(fn)}
DRVFN g_table[] = {
    ENTRY(INDEX_DrvEnablePDEV, EnablePDEV),     ENTRY(INDEX_DrvCompletePDEV, CompletePDEV),
    ENTRY(INDEX_DrvDisablePDEV, DisablePDEV),   ENTRY(INDEX_DrvEnableSurface, EnableSurface),
    ENTRY(INDEX_DrvDisableSurface, DisableSurface), ENTRY(INDEX_DrvStartDoc, StartDoc),
    ENTRY(INDEX_DrvEndDoc, EndDoc),             ENTRY(INDEX_DrvStartPage, StartPage),
    ENTRY(INDEX_DrvSendPage, SendPage),         ENTRY(INDEX_DrvGradientFill, GradientFill),
    ENTRY(INDEX_DrvEscape, Escape),
};

}  // namespace

RX_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    g_state.engineVersion = iEngineVersion;
    if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < sizeof(DRVENABLEDATA)) {
        EngSetLastError(ERROR_BAD_DRIVER_LEVEL);
        return FALSE;
    }
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    pded->c = sizeof g_table / sizeof g_table[0];
    pded->pdrvfn = g_table;
    return TRUE;
}

RX_EXPORT RxkGfxState* RxkState() { return &g_state; }
