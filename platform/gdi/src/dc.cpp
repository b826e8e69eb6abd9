// Device contexts: a printer DC over the printer's graphics library
// (CreateDCW, ResetDCW, DeleteDC), memory DCs (CreateCompatibleDC), the
// device capabilities, saved states, attributes and the mapping from
// logical to device coordinates.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "dcint.h"
#include "rx/keptlibrary.h"
#include "rx/paths.h"
#include "rx/winbase.h"
#include "rx/winspool.h"
#include "rx/wstr.h"

namespace rx::gdi::dc {

namespace {

// A printer driver's libraries stay loaded between DCs while their files
// stay the same (rx::AcquireKeptLibrary): the graphics library, enabled once
// per load (DrvEnableDriver at the first DC, DrvDisableDriver when the kept
// library is let go: its file was replaced or removed), and the
// printer-interface library.
struct DriverUses {
    // Guards the map. CreatePrinter holds it across DrvEnableDriver; DisableDriver lets go of it
    // before it calls the driver.
    std::mutex mutex;
    // Holds the function table of each library whose DrvEnableDriver succeeded, by module handle.
    std::map<HMODULE, DRVENABLEDATA> enabled;
};
DriverUses& Uses() {
    // Allocated once and not destroyed, so it can still be used when a library is let go during
    // process exit.
    static DriverUses* u = new DriverUses;
    return *u;
}

// The drop routine of a kept graphics library: DrvDisableDriver, when it
// was enabled.
void DisableDriver(HMODULE gfx) {
    DRVENABLEDATA ded{};
    {
        DriverUses& u = Uses();
        std::lock_guard<std::mutex> lock(u.mutex);
        auto it = u.enabled.find(gfx);
        // Nothing to undo when DrvEnableDriver is missing or refused, as no entry was made then.
        if (it == u.enabled.end()) return;
        ded = it->second;
        // The entry goes with the load: a library loaded later at the same address has to be
        // enabled afresh.
        u.enabled.erase(it);
    }
    // Called from the copied table with the mutex released, so the driver's own code does not run
    // under the lock.
    if (auto fn = DrvFn<PFN_DrvDisableDriver>(EnabledFunction(ded, INDEX_DrvDisableDriver))) fn();
}

// NT 4.0 kernel images are kept through the engine's own loader, which
// counts them and records which image loaded which.
HMODULE LoadKernelImage(LPCWSTR path) {
    return static_cast<HMODULE>(EngLoadImage(const_cast<LPWSTR>(path)));
}
void UnloadKernelImage(HMODULE module) { EngUnloadImage(module); }
const rx::KeptLibraryLoader kKernelLoader{LoadKernelImage, UnloadKernelImage};

// DRIVER_INFO_2W cVersion of an NT 4.0 kernel-mode driver.
constexpr DWORD kKernelDriverVersion = 2;

std::u16string FileNameOf(LPCWSTR path) {
    std::u16string s = path ? std::u16string(path) : std::u16string();
    size_t p = s.find_last_of(u"\\/");
    // A null path gives an empty name, and a path without a separator is returned whole.
    return p == std::u16string::npos ? s : s.substr(p + 1);
}

// A DEVMODE as bytes (public part and driver extra); empty for one that is
// not plausible.
std::vector<uint8_t> DevmodeBytes(const DEVMODEW* pdm) {
    if (!pdm) return {};
    size_t size = pdm->dmSize, extra = pdm->dmDriverExtra;
    // The public part must reach at least to dmFormName, so older and shorter structures pass, and
    // may exceed the known size by at most 1024 bytes for newer ones.
    if (size < offsetof(DEVMODEW, dmFormName) || size > sizeof(DEVMODEW) + 1024 || extra > 0xFFFF) return {};
    const auto* p = reinterpret_cast<const uint8_t*>(pdm);
    // Copies as many bytes as the two size fields claim, so the caller's block must really be that
    // long.
    return std::vector<uint8_t>(p, p + size + extra);
}

GDIINFO DisplayCaps() {
    GDIINFO gi{};
    gi.ulVersion = GDI_VERSION_NT5;
    gi.ulTechnology = DT_RASDISPLAY;
    gi.ulHorzSize = 271;
    gi.ulVertSize = 203;
    gi.ulHorzRes = 1024;
    gi.ulVertRes = 768;
    gi.cBitsPixel = 24;
    gi.cPlanes = 1;
    gi.ulNumColors = 0xFFFFFFFFu;
    gi.flRaster =
        RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    gi.ulLogPixelsX = gi.ulLogPixelsY = 96;
    // The OS profile may give the screen's depth and dots per inch
    // ([System] ScreenBitsPerPixel=1..32, ScreenDpi=48..480).
    auto setting = [](const char16_t* key, ULONG low, ULONG high, ULONG& out) {
        // The value must be all digits: any other character returns early and the default stays.
        // The test on n comes before the multiplication, so n ends at 1000009 at most and cannot
        // overflow.
        std::u16string v = rx::SystemSetting(key);
        ULONG n = 0;
        for (char16_t c : v) {
            if (c < u'0' || c > u'9' || n > 100000) return;
            n = n * 10 + static_cast<ULONG>(c - u'0');
        }
        if (!v.empty() && n >= low && n <= high) out = n;
    };
    ULONG bits = gi.cBitsPixel;
    setting(u"ScreenBitsPerPixel", 1, 32, bits);
    gi.cBitsPixel = bits;
    // Only palette depths have a colour count, such as 256 for 8 bits; deeper ones keep
    // 0xFFFFFFFF.
    if (bits <= 8) gi.ulNumColors = 1u << bits;
    setting(u"ScreenDpi", 48, 480, gi.ulLogPixelsX);
    // One setting serves both axes, so pixels stay square.
    gi.ulLogPixelsY = gi.ulLogPixelsX;
    gi.ulAspectX = gi.ulAspectY = 36;
    // The diagonal of a 36 by 36 pixel: the square root of 2592 is about 51.
    gi.ulAspectXY = 51;
    gi.xStyleStep = gi.yStyleStep = 1;
    gi.denStyleStep = 3;
    gi.szlPhysSize = SIZEL{1024, 768};
    return gi;
}

// The capabilities a printer DC reports: the driver's GDIINFO, with the
// raster capabilities the engine itself provides for every DDI driver (it
// blits, stretches and sets DIBs on the driver's surface whatever the driver
// hooks), as GDI does; a driver's flRaster is not looked at.
GDIINFO PrinterCaps(const GDIINFO& gi) {
    // Works on a copy, so the device's own GDIINFO stays as the driver filled it.
    GDIINFO caps = gi;
    caps.flRaster = RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT |
                    RC_STRETCHBLT | RC_STRETCHDIB | RC_OP_DX_OUTPUT;
    return caps;
}

void SetDefaults(DcObj& dc) {
    // The casts are unchecked and rely on each stock index giving an object of the matching kind.
    dc.st.pen = std::static_pointer_cast<PenObj>(StockObject(BLACK_PEN));
    dc.st.brush = std::static_pointer_cast<BrushObj>(StockObject(WHITE_BRUSH));
    dc.st.font = std::static_pointer_cast<FontObj>(StockObject(SYSTEM_FONT));
}

template <typename F>
F Proc(HMODULE m, const char* name) {
    return reinterpret_cast<F>(GetProcAddress(m, name));
}

// Undoes what CreatePrinter set up, in reverse order.
void ReleaseDevice(PrinterDevice& d) {
    // Also runs on a device that is only partly set up: each step tests its handle and clears it,
    // so a second call does nothing. The order matters, because the surface needs the PDEV and
    // both need code in the graphics library, which is released after them.
    if (d.so) {
        EngUnlockSurface(d.so);
        d.so = nullptr;
    }
    // Does not depend on d.so: when the surface was created but could not be locked, the driver
    // still has to disable it.
    if (d.hsurf && d.dhpdev) {
        if (auto fn = DrvFn<PFN_DrvDisableSurface>(d.fn(INDEX_DrvDisableSurface))) fn(d.dhpdev);
    }
    d.hsurf = nullptr;
    if (d.dhpdev) {
        if (auto fn = DrvFn<PFN_DrvDisablePDEV>(d.fn(INDEX_DrvDisablePDEV))) fn(d.dhpdev);
        d.dhpdev = nullptr;
    }
    if (d.hdev) {
        DeleteDevice(d.hdev);
        d.hdev = nullptr;
    }
    // Must come before ClosePrinter, while the handle still identifies this printer.
    if (d.kernel && d.hPrinter) ForgetKernelPrinter(d.hPrinter);
    if (d.gfx) {
        // Gives up this DC's use only; the library may stay loaded for the next DC.
        rx::ReleaseKeptLibrary(d.gfx);
        d.gfx = nullptr;
    }
    if (d.ui) {
        rx::ReleaseKeptLibrary(d.ui);
        d.ui = nullptr;
        // The pointer leads into the library just released.
        d.docEvent = nullptr;
    }
    if (d.hPrinter) {
        ClosePrinter(d.hPrinter);
        d.hPrinter = nullptr;
    }
}

// DrvEnablePDEV and DrvCompletePDEV on a new engine device; false with the
// engine device deleted when the driver refuses.
bool EnablePdev(PrinterDevice& d, std::vector<uint8_t>& devmode, HDEV& hdev, DHPDEV& dhpdev, GDIINFO& gi, DEVINFO& di,
                std::array<HSURF, HS_DDI_MAX>& hatch) {
    auto enable = DrvFn<PFN_DrvEnablePDEV>(d.fn(INDEX_DrvEnablePDEV));
    auto complete = DrvFn<PFN_DrvCompletePDEV>(d.fn(INDEX_DrvCompletePDEV));
    // DrvEnableSurface is not called here, but a driver without it could not be used, so it is
    // refused before any PDEV exists.
    if (!enable || !complete || !d.fn(INDEX_DrvEnableSurface)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return false;
    }
    // The engine device comes first because the driver receives its handle in DrvEnablePDEV. The
    // results go to the caller's variables and not into d, so that ResetDCW can hold the old and
    // the new PDEV side by side.
    hdev = CreateDevice(d.ded);
    if (!hdev) return false;
    SetDeviceDriverFiles(hdev, d.driverPath, d.dataFile);
    gi = GDIINFO{};
    di = DEVINFO{};
    hatch.fill(nullptr);
    // Cleared so that after a refusal it is clear whether the driver set an error of its own; if
    // not, ERROR_INVALID_PARAMETER is reported.
    SetLastError(ERROR_SUCCESS);
    dhpdev = enable(devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmode.data()),
                    d.port.empty() ? nullptr : d.port.data(), HS_DDI_MAX, hatch.data(), sizeof(GDIINFO),
                    reinterpret_cast<ULONG*>(&gi), sizeof(DEVINFO), &di, hdev, d.printer.data(), d.hPrinter);
    if (!dhpdev) {
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
        DeleteDevice(hdev);
        hdev = nullptr;
        return false;
    }
    // The engine device must know its PDEV before DrvCompletePDEV, in which the driver may already
    // use the handle.
    SetDevicePdev(hdev, dhpdev, &gi, &di);
    complete(dhpdev, hdev);
    return true;
}

bool EnableSurface(PrinterDevice& d) {
    auto enable = DrvFn<PFN_DrvEnableSurface>(d.fn(INDEX_DrvEnableSurface));
    d.hsurf = enable ? enable(d.dhpdev) : nullptr;
    // On failure nothing is undone here apart from the lock. hsurf stays set when only the locking
    // failed, so that ReleaseDevice still disables the surface.
    if (!d.hsurf) {
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    d.so = EngLockSurface(d.hsurf);
    // A surface without width or height cannot be drawn on and counts as a failure.
    if (!d.so || d.so->sizlBitmap.cx <= 0 || d.so->sizlBitmap.cy <= 0) {
        if (d.so) EngUnlockSurface(d.so);
        d.so = nullptr;
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// The companion route of a kernel driver's printer handle, before its first
// page: the renderer image the graphics image loaded for this PDEV, or the
// only one it holds. Otherwise the route is found at the first write, by
// the image that writes.
void RouteByBoundRenderer(PrinterDevice& d, const std::u16string& gfxName, const std::vector<std::u16string>& before) {
    // If the graphics image held A before and holds A and B now, B is the renderer. If nothing was
    // added, A alone would be chosen, but A and B together leave the route open.
    std::vector<std::u16string> now = ImagesLoadedBy(gfxName), added;
    for (const auto& image : now)
        if (std::find(before.begin(), before.end(), image) == before.end()) added.push_back(image);
    const std::vector<std::u16string>& candidates = added.empty() ? now : added;
    if (candidates.size() == 1) RouteKernelPrinter(d.hPrinter, candidates.front());
}

HDC CreatePrinter(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm, bool ic) {
    if (!pwszDevice || !*pwszDevice) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only printers are served here; a screen DC is refused with an error of its own.
    if (pwszDriver && rx::WIEquals(pwszDriver, u"DISPLAY")) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto dc = std::make_shared<DcObj>(true);
    dc->dev = std::make_unique<PrinterDevice>();
    PrinterDevice& d = *dc->dev;
    d.printer = pwszDevice;
    if (pszPort) d.port = pszPort;
    std::vector<uint8_t> devmode = DevmodeBytes(pdm);
    // A DEVMODE that was given but is not plausible is an error, whereas a missing one is replaced
    // by the printer's below.
    if (pdm && devmode.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A copy of its own, because OpenPrinterW and the document event take a writable string.
    std::u16string name = d.printer;
    PRINTER_DEFAULTSW defaults{nullptr, devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmode.data()),
                               PRINTER_ACCESS_USE};
    if (!OpenPrinterW(name.data(), &d.hPrinter, &defaults)) {
        d.hPrinter = nullptr;
        return nullptr;
    }
    // Each failure after OpenPrinterW goes through here. The error is saved first, as the clean-up
    // calls may change it, and it is never reported as 0.
    auto fail = [&]() -> HDC {
        DWORD err = GetLastError();
        ReleaseDevice(d);
        SetLastError(err ? err : ERROR_INVALID_PARAMETER);
        return nullptr;
    };
    // The printer's DEVMODE when the caller gave none.
    if (devmode.empty()) {
        DWORD need = 0;
        GetPrinterW(d.hPrinter, 2, nullptr, 0, &need);
        // An array of 64-bit units gives the structure its alignment: a need of 20 bytes takes 27
        // / 8 + 1 = 4 units, or 32 bytes.
        std::vector<uint64_t> buf((need + 7) / 8 + 1);
        // A failure here is not fatal: devmode stays empty and the driver is handed a null
        // DEVMODE.
        if (need && GetPrinterW(d.hPrinter, 2, reinterpret_cast<LPBYTE>(buf.data()), need, &need)) {
            auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
            devmode = DevmodeBytes(pi->pDevMode);
        }
    }
    DWORD need = 0;
    GetPrinterDriverW(d.hPrinter, nullptr, 2, nullptr, 0, &need);
    std::vector<uint64_t> dbuf((need + 7) / 8 + 1);
    if (!need || !GetPrinterDriverW(d.hPrinter, nullptr, 2, reinterpret_cast<LPBYTE>(dbuf.data()), need, &need))
        return fail();
    auto* info = reinterpret_cast<DRIVER_INFO_2W*>(dbuf.data());
    // The driver's own version folder (version 3, or 2 for NT 4.0 drivers).
    std::u16string driverPath = info->pDriverPath ? info->pDriverPath : u"";
    size_t slash = driverPath.find_last_of(u"\\/");
    // A driver path without a folder falls back to the driver directory. The configuration and
    // data files are looked for in the same folder, whatever path their own entries name.
    std::u16string dir = slash == std::u16string::npos ? rx::DriverDirectoryW() + u"\\" : driverPath.substr(0, slash + 1);
    std::u16string gfxName = FileNameOf(info->pDriverPath), uiName = FileNameOf(info->pConfigFile);
    d.kernel = info->cVersion == kKernelDriverVersion;
    d.driverPath = dir + gfxName;
    d.dataFile = info->pDataFile ? dir + FileNameOf(info->pDataFile) : std::u16string();
    if (gfxName.empty()) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return fail();
    }
    // The printer-interface library, for the document events (a library
    // that cannot be loaded leaves the DC without them).
    if (!uiName.empty()) {
        d.ui = rx::AcquireKeptLibrary((dir + uiName).c_str());
        if (d.ui) d.docEvent = Proc<PFN_DrvDocumentEvent>(d.ui, "DrvDocumentEvent");
    }
    std::u16string driverText = pwszDriver ? std::u16string(pwszDriver) : std::u16string(u"WINSPOOL");
    // The event shows the interface library the request before the graphics library is loaded. It
    // may answer with another DEVMODE in given, or cancel the DC.
    DOCEVENT_CREATEDCPRE pre{driverText.data(), name.data(),
                             devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmode.data()),
                             ic ? TRUE : FALSE};
    PDEVMODEW given = nullptr;
    if (DocEvent(*dc, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof given, &given) == DOCUMENTEVENT_FAILURE) {
        SetLastError(ERROR_CANCELLED);
        return fail();
    }
    auto post = [&](HDC hdc) {
        // The event may change the last error, so it is kept across the call.
        DWORD err = GetLastError();
        // Set before the event so that it sees the new handle, or null when creation failed.
        // Failures after the graphics library is asked for report here too, so that the first
        // event gets its counterpart.
        dc->handle = hdc;
        DocEvent(*dc, DOCUMENTEVENT_CREATEDCPOST, sizeof given, &given, 0, nullptr);
        SetLastError(err);
    };
    if (given) {
        std::vector<uint8_t> replaced = DevmodeBytes(given);
        // A replacement that is not plausible is ignored and the earlier DEVMODE stays.
        if (!replaced.empty()) devmode = std::move(replaced);
    }
    // A kernel image is loaded as the engine loads one (it has no entry
    // routine and no DrvQueryDriverInfo).
    d.gfx = rx::AcquireKeptLibrary(d.driverPath.c_str(), DisableDriver, d.kernel ? &kKernelLoader : nullptr);
    if (!d.gfx) {
        post(nullptr);
        return fail();
    }
    auto enableDriver = Proc<PFN_DrvEnableDriver>(d.gfx, "DrvEnableDriver");
    SetLastError(ERROR_SUCCESS);
    bool enabled = false;
    if (enableDriver) {
        // Enabled once per load of the library: a later DC gets the same
        // function table.
        DriverUses& u = Uses();
        // Held across DrvEnableDriver, so two threads opening the same driver cannot both enable
        // it.
        std::lock_guard<std::mutex> lock(u.mutex);
        auto it = u.enabled.find(d.gfx);
        if (it != u.enabled.end()) {
            d.ded = it->second;
            enabled = true;
        } else if (enableDriver(DDI_DRIVER_VERSION_NT4, sizeof(DRVENABLEDATA), &d.ded) && d.ded.pdrvfn && d.ded.c) {
            // Stored only after success with a non-empty table, so DisableDriver does not disable
            // a driver that refused.
            u.enabled[d.gfx] = d.ded;
            enabled = true;
        }
    }
    if (!enabled) {
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_BAD_DRIVER_LEVEL);
        d.ded = DRVENABLEDATA{};
        // Released at once, and d.gfx is cleared so that ReleaseDevice does not release it a
        // second time.
        rx::ReleaseKeptLibrary(d.gfx);
        d.gfx = nullptr;
        post(nullptr);
        return fail();
    }
    if (d.kernel) {
        // NT 4.0's engine knew no entry from DrvGradientFill on: it draws
        // gradients and ROP stretches itself.
        for (ULONG i = 0; i < d.ded.c; ++i)
            if (d.ded.pdrvfn[i].iFunc < INDEX_DrvGradientFill) d.kernelFns.push_back(d.ded.pdrvfn[i]);
        // The table now points into this device's own vector, which must not change while the
        // device lives. Only d.ded is altered; the table remembered in Uses() keeps all its
        // entries for later DCs.
        d.ded.pdrvfn = d.kernelFns.data();
        d.ded.c = static_cast<ULONG>(d.kernelFns.size());
        RememberKernelPrinter(d.hPrinter);
    }
    // Kept for a ResetDCW without a DEVMODE, which builds the new PDEV from this one.
    d.devmode = devmode;
    // Taken before EnablePdev, since the images that DrvEnablePDEV loads are told apart by
    // comparison with this list.
    std::vector<std::u16string> imagesBefore = d.kernel ? ImagesLoadedBy(gfxName) : std::vector<std::u16string>();
    if (!EnablePdev(d, devmode, d.hdev, d.dhpdev, d.gi, d.di, d.hatch) || !EnableSurface(d)) {
        post(nullptr);
        return fail();
    }
    if (d.kernel) RouteByBoundRenderer(d, gfxName, imagesBefore);
    dc->caps = PrinterCaps(d.gi);
    SetDefaults(*dc);
    // The handle exists only from here on, when the DC is complete, so no other caller can reach a
    // half-built one.
    HDC hdc = static_cast<HDC>(AddObject(dc));
    post(hdc);
    return hdc;
}

}  // namespace

DcObj::~DcObj() {
    // The bitmap may outlive the DC and must not keep pointing to it, or it would look selected
    // for good.
    if (st.bitmap && st.bitmap->selectedIn == this) st.bitmap->selectedIn = nullptr;
}

std::shared_ptr<DcObj> FindDc(HDC hdc) {
    std::shared_ptr<GdiObj> o = FindObject(hdc);
    // The type is tested before the cast, because other GDI objects share the same handle table.
    if (!o || (o->type != OBJ_DC && o->type != OBJ_MEMDC)) return nullptr;
    return std::static_pointer_cast<DcObj>(o);
}

std::shared_ptr<DcObj> GetDc(HDC hdc) {
    std::shared_ptr<DcObj> dc = FindDc(hdc);
    // The only difference from FindDc is the last error, so functions called by an application use
    // this one.
    if (!dc) SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

}  // namespace rx::gdi::dc

using namespace rx::gdi;
using namespace rx::gdi::dc;

HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
    return CreatePrinter(pwszDriver, pwszDevice, pszPort, pdm, false);
}

HDC CreateICW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
    // Takes the same route as CreateDCW; the flag reaches only the document event, so an
    // information context has a full surface as well.
    return CreatePrinter(pwszDriver, pwszDevice, pszPort, pdm, true);
}

HDC CreateCompatibleDC(HDC hdc) {
    // Without a reference DC the memory DC describes the screen; otherwise it takes over the
    // reference's capabilities, such as a printer's resolution.
    GDIINFO caps = DisplayCaps();
    if (hdc) {
        std::shared_ptr<DcObj> ref = GetDc(hdc);
        if (!ref) return nullptr;
        caps = ref->caps;
    }
    auto dc = std::make_shared<DcObj>(false);
    dc->caps = caps;
    SetDefaults(*dc);
    dc->st.bitmap = StockBitmap();
    return static_cast<HDC>(AddObject(dc));
}

BOOL DeleteDC(HDC hdc) {
    // This reference keeps the object alive until the end of the function, even after
    // RemoveObject.
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    if (dc->isPrinter && dc->dev) {
        // A document still open is aborted first, while the driver and the printer handle can
        // still be used.
        if (dc->inDoc) AbortDoc(hdc);
        DocEvent(*dc, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
        // The journal, the font and the saved states go before the device, so nothing of them is
        // left when its library is released.
        dc->journal.clear();
        dc->font.reset();
        dc->saved.clear();
        ReleaseDevice(*dc->dev);
        dc->dev.reset();
    }
    // Frees the bitmap to be selected into another DC.
    if (dc->st.bitmap && dc->st.bitmap->selectedIn == dc.get()) dc->st.bitmap->selectedIn = nullptr;
    dc->st.bitmap.reset();
    RemoveObject(hdc);
    return TRUE;
}

HDC ResetDCW(HDC hdc, const DEVMODEW* lpdm) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return nullptr;
    // Refused between the start and the end of a page, since the surface being drawn on would be
    // replaced.
    if (!dc->isPrinter || !dc->dev || dc->inPage) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    PrinterDevice& d = *dc->dev;
    std::vector<uint8_t> devmode = lpdm ? DevmodeBytes(lpdm) : d.devmode;
    if (lpdm && devmode.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    PDEVMODEW in = devmode.empty() ? nullptr : reinterpret_cast<PDEVMODEW>(devmode.data());
    PDEVMODEW given = nullptr;
    if (DocEvent(*dc, DOCUMENTEVENT_RESETDCPRE, sizeof in, &in, sizeof given, &given) == DOCUMENTEVENT_FAILURE) {
        SetLastError(ERROR_CANCELLED);
        return nullptr;
    }
    auto post = [&]() {
        DWORD err = GetLastError();
        DocEvent(*dc, DOCUMENTEVENT_RESETDCPOST, sizeof given, &given, 0, nullptr);
        SetLastError(err);
    };
    if (given) {
        std::vector<uint8_t> replaced = DevmodeBytes(given);
        if (!replaced.empty()) devmode = std::move(replaced);
    }
    // The new PDEV is built in locals next to the old one, so a refusal up to DrvResetPDEV leaves
    // the DC working as before.
    HDEV hdev = nullptr;
    DHPDEV dhpdev = nullptr;
    GDIINFO gi{};
    DEVINFO di{};
    std::array<HSURF, HS_DDI_MAX> hatch{};
    if (!EnablePdev(d, devmode, hdev, dhpdev, gi, di, hatch)) {
        post();
        return nullptr;
    }
    // Gets the old PDEV first and the new one second, so the driver can carry its state over while
    // both exist. A driver without this entry is switched over all the same.
    if (auto reset = DrvFn<PFN_DrvResetPDEV>(d.fn(INDEX_DrvResetPDEV))) {
        if (!reset(d.dhpdev, dhpdev)) {
            if (auto fn = DrvFn<PFN_DrvDisablePDEV>(d.fn(INDEX_DrvDisablePDEV))) fn(dhpdev);
            DeleteDevice(hdev);
            post();
            // Set after post(), which puts back the error it found.
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    // The old PDEV goes; the DC goes on with the new one.
    dc->journal.clear();
    dc->font.reset();
    // The old surface is unlocked and disabled before its PDEV, the same order as in
    // ReleaseDevice.
    if (d.so) EngUnlockSurface(d.so);
    d.so = nullptr;
    if (auto fn = DrvFn<PFN_DrvDisableSurface>(d.fn(INDEX_DrvDisableSurface))) fn(d.dhpdev);
    d.hsurf = nullptr;
    if (auto fn = DrvFn<PFN_DrvDisablePDEV>(d.fn(INDEX_DrvDisablePDEV))) fn(d.dhpdev);
    DeleteDevice(d.hdev);
    d.hdev = hdev;
    d.dhpdev = dhpdev;
    d.gi = gi;
    d.di = di;
    d.hatch = hatch;
    d.devmode = devmode;
    // The capabilities follow the new PDEV, so a change of paper or resolution shows in
    // GetDeviceCaps.
    dc->caps = PrinterCaps(gi);
    if (!EnableSurface(d)) {
        post();
        return nullptr;
    }
    if (dc->inDoc) {
        // The new PDEV joins the document in progress.
        if (auto start = DrvFn<PFN_DrvStartDoc>(d.fn(INDEX_DrvStartDoc))) {
            // DrvStartDoc takes a writable string, so it gets a copy and the DC's own name stays
            // intact. The job id is unchanged: it is still the same print job.
            std::u16string name = dc->docName;
            start(d.so, name.data(), dc->jobId);
        }
    }
    post();
    // The handle stays the same, and so do the selected objects, colours and mapping in st.
    return hdc;
}

int GetDeviceCaps(HDC hdc, int index) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return 0;
    const GDIINFO& g = dc->caps;
    auto i = [](ULONG v) { return static_cast<int>(v); };
    switch (index) {
    case DRIVERVERSION: return i(g.ulVersion);
    case TECHNOLOGY: return i(g.ulTechnology);
    case HORZSIZE:
        // A negative size is in micrometres: -210000 gives 210 millimetres. A positive one is
        // already in millimetres.
        return static_cast<LONG>(g.ulHorzSize) < 0 ? -static_cast<LONG>(g.ulHorzSize) / 1000 : i(g.ulHorzSize);
    case VERTSIZE:
        return static_cast<LONG>(g.ulVertSize) < 0 ? -static_cast<LONG>(g.ulVertSize) / 1000 : i(g.ulVertSize);
    case HORZRES: return i(g.ulHorzRes);
    case VERTRES: return i(g.ulVertRes);
    case BITSPIXEL: return i(g.cBitsPixel);
    case PLANES: return i(g.cPlanes);
    case NUMBRUSHES:
    case NUMPENS: return -1;
    case NUMMARKERS:
    case NUMFONTS: return 0;
    // Above 8 bits per pixel there is no meaningful count, so -1 is returned whatever the driver's
    // GDIINFO holds.
    case NUMCOLORS: return g.cBitsPixel > 8 ? -1 : i(g.ulNumColors);
    case PDEVICESIZE: return 0;
    case CURVECAPS:
        return CC_CIRCLES | CC_PIE | CC_CHORD | CC_ELLIPSES | CC_WIDE | CC_STYLED | CC_WIDESTYLED | CC_INTERIORS |
               CC_ROUNDRECT;
    case LINECAPS: return LC_POLYLINE | LC_MARKER | LC_POLYMARKER | LC_WIDE | LC_STYLED | LC_WIDESTYLED | LC_INTERIORS;
    case POLYGONALCAPS:
        return PC_POLYGON | PC_RECTANGLE | PC_WINDPOLYGON | PC_SCANLINE | PC_WIDE | PC_STYLED | PC_WIDESTYLED |
               PC_INTERIORS;
    case TEXTCAPS: return i(g.flTextCaps);
    case CLIPCAPS: return CP_RECTANGLE | CP_REGION;
    case RASTERCAPS: return i(g.flRaster);
    case ASPECTX: return i(g.ulAspectX);
    case ASPECTY: return i(g.ulAspectY);
    case ASPECTXY: return i(g.ulAspectXY);
    case LOGPIXELSX: return i(g.ulLogPixelsX);
    case LOGPIXELSY: return i(g.ulLogPixelsY);
    case SIZEPALETTE: return g.cBitsPixel <= 8 ? i(g.ulNumPalReg) : 0;
    case NUMRESERVED: return 0;
    // For a palette device this is the sum of the three DAC depths: 6, 6 and 6 give 18.
    case COLORRES: return g.cBitsPixel <= 8 ? i(g.ulDACRed + g.ulDACGreen + g.ulDACBlue) : i(g.cBitsPixel);
    case PHYSICALWIDTH: return g.szlPhysSize.cx;
    case PHYSICALHEIGHT: return g.szlPhysSize.cy;
    case PHYSICALOFFSETX: return g.ptlPhysOffset.x;
    case PHYSICALOFFSETY: return g.ptlPhysOffset.y;
    case SCALINGFACTORX:
    case SCALINGFACTORY: return 0;
    case SHADEBLENDCAPS: return i(g.flShadeBlend);
    case COLORMGMTCAPS: return 0;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

int SaveDC(HDC hdc) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return 0;
    // Bounds the memory a caller can use up with saves that are never restored.
    if (dc->saved.size() >= 1024) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    dc->saved.push_back(dc->st);
    // The answer is the depth after the save, so the first save is level 1. 0 is left to mean
    // failure.
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int nSavedDC) {
    std::shared_ptr<DcObj> dc = GetDc(hdc);
    if (!dc) return FALSE;
    int n = static_cast<int>(dc->saved.size());
    // Negative values count back from the newest: with three levels saved, -1 gives 3 and -3 gives
    // 1, while -4 gives 0 and is refused below.
    int level = nSavedDC < 0 ? n + 1 + nSavedDC : nSavedDC;
    if (nSavedDC == 0 || level < 1 || level > n) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Copied before the resize, which destroys this level and the ones above it. Restoring level 1
    // of 3 therefore leaves no saved state.
    DcState st = dc->saved[static_cast<size_t>(level - 1)];
    dc->saved.resize(static_cast<size_t>(level - 1));
    // A bitmap can be selected into only one DC at a time, so the selectedIn marks have to move
    // along with the restored state.
    if (!dc->isPrinter && st.bitmap != dc->st.bitmap) {
        if (st.bitmap && !st.bitmap->stock && st.bitmap->selectedIn && st.bitmap->selectedIn != dc.get()) {
            st.bitmap = dc->st.bitmap;  // selected elsewhere meanwhile: keep the current one
        } else {
            // Lets go of the current bitmap before the restored one is marked. Stock bitmaps carry
            // no mark, as DCs share them.
            if (dc->st.bitmap && dc->st.bitmap->selectedIn == dc.get()) dc->st.bitmap->selectedIn = nullptr;
            if (st.bitmap && !st.bitmap->stock) st.bitmap->selectedIn = dc.get();
        }
    }
    dc->st = std::move(st);
    // The restored state may name another font or mapping, so the font held for the previous state
    // is dropped.
    dc->font.reset();
    return TRUE;
}

// ---- attributes ------------------------------------------------------------------------------------
#define DC_OR(hdc, fail)                    \
    std::shared_ptr<DcObj> dc = GetDc(hdc); \
    if (!dc) return fail

namespace {
// A mode setter: refuses a value that is not `ok`, else stores it and
// answers the old one.
int SetMode(HDC hdc, int DcState::*field, int mode, bool ok) {
    // The macro declares dc and returns its second argument for a bad handle; here 0, which the
    // setters also use for a refused value.
    DC_OR(hdc, 0);
    if (!ok) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The field is chosen by a pointer to member, so one function serves the integer modes of
    // DcState. A refused value leaves the old mode in force.
    int old = (dc->st).*field;
    (dc->st).*field = mode;
    return old;
}
}  // namespace

int SetROP2(HDC hdc, int rop2) {
    return SetMode(hdc, &DcState::rop2, rop2, rop2 >= R2_BLACK && rop2 <= R2_WHITE);
}
int GetROP2(HDC hdc) {
    DC_OR(hdc, 0);
    return dc->st.rop2;
}
int SetBkMode(HDC hdc, int mode) {
    return SetMode(hdc, &DcState::bkMode, mode, mode == TRANSPARENT || mode == OPAQUE);
}
int GetBkMode(HDC hdc) {
    DC_OR(hdc, 0);
    return dc->st.bkMode;
}
COLORREF SetBkColor(HDC hdc, COLORREF color) {
    DC_OR(hdc, CLR_INVALID);
    COLORREF old = dc->st.bkColor;
    // Keeps the three colour bytes and drops the high byte, so a later GetBkColor may differ from
    // the value passed in.
    dc->st.bkColor = color & 0xFFFFFF;
    return old;
}
COLORREF GetBkColor(HDC hdc) {
    DC_OR(hdc, CLR_INVALID);
    return dc->st.bkColor;
}
COLORREF SetTextColor(HDC hdc, COLORREF color) {
    DC_OR(hdc, CLR_INVALID);
    COLORREF old = dc->st.textColor;
    dc->st.textColor = color & 0xFFFFFF;
    return old;
}
COLORREF GetTextColor(HDC hdc) {
    DC_OR(hdc, CLR_INVALID);
    return dc->st.textColor;
}
UINT SetTextAlign(HDC hdc, UINT align) {
    DC_OR(hdc, GDI_ERROR);
    UINT old = dc->st.textAlign;
    // Unknown bits are dropped without an error, unlike in the setters that go through SetMode.
    dc->st.textAlign = align & TA_MASK;
    return old;
}
UINT GetTextAlign(HDC hdc) {
    DC_OR(hdc, GDI_ERROR);
    return dc->st.textAlign;
}
int SetStretchBltMode(HDC hdc, int mode) {
    return SetMode(hdc, &DcState::stretchMode, mode, mode >= BLACKONWHITE && mode <= HALFTONE);
}
int GetStretchBltMode(HDC hdc) {
    DC_OR(hdc, 0);
    return dc->st.stretchMode;
}
int SetPolyFillMode(HDC hdc, int mode) {
    return SetMode(hdc, &DcState::polyFillMode, mode, mode == ALTERNATE || mode == WINDING);
}
int GetPolyFillMode(HDC hdc) {
    DC_OR(hdc, 0);
    return dc->st.polyFillMode;
}
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* lppt) {
    DC_OR(hdc, FALSE);
    if (lppt) *lppt = dc->st.brushOrg;
    dc->st.brushOrg = POINT{x, y};
    return TRUE;
}
BOOL SetMiterLimit(HDC hdc, FLOATL limit, FLOATL* old) {
    DC_OR(hdc, FALSE);
    // Written as a negated comparison so that NaN is refused too.
    if (!(limit >= 1.0f) || limit > 1e6f) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (old) *old = dc->st.miterLimit;
    dc->st.miterLimit = limit;
    return TRUE;
}

// ---- mapping -----------------------------------------------------------------------------------------
namespace {
// Isotropic mapping: the viewport extent shrinks so that both axes scale alike.
void Isotropic(DcState& st) {
    // Safe to call after each change of mode or extent, as it acts only in MM_ISOTROPIC. The
    // window extents must not be 0, since they are divisors below; SaneExt sees to that for the
    // values callers set.
    if (st.mapMode != MM_ISOTROPIC) return;
    double ax = std::abs(static_cast<double>(st.vExt.cx) / st.wExt.cx);
    double ay = std::abs(static_cast<double>(st.vExt.cy) / st.wExt.cy);
    if (ax > ay) {
        // The axis with the larger scale is reduced. A window of 100 by 100 with a viewport of 200
        // by 100 has scales 2 and 1, so the viewport width becomes 100. The sign is put back
        // afterwards, so a flipped axis stays flipped.
        LONG v = static_cast<LONG>(std::lround(ay * std::abs(st.wExt.cx)));
        st.vExt.cx = st.vExt.cx < 0 ? -v : v;
    } else if (ay > ax) {
        LONG v = static_cast<LONG>(std::lround(ax * std::abs(st.wExt.cy)));
        st.vExt.cy = st.vExt.cy < 0 ? -v : v;
    }
    // Rounding may reach 0 for very uneven extents, which would collapse the axis.
    if (!st.vExt.cx) st.vExt.cx = 1;
    if (!st.vExt.cy) st.vExt.cy = 1;
}
// Refuses 0, which would end up as a divisor, and magnitudes of 2 to the power 27 or more.
bool SaneExt(int v) { return v != 0 && v > -(1 << 27) && v < (1 << 27); }
}  // namespace

int SetMapMode(HDC hdc, int iMode) {
    DC_OR(hdc, 0);
    if (iMode < MM_TEXT || iMode > MM_ANISOTROPIC) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DcState& st = dc->st;
    int old = st.mapMode;
    // A device that reports no resolution is treated as having 96 dots per inch.
    LONG dx = static_cast<LONG>(dc->caps.ulLogPixelsX ? dc->caps.ulLogPixelsX : 96);
    LONG dy = static_cast<LONG>(dc->caps.ulLogPixelsY ? dc->caps.ulLogPixelsY : 96);
    auto metric = [&](LONG units) {
        st.wExt = SIZE{units, units};
        // One inch of logical units maps to one inch of dots. At 600 dots per inch, MM_LOENGLISH
        // maps 100 units to 600 dots, so 50 units are 300. The negative height makes y grow
        // upwards.
        st.vExt = SIZE{dx, -dy};
    };
    switch (iMode) {
    case MM_TEXT: st.wExt = st.vExt = SIZE{1, 1}; break;
    case MM_LOMETRIC: metric(254); break;
    case MM_HIMETRIC: metric(2540); break;
    case MM_LOENGLISH: metric(100); break;
    case MM_HIENGLISH: metric(1000); break;
    case MM_TWIPS: metric(1440); break;
    default: break;  // isotropic and anisotropic keep the extents
    }
    st.mapMode = iMode;
    // Has an effect only when switching to MM_ISOTROPIC, where the extents kept from the previous
    // mode may scale the axes differently.
    Isotropic(st);
    return old;
}
int GetMapMode(HDC hdc) {
    DC_OR(hdc, 0);
    return dc->st.mapMode;
}
int SetGraphicsMode(HDC hdc, int iMode) {
    return SetMode(hdc, &DcState::graphicsMode, iMode, iMode == GM_COMPATIBLE || iMode == GM_ADVANCED);
}
int GetGraphicsMode(HDC hdc) {
    DC_OR(hdc, 0);
    return dc->st.graphicsMode;
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* lppt) {
    DC_OR(hdc, FALSE);
    if (lppt) *lppt = dc->st.wOrg;
    dc->st.wOrg = POINT{x, y};
    return TRUE;
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* lppt) {
    DC_OR(hdc, FALSE);
    if (lppt) *lppt = dc->st.vOrg;
    dc->st.vOrg = POINT{x, y};
    return TRUE;
}
BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, POINT* lppt) {
    DC_OR(hdc, FALSE);
    if (lppt) *lppt = dc->st.wOrg;
    dc->st.wOrg.x += x;
    dc->st.wOrg.y += y;
    return TRUE;
}
BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, POINT* lppt) {
    DC_OR(hdc, FALSE);
    if (lppt) *lppt = dc->st.vOrg;
    dc->st.vOrg.x += x;
    dc->st.vOrg.y += y;
    return TRUE;
}
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* lpsz) {
    DC_OR(hdc, FALSE);
    if (lpsz) *lpsz = dc->st.wExt;
    // The other modes fix their own extents: the call succeeds, reports the current value and
    // changes nothing.
    if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC) return TRUE;
    if (!SaneExt(x) || !SaneExt(y)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dc->st.wExt = SIZE{x, y};
    // This shrinks the viewport extent and does not remember the size asked for, so in
    // MM_ISOTROPIC the window extent should be set before the viewport extent.
    Isotropic(dc->st);
    return TRUE;
}
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* lpsz) {
    DC_OR(hdc, FALSE);
    // In MM_ISOTROPIC this may be the shrunken extent and not the one last passed in.
    if (lpsz) *lpsz = dc->st.vExt;
    if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC) return TRUE;
    if (!SaneExt(x) || !SaneExt(y)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    dc->st.vExt = SIZE{x, y};
    Isotropic(dc->st);
    return TRUE;
}
BOOL GetWindowOrgEx(HDC hdc, POINT* lppoint) {
    DC_OR(hdc, FALSE);
    if (lppoint) *lppoint = dc->st.wOrg;
    return TRUE;
}
BOOL GetViewportOrgEx(HDC hdc, POINT* lppoint) {
    DC_OR(hdc, FALSE);
    if (lppoint) *lppoint = dc->st.vOrg;
    return TRUE;
}
BOOL GetWindowExtEx(HDC hdc, SIZE* lpsize) {
    DC_OR(hdc, FALSE);
    if (lpsize) *lpsize = dc->st.wExt;
    return TRUE;
}
BOOL GetViewportExtEx(HDC hdc, SIZE* lpsize) {
    DC_OR(hdc, FALSE);
    if (lpsize) *lpsize = dc->st.vExt;
    return TRUE;
}
BOOL LPtoDP(HDC hdc, POINT* lppt, int c) {
    DC_OR(hdc, FALSE);
    if (c < 0 || (c && !lppt)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Built once from the current state and used for all points of the call, which are replaced in
    // place.
    Mapping m(dc->st);
    for (int i = 0; i < c; ++i) {
        POINTL p = m.pt(lppt[i].x, lppt[i].y);
        lppt[i] = POINT{p.x, p.y};
    }
    return TRUE;
}
BOOL DPtoLP(HDC hdc, POINT* lppt, int c) {
    DC_OR(hdc, FALSE);
    if (c < 0 || (c && !lppt)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Mapping m(dc->st);
    for (int i = 0; i < c; ++i) {
        double x = m.lx(lppt[i].x), y = m.ly(lppt[i].y);
        // Rounds to the nearest whole unit with halves going up: 2.5 becomes 3 and -2.5 becomes
        // -2. The clamp keeps the value within what a LONG can hold, since converting a larger
        // double would be undefined.
        lppt[i] = POINT{static_cast<LONG>(std::clamp(std::floor(x + 0.5), -1e9, 1e9)),
                        static_cast<LONG>(std::clamp(std::floor(y + 0.5), -1e9, 1e9))};
    }
    return TRUE;
}
