// RXTXLGFX.DLL: a graphics library of the renderer's tests. It binds the
// PCL XL renderer RUVAXG2.DLL of the driver directory as the graphics
// library does, but enables it with the settings image that the job's
// DEVMODE carries behind its public part (dmDriverExtra bytes: the 488-byte
// image and the front record), so that a printer DC prints any layout of
// the renderer, those no setting of the family chooses among them. Its only
// callback is the write: the renderer's bytes go back to the renderer's
// raw-write service, which makes them data records of the job.
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/winddi.h"
#include "vqcmn/frontpdev.h"

namespace {

struct Renderer {
    std::mutex mutex;
    HMODULE module = nullptr;
    DRVENABLEDATA ded{};
    std::vector<DRVFN> table;
    std::map<const FRONTPDEV*, std::pair<DHPDEV, RENDERSERVICESXL>> bound;
};

Renderer& TheRenderer() {
    static Renderer r;   // goes with the library
    return r;
}

PFN RendererFn(ULONG index) {
    const DRVENABLEDATA& ded = TheRenderer().ded;
    for (ULONG i = 0; i < ded.c; ++i)
        if (ded.pdrvfn[i].iFunc == index) return ded.pdrvfn[i].pfn;
    return nullptr;
}

BOOL Write(FRONTPDEV* pfp, const void* pv, LONG cb) {
    DHPDEV d = nullptr;
    RENDERSERVICESXL s{};
    {
        Renderer& r = TheRenderer();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.bound.find(pfp);
        if (it == r.bound.end()) return FALSE;
        d = it->second.first;
        s = it->second.second;
    }
    const auto* pb = static_cast<const BYTE*>(pv);
    for (LONG done = 0; done < cb;) {
        const LONG n = cb - done < 0xFFFF ? cb - done : 0xFFFF;
        if (!s.pfnRawWrite(d, pb + done, static_cast<USHORT>(n))) return FALSE;
        done += n;
    }
    return TRUE;
}

DHPDEV EnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                  ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName, HANDLE hPrinter) {
    if (!pdm || pdm->dmDriverExtra < sizeof(RENDERDEVMODE_PCLXL) + FRONTPDEV_SIZE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto enable = reinterpret_cast<PFN_DrvEnablePDEV>(RendererFn(INDEX_DrvEnablePDEV));
    auto front = reinterpret_cast<PFN_RendererFrontPdev>(RendererFn(INDEX_RendererFrontPdev));
    auto exchange = reinterpret_cast<PFN_RendererExchange>(RendererFn(INDEX_RendererExchange));
    if (!enable || !front || !exchange) return nullptr;
    auto* image = reinterpret_cast<DEVMODEW*>(reinterpret_cast<BYTE*>(pdm) + pdm->dmSize);
    DHPDEV d = enable(image, pwszLogAddress, cPat, phsurfPatterns, cjCaps, pdevcaps, cjDevInfo, pdi, hdev,
                      pwszDeviceName, hPrinter);
    if (!d) return nullptr;
    RENDERSERVICESXL s{};
    FRONTCALLBACKSXL cb{};
    cb.pfnWrite = Write;
    if (!exchange(d, &s, &cb) || !s.pfnRawWrite) return nullptr;
    Renderer& r = TheRenderer();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.bound[front(d)] = {d, s};
    return d;
}

void DisablePDEV(DHPDEV d) {
    auto front = reinterpret_cast<PFN_RendererFrontPdev>(RendererFn(INDEX_RendererFrontPdev));
    {
        Renderer& r = TheRenderer();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (front) r.bound.erase(front(d));
    }
    if (auto disable = reinterpret_cast<PFN_DrvDisablePDEV>(RendererFn(INDEX_DrvDisablePDEV))) disable(d);
}

}  // namespace

RX_EXPORT void DrvDisableDriver();

RX_EXPORT BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    if (!pded || cj < sizeof(DRVENABLEDATA)) return FALSE;
    Renderer& r = TheRenderer();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.module) {
        const std::u16string path = rx::DriverDirectoryW() + u"\\RUVAXG2.DLL";
        r.module = LoadLibraryW(path.c_str());
        auto enable = r.module ? reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(r.module, "DrvEnableDriver"))
                               : nullptr;
        if (!enable || !enable(iEngineVersion, sizeof(r.ded), &r.ded) || !r.ded.pdrvfn) return FALSE;
        r.table.assign(r.ded.pdrvfn, r.ded.pdrvfn + r.ded.c);
        bool disable = false;
        for (DRVFN& f : r.table) {
            if (f.iFunc == INDEX_DrvEnablePDEV) f.pfn = reinterpret_cast<PFN>(&EnablePDEV);
            if (f.iFunc == INDEX_DrvDisablePDEV) f.pfn = reinterpret_cast<PFN>(&DisablePDEV);
            if (f.iFunc == INDEX_DrvDisableDriver) f.pfn = reinterpret_cast<PFN>(&DrvDisableDriver), disable = true;
        }
        if (!disable) r.table.push_back(DRVFN{INDEX_DrvDisableDriver, reinterpret_cast<PFN>(&DrvDisableDriver)});
    }
    pded->iDriverVersion = r.ded.iDriverVersion;
    pded->c = static_cast<ULONG>(r.table.size());
    pded->pdrvfn = r.table.data();
    return TRUE;
}

// The engine lets the library go: the renderer goes with it.
RX_EXPORT void DrvDisableDriver() {
    Renderer& r = TheRenderer();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.module) return;
    for (ULONG i = 0; i < r.ded.c; ++i)
        if (r.ded.pdrvfn[i].iFunc == INDEX_DrvDisableDriver) reinterpret_cast<PFN_DrvDisableDriver>(r.ded.pdrvfn[i].pfn)();
    FreeLibrary(r.module);
    r.module = nullptr;
    r.ded = DRVENABLEDATA{};
    r.table.clear();
    r.bound.clear();
}
