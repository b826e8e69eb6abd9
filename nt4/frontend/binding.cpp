// The NT 4.0 graphics image's renderer binding: the kernel renderer images
// RUVA5G1.DLL (PCL 5e) and RUVAXG1.DLL (PCL XL) loaded with EngLoadImage from
// the folder of the printer's data file, one load per renderer for all
// PDEVs, released when the last PDEV that uses it is disabled.
#include <cstring>

#include "nt4/binding.h"
#include "nt4/frontnt4.h"
#include "nt4/krt.h"
#include "rx/winddi.h"

namespace rx::nt4 {

namespace {

constexpr std::size_t kPathChars = 260;
constexpr std::size_t kPdlByte = 1410;  // of the DEVMODE: 1 PCL 5e, else PCL XL

struct RendererNt4 {
    USHORT cLoad = 0;
    HANDLE hImage = nullptr;
    DRVENABLEDATA ded{};
    PFN apfn[sizeof kRendererIndicesNt4 / sizeof kRendererIndicesNt4[0]] = {};
};
RendererNt4 g_renderers[2];  // PCL XL, PCL 5e

RendererNt4& Renderer(BOOL bPcl5) { return g_renderers[bPcl5 ? 1 : 0]; }

PFN FindEntry(const DRVENABLEDATA& ded, ULONG index) {
    for (ULONG i = 0; ded.pdrvfn && i < ded.c; ++i)
        if (ded.pdrvfn[i].iFunc == index) return ded.pdrvfn[i].pfn;
    return nullptr;
}

// The renderer's file in the folder of the printer's data file; false when
// the two do not fit the path buffer.
bool RendererPath(HDEV hdev, BOOL bPcl5, WCHAR (&path)[kPathChars]) {
    const WCHAR* data = EngGetPrinterDataFileName(hdev);
    if (!data) return false;
    std::size_t n = krt::wcslen(data);
    if (n >= kPathChars) return false;
    krt::wcscpy(path, data);
    // The last backslash (the first character is not examined) ends the folder.
    for (std::size_t i = n; i > 1; --i)
        if (path[i - 1] == u'\\') {
            path[i] = 0;
            break;
        }
    const WCHAR* file = bPcl5 ? u"RUVA5G1.DLL" : u"RUVAXG1.DLL";
    if (krt::wcslen(path) + krt::wcslen(file) >= kPathChars) return false;
    krt::wcscat(path, file);
    return true;
}

void Unload(RendererNt4& r) {
    if (r.hImage) EngUnloadImage(r.hImage);
    r = RendererNt4{};
}

// Loads the image when no PDEV uses it yet and counts one use.
bool Bind(BOOL bPcl5, HDEV hdev) {
    RendererNt4& r = Renderer(bPcl5);
    if (r.cLoad == 0) {
        WCHAR path[kPathChars] = {};
        if (!RendererPath(hdev, bPcl5, path)) return false;
        r.hImage = EngLoadImage(path);
        if (!r.hImage) return false;
        char name[] = "DrvEnableDriver";
        auto enable = reinterpret_cast<PFN_DrvEnableDriver>(EngFindImageProcAddress(r.hImage, name));
        if (!enable) {
            Unload(r);
            return false;
        }
        enable(DDI_DRIVER_VERSION_NT4, sizeof(DRVENABLEDATA), &r.ded);  // its answer is not examined
    }
    ++r.cLoad;
    for (std::size_t i = 0; i < sizeof kRendererIndicesNt4 / sizeof kRendererIndicesNt4[0]; ++i)
        r.apfn[i] = FindEntry(r.ded, kRendererIndicesNt4[i]);
    return true;
}

void Unbind(BOOL bPcl5) {
    RendererNt4& r = Renderer(bPcl5);
    if (r.cLoad == 0) return;
    if (--r.cLoad == 0) Unload(r);
}

}  // namespace

PFN pfnRendererEntryNt4(BOOL bPcl5, ULONG index) {
    const RendererNt4& r = Renderer(bPcl5);
    for (std::size_t i = 0; i < sizeof kRendererIndicesNt4 / sizeof kRendererIndicesNt4[0]; ++i)
        if (kRendererIndicesNt4[i] == index) return r.apfn[i];
    return nullptr;
}

USHORT usRendererLoadsNt4(BOOL bPcl5) { return Renderer(bPcl5).cLoad; }

const DRVENABLEDATA* pRendererEnableDataNt4(BOOL bPcl5) {
    const RendererNt4& r = Renderer(bPcl5);
    return r.cLoad ? &r.ded : nullptr;
}

DHPDEV pLoadRendererNt4(DRVDEVMODE* pdm, const FRONTBINDINGNT4& front, LPWSTR pwszLogAddress, ULONG cPat,
                        HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                        LPWSTR pwszDeviceName, HANDLE hDriver) {
    if (!pdm) return nullptr;
    const BOOL bPcl5 = reinterpret_cast<const BYTE*>(pdm)[kPdlByte] == 1;
    const ULONG cbImage = bPcl5 ? RENDERDEVMODE_PCL5_SIZE : RENDERDEVMODE_PCLXL_SIZE;
    auto* block = static_cast<BYTE*>(EngAllocMem(0, cbImage + FRONTPDEV_SIZE, kPoolTagDhvd));
    if (!block) return nullptr;
    std::memset(block, 0, cbImage + FRONTPDEV_SIZE);
    auto* image = reinterpret_cast<RENDERDEVMODE*>(block);
    if (front.buildImage) front.buildImage(pdm, image, bPcl5);
    if (!Bind(bPcl5, hdev)) {
        // Why the image did not load outlives the block's release.
        const DWORD dwError = EngGetLastError();
        EngFreeMem(block);
        EngSetLastError(dwError);
        return nullptr;
    }
    auto enable = reinterpret_cast<PFN_DrvEnablePDEV>(pfnRendererEntryNt4(bPcl5, INDEX_DrvEnablePDEV));
    DHPDEV dhpdev = enable ? enable(reinterpret_cast<DEVMODEW*>(block), pwszLogAddress, cPat, phsurfPatterns, cjCaps,
                                    pdevcaps, cjDevInfo, pdi, hdev, pwszDeviceName, hDriver)
                           : nullptr;
    // A renderer that refuses its PDEV leaves nothing bound for it.
    if (!dhpdev) {
        Unbind(bPcl5);
        EngFreeMem(block);
        return nullptr;
    }
    if (front.initFront && !front.initFront(pdm, image, dhpdev, bPcl5)) {
        if (auto disable = reinterpret_cast<PFN_DrvDisablePDEV>(pfnRendererEntryNt4(bPcl5, INDEX_DrvDisablePDEV)))
            disable(dhpdev);
        Unbind(bPcl5);
        EngFreeMem(block);
        return nullptr;
    }
    EngFreeMem(block);
    return dhpdev;
}

void vFwdDisablePDEVNt4(BOOL bPcl5, DHPDEV dhpdev) {
    if (auto disable = reinterpret_cast<PFN_DrvDisablePDEV>(pfnRendererEntryNt4(bPcl5, INDEX_DrvDisablePDEV)))
        disable(dhpdev);
    Unbind(bPcl5);
}

}  // namespace rx::nt4
